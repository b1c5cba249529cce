/*
 * Checks the sidebar's pure helpers against hand-built data: badge and count texts, unread totals,
 * presence wording, participant glyphs, drag offsets, upper-casing, and the ordered rows and inbox
 * groups built from a Snapshot. The fixture mixes valid records with broken references (a category
 * that is gone, a category of another workspace, a channel of a missing workspace, a roster member
 * with no person record), so the list tests can pin exactly which ones are dropped. The builders
 * derive each display name from the id, and describe turns each ListRow into a "kind id" string so
 * a whole ordered list compares as one vector.
 */
#include <app/sidebar_model.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace chat {
namespace {

Channel text_channel(std::string id, std::string workspace, std::string category, std::uint32_t unread = 0)
{
    Channel channel;
    channel.id = std::move(id);
    channel.workspace = std::move(workspace);
    channel.category = std::move(category);
    // The name is the id without its first two characters, so "c_general" becomes "general"; an id
    // of exactly two characters gives an empty name, and a shorter one makes substr throw.
    channel.name = channel.id.substr(2);
    channel.unread = unread;
    return channel;
}

Channel voice_channel(std::string id, std::string workspace, std::string category)
{
    Channel channel = text_channel(std::move(id), std::move(workspace), std::move(category));
    channel.kind = ChannelKind::Voice;
    return channel;
}

Person person(std::string id, PersonStatus status = PersonStatus::Online, bool agent = false)
{
    // Positional initialisation: the id doubles as the source of the name, the next two fields are
    // left empty and zero, and status and agent come last.
    return Person { id, id.substr(2), "", 0, status, agent };
}

// Two workspaces. "ws_a" has a channel without a category, a category with a text and a voice
// channel, a collapsed category, an empty one, an archived channel, a channel whose category is
// gone and one that names the other workspace's category. "ws_b" has one category and channel;
// "ws_c" has nothing.
Snapshot fixture()
{
    Snapshot s;
    s.workspaces
        = { { "ws_a", "Acme", "A", 1, 0 }, { "ws_b", "Beta", "B", 2, 1 }, { "ws_c", "Calm", "C", 3, 2 } };
    s.categories = {
        { "cat_main", "ws_a", "Main", 0, false },
        { "cat_folded", "ws_a", "Folded", 1, true },
        { "cat_empty", "ws_a", "Empty", 2, false },
        { "cat_b", "ws_b", "Other", 0, false },
    };
    Channel archived = text_channel("c_old", "ws_a", "cat_main", 40);
    archived.archived = true;
    s.channels = {
        text_channel("c_general", "ws_a", "cat_main", 3),
        text_channel("c_loose", "ws_a", ""),
        voice_channel("c_huddle", "ws_a", "cat_main"),
        archived,
        text_channel("c_hidden", "ws_a", "cat_folded", 5),
        text_channel("c_dangling", "ws_a", "cat_gone", 7),
        text_channel("c_crossed", "ws_a", "cat_b", 11),
        text_channel("c_beta", "ws_b", "cat_b", 2),
        voice_channel("c_beta_voice", "ws_b", ""),
        text_channel("c_orphan", "ws_gone", "", 13),
    };
    s.people = { person("u_lena"), person("u_me") };
    // Only the huddle has a roster; "u_ghost" has no entry in people, which is what lets the row
    // test check that such a participant is skipped.
    s.rosters = {
        { "c_huddle",
            { { "u_lena", {}, true, false, false, false, false },
                { "u_ghost", {}, false, false, false, false, false },
                { "u_me", {}, false, true, false, true, false } } },
    };
    return s;
}

std::string describe(ListRow const& row)
{
    switch (row.kind) {
    case ListRow::Kind::Heading:
        // Heading rows carry a category pointer and channel rows a channel pointer; each branch
        // dereferences only the pointer its kind sets.
        return "heading " + row.category->id;
    case ListRow::Kind::Channel:
        return "channel " + row.channel->id;
    case ListRow::Kind::Participant:
        return "participant " + row.participant.person->id;
    }
    // Reached only for a kind outside the three cases; it also gives the function a return on
    // every path.
    return {};
}

TEST(SidebarModel, BadgeTexts)
{
    struct Case {
        std::uint64_t unread;
        std::string inbox;
        std::string row;
    };
    // The inbox badge caps at "99+" from 100 upward, while a row badge spells the full count, even
    // at the largest 32-bit value.
    Case const cases[] {
        { 1, "1", "1" },
        { 99, "99", "99" },
        { 100, "99+", "100" },
        { 150, "99+", "150" },
        { 4'294'967'295u, "99+", "4294967295" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.unread);
        EXPECT_EQ(inbox_badge_text(c.unread), c.inbox);
        EXPECT_EQ(unread_badge_text(c.unread), c.row);
    }
}

TEST(SidebarModel, InboxBadgeCountsOnlyWhatTheInboxLists)
{
    Snapshot s = fixture();
    // general 3 + beta 2; the archived, dangling, crossed, collapsed-but-listed and orphaned
    // channels: only the collapsed one (5) is still a conversation of the inbox.
    EXPECT_EQ(total_unread(s), 3u + 2u + 5u);

    // 100 unread in total shows "99+", 99 shows "99".
    for (auto [general, want] : { std::pair { 93u, "99+" }, std::pair { 92u, "99" } }) {
        // Channel 0 is "c_general"; the other counted channels add 2 + 5 = 7, so 93 makes a total
        // of 100 ("99+") and 92 makes 99 ("99").
        s.channels[0].unread = general;
        EXPECT_EQ(inbox_badge_text(total_unread(s)), want);
    }
}

TEST(SidebarModel, MemberNounsAndPresenceChip)
{
    using S = PersonStatus;
    struct Case {
        std::string name;
        std::vector<Person> members;
        std::string chip;
        std::string title;
        std::string count;
    };
    // Any agent among the members switches the noun to "collaborator(s)", even an offline one, as
    // in the second case; the chip counts only Online members, while the title and count use every
    // member whatever their status.
    Case const cases[] {
        { "local user alone", { person("u_me") }, "1 person online", "People", "1 person \u00B7 Acme" },
        { "two online people and an agent",
            { person("u_a"), person("u_b"), person("u_bot", S::Offline, true) }, "2 collaborators online",
            "Collaborators", "3 collaborators \u00B7 Acme" },
        { "one online agent", { person("u_bot", S::Online, true), person("u_me", S::Idle) },
            "1 collaborator online", "Collaborators", "2 collaborators \u00B7 Acme" },
        { "nobody online", { person("u_a", S::Idle), person("u_b", S::Dnd), person("u_c", S::Offline) },
            "0 people online", "People", "3 people \u00B7 Acme" },
        { "no members", {}, "0 people online", "People", "0 people \u00B7 Acme" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(presence_chip_text(c.members), c.chip);
        EXPECT_EQ(people_title(c.members), c.title);
        EXPECT_EQ(people_count_text(c.members, "Acme"), c.count);
    }
    // An empty workspace name still leaves the separator and its space at the end.
    EXPECT_EQ(people_count_text({}, ""), "0 people \u00B7 ");
}

TEST(SidebarModel, ParticipantGlyphMutedWins)
{
    struct Case {
        bool muted;
        bool audio_only;
        std::string_view glyph;
    };
    // A muted participant shows the muted glyph whether or not they are audio-only; audio-only
    // alone gives the headphones; neither gives no glyph.
    Case const cases[] {
        { true, true, "\U0001F507" },
        { true, false, "\U0001F507" },
        { false, true, "\U0001F3A7" },
        { false, false, "" },
    };
    for (Case const& c : cases) {
        CallParticipant p;
        p.muted = c.muted;
        p.audio_only = c.audio_only;
        EXPECT_EQ(participant_glyph(p), c.glyph) << c.muted << c.audio_only;
    }
}

TEST(SidebarModel, RowDragOffset)
{
    struct Case {
        std::string name;
        float start;
        float current;
        float offset;
        bool backdrop;
    };
    // The offset is the leftward distance only: rightward or no movement gives 0, and a NaN
    // pointer position also gives 0. The backdrop needs strictly more than 1, so exactly 1 has
    // none while 1.5 has one.
    Case const cases[] {
        { "40 to the left", 200, 160, 40, true },
        { "40 to the right", 200, 240, 0, false },
        { "not moved", 200, 200, 0, false },
        { "exactly 1", 200, 199, 1, false },
        { "just past 1", 200, 198.5f, 1.5f, true },
        { "broken pointer", 200, std::nanf(""), 0, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        float const d = row_drag_offset(c.start, c.current);
        EXPECT_FLOAT_EQ(d, c.offset);
        EXPECT_EQ(row_drag_shows_backdrop(d), c.backdrop);
    }
}

TEST(SidebarModel, UpperCasedHeadings)
{
    struct Case {
        std::string_view text;
        std::string want;
    };
    // Upper-casing is full Unicode: "ß" becomes "SS" and "é" "É". An invalid byte (0xff) and an
    // embedded NUL, passed through a three-byte string_view, each become U+FFFD.
    Case const cases[] {
        { "", "" },
        { "design crit", "DESIGN CRIT" },
        { "\u00E9quipe stra\u00DFe", "\u00C9QUIPE STRASSE" },
        { "ok\xff", "OK\uFFFD" },
        { std::string_view("a\0b", 3), "A\uFFFDB" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(upper_cased(c.text), c.want) << c.text;
}

TEST(SidebarModel, ChannelListRowsInOrder)
{
    Snapshot const s = fixture();
    std::vector<std::string> rows;
    for (ListRow const& row : channel_list_rows(s, "ws_a"))
        rows.push_back(describe(row));
    // Uncategorised first; the voice channel's participants follow it, the one without a person
    // record skipped; the collapsed category shows only its heading, the empty one its heading;
    // archived, dangling and crossed channels never.
    std::vector<std::string> const want { "channel c_loose", "heading cat_main", "channel c_general",
        "channel c_huddle", "participant u_lena", "participant u_me", "heading cat_folded",
        "heading cat_empty" };
    EXPECT_EQ(rows, want);

    // A workspace with no channels and one that does not exist both produce no rows.
    EXPECT_TRUE(channel_list_rows(s, "ws_c").empty());
    EXPECT_TRUE(channel_list_rows(s, "ws_missing").empty());
    // The count under the workspace's name counts what the list can show, collapsed ones included.
    EXPECT_EQ(listed_channel_count(channel_sections(s, "ws_a")), 4u);
    // Here 4 counts c_loose, c_general, c_huddle and the collapsed c_hidden; the archived,
    // dangling and crossed channels are not counted.
    EXPECT_EQ(listed_channel_count(channel_sections(s, "ws_c")), 0u);
}

TEST(SidebarModel, InboxGroupsPerWorkspace)
{
    Snapshot const s = fixture();
    std::vector<std::string> groups;
    for (InboxGroup const& group : inbox_groups(s)) {
        std::string line = group.workspace->id + ":";
        for (Channel const* channel : group.conversations)
            line += " " + channel->id;
        groups.push_back(line);
    }
    // Every workspace gets a group, even "ws_c" with no conversations. Within "ws_a" the order is
    // the list's (uncategorised first), not the snapshot's, and the voice huddle is not a
    // conversation.
    std::vector<std::string> const want { "ws_a: c_loose c_general c_hidden", "ws_b: c_beta", "ws_c:" };
    EXPECT_EQ(groups, want);
}

TEST(SidebarModel, VoiceChannelOfAMember)
{
    Snapshot const s = fixture();
    // The member is found through the huddle's roster; someone on no roster gives null.
    ASSERT_NE(voice_channel_of(s, "u_lena"), nullptr);
    EXPECT_EQ(voice_channel_of(s, "u_lena")->id, "c_huddle");
    EXPECT_EQ(voice_channel_of(s, "u_nobody"), nullptr);
}

TEST(SidebarModel, StatusTexts)
{
    // Each presence status has its own label, with Dnd spelled out in full.
    EXPECT_EQ(status_text(PersonStatus::Online), "Online");
    EXPECT_EQ(status_text(PersonStatus::Idle), "Idle");
    EXPECT_EQ(status_text(PersonStatus::Dnd), "Do not disturb");
    EXPECT_EQ(status_text(PersonStatus::Offline), "Offline");
    // Zero uses the plural, like any count other than one.
    EXPECT_EQ(channel_count_text(0), "0 channels");
    EXPECT_EQ(channel_count_text(12), "12 channels");
}

} // namespace
} // namespace chat
