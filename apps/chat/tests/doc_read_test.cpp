/*
 * Tests the typed readers, the row queries and the draft, attachment and seeding writers that are
 * built on a Document. Some tests write raw values through put, insert and splice_text to mimic
 * foreign or older documents with the wrong kinds. Others build the document through apply_action
 * or the write_*, insert_message and seed_* helpers, and each test then reads the document back
 * through the query functions. Several tests compare heads before and after a call, so a call that
 * changes nothing is also shown to record no change.
 */
#include "doc_testing.h"

#include <doc/apply.h>
#include <doc/queries.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace chat {
namespace {

using automerge::ObjType;
using automerge::root_obj;
using automerge::ScalarValue;
using testing::demo_document;

// Puts a new child object of the given type under the key and returns its id.
ObjId make(Document& doc, ObjId const& parent, std::string_view key, ObjType type)
{
    return doc.put_object(parent, key, type).value();
}

// Builds the root "messages" map and, inside it, the channel's message list that the raw-row tests
// fill by hand.
ObjId channel_list(Document& doc, std::string_view channel)
{
    return make(doc, make(doc, root_obj, "messages", ObjType::Map), channel, ObjType::List);
}

// Shows how as_int handles each kind of stored number. An unsigned all-ones value reinterprets to
// -1, and floats truncate toward zero, so 2.7 reads as 2 and -2.7 as -2. Floats outside the int64
// range saturate at its limits, NaN reads as 0, and strings, bools and null read as absent.
TEST(TypedReaders, IntAcceptsEveryNumberKind)
{
    struct Case {
        char const* name;
        ScalarValue stored;
        std::optional<std::int64_t> read;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    Case const cases[] = {
        { "int", std::int64_t { -5 }, -5 },
        { "uint reinterpreted", std::uint64_t { 18446744073709551615ULL }, -1 },
        { "counter", automerge::Counter { 7 }, 7 },
        { "timestamp", automerge::Timestamp { 1782471840000 }, 1782471840000 },
        { "float truncated", 2.7, 2 },
        { "negative float toward zero", -2.7, -2 },
        { "huge float saturates", 1e300, std::numeric_limits<std::int64_t>::max() },
        { "huge negative float saturates", -1e300, std::numeric_limits<std::int64_t>::min() },
        { "NaN", nan, 0 },
        { "string", std::string("5"), std::nullopt },
        { "bool", true, std::nullopt },
        { "null", automerge::Null {}, std::nullopt },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case keeps the cases from sharing the key "n".
        Document doc;
        ASSERT_TRUE(doc.put(root_obj, "n", c.stored));
        EXPECT_EQ(as_int(doc.view().get("n")), c.read);
    }
}

// Each reader accepts only its own kind. as_text reads text objects but not string scalars,
// as_string reads the reverse, and a missing key is absent to every reader.
TEST(TypedReaders, WrongKindsReadAsAbsent)
{
    Document doc;
    ASSERT_TRUE(doc.put(root_obj, "s", std::string("text")));
    ObjId const text = make(doc, root_obj, "t", ObjType::Text);
    ASSERT_TRUE(doc.splice_text(text, 0, 0, "typed"));
    make(doc, root_obj, "l", ObjType::List);
    ObjectView const root = doc.view();
    EXPECT_EQ(as_text(root.get("t")), "typed");
    EXPECT_EQ(as_text(root.get("s")), std::nullopt);
    EXPECT_EQ(as_string(root.get("t")), std::nullopt);
    EXPECT_EQ(as_string(root.get("s")), "text");
    EXPECT_EQ(as_bool(root.get("s")), std::nullopt);
    EXPECT_FALSE(as_map(root.get("l")));
    EXPECT_TRUE(as_list(root.get("l")));
    EXPECT_FALSE(as_list(root.get("missing")));
}

// ensure_map replaces a non-map value with a new map and returns the same id on a repeat call.
// ensure_list then finds a map where it wants a list, so it puts a new list with a different id.
TEST(Ensure, KeepsAChildOfTheKindAndReplacesAnythingElse)
{
    Document doc;
    ASSERT_TRUE(doc.put(root_obj, "drafts", std::string("not a map")));
    ObjId const drafts = ensure_map(doc, root_obj, "drafts");
    EXPECT_EQ(doc.object_type(drafts), ObjType::Map);
    EXPECT_EQ(ensure_map(doc, root_obj, "drafts"), drafts);
    ObjId const list = ensure_list(doc, root_obj, "drafts");
    EXPECT_NE(list, drafts);
    EXPECT_EQ(doc.object_type(list), ObjType::List);
}

// A missing draft reads as "", and clearing it records no change, so the heads stay empty.
TEST(Drafts, SetChangesOnlyWhatDiffers)
{
    Document doc;
    EXPECT_EQ(draft(doc, "c_general"), "");
    clear_draft(doc, "c_general");
    EXPECT_TRUE(doc.heads().empty());
    set_draft(doc, "c_general", "hello world");
    set_draft(doc, draft_key("c_general", "m_root"), "in the thread");
    EXPECT_EQ(draft(doc, "c_general::t::m_root"), "in the thread");
    auto const before = doc.heads();
    // Writing the same text again leaves the heads unchanged, so an identical draft produces no
    // change.
    set_draft(doc, "c_general", "hello world");
    EXPECT_EQ(doc.heads(), before);
    set_draft(doc, "c_general", "hello there world");
    EXPECT_EQ(draft(doc, "c_general"), "hello there world");
    // One change, a few inserted characters: a diff, not a rewrite.
    auto const last = doc.get_last_local_change();
    ASSERT_TRUE(last);
    // The new text inserts "there " (6 characters) into "hello world", so the change must stay
    // within 7 operations instead of rewriting all 17 characters.
    EXPECT_LE(last->ops.size(), 7U);
    clear_draft(doc, "c_general");
    EXPECT_EQ(draft(doc, "c_general"), "");
}

// move_legacy_drafts copies the workspace's drafts into the own document and returns how many it
// moved. c_crit already has a draft there, so "newer" is kept and only 2 are counted. All three
// entries are still deleted from the workspace, in a single change, which leaves its "drafts" map
// empty.
TEST(Drafts, MovingAnOlderBuildsDraftsDeletesThemInOneChange)
{
    Document workspace;
    Document own;
    set_draft(workspace, "c_general", "older");
    set_draft(workspace, "c_random", "older too");
    set_draft(workspace, "c_crit", "older, but typed again since");
    set_draft(own, "c_crit", "newer");
    auto const heads = workspace.heads();
    EXPECT_EQ(move_legacy_drafts(workspace, own), 2U);
    EXPECT_EQ(workspace.get_changes(heads).size(), 1U);
    EXPECT_EQ(map_at(workspace.view(), "drafts").length(), 0U);
    EXPECT_EQ(draft(own, "c_general"), "older");
    EXPECT_EQ(draft(own, "c_random"), "older too");
    EXPECT_EQ(draft(own, "c_crit"), "newer");

    // Nothing left to move writes nothing, in either document; nor does a "drafts" that is not
    // a map.
    auto const own_heads = own.heads();
    auto const after = workspace.heads();
    // The second run finds nothing to move, and a "drafts" string is not a map, so both calls
    // return 0 with the heads untouched. The own document is not written by either call.
    EXPECT_EQ(move_legacy_drafts(workspace, own), 0U);
    EXPECT_EQ(workspace.heads(), after);
    ASSERT_TRUE(workspace.put(root_obj, "drafts", std::string("not a map")));
    auto const odd = workspace.heads();
    EXPECT_EQ(move_legacy_drafts(workspace, own), 0U);
    EXPECT_EQ(workspace.heads(), odd);
    EXPECT_EQ(own.heads(), own_heads);
}

// Rows of the wrong kind are skipped and fields of the wrong kind fall back to defaults. The
// string row "c_string" is dropped, and the integer name reads as "". The kind "Voice" does not
// match the lowercase kind word, so the channel reads as Text, and the order 2.7 truncates to 2. A
// string in place of "users" yields no people.
TEST(ForeignDocuments, ReadAsDefaults)
{
    Document doc;
    // Rows that are not maps, fields of the wrong kinds, lists where maps belong.
    ObjId const channels_map = make(doc, root_obj, "channels", ObjType::Map);
    ASSERT_TRUE(doc.put(channels_map, "c_string", std::string("not a row")));
    ObjId const odd = make(doc, channels_map, "c_odd", ObjType::Map);
    ASSERT_TRUE(doc.put(odd, "name", std::int64_t { 5 }));
    ASSERT_TRUE(doc.put(odd, "kind", std::string("Voice")));
    ASSERT_TRUE(doc.put(odd, "order", 2.7));
    ASSERT_TRUE(doc.put(root_obj, "users", std::string("nobody")));
    ObjId const list = channel_list(doc, "c_odd");
    ASSERT_TRUE(doc.insert(list, 0, std::string("a string message")));
    ObjId const m = doc.insert_object(list, 1, ObjType::Map).value();
    ASSERT_TRUE(doc.put(m, "id", std::string("m_1")));
    ASSERT_TRUE(doc.put(m, "text", std::string("a string, not text")));
    ASSERT_TRUE(doc.put(m, "parent", std::string("")));
    ASSERT_TRUE(doc.put(m, "reactions", std::string("[]")));
    ObjId const mentions = make(doc, m, "mentions", ObjType::List);
    ObjId const mention = doc.insert_object(mentions, 0, ObjType::Map).value();
    ASSERT_TRUE(doc.put(mention, "user", std::string("u_x")));
    ASSERT_TRUE(doc.put(mention, "start", std::int64_t { -4 }));
    ASSERT_TRUE(doc.put(mention, "len", std::int64_t { 1000 }));
    ObjId const history = make(doc, m, "history", ObjType::List);
    ObjId const entry = doc.insert_object(history, 0, ObjType::Map).value();
    ASSERT_TRUE(doc.splice_text(make(doc, entry, "text", ObjType::Text), 0, 0, "as text"));
    ObjId const attachment = make(doc, m, "attachment", ObjType::Map);
    ASSERT_TRUE(doc.put(attachment, "kind", std::string("gif")));
    ASSERT_TRUE(doc.put(m, "reference", std::string("{not json")));
    ASSERT_TRUE(doc.put(m, "work", std::string("{}")));

    auto const rows = channels(doc);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].name, "");
    EXPECT_EQ(rows[0].kind, ChannelKind::Text);
    EXPECT_EQ(rows[0].order, 2U);
    EXPECT_TRUE(people(doc).empty());
    EXPECT_TRUE(workspaces(doc).empty());

