/*
 * Converts between bytes and hex text: to_hex writes each byte as two lower-case digits, and
 * parse_hex checks the length before reading digit pairs, in either case, through digit_value.
 */
#include <base/hex.h>

namespace base {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Values 0-15; any other character, signs and spaces included, gives none.
std::optional<std::uint8_t> digit_value(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return std::uint8_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return std::uint8_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return std::uint8_t(c - 'A' + 10);
    return std::nullopt;
}

} // namespace

std::string to_hex(std::span<std::uint8_t const> bytes)
{
    std::string text;
    text.reserve(2 * bytes.size());
    for (std::uint8_t const byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xf];
    }
    return text;
}

bool parse_hex(std::string_view text, std::span<std::uint8_t> out) noexcept
{
    if (text.size() != 2 * out.size())
        return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto const high = digit_value(text[2 * i]);
        auto const low = digit_value(text[2 * i + 1]);
        if (!high || !low)
            return false;
        // Example: "A0" gives 10 << 4 | 0 = 0xa0; bytes already written stay written if a later
        // pair fails.
        out[i] = std::uint8_t(*high << 4 | *low);
    }
    return true;
}

} // namespace base
