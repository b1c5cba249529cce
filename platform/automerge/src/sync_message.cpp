// The byte form of sync messages and of the sync state kept between connections.
#include <automerge/leb128.h>
#include <automerge/sync.h>

#include <algorithm>
#include <string>

namespace automerge {

namespace {

// Capability flags travel as a list of bytes. A byte with the high bit set is a bit field, and any
// other byte is matched whole, as flag_v2 is.
constexpr std::uint8_t flag_v2 = 0x02;
constexpr std::uint8_t flag_bit_field = 0x80;
constexpr std::uint8_t bit_sync_reset = 0x01;
constexpr std::uint8_t bit_read_only = 0x02;
constexpr std::uint8_t bit_sync_reset_supported = 0x04;

// First byte of an encoded SyncState; SyncState::decode refuses any other.
constexpr std::uint8_t sync_state_type = 0x43;

// Peers send one entry; the format allows more, but no peer has a use for many.
constexpr std::size_t max_have_entries = 64;

// Writes a ULEB128 count and then the raw bytes of each hash with no separators, so the reader
// needs the fixed hash size to split them.
void encode_hashes(ByteWriter& out, std::span<ChangeHash const> hashes)
{
    encode_uleb128(out, hashes.size());
    for (ChangeHash const& hash : hashes)
        out.append(hash.bytes);
}

// A ULEB128 length followed by the bytes, as read_length_prefixed reads them back.
void encode_bytes(ByteWriter& out, std::span<std::uint8_t const> bytes)
{
    encode_uleb128(out, bytes.size());
    out.append(bytes);
}

// A count of items that each take at least `min_size` bytes, checked against what is left so
// that a forged count fails here rather than in an allocation.
base::Result<std::size_t, CodecError> read_count(ByteReader& in, std::size_t min_size, char const* what)
{
    auto count = decode_uleb128(in);
    if (!count)
        return base::unexpected(CodecError(count.error(), what));
    // The remaining bytes are divided rather than the count multiplied, so nothing can overflow.
    // With 5 bytes left and min_size 2, a count of 3 fails because 3 > 5 / 2 = 2.
    if (*count > in.remaining() / min_size)
        return base::unexpected(CodecError(ErrorCode::Truncated, what));
    return static_cast<std::size_t>(*count);
}

base::Result<std::vector<ChangeHash>, CodecError> read_hashes(ByteReader& in, char const* what)
{
    auto count = read_count(in, sizeof(ChangeHash::bytes), what);
    if (!count)
        return base::unexpected(std::move(count).error());
    // read_count has already checked that the count times the hash size fits in what is left. Each
    // read_bytes below therefore has the bytes it needs, and value() is taken without a check.
    std::vector<ChangeHash> hashes(*count);
    for (ChangeHash& hash : hashes) {
        Bytes const bytes = in.read_bytes(hash.bytes.size()).value();
        std::copy(bytes.begin(), bytes.end(), hash.bytes.begin());
    }
    return hashes;
}

base::Result<Bytes, CodecError> read_length_prefixed(ByteReader& in, char const* what)
{
    auto length = decode_uleb128(in);
    if (!length)
        return base::unexpected(CodecError(length.error(), what));
    // This is checked before the cast, so a length larger than size_t can hold is never narrowed
    // into a smaller value that would pass.
    if (*length > in.remaining())
        return base::unexpected(CodecError(ErrorCode::Truncated, what));
    return in.read_bytes(static_cast<std::size_t>(*length)).value();
}

base::Result<SyncHave, CodecError> read_have(ByteReader& in)
{
    // Each have entry is its last_sync hashes followed by a length-prefixed bloom filter, the
    // order SyncMessage::encode writes them. Any error from decoding the bloom filter is returned
    // unchanged.
    auto last_sync = read_hashes(in, "have last sync");
    if (!last_sync)
        return base::unexpected(std::move(last_sync).error());
    auto bloom_bytes = read_length_prefixed(in, "have bloom filter");
    if (!bloom_bytes)
        return base::unexpected(std::move(bloom_bytes).error());
    auto bloom = BloomFilter::decode(*bloom_bytes);
    if (!bloom)
        return base::unexpected(std::move(bloom).error());
    return SyncHave { std::move(last_sync).value(), std::move(bloom).value() };
}

} // namespace

// Example: message_v2 and read_only give { 0x02, 0x82 }. The bit-field byte is always written, as
// 0x80 alone when no bit is set, so the list is never empty.
std::vector<std::uint8_t> encode_capabilities(SyncCapabilities capabilities)
{
    std::vector<std::uint8_t> flags;
    if (capabilities.message_v2)
        flags.push_back(flag_v2);
    std::uint8_t bits = flag_bit_field;
    if (capabilities.sync_reset)
        bits |= bit_sync_reset;
    if (capabilities.read_only)
        bits |= bit_read_only;
    if (capabilities.sync_reset_supported)
        bits |= bit_sync_reset_supported;
    flags.push_back(bits);
    return flags;
}

SyncCapabilities decode_capabilities(std::span<std::uint8_t const> flags)
{
    SyncCapabilities capabilities;
    // Bit-field bytes are OR-ed together, so a bit set in any of them counts. Bytes without the
    // high bit other than flag_v2 are skipped without error.
    for (std::uint8_t const flag : flags) {
        if ((flag & flag_bit_field) != 0) {
            capabilities.sync_reset |= (flag & bit_sync_reset) != 0;
            capabilities.read_only |= (flag & bit_read_only) != 0;
            capabilities.sync_reset_supported |= (flag & bit_sync_reset_supported) != 0;
        } else if (flag == flag_v2) {
            capabilities.message_v2 = true;
        }
    }
    return capabilities;
}

SyncCapabilities SyncMessage::capabilities() const
{
    // A message decoded without a flags field yields default-constructed capabilities.
    return flags ? decode_capabilities(*flags) : SyncCapabilities {};
}

// The layout is the version byte, heads, need, the have count and entries, the change count and
// length-prefixed changes, then the flags only when present. decode reads the fields in this same
// order.
std::vector<std::uint8_t> SyncMessage::encode() const
{
    ByteWriter out;
    out.append(static_cast<std::uint8_t>(version));
    encode_hashes(out, heads);
    encode_hashes(out, need);
    encode_uleb128(out, have.size());
    for (SyncHave const& entry : have) {
        encode_hashes(out, entry.last_sync);
        encode_bytes(out, entry.bloom.encode());
    }
    encode_uleb128(out, changes.size());
    for (std::vector<std::uint8_t> const& chunk : changes)
        encode_bytes(out, chunk);
    if (flags)
        encode_bytes(out, *flags);
    return out.take();
}

base::Result<SyncMessage, CodecError> SyncMessage::decode(Bytes bytes)
{
    ByteReader in(bytes);
    auto type = in.read_byte();
    if (!type)
        return base::unexpected(CodecError(ErrorCode::Truncated, "sync message type"));
    // Only the V1 and V2 version bytes are accepted. The byte becomes message.version, so encode
    // writes it back unchanged.
    if (*type != static_cast<std::uint8_t>(SyncMessageVersion::V1)
        && *type != static_cast<std::uint8_t>(SyncMessageVersion::V2))
        return base::unexpected(CodecError(ErrorCode::BadMagic, "sync message type"));
    SyncMessage message;
    message.version = static_cast<SyncMessageVersion>(*type);

    auto heads = read_hashes(in, "sync message heads");
    if (!heads)
        return base::unexpected(std::move(heads).error());
    message.heads = std::move(heads).value();
    auto need = read_hashes(in, "sync message need");
    if (!need)
        return base::unexpected(std::move(need).error());
    message.need = std::move(need).value();

    // An entry is at least two bytes: an empty last_sync and an empty filter.
    auto have_count = read_count(in, 2, "sync message have");
    if (!have_count)
        return base::unexpected(std::move(have_count).error());
    // Every change we hold is looked up in every filter: a peer sending thousands would make each
    // message cost that many passes over our history.
    if (*have_count > max_have_entries)
        return base::unexpected(CodecError(ErrorCode::TooLarge, "sync message have"));
    // The reserve comes only after both the size check and the cap, so a forged count cannot reach
    // the allocation.
    message.have.reserve(*have_count);
    for (std::size_t i = 0; i < *have_count; ++i) {
        auto entry = read_have(in);
        if (!entry)
            return base::unexpected(std::move(entry).error());
        message.have.push_back(std::move(entry).value());
    }

    // Each change takes at least its one-byte length prefix, even when the change is empty.
    auto change_count = read_count(in, 1, "sync message changes");
    if (!change_count)
        return base::unexpected(std::move(change_count).error());
    message.changes.reserve(*change_count);
    for (std::size_t i = 0; i < *change_count; ++i) {
        auto chunk = read_length_prefixed(in, "sync message change");
        if (!chunk)
            return base::unexpected(std::move(chunk).error());
        message.changes.emplace_back(chunk->begin(), chunk->end());
    }

    // Peers that predate the flags end here; later fields are not defined, so leave them be.
    if (!in.empty()) {
        auto flags = read_length_prefixed(in, "sync message flags");
        if (!flags)
            return base::unexpected(std::move(flags).error());
        message.flags.emplace(flags->begin(), flags->end());
    }
    return message;
}

// Only the type byte and shared_heads are written, and decode sets only shared_heads.
std::vector<std::uint8_t> SyncState::encode() const
{
    ByteWriter out;
    out.append(sync_state_type);
    encode_hashes(out, shared_heads);
    return out.take();
}

base::Result<SyncState, CodecError> SyncState::decode(Bytes bytes)
{
    ByteReader in(bytes);
    auto type = in.read_byte();
    if (!type)
        return base::unexpected(CodecError(ErrorCode::Truncated, "sync state type"));
    if (*type != sync_state_type)
        return base::unexpected(CodecError(ErrorCode::BadMagic, "sync state type"));
    auto heads = read_hashes(in, "sync state shared heads");
    if (!heads)
        return base::unexpected(std::move(heads).error());
    if (!in.empty())
        return base::unexpected(CodecError(ErrorCode::TrailingBytes, "sync state"));
    // Every field other than shared_heads keeps its default value.
    SyncState state;
    state.shared_heads = std::move(heads).value();
    return state;
}

} // namespace automerge
