// RepoClient against the team's real sync server (tools/sync-server/server.mjs on Node, started
// here on a free loopback port with a temporary DATA_DIR), and against fake servers written here
// with Beast that misbehave on purpose.
#include <repo_sync/repo_client.h>

#include "server_url.h"

#include <repo_sync/testing/sync_server.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace repo_sync;
using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;

namespace {

// An empty peer's first sync message, as automerge-repo sends it in a request.
Bytes const kFirstSync { 0x42, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x02, 0x84 };
// {"typing": true}: ephemeral data must be CBOR, the server decodes it.
Bytes const kTyping { 0xa1, 0x66, 't', 'y', 'p', 'i', 'n', 'g', 0xf5 };

// Everything a client handed over so far, gathered by polling take().
class Observer {
public:
    // Holds a reference only, so the client must outlive the observer.
    explicit Observer(RepoClient& client)
        : m_client(client)
    {
    }

    // Waits for the next incoming item, after the last one matched, that satisfies the predicate;
    // false after the timeout.
    template <class Predicate> bool wait_for(Predicate predicate, std::chrono::milliseconds timeout = 15s)
    {
        auto const deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            // Drained items are kept in m_seen, so the history stays complete across waits.
            for (auto& item : m_client.take())
                m_seen.push_back(std::move(item));
            // Scanning resumes at m_next and moves past items that fail the predicate, so a later
            // wait never sees them. Order of waits therefore matters: waiting for Connected after
            // an Offline passes over everything before it.
            for (; m_next < m_seen.size(); ++m_next) {
                if (predicate(m_seen[m_next])) {
                    // The return skips the loop's increment, so the matched item is stepped past
                    // here.
                    ++m_next;
                    return true;
                }
            }
            // The deadline is checked only after a scan, so even a zero timeout polls once.
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
    }

    bool wait_for_status(ConnectionStatus status, std::chrono::milliseconds timeout = 15s)
    {
        return wait_for(
            [&](Incoming const& item) {
                auto const* change = std::get_if<StatusChanged>(&item);
                return change != nullptr && change->status == status;
            },
            timeout);
    }

    // The reason of the first Offline change, or "" when none came in time.
    std::string offline_reason(std::chrono::milliseconds timeout = 15s)
    {
        std::string reason;
        wait_for(
            [&](Incoming const& item) {
                auto const* change = std::get_if<StatusChanged>(&item);
                if (change == nullptr || change->status != ConnectionStatus::Offline)
                    return false;
                reason = change->reason;
                return true;
            },
            timeout);
        return reason;
    }

    // Lists every item taken so far, including those already passed over, for failure messages.
    std::string history() const
    {
        std::string out;
        for (auto const& item : m_seen) {
            if (auto const* change = std::get_if<StatusChanged>(&item))
                out += std::string(status_name(change->status)) + " " + change->reason + "; ";
            else
                out += "message; ";
        }
        return out;
    }

private:
    RepoClient& m_client;
    std::vector<Incoming> m_seen;
    std::size_t m_next { 0 };
};

// Backoff from 50 ms up to 400 ms keeps reconnect tests within a few seconds.
RepoClientOptions fast_options(std::string url)
{
    RepoClientOptions options;
    options.url = std::move(url);
    options.reconnect_min = 50ms;
    options.reconnect_max = 400ms;
    options.handshake_timeout = 10s;
    return options;
}

// ---- The real server ----

// server.mjs at a port of the test's choosing, logging beside its data.
class NodeServer : public repo_sync::testing::SyncServer {
public:
    // Each instance logs to a new server-N.log beside the data directory, so a restarted server in
    // the same test does not overwrite the first log.
    NodeServer(std::filesystem::path const& data_dir, int port)
        : SyncServer(data_dir, data_dir.parent_path() / ("server-" + std::to_string(++s_runs) + ".log"), port)
    {
    }

private:
    // Shared by all instances in the process, so numbers keep rising across tests.
    static inline int s_runs = 0;
};

class RepoClientServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping before mkdtemp leaves m_dir empty, which TearDown relies on.
        if (auto const why = repo_sync::testing::sync_server_unavailable(); !why.empty())
            GTEST_SKIP() << "the sync server cannot run here: " << why;
        char pattern[] = "/tmp/vrel-repo-client-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so pattern then names the created directory.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // Port 0 asks for a free port. A port of 0 afterwards means the server did not come up,
        // and its log is shown.
        m_server.emplace(data_dir(), 0);
        ASSERT_NE(m_server->port(), 0) << m_server->log();
    }

    void TearDown() override
    {
        // The server is stopped before its data directory is deleted.
        m_server.reset();
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }

    std::filesystem::path data_dir() const { return m_dir / "data"; }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(m_server->port()); }

    std::filesystem::path m_dir;
    // Optional so that a test can kill the server and emplace a new one on the same port.
    std::optional<NodeServer> m_server;
};

