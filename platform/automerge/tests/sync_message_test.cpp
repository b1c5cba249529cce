// Sync messages and persisted sync states as bytes: what the reference sent decodes to what it
// means and encodes back to the same bytes, and hostile bytes are refused before they cost memory.

#include "reference.h"

#include <automerge/chunk.h>
#include <automerge/sync.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace automerge;
using namespace automerge::testing;

// Checks sync messages and persisted sync states at the byte level. Fixture files from a session
// between two reference peers must decode to the expected counts and capabilities, and encode back
// to identical bytes. Capability flags are read leniently, and a message cut off before its flags
// is accepted as a legacy peer's. Every other short or hostile input must fail with a specific
// error code. fixture records a failure when a file cannot be read and returns an empty vector, so
// the calling test still runs and fails again when it decodes.
std::vector<std::uint8_t> fixture(std::string_view name)
{
    auto bytes = read_bytes(std::filesystem::path(FIXTURES_DIR) / "sync" / name);
    EXPECT_TRUE(bytes.has_value()) << name;
    return bytes.value_or(std::vector<std::uint8_t> {});
}

// decode_capabilities reads these two bytes as message_v2 plus sync_reset_supported (see
// CapabilitiesReadLeniently), and the first test expects every reference message to carry them.
std::vector<std::uint8_t> const reference_flags { 0x02, 0x84 };

// Messages from a session between two reference peers (see fixtures/sync).
struct ReferenceMessage {
    std::string_view file;
    SyncMessageVersion version;
    // Expected entry counts of the decoded heads, need, have and changes lists.
    std::size_t heads, need, have, changes;
    std::optional<ChunkType> chunk; // the type of the first chunk in changes
};

// Every message has one have and an empty need; only the opening request has no heads.
ReferenceMessage const reference_messages[] = {
    { "first-request.v1.msg", SyncMessageVersion::V1, 0, 0, 1, 0, {} },
    { "whole-document.v2.msg", SyncMessageVersion::V2, 1, 0, 1, 1, ChunkType::Document },
    { "ack.v2.msg", SyncMessageVersion::V2, 1, 0, 1, 0, {} },
    { "one-change.v2.msg", SyncMessageVersion::V2, 1, 0, 1, 1, ChunkType::Change },
    { "changes-for-legacy-peer.v1.msg", SyncMessageVersion::V1, 1, 0, 1, 3, ChunkType::Change },
};

TEST(SyncMessage, ReferenceMessagesDecodeAndEncodeBackByteForByte)
{
    for (ReferenceMessage const& m : reference_messages) {
        SCOPED_TRACE(m.file);
        auto const bytes = fixture(m.file);
        auto const decoded = SyncMessage::decode(bytes);
        ASSERT_TRUE(decoded.has_value()) << to_string(decoded.error());
        EXPECT_EQ(decoded->version, m.version);
        EXPECT_EQ(decoded->heads.size(), m.heads);
        EXPECT_EQ(decoded->need.size(), m.need);
        EXPECT_EQ(decoded->have.size(), m.have);
        ASSERT_EQ(decoded->changes.size(), m.changes);
        EXPECT_EQ(decoded->flags, reference_flags);
        SyncCapabilities const capabilities = decoded->capabilities();
        EXPECT_TRUE(capabilities.message_v2);
        EXPECT_TRUE(capabilities.sync_reset_supported);
        EXPECT_FALSE(capabilities.read_only);
        if (m.chunk) {
            // Byte 8 of a chunk is compared with its ChunkType, so the chunk must be longer than
            // eight bytes before it is indexed.
            ASSERT_GT(decoded->changes[0].size(), 8u);
            EXPECT_EQ(decoded->changes[0][8], static_cast<std::uint8_t>(*m.chunk));
            // A Complete tail means the chunk bytes parse fully, with nothing left over or cut
            // off.
            EXPECT_EQ(load_chunks(decoded->changes[0]).tail, TailState::Complete);
        }
        // Re-encoding must give back the exact bytes, so field order and number encodings match
        // the reference.
        EXPECT_EQ(decoded->encode(), bytes);
    }
}

