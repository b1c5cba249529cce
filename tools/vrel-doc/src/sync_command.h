// vrel-doc sync: brings a workspace file's document and one document on an automerge-repo sync
// server to the same heads.
#pragma once

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace vrel_doc {

struct SyncRequest {
    std::filesystem::path file; // the workspace file, opened as the app opens it
    std::string server; // ws:// or wss:// URL
    std::optional<std::string> join; // "automerge:" URL of a document the server holds
    // Until both sides have the same heads.
    std::chrono::milliseconds timeout { 30'000 };
    // Until a server that never answers counts as down.
    std::chrono::milliseconds connect_timeout { 5'000 };
};

// Without `join`, publishes the file's document under a fresh id; with it, asks for that document,
// merges it into the file's document and sends back what the server lacks. Prints the document's
// "automerge:" URL once both sides agree. A URL that is not one is a usage error; a server that
// cannot be reached, a document it does not have, or a sync that does not finish in time fail
// with one line.
[[nodiscard]] int sync_file(SyncRequest const& request, std::ostream& out, std::ostream& err);

} // namespace vrel_doc
