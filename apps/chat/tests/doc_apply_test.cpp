/*
 * Drives apply_action over the demo document and checks each chat action in turn. The checks cover
 * sends and their validation rules, reactions, edits, deletes, pins, channel and category
 * ordering, calls and read markers. Most tests judge an action by whether it moved the document's
 * heads or changed its content. An action whose target is missing, or is already in the requested
 * state, must write nothing. A closing replay test applies a script that uses every variant. It
 * shows that receiving an action twice gives the same content as receiving it once, except for
 * reorders.
 */
#include "doc_testing.h"

#include <doc/apply.h>
#include <doc/queries.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace chat {
namespace {

using testing::content;
using testing::demo_document;

// This is a well-formed blob hash of 64 hex digits, so attachment cases fail only on the field
// they alter.
std::string const hash_a(64, 'a');

// Builds a send that passes every rule: a text message to c_crit from u_me at ts 100. Each case
// then alters it.
SendMessage send(std::string id, std::string text = "hello")
{
    return SendMessage {
        .channel = "c_crit", .id = std::move(id), .author = "u_me", .ts = 100, .text = std::move(text)
    };
}

Message const* find(std::vector<Message> const& list, std::string_view id)
{
    // The returned pointer aims into the given vector. Callers read through it in the same
    // expression, or while the vector is still alive.
    auto const it = std::find_if(list.begin(), list.end(), [&](Message const& m) { return m.id == id; });
    return it == list.end() ? nullptr : &*it;
}

bool stored(Document const& doc, std::string_view channel, std::string_view id)
{
    return find(messages(doc, channel), id) != nullptr;
}

// Applies the action and says whether it made a change.
bool changes(Document& doc, ChatAction const& action)
{
    // The heads move only when apply_action commits a change. Equal heads before and after
    // therefore mean the action was a no-op.
    auto const before = doc.heads();
    apply_action(doc, action);
    return doc.heads() != before;
}

TEST(SendMessage, StoresEveryFieldAsOneChange)
{
    Document doc = demo_document();
    SendMessage a = send("m_new", "hi @Lena");
    a.parent = "m_concept";
    a.attachment = FileAttachment { "notes.md", hash_a, 12 };
    a.mentions = { Mention { "u_lena", 3, 5, false } };
    a.reference = ResourceRef { "chat.person", "u_lena", "Lena Moss", Span { 3, 8, SpanUnit::Bytes } };
    // Counting the changes shows that the message, its attachment, mentions and reference land in
    // a single commit rather than one per field.
    std::size_t const changes_before = doc.get_changes().size();
    apply_action(doc, a);
    EXPECT_EQ(doc.get_changes().size(), changes_before + 1);

    auto const list = messages(doc, "c_crit");
    ASSERT_EQ(list.back().id, "m_new");
    Message const& m = list.back();
    EXPECT_EQ(m.channel, "c_crit");
    EXPECT_EQ(m.author, "u_me");
    EXPECT_EQ(m.ts, 100);
    EXPECT_EQ(m.text, "hi @Lena");
    EXPECT_EQ(m.parent, "m_concept");
    EXPECT_EQ(m.attachment, a.attachment);
    EXPECT_EQ(m.mentions, a.mentions);
    EXPECT_EQ(m.reference, a.reference);
    EXPECT_FALSE(m.edited);
    EXPECT_FALSE(m.pinned);
    EXPECT_TRUE(m.reactions.empty());
    EXPECT_TRUE(m.history.empty());
    EXPECT_FALSE(m.work);
}

// Each case changes one field of a valid send. valid_send must agree with whether apply_action
// stores the message. A rejected send must also leave the content untouched.
TEST(SendMessage, RulesDropBrokenMessages)
{
    struct Case {
        char const* name;
        void (*change)(SendMessage&);
        bool kept;
    };
    // These cases set the limits that apply. Ids are 1..128 bytes, with letters, digits, '-' and
    // '_' accepted, and must be unique across all channels. Text may reach 65536 bytes. File names
    // are 1..255 bytes with no C0, DEL or UTF-8-encoded C1 controls. Blobs are 64 hex digits in
    // either case. Sizes are 1..33554432 bytes, which is 32 MiB. Image sides are 1..16384. A video
    // may omit both sides. A reply may target a root, even one that is missing or in another
    // channel, but it may not target a reply.
    Case const cases[] = {
        { "valid", [](SendMessage&) {}, true },
        { "missing channel", [](SendMessage& a) { a.channel = "c_nowhere"; }, false },
        { "voice channels are channels", [](SendMessage& a) { a.channel = "c_huddle"; }, true },
        { "empty id", [](SendMessage& a) { a.id = ""; }, false },
        { "128-byte id", [](SendMessage& a) { a.id = "m-_" + std::string(125, 'Z'); }, true },
        { "129-byte id", [](SendMessage& a) { a.id = std::string(129, 'a'); }, false },
        { "space in id", [](SendMessage& a) { a.id = "m new"; }, false },
        { "non-ASCII id", [](SendMessage& a) { a.id = "m_é"; }, false },
        { "id used in another channel", [](SendMessage& a) { a.id = "m_welcome"; }, false },
        { "64 KiB text", [](SendMessage& a) { a.text = std::string(65536, 'x'); }, true },
        { "text over 64 KiB", [](SendMessage& a) { a.text = std::string(65537, 'x'); }, false },
        { "file",
            [](SendMessage& a) {
                a.attachment = FileAttachment { "a.txt", hash_a, 1 };
            },
            true },
        { "upper-case hash",
            [](SendMessage& a) {
                a.attachment = FileAttachment { "a.txt", std::string(64, 'F'), 1 };
            },
            true },
        { "empty name",
            [](SendMessage& a) {
                a.attachment = FileAttachment { "", hash_a, 1 };
            },
            false },
        { "255-byte name",
            [](SendMessage& a) {
                a.attachment = FileAttachment { std::string(255, 'n'), hash_a, 1 };
            },
            true },
        { "256-byte name",
            [](SendMessage& a) {
                a.attachment = FileAttachment { std::string(256, 'n'), hash_a, 1 };
            },
            false },
        { "C0 control in name",
            [](SendMessage& a) {
                a.attachment = FileAttachment { "a\tb", hash_a, 1 };
            },
            false },
        { "DEL in name",
            [](SendMessage& a) {
                a.attachment = FileAttachment { "a\x7f", hash_a, 1 };
            },
            false },
        { "C1 control in name",
            [](SendMessage& a) {
                a.attachment = FileAttachment { "a\xc2\x85", hash_a, 1 };
            },
            false },
        { "non-control accent in name",
            [](SendMessage& a) {
                a.attachment = FileAttachment { "caf\xc3\xa9", hash_a, 1 };
            },
            true },
        { "demo blob",
            [](SendMessage& a) {
                a.attachment = FileAttachment { "a", "vrel-demo://call-grid", 1 };
            },
            false },
        { "63-digit blob",
            [](SendMessage& a) {
                a.attachment = FileAttachment { "a", std::string(63, 'a'), 1 };
            },
            false },
        { "non-hex blob",
            [](SendMessage& a) {
                a.attachment = FileAttachment { "a", std::string(64, 'g'), 1 };
            },
            false },
        { "empty file",
            [](SendMessage& a) {
                a.attachment = FileAttachment { "a", hash_a, 0 };
            },
            false },
        { "32 MiB file",
            [](SendMessage& a) {
                a.attachment = FileAttachment { "a", hash_a, 33554432 };
            },
            true },
        { "file over 32 MiB",
            [](SendMessage& a) {
                a.attachment = FileAttachment { "a", hash_a, 33554433 };
            },
            false },
        { "image",
            [](SendMessage& a) {
                a.attachment = ImageAttachment { "a.png", hash_a, 16384, 1 };
            },
            true },
        { "image 0 wide",
            [](SendMessage& a) {
                a.attachment = ImageAttachment { "a.png", hash_a, 0, 10 };
            },
            false },
        { "image too high",
            [](SendMessage& a) {
                a.attachment = ImageAttachment { "a.png", hash_a, 10, 16385 };
            },
            false },
        { "video without size in pixels",
            [](SendMessage& a) {
                a.attachment = VideoAttachment { "v", hash_a, 0, 0, 9 };
            },
            true },
        { "video too wide",
            [](SendMessage& a) {
                a.attachment = VideoAttachment { "v", hash_a, 16385, 0, 9 };
            },
            false },
        { "empty video",
            [](SendMessage& a) {
                a.attachment = VideoAttachment { "v", hash_a, 10, 10, 0 };
            },
            false },
        { "reply to a root", [](SendMessage& a) { a.parent = "m_concept"; }, true },
        { "reply to a reply", [](SendMessage& a) { a.parent = "m_reply1"; }, false },
        { "reply to a parent elsewhere", [](SendMessage& a) { a.parent = "m_welcome"; }, true },
        { "reply to a missing parent", [](SendMessage& a) { a.parent = "m_gone"; }, true },
        { "empty parent is top-level", [](SendMessage& a) { a.parent = ""; }, true },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh document, so an accepted message cannot make a later case's id a
        // duplicate.
        Document doc = demo_document();
        SendMessage a = send("m_new");
        c.change(a);
        EXPECT_EQ(valid_send(doc, a), c.kept);
        auto const before = content(doc);
        apply_action(doc, a);
        EXPECT_EQ(stored(doc, a.channel, a.id), c.kept);
        if (!c.kept) {
            EXPECT_EQ(content(doc), before);
        }
    }
}

TEST(SendMessage, SentTwiceIsStoredOnce)
{
    Document doc = demo_document();
    apply_action(doc, send("m_twice"));
    // A repeated id is ignored even with different text. The first send's text survives.
    EXPECT_FALSE(changes(doc, send("m_twice", "other text")));
    auto const list = messages(doc, "c_crit");
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](Message const& m) { return m.id == "m_twice"; }), 1);
    EXPECT_EQ(find(list, "m_twice")->text, "hello");
}