    // The string entry in the list is skipped. A text stored as a string reads as "", and an empty
    // parent reads as no parent. The mention's start of -4 clamps to 0 while its length of 1000 is
    // kept. A history text stored as a text object reads as "" with ts 0. An unknown attachment
    // kind, unparsable reference JSON and a work string all read as absent. top_level_count sees
    // 1, so the string entry is not counted.
    auto const list_read = messages(doc, "c_odd");
    ASSERT_EQ(list_read.size(), 1U);
    Message const& message = list_read[0];
    EXPECT_EQ(message.id, "m_1");
    EXPECT_EQ(message.text, "");
    EXPECT_FALSE(message.parent);
    EXPECT_TRUE(message.reactions.empty());
    EXPECT_EQ(message.mentions, (std::vector<Mention> { { "u_x", 0, 1000, false } }));
    EXPECT_EQ(message.history, (std::vector<HistoryEntry> { { "", 0 } }));
    EXPECT_FALSE(message.attachment);
    EXPECT_FALSE(message.reference);
    EXPECT_FALSE(message.work);
    EXPECT_EQ(top_level_count(doc, "c_odd"), 1U);
}

// A document with no rows gives empty lists, a zero unread count and no used ids, and the first
// channel order is 0.
TEST(ForeignDocuments, EmptyReadsAsNothing)
{
    Document const doc;
    EXPECT_TRUE(workspaces(doc).empty());
    EXPECT_TRUE(categories(doc).empty());
    EXPECT_TRUE(channels(doc).empty());
    EXPECT_TRUE(people(doc).empty());
    EXPECT_TRUE(messages(doc, "c_general").empty());
    EXPECT_TRUE(participants(doc, "c_huddle").empty());
    EXPECT_EQ(unread_count(doc, "c_general", "u_me"), 0U);
    EXPECT_FALSE(message_id_used(doc, "m_1"));
    EXPECT_EQ(next_channel_order(doc, "ws", ""), 0U);
}

