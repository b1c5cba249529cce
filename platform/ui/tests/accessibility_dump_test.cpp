// The live dump: the file a script reads while the window runs, and the window loop that keeps
// it current.
#include "accessibility_dump.h"

#include <vrel_ui/accessibility_json.h>
#include <vrel_ui/launch.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

using namespace vrel_ui;

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A missing file gives an empty string rather than an
// exception, so the comparisons below fail cleanly.
std::string read_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Builds one focusable button with id "send". Equal arguments give equal trees, and a different
// label or focus gives a different tree.
std::vector<AccessNode> tree(std::string label, bool focused)
{
    AccessNode button;
    button.role = Role::Button;
    button.id = "send";
    button.label = std::move(label);
    button.focusable = true;
    button.focused = focused;
    return { button };
}

class AccessibilityDumpFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pid and the test's name keep separate processes and separate tests in separate
        // directories. remove_all first clears anything left by an earlier run with the same name.
        m_dir = fs::temp_directory_path()
            / ("vrel-a11y-dump-" + std::to_string(getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

TEST_F(AccessibilityDumpFile, WritesOnlyWhenTheTreeChanges)
{
    fs::path const file = m_dir / "tree.json";
    AccessibilityDump dump(file.string());
    auto const first = tree("Send", false);
    // update returns nullopt on success, and the file then holds the JSON followed by one newline.
    EXPECT_EQ(dump.update(first), std::nullopt);
    EXPECT_EQ(read_file(file), accessibility_json(first) + "\n");

    // The same tree again is not written: a file removed behind its back stays away.
    fs::remove(file);
    // The file is not recreated, which shows update compares against the last tree written and
    // skips an equal one.
    EXPECT_EQ(dump.update(tree("Send", false)), std::nullopt);
    EXPECT_FALSE(fs::exists(file));

    // A change of state alone is a new tree.
    auto const focused = tree("Send", true);
    EXPECT_EQ(dump.update(focused), std::nullopt);
    EXPECT_EQ(read_file(file), accessibility_json(focused) + "\n");
    EXPECT_FALSE(fs::exists(file.string() + ".tmp")) << "the temporary is renamed, not left behind";
}

TEST_F(AccessibilityDumpFile, ReportsAFailureOnceAndRecovers)
{
    fs::path const dir = m_dir / "later";
    fs::path const file = dir / "tree.json";
    AccessibilityDump dump(file.string());
    // The directory "later" does not exist yet, so writing the temporary fails, and the returned
    // message names the ".tmp" path.
    auto const problem = dump.update(tree("Send", false));
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(file.string() + ".tmp"), std::string::npos) << *problem;
    EXPECT_EQ(dump.update(tree("Send", false)), std::nullopt) << "said once per run of failures";
    // A different tree that still fails is silent too, because it belongs to the same run of
    // failures.
    EXPECT_EQ(dump.update(tree("Other", false)), std::nullopt);

    // The failed tree was not taken as written: once the directory exists it goes out.
    fs::create_directories(dir);
    // This is the same tree as the last failed call, yet it is written. Only a successful write
    // becomes the tree to compare against; otherwise this call would be skipped and the file would
    // stay missing.
    EXPECT_EQ(dump.update(tree("Other", false)), std::nullopt);
    EXPECT_EQ(read_file(file), accessibility_json(tree("Other", false)) + "\n");

    fs::remove_all(dir);
    // Removing the directory makes the write fail again. Because a success came in between, the
    // problem is returned again as a non-empty optional.
    EXPECT_TRUE(dump.update(tree("Third", false))) << "a new failure after a success is said again";
}

TEST(AccessibilityDumpEnvironment, OnlyANonEmptyVariableMakesADump)
{
    // Without the variable, or with it empty, from_environment gives nothing; with it set, the
    // dump uses its path. The variable is cleared at the end so later tests in the process do not
    // see it.
    unsetenv("VREL_ACCESSIBILITY_DUMP");
    EXPECT_FALSE(AccessibilityDump::from_environment());
    setenv("VREL_ACCESSIBILITY_DUMP", "", 1);
    EXPECT_FALSE(AccessibilityDump::from_environment());
    setenv("VREL_ACCESSIBILITY_DUMP", "/tmp/x.json", 1);
    ASSERT_TRUE(AccessibilityDump::from_environment());
    EXPECT_EQ(AccessibilityDump::from_environment()->path(), "/tmp/x.json");
    unsetenv("VREL_ACCESSIBILITY_DUMP");
}

// A root whose tree ends the process with exit code 3 when asked for while it must not be.
class TreeWidget final : public Widget {
public:
    // With tree_allowed false, any call to accessibility() ends the process with exit code 3. The
    // child's exit code therefore shows whether the window asked for the tree.
    explicit TreeWidget(bool tree_allowed)
        : m_tree_allowed(tree_allowed)
    {
    }
    [[nodiscard]] std::vector<AccessNode> accessibility() const override
    {
        if (!m_tree_allowed)
            _exit(3);
        AccessNode root;
        root.role = Role::Window;
        root.label = "Tree";
        // rect is the widget's bounds, which the window test expects to be 0, 0, 240, 160 from the
        // initial window size.
        root.rect = bounds();
        root.children = tree("Send", true);
        return { root };
    }

private:
    bool m_tree_allowed {};
};

// Runs a real window in a forked child, so launching it and any _exit stay outside the test
// process. The parent waits and returns the child's exit code, or -1 if the child did not exit
// normally.
int run_window_child(bool tree_allowed, char const* dump_path)
{
    pid_t const pid = fork();
    if (pid == 0) {
        setenv("VREL_UI_EXIT_AFTER_FIRST_FRAME", "1", 1);
        if (dump_path)
            setenv("VREL_ACCESSIBILITY_DUMP", dump_path, 1);
        else
            unsetenv("VREL_ACCESSIBILITY_DUMP");
        LaunchConfig config;
        config.application_id = "app.test";
        config.build_root_widget = [tree_allowed] { return std::make_unique<TreeWidget>(tree_allowed); };
        config.initial_window_size = [] { return Size { 240, 160 }; };
        launch::run_or_exit(config, {});
    }
    int status {};
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(AccessibilityDumpFile, TheWindowWritesItsRootsTreeAfterAFrame)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server; the test script runs this under Xvfb";
    fs::path const file = m_dir / "window.json";
    // Exit code 0 means the window ran and ended normally. The expected tree is built again here,
    // with its rect equal to the 240 by 160 initial size.
    ASSERT_EQ(run_window_child(true, file.c_str()), 0);
    AccessNode root;
    root.role = Role::Window;
    root.label = "Tree";
    root.rect = { 0, 0, 240, 160 };
    root.children = tree("Send", true);
    EXPECT_EQ(read_file(file), accessibility_json(std::span(&root, 1)) + "\n");
}

TEST(AccessibilityDumpWindow, BuildsNoTreeWithoutTheVariable)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server; the test script runs this under Xvfb";
    // With no variable set, the window must not build the tree at all, so the child exits with 0
    // rather than 3.
    EXPECT_EQ(run_window_child(false, nullptr), 0) << "3 means the tree was built";
}

} // namespace