TEST(Reactions, StoredOncePerEmojiAndUser)
{
    Document doc = demo_document();
    // Reactions group by emoji, with a list of users per group. Adding the same user twice is a
    // no-op, and so is removing a reaction that is no longer there.
    AddReaction const add { "c_crit", "m_me1", "🎯", "u_lena" };
    EXPECT_TRUE(changes(doc, add));
    EXPECT_FALSE(changes(doc, add));
    auto reactions = find(messages(doc, "c_crit"), "m_me1")->reactions;
    ASSERT_EQ(reactions.size(), 1U);
    EXPECT_EQ(reactions[0], (ReactionGroup { "🎯", { "u_lena" } }));

    RemoveReaction const remove { "c_crit", "m_me1", "🎯", "u_lena" };
    EXPECT_TRUE(changes(doc, remove));
    EXPECT_TRUE(find(messages(doc, "c_crit"), "m_me1")->reactions.empty());
    EXPECT_FALSE(changes(doc, remove));
}

TEST(EditMessage, KeepsEveryReplacedTextOldestFirst)
{
    Document doc = demo_document();
    // Editing to the current text writes nothing and does not mark the message edited.
    EXPECT_FALSE(
        changes(doc, EditMessage { "c_crit", "m_me1", find(messages(doc, "c_crit"), "m_me1")->text, 5 }));
    EXPECT_FALSE(find(messages(doc, "c_crit"), "m_me1")->edited);

    std::string const original = find(messages(doc, "c_crit"), "m_me1")->text;
    apply_action(doc, EditMessage { "c_crit", "m_me1", "second", 200 });
    apply_action(doc, EditMessage { "c_crit", "m_me1", "third", 300 });
    Message const m = *find(messages(doc, "c_crit"), "m_me1");
    EXPECT_EQ(m.text, "third");
    EXPECT_TRUE(m.edited);
    // Edits leave the send timestamp alone. Each history entry pairs a replaced text with the ts
    // of the edit that replaced it, so the entries read {original, 200} then {"second", 300}.
    EXPECT_EQ(m.ts, 1782472140);
    EXPECT_EQ(m.history, (std::vector<HistoryEntry> { { original, 200 }, { "second", 300 } }));

    // Back to an earlier text is still an edit.
    apply_action(doc, EditMessage { "c_crit", "m_me1", "second", 400 });
    EXPECT_EQ(find(messages(doc, "c_crit"), "m_me1")->history.size(), 3U);
}

