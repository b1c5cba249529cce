/*
 * Draws the people side panel: a header with a title, a close button and a member count, then one
 * row for each person with an avatar, a name and a second line. draw_people_panel clips both the
 * scene and the hits to the panel. It lays out the rows from 10 below the header's bottom and
 * stops before the first row that would cross the panel's bottom.
 */
#include <app/people_panel.h>

#include <app/sidebar_model.h>

#include <vrel_ui/avatar.h>
#include <vrel_ui/painters.h>

#include <algorithm>

namespace chat {

namespace {

using vrel_ui::Color;
using vrel_ui::Rect;
using vrel_ui::Weight;

constexpr float inset = 18;
constexpr float row_height = 46;

Color presence_colour(vrel_ui::Theme const& theme, PersonStatus status) noexcept
{
    switch (status) {
    case PersonStatus::Online:
        return theme.online;
    case PersonStatus::Idle:
        return theme.idle;
    case PersonStatus::Dnd:
        return theme.busy;
    case PersonStatus::Offline:
        return theme.offline;
    }
    // Reached only by a status value outside the four cases; such a value is shown as offline.
    return theme.offline;
}

// The member's second line: the call they are in, else their status.
std::string member_detail(ChatState const& state, Person const& person)
{
    // A member who is in a voice channel shows that channel in place of their status.
    if (Channel const* voice = voice_channel_of(state.snapshot, person.id))
        return "\U0001F50A In voice \u00B7 " + voice->name;
    return std::string(status_text(person.status));
}

void draw_member(View& view, ChatState const& state, Person const& person, Rect row)
{
    vrel_ui::Theme const& theme = view.theme;
    float const middle = row.y + row.h / 2;
    // The avatar is drawn from the name before any suffix is added. The local check comes first,
    // so a local agent reads "(you)".
    std::string name = state.display_name(person.id);
    vrel_ui::Avatar::draw_at(view.draw, { row.x + 16, middle }, 32, name,
        theme.palette_color(person.color_idx), presence_colour(theme, person.status));
    if (state.is_local(person.id))
        name += " (you)";
    else if (person.agent)
        name += " (agent)";
    float const x = row.x + 42;
    float const width = row.right() - x;
    float const name_line = view.text.line_height(14);
    float const detail_line = view.text.line_height(11.5f);
    // The name line and the detail line, with a gap of 2 between them, are centred together on the
    // row's middle.
    float const top = middle - (name_line + 2 + detail_line) / 2;
    view.text.draw_fitted(view.scene, name, { x, top }, width, 14, Weight::Regular, theme.text);
    view.text.draw_fitted(view.scene, member_detail(state, person), { x, top + name_line + 2 }, width, 11.5f,
        Weight::Regular, theme.text_muted);
}

// Title and close button; returns the bottom of the count line.
float draw_panel_header(View& view, ChatState const& state, Rect panel)
{
    vrel_ui::Theme const& theme = view.theme;
    std::span<Person const> const members = state.snapshot.people;
    // The close button is 28 square, 12 below the panel's top and inset from its right. The title
    // gets the width left of it, less 8, and is centred on the button's middle.
    Rect const close { panel.right() - inset - 28, panel.y + 12, 28, 28 };
    float const x = panel.x + inset;
    float const title_line = view.text.line_height(15, Weight::Semibold);
    view.text.draw_fitted(view.scene, people_title(members), { x, close.y + 14 - title_line / 2 },
        close.x - 8 - x, 15, Weight::Semibold, theme.text);
    // The cross is fitted to the button's width, shaped, and then centred on the button by its own
    // size.
    std::string const cross = view.text.fit("\u2715", close.w, 14);
    auto shaped = view.text.shape(cross, { .size = 14 });
    vrel_ui::Size const extent = shaped->size();
    view.scene.text(std::move(shaped), { close.center().x - extent.w / 2, close.center().y - extent.h / 2 },
        theme.text_muted);
    view.hits.add(close, target::ToggleRightFlap {});

    Workspace const* workspace = state.workspace(state.selection.workspace);
    float const count_y = close.bottom() + 6;
    // The count line sits 6 below the close button, and the header's returned bottom is this
    // line's bottom.
    view.text.draw_fitted(view.scene, people_count_text(members, workspace ? workspace->name : std::string()),
        { x, count_y }, panel.right() - inset - x, 11.5f, Weight::Regular, theme.text_muted);
    return count_y + view.text.line_height(11.5f);
}

} // namespace

void draw_people_panel(View& view, ChatState const& state, Rect panel)
{
    if (panel.empty())
        return;
    view.scene.push_clip(panel);
    view.hits.push_clip(panel);
    view.scene.fill_rect(panel, view.theme.surface);
    vrel_ui::painters::edge_on(
        view.scene, view.theme, panel, vrel_ui::painters::Edge::Left, view.theme.surface);
    float y = draw_panel_header(view, state, panel) + 10;
    for (Person const& person : state.snapshot.people) {
        // The panel does not scroll: a row that would not fit ends the list.
        if (y + row_height > panel.bottom())
            break;
        // Each row is inset by 18 on both sides and is 46 tall.
        draw_member(view, state, person, { panel.x + inset, y, panel.w - 2 * inset, row_height });
        y += row_height;
    }
    view.hits.pop_clip();
    view.scene.pop_clip();
}

} // namespace chat
