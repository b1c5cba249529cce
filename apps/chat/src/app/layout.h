// Where the regions of the chat window go, from the window bounds, the interface scale and the
// panels' state: recomputed at every draw.
#pragma once

#include <vrel_ui/geometry.h>

#include <optional>

namespace chat {

inline constexpr float sidebar_width = 316;
inline constexpr float rail_width = 68;
inline constexpr float right_panel_width = 360;
inline constexpr float narrow_below = 760;
inline constexpr float compact_below = 1040;

struct Modes {
    bool narrow {};
    bool compact {};
    friend bool operator==(Modes, Modes) = default;
};

// The width modes of a window `width` logical pixels wide at scale `s`; none when the width is
// too small to say (under one pixel once scaled), in which case the last modes stay.
[[nodiscard]] std::optional<Modes> modes_for(float width, float s) noexcept;

struct LayoutInput {
    vrel_ui::Rect window;
    float s { 1 };
    Modes modes;
    bool sidebar_shown {};
    bool right_shown {};
    float sidebar_eased { 1 }; // 1 - (1 - p)^3 of the sidebar's slide
    float right_eased {};
    bool thread_open {};
    float composer_text_height {}; // the composer's text at size 15, wrapped to composer_wrap_width
};

struct FrameLayout {
    vrel_ui::Rect window;
    float s { 1 };
    Modes modes;
    float content_left {};
    float content_right {};
    float sidebar_x {}; // the sidebar's left edge (off-screen while slid away)
    vrel_ui::Rect sidebar; // sidebar_width wide, full height
    bool sidebar_visible {}; // any part of it on screen
    vrel_ui::Rect header;
    vrel_ui::Rect composer;
    vrel_ui::Rect list; // between header and composer, clipped
    std::optional<vrel_ui::Rect> right_panel; // while shown or sliding
    bool toggle_present {};
    vrel_ui::Rect toggle; // the "☰" button
    float header_inset { 18 }; // the header text's left inset
};

// The wrap width of the composer's text for a content area this wide.
[[nodiscard]] float composer_wrap_width(float content_left, float content_right) noexcept;
// The height of a composer-like field for text of height t: 76·s grown with the text, at most 200·s.
[[nodiscard]] float composer_height(float text_height, float s) noexcept;
// The content edges alone, for measuring the composer's text before the layout.
[[nodiscard]] float content_left_of(LayoutInput const& in) noexcept;
[[nodiscard]] float content_right_of(LayoutInput const& in) noexcept;

[[nodiscard]] FrameLayout compute_layout(LayoutInput const& in) noexcept;

} // namespace chat
