// Sharing the workspace through a team's automerge-repo sync server.
//
// VREL_CHAT_SYNC_URL names the server. The first start with a server publishes the local
// workspace under a new document id; VREL_CHAT_JOIN names a workspace ("automerge:…") to join
// instead, whose document then replaces the local one (the old file is kept aside, never merged).
// What the data directory is shared as is kept in "sharing.json" beside the workspace file, so
// later starts keep syncing the same document.
//
// WorkspaceShare runs on the UI thread, which owns the document: the network thread only queues
// what arrived and wakes the window, and pump() applies it. Attachments travel as documents of
// their own, one per blob, whose ids anyone can derive from the blob's digest.
#pragma once

#include <base/result.h>
#include <repo_sync/document_id.h>
#include <share_view.h>
#include <vrel_doc/blob_store.h>
#include <vrel_paths/paths.h>

#include <automerge/document.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

// ---- Configuration and the record of what is shared ---------------------------------------------

struct ShareSettings {
    std::string server; // "ws://…" or "wss://…"
    std::optional<repo_sync::DocumentId> join; // the workspace to join
};

// From VREL_CHAT_SYNC_URL and VREL_CHAT_JOIN; none when no server is named. A server that is not a
// ws:// or wss:// URL, a join URL that is not an "automerge:" URL, or a join without a server is an
// error text for the person who started the program.
[[nodiscard]] base::Result<std::optional<ShareSettings>, std::string> share_settings(
    vrel_paths::Env const& env);

struct ShareRecord {
    repo_sync::DocumentId document;
    // Joining: the document has not arrived yet, so the local file is still empty and must stay
    // unseeded. Publishing or joined: the local document is the shared one.
    bool joining {};
    friend bool operator==(ShareRecord const&, ShareRecord const&) = default;
};

[[nodiscard]] std::filesystem::path share_record_file(std::filesystem::path const& data_dir);
// None when the file is missing or not a record (a damaged record is treated as none).
[[nodiscard]] std::optional<ShareRecord> read_share_record(std::filesystem::path const& file);
// Written beside and renamed over, flushed.
[[nodiscard]] base::Result<void, std::string> write_share_record(
    std::filesystem::path const& file, ShareRecord const& record);

// What a start does, decided before the workspace file opens.
struct SharePlan {
    ShareSettings settings;
    ShareRecord record;
    std::filesystem::path record_file;
    // Where the local workspace file was moved before joining, if it existed.
    std::optional<std::filesystem::path> set_aside;
};

// Decides and prepares: publishing under the recorded id or a new one; joining a workspace the
// directory does not hold yet moves `workspace` aside (to "workspace-before-joining-<time>.automerge"
// beside it) and records the join. The caller must make sure no other process has the file open.
[[nodiscard]] base::Result<SharePlan, std::string> prepare_share(
    ShareSettings settings, std::filesystem::path const& workspace, std::filesystem::path const& data_dir);

// ---- Blobs as documents -------------------------------------------------------------------------

// The id of a blob's document: the first 16 bytes of SHA-256 over a fixed label and the digest.
[[nodiscard]] repo_sync::DocumentId blob_document_id(vrel_doc::BlobRef const& blob);
// The blob's document: its bytes under "bytes", written as the same one change on every peer
// (an actor and a time fixed by the digest), so a server that has it from anyone has it.
[[nodiscard]] automerge::Document blob_document(
    vrel_doc::BlobRef const& blob, std::span<std::uint8_t const> bytes);
// The bytes a blob's document holds, when their SHA-256 is the blob's.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> blob_document_bytes(
    automerge::Document const& doc, vrel_doc::BlobRef const& blob);
// Every blob the workspace's messages refer to, each once.
[[nodiscard]] std::vector<vrel_doc::BlobRef> referenced_blobs(automerge::Document const& doc);

// The content store as the window reads it while sharing: blobs on their way from the server say
// Fetching, so cards show that they are loading instead of unavailable.
class FetchingBlobStore final : public vrel_doc::BlobStore {
public:
    explicit FetchingBlobStore(std::shared_ptr<vrel_doc::BlobStore> inner);

    [[nodiscard]] base::Result<vrel_doc::BlobRef, vrel_doc::PutError> put(
        std::span<std::uint8_t const> bytes) override;
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> get(std::string_view ref) override;
    [[nodiscard]] std::optional<vrel_doc::ImageInfo> sniff(
        std::span<std::uint8_t const> bytes) const override;
    [[nodiscard]] vrel_doc::BlobState state(std::string_view ref) override;

    void set_fetching(vrel_doc::BlobRef const& blob, bool fetching);
    // Whether the blob is on its way, without asking the store underneath.
    [[nodiscard]] bool is_fetching(std::string_view ref) const;

private:
    std::shared_ptr<vrel_doc::BlobStore> m_inner;
    mutable std::mutex m_mutex;
    std::set<std::string> m_fetching;
};

// ---- The live share -----------------------------------------------------------------------------

class WorkspaceShare {
public:
    // Starts connecting at once. `wake` is called on the network thread when pump() has work.
    // `blobs` is the store fetched blobs go to (and published ones come from); may be null.
    WorkspaceShare(SharePlan plan, std::shared_ptr<FetchingBlobStore> blobs, std::function<void()> wake);
    ~WorkspaceShare();
    WorkspaceShare(WorkspaceShare const&) = delete;
    WorkspaceShare& operator=(WorkspaceShare const&) = delete;

    // Applies what arrived, answers it, and sends what the document has that the server lacks;
    // fetches and publishes blobs. Returns true when the document or the view changed.
    bool pump(automerge::Document& doc);
    // The joined workspace has not arrived: the window must not write content of its own into the
    // empty document, or two independently made workspaces would merge.
    [[nodiscard]] bool waiting_for_document() const noexcept { return m_record.joining; }
    [[nodiscard]] ShareView const& view() const noexcept { return m_view; }
    [[nodiscard]] repo_sync::DocumentId const& document_id() const noexcept { return m_record.document; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    ShareRecord m_record;
    ShareView m_view;
};

} // namespace chat
