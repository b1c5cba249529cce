// The vrel-doc commands, each on already parsed arguments. A command reports failures on `err`
// as one line "vrel-doc: <file>: <problem>" and returns the exit status.
#pragma once

#include <automerge/canonical_json.h>
#include <vrel_doc/blob_store.h>

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace vrel_doc {

enum class DumpForm : std::uint8_t {
    Readable, // plain JSON values
    Typed, // the canonical form of tools/automerge-ref/dump.mjs
};

struct DumpOptions {
    DumpForm form { DumpForm::Readable };
    automerge::Conflicts conflicts { automerge::Conflicts::Winner };
};

[[nodiscard]] int dump(
    std::filesystem::path const& file, DumpOptions options, std::ostream& out, std::ostream& err);
[[nodiscard]] int heads(std::filesystem::path const& file, std::ostream& out, std::ostream& err);
[[nodiscard]] int check(std::filesystem::path const& file, std::ostream& out, std::ostream& err);
[[nodiscard]] int merge(std::filesystem::path const& a, std::filesystem::path const& b,
    std::filesystem::path const& output, std::ostream& out, std::ostream& err);
[[nodiscard]] int compact(std::filesystem::path const& file, std::ostream& out, std::ostream& err);

// Decodes a chat action and applies it to the workspace file as the app does: as one change,
// appended and synced under the file's lock. Prints "changed" or "unchanged" (an action that
// breaks a rule is dropped without effect).
[[nodiscard]] int apply(
    std::filesystem::path const& file, std::string_view action_json, std::ostream& out, std::ostream& err);
// Writes the demonstration content (three workspaces, six people, a conversation with a thread)
// into a workspace file whose document was never seeded; prints "seeded" or "already seeded".
[[nodiscard]] int seed(std::filesystem::path const& file, std::ostream& out, std::ostream& err);

// Searches every workspace, conversation, category, message and person of the file as the app's
// search does; prints one hit per line: section, title, subtitle, action address and match kind,
// separated by tabs, best first (at most 256).
[[nodiscard]] int search_file(
    std::filesystem::path const& file, std::string_view query, std::ostream& out, std::ostream& err);

// The chat's resource tree as the app lists it, as JSON: each resource with its address, kind,
// label, actions (id, label, type, destructive, parameter) and children.
[[nodiscard]] int resources(
    std::filesystem::path const& file, std::string_view user, std::ostream& out, std::ostream& err);

struct RunRequest {
    std::filesystem::path file;
    std::string address;
    std::string action;
    std::optional<std::string> value;
    bool confirmed {}; // --yes: run even a destructive action
    std::string user;
};
// Runs one action of a resource: a chat action is applied as the app does (and reported as
// "changed" or "unchanged"); an operation of the app's window is printed, not run.
[[nodiscard]] int run_action(RunRequest const& request, std::ostream& out, std::ostream& err);

// A channel's messages as the app reads them: a JSON array, one message per line.
[[nodiscard]] int messages(
    std::filesystem::path const& file, std::string_view channel, std::ostream& out, std::ostream& err);

struct AttachRequest {
    std::filesystem::path file; // the workspace file
    std::string channel;
    std::filesystem::path path; // the file to share
    std::string user { "u_me" }; // who shares it
};
// Shares a file in a channel as the window does: the file is read, checked, stored in `store`,
// read back and compared, then posted as a message carrying it. Prints the message's id and the
// blob's reference; every refusal is one line with the import's reason.
[[nodiscard]] int attach(
    AttachRequest const& request, BlobStore& store, std::ostream& out, std::ostream& err);

// Every workspace's categories and channels (archived ones too) as the app reads them, as JSON:
// {"categories": [...], "channels": [...]}, each list in the app's order.
[[nodiscard]] int channels(std::filesystem::path const& file, std::ostream& out, std::ostream& err);

} // namespace vrel_doc