// Returns the first item holding a T, or nullptr.
template <class T> T const* find_in(std::vector<Incoming> const& items)
{
    for (auto const& item : items)
        if (auto const* value = std::get_if<T>(&item))
            return value;
    return nullptr;
}

TEST_F(RepoClientServerTest, JoinsAndAnUnknownDocumentIsUnavailable)
{
    std::atomic<int> wakes { 0 };
    auto options = fast_options(url());
    options.storage_id = "storage-of-the-test";
    // Counts wake calls from the client. Reaching Connected must have called it at least once.
    options.wake = [&] { ++wakes; };
    RepoClient client(options);
    client.start();
    Observer seen(client);
    ASSERT_TRUE(seen.wait_for_status(ConnectionStatus::Connected)) << seen.history();
    EXPECT_EQ(client.status(), ConnectionStatus::Connected);
    EXPECT_GT(wakes.load(), 0);

    auto const document = new_document_id();
    // A fresh id is unknown to the server, so it answers with doc-unavailable addressed to this
    // client's peer id.
    client.request(document, kFirstSync);
    EXPECT_TRUE(seen.wait_for([&](Incoming const& item) {
        auto const* unavailable = std::get_if<DocUnavailableMessage>(&item);
        return unavailable != nullptr && unavailable->document_id == document
            && unavailable->target_id == client.peer_id();
    })) << seen.history();
    // stop() leaves the status Offline as soon as it returns.
    client.stop();
    EXPECT_EQ(client.status(), ConnectionStatus::Offline);
}

// Neither client is started; peer ids exist from construction.
TEST_F(RepoClientServerTest, EachProcessGetsItsOwnPeerId)
{
    RepoClient first(fast_options(url()));
    RepoClient second(fast_options(url()));
    EXPECT_NE(first.peer_id(), second.peer_id());
    EXPECT_FALSE(first.peer_id().empty());
}

// The server relays ephemeral messages to the other peers of the document, so both ask for it first.
TEST_F(RepoClientServerTest, EphemeralMessageReachesTheOtherPeerOfTheDocument)
{
    RepoClient alice(fast_options(url()));
    RepoClient bob(fast_options(url()));
    alice.start();
    bob.start();
    Observer alice_seen(alice);
    Observer bob_seen(bob);
    ASSERT_TRUE(alice_seen.wait_for_status(ConnectionStatus::Connected)) << alice_seen.history();
    ASSERT_TRUE(bob_seen.wait_for_status(ConnectionStatus::Connected)) << bob_seen.history();

    auto const document = new_document_id();
    auto const unavailable = [&](Incoming const& item) {
        auto const* message = std::get_if<DocUnavailableMessage>(&item);
        return message != nullptr && message->document_id == document;
    };
    alice.request(document, kFirstSync);
    bob.request(document, kFirstSync);
    // Waiting for each answer ensures the server knows both peers of the document before anything
    // is relayed.
    ASSERT_TRUE(alice_seen.wait_for(unavailable));
    ASSERT_TRUE(bob_seen.wait_for(unavailable));

    alice.send_ephemeral(document, kTyping);
    alice.send_ephemeral(document, kTyping);
    std::vector<std::uint64_t> counts;
    // The predicate checks every relayed message and collects counts until two have arrived.
    EXPECT_TRUE(bob_seen.wait_for([&](Incoming const& item) {
        auto const* message = std::get_if<EphemeralMessage>(&item);
        if (message == nullptr)
            return false;
        EXPECT_EQ(message->document_id, document);
        EXPECT_EQ(message->sender_id, alice.peer_id());
        EXPECT_EQ(message->data, kTyping);
        counts.push_back(message->count);
        return counts.size() == 2;
    })) << bob_seen.history();
    // One session, counted up, so that a receiver can drop repeats.
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_LT(counts[0], counts[1]);
    // Never echoed back to the sender.
    EXPECT_FALSE(alice_seen.wait_for(
        [](Incoming const& item) { return std::holds_alternative<EphemeralMessage>(item); }, 300ms));
}

