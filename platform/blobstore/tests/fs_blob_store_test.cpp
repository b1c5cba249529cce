/*
 * Tests FsBlobStore against a fresh temporary folder per test: blobs are filed under their SHA-256
 * in a folder named by its first two hex digits, written once, checked against their name on every
 * read, and refused past the size, total and count limits. Other tests cover texts that must never
 * become paths, failed writes that must leave nothing, the sniff's side limit and how the default
 * root follows the environment.
 */
#include <vrel_doc/blob_store.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vrel_doc::BlobState;
using vrel_doc::BlobStoreConfig;
using vrel_doc::FsBlobStore;
using vrel_doc::PutError;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A missing file reads as an empty string rather than an error.
std::string read_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates, so a shorter text written over a blob really shortens it, as the damage cases need.
void write_file(fs::path const& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Every file under the store: a blob that became visible, or a temporary one left behind.
std::vector<std::string> files_under(fs::path const& root)
{
    // Relative names such as ba/<hex>, sorted so the list compares equal to an expected one
    // whatever order the directory yields.
    std::vector<std::string> names;
    for (auto const& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            names.push_back(fs::relative(entry.path(), root).string());
    std::sort(names.begin(), names.end());
    return names;
}

class FsBlobStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the buffer must be writable and end
        // with those six characters.
        std::string pattern = (fs::temp_directory_path() / "blobstore-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Gives the owner full access first, so a folder left without it cannot stop the removal;
        // failures are ignored.
        fs::permissions(m_dir, fs::perms::owner_all, ignored);
        fs::remove_all(m_dir, ignored);
    }

    // Not created by SetUp, so each store has to make it on its first put.
    [[nodiscard]] fs::path root() const { return m_dir / "blobs"; }
    [[nodiscard]] BlobStoreConfig config(
        std::uint64_t max_blob = 0, std::uint64_t max_total = 0, std::uint64_t max_blobs = 0) const
    {
        // A zero limit imposes none, as every test built on config() shows; 16384 is the largest
        // image side sniff accepts.
        return { root(), max_blob, max_total, max_blobs, 16384 };
    }

    fs::path m_dir;
};

TEST_F(FsBlobStoreTest, RoundTripsUnderTheSha256)
{
    FsBlobStore store(config());
    Bytes const bytes = bytes_of("abc");
    auto const ref = store.put(bytes);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(read_file(store.path_of(*ref)), "abc");
    EXPECT_EQ(store.get(ref->hex()), bytes);
    EXPECT_EQ(store.state(ref->hex()), BlobState::Present);
    // Upper-case input names the same blob.
    std::string upper = ref->hex();
    std::transform(
        upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // Upper-case text has to be folded before it becomes a path, or it would miss the lower-case
    // file.
    EXPECT_EQ(store.get(upper), bytes);
    EXPECT_EQ(store.state(upper), BlobState::Present);
    // Nothing but the blob is left in the store.
    EXPECT_EQ(files_under(root()), std::vector<std::string> { "ba/" + ref->hex() });
}

TEST_F(FsBlobStoreTest, PutsTheSameBytesOnce)
{
    FsBlobStore store(config());
    Bytes const bytes = bytes_of("the same picture");
    auto const first = store.put(bytes);
    ASSERT_TRUE(first);
    // A second write through a new file would change the inode, so an equal inode shows the stored
    // file was kept.
    struct stat before { };
    ASSERT_EQ(::stat(store.path_of(*first).c_str(), &before), 0);

    auto const second = store.put(bytes);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    struct stat after { };
    ASSERT_EQ(::stat(store.path_of(*first).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "an identical blob was written again";
    EXPECT_EQ(files_under(root()).size(), 1u);
}

TEST_F(FsBlobStoreTest, ConcurrentPutsOfTheSameBytesAgree)
{
    FsBlobStore store(config());
    Bytes const bytes(100000, 7);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so refs needs no lock.
    std::vector<std::optional<std::string>> refs(4);
    for (std::size_t i = 0; i < refs.size(); ++i)
        threads.emplace_back([&, i] {
            if (auto const ref = store.put(bytes))
                refs[i] = ref->hex();
        });
    for (auto& thread : threads)
        thread.join();
    for (auto const& ref : refs)
        EXPECT_EQ(ref, refs[0]);
    // One file in all: the racing writers left neither a second copy nor a temporary file.
    EXPECT_EQ(files_under(root()).size(), 1u);
    EXPECT_EQ(store.get(*refs[0]), bytes);
}

// A reference that is not one never becomes a path: not even a file planted where a naive join
// of root and the text would land is read.
TEST_F(FsBlobStoreTest, RefusesTextsThatAreNotReferences)
{
    FsBlobStore store(config());
    // A real blob exists, so a refusal below cannot come from an empty store.
    std::string const valid = store.put(bytes_of("x"))->hex();
    std::string with_nul = valid;
    with_nul[5] = '\0';
    write_file(m_dir / "escape", "x");
    std::map<std::string_view, std::string> const cases {
        { "empty", "" },
        { "63 digits", valid.substr(1) },
        { "65 digits", valid + "0" },
        { "climbs out", "../x" },
        { "climbs out at full length", "../../escape" + std::string(52, '0') },
        { "non-hex", "z" + valid.substr(1) },
        { "NUL inside", with_nul },
        { "absolute path", "/" + valid.substr(1) },
    };
    for (auto const& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(store.get(text), std::nullopt);
        EXPECT_EQ(store.state(text), BlobState::Unavailable);
    }
}

TEST_F(FsBlobStoreTest, ADamagedBlobIsAbsentUntilPutAgain)
{
    FsBlobStore store(config());
    Bytes const bytes = bytes_of("original content");
    auto const ref = store.put(bytes);
    ASSERT_TRUE(ref);
    ASSERT_EQ(store.state(ref->hex()), BlobState::Present);

    struct Damage {
        std::string_view name;
        std::string content;
    };
    for (Damage const& damage : { Damage { "same size, other bytes", "original c0ntent" },
             Damage { "cut short", "original" }, Damage { "empty", "" } }) {
        SCOPED_TRACE(damage.name);
        // Overwrites in place; the same-size case shows the store checks the bytes, not just the
        // length.
        write_file(store.path_of(*ref), damage.content);
        EXPECT_EQ(store.get(ref->hex()), std::nullopt);
        EXPECT_EQ(store.state(ref->hex()), BlobState::Unavailable);
    }

    // Putting the bytes again repairs the blob rather than trusting the damaged file.
    ASSERT_TRUE(store.put(bytes));
    EXPECT_EQ(store.get(ref->hex()), bytes);
    EXPECT_EQ(store.state(ref->hex()), BlobState::Present);
}

TEST_F(FsBlobStoreTest, AMissingOrOddFileIsUnavailable)
{
    FsBlobStore store(config());
    auto const ref = vrel_doc::blob_ref_of(bytes_of("never stored"));
    EXPECT_EQ(store.state(ref.hex()), BlobState::Unavailable);
    EXPECT_EQ(store.get(ref.hex()), std::nullopt);

    // A folder or a symbolic link under a blob's name is no blob, even when it leads to the bytes.
    fs::create_directories(store.path_of(ref).parent_path());
    // The link leads to exactly the bytes that name the blob, so only the link itself can make get
    // refuse.
    write_file(m_dir / "target", "never stored");
    fs::create_symlink(m_dir / "target", store.path_of(ref));
    EXPECT_EQ(store.get(ref.hex()), std::nullopt);
    fs::remove(store.path_of(ref));
    fs::create_directory(store.path_of(ref));
    EXPECT_EQ(store.state(ref.hex()), BlobState::Unavailable);
}

TEST_F(FsBlobStoreTest, EnforcesItsLimits)
{
    struct Case {
        std::string_view name;
        BlobStoreConfig config;
        std::vector<std::string> puts;
        std::vector<std::optional<PutError>> want;
    };
    // Worked through: with max_total 10, "123456" takes 6 bytes, "78901" would make 11 and is
    // refused, "7890" reaches exactly 10 and is accepted, and repeating it adds nothing. With
    // max_blobs 2, "a" and "b" fill the count, "a" again is already there, and "c" would be a
    // third.
    Case const cases[] = {
        { "largest blob accepted, one byte more refused", config(4), { "four", "fives" },
            { std::nullopt, PutError::TooLarge } },
        { "total bytes up to the limit", config(0, 10), { "123456", "78901", "7890", "7890" },
            { std::nullopt, PutError::StoreFull, std::nullopt, std::nullopt } },
        { "blob count, and a blob already there is no new one", config(0, 0, 2), { "a", "b", "a", "c" },
            { std::nullopt, std::nullopt, std::nullopt, PutError::StoreFull } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case's config shares one root, so it is emptied or earlier blobs would count
        // against the limits.
        fs::remove_all(root());
        FsBlobStore store(c.config);
        for (std::size_t i = 0; i < c.puts.size(); ++i) {
            SCOPED_TRACE(c.puts[i]);
            auto const put = store.put(bytes_of(c.puts[i]));
            EXPECT_EQ(put ? std::nullopt : std::optional(put.error()), c.want[i]);
        }
    }
}

TEST_F(FsBlobStoreTest, AnUnwritableStoreIsAnError)
{
    // The blob's folder is taken by a file, which stops root as well as anyone else.
    Bytes const bytes = bytes_of("abc");
    FsBlobStore store(config());
    fs::create_directories(root());
    // ba is the folder the "abc" blob goes in, as RoundTripsUnderTheSha256 shows.
    write_file(root() / "ba", "in the way");
    auto const put = store.put(bytes);
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error(), PutError::Io);

    // A default config has an empty root; put and state must both fail rather than use it.
    FsBlobStore rootless({});
    auto const nowhere = rootless.put(bytes);
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error(), PutError::Io);
    EXPECT_EQ(rootless.state(vrel_doc::blob_ref_of(bytes).hex()), BlobState::Unavailable);
}

// A write that fails halfway (here the file size limit; a full disk fails the same way) leaves
// nothing under the blob's name and no temporary file behind.
TEST_F(FsBlobStoreTest, AFailedWriteLeavesNothingBehind)
{
    FsBlobStore store(config());
    Bytes const bytes(64 * 1024, 1);
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ turns a write past the limit into a failing call instead of a signal that
    // ends the process.
    auto const previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 1000 bytes is far below the 64 KiB blob, so the write fails partway.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto const put = store.put(bytes);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    ASSERT_FALSE(put);
    EXPECT_EQ(put.error(), PutError::Io);
    EXPECT_EQ(files_under(root()), std::vector<std::string> {});
    EXPECT_EQ(store.get(vrel_doc::blob_ref_of(bytes).hex()), std::nullopt);
    // And the store works again once the disk does.
    EXPECT_TRUE(store.put(bytes));
}

TEST_F(FsBlobStoreTest, SniffsWithTheStoresSideLimit)
{
    std::ifstream in(std::string(FIXTURES_DIR) + "/images/tiny.png", std::ios::binary);
    Bytes const png(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(FsBlobStore(config()).sniff(png), (vrel_doc::ImageInfo { 4, 3, vrel_doc::ImageFormat::Png }));
    BlobStoreConfig narrow = config();
    // tiny.png is 4 by 3, so a side limit of 3 refuses it by width alone, while 16384 passes it.
    narrow.max_image_side = 3;
    EXPECT_EQ(FsBlobStore(narrow).sniff(png), std::nullopt);
}

TEST(FsBlobStoreRoot, FollowsTheDataDirectory)
{
    using Vars = std::map<std::string, std::string>;
    struct Case {
        std::string_view name;
        Vars vars;
        fs::path want;
    };
    // Only an absolute XDG_DATA_HOME is used, with vrel/blobs under it; otherwise HOME gives
    // .local/share/vrel/blobs, and with neither the root is empty.
    Case const cases[] = {
        { "xdg data home", { { "XDG_DATA_HOME", "/d" }, { "HOME", "/h" } }, "/d/vrel/blobs" },
        { "home", { { "HOME", "/h" } }, "/h/.local/share/vrel/blobs" },
        { "relative xdg is ignored", { { "XDG_DATA_HOME", "d" }, { "HOME", "/h" } },
            "/h/.local/share/vrel/blobs" },
        { "nowhere", {}, fs::path() },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The lookup is passed in, so no case touches the process environment.
        auto const env = [&](char const* name) -> std::optional<std::string> {
            if (auto const found = c.vars.find(name); found != c.vars.end())
                return found->second;
            return std::nullopt;
        };
        EXPECT_EQ(FsBlobStore::default_root(env), c.want);
    }
}

} // namespace