// Channels sort by order and then by id, giving c_c (0), c_a (1), c_b (1). The next order in the
// workspace and empty category is one past the highest, 1 + 1 = 2.
TEST(Queries, EqualOrdersComeInIdOrder)
{
    Document doc;
    write_channel(doc, ChannelRow { "c_b", "ws", "", "b", "", ChannelKind::Text, 1 });
    write_channel(doc, ChannelRow { "c_c", "ws", "", "c", "", ChannelKind::Text, 0 });
    write_channel(doc, ChannelRow { "c_a", "ws", "", "a", "", ChannelKind::Voice, 1 });
    auto const rows = channels(doc);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].id, "c_c");
    EXPECT_EQ(rows[1].id, "c_a");
    EXPECT_EQ(rows[2].id, "c_b");
    EXPECT_EQ(rows[1].kind, ChannelKind::Voice);
    EXPECT_EQ(next_channel_order(doc, "ws", ""), 2U);
}

// Each stored entry holds one user. Reading merges entries by emoji, keeps each user once per
// emoji and drops empty emojis. The groups are then sorted by user count, largest first, with
// equal counts ordered by the emoji's bytes.
TEST(Queries, ReactionsGroupByEmojiThenSortByCount)
{
    struct Case {
        char const* name;
        std::vector<std::pair<std::string, std::string>> stored;
        std::vector<ReactionGroup> read;
    };
    Case const cases[] = {
        { "users once, groups in first-appearance order before sorting",
            { { "👍", "a" }, { "🔥", "b" }, { "👍", "b" }, { "👍", "a" } },
            { { "👍", { "a", "b" } }, { "🔥", { "b" } } } },
        { "equal counts by emoji bytes", { { "🔥", "a" }, { "🎉", "b" } },
            { { "🎉", { "b" } }, { "🔥", { "a" } } } },
        { "empty emoji ignored", { { "", "a" }, { "👍", "b" } }, { { "👍", { "b" } } } },
        { "more users first", { { "a", "1" }, { "b", "1" }, { "b", "2" } },
            { { "b", { "1", "2" } }, { "a", { "1" } } } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        write_channel(doc, ChannelRow { "c_x", "ws", "", "x", "", ChannelKind::Text, 0 });
        NewMessage message { .author = "u_a" };
        for (auto const& [emoji, user] : c.stored)
            message.reactions.push_back(ReactionGroup { emoji, { user } });
        insert_message(doc, "c_x", "m_1", message);
        EXPECT_EQ(messages(doc, "c_x").at(0).reactions, c.read);
    }
}

// For i from 0 to 39, emoji e(100 + i % 20) gets users u0 to u(i % 20). Each emoji is written
// twice with the same users, and the duplicates collapse, so e119 reads with 20 users and comes
// first, while e100 reads with 1 user and comes last.
TEST(Queries, ManyDistinctReactionsStayGroupedAndOrdered)
{
    Document doc;
    NewMessage message { .author = "u_a" };
    for (int i = 0; i < 40; ++i) {
        std::string const emoji = "e" + std::to_string(100 + i % 20);
        for (int u = 0; u <= i % 20; ++u)
            message.reactions.push_back(ReactionGroup { emoji, { "u" + std::to_string(u) } });
    }
    insert_message(doc, "c_x", "m_1", message);
    auto const groups = messages(doc, "c_x").at(0).reactions;
    ASSERT_EQ(groups.size(), 20U);
    EXPECT_EQ(groups.front().emoji, "e119");
    EXPECT_EQ(groups.front().users.size(), 20U);
    EXPECT_EQ(groups.back().emoji, "e100");
    EXPECT_EQ(groups.back().users.size(), 1U);
}

// u_b has no JoinCall, and its SetCallState with the first flag set still puts it in the call,
// ahead of the others. The hand-made empty map "u_0" counts as a participant, the string
// "u_string" is skipped, and the rest follow in id order.
TEST(Queries, ParticipantsTalkingFirstThenById)
{
    Document doc;
    apply_action(doc, JoinCall { "c_v", "u_c" });
    apply_action(doc, SetCallState { "c_v", "u_b", true, false, false, false });
    apply_action(doc, JoinCall { "c_v", "u_a" });
    ObjId const voice = row(doc, "voice", "c_v").id();
    make(doc, voice, "u_0", ObjType::Map);
    ASSERT_TRUE(doc.put(voice, "u_string", std::string("not a participant")));
    std::vector<std::string> order;
    for (CallParticipant const& p : participants(doc, "c_v"))
        order.push_back(p.user);
    EXPECT_EQ(order, (std::vector<std::string> { "u_b", "u_0", "u_a", "u_c" }));
}

// Only the 5 top-level messages count, and the 3 replies to m_top0 are ignored. A marker of 2
// leaves 5 - 2 = 3 unread. Markers at or past 5 give 0, and a negative marker gives all 5.
TEST(Queries, UnreadCountsTopLevelMessagesOnly)
{
    struct Case {
        std::int64_t marker;
        std::uint32_t unread;
    };
    Document doc;
    for (int i = 0; i < 5; ++i)
        insert_message(doc, "c_x", "m_top" + std::to_string(i), NewMessage { .author = "u_a" });
    for (int i = 0; i < 3; ++i)
        insert_message(
            doc, "c_x", "m_reply" + std::to_string(i), NewMessage { .author = "u_a", .parent = "m_top0" });
    EXPECT_EQ(top_level_count(doc, "c_x"), 5U);
    for (Case const c : { Case { 0, 5 }, Case { 2, 3 }, Case { 5, 0 }, Case { 9, 0 }, Case { -3, 5 } }) {
        SCOPED_TRACE(c.marker);
        // ensure_map returns the existing maps on later passes, so each case overwrites the same
        // marker.
        ObjId const read = ensure_map(doc, root_obj, "read");
        put(doc, ensure_map(doc, read, "u_me"), "c_x", c.marker);
        EXPECT_EQ(unread_count(doc, "c_x", "u_me"), c.unread);
    }
}

// The words online, idle, dnd and offline map to their statuses, and the unknown "away" reads as
// Online. The rows come back in id order, and the agent flag is read back from the bool.
TEST(Queries, PeopleStatusWords)
{
    Document doc;
    for (auto const& [id, word] : std::vector<std::pair<std::string, std::string>> { { "u_1", "online" },
             { "u_2", "idle" }, { "u_3", "dnd" }, { "u_4", "offline" }, { "u_5", "away" } }) {
        write_person(doc, Person { id, id, "X", 0, PersonStatus::Online, false });
        put(doc, row(doc, "users", id).id(), "status", word);
    }
    put(doc, row(doc, "users", "u_5").id(), "agent", true);
    auto const rows = people(doc);
    ASSERT_EQ(rows.size(), 5U);
    EXPECT_EQ(rows[0].status, PersonStatus::Online);
    EXPECT_EQ(rows[1].status, PersonStatus::Idle);
    EXPECT_EQ(rows[2].status, PersonStatus::Dnd);
    EXPECT_EQ(rows[3].status, PersonStatus::Offline);
    EXPECT_EQ(rows[4].status, PersonStatus::Online);
    EXPECT_TRUE(rows[4].agent);
}

// The older row keeps its location under "path" instead of "blob", and it still reads correctly.
// Its width of 2^32 + 640 reads as 640, the low 32 bits.
TEST(Attachments, OlderPathRowsReadAndAreRepaired)
{
    Document doc;
    ObjId const list = channel_list(doc, "c_x");
    ObjId const m = doc.insert_object(list, 0, ObjType::Map).value();
    ASSERT_TRUE(doc.put(m, "id", std::string("m_1")));
    ObjId const attachment = make(doc, m, "attachment", ObjType::Map);
    ASSERT_TRUE(doc.put(attachment, "kind", std::string("image")));
    ASSERT_TRUE(doc.put(attachment, "name", std::string("grid.png")));
    ASSERT_TRUE(doc.put(attachment, "path", std::string("vrel-demo://call-grid")));
    ASSERT_TRUE(doc.put(attachment, "w", std::int64_t { 4294967296 + 640 }));
    ASSERT_TRUE(doc.put(attachment, "h", std::int64_t { 360 }));
    ObjId const other = doc.insert_object(list, 1, ObjType::Map).value();
    ObjId const local = make(doc, other, "attachment", ObjType::Map);
    ASSERT_TRUE(doc.put(local, "kind", std::string("file")));
    ASSERT_TRUE(doc.put(local, "path", std::string("/home/me/notes.md")));

    Attachment const expected = ImageAttachment { "grid.png", "vrel-demo://call-grid", 640, 360 };
    EXPECT_EQ(messages(doc, "c_x").at(0).attachment, expected);
    // The repair moves the demonstration path into "blob" and deletes "path", so the row reads the
    // same as before. A second run finds nothing and returns 0.
    EXPECT_EQ(repair_attachments(doc), 1U);
    EXPECT_EQ(messages(doc, "c_x").at(0).attachment, expected);
    EXPECT_EQ(string_at(doc.view(attachment), "blob"), "vrel-demo://call-grid");
    EXPECT_FALSE(doc.view(attachment).get("path"));
    // A path outside the demonstration assets is left alone.
    EXPECT_EQ(string_at(doc.view(local), "path"), "/home/me/notes.md");
    EXPECT_EQ(repair_attachments(doc), 0U);
}

// Each of the 40 rows has a demonstration path and an empty blob, so each needs repair. One call
// repairs at most 32 of them, and the next call repairs the remaining 8.
TEST(Attachments, RepairStopsAtItsLimits)
{
    Document doc;
    ObjId const list = channel_list(doc, "c_x");
    for (int i = 0; i < 40; ++i) {
        ObjId const m = doc.insert_object(list, static_cast<std::size_t>(i), ObjType::Map).value();
        ObjId const attachment = make(doc, m, "attachment", ObjType::Map);
        ASSERT_TRUE(doc.put(attachment, "path", std::string("vrel-demo://a")));
        ASSERT_TRUE(doc.put(attachment, "blob", std::string("")));
    }
    EXPECT_EQ(repair_attachments(doc), 32U);
    EXPECT_EQ(repair_attachments(doc), 8U);
}

TEST(Seeds, DemonstrationContent)
{
    Document const doc = demo_document();
    EXPECT_TRUE(is_seeded(doc));
    auto const list = messages(doc, "c_crit");
    std::vector<std::string> ids;
    for (Message const& m : list)
        ids.push_back(m.id);
    EXPECT_EQ(ids,
        (std::vector<std::string> { "m_open", "m_concept", "m_me1", "m_otto", "m_felix", "m_clip", "m_nina",
            "m_me2", "m_reply1", "m_reply2", "m_reply3" }));
    // The seeded read marker leaves eight of this channel's messages unread for u_me.
    EXPECT_EQ(unread_count(doc, "c_crit", "u_me"), 8U);
    // Groups come back sorted by user count, so the heart emoji with three users comes before the
    // single fire reaction.
    EXPECT_EQ(list[1].reactions.at(0), (ReactionGroup { "❤️", { "u_me", "u_nina", "u_otto" } }));
    EXPECT_EQ(list[1].reactions.at(1), (ReactionGroup { "🔥", { "u_felix" } }));
    EXPECT_EQ(list[1].attachment,
        Attachment(ImageAttachment { "call-overlay-v3.png", "vrel-demo://call-grid", 640, 360 }));
    EXPECT_EQ(list[6].history,
        (std::vector<HistoryEntry> { { "Wired up screen-share — the presenter gets a featured "
                                       "tile, everyone else goes to a filmstrip.",
            1782475020 } }));
    EXPECT_TRUE(list[6].edited);
    EXPECT_EQ(list[9].parent, "m_concept");
    EXPECT_EQ(list[9].ts, 1782472080);
    EXPECT_EQ(
        list[4].attachment, Attachment(FileAttachment { "moq-over-p2p.md", "demo:moq-over-p2p", 18944 }));
    EXPECT_EQ(list[5].attachment,
        Attachment(VideoAttachment { "tile-promotion.webm", "demo:tile-promotion", 1280, 720, 6815744 }));

    EXPECT_EQ(workspaces(doc).size(), 3U);
    EXPECT_EQ(categories(doc).size(), 5U);
    EXPECT_EQ(channels(doc).size(), 13U);
    EXPECT_EQ(people(doc).size(), 6U);
    auto const call = participants(doc, "c_huddle");
    ASSERT_EQ(call.size(), 3U);
    EXPECT_EQ(call[0], (CallParticipant { "u_lena", std::nullopt, true, false, false, false, false }));
    EXPECT_EQ(call[1], (CallParticipant { "u_nina", std::nullopt, false, false, false, true, false }));
    EXPECT_EQ(call[2], (CallParticipant { "u_otto", std::nullopt, false, true, false, false, false }));
    EXPECT_TRUE(row(doc, "voice", "c_standup"));
    // Only the first 31 bytes of the welcome text are compared.
    EXPECT_EQ(messages(doc, "c_general").at(0).text.substr(0, 31), "Welcome to Acme Design on Vrel ");
}

TEST(Seeds, NewIdsAreRandomAndWellFormed)
{
    Document doc;
    seed_demo(doc);
    auto const list = messages(doc, "c_crit");
    std::string const& id = list.at(8).id;
    // A new id is "m_" followed by 32 lowercase hex digits, 34 characters in all, and two seeded
    // messages get different ids.
    ASSERT_EQ(id.size(), 34U);
    EXPECT_EQ(id.substr(0, 2), "m_");
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 2), std::string::npos);
    EXPECT_NE(list.at(9).id, id);
}

