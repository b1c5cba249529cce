// Appends CBOR data items to a byte buffer, in the forms automerge-repo's JavaScript encoder
// (cbor-x) writes them, so a frame of ours is byte for byte the frame it would send.
//
// That means maps always with a 16-bit count (0xb9), which cbor-x reserves before it knows how many
// keys an object has, shortest forms elsewhere, and numbers above 32 bits as doubles.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace repo_sync::cbor {

class Writer {
public:
    void map(std::uint16_t pairs);
    void array(std::uint64_t items);
    void text(std::string_view text);
    void bytes(std::span<std::uint8_t const> bytes);
    // Up to 2^32 - 1 as an integer; above that as a double, exact up to 2^53.
    void number(std::uint64_t value);
    void boolean(bool value);
    void undefined();

    [[nodiscard]] std::vector<std::uint8_t> take() && { return std::move(m_out); }

private:
    void head(std::uint8_t major, std::uint64_t value);

    std::vector<std::uint8_t> m_out;
};

} // namespace repo_sync::cbor
