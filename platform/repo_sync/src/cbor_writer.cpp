/*
 * Writer appends each item to m_out as soon as it is called, so a caller writes a container's head
 * with its count and then that many items, or key and value pairs, in order; nothing checks the
 * count. Lengths and integers go through head(), which picks the shortest argument form, while
 * map() always writes the three-byte form.
 */
#include "cbor_writer.h"

#include <bit>

namespace repo_sync::cbor {
namespace {

constexpr std::uint8_t kUnsigned = 0;
constexpr std::uint8_t kBytes = 2;
constexpr std::uint8_t kText = 3;
constexpr std::uint8_t kArray = 4;

} // namespace

void Writer::head(std::uint8_t major, std::uint64_t value)
{
    // The major type fills the top three bits; the low five hold the value itself, or 24 to 27 for
    // a 1, 2, 4 or 8 byte big-endian argument. For example head(kText, 300) writes 0x79, 0x01,
    // 0x2c.
    auto const type = static_cast<std::uint8_t>(major << 5);
    auto const big_endian = [&](int bytes) {
        for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
            m_out.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    if (value < 24) {
        m_out.push_back(static_cast<std::uint8_t>(type | value));
    } else if (value <= 0xff) {
        m_out.push_back(type | 24);
        big_endian(1);
    } else if (value <= 0xffff) {
        m_out.push_back(type | 25);
        big_endian(2);
    } else if (value <= 0xffffffff) {
        m_out.push_back(type | 26);
        big_endian(4);
    } else {
        m_out.push_back(type | 27);
        big_endian(8);
    }
}

void Writer::map(std::uint16_t pairs)
{
    // Three pairs come out as b9 00 03, not as the shortest one-byte a3.
    m_out.push_back(0xb9);
    m_out.push_back(static_cast<std::uint8_t>(pairs >> 8));
    m_out.push_back(static_cast<std::uint8_t>(pairs));
}

void Writer::array(std::uint64_t items) { head(kArray, items); }

void Writer::text(std::string_view text)
{
    head(kText, text.size());
    m_out.insert(m_out.end(), text.begin(), text.end());
}

void Writer::bytes(std::span<std::uint8_t const> bytes)
{
    head(kBytes, bytes.size());
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
}

void Writer::number(std::uint64_t value)
{
    if (value <= 0xffffffff) {
        head(kUnsigned, value);
        return;
    }
    // JavaScript numbers are doubles, and cbor-x reads a 64-bit integer as a BigInt that its
    // callers do not expect.
    m_out.push_back(0xfb);
    // 0xfb heads a CBOR double, whose eight IEEE 754 bytes follow big-endian.
    auto const bits = std::bit_cast<std::uint64_t>(static_cast<double>(value));
    for (int shift = 56; shift >= 0; shift -= 8)
        m_out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

// In CBOR 0xf5 is true, 0xf4 false and 0xf7 undefined, each a single byte.
void Writer::boolean(bool value) { m_out.push_back(value ? 0xf5 : 0xf4); }

void Writer::undefined() { m_out.push_back(0xf7); }

} // namespace repo_sync::cbor
