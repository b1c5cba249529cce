/*
 * Tests unix::identity_path and unix::load against a fake environment. fake_env turns a map into
 * the Env callable. The fixture creates a fresh temporary directory and points XDG_CONFIG_HOME at
 * it, so load resolves to <dir>/vrel/identity. The tests cover choosing the path, a missing file
 * that is not created, refusing a directory, a FIFO or an oversized file, and error reasons that
 * carry the path.
 */
#include <vrel_identity/identity.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using vrel_identity::LoadErrorKind;
using Vars = std::map<std::string, std::string>;

std::string const kHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

vrel_paths::Env fake_env(Vars vars)
{
    // The map is moved into the lambda, so the returned callable does not depend on the argument.
    // A name not in the map gives nullopt, like an unset variable.
    return [vars = std::move(vars)](char const* name) -> std::optional<std::string> {
        if (auto const found = vars.find(name); found != vars.end())
            return found->second;
        return std::nullopt;
    };
}

TEST(IdentityPath, FollowsTheConfigDirectory)
{
    struct Case {
        std::string_view name;
        Vars vars;
        std::optional<std::string> account;
        std::optional<fs::path> want;
    };
    Case const cases[] = {
        { "xdg config home", { { "XDG_CONFIG_HOME", "/c" }, { "HOME", "/h" } }, std::nullopt,
            "/c/vrel/identity" },
        { "home", { { "HOME", "/h" } }, std::nullopt, "/h/.config/vrel/identity" },
        { "relative xdg ignored", { { "XDG_CONFIG_HOME", "c" }, { "HOME", "/h" } }, std::nullopt,
            "/h/.config/vrel/identity" },
        { "account home", {}, "/p", "/p/.config/vrel/identity" },
        { "nowhere", {}, std::nullopt, std::nullopt },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The "account home" case sets no variables, so /p can only come from this callable.
        vrel_paths::AccountHome const account = [&] { return c.account; };
        EXPECT_EQ(vrel_identity::unix::identity_path(fake_env(c.vars), account), c.want);
    }
}

class IdentityLoad : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, which is why it is given the string's writable
        // buffer.
        std::string pattern = (fs::temp_directory_path() / "identity-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        // ofstream does not create directories, so vrel is made here for write() to create the
        // file inside.
        fs::create_directories(m_dir / "vrel");
    }
    // remove_all also removes any FIFO or directory a test left at the file's place.
    void TearDown() override { fs::remove_all(m_dir); }

    [[nodiscard]] vrel_paths::Env env() const { return fake_env({ { "XDG_CONFIG_HOME", m_dir.string() } }); }
    [[nodiscard]] fs::path file() const { return m_dir / "vrel" / "identity"; }
    // Binary mode writes the text byte for byte, so "\n" is not translated.
    void write(std::string_view text) const { std::ofstream(file(), std::ios::binary) << text; }

    fs::path m_dir;
};

TEST_F(IdentityLoad, ReadsTheFileAndNeverCreatesIt)
{
    auto const missing = vrel_identity::unix::load(env());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, LoadErrorKind::Missing);
    // A Missing result must not leave a file behind.
    EXPECT_FALSE(fs::exists(file()));

    write("name = Jane\nkey = " + kHex + "\n");
    auto const loaded = vrel_identity::unix::load(env());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name, "Jane");
    // 0x1f is the last byte of the counting key.
    EXPECT_EQ(loaded->key[31], 0x1f);
}

TEST_F(IdentityLoad, RefusesWhatIsNotAFile)
{
    auto const without_place = vrel_identity::unix::load(fake_env({}));
    ASSERT_FALSE(without_place);
    EXPECT_EQ(without_place.error().kind, LoadErrorKind::Missing);

    // A directory opens read-only, so the failure must come from the regular-file check.
    fs::create_directory(file());
    auto const directory = vrel_identity::unix::load(env());
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error().kind, LoadErrorKind::Unreadable);
    fs::remove(file());

    // A FIFO with no writer would block a plain open forever.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    auto const fifo = vrel_identity::unix::load(env());
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().kind, LoadErrorKind::Unreadable);
    fs::remove(file());

    // Every byte is '#', so only the size can cause the rejection.
    write(std::string(vrel_identity::kMaxFileBytes + 1, '#'));
    auto const large = vrel_identity::unix::load(env());
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().kind, LoadErrorKind::Unreadable);
}

TEST_F(IdentityLoad, ReportsAMalformedFileWithItsPath)
{
    // Four hex digits are 2 bytes. The reason must contain the path, because load_file puts it in
    // front of parse errors.
    write("key = 1234\n");
    auto const loaded = vrel_identity::unix::load(env());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, LoadErrorKind::BadKey);
    EXPECT_NE(loaded.error().reason.find(file().string()), std::string::npos);
}

} // namespace
