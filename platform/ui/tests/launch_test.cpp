#include <vrel_ui/launch.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace vrel_ui;
using namespace vrel_ui::launch;

namespace {

LaunchConfig test_config()
{
    LaunchConfig config;
    config.application_id = "app.test";
    config.title = "Test";
    config.screenshot_scenarios = { "narrow", "call" };
    return config;
}

struct ParseCase {
    char const* name;
    std::vector<std::string> args;
    Invocation want;
};

TEST(LaunchCommandLine, ParsesTable)
{
    ParseCase const cases[] = {
        { "nothing opens the window", {}, RunWindow {} },
        { "list", { "--list-scenarios" }, ListScenarios {} },
        { "shot alone", { "--screenshot", "/tmp/a.png" }, ScreenshotRequest { "/tmp/a.png", {}, {}, {} } },
        { "shot with all",
            { "--screenshot", "a.png", "--scenario", "call", "--size", "640x480", "--theme", "dark" },
            ScreenshotRequest { "a.png", "call", ScreenshotSize { 640, 480 }, "dark" } },
        { "options in any order", { "--size", "1x16384", "--screenshot", "b.png" },
            ScreenshotRequest { "b.png", {}, ScreenshotSize { 1, 16384 }, {} } },
        { "dump alone", { "--dump-accessibility" }, DumpAccessibility {} },
        { "dump with all",
            { "--theme", "light", "--dump-accessibility", "--scenario", "narrow", "--size", "700x800" },
            DumpAccessibility { ScreenshotRequest { {}, "narrow", ScreenshotSize { 700, 800 }, "light" } } },
        { "list wins over a dump", { "--dump-accessibility", "--list-scenarios" }, ListScenarios {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const got = parse_command_line(c.args, test_config());
        ASSERT_EQ(got.index(), c.want.index());
        if (auto const* request = std::get_if<ScreenshotRequest>(&got)) {
            EXPECT_EQ(*request, std::get<ScreenshotRequest>(c.want));
        }
        if (auto const* dump = std::get_if<DumpAccessibility>(&got)) {
            EXPECT_EQ(*dump, std::get<DumpAccessibility>(c.want));
        }
    }
}

struct BadCase {
    char const* name;
    std::vector<std::string> args;
    char const* message_contains;
};

TEST(LaunchCommandLine, RejectsBadInputWithExitTwoAndTheValidChoices)
{
    BadCase const cases[] = {
        { "unknown scenario", { "--screenshot", "a.png", "--scenario", "nope" },
            "valid scenarios: narrow, call" },
        { "scenario without value", { "--screenshot", "a.png", "--scenario" },
            "valid scenarios: narrow, call" },
        { "size without x", { "--screenshot", "a.png", "--size", "640" }, "expected WxH" },
        { "zero size", { "--screenshot", "a.png", "--size", "0x10" }, "expected WxH" },
        { "huge size", { "--screenshot", "a.png", "--size", "16385x10" }, "expected WxH" },
        { "negative size", { "--screenshot", "a.png", "--size", "-5x10" }, "expected WxH" },
        { "trailing junk", { "--screenshot", "a.png", "--size", "10x10px" }, "expected WxH" },
        { "bad theme", { "--screenshot", "a.png", "--theme", "blue" }, "valid themes: light, dark" },
        { "screenshot without path", { "--screenshot" }, "needs an output PATH" },
        { "scenario without screenshot", { "--scenario", "call" }, "go with --screenshot" },
        { "size without either mode", { "--size", "10x10" }, "or --dump-accessibility" },
        { "dump and screenshot", { "--dump-accessibility", "--screenshot", "a.png" }, "go separately" },
        { "dump with unknown scenario", { "--dump-accessibility", "--scenario", "nope" },
            "valid scenarios: narrow, call" },
        { "dump with bad size", { "--dump-accessibility", "--size", "0x0" }, "expected WxH" },
        { "dump with bad theme", { "--dump-accessibility", "--theme", "sepia" }, "valid themes" },
        { "dump takes no value", { "--dump-accessibility", "out.json" }, "unknown argument \"out.json\"" },
        { "unknown flag", { "--frobnicate" }, "unknown argument" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const got = parse_command_line(c.args, test_config());
        auto const* usage = std::get_if<Usage>(&got);
        ASSERT_NE(usage, nullptr);
        EXPECT_EQ(usage->exit_code, 2);
        EXPECT_NE(usage->message.find(c.message_contains), std::string::npos) << usage->message;
    }
}

TEST(LaunchCommandLine, HelpExitsZeroAndNamesEveryMode)
{
    auto const got = parse_command_line({ "--help" }, test_config());
    ASSERT_TRUE(std::holds_alternative<Usage>(got));
    EXPECT_EQ(std::get<Usage>(got).exit_code, 0);
    for (char const* mode :
        { "--screenshot PATH", "--dump-accessibility", "--list-scenarios", "--scenario NAME" })
        EXPECT_NE(std::get<Usage>(got).message.find(mode), std::string::npos) << mode;
}

TEST(ShotTheme, RequestPicksTheVariant)
{
    EXPECT_TRUE(shot_theme(ScreenshotRequest { {}, {}, {}, "dark" }).dark);
    EXPECT_FALSE(shot_theme(ScreenshotRequest { {}, {}, {}, "light" }).dark);
}

struct Outcome {
    int exit_code {};
    std::string out;
};

// Runs run_or_exit in a child process; its exit status and what it printed on stdout.
Outcome run_child(LaunchConfig const& config, std::vector<std::string> const& args)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return { -1, {} };
    pid_t const pid = fork();
    if (pid == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        run_or_exit(config, args);
    }
    close(pipe_ends[1]);
    Outcome outcome;
    char buffer[4096];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        outcome.out.append(buffer, std::size_t(got));
    close(pipe_ends[0]);
    int status {};
    waitpid(pid, &status, 0);
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(RunOrExit, ExitCodes)
{
    auto config = test_config();
    config.render_screenshot = [](ScreenshotRequest const& request) -> base::Result<void, std::string> {
        if (request.scenario == "call")
            return base::unexpected(std::string("cannot draw the call"));
        return {};
    };
    EXPECT_EQ(run_child(config, { "--list-scenarios" }).exit_code, 0);
    EXPECT_EQ(run_child(config, { "--screenshot", "x.png" }).exit_code, 0);
    EXPECT_EQ(run_child(config, { "--screenshot", "x.png", "--scenario", "call" }).exit_code, 1);
    EXPECT_EQ(run_child(config, { "--screenshot", "x.png", "--scenario", "bogus" }).exit_code, 2);
}

TEST(RunOrExit, DumpsAccessibilityAsOneJsonLine)
{
    auto config = test_config();
    EXPECT_EQ(run_child(config, { "--dump-accessibility" }).exit_code, 2) << "no callback";

    config.dump_accessibility
        = [](ScreenshotRequest const& view) -> base::Result<std::vector<AccessNode>, std::string> {
        if (view.scenario == "call")
            return base::unexpected(std::string("cannot build the call"));
        AccessNode root;
        root.role = Role::Window;
        root.label = view.theme.value_or("default") + " " + std::to_string(view.size ? view.size->width : 0);
        return std::vector<AccessNode> { root };
    };
    auto const dumped = run_child(config, { "--dump-accessibility", "--theme", "dark", "--size", "640x480" });
    EXPECT_EQ(dumped.exit_code, 0);
    EXPECT_EQ(dumped.out,
        R"([{"role":"window","label":"dark 640","rect":{"x":0,"y":0,"w":0,"h":0},"states":[],"children":[]}])"
        "\n");
    auto const failed = run_child(config, { "--dump-accessibility", "--scenario", "call" });
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.out, "") << "nothing on stdout when the dump fails";
}

} // namespace
