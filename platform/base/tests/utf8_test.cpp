/*
 * Tests decode, is_valid and make_valid from base::utf8. It uses a table of single sequences with
 * the code point, length and status decode must report, and a pass over every value up to
 * U+10FFFF. A random pass over boundary bytes follows, then tables for repairing text with U+FFFD
 * per byte or per sequence, and optional replacement of NUL. The local encode is the independent
 * reference the decoder is held to.
 */
#include <base/utf8.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace {

using base::utf8::decode;
using base::utf8::Decoded;
using base::utf8::is_valid;
using base::utf8::make_valid;
using base::utf8::Nul;
using base::utf8::Replace;
using base::utf8::Status;
using namespace std::string_view_literals;

// The code point decode reports for every status other than Valid, in every case below.
constexpr char32_t fffd = base::utf8::replacement_character;

// The shortest UTF-8 form of any value up to 21 bits, surrogates included, written independently
// of the decoder under test.
std::string encode(char32_t c)
{
    std::string out;
    auto const put = [&](unsigned value) { out += static_cast<char>(value); };
    // The branches split where each longer form starts: below 0x80 one byte, below 0x800 two,
    // below 0x10000 three, else four. Surrogates are not rejected, so the exhaustive test can
    // encode them.
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        // For U+00E9, 0xC0 | (0xE9 >> 6) is 0xC3 and 0x80 | (0xE9 & 0x3F) is 0xA9, the bytes C3 A9
        // the tables use.
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        // For the values the tests pass, at most 0x10FFFF, c >> 18 is at most 4, so the lead byte
        // stays within F0 to F4.
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
    return out;
}

struct DecodeCase {
    std::string_view name;
    std::string_view bytes;
    Decoded want;
};

// Length counts what decode consumes. Overlong, surrogate, too-large and stray bytes consume one
// byte, a broken or cut-off sequence consumes its lead and valid continuations, and only empty
// input gives 0. C0 and C1 are Overlong even alone, and E0 or F0 with too small a second byte is
// Overlong before the sequence is complete.
DecodeCase const kDecodeCases[] = {
    { "NUL", "\0"sv, { 0, 1, Status::Valid } },
    { "U+007F", "\x7F", { 0x7F, 1, Status::Valid } },
    { "U+0080", "\xC2\x80", { 0x80, 2, Status::Valid } },
    { "U+07FF", "\xDF\xBF", { 0x7FF, 2, Status::Valid } },
    { "U+0800", "\xE0\xA0\x80", { 0x800, 3, Status::Valid } },
    { "U+D7FF, below the surrogates", "\xED\x9F\xBF", { 0xD7FF, 3, Status::Valid } },
    { "U+E000, above the surrogates", "\xEE\x80\x80", { 0xE000, 3, Status::Valid } },
    { "U+FFFF", "\xEF\xBF\xBF", { 0xFFFF, 3, Status::Valid } },
    { "U+10000", "\xF0\x90\x80\x80", { 0x10000, 4, Status::Valid } },
    { "U+10FFFF", "\xF4\x8F\xBF\xBF", { 0x10FFFF, 4, Status::Valid } },
    { "only the first code point", "\xC3\xA9\xFF", { 0xE9, 2, Status::Valid } },

    { "overlong NUL", "\xC0\x80", { fffd, 1, Status::Overlong } },
    { "overlong U+007F", "\xC1\xBF", { fffd, 1, Status::Overlong } },
    { "overlong lead alone", "\xC0", { fffd, 1, Status::Overlong } },
    { "overlong three bytes", "\xE0\x80\x80", { fffd, 1, Status::Overlong } },
    { "overlong U+07FF in three bytes", "\xE0\x9F\xBF", { fffd, 1, Status::Overlong } },
    { "overlong four bytes", "\xF0\x80\x80\x80", { fffd, 1, Status::Overlong } },
    { "overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", { fffd, 1, Status::Overlong } },
    { "overlong cut short", "\xE0\x80", { fffd, 1, Status::Overlong } },

    { "surrogate U+D800", "\xED\xA0\x80", { fffd, 1, Status::Surrogate } },
    { "surrogate U+DFFF", "\xED\xBF\xBF", { fffd, 1, Status::Surrogate } },

    { "U+110000", "\xF4\x90\x80\x80", { fffd, 1, Status::TooLarge } },
    { "lead F5", "\xF5\x80\x80\x80", { fffd, 1, Status::TooLarge } },
    { "lead F7", "\xF7\xBF\xBF\xBF", { fffd, 1, Status::TooLarge } },

    { "stray continuation 80", "\x80", { fffd, 1, Status::Invalid } },
    { "stray continuation BF", "\xBF\x80", { fffd, 1, Status::Invalid } },
    { "five-byte lead F8", "\xF8\x88\x80\x80\x80", { fffd, 1, Status::Invalid } },
    { "byte FF", "\xFF", { fffd, 1, Status::Invalid } },
    { "two bytes broken off", "\xC3z", { fffd, 1, Status::Invalid } },
    { "three bytes broken off after two", "\xE2\x82z", { fffd, 2, Status::Invalid } },
    { "four bytes broken off after three", "\xF0\x9F\x91z", { fffd, 3, Status::Invalid } },
    { "a new lead where a continuation belongs", "\xE2\xC3\xA9", { fffd, 1, Status::Invalid } },

    { "empty", "", { fffd, 0, Status::Truncated } },
    { "two-byte lead at the end", "\xC3", { fffd, 1, Status::Truncated } },
    { "three-byte lead at the end", "\xE2", { fffd, 1, Status::Truncated } },
    { "three bytes, two present", "\xE2\x82", { fffd, 2, Status::Truncated } },
    { "four bytes, three present", "\xF0\x9F\x91", { fffd, 3, Status::Truncated } },
};

