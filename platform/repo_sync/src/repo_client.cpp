// RepoClient on Boost.Beast: one io_context run by the client's own thread, every connection's
// objects bound to one strand, so the connection state below is touched by that strand alone.
//
// A connection resolves, connects, (for wss://) does TLS with the system's trusted roots and host
// name checks, upgrades to WebSocket, sends join and waits for peer. A read is pending from the
// upgrade to the end, which is what lets Beast answer the server's pings. Any failure ends the
// connection with one line of reason and the client schedules the next attempt.
#include <repo_sync/repo_client.h>

#include "server_url.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <random>
#include <thread>

namespace repo_sync {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Strand = asio::strand<asio::io_context::executor_type>;
using Frame = std::shared_ptr<std::vector<std::uint8_t> const>;

// A server that answers pings but stops reading would otherwise let the queue grow without end.
constexpr std::size_t kMaxQueuedBytes = 2 * kMaxFrameBytes;

std::string_view status_name(ConnectionStatus status)
{
    switch (status) {
    case ConnectionStatus::Offline:
        return "offline";
    case ConnectionStatus::Connecting:
        return "connecting";
    case ConnectionStatus::Connected:
        return "connected";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

namespace {

// Makes 2 * bytes lowercase hex digits, one draw from random_device per byte.
std::string random_hex(std::size_t bytes)
{
    std::random_device random;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) {
        auto const byte = static_cast<unsigned>(random() & 0xff);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    return out;
}

std::string seconds_text(std::chrono::milliseconds duration)
{
    auto const tenths = duration.count() / 100;
    // Tenths are truncated and a zero tenth is left out: 1500 ms reads "1.5 s", 2000 ms "2 s", 250
    // ms "0.2 s".
    return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") + " s";
}

// One line for a person on why a connection ended.
std::string describe(beast::error_code error, websocket::close_reason const& close)
{
    // A close by the server carries its code and reason, when given, in the line.
    if (error == websocket::error::closed) {
        std::string out = "the server closed the connection";
        if (close.code != websocket::close_code::none)
            out += " (" + std::to_string(close.code)
                + (close.reason.empty() ? "" : " " + std::string(close.reason.data(), close.reason.size()))
                + ")";
        return out;
    }
    if (error == websocket::error::message_too_big || error == websocket::error::buffer_overflow)
        return "the server sent a frame over 100 MiB";
    // Every plain end of the stream, whether TCP, HTTP or TLS, reads the same to a person.
    if (error == asio::error::eof || error == beast::http::error::end_of_stream
        || error == asio::error::connection_reset || error == ssl::error::stream_truncated)
        return "the server dropped the connection";
    if (error == beast::error::timeout)
        return "the server stopped answering";
    return "the connection failed: " + error.message();
}

} // namespace

// What a connection reports to its client, always on the strand.
class ConnectionEvents {
public:
    // The connection pointer lets the client tell a current connection from one it has already
    // replaced.
    virtual void on_joined(void const* connection, std::string server_peer_id) = 0;
    virtual void on_message(void const* connection, RepoMessage message) = 0;
    virtual void on_closed(void const* connection, std::string reason) = 0;

protected:
    // Protected and non-virtual, so nothing deletes a client through this interface.
    ~ConnectionEvents() = default;
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual void start() = 0;
    virtual void send(Frame frame) = 0;
    // Ends the connection without reporting it (the client is stopping).
    virtual void abort() = 0;
};

namespace {

template <class Ws>
class WsConnection final : public Connection, public std::enable_shared_from_this<WsConnection<Ws>> {
public:
    // m_url and m_options are references into the client, which outlives every connection.
    // stream_args carries the TLS context when Ws needs one.
    template <class... Args>
    WsConnection(ConnectionEvents& events, ServerUrl const& url, RepoClientOptions const& options, Frame join,
        Strand strand, Args&... stream_args)
        : m_events(events)
        , m_url(url)
        , m_options(options)
        , m_join(std::move(join))
        , m_resolver(strand)
        , m_ws(strand, stream_args...)
        , m_deadline(strand)
    {
    }

    void start() override
    {
        auto self = this->shared_from_this();
        // One deadline covers resolving, connecting, TLS, the upgrade and the wait for peer; it is
        // cancelled only once the server's peer message arrives.
        m_deadline.expires_after(m_options.handshake_timeout);
        m_deadline.async_wait([self](beast::error_code error) {
            if (!error && !self->m_joined)
                self->fail(
                    "the server did not answer within " + seconds_text(self->m_options.handshake_timeout));
        });
        m_resolver.async_resolve(
            m_url.host, m_url.port, [self](beast::error_code error, tcp::resolver::results_type results) {
                self->on_resolve(error, std::move(results));
            });
    }

    void send(Frame frame) override
    {
        // After a close, frames are dropped quietly; fail() has already reported the end.
        if (m_closed)
            return;
        if (m_queued_bytes + frame->size() > kMaxQueuedBytes)
            return fail("the server is not taking our messages (over 200 MiB waiting)");
        m_queued_bytes += frame->size();
        m_outbox.push_back(std::move(frame));
        // Beast allows one write at a time, so a frame queued during a write waits for
        // write_next's handler.
        if (!m_writing)
            write_next();
    }

    void abort() override
    {
        // m_closed is set first, so handlers completing with operation_aborted return without
        // reporting anything.
        m_closed = true;
        shut_down();
    }

private:
    static constexpr bool kTls = !std::is_same_v<Ws, websocket::stream<beast::tcp_stream>>;

    void on_resolve(beast::error_code error, tcp::resolver::results_type results)
    {
        // Each handler checks m_closed, because closing still completes pending operations with an
        // error.
        if (m_closed)
            return;
        if (error)
            return fail("cannot find " + m_url.host + ": " + error.message());
        beast::get_lowest_layer(m_ws).async_connect(results,
            [self = this->shared_from_this()](
                beast::error_code connect_error, tcp::endpoint const&) { self->on_connect(connect_error); });
    }

    void on_connect(beast::error_code error)
    {
        if (m_closed)
            return;
        if (error)
            return fail("cannot connect to " + m_url.host + ":" + m_url.port + ": " + error.message());
        if constexpr (kTls) {
            auto& tls = m_ws.next_layer();
            // The server name goes out in the hello (SNI) and the certificate must name it.
            if (SSL_set_tlsext_host_name(tls.native_handle(), m_url.host.c_str()) != 1)
                return fail("TLS: cannot name the server " + m_url.host);
            // The certificate is checked against the host name, not only against the trusted
            // roots.
            tls.set_verify_callback(ssl::host_name_verification(m_url.host));
            tls.async_handshake(
                ssl::stream_base::client, [self = this->shared_from_this()](beast::error_code tls_error) {
                    if (self->m_closed)
                        return;
                    if (tls_error)
                        return self->fail("TLS: " + tls_error.message());
                    self->upgrade();
                });
        } else {
            upgrade();
        }
    }

    void upgrade()
    {
        websocket::stream_base::timeout timeouts {};
        timeouts.handshake_timeout = m_options.handshake_timeout;
        timeouts.idle_timeout = m_options.idle_timeout;
        // Beast pings at half the idle time when the server is quiet, and drops it when no answer
        // comes: a server that vanished without a FIN is noticed too.
        timeouts.keep_alive_pings = true;
        m_ws.set_option(timeouts);
        m_ws.read_message_max(kMaxFrameBytes);
        m_ws.binary(true);
        // The Host header leaves out the port when it is the scheme's default, and an IPv6 literal
        // gets brackets: host ::1, port 8080 gives "[::1]:8080".
        bool const default_port = m_url.port == (m_url.tls ? "443" : "80");
        auto const host = m_url.host.find(':') != std::string::npos ? "[" + m_url.host + "]" : m_url.host;
        m_ws.async_handshake(default_port ? host : host + ":" + m_url.port, m_url.target,
            [self = this->shared_from_this()](beast::error_code error) {
                if (self->m_closed)
                    return;
                if (error)
                    return self->fail("WebSocket upgrade refused: " + error.message());
                // Join goes out first, then the single read that stays pending until the end is
                // started.
                self->send(self->m_join);
                self->read();
            });
    }

    void read()
    {
        m_ws.async_read(m_buffer, [self = this->shared_from_this()](beast::error_code error, std::size_t) {
            self->on_read(error);
        });
    }

    void on_read(beast::error_code error)
    {
        if (m_closed)
            return;
        if (error)
            return fail(describe(error, m_ws.reason()));
        if (!m_ws.got_binary())
            return fail("the server sent a text frame");
        auto const bytes = m_buffer.cdata();
        auto decoded = decode({ static_cast<std::uint8_t const*>(bytes.data()), bytes.size() });
        // The buffer is emptied after each message, so the next read starts with nothing left in
        // it.
        m_buffer.consume(m_buffer.size());
        if (decoded.has_value()) {
            handle(std::move(decoded.value()));
        } else if (decoded.error().kind == DecodeErrorKind::Malformed) {
            return fail("a malformed frame from the server: " + decoded.error().reason);
        }
        // Types this client does not know (remote-heads gossip and the like) are passed over.
        if (!m_closed)
            read();
    }

    void handle(RepoMessage message)
    {
        if (auto const* peer = std::get_if<PeerMessage>(&message)) {
            // A second peer message is ignored.
            if (m_joined)
                return;
            if (peer->selected_protocol_version != kProtocolVersion)
                return fail("the server chose protocol version " + peer->selected_protocol_version);
            m_joined = true;
            m_deadline.cancel();
            // Joining cancels the deadline, so the timer handler finds no wait left to enforce.
            return m_events.on_joined(this, peer->sender_id);
        }
        // An error message from the server ends the connection at any stage.
        if (auto const* refusal = std::get_if<ErrorMessage>(&message))
            return fail("the server refused: " + refusal->message);
        // Nothing reaches the client before join, and a join from the server is dropped.
        if (!m_joined || std::holds_alternative<JoinMessage>(message))
            return;
        m_events.on_message(this, std::move(message));
    }

    void write_next()
    {
        m_writing = true;
        // The frame stays at the front of the outbox during the write, because the buffer points
        // into it; it is popped only on completion.
        m_ws.async_write(asio::buffer(*m_outbox.front()),
            [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                self->m_writing = false;
                // After a close, shut_down has already cleared the outbox, so there is no front
                // frame left to pop.
                if (self->m_closed)
                    return;
                if (error)
                    return self->fail(describe(error, self->m_ws.reason()));
                self->m_queued_bytes -= self->m_outbox.front()->size();
                self->m_outbox.pop_front();
                if (!self->m_outbox.empty())
                    self->write_next();
            });
    }

    void fail(std::string reason)
    {
        if (m_closed)
            return;
        // Marking closed before shut_down keeps the aborted completions from calling fail again;
        // the report comes last.
        m_closed = true;
        shut_down();
        m_events.on_closed(this, std::move(reason));
    }

    // Closing the socket completes every pending operation with operation_aborted at once, which
    // is what keeps stop() and reconnects prompt whatever state the server left us in.
    void shut_down()
    {
        beast::error_code ignored;
        m_deadline.cancel();
        m_resolver.cancel();
        beast::get_lowest_layer(m_ws).socket().close(ignored);
        m_outbox.clear();
        m_queued_bytes = 0;
    }

    ConnectionEvents& m_events;
    ServerUrl const& m_url;
    RepoClientOptions const& m_options;
    Frame m_join;
    tcp::resolver m_resolver;
    Ws m_ws;
    asio::steady_timer m_deadline;
    beast::flat_buffer m_buffer;
    std::deque<Frame> m_outbox;
    std::size_t m_queued_bytes { 0 };
    bool m_writing { false };
    bool m_joined { false };
    bool m_closed { false };
};

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<ssl::stream<beast::tcp_stream>>;

} // namespace

// Runs connections on the network thread, reports what happens through an inbox that the owner
// drains with take(), and reconnects after each close with a delay that doubles.
class RepoClient::Impl final : public ConnectionEvents {
public:
    explicit Impl(Options options)
        : m_options(std::move(options))
        , m_url(parse_server_url(m_options.url))
    {
        // An empty peer id becomes "vrel-" followed by 32 random hex digits.
        if (m_options.peer_id.empty())
            m_options.peer_id = "vrel-" + random_hex(16);
        // A floor of 1 ms keeps the doubling from staying at zero, and max is never below min.
        m_options.reconnect_min = std::max(m_options.reconnect_min, std::chrono::milliseconds(1));
        m_options.reconnect_max = std::max(m_options.reconnect_max, m_options.reconnect_min);
        m_delay = m_options.reconnect_min;
        JoinMessage join { m_options.peer_id, std::nullopt, { std::string(kProtocolVersion) } };
        if (m_options.storage_id)
            join.peer_metadata = PeerMetadata { m_options.storage_id, false };
        // The join frame is encoded once and shared by every connection.
        m_join = std::make_shared<std::vector<std::uint8_t> const>(encode(join));
    }

    // The owner is going away: no last status, no wake.
    ~Impl() { stop_network(); }

    void start()
    {
        // A second start, or a start after stop, does nothing.
        if (m_thread.joinable() || m_stopped)
            return;
        if (!m_url) {
            // A bad URL leaves the client stopped and reports the parse error as an offline
            // status.
            m_stopped = true;
            return set_status(ConnectionStatus::Offline, m_url.error().message);
        }
        if (m_url.value().tls) {
            m_tls.emplace(ssl::context::tls_client);
            beast::error_code error;
            // Trusted roots come from the system's default paths, and verify_peer makes a failed
            // check fail the handshake.
            m_tls->set_default_verify_paths(error);
            m_tls->set_verify_mode(ssl::verify_peer);
        }
        // The promise moves into the thread, so m_finished turns ready when run() returns, even
        // after an exception.
        m_thread = std::thread([this, done = std::move(m_done)]() mutable {
            try {
                m_ioc.run();
            } catch (std::exception const& error) {
                set_status(
                    ConnectionStatus::Offline, std::string("the network thread failed: ") + error.what());
            }
            done.set_value();
        });
        // The first attempt runs on the strand, like everything else that touches connection
        // state.
        asio::post(m_strand, [this] { connect(); });
    }

    void stop()
    {
        if (m_stopped)
            return;
        stop_network();
        set_status(ConnectionStatus::Offline, "stopped");
    }

    void stop_network()
    {
        // Set before anything else, so a later start() does nothing.
        m_stopped = true;
        if (!m_thread.joinable())
            return;
        // The aborting runs on the strand, since only the strand touches m_connection and m_retry.
        asio::post(m_strand, [this] {
            m_stopping = true;
            m_retry.cancel();
            if (auto connection = std::exchange(m_connection, nullptr))
                connection->abort();
        });
        // Without the work guard, run() returns once nothing is left pending.
        m_work.reset();
        // Everything pending ends with the socket; the bound covers a resolver still busy.
        if (m_finished.wait_for(std::chrono::seconds(1)) != std::future_status::ready)
            m_ioc.stop();
        m_thread.join();
    }

    std::string const& peer_id() const { return m_options.peer_id; }
    ConnectionStatus status() const { return m_status.load(); }

    template <class Message> void send(Message message)
    {
        // Before start() or after stop() the handler never runs and goes with the io_context.
        asio::post(m_strand, [this, message = std::move(message)]() mutable {
            if (m_connection == nullptr || !m_joined)
                return;
            // Sender and target are filled in here on the strand, so each message names the server
            // peer of the current connection.
            message.sender_id = m_options.peer_id;
            message.target_id = m_server_peer_id;
            if constexpr (std::is_same_v<Message, EphemeralMessage>) {
                message.session_id = m_session_id;
                // Counts run from 1 for the client's whole life and are not reset when it
                // reconnects.
                message.count = ++m_ephemeral_count;
            }
            m_connection->send(std::make_shared<std::vector<std::uint8_t> const>(encode(message)));
        });
    }

    std::vector<Incoming> take()
    {
        std::lock_guard lock(m_inbox_mutex);
        // The inbox is swapped out under the lock, so the owner gets everything pushed so far in
        // order.
        return std::exchange(m_inbox, {});
    }

    void on_joined(void const* connection, std::string server_peer_id) override
    {
        if (connection != m_connection.get())
            return;
        m_joined = true;
        m_server_peer_id = std::move(server_peer_id);
        // A successful join resets the backoff to its minimum.
        m_delay = m_options.reconnect_min;
        set_status(ConnectionStatus::Connected, {});
    }

    void on_message(void const* connection, RepoMessage message) override
    {
        if (connection != m_connection.get())
            return;
        if (auto* request = std::get_if<RequestMessage>(&message)) {
            // A request reaches the owner as a sync message carrying the same sender, target,
            // document and data.
            push(SyncMessage { std::move(request->sender_id), std::move(request->target_id),
                request->document_id, std::move(request->data) });
            return;
        }
        std::visit(
            [this](auto& value) {
                using T = std::decay_t<decltype(value)>;
                // Every other kind of message is dropped here.
                if constexpr (
                    std::is_same_v<T,
                        SyncMessage> || std::is_same_v<T, DocUnavailableMessage> || std::is_same_v<T, EphemeralMessage>)
                    push(std::move(value));
            },
            message);
    }

    void on_closed(void const* connection, std::string reason) override
    {
        if (connection != m_connection.get())
            return;
        // The connection is still running its own handler; that handler holds it alive.
        m_connection.reset();
        m_joined = false;
        set_status(ConnectionStatus::Offline, std::move(reason));
        if (m_stopping)
            return;
        // The current delay is used first and then doubled up to the maximum: with min 1 s and max
        // 30 s the waits are 1, 2, 4, 8, 16, 30, 30 s.
        m_retry.expires_after(m_delay);
        m_delay = std::min(m_delay * 2, m_options.reconnect_max);
        m_retry.async_wait([this](beast::error_code error) {
            // Cancelling the timer gives an error, and m_stopping covers a wait that had already
            // fired.
            if (!error && !m_stopping)
                connect();
        });
    }

private:
    void connect()
    {
        set_status(ConnectionStatus::Connecting, {});
        // m_url holds a value here, because start() returns before posting connect() when it does
        // not.
        if (m_url.value().tls)
            m_connection = std::make_shared<WsConnection<TlsWs>>(
                *this, m_url.value(), m_options, m_join, m_strand, *m_tls);
        else
            m_connection
                = std::make_shared<WsConnection<PlainWs>>(*this, m_url.value(), m_options, m_join, m_strand);
        m_connection->start();
    }

    void set_status(ConnectionStatus status, std::string reason)
    {
        // The atomic makes status() readable from any thread; the event goes through the inbox
        // like every other one.
        m_status.store(status);
        push(StatusChanged { status, std::move(reason) });
    }

    void push(Incoming incoming)
    {
        {
            std::lock_guard lock(m_inbox_mutex);
            m_inbox.push_back(std::move(incoming));
        }
        // wake is called outside the lock, on whichever thread pushed: the network thread or the
        // owner's.
        if (m_options.wake)
            m_options.wake();
    }

    Options m_options;
    base::Result<ServerUrl> m_url;
    Frame m_join;
    // One session id for the client's whole life, sent with each ephemeral message.
    std::string const m_session_id { random_hex(16) };

    // Declared before everything bound to it, so that it goes last.
    asio::io_context m_ioc { 1 };
    Strand m_strand { asio::make_strand(m_ioc) };
    // Keeps run() going while no handler is pending; stop_network resets it.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work { m_ioc.get_executor() };
    std::optional<ssl::context> m_tls;
    // Bound to the strand, so the retry handler runs alongside connection events, never at the
    // same time.
    asio::steady_timer m_retry { m_strand };

    // Touched on the strand only.
    std::shared_ptr<Connection> m_connection;
    std::string m_server_peer_id;
    bool m_joined { false };
    bool m_stopping { false };
    std::chrono::milliseconds m_delay {};
    std::uint64_t m_ephemeral_count { 0 };

    // Touched by the owner's thread only.
    std::thread m_thread;
    std::promise<void> m_done;
    std::future<void> m_finished { m_done.get_future() };
    bool m_stopped { false };

    // Read from any thread; written by the strand and by the owner.
    std::atomic<ConnectionStatus> m_status { ConnectionStatus::Offline };
    std::mutex m_inbox_mutex;
    std::vector<Incoming> m_inbox;
};

RepoClient::RepoClient(Options options)
    : m_impl(std::make_unique<Impl>(std::move(options)))
{
}

RepoClient::~RepoClient() = default;

void RepoClient::start() { m_impl->start(); }
void RepoClient::stop() { m_impl->stop(); }
std::string const& RepoClient::peer_id() const { return m_impl->peer_id(); }
ConnectionStatus RepoClient::status() const { return m_impl->status(); }

void RepoClient::send_sync(DocumentId const& document, std::span<std::uint8_t const> data)
{
    // The data is copied into the message; sender and target are left empty for Impl::send to fill
    // on the strand.
    m_impl->send(SyncMessage { {}, {}, document, { data.begin(), data.end() } });
}

void RepoClient::request(DocumentId const& document, std::span<std::uint8_t const> data)
{
    m_impl->send(RequestMessage { {}, {}, document, { data.begin(), data.end() } });
}

void RepoClient::send_ephemeral(DocumentId const& document, std::span<std::uint8_t const> data)
{
    // The session id and count of 0 are replaced in Impl::send.
    m_impl->send(EphemeralMessage { {}, {}, 0, {}, document, { data.begin(), data.end() } });
}

std::vector<Incoming> RepoClient::take() { return m_impl->take(); }

} // namespace repo_sync