TEST(DeleteMessage, LeavesItsReplies)
{
    Document doc = demo_document();
    apply_action(doc, DeleteMessage { "c_crit", "m_concept" });
    auto const list = messages(doc, "c_crit");
    EXPECT_FALSE(find(list, "m_concept"));
    ASSERT_TRUE(find(list, "m_reply1"));
    EXPECT_EQ(find(list, "m_reply1")->parent, "m_concept");
    // c_crit starts with 11 messages. Only the deleted root goes, and its reply keeps a parent id
    // that no longer resolves.
    EXPECT_EQ(list.size(), 10U);
}

TEST(Missing, TargetsMakeNoChange)
{
    // Each target here is either missing or already in the requested state. Examples are unpinning
    // an unpinned message, unarchiving a live channel, and leaving a call the user is not in. One
    // document serves every action because none of them may change it.
    ChatAction const actions[] = {
        EditMessage { "c_crit", "m_gone", "x", 1 },
        EditMessage { "c_general", "m_me1", "wrong channel", 1 },
        DeleteMessage { "c_crit", "m_gone" },
        AddReaction { "c_crit", "m_gone", "👍", "u_me" },
        RemoveReaction { "c_crit", "m_me1", "👍", "u_me" },
        PinMessage { "c_crit", "m_gone", true },
        PinMessage { "c_crit", "m_me1", false },
        RenameCategory { "cat_gone", "x" },
        SetCategoryCollapsed { "cat_gone", true },
        DeleteCategory { "cat_gone" },
        ReorderChannel { "c_gone", true },
        RenameChannel { "c_gone", "x" },
        DeleteChannel { "c_gone" },
        ArchiveChannel { "c_gone", true },
        ArchiveChannel { "c_crit", false },
        SetAgentWork { "c_crit", "m_gone", AgentWork { WorkTaken {}, 1, {}, {} }, "hi" },
        LeaveCall { "c_gone", "u_me" },
        LeaveCall { "c_huddle", "u_me" },
    };
    Document doc = demo_document();
    for (ChatAction const& action : actions) {
        // The trace shows the variant index of the failing action.
        SCOPED_TRACE(action.index());
        EXPECT_FALSE(changes(doc, action));
    }
}