TEST(Utf8, DecodesTable)
{
    for (DecodeCase const& c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        Decoded const got = decode(c.bytes);
        EXPECT_EQ(got.code_point, c.want.code_point);
        EXPECT_EQ(got.length, c.want.length);
        EXPECT_EQ(got.status, c.want.status);
        // Each case is one code point at most, so the whole is valid when that one is all of it;
        // ASCII in front changes nothing.
        bool const whole = c.want.status == Status::Valid && c.want.length == c.bytes.size();
        // Empty input is skipped here because decode calls it Truncated while is_valid accepts the
        // empty string, which is checked after the loop.
        if (!c.bytes.empty()) {
            EXPECT_EQ(is_valid(c.bytes), whole);
            EXPECT_EQ(is_valid("plain ascii " + std::string(c.bytes)), whole);
        }
    }
    EXPECT_TRUE(is_valid(""));
}

TEST(Utf8, DecodesEveryScalarValueAndRefusesEverySurrogate)
{
    // Runs all 0x110000 values. Because encode writes only the shortest form, each non-surrogate
    // must decode whole and each surrogate must be refused at its first byte.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        std::string const bytes = encode(c);
        Decoded const got = decode(bytes);
        bool const surrogate = c >= 0xD800 && c <= 0xDFFF;
        Decoded const want
            = surrogate ? Decoded { fffd, 1, Status::Surrogate } : Decoded { c, bytes.size(), Status::Valid };
        // Stops at the first mismatch, so that a broken decoder reports one value rather than a
        // failure for every value after it.
        if (got != want) {
            ADD_FAILURE() << "U+" << std::hex << unsigned(c);
            break;
        }
    }
}

