// The sync protocol end to end: divergent replicas reach the same heads and content, between two
// of our engines and between ours and the reference, in both directions, through false positives,
// lost data on one side, legacy peers and reconnects with persisted state.

#include "document_dump.h"
#include "reference_peer.h"

#include <automerge/chunk.h>
#include <automerge/document.h>
#include <automerge/sync.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace automerge;
using namespace automerge::testing;

using Rng = std::mt19937_64;

std::size_t pick(Rng& rng, std::size_t n)
{
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
}

ActorId actor(std::uint8_t id) { return ActorId(16, id); }

// Seeded puts, deletes and text splices, one change each.
void random_edits(Document& doc, std::uint64_t seed, std::size_t count)
{
    Rng rng(seed);
    for (std::size_t i = 0; i < count; ++i) {
        // Time zero and fixed actors give the same change hashes on every run, so which hashes a
        // small Bloom filter mistakes for others is the same every run too.
        doc.begin_transaction();
        std::string const key = "k" + std::to_string(pick(rng, 8));
        switch (pick(rng, 4)) {
        case 0:
            ASSERT_TRUE(doc.put(root_obj, key, std::int64_t(pick(rng, 1000))).has_value());
            break;
        case 1:
            ASSERT_TRUE(doc.delete_key(root_obj, key).has_value());
            break;
        default: {
            auto text = doc.get(root_obj, "text");
            if (!text || !as_object(*text)) {
                ASSERT_TRUE(doc.put_object(root_obj, "text", ObjType::Text).has_value());
                text = doc.get(root_obj, "text");
            }
            ObjId const id = as_object(*text)->id;
            std::size_t const at = pick(rng, doc.length(id) + 1);
            ASSERT_TRUE(doc.splice_text(id, at, 0, "xyz" + std::to_string(i)).has_value());
        }
        }
        doc.commit(std::nullopt, 0);
    }
}

// One side of an exchange: a document, its state for the other side and the shape of its filters.
struct Peer {
    Document doc;
    SyncState state;
    SyncOptions options {};
    // A peer from before the flags: it sends none and does not read those it gets, so it only
    // ever hears v1 messages of change chunks.
    bool legacy {};
};

struct Exchange {
    std::size_t messages {};
    std::size_t chunks {};
    std::size_t document_chunks {};
    std::size_t needs {}; // hashes asked for by need: how false positives are recovered
    bool converged {};
};

void send(Peer& from, Peer& to, SyncMessage message, Exchange& exchange)
{
    if (to.legacy) {
        EXPECT_EQ(message.version, SyncMessageVersion::V1);
    }
    if (from.legacy || to.legacy)
        message.flags.reset();
    ++exchange.messages;
    exchange.needs += message.need.size();
    for (auto const& chunk : message.changes) {
        ++exchange.chunks;
        exchange.document_chunks += chunk.size() > 8 && chunk[8] == 0 ? 1 : 0;
    }
    // Through the bytes, as on the wire.
    auto const decoded = SyncMessage::decode(message.encode());
    ASSERT_TRUE(decoded.has_value());
    auto const received = receive_sync_message(to.doc, to.state, *decoded);
    ASSERT_TRUE(received.has_value()) << to_string(received.error());
}

// Alternates until neither side has anything to say; `a` speaks first.
Exchange sync(Peer& a, Peer& b, std::size_t max_rounds = 30)
{
    Exchange exchange;
    for (std::size_t round = 0; round < max_rounds; ++round) {
        auto const from_a = generate_sync_message(a.doc, a.state, a.options);
        if (from_a)
            send(a, b, *from_a, exchange);
        auto const from_b = generate_sync_message(b.doc, b.state, b.options);
        if (from_b)
            send(b, a, *from_b, exchange);
        if (!from_a && !from_b) {
            exchange.converged = a.doc.heads() == b.doc.heads();
            return exchange;
        }
    }
    return exchange;
}

// Two replicas of a shared base, each with edits of its own.
std::pair<Peer, Peer> divergent(std::uint64_t seed, std::size_t base, std::size_t left, std::size_t right)
{
    Document origin(actor(1));
    random_edits(origin, seed, base);
    Peer a { origin.fork(actor(2)), {} };
    Peer b { origin.fork(actor(3)), {} };
    random_edits(a.doc, seed * 31 + 1, left);
    random_edits(b.doc, seed * 31 + 2, right);
    return { std::move(a), std::move(b) };
}

void expect_same(Peer& a, Peer& b)
{
    EXPECT_EQ(a.doc.heads(), b.doc.heads());
    EXPECT_EQ(dump(a.doc), dump(b.doc));
}

