/*
 * Wraps the POSIX calls the store uses: an owning descriptor whose close reports errors, and a
 * stamp built from stat. It opens and stats only regular files without following links, loops
 * reads and writes that retry on EINTR, and flushes directories. Every failure comes back as an
 * errno value.
 */
#include "file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace vrel_doc::file_io {

Fd& Fd::operator=(Fd&& other) noexcept
{
    // A self-move does nothing. Otherwise the descriptor held so far is closed first, and other is
    // left at -1 so that its destructor closes nothing.
    if (this != &other) {
        static_cast<void>(close());
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Fd::~Fd() { static_cast<void>(close()); }

base::Result<void, int> Fd::close() noexcept
{
    if (m_fd < 0)
        return {};
    // POSIX leaves the descriptor closed even when close fails, so it is never retried.
    int const result = ::close(std::exchange(m_fd, -1));
    // EINTR counts as success because the descriptor is already released; only other errors reach
    // the caller.
    if (result != 0 && errno != EINTR)
        return base::unexpected(errno);
    return {};
}

Stamp stamp_of(struct stat const& info) noexcept
{
    // Times are folded into signed nanoseconds: 2 s and 5 ns give 2000000005.
    return { std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::uint64_t(info.st_size),
        std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
        std::int64_t(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec };
}

std::optional<std::pair<Fd, Stamp>> open_regular(std::filesystem::path const& path) noexcept
{
    // O_NONBLOCK keeps a FIFO planted under a blob's name from blocking the open.
    Fd fd { ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK) };
    if (!fd)
        return std::nullopt;
    struct stat info { };
    // fstat is run on the opened descriptor, not the path, so the type checked is that of the file
    // actually opened.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return std::pair { std::move(fd), stamp_of(info) };
}

std::optional<Stamp> stamp_of(std::filesystem::path const& path) noexcept
{
    struct stat info { };
    // lstat reports a symbolic link as not regular instead of following it.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return stamp_of(info);
}

base::Result<void, int> read_to_end(
    int fd, std::uint64_t limit, std::function<void(std::span<std::uint8_t const>)> const& sink)
{
    std::array<std::uint8_t, 64 * 1024> buffer {};
    std::uint64_t total = 0;
    while (true) {
        ssize_t const got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return base::unexpected(errno);
        if (got == 0)
            return {};
        total += std::uint64_t(got);
        // The limit is checked before the piece is handed on, so the sink never receives more than
        // limit bytes in all. With a limit of 10 and one read of 12 bytes, nothing of that read is
        // delivered.
        if (total > limit)
            return base::unexpected(EFBIG);
        sink(std::span(buffer.data(), std::size_t(got)));
    }
}

base::Result<void, int> write_all(int fd, std::span<std::uint8_t const> bytes) noexcept
{
    while (!bytes.empty()) {
        ssize_t const wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return base::unexpected(errno);
        // A short write moves past what was written, and the loop writes the rest.
        bytes = bytes.subspan(std::size_t(wrote));
    }
    return {};
}

base::Result<void, int> sync_directory(std::filesystem::path const& dir) noexcept
{
    Fd fd { ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) };
    if (!fd)
        return base::unexpected(errno);
    if (::fsync(fd.get()) != 0)
        return base::unexpected(errno);
    // Closing through fd.close reports a close error, which the destructor would drop.
    return fd.close();
}

} // namespace vrel_doc::file_io
