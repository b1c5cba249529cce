// Finding and reading the identity file on a Unix desktop.
#include <vrel_identity/identity.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vrel_identity::unix {

namespace {

// Wraps a kind and a reason into the error branch of a Result, so each failing step in load_file
// returns in a single expression.
base::Unexpected<LoadError> failure(LoadErrorKind kind, std::string reason)
{
    return base::unexpected(LoadError { kind, std::move(reason) });
}

// Owns one descriptor and closes it when it leaves scope, so every early return in load_file
// closes the opened file. Copying is deleted so the descriptor is never closed twice, and a
// negative value from a failed open is never closed.
class Fd {
public:
    explicit Fd(int fd) noexcept
        : m_fd(fd)
    {
    }
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    [[nodiscard]] int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

// At most one byte past the limit, so that a file growing while read is still caught as too large.
base::Result<std::string, int> read_bounded(int fd)
{
    // Nothing here rejects by size: the loop only stops once the buffer is full or end of file is
    // reached, so any longer file reaches the caller as exactly kMaxFileBytes + 1 bytes.
    std::string text(kMaxFileBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t const n = ::read(fd, text.data() + got, text.size() - got);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return base::unexpected(errno);
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    // Trims the unused tail, so a 10-byte file yields a 10-byte string.
    text.resize(got);
    return text;
}

} // namespace

// An absolute XDG_CONFIG_HOME wins; otherwise vrel_paths::home decides from the environment and
// the account home. For example, XDG_CONFIG_HOME=/c gives /c/vrel/identity, and HOME=/h alone
// gives /h/.config/vrel/identity. With neither, the result is nullopt.
std::optional<std::filesystem::path> identity_path(
    vrel_paths::Env const& env, vrel_paths::AccountHome const& account_home)
{
    // As for the data directory, a relative XDG value is invalid and ignored.
    if (auto const config = env("XDG_CONFIG_HOME"); config && config->starts_with('/'))
        return std::filesystem::path(*config) / "vrel" / "identity";
    if (auto const home = vrel_paths::home(env, account_home))
        return *home / ".config" / "vrel" / "identity";
    return std::nullopt;
}

base::Result<RuntimeIdentity, LoadError> load_file(std::filesystem::path const& path)
{
    // O_NONBLOCK: a FIFO put where the file belongs must not hang start-up.
    Fd const fd { ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK) };
    if (fd.get() < 0) {
        // errno is copied before any string is built, because building one could change it. ENOENT
        // and ENOTDIR (a path component is not a directory) count as Missing; every other error
        // counts as Unreadable.
        int const error = errno;
        LoadErrorKind const kind
            = error == ENOENT || error == ENOTDIR ? LoadErrorKind::Missing : LoadErrorKind::Unreadable;
        return failure(kind, path.string() + ": " + std::strerror(error));
    }
    struct stat info { };
    // fstat checks the descriptor that was opened, not the path, so the file checked is the file
    // read. A directory or a FIFO fails here.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return failure(LoadErrorKind::Unreadable, path.string() + ": not a regular file");
    auto const text = read_bounded(fd.get());
    if (!text)
        return failure(LoadErrorKind::Unreadable, path.string() + ": " + std::strerror(text.error()));
    // Parse failures keep their kind, and the path is put in front of the reason.
    auto parsed = parse_identity(*text);
    if (!parsed)
        return failure(parsed.error().kind, path.string() + ": " + parsed.error().reason);
    return parsed;
}

base::Result<RuntimeIdentity, LoadError> load(
    vrel_paths::Env const& env, vrel_paths::AccountHome const& account_home)
{
    auto const path = identity_path(env, account_home);
    if (!path)
        return failure(LoadErrorKind::Missing, "neither XDG_CONFIG_HOME nor a home directory is known");
    return load_file(*path);
}

// Uses the real process environment and the passwd home.
base::Result<RuntimeIdentity, LoadError> load()
{
    return load(vrel_paths::process_env, vrel_paths::passwd_home);
}

} // namespace vrel_identity::unix
