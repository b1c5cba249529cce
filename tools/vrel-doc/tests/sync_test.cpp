// vrel-doc sync against the team's real sync server (tools/sync-server/server.mjs on Node, on a
// free loopback port): a workspace published from one file is joined from another, changes travel
// both ways on later syncs, and unknown documents, bad URLs and a server that is down get one line.
// Skipped when node or the server's node_modules are missing.
#include "cli.h"

#include <repo_sync/document_id.h>
#include <repo_sync/testing/sync_server.h>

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

// server.mjs on a port it picks, its data and log in the test's folder.
class NodeServer : public repo_sync::testing::SyncServer {
public:
    explicit NodeServer(std::filesystem::path const& dir)
        : SyncServer(dir / "data", dir / "server.log")
    {
    }
};

class VrelDocSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (auto const why = repo_sync::testing::sync_server_unavailable(); !why.empty())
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
