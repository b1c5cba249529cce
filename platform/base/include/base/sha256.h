// SHA-256 through nettle: the one digest behind blob names, Automerge change hashes and chunk
// checksums.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct sha256_ctx; // nettle's

namespace base {

using Sha256Digest = std::array<std::uint8_t, 32>;

// An incremental digest, for bytes that arrive in pieces: a file as it is read, a chunk from its
// separately built parts.
class Sha256 {
public:
    Sha256() noexcept;
    void update(std::span<std::uint8_t const> bytes) noexcept;
    // The digest of everything fed so far; the object starts over afterwards.
    [[nodiscard]] Sha256Digest finish() noexcept;

private:
    static constexpr std::size_t kContextBytes = 128;
    static constexpr std::size_t kContextAlignment = 8;
    [[nodiscard]] sha256_ctx* context() noexcept;

    // nettle's context, held as bytes so that only sha256.cpp (which checks that it fits) sees
    // nettle's headers.
    alignas(kContextAlignment) std::array<std::byte, kContextBytes> m_context {};
};

[[nodiscard]] Sha256Digest sha256(std::span<std::uint8_t const> bytes) noexcept;

} // namespace base