TEST(SyncMessage, MessageWithoutFlagsIsALegacyPeers)
{
    auto bytes = fixture("first-request.v1.msg");
    bytes.resize(bytes.size() - 3); // the flags field: length 2, then 02 84
    auto const decoded = SyncMessage::decode(bytes);
    ASSERT_TRUE(decoded.has_value()) << to_string(decoded.error());
    EXPECT_FALSE(decoded->flags.has_value());
    // With no flags field, every capability stays at its default.
    EXPECT_EQ(decoded->capabilities(), SyncCapabilities {});
    // Encoding a message whose flags are unset writes no flags field, so the shortened bytes come
    // back unchanged.
    EXPECT_EQ(decoded->encode(), bytes);
}

TEST(SyncMessage, CapabilitiesReadLeniently)
{
    struct Case {
        std::string_view name;
        std::vector<std::uint8_t> flags;
        SyncCapabilities want;
    };
    // Decoding never fails: list entries or bits it does not know about add no capability.
    Case const cases[] = {
        { "reference", { 0x02, 0x84 }, { .message_v2 = true, .sync_reset_supported = true } },
        { "numbered list", { 0x01, 0x02 }, { .message_v2 = true } },
        { "v1 only", { 0x01 }, {} },
        { "none", {}, {} },
        { "read-only resetting peer", { 0x02, 0x83 },
            { .message_v2 = true, .read_only = true, .sync_reset = true } },
        { "unknown numbers and bits", { 0x09, 0xf0 }, {} },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_capabilities(c.flags), c.want);
    }
    // Encoding the reference's capabilities gives exactly the reference bytes, which makes this
    // the inverse of the first case.
    EXPECT_EQ(encode_capabilities({ .message_v2 = true, .sync_reset_supported = true }), reference_flags);
    EXPECT_EQ(decode_capabilities(encode_capabilities({ .message_v2 = true })),
        SyncCapabilities { .message_v2 = true });
}

TEST(SyncMessage, CutShortBeforeTheFlagsIsAnError)
{
    // Any prefix that ends inside heads, need, have or changes is cut short; the one that ends
    // just before the flags is a whole message from a peer that sends none.
    for (ReferenceMessage const& m : reference_messages) {
        SCOPED_TRACE(m.file);
        auto const bytes = fixture(m.file);
        // Each fixture ends in the three-byte flags field (a length of 2, then 02 84), as the
        // first test checks through the flags.
        std::size_t const flags_start = bytes.size() - 3;
        for (std::size_t size = 0; size < flags_start; ++size) {
            // Prefixes start at size zero, and every one of them must be reported as Truncated,
            // never as some other error.
            auto const decoded = SyncMessage::decode(std::span(bytes).first(size));
            ASSERT_FALSE(decoded.has_value()) << size;
            EXPECT_EQ(decoded.error().code, ErrorCode::Truncated) << size;
        }
        EXPECT_TRUE(SyncMessage::decode(std::span(bytes).first(flags_start)).has_value());
        // Dropping only the last byte leaves a flags length that promises more bytes than remain.
        EXPECT_FALSE(SyncMessage::decode(std::span(bytes).first(bytes.size() - 1)).has_value());
    }
}

