// Test helper: one reference peer of the sync protocol (tools/automerge-ref/sync.mjs) kept running
// for a whole exchange, so its sync state lives as long as the test's. Commands go over its stdin
// a line at a time and each answers with one line (see sync.mjs for the commands).
//
//   ReferencePeer peer;
//   if (!peer.started()) GTEST_SKIP() << "no reference";
//   auto reply = peer.call("gen"); // hex of a message, "none" or "error: ..."
#pragma once

#include "reference.h"

#include <base/hex.h>

#include <optional>
#include <string>
#include <vector>

namespace automerge::testing {

class ReferencePeer {
public:
    ReferencePeer()
    {
        if (!reference_available())
            return;
        // A peer that dies mid-exchange must fail the test, not kill it with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        detail::Fd in_read, out_write;
        if (!detail::make_pipe(in_read, m_to) || !detail::make_pipe(m_from, out_write))
            return;
        posix_spawn_file_actions_t actions;
        if (posix_spawn_file_actions_init(&actions) != 0)
            return;
        posix_spawn_file_actions_adddup2(&actions, in_read.fd, 0);
        posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1);
        std::string node = detail::node_binary();
        std::string script = (reference_tools_dir() / "sync.mjs").string();
        char* argv[] = { node.data(), script.data(), nullptr };
        int const spawned = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            m_pid = -1;
    }
    ReferencePeer(ReferencePeer const&) = delete;
    ReferencePeer& operator=(ReferencePeer const&) = delete;
    ~ReferencePeer()
    {
        m_to.reset(); // end of input: the script exits
        if (m_pid > 0) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        }
    }

    [[nodiscard]] bool started() const { return m_pid > 0; }

    // Sends one command and waits (up to a minute) for its line; "error: no reply" if none comes.
    std::string call(std::string const& command)
    {
        std::string const line = command + "\n";
        std::size_t written = 0;
        while (written < line.size()) {
            ssize_t const n = ::write(m_to.fd, line.data() + written, line.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return "error: no reply";
            written += static_cast<std::size_t>(n);
        }
        while (true) {
            auto const end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string reply = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return reply;
            }
            pollfd fd { m_from.fd, POLLIN, 0 };
            int const ready = ::poll(&fd, 1, 60000);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return "error: no reply";
            char chunk[65536];
            ssize_t const n = ::read(m_from.fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return "error: no reply";
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    detail::Fd m_to;
    detail::Fd m_from;
    pid_t m_pid { -1 };
    std::string m_buffer;
};

inline std::string hex_of(std::span<std::uint8_t const> bytes) { return base::to_hex(bytes); }

inline std::optional<std::vector<std::uint8_t>> bytes_of_hex(std::string_view text)
{
    std::vector<std::uint8_t> bytes(text.size() / 2);
    if (text.size() % 2 != 0 || !base::parse_hex(text, bytes))
        return std::nullopt;
    return bytes;
}

} // namespace automerge::testing
