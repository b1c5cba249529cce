/*
 * Tests for the repo_sync frame codec, checked against automerge-repo's JavaScript encoder. decode
 * turns CBOR bytes into a RepoMessage or a DecodeError, and encode writes a message back as bytes.
 * The helpers at the top build CBOR by hand, so each case can choose the exact header forms, pairs
 * and bad values it needs. Frames from the fixture file or a live reference session are checked in
 * two ways: each decodes to the expected message, and encoding that message again gives back the
 * same message or the same bytes. Other tests cover the JavaScript encoder's forms, malformed
 * frames and their reasons, unknown types, round trips and randomly damaged frames.
 */
#include <repo_sync/repo_message.h>

#include "js_vectors.h"

#include <base/hex.h>

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace repo_sync;
using repo_sync::testing::fixture_js_vectors;
using repo_sync::testing::from_hex;
using repo_sync::testing::JsVectors;
using repo_sync::testing::of_kind;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pieces of hand-made CBOR.
Bytes h(std::string_view hex) { return from_hex(hex); }

// Builds a CBOR initial byte and its argument. The major type goes in the top three bits. Values
// under 24 sit in the low five bits. Larger values get additional info 24, 25, 26 or 27 and then
// 1, 2, 4 or 8 big-endian bytes. For example, head(5, 300) gives width 2 and the bytes b9 01 2c,
// and head(5, 4) gives a4.
Bytes head(std::uint8_t major, std::uint64_t value)
{
    Bytes out;
    auto const type = static_cast<std::uint8_t>(major << 5);
    // Picks the smallest width that holds the value, so head always writes the shortest form. The
    // tests write the longer header forms by hand with h().
    int const width = value < 24 ? 0 : value <= 0xff ? 1 : value <= 0xffff ? 2 : value <= 0xffffffff ? 4 : 8;
    // Indexed by width. Only slots 1, 2, 4 and 8 are ever read, because width takes no other
    // nonzero value.
    static constexpr std::uint8_t kInfoOfWidth[] = { 0, 24, 25, 0, 26, 0, 0, 0, 27 };
    out.push_back(static_cast<std::uint8_t>(type | (width == 0 ? value : kInfoOfWidth[width])));
    // For width 0 the start shift is -8, so no bytes follow the initial byte.
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    return out;
}

