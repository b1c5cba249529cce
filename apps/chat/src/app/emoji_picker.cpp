/*
 * Holds the five fixed emoji sets and turns them into a picker: a card placed inside the window, a
 * section label and a 7-column grid for each set, and keyboard steps over that grid. grid_cells is
 * the shared index: each emoji in drawing order, with its set, row, column and whether it is the
 * first cell to show that emoji. layout_emoji_picker, the arrow-key step and the Tab step each
 * rebuild it, so a cell index names the same cell in all of them. Drawing pushes a popover layer
 * with a full-window Dismiss region, then clips the title, the labels and the cells to the card.
 */
#include <app/emoji_picker.h>

#include <vrel_ui/painters.h>
#include <vrel_ui/theme.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace chat {

using vrel_ui::Key;
using vrel_ui::Point;
using vrel_ui::Rect;
using vrel_ui::Weight;

namespace {

// Written with the variation selector where the emoji needs one to show in colour ("❤️").
constexpr std::array<std::string_view, 6> frequent_set { "👍", "🎉", "❤️", "😂", "🚀", "👀" };
constexpr std::array<std::string_view, 12> smileys_set { "😀", "😄", "😁", "😂", "🙂", "😉", "😍", "😎", "🤔",
    "😇", "🥳", "😴" };
constexpr std::array<std::string_view, 12> gestures_set { "👍", "👎", "👏", "🙌", "🙏", "💪", "🤝", "👋", "✌️",
    "🤙", "👀", "🫶" };
constexpr std::array<std::string_view, 12> symbols_set { "❤️", "🔥", "⭐", "✨", "🎉", "🚀", "💯", "✅", "❌",
    "⚡", "💡", "📌" };
constexpr std::array<std::string_view, 12> objects_set { "☕", "🍕", "🎧", "📷", "🖥️", "📝", "🐛", "🌈", "🌙",
    "☀️", "🎈", "🧩" };

// The labels and emoji are views of string literals, so the spans here and in every layout stay
// valid for the whole run.
constexpr std::array<EmojiSet, 5> sets { {
    { "Frequent", frequent_set },
    { "Smileys", smileys_set },
    { "Gestures", gestures_set },
    { "Symbols", symbols_set },
    { "Objects", objects_set },
} };

constexpr float title_size = 13;
constexpr float label_size = 10.5f;
constexpr float emoji_size = 19;
constexpr float edge = 14; // the title's and the labels' distance from the card's edges
// Centres the grid: the card is 320 wide and seven cells of 296/7 take 296, which leaves 12 on
// each side.
constexpr float grid_left = (emoji_picker_width - 7 * emoji_cell) / 2;
constexpr float sections_top = 42;
constexpr float label_band = 24; // a section's label above its grid
constexpr float section_gap = 12;

// A cell's place in its set's grid, with its index in drawing order.
struct GridCell {
    std::string_view emoji;
    std::size_t set {};
    std::size_t row {};
    std::size_t column {};
    bool first {};
};

std::vector<GridCell> grid_cells()
{
    std::vector<GridCell> cells;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        for (std::size_t i = 0; i < sets[s].emoji.size(); ++i) {
            std::string_view const emoji = sets[s].emoji[i];
            // A cell is first only when no earlier cell shows the same emoji. For example, 👍 is
            // first in Frequent and not first in Gestures.
            bool const first = std::none_of(
                cells.begin(), cells.end(), [&](GridCell const& c) { return c.emoji == emoji; });
            // Row and column come from the index within the set: index 8 of a 12-emoji set is row
            // 1, column 1.
            cells.push_back({ emoji, s, i / emoji_columns, i % emoji_columns, first });
        }
    }
    return cells;
}

std::size_t rows_of(EmojiSet const& set) noexcept
{
    // Rounds up: 12 emoji fill 2 rows of 7, and 6 emoji fill 1.
    return (set.emoji.size() + emoji_columns - 1) / emoji_columns;
}

// The row `step` rows away from (set, row), across set boundaries; none past the first or last.
std::optional<std::pair<std::size_t, std::size_t>> next_row(std::size_t set, std::size_t row, int step)
{
    if (step > 0) {
        if (row + 1 < rows_of(sets[set]))
            return std::pair { set, row + 1 };
        // Past a set's last row, the walk goes on to row 0 of the next set that has any rows.
        for (std::size_t s = set + 1; s < sets.size(); ++s)
            if (rows_of(sets[s]) > 0)
                return std::pair { s, std::size_t(0) };
        return std::nullopt;
    }
    if (row > 0)
        return std::pair { set, row - 1 };
    // Counts s down from set - 1 to 0 without going below zero; the nearest earlier set with rows
    // gives its last row.
    for (std::size_t s = set; s-- > 0;)
        if (rows_of(sets[s]) > 0)
            return std::pair { s, rows_of(sets[s]) - 1 };
    return std::nullopt;
}

