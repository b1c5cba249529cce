// The pieces the sidebar is drawn from, shared by its files: the column's edges and the small
// painters for badges and vertically centred, fitted text.
#pragma once

#include <app/chat_state.h>
#include <app/view.h>

#include <vrel_ui/text_input.h>

#include <string_view>

namespace chat::sidebar {

// The sidebar's edges for one frame.
struct Column {
    float x {}; // the rail's left edge
    float top {};
    float bottom {};
    float list_left {};
    float list_right {};
    float list_bottom {}; // where the identity bar begins
};

inline constexpr float identity_bar_height = 60;
// The sharing strip above the identity bar, while the workspace is shared.
inline constexpr float share_strip_height = 54;
inline constexpr float header_inset = 16; // texts of the list's header from its left edge

// `preferred` when text in it reads on `fill`, else black or white, whichever reads better. The
// lifted accent fills stay pale in the dark theme, where the theme's light text would vanish.
[[nodiscard]] vrel_ui::Color ink_on(vrel_ui::Color fill, vrel_ui::Color preferred) noexcept;

// Text cut to `width` with its line centred on `middle`; returns the width drawn.
float draw_fitted_middle(View& view, std::string_view text, float x, float middle, float width, float size,
    vrel_ui::Weight weight, vrel_ui::Color color);
// Text cut to the box's width, centred in it both ways.
void draw_centred(View& view, std::string_view text, vrel_ui::Rect box, float size, vrel_ui::Weight weight,
    vrel_ui::Color color);
// An unread badge whose pill ends at `right`, centred on `middle`; returns the pill's left edge.
float draw_unread_badge(View& view, std::uint64_t unread, float right, float middle);
// The rename field in `box`, with its frame, and its focus region.
void draw_rename_field(View& view, vrel_ui::TextInput& field, vrel_ui::Rect box);

void draw_inbox_list(View& view, ChatState const& state, Column const& column);
void draw_channel_list(
    View& view, ChatState const& state, Column const& column, vrel_ui::TextInput& rename_field);

} // namespace chat::sidebar
