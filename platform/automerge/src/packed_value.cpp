/*
 * Converts scalars into and out of the sixteen-byte packed form and owns its heap block.
 * Construction goes through set_integer for numbers and set_bytes for strings, byte strings and
 * unknown values; set_bytes frees any earlier block before choosing inline or heap storage. A copy
 * duplicates a heap block, while a move takes the bytes as they are and clears the source, so the
 * source does not free what it gave away. unpack and equals read the same fields back according to
 * the kind.
 */
#include "packed_value.h"

#include <bit>

namespace automerge {

namespace {

// Lets byte strings and unknown values reach set_bytes as strings do.
std::string_view view_of(std::vector<std::uint8_t> const& bytes)
{
    return { reinterpret_cast<char const*>(bytes.data()), bytes.size() };
}

} // namespace

PackedValue::PackedValue(ScalarValue const& value)
{
    // Clearing first gives Null a zero payload and m_heap false, so Null needs no work and the
    // release in set_bytes frees nothing.
    clear();
    struct Packer {
        PackedValue& out;
        void operator()(Null) const { }
        void operator()(bool v) const { out.set_integer(Kind::Bool, v ? 1 : 0); }
        void operator()(std::int64_t v) const { out.set_integer(Kind::Int, v); }
        // Kept as its bit pattern and cast back by unpack, so 2^64-1 is stored as -1 and returns
        // unchanged.
        void operator()(std::uint64_t v) const { out.set_integer(Kind::Uint, static_cast<std::int64_t>(v)); }
        // The bit pattern survives a round trip, so -0.0 stays distinct from 0.0 when unpacked.
        void operator()(double v) const { out.set_integer(Kind::F64, std::bit_cast<std::int64_t>(v)); }
        void operator()(std::string const& v) const { out.set_bytes(Kind::String, v); }
        void operator()(std::vector<std::uint8_t> const& v) const
        {
            out.set_bytes(Kind::ByteString, view_of(v));
        }
        void operator()(Counter v) const { out.set_integer(Kind::Counter, v.value); }
        void operator()(Timestamp v) const { out.set_integer(Kind::Timestamp, v.millis); }
        void operator()(UnknownValue const& v) const
        {
            out.set_bytes(Kind::Unknown, view_of(v.bytes));
            // Written after set_bytes, which clears the value and always puts Unknown on the heap,
            // so byte 12 lies past the pointer and the four-byte length.
            out.m_data[12] = static_cast<char>(v.type_code);
        }
    };
    std::visit(Packer { *this }, value);
}

PackedValue PackedValue::string(std::string_view text)
{
    PackedValue value;
    value.set_bytes(Kind::String, text);
    return value;
}

PackedValue::PackedValue(PackedValue const& other)
{
    // The assignment frees whatever this value holds, so it must first hold nothing.
    clear();
    *this = other;
}

PackedValue::PackedValue(PackedValue&& other) noexcept
{
    // A bitwise copy hands over the heap pointer; clearing the source leaves it Null with m_heap
    // false so its destructor frees nothing.
    std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    other.clear();
}

PackedValue& PackedValue::operator=(PackedValue const& other)
{
    if (this == &other)
        return *this;
    // Without a heap block every byte is the value itself, so a bitwise copy is enough once any
    // block of this one is freed.
    if (!other.m_heap) {
        release();
        std::memcpy(static_cast<void*>(this), &other, sizeof *this);
        return *this;
    }
    std::uint8_t const unknown = other.unknown_type();
    // Building the duplicate apart and moving it in leaves this value as it was if the allocation
    // throws.
    PackedValue copy;
    copy.set_bytes(other.kind(), other.bytes());
    // set_bytes cleared byte 12, so the type code is put back; for strings and byte strings it is
    // zero either way.
    copy.m_data[12] = static_cast<char>(unknown);
    return *this = std::move(copy);
}

PackedValue& PackedValue::operator=(PackedValue&& other) noexcept
{
    if (this == &other)
        return *this;
    release();
    std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    other.clear();
    return *this;
}

void PackedValue::set_integer(Kind kind, std::int64_t value) noexcept
{
    // Does not free a heap block, so it is only called on a freshly cleared value.
    std::memcpy(m_data, &value, sizeof value);
    m_kind = static_cast<std::uint8_t>(kind);
}

void PackedValue::set_bytes(Kind kind, std::string_view bytes)
{
    release();
    m_kind = static_cast<std::uint8_t>(kind);
    // Unknown values keep their type code in the last byte, so only the heap form holds them.
    if (bytes.size() <= inline_capacity && kind != Kind::Unknown) {
        if (!bytes.empty())
            std::memcpy(m_data, bytes.data(), bytes.size());
        m_size = static_cast<std::uint8_t>(bytes.size());
        return;
    }
    // An empty unknown value still gets a one-byte block rather than a zero-sized one.
    char* heap = new char[bytes.size() == 0 ? 1 : bytes.size()];
    if (!bytes.empty())
        std::memcpy(heap, bytes.data(), bytes.size());
    auto const size = static_cast<std::uint32_t>(bytes.size());
    // A 20-byte string, for example, has its pointer in m_data[0..8] and 20 in m_data[8..12],
    // leaving byte 12 free.
    std::memcpy(m_data, &heap, sizeof heap);
    std::memcpy(m_data + 8, &size, sizeof size);
    m_heap = true;
}

char* PackedValue::heap_pointer() const noexcept
{
    char* heap = nullptr;
    std::memcpy(&heap, m_data, sizeof heap);
    return heap;
}

void PackedValue::release() noexcept
{
    if (m_heap)
        delete[] heap_pointer();
    // Back to Null with m_heap false, so a second release or the destructor frees nothing.
    clear();
}

std::string_view PackedValue::bytes() const noexcept
{
    // An inline view points into m_data itself and holds only while this value is unchanged.
    if (!m_heap)
        return { m_data, m_size };
    std::uint32_t size = 0;
    std::memcpy(&size, m_data + 8, sizeof size);
    return { heap_pointer(), size };
}

std::int64_t PackedValue::integer() const noexcept
{
    std::int64_t value = 0;
    std::memcpy(&value, m_data, sizeof value);
    return value;
}

double PackedValue::f64() const noexcept { return std::bit_cast<double>(integer()); }

ScalarValue PackedValue::unpack() const
{
    auto const raw = [this] {
        std::string_view const b = bytes();
        return std::vector<std::uint8_t>(b.begin(), b.end());
    };
    switch (kind()) {
    case Kind::Null:
        return Null {};
    case Kind::Bool:
        return integer() != 0;
    case Kind::Int:
        return integer();
    case Kind::Uint:
        return static_cast<std::uint64_t>(integer());
    case Kind::F64:
        return f64();
    case Kind::String:
        return std::string(bytes());
    case Kind::ByteString:
        return raw();
    case Kind::Counter:
        return Counter { integer() };
    case Kind::Timestamp:
        return Timestamp { integer() };
    case Kind::Unknown:
        return UnknownValue { unknown_type(), raw() };
    }
    // Reached only when m_kind holds a number outside the enum.
    return Null {};
}

bool PackedValue::equals(ScalarValue const& value) const
{
    switch (kind()) {
    case Kind::String:
        if (auto const* s = std::get_if<std::string>(&value))
            return bytes() == *s;
        return false;
    case Kind::F64:
        // As double's ==: 0.0 equals -0.0 and NaN equals nothing.
        if (auto const* f = std::get_if<double>(&value))
            return f64() == *f;
        return false;
    default:
        // Every other kind unpacks and uses ScalarValue's ==.
        return unpack() == value;
    }
}

} // namespace automerge
