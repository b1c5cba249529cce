// The emoji picker popover: its sets, where it opens, how it is drawn and how the keyboard
// walks its grid. What a chosen emoji does is the root widget's.
#pragma once

#include <app/chat_state.h>
#include <app/view.h>

#include <vrel_ui/event.h>
#include <vrel_ui/geometry.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

inline constexpr float emoji_picker_width = 320;
inline constexpr float emoji_picker_height = 4324.f / 7;
inline constexpr float emoji_picker_margin = 8;
inline constexpr std::size_t emoji_columns = 7;
inline constexpr float emoji_cell = 296.f / 7;

struct EmojiSet {
    std::string_view label;
    std::span<std::string_view const> emoji;
};

// "Frequent", then "Smileys", "Gestures", "Symbols" and "Objects", in the order shown.
[[nodiscard]] std::span<EmojiSet const> emoji_sets() noexcept;

// The picker's rect: its top-left at the anchor, kept 8 inside the window; a window too small
// for it shows it from the window's top-left corner (plus the margin).
[[nodiscard]] vrel_ui::Rect emoji_picker_rect(vrel_ui::Point anchor, vrel_ui::Rect window) noexcept;

struct EmojiCell {
    std::string_view emoji;
    vrel_ui::Rect rect;
    // The first cell showing this emoji. Some emoji are in "Frequent" and in their own set; the
    // keyboard walks only the first of the two, since both share one region id.
    bool first {};
};

struct EmojiSection {
    std::string_view label;
    vrel_ui::Point label_origin;
};

// Where everything goes in a picker placed at `card`. Sections that run past the card's bottom
// are laid out all the same; drawing clips them to the card.
struct EmojiPickerLayout {
    vrel_ui::Rect card;
    vrel_ui::Point title_origin;
    std::vector<EmojiSection> sections;
    std::vector<EmojiCell> cells; // in drawing order: set by set, row by row
};
[[nodiscard]] EmojiPickerLayout layout_emoji_picker(vrel_ui::Rect card);

// The title: "Add reaction" when the picker reacts to a message, "Emoji" when it writes into a
// field.
[[nodiscard]] std::string_view emoji_picker_title(EmojiPicker const& picker) noexcept;

// The popover over a full-window Dismiss region, one EmojiChoice region per cell; the picker's
// focused cell while its region has keyboard focus, and the cell under `pointer` (where the
// pointer rests), are highlighted.
void draw_emoji_picker(View& view, EmojiPicker const& picker, vrel_ui::Point pointer);

// Every cell's emoji in drawing order (an emoji in two sets appears twice).
[[nodiscard]] std::vector<std::string> emoji_picker_cells();

// The cell an arrow key moves keyboard focus to from cell `from`: Left and Right in reading
// order, Up and Down by column into the next row, across sets (to the nearest column where the
// other row is shorter). Only first cells are landed on (see EmojiCell::first); at the edges the
// focus stays. None for other keys and for a `from` past the cells.
[[nodiscard]] std::optional<std::size_t> emoji_cell_step(std::size_t from, vrel_ui::Key key);

// The cell Tab (`forward`) or Shift+Tab moves keyboard focus to, over first cells only and
// wrapping: from none, or from a `from` past the cells, the first or the last. Stepping over all
// cells instead would hold Tab in a loop: the second cell of an emoji shares the first one's id,
// and the focus, kept by id, jumps back to the first.
[[nodiscard]] std::size_t emoji_tab_step(std::optional<std::size_t> from, bool forward);

} // namespace chat
