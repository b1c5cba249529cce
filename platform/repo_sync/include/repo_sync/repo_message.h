// The messages a client and an automerge-repo 2.x sync server exchange, and their wire form: each
// is one binary WebSocket frame holding one CBOR map with text keys, "type" naming the message.
//
//   join             client → server  senderId, peerMetadata?, supportedProtocolVersions
//   peer             server → client  senderId, peerMetadata?, selectedProtocolVersion, targetId
//   error            server → client  message (senderId, targetId); the server then closes
//   sync, request    both ways        senderId, targetId, documentId, data (one sync message)
//   doc-unavailable  server → client  senderId, targetId, documentId
//   ephemeral        both ways        senderId, targetId, count, sessionId, documentId, data
//
// Decoding is strict about what a message needs and lenient about the rest, as the JavaScript side
// writes it: keys it does not need are passed over (after a check that they are well-formed CBOR),
// a value of `undefined` counts as an absent key, and `count` may come as a double. Other message
// types automerge-repo sends (remote-heads-changed, remote-subscription-change) decode to an
// UnknownType error naming the type, which a caller may ignore; anything else wrong is Malformed.
#pragma once

#include <repo_sync/document_id.h>

#include <base/result.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace repo_sync {

// The server refuses larger frames (close 1009), so nothing larger is worth decoding.
inline constexpr std::size_t kMaxFrameBytes = 100 * 1024 * 1024;
// Peer, session and storage ids and protocol versions; the error text may be longer.
inline constexpr std::size_t kMaxIdTextBytes = 1024;
inline constexpr std::size_t kMaxErrorTextBytes = 64 * 1024;
// Keys in a frame's map or its peerMetadata, and entries in supportedProtocolVersions.
inline constexpr std::size_t kMaxKeys = 64;
inline constexpr std::size_t kMaxProtocolVersions = 16;
// How deep the values of keys we pass over may nest.
inline constexpr std::size_t kMaxSkippedDepth = 32;

inline constexpr std::string_view kProtocolVersion = "1";

struct PeerMetadata {
    std::optional<std::string> storage_id; // written as undefined when absent, as the JS side does
    bool is_ephemeral { false };
    friend bool operator==(PeerMetadata const&, PeerMetadata const&) = default;
};

struct JoinMessage {
    std::string sender_id;
    std::optional<PeerMetadata> peer_metadata;
    std::vector<std::string> supported_protocol_versions { std::string(kProtocolVersion) };
    friend bool operator==(JoinMessage const&, JoinMessage const&) = default;
};

struct PeerMessage {
    std::string sender_id;
    std::optional<PeerMetadata> peer_metadata;
    std::string selected_protocol_version;
    std::string target_id;
    friend bool operator==(PeerMessage const&, PeerMessage const&) = default;
};

struct SyncMessage {
    std::string sender_id;
    std::string target_id;
    DocumentId document_id;
    std::vector<std::uint8_t> data; // one Automerge sync message
    friend bool operator==(SyncMessage const&, SyncMessage const&) = default;
};

// Asks for a document; `data` is the asker's first sync message for it.
struct RequestMessage {
    std::string sender_id;
    std::string target_id;
    DocumentId document_id;
    std::vector<std::uint8_t> data;
    friend bool operator==(RequestMessage const&, RequestMessage const&) = default;
};

struct DocUnavailableMessage {
    std::string sender_id;
    std::string target_id;
    DocumentId document_id;
    friend bool operator==(DocUnavailableMessage const&, DocUnavailableMessage const&) = default;
};

// Relayed to the document's other peers and never stored: presence, typing indicators.
struct EphemeralMessage {
    std::string sender_id;
    std::string target_id;
    std::uint64_t count { 0 }; // per session, so receivers can drop repeats
    std::string session_id;
    DocumentId document_id;
    std::vector<std::uint8_t> data;
    friend bool operator==(EphemeralMessage const&, EphemeralMessage const&) = default;
};

// The server's last word before it closes the connection.
struct ErrorMessage {
    std::string sender_id; // empty when the server left it out
    std::string message;
    std::string target_id; // empty when the server left it out
    friend bool operator==(ErrorMessage const&, ErrorMessage const&) = default;
};

using RepoMessage = std::variant<JoinMessage, PeerMessage, SyncMessage, RequestMessage, DocUnavailableMessage,
    EphemeralMessage, ErrorMessage>;

// The wire name of a message's type: "join", "doc-unavailable", …
[[nodiscard]] std::string_view type_name(RepoMessage const& message);

enum class DecodeErrorKind : unsigned char {
    Malformed, // not a message: bad CBOR, a missing or mistyped key, a bound exceeded
    UnknownType, // a well-formed map whose type this client does not know
};

struct DecodeError {
    DecodeErrorKind kind {};
    std::string reason; // one line: what is wrong and where, e.g. "sync: documentId: …"
    std::string type; // the frame's type when it had one
    friend bool operator==(DecodeError const&, DecodeError const&) = default;
};

// The frame for a message.
[[nodiscard]] std::vector<std::uint8_t> encode(RepoMessage const& message);

// The message in a frame. Any bytes give a message or an error, never a crash, and the work and
// memory are bounded by the frame's size.
[[nodiscard]] base::Result<RepoMessage, DecodeError> decode(std::span<std::uint8_t const> frame);

} // namespace repo_sync
