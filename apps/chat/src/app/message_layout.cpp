/*
 * Does the layout arithmetic for the main message list. group_messages groups the list's top-level
 * messages by author and time. summarize_replies counts each thread's replies for its replies row.
 * stack_items turns one ItemLayout per grouped message into item tops and group extents, after
 * which group_centre and first_item_below answer queries on that plan. item_height and body_offset
 * have to match the gaps that draw_item uses when painting.
 */
#include <app/message_layout.h>

#include <algorithm>

namespace chat {

namespace {

// The distance between two times, exact for any pair (a foreign document may hold any int).
std::uint64_t seconds_apart(std::int64_t a, std::int64_t b) noexcept
{
    // Subtracting the smaller from the larger in unsigned arithmetic means even the most distant
    // pair of int64 values gives its exact distance without overflow.
    return a >= b ? std::uint64_t(a) - std::uint64_t(b) : std::uint64_t(b) - std::uint64_t(a);
}

} // namespace

float text_column_width(float content_left, float content_right) noexcept
{
    // The text column is what remains after the 70 px inset and an 18 px right margin, and never
    // less than 80; for example, edges 0 and 500 give 412.
    return std::max(content_right - (content_left + message_text_inset) - 18, 80.f);
}

std::vector<MessageGroup> group_messages(std::span<Message const> messages)
{
    std::vector<MessageGroup> groups;
    // This is read only when a group already exists, so its initial zero never decides anything.
    std::int64_t last_ts = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        Message const& m = messages[i];
        // Replies neither join groups nor update last_ts, so a reply between two messages does not
        // affect the time check.
        if (m.parent)
            continue;
        // Each message is compared with the previous top-level message, not the group's first; for
        // example, messages from one author at 0, 200 and 400 seconds all share a group.
        bool const near = !groups.empty() && groups.back().author == m.author
            && seconds_apart(m.ts, last_ts) <= std::uint64_t(group_window_seconds);
        if (!near)
            groups.push_back({ m.author, {} });
        groups.back().messages.push_back(i);
        last_ts = m.ts;
    }
    return groups;
}

ReplySummaries summarize_replies(std::span<Message const> messages)
{
    ReplySummaries out;
    for (Message const& m : messages) {
        if (!m.parent)
            continue;
        // The first reply to a root creates that root's summary; newest starts at that reply's
        // time and then keeps the maximum.
        ReplySummary& summary = out[*m.parent];
        summary.newest = summary.count == 0 ? m.ts : std::max(summary.newest, m.ts);
        ++summary.count;
        auto& repliers = summary.repliers;
        // At most three distinct authors are kept, in the order of their first reply.
        if (repliers.size() < 3 && std::find(repliers.begin(), repliers.end(), m.author) == repliers.end())
            repliers.push_back(m.author);
    }
    return out;
}

// The first item of a group leaves room for the header plus 14; any other item starts its body 3
// below its top.
float body_offset(ItemLayout const& item) noexcept { return item.first_of_group ? item.header + 14 : 3; }

float item_height(ItemLayout const& item) noexcept
{
    // For example, a first item with a 20 px header and a 40 px body is (20 + 14) + (40 + 2) + 4 =
    // 80 tall.
    float const body
        = item.editing ? item.body + 16 + item.edit_controls : (item.body > 0 ? item.body + 2 : 0);
    return body_offset(item) + body + item.edited_line + item.attachment + item.reactions + item.replies_row
        + 4;
}

std::vector<vrel_ui::Point> flow_pills(std::span<float const> widths, float width, float pill_height)
{
    std::vector<vrel_ui::Point> places;
    places.reserve(widths.size());
    float x = 0, y = 0;
    for (float const w : widths) {
        // A pill wraps only when its row already holds something, so a pill wider than the row
        // sits alone instead of looping.
        if (x > 0 && x + w > width) {
            x = 0;
            y += pill_height + reaction_gap;
        }
        places.push_back({ x, y });
        x += w + reaction_gap;
    }
    return places;
}

std::size_t pill_rows(std::span<vrel_ui::Point const> places) noexcept
{
    std::size_t rows = 0;
    float last = -1;
    for (vrel_ui::Point const p : places) {
        // Each change of y starts a new row; this relies on flow_pills emitting rows in order.
        if (rows == 0 || p.y != last)
            ++rows;
        last = p.y;
    }
    return rows;
}

float reactions_height(std::size_t rows, float pill_height) noexcept
{
    if (rows == 0)
        return 0;
    // For example, 2 rows of 26 px pills give 52 + 6 between the rows + 6 above them = 64.
    return float(rows) * pill_height + float(rows - 1) * reaction_gap + reaction_gap;
}

ListPlan stack_items(std::span<MessageGroup const> groups, std::span<ItemLayout const> layouts)
{
    ListPlan plan;
    plan.items.reserve(layouts.size());
    plan.group_tops.reserve(groups.size());
    plan.group_heights.reserve(groups.size());
    // Items start below the day band, so an empty list is day_band tall.
    float y = day_band;
    std::size_t next = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        float const group_top = y;
        for (std::size_t const message : groups[g].messages) {
            // When layouts run short, the remaining messages get no items, but every group still
            // records a top and a height.
            if (next >= layouts.size())
                break;
            ItemLayout const& layout = layouts[next++];
            float const height = item_height(layout);
            plan.items.push_back({ message, g, layout, y, height });
            y += height;
        }
        plan.group_tops.push_back(group_top);
        plan.group_heights.push_back(y - group_top);
    }
    plan.content_height = y;
    return plan;
}

std::optional<float> group_centre(
    ListPlan const& plan, std::span<Message const> messages, std::string_view message)
{
    for (ListItem const& item : plan.items) {
        // The index is bounds-checked before use; the first item matching the id gives the centre
        // of its whole group, not of the message.
        if (item.message < messages.size() && messages[item.message].id == message)
            return plan.group_tops[item.group] + plan.group_heights[item.group] / 2;
    }
    return std::nullopt;
}

std::size_t first_item_below(ListPlan const& plan, float y) noexcept
{
    // A binary search is valid because stack_items produces items in order of increasing bottom;
    // it returns items.size() when every item ends at or above y.
    auto const it = std::partition_point(plan.items.begin(), plan.items.end(),
        [y](ListItem const& item) { return item.top + item.height <= y; });
    return std::size_t(it - plan.items.begin());
}

} // namespace chat
