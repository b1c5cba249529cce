/*
 * Wraps nettle's SHA-256 in a class whose context lives inside the object as raw bytes;
 * construction starts it, update feeds it and finish reads the digest, and sha256 does all three
 * once.
 */
#include <base/sha256.h>

#include <nettle/sha2.h>

#include <new>

namespace base {

Sha256::Sha256() noexcept
{
    static_assert(sizeof(sha256_ctx) <= kContextBytes && alignof(sha256_ctx) <= kContextAlignment,
        "base::Sha256 keeps too little room for nettle's context");
    sha256_init(::new (m_context.data()) sha256_ctx);
}

sha256_ctx* Sha256::context() noexcept
{
    // std::launder gives a usable pointer to the context created by placement new in the
    // constructor.
    return std::launder(reinterpret_cast<sha256_ctx*>(m_context.data()));
}

void Sha256::update(std::span<std::uint8_t const> bytes) noexcept
{
    sha256_update(context(), bytes.size(), bytes.data());
}

Sha256Digest Sha256::finish() noexcept
{
    Sha256Digest digest {};
    // nettle's digest call also re-initialises the context.
    sha256_digest(context(), digest.size(), digest.data());
    return digest;
}

Sha256Digest sha256(std::span<std::uint8_t const> bytes) noexcept
{
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

} // namespace base