// The first cell of the row nearest to `column` (the left one of two as near), if the row has one.
std::optional<std::size_t> nearest_in_row(
    std::span<GridCell const> cells, std::size_t set, std::size_t row, std::size_t column)
{
    std::optional<std::size_t> best;
    std::size_t best_distance = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        GridCell const& c = cells[i];
        // Only first cells can take focus, so repeated emoji are never candidates.
        if (c.set != set || c.row != row || !c.first)
            continue;
        // The difference is taken in whichever order cannot wrap the unsigned value.
        std::size_t const distance = c.column > column ? c.column - column : column - c.column;
        // The strict less-than keeps the earlier, leftmost of two equally near cells. From column
        // 3, with column 3 a repeat and columns 2 and 4 first cells, it picks column 2.
        if (!best || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

std::size_t step_vertically(std::span<GridCell const> cells, std::size_t from, int step)
{
    // at.column stays the target for every row tried, so passing over rows does not make the
    // column drift.
    GridCell const& at = cells[from];
    std::size_t set = at.set, row = at.row;
    // A row whose cells all repeat earlier ones is passed over, as it cannot take the focus.
    while (auto const next = next_row(set, row, step)) {
        std::tie(set, row) = *next;
        if (auto const found = nearest_in_row(cells, set, row, at.column))
            return *found;
    }
    // Past the first or last row with no cell to land on, focus stays on `from`.
    return from;
}

std::size_t step_in_reading_order(std::span<GridCell const> cells, std::size_t from, int step)
{
    std::size_t i = from;
    // Moves one cell at a time, skipping repeats, and stops at either end instead of wrapping.
    while (step > 0 ? i + 1 < cells.size() : i > 0) {
        i = step > 0 ? i + 1 : i - 1;
        if (cells[i].first)
            return i;
    }
    return from;
}

// Two cells of one emoji share an id, so the focused and the hovered ids cannot tell them apart:
// the picker's focused cell and the pointer say which one it is.
void draw_cell(View& view, EmojiCell const& cell, bool focused_cell, Point pointer)
{
    auto const& theme = view.theme;
    std::string const id = region_id(target::EmojiChoice { std::string(cell.emoji) }, cell.rect);
    // The focus mark needs both this cell being the picker's focused cell and its id holding
    // keyboard focus. Hover needs only the pointer.
    bool const focused = focused_cell && view.hits.interaction().is_focused(id);
    if (focused || cell.rect.contains(pointer))
        view.scene.fill_round_rect(inset(cell.rect, 2), 8, theme.hover);
    if (focused)
        view.scene.stroke_round_rect(inset(cell.rect, 1), 9, 2, theme.accent);
    vrel_ui::Size const extent = view.text.measure(cell.emoji, emoji_size);
    // Centred in the cell by the emoji's measured width and the line height at size 19.
    Point const origin { cell.rect.x + (cell.rect.w - extent.w) / 2,
        cell.rect.y + (cell.rect.h - view.text.line_height(emoji_size)) / 2 };
    view.text.draw_text_weighted(view.scene, cell.emoji, origin, emoji_size, Weight::Regular, theme.text);
    // Each cell, repeats included, adds one EmojiChoice region carrying its emoji.
    view.hits.add(cell.rect, target::EmojiChoice { std::string(cell.emoji) });
}

} // namespace

std::span<EmojiSet const> emoji_sets() noexcept { return sets; }

Rect emoji_picker_rect(Point anchor, Rect window) noexcept
{
    float const left = window.x + emoji_picker_margin;
    float const top = window.y + emoji_picker_margin;
    // The max keeps clamp's bounds ordered when the window is smaller than the picker. In a window
    // 300 wide at x 0, right_limit is max(300 - 320 - 8, 8) = 8, so the card sits at the left
    // margin and runs past the right edge.
    float const right_limit = std::max(window.right() - emoji_picker_width - emoji_picker_margin, left);
    float const bottom_limit = std::max(window.bottom() - emoji_picker_height - emoji_picker_margin, top);
    // An anchor never seen (NaN) opens the picker at the top-left rather than nowhere.
    float const x = std::isnan(anchor.x) ? left : std::clamp(anchor.x, left, right_limit);
    float const y = std::isnan(anchor.y) ? top : std::clamp(anchor.y, top, bottom_limit);
    return { x, y, emoji_picker_width, emoji_picker_height };
}

EmojiPickerLayout layout_emoji_picker(Rect card)
{
    EmojiPickerLayout layout;
    layout.card = card;
    layout.title_origin = { card.x + edge, card.y + edge };
    std::vector<GridCell> const cells = grid_cells();
    layout.cells.reserve(cells.size());
    float top = card.y + sections_top;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        // Each section's label sits at the running top, and its grid starts 24 below that.
        layout.sections.push_back({ sets[s].label, { card.x + edge, top } });
        float const grid_top = top + label_band;
        for (GridCell const& c : cells) {
            if (c.set != s)
                continue;
            // A cell sits its column and row times 296/7 from the grid's top-left.
            Rect const rect { card.x + grid_left + float(c.column) * emoji_cell,
                grid_top + float(c.row) * emoji_cell, emoji_cell, emoji_cell };
            layout.cells.push_back({ c.emoji, rect, c.first });
        }
        // The next section starts 12 below this set's last row. Frequent, with one row, moves top
        // from 42 to 42 + 24 + 296/7 + 12.
        top = grid_top + float(rows_of(sets[s])) * emoji_cell + section_gap;
    }
    return layout;
}

