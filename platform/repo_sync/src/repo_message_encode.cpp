// Frames for messages, keyed in the order automerge-repo's WebSocket adapter writes them.
#include <repo_sync/repo_message.h>

#include <base/overload.h>

#include "cbor_writer.h"

namespace repo_sync {
namespace {

// A missing storage_id is written as undefined. The decoder treats undefined as absent, so it
// comes back as none.
void write_metadata(cbor::Writer& out, PeerMetadata const& metadata)
{
    out.map(2);
    out.text("storageId");
    if (metadata.storage_id)
        out.text(*metadata.storage_id);
    else
        out.undefined();
    out.text("isEphemeral");
    out.boolean(metadata.is_ephemeral);
}

// The map is definite-length, so pairs must count the type key plus every pair the caller writes
// after it. A wrong count makes the frame unreadable.
void write_type(cbor::Writer& out, std::uint16_t pairs, RepoMessage const& message)
{
    out.map(pairs);
    out.text("type");
    out.text(type_name(message));
}

void write_text(cbor::Writer& out, std::string_view key, std::string_view value)
{
    out.text(key);
    out.text(value);
}

void write_document(cbor::Writer& out, DocumentId const& id)
{
    write_text(out, "documentId", format_document_id(id));
}

void write_data(cbor::Writer& out, std::span<std::uint8_t const> data)
{
    out.text("data");
    out.bytes(data);
}

// Five pairs: type, senderId, targetId, documentId and data.
template <class M> void write_sync_like(cbor::Writer& out, M const& m, RepoMessage const& message)
{
    write_type(out, 5, message);
    write_text(out, "senderId", m.sender_id);
    write_text(out, "targetId", m.target_id);
    write_document(out, m.document_id);
    write_data(out, m.data);
}

} // namespace

// Indexed by the variant's alternative index, so the names must follow RepoMessage's order. The
// static_assert checks only that the counts agree.
std::string_view type_name(RepoMessage const& message)
{
    static constexpr std::string_view kNames[] = {
        "join",
        "peer",
        "sync",
        "request",
        "doc-unavailable",
        "ephemeral",
        "error",
    };
    static_assert(std::size(kNames) == std::variant_size_v<RepoMessage>);
    return kNames[message.index()];
}

std::vector<std::uint8_t> encode(RepoMessage const& message)
{
    cbor::Writer out;
    // Each alternative's pair count must match the keys it writes. A join with metadata writes
    // type, senderId, peerMetadata and supportedProtocolVersions, which is 4; without metadata it
    // writes 3.
    std::visit(base::Overload {
                   [&](JoinMessage const& m) {
                       write_type(out, m.peer_metadata ? 4 : 3, message);
                       write_text(out, "senderId", m.sender_id);
                       if (m.peer_metadata) {
                           out.text("peerMetadata");
                           write_metadata(out, *m.peer_metadata);
                       }
                       out.text("supportedProtocolVersions");
                       // A definite array whose length is the vector's size, followed by exactly
                       // that many text items.
                       out.array(m.supported_protocol_versions.size());
                       for (auto const& version : m.supported_protocol_versions)
                           out.text(version);
                   },
                   [&](PeerMessage const& m) {
                       write_type(out, m.peer_metadata ? 5 : 4, message);
                       write_text(out, "senderId", m.sender_id);
                       if (m.peer_metadata) {
                           out.text("peerMetadata");
                           write_metadata(out, *m.peer_metadata);
                       }
                       write_text(out, "selectedProtocolVersion", m.selected_protocol_version);
                       write_text(out, "targetId", m.target_id);
                   },
                   [&](SyncMessage const& m) { write_sync_like(out, m, message); },
                   [&](RequestMessage const& m) { write_sync_like(out, m, message); },
                   [&](DocUnavailableMessage const& m) {
                       write_type(out, 4, message);
                       write_text(out, "senderId", m.sender_id);
                       write_text(out, "targetId", m.target_id);
                       write_document(out, m.document_id);
                   },
                   [&](EphemeralMessage const& m) {
                       // Seven pairs: type, senderId, targetId, count, sessionId, documentId and
                       // data.
                       write_type(out, 7, message);
                       write_text(out, "senderId", m.sender_id);
                       write_text(out, "targetId", m.target_id);
                       out.text("count");
                       out.number(m.count);
                       write_text(out, "sessionId", m.session_id);
                       write_document(out, m.document_id);
                       write_data(out, m.data);
                   },
                   [&](ErrorMessage const& m) {
                       // Both ids are always written, as empty strings when they hold nothing.
                       write_type(out, 4, message);
                       write_text(out, "senderId", m.sender_id);
                       write_text(out, "message", m.message);
                       write_text(out, "targetId", m.target_id);
                   },
               },
        message);
    // The writer is consumed, and its bytes become the frame.
    return std::move(out).take();
}

} // namespace repo_sync
