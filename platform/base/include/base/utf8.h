// Decoding UTF-8 one code point at a time, and the checks and repairs built on it.
//
// Every reader of outside text (the network, files, the clipboard) goes through this one decoder,
// so they all draw the same line between valid and invalid bytes: no overlong forms, no UTF-16
// surrogates, nothing past U+10FFFF. NUL is a valid code point here; callers that hand text to C
// strings decide for themselves what to do with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base::utf8 {

inline constexpr char32_t replacement_character = 0xFFFD;
// U+FFFD as UTF-8.
inline constexpr std::string_view replacement_bytes = "\xEF\xBF\xBD";

enum class Status : std::uint8_t {
    Valid,
    // A byte that starts no sequence (a stray continuation byte, F8-FF), or a sequence broken off
    // by a byte that does not continue it.
    Invalid,
    // A longer form of a code point that has a shorter one: lead C0 or C1, E0 80-9F, F0 80-8F.
    Overlong,
    // U+D800-U+DFFF, which UTF-8 may not carry: ED A0-BF.
    Surrogate,
    // Past U+10FFFF: F4 90-BF, or a lead F5-F7.
    TooLarge,
    // The text ends inside a sequence that more bytes could still complete.
    Truncated,
};

struct Decoded {
    // U+FFFD unless the status is Valid.
    char32_t code_point { replacement_character };
    // Valid: the sequence's length. Otherwise its maximal subpart, the longest start of a
    // well-formed sequence (at least one byte), which is what one U+FFFD stands for when a
    // decoder replaces broken sequences the way browsers do.
    std::size_t length {};
    Status status { Status::Valid };
    friend bool operator==(Decoded const&, Decoded const&) = default;
};

namespace detail {

[[nodiscard]] constexpr bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

[[nodiscard]] constexpr Decoded broken(std::size_t length, Status status) noexcept
{
    return { replacement_character, length, status };
}

} // namespace detail

// The code point that starts `text`. Empty text is Truncated with length 0.
[[nodiscard]] constexpr Decoded decode(std::string_view text) noexcept
{
    using detail::broken;
    if (text.empty())
        return broken(0, Status::Truncated);
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byte(0);
    if (lead < 0x80)
        return { lead, 1, Status::Valid };
    std::size_t trail = 0;
    char32_t value = 0;
    if (lead < 0xC0)
        return broken(1, Status::Invalid);
    if (lead < 0xC2)
        return broken(1, Status::Overlong);
    if (lead < 0xE0) {
        trail = 1;
        value = lead & 0x1Fu;
    } else if (lead < 0xF0) {
        trail = 2;
        value = lead & 0x0Fu;
    } else if (lead < 0xF5) {
        trail = 3;
        value = lead & 0x07u;
    } else {
        return broken(1, lead < 0xF8 ? Status::TooLarge : Status::Invalid);
    }
    if (text.size() < 2)
        return broken(1, Status::Truncated);
    // Only the second byte's range depends on the lead; that is where the forbidden ranges start.
    unsigned char const second = byte(1);
    if (!detail::is_continuation(second))
        return broken(1, Status::Invalid);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90))
        return broken(1, Status::Overlong);
    if (lead == 0xED && second > 0x9F)
        return broken(1, Status::Surrogate);
    if (lead == 0xF4 && second > 0x8F)
        return broken(1, Status::TooLarge);
    value = (value << 6) | (second & 0x3Fu);
    for (std::size_t i = 2; i <= trail; ++i) {
        if (i >= text.size())
            return broken(i, Status::Truncated);
        if (!detail::is_continuation(byte(i)))
            return broken(i, Status::Invalid);
        value = (value << 6) | (byte(i) & 0x3Fu);
    }
    return { value, trail + 1, Status::Valid };
}

// Whether all of `text` is well-formed UTF-8.
[[nodiscard]] bool is_valid(std::string_view text) noexcept;

// How much of the text one U+FFFD replaces.
enum class Replace : std::uint8_t {
    EachByte, // every byte of a broken sequence: the text renderer's rule, which keeps byte offsets countable
    EachSequence, // each maximal subpart, as browsers and the WHATWG decoder do
};

// Whether NUL is kept or replaced like an invalid byte (for text bound for C strings and Pango,
// which both stop at it).
enum class Nul : std::uint8_t { Keep, Replace };

// `text` with what is not UTF-8 replaced by U+FFFD; valid text comes back unchanged.
[[nodiscard]] std::string make_valid(
    std::string_view text, Replace replace = Replace::EachByte, Nul nul = Nul::Keep);

} // namespace base::utf8
