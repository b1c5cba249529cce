// The chat as a person starts it: a real window under the test's X server, a fresh data
// directory, ended by SIGTERM and by the window's close button; the workspace file must then hold
// the starter content and the local person, and a second start must find them again.
#include "window_driver.h"

#include <doc/queries.h>
#include <doc/seed.h>

#include <vrel_ui/persist.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ChatProcess {
public:
    explicit ChatProcess(fs::path const& data)
    {
        m_pid = fork();
        if (m_pid == 0) {
            setenv("VREL_CHAT_DATA", data.c_str(), 1);
            setenv("XDG_DATA_HOME", (data / "xdg").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (data / "config").c_str(), 1);
            execl(VREL_CHAT_PATH, VREL_CHAT_PATH, nullptr);
            _exit(127);
        }
    }
    ~ChatProcess()
    {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // The exit status once the process ended within `limit`.
    std::optional<int> wait_exit(std::chrono::milliseconds limit)
    {
        auto const until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = status;
                return status;
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }
    [[nodiscard]] pid_t pid() const { return m_pid; }

private:
    pid_t m_pid {};
    std::optional<int> m_status;
};

std::optional<unsigned long> wait_for_window(std::string const& display, std::chrono::milliseconds limit)
{
    auto const until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (auto w = e2e::find_window(display, "Vrel Chat"))
            return w;
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

struct Content {
    bool seeded {};
    std::vector<std::string> workspaces;
    std::vector<std::string> people;
};

Content read_workspace(fs::path const& file)
{
    auto opened = vrel_ui::persist::open_file(vrel_ui::PersistOptions {}, file);
    EXPECT_TRUE(opened.has_value());
    if (!opened)
        return {};
    auto const& doc = (*opened)->document();
    Content content;
    content.seeded = chat::is_seeded(doc);
    for (auto const& w : chat::workspaces(doc))
        content.workspaces.push_back(w.name);
    for (auto const& p : chat::people(doc))
        content.people.push_back(p.id);
    return content;
}

class ChatWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        char const* display = std::getenv("DISPLAY");
        if (!display)
            GTEST_SKIP() << "needs an X server (the test command runs one)";
        m_display = display;
        m_data = fs::temp_directory_path()
            / ("vrel-chat-e2e-" + std::to_string(getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_data);
    }
    void TearDown() override { fs::remove_all(m_data); }

    // Starts the app, waits for its window and one drawn frame, then ends it with `end`.
    void run_once(bool close_button)
    {
        ChatProcess chat(m_data);
        auto const window = wait_for_window(m_display, 20s);
        ASSERT_TRUE(window) << "no window appeared";
        std::this_thread::sleep_for(500ms); // let it draw
        if (close_button)
            ASSERT_TRUE(e2e::press_close_button(m_display, *window)) << "cannot open the display";
        else
            kill(chat.pid(), SIGTERM);
        auto const status = chat.wait_exit(20s);
        ASSERT_TRUE(status) << "the app did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    }

    std::string m_display;
    fs::path m_data;
};

TEST_F(ChatWindow, KeepsTheStarterWorkspaceAcrossSigtermAndTheCloseButton)
{
    run_once(false);
    if (HasFatalFailure())
        return;
    fs::path const file = m_data / "workspace.automerge";
    ASSERT_TRUE(fs::exists(file));
    Content const first = read_workspace(file);
    EXPECT_TRUE(first.seeded);
    EXPECT_EQ(first.workspaces, std::vector<std::string> { "My Workspace" });
    ASSERT_EQ(first.people.size(), 1u) << "the local person";
    EXPECT_TRUE(first.people[0].starts_with("u_"));
    EXPECT_TRUE(fs::exists(m_data / "peer-id"));

    // A second start finds the same workspace and person, and seeds nothing again.
    run_once(true);
    if (HasFatalFailure())
        return;
    Content const second = read_workspace(file);
    EXPECT_EQ(second.workspaces, first.workspaces);
    EXPECT_EQ(second.people, first.people);
}

} // namespace
