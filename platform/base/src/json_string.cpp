/*
 * Writes a JSON string by copying runs of bytes that need no change in one append each, and
 * splicing in an escape or U+FFFD where one is needed; `plain` marks where the pending run starts.
 * ASCII is looked up in a table built at compile time, and non-ASCII goes through the shared UTF-8
 * decoder unless bytes are to be copied.
 */
#include <base/json_string.h>
#include <base/utf8.h>

#include <array>

namespace base {

namespace {

// The escape of each byte below 0x80 that needs one; empty for the rest.
constexpr std::array<std::string_view, 128> ascii_escapes = [] {
    std::array<std::string_view, 128> table {};
    constexpr std::string_view controls[] = { "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004",
        "\\u0005", "\\u0006", "\\u0007", "\\b", "\\t", "\\n", "\\u000b", "\\f", "\\r", "\\u000e", "\\u000f",
        "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017", "\\u0018",
        "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f" };
    for (std::size_t c = 0; c < 0x20; ++c)
        table[c] = controls[c];
    table['"'] = "\\\"";
    table['\\'] = "\\\\";
    return table;
}();

} // namespace

void append_json_string(std::string& out, std::string_view text, IllFormedUtf8 ill_formed)
{
    out += '"';
    std::size_t plain = 0; // start of the bytes not yet copied
    std::size_t i = 0;
    while (i < text.size()) {
        auto const byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            std::string_view const escape = ascii_escapes[byte];
            if (escape.empty()) {
                ++i;
                continue;
            }
            out.append(text, plain, i - plain);
            out += escape;
            plain = ++i;
            continue;
        }
        if (ill_formed == IllFormedUtf8::Copy) {
            ++i;
            continue;
        }
        utf8::Decoded const decoded = utf8::decode(text.substr(i));
        if (decoded.status != utf8::Status::Valid) {
            out.append(text, plain, i - plain);
            out += utf8::replacement_bytes;
            plain = i + decoded.length;
        }
        // A valid sequence is skipped whole and stays in the pending run; example: "\xE2\x82" at
        // the end decodes as Truncated with length 2 and becomes one U+FFFD.
        i += decoded.length;
    }
    out.append(text, plain, text.size() - plain);
    out += '"';
}

} // namespace base
