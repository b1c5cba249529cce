// SHA-256 through nettle, fed in pieces so a file can be hashed as it is read.
#pragma once

#include <vrel_doc/blob_ref.h>

#include <nettle/sha2.h>

#include <cstdint>
#include <span>

namespace vrel_doc {

class Sha256 {
public:
    Sha256() noexcept;
    void update(std::span<std::uint8_t const> bytes) noexcept;
    [[nodiscard]] Sha256Digest finish() noexcept;

private:
    sha256_ctx m_context {};
};

} // namespace vrel_doc
