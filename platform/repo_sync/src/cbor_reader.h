// A pull reader of CBOR data items over a byte buffer, one item head at a time, on libcbor's
// streaming decoder.
//
// It builds no tree: containers come back as their head (with the item count) and the caller reads
// or skips what follows, so a hostile frame costs no more memory than its own bytes. Definite
// strings come back whole as views into the buffer. Indefinite-length strings are refused; the
// JavaScript encoder never writes them.
#pragma once

#include <base/result.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace repo_sync::cbor {

enum class Kind : unsigned char {
    Unsigned, // number
    Negative, // -1 - number
    Bytes, // bytes
    Text, // bytes, not yet checked to be UTF-8
    Array, // number items, or indefinite
    Map, // number pairs, or indefinite
    Tag, // number; the tagged item follows
    Float, // real (half, single and double alike)
    Bool, // flag
    Null,
    Undefined,
    Break, // the end of an indefinite array or map
};

struct Item {
    Kind kind {};
    std::uint64_t number {};
    double real {};
    bool flag {};
    bool indefinite {};
    std::span<std::uint8_t const> bytes;

    [[nodiscard]] std::string_view text() const
    {
        return { reinterpret_cast<char const*>(bytes.data()), bytes.size() };
    }
};

[[nodiscard]] std::string_view kind_name(Kind kind);

class Reader {
public:
    explicit Reader(std::span<std::uint8_t const> bytes, std::size_t position = 0)
        : m_bytes(bytes)
        , m_position(position)
    {
    }

    // The next item head. Errors name the byte offset: truncated input, malformed or unsupported
    // encodings (reserved values, indefinite strings).
    [[nodiscard]] base::Result<Item> next();

    // Passes over one whole data item (containers and tags with everything in them), refusing
    // nesting deeper than max_depth. Work is bounded by the bytes passed over.
    [[nodiscard]] base::Result<void> skip(std::size_t max_depth);

    [[nodiscard]] std::size_t position() const { return m_position; }
    [[nodiscard]] std::size_t remaining() const { return m_bytes.size() - m_position; }
    [[nodiscard]] bool at_end() const { return m_position == m_bytes.size(); }

private:
    std::span<std::uint8_t const> m_bytes;
    std::size_t m_position { 0 };
};

} // namespace repo_sync::cbor
