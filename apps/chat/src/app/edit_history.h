// The edit-history popover's contents and placement: a message's texts newest first, in a panel
// kept inside the window.
#pragma once

#include <doc/model.h>

#include <vrel_ui/geometry.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

inline constexpr float history_width = 380;
inline constexpr float history_text_width = 352;
inline constexpr float history_margin = 8;

struct HistoryItem {
    std::string label; // "Now · 09:41" or "Edited · 09:12"
    std::string_view text; // into the message
    bool current {}; // the message's text as it is now
};

// The current text first, then the stored entries from the latest edit back to the first.
[[nodiscard]] std::vector<HistoryItem> history_items(Message const& message);

// The popover's height for entries whose texts (wrapped to history_text_width at size 13) are
// this tall: 44 and each text plus 36.
[[nodiscard]] float history_height(std::span<float const> text_heights) noexcept;

// The popover's top-left: the anchor kept 8 inside the window, the top-left corner winning when
// the window is too small for the whole popover.
[[nodiscard]] vrel_ui::Point history_origin(
    vrel_ui::Point anchor, vrel_ui::Rect window, float height) noexcept;

} // namespace chat
