// Checking and spelling blob references.
#include <vrel_doc/blob_ref.h>

#include <base/hex.h>
#include <base/sha256.h>

namespace vrel_doc {

static_assert(BlobRef::kLength == 2 * std::tuple_size_v<base::Sha256Digest>);

std::optional<BlobRef> BlobRef::parse(std::string_view text)
{
    // Read as the digest and spelled again, which lowers the case.
    auto const digest = base::parse_hex<std::tuple_size_v<base::Sha256Digest>>(text);
    if (!digest)
        return std::nullopt;
    return of_digest(*digest);
}

BlobRef BlobRef::of_digest(base::Sha256Digest const& digest) { return BlobRef(base::to_hex(digest)); }

BlobRef blob_ref_of(std::span<std::uint8_t const> bytes) { return BlobRef::of_digest(base::sha256(bytes)); }

} // namespace vrel_doc
