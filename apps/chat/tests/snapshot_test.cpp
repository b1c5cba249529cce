/*
 * Checks that one reused SnapshotReader, called again and again on a changing document, always
 * returns what a fresh read_snapshot returns for the same selected channel and user. The first
 * test drives 400 seeded random actions with occasional rollbacks. The second checks changes
 * merged in from a forked peer. A third test checks that message_id_used follows sends,
 * rolled-back sends and deletes, and that it only looks at the document it is given. Every test
 * starts from testing::demo_document(), so the channel, user and message ids come from that
 * fixture.
 */
#include "doc_testing.h"

#include <doc/apply.h>
#include <doc/queries.h>
#include <doc/snapshot.h>

#include <gtest/gtest.h>

#include <random>

namespace chat {
namespace {

// Random actions of every kind on the demonstration document, the selection and the local person
// moving now and then, with rollbacks: after each step the reader gives what a fresh read gives.
TEST(SnapshotReader, AlwaysEqualsAFreshRead)
{
    Document doc = testing::demo_document();
    SnapshotReader reader;
    // The fixed seed makes the 400 steps the same on every run, and SCOPED_TRACE(step) below names
    // the step where reader and fresh read first differ.
    std::mt19937 rng(11);
    std::vector<std::string> const channels { "c_crit", "c_general", "c_huddle", "c_new", "c_random" };
    std::vector<std::string> const users { "u_me", "u_lena" };
    // Starts with message ids from the demo document and grows with each SendMessage, so later
    // edits, reactions, pins and deletes can hit new messages; ids are never removed, so actions
    // on deleted messages are also drawn.
    std::vector<std::string> sent { "m_open", "m_concept", "m_reply1" };
    // Returns a copy of the element at rng() % size; for the five channels, rng() == 12 picks
    // index 2, "c_huddle".
    auto pick = [&](auto const& v) { return v[rng() % v.size()]; };
    std::string selected = "c_crit";
    std::string user = "u_me";
    for (int step = 0; step < 400; ++step) {
        std::string const channel = pick(channels);
        std::string const msg = pick(sent);
        ChatAction action;
        // Fourteen outcomes: 0 and 1 both send, making sends twice as likely as any other action,
        // and 13 falls through to the default CreateCategory.
        switch (rng() % 14) {
        case 0:
        case 1: {
            // The id is unique per step, e.g. step 7 sends "m_s7", and is remembered for later
            // picks.
            std::string const id = "m_s" + std::to_string(step);
            sent.push_back(id);
            // One send in three replies to a picked message through the optional parent field; the
            // rest are top-level.
            action = SendMessage { channel, id, pick(users), step, "text " + std::to_string(step),
                rng() % 3 == 0 ? std::optional<std::string>(msg) : std::nullopt, {}, {}, {} };
            break;
        }
        case 2:
            action = EditMessage { channel, msg, "edit " + std::to_string(step), step };
            break;
        case 3:
            action = AddReaction { channel, msg, rng() % 2 ? "👍" : "🔥", pick(users) };
            break;
        case 4:
            action = RemoveReaction { channel, msg, "👍", pick(users) };
            break;
        case 5:
            action = DeleteMessage { channel, msg };
            break;
        case 6:
            action = MarkRead { channel, pick(users), static_cast<std::int64_t>(rng() % 12) };
            break;
        case 7:
            // The id comes from the channel list, so this can recreate an existing channel or one
            // removed by DeleteChannel.
            action = CreateChannel { "ws_acme", "cat_acme_main", channel, "renamed", ChannelKind::Text };
            break;
        case 8:
            action = JoinCall { channel, pick(users) };
            break;
        case 9:
            action = SetCallState { channel, pick(users), rng() % 2 == 0, false, false, true };
            break;
        case 10:
            action = ReorderChannel { channel, rng() % 2 == 0 };
            break;
        case 11:
            action = PinMessage { channel, msg, rng() % 2 == 0 };
            break;
        case 12:
            action = DeleteChannel { channel };
            break;
        default:
            // step % 3 limits ids to cat_0, cat_1 and cat_2, so most creations repeat an id
            // already made.
            action = CreateCategory { "ws_acme", "cat_" + std::to_string(step % 3), "Category" };
            break;
        }
        // One action in ten is applied inside a transaction and rolled back, so the reader must
        // see the document as it was before the action.
        if (rng() % 10 == 0) {
            doc.begin_transaction();
            apply_action(doc, action);
            doc.rollback();
        } else {
            apply_action(doc, action);
        }
        // Changing the selection and the user now and then makes the reader handle new inputs as
        // well as document changes.
        if (rng() % 7 == 0)
            selected = pick(channels);
        if (rng() % 13 == 0)
            user = pick(users);
        SCOPED_TRACE(step);
        // The reader keeps state between calls; read_snapshot builds from scratch and serves as
        // the reference.
        ASSERT_EQ(reader.read(doc, selected, user), read_snapshot(doc, selected, user));
    }
}

TEST(SnapshotReader, SeesChangesMergedFromElsewhere)
{
    Document doc = testing::demo_document();
    SnapshotReader reader;
    (void)reader.read(doc, "c_crit", "u_me");
    Document peer = doc.fork();
    apply_action(peer, AddReaction { "c_crit", "m_me1", "🎯", "u_lena" });
    apply_action(peer, SendMessage { "c_crit", "m_peer", "u_lena", 9, "from a peer", {}, {}, {}, {} });
    ASSERT_TRUE(doc.merge(peer));
    Snapshot const& read = reader.read(doc, "c_crit", "u_me");
    EXPECT_EQ(read, read_snapshot(doc, "c_crit", "u_me"));
    // The merged send from the peer must be the last message in the selected channel's snapshot.
    EXPECT_EQ(read.messages.back().id, "m_peer");
}

TEST(MessageIds, RememberedIdsFollowTheDocument)
{
    Document doc = testing::demo_document();
    EXPECT_TRUE(message_id_used(doc, "m_open"));
    apply_action(doc, SendMessage { "c_crit", "m_one", "u_me", 1, "one", {}, {}, {}, {} });
    EXPECT_TRUE(message_id_used(doc, "m_one"));
    doc.begin_transaction();
    apply_action(doc, SendMessage { "c_crit", "m_two", "u_me", 1, "two", {}, {}, {}, {} });
    EXPECT_TRUE(message_id_used(doc, "m_two"));
    doc.rollback();
    // Rolling back the transaction also forgets the id it sent.
    EXPECT_FALSE(message_id_used(doc, "m_two"));
    apply_action(doc, DeleteMessage { "c_crit", "m_one" });
    // Deleting a message frees its id.
    EXPECT_FALSE(message_id_used(doc, "m_one"));
    // The same ids in another document are that document's.
    Document other;
    EXPECT_FALSE(message_id_used(other, "m_open"));
}

} // namespace
} // namespace chat