// A definite-length text string (major type 3) whose length is counted in bytes, not characters.
Bytes t(std::string_view text)
{
    auto out = head(3, text.size());
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// A definite-length byte string (major type 2).
Bytes b(Bytes const& bytes)
{
    auto out = head(2, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Joins the parts in the order given. Many tests call it again on their own earlier output.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (auto const& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The id the reference's fixed frames carry: bytes 00 01 … 0f.
DocumentId fixture_doc()
{
    DocumentId id;
    for (std::size_t i = 0; i < id.bytes.size(); ++i)
        id.bytes[i] = static_cast<std::uint8_t>(i);
    return id;
}

// The document id in the text form the frames carry. Frames built here use it for documentId.
std::string const kDocText = format_document_id(fixture_doc());
// The opaque payload used as the data of sync and request frames. Decoding must hand it back byte
// for byte.
Bytes const kSyncData = h("42000001000000020284");

// A doc-unavailable message's four pairs, for trying headers and values around them.
Bytes doc_unavailable_pairs()
{
    // Eight items and no map header. Each caller puts a header in front (one-byte, wider,
    // indefinite, or one claiming more pairs) and can add pairs after.
    return cat({ t("type"), t("doc-unavailable"), t("senderId"), t("s"), t("targetId"), t("c"),
        t("documentId"), t(kDocText) });
}

// The message those pairs decode to under any correct four-pair header.
RepoMessage const kDocUnavailable = DocUnavailableMessage { "s", "c", fixture_doc() };

// A sync frame with one key's value replaced (or the key removed when value is empty).
Bytes sync_with(std::string_view key, Bytes const& value)
{
    // The keys a sync frame needs, in the order the frame writes them. A key that is not among
    // these leaves the frame unchanged.
    std::vector<std::pair<std::string_view, Bytes>> pairs = {
        { "type", t("sync") },
        { "senderId", t("a") },
        { "targetId", t("b") },
        { "documentId", t(kDocText) },
        { "data", b(kSyncData) },
    };
    Bytes body;
    std::size_t count = 0;
    for (auto& [name, item] : pairs) {
        // The replacement value takes the place of the default one. An empty replacement then
        // drops the key and its value altogether.
        Bytes const& chosen = name == key ? value : item;
        if (chosen.empty())
            continue;
        // Copies the body built so far on each pair. That is fine for five pairs.
        body = cat({ body, t(name), chosen });
        ++count;
    }
    // The map header counts only the pairs kept. For example, sync_with("data", {}) gives a
    // four-pair header (a4).
    return cat({ head(5, count), body });
}

Bytes ephemeral_with_count(Bytes const& count)
{
    // Seven pairs (a7), with count as the only slot a case changes. data is an empty byte string,
    // matching the ephemeral(n) messages the tests expect.
    return cat({ h("a7"), t("type"), t("ephemeral"), t("senderId"), t("a"), t("targetId"), t("b"), t("count"),
        count, t("sessionId"), t("s"), t("documentId"), t(kDocText), t("data"), b({}) });
}

std::string describe(base::Result<RepoMessage, DecodeError> const& result)
{
    // Used when a frame that should be refused decodes anyway, so the failure names the type it
    // became.
    return result ? "decoded a " + std::string(type_name(*result)) : result.error().reason;
}

} // namespace

namespace {

// One frame of each type written by automerge-repo's own encoder decodes to the message it holds,
// and our frame for that message is the same bytes.
void check_reference_frames(JsVectors const& vectors)
{
    std::string const server = "storage-server-host";
    // Keyed by the fixture name. The bool says whether encode must also reproduce the reference
    // bytes exactly. It is false for the extra-key frames, whose extra pairs the decoded message
    // does not keep.
    std::map<std::string, std::pair<RepoMessage, bool>> const expected = {
        { "join", { JoinMessage { "client-1", PeerMetadata {}, { "1" } }, true } },
        { "join-bare", { JoinMessage { "client-1", std::nullopt, { "1" } }, true } },
        { "join-storage",
            { JoinMessage {
                  "client-1", PeerMetadata { "3760df37-a4c6-4f66-9ecd-732039a9385d", true }, { "1", "2" } },
                true } },
        { "peer", { PeerMessage { server, PeerMetadata { "s-1", false }, "1", "client-1" }, true } },
        { "sync", { SyncMessage { "client-1", server, fixture_doc(), kSyncData }, true } },
        { "sync-empty", { SyncMessage { "a", "b", fixture_doc(), {} }, true } },
        { "request", { RequestMessage { "client-1", server, fixture_doc(), kSyncData }, true } },
        { "doc-unavailable", { DocUnavailableMessage { server, "client-1", fixture_doc() }, true } },
        { "ephemeral",
            { EphemeralMessage { "client-1", server, 7, "session-9", fixture_doc(), h("a16174f5") }, true } },
        { "ephemeral-big-count",
            { EphemeralMessage { "c", "s", 4294967296u, "s", fixture_doc(), Bytes(300, 7) }, true } },
        { "error", { ErrorMessage { server, "unsupported protocol version", "client-1" }, true } },
        // Keys we do not read, nested values and undefined among them, are passed over.
        { "sync-extra-keys", { SyncMessage { "client-1", server, fixture_doc(), kSyncData }, false } },
        { "sync-undefined-extra", { SyncMessage { "a", "b", fixture_doc(), kSyncData }, false } },
    };
    auto const frames = of_kind(vectors, "frame");
    // The extra frame is remote-heads-changed, which is expected to be refused, so it has no entry
    // in the map.
    ASSERT_EQ(frames.size(), expected.size() + 1) << "fixtures/js_vectors.txt is missing or changed";
    for (auto const& vector : frames) {
        SCOPED_TRACE(vector.fields[0]);
        auto const frame = from_hex(vector.fields[1]);
        auto const decoded = decode(frame);
        // Handled before expected.at, which throws for a name that is not in the map.
        if (vector.fields[0] == "remote-heads-changed") {
            ASSERT_FALSE(decoded);
            EXPECT_EQ(decoded.error().kind, DecodeErrorKind::UnknownType);
            EXPECT_EQ(decoded.error().type, "remote-heads-changed");
            continue;
        }
        auto const& [message, exact] = expected.at(vector.fields[0]);
        ASSERT_TRUE(decoded) << decoded.error().reason;
        EXPECT_EQ(*decoded, message);
        if (exact) {
            // Compared as hex text, so a mismatch shows both frames in readable form.
            EXPECT_EQ(base::to_hex(encode(message)), vector.fields[1]);
        }
    }
}

// Frames captured on a real connection between automerge-repo client and server repos decode to
// their type, and what we write for them decodes to the same message.
void check_captured_frames(JsVectors const& vectors)
{
    auto const captured = of_kind(vectors, "captured");
    std::map<std::string, int> types;
    for (auto const& vector : captured) {
        SCOPED_TRACE(vector.fields[0] + " " + vector.fields[1]);
        auto const decoded = decode(from_hex(vector.fields[2]));
        ASSERT_TRUE(decoded) << decoded.error().reason;
        EXPECT_EQ(type_name(*decoded), vector.fields[1]);
        // Compares whole results, so an error on the second decode also fails.
        EXPECT_EQ(decode(encode(*decoded)), decoded);
        ++types[vector.fields[1]];
        // This client's join sends a storageId of undefined, which must read as absent rather than
        // fail.
        if (auto const* join = std::get_if<JoinMessage>(&*decoded); join && join->sender_id == "client-one") {
            ASSERT_TRUE(join->peer_metadata);
            EXPECT_FALSE(join->peer_metadata->storage_id); // sent as undefined
            EXPECT_TRUE(join->peer_metadata->is_ephemeral);
        }
        if (auto const* peer = std::get_if<PeerMessage>(&*decoded)) {
            EXPECT_EQ(peer->sender_id, "storage-server-test");
            EXPECT_EQ(peer->selected_protocol_version, "1");
        }
    }
    // types[] inserts zero for a type that never appeared, so a session missing any of these seven
    // types fails here.
    for (std::string_view type :
        { "join", "peer", "sync", "request", "doc-unavailable", "ephemeral", "error" })
        EXPECT_GT(types[std::string(type)], 0) << "no captured " << type << " frame";
}

} // namespace

TEST(RepoMessage, MatchesReferenceFramesByteForByte) { check_reference_frames(fixture_js_vectors()); }

TEST(RepoMessage, DecodesCapturedSessionFrames) { check_captured_frames(fixture_js_vectors()); }

// The same against a fresh session between reference repos, when Node and tools/sync-server are here.
TEST(RepoMessage, MatchesAFreshReferenceSession)
{
    // Empty when the reference tools cannot run. The test then skips instead of failing.
    auto const vectors = repo_sync::testing::live_js_vectors();
    if (!vectors)
        GTEST_SKIP() << "tools/sync-server cannot run here (npm ci --prefix tools/sync-server)";
    check_reference_frames(*vectors);
    check_captured_frames(*vectors);
}

// The JavaScript encoder's habits: 16-bit (0xb9) map headers whatever the count, undefined for
// keys it has no value for, counts above 32 bits as doubles. Every map header form must read alike.
TEST(RepoMessage, AcceptsTheJavaScriptEncodersForms)
{
    struct Case {
        std::string_view name;
        Bytes frame;
        RepoMessage want;
    };
    auto const pairs = doc_unavailable_pairs();
    // Every join here uses a 16-bit four-pair header and an indefinite-length (9f … ff) versions
    // array, as the reference encoder writes them.
    auto const join_with = [](Bytes const& metadata) {
        return cat({ h("b90004"), t("type"), t("join"), t("senderId"), t("me"), t("peerMetadata"), metadata,
            t("supportedProtocolVersions"), h("9f"), t("1"), h("ff") });
    };
    auto const ephemeral = [](std::uint64_t count) {
        return EphemeralMessage { "a", "b", count, "s", fixture_doc(), {} };
    };
    // Each frame is a differently written form of a message, so every case must decode to the same
    // value as its shortest form.
    Case const cases[] = {
        { "one-byte map header", cat({ h("a4"), pairs }), kDocUnavailable },
        { "16-bit map header", cat({ h("b90004"), pairs }), kDocUnavailable },
        { "32-bit map header", cat({ h("ba00000004"), pairs }), kDocUnavailable },
        { "64-bit map header", cat({ h("bb0000000000000004"), pairs }), kDocUnavailable },
        { "indefinite map", cat({ h("bf"), pairs, h("ff") }), kDocUnavailable },
        { "undefined extra key", cat({ h("a5"), pairs, t("heads"), h("f7") }), kDocUnavailable },
        { "tagged extra value", cat({ h("a5"), pairs, t("x"), h("c1fb41d6f0fb8e000000") }), kDocUnavailable },
        { "metadata undefined", join_with(h("f7")), JoinMessage { "me", std::nullopt, { "1" } } },
        { "metadata null", join_with(h("f6")), JoinMessage { "me", std::nullopt, { "1" } } },
        { "metadata fields undefined",
            join_with(cat({ h("b90002"), t("storageId"), h("f7"), t("isEphemeral"), h("f7") })),
            JoinMessage { "me", PeerMetadata {}, { "1" } } },
        { "metadata with extra key", join_with(cat({ h("a2"), t("storageId"), t("st"), t("role"), t("x") })),
            JoinMessage { "me", PeerMetadata { "st", false }, { "1" } } },
        { "count as uint8", ephemeral_with_count(h("1807")), ephemeral(7) },
        { "count as double", ephemeral_with_count(h("fb41f0000000000000")), ephemeral(4294967296u) },
        { "count as half float", ephemeral_with_count(h("f94700")), ephemeral(7) },
        { "count 2^53 as double", ephemeral_with_count(h("fb4340000000000000")),
            ephemeral(9007199254740992u) },
        { "count as uint64", ephemeral_with_count(h("1b0000000100000000")), ephemeral(4294967296u) },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const decoded = decode(c.frame);
        ASSERT_TRUE(decoded) << decoded.error().reason;
        EXPECT_EQ(*decoded, c.want);
    }
}

TEST(RepoMessage, RefusesMalformedFramesWithAReason)
{
    struct Case {
        std::string_view name;
        Bytes frame;
        std::string_view reason; // a part of the reason
    };
    auto const pairs = doc_unavailable_pairs();
    // Puts depth one-item arrays (0x81) around an integer under an extra key. This exercises the
    // nesting bound on values the decoder passes over.
    auto nested = [](std::size_t depth) {
        return cat({ h("a5"), doc_unavailable_pairs(), t("deep"), Bytes(depth, 0x81), h("01") });
    };
    // One key more than kMaxKeys, named k0 to kMaxKeys, each with the value 0.
    Bytes many_keys = head(5, kMaxKeys + 1);
    for (std::size_t i = 0; i <= kMaxKeys; ++i)
        many_keys = cat({ many_keys, t("k" + std::to_string(i)), h("00") });
    // One version more than kMaxProtocolVersions, all "1".
    Bytes versions = head(4, kMaxProtocolVersions + 1);
    for (std::size_t i = 0; i <= kMaxProtocolVersions; ++i)
        versions = cat({ versions, t("1") });
    auto const join_versions = [](Bytes const& value) {
        return cat(
            { h("a3"), t("type"), t("join"), t("senderId"), t("me"), t("supportedProtocolVersions"), value });
    };
    // Each reason is a substring that must occur in the error text, so the checks hold even if the
    // wording around it changes.
    Case const cases[] = {
        { "empty frame", {}, "ends early" },
        { "not a map", h("8100"), "an array, not a map" },
        { "text at the top", t("sync"), "not a map" },
        { "pairs without their map", pairs, "a text string, not a map" },
        { "truncated map", cat({ h("a4"), Bytes(pairs.begin(), pairs.end() - 1) }), "ends early" },
        { "map claims an extra pair", cat({ h("a5"), pairs }), "ends early" },
        { "bytes after the map", cat({ h("a4"), pairs, h("00") }), "1 bytes after" },
        { "second message after the map", cat({ h("a4"), pairs, h("a4"), pairs }), "after the message" },
        { "no type", cat({ h("a1"), t("senderId"), t("a") }), "type: missing" },
        { "type undefined", cat({ h("a1"), t("type"), h("f7") }), "type: missing" },
        { "type is a number", cat({ h("a1"), t("type"), h("01") }), "type: an unsigned integer, not text" },
        { "integer key", cat({ h("a5"), pairs, h("0100") }), "a key in the frame is an unsigned integer" },
        { "byte-string key", cat({ h("a5"), pairs, b({ 1 }), h("00") }), "is a byte string, not text" },
        { "duplicate key", cat({ h("a5"), pairs, t("senderId"), t("t") }), "key \"senderId\" twice" },
        { "too many keys", many_keys, "more than 64 keys" },
        { "too many keys, indefinite",
            cat({ h("bf"), Bytes(many_keys.begin() + 2, many_keys.end()), h("ff") }), "more than 64 keys" },
        { "sender missing", sync_with("senderId", {}), "sync: senderId: missing" },
        { "sender undefined", sync_with("senderId", h("f7")), "sync: senderId: missing" },
        { "sender null", sync_with("senderId", h("f6")), "senderId: null, not text" },
        { "sender too long", sync_with("senderId", t(std::string(kMaxIdTextBytes + 1, 'x'))),
            "longer than 1024" },
        { "sender not UTF-8", sync_with("senderId", t("\xc3\x28")), "senderId: not UTF-8" },
        { "sender as indefinite text", sync_with("senderId", h("7f6161ff")), "indefinite-length strings" },
        { "data missing", sync_with("data", {}), "data: missing" },
        { "data as text", sync_with("data", t("BAA=")), "data: a text string, not a byte string" },
        { "data as array", sync_with("data", h("820102")), "data: an array, not a byte string" },
        { "data tagged", sync_with("data", cat({ h("d840"), b(kSyncData) })), "data: a tag" },
        { "data as indefinite bytes", sync_with("data", h("5f4101ff")), "indefinite-length strings" },
        { "data longer than the frame", sync_with("data", h("5bffffffffffffffff")), "ends early" },
        { "document id bad checksum",
            sync_with("documentId", t(kDocText.substr(0, kDocText.size() - 1) + "z")),
            "documentId: the check bytes" },
        { "document id as URL", sync_with("documentId", t("automerge:" + kDocText)),
            "documentId: character" },
        { "document id as bytes", sync_with("documentId", b(Bytes(16, 1))), "documentId: a byte string" },
        { "count negative", ephemeral_with_count(h("20")), "count: a negative integer" },
        { "count fractional", ephemeral_with_count(h("fb3ff8000000000000")), "count: a floating-point" },
        { "count negative double", ephemeral_with_count(h("fbbff0000000000000")), "count: a floating-point" },
        { "count NaN", ephemeral_with_count(h("f97e00")), "count: a floating-point" },
        { "count infinite", ephemeral_with_count(h("f97c00")), "count: a floating-point" },
        { "count above 2^53", ephemeral_with_count(h("fb4340000000000001")), "count: a floating-point" },
        { "count as text", ephemeral_with_count(t("7")), "count: a text string" },
        { "versions missing", cat({ h("a2"), t("type"), t("join"), t("senderId"), t("me") }),
            "supportedProtocolVersions: missing" },
        { "versions as text", join_versions(t("1")),
            "supportedProtocolVersions: a text string, not an array" },
        { "version as number", join_versions(h("8101")), "supportedProtocolVersions: an unsigned integer" },
        { "too many versions", join_versions(versions), "more than 16" },
        { "metadata as array",
            cat({ h("a4"), t("type"), t("join"), t("senderId"), t("me"), t("peerMetadata"), h("80"),
                t("supportedProtocolVersions"), h("81"), t("1") }),
            "peerMetadata is an array, not a map" },
        { "metadata isEphemeral as text",
            cat({ h("a4"), t("type"), t("join"), t("senderId"), t("me"), t("peerMetadata"), h("a1"),
                t("isEphemeral"), t("yes"), t("supportedProtocolVersions"), h("81"), t("1") }),
            "join: peerMetadata.isEphemeral: a text string, not a boolean" },
        { "metadata storageId as number",
            cat({ h("a4"), t("type"), t("join"), t("senderId"), t("me"), t("peerMetadata"), h("a1"),
                t("storageId"), h("01"), t("supportedProtocolVersions"), h("81"), t("1") }),
            "join: peerMetadata.storageId: an unsigned integer, not text" },
        { "error without text", cat({ h("a2"), t("type"), t("error"), t("senderId"), t("s") }),
            "error: message: missing" },
        { "nested too deep", nested(kMaxSkippedDepth + 1), "nested deeper than 32" },
        { "array claims 2^32 items", cat({ h("a5"), pairs, t("x"), h("9affffffff00") }),
            "claims more items" },
        { "map claims 2^63 pairs", cat({ h("a5"), pairs, t("x"), h("bb7fffffffffffffff00") }),
            "claims more items" },
        { "break outside indefinite", cat({ h("a5"), pairs, t("x"), h("ff") }), "break outside" },
        { "indefinite map ends after a key", cat({ h("a5"), pairs, t("x"), h("bf01ff") }),
            "between a key and its value" },
        { "unclosed indefinite array", cat({ h("a5"), pairs, t("x"), h("9f0102") }), "ends early" },
        { "reserved simple value", cat({ h("a5"), pairs, t("x"), h("f0") }), "malformed CBOR" },
        { "reserved additional info", cat({ h("a5"), pairs, t("x"), h("1c") }), "malformed CBOR" },
        { "tag with nothing after it", cat({ h("a5"), pairs, t("x"), h("c1") }), "ends early" },
    };
    // Every case must be refused as Malformed, never as UnknownType, and its reason must carry the
    // expected substring.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const decoded = decode(c.frame);
        ASSERT_FALSE(decoded) << describe(decoded);
        EXPECT_EQ(decoded.error().kind, DecodeErrorKind::Malformed);
        EXPECT_NE(decoded.error().reason.find(c.reason), std::string::npos) << decoded.error().reason;
    }
    // Just inside the nesting bound is fine.
    EXPECT_TRUE(decode(nested(kMaxSkippedDepth)));
}

TEST(RepoMessage, NamesUnknownTypesApartFromMalformedFrames)
{
    // A well-formed frame whose type is not known is UnknownType, and the error carries the type
    // text.
    auto const unknown
        = decode(cat({ h("a2"), t("type"), t("remote-subscription-change"), t("add"), h("80") }));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind, DecodeErrorKind::UnknownType);
    EXPECT_EQ(unknown.error().type, "remote-subscription-change");

    // A type holding an escape sequence and a quote must show up in the reason as \x escapes, not
    // as raw bytes.
    auto const hostile = decode(cat({ h("a1"), t("type"), t(std::string("\x1b[2J\"", 5)) }));
    ASSERT_FALSE(hostile);
    EXPECT_EQ(hostile.error().reason, "unknown message type \"\\x1b[2J\\x22\"");

    // A known type with a broken key is malformed, and says which type it was.
    auto const broken = decode(sync_with("targetId", h("01")));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, DecodeErrorKind::Malformed);
    EXPECT_EQ(broken.error().type, "sync");
}

