// The sidebar's frame: the workspace rail, the list beside it (drawn by channel_list.cpp or
// inbox_list.cpp) and the identity bar under the list; and the scrim of narrow windows.
#include <app/sidebar.h>

#include <app/sidebar_model.h>
#include <app/sidebar_parts.h>
#include <i18n.h>

#include <vrel_ui/avatar.h>
#include <vrel_ui/painters.h>

#include <algorithm>

namespace chat {

namespace sidebar {

using vrel_ui::Color;
using vrel_ui::Point;
using vrel_ui::Rect;
using vrel_ui::Weight;

Color ink_on(Color fill, Color preferred) noexcept
{
    constexpr double readable = 4.5; // WCAG's ratio for body text
    // The comparison is >=, so a pair at exactly 4.5 keeps `preferred`. When black and white tie,
    // black wins.
    if (vrel_ui::Colors::contrast_ratio(preferred, fill) >= readable)
        return preferred;
    return vrel_ui::Colors::contrast_ratio(vrel_ui::colors::black, fill)
            >= vrel_ui::Colors::contrast_ratio(vrel_ui::colors::white, fill)
        ? vrel_ui::colors::black
        : vrel_ui::colors::white;
}

float draw_fitted_middle(View& view, std::string_view text, float x, float middle, float width, float size,
    Weight weight, Color color)
{
    std::string const fitted = view.text.fit(text, width, size, weight);
    // An empty fit (empty text, or a width too small for any of it) draws nothing and reports
    // width 0.
    if (fitted.empty())
        return 0;
    auto shaped = view.text.shape(fitted, { .size = size, .weight = weight });
    vrel_ui::Size const extent = shaped->size();
    // The line's own height centres it on `middle`. The returned width is that of the fitted text,
    // which can be less than `width`.
    view.scene.text(std::move(shaped), { x, middle - extent.h / 2 }, color);
    return extent.w;
}

void draw_centred(View& view, std::string_view text, Rect box, float size, Weight weight, Color color)
{
    std::string const fitted = view.text.fit(text, box.w, size, weight);
    // Nothing is drawn when the fit leaves no text.
    if (fitted.empty())
        return;
    auto shaped = view.text.shape(fitted, { .size = size, .weight = weight });
    vrel_ui::Size const extent = shaped->size();
    Point const centre = box.center();
    view.scene.text(std::move(shaped), { centre.x - extent.w / 2, centre.y - extent.h / 2 }, color);
}

float draw_unread_badge(View& view, std::uint64_t unread, float right, float middle)
{
    constexpr float size = 11;
    constexpr float inside = 7;
    // Unlike the inbox's badge, this text is never capped.
    std::string const text = unread_badge_text(unread);
    float const line = view.text.line_height(size, Weight::Semibold);
    // The pill is the line height plus the theme's row padding, but never under 18 high. A radius
    // of h/2 makes its ends fully round.
    float const h = std::max(line + view.theme.spacing.row_padding, 18.f);
    auto shaped = view.text.shape(text, { .size = size, .weight = Weight::Semibold });
    vrel_ui::Size const extent = shaped->size();
    // The pill's width is the text plus 7 on each side. For a 14-wide text it is 28 wide, and x =
    // right - 28.
    Rect const pill { right - extent.w - 2 * inside, middle - h / 2, extent.w + 2 * inside, h };
    view.scene.fill_round_rect(pill, h / 2, view.theme.alert);
    view.scene.text(std::move(shaped), { pill.x + inside, middle - extent.h / 2 },
        view.theme.on_surface(view.theme.alert));
    return pill.x;
}

void draw_rename_field(View& view, vrel_ui::TextInput& field, Rect box)
{
    constexpr float padding = 4;
    vrel_ui::TextStyle const style { .size = 14 };
    // Style and padding are set only when they differ, so an unchanged field is not reconfigured
    // every frame.
    if (field.style() != style)
        field.set_style(style);
    if (field.padding() != padding)
        field.set_padding(padding);
    view.scene.fill_round_rect(box, 5, view.theme.surface);
    // Insetting by half a unit with radius 4.5 keeps the 1-wide stroke inside the box and follows
    // the fill's radius-5 corners.
    view.scene.stroke_round_rect(vrel_ui::inset(box, 0.5f), 4.5f, 1, view.theme.accent);
    field.apply_layout_external(box);
    field.draw(view.draw);
    // The focus region is added after the field draws, so a press in the box targets the rename.
    view.hits.add(box, target::FocusRename {});
}

namespace {

// The rail's button for the inbox, with its unread badge.
void draw_inbox_button(View& view, ChatState const& state, Column const& column)
{
    vrel_ui::Theme const& theme = view.theme;
    // A 48 by 48 button, 10 in from the rail's left edge and 16 below its top.
    Rect const button = Rect::from_edges(column.x + 10, column.top + 16, column.x + 58, column.top + 64);
    bool const inbox = state.selection.inbox;
    if (inbox)
        view.scene.fill_round_rect(button, 16, theme.selected);
    else
        vrel_ui::painters::card(view.scene, theme, button, 24);
    Point const centre = button.center();
    // The envelope glyph is placed by a fixed offset from the centre for its 20-point size, not by
    // measuring it.
    view.text.draw_text_weighted(view.scene, "\u2709", { centre.x - 10, centre.y - 12 }, 20, Weight::Regular,
        inbox ? ink_on(theme.selected, vrel_ui::colors::white) : theme.text_muted);
    view.hits.add(button, target::Inbox {});

    std::uint64_t const unread = total_unread(state.snapshot);
    if (unread == 0)
        return;
    // A 21 by 21 circle (radius 10.5) straddling the button's top-right corner, from 16 inside it
    // to 5 outside. A "99+" text is fitted to that width at 9 points.
    Rect const pill = Rect::from_edges(button.right() - 16, button.y - 4, button.right() + 5, button.y + 17);
    view.scene.fill_round_rect(pill, 10.5f, theme.error);
    draw_centred(view, inbox_badge_text(unread), pill, 9, Weight::Semibold, vrel_ui::colors::white);
}

// The one workspace button: the workspace shown outside the inbox, the one to return to inside it.
void draw_workspace_button(View& view, ChatState const& state, Column const& column)
{
    vrel_ui::Theme const& theme = view.theme;
    Selection const& selection = state.selection;
    // Inside the inbox, the button shows the workspace to return to. An empty return id falls back
    // to the selected workspace.
    std::string const& id = selection.inbox && !selection.return_workspace.empty()
        ? selection.return_workspace
        : selection.workspace;
    Workspace const* workspace = state.workspace(id);
    Rect const button = Rect::from_edges(column.x + 10, column.top + 82, column.x + 58, column.top + 130);
    // A workspace id with no record gives a plain card without a glyph, but the button still gets
    // its hit region.
    bool const current = !selection.inbox && workspace;
    if (current) {
        // The 4-wide accent bar at the column's left edge marks the current workspace. It stops 8
        // short of the button's top and bottom.
        view.scene.fill_round_rect(
            Rect::from_edges(column.x + 3, button.y + 8, column.x + 7, button.bottom() - 8), 2, theme.accent);
        view.scene.fill_round_rect(button, 16, theme.palette_color(workspace->color_idx));
    } else {
        vrel_ui::painters::card(view.scene, theme, button, 24);
    }
    if (workspace) {
        draw_centred(view, workspace->glyph, vrel_ui::inset(button, 4), 17, Weight::Bold,
            current ? vrel_ui::colors::white : theme.text_muted);
    }
    view.hits.add(button, target::CurrentContext {});
}

void draw_rail(View& view, ChatState const& state, Column const& column)
{
    view.scene.fill_rect(
        Rect::from_edges(column.x, column.top, column.x + rail_width, column.bottom), view.theme.rail);
    draw_inbox_button(view, state, column);
    // The separator at 75 sits between the inbox button (ending at 64) and the workspace button
    // (starting at 82).
    vrel_ui::painters::separator(view.scene, view.theme, { column.x + 18, column.top + 75 }, 32);
    draw_workspace_button(view, state, column);
}

// The call toggles of the identity bar, deafen then mute, ending at `right`; returns their left edge.
float draw_call_toggles(View& view, ChatState const& state, float right, float middle)
{
    struct Toggle {
        std::string_view glyph;
        bool active;
        HitTarget target;
        // Filled in by the first pass, then read by the second.
        float width {};
    };
    LocalCall const& call = state.call;
    Toggle toggles[] {
        { call.deafened ? "\U0001F515" : "\U0001F3A7", call.deafened, target::CallDeafen {} },
        { call.muted ? "\U0001F507" : "\U0001F3A4", call.muted, target::CallMute {} },
    };
    constexpr float gap = 4;
    // The first pass walks left from `right` plus one gap, taking away each width and its gap, so
    // the last toggle ends exactly at `right`. With two 32-wide toggles: left = right + 4 - 36 -
    // 36 = right - 68. The boxes then span right-68 to right-36 and right-32 to right.
    float left = right + gap;
    for (Toggle& toggle : toggles) {
        // Each toggle is its glyph's width plus 12, but at least 32.
        toggle.width = std::max(32.f, view.text.measure_weighted(toggle.glyph, 14, Weight::Regular).w + 12);
        left -= toggle.width + gap;
    }
    float x = left;
    for (Toggle const& toggle : toggles) {
        Rect const box { x, middle - 16, toggle.width, 32 };
        // Only an active toggle gets a fill; an inactive one is just its glyph.
        if (toggle.active)
            view.scene.fill_round_rect(box, 8, vrel_ui::Colors::lift(view.theme.accent, 0.72f));
        draw_centred(view, toggle.glyph, box, 14, Weight::Regular, view.theme.text);
        view.hits.add(box, toggle.target);
        x = box.right() + gap;
    }
    return left;
}

// The sharing strip between the list and the identity bar: a dot and the status, the invite link,
// and the button that copies it.
void draw_share_strip(View& view, ChatState const& state, Column const& column, float now)
{
    if (!state.share)
        return;
    ShareView const& share = *state.share;
    vrel_ui::Theme const& theme = view.theme;
    Rect const strip = Rect::from_edges(column.list_left, column.list_bottom, column.list_right,
        std::min(column.bottom, column.list_bottom + share_strip_height));
    view.scene.fill_rect(strip, theme.list);
    vrel_ui::painters::separator(view.scene, theme, { strip.x, strip.y }, strip.w);

    // The status has the whole width; the link and its button share the line under it.
    bool const copied = now - state.invite_copied_at < kInviteCopiedSeconds;
    std::string_view const button_text = copied ? "Copied" : "Copy link";
    float const first = strip.y + 16, second = strip.y + 37;
    float const button_w = view.text.measure_weighted(button_text, 11, Weight::Semibold).w + 16;
    // The button ends 12 from the strip's right edge and is 22 high, centred on the second line.
    Rect const button { strip.right() - 12 - button_w, second - 11, button_w, 22 };
    // A different lift amount marks the copied state, and ink_on keeps the label readable on
    // either fill.
    vrel_ui::Color const button_fill = vrel_ui::Colors::lift(theme.accent, copied ? 0.55f : 0.78f);
    view.scene.fill_round_rect(button, 6, button_fill);
    draw_centred(view, button_text, button, 11, Weight::Semibold, ink_on(button_fill, theme.text));
    view.hits.add(button, target::CopyInvite {});

    vrel_ui::Color const dot = share.tone == ShareTone::Good ? theme.online
        : share.tone == ShareTone::Problem                   ? theme.error
                                                             : theme.text_muted;
    float const left = strip.x + header_inset;
    view.scene.fill_disc({ left + 3, first }, 4, dot);
    // The status runs from just past the dot to 12 before the strip's right edge.
    draw_fitted_middle(view, share.status, left + 12, first, strip.right() - 12 - left - 12, 12,
        Weight::Semibold, share.tone == ShareTone::Problem ? theme.error : theme.text);
    // The link stops 8 before the copy button, so the two never overlap.
    draw_fitted_middle(
        view, share.url, left, second, button.x - 8 - left, 11, Weight::Regular, theme.text_muted);
    // The status region ends at second - 12, above the button's top at second - 11. A press on the
    // button never lands on the status.
    view.hits.add(Rect::from_edges(strip.x, strip.y, strip.right(), second - 12), target::ShareStatus {});
}

void draw_identity_bar(View& view, ChatState const& state, Column const& column)
{
    vrel_ui::Theme const& theme = view.theme;
    Rect const bar = Rect::from_edges(column.list_left,
        std::max(column.top, column.bottom - identity_bar_height), column.list_right, column.bottom);
    view.scene.fill_rect(bar, theme.list);
    vrel_ui::painters::separator(view.scene, theme, { bar.x, bar.y }, bar.w);
    float const middle = bar.y + bar.h / 2;

    LocalIdentity const& me = state.identity.identity;
    std::string const name = state.display_name(me.id);
    vrel_ui::Avatar::draw_at(
        view.draw, { bar.x + 14 + 16, middle }, 32, name, theme.palette_color(me.color_idx));

    float const right
        = state.call.joined ? draw_call_toggles(view, state, bar.right() - 10, middle) : bar.right() - 12;
    float const text_x = bar.x + 56;
    float const name_line = view.text.line_height(13, Weight::Semibold);
    float const status_line = view.text.line_height(11);
    // The name line, a 2-unit gap and the status line are centred as one block on the bar's
    // middle.
    float const top = middle - (name_line + 2 + status_line) / 2;
    view.text.draw_fitted(
        view.scene, name, { text_x, top }, right - 6 - text_x, 13, Weight::Semibold, theme.text);
    view.text.draw_fitted(view.scene,
        t(state.call.joined ? "chat-identity-in-voice" : "chat-identity-available"),
        { text_x, top + name_line + 2 }, right - 6 - text_x, 11, Weight::Regular, theme.text_muted);
}

} // namespace

} // namespace sidebar

void draw_sidebar(
    View& view, ChatState const& state, FrameLayout const& layout, vrel_ui::TextInput& rename_field)
{
    using namespace sidebar;
    if (!layout.sidebar_visible)
        return;
    vrel_ui::Rect const rect = layout.sidebar;
    float const strip = state.share ? share_strip_height : 0;
    // The list ends above the identity bar and, while shared, the sharing strip. It is clamped to
    // the sidebar's top for very short windows.
    float const list_bottom = std::max(rect.y, rect.bottom() - identity_bar_height - strip);
    Column const column { rect.x, rect.y, rect.bottom(), rect.x + rail_width, rect.right(), list_bottom };
    // Scene and hit clips are pushed in that order and popped in reverse, so nothing outside the
    // sidebar draws or takes a press.
    view.scene.push_clip(rect);
    view.hits.push_clip(rect);
    draw_rail(view, state, column);
    view.scene.fill_rect(
        vrel_ui::Rect::from_edges(column.list_left, column.top, column.list_right, column.bottom),
        view.theme.list);
    if (state.selection.inbox)
        draw_inbox_list(view, state, column);
    else
        draw_channel_list(view, state, column, rename_field);
    // The strip and the identity bar are drawn after the list, so they cover any rows that run
    // past list_bottom.
    draw_share_strip(view, state, column, view.now);
    draw_identity_bar(view, state, column);
    view.hits.pop_clip();
    view.scene.pop_clip();
}

void draw_scrim(View& view, ChatState const& state, FrameLayout const& layout)
{
    if (!layout.modes.narrow || !layout.sidebar_visible)
        return;
    // The dimmed area starts at the sidebar's right edge, clamped to the window's left edge while
    // the sidebar sits partly off screen. It runs to the window's right edge.
    vrel_ui::Rect const beside = vrel_ui::Rect::from_edges(std::max(layout.sidebar.right(), layout.window.x),
        layout.window.y, layout.window.right(), layout.window.bottom());
    if (beside.empty())
        return;
    // The 0.55 alpha is scaled by the sidebar's eased value, so the scrim fades in and out with
    // the sidebar. A press on it hits Dismiss.
    view.scene.fill_rect(beside, vrel_ui::colors::black.with_alpha(0.55f * state.sidebar.eased()));
    view.hits.add(beside, target::Dismiss {});
}

} // namespace chat
