/*
 * Builds validation and repair on decode: both skip runs of ASCII with ascii_prefix, decode one
 * sequence where a run ends, and either stop at the first failure (is_valid) or swap it for U+FFFD
 * (make_valid).
 */
#include <base/utf8.h>

namespace base::utf8 {

namespace {

// The length of the run of ASCII at the start of `text`, which needs no decoding; most chat text
// is nothing else.
std::size_t ascii_prefix(std::string_view text, Nul nul) noexcept
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto const byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80 || (byte == 0 && nul == Nul::Replace))
            break;
        ++i;
    }
    return i;
}

} // namespace

bool is_valid(std::string_view text) noexcept
{
    std::size_t i = 0;
    while (i < text.size()) {
        // NUL is always kept here, so text holding NUL can still be valid.
        i += ascii_prefix(text.substr(i), Nul::Keep);
        if (i == text.size())
            break;
        Decoded const decoded = decode(text.substr(i));
        if (decoded.status != Status::Valid)
            return false;
        i += decoded.length;
    }
    return true;
}

std::string make_valid(std::string_view text, Replace replace, Nul nul)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t const plain = ascii_prefix(text.substr(i), nul);
        out.append(text, i, plain);
        i += plain;
        if (i == text.size())
            break;
        Decoded const decoded = decode(text.substr(i));
        bool const keep = decoded.status == Status::Valid && (decoded.code_point != 0 || nul == Nul::Keep);
        if (keep) {
            out.append(text, i, decoded.length);
            i += decoded.length;
            continue;
        }
        out += replacement_bytes;
        // Example: "\xE2\x82" decodes as Truncated with length 2, giving two U+FFFD under EachByte
        // and one under EachSequence; a replaced NUL is one byte either way.
        i += replace == Replace::EachSequence ? decoded.length : 1;
    }
    return out;
}

} // namespace base::utf8
