// vrel-doc sync against the team's real sync server (tools/sync-server/server.mjs on Node, on a
// free loopback port): a workspace published from one file is joined from another, changes travel
// both ways on later syncs, and unknown documents, bad URLs and a server that is down get one line.
// Skipped when node or the server's node_modules are missing.
#include "cli.h"

#include <repo_sync/document_id.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

struct Outcome {
    int status {};
    std::string out;
    std::string err;
};

Outcome vrel_doc(std::vector<std::string> const& args)
{
    std::ostringstream out, err;
    int const status = vrel_doc::run(args, out, err);
    return { status, out.str(), err.str() };
}

std::filesystem::path const sync_server_dir { SYNC_SERVER_DIR };

// Why the real server cannot run here, or "" when it can.
std::string server_unavailable()
{
    char const* disabled = std::getenv("VREL_NO_REFERENCE");
    if (disabled != nullptr && std::string_view(disabled) == "1")
        return "VREL_NO_REFERENCE=1";
    if (std::system("node --version >/dev/null 2>&1") != 0)
        return "node is not on PATH";
    std::error_code error;
    if (!std::filesystem::exists(sync_server_dir / "node_modules" / "@automerge" / "automerge-repo", error))
        return "tools/sync-server/node_modules is missing (npm ci --prefix tools/sync-server)";
    return {};
}

// server.mjs on a port it picks, killed when it goes out of scope.
class NodeServer {
public:
    explicit NodeServer(std::filesystem::path const& dir)
        : m_log(dir / "server.log")
    {
        std::vector<std::string> env { "PORT=0", "DATA_DIR=" + (dir / "data").string() };
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string_view const text(*entry);
            if (!text.starts_with("PORT=") && !text.starts_with("DATA_DIR="))
                env.emplace_back(text);
        }
        std::vector<char*> envp;
        for (auto& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string script = (sync_server_dir / "server.mjs").string();
        std::string node = "node";
        char* argv[] = { node.data(), script.data(), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&m_pid, "node", &actions, nullptr, argv, envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        static constexpr std::string_view kReady = "sync server listening on ";
        for (int i = 0; i < 3000 && m_pid > 0 && m_port == 0; ++i) {
            auto const text = log();
            if (auto const at = text.find(kReady);
                at != std::string::npos && text.find('\n', at) != std::string::npos)
                m_port = std::atoi(text.c_str() + at + kReady.size());
            else
                std::this_thread::sleep_for(10ms);
        }
    }

    ~NodeServer()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }

    NodeServer(NodeServer const&) = delete;
    NodeServer& operator=(NodeServer const&) = delete;

    [[nodiscard]] std::string url() const { return "ws://127.0.0.1:" + std::to_string(m_port); }
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] std::string log() const
    {
        std::ifstream in(m_log);
        return { std::istreambuf_iterator<char>(in), {} };
    }

private:
    std::filesystem::path m_log;
    pid_t m_pid { -1 };
    int m_port { 0 };
};

class VrelDocSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (auto const why = server_unavailable(); !why.empty())
            GTEST_SKIP() << "the sync server cannot run here: " << why;
        char pattern[] = "/tmp/vrel-doc-sync-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_server.emplace(m_dir);
        ASSERT_NE(m_server->port(), 0) << m_server->log();
    }

    void TearDown() override
    {
        m_server.reset();
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }

    [[nodiscard]] std::string file(std::string_view name) const { return (m_dir / name).string(); }

    // The channel's messages as JSON, or the command's complaint.
    static std::string messages(std::string const& file)
    {
        auto const listed = vrel_doc({ "messages", file, "c_general" });
        return listed.status == 0 ? listed.out : listed.err;
    }

    static void post(std::string const& file, std::string const& text)
    {
        auto const posted = vrel_doc({ "run", file, "chat.channel:c_general", "post", "--value", text });
        ASSERT_EQ(posted.status, 0) << posted.err;
    }

    std::filesystem::path m_dir;
    std::optional<NodeServer> m_server;
};

