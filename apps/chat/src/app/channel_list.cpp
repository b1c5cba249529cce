// The list beside the rail in workspace mode: the workspace's header, the add-category chip and
// its channels under their categories, voice channels with the people in their call.
#include <app/sidebar_model.h>
#include <app/sidebar_parts.h>
#include <i18n.h>

#include <vrel_ui/avatar.h>
#include <vrel_ui/painters.h>

#include <algorithm>

namespace chat::sidebar {

namespace {

using vrel_ui::Color;
using vrel_ui::Rect;
using vrel_ui::Weight;

// The presence chip at (x, y), at most `room` wide; returns its bottom.
float draw_presence_chip(View& view, ChatState const& state, float x, float y, float room)
{
    // The chip is the text's width plus 24 (16 at the left for the dot and its gap, 8 at the
    // right), capped at `room`. Example: text 50 wide gives w 74; with room 60 the chip is 60 and
    // the text is fitted into 36.
    constexpr float size = 10.5f;
    std::string const text = presence_chip_text(state.snapshot.people);
    float const line = view.text.line_height(size);
    float const h = line + 4;
    float const w = std::min(room, view.text.measure_weighted(text, size, Weight::Regular).w + 24);
    Rect const chip { x, y, w, h };
    Color const fill = vrel_ui::Colors::lift(view.theme.accent, 0.72f);
    view.scene.fill_round_rect(chip, 9, fill);
    // The presence dot is centred 9 px into the chip, in the online colour.
    view.scene.fill_disc({ x + 9, y + h / 2 }, 3, view.theme.online);
    draw_fitted_middle(
        view, text, x + 16, y + h / 2, w - 24, size, Weight::Regular, ink_on(fill, view.theme.text));
    return chip.bottom();
}

// Name, channel count and presence chip, closed by a hairline; returns the hairline's y.
float draw_header(View& view, ChatState const& state, Workspace const* workspace, std::size_t channels,
    Column const& column)
{
    vrel_ui::Theme const& theme = view.theme;
    float const x = column.list_left + header_inset;
    float const width = column.list_right - header_inset - x;
    // With no workspace the name is empty, but the count, chip and rule are still drawn, so the
    // header keeps its shape.
    view.text.draw_fitted(view.scene, workspace ? std::string_view(workspace->name) : std::string_view(),
        { x, column.top + 13 }, width, 17, Weight::Bold, theme.text);
    float const count_line = view.text.line_height(10.5f);
    std::string const count = channel_count_text(channels);
    // Capped at the column width, so the chip's position beside the count never starts outside the
    // column.
    float const count_w = std::min(width, view.text.measure_weighted(count, 10.5f, Weight::Regular).w);
    view.text.draw_fitted(
        view.scene, count, { x, column.top + 36 }, width, 10.5f, Weight::Regular, theme.text_muted);
    float bottom = column.top + 36 + count_line;
    if (state.has_others()) {
        float const beside = x + count_w + 8;
        float const chip_h = count_line + 4;
        // The chip goes beside the count, centred on its line, only if at least 72 px remain;
        // otherwise it goes 6 px under the count at full width. Example: 60 px left beside the
        // count puts the chip below.
        if (column.list_right - header_inset - beside >= 72)
            bottom = std::max(bottom,
                draw_presence_chip(view, state, beside, column.top + 36 + count_line / 2 - chip_h / 2,
                    column.list_right - header_inset - beside));
        else
            bottom = draw_presence_chip(view, state, x, bottom + 6, width);
    }
    // The rule sits no higher than 58 below the top, so a short header keeps one height, and at
    // least 8 below a chip that was pushed down.
    float const rule = std::max(column.top + 58, bottom + 8);
    vrel_ui::painters::separator(
        view.scene, theme, { column.list_left + 12, rule }, column.list_right - column.list_left - 24);
    return rule;
}

// The "＋ Category" chip at `y`; returns its bottom.
float draw_add_category(View& view, Workspace const& workspace, Column const& column, float y)
{
    constexpr float size = 11;
    std::string const label = t("chat-sidebar-add-category");
    float const x = column.list_left + header_inset;
    float const room = column.list_right - header_inset - x;
    float const h = view.text.line_height(size) + 10;
    // The chip is at least 106 wide, but the outer min lets a narrow column clip it. Example: a
    // label 60 wide gives 80, raised to 106.
    float const w
        = std::min(room, std::max(view.text.measure_weighted(label, size, Weight::Regular).w + 20, 106.f));
    Rect const chip { x, y, w, h };
    Color const fill = vrel_ui::Colors::lift(view.theme.accent, 0.35f);
    view.scene.fill_round_rect(chip, 7, fill);
    draw_centred(view, label, vrel_ui::inset(chip, 4), size, Weight::Regular, view.theme.on_surface(fill));
    view.hits.add(chip, target::AddCategory { workspace.id });
    return chip.bottom();
}

// Row heights for the three kinds of row in the list.
struct RowMetrics {
    float heading {};
    float channel {};
    float participant {};
};

RowMetrics row_metrics(View& view)
{
    float const p = view.theme.spacing.row_padding;
    return { std::max(view.text.line_height(10.5f, Weight::Bold) + 2 * p, 28.f),
        std::max(view.text.line_height(14, Weight::Bold) + 2 * p, 32.f),
        std::max(view.text.line_height(12) + p, 24.f) };
}

// Both kind and id must match, so a category and a channel with the same id are not confused.
bool renaming(ChatState const& state, RenameTarget::Kind kind, std::string_view id)
{
    return state.rename && state.rename->kind == kind && state.rename->id == id;
}

void draw_heading(
    View& view, ChatState const& state, Category const& category, Rect row, vrel_ui::TextInput& rename_field)
{
    vrel_ui::Theme const& theme = view.theme;
    float const middle = row.y + row.h / 2;
    // A 26 px square at the row's right end, centred vertically, holds the add-channel button.
    Rect const plus { row.right() - 26, middle - 13, 26, 26 };
    view.hits.add(row, target::CategoryToggle { category.id });
    draw_fitted_middle(view, "\u25BE", row.x + 6, middle, 12, 10, Weight::Regular, theme.text_muted);
    float const name_x = row.x + 20;
    // The name ends 6 px before the plus button.
    float const name_w = plus.x - 6 - name_x;
    if (renaming(state, RenameTarget::Kind::Category, category.id)) {
        // The rename field is the text height plus 8, never more than 4 px short of the row.
        float const h = std::min(row.h - 4, view.text.line_height(14) + 8);
        draw_rename_field(view, rename_field, { name_x, middle - h / 2, name_w, h });
    } else {
        draw_fitted_middle(
            view, upper_cased(category.name), name_x, middle, name_w, 10.5f, Weight::Bold, theme.text_muted);
    }
    draw_centred(view, "+", plus, 16, Weight::Regular, theme.text_muted);
    view.hits.add(plus, target::AddChannel { category.workspace, category.id });
}

// The red backdrop a row dragged left slides over; returns how far the row's content moves.
float draw_drag_backdrop(
    View& view, ChatState const& state, Channel const& channel, Rect row, Column const& column)
{
    // Only the text channel being dragged gets a backdrop; voice rows never slide.
    if (!state.drag || state.drag->channel != channel.id || channel.kind != ChannelKind::Text)
        return 0;
    float const d = row_drag_offset(state.drag->start.x, state.drag->current.x);
    if (!row_drag_shows_backdrop(d))
        return 0;
    Color const red = view.theme.error;
    // The row is filled in the error colour at 90% of its alpha; the trash glyph stays at a fixed
    // place near the column's right edge.
    view.scene.fill_round_rect(row, 8, red.with_alpha(red.a * 0.9f));
    draw_fitted_middle(view, "\U0001F5D1", column.list_right - 30, row.y + row.h / 2, 22, 14, Weight::Regular,
        vrel_ui::colors::white);
    // The caller moves the row's content left by this amount.
    return d;
}

void draw_channel_row(View& view, ChatState const& state, Channel const& channel, Rect row,
    Column const& column, vrel_ui::TextInput& rename_field)
{
    vrel_ui::Theme const& theme = view.theme;
    bool const voice = channel.kind == ChannelKind::Voice;
    float const shift = draw_drag_backdrop(view, state, channel, row, column);
    // Everything drawn below uses the shifted rect, so the row slides over the backdrop.
    Rect const shifted = vrel_ui::offset(row, -shift, 0);
    float const middle = row.y + row.h / 2;
    // Voice channels are never shown as selected.
    bool const selected = !voice && state.selection.channel == channel.id;
    Color const fill = selected ? vrel_ui::Colors::lift(theme.accent, 0.72f) : theme.list;
    if (selected) {
        view.scene.fill_round_rect(shifted, 8, fill);
        // A 4 px accent bar at the list's left edge marks the selection and moves with the drag.
        view.scene.fill_round_rect({ column.list_left - shift, middle - 10, 4, 20 }, 2, theme.accent);
    } else if (shift > 0) {
        // An unselected row being dragged gets the list colour as fill, so the backdrop shows only
        // in the gap it opens.
        view.scene.fill_round_rect(shifted, 8, fill);
    }
    bool const unread = channel.unread > 0;
    Color const colour = selected ? ink_on(fill, theme.text) : unread ? theme.text : theme.text_muted;
    draw_fitted_middle(
        view, voice ? "\U0001F50A" : "#", shifted.x + 10, middle, 20, 14, Weight::Regular, colour);

    float right_item = shifted.right() - 8;
    // A channel whose call the user has joined shows an accent dot in place of the unread badge.
    if (state.call.joined && state.call.channel == channel.id) {
        view.scene.fill_disc({ shifted.right() - 16, middle }, 4, theme.accent);
        right_item = shifted.right() - 20;
    } else if (unread) {
        // The badge is drawn right-aligned at this x; its return value becomes the limit for the
        // name.
        right_item = draw_unread_badge(view, channel.unread, shifted.right() - 8, middle);
    }
    float const name_x = shifted.x + 32;
    // The badge of a huge count must not run over the name.
    float const name_w = std::min(row.w - 80, right_item - 6 - name_x);
    if (renaming(state, RenameTarget::Kind::Channel, channel.id)) {
        // The field's height grows toward the text height plus 8, but stays between row.h - 12 and
        // row.h - 6.
        float const h = std::min(row.h - 6, std::max(row.h - 12, view.text.line_height(14) + 8));
        draw_rename_field(view, rename_field, { name_x, row.y + 6, row.w - 80, h });
        // While renaming, the row adds no hit target, so clicks reach the field.
        return;
    }
    draw_fitted_middle(
        view, channel.name, name_x, middle, name_w, 14, unread ? Weight::Bold : Weight::Regular, colour);
    if (voice)
        view.hits.add(shifted, target::VoiceChannel { channel.id });
    else
        view.hits.add(shifted, target::Channel { channel.id });
}

void draw_participant(View& view, ChatState const& state, ParticipantLine const& line, Rect row)
{
    vrel_ui::Theme const& theme = view.theme;
    // Both pointers in the line are read unchecked, so a participant line must carry a participant
    // and a person.
    CallParticipant const& participant = *line.participant;
    float const middle = row.y + row.h / 2;
    // Someone muted never counts as speaking, so a muted person shows no ring or bright name.
    bool const speaking = participant.talking && !participant.muted;
    std::string const name = state.display_name(participant.user);
    vrel_ui::Avatar::draw_at(
        view.draw, { row.x + 39, middle }, 18, name, theme.palette_color(line.person->color_idx));
    if (speaking)
        view.scene.stroke_ring({ row.x + 39, middle }, 11.5f, 2, theme.accent);
    draw_fitted_middle(view, name, row.x + 54, middle, row.w - 88, 12, Weight::Regular,
        speaking ? theme.text : theme.text_muted);
    std::string_view const glyph = participant_glyph(participant);
    // Some states have no glyph; when muted the glyph is drawn in the error colour.
    if (!glyph.empty())
        draw_fitted_middle(view, glyph, row.right() - 18, middle, 16, 11, Weight::Regular,
            participant.muted ? theme.error : theme.text_muted);
}

// The rows from `top` down, until they pass the area's bottom.
void draw_rows(View& view, ChatState const& state, Workspace const& workspace, Rect area, float top,
    vrel_ui::TextInput& rename_field, Column const& column)
{
    RowMetrics const metrics = row_metrics(view);
    float y = top;
    for (ListRow const& row : channel_list_rows(state.snapshot, workspace.id)) {
        // Rows stop once one would start at or below the area's bottom; the last row may run past
        // it and is cut by the clip.
        if (y >= area.bottom())
            break;
        // Only x and width matter here: each case sets its own height, and every row is followed
        // by a 2 px gap.
        Rect const box { column.list_left + 8, y, area.w - 16, 0 };
        switch (row.kind) {
        case ListRow::Kind::Heading:
            draw_heading(view, state, *row.category, { box.x, y, box.w, metrics.heading }, rename_field);
            y += metrics.heading + 2;
            break;
        case ListRow::Kind::Channel:
            draw_channel_row(
                view, state, *row.channel, { box.x, y, box.w, metrics.channel }, column, rename_field);
            y += metrics.channel + 2;
            break;
        case ListRow::Kind::Participant:
            draw_participant(view, state, row.participant, { box.x, y, box.w, metrics.participant });
            y += metrics.participant + 2;
            break;
        }
    }
}

} // namespace

void draw_channel_list(
    View& view, ChatState const& state, Column const& column, vrel_ui::TextInput& rename_field)
{
    // The workspace may be missing; the header still draws, and nothing below it does.
    Workspace const* workspace = state.workspace(state.selection.workspace);
    std::vector<ChannelSection> const sections
        = workspace ? channel_sections(state.snapshot, workspace->id) : std::vector<ChannelSection> {};
    float const rule = draw_header(view, state, workspace, listed_channel_count(sections), column);
    if (!workspace)
        return;
    Rect const area = Rect::from_edges(column.list_left, rule + 1, column.list_right, column.list_bottom);
    // A column too short for anything below the rule draws no rows.
    if (area.empty())
        return;
    // Scene and hits are clipped together, so rows cut off at the bottom cannot be clicked either;
    // they are popped in reverse order.
    view.scene.push_clip(area);
    view.hits.push_clip(area);
    // The add-category chip sits 10 px under the rule, and the rows start 10 px under the chip.
    float const chip_bottom = draw_add_category(view, *workspace, column, rule + 10);
    draw_rows(view, state, *workspace, area, chip_bottom + 10, rename_field, column);
    view.hits.pop_clip();
    view.scene.pop_clip();
}

} // namespace chat::sidebar