TEST(Sync, OurEnginesConvergeInEveryShape)
{
    struct Case {
        std::string_view name;
        std::size_t base, left, right;
        std::uint32_t bits_per_entry, probes;
    };
    Case const cases[] = {
        { "both empty", 0, 0, 0, 10, 7 },
        { "one side empty", 0, 40, 0, 10, 7 },
        { "other side empty", 0, 0, 40, 10, 7 },
        { "equal", 20, 0, 0, 10, 7 },
        { "one side ahead", 20, 5, 0, 10, 7 },
        { "divergent", 20, 15, 25, 10, 7 },
        { "far behind", 5, 60, 1, 10, 7 },
        { "peer-chosen filters", 10, 20, 20, 20, 3 },
        { "tiny filters", 10, 30, 30, 1, 1 },
    };
    for (Case const& c : cases) {
        for (std::uint64_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            auto [a, b] = divergent(seed, c.base, c.left, c.right);
            a.options = b.options = { c.bits_per_entry, c.probes };
            Exchange const exchange = sync(a, b);
            EXPECT_TRUE(exchange.converged);
            expect_same(a, b);
            // Once converged, nothing more is said.
            EXPECT_FALSE(generate_sync_message(a.doc, a.state, a.options).has_value());
            EXPECT_FALSE(generate_sync_message(b.doc, b.state, b.options).has_value());
        }
    }
}

TEST(Sync, FalsePositivesAreRecoveredThroughNeed)
{
    // At one bit an entry and one probe, about half the hashes a filter is asked about look
    // present: changes are held back until the other side names them in need.
    std::size_t needs = 0;
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        auto [a, b] = divergent(seed, 5, 30, 30);
        a.options = b.options = { 1, 1 };
        Exchange const exchange = sync(a, b);
        EXPECT_TRUE(exchange.converged);
        expect_same(a, b);
        needs += exchange.needs;
    }
    EXPECT_GT(needs, 0u);
}

TEST(Sync, EmptyV2PeerGetsTheWholeDocumentInOneChunk)
{
    auto [a, b] = divergent(7, 50, 0, 0);
    Peer empty { Document(actor(9)), {} };
    Exchange const exchange = sync(empty, a);
    EXPECT_TRUE(exchange.converged);
    EXPECT_EQ(exchange.document_chunks, 1u);
    EXPECT_EQ(exchange.chunks, 1u);
    expect_same(empty, a);
}

