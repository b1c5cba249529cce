// Feeds arbitrary bytes to the UTF-8 decoder and the JSON string writer: GLib's validator must
// agree on what is valid, every repair must be valid, and the JSON must read back as the repair.
#include <base/json_string.h>
#include <base/utf8.h>
#include <base/verify.h>

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace base::utf8;

// The text of a JSON string literal that append_json_string wrote; only its own escapes occur.
std::string unescape(std::string_view literal)
{
    VERIFY(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"');
    literal = literal.substr(1, literal.size() - 2);
    std::string text;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        char const c = literal[i];
        VERIFY(c != '"' && static_cast<unsigned char>(c) >= 0x20);
        if (c != '\\') {
            text += c;
            continue;
        }
        VERIFY(i + 1 < literal.size());
        switch (literal[++i]) {
        case '"':
        case '\\':
            text += literal[i];
            break;
        case 'b':
            text += '\b';
            break;
        case 'f':
            text += '\f';
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        case 'u': {
            VERIFY(i + 4 < literal.size() && literal.substr(i + 1, 2) == "00");
            text += static_cast<char>(std::stoi(std::string(literal.substr(i + 3, 2)), nullptr, 16));
            i += 4;
            break;
        }
        default:
            VERIFY_NOT_REACHED();
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);

    if (!text.empty()) {
        Decoded const first = decode(text);
        VERIFY(first.length >= 1 && first.length <= 4 && first.length <= text.size());
        VERIFY((first.status == Status::Valid)
            == (first.code_point != replacement_character || text.starts_with(replacement_bytes)));
    }
    // GLib refuses NUL where this decoder takes it as a code point; elsewhere they agree.
    bool const has_nul = text.find('\0') != std::string_view::npos;
    bool const glib_valid = g_utf8_validate_len(text.data(), text.size(), nullptr);
    VERIFY(glib_valid == (is_valid(text) && !has_nul));

    std::string const each_byte = make_valid(text);
    std::string const each_sequence = make_valid(text, Replace::EachSequence);
    std::string const for_c = make_valid(text, Replace::EachByte, Nul::Replace);
    VERIFY(is_valid(each_byte) && is_valid(each_sequence));
    VERIFY(g_utf8_validate_len(for_c.data(), for_c.size(), nullptr));
    VERIFY(each_sequence.size() <= each_byte.size());
    VERIFY((each_byte == text) == is_valid(text));

    std::string replaced;
    base::append_json_string(replaced, text);
    VERIFY(is_valid(replaced));
    VERIFY(unescape(replaced) == each_sequence);
    std::string copied;
    base::append_json_string(copied, text, base::IllFormedUtf8::Copy);
    VERIFY(unescape(copied) == text);
    return 0;
}
