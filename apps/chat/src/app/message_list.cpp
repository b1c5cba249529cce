// The main message list: every top-level message is laid out each frame (from the cache when
// nothing changed), but only the items that intersect the viewport are shaped and drawn.
//
// The list is placed from its bottom: where an item shows depends only on the items below it.
// So the items from a little above the viewport down to the latest are measured exactly, and the
// ones further up may keep a guess from their length until scrolling brings them near; a channel
// of thousands of messages then opens without shaping them all.
#include <app/conversation.h>

#include <app/message_item.h>
#include <app/message_layout.h>
#include <app/message_text.h>

#include <vrel_ui/painters.h>
#include <vrel_ui/theme.h>

#include <algorithm>

namespace chat {

using vrel_ui::Color;
using vrel_ui::Point;
using vrel_ui::Rect;
using vrel_ui::Weight;

namespace {

constexpr vrel_ui::Size quick_action_size { 30, 26 };
constexpr float quick_action_radius = 8;

ReplySummary const* summary_of(ReplySummaries const& replies, std::string_view id)
{
    auto const it = replies.find(id);
    return it == replies.end() ? nullptr : &it->second;
}

struct Frame {
    std::span<Message const> messages;
    std::vector<MessageGroup> groups;
    ReplySummaries replies;
    ListPlan plan;
};

struct Slot {
    std::size_t message {};
    bool first {};
};

// The slot of the first item of the group holding `message`.
std::optional<std::size_t> group_slot(
    std::span<Message const> messages, std::span<MessageGroup const> groups, std::string_view message)
{
    std::size_t slot = 0;
    for (MessageGroup const& group : groups) {
        for (std::size_t const index : group.messages) {
            if (messages[index].id == message)
                return slot;
        }
        slot += group.messages.size();
    }
    return std::nullopt;
}

Frame plan_frame(ItemPainter& p, ChatState const& state, Rect list)
{
    std::span<Message const> const messages = state.snapshot.messages;
    Frame f { messages, group_messages(messages), summarize_replies(messages), {} };
    std::vector<Slot> slots;
    slots.reserve(messages.size());
    for (MessageGroup const& group : f.groups) {
        for (std::size_t k = 0; k < group.messages.size(); ++k)
            slots.push_back({ group.messages[k], k == 0 });
    }
    // Exact from two viewports above what shows, and from a viewport above a group to reveal.
    float const viewport = std::max(list.h, 0.f);
    float const needed = state.scroll.offset() + 3 * viewport;
    std::optional<std::size_t> const reveal = state.scroll.reveal_pending() && state.reveal
        ? group_slot(messages, f.groups, *state.reveal)
        : std::nullopt;
    std::vector<ItemLayout> layouts(slots.size());
    float depth = 0, above_reveal = 0;
    for (std::size_t k = slots.size(); k-- > 0;) {
        bool const near_reveal = reveal && (k >= *reveal || above_reveal < viewport);
        Message const& m = messages[slots[k].message];
        layouts[k] = measure_item(p, m, slots[k].first, summary_of(f.replies, m.id),
            depth < needed || near_reveal ? Measure::Exact : Measure::MayGuess);
        float const h = item_height(layouts[k]);
        depth += h;
        if (reveal && k < *reveal)
            above_reveal += h;
    }
    f.plan = stack_items(f.groups, layouts);
    return f;
}

// A text centred in the day band, with hairlines running out from it to both sides.
void draw_day_label(View& view, Rect list, float band_top, std::string_view label)
{
    constexpr float size = 11.5f;
    std::string const text = view.text.fit(label, list.w - 48, size);
    float const w = text.empty() ? 0 : view.text.measure(text, size).w;
    float const middle = band_top + day_band / 2;
    float const x = list.x + (list.w - w) / 2;
    if (!text.empty())
        view.text.draw_text_weighted(view.scene, text, { x, middle - view.text.line_height(size) / 2 }, size,
            Weight::Regular, view.theme.text_muted);
    float const left_end = x - 14, right_start = x + w + 14;
    if (left_end > list.x + 24)
        view.scene.fill_rect({ list.x + 24, middle, left_end - (list.x + 24), 1 }, view.theme.hairline);
    if (list.right() - 24 > right_start)
        view.scene.fill_rect(
            { right_start, middle, list.right() - 24 - right_start, 1 }, view.theme.hairline);
}

void draw_centred(
    View& view, std::string_view text, Rect list, float top, float size, Weight weight, Color colour)
{
    std::string const fitted = view.text.fit(text, list.w - 48, size, weight);
    if (fitted.empty())
        return;
    float const w = view.text.measure_weighted(fitted, size, weight).w;
    view.text.draw_text_weighted(
        view.scene, fitted, { list.x + (list.w - w) / 2, top }, size, weight, colour);
}

void draw_empty_state(View& view, ChatState const& state, Rect list)
{
    auto const& theme = view.theme;
    Channel const* channel = state.selected_channel();
    float const cx = list.x + list.w / 2;
    float const cy = list.y + std::min(list.h / 2, 220.f);
    view.scene.fill_disc({ cx, cy }, 30, theme.subtle_surface);
    float const glyph_h = view.text.line_height(30);
    if (!channel && state.share) {
        // A shared workspace that has not arrived (or cannot): say so rather than show a channel
        // that is not there.
        draw_centred(view, "\U0001F517", list, cy - glyph_h / 2, 26, Weight::Regular, theme.text_muted);
        draw_centred(view, state.share->status, list, cy + 46 - view.text.line_height(20, Weight::Bold) / 2,
            20, Weight::Bold, state.share->tone == ShareTone::Problem ? theme.error : theme.text);
        std::string const line = state.share->detail.empty()
            ? std::string("The shared workspace shows here once it has arrived.")
            : state.share->detail;
        draw_centred(view, line, list, cy + 76 - view.text.line_height(13) / 2, 13, Weight::Regular,
            theme.text_secondary);
        return;
    }
    std::string const title = "#" + (channel ? channel->name : std::string());
    draw_centred(view, "#", list, cy - glyph_h / 2, 30, Weight::Regular, theme.text_muted);
    draw_centred(view, title, list, cy + 46 - view.text.line_height(20, Weight::Bold) / 2, 20, Weight::Bold,
        theme.text);
    std::string const line = view.permissions.check(vrel_ui::Access::Write)
        ? "This is the start of " + title + ". Write the first message to begin."
        : "There are no messages in " + title + " yet.";
    draw_centred(
        view, line, list, cy + 76 - view.text.line_height(13) / 2, 13, Weight::Regular, theme.text_secondary);
}

void draw_jump_to_latest(View& view, Rect list)
{
    constexpr float size = 12.5f;
    std::string_view const label = "↓ Jump to latest";
    float const h = 28 * std::min(view.s, 1.35f);
    float const w = std::max(view.text.measure(label, size).w + 28, 152.f);
    Rect const pill { list.x + (list.w - w) / 2, list.bottom() - 16 - h, w, h };
    view.scene.fill_round_rect({ pill.x - 3, pill.y - 3, pill.w + 6, pill.h + 6 }, 12,
        vrel_ui::colors::black.with_alpha(74.f / 255.f));
    view.scene.fill_round_rect(pill, 10, view.theme.accent);
    std::string const text = view.text.fit(label, w - 16, size);
    float const tw = text.empty() ? 0 : view.text.measure(text, size).w;
    if (!text.empty())
        view.text.draw_text_weighted(view.scene, text,
            { pill.x + (pill.w - tw) / 2, pill.y + (pill.h - view.text.line_height(size)) / 2 }, size,
            Weight::Regular, vrel_ui::colors::white);
    view.hits.add(pill, target::JumpToLatest {});
}

// One quick action: a small card with its glyph, painted only while `shown`.
void draw_quick_action(View& view, Rect rect, std::string_view glyph, bool shown, HitTarget target)
{
    if (shown) {
        auto const& theme = view.theme;
        bool const focused = view.hits.interaction().is_focused(region_id(target, rect));
        vrel_ui::painters::card(view.scene, theme, rect, quick_action_radius);
        if (focused)
            view.scene.stroke_round_rect(inset(rect, -1), quick_action_radius + 1, 2, theme.accent);
        constexpr float size = 14;
        float const w = view.text.measure(glyph, size).w;
        view.text.draw_text_weighted(view.scene, glyph,
            { rect.x + (rect.w - w) / 2, rect.y + (rect.h - view.text.line_height(size)) / 2 }, size,
            Weight::Regular, theme.text);
    }
    view.hits.add(rect, std::move(target));
}

// A message without reactions has no "☺" pill and one without replies no replies row, so the row
// offers both at its top-right instead. They are recorded whether or not they show, so that the
// keyboard reaches them; they show while the pointer is on the row or on them, or one has focus.
void draw_quick_actions(ItemPainter& p, Message const& m, Rect row, ReplySummary const* replies)
{
    bool const react = m.reactions.empty();
    bool const thread = !replies || replies->count == 0;
    if (!react && !thread)
        return;
    Hits const& hits = p.view.hits;
    Rect const last { row.right() - 16 - quick_action_size.w, row.y + 4, quick_action_size.w,
        quick_action_size.h };
    Rect const thread_rect = last;
    Rect const react_rect = thread ? offset(last, -(quick_action_size.w + 4), 0) : last;
    target::AddReaction react_target { m.id };
    target::OpenThread thread_target { m.id };
    auto const engaged = [&](HitTarget const& target, Rect rect) {
        std::string const id = region_id(target, rect);
        return hits.hovered(id) || hits.interaction().is_focused(id);
    };
    bool const shown = hits.hovered(region_id(target::MessageMenu { m.id }, row))
        || (react && engaged(react_target, react_rect)) || (thread && engaged(thread_target, thread_rect));
    if (react)
        draw_quick_action(p.view, react_rect, "☺", shown, std::move(react_target));
    if (thread)
        draw_quick_action(p.view, thread_rect, "💬", shown, std::move(thread_target));
}

void draw_visible_items(ItemPainter& p, Frame const& f, Rect list, float content_top)
{
    auto const& items = f.plan.items;
    std::size_t i = first_item_below(f.plan, list.y - content_top);
    std::optional<std::size_t> avatar_drawn;
    for (; i < items.size() && content_top + items[i].top < list.bottom(); ++i) {
        ListItem const& item = items[i];
        Message const& m = f.messages[item.message];
        Rect const row { list.x, content_top + item.top, list.w, item.height };
        draw_item(p, m, item.layout, row, summary_of(f.replies, m.id));
        // After the item, so that a revealed item's highlight does not cover it; also for a group
        // whose first item scrolled out above, since its avatar may reach into the next one.
        if (avatar_drawn != item.group) {
            draw_group_avatar(
                p, f.groups[item.group].author, list.x, content_top + f.plan.group_tops[item.group]);
            avatar_drawn = item.group;
        }
        draw_quick_actions(p, m, row, summary_of(f.replies, m.id));
    }
}

} // namespace

void draw_message_list(View& view, ChatState& state, FrameLayout const& layout, ConversationFields& fields)
{
    Rect const list = layout.list;
    ItemPainter painter { view, state, fields, measure_metrics(view), ItemPlace::List,
        list.x + message_text_inset, text_column_width(layout.content_left, layout.content_right),
        view.theme.background, list.y, list.bottom() };
    Frame const frame = plan_frame(painter, state, list);
    // Guesses measured this frame change the content's height, not what shows: the scroll must
    // not take the change for messages arriving below the view and move to keep them in place.
    if (painter.refined != 0 && !state.scroll.following() && !state.scroll.reveal_pending()
        && state.scroll.previous_height() > 0)
        state.scroll.set_offset(state.scroll.offset() - painter.refined);

    std::optional<float> centre;
    if (state.scroll.reveal_pending() && state.reveal)
        centre = group_centre(frame.plan, frame.messages, *state.reveal);
    float const content_top = state.scroll.place(list.y, list.bottom(), frame.plan.content_height, centre);

    view.scene.push_clip(list);
    view.hits.push_clip(list);
    if (content_top + day_band > list.y) {
        auto const& items = frame.plan.items;
        draw_day_label(view, list, content_top,
            items.empty() ? std::string("Today") : day_label(frame.messages[items.front().message].ts));
    }
    if (frame.plan.items.empty())
        draw_empty_state(view, state, list);
    else
        draw_visible_items(painter, frame, list, content_top);
    if (!state.scroll.following())
        draw_jump_to_latest(view, list);
    view.hits.pop_clip();
    view.scene.pop_clip();
    fields.cache.end_frame();
}

} // namespace chat
