// The few POSIX file operations the store needs, each reporting errno, so that a full disk can be
// told apart from other failures.
#pragma once

#include <base/result.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <utility>

namespace vrel_doc::file_io {

// An open file descriptor, closed when dropped.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) noexcept
        : m_fd(fd)
    {
    }
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd& operator=(Fd&& other) noexcept;
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    ~Fd();

    [[nodiscard]] int get() const noexcept { return m_fd; }
    [[nodiscard]] explicit operator bool() const noexcept { return m_fd >= 0; }
    // Closes now and reports what close said (some file systems report a failed write only here).
    [[nodiscard]] base::Result<void, int> close() noexcept;

private:
    int m_fd { -1 };
};

// What a file looked like: its identity and the times and size any change to it moves.
struct Stamp {
    std::uint64_t device {};
    std::uint64_t inode {};
    std::uint64_t size {};
    std::int64_t mtime_ns {};
    std::int64_t ctime_ns {};
    friend bool operator==(Stamp const&, Stamp const&) = default;
};

[[nodiscard]] Stamp stamp_of(struct stat const& info) noexcept;

// Opens a regular file for reading without following a symbolic link; none for anything else.
[[nodiscard]] std::optional<std::pair<Fd, Stamp>> open_regular(std::filesystem::path const& path) noexcept;

// The file's stamp when it is a regular file (not through a symbolic link).
[[nodiscard]] std::optional<Stamp> stamp_of(std::filesystem::path const& path) noexcept;

// Reads from fd to its end, handing each piece to `sink`; fails with errno, or with EFBIG once
// more than `limit` bytes came.
[[nodiscard]] base::Result<void, int> read_to_end(
    int fd, std::uint64_t limit, std::function<void(std::span<std::uint8_t const>)> const& sink);

[[nodiscard]] base::Result<void, int> write_all(int fd, std::span<std::uint8_t const> bytes) noexcept;

// Flushes a directory, so that names created or renamed in it survive a crash.
[[nodiscard]] base::Result<void, int> sync_directory(std::filesystem::path const& dir) noexcept;

} // namespace vrel_doc::file_io
