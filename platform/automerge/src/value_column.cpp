/*
 * Writes scalar values into two columns and reads them back. Each value's bytes go to a raw
 * column, and a run-length-encoded metadata column holds one ULEB value per entry that packs the
 * byte length above a four-bit type code. ValueEncoder accepts either a ScalarValue or a
 * PackedValue. In both cases it writes the raw bytes first, then measures how many were written to
 * build the metadata value. ValueDecoder takes one metadata entry per call, slices that many raw
 * bytes and turns them into a ScalarValue by type code, so the two columns are consumed in step.
 */
#include "value_column.h"

#include <bit>
#include <cstring>

namespace automerge {

namespace {

enum TypeCode : std::uint8_t {
    Null_ = 0,
    False_ = 1,
    True_ = 2,
    Uint_ = 3,
    Int_ = 4,
    Float_ = 5,
    String_ = 6,
    Bytes_ = 7,
    Counter_ = 8,
    Timestamp_ = 9,
    FirstUnknown_ = 10,
};

// Eight bytes, lowest first, whatever the host byte order; read_float reverses it.
void write_float(ByteWriter& out, double value)
{
    auto const bits = std::bit_cast<std::uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8)
        out.append(static_cast<std::uint8_t>(bits >> shift));
}

// Expects exactly eight bytes; read_value checks the size before calling.
double read_float(Bytes bytes)
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i)
        bits |= std::uint64_t { bytes[i] } << (8 * i);
    return std::bit_cast<double>(bits);
}

// The raw bytes of a value, which the metadata's length field counts.
void write_raw(ByteWriter& out, ScalarValue const& value)
{
    // Null and bool write nothing, because their value lives entirely in the type code, so their
    // length is zero.
    struct Writer {
        ByteWriter& out;
        void operator()(Null) const { }
        void operator()(bool) const { }
        void operator()(std::uint64_t v) const { encode_uleb128(out, v); }
        void operator()(std::int64_t v) const { encode_sleb128(out, v); }
        void operator()(double v) const { write_float(out, v); }
        void operator()(std::string const& v) const
        {
            out.append({ reinterpret_cast<std::uint8_t const*>(v.data()), v.size() });
        }
        void operator()(std::vector<std::uint8_t> const& v) const { out.append(v); }
        void operator()(Counter v) const { encode_sleb128(out, v.value); }
        void operator()(Timestamp v) const { encode_sleb128(out, v.millis); }
        void operator()(UnknownValue const& v) const { out.append(v.bytes); }
    };
    std::visit(Writer { out }, value);
}

// A LEB128 value that must fill its raw bytes exactly.
template <class Decode>
auto read_whole_leb(Bytes bytes, Decode decode) -> decltype(decode(std::declval<ByteReader&>()))
{
    ByteReader in { bytes };
    auto value = decode(in);
    // Bytes left after a complete value mean the metadata length did not match the value.
    if (value && !in.empty())
        return base::unexpected(ErrorCode::BadValueMetadata);
    // Running out of bytes is reported as BadValueMetadata, because the length came from the
    // metadata; other decode errors pass through. Example: a Uint holding the single byte 0x80
    // ends mid-value and fails this way.
    if (!value)
        return base::unexpected(
            value.error() == ErrorCode::Truncated ? ErrorCode::BadValueMetadata : value.error());
    return value;
}

base::Result<ScalarValue, ErrorCode> read_value(std::uint8_t type, Bytes bytes)
{
    auto const sleb = [](ByteReader& in) { return decode_sleb128(in); };
    switch (type) {
    case Null_:
    case False_:
    case True_:
        // These types carry no bytes, so any nonzero length is refused.
        if (!bytes.empty())
            return base::unexpected(ErrorCode::BadValueMetadata);
        return type == Null_ ? ScalarValue { Null {} } : ScalarValue { type == True_ };
    case Uint_:
        return ScalarValue { TRY(read_whole_leb(bytes, [](ByteReader& in) { return decode_uleb128(in); })) };
    case Int_:
        return ScalarValue { TRY(read_whole_leb(bytes, sleb)) };
    case Float_:
        if (bytes.size() != 8)
            return base::unexpected(ErrorCode::BadValueMetadata);
        return ScalarValue { read_float(bytes) };
    // String bytes are copied as given; nothing here checks that they are UTF-8.
    case String_:
        return ScalarValue { std::string(reinterpret_cast<char const*>(bytes.data()), bytes.size()) };
    case Bytes_:
        return ScalarValue { std::vector<std::uint8_t>(bytes.begin(), bytes.end()) };
    case Counter_:
        return ScalarValue { Counter { TRY(read_whole_leb(bytes, sleb)) } };
    case Timestamp_:
        return ScalarValue { Timestamp { TRY(read_whole_leb(bytes, sleb)) } };
    // The decoder passes only the low four bits, so this case covers codes 10 to 15. Those values
    // are kept with their bytes, which write_raw appends back unchanged.
    default:
        return ScalarValue { UnknownValue { type, std::vector<std::uint8_t>(bytes.begin(), bytes.end()) } };
    }
}

} // namespace

