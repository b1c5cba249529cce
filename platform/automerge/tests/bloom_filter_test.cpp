// Bloom filters: the bytes the reference writes for the same hashes, no false negatives for any
// shape a peer may choose, and decoding that refuses what no filter could be.

#include "reference_peer.h"

#include <automerge/sync.h>
#include <base/sha256.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace automerge;
using namespace automerge::testing;

// A bad hex string fails the current test through EXPECT_TRUE but still returns a hash, so the
// caller keeps running.
ChangeHash hash_of_hex(std::string_view text)
{
    ChangeHash hash;
    EXPECT_TRUE(base::parse_hex(text, hash.bytes)) << text;
    return hash;
}

// Distinct, well-spread hashes, as change hashes are.
std::vector<ChangeHash> hashes(std::size_t count, std::uint8_t salt = 0)
{
    // Each hash is the SHA-256 of "salt:i", so different salts never share an input and callers
    // can draw disjoint sets of members and non-members.
    std::vector<ChangeHash> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string const text = std::to_string(salt) + ":" + std::to_string(i);
        auto const digest
            = base::sha256(std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size()));
        std::copy(digest.begin(), digest.end(), out[i].bytes.begin());
    }
    return out;
}

TEST(BloomFilter, MatchesAKnownReferenceFilter)
{
    // Written by the reference for a document of two changes.
    std::vector<ChangeHash> const two {
        hash_of_hex("a6948b2f1c56edcf2f36c2b5515c5ae4e9d5ec622c43ee210ae177f71d4bd740"),
        hash_of_hex("5bdce4ade9d5e1937a14945ee3ace48ef6b0e2c5a45d774f760c683a5d515dbd")
    };
    // Pins the encoding for these two hashes under the default shape, so any change to the hashing
    // or the byte layout shows up here.
    EXPECT_EQ(hex_of(BloomFilter(two).encode()), "020a079c7199");
}

TEST(BloomFilter, MatchesTheReferenceByteForByte)
{
    ReferencePeer peer;
    // Skipped rather than failed when the reference process is not available.
    if (!peer.started())
        GTEST_SKIP() << "reference not installed";
    for (std::size_t const count : { 1, 2, 6, 65, 301 }) {
        SCOPED_TRACE(count);
        // The reply is a comma-separated list of hex hashes, a space, and then the hex of the
        // filter the reference built from them.
        std::string const reply = peer.call("bloom " + std::to_string(count));
        auto const space = reply.find(' ');
        ASSERT_NE(space, std::string::npos) << reply;
        std::vector<ChangeHash> their_hashes;
        for (std::string_view list(reply.data(), space); !list.empty();) {
            auto const comma = list.find(',');
            their_hashes.push_back(hash_of_hex(list.substr(0, comma)));
            list = comma == std::string_view::npos ? std::string_view {} : list.substr(comma + 1);
        }
        // Catches a parse that produces a different number of hashes than were asked for.
        ASSERT_EQ(their_hashes.size(), count);
        EXPECT_EQ(hex_of(BloomFilter(their_hashes).encode()), reply.substr(space + 1));
    }
}

TEST(BloomFilter, EveryShapeContainsWhatWasAddedAndSurvivesItsBytes)
{
    struct Shape {
        std::uint32_t bits_per_entry, probes;
    };
    // The shapes vary bits per entry and probe count down to one of each, so lookup and the encode
    // round trip are tested away from the default shape.
    for (Shape const shape :
        { Shape { 10, 7 }, Shape { 20, 3 }, Shape { 4, 1 }, Shape { 64, 11 }, Shape { 1, 1 } }) {
        for (std::size_t const count : { 1, 3, 200 }) {
            SCOPED_TRACE(std::to_string(shape.bits_per_entry) + "/" + std::to_string(shape.probes) + " x"
                + std::to_string(count));
            auto const added = hashes(count);
            BloomFilter const filter(added, shape.bits_per_entry, shape.probes);
            for (ChangeHash const& hash : added)
                EXPECT_TRUE(filter.contains(hash));
            auto const decoded = BloomFilter::decode(filter.encode());
            ASSERT_TRUE(decoded.has_value()) << to_string(decoded.error());
            EXPECT_EQ(*decoded, filter);
        }
    }
}

TEST(BloomFilter, DefaultShapeRarelyClaimsOthers)
{
    BloomFilter const filter(hashes(1000, 1));
    std::size_t false_positives = 0;
    // The filter's hashes use salt 1 and these use salt 2, so every hit is a false positive. The
    // bound of 300 in 10000 is 3%, three times the expected rate, which leaves room for chance.
    for (ChangeHash const& other : hashes(10000, 2))
        false_positives += filter.contains(other) ? 1 : 0;
    // Ten bits and seven probes an entry give about 1%.
    EXPECT_LT(false_positives, 300u);
}

TEST(BloomFilter, EmptyFilterIsNoBytesAndHoldsNothing)
{
    BloomFilter const empty(std::span<ChangeHash const> {});
    // Both the empty filter and the result of decoding no bytes must answer false for any hash.
    EXPECT_TRUE(empty.encode().empty());
    EXPECT_FALSE(empty.contains(hashes(1)[0]));
    auto const decoded = BloomFilter::decode({});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_FALSE(decoded->contains(hashes(1)[0]));
}

TEST(BloomFilter, RefusesBytesNoFilterHas)
{
    struct Case {
        std::string_view name;
        std::vector<std::uint8_t> bytes;
        ErrorCode want;
    };
    Case const cases[] = {
        { "header cut short", { 0x02, 0x0a }, ErrorCode::Truncated },
        { "bits cut short", { 0x02, 0x0a, 0x07, 0x9c, 0x71 }, ErrorCode::Truncated },
        { "bytes after the bits", { 0x02, 0x0a, 0x07, 0x9c, 0x71, 0x99, 0x00 }, ErrorCode::TrailingBytes },
        { "overlong count", { 0x82, 0x00, 0x0a, 0x07, 0x9c, 0x71, 0x99 }, ErrorCode::Overlong },
        { "entries past 32 bits", { 0x80, 0x80, 0x80, 0x80, 0x10, 0x0a, 0x07 }, ErrorCode::TooLarge },
        { "billions of bits", { 0xff, 0xff, 0xff, 0xff, 0x0f, 0xff, 0xff, 0xff, 0xff, 0x0f, 0x07 },
            ErrorCode::Truncated },
        { "billions of probes", { 0x01, 0x08, 0xff, 0xff, 0xff, 0xff, 0x0f, 0xff }, ErrorCode::TooLarge },
    };
    // Each case must fail with its own error code, not just fail, so a check that moves within the
    // decoder shows up here.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const decoded = BloomFilter::decode(c.bytes);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().code, c.want);
    }
}

TEST(BloomFilter, FilterWithoutBitsHoldsNothing)
{
    // One entry at zero bits an entry: a peer may send it; nothing can be looked up in it.
    auto const decoded = BloomFilter::decode(std::vector<std::uint8_t> { 0x01, 0x00, 0x07 });
    ASSERT_TRUE(decoded.has_value());
    // A lookup in a filter with no bits must answer false rather than compute a position among
    // zero bits.
    EXPECT_FALSE(decoded->contains(hashes(1)[0]));
}

} // namespace