TEST_F(RepoClientServerTest, ReconnectsByItselfWhenTheServerComesBack)
{
    // The port is kept so the new server listens where the client's unchanged URL points.
    int const port = m_server->port();
    RepoClient client(fast_options(url()));
    client.start();
    Observer seen(client);
    ASSERT_TRUE(seen.wait_for_status(ConnectionStatus::Connected)) << seen.history();

    m_server->kill();
    EXPECT_FALSE(seen.offline_reason().empty()) << seen.history();
    // Down for a while: several attempts fail, each with a reason.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(client.status(), ConnectionStatus::Offline);

    m_server.emplace(data_dir(), port);
    // Another process could have taken the port; the log then shows why.
    ASSERT_EQ(m_server->port(), port) << m_server->log();
    ASSERT_TRUE(seen.wait_for_status(ConnectionStatus::Connected)) << seen.history();

    // The new connection carries messages.
    auto const document = new_document_id();
    client.request(document, kFirstSync);
    EXPECT_TRUE(seen.wait_for([&](Incoming const& item) {
        return std::holds_alternative<DocUnavailableMessage>(item);
    })) << seen.history();
}

TEST_F(RepoClientServerTest, ServerSurvivesABadClientAndExitsCleanlyOnSigterm)
{
    RepoClient good(fast_options(url()));
    good.start();
    Observer seen(good);
    ASSERT_TRUE(seen.wait_for_status(ConnectionStatus::Connected)) << seen.history();

    // A text frame with invalid UTF-8 kills a server without error listeners.
    {
        asio::io_context ioc;
        // A bare Beast client, outside RepoClient, that sends one bad frame.
        websocket::stream<tcp::socket> raw(ioc);
        raw.next_layer().connect(
            { asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(m_server->port()) });
        raw.handshake("127.0.0.1", "/");
        raw.text(true);
        beast::error_code ignored;
        Bytes const invalid_utf8 { 0xff, 0xfe };
        raw.write(asio::buffer(invalid_utf8), ignored);
        beast::flat_buffer buffer;
        // Blocks until the server replies or drops the connection. Errors are ignored, and leaving
        // the scope closes the socket.
        raw.read(buffer, ignored);
    }
    auto const document = new_document_id();
    // The good client must still be served after the bad one.
    good.request(document, kFirstSync);
    EXPECT_TRUE(seen.wait_for([&](Incoming const& item) {
        return std::holds_alternative<DocUnavailableMessage>(item);
    })) << m_server->log();
    EXPECT_EQ(good.status(), ConnectionStatus::Connected);

    // terminate() must report exit status 0, and the client must then go offline with a reason.
    EXPECT_EQ(m_server->terminate(), 0) << m_server->log();
    EXPECT_FALSE(seen.offline_reason().empty());
}

// ---- Fake servers ----

// One step of a fake server after it read the client's join.
struct Step {
    // The steps a fake server plays after reading the join. Close also ends the script.
    enum class Kind { Peer, Binary, Text, Raw, Read, Close } kind {};
    Bytes bytes; // Binary, Text, Raw; for Peer, the protocol version
};

// Version "1" is the one the client accepts; the case with "2" shows another is refused.
Step peer(std::string_view version = "1")
{
    return { Step::Kind::Peer, Bytes(version.begin(), version.end()) };
}
Step binary(Bytes bytes) { return { Step::Kind::Binary, std::move(bytes) }; }

Bytes frame_of(RepoMessage const& message) { return encode(message); }