TEST(Pins, WrittenOnlyWhenChanged)
{
    Document doc = demo_document();
    EXPECT_TRUE(changes(doc, PinMessage { "c_crit", "m_me1", true }));
    EXPECT_FALSE(changes(doc, PinMessage { "c_crit", "m_me1", true }));
    EXPECT_TRUE(find(messages(doc, "c_crit"), "m_me1")->pinned);
    EXPECT_TRUE(changes(doc, PinMessage { "c_crit", "m_me1", false }));
    EXPECT_FALSE(find(messages(doc, "c_crit"), "m_me1")->pinned);
}

std::vector<std::pair<std::string, std::uint32_t>> orders(Document const& doc, std::string_view category)
{
    // Lists the ws_acme channels in one category, with "" for uncategorised ones, in the order
    // channels() returns them.
    std::vector<std::pair<std::string, std::uint32_t>> out;
    for (Channel const& c : channels(doc)) {
        if (c.workspace == "ws_acme" && c.category == category)
            out.emplace_back(c.id, c.order);
    }
    return out;
}

TEST(ReorderChannel, SwapsWithItsNeighbour)
{
    Document doc = demo_document();
    // In the demo order (general 0, crit 1, frontend 2, random 3), moving the first channel up or
    // the last one down has no neighbour to swap with.
    EXPECT_FALSE(changes(doc, ReorderChannel { "c_general", true }));
    EXPECT_FALSE(changes(doc, ReorderChannel { "c_random", false }));
    // c_frontend swaps orders with the c_crit channel above it. Moving c_general down then puts
    // c_frontend first.
    apply_action(doc, ReorderChannel { "c_frontend", true });
    EXPECT_EQ(orders(doc, "cat_acme_main"),
        (std::vector<std::pair<std::string, std::uint32_t>> {
            { "c_general", 0 }, { "c_frontend", 1 }, { "c_crit", 2 }, { "c_random", 3 } }));
    apply_action(doc, ReorderChannel { "c_general", false });
    EXPECT_EQ(orders(doc, "cat_acme_main").front().first, "c_frontend");
}