TEST(Sync, WholeDocumentOnlyForAPeerMissingMoreThanAThird)
{
    struct Case {
        std::string_view name;
        std::size_t base, ahead;
        std::size_t want_document_chunks;
    };
    Case const cases[] = {
        { "a few behind", 40, 5, 0 },
        { "most behind", 5, 40, 1 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto [a, b] = divergent(13, c.base, c.ahead, 0);
        Exchange const exchange = sync(b, a);
        EXPECT_TRUE(exchange.converged);
        EXPECT_EQ(exchange.document_chunks, c.want_document_chunks);
        expect_same(a, b);
    }
}

TEST(Sync, LegacyPeerGetsChangeChunksOnly)
{
    auto [a, b] = divergent(8, 0, 30, 10);
    b.legacy = true;
    // Each side's changes cross once, one chunk each (deleting a missing key makes no change).
    std::size_t const changes = a.doc.get_changes().size() + b.doc.get_changes().size();
    Exchange const exchange = sync(a, b);
    EXPECT_TRUE(exchange.converged);
    EXPECT_EQ(exchange.document_chunks, 0u);
    EXPECT_EQ(exchange.chunks, changes);
    expect_same(a, b);
}

TEST(Sync, ReconnectFromPersistedStateSendsOnlyWhatIsNew)
{
    auto [a, b] = divergent(9, 30, 10, 10);
    ASSERT_TRUE(sync(a, b).converged);
    random_edits(a.doc, 91, 3);
    random_edits(b.doc, 92, 2);

    auto restored_a = SyncState::decode(a.state.encode());
    auto restored_b = SyncState::decode(b.state.encode());
    ASSERT_TRUE(restored_a.has_value() && restored_b.has_value());
    EXPECT_EQ(restored_a->shared_heads, a.state.shared_heads);
    a.state = std::move(restored_a).value();
    b.state = std::move(restored_b).value();
    std::size_t const changes
        = a.doc.get_changes(a.state.shared_heads).size() + b.doc.get_changes(b.state.shared_heads).size();
    Exchange const exchange = sync(a, b);
    EXPECT_TRUE(exchange.converged);
    EXPECT_EQ(exchange.chunks, changes);
    expect_same(a, b);
}

TEST(Sync, PeerThatLostItsDataGetsEverythingAgain)
{
    auto [a, b] = divergent(10, 20, 5, 5);
    ASSERT_TRUE(sync(a, b).converged);
    // b starts over from nothing, with a fresh state; a keeps its state for b.
    Peer fresh { Document(actor(4)), {} };
    Exchange const exchange = sync(fresh, a);
    EXPECT_TRUE(exchange.converged);
    expect_same(fresh, a);
}

TEST(Sync, PeerWhoseStateNamesUnknownChangesIsReset)
{
    auto [a, b] = divergent(11, 20, 5, 5);
    ASSERT_TRUE(sync(a, b).converged);
    // a's document is replaced by an unrelated one, but b still remembers what it shared.
    Peer stranger { Document(actor(5)), SyncState::decode(a.state.encode()).value() };
    random_edits(stranger.doc, 111, 4);
    Exchange const exchange = sync(b, stranger);
    EXPECT_TRUE(exchange.converged);
    expect_same(b, stranger);
}

TEST(Sync, BadChunkIsAnErrorAndLeavesTheStateAlone)
{
    auto [a, b] = divergent(12, 3, 3, 0);
    auto const first = generate_sync_message(b.doc, b.state);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(receive_sync_message(a.doc, a.state, *first).has_value());
    auto reply = generate_sync_message(a.doc, a.state);
    ASSERT_TRUE(reply.has_value());
    ASSERT_FALSE(reply->changes.empty());

    auto const heads = b.doc.heads();
    SyncState const before = b.state;
    struct Case {
        std::string_view name;
        std::vector<std::uint8_t> chunk;
    };
    std::vector<std::uint8_t> flipped = reply->changes.front();
    flipped.back() ^= 0x01; // checksum mismatch
    Case const cases[] = {
        { "not a chunk", { 1, 2, 3 } },
        { "cut short",
            std::vector<std::uint8_t>(reply->changes.front().begin(), reply->changes.front().end() - 1) },
        { "corrupted", flipped },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SyncMessage bad = *reply;
        bad.changes = { c.chunk };
        EXPECT_FALSE(receive_sync_message(b.doc, b.state, bad).has_value());
        EXPECT_EQ(b.state, before);
        EXPECT_EQ(b.doc.heads(), heads);
    }
}

// ---- Against the reference ------------------------------------------------------------------------

struct ReferenceExchange {
    std::size_t needs {};
    std::size_t document_chunks {};
    bool converged {};
    std::string failure;
};

// Alternates between our peer and the reference until neither has anything to say.
ReferenceExchange sync_with_reference(
    Peer& ours, ReferencePeer& theirs, bool ours_first, std::size_t max_rounds = 30)
{
    ReferenceExchange exchange;
    for (std::size_t round = 0; round < max_rounds; ++round) {
        bool said = false;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == ours_first) {
                auto message = generate_sync_message(ours.doc, ours.state, ours.options);
                if (!message)
                    continue;
                if (ours.legacy)
                    message->flags.reset();
                said = true;
                exchange.needs += message->need.size();
                std::string const reply = theirs.call("recv " + hex_of(message->encode()));
                if (reply != "ok") {
                    exchange.failure = "reference refused our message: " + reply;
                    return exchange;
                }
            } else {
                std::string const reply = theirs.call("gen");
                if (reply == "none")
                    continue;
                said = true;
                auto const bytes = bytes_of_hex(reply);
                if (!bytes) {
                    exchange.failure = "reference: " + reply;
                    return exchange;
                }
                auto const message = SyncMessage::decode(*bytes);
                if (!message) {
                    exchange.failure = "their message does not decode: " + to_string(message.error());
                    return exchange;
                }
                if (message->encode() != *bytes) {
                    exchange.failure = "their message does not encode back to its bytes";
                    return exchange;
                }
                for (auto const& chunk : message->changes)
                    exchange.document_chunks += chunk.size() > 8 && chunk[8] == 0 ? 1 : 0;
                auto const received = receive_sync_message(ours.doc, ours.state, *message);
                if (!received) {
                    exchange.failure = "their message does not apply: " + to_string(received.error());
                    return exchange;
                }
            }
        }
        if (!said) {
            std::string heads;
            for (ChangeHash const& head : ours.doc.heads())
                heads += (heads.empty() ? "" : ",") + hex_of(head.bytes);
            exchange.converged = theirs.call("heads") == heads;
            if (!exchange.converged)
                exchange.failure = "different heads";
            return exchange;
        }
    }
    exchange.failure = "no end after " + std::to_string(max_rounds) + " rounds";
    return exchange;
}