std::uint8_t value_type_code(ScalarValue const& value) noexcept
{
    struct Code {
        std::uint8_t operator()(Null) const { return Null_; }
        std::uint8_t operator()(bool v) const { return v ? True_ : False_; }
        std::uint8_t operator()(std::uint64_t) const { return Uint_; }
        std::uint8_t operator()(std::int64_t) const { return Int_; }
        std::uint8_t operator()(double) const { return Float_; }
        std::uint8_t operator()(std::string const&) const { return String_; }
        std::uint8_t operator()(std::vector<std::uint8_t> const&) const { return Bytes_; }
        std::uint8_t operator()(Counter) const { return Counter_; }
        std::uint8_t operator()(Timestamp) const { return Timestamp_; }
        std::uint8_t operator()(UnknownValue const& v) const
        {
            // Masked to four bits so the code never spills into the length in the metadata value:
            // a type_code of 0x1a is written as 0x0a.
            return static_cast<std::uint8_t>(v.type_code & 0x0f);
        }
    };
    return std::visit(Code {}, value);
}

void ValueEncoder::append(ScalarValue const& value)
{
    std::size_t const before = m_raw.size();
    write_raw(m_raw, value);
    std::uint64_t const length = m_raw.size() - before;
    // Example: a Uint of 300 takes two LEB128 bytes, so the metadata value is 2 << 4 | 3 = 35.
    m_metadata.append(length << 4 | value_type_code(value));
}

void ValueEncoder::append(PackedValue const& value)
{
    std::size_t const before = m_raw.size();
    // Starts as Null_, so a Null kind writes no bytes and a metadata value of 0.
    std::uint8_t code = Null_;
    auto const raw = [&](std::string_view bytes) {
        m_raw.append({ reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size() });
    };
    switch (value.kind()) {
    case PackedValue::Kind::Null:
        break;
    case PackedValue::Kind::Bool:
        code = value.integer() != 0 ? True_ : False_;
        break;
    case PackedValue::Kind::Int:
        code = Int_;
        encode_sleb128(m_raw, value.integer());
        break;
    case PackedValue::Kind::Uint:
        code = Uint_;
        // The packed integer is reinterpreted as unsigned, which matches how ValueView::uint_value
        // reads it.
        encode_uleb128(m_raw, static_cast<std::uint64_t>(value.integer()));
        break;
    case PackedValue::Kind::F64:
        code = Float_;
        write_float(m_raw, value.f64());
        break;
    case PackedValue::Kind::String:
        code = String_;
        raw(value.bytes());
        break;
    case PackedValue::Kind::ByteString:
        code = Bytes_;
        raw(value.bytes());
        break;
    case PackedValue::Kind::Counter:
        code = Counter_;
        encode_sleb128(m_raw, value.integer());
        break;
    case PackedValue::Kind::Timestamp:
        code = Timestamp_;
        encode_sleb128(m_raw, value.integer());
        break;
    case PackedValue::Kind::Unknown:
        code = static_cast<std::uint8_t>(value.unknown_type() & 0x0f);
        raw(value.bytes());
        break;
    }
    std::uint64_t const length = m_raw.size() - before;
    m_metadata.append(length << 4 | code);
}

base::Result<ScalarValue, ErrorCode> ValueDecoder::next()
{
    std::optional<std::uint64_t> const metadata = TRY(m_metadata.next());
    // A null in the metadata column itself reads as a null value.
    if (!metadata)
        return ScalarValue { Null {} };
    std::uint64_t const length = *metadata >> 4;
    // Checked before reading, so a length past the end of the raw column fails as BadValueMetadata
    // rather than as a raw-read error.
    if (length > m_raw.remaining())
        return base::unexpected(ErrorCode::BadValueMetadata);
    Bytes const bytes = TRY(m_raw.read_bytes(static_cast<std::size_t>(length)));
    // The low four bits pick the type, and read_value decides whether the bytes suit that type.
    return read_value(static_cast<std::uint8_t>(*metadata & 0x0f), bytes);
}

} // namespace automerge