TEST(ReorderChannel, EqualOrdersAreNotRenumbered)
{
    Document doc = demo_document();
    // c_a ties with c_music at order 1 and sorts before it by id: swapping equal values is no move.
    apply_action(doc, CreateChannel { "ws_jam", "cat_jam_main", "c_a", "a", ChannelKind::Text });
    // The order is written directly to force a tie that no action would create.
    put(doc, row(doc, "channels", "c_a").id(), "order", std::int64_t { 1 });
    auto const before = content(doc);
    apply_action(doc, ReorderChannel { "c_music", true });
    EXPECT_EQ(content(doc), before);
}

TEST(DeleteCategory, MovesChannelsAfterTheUncategorisedOnes)
{
    Document doc = demo_document();
    apply_action(doc, CreateChannel { "ws_acme", "", "c_loose0", "loose0", ChannelKind::Text });
    apply_action(doc, CreateChannel { "ws_acme", "", "c_loose1", "loose1", ChannelKind::Text });
    apply_action(doc, DeleteCategory { "cat_acme_voice" });
    // The voice category's two channels become uncategorised. They are appended after the two
    // loose channels, at orders 2 and 3, and keep their relative order.
    EXPECT_EQ(orders(doc, ""),
        (std::vector<std::pair<std::string, std::uint32_t>> {
            { "c_loose0", 0 }, { "c_loose1", 1 }, { "c_standup", 2 }, { "c_huddle", 3 } }));
    auto const all = categories(doc);
    EXPECT_TRUE(
        std::none_of(all.begin(), all.end(), [](Category const& c) { return c.id == "cat_acme_voice"; }));
}

TEST(CreateChannel, OverwritesAnExistingRowButKeepsArchiveAndMessages)
{
    Document doc = demo_document();
    apply_action(doc, ArchiveChannel { "c_crit", true });
    // Creating over an existing id rewrites the name, kind and category and clears the topic. The
    // archive flag and messages stay.
    apply_action(doc, CreateChannel { "ws_acme", "cat_acme_voice", "c_crit", "renamed", ChannelKind::Voice });
    auto const all = channels(doc);
    auto const it = std::find_if(all.begin(), all.end(), [](Channel const& c) { return c.id == "c_crit"; });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->name, "renamed");
    EXPECT_EQ(it->topic, "");
    EXPECT_EQ(it->kind, ChannelKind::Voice);
    EXPECT_EQ(it->category, "cat_acme_voice");
    // cat_acme_voice already holds two channels, so the moved channel takes the next order, 2.
    EXPECT_EQ(it->order, 2U);
    EXPECT_TRUE(it->archived);
    EXPECT_EQ(messages(doc, "c_crit").size(), 11U);
    EXPECT_TRUE(participants(doc, "c_crit").empty());
    // The voice kind brings a voice row, but no participants.
    EXPECT_TRUE(row(doc, "voice", "c_crit"));
}

