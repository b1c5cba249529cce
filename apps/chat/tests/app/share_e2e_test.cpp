// One workspace shared by two people through the team's sync server, as they use it: two real
// vrel-chat windows (each on an X server and home of its own, so each has its own keyboard focus)
// and tools/sync-server/server.mjs on a loopback port. What one does must show in the other's
// window and file; a server that goes away and comes back loses nothing; a third client, the
// reference automerge-repo (tools/sync-server/read.mjs), reads the same document from the server.
// Skipped when Xvfb, xdotool, node or the server's node_modules are missing.
#include "window_driver.h"

#include <repo_sync/document_id.h>
#include <repo_sync/testing/sync_server.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace e2e;

using repo_sync::testing::sync_server_dir;
using repo_sync::testing::SyncServer;

// What goes from one window to the other, or from a window to the server, takes well under a
// second; the rest is slack for AddressSanitizer.
constexpr std::chrono::milliseconds travel_limit = 8s;

std::string read_text(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// Why the test cannot run here, or "" when it can.
std::string missing_tool()
{
    for (char const* tool : { "Xvfb", "xdotool" }) {
        if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
            return std::string(tool) + " is not installed (scripts/dev installs it)";
    }
    if (auto const why = repo_sync::testing::sync_server_unavailable(); !why.empty())
        return "the sync server cannot run here: " + why;
    return {};
}

// Runs `program` with `args` to the end (at most `limit`), its output and error collected.
ToolOutput run(std::string const& program, std::vector<std::string> args, fs::path const& scratch,
    std::chrono::milliseconds limit = 20s)
{
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    fs::path const out = scratch.string() + ".out", err = scratch.string() + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    ToolOutput result;
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        auto const until = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = read_text(out);
    result.err = read_text(err);
    return result;
}

// ---- What the windows show ----------------------------------------------------------------------

std::string share_status(Json const& dump)
{
    Json const* node = find_id(dump, "chat.share-status");
    return node ? label_of(*node) : std::string("(no status strip)");
}

std::function<bool(Json const&)> status_is(std::string_view status)
{
    return [status = std::string(status)](Json const& d) { return share_status(d) == status; };
}

// The message listed as `label` ("Person: text"); none when there is none.
std::optional<Json> listed(Json const& dump, std::string_view label)
{
    for (Json const& item : message_items(dump)) {
        if (label_of(item) == label)
            return item;
    }
    return std::nullopt;
}

std::function<bool(Json const&)> lists(std::string label)
{
    return [label = std::move(label)](Json const& d) { return listed(d, label).has_value(); };
}

// A message's id from its list item ("chat.message:m_…").
std::string message_id(Json const& item)
{
    std::string const id = id_of(item);
    return id.substr(id.find(':') + 1);
}

// A picture of one colour nothing else in the window has.
constexpr std::uint32_t picture_colour = 0x1CB4D0;

std::string picture_png(int width, int height) { return solid_png(width, height, picture_colour); }

// ---- The workspace files ------------------------------------------------------------------------

// vrel-doc's JSON answer, or the reason there is none.
Json vrel_doc_json(std::vector<std::string> const& args)
{
    auto const ran = vrel_doc(args);
    Json parsed = ran.status == 0 ? Json::parse(ran.out, nullptr, false) : Json();
    return parsed.is_discarded() ? Json(ran.err) : parsed;
}

std::vector<std::string> heads_of(fs::path const& file)
{
    std::vector<std::string> heads;
    std::istringstream lines(vrel_doc({ "heads", file.string() }).out);
    for (std::string line; std::getline(lines, line);)
        heads.push_back(line);
    std::sort(heads.begin(), heads.end());
    return heads;
}

std::vector<std::string> sorted_texts(Json const& messages)
{
    std::vector<std::string> texts;
    if (messages.is_array()) {
        for (Json const& message : messages)
            texts.push_back(message.value("text", std::string()));
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Polls until `done` holds; files follow the window with a short delay of their own.
bool eventually(std::function<bool()> const& done, std::chrono::milliseconds limit = travel_limit)
{
    auto const until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// ---- The fixture ----------------------------------------------------------------------------------

// Two people with homes, X servers and identities of their own, and the team's server.
class SharedWorkspace : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (auto const why = missing_tool(); !why.empty())
            GTEST_SKIP() << why;
        std::string const test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_tess = make_home(test + "-tess", "Tess Tester");
        m_bo = make_home(test + "-bo", "Bo Builder");
        // Another key: another person, not Tess twice.
        std::ofstream(m_bo.config() / "vrel" / "identity", std::ios::trunc)
            << "name = Bo Builder\n"
            << "key = b0b0b0b000112233445566778899aabbccddeeff00112233445566778899aabb\n";
        m_root = m_tess.root.string() + "-server";
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        m_server.emplace(server_data(), m_root / "server.log", 0);
        ASSERT_NE(m_server->port(), 0) << m_server->log();
        ASSERT_TRUE(m_tess_x.start(m_tess.root / "xvfb.log"));
        ASSERT_TRUE(m_bo_x.start(m_bo.root / "xvfb.log"));
        m_tess.env = { { "VREL_CHAT_SYNC_URL", m_server->url() } };
        m_bo.env = m_tess.env;
    }

    void TearDown() override
    {
        m_server.reset();
        if (m_root.empty())
            return;
        if (HasFailure()) {
            std::fprintf(stderr, "kept the homes and the server's data for a look: %s, %s, %s\n",
                m_tess.root.c_str(), m_bo.root.c_str(), m_root.c_str());
            return;
        }
        for (fs::path const& dir : { m_tess.root, m_bo.root, m_root })
            fs::remove_all(dir);
    }

    [[nodiscard]] fs::path server_data() const { return m_root / "data"; }

    // A started window that has published (Tess) or joined `invite` (Bo) and is in step.
    [[nodiscard]] ::testing::AssertionResult start_synced(ChatWindow& window)
    {
        auto started = window.wait_started();
        if (!started)
            return started;
        return window.wait_for("\"Synced\" in the status strip", status_is("Synced"), travel_limit);
    }

    // The invite link the window offers: the copy button's description.
    [[nodiscard]] ::testing::AssertionResult invite_of(ChatWindow& window, std::string& invite)
    {
        Json copy;
        auto found = window.node("chat.copy-invite", copy);
        if (!found)
            return found;
        invite = copy.value("description", std::string());
        if (label_of(copy) != "Copy invite link" || !invite.starts_with("automerge:"))
            return ::testing::AssertionFailure() << "the copy button: " << copy.dump();
        return ::testing::AssertionSuccess();
    }

    // The person's data directory, where the workspace and sharing.json are.
    static fs::path data_dir(Home const& home) { return home.workspace_file().parent_path(); }

    static Json share_record(Home const& home)
    {
        return Json::parse(read_text(data_dir(home) / "sharing.json"), nullptr, false);
    }

    // Types `text` into the composer, which has the keyboard, sends it and waits for it in the list.
    static ::testing::AssertionResult send(ChatWindow& window, std::string_view person, std::string_view text)
    {
        if (auto typed = window.type(text); !typed)
            return typed;
        if (auto sent = window.key({ "Return" }); !sent)
            return sent;
        return window.wait_for(
            "\"" + std::string(text) + "\" sent", lists(std::string(person) + ": " + std::string(text)));
    }

    // The reference client's run: on success one line, {"heads": […], "messages": {…}}.
    [[nodiscard]] ToolOutput read_from_server(std::string const& invite) const
    {
        return run(
            "node", { (sync_server_dir() / "read.mjs").string(), m_server->url(), invite }, m_root / "read");
    }

    // Both files hold the same messages of "general", whose texts are `texts` in some order.
    void expect_files_hold(std::vector<std::string> texts)
    {
        std::sort(texts.begin(), texts.end());
        Json tess, bo;
        EXPECT_TRUE(eventually([&] {
            tess = vrel_doc_json({ "messages", m_tess.workspace_file().string(), "c_general" });
            bo = vrel_doc_json({ "messages", m_bo.workspace_file().string(), "c_general" });
            return sorted_texts(tess) == texts && tess == bo;
        })) << "Tess's file:\n"
            << tess.dump(1) << "\nBo's file:\n"
            << bo.dump(1);
    }

    // Nothing is left to send: both files and the server's document, as the reference client
    // reads it, have the same heads, and the server's "general" has `texts`.
    void expect_all_in_step(std::string const& invite, std::vector<std::string> texts)
    {
        std::sort(texts.begin(), texts.end());
        Json server;
        std::vector<std::string> tess, bo, server_texts;
        EXPECT_TRUE(eventually([&] {
            tess = heads_of(m_tess.workspace_file());
            bo = heads_of(m_bo.workspace_file());
            auto const read = read_from_server(invite);
            server = read.status == 0 ? Json::parse(read.out, nullptr, false) : Json(read.err);
            if (!server.is_object())
                return false;
            server_texts
                = server.value("messages", Json::object()).value("c_general", std::vector<std::string>());
            std::sort(server_texts.begin(), server_texts.end());
            return tess == bo && server.value("heads", std::vector<std::string>()) == tess
                && server_texts == texts;
        })) << "the server's document as the reference reads it: "
            << server.dump() << "\nTess's heads: " << Json(tess).dump()
            << "\nBo's heads: " << Json(bo).dump();
    }

    Home m_tess, m_bo;
    XServer m_tess_x, m_bo_x;
    fs::path m_root;
    std::optional<SyncServer> m_server;
};

TEST_F(SharedWorkspace, ChangesOnEitherSideShowOnTheOther)
{
    // Bo had a workspace of his own before: the joined one replaces it, which is kept aside.
    ASSERT_EQ(vrel_doc({ "seed", m_bo.workspace_file().string() }).status, 0);

    ChatWindow tess(m_tess, m_tess_x);
    ASSERT_TRUE(start_synced(tess));
    std::string invite;
    ASSERT_TRUE(invite_of(tess, invite));
    EXPECT_EQ(share_record(m_tess), (Json { { "document", invite }, { "joining", false } }));

    m_bo.env.emplace_back("VREL_CHAT_JOIN", invite);
    ChatWindow bo(m_bo, m_bo_x);
    ASSERT_TRUE(start_synced(bo));
    std::string joined;
    ASSERT_TRUE(invite_of(bo, joined));
    EXPECT_EQ(joined, invite);
    EXPECT_EQ(share_record(m_bo), (Json { { "document", invite }, { "joining", false } }));
    std::vector<fs::path> kept;
    for (auto const& entry : fs::directory_iterator(data_dir(m_bo))) {
        if (entry.path().filename().string().starts_with("workspace-before-joining-"))
            kept.push_back(entry.path());
    }
    ASSERT_EQ(kept.size(), 1u) << "Bo's own workspace, kept aside";
    // Tess's channels and nothing of Bo's old workspace.
    Json const tess_channels = vrel_doc_json({ "channels", m_tess.workspace_file().string() });
    EXPECT_TRUE(eventually([&] {
        return vrel_doc_json({ "channels", m_bo.workspace_file().string() }) == tess_channels;
    })) << tess_channels.dump(1)
        << "\n"
        << vrel_doc_json({ "channels", m_bo.workspace_file().string() }).dump(1);
    EXPECT_NE(vrel_doc_json({ "channels", kept[0].string() }), tess_channels) << "the old one was another";

    // Messages both ways.
    ASSERT_TRUE(send(tess, "Tess Tester", "hello from Tess"));
    ASSERT_TRUE(bo.wait_for("Tess's message", lists("Tess Tester: hello from Tess"), travel_limit));
    ASSERT_TRUE(send(bo, "Bo Builder", "hello from Bo"));
    ASSERT_TRUE(tess.wait_for("Bo's message", lists("Bo Builder: hello from Bo"), travel_limit));

    // Bo reacts to Tess's message with 🎉.
    auto const tess_item = listed(bo.dump(), "Tess Tester: hello from Tess");
    ASSERT_TRUE(tess_item);
    std::string const message = message_id(*tess_item);
    ASSERT_TRUE(bo.hover(*tess_item));
    Json add_reaction, emoji;
    ASSERT_TRUE(bo.wait_for("the message's quick actions",
        [&](Json const& d) { return find_id(d, "chat.add-reaction:" + message) != nullptr; }));
    ASSERT_TRUE(bo.node("chat.add-reaction:" + message, add_reaction));
    ASSERT_TRUE(bo.click(add_reaction));
    ASSERT_TRUE(
        bo.wait_for("the emoji picker", [](Json const& d) { return find_id(d, "chat.emoji-choice:🎉"); }));
    ASSERT_TRUE(bo.node("chat.emoji-choice:🎉", emoji));
    ASSERT_TRUE(bo.click(emoji));
    std::string const reaction = "chat.reaction:" + message + ":🎉";
    ASSERT_TRUE(bo.wait_for("Bo's reaction", [&](Json const& d) { return find_id(d, reaction); }));
    ASSERT_TRUE(tess.wait_for(
        "Bo's reaction", [&](Json const& d) { return find_id(d, reaction); }, travel_limit));

    // Tess edits her message: Up in the composer, which still has her keyboard.
    ASSERT_TRUE(tess.key({ "Up" }));
    ASSERT_TRUE(
        tess.wait_for("the edit field", [](Json const& d) { return find_id(d, "chat.message-edit"); }));
    ASSERT_TRUE(tess.key({ "ctrl+a" }));
    ASSERT_TRUE(tess.type("hello from Tess, edited"));
    ASSERT_TRUE(tess.key({ "Return" }));
    ASSERT_TRUE(tess.wait_for("the edited message", lists("Tess Tester: hello from Tess, edited")));
    ASSERT_TRUE(bo.wait_for("Tess's edit", lists("Tess Tester: hello from Tess, edited"), travel_limit));

    // Bo renames "general".
    Json general, rename;
    ASSERT_TRUE(bo.node("chat.channel:c_general", general));
    ASSERT_TRUE(bo.click(general, 3));
    ASSERT_TRUE(bo.wait_for_menu_item("the channel menu", "Rename", rename));
    ASSERT_TRUE(bo.click(rename));
    ASSERT_TRUE(bo.wait_for("the rename field", [](Json const& d) { return find_id(d, "chat.rename"); }));
    ASSERT_TRUE(bo.key({ "ctrl+a" }));
    ASSERT_TRUE(bo.type("shared-room"));
    ASSERT_TRUE(bo.key({ "Return" }));
    auto const renamed = [](Json const& d) {
        return !find_id(d, "chat.rename") && find_labelled(d, "chat.channel:c_general", "shared-room");
    };
    ASSERT_TRUE(bo.wait_for("the renamed channel", renamed));
    ASSERT_TRUE(tess.wait_for("Bo's new name for the channel", renamed, travel_limit));

    // Tess drops a picture; its bytes reach Bo's window, which draws it.
    fs::path const picture = m_tess.root / "picture.png";
    std::ofstream(picture, std::ios::binary) << picture_png(200, 120);
    ASSERT_TRUE(tess.drop(picture));
    ASSERT_TRUE(tess.wait_for("the dropped picture's message", lists("Tess Tester: Attachment picture.png")));
    ASSERT_TRUE(
        bo.wait_for("the picture's message", lists("Tess Tester: Attachment picture.png"), travel_limit));
    std::optional<int> seen;
    ASSERT_TRUE(bo.wait_for(
        "the picture on Bo's screen",
        [&](Json const& d) {
            auto const item = listed(d, "Tess Tester: Attachment picture.png");
            seen = item ? bo.count_colour(rect_of(*item), picture_colour) : std::nullopt;
            return seen && *seen > 5'000;
        },
        travel_limit))
        << "pixels of the picture's colour: " << seen.value_or(-1);

    ASSERT_TRUE(tess.wait_for("Tess in step", status_is("Synced"), travel_limit));
    ASSERT_TRUE(bo.wait_for("Bo in step", status_is("Synced"), travel_limit));
    expect_files_hold({ "hello from Tess, edited", "hello from Bo", "" });
    expect_all_in_step(invite, { "hello from Tess, edited", "hello from Bo", "" });
    Json const bo_messages = vrel_doc_json({ "messages", m_bo.workspace_file().string(), "c_general" });
    std::string const text = bo_messages.dump();
    EXPECT_NE(text.find("🎉"), std::string::npos) << text;
    EXPECT_NE(text.find("picture.png"), std::string::npos) << text;
    EXPECT_NE(vrel_doc_json({ "channels", m_tess.workspace_file().string() }).dump().find("shared-room"),
        std::string::npos);

    ASSERT_TRUE(tess.close());
    ASSERT_TRUE(bo.close());
}

TEST_F(SharedWorkspace, NothingIsLostWhileTheServerIsDown)
{
    ChatWindow tess(m_tess, m_tess_x);
    ASSERT_TRUE(start_synced(tess));
    std::string invite;
    ASSERT_TRUE(invite_of(tess, invite));
    m_bo.env.emplace_back("VREL_CHAT_JOIN", invite);
    ChatWindow bo(m_bo, m_bo_x);
    ASSERT_TRUE(start_synced(bo));
    ASSERT_TRUE(send(tess, "Tess Tester", "before the outage"));
    ASSERT_TRUE(bo.wait_for("Tess's first message", lists("Tess Tester: before the outage"), travel_limit));

    // Killed, as a crash or a pulled plug would end it.
    int const port = m_server->port();
    m_server.reset();
    std::string_view const offline = "Offline: local changes are kept";
    ASSERT_TRUE(tess.wait_for("Tess offline", status_is(offline), travel_limit));
    ASSERT_TRUE(bo.wait_for("Bo offline", status_is(offline), travel_limit));
    ASSERT_TRUE(send(tess, "Tess Tester", "Tess while offline"));
    ASSERT_TRUE(send(bo, "Bo Builder", "Bo while offline"));
    // Still offline, not in step with nobody.
    ASSERT_TRUE(tess.wait_for("Tess still offline", status_is(offline), travel_limit));
    ASSERT_TRUE(bo.wait_for("Bo still offline", status_is(offline), travel_limit));

    // Back on the same port with what it had stored; the windows find it again by themselves.
    m_server.emplace(server_data(), m_root / "server-again.log", port);
    ASSERT_EQ(m_server->port(), port) << m_server->log();
    ASSERT_TRUE(tess.wait_for("Bo's offline message", lists("Bo Builder: Bo while offline"), travel_limit));
    ASSERT_TRUE(
        bo.wait_for("Tess's offline message", lists("Tess Tester: Tess while offline"), travel_limit));
    ASSERT_TRUE(tess.wait_for("Tess in step again", status_is("Synced"), travel_limit));
    ASSERT_TRUE(bo.wait_for("Bo in step again", status_is("Synced"), travel_limit));
    expect_files_hold({ "before the outage", "Tess while offline", "Bo while offline" });
    if (HasFailure())
        return;
    expect_all_in_step(invite, { "before the outage", "Tess while offline", "Bo while offline" });

    ASSERT_TRUE(tess.close());
    ASSERT_TRUE(bo.close());
}

TEST_F(SharedWorkspace, AnUnknownWorkspaceIsNotFoundAndNothingIsMadeUp)
{
    std::string const unknown = repo_sync::format_automerge_url(repo_sync::new_document_id());
    m_bo.env.emplace_back("VREL_CHAT_JOIN", unknown);
    ChatWindow bo(m_bo, m_bo_x);
    // No channel list to wait for: the workspace never comes.
    ASSERT_TRUE(bo.wait_for("\"Workspace not found on the server\"",
        status_is("Workspace not found on the server"), start_limit));
    std::string invite;
    ASSERT_TRUE(invite_of(bo, invite));
    EXPECT_EQ(invite, unknown);
    EXPECT_EQ(share_record(m_bo), (Json { { "document", unknown }, { "joining", true } }));
    // The window made no workspace of its own to stand in for the missing one.
    EXPECT_EQ(find_id_prefix(bo.dump(), "chat.channel:"), nullptr) << bo.diagnostics();
    auto const read = read_from_server(unknown);
    EXPECT_EQ(read.status, 1) << "the server was not given one either: " << read.out;
    EXPECT_NE(read.err.find("unavailable"), std::string::npos) << read.err;
}

} // namespace
