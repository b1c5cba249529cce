#include "attachments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using chat::kMaxAttachmentBytes;

// A 3 x 2 RGB PNG.
std::vector<std::uint8_t> const kPng { 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
    0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00,
    0x12, 0x16, 0xf1, 0x4d, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf,
    0xc0, 0x00, 0x41, 0x0c, 0x70, 0x16, 0x00, 0x41, 0xd2, 0x05, 0xfb, 0x87, 0xf0, 0xb9, 0x48, 0x00, 0x00,
    0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82 };

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "vrel-attach-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;
    [[nodiscard]] fs::path const& path() const noexcept { return m_path; }

private:
    fs::path m_path;
};

void write_file(fs::path const& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A file of `size` zero bytes that takes no disk room.
void write_sparse(fs::path const& path, std::uint64_t size)
{
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, off_t(size)), 0);
    ::close(fd);
}

std::size_t blob_count(fs::path const& root)
{
    if (!fs::exists(root))
        return 0;
    return std::size_t(
        std::count_if(fs::recursive_directory_iterator(root), fs::recursive_directory_iterator(),
            [](fs::directory_entry const& e) { return e.is_regular_file(); }));
}

class AttachmentImport : public ::testing::Test {
protected:
    fs::path files() const { return m_dir.path() / "files"; }
    fs::path blobs() const { return m_dir.path() / "blobs"; }

    TempDir m_dir;
    vrel_doc::FsBlobStore m_store { { blobs(), kMaxAttachmentBytes, 0, 0, 4096 } };
};

struct ImportCase {
    std::string_view name;
    std::function<fs::path(fs::path const& dir)> make;
    std::variant<std::string, chat::Attachment> want; // the reason, or the attachment posted
};

std::string const kNotShareable = "file is not shareable or exceeds 32 MiB";

ImportCase const kImportCases[] = {
    { "exactly 32 MiB is shared",
        [](fs::path const& d) {
            write_sparse(d / "big.bin", kMaxAttachmentBytes);
            return d / "big.bin";
        },
        chat::FileAttachment { "big.bin", "", kMaxAttachmentBytes } },
    { "one byte over 32 MiB is refused",
        [](fs::path const& d) {
            write_sparse(d / "big.bin", kMaxAttachmentBytes + 1);
            return d / "big.bin";
        },
        kNotShareable },
    { "named pipe is refused without blocking",
        [](fs::path const& d) {
            EXPECT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
            return d / "pipe";
        },
        kNotShareable },
    { "directory is refused",
        [](fs::path const& d) {
            fs::create_directory(d / "folder.png");
            return d / "folder.png";
        },
        kNotShareable },
    { "character device is refused", [](fs::path const&) { return fs::path("/dev/zero"); }, kNotShareable },
    // /proc files are regular and report 0 bytes, yet have content: what counts is what is read.
    { "under-reported size is read whole", [](fs::path const&) { return fs::path("/proc/self/cmdline"); },
        chat::FileAttachment { "cmdline", "", 0 } },
    { "empty file",
        [](fs::path const& d) {
            write_file(d / "empty.txt", "");
            return d / "empty.txt";
        },
        std::string("file is empty") },
    { "missing file", [](fs::path const& d) { return d / "nothing.txt"; },
        std::string("file is unavailable") },
    { "dangling link",
        [](fs::path const& d) {
            fs::create_symlink(d / "gone", d / "link.txt");
            return d / "link.txt";
        },
        std::string("file is unavailable") },
    { "capitalised MOV is a video with no size",
        [](fs::path const& d) {
            write_file(d / "clip.MOV", "not really a movie");
            return d / "clip.MOV";
        },
        chat::VideoAttachment { "clip.MOV", "", 0, 0, 18 } },
    { "png that is not an image is a file",
        [](fs::path const& d) {
            write_file(d / "fake.png", "hello");
            return d / "fake.png";
        },
        chat::FileAttachment { "fake.png", "", 5 } },
    { "real png is an image with its size",
        [](fs::path const& d) {
            write_file(
                d / "dot.png", std::string_view(reinterpret_cast<char const*>(kPng.data()), kPng.size()));
            return d / "dot.png";
        },
        chat::ImageAttachment { "dot.png", "", 3, 2 } },
    { "png bytes under a video name are a video",
        [](fs::path const& d) {
            write_file(
                d / "dot.webm", std::string_view(reinterpret_cast<char const*>(kPng.data()), kPng.size()));
            return d / "dot.webm";
        },
        chat::VideoAttachment { "dot.webm", "", 0, 0, kPng.size() } },
    { "link is followed and keeps its own name",
        [](fs::path const& d) {
            write_file(d / "target.bin", "abc");
            fs::create_symlink(d / "target.bin", d / "shortcut.txt");
            return d / "shortcut.txt";
        },
        chat::FileAttachment { "shortcut.txt", "", 3 } },
    { "invalid UTF-8 name is replaced",
        [](fs::path const& d) {
            write_file(d / "caf\xe9.txt", "abc");
            return d / "caf\xe9.txt";
        },
        chat::FileAttachment { "caf\xef\xbf\xbd.txt", "", 3 } },
};

