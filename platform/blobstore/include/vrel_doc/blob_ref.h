// The name of a blob: the SHA-256 of its bytes as 64 lower-case hexadecimal digits.
#pragma once

#include <base/sha256.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vrel_doc {

// Only a checked reference ever reaches the file system, so a path is never built from a text
// that could climb out of the store ("../x"), hold a NUL or name a file the store did not write.
class BlobRef {
public:
    static constexpr std::size_t kLength = 64;

    // Exactly 64 hexadecimal digits, either case; anything else is none. Stored lower-case, so
    // "AB…" and "ab…" name the same blob.
    [[nodiscard]] static std::optional<BlobRef> parse(std::string_view text);
    [[nodiscard]] static BlobRef of_digest(base::Sha256Digest const& digest);

    // The 64 lower-case digits.
    [[nodiscard]] std::string const& hex() const noexcept { return m_hex; }

    friend bool operator==(BlobRef const&, BlobRef const&) = default;

private:
    explicit BlobRef(std::string hex)
        : m_hex(std::move(hex))
    {
    }

    std::string m_hex;
};

// The reference of these bytes: their SHA-256.
[[nodiscard]] BlobRef blob_ref_of(std::span<std::uint8_t const> bytes);

} // namespace vrel_doc