TEST(RepoMessage, RefusesFramesOverTheServersLimitUnread)
{
    // Each a0 byte is an empty map. A decoder that read the frame would refuse it for trailing
    // bytes, so "over the limit" shows the size check came first.
    Bytes frame(kMaxFrameBytes + 1, 0xa0);
    auto const decoded = decode(frame);
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error().reason.find("over the limit"), std::string::npos);
}

// Every kind of message, with text outside ASCII, empty and large data and counts at the
// boundaries of the encodings, comes back equal.
TEST(RepoMessage, RoundTripsEveryKind)
{
    // A fixed seed, so the random payloads are the same on every run.
    std::mt19937 random(11);
    auto const some_bytes = [&](std::size_t size) {
        Bytes out(size);
        for (auto& byte : out)
            byte = static_cast<std::uint8_t>(random());
        return out;
    };
    auto const doc = new_document_id();
    // Multibyte UTF-8, and more than 255 bytes long, so its text header needs a two-byte length.
    std::string const name = "Zoë 🙂 " + std::string(300, 'n');
    // Data sizes 23, 24, 255, 256 and 65536 and counts 0xffffffff, 2^32 and 2^53 sit at the edges
    // of CBOR's argument widths. Empty text, empty version lists and missing metadata test the
    // other edges.
    std::vector<RepoMessage> const messages = {
        JoinMessage { name, std::nullopt, {} },
        JoinMessage { "", PeerMetadata { "", true }, { "1", "2", name } },
        PeerMessage { name, std::nullopt, "1", "" },
        PeerMessage { "s", PeerMetadata { std::nullopt, true }, "1", "c" },
        SyncMessage { "a", "b", doc, {} },
        SyncMessage { "a", "b", doc, some_bytes(70000) },
        RequestMessage { name, name, doc, some_bytes(23) },
        DocUnavailableMessage { "a", "b", doc },
        EphemeralMessage { "a", "b", 0, "s", doc, some_bytes(24) },
        EphemeralMessage { "a", "b", 0xffffffff, "s", doc, some_bytes(255) },
        EphemeralMessage { "a", "b", 0x100000000, "s", doc, some_bytes(256) },
        EphemeralMessage { "a", "b", 9007199254740992u, "s", doc, some_bytes(65536) },
        ErrorMessage { "", std::string(kMaxErrorTextBytes, 'e'), "" },
    };
    for (auto const& message : messages) {
        SCOPED_TRACE(type_name(message));
        auto const decoded = decode(encode(message));
        ASSERT_TRUE(decoded) << decoded.error().reason;
        EXPECT_EQ(*decoded, message);
    }
}

