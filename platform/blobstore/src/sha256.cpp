/*
 * Wraps nettle's incremental SHA-256: construct once, call update for each piece in order, then
 * finish for the digest.
 */
#include "sha256.h"

namespace vrel_doc {

Sha256::Sha256() noexcept { sha256_init(&m_context); }

void Sha256::update(std::span<std::uint8_t const> bytes) noexcept
{
    sha256_update(&m_context, bytes.size(), bytes.data());
}

Sha256Digest Sha256::finish() noexcept
{
    Sha256Digest digest {};
    sha256_digest(&m_context, digest.size(), digest.data());
    return digest;
}

} // namespace vrel_doc
