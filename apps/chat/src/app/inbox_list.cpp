// The list beside the rail in inbox mode: every workspace's conversations under its name.
#include <app/sidebar_model.h>
#include <app/sidebar_parts.h>

#include <vrel_ui/painters.h>

#include <algorithm>

namespace chat::sidebar {

namespace {

using vrel_ui::Rect;
using vrel_ui::Weight;

// The title and subtitle start 84 px into the column and are fitted to end header_inset before
// list_right. The separator at top + 58 sits just above the list area, which begins at top + 59.
void draw_inbox_header(View& view, Column const& column)
{
    vrel_ui::Theme const& theme = view.theme;
    float const x = column.x + 84;
    float const width = column.list_right - header_inset - x;
    view.text.draw_fitted(view.scene, "Inbox", { x, column.top + 13 }, width, 17, Weight::Bold, theme.text);
    view.text.draw_fitted(view.scene, "Conversations across Vrel workspaces", { x, column.top + 36 }, width,
        10.5f, Weight::Regular, theme.text_muted);
    vrel_ui::painters::separator(view.scene, theme, { column.x + 80, column.top + 58 }, 224);
}

// One conversation row in `row`.
void draw_conversation(
    View& view, ChatState const& state, Channel const& channel, Rect row, Column const& column)
{
    vrel_ui::Theme const& theme = view.theme;
    // A row is selected when its id matches the selected channel, whichever workspace it belongs
    // to.
    bool const selected = state.selection.channel == channel.id;
    float const middle = row.y + row.h / 2;
    if (selected) {
        view.scene.fill_round_rect(row, 8, theme.selected);
        // The accent marker is the row height less 14, but never under 8 px. For example, a 36 px
        // row gets a 22 px marker, centred on the row's middle at the list's left edge.
        float const marker = std::max(row.h - 14, 8.f);
        view.scene.fill_round_rect({ column.list_left, middle - marker / 2, 4, marker }, 2, theme.accent);
    }
    bool const unread = channel.unread > 0;
    // A selected row takes ink chosen for the selected fill. Otherwise an unread channel is in
    // full text colour and a read one is muted.
    vrel_ui::Color const colour = selected ? ink_on(theme.selected, theme.text)
        : unread                           ? theme.text
                                           : theme.text_muted;
    draw_fitted_middle(view, "#", column.x + 86, middle, 20, 14, Weight::Regular, colour);
    // The name may run up to room_end. With unread messages that is the x that draw_unread_badge
    // returns for a badge placed 8 px inside the row's right edge; without them it is 8 px inside
    // list_right.
    float const room_end
        = unread ? draw_unread_badge(view, channel.unread, row.right() - 8, middle) : column.list_right - 8;
    float const name_x = column.x + 108;
    draw_fitted_middle(view, channel.name, name_x, middle,
        room_end - theme.spacing.horizontal_padding - name_x, 13.5f, unread ? Weight::Bold : Weight::Regular,
        colour);
    // Every drawn row adds a Channel region. A primary press on it starts a row drag, not an
    // immediate open.
    view.hits.add(row, target::Channel { channel.id });
}

} // namespace

void draw_inbox_list(View& view, ChatState const& state, Column const& column)
{
    vrel_ui::Theme const& theme = view.theme;
    draw_inbox_header(view, column);
    Rect const area
        = Rect::from_edges(column.list_left, column.top + 59, column.list_right, column.list_bottom);
    // An empty area returns before either clip is pushed, so no pop is left unmatched.
    if (area.empty())
        return;
    // Scene and hits are clipped to the same area, so a row cut off at the bottom can neither be
    // seen nor pressed outside the list. The pops at the end run in reverse order.
    view.scene.push_clip(area);
    view.hits.push_clip(area);
    // Headings are at least 22 px and rows at least 36 px tall, growing with the font's line
    // height plus padding.
    float const heading_h = std::max(view.text.line_height(10) + 2 * theme.spacing.row_padding, 22.f);
    float const row_h
        = std::max(view.text.line_height(13.5f, Weight::Bold) + 2 * theme.spacing.horizontal_padding, 36.f);
    // The first heading starts 9 px below the top of the list area.
    float y = column.top + 68;
    for (InboxGroup const& group : inbox_groups(state.snapshot)) {
        // The first group or row that starts at or below the area's bottom ends drawing. Nothing
        // past it is drawn or added as a hit region.
        if (y >= area.bottom())
            break;
        draw_fitted_middle(view, upper_cased(group.workspace->name), column.list_left + header_inset,
            y + heading_h / 2, area.w - 2 * header_inset, 10, Weight::Regular, theme.text_muted);
        y += heading_h;
        for (Channel const* channel : group.conversations) {
            if (y >= area.bottom())
                break;
            draw_conversation(
                view, state, *channel, Rect { column.list_left + 8, y, area.w - 16, row_h }, column);
            y += row_h;
        }
    }
    view.hits.pop_clip();
    view.scene.pop_clip();
}

} // namespace chat::sidebar
