/*
 * Checks append_json_string against a table of texts and their quoted JSON, under both ways of
 * handling ill-formed UTF-8. It then checks each ASCII byte on its own to confirm that only the
 * controls, the quote and the backslash are escaped.
 */
#include <base/json_string.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using base::append_json_string;
using base::IllFormedUtf8;
using namespace std::string_view_literals;

// One input with its expected JSON under each mode; `want` does not include the "x:" prefix the
// test puts in front of the Replace run.
struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view want; // with IllFormedUtf8::Replace
    std::string_view want_copied; // with IllFormedUtf8::Copy; empty when the same as want
};

// Only the last five cases hold ill-formed bytes, so only they differ by mode. Replace turns a bad
// byte, a cut-off tail or each byte of the surrogate into U+FFFD, while Copy passes those bytes
// through; the escapes next to them apply either way.
Case const kCases[] = {
    { "empty", "", R"("")" },
    { "plain text", "abc", R"("abc")" },
    { "quote and backslash", R"(a"b\c)", R"("a\"b\\c")" },
    { "slash and DEL as they are", "/\x7F", "\"/\x7F\"" },
    { "short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")" },
    { "other controls in lowercase hex", "\0\x01\x0B\x0E\x1A\x1F"sv,
        R"("\u0000\u0001\u000b\u000e\u001a\u001f")" },
    { "space is not a control", " ", R"(" ")" },
    { "non-ASCII as it is", "\xC3\xA9\xE2\x80\xA8\xF0\x9F\x91\x8D",
        "\"\xC3\xA9\xE2\x80\xA8\xF0\x9F\x91\x8D\"" },
    { "an invalid byte", "a\xFFz", "\"a\xEF\xBF\xBDz\"", "\"a\xFFz\"" },
    { "truncated at the end, one U+FFFD", "a\xE2\x82", "\"a\xEF\xBF\xBD\"", "\"a\xE2\x82\"" },
    { "broken off before an escape", "\xF0\x9F\x91\n", "\"\xEF\xBF\xBD\\n\"", "\"\xF0\x9F\x91\\n\"" },
    { "surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "\"\xED\xA0\x80\"" },
    { "bad byte next to escapes", "\xFF\"\n", "\"\xEF\xBF\xBD\\\"\\n\"", "\"\xFF\\\"\\n\"" },
};

TEST(JsonString, EscapesTable)
{
    for (Case const& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starting from "x:" shows that the text is appended rather than overwriting; the Copy run
        // starts empty, so its expectation has no prefix.
        std::string replaced = "x:";
        append_json_string(replaced, c.text);
        EXPECT_EQ(replaced, "x:" + std::string(c.want));
        std::string copied;
        append_json_string(copied, c.text, IllFormedUtf8::Copy);
        EXPECT_EQ(copied, c.want_copied.empty() ? c.want : c.want_copied);
    }
}

// Every byte value alone: only the controls, the quote and the backslash grow.
TEST(JsonString, EscapesExactlyTheControlsQuoteAndBackslash)
{
    // Only 0x00 to 0x7F, because a lone byte from 0x80 up is not UTF-8 and would be handled as
    // ill-formed rather than escaped.
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        std::string out;
        append_json_string(out, std::string(1, static_cast<char>(byte)));
        bool const escaped = byte < 0x20 || byte == '"' || byte == '\\';
        // An unescaped byte gives three bytes, the byte between its two quotes, while any escape
        // is at least two bytes and so makes more than three; out[1] is the first byte after the
        // opening quote.
        EXPECT_EQ(out.size() > 3, escaped) << "byte " << byte;
        EXPECT_EQ(out[1] == '\\', escaped) << "byte " << byte;
    }
}

} // namespace
