#include "attachments.h"
#include "blob_limits.h"
#include "doc_testing.h"

#include <doc/apply.h>
#include <doc/queries.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <span>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>

namespace {

namespace fs = std::filesystem;
using chat::kMaxAttachmentBytes;

// A 3 x 2 RGB PNG.
std::vector<std::uint8_t> const kPng { 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
    0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00,
    0x12, 0x16, 0xf1, 0x4d, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf,
    0xc0, 0x00, 0x41, 0x0c, 0x70, 0x16, 0x00, 0x41, 0xd2, 0x05, 0xfb, 0x87, 0xf0, 0xb9, 0x48, 0x00, 0x00,
    0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82 };

std::uint32_t crc32(std::span<std::uint8_t const> bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::uint8_t const byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

void append_be32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xFF);
}

void append_chunk(std::string& out, std::string_view type, std::string_view data)
{
    append_be32(out, std::uint32_t(data.size()));
    std::string const body = std::string(type) + std::string(data);
    out += body;
    append_be32(out, crc32(std::span(reinterpret_cast<std::uint8_t const*>(body.data()), body.size())));
}

// A PNG whose header claims `width` x `height` RGB pixels, with a token pixel stream: enough for a
// decoder to announce the size, as a crafted file would, without holding the pixels it claims.
std::string png_claiming(std::uint32_t width, std::uint32_t height)
{
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    append_be32(header, width);
    append_be32(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    append_chunk(png, "IHDR", header);
    append_chunk(png, "IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));
    append_chunk(png, "IEND", "");
    return png;
}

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
    // The app's own limits, so a picture is sized against the bound the window uses.
    vrel_doc::FsBlobStore m_store { chat::blob_store_config(blobs()) };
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
    { "control characters in the name are replaced",
        [](fs::path const& d) {
            write_file(d / "line\nbreak\t\x7f\xc2\x85.txt", "abc");
            return d / "line\nbreak\t\x7f\xc2\x85.txt";
        },
        chat::FileAttachment { "line\xef\xbf\xbd"
                               "break\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.txt",
            "", 3 } },
    // 251 bytes on disk, 745 once each invalid byte is replaced: cut to 255 with the extension kept.
    { "name that grows past 255 bytes keeps its extension",
        [](fs::path const& d) {
            auto const path = d / (std::string(247, '\xff') + ".pdf");
            write_file(path, "%PDF");
            return path;
        },
        chat::FileAttachment { [] {
                                  std::string name;
                                  for (int i = 0; i < 83; ++i)
                                      name += "\xef\xbf\xbd";
                                  return name + ".pdf";
                              }(),
            "", 4 } },
    { "symbolic link loop", // a -> b -> a
        [](fs::path const& d) {
            fs::create_symlink(d / "b", d / "a");
            fs::create_symlink(d / "a", d / "b");
            return d / "a";
        },
        std::string("file is unavailable") },
    { "picture at the largest side is an image",
        [](fs::path const& d) {
            write_file(d / "wide.png", png_claiming(16384, 16384));
            return d / "wide.png";
        },
        chat::ImageAttachment { "wide.png", "", 16384, 16384 } },
    { "picture one pixel wider is a file",
        [](fs::path const& d) {
            write_file(d / "wider.png", png_claiming(16385, 1));
            return d / "wider.png";
        },
        chat::FileAttachment { "wider.png", "", png_claiming(16385, 1).size() } },
    { "picture claiming 100,000 x 100,000 pixels is a file",
        [](fs::path const& d) {
            write_file(d / "bomb.png", png_claiming(100'000, 100'000));
            return d / "bomb.png";
        },
        chat::FileAttachment { "bomb.png", "", png_claiming(100'000, 100'000).size() } },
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

// The store's temporary file is written part of the way when the disk fills, so the child that
// imports runs with a file size limit: a write past it fails with EFBIG partway through, as a full
// disk fails with ENOSPC, and the store takes the same path for both. A real full file system
// would need a tiny mount, which takes privileges a test does not have; the limit is set in a
// forked child because it binds the whole process, and the test's other threads and its output
// files must not run into it. SIGXFSZ is ignored there so the write reports the error instead of
// ending the process.
TEST_F(AttachmentImport, FullDiskWhileStoringLeavesNothingBehind)
{
    std::string const bytes(256 * 1024, 'x');
    write_file(files() / "big.txt", bytes);
    fs::create_directories(blobs());
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit const limit { 64 * 1024, 64 * 1024 };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(2);
        auto const result = chat::import_file(files() / "big.txt", m_store);
        ::_exit(!result && result.error() == "shared content store refused the attachment" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the import ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the store did not refuse the attachment";

    // No blob and no ".put-*" temporary file: the store removes what it half wrote.
    std::vector<std::string> left;
    for (auto const& entry : fs::recursive_directory_iterator(blobs()))
        if (!entry.is_directory())
            left.push_back(fs::relative(entry.path(), blobs()).string());
    EXPECT_EQ(left, std::vector<std::string> {});

    // Once there is room again the same file is shared.
    auto const again = chat::import_file(files() / "big.txt", m_store);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again.value().size, bytes.size());
}

// The picker lists a file, and the person chooses it a while later: what is shared is the file
// as it is by then. (Growth during the read itself is held by the read's bound, one byte past
// 32 MiB; a regular file cannot be made to grow at a chosen point of one read without racing it.)
TEST_F(AttachmentImport, FileChangedAfterListingIsImportedAsItIsNow)
{
    write_file(files() / "grows.txt", "short");
    write_file(files() / "goes.txt", "soon gone");
    auto const listing = chat::list_attachment_dir(files());
    ASSERT_TRUE(listing) << listing.error();
    ASSERT_EQ(listing.value().size(), 2U);
    auto const& goes = listing.value()[0];
    auto const& grows = listing.value()[1];
    ASSERT_EQ(grows.name, "grows.txt");
    EXPECT_EQ(grows.size, 5U);

    write_file(files() / "grows.txt", "rather longer now");
    fs::remove(files() / "goes.txt");

    auto const grown = chat::import_file(grows.path, m_store);
    ASSERT_TRUE(grown) << grown.error();
    EXPECT_EQ(grown.value().size, 17U);
    auto const stored = m_store.get(grown.value().blob);
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(stored->begin(), stored->end()), "rather longer now");

    auto const gone = chat::import_file(goes.path, m_store);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "file is unavailable");
}

