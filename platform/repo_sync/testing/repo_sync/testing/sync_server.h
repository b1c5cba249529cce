// The team's sync server (tools/sync-server/server.mjs on Node) as a child process of a test: on a
// port it picks or one given (to restart it where it was), its data in a folder of the test's.
// Tests skip with sync_server_unavailable()'s reason where Node or the server's packages are
// missing.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace repo_sync::testing {

inline std::filesystem::path sync_server_dir() { return VREL_SYNC_SERVER_DIR; }

// Why the real server cannot run here, or "" when it can.
inline std::string sync_server_unavailable()
{
    char const* disabled = std::getenv("VREL_NO_REFERENCE");
    if (disabled != nullptr && std::string_view(disabled) == "1")
        return "VREL_NO_REFERENCE=1";
    if (std::system("node --version >/dev/null 2>&1") != 0)
        return "node is not on PATH";
    std::error_code error;
    if (!std::filesystem::exists(sync_server_dir() / "node_modules" / "@automerge" / "automerge-repo", error))
        return "tools/sync-server/node_modules is missing (npm ci --prefix tools/sync-server)";
    return {};
}

// Killed (not just stopped) when it goes out of scope.
class SyncServer {
public:
    // Logs to `log`; port 0 picks a free one.
    SyncServer(std::filesystem::path const& data_dir, std::filesystem::path log_file, int port = 0)
        : m_log(std::move(log_file))
    {
        using namespace std::chrono_literals;
        std::vector<std::string> env { "PORT=" + std::to_string(port), "DATA_DIR=" + data_dir.string() };
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string_view const text(*entry);
            if (!text.starts_with("PORT=") && !text.starts_with("DATA_DIR="))
                env.emplace_back(text);
        }
        std::vector<char*> envp;
        for (auto& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string script = (sync_server_dir() / "server.mjs").string();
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
        for (int i = 0; i < 3000 && m_pid > 0; ++i) {
            auto const text = log();
            if (auto const at = text.find(kReady);
                at != std::string::npos && text.find('\n', at) != std::string::npos) {
                m_port = std::atoi(text.c_str() + at + kReady.size());
                break;
            }
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    ~SyncServer() { kill(); }
    SyncServer(SyncServer const&) = delete;
    SyncServer& operator=(SyncServer const&) = delete;

    [[nodiscard]] int port() const { return m_port; } // 0 when it did not come up
    [[nodiscard]] std::string url() const { return "ws://127.0.0.1:" + std::to_string(m_port); }
    [[nodiscard]] std::string log() const
    {
        std::ifstream in(m_log);
        return { std::istreambuf_iterator<char>(in), {} };
    }

    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    // SIGTERM; the exit status, or -1 when it did not exit within 10 s.
    int terminate()
    {
        using namespace std::chrono_literals;
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    std::filesystem::path m_log;
    pid_t m_pid { -1 };
    int m_port { 0 };
};

} // namespace repo_sync::testing
