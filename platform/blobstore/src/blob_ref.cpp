// Checking and spelling blob references.
#include <vrel_doc/blob_ref.h>

#include <base/sha256.h>

namespace vrel_doc {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

std::optional<std::uint8_t> hex_value(char c) noexcept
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

std::optional<BlobRef> BlobRef::parse(std::string_view text)
{
    if (text.size() != kLength)
        return std::nullopt;
    std::string hex(kLength, '0');
    for (std::size_t i = 0; i < kLength; ++i) {
        auto const value = hex_value(text[i]);
        if (!value)
            return std::nullopt;
        hex[i] = kDigits[*value];
    }
    return BlobRef(std::move(hex));
}

BlobRef BlobRef::of_digest(base::Sha256Digest const& digest)
{
    std::string hex;
    hex.reserve(kLength);
    for (std::uint8_t const byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xf];
    }
    return BlobRef(std::move(hex));
}

BlobRef blob_ref_of(std::span<std::uint8_t const> bytes) { return BlobRef::of_digest(base::sha256(bytes)); }

} // namespace vrel_doc
