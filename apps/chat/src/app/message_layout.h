// Where messages go in the conversation: authors' runs of messages grouped, threads summed up
// for their replies rows, and the height of every item from the parts it shows.
//
// Everything here is arithmetic over the snapshot and measured heights, so it is the same for
// the message list and for tests; measuring and drawing are in message_list.cpp.
#pragma once

#include <doc/model.h>

#include <vrel_ui/geometry.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace chat {

// Horizontal layout of a message row: 16 inset, a 40 avatar and a 14 gap before the text.
inline constexpr float message_text_inset = 70;
inline constexpr float avatar_radius = 20;
// The band above the first item that holds the day label.
inline constexpr float day_band = 36;
// Messages of one author within this many seconds of the group's last one join its group.
inline constexpr std::int64_t group_window_seconds = 300;

// The width of the message text column for a content area between these edges.
[[nodiscard]] float text_column_width(float content_left, float content_right) noexcept;

// Consecutive top-level messages of one author, each at most five minutes after the one before.
struct MessageGroup {
    std::string_view author; // into the messages
    std::vector<std::size_t> messages; // indexes into the message list, in order
};

// Groups the main list: replies (messages with a parent) are left out, they belong to threads.
[[nodiscard]] std::vector<MessageGroup> group_messages(std::span<Message const> messages);

struct ReplySummary {
    std::size_t count {};
    std::vector<std::string_view> repliers; // the first three authors, each once, in reply order
    std::int64_t newest {}; // the latest reply's time
};

// Per thread root id (views into the messages): what its replies row shows.
using ReplySummaries = std::unordered_map<std::string_view, ReplySummary>;
[[nodiscard]] ReplySummaries summarize_replies(std::span<Message const> messages);

// The heights of one item's parts; zero for a part it does not show.
struct ItemLayout {
    float header {}; // the author line, first of a group only
    float body {}; // the text, or the edit field's text while editing
    float edit_controls {};
    float attachment {};
    float reactions {};
    float edited_line {};
    float replies_row {};
    bool first_of_group {};
    bool editing {};
    // The body's height is a guess from the text's length (the item is far from the viewport);
    // it is measured before the item shows.
    bool guessed {};
};

// The item's whole height: its parts with the gaps between them.
[[nodiscard]] float item_height(ItemLayout const& item) noexcept;
// How far below the item's top its body starts.
[[nodiscard]] float body_offset(ItemLayout const& item) noexcept;

// Heights that depend only on the font and the theme, measured once per frame.
struct ListMetrics {
    float header_line {}; // size 14.5 bold
    float body_line {}; // size 15, one line of a message's text
    float pill {}; // a reaction pill: max(line height at 12.5, 26)
    float thread_pill {}; // a reaction pill of the thread panel, which cannot be pressed
    float edited_line {}; // max(line height at 11.5 + line gap, 18)
    float replies_row {}; // max(line height at 13, 38)
    float edit_controls {}; // the hint and the Save and Cancel buttons under an edit field
};

inline constexpr float reaction_gap = 6; // between pills, and above the row
inline constexpr float add_reaction_width = 34;
inline constexpr float replies_gap = 6; // above the replies row

// Pills of these widths flowed into rows `width` wide, 6 apart: the top-left of each relative to
// the row's top-left. A pill wider than the row gets a row of its own.
[[nodiscard]] std::vector<vrel_ui::Point> flow_pills(
    std::span<float const> widths, float width, float pill_height);
// The room of a reactions row with `rows` rows of pills: the gap above them included.
[[nodiscard]] float reactions_height(std::size_t rows, float pill_height) noexcept;
// The number of rows flow_pills fills.
[[nodiscard]] std::size_t pill_rows(std::span<vrel_ui::Point const> places) noexcept;

// The main list's items in order, each with the group it belongs to.
struct ListItem {
    std::size_t message {}; // index into the message list
    std::size_t group {};
    ItemLayout layout;
    float top {}; // from the content's top
    float height {};
};

struct ListPlan {
    std::vector<ListItem> items;
    std::vector<float> group_tops; // from the content's top
    std::vector<float> group_heights;
    float content_height { day_band };
};

// Stacks the items below the day band; `layouts` holds one layout per message of every group, in
// group order.
[[nodiscard]] ListPlan stack_items(std::span<MessageGroup const> groups, std::span<ItemLayout const> layouts);

// The centre of the group holding `message` from the content's top (what a reveal centres), or
// none when the message is not in the main list.
[[nodiscard]] std::optional<float> group_centre(
    ListPlan const& plan, std::span<Message const> messages, std::string_view message);

// The first item whose bottom lies below `y` (content coordinates): where drawing starts.
[[nodiscard]] std::size_t first_item_below(ListPlan const& plan, float y) noexcept;

} // namespace chat