// Random bytes from an alphabet of every lead and boundary byte: whatever decode reads, it reads
// the way the encoder writes.
TEST(Utf8, DecodingAgreesWithEncodingOnAnyBytes)
{
    constexpr unsigned char alphabet[] = { 0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
        0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xF8, 0xFF };
    // The fixed seed draws the same 20000 inputs on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        // Lengths 1 to 5 reach one byte past the longest sequence, so decode has to stop within
        // the first four.
        std::string bytes(1 + random() % 5, '\0');
        for (char& b : bytes)
            b = static_cast<char>(alphabet[random() % sizeof alphabet]);
        SCOPED_TRACE(testing::PrintToString(bytes));
        Decoded const got = decode(bytes);
        ASSERT_GE(got.length, 1u);
        ASSERT_LE(got.length, std::min<std::size_t>(4, bytes.size()));
        // A Valid result must encode back to exactly the bytes it consumed; since encode writes
        // only shortest forms, an overlong or a surrogate can never pass as valid.
        if (got.status == Status::Valid)
            ASSERT_EQ(encode(got.code_point), bytes.substr(0, got.length));
        else
            ASSERT_EQ(got.code_point, fffd);
        // Either repair must give valid UTF-8 and leave the input unchanged exactly when it was
        // already valid. One U+FFFD per broken sequence is never longer than one per byte.
        std::string const each_byte = make_valid(bytes);
        std::string const each_sequence = make_valid(bytes, Replace::EachSequence);
        ASSERT_TRUE(is_valid(each_byte));
        ASSERT_TRUE(is_valid(each_sequence));
        ASSERT_EQ(is_valid(bytes), each_byte == bytes);
        ASSERT_LE(each_sequence.size(), each_byte.size());
    }
}

// The expected repair of one text under each Replace mode; the two differ only where decode
// consumes more than one byte before failing.
struct RepairCase {
    std::string_view name;
    std::string_view text;
    std::string_view each_byte;
    std::string_view each_sequence;
};

// Overlong, surrogate and too-large sequences give one U+FFFD per byte in both modes. decode
// refuses them at the first byte, and each continuation byte that follows is then a stray one.
RepairCase const kRepairCases[] = {
    { "valid text is kept", "h\xC3\xA9llo \xF0\x9F\x91\x8D", "h\xC3\xA9llo \xF0\x9F\x91\x8D",
        "h\xC3\xA9llo \xF0\x9F\x91\x8D" },
    { "empty", "", "", "" },
    { "NUL is a code point", "a\0b"sv, "a\0b"sv, "a\0b"sv },
    { "an invalid byte", "a\xFFz", "a\xEF\xBF\xBDz", "a\xEF\xBF\xBDz" },
    { "stray continuation bytes", "\x80\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD" },
    { "truncated at the end", "a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD", "a\xEF\xBF\xBD" },
    { "broken off before ASCII", "\xF0\x9F\x91z", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz", "\xEF\xBF\xBDz" },
    { "overlong", "\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
        "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
    { "surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
        "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
    { "past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
        "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
    { "valid after invalid", "\xFF\xC3\xA9", "\xEF\xBF\xBD\xC3\xA9", "\xEF\xBF\xBD\xC3\xA9" },
};

TEST(Utf8, RepairsTable)
{
    for (RepairCase const& c : kRepairCases) {
        SCOPED_TRACE(c.name);
        // With no mode given, make_valid replaces each byte, which is what each_byte expects.
        EXPECT_EQ(make_valid(c.text), c.each_byte);
        EXPECT_EQ(make_valid(c.text, Replace::EachSequence), c.each_sequence);
    }
}

TEST(Utf8, NulIsReplacedOnlyWhenAsked)
{
    // With Nul::Replace, a NUL becomes U+FFFD just as an ill-formed byte does. The literal is
    // split so that \xBD and the b after it are not read as one hex escape.
    EXPECT_EQ(make_valid("a\0b\xFF"sv, Replace::EachByte, Nul::Replace),
        "a\xEF\xBF\xBD"
        "b\xEF\xBF\xBD");
    // Each NUL is a sequence of its own, so EachSequence still gives two replacements for two
    // NULs.
    EXPECT_EQ(make_valid("\0\0"sv, Replace::EachSequence, Nul::Replace), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // Without Nul::Replace the NUL is kept. The sv suffix keeps the NUL inside the view, where a
    // plain literal would end at it.
    EXPECT_EQ(make_valid("\0"sv), "\0"sv);
    EXPECT_TRUE(is_valid("a\0b"sv));
}

} // namespace