TEST(CreateCategory, TakesTheNextOrder)
{
    Document doc = demo_document();
    // Category orders count per workspace. ws_acme already has two categories, so cat_new takes 2,
    // while the first category in a new workspace takes 0.
    apply_action(doc, CreateCategory { "ws_acme", "cat_new", "New Category" });
    apply_action(doc, CreateCategory { "ws_new", "cat_first", "First" });
    for (Category const& c : categories(doc)) {
        if (c.id == "cat_new") {
            EXPECT_EQ(c, (Category { "cat_new", "ws_acme", "New Category", 2, false }));
        }
        if (c.id == "cat_first") {
            EXPECT_EQ(c.order, 0U);
        }
    }
}

TEST(DeleteChannel, RemovesItsRowsButNotReadMarkers)
{
    Document doc = demo_document();
    set_draft(doc, "c_crit", "unsent");
    set_draft(doc, draft_key("c_crit", "m_concept"), "thread draft");
    apply_action(doc, MarkRead { "c_crit", "u_me", 4 });
    // Deleting the channel clears its row, its messages and its top-level draft. The thread draft
    // under draft_key and the read marker are kept.
    apply_action(doc, DeleteChannel { "c_crit" });
    EXPECT_FALSE(row(doc, "channels", "c_crit"));
    EXPECT_TRUE(messages(doc, "c_crit").empty());
    EXPECT_EQ(draft(doc, "c_crit"), "");
    EXPECT_EQ(draft(doc, draft_key("c_crit", "m_concept")), "thread draft");
    EXPECT_EQ(read_marker(doc, "c_crit", "u_me"), 4);

    apply_action(doc, DeleteChannel { "c_huddle" });
    // Deleting a voice channel also removes its voice row.
    EXPECT_FALSE(row(doc, "voice", "c_huddle"));
}

TEST(Calls, JoinKeepsAndStateSetsFlags)
{
    Document doc = demo_document();
    // Setting call state for a user who is not in the call adds them with those flags. Screen
    // sharing stays unset.
    apply_action(doc, SetCallState { "c_standup", "u_me", true, false, true, false });
    auto list = participants(doc, "c_standup");
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0], (CallParticipant { "u_me", std::nullopt, true, false, true, false, false }));
    EXPECT_FALSE(
        row(doc, "voice", "c_standup") && map_at(row(doc, "voice", "c_standup"), "u_me").get("sharing"));

    // Joining a call the user is already in is a no-op and keeps their existing flags, such as
    // talking.
    EXPECT_FALSE(changes(doc, JoinCall { "c_huddle", "u_lena" }));
    EXPECT_TRUE(participants(doc, "c_huddle")[0].talking);

    apply_action(doc, JoinCall { "c_standup", "u_lena" });
    EXPECT_EQ(participants(doc, "c_standup")[1], (CallParticipant { "u_lena" }));

    EXPECT_TRUE(changes(doc, SetScreenShare { "c_standup", "u_lena", true }));
    EXPECT_FALSE(changes(doc, SetScreenShare { "c_standup", "u_lena", true }));
    // An empty ticket equals no ticket, so setting one is only written when the value differs.
    EXPECT_FALSE(changes(doc, SetCallTicket { "c_standup", "u_lena", "" }));
    EXPECT_TRUE(changes(doc, SetCallTicket { "c_standup", "u_lena", "ticket-1" }));
    EXPECT_FALSE(changes(doc, SetCallTicket { "c_standup", "u_lena", "ticket-1" }));
    EXPECT_EQ(participants(doc, "c_standup")[1].ticket, "ticket-1");

    apply_action(doc, LeaveCall { "c_standup", "u_lena" });
    EXPECT_EQ(participants(doc, "c_standup").size(), 1U);
}

TEST(MarkRead, WritesOnlyADifferentCount)
{
    Document doc = demo_document();
    // u_me starts with 8 unread messages in c_crit.
    EXPECT_EQ(unread_count(doc, "c_crit", "u_me"), 8U);
    EXPECT_TRUE(changes(doc, MarkRead { "c_crit", "u_me", 8 }));
    EXPECT_FALSE(changes(doc, MarkRead { "c_crit", "u_me", 8 }));
    EXPECT_EQ(unread_count(doc, "c_crit", "u_me"), 0U);
    // A lower count is still written, so the marker can move back, here to 5.
    EXPECT_TRUE(changes(doc, MarkRead { "c_crit", "u_me", 5 }));
    EXPECT_EQ(read_marker(doc, "c_crit", "u_me"), 5);
    // Marking 0 in a channel with nothing read already matches the stored state, so it writes
    // nothing.
    EXPECT_FALSE(changes(doc, MarkRead { "c_random", "u_me", 0 }));
}