TEST_F(AttachmentImport, ImportsTable)
{
    for (ImportCase const& c : kImportCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(files());
        fs::create_directories(files());
        auto const stored_before = blob_count(blobs());
        auto const path = c.make(files());
        auto const result = chat::import_file(path, m_store);
        if (auto const* reason = std::get_if<std::string>(&c.want)) {
            ASSERT_FALSE(result) << chat::attachment_name(chat::attachment_for(result.value()));
            EXPECT_EQ(result.error(), *reason);
            EXPECT_EQ(blob_count(blobs()), stored_before) << "a refused file must store nothing";
            continue;
        }
        ASSERT_TRUE(result) << result.error();
        // The reference is the store's, and the store gives the file's bytes back under it.
        auto const& file = result.value();
        auto const bytes = m_store.get(file.blob);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), file.size);
        auto want = std::get<chat::Attachment>(c.want);
        std::visit([&](auto& a) { a.blob = file.blob; }, want);
        if (auto* unsized = std::get_if<chat::FileAttachment>(&want); unsized && unsized->size == 0) {
            std::ifstream in(path, std::ios::binary);
            unsized->size = std::uint64_t(std::distance(std::istreambuf_iterator<char>(in), {}));
            EXPECT_GT(unsized->size, 0U);
        }
        EXPECT_EQ(chat::attachment_for(file), want);
    }
}

TEST_F(AttachmentImport, RefusedPutIsReported)
{
    vrel_doc::FsBlobStore tiny { { blobs(), 4, 0, 0, 0 } };
    write_file(files() / "five.txt", "12345");
    auto const result = chat::import_file(files() / "five.txt", tiny);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "shared content store refused the attachment");
}

// Stores through a real store but answers get as the test says, as a damaged disk or a lost blob
// would.
class UnfaithfulStore final : public vrel_doc::BlobStore {
public:
    UnfaithfulStore(
        vrel_doc::BlobStore& real, std::function<void(std::optional<std::vector<std::uint8_t>>&)> spoil)
        : m_real(real)
        , m_spoil(std::move(spoil))
    {
    }
    base::Result<vrel_doc::BlobRef, vrel_doc::PutError> put(std::span<std::uint8_t const> bytes) override
    {
        return m_real.put(bytes);
    }
    std::optional<std::vector<std::uint8_t>> get(std::string_view ref) override
    {
        auto bytes = m_real.get(ref);
        m_spoil(bytes);
        return bytes;
    }
    std::optional<vrel_doc::ImageInfo> sniff(std::span<std::uint8_t const> bytes) const override
    {
        return m_real.sniff(bytes);
    }
    vrel_doc::BlobState state(std::string_view ref) override { return m_real.state(ref); }

private:
    vrel_doc::BlobStore& m_real;
    std::function<void(std::optional<std::vector<std::uint8_t>>&)> m_spoil;
};

TEST_F(AttachmentImport, ReadBackMismatchIsReported)
{
    struct Case {
        std::string_view name;
        std::function<void(std::optional<std::vector<std::uint8_t>>&)> spoil;
    };
    Case const cases[] = {
        { "nothing comes back", [](auto& bytes) { bytes.reset(); } },
        { "one byte differs", [](auto& bytes) { bytes->back() ^= 1; } },
        { "a byte is missing", [](auto& bytes) { bytes->pop_back(); } },
    };
    write_file(files() / "note.txt", "some words");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        UnfaithfulStore store(m_store, c.spoil);
        auto const result = chat::import_file(files() / "note.txt", store);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "shared byte verification failed");
    }
}

TEST(AttachmentNames, ClassesByExtension)
{
    struct Case {
        std::string_view name;
        bool video;
        bool image;
    };
    Case const cases[] = {
        { "a.mp4", true, false },
        { "a.MOV", true, false },
        { "a.WebM", true, false },
        { "x.y.m4v", true, false },
        { "a.ogv", true, false },
        { "a.png", false, true },
        { "a.JPEG", false, true },
        { "a.jpg", false, true },
        { "a.bmp", false, true },
        { ".gif", false, true }, // the text after the last dot, even when it is the only one
        { "mov", false, false }, // no dot: neither
        { "a.mov.txt", false, false },
        { "a.", false, false },
        { "a.mp", false, false },
        { "a.mp4 ", false, false },
        { "", false, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chat::is_video_name(c.name), c.video);
        EXPECT_EQ(chat::is_image_name(c.name), c.image);
    }
}

