// A scalar as the op set keeps it: sixteen bytes, with short strings and byte strings inline.
//
// A document is mostly text, one element per character, so the value of almost every op is a
// string of one to four bytes. A ScalarValue is a 40-byte variant; this keeps the same values in 16
// and only strings longer than 13 bytes (and unknown values) go to the heap.
#pragma once

#include <automerge/change.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace automerge {

class PackedValue {
public:
    enum class Kind : std::uint8_t {
        Null,
        Bool,
        Int,
        Uint,
        F64,
        String,
        ByteString,
        Counter,
        Timestamp,
        Unknown,
    };

    PackedValue() noexcept { clear(); }
    explicit PackedValue(ScalarValue const& value);
    PackedValue(PackedValue const& other);
    PackedValue(PackedValue&& other) noexcept;
    PackedValue& operator=(PackedValue const& other);
    PackedValue& operator=(PackedValue&& other) noexcept;
    ~PackedValue() { release(); }

    // A string value from its UTF-8 bytes, without a ScalarValue in between.
    [[nodiscard]] static PackedValue string(std::string_view text);

    [[nodiscard]] Kind kind() const noexcept { return static_cast<Kind>(m_kind); }
    [[nodiscard]] ScalarValue unpack() const;

    // Strings and byte strings: their bytes. Unknown values: their raw bytes.
    [[nodiscard]] std::string_view bytes() const noexcept;
    // Int, Uint, Counter and Timestamp: the stored integer; Bool: 0 or 1.
    [[nodiscard]] std::int64_t integer() const noexcept;
    [[nodiscard]] double f64() const noexcept;
    [[nodiscard]] std::uint8_t unknown_type() const noexcept { return m_data[12]; }

    // Equality as ScalarValue's: the same alternative and the same value.
    [[nodiscard]] bool equals(ScalarValue const& value) const;

private:
    static constexpr std::size_t inline_capacity = 13;

    void clear() noexcept
    {
        std::memset(m_data, 0, sizeof m_data);
        m_size = 0;
        m_kind = static_cast<std::uint8_t>(Kind::Null);
        m_heap = false;
    }
    void set_integer(Kind kind, std::int64_t value) noexcept;
    void set_bytes(Kind kind, std::string_view bytes);
    [[nodiscard]] char* heap_pointer() const noexcept;
    void release() noexcept;

    // Inline: up to 13 bytes of string in m_data, m_size long. Heap: the pointer in m_data[0..8],
    // the length in m_data[8..12]. Numbers: their 8 bytes in m_data[0..8].
    char m_data[inline_capacity] {};
    std::uint8_t m_size {};
    std::uint8_t m_kind {};
    bool m_heap {};
};

static_assert(sizeof(PackedValue) == 16);

} // namespace automerge
