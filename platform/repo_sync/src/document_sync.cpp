/*
 * Keeps one document in step with the server over a RepoClient, using automerge's sync protocol.
 * restart() is called for each new connection, receive() for each sync message that arrives, and
 * send_pending() after local changes. In Join mode the client first asks for the document from an
 * empty start and sends nothing of its own until the server's first reply has been applied; in
 * Publish mode it sends straight away. in_step() reports when both sides agree on the heads.
 */
#include <repo_sync/document_sync.h>

#include <repo_sync/repo_client.h>

namespace repo_sync {

DocumentSync::DocumentSync(RepoClient& client, DocumentId id, Mode mode)
    : m_client(client)
    , m_id(id)
    , m_mode(mode)
{
}

void DocumentSync::restart(automerge::Document const& doc)
{
    // Only the shared heads outlive a connection; everything else is said again.
    automerge::SyncState fresh;
    fresh.shared_heads = std::move(m_state.shared_heads);
    m_state = std::move(fresh);
    // While this is set, send_pending sends nothing, so a joining client says nothing of its own
    // until the server's reply has been applied.
    m_awaiting_reply = m_mode == Mode::Join;
    if (m_mode == Mode::Publish)
        return send_pending(doc);
    // The request is generated from an empty document and a fresh state, not from doc and m_state.
    automerge::Document const empty;
    automerge::SyncState empty_state;
    if (auto const message = automerge::generate_sync_message(empty, empty_state))
        m_client.request(m_id, message->encode());
}

void DocumentSync::send_pending(automerge::Document const& doc)
{
    if (m_awaiting_reply)
        return;
    // No message is sent when automerge has nothing new to say.
    if (auto const message = automerge::generate_sync_message(doc, m_state))
        m_client.send_sync(m_id, message->encode());
}

std::optional<std::string> DocumentSync::receive(automerge::Document& doc, std::span<std::uint8_t const> data)
{
    auto message = automerge::SyncMessage::decode(data);
    if (!message)
        return "the server sent a sync message that does not decode: " + to_string(message.error());
    if (auto received = automerge::receive_sync_message(doc, m_state, message.value()); !received)
        return "the server sent changes that do not apply: " + to_string(received.error());
    // Any reply that applies ends the wait, and the client may answer at once.
    m_awaiting_reply = false;
    send_pending(doc);
    return std::nullopt;
}

bool DocumentSync::in_step(automerge::Document const& doc) const
{
    auto const heads = doc.heads();
    // True only once the peer's heads are known and match ours, and what was last sent already
    // carries those heads.
    return m_state.their_heads && *m_state.their_heads == heads && m_state.last_sent_heads == heads;
}

} // namespace repo_sync