Bytes cbor_text(std::string_view text)
{
    // The length sits in the low five bits of the head byte, so this holds only for texts under 24
    // bytes. "remote-heads-changed" is 20.
    Bytes out { static_cast<std::uint8_t>(0x60 | text.size()) }; // short texts only
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// A fixed id that fake frames and test expectations can share.
DocumentId const kFakeDocument = [] {
    DocumentId id;
    id.bytes.fill(7);
    return id;
}();

// Accepts one connection on a free loopback port and plays its script (without the WebSocket
// upgrade, only its Raw steps, on the bare socket), then holds the connection until it is
// destroyed; later connections wait unanswered in the backlog.
class FakeServer {
public:
    // The acceptor is bound before the thread starts, so url() works at once and the client's
    // connection queues until accept(). m_ioc is declared before m_acceptor, so it is built first.
    FakeServer(bool upgrade, std::vector<Step> steps)
        : m_acceptor(m_ioc, { asio::ip::make_address("127.0.0.1"), 0 })
    {
        m_thread = std::thread([this, upgrade, steps = std::move(steps)] { serve(upgrade, steps); });
    }

    // m_done is set under the mutex before notifying, so serve() cannot miss the wake-up.
    ~FakeServer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        // Should the client never have come, this connection ends the wait in accept().
        beast::error_code ignored;
        tcp::socket knock(m_ioc);
        // If serve() is still in accept(), this connection lets it return. Otherwise it waits
        // unanswered in the backlog.
        knock.connect(m_acceptor.local_endpoint(), ignored);
        m_thread.join();
    }

    std::string url() const { return "ws://127.0.0.1:" + std::to_string(m_acceptor.local_endpoint().port()); }

private:
    // After its script, serve() holds the socket until the destructor sets m_done, so the client
    // sees a connection that stays open.
    void serve(bool upgrade, std::vector<Step> const& steps)
    {
        beast::error_code error;
        tcp::socket socket(m_ioc);
        m_acceptor.accept(socket, error);
        websocket::stream<tcp::socket> ws(std::move(socket));
        if (!error && upgrade)
            play(ws, steps);
        // Without the upgrade, only Raw steps are written, straight onto the TCP socket.
        for (auto const& step : steps)
            if (!error && !upgrade && step.kind == Step::Kind::Raw)
                asio::write(ws.next_layer(), asio::buffer(step.bytes), error);
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_done; });
    }

    static void play(websocket::stream<tcp::socket>& ws, std::vector<Step> const& steps)
    {
        beast::error_code error;
        // Errors in accept() carry into read(), whose error check ends the script.
        ws.accept(error);
        beast::flat_buffer buffer;
        ws.read(buffer, error);
        if (error)
            return;
        auto const bytes = buffer.cdata();
        auto const join = decode({ static_cast<std::uint8_t const*>(bytes.data()), bytes.size() });
        // The join's sender id addresses the peer message. "?" is used when the first frame is not
        // a join.
        std::string const client_id = join.has_value() && std::holds_alternative<JoinMessage>(join.value())
            ? std::get<JoinMessage>(join.value()).sender_id
            : "?";
        for (auto const& step : steps) {
            switch (step.kind) {
            case Step::Kind::Peer:
                ws.binary(true);
                ws.write(asio::buffer(frame_of(PeerMessage { "fake-server", std::nullopt,
                             std::string(step.bytes.begin(), step.bytes.end()), client_id })),
                    error);
                break;
            case Step::Kind::Binary:
                ws.binary(true);
                ws.write(asio::buffer(step.bytes), error);
                break;
            case Step::Kind::Text:
                ws.text(true);
                ws.write(asio::buffer(step.bytes), error);
                break;
            case Step::Kind::Raw:
                asio::write(ws.next_layer(), asio::buffer(step.bytes), error);
                break;
            case Step::Kind::Read:
                // Answers the client's close frame, as a server does.
                ws.read(buffer, error);
                break;
            case Step::Kind::Close:
                // Closes TCP with no close frame and ends the script, so the client sees a dropped
                // connection.
                ws.next_layer().close(error);
                return;
            }
        }
    }

    asio::io_context m_ioc;
    tcp::acceptor m_acceptor;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done { false };
};

// One scripted server and the reason its offline status must contain.
struct FakeCase {
    std::string_view name;
    bool upgrade { true }; // false: the TCP connection is accepted and nothing more
    std::vector<Step> steps;
    std::string_view
        want_reason; // "" when the connection must stay up and deliver kFakeDocument's doc-unavailable
};

