// The file-system blob store: verified reads, whole-or-nothing writes, limits counted on disk.
#include <vrel_doc/blob_store.h>

#include <base/sha256.h>

#include "file_io.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <map>

namespace vrel_doc {

namespace fs = std::filesystem;

// What the digest checks found, per file as it looked when checked. A file that still looks the
// same is not read again, so a placeholder drawn every frame does not hash 32 MiB each time.
// NOTE: a file damaged in place without any change to its times or size keeps its old answer
// here; get() always checks the bytes it returns.
class FsBlobStore::Verified {
public:
    [[nodiscard]] std::optional<bool> recall(std::string const& ref, file_io::Stamp const& stamp) const
    {
        std::scoped_lock const lock(m_mutex);
        auto const found = m_entries.find(ref);
        if (found == m_entries.end() || found->second.stamp != stamp)
            return std::nullopt;
        return found->second.intact;
    }

    void remember(std::string const& ref, file_io::Stamp const& stamp, bool intact)
    {
        std::scoped_lock const lock(m_mutex);
        m_entries.insert_or_assign(ref, Entry { stamp, intact });
    }

private:
    struct Entry {
        file_io::Stamp stamp;
        bool intact {};
    };
    mutable std::mutex m_mutex;
    std::map<std::string, Entry, std::less<>> m_entries;
};

namespace {

PutError put_error_of(int error) noexcept
{
    return error == ENOSPC || error == EDQUOT ? PutError::NoSpace : PutError::Io;
}

std::uint64_t limit_or_max(std::uint64_t limit) noexcept
{
    return limit == 0 ? std::numeric_limits<std::uint64_t>::max() : limit;
}

struct Usage {
    std::uint64_t bytes {};
    std::uint64_t blobs {};
};

// Counts the blobs under root: files named by a reference in the folder of their first two
// digits. Temporary files and anything else are not blobs; what cannot be listed counts as empty.
Usage usage_of(fs::path const& root)
{
    Usage usage;
    std::error_code error;
    for (fs::directory_iterator folder(root, error), end; !error && folder != end; folder.increment(error)) {
        std::string const prefix = folder->path().filename().string();
        if (prefix.size() != 2 || !folder->is_directory(error))
            continue;
        for (fs::directory_iterator file(folder->path(), error); !error && file != end;
             file.increment(error)) {
            std::string const name = file->path().filename().string();
            auto const ref = BlobRef::parse(name);
            if (!ref || ref->hex() != name || name.compare(0, 2, prefix) != 0)
                continue;
            if (auto const stamp = file_io::stamp_of(file->path())) {
                usage.bytes += stamp->size;
                usage.blobs += 1;
            }
        }
        error.clear();
    }
    return usage;
}

// A temporary file beside its blob, removed when dropped unless it was renamed into place.
class TempFile {
public:
    static base::Result<TempFile, int> create(fs::path const& dir)
    {
        std::string name = (dir / ".put-XXXXXX").string();
        int const fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return base::unexpected(errno);
        return TempFile(file_io::Fd(fd), fs::path(name));
    }
    TempFile(TempFile&& other) noexcept
        : m_fd(std::move(other.m_fd))
        , m_path(std::move(other.m_path))
        , m_renamed(std::exchange(other.m_renamed, true))
    {
    }
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile()
    {
        static_cast<void>(m_fd.close());
        if (!m_renamed)
            ::unlink(m_path.c_str());
    }

    [[nodiscard]] base::Result<void, int> write_and_close(std::span<std::uint8_t const> bytes)
    {
        if (auto const wrote = file_io::write_all(m_fd.get(), bytes); !wrote)
            return wrote;
        if (::fdatasync(m_fd.get()) != 0)
            return base::unexpected(errno);
        return m_fd.close();
    }

    [[nodiscard]] base::Result<void, int> rename_to(fs::path const& target)
    {
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            return base::unexpected(errno);
        m_renamed = true;
        return {};
    }

private:
    TempFile(file_io::Fd fd, fs::path path)
        : m_fd(std::move(fd))
        , m_path(std::move(path))
    {
    }

