// vrel-chat --dump-accessibility: the tree a script reads, through the program's own launch
// configuration in a child process, as the command line runs it.
#include <app/launch.h>

#include <vrel_ui/accessibility_json.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace chat {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exit_code { -1 };
    std::string out;
};

// Runs the program's launcher on `args` in a child with its own data directories, as main() does.
Outcome run_chat(std::vector<std::string> const& args)
{
    fs::path const home = fs::temp_directory_path() / ("vrel-chat-dump-" + std::to_string(getpid()));
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return {};
    pid_t const pid = fork();
    if (pid == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        setenv("VREL_CHAT_DATA", (home / "data").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "xdg").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        unsetenv("VREL_UI_SCALE");
        unsetenv("VREL_UI_THEME");
        install_blob_store();
        vrel_ui::launch::run_or_exit(launch_config(), args);
    }
    close(pipe_ends[1]);
    Outcome outcome;
    char buffer[65536];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        outcome.out.append(buffer, std::size_t(got));
    close(pipe_ends[0]);
    int status {};
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        outcome.exit_code = WEXITSTATUS(status);
    fs::remove_all(home);
    return outcome;
}

nlohmann::json const* child_with_id(nlohmann::json const& node, std::string_view id)
{
    for (auto const& child : node["children"])
        if (child.contains("id") && child["id"] == id)
            return &child;
    return nullptr;
}

// Only the structure a script relies on: the exact regions belong to the window's own tests.
TEST(DumpAccessibility, PrintsTheWindowTreeOfAScenarioAsOneJsonLine)
{
    Outcome const dumped
        = run_chat({ "--dump-accessibility", "--scenario", "context", "--size", "1100x760" });
    ASSERT_EQ(dumped.exit_code, 0);
    ASSERT_TRUE(dumped.out.ends_with("\n"));
    EXPECT_EQ(dumped.out.find('\n'), dumped.out.size() - 1) << "one line, nothing else on stdout";
    auto const tree = nlohmann::json::parse(dumped.out);
    ASSERT_TRUE(tree.is_array());
    ASSERT_EQ(tree.size(), 1u);
    auto const& root = tree[0];
    EXPECT_EQ(root["role"], "window");
    EXPECT_EQ(root["label"], "Chat");
    EXPECT_EQ(root["rect"], (nlohmann::json { { "x", 0 }, { "y", 0 }, { "w", 1100 }, { "h", 760 } }));

    auto const* list = child_with_id(root, "message-list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ((*list)["role"], "list");
    for (auto const& item : (*list)["children"]) {
        EXPECT_EQ(item["role"], "list-item");
        EXPECT_EQ(item["kind"], "message");
    }
    // The scenario's channel menu is open, its entries addressable by index.
    auto const menu = std::find_if(root["children"].begin(), root["children"].end(),
        [](nlohmann::json const& child) { return child["role"] == "menu"; });
    ASSERT_NE(menu, root["children"].end());
    ASSERT_FALSE((*menu)["children"].empty());
    EXPECT_EQ((*menu)["children"][0]["id"], "context-menu:item:0");

    // Every node has a rect of four numbers and its states, at any depth.
    std::vector<nlohmann::json const*> pending { &root };
    while (!pending.empty()) {
        auto const& node = *pending.back();
        pending.pop_back();
        for (char const* side : { "x", "y", "w", "h" })
            EXPECT_TRUE(node["rect"][side].is_number()) << node.dump();
        EXPECT_TRUE(node["states"].is_array());
        for (auto const& child : node["children"])
            pending.push_back(&child);
    }
}

TEST(DumpAccessibility, ErrorsAndMisuseExitAsTheScreenshotsDo)
{
    EXPECT_EQ(run_chat({ "--dump-accessibility", "--scenario", "no-such-scenario" }).exit_code, 2);
    EXPECT_EQ(run_chat({ "--dump-accessibility", "--size", "0x800" }).exit_code, 2);
    EXPECT_EQ(run_chat({ "--dump-accessibility", "--screenshot", "x.png" }).exit_code, 2);
}

// A script compares dumps: the same scenario gives the same bytes, run after run. The message
// menu opens only once the window is laid out, so the tree also shows that the dump runs the
// scenario's whole frame.
TEST(DumpAccessibility, TheSameScenarioGivesTheSameTree)
{
    vrel_ui::ScreenshotRequest request;
    request.scenario = "msgmenu";
    auto const first = dump_accessibility(request);
    ASSERT_TRUE(first) << first.error();
    auto const second = dump_accessibility(request);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(vrel_ui::accessibility_json(*first), vrel_ui::accessibility_json(*second));

    ASSERT_EQ(first->size(), 1u);
    auto const& children = first->front().children;
    EXPECT_TRUE(std::any_of(children.begin(), children.end(),
        [](vrel_ui::AccessNode const& node) { return node.role == vrel_ui::Role::Menu; }));
    auto const list = std::find_if(children.begin(), children.end(),
        [](vrel_ui::AccessNode const& node) { return node.id == "message-list"; });
    ASSERT_NE(list, children.end());
    EXPECT_FALSE(list->children.empty()) << "the demonstration channel's messages";
}

} // namespace
} // namespace chat
