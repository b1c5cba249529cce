// The thread panel: the root message, its replies in order, and the reply field at the bottom.
//
// The panel does not scroll: replies that do not fit above the reply field are cut off by the
// panel's clip, and only the ones that show are shaped.
#include <app/conversation.h>

#include <app/message_item.h>
#include <app/message_text.h>

#include <vrel_ui/painters.h>
#include <vrel_ui/theme.h>

#include <algorithm>

namespace chat {

using vrel_ui::Rect;
using vrel_ui::Weight;

namespace {

// The header strip's height: the hairline under the title is drawn at panel.y + title_band, and
// the message area starts one unit below that line.
constexpr float title_band = 60;
constexpr float panel_inset = 16;
constexpr float divider_height = 28;
constexpr float send_width = 44;
constexpr float emoji_width = 36;

void draw_title(View& view, ChatState const& state, Rect panel)
{
    auto const& theme = view.theme;
    // The close button is a 28-unit square set panel_inset in from the right edge. Both title
    // lines are fitted to the width left of it, minus an 8 gap, so a long channel name is cut
    // short instead of running under the button.
    Rect const close { panel.right() - panel_inset - 28, panel.y + 16, 28, 28 };
    // Example: a panel at x 0 that is 360 wide gives close.x = 360 - 16 - 28 = 316, so room = 316
    // - 8 - 16 = 292.
    float const room = close.x - 8 - (panel.x + panel_inset);
    view.text.draw_fitted(
        view.scene, "Thread", { panel.x + panel_inset, panel.y + 12 }, room, 15, Weight::Regular, theme.text);
    Channel const* channel = state.selected_channel();
    // With no selected channel the second line reads just "#".
    std::string const where = "#" + (channel ? channel->name : std::string());
    view.text.draw_fitted(view.scene, where, { panel.x + panel_inset, panel.y + 34 }, room, 11.5f,
        Weight::Regular, theme.text_muted);
    view.scene.fill_round_rect(close, 8, theme.subtle_surface);
    // The glyph is centred by its measured width and the line height at size 14, not by its ink
    // bounds.
    float const w = view.text.measure("✕", 14).w;
    view.text.draw_text_weighted(view.scene, "✕",
        { close.x + (close.w - w) / 2, close.y + (close.h - view.text.line_height(14)) / 2 }, 14,
        Weight::Regular, theme.text_secondary);
    view.hits.add(close, target::CloseThread {});
    view.scene.fill_rect({ panel.x, panel.y + title_band, panel.w, 1 }, theme.hairline);
}

void draw_divider(View& view, Rect panel, float top, std::size_t count)
{
    constexpr float size = 11.5f;
    // The label is fitted to the panel's inner width. When fit returns an empty string, no text is
    // drawn and the hairline starts 10 past the inset.
    std::string const label = view.text.fit(replies_label(count), panel.w - 2 * panel_inset, size);
    float const w = label.empty() ? 0 : view.text.measure(label, size).w;
    float const middle = top + divider_height / 2;
    if (!label.empty())
        view.text.draw_text_weighted(view.scene, label,
            { panel.x + panel_inset, middle - view.text.line_height(size) / 2 }, size, Weight::Regular,
            view.theme.text_muted);
    // Example: a panel at x 0, 360 wide, with an 80-wide label gives line_x = 16 + 80 + 10 = 106
    // and a hairline 360 - 16 - 106 = 238 long. If the label reaches past the right inset, no line
    // is drawn.
    float const line_x = panel.x + panel_inset + w + 10;
    if (panel.right() - panel_inset > line_x)
        view.scene.fill_rect(
            { line_x, middle, panel.right() - panel_inset - line_x, 1 }, view.theme.hairline);
}

// The root and then each reply, each a group of one, from `top` down to the area's bottom.
void draw_thread_items(
    ItemPainter& p, Message const& root, std::span<Message const* const> replies, Rect area, Rect panel)
{
    float y = area.y + 8;
    auto const draw_one = [&](Message const& m) {
        // Every item that is reached is measured, even one that is not drawn, because y must
        // advance by its height.
        ItemLayout const layout = measure_item(p, m, true, nullptr);
        float const h = item_height(layout);
        // An item is drawn only when its span overlaps the area. One that straddles the bottom is
        // drawn in full and cut by the area clip pushed in draw_thread_panel.
        if (y + h > area.y && y < area.bottom()) {
            draw_item(p, m, layout, { panel.x, y, panel.w, h }, nullptr);
            draw_group_avatar(p, m.author, panel.x, y);
        }
        y += h;
    };
    draw_one(root);
    // When the root already fills the area, the divider is skipped. y still advances by
    // divider_height so the reply loop sees a consistent position.
    if (y < area.bottom())
        draw_divider(p.view, panel, y, replies.size());
    y += divider_height;
    for (Message const* reply : replies) {
        // Replies past the bottom are never measured at all, which is what keeps the shaping
        // limited to visible items.
        if (y >= area.bottom())
            break;
        draw_one(*reply);
    }
}

Rect reply_box(View& view, Rect panel, ConversationFields const& fields)
{
    std::string const& text = fields.reply.text();
    // The wrap width is the box width (panel.w - 24) less 48, with a floor of 40. A 360 panel
    // gives 288. Empty text counts as height 0 and is not measured.
    float const wrap = std::max(panel.w - 24 - 48, 40.f);
    float const t = text.empty() ? 0 : view.text.measure_weighted(text, 15, Weight::Regular, wrap).h;
    float const h = composer_height(t, view.s);
    // The box sits 12 in from the sides and bottom and grows upward as the reply text gets taller.
    return { panel.x + 12, panel.bottom() - 12 - h, panel.w - 24, h };
}

void draw_view_only(View& view, Rect box)
{
    vrel_ui::painters::card(view.scene, view.theme, box, 14);
    // If not even part of the notice fits in the box width minus 24, only the card is drawn.
    std::string const text = view.text.fit("🔒 View-only access to this workspace", box.w - 24, 14);
    float const w = text.empty() ? 0 : view.text.measure(text, 14).w;
    if (!text.empty())
        view.text.draw_text_weighted(view.scene, text,
            { box.x + (box.w - w) / 2, box.y + (box.h - view.text.line_height(14)) / 2 }, 14, Weight::Regular,
            view.theme.text_secondary);
}

void draw_box_button(View& view, Rect rect, std::string_view glyph, vrel_ui::Color fill, vrel_ui::Color ink)
{
    view.scene.fill_round_rect(rect, 9, fill);
    float const w = view.text.measure(glyph, 16).w;
    view.text.draw_text_weighted(view.scene, glyph,
        { rect.x + (rect.w - w) / 2, rect.y + (rect.h - view.text.line_height(16)) / 2 }, 16, Weight::Regular,
        ink);
}

void draw_reply_field(View& view, ChatState const& state, Rect box, ConversationFields& fields)
{
    auto const& theme = view.theme;
    bool const focused = state.selection.thread_keyboard;
    vrel_ui::painters::card(view.scene, theme, box, 14);
    // The outline is thicker and in the accent colour while the thread holds keyboard focus.
    view.scene.stroke_round_rect(box, 14, focused ? 1.6f : 1.f, focused ? theme.accent : theme.hairline);
    view.hits.add(box, target::FocusThread {});

    // The text field leaves room on the right for the send and emoji buttons plus 12, with a floor
    // of 40. A 336-wide box gives 336 - 44 - 36 - 12 = 244.
    Rect const field { box.x, box.y, std::max(box.w - send_width - emoji_width - 12, 40.f), box.h };
    fields.reply.set_placeholder("Reply…");
    fields.reply.apply_layout_external(field);
    fields.reply.draw(view.draw);

    // Text made only of spaces, tabs or line breaks counts as empty, so the send button takes
    // muted colours.
    bool const empty = fields.reply.text().find_first_not_of(" \t\r\n") == std::string::npos;
    // Send is 44 wide, 6 in from the right edge and 32 tall, centred vertically. The emoji button
    // sits directly to its left, 4 narrower, which leaves a gap between them.
    Rect const send { box.right() - 6 - send_width, box.y + (box.h - 32) / 2, send_width, 32 };
    Rect const emoji { send.x - emoji_width, send.y, emoji_width - 4, 32 };
    draw_box_button(view, emoji, "🙂", vrel_ui::colors::transparent, theme.text);
    draw_box_button(view, send, "➤", empty ? theme.subtle_surface : theme.accent,
        empty ? theme.text_muted : theme.on_accent);
    // The emoji target carries the button's centre point.
    view.hits.add(emoji, target::ComposerEmoji { emoji.center() });
    view.hits.add(send, target::Send {});
}

} // namespace

void draw_thread_panel(View& view, ChatState const& state, Rect panel, ConversationFields& fields)
{
    auto const& theme = view.theme;
    view.scene.fill_rect(panel, theme.surface);
    vrel_ui::painters::edge_on(view.scene, theme, panel, vrel_ui::painters::Edge::Left, theme.surface);
    // Both the scene and the hit regions are clipped to the panel. The pops at the end undo these
    // two in reverse order.
    view.scene.push_clip(panel);
    view.hits.push_clip(panel);
    draw_title(view, state, panel);

    // The reply box is sized before the messages because the message area ends 12 above it.
    Rect const box = reply_box(view, panel, fields);
    // With no thread selected, or a thread id that matches no message, only the title and the
    // reply field are drawn.
    Message const* root = state.selection.thread ? state.message(*state.selection.thread) : nullptr;
    if (root) {
        std::vector<Message const*> replies;
        // Replies keep snapshot order. Each frame scans the whole snapshot for messages whose
        // parent is the root.
        for (Message const& m : state.snapshot.messages) {
            if (m.parent && *m.parent == root->id)
                replies.push_back(&m);
        }
        float const area_top = panel.y + title_band + 1;
        // The height is floored at 0 for the case where a tall reply box reaches up to the title.
        Rect const area { panel.x, area_top, panel.w, std::max(box.y - 12 - area_top, 0.f) };
        // The text column starts message_text_inset from the panel's left edge and is at least 80
        // wide.
        ItemPainter painter { view, state, fields, measure_metrics(view), ItemPlace::Thread,
            panel.x + message_text_inset, std::max(panel.w - message_text_inset - panel_inset, 80.f),
            theme.surface, area.y, area.bottom() };
        // This clip nests inside the panel clip, so items and their hit regions stop at the area's
        // bottom. It is popped before the reply field is drawn so the field is not cut off.
        view.scene.push_clip(area);
        view.hits.push_clip(area);
        draw_thread_items(painter, *root, replies, area, panel);
        view.hits.pop_clip();
        view.scene.pop_clip();
    }
    // The same box holds either the reply field or the view-only card, depending on write access.
    if (view.permissions.check(vrel_ui::Access::Write))
        draw_reply_field(view, state, box, fields);
    else
        draw_view_only(view, box);
    view.hits.pop_clip();
    view.scene.pop_clip();
}

} // namespace chat