TEST(SyncWithReference, RandomDivergentReplicasConvergeBothWays)
{
    ReferencePeer theirs;
    if (!theirs.started())
        GTEST_SKIP() << "reference not installed";
    struct Case {
        std::string_view name;
        std::size_t base, ours, their_edits;
        bool ours_first;
        std::uint32_t bits_per_entry, probes;
        bool legacy {}; // we send no flags, so they send change chunks rather than the document
    };
    Case const cases[] = {
        { "we start, divergent", 10, 12, 9, true, 10, 7 },
        { "they start, divergent", 10, 12, 9, false, 10, 7 },
        { "we are empty", 0, 0, 30, true, 10, 7 },
        { "they are empty", 0, 30, 0, false, 10, 7 },
        { "we are far ahead", 3, 40, 1, true, 10, 7 },
        { "our filters are tiny", 5, 25, 25, true, 1, 1, true },
        { "our filters are odd", 5, 25, 25, false, 4, 1 },
        { "we are a legacy peer", 10, 12, 9, false, 10, 7, true },
    };
    std::size_t tiny_filter_needs = 0;
    std::size_t legacy_document_chunks = 0;
    for (Case const& c : cases) {
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            Document origin(actor(1));
            random_edits(origin, seed, c.base);
            Peer ours { origin.fork(actor(2)), {} };
            ours.options = { c.bits_per_entry, c.probes };
            ours.legacy = c.legacy;
            random_edits(ours.doc, seed * 7 + 1, c.ours);
            ASSERT_EQ(theirs.call("load " + hex_of(origin.save()) + " " + hex_of(actor(9))), "ok");
            ASSERT_EQ(
                theirs.call("edit " + std::to_string(seed * 7 + 2) + " " + std::to_string(c.their_edits)),
                "ok");

            ReferenceExchange const exchange = sync_with_reference(ours, theirs, c.ours_first);
            EXPECT_TRUE(exchange.converged) << exchange.failure;
            if (c.bits_per_entry == 1)
                tiny_filter_needs += exchange.needs;
            if (c.legacy)
                legacy_document_chunks += exchange.document_chunks;
            // The same document, not only the same heads.
            auto const saved = bytes_of_hex(theirs.call("save"));
            ASSERT_TRUE(saved.has_value());
            auto their_doc = Document::load(*saved);
            ASSERT_TRUE(their_doc.has_value());
            EXPECT_EQ(dump(*their_doc), dump(ours.doc));
        }
    }
    // Our tiny filters made the reference hold back changes, which we then asked for by hash.
    EXPECT_GT(tiny_filter_needs, 0u);
    EXPECT_EQ(legacy_document_chunks, 0u);
}

TEST(SyncWithReference, DocumentChunksGoBothWays)
{
    ReferencePeer theirs;
    if (!theirs.started())
        GTEST_SKIP() << "reference not installed";
    // They have everything and we nothing: they send the whole document.
    Document origin(actor(1));
    random_edits(origin, 5, 40);
    ASSERT_EQ(theirs.call("load " + hex_of(origin.save())), "ok");
    Peer ours { Document(actor(2)), {} };
    ReferenceExchange exchange = sync_with_reference(ours, theirs, true);
    EXPECT_TRUE(exchange.converged) << exchange.failure;
    EXPECT_EQ(exchange.document_chunks, 1u);

    // We have everything and they nothing: the reference takes our document chunk.
    ASSERT_EQ(theirs.call("new 0a0b"), "ok");
    Peer full { origin.fork(actor(3)), {} };
    exchange = sync_with_reference(full, theirs, false);
    EXPECT_TRUE(exchange.converged) << exchange.failure;
}

TEST(SyncWithReference, ReconnectWithPersistedStatesOnBothSides)
{
    ReferencePeer theirs;
    if (!theirs.started())
        GTEST_SKIP() << "reference not installed";
    Document origin(actor(1));
    random_edits(origin, 21, 15);
    ASSERT_EQ(theirs.call("load " + hex_of(origin.save())), "ok");
    Peer ours { origin.fork(actor(2)), {} };
    random_edits(ours.doc, 22, 5);
    ASSERT_TRUE(sync_with_reference(ours, theirs, true).converged);

    // Both sides edit while apart, then come back with only their persisted states.
    random_edits(ours.doc, 23, 4);
    ASSERT_EQ(theirs.call("edit 24 3"), "ok");
    std::string const their_state = theirs.call("state");
    ASSERT_EQ(theirs.call("restore " + their_state), "ok");
    auto restored = SyncState::decode(ours.state.encode());
    ASSERT_TRUE(restored.has_value());
    ours.state = std::move(restored).value();
    ReferenceExchange const exchange = sync_with_reference(ours, theirs, false);
    EXPECT_TRUE(exchange.converged) << exchange.failure;
    EXPECT_EQ(exchange.document_chunks, 0u);
}

} // namespace