// Damaged copies of real frames (bytes flipped, cut, repeated) give a message or a reason, never a
// crash; the sanitizers watch the reads.
TEST(RepoMessage, SurvivesDamagedFrames)
{
    // The seeds are every reference frame and every captured frame from the fixture file.
    std::vector<Bytes> originals;
    auto const vectors = fixture_js_vectors();
    for (auto const& vector : of_kind(vectors, "frame"))
        originals.push_back(from_hex(vector.fields[1]));
    for (auto const& vector : of_kind(vectors, "captured"))
        originals.push_back(from_hex(vector.fields[2]));
    ASSERT_FALSE(originals.empty());
    // A fixed seed, so a damaged frame that fails can be reproduced.
    std::mt19937 random(5);
    int decoded_count = 0;
    for (int round = 0; round < 20000; ++round) {
        auto frame = originals[random() % originals.size()];
        switch (random() % 4) {
        case 0:
            // Flips one to three single bits at random positions.
            for (int flips = 1 + static_cast<int>(random() % 3); flips > 0; --flips)
                frame[random() % frame.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            break;
        case 1:
            // random() % size is always below size, so at least one byte is cut, and the frame may
            // become empty.
            frame.resize(random() % frame.size());
            break;
        case 2:
            frame[random() % frame.size()] = static_cast<std::uint8_t>(random());
            break;
        default: {
            // Repeats up to 15 bytes at a random position, but no further than the end of the
            // frame.
            auto const at = random() % frame.size();
            auto const length = std::min<std::size_t>(random() % 16, frame.size() - at);
            frame.insert(frame.begin() + static_cast<std::ptrdiff_t>(at),
                frame.begin() + static_cast<std::ptrdiff_t>(at),
                frame.begin() + static_cast<std::ptrdiff_t>(at + length));
        }
        }
        auto const decoded = decode(frame);
        if (decoded) {
            ++decoded_count;
            // Anything that decodes must survive encode and decode again unchanged.
            EXPECT_EQ(decode(encode(*decoded)), decoded);
        } else {
            // A refusal must always say why.
            ASSERT_FALSE(decoded.error().reason.empty());
        }
    }
    // Some damaged frames still decode, so the round-trip check above actually runs.
    EXPECT_GT(decoded_count, 0);
}