// seed_starter overwrites the existing c_general row with its own workspace, topic and kind, and
// it adds one voice channel. The person row is written with color 0 and Online status rather than
// the given 4 and Dnd.
TEST(Seeds, WrittenOnceOverExistingRows)
{
    Document doc;
    write_channel(doc, ChannelRow { "c_general", "ws_other", "", "old", "old topic", ChannelKind::Voice, 9 });
    Person const me { "u_local", "Local Person", "LP", 4, PersonStatus::Dnd, false };
    EXPECT_TRUE(seed_starter(doc, me));
    auto const rows = channels(doc);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].id, "c_general");
    EXPECT_EQ(rows[0].workspace, "ws_home");
    EXPECT_EQ(rows[0].topic, "");
    EXPECT_EQ(rows[0].kind, ChannelKind::Text);
    EXPECT_EQ(rows[1].kind, ChannelKind::Voice);
    EXPECT_EQ(
        people(doc).at(0), (Person { "u_local", "Local Person", "LP", 0, PersonStatus::Online, false }));
    EXPECT_TRUE(messages(doc, "c_general").empty());

    auto const heads = doc.heads();
    // The document is already seeded, so neither seeder writes, both report false, and the heads
    // are unchanged.
    EXPECT_FALSE(seed_starter(doc, me));
    EXPECT_FALSE(seed_demo(doc));
    EXPECT_EQ(doc.heads(), heads);

    // refresh_person writes the person's actual color and status, and a repeat call with the same
    // values records no change.
    refresh_person(doc, me);
    EXPECT_EQ(people(doc).at(0), me);
    auto const refreshed = doc.heads();
    refresh_person(doc, me);
    EXPECT_EQ(doc.heads(), refreshed);
}

} // namespace
} // namespace chat
