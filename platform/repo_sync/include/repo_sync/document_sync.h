// One Automerge document kept in step with a sync server over a RepoClient: the sync state of the
// current connection, the first request of a document being joined, and each message from the
// server applied to the document.
//
// The owner calls restart() whenever the client reports Connected, receive() for every sync
// message of this document, and send_pending() after the document changed locally. All calls come
// from the thread that owns the document.
#pragma once

#include <repo_sync/document_id.h>

#include <automerge/document.h>
#include <automerge/sync.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace repo_sync {

class RepoClient;

class DocumentSync {
public:
    enum class Mode : unsigned char {
        // Our document is the document: the first message offers it, so a server without it
        // takes it.
        Publish,
        // We are asking for the server's document: the first request carries nothing of ours, so
        // a server without it says so (doc-unavailable) rather than taking ours as it.
        Join,
    };

    DocumentSync(RepoClient& client, DocumentId id, Mode mode);

    [[nodiscard]] DocumentId const& id() const noexcept { return m_id; }
    [[nodiscard]] Mode mode() const noexcept { return m_mode; }
    // A joined document that arrived is ours to offer from then on.
    void set_mode(Mode mode) noexcept { m_mode = mode; }

    // A new connection: Automerge sync starts afresh from what both sides were last known to share.
    void restart(automerge::Document const& doc);
    // Sends what the document has that the server may lack, if anything and if the protocol allows
    // a message now (not while the first request of a join waits for its answer).
    void send_pending(automerge::Document const& doc);
    // Applies one message from the server and answers it; the error names what was wrong.
    [[nodiscard]] std::optional<std::string> receive(
        automerge::Document& doc, std::span<std::uint8_t const> data);

    // The server's last heads are ours, and we have nothing more to send.
    [[nodiscard]] bool in_step(automerge::Document const& doc) const;
    // The server has said anything about this document on this connection.
    [[nodiscard]] bool heard() const noexcept { return m_state.their_heads.has_value(); }
    // Changes the server is known to have: what a restart starts from.
    [[nodiscard]] std::vector<automerge::ChangeHash> const& shared_heads() const noexcept
    {
        return m_state.shared_heads;
    }

private:
    RepoClient& m_client;
    DocumentId m_id;
    Mode m_mode;
    automerge::SyncState m_state;
    bool m_awaiting_reply {};
};

} // namespace repo_sync