    file_io::Fd m_fd;
    fs::path m_path;
    bool m_renamed { false };
};

// Creates the blob's folder (and the root) when missing; true when the folder is new, so that
// its parent has to be flushed too.
base::Result<bool, int> ensure_folder(fs::path const& folder)
{
    std::error_code error;
    bool const created = fs::create_directories(folder, error);
    if (error)
        return base::unexpected(error.value());
    return created;
}

} // namespace

FsBlobStore::FsBlobStore(BlobStoreConfig config)
    : m_config(std::move(config))
    , m_verified(std::make_unique<Verified>())
{
}

FsBlobStore::~FsBlobStore() = default;

fs::path FsBlobStore::default_root(vrel_paths::Env const& env, vrel_paths::AccountHome const& account_home)
{
    // data_dir() itself falls back to home / ".local/share".
    if (auto const data = vrel_paths::data_dir(env, account_home))
        return *data / "vrel" / "blobs";
    return {};
}

fs::path FsBlobStore::default_root()
{
    return default_root(vrel_paths::process_env, vrel_paths::passwd_home);
}

fs::path FsBlobStore::path_of(BlobRef const& ref) const
{
    return m_config.root / ref.hex().substr(0, 2) / ref.hex();
}

bool FsBlobStore::read_verified(BlobRef const& ref, std::vector<std::uint8_t>* keep)
{
    if (m_config.root.empty())
        return false;
    auto opened = file_io::open_regular(path_of(ref));
    if (!opened)
        return false;
    auto const& [fd, stamp] = *opened;
    std::uint64_t const limit = limit_or_max(m_config.max_blob_bytes);
    if (stamp.size > limit) {
        // No blob of this store is that large: it cannot be what was put.
        m_verified->remember(ref.hex(), stamp, false);
        return false;
    }
    base::Sha256 hasher;
    if (keep)
        keep->reserve(std::size_t(stamp.size));
    auto const read = file_io::read_to_end(fd.get(), limit, [&](std::span<std::uint8_t const> piece) {
        hasher.update(piece);
        if (keep)
            keep->insert(keep->end(), piece.begin(), piece.end());
    });
    // A read error says nothing about the file's content, so it is not remembered.
    if (!read && read.error() != EFBIG)
        return false;
    bool const intact = read && BlobRef::of_digest(hasher.finish()) == ref;
    m_verified->remember(ref.hex(), stamp, intact);
    return intact;
}

base::Result<void, PutError> FsBlobStore::check_room(std::uint64_t size) const
{
    if (m_config.max_total_bytes == 0 && m_config.max_blobs == 0)
        return {};
    Usage const usage = usage_of(m_config.root);
    std::uint64_t const total = limit_or_max(m_config.max_total_bytes);
    if (usage.blobs >= limit_or_max(m_config.max_blobs) || usage.bytes > total || size > total - usage.bytes)
        return base::unexpected(PutError::StoreFull);
    return {};
}

base::Result<void, PutError> FsBlobStore::write_blob(BlobRef const& ref, std::span<std::uint8_t const> bytes)
{
    fs::path const target = path_of(ref);
    fs::path const folder = target.parent_path();
    auto const folder_created = ensure_folder(folder);
    if (!folder_created)
        return base::unexpected(put_error_of(folder_created.error()));
    auto temp = TempFile::create(folder);
    if (!temp)
        return base::unexpected(put_error_of(temp.error()));
    if (auto const written = temp->write_and_close(bytes); !written)
        return base::unexpected(put_error_of(written.error()));
    if (auto const renamed = temp->rename_to(target); !renamed)
        return base::unexpected(put_error_of(renamed.error()));
    // The blob is whole under its name now; these flushes make the name itself durable.
    if (auto const synced = file_io::sync_directory(folder); !synced)
        return base::unexpected(put_error_of(synced.error()));
    if (*folder_created) {
        if (auto const synced = file_io::sync_directory(m_config.root); !synced)
            return base::unexpected(put_error_of(synced.error()));
    }
    if (auto const stamp = file_io::stamp_of(target))
        m_verified->remember(ref.hex(), *stamp, true);
    return {};
}

base::Result<BlobRef, PutError> FsBlobStore::put(std::span<std::uint8_t const> bytes)
{
    if (bytes.size() > limit_or_max(m_config.max_blob_bytes))
        return base::unexpected(PutError::TooLarge);
    if (m_config.root.empty())
        return base::unexpected(PutError::Io);
    BlobRef ref = blob_ref_of(bytes);
    std::scoped_lock const lock(m_put_mutex);
    // The same bytes are already here: nothing to write. A damaged copy is written over.
    if (read_verified(ref, nullptr))
        return ref;
    if (auto const room = check_room(bytes.size()); !room)
        return base::unexpected(room.error());
    if (auto const written = write_blob(ref, bytes); !written)
        return base::unexpected(written.error());
    return ref;
}

std::optional<std::vector<std::uint8_t>> FsBlobStore::get(std::string_view ref)
{
    auto const parsed = BlobRef::parse(ref);
    if (!parsed)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (!read_verified(*parsed, &bytes))
        return std::nullopt;
    return bytes;
}

std::optional<ImageInfo> FsBlobStore::sniff(std::span<std::uint8_t const> bytes) const
{
    return sniff_image(bytes, m_config.max_image_side);
}

BlobState FsBlobStore::state(std::string_view ref)
{
    auto const parsed = BlobRef::parse(ref);
    if (!parsed || m_config.root.empty())
        return BlobState::Unavailable;
    auto const stamp = file_io::stamp_of(path_of(*parsed));
    if (!stamp)
        return BlobState::Unavailable;
    if (auto const known = m_verified->recall(parsed->hex(), *stamp))
        return *known ? BlobState::Present : BlobState::Unavailable;
    return read_verified(*parsed, nullptr) ? BlobState::Present : BlobState::Unavailable;
}

} // namespace vrel_doc
