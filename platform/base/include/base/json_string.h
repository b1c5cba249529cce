// Writing text as a JSON string literal, for every JSON writer of ours that builds its output by
// hand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// What append_json_string does with bytes that are not UTF-8.
enum class IllFormedUtf8 : std::uint8_t {
    // Each maximal ill-formed sequence becomes U+FFFD, so the output is always valid JSON.
    Replace,
    // Copied as they are: the output then holds exactly the bytes of the text, as a writer must
    // whose output is compared byte for byte with another implementation's.
    Copy,
};

// Appends `text` in double quotes, escaped as JSON.stringify escapes: `"` and `\` with a
// backslash; backspace, form feed, LF, CR and tab as \b \f \n \r \t; the other controls below
// U+0020 as \u00XX with lowercase hex digits; everything else ("/", DEL, all of non-ASCII) as is.
void append_json_string(
    std::string& out, std::string_view text, IllFormedUtf8 ill_formed = IllFormedUtf8::Replace);

} // namespace base
