/*
 * Table-driven tests of parse_identity. Each case gives the input text and either the expected
 * RuntimeIdentity or the expected error kind. The loop checks that success matches, then compares
 * the values or the error kind, and requires a non-empty reason on every failure. A second test
 * checks that an error reason names the line it comes from, counted from 1.
 */
#include <vrel_identity/identity.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using vrel_identity::Key;
using vrel_identity::LoadErrorKind;
using vrel_identity::RuntimeIdentity;

// 64 hex digits, that is 32 bytes. The cases expect them to parse to counting_key().
std::string const kHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// Byte i holds i, from 0 to 31.
Key counting_key()
{
    Key key {};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = std::uint8_t(i);
    return key;
}

struct Case {
    std::string_view name;
    std::string text;
    std::optional<RuntimeIdentity> want;
    // Checked only when want is empty.
    LoadErrorKind error {};
};

TEST(IdentityFile, ParsesTable)
{
    // The same digits in upper case, to show that hex parsing ignores case.
    std::string upper = kHex;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // The NUL case passes an explicit length of 17 so the std::string keeps its embedded zero
    // instead of ending there. The 31-byte key drops the first two digits, and the non-hex case
    // swaps one digit for 'g' while keeping the length at 64.
    Case const cases[] = {
        { "name and key", "name = Jane Doe\nkey = " + kHex + "\n",
            RuntimeIdentity { "Jane Doe", counting_key() } },
        { "key first, no spaces, CRLF", "key=" + kHex + "\r\nname=Jane\r\n",
            RuntimeIdentity { "Jane", counting_key() } },
        { "comments, blank lines, tabs", "# me\n\n\tname\t=\t Élodie \t\n  # key below\nkey = " + kHex,
            RuntimeIdentity { "Élodie", counting_key() } },
        { "upper-case key", "key = " + upper, RuntimeIdentity { "", counting_key() } },
        { "no name", "key = " + kHex, RuntimeIdentity { "", counting_key() } },
        { "empty name", "name =\nkey = " + kHex, RuntimeIdentity { "", counting_key() } },
        { "an equals sign inside the name", "name = a=b\nkey = " + kHex,
            RuntimeIdentity { "a=b", counting_key() } },
        { "empty file", "", std::nullopt, LoadErrorKind::Malformed },
        { "no key", "name = Jane\n", std::nullopt, LoadErrorKind::Malformed },
        { "line without equals", "Jane Doe\nkey = " + kHex, std::nullopt, LoadErrorKind::Malformed },
        { "unknown field", "nmae = Jane\nkey = " + kHex, std::nullopt, LoadErrorKind::Malformed },
        { "key twice", "key = " + kHex + "\nkey = " + kHex, std::nullopt, LoadErrorKind::Malformed },
        { "name twice", "name = a\nname = b\nkey = " + kHex, std::nullopt, LoadErrorKind::Malformed },
        { "not UTF-8", "name = \xff\nkey = " + kHex, std::nullopt, LoadErrorKind::Malformed },
        { "NUL in the name", std::string("name = a\0b\nkey = ", 17) + kHex, std::nullopt,
            LoadErrorKind::Malformed },
        { "JSON is not this format", R"({"name":"Jane","key":")" + kHex + "\"}", std::nullopt,
            LoadErrorKind::Malformed },
        { "key of 31 bytes", "key = " + kHex.substr(2), std::nullopt, LoadErrorKind::BadKey },
        { "key of 33 bytes", "key = " + kHex + "00", std::nullopt, LoadErrorKind::BadKey },
        { "key with a non-hex digit", "key = " + kHex.substr(1) + "g", std::nullopt, LoadErrorKind::BadKey },
        { "key with a space inside", "key = " + kHex.substr(0, 32) + " " + kHex.substr(32), std::nullopt,
            LoadErrorKind::BadKey },
        { "empty key", "key =", std::nullopt, LoadErrorKind::BadKey },
        { "too large", "# " + std::string(64 * 1024, 'x') + "\nkey = " + kHex, std::nullopt,
            LoadErrorKind::Unreadable },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const got = vrel_identity::parse_identity(c.text);
        // ASSERT leaves the test as soon as success differs, so *c.want below is never read from
        // an empty optional.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.want);
        } else {
            EXPECT_EQ(got.error().kind, c.error);
            EXPECT_FALSE(got.error().reason.empty());
        }
    }
}

TEST(IdentityFile, NamesTheLineAtFault)
{
    auto const got = vrel_identity::parse_identity("# me\nname = Jane\ncolour = blue\nkey = " + kHex);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().reason, "line 3: unknown field `colour`");
}

} // namespace