std::vector<FakeCase> fake_cases()
{
    // This frame arriving after the others shows the connection survived them.
    Bytes const doc_unavailable = frame_of(DocUnavailableMessage { "fake-server", "client", kFakeDocument });
    // A one-entry CBOR map from "type" to a type the client does not know.
    Bytes unknown_type { 0xa1 };
    for (auto const& part : { cbor_text("type"), cbor_text("remote-heads-changed") })
        unknown_type.insert(unknown_type.end(), part.begin(), part.end());
    // A binary frame announcing 100 bytes, of which 10 come.
    Bytes truncated { 0x82, 100 };
    // Resizing to 12 bytes gives the 2 header bytes and 10 of the 100 payload bytes.
    truncated.resize(12, 0xa1);
    // A binary frame announcing 200 MiB: refused from its header, with a close the server answers.
    Bytes const huge { 0x82, 127, 0, 0, 0, 0, 0x0c, 0x80, 0, 0 };
    return {
        { "unknown type is passed over", true, { peer(), binary(unknown_type), binary(doc_unavailable) },
            "" },
        { "not CBOR", true, { peer(), binary({ 0xff, 0x00, 0x13 }) }, "malformed frame" },
        { "map without a type", true, { peer(), binary({ 0xa1, 0x61, 'a', 0x01 }) }, "malformed frame" },
        { "text frame", true, { peer(), { Step::Kind::Text, { '{', '}' } } }, "text frame" },
        { "error frame", true,
            { binary(frame_of(ErrorMessage { "fake-server", "unsupported protocol version", "" })) },
            "the server refused: unsupported protocol version" },
        { "another protocol version", true, { peer("2") }, "protocol version 2" },
        { "truncated frame, then close", true,
            { peer(), { Step::Kind::Raw, truncated }, { Step::Kind::Close, {} } },
            "the server dropped the connection" },
        { "frame over 100 MiB", true, { peer(), { Step::Kind::Raw, huge }, { Step::Kind::Read, {} } },
            "over 100 MiB" },
        { "no answer to the join", true, {}, "did not answer within 0.3 s" },
        { "no answer to the upgrade", false, {}, "did not answer within 0.3 s" },
    };
}

// Each case gets its own server. The client is declared after the server, so it is destroyed
// first.
TEST(RepoClientFakeServer, BadServersEndTheConnectionWithAReason)
{
    for (auto const& c : fake_cases()) {
        SCOPED_TRACE(c.name);
        FakeServer server(c.upgrade, c.steps);
        auto options = fast_options(server.url());
        // 300 ms is the "0.3 s" the timeout cases expect in their reason.
        options.handshake_timeout = 300ms;
        // The retry waits at least 5 s, so one connection attempt is all each case sees.
        options.reconnect_min = 5s; // one attempt is enough to see
        RepoClient client(options);
        client.start();
        Observer seen(client);
        if (c.want_reason.empty()) {
            EXPECT_TRUE(seen.wait_for([](Incoming const& item) {
                auto const* message = std::get_if<DocUnavailableMessage>(&item);
                return message != nullptr && message->document_id == kFakeDocument;
            })) << seen.history();
            EXPECT_EQ(client.status(), ConnectionStatus::Connected) << seen.history();
        } else {
            auto const reason = seen.offline_reason();
            EXPECT_NE(reason.find(c.want_reason), std::string::npos) << seen.history();
        }
        // Whatever the server is doing, stop() returns and leaves the client offline.
        auto const before = std::chrono::steady_clock::now();
        client.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
        EXPECT_EQ(client.status(), ConnectionStatus::Offline);
    }
}

TEST(RepoClientFakeServer, WssToAServerWithoutTlsFailsInTheTlsHandshake)
{
    std::string_view const http = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
    FakeServer server(false, { { Step::Kind::Raw, Bytes(http.begin(), http.end()) } });
    auto options = fast_options("wss" + server.url().substr(2));
    options.handshake_timeout = 2s;
    RepoClient client(options);
    client.start();
    Observer seen(client);
    // rfind at position 0 returns 0 only when the reason starts with "TLS: ".
    EXPECT_EQ(seen.offline_reason().rfind("TLS: ", 0), 0u) << seen.history();
    client.stop();
}

