// Bytes as hexadecimal text, two digits a byte, and back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace base {

// Two lower-case digits a byte, the high half first.
[[nodiscard]] std::string to_hex(std::span<std::uint8_t const> bytes);

// Reads exactly 2 * out.size() digits, either case, into `out`. False for any other length or a
// character that is not a digit, and `out` is then left in an unspecified state.
[[nodiscard]] bool parse_hex(std::string_view text, std::span<std::uint8_t> out) noexcept;

// Exactly 2 * N digits, either case, as N bytes; none for anything else.
template <std::size_t N>
[[nodiscard]] std::optional<std::array<std::uint8_t, N>> parse_hex(std::string_view text) noexcept
{
    std::array<std::uint8_t, N> bytes {};
    if (!parse_hex(text, bytes))
        return std::nullopt;
    return bytes;
}

} // namespace base
