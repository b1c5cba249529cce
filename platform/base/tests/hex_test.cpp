/*
 * Tests hex parsing against a table of accepted and refused texts, each parsed as exactly three
 * bytes, and formatting against every byte value, followed by a round trip back.
 */
#include <base/hex.h>

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

struct ParseCase {
    std::string_view name;
    std::string_view text;
    std::optional<std::vector<std::uint8_t>> want; // as three bytes; none when refused
};

// Valid cases therefore hold six digits; the length cases sit one either side of six, empty fails
// because zero is not six, and the NUL case uses an sv literal so the view keeps the bytes after
// it.
ParseCase const kParseCases[] = {
    { "lower case", "00ff7f", std::vector<std::uint8_t> { 0x00, 0xff, 0x7f } },
    { "upper case", "ABCDEF", std::vector<std::uint8_t> { 0xab, 0xcd, 0xef } },
    { "mixed case", "A0bC9f", std::vector<std::uint8_t> { 0xa0, 0xbc, 0x9f } },
    { "too short", "00ff7", std::nullopt },
    { "too long", "00ff7f0", std::nullopt },
    { "empty", "", std::nullopt },
    // The characters just past each digit range, and ones whose low bits look like digits.
    { "g", "00ff7g", std::nullopt },
    { "G", "G0ff7f", std::nullopt },
    { "slash and colon", "/0ff:f", std::nullopt },
    { "at sign and backquote", "@0`0ff", std::nullopt },
    { "space", "00 f7f", std::nullopt },
    { "sign", "+0ff7f", std::nullopt },
    { "NUL", "00\0f7f"sv, std::nullopt },
    { "high bytes", "7f00\xc6\x86", std::nullopt },
};

TEST(Hex, ParsesExactlyTwoDigitsAByte)
{
    for (ParseCase const& c : kParseCases) {
        SCOPED_TRACE(c.name);
        auto const got = base::parse_hex<3>(c.text);
        if (!c.want) {
            EXPECT_FALSE(got.has_value());
            continue;
        }
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(std::vector<std::uint8_t>(got->begin(), got->end()), *c.want);
    }
}

TEST(Hex, FormatsLowerCaseAndRoundTrips)
{
    // No bytes give empty text.
    EXPECT_EQ(base::to_hex({}), "");
    std::vector<std::uint8_t> every_byte(256);
    for (std::size_t i = 0; i < every_byte.size(); ++i)
        every_byte[i] = std::uint8_t(i);
    std::string const text = base::to_hex(every_byte);
    ASSERT_EQ(text.size(), 512u);
    EXPECT_EQ(text.substr(0, 8), "00010203");
    // Offset 320 is 160 bytes in, so the digits there are those of 0xa0 onward.
    EXPECT_EQ(text.substr(8 * 2 * 20, 8), "a0a1a2a3");
    // The last eight digits, from offset 504, are bytes 252 to 255.
    EXPECT_EQ(text.substr(504), "fcfdfeff");
    std::vector<std::uint8_t> back(256);
    // The span overload fills `back` in place; it accepts the text because 512 digits are exactly
    // two for each of 256 bytes.
    ASSERT_TRUE(base::parse_hex(text, back));
    EXPECT_EQ(back, every_byte);
}

} // namespace
