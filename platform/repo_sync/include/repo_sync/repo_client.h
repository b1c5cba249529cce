// A connection to an automerge-repo 2.x sync server over ws:// or wss://, kept up on a network
// thread of its own: it joins, carries each document's sync and ephemeral messages as opaque bytes,
// and reconnects with exponential back-off whenever the server goes away.
//
// The owner calls the send functions from any thread and drains what arrived with take(), usually
// when the wake callback says there is something. Messages sent while not Connected are dropped:
// Automerge sync starts afresh on every connection, so the owner restarts each document's sync
// when it sees Connected.
#pragma once

#include <repo_sync/document_id.h>
#include <repo_sync/repo_message.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace repo_sync {

enum class ConnectionStatus : unsigned char {
    Offline, // not connected; the reason says why, and a reconnect is due unless stopped
    Connecting, // connecting, or joined and waiting for the server's peer message
    Connected, // the server answered the join: messages flow
};

[[nodiscard]] std::string_view status_name(ConnectionStatus status);

struct StatusChanged {
    ConnectionStatus status { ConnectionStatus::Offline };
    std::string reason; // one line for a person; empty for Connecting and Connected
    friend bool operator==(StatusChanged const&, StatusChanged const&) = default;
};

// What take() hands over. A server's request for a document arrives as a SyncMessage: both carry
// one sync message to answer.
using Incoming = std::variant<SyncMessage, DocUnavailableMessage, EphemeralMessage, StatusChanged>;

struct RepoClientOptions {
    std::string url; // "ws://host:port/path" or "wss://host:port/path"; port and path optional
    std::string peer_id; // empty: a fresh random id (a second connection with an id closes the first)
    std::optional<std::string> storage_id;
    std::chrono::milliseconds reconnect_min { 500 };
    std::chrono::milliseconds reconnect_max { 30'000 };
    // From the start of a connection attempt to the server's peer message.
    std::chrono::milliseconds handshake_timeout { 10'000 };
    // A connection with nothing received for this long is dropped; the server pings every 5 s.
    std::chrono::milliseconds idle_timeout { 20'000 };
    // Called on the network thread whenever take() has something new; must not block.
    std::function<void()> wake;
};

class RepoClient {
public:
    using Options = RepoClientOptions;

    explicit RepoClient(Options options);
    ~RepoClient(); // stops
    RepoClient(RepoClient const&) = delete;
    RepoClient& operator=(RepoClient const&) = delete;

    // Starts the network thread and the first connection attempt. Once only.
    void start();
    // Closes the connection and joins the network thread; returns within about a second whatever
    // the server does. A last StatusChanged (Offline, "stopped") is queued.
    void stop();

    [[nodiscard]] std::string const& peer_id() const;
    [[nodiscard]] ConnectionStatus status() const;

    // One sync message for a document the server already knows of.
    void send_sync(DocumentId const& document, std::span<std::uint8_t const> data);
    // Asks for a document, carrying our first sync message for it; an unknown document gets
    // DocUnavailableMessage.
    void request(DocumentId const& document, std::span<std::uint8_t const> data);
    // Relayed to the document's other peers, never stored. NOTE: automerge-repo decodes the data as
    // CBOR and drops it otherwise, so send one CBOR value.
    void send_ephemeral(DocumentId const& document, std::span<std::uint8_t const> data);

    // Everything that arrived since the last call, in order.
    [[nodiscard]] std::vector<Incoming> take();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace repo_sync
