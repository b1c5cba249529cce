#include "attachments.h"

#include <actions/wire_json.h>

#include <base/utf8.h>

#include <glib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace chat {

namespace {

constexpr std::array<std::string_view, 7> kVideoExtensions { "mp4", "webm", "mov", "mkv", "m4v", "avi",
    "ogv" };
constexpr std::array<std::string_view, 6> kImageExtensions { "png", "jpg", "jpeg", "webp", "gif", "bmp" };

bool equal_ascii_ci(std::string_view a, std::string_view b)
{
    auto const lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

template <std::size_t N>
bool has_extension(std::string_view name, std::array<std::string_view, N> const& extensions)
{
    auto const dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    auto const extension = name.substr(dot + 1);
    return std::any_of(extensions.begin(), extensions.end(),
        [&](std::string_view e) { return equal_ascii_ci(extension, e); });
}

std::string lossy_name(std::filesystem::path const& path)
{
    return wire::valid_utf8(path.filename().native());
}

// An extension this long or shorter survives shortening; a longer "extension" is more likely part
// of the name ("notes.from the meeting with…").
constexpr std::size_t kMaxKeptExtensionBytes = 16;

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Valid UTF-8 with every control character replaced by U+FFFD.
std::string without_controls(std::string_view raw)
{
    std::string const valid = wire::valid_utf8(raw);
    std::string_view rest = valid;
    std::string out;
    out.reserve(valid.size());
    while (!rest.empty()) {
        auto const decoded = base::utf8::decode(rest);
        if (is_control(decoded.code_point))
            out += base::utf8::replacement_bytes;
        else
            out += rest.substr(0, decoded.length);
        rest.remove_prefix(decoded.length);
    }
    return out;
}

// The first `size` bytes or fewer of valid UTF-8, never splitting a character.
std::string_view utf8_prefix(std::string_view text, std::size_t size)
{
    if (size >= text.size())
        return text;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        --size;
    return text.substr(0, size);
}

// The name as the picker sorts it: lower-cased by Unicode's rules, so "Zeta" sorts after "alpha".
std::string sort_key(std::string const& valid_name)
{
    gchar* const lowered = g_utf8_strdown(valid_name.data(), gssize(valid_name.size()));
    std::string key(lowered);
    g_free(lowered);
    return key;
}

std::uint64_t size_or_zero(std::filesystem::path const& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return std::uint64_t(info.st_size);
}

// Adds the non-directory entries of `dir`; with `subdirs`, also notes its directories. False when
// the directory cannot be opened.
bool collect(std::filesystem::path const& dir, std::vector<PickerEntry>& out,
    std::vector<std::filesystem::path>* subdirs)
{
    std::error_code error;
    std::filesystem::directory_iterator it(dir, error);
    if (error)
        return false;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        // The link itself, never its target: a link to a directory is not entered, so the walk
        // stays one level deep and cannot come back round to where it started.
        auto const type = it->symlink_status(error).type();
        if (error || type == std::filesystem::file_type::none
            || type == std::filesystem::file_type::unknown) {
            error.clear();
            continue;
        }
        if (type == std::filesystem::file_type::directory) {
            if (subdirs)
                subdirs->push_back(it->path());
            continue;
        }
        std::string name = lossy_name(it->path());
        bool const video = is_video_name(name);
        out.push_back({ it->path(), std::move(name), size_or_zero(it->path()), video });
    }
    // An entry that could not be read ends the walk of this directory; what was found stays.
    return true;
}

class Fd {
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    [[nodiscard]] int get() const noexcept { return m_fd; }

private:
    int m_fd { -1 };
};

constexpr std::string_view kUnavailable = "file is unavailable";
constexpr std::string_view kNotShareable = "file is not shareable or exceeds 32 MiB";
constexpr std::string_view kUnreadable = "could not read file";
constexpr std::string_view kEmpty = "file is empty";
constexpr std::string_view kGrew = "file exceeds 32 MiB";
constexpr std::string_view kRefused = "shared content store refused the attachment";
constexpr std::string_view kMismatch = "shared byte verification failed";

base::Unexpected<std::string> fail(std::string_view reason) { return base::unexpected(std::string(reason)); }

bool shareable(struct stat const& info)
{
    return S_ISREG(info.st_mode) && info.st_size >= 0 && std::uint64_t(info.st_size) <= kMaxAttachmentBytes;
}

// The whole file, at most kMaxAttachmentBytes + 1 bytes of it: one byte past the limit is enough
// to know the file is too large, however much it grew after it was measured.
base::Result<std::vector<std::uint8_t>, std::string> read_bounded(std::filesystem::path const& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return fail(kUnavailable);
    if (!shareable(info))
        return fail(kNotShareable);
    // O_NONBLOCK: if the path became a pipe since it was measured, open must not wait for a writer.
    Fd const fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return fail(kUnreadable);
    // What was opened is what counts: the path may name something else by now.
    if (::fstat(fd.get(), &info) != 0)
        return fail(kUnreadable);
    if (!shareable(info))
        return fail(kNotShareable);

    constexpr std::size_t kBound = kMaxAttachmentBytes + 1;
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<std::uint8_t> bytes;
    bytes.resize(std::min<std::size_t>(std::size_t(info.st_size) + 1, kBound));
    std::size_t filled = 0;
    while (filled < kBound) {
        if (filled == bytes.size())
            bytes.resize(std::min(bytes.size() + kChunk, kBound));
        ssize_t const got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(kUnreadable);
        }
        if (got == 0)
            break;
        filled += std::size_t(got);
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace

std::filesystem::path attach_dir(vrel_paths::Env const& env)
{
    if (auto value = env("VREL_CHAT_ATTACH_DIR"))
        return std::filesystem::path(std::move(*value));
    return "/var/workspace";
}

std::filesystem::path attach_dir() { return attach_dir(vrel_paths::process_env); }

bool is_video_name(std::string_view name) { return has_extension(name, kVideoExtensions); }

bool is_image_name(std::string_view name) { return has_extension(name, kImageExtensions); }

std::string shareable_name(std::string_view file_name)
{
    if (file_name.empty() || file_name == "." || file_name == "..")
        return "file";
    std::string name = without_controls(file_name);
    if (name.size() <= kMaxAttachmentNameBytes)
        return name;
    std::string_view const whole = name;
    std::string_view extension;
    if (auto const dot = whole.rfind('.');
        dot != std::string_view::npos && dot > 0 && whole.size() - dot <= kMaxKeptExtensionBytes)
        extension = whole.substr(dot);
    std::string shortened(utf8_prefix(
        whole.substr(0, whole.size() - extension.size()), kMaxAttachmentNameBytes - extension.size()));
    shortened += extension;
    return shortened;
}

base::Result<std::vector<PickerEntry>, std::string> list_attachment_dir(std::filesystem::path const& dir)
{
    std::vector<PickerEntry> entries;
    std::vector<std::filesystem::path> subdirs;
    if (!collect(dir, entries, &subdirs))
        return base::unexpected(std::string("workspace is unavailable"));
    for (auto const& subdir : subdirs)
        (void)collect(subdir, entries, nullptr);

    struct Keyed {
        std::string key;
        PickerEntry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (auto& entry : entries) {
        std::string key = sort_key(entry.name);
        keyed.push_back({ std::move(key), std::move(entry) });
    }
    // Equal keys fall back to the name and then the path, so a listing is the same every time
    // whatever order the file system gives.
    auto const before = [](Keyed const& a, Keyed const& b) {
        if (a.key != b.key)
            return a.key < b.key;
        if (a.entry.name != b.entry.name)
            return a.entry.name < b.entry.name;
        return a.entry.path.native() < b.entry.path.native();
    };
    auto const kept = std::min(keyed.size(), kMaxPickerEntries);
    std::partial_sort(keyed.begin(), keyed.begin() + std::ptrdiff_t(kept), keyed.end(), before);
    std::vector<PickerEntry> listing;
    listing.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i)
        listing.push_back(std::move(keyed[i].entry));
    return listing;
}

base::Result<ImportedFile, std::string> import_file(
    std::filesystem::path const& path, vrel_doc::BlobStore& store)
{
    auto read = read_bounded(path);
    if (!read)
        return base::unexpected(std::move(read).error());
    std::vector<std::uint8_t> const bytes = std::move(read).value();
    if (bytes.empty())
        return fail(kEmpty);
    if (bytes.size() > kMaxAttachmentBytes)
        return fail(kGrew);

    ImportedFile file;
    file.name = shareable_name(path.filename().native());
    // The store's own bound may be looser than the document's (or absent), and a picture the
    // document refuses would cost the message: such a picture is shared as a plain file.
    if (auto const info = store.sniff(bytes);
        info && info->width <= kMaxAttachmentImageSide && info->height <= kMaxAttachmentImageSide) {
        file.width = info->width;
        file.height = info->height;
    }
    auto const ref = store.put(bytes);
    if (!ref)
        return fail(kRefused);
    // Read back before posting: a message must never name bytes the store does not really hold.
    auto const stored = store.get(ref.value().hex());
    if (!stored || *stored != bytes)
        return fail(kMismatch);
    file.blob = ref.value().hex();
    file.size = bytes.size();
    file.video = is_video_name(file.name);
    return file;
}

Attachment attachment_for(ImportedFile const& file)
{
    if (file.video)
        return VideoAttachment { file.name, file.blob, 0, 0, file.size };
    if (file.width != 0 && file.height != 0)
        return ImageAttachment { file.name, file.blob, file.width, file.height };
    return FileAttachment { file.name, file.blob, file.size };
}

} // namespace chat
