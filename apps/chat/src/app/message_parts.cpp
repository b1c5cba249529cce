/*
 * Measures and draws the parts of a message item below its text: the reaction pills, the edit
 * field with its buttons, and the replies row. measure_reactions and draw_reactions run the same
 * widths through flow_pills, so the pills are drawn in exactly the room that was measured. The
 * measured height is cached per message under a fingerprint of the width, the place and the
 * reactions. Each draw skips any rectangle the painter does not show. Hit targets for pills are
 * only added in the List place.
 */
#include <app/message_parts.h>

#include <app/message_text.h>

#include <vrel_ui/avatar.h>
#include <vrel_ui/theme.h>

#include <algorithm>
#include <bit>
#include <functional>

namespace chat {

using vrel_ui::Color;
using vrel_ui::Point;
using vrel_ui::Rect;
using vrel_ui::Weight;

namespace {

// Sizes of a pill for one place: `size` is the label's font size, and `height` and `radius`
// describe its box.
struct PillStyle {
    float size {};
    float padding {}; // on each side of the label
    float height {};
    float radius {};
    std::string_view between; // between the emoji and the count
};

// In the list, a pill has a larger font and padding, a radius of half its height so it is fully
// round, and two spaces before the count. Elsewhere it has a fixed radius of 11 and one space.
PillStyle pill_style(ItemPainter const& p)
{
    if (p.place == ItemPlace::List)
        return { 12.5f, 10, p.metrics.pill, p.metrics.pill / 2, "  " };
    return { 11.5f, 8, p.metrics.thread_pill, 11, " " };
}

// For example, an emoji with three users gives the emoji, then the separator, then "3".
std::string pill_label(ReactionGroup const& group, PillStyle const& style)
{
    return group.emoji + std::string(style.between) + std::to_string(group.users.size());
}

// The pills' widths, each at most the column's, with the add-reaction pill last in the list.
std::vector<float> pill_widths(ItemPainter& p, Message const& m, PillStyle const& style)
{
    std::vector<float> widths;
    widths.reserve(m.reactions.size() + 1);
    for (ReactionGroup const& group : m.reactions) {
        float const w = p.view.text.measure(pill_label(group, style), style.size).w + 2 * style.padding;
        // The width is clamped so that a single long label still fits on a row; draw_fitted later
        // cuts the label down to the clamped width.
        widths.push_back(std::min(w, p.width));
    }
    // The add-reaction pill is only appended in the list, and draw_reactions relies on it being
    // the last place.
    if (p.place == ItemPlace::List)
        widths.push_back(add_reaction_width);
    return widths;
}

// Mixes `value` into `seed`; the result depends on the order of the calls, so reordering the
// groups changes the fingerprint.
std::uint64_t combine(std::uint64_t seed, std::uint64_t value) noexcept
{
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

std::uint64_t reactions_fingerprint(ItemPainter const& p, Message const& m)
{
    // The seed is the bits of the width plus the place, so a resize or a different place misses
    // the cache. Only the emoji and the user counts follow, because who reacted changes a pill's
    // colour but not its size.
    std::uint64_t h = combine(std::bit_cast<std::uint32_t>(p.width), std::uint64_t(p.place));
    for (ReactionGroup const& group : m.reactions)
        h = combine(combine(h, std::hash<std::string_view> {}(group.emoji)), group.users.size());
    return h;
}

bool own_reaction(ChatState const& state, ReactionGroup const& group)
{
    return std::any_of(group.users.begin(), group.users.end(),
        [&](std::string const& user) { return state.is_local(user); });
}

// A pill's fill and outline; its label takes whichever text colour reads on the fill.
void draw_pill_box(ItemPainter& p, Rect rect, float radius, bool own)
{
    auto const& theme = p.view.theme;
    if (own) {
        p.view.scene.fill_round_rect(rect, radius, theme.selected);
        p.view.scene.stroke_round_rect(rect, radius, 1, theme.accent);
    } else {
        p.view.scene.fill_round_rect(rect, radius, vrel_ui::Colors::lift(theme.accent, 0.35f));
    }
}

// These fills must match draw_pill_box's, so the text colour reads on the fill actually drawn.
Color pill_text_colour(ItemPainter const& p, bool own)
{
    auto const& theme = p.view.theme;
    return theme.on_surface(own ? theme.selected : vrel_ui::Colors::lift(theme.accent, 0.35f));
}

void draw_button(ItemPainter& p, Rect rect, std::string_view label, bool primary)
{
    auto const& theme = p.view.theme;
    constexpr float size = 12.5f;
    Weight const weight = primary ? Weight::Bold : Weight::Regular;
    p.view.scene.fill_round_rect(rect, 7, primary ? theme.accent : theme.subtle_surface);
    if (!primary)
        p.view.scene.stroke_round_rect(rect, 7, 1, theme.hairline);
    float const w = p.view.text.measure_weighted(label, size, weight).w;
    Point const at { rect.x + (rect.w - w) / 2,
        rect.y + (rect.h - p.view.text.line_height(size, weight)) / 2 };
    p.view.text.draw_text_weighted(
        p.view.scene, label, at, size, weight, primary ? theme.on_accent : theme.text);
}

} // namespace

// Returns the stored height when the fingerprint matches. Otherwise it flows the pills at the
// painter's width, turns the rows into a height and stores it.
float measure_reactions(ItemPainter& p, Message const& m)
{
    if (m.reactions.empty())
        return 0;
    std::uint64_t const fingerprint = reactions_fingerprint(p, m);
    if (auto const cached = p.fields.cache.reactions(m.id, fingerprint))
        return *cached;
    PillStyle const style = pill_style(p);
    std::vector<vrel_ui::Point> const places = flow_pills(pill_widths(p, m, style), p.width, style.height);
    float const height = reactions_height(pill_rows(places), style.height);
    p.fields.cache.set_reactions(m.id, fingerprint, height);
    return height;
}

void draw_reactions(ItemPainter& p, Message const& m, float top)
{
    PillStyle const style = pill_style(p);
    std::vector<float> const widths = pill_widths(p, m, style);
    std::vector<Point> const places = flow_pills(widths, p.width, style.height);
    float const y0 = top + reaction_gap;
    // Centres the label's line within the pill's height.
    float const label_dy = (style.height - p.view.text.line_height(style.size)) / 2;
    for (std::size_t i = 0; i < m.reactions.size(); ++i) {
        ReactionGroup const& group = m.reactions[i];
        Rect const rect { p.text_x + places[i].x, y0 + places[i].y, widths[i], style.height };
        // A pill outside the shown range is skipped, but the loop goes on, because later pills may
        // sit on rows that do show.
        if (!p.shows(rect.y, rect.h))
            continue;
        // Own reactions are only highlighted in the list; the other place always uses the plain
        // fill.
        bool const own = p.place == ItemPlace::List && own_reaction(p.state, group);
        draw_pill_box(p, rect, style.radius, own);
        p.view.text.draw_fitted(p.view.scene, pill_label(group, style),
            { rect.x + style.padding, rect.y + label_dy }, rect.w - 2 * style.padding, style.size,
            Weight::Regular, pill_text_colour(p, own));
        if (p.place == ItemPlace::List)
            p.view.hits.add(rect, target::Reaction { m.id, group.emoji });
    }
    if (p.place != ItemPlace::List)
        return;
    // The last place belongs to the add pill that pill_widths appended, so `places` has one more
    // entry than there are reactions.
    Point const place = places.back();
    Rect const add { p.text_x + place.x, y0 + place.y, add_reaction_width, style.height };
    if (!p.shows(add.y, add.h))
        return;
    draw_pill_box(p, add, style.radius, false);
    constexpr float glyph_size = 14;
    float const glyph_w = p.view.text.measure("☺", glyph_size).w;
    p.view.text.draw_text_weighted(p.view.scene, "☺",
        { add.x + (add.w - glyph_w) / 2, add.y + (add.h - p.view.text.line_height(glyph_size)) / 2 },
        glyph_size, Weight::Regular, pill_text_colour(p, false));
    p.view.hits.add(add, target::AddReaction { m.id });
}

void draw_edit_block(ItemPainter& p, ItemLayout const& l, float top)
{
    auto const& theme = p.view.theme;
    // The field is the body's text height plus 16 for its padding.
    Rect const field { p.text_x, top, p.width, l.body + 16 };
    p.fields.edit.set_placeholder("Edit message…");
    // The layout is applied before the visibility check, so the field is placed even when the
    // block is off-screen.
    p.fields.edit.apply_layout_external(field);
    float const row_y = field.bottom() + 6;
    // The visibility check covers the field and the button row together.
    if (!p.shows(field.y, row_y + edit_button_height - field.y))
        return;
    p.view.scene.fill_round_rect(field, 10, theme.surface);
    p.view.scene.stroke_round_rect(field, 10, 1.6f, theme.accent);
    p.fields.edit.draw(p.view.draw);
    p.view.hits.add(field, target::FocusEdit {});

    auto const button_width = [&](std::string_view label, Weight weight) {
        return p.view.text.measure_weighted(label, 12.5f, weight).w + 24;
    };
    float const save_w = button_width("Save", Weight::Bold);
    float const cancel_w = button_width("Cancel", Weight::Regular);
    // Save is aligned to the field's right edge and Cancel sits 8 to its left. The hint gets the
    // room left of Cancel, less 12.
    Rect const save { field.right() - save_w, row_y, save_w, edit_button_height };
    Rect const cancel { save.x - 8 - cancel_w, row_y, cancel_w, edit_button_height };
    constexpr float hint_size = 11;
    float const hint_y = row_y + (edit_button_height - p.view.text.line_height(hint_size)) / 2;
    p.view.text.draw_fitted(p.view.scene, "Enter to save · Esc to cancel", { p.text_x, hint_y },
        cancel.x - 12 - p.text_x, hint_size, Weight::Regular, theme.text_muted);
    draw_button(p, cancel, "Cancel", false);
    draw_button(p, save, "Save", true);
    p.view.hits.add(save, target::EditSave {});
    p.view.hits.add(cancel, target::EditCancel {});
}

void draw_replies_row(ItemPainter& p, Message const& m, ReplySummary const& replies, float top)
{
    auto const& theme = p.view.theme;
    float const height = p.metrics.replies_row;
    // The row's width is capped at 440, or at the column's width if that is narrower.
    Rect const row { p.text_x, top, std::min(p.width, 440.f), height };
    // The row counts as open while the selected thread is this message; it is then drawn selected
    // and outlined.
    bool const open = p.state.selection.thread && *p.state.selection.thread == m.id;
    Color const fill = open ? theme.selected : vrel_ui::Colors::lift(theme.accent, 0.35f);
    p.view.scene.fill_round_rect(row, 10, fill);
    if (open)
        p.view.scene.stroke_round_rect(row, 10, 1, theme.accent);

    float const middle = row.y + row.h / 2;
    // The first avatar's centre is 8 in plus a 13 radius. Each next avatar is 17 further right, so
    // the 22-wide avatars overlap, and a 13-radius disc of the fill behind each one cuts a ring
    // out of the avatar before it.
    float x = row.x + 8 + 13;
    for (std::string_view const replier : replies.repliers) {
        AuthorLook const look = author_look(p.state, theme, replier);
        p.view.scene.fill_disc({ x, middle }, 13, fill);
        vrel_ui::Avatar::draw_at(p.view.draw, { x, middle }, 22, look.avatar_name,
            look.avatar_name.empty() ? theme.text_muted : look.colour);
        x += 17;
    }
    // The count starts 8 past the last avatar's edge: its centre is x - 17, plus 13. For example,
    // one replier's centre sits at row.x + 21, so the count starts at row.x + 42.
    float const count_x = replies.repliers.empty() ? row.x + 12 : x - 17 + 13 + 8;

    constexpr float last_size = 11;
    std::string const last = "last reply " + time_label(replies.newest);
    float const last_w = p.view.text.measure(last, last_size).w;
    // The last-reply time is aligned 14 from the right edge, but never starts left of the count;
    // the count gets the room between them, less 8.
    float const last_x = std::max(row.right() - 14 - last_w, count_x);
    Color const text = theme.on_surface(fill);
    std::string const count = replies_label(replies.count);
    float const count_room = last_x - 8 - count_x;
    p.view.text.draw_fitted(p.view.scene, count, { count_x, middle - p.view.text.line_height(13) / 2 },
        count_room, 13, Weight::Regular, text);
    p.view.text.draw_fitted(p.view.scene, last, { last_x, middle - p.view.text.line_height(last_size) / 2 },
        row.right() - 14 - last_x, last_size, Weight::Regular, theme.text_muted);
    p.view.hits.add(row, target::OpenThread { m.id });
}

} // namespace chat
