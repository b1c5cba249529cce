/*
 * Measures and paints one message item. measure_item fills an ItemLayout with the height of each
 * part. Body heights are cached in fields.cache under the message id and a fingerprint of the
 * text, width and rich flag. Items measured with MayGuess may store a length-based guess; a later
 * Exact measurement replaces it and adds the change to the painter's refined total. draw_item
 * walks the same parts from top to bottom with the same gaps that item_height adds. It still
 * advances y past parts outside the visible range, so the parts below stay where the layout put
 * them.
 */
#include <app/message_item.h>

#include <app/mention_style.h>
#include <app/message_parts.h>
#include <app/message_text.h>
#include <attachment_view.h>

#include <vrel_ui/avatar.h>
#include <vrel_ui/theme.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

namespace chat {

using vrel_ui::Color;
using vrel_ui::Point;
using vrel_ui::Rect;
using vrel_ui::Weight;

namespace {

constexpr float header_size = 14.5f;
constexpr float time_size = 11.5f;

// This folds value into seed; the result depends on the order of combining, so swapping the
// arguments generally gives a different number.
std::uint64_t combine(std::uint64_t seed, std::uint64_t value) noexcept
{
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

std::vector<MentionRange> mention_ranges(Message const& m)
{
    // A message without mentions skips drawable_mentions; an empty result means its body is
    // measured and drawn as plain text.
    return m.mentions.empty() ? std::vector<MentionRange> {} : drawable_mentions(m.text, m.mentions);
}

vrel_ui::TextStyle body_style(float width, bool rich)
{
    // Rich bodies use the tighter line factor, so measure_body and draw_body shape with the same
    // style and agree on the height.
    return { body_size, Weight::Regular, width, rich ? rich_line_height_factor : 1.f };
}

// Lines of a 15 px text take about this many pixels per byte (Latin letters are near 7, CJK
// characters 15 for three bytes); the guess only has to be near.
constexpr float guessed_byte_width = 7;

// Each paragraph counts as ceil(bytes × 7 / column width) lines, with a minimum of one. For
// example, at width 350 a 120-byte paragraph gives ceil(840 / 350) = 3 lines, and "a\n\nb" gives 3
// lines, because its empty middle paragraph still counts as one.
float guess_body(ItemPainter& p, std::string_view text, bool rich)
{
    std::size_t lines = 0, run = 0;
    auto const end_paragraph = [&] {
        lines += std::max<std::size_t>(1, std::size_t(std::ceil(float(run) * guessed_byte_width / p.width)));
        run = 0;
    };
    for (char const c : text) {
        if (c == '\n')
            end_paragraph();
        else
            ++run;
    }
    // This closes the last paragraph, which no newline ends.
    end_paragraph();
    return float(lines) * p.metrics.body_line * (rich ? rich_line_height_factor : 1.f);
}

// The body's height, and whether it is only a guess.
ConversationCache::Height measure_body(ItemPainter& p, Message const& m, Measure measure)
{
    // An empty text has no body; it is reported as exact, so it is never queued for re-measuring.
    if (m.text.empty())
        return { 0, true };
    bool const rich = !mention_ranges(m).empty();
    // The width enters as its raw bits, so any change in text, length, width or rich flag gives a
    // new fingerprint and misses an older cache entry.
    std::uint64_t const fingerprint = combine(combine(std::hash<std::string_view> {}(m.text), m.text.size()),
        combine(std::bit_cast<std::uint32_t>(p.width), rich));
    auto const cached = p.fields.cache.body(m.id, fingerprint);
    // An exact entry serves every request, but a guess serves only another MayGuess request, so an
    // Exact request always reshapes a guessed body.
    if (cached && (cached->exact || measure == Measure::MayGuess))
        return *cached;
    if (measure == Measure::MayGuess) {
        ConversationCache::Height const guess { guess_body(p, m.text, rich), false };
        p.fields.cache.set_body(m.id, fingerprint, guess);
        return guess;
    }
    ConversationCache::Height const exact { p.view.text.shape(m.text, body_style(p.width, rich))->size().h,
        true };
    // A cached entry that reaches this point is a guess, because an exact one returned above; the
    // correction is added to refined.
    if (cached)
        p.refined += exact.height - cached->height;
    p.fields.cache.set_body(m.id, fingerprint, exact);
    return exact;
}

float measure_edit_body(ItemPainter& p)
{
    std::string const& text = p.fields.edit.text();
    float const measured
        = text.empty() ? 0 : p.view.text.measure_weighted(text, body_size, Weight::Regular, p.width).h;
    // The edit field keeps at least 19 px of height, even when it is empty.
    return std::max(measured, 19.f);
}

void draw_author_line(ItemPainter& p, Message const& m, float y)
{
    AuthorLook const look = author_look(p.state, p.view.theme, m.author);
    std::string const time = time_label(m.ts);
    float const time_width = p.view.text.measure(time, time_size).w;
    // The name is fitted to the width left after the time and an 8 px gap; it may come back empty,
    // and then only the time is drawn, starting at the column's left edge.
    std::string const name = p.view.text.fit(look.name, p.width - time_width - 8, header_size, Weight::Bold);
    float const name_width
        = name.empty() ? 0 : p.view.text.measure_weighted(name, header_size, Weight::Bold).w;
    if (!name.empty())
        p.view.text.draw_text_weighted(
            p.view.scene, name, { p.text_x, y }, header_size, Weight::Bold, look.colour);
    // The time sits on the name's line, its smaller text centred on it.
    float const time_y = y + (p.metrics.header_line - p.view.text.line_height(time_size)) / 2;
    float const time_x = p.text_x + name_width + (name_width > 0 ? 8 : 0);
    p.view.text.draw_fitted(p.view.scene, time, { time_x, time_y }, p.text_x + p.width - time_x, time_size,
        Weight::Regular, p.view.theme.text_muted);
}

void draw_body(ItemPainter& p, Message const& m, float y)
{
    std::vector<MentionRange> const ranges = mention_ranges(m);
    Point const origin { p.text_x, y };
    if (ranges.empty()) {
        p.view.scene.text(p.view.text.shape(m.text, body_style(p.width, false)), origin, p.view.theme.text);
        return;
    }
    Rgb8 const surface = to_rgb8(p.surface);
    std::vector<vrel_ui::RichSpan> spans;
    spans.reserve(ranges.size());
    for (MentionRange const& range : ranges) {
        std::string const& user = m.mentions[range.mention].user;
        Rgb8 const person = to_rgb8(p.state.colour(user));
        // Mentions of the local user get chip colours, while mentions of anyone else get plain
        // mention colours; both are chosen against the surface the item is drawn on.
        MentionColours const colours
            = p.state.is_local(user) ? chip_colours(person, surface) : plain_mention_colours(person, surface);
        vrel_ui::RichSpan span { range.start, range.end, from_rgb8(colours.text), std::nullopt,
            std::nullopt };
        if (colours.chip)
            span.chip = from_rgb8(colours.chip_fill);
        spans.push_back(span);
    }
    vrel_ui::RichTextLayout layout;
    layout.shape(p.view.text, m.text, spans, body_style(p.width, true));
    p.view.text.draw_rich(p.view.scene, layout, origin, p.view.theme.text);
}

void draw_edited_line(ItemPainter& p, Message const& m, float y, float height)
{
    constexpr float size = 11.5f;
    // If nothing of the label fits, neither the label nor its EditHistory region is added.
    std::string const label = p.view.text.fit("(edited) · view history", p.width, size);
    if (label.empty())
        return;
    float const width = p.view.text.measure(label, size).w;
    float const text_y = y + (height - p.view.text.line_height(size)) / 2;
    p.view.text.draw_text_weighted(
        p.view.scene, label, { p.text_x, text_y }, size, Weight::Regular, p.view.theme.text_muted);
    // The region is only as wide as the drawn label, but it spans the whole line height.
    p.view.hits.add({ p.text_x, y, width, height }, target::EditHistory { m.id });
}

void draw_message_attachment(ItemPainter& p, Attachment const& attachment, float y)
{
    AttachmentPainter painter { p.view.scene, p.view.text, p.view.theme, p.view.images, p.view.permissions,
        p.view.s };
    draw_attachment(painter, attachment, { p.text_x, y }, p.width);
}

} // namespace

// Each height is the larger of a line height and a floor; for example, a pill is 26 tall whenever
// the 12.5 line height is smaller than that.
ListMetrics measure_metrics(View& view)
{
    auto& text = view.text;
    ListMetrics m;
    m.header_line = text.line_height(header_size, Weight::Bold);
    m.body_line = text.line_height(body_size);
    m.pill = std::max(text.line_height(12.5f), 26.f);
    m.thread_pill = std::max(text.line_height(time_size) + 6, 22.f);
    m.edited_line = std::max(text.line_height(11.5f) + view.theme.spacing.line_gap, 18.f);
    m.replies_row = std::max(text.line_height(13), 38.f);
    m.edit_controls = 6 + edit_button_height;
    return m;
}

AuthorLook author_look(ChatState const& state, vrel_ui::Theme const& theme, std::string_view author)
{
    Person const* person = state.person(author);
    if (state.is_local(author)) {
        // The local user is labelled "You"; the colour comes from their person record if there is
        // one, else from their identity, and the avatar keeps the display name.
        std::int64_t const index = person ? person->color_idx : state.identity.identity.color_idx;
        return { "You", theme.palette_color(index), state.display_name(author) };
    }
    std::string name = state.display_name(author);
    // A person is known by a record or a presence name; any other id is just an id.
    if (!person && name == author)
        return { unknown_author_name(author), theme.text_secondary, {} };
    // Without a record, the colour index is derived from the author id itself.
    Color const colour = theme.palette_color(person ? person->color_idx : colour_index_of(author));
    return { name, colour, name };
}

ItemLayout measure_item(
    ItemPainter& p, Message const& m, bool first_of_group, ReplySummary const* replies, Measure measure)
{
    ItemLayout l;
    l.first_of_group = first_of_group;
    l.header = first_of_group ? p.metrics.header_line : 0;
    // A thread's root is edited where it lives, in the main list; only replies are edited here.
    l.editing = p.state.editing && *p.state.editing == m.id && (p.place == ItemPlace::List || m.parent);
    if (l.editing) {
        l.body = measure_edit_body(p);
        l.edit_controls = p.metrics.edit_controls;
    } else {
        // Only bodies that are not being edited go through the cache; guessed marks a length-based
        // height that still needs exact measuring.
        ConversationCache::Height const body = measure_body(p, m, measure);
        l.body = body.height;
        l.guessed = !body.exact;
    }
    if (m.attachment)
        l.attachment = attachment_height(*m.attachment, p.width, p.view.s);
    l.reactions = measure_reactions(p, m);
    // The thread panel leaves the edited line and the replies row at zero.
    if (p.place == ItemPlace::List) {
        l.edited_line = m.edited ? p.metrics.edited_line : 0;
        // The replies row's height includes the gap above it, which draw_item skips before drawing
        // the row.
        l.replies_row = replies && replies->count > 0 ? p.metrics.replies_row + replies_gap : 0;
    }
    return l;
}

void draw_group_avatar(ItemPainter& p, std::string_view author, float row_left, float group_top)
{
    AuthorLook const look = author_look(p.state, p.view.theme, author);
    Color const disc = look.avatar_name.empty() ? p.view.theme.text_muted : look.colour;
    // The avatar's top sits 8 px below the group top, the same 8 px offset at which draw_item
    // places the author line.
    Point const centre { row_left + 16 + avatar_radius, group_top + 8 + avatar_radius };
    if (!p.shows(centre.y - avatar_radius, 2 * avatar_radius))
        return;
    vrel_ui::Avatar::draw_at(p.view.draw, centre, 2 * avatar_radius, look.avatar_name, disc);
}

void draw_item(ItemPainter& p, Message const& m, ItemLayout const& l, Rect row, ReplySummary const* replies)
{
    p.view.hits.add(row, target::MessageMenu { m.id });
    // Only the main list highlights the revealed message, with a rounded fill inset 8 px on each
    // side.
    if (p.place == ItemPlace::List && p.state.reveal && *p.state.reveal == m.id)
        p.view.scene.fill_round_rect(
            { row.x + 8, row.y, row.w - 16, row.h }, 8, vrel_ui::Colors::lift(p.view.theme.accent, 0.45f));
    if (l.first_of_group && p.shows(row.y + 8, l.header))
        draw_author_line(p, m, row.y + 8);
    // Every step below must match item_height: +16 + edit_controls while editing, +2 after a body,
    // then each part's full height; otherwise parts drift out of their row.
    float y = row.y + body_offset(l);
    if (l.editing) {
        // Placed even when scrolled out of sight: the field keeps the keyboard wherever it is.
        draw_edit_block(p, l, y);
        y += l.body + 16 + l.edit_controls;
    } else if (l.body > 0) {
        if (p.shows(y, l.body))
            draw_body(p, m, y);
        y += l.body + 2;
    }
    if (l.edited_line > 0) {
        if (p.shows(y, l.edited_line))
            draw_edited_line(p, m, y, l.edited_line);
        y += l.edited_line;
    }
    if (m.attachment && l.attachment > 0) {
        if (p.shows(y, l.attachment))
            draw_message_attachment(p, *m.attachment, y);
        y += l.attachment;
    }
    if (l.reactions > 0) {
        if (p.shows(y, l.reactions))
            draw_reactions(p, m, y);
        y += l.reactions;
    }
    // The row is drawn replies_gap below y with the metric's height, because l.replies_row already
    // counts that gap.
    if (l.replies_row > 0 && replies && p.shows(y + replies_gap, p.metrics.replies_row))
        draw_replies_row(p, m, *replies, y + replies_gap);
}

} // namespace chat
