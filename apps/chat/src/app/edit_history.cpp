/*
 * Builds, sizes, places and draws the edit-history popover for the message named by state.history.
 * history_items lists its texts newest first, and draw_edit_history measures each wrapped text
 * once. history_height turns those heights into the panel's height, and history_origin clamps the
 * anchor so the panel fits in the window. The same heights then step the entries down in
 * draw_history_entries. The popover draws on its own layer, over a Dismiss region that covers the
 * whole window.
 */
#include <app/edit_history.h>

#include <app/conversation.h>
#include <app/message_text.h>

#include <vrel_ui/painters.h>
#include <vrel_ui/theme.h>

#include <algorithm>
#include <cmath>

namespace chat {

std::vector<HistoryItem> history_items(Message const& message)
{
    std::vector<HistoryItem> items;
    items.reserve(message.history.size() + 1);
    // The current text leads, labelled with the message's own timestamp. The stored entries run
    // from the first edit to the latest, so they are walked backwards to keep going newest first.
    items.push_back({ history_now_label(message.ts), message.text, true });
    for (auto entry = message.history.rbegin(); entry != message.history.rend(); ++entry)
        items.push_back({ history_edited_label(entry->ts), entry->text, false });
    return items;
}

float history_height(std::span<float const> text_heights) noexcept
{
    // Two texts 16 and 32 tall give 44 + (16 + 36) + (32 + 36) = 164.
    float height = 44;
    for (float const h : text_heights)
        height += h + 36;
    return height;
}

vrel_ui::Point history_origin(vrel_ui::Point anchor, vrel_ui::Rect window, float height) noexcept
{
    float const left = window.x + history_margin;
    float const top = window.y + history_margin;
    // The max keeps each limit at or beyond its lower bound, so std::clamp always gets ordered
    // bounds. A window narrower than the popover plus its margins then puts the popover at the
    // left margin.
    float const right_limit = std::max(window.right() - history_width - history_margin, left);
    float const bottom_limit = std::max(window.bottom() - height - history_margin, top);
    // NaN anchors (a pointer never seen) land at the top-left rather than nowhere.
    float const x = std::isnan(anchor.x) ? left : std::clamp(anchor.x, left, right_limit);
    float const y = std::isnan(anchor.y) ? top : std::clamp(anchor.y, top, bottom_limit);
    return { x, y };
}

namespace {

constexpr float history_text_size = 13;

void draw_history_entries(
    View& view, std::span<HistoryItem const> items, std::span<float const> heights, vrel_ui::Point origin)
{
    auto const& theme = view.theme;
    // Entries start 38 below the panel's top, under the title. Each takes 18 for its label, then
    // its text, then 18 more, with the hairline drawn 8 below the text.
    float const x = origin.x + 14;
    float y = origin.y + 38;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Entries below the window are not shaped: a long history of long texts stays cheap.
        if (y >= view.window.bottom())
            break;
        bool const first = i == 0;
        view.text.draw_fitted(view.scene, items[i].label, { x, y }, history_text_width, 11,
            vrel_ui::Weight::Regular, first ? theme.accent : theme.text_muted);
        view.text.draw_text_weighted(view.scene, items[i].text, { x, y + 18 }, history_text_size,
            vrel_ui::Weight::Regular, first ? theme.text : theme.text_muted, history_text_width);
        // No hairline is drawn after the last entry.
        if (i + 1 < items.size())
            view.scene.fill_rect({ x, y + 18 + heights[i] + 8, history_text_width, 1 }, theme.hairline);
        y += heights[i] + 36;
    }
}

} // namespace

void draw_edit_history(View& view, ChatState const& state)
{
    // Nothing is drawn when no popover is open, or when its message can no longer be found.
    if (!state.history)
        return;
    Message const* message = state.message(state.history->message);
    if (!message)
        return;
    std::vector<HistoryItem> const items = history_items(*message);
    std::vector<float> heights;
    heights.reserve(items.size());
    for (HistoryItem const& item : items) {
        // An empty text gets a height of zero without being measured, so its entry keeps only the
        // label's room and the spacing.
        float const h = item.text.empty() ? 0
                                          : view.text
                                                .measure_weighted(item.text, history_text_size,
                                                    vrel_ui::Weight::Regular, history_text_width)
                                                .h;
        heights.push_back(h);
    }
    float const height = history_height(heights);
    vrel_ui::Point const origin = history_origin(state.history->anchor, view.window, height);
    vrel_ui::Rect const panel { origin.x, origin.y, history_width, height };

    view.scene.begin_layer(vrel_ui::Layer::Popover);
    view.hits.push_layer(vrel_ui::Layer::Popover);
    // The whole window becomes one Dismiss region on the popover layer; the panel adds no region
    // of its own.
    view.hits.add(view.window, target::Dismiss {});
    auto const& theme = view.theme;
    vrel_ui::painters::shadow(view.scene, theme, panel, 14);
    view.scene.fill_round_rect(panel, 14, theme.surface);
    vrel_ui::painters::panel_border(view.scene, theme, panel, 14);
    vrel_ui::painters::edge_outline(view.scene, theme, panel, 14);
    view.text.draw_text_weighted(view.scene, "Edit history", { origin.x + 14, origin.y + 12 }, 13,
        vrel_ui::Weight::Regular, theme.text);
    // Clipped to the panel's rounded rect, so entries stay inside the panel's shape.
    view.scene.push_clip(panel, 14);
    draw_history_entries(view, items, heights, origin);
    view.scene.pop_clip();
    view.hits.pop_layer();
    view.scene.end_layer();
}

} // namespace chat
