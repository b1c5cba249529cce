// The bar above the message list: what the conversation is, and the call and people buttons.
#include <app/conversation.h>

#include <vrel_ui/painters.h>
#include <vrel_ui/theme.h>

#include <algorithm>

namespace chat {

using vrel_ui::Color;
using vrel_ui::Rect;
using vrel_ui::Weight;

namespace {

// The label size of the header buttons. A button is its label's measured width plus 24, which
// leaves 12 on each side once the label is centred.
constexpr float button_size = 13;
constexpr float button_height = 32;
constexpr float button_gap = 8;
constexpr float right_inset = 14;

// The subtitle: the topic; in the inbox, where conversations of all workspaces mix, the
// workspace comes first.
std::string subtitle(ChatState const& state, Channel const& channel)
{
    if (!state.selection.inbox)
        return channel.topic;
    Workspace const* workspace = state.workspace(channel.workspace);
    // A workspace that cannot be found still gets a fixed name, so the subtitle always has one to
    // show.
    std::string const name = workspace ? workspace->name : "Vrel workspace";
    // With no topic this gives "From <name>"; otherwise workspace "Design" with topic "Specs"
    // gives "Design · Specs".
    return channel.topic.empty() ? "From " + name : name + " · " + channel.topic;
}

float button_width(View& view, std::string_view label)
{
    return view.text.measure(label, button_size).w + 24;
}

void draw_button(View& view, Rect rect, std::string_view label, Color fill, Color text)
{
    view.scene.fill_round_rect(rect, 8, fill);
    float const w = view.text.measure(label, button_size).w;
    // Centred both ways: horizontally by the measured width, vertically by the line height at the
    // button size.
    view.text.draw_text_weighted(view.scene, label,
        { rect.x + (rect.w - w) / 2, rect.y + (rect.h - view.text.line_height(button_size)) / 2 },
        button_size, Weight::Regular, text);
}

// Draws the buttons from the right edge leftwards; the x where they begin.
float draw_buttons(View& view, ChatState const& state, Rect header)
{
    auto const& theme = view.theme;
    // The buttons are 32 tall and centred in the header; a header 56 high puts their top 12 below
    // its own.
    float const top = header.y + (header.h - button_height) / 2;
    float right = header.right() - right_inset;

    // The people button is drawn first, at the far right, so it keeps its place whether or not the
    // call button appears.
    std::string const people = "👥 " + std::to_string(state.snapshot.people.size());
    float const people_w = button_width(view, people);
    Rect const people_rect { right - people_w, top, people_w, button_height };
    bool const panel_shown = state.right.shown();
    // Tinted with the accent while the right panel is shown, so it reads as a toggle.
    draw_button(view, people_rect, people,
        panel_shown ? theme.accent.with_alpha(0.22f) : theme.subtle_surface, theme.text);
    view.hits.add(people_rect, target::ToggleRightFlap {});
    right = people_rect.x - button_gap;

    // The call button appears only when state.has_others() holds, and sits to the left of the
    // people button.
    if (state.has_others()) {
        bool const in_call = state.call.joined;
        std::string_view const label = in_call ? "● In call" : "📹 Call";
        float const w = button_width(view, label);
        Rect const call { right - w, top, w, button_height };
        draw_button(view, call, label, in_call ? theme.accent : theme.subtle_surface,
            in_call ? theme.on_accent : theme.text);
        view.hits.add(call, target::StartCall {});
        right = call.x - button_gap;
    }
    // right lies one gap left of the last button drawn; adding the gap back gives that button's
    // left edge.
    return right + button_gap;
}

} // namespace

void draw_header(View& view, ChatState const& state, FrameLayout const& layout)
{
    auto const& theme = view.theme;
    Rect const header = layout.header;
    view.scene.fill_rect(header, theme.header);
    vrel_ui::painters::edge_on(view.scene, theme, header, vrel_ui::painters::Edge::Bottom, theme.header);
    // The buttons are drawn first, even when no channel is selected, because the room for the
    // title ends where they begin.
    float const buttons_left = draw_buttons(view, state, header);

    Channel const* channel = state.selected_channel();
    // With no selected channel the header keeps just its background and buttons.
    if (!channel)
        return;
    float const middle = header.y + header.h / 2;
    auto const centred
        = [&](float size, Weight weight) { return middle - view.text.line_height(size, weight) / 2; };
    float const glyph_x = header.x + layout.header_inset;
    std::string_view const glyph = channel->kind == ChannelKind::Voice ? "🔊" : "#";
    // The glyph, the name and the subtitle all stop 12 short of the buttons, so buttons_left - 12
    // is their shared right limit.
    view.text.draw_fitted(view.scene, glyph, { glyph_x, centred(18, Weight::Regular) },
        buttons_left - 12 - glyph_x, 18, Weight::Regular, theme.text_muted);

    float const name_x = glyph_x + 22;
    // The name is shortened to fit first. An empty result means there is no room for it, and the
    // subtitle is skipped as well.
    std::string const name = view.text.fit(channel->name, buttons_left - 12 - name_x, 17, Weight::Bold);
    if (name.empty())
        return;
    view.text.draw_text_weighted(
        view.scene, name, { name_x, centred(17, Weight::Bold) }, 17, Weight::Bold, theme.text);

    // The subtitle starts 18 after the name as drawn, possibly shortened, measured at the same
    // bold weight.
    float const sub_x = name_x + view.text.measure_weighted(name, 17, Weight::Bold).w + 18;
    float const room = buttons_left - 12 - sub_x;
    std::string const sub = subtitle(state, *channel);
    // With less than 48 of room the subtitle is left out rather than cut down to a few letters.
    if (room >= 48 && !sub.empty())
        view.text.draw_fitted(view.scene, sub, { sub_x, centred(13, Weight::Regular) }, room, 13,
            Weight::Regular, theme.text_muted);
}

} // namespace chat