// A store with no bound of its own (or a looser one) must still not make a picture the document
// refuses: the message would be lost.
TEST_F(AttachmentImport, PictureSidesAreBoundedWhateverTheStoreAllows)
{
    vrel_doc::BlobStoreConfig unbounded = chat::blob_store_config(blobs());
    unbounded.max_image_side = 0;
    vrel_doc::FsBlobStore store(unbounded);
    write_file(files() / "bomb.png", png_claiming(100'000, 100'000));
    auto const result = chat::import_file(files() / "bomb.png", store);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(std::holds_alternative<chat::FileAttachment>(chat::attachment_for(result.value())));
}

// Every file the import shares makes a message the document keeps: whatever the name on disk,
// the attachment passes the document's rules.
TEST_F(AttachmentImport, EveryImportedNameIsAcceptedByTheDocument)
{
    std::string const names[] = {
        "plain.txt",
        "new\nline.txt",
        "\x01\x02\x03\x1f",
        "del\x7f",
        "c1\xc2\x80\xc2\x9f",
        "caf\xe9\xff\xfe",
        "\xc2", // a lead byte with nothing after it
        std::string(255, 'n'),
        std::string(255, '\x01'),
        std::string(251, '\xff') + ".png",
        std::string(250, 'a') + ".jpeg",
        std::string(200, 'a') + "." + std::string(54, '\x05'),
        std::string(84, 'e') + std::string(57, '\xe9') + "\xc3\xa9.mov",
        std::string(63, '.') + std::string(64, '\x85') + std::string(63, '\x7f'),
    };
    automerge::Document doc = chat::testing::demo_document();
    int next = 0;
    for (std::string const& name : names) {
        SCOPED_TRACE(::testing::PrintToString(name));
        fs::remove_all(files());
        write_file(files() / name, name);
        auto const result = chat::import_file(files() / name, m_store);
        ASSERT_TRUE(result) << result.error();
        auto const attachment = chat::attachment_for(result.value());
        EXPECT_LE(chat::attachment_name(attachment).size(), chat::kMaxAttachmentNameBytes);

        chat::SendMessage send { .channel = "c_crit",
            .id = "m_shared" + std::to_string(next++),
            .author = "u_me",
            .ts = 100,
            .text = "" };
        send.attachment = attachment;
        chat::apply_action(doc, send);
        auto const list = chat::messages(doc, "c_crit");
        auto const posted
            = std::find_if(list.begin(), list.end(), [&](chat::Message const& m) { return m.id == send.id; });
        ASSERT_NE(posted, list.end()) << "the document refused the message";
        EXPECT_EQ(posted->attachment, attachment);
    }
}

TEST(ShareableName, CutsOnCharactersAndKeepsShortExtensions)
{
    auto const repeat = [](std::string_view piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    struct Case {
        std::string_view name;
        std::string file_name;
        std::string want;
    };
    Case const cases[] = {
        { "empty", "", "file" },
        { "dot", ".", "file" },
        { "dot dot", "..", "file" },
        { "255 bytes stay whole", std::string(255, 'n'), std::string(255, 'n') },
        { "256 bytes lose one", std::string(256, 'n'), std::string(255, 'n') },
        { "300 bytes keep the extension", std::string(296, 'r') + ".pdf", std::string(251, 'r') + ".pdf" },
        { "16-byte extension is kept", std::string(290, 'r') + "." + std::string(15, 'x'),
            std::string(239, 'r') + "." + std::string(15, 'x') },
        { "17-byte extension is cut like the rest", std::string(290, 'r') + "." + std::string(16, 'x'),
            std::string(255, 'r') },
        { "dot that starts the name is no extension", "." + std::string(300, 'h'),
            "." + std::string(254, 'h') },
        // 100 three-byte characters: 255 holds 85 of them exactly; with ".txt" 83 fit in 251.
        { "three-byte characters", repeat("\xe2\x82\xac", 100), repeat("\xe2\x82\xac", 85) },
        { "three-byte characters before an extension", repeat("\xe2\x82\xac", 100) + ".txt",
            repeat("\xe2\x82\xac", 83) + ".txt" },
        // 254 ASCII bytes then a four-byte character: it does not fit and is left out whole.
        { "four-byte character at the cut", std::string(254, 'a') + "\xf0\x9f\x98\x80",
            std::string(254, 'a') },
        { "control characters and DEL", "a\tb\x7f\x1b",
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd\xef\xbf\xbd" },
        { "C1 controls", "\xc2\x80x\xc2\x9f\xc2\xa0", "\xef\xbf\xbdx\xef\xbf\xbd\xc2\xa0" },
        { "valid non-ASCII is kept", "caf\xc3\xa9 \xe6\x97\xa5.txt", "caf\xc3\xa9 \xe6\x97\xa5.txt" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chat::shareable_name(c.file_name), c.want);
    }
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
