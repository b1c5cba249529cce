// The conversation's arithmetic: times and labels, grouping, replies rows, item heights, pill
// rows, mention ranges and colours, and the edit-history popover's place.
#include <app/edit_history.h>
#include <app/mention_style.h>
#include <app/message_layout.h>
#include <app/message_text.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace chat {
namespace {

// Builds a message whose text is "text of " plus its id; a parent id makes it a reply.
Message message(std::string id, std::string author, std::int64_t ts, std::optional<std::string> parent = {})
{
    Message m;
    m.id = std::move(id);
    m.author = std::move(author);
    m.ts = ts;
    m.text = "text of " + m.id;
    m.parent = std::move(parent);
    return m;
}

// time_label shows the minute within the day, rounding down, and counts from the day's start even
// for negative times: -1 reads 23:59. Both 64-bit extremes give a definite label.
TEST(MessageText, TimeOfDay)
{
    struct Case {
        std::int64_t ts;
        std::string_view want;
    };
    Case const cases[] {
        { 0, "00:00" },
        { 59, "00:00" },
        { 60, "00:01" },
        { 86399, "23:59" },
        { 86400, "00:00" },
        { reference_now, "12:40" },
        { -1, "23:59" },
        { std::numeric_limits<std::int64_t>::min(), "08:29" },
        { std::numeric_limits<std::int64_t>::max(), "15:30" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.ts);
        EXPECT_EQ(time_label(c.ts), c.want);
    }
}

TEST(MessageText, DayLabelCountsWholeDays)
{
    // Start of the day holding reference_now. day_label counts whole calendar days back from that
    // day, not elapsed seconds.
    std::int64_t const day_start = reference_now - reference_now % 86400;
    struct Case {
        std::string_view name;
        std::int64_t ts;
        std::string_view want;
    };
    Case const cases[] {
        { "now", reference_now, "Today" },
        { "start of today", day_start, "Today" },
        { "tomorrow", reference_now + 86400, "Today" },
        { "one second before today", day_start - 1, "Yesterday" },
        { "start of yesterday", day_start - 86400, "Yesterday" },
        { "two days", day_start - 86400 - 1, "2 days ago" },
        { "the epoch", 0, "20630 days ago" },
        { "before the epoch", -1, "20631 days ago" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(day_label(c.ts), c.want);
    }
}

TEST(MessageText, RepliesAndUnknownAuthors)
{
    // Only a count of exactly 1 takes the singular.
    EXPECT_EQ(replies_label(1), "1 reply");
    EXPECT_EQ(replies_label(2), "2 replies");
    EXPECT_EQ(replies_label(0), "0 replies");

    struct Case {
        std::string_view author;
        std::string_view want;
    };
    // Takes the part after the last colon, or the whole id when there is none, and shows at most
    // four characters of it; an empty tail gives plain "Someone".
    Case const cases[] {
        { "u_abcdef", "Someone (u_ab)" },
        { "peer:node:zz9xq", "Someone (zz9x)" },
        { "a:bc", "Someone (bc)" },
        { "ws:", "Someone" },
        { "", "Someone" },
        // Characters, not bytes: "é" and the CJK characters are one each.
        { "p:é日本語x", "Someone (é日本語)" },
        // A broken byte counts as one character and reads as U+FFFD.
        { "p:\xff\xe6\x97x", "Someone (\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx)" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.author);
        EXPECT_EQ(unknown_author_name(c.author), c.want);
    }
}

// A group collects top-level messages by the same author, each within 300 s of the group's last
// member in either direction. Groups list indices into the input, and replies are skipped without
// breaking a group.
TEST(MessageLayout, GroupsAuthorsWithinFiveMinutes)
{
    using Ids = std::vector<std::vector<std::size_t>>;
    struct Case {
        std::string_view name;
        std::vector<Message> messages;
        Ids want;
    };
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    Case const cases[] {
        { "300 s apart share a group", { message("a", "u_1", 1000), message("b", "u_1", 1300) },
            { { 0, 1 } } },
        { "301 s apart do not", { message("a", "u_1", 1000), message("b", "u_1", 1301) }, { { 0 }, { 1 } } },
        { "measured from the group's last message",
            { message("a", "u_1", 1000), message("b", "u_1", 1300), message("c", "u_1", 1600) },
            { { 0, 1, 2 } } },
        { "another author starts a group", { message("a", "u_1", 1000), message("b", "u_2", 1001) },
            { { 0 }, { 1 } } },
        { "older by 300 s still joins", { message("a", "u_1", 1000), message("b", "u_1", 700) },
            { { 0, 1 } } },
        { "a reply is skipped, not a break",
            { message("a", "u_1", 1000), message("r", "u_2", 1100, "a"), message("b", "u_1", 1200) },
            { { 0, 2 } } },
        { "only replies", { message("r", "u_2", 1100, "a") }, {} },
        { "the far ends of time",
            { message("a", "u_1", lo), message("b", "u_1", hi), message("c", "u_1", hi) },
            { { 0 }, { 1, 2 } } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Ids got;
        for (MessageGroup const& g : group_messages(c.messages))
            got.push_back(g.messages);
        EXPECT_EQ(got, c.want);
    }
}

// Summaries are keyed by root id: the reply count, at most three distinct repliers in input order,
// and the largest reply time. Here r1's 500 is the newest even though r5 comes last. Replies get
// no entry of their own.
TEST(MessageLayout, RepliesRowSummary)
{
    std::vector<Message> const messages {
        message("root", "u_1", 100),
        message("r1", "u_2", 500, "root"),
        message("r2", "u_2", 400, "root"),
        message("r3", "u_3", 300, "root"),
        message("r4", "u_4", 200, "root"),
        message("r5", "u_5", 250, "root"),
        message("single", "u_1", 100),
        message("s1", "u_9", 900, "single"),
    };
    ReplySummaries const summaries = summarize_replies(messages);
    ASSERT_EQ(summaries.count("root"), 1u);
    ReplySummary const& root = summaries.at("root");
    EXPECT_EQ(root.count, 5u);
    // Each replier once, the first three in the read side's order; the newest by time, not by place.
    EXPECT_EQ(root.repliers, (std::vector<std::string_view> { "u_2", "u_3", "u_4" }));
    EXPECT_EQ(root.newest, 500);
    EXPECT_EQ(summaries.at("single").count, 1u);
    EXPECT_EQ(replies_label(summaries.at("single").count), "1 reply");
    EXPECT_EQ(summaries.count("r1"), 0u);
}

// From the expected values: a group's first item adds header plus 14, a follower adds 3, a
// non-empty body adds its height plus 2 (except while editing), editing adds 16 plus its controls,
// and every item ends with 4.
TEST(MessageLayout, ItemHeights)
{
    struct Case {
        std::string_view name;
        ItemLayout item;
        float want;
    };
    Case const cases[] {
        { "first of a group with text", { .header = 18, .body = 20, .first_of_group = true },
            18 + 14 + 22 + 4 },
        { "a follower with text", { .body = 20 }, 3 + 22 + 4 },
        { "a follower without text", {}, 3 + 4 },
        { "editing", { .body = 19, .edit_controls = 30, .editing = true }, 3 + 19 + 16 + 30 + 4 },
        { "every part",
            { .header = 18,
                .body = 40,
                .attachment = 100,
                .reactions = 32,
                .edited_line = 18,
                .replies_row = 44,
                .first_of_group = true },
            18 + 14 + 42 + 18 + 100 + 32 + 44 + 4 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(item_height(c.item), c.want);
    }
}

// The item heights are 20+14+22+4 = 60, 3+22+4 = 29 and 20+14+62+4 = 100, stacked from day_band
// down.
TEST(MessageLayout, StacksItemsBelowTheDayBand)
{
    std::vector<Message> const messages { message("a", "u_1", 0), message("b", "u_1", 10),
        message("c", "u_2", 20) };
    std::vector<MessageGroup> const groups = group_messages(messages);
    std::vector<ItemLayout> const layouts { { .header = 20, .body = 20, .first_of_group = true },
        { .body = 20 }, { .header = 20, .body = 60, .first_of_group = true } };
    ListPlan const plan = stack_items(groups, layouts);
    ASSERT_EQ(plan.items.size(), 3u);
    EXPECT_FLOAT_EQ(plan.items[0].top, day_band);
    EXPECT_FLOAT_EQ(plan.items[1].top, day_band + 60);
    EXPECT_FLOAT_EQ(plan.items[2].top, day_band + 60 + 29);
    EXPECT_FLOAT_EQ(plan.content_height, day_band + 60 + 29 + 100);
    // The reveal centres a message's whole group.
    EXPECT_EQ(group_centre(plan, messages, "b"), day_band + (60 + 29) / 2.f);
    EXPECT_EQ(group_centre(plan, messages, "c"), day_band + 89 + 50);
    EXPECT_EQ(group_centre(plan, messages, "gone"), std::nullopt);
    // Returns the first item whose bottom lies below the given y, and the item count when none
    // does: at day_band + 60 item 0 has just ended, so the answer is 1.
    EXPECT_EQ(first_item_below(plan, 0), 0u);
    EXPECT_EQ(first_item_below(plan, day_band + 60), 1u);
    EXPECT_EQ(first_item_below(plan, day_band + 61), 1u);
    EXPECT_EQ(first_item_below(plan, 10'000), 3u);
}

// Pills sit 6 apart and rows are the pill height plus 6 apart (26 + 6 = 32). A pill that would
// pass the width starts a new row, and a pill wider than the row sits alone at the row's start.
TEST(MessageLayout, PillsWrapOntoRows)
{
    struct Case {
        std::string_view name;
        std::vector<float> widths;
        float width;
        std::vector<vrel_ui::Point> want;
    };
    Case const cases[] {
        { "one row", { 40, 40, 34 }, 200, { { 0, 0 }, { 46, 0 }, { 92, 0 } } },
        { "exactly full", { 97, 97 }, 200, { { 0, 0 }, { 103, 0 } } },
        { "wraps", { 100, 100, 34 }, 200, { { 0, 0 }, { 0, 32 }, { 106, 32 } } },
        { "wider than the row", { 300, 34 }, 200, { { 0, 0 }, { 0, 32 } } },
        { "none", {}, 200, {} },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<vrel_ui::Point> const places = flow_pills(c.widths, c.width, 26);
        EXPECT_EQ(places, c.want);
    }
    // With 60-pixel pills, nine fit in 600 (9·60 + 8·6 = 588), so 301 pills need 34 rows.
    EXPECT_EQ(pill_rows(flow_pills(std::vector<float>(301, 60), 600, 26)), 34u);
    // reactions_height is rows × height plus 6 between rows plus 6 below, and 0 when there are no
    // rows.
    EXPECT_FLOAT_EQ(reactions_height(1, 26), 32);
    EXPECT_FLOAT_EQ(reactions_height(3, 26), 3 * 26 + 2 * 6 + 6);
    EXPECT_FLOAT_EQ(reactions_height(0, 26), 0);
}

TEST(MentionStyle, DrawableRanges)
{
    // Byte offsets in this text: "@lena" is 3–7, "@é-ne" is 13–18 with é at 14–15, 日 is 20–22 and
    // 本 is 23–25, 26 bytes in all.
    std::string const text = "hi @lena and @é-ne 日本";
    auto const mention = [](std::uint64_t start, std::uint64_t len) {
        return Mention { "u_x", start, len, false };
    };
    struct Case {
        std::string_view name;
        std::vector<Mention> mentions;
        std::vector<MentionRange> want;
    };
    constexpr auto huge = std::numeric_limits<std::uint64_t>::max();
    // A range is kept only when it is non-empty, fits inside the text without wrapping, and starts
    // and ends on character boundaries. The third field is the mention's index in the input.
    Case const cases[] {
        { "valid", { mention(3, 5) }, { { 3, 8, 0 } } },
        { "up to the end", { mention(20, 6) }, { { 20, 26, 0 } } },
        { "past the end", { mention(20, 7) }, {} },
        { "starting past the end", { mention(40, 1) }, {} },
        { "wrapping around", { mention(3, huge - 1) }, {} },
        { "starting at the largest offset", { mention(huge, 2) }, {} },
        { "empty", { mention(3, 0) }, {} },
        { "starting inside é", { mention(15, 4) }, {} },
        { "ending inside 日", { mention(20, 2) }, {} },
        { "a multi-byte name", { mention(13, 6) }, { { 13, 19, 0 } } },
        { "overlaps: the earlier start wins", { mention(5, 6), mention(3, 5), mention(13, 3) },
            { { 3, 8, 1 }, { 13, 16, 2 } } },
        { "touching is not overlapping", { mention(3, 5), mention(8, 1) }, { { 3, 8, 0 }, { 8, 9, 1 } } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drawable_mentions(text, c.mentions), c.want);
    }
    // In broken UTF-8 each invalid byte stands alone, as the text renderer draws it.
    std::string const broken = "a\x80\xe6\x97\xa5z";
    EXPECT_EQ(drawable_mentions(broken, std::vector { mention(1, 1) }),
        (std::vector<MentionRange> { { 1, 2, 0 } }));
    EXPECT_EQ(drawable_mentions(broken, std::vector { mention(3, 2) }), std::vector<MentionRange> {});
}

// Splits 0xRRGGBB into its red, green and blue bytes.
Rgb8 hex(std::uint32_t v) { return { std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v) }; }

// A colour that already meets the ratio is returned as is. Otherwise the result is moved towards
// black or white, whichever can reach the ratio, and each result is checked to meet 4.5 on its
// background.
TEST(MentionStyle, TextAdjustedToContrast)
{
    struct Case {
        std::string_view name;
        std::uint32_t colour, background, want;
    };
    Case const cases[] {
        { "already readable stays", 0x2367C4, 0xFFFFFF, 0x2367C4 },
        { "towards black on a light background", 0xF5C542, 0xFFFFFF, 0x8F7327 },
        { "towards white on a dark background", 0x2367C4, 0x1E1F24, 0x5A8DD3 },
        { "white cannot reach 4.5 on mid grey, black can", 0x777777, 0x777777, 0x050505 },
        { "white on white", 0xFFFFFF, 0xFFFFFF, 0x757575 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Rgb8 const got = adjust_to_contrast(hex(c.colour), hex(c.background), 4.5);
        EXPECT_EQ(got, hex(c.want));
        EXPECT_GE(contrast_rgb8(got, hex(c.background)), 4.5);
    }
}

// Each case expects a chip with its fill, and text on that fill with a contrast of at least 4.5.
TEST(MentionStyle, ChipColours)
{
    struct Case {
        std::string_view name;
        std::uint32_t person, surface, chip, text;
    };
    Case const cases[] {
        { "blue on white", 0x2367C4, 0xFFFFFF, 0x6494D5, 0x0F2B52 },
        { "red on white", 0xC43A4E, 0xFFFFFF, 0xD57482, 0x4A161D },
        { "green on a dark surface", 0x2F7D3A, 0x1E1F24, 0x2E7839, 0xE5EFE6 },
        // Yellow never reaches 3.0 on white: the chip is the person's colour itself.
        { "yellow on white", 0xF5C542, 0xFFFFFF, 0xF5C542, 0x66521C },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MentionColours const got = chip_colours(hex(c.person), hex(c.surface));
        EXPECT_TRUE(got.chip);
        EXPECT_EQ(got.chip_fill, hex(c.chip));
        EXPECT_EQ(got.text, hex(c.text));
        EXPECT_GE(contrast_rgb8(got.text, got.chip_fill), 4.5);
    }
    // Without a chip, the text gets the same adjusted colour as the yellow case in
    // adjust_to_contrast on white.
    MentionColours const plain = plain_mention_colours(hex(0xF5C542), hex(0xFFFFFF));
    EXPECT_FALSE(plain.chip);
    EXPECT_EQ(plain.text, hex(0x8F7327));
}

// The current text comes first, labelled Now with the message's own time; earlier versions follow,
// newest first, labelled Edited: 7260 s reads 02:01 and 3600 s reads 01:00.
TEST(EditHistory, EntriesNewestFirst)
{
    Message m = message("m", "u_1", 86399);
    m.text = "third";
    m.history = { { "first", 3600 }, { "second", 7260 } };
    std::vector<HistoryItem> const items = history_items(m);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].label, "Now · 23:59");
    EXPECT_EQ(items[0].text, "third");
    EXPECT_TRUE(items[0].current);
    EXPECT_EQ(items[1].label, "Edited · 02:01");
    EXPECT_EQ(items[1].text, "second");
    EXPECT_EQ(items[2].label, "Edited · 01:00");
    EXPECT_EQ(items[2].text, "first");
    // From the expected sum, each entry's text height gets 36 added, plus a fixed 44 for the
    // popover.
    EXPECT_FLOAT_EQ(history_height(std::vector<float> { 18, 36 }), 44 + 54 + 72);
}

// The popover stays 8 pixels inside the window: 108 and 58 here, and 650 − 8 − 200 = 442 at the
// bottom. The right-edge case implies a width of 1100 − 8 − 712 = 380. When it cannot fit, the top
// or left edge wins, and a NaN anchor falls back to the top-left corner.
TEST(EditHistory, PlacedInsideTheWindow)
{
    vrel_ui::Rect const window { 100, 50, 1000, 600 };
    struct Case {
        std::string_view name;
        vrel_ui::Point anchor;
        vrel_ui::Rect window;
        float height;
        vrel_ui::Point want;
    };
    Case const cases[] {
        { "at the anchor", { 300, 200 }, window, 200, { 300, 200 } },
        { "kept off the right edge", { 1000, 200 }, window, 200, { 712, 200 } },
        { "kept off the bottom", { 300, 600 }, window, 200, { 300, 442 } },
        { "kept off the top-left", { 0, 0 }, window, 200, { 108, 58 } },
        { "taller than the window: its top shows", { 300, 500 }, window, 900, { 300, 58 } },
        { "narrower than the popover: its left shows", { 300, 200 }, { 0, 0, 200, 600 }, 100, { 8, 200 } },
        { "no pointer seen", { NAN, NAN }, window, 100, { 108, 58 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(history_origin(c.anchor, c.window, c.height), c.want);
    }
}

} // namespace
} // namespace chat
