// Bloom filters over change hashes, bit for bit as the reference builds them.
#include <automerge/leb128.h>
#include <automerge/sync.h>

namespace automerge {

namespace {

// Far more than any useful filter needs; 7 is the usual number.
constexpr std::uint32_t max_probes = 64;

std::uint64_t bits_bytes(std::uint64_t entries, std::uint64_t bits_per_entry)
{
    return (entries * bits_per_entry + 7) / 8;
}

std::uint32_t read_u32_le(ChangeHash const& hash, std::size_t at)
{
    return std::uint32_t(hash.bytes[at]) | std::uint32_t(hash.bytes[at + 1]) << 8
        | std::uint32_t(hash.bytes[at + 2]) << 16 | std::uint32_t(hash.bytes[at + 3]) << 24;
}

} // namespace

BloomFilter::BloomFilter(
    std::span<ChangeHash const> hashes, std::uint32_t bits_per_entry, std::uint32_t probes)
{
    // Every empty filter is the same one: it has no bytes to carry a shape in.
    if (hashes.empty())
        return;
    m_entries = static_cast<std::uint32_t>(hashes.size());
    m_bits_per_entry = bits_per_entry;
    m_probes = probes;
    m_bits.resize(static_cast<std::size_t>(bits_bytes(m_entries, m_bits_per_entry)));
    for (ChangeHash const& hash : hashes)
        add(hash);
}

template <class Visit> bool BloomFilter::for_each_probe(ChangeHash const& hash, Visit visit) const
{
    // Positions are below 8 * m_bits.size(); 64-bit sums cannot wrap however large a peer's filter.
    std::uint64_t const modulo = std::uint64_t { 8 } * m_bits.size();
    if (modulo == 0)
        return false;
    std::uint64_t x = read_u32_le(hash, 0) % modulo;
    std::uint64_t y = read_u32_le(hash, 4) % modulo;
    std::uint64_t const z = read_u32_le(hash, 8) % modulo;
    for (std::uint32_t probe = 0; probe < m_probes; ++probe) {
        if (probe > 0) {
            x = (x + y) % modulo;
            y = (y + z) % modulo;
        }
        if (!visit(static_cast<std::size_t>(x)))
            return false;
    }
    return true;
}

void BloomFilter::add(ChangeHash const& hash)
{
    (void)for_each_probe(hash, [this](std::size_t bit) {
        m_bits[bit >> 3] |= std::uint8_t(1u << (bit & 7));
        return true;
    });
}

bool BloomFilter::contains(ChangeHash const& hash) const
{
    if (m_entries == 0)
        return false;
    return for_each_probe(
        hash, [this](std::size_t bit) { return (m_bits[bit >> 3] & (1u << (bit & 7))) != 0; });
}

std::vector<std::uint8_t> BloomFilter::encode() const
{
    if (m_entries == 0)
        return {};
    ByteWriter out;
    encode_uleb128(out, m_entries);
    encode_uleb128(out, m_bits_per_entry);
    encode_uleb128(out, m_probes);
    out.append(m_bits);
    return out.take();
}

base::Result<BloomFilter, CodecError> BloomFilter::decode(Bytes bytes)
{
    BloomFilter filter;
    if (bytes.empty())
        return filter;
    ByteReader in(bytes);
    auto entries = decode_uleb128_u32(in);
    if (!entries)
        return base::unexpected(CodecError(entries.error(), "bloom filter entries"));
    auto bits_per_entry = decode_uleb128_u32(in);
    if (!bits_per_entry)
        return base::unexpected(CodecError(bits_per_entry.error(), "bloom filter bits per entry"));
    auto probes = decode_uleb128_u32(in);
    if (!probes)
        return base::unexpected(CodecError(probes.error(), "bloom filter probes"));
    // Every probe is a step per hash looked up: a peer asking for billions would stall us.
    if (*probes > max_probes)
        return base::unexpected(CodecError(ErrorCode::TooLarge, "bloom filter probes"));
    std::uint64_t const size = bits_bytes(*entries, *bits_per_entry);
    if (size > in.remaining())
        return base::unexpected(CodecError(ErrorCode::Truncated, "bloom filter bits"));
    if (size < in.remaining())
        return base::unexpected(CodecError(ErrorCode::TrailingBytes, "bloom filter bits"));
    if (*entries == 0)
        return filter;
    filter.m_entries = *entries;
    filter.m_bits_per_entry = *bits_per_entry;
    filter.m_probes = *probes;
    Bytes const bits = in.read_rest();
    filter.m_bits.assign(bits.begin(), bits.end());
    return filter;
}

} // namespace automerge