std::string_view emoji_picker_title(EmojiPicker const& picker) noexcept
{
    return picker.message ? "Add reaction" : "Emoji";
}

void draw_emoji_picker(View& view, EmojiPicker const& picker, vrel_ui::Point pointer)
{
    // The layout is rebuilt every frame from the anchor and the window, so a resized window moves
    // the card.
    EmojiPickerLayout const layout = layout_emoji_picker(emoji_picker_rect(picker.anchor, view.window));
    Rect const card = layout.card;
    auto const& theme = view.theme;

    view.scene.begin_layer(vrel_ui::Layer::Popover);
    view.hits.push_layer(vrel_ui::Layer::Popover);
    // Behind the card, over everything else: a press anywhere outside closes the picker.
    view.hits.add(view.window, target::Dismiss {});
    vrel_ui::painters::shadow(view.scene, theme, card, 14);
    view.scene.fill_round_rect(card, 14, theme.surface);
    vrel_ui::painters::panel_border(view.scene, theme, card, 14);
    vrel_ui::painters::edge_outline(view.scene, theme, card, 14);
    view.scene.push_clip(card, 14);
    // The hits are clipped to the card as well as the scene, so cells laid out below the card's
    // bottom are clipped from both.
    view.hits.push_clip(card);
    view.text.draw_fitted(view.scene, emoji_picker_title(picker), layout.title_origin, card.w - 2 * edge,
        title_size, Weight::Regular, theme.text);
    for (EmojiSection const& section : layout.sections)
        view.text.draw_fitted(view.scene, section.label, section.label_origin, card.w - 2 * edge, label_size,
            Weight::Regular, theme.text_muted);
    for (std::size_t i = 0; i < layout.cells.size(); ++i)
        draw_cell(view, layout.cells[i], i == picker.focused_cell, pointer);
    view.hits.pop_clip();
    view.scene.pop_clip();
    view.hits.pop_layer();
    view.scene.end_layer();
}

std::vector<std::string> emoji_picker_cells()
{
    std::vector<std::string> out;
    // Same order as grid_cells and layout.cells, repeats included, so an index here names the same
    // cell there.
    for (EmojiSet const& set : sets)
        for (std::string_view const emoji : set.emoji)
            out.emplace_back(emoji);
    return out;
}

std::optional<std::size_t> emoji_cell_step(std::size_t from, Key key)
{
    std::vector<GridCell> const cells = grid_cells();
    // A `from` past the cells gives none instead of reading out of range.
    if (from >= cells.size())
        return std::nullopt;
    switch (key) {
    case Key::Left:
        return step_in_reading_order(cells, from, -1);
    case Key::Right:
        return step_in_reading_order(cells, from, +1);
    case Key::Up:
        return step_vertically(cells, from, -1);
    case Key::Down:
        return step_vertically(cells, from, +1);
    default:
        return std::nullopt;
    }
}

std::size_t emoji_tab_step(std::optional<std::size_t> from, bool forward)
{
    std::vector<GridCell> const cells = grid_cells();
    std::size_t const n = cells.size();
    // From nothing, start just outside the end the walk comes in from.
    std::size_t const start = from && *from < n ? *from : forward ? n - 1 : 0;
    for (std::size_t k = 1; k <= n; ++k) {
        // Adding n before subtracting keeps the backward index from going below zero: from 0 with
        // 54 cells, k = 1 gives 53.
        std::size_t const i = forward ? (start + k) % n : (start + n - k) % n;
        if (cells[i].first)
            return i;
    }
    // Reached only when the walk finds no first cell; focus then stays at start.
    return start;
}

} // namespace chat