// Every variant, in an order where each finds its target.
std::vector<ChatAction> script()
{
    // The order matters here. The channels, the category and the call are created before they are
    // renamed, joined or deleted, and m_s1 exists before it is edited, reacted to, pinned or given
    // agent work.
    return {
        SendMessage { "c_crit", "m_s1", "u_me", 10, "one", {}, {}, {}, {} },
        SendMessage { "c_crit", "m_s2", "u_me", 11, "two", "m_s1", {}, {}, {} },
        EditMessage { "c_crit", "m_s1", "one, edited", 12 },
        AddReaction { "c_crit", "m_s1", "👍", "u_lena" },
        AddReaction { "c_crit", "m_open", "🎉", "u_lena" },
        RemoveReaction { "c_crit", "m_open", "🎉", "u_me" },
        PinMessage { "c_crit", "m_s1", true },
        CreateChannel { "ws_acme", "cat_acme_main", "c_s", "scratch", ChannelKind::Text },
        CreateChannel { "ws_acme", "cat_acme_voice", "c_v", "voice", ChannelKind::Voice },
        CreateCategory { "ws_acme", "cat_s", "Scratch" },
        RenameCategory { "cat_s", "Scratchpad" },
        SetCategoryCollapsed { "cat_s", true },
        ReorderChannel { "c_s", true },
        RenameChannel { "c_s", "scratchpad" },
        ArchiveChannel { "c_random", true },
        MarkRead { "c_crit", "u_me", 3 },
        SetAgentWork { "c_crit", "m_s1",
            AgentWork { WorkDoing { "read", "the thread" }, 13,
                AgentReasoning { ReasoningRoute::Model, "asked" },
                { AgentStep { "s1", 1, "chat.message:m_s1", "Read", StepApplied {} } } },
            "on it" },
        JoinCall { "c_v", "u_me" },
        SetCallState { "c_v", "u_me", true, true, false, false },
        SetScreenShare { "c_v", "u_me", true },
        SetCallTicket { "c_v", "u_me", "t" },
        LeaveCall { "c_huddle", "u_otto" },
        DeleteMessage { "c_crit", "m_me2" },
        DeleteCategory { "cat_acme_voice" },
        DeleteChannel { "c_frontend" },
    };
}

TEST(Replay, EveryActionTwiceIsEveryActionOnce)
{
    Document once = demo_document();
    Document twice = demo_document();
    // The document that receives each action twice must match the other after every step. This
    // places any failure at the first action that breaks it.
    for (ChatAction const& action : script()) {
        apply_action(once, action);
        apply_action(twice, action);
        // A reorder is a move by one place: received twice, it moves twice.
        if (!std::holds_alternative<ReorderChannel>(action))
            apply_action(twice, action);
        SCOPED_TRACE(action.index());
        ASSERT_EQ(content(once), content(twice));
    }
}

TEST(Replay, CreatingAChannelAgainKeepsItsOrder)
{
    Document doc = demo_document();
    CreateChannel const create { "ws_acme", "cat_acme_main", "c_s", "scratch", ChannelKind::Text };
    // Repeating a create must not move the channel to a new order or add a second category, so the
    // content stays identical.
    apply_action(doc, create);
    apply_action(doc, CreateCategory { "ws_acme", "cat_s", "Scratch" });
    auto const before = content(doc);
    apply_action(doc, create);
    apply_action(doc, CreateCategory { "ws_acme", "cat_s", "Scratch" });
    EXPECT_EQ(content(doc), before);
}

} // namespace
} // namespace chat