TEST(RepoClientFakeServer, ServerDownGivesOfflineAndRetriesWithBackOff)
{
    // A port nobody listens on: bind one, then let it go.
    unsigned short port = 0;
    {
        asio::io_context ioc;
        // The acceptor closes at the end of this block, leaving the port unbound.
        tcp::acceptor acceptor(ioc, { asio::ip::make_address("127.0.0.1"), 0 });
        port = acceptor.local_endpoint().port();
    }
    auto options = fast_options("ws://127.0.0.1:" + std::to_string(port));
    options.reconnect_min = 20ms;
    options.reconnect_max = 80ms;
    RepoClient client(options);
    client.start();
    Observer seen(client);
    int failures = 0;
    // Four Offline changes, each naming the failed address, show that the client keeps retrying.
    EXPECT_TRUE(seen.wait_for([&](Incoming const& item) {
        auto const* change = std::get_if<StatusChanged>(&item);
        if (change != nullptr && change->status == ConnectionStatus::Offline) {
            EXPECT_NE(change->reason.find("cannot connect to 127.0.0.1:"), std::string::npos)
                << change->reason;
            ++failures;
        }
        return failures == 4;
    })) << seen.history();
    client.stop();
}

TEST(RepoClient, BadUrlIsOfflineWithAReasonAndNeverConnects)
{
    RepoClient client(fast_options("http://127.0.0.1:3030"));
    client.start();
    // take() runs right after start() with no wait, so the Offline for a bad scheme must already
    // be queued.
    auto const items = client.take();
    auto const* change = find_in<StatusChanged>(items);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->status, ConnectionStatus::Offline);
    EXPECT_NE(change->reason.find("ws:// or wss://"), std::string::npos) << change->reason;
    client.send_sync(kFakeDocument, kFirstSync); // dropped, no crash
    client.stop();
}

// stop() must return both without start() and when called a second time.
TEST(RepoClient, StopWithoutStartAndTwiceReturns)
{
    RepoClient never_started(fast_options("ws://127.0.0.1:1"));
    never_started.stop();
    RepoClient twice(fast_options("ws://127.0.0.1:1"));
    twice.start();
    twice.stop();
    twice.stop();
    EXPECT_EQ(twice.status(), ConnectionStatus::Offline);
}

struct UrlCase {
    std::string_view url;
    // nullopt means the URL must be refused, with the URL in the message.
    std::optional<ServerUrl> want;
};

TEST(ServerUrl, ParsesTable)
{
    // Ports default to 80 for ws and 443 for wss, and the path to "/". A query with no path gains
    // a "/". IPv6 brackets are dropped. Userinfo, spaces, fragments, and ports 0 or above 65535
    // are refused.
    UrlCase const cases[] = {
        { "ws://127.0.0.1:3030", ServerUrl { false, "127.0.0.1", "3030", "/" } },
        { "ws://sync.example.org", ServerUrl { false, "sync.example.org", "80", "/" } },
        { "wss://sync.example.org/team?x=1", ServerUrl { true, "sync.example.org", "443", "/team?x=1" } },
        { "wss://h:8443?x", ServerUrl { true, "h", "8443", "/?x" } },
        { "ws://[::1]:3030/", ServerUrl { false, "::1", "3030", "/" } },
        { "ws://[::1]", ServerUrl { false, "::1", "80", "/" } },
        { "http://h:1", std::nullopt },
        { "ws://", std::nullopt },
        { "ws://:3030", std::nullopt },
        { "ws://h:", std::nullopt },
        { "ws://h:0", std::nullopt },
        { "ws://h:65536", std::nullopt },
        { "ws://h:12a", std::nullopt },
        { "ws://user@h", std::nullopt },
        { "ws://h h", std::nullopt },
        { "ws://h/a b", std::nullopt },
        { "ws://h/#frag", std::nullopt },
        { "ws://[::1", std::nullopt },
        { "ws://[::1]x", std::nullopt },
        { "ws://[zz]:1", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        auto const got = parse_server_url(c.url);
        if (c.want) {
            ASSERT_TRUE(got.has_value()) << got.error().message;
            EXPECT_EQ(got.value(), *c.want);
        } else {
            ASSERT_FALSE(got.has_value());
            // The error message must quote the URL it refused.
            EXPECT_NE(got.error().message.find(c.url), std::string::npos);
        }
    }
}

} // namespace
