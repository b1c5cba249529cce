/*
 * Tests BlobRef: parse accepts only exactly sixty-four hex digits, in any case, and yields the
 * lower-case form, while blob_ref_of gives the SHA-256 of the bytes in that form.
 */
#include <vrel_doc/blob_ref.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using vrel_doc::BlobRef;

// The same digest in both cases; IsTheSha256OfTheBytes shows it is the one for the three bytes
// "abc".
std::string const kLower = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
std::string const kUpper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";

struct Case {
    std::string_view name;
    std::string text;
    std::optional<std::string> want;
};

TEST(BlobRef, ParsesExactlySixtyFourHexDigits)
{
    // A NUL keeps the length at sixty-four, so only a check of each character can refuse this
    // text.
    std::string with_nul = kLower;
    with_nul[10] = '\0';
    Case const cases[] = {
        { "lower case", kLower, kLower },
        { "upper case folds to lower", kUpper, kLower },
        { "mixed case", "Ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015aD", kLower },
        { "empty", "", std::nullopt },
        { "63 digits", kLower.substr(1), std::nullopt },
        { "65 digits", kLower + "0", std::nullopt },
        { "climbs out", "../x", std::nullopt },
        { "climbs out at full length", "../" + kLower.substr(3), std::nullopt },
        { "slash inside", kLower.substr(0, 2) + "/" + kLower.substr(3), std::nullopt },
        { "non-hex letter", "g" + kLower.substr(1), std::nullopt },
        { "NUL inside", with_nul, std::nullopt },
        { "space at the end", kLower.substr(1) + " ", std::nullopt },
        { "demonstration reference", "vrel-demo://call-grid", std::nullopt },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const ref = BlobRef::parse(c.text);
        // Presence is compared first, so a wrongly accepted or refused text stops the case before
        // want is dereferenced.
        ASSERT_EQ(ref.has_value(), c.want.has_value());
        if (ref) {
            EXPECT_EQ(ref->hex(), *c.want);
        }
    }
}

TEST(BlobRef, IsTheSha256OfTheBytes)
{
    std::string_view const abc = "abc";
    auto const bytes = std::span(reinterpret_cast<std::uint8_t const*>(abc.data()), abc.size());
    EXPECT_EQ(vrel_doc::blob_ref_of(bytes).hex(), kLower);
    // Empty input still yields a full sixty-four-digit reference.
    EXPECT_EQ(
        vrel_doc::blob_ref_of({}).hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

} // namespace