TEST(AttachmentFor, PicksTheKind)
{
    struct Case {
        std::string_view name;
        chat::ImportedFile file;
        chat::Attachment want;
    };
    Case const cases[] = {
        { "video keeps no size even when sniffed", { "v.mp4", "r", 900, 16, 9, true },
            chat::VideoAttachment { "v.mp4", "r", 0, 0, 900 } },
        { "both sides make an image", { "i.bin", "r", 900, 16, 9, false },
            chat::ImageAttachment { "i.bin", "r", 16, 9 } },
        { "one side is a file", { "f.png", "r", 900, 16, 0, false },
            chat::FileAttachment { "f.png", "r", 900 } },
        { "no sides is a file", { "f.txt", "r", 7, 0, 0, false }, chat::FileAttachment { "f.txt", "r", 7 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chat::attachment_for(c.file), c.want);
    }
}

TEST(AttachDir, FromTheEnvironment)
{
    auto const env = [](std::optional<std::string> value) {
        return [value](char const* name) -> std::optional<std::string> {
            return std::string_view(name) == "VREL_CHAT_ATTACH_DIR" ? value : std::nullopt;
        };
    };
    EXPECT_EQ(chat::attach_dir(env(std::nullopt)), fs::path("/var/workspace"));
    EXPECT_EQ(chat::attach_dir(env("/srv/share\xff")), fs::path("/srv/share\xff"));
    EXPECT_EQ(chat::attach_dir(env("relative")), fs::path("relative"));
}

TEST(AttachmentListing, KeepsTheFirstSixtyByLowerCasedName)
{
    TempDir dir;
    std::vector<std::string> names;
    // Alternating case, so byte order and lower-cased order disagree.
    for (int i = 0; i < 75; ++i) {
        std::string const number = (i < 10 ? "0" : "") + std::to_string(i);
        names.push_back((i % 2 ? "File" : "file") + number + ".txt");
    }
    // Half of them one level down, where they still count.
    for (std::size_t i = 0; i < names.size(); ++i)
        write_file(i % 2 ? dir.path() / "sub" / names[i] : dir.path() / names[i], "x");
    // Would sort first if the walk went two levels down.
    write_file(dir.path() / "sub" / "deeper" / "aaa.txt", "x");

    auto const listing = chat::list_attachment_dir(dir.path());
    ASSERT_TRUE(listing) << listing.error();
    ASSERT_EQ(listing.value().size(), chat::kMaxPickerEntries);
    for (std::size_t i = 0; i < listing.value().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(listing.value()[i].name, names[i]);
        EXPECT_EQ(listing.value()[i].path, i % 2 ? dir.path() / "sub" / names[i] : dir.path() / names[i]);
    }
}

TEST(AttachmentListing, DescribesEachEntry)
{
    TempDir dir;
    write_file(dir.path() / "clip.MKV", "12345");
    write_file(dir.path() / "bad\xff\xfe.mp4", "1");
    fs::create_symlink(dir.path() / "gone", dir.path() / "dangling.txt");
    fs::create_directory(dir.path() / "empty");
    // A link to a directory is an entry, not a directory to walk: it could lead anywhere, even back.
    fs::create_directory_symlink(dir.path(), dir.path() / "loop");
    EXPECT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);

    auto const listing = chat::list_attachment_dir(dir.path());
    ASSERT_TRUE(listing) << listing.error();
    std::vector<chat::PickerEntry> const want {
        { dir.path() / "bad\xff\xfe.mp4", "bad\xef\xbf\xbd\xef\xbf\xbd.mp4", 1, true },
        { dir.path() / "clip.MKV", "clip.MKV", 5, true },
        { dir.path() / "dangling.txt", "dangling.txt", 0, false },
        { dir.path() / "loop", "loop", 4096, false },
        { dir.path() / "pipe", "pipe", 0, false },
    };
    ASSERT_EQ(listing.value().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        auto entry = listing.value()[i];
        if (entry.name == "loop") // a directory's size is the file system's business
            entry.size = 4096;
        EXPECT_EQ(entry, want[i]);
    }
}

TEST(AttachmentListing, UnreadableDirectoryIsUnavailable)
{
    TempDir dir;
    write_file(dir.path() / "file.txt", "x");
    for (fs::path const& path : { dir.path() / "missing", dir.path() / "file.txt" }) {
        SCOPED_TRACE(path.string());
        auto const listing = chat::list_attachment_dir(path);
        ASSERT_FALSE(listing);
        EXPECT_EQ(listing.error(), "workspace is unavailable");
    }
}

} // namespace