TEST_F(VrelDocSync, PublishedWorkspaceIsJoinedAndLaterChangesTravelBothWays)
{
    auto const a = file("a.automerge");
    auto const b = file("b.automerge");
    ASSERT_EQ(vrel_doc({ "seed", a }).status, 0);
    post(a, "first from A");

    auto const published = vrel_doc({ "sync", a, m_server->url() });
    ASSERT_EQ(published.status, 0) << published.err << m_server->log();
    ASSERT_TRUE(published.out.starts_with("automerge:") && published.out.ends_with("\n")) << published.out;
    std::string const url = published.out.substr(0, published.out.size() - 1);
    ASSERT_TRUE(repo_sync::parse_automerge_url(url).has_value()) << url;

    // A fresh file takes the whole workspace, written to disk.
    auto const joined = vrel_doc({ "sync", b, m_server->url(), "--join", url });
    ASSERT_EQ(joined.status, 0) << joined.err << m_server->log();
    EXPECT_EQ(joined.out, url + "\n");
    EXPECT_NE(messages(b).find("first from A"), std::string::npos) << messages(b);
    EXPECT_EQ(vrel_doc({ "heads", b }).out, vrel_doc({ "heads", a }).out);

    // A's next change goes up with a sync of A; B's reply comes back down.
    post(a, "second from A");
    ASSERT_EQ(vrel_doc({ "sync", a, m_server->url(), "--join", url }).status, 0);
    ASSERT_EQ(vrel_doc({ "sync", b, m_server->url(), "--join", url }).status, 0);
    EXPECT_NE(messages(b).find("second from A"), std::string::npos) << messages(b);

    post(b, "reply from B");
    ASSERT_EQ(vrel_doc({ "sync", b, m_server->url(), "--join", url }).status, 0);
    ASSERT_EQ(vrel_doc({ "sync", a, m_server->url(), "--join", url }).status, 0);
    EXPECT_NE(messages(a).find("reply from B"), std::string::npos) << messages(a);
    EXPECT_EQ(vrel_doc({ "heads", b }).out, vrel_doc({ "heads", a }).out);

    // Publishing again is a new document, not the old one.
    auto const again = vrel_doc({ "sync", a, m_server->url() });
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out, url + "\n");
}

TEST_F(VrelDocSync, RefusalsSayWhyAndLeaveTheFileAlone)
{
    auto const a = file("a.automerge");
    ASSERT_EQ(vrel_doc({ "seed", a }).status, 0);
    auto const heads_before = vrel_doc({ "heads", a }).out;
    std::string const unknown = repo_sync::format_automerge_url(repo_sync::new_document_id());
    std::string const url = m_server->url();

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err; // found in what the command says
    };
    Case const cases[] = {
        { { "sync", a, url, "--join", unknown }, 1, "vrel-doc: the server does not have " + unknown + "\n" },
        { { "sync", a, url, "--join", "automerge:not-an-id" }, 2, "automerge:not-an-id: " },
        { { "sync", a, url, "--join", unknown + "#heads" }, 2, unknown + "#heads: " },
        { { "sync", a, url, "--join" }, 2, "--join needs a text" },
        { { "sync", a, "http://127.0.0.1:1" }, 2, "http://127.0.0.1:1 is not a ws:// or wss:// URL" },
        { { "sync", a, "ws://" }, 2, "ws:// is not a ws:// or wss:// URL" },
        { { "sync", a, "ws://127.0.0.1:port" }, 2, "vrel-doc: ws://127.0.0.1:port: " },
        { { "sync", a }, 2, "sync takes FILE and URL" },
        { { "heads", a, "--join", unknown }, 2, "--join belongs to sync" },
    };
    for (Case const& c : cases) {
        auto const result = vrel_doc(c.args);
        EXPECT_EQ(result.status, c.status) << c.args.back() << ": " << result.err;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "") << c.args.back();
    }
    EXPECT_EQ(vrel_doc({ "heads", a }).out, heads_before);
}

// A loopback port nothing listens on: bound, read back and closed.
int closed_port()
{
    int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(VrelDocSyncOffline, ServerDownFailsWithinSecondsNotAtTheSyncTimeout)
{
    int const port = closed_port();
    ASSERT_NE(port, 0);
    auto const dir
        = std::filesystem::temp_directory_path() / ("vrel-doc-sync-down-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    auto const a = (dir / "a.automerge").string();
    ASSERT_EQ(vrel_doc({ "seed", a }).status, 0);
    std::string const url = "ws://127.0.0.1:" + std::to_string(port);

    auto const started = std::chrono::steady_clock::now();
    auto const result = vrel_doc({ "sync", a, url });
    auto const took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with("vrel-doc: cannot connect to " + url)) << result.err;
    EXPECT_EQ(result.out, "");
    // The refusal is believed after a few attempts, not after the 30 s the sync itself may take.
    EXPECT_LT(took, 15s);
    std::filesystem::remove_all(dir);
}

} // namespace