TEST(SyncMessage, HostileBytesAreRefusedQuickly)
{
    struct Case {
        std::string_view name;
        std::vector<std::uint8_t> bytes;
        ErrorCode want;
    };
    // Byte 0x42 opens a message and 0x43 opens a state. Huge counts must fail as Truncated because
    // the remaining bytes cannot hold them, so the decoder cannot size memory from the count
    // first. 0x80 0x00 spells zero in two bytes and is refused as Overlong.
    Case const cases[] = {
        { "empty", {}, ErrorCode::Truncated },
        { "not a sync message", { 0x85, 0x6f, 0x4a, 0x83 }, ErrorCode::BadMagic },
        { "unknown message type", { 0x44, 0x00 }, ErrorCode::BadMagic },
        { "four billion heads", { 0x42, 0xff, 0xff, 0xff, 0xff, 0x0f }, ErrorCode::Truncated },
        { "count past 64 bits", { 0x42, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f },
            ErrorCode::TooLarge },
        { "four billion haves", { 0x42, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x0f, 0x00, 0x00 },
            ErrorCode::Truncated },
        { "four billion changes", { 0x42, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x0f, 0x00 },
            ErrorCode::Truncated },
        { "change longer than the message",
            { 0x42, 0x00, 0x00, 0x00, 0x01, 0xff, 0xff, 0xff, 0xff, 0x0f, 0x00 }, ErrorCode::Truncated },
        { "flags longer than the message", { 0x42, 0x00, 0x00, 0x00, 0x00, 0x05, 0x02 },
            ErrorCode::Truncated },
        { "have with a broken filter", { 0x42, 0x00, 0x00, 0x01, 0x00, 0x02, 0x01, 0x0a },
            ErrorCode::Truncated },
        { "a hundred haves",
            [] {
                // Heads and need are empty, then 100 haves written as two zero bytes each.
                // TooLarge here means the decoder caps the number of haves below 100 even when
                // every have fits in the bytes.
                std::vector<std::uint8_t> bytes { 0x42, 0x00, 0x00, 100 };
                for (int i = 0; i < 100; ++i)
                    bytes.insert(bytes.end(), { 0x00, 0x00 });
                // The final zero is the changes count.
                bytes.push_back(0x00);
                return bytes;
            }(),
            ErrorCode::TooLarge },
        { "overlong count", { 0x42, 0x80, 0x00, 0x00, 0x00, 0x00 }, ErrorCode::Overlong },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const decoded = SyncMessage::decode(c.bytes);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().code, c.want) << to_string(decoded.error());
    }
}

TEST(SyncMessage, OwnMessagesSurviveTheirBytes)
{
    SyncMessage message;
    message.version = SyncMessageVersion::V2;
    ChangeHash a, b;
    a.bytes.fill(0x11);
    b.bytes.fill(0xee);
    message.heads = { a, b };
    message.need = { b };
    std::vector<ChangeHash> const filtered { a };
    // This message has one have with a filter over a and one have left empty. Change bodies
    // include an arbitrary three bytes and an empty one, which shows the message codec carries
    // change chunks without parsing them.
    message.have = { { { a }, BloomFilter(filtered, 4, 1) }, {} };
    message.changes = { { 1, 2, 3 }, {} };
    message.flags = encode_capabilities({ .message_v2 = true });
    auto const decoded = SyncMessage::decode(message.encode());
    ASSERT_TRUE(decoded.has_value()) << to_string(decoded.error());
    EXPECT_EQ(*decoded, message);
}

TEST(SyncState, PersistedFormIsTheSharedHeads)
{
    // A persisted state keeps only the shared heads. Their heads and sent hashes come back unset
    // and empty, and the state still re-encodes to the same bytes.
    auto const bytes = fixture("state.bin");
    auto const state = SyncState::decode(bytes);
    ASSERT_TRUE(state.has_value()) << to_string(state.error());
    EXPECT_EQ(state->shared_heads.size(), 1u);
    EXPECT_FALSE(state->their_heads.has_value());
    EXPECT_TRUE(state->sent_hashes.empty());
    EXPECT_EQ(state->encode(), bytes);

    SyncState fresh;
    // A fresh state is the state marker followed by a head count of zero.
    EXPECT_EQ(fresh.encode(), (std::vector<std::uint8_t> { 0x43, 0x00 }));
}

TEST(SyncState, RefusesWhatIsNotAState)
{
    struct Case {
        std::string_view name;
        std::vector<std::uint8_t> bytes;
        ErrorCode want;
    };
    // A state must end right after its heads; any extra byte is TrailingBytes rather than being
    // ignored.
    Case const cases[] = {
        { "empty", {}, ErrorCode::Truncated },
        { "a message", { 0x42, 0x00 }, ErrorCode::BadMagic },
        { "heads cut short", { 0x43, 0x01, 0xaa }, ErrorCode::Truncated },
        { "huge head count", { 0x43, 0xff, 0xff, 0xff, 0xff, 0x0f }, ErrorCode::Truncated },
        { "bytes after the heads", { 0x43, 0x00, 0x00 }, ErrorCode::TrailingBytes },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const decoded = SyncState::decode(c.bytes);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().code, c.want);
    }
}

} // namespace
