/*
 * Checks base::sha256 against published vectors, and checks that feeding base::Sha256 in pieces
 * gives the one-shot digest. It also checks that finish starts the hasher over and that a copy
 * taken part-way continues on its own.
 */
#include <base/hex.h>
#include <base/sha256.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Borrows the text's bytes without copying, so the span must not outlive the text it views.
std::span<std::uint8_t const> bytes_of(std::string_view text)
{
    return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
}

struct Case {
    std::string_view input;
    std::string_view want;
};

// Published SHA-256 test vectors.
Case const kCases[] = {
    { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
    { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
    { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
        "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
    { "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqr"
      "s"
      "tnopqrstu",
        "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1" },
};

TEST(Sha256, MatchesKnownVectors)
{
    for (Case const& c : kCases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(base::to_hex(base::sha256(bytes_of(c.input))), c.want);
    }
}

TEST(Sha256, IncrementalEqualsOneShot)
{
    // That vector is 56 bytes, taken here in eight pieces of 7; its padding spills into a second
    // 64-byte block, which must come out the same as in one call.
    std::string_view const text = kCases[2].input;
    base::Sha256 hasher;
    for (std::size_t at = 0; at < text.size(); at += 7)
        hasher.update(bytes_of(text.substr(at, 7)));
    EXPECT_EQ(base::to_hex(hasher.finish()), kCases[2].want);
    // After finishing, the hasher starts over.
    EXPECT_EQ(base::to_hex(hasher.finish()), kCases[0].want);
}

// The context lives inside the object, so a copy taken part-way carries on by itself.
TEST(Sha256, CopyCarriesOnAlone)
{
    // 70 bytes fill one 64-byte block and leave 6 waiting, so the copy has to carry both the
    // chained state and the partial block.
    std::string_view const text = kCases[3].input;
    base::Sha256 first;
    first.update(bytes_of(text.substr(0, 70)));
    base::Sha256 second = first;
    second.update(bytes_of(text.substr(70)));
    // Each hasher is then fed a different tail: second must match the full vector, and first must
    // match the one-shot digest of its 70 bytes plus "x".
    first.update(bytes_of("x"));
    EXPECT_EQ(base::to_hex(second.finish()), kCases[3].want);
    // The digests are compared as values here, not as hex.
    EXPECT_EQ(first.finish(), base::sha256(bytes_of(std::string(text.substr(0, 70)) + "x")));
}

} // namespace
