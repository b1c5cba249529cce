// The emoji picker: its sets, where it opens, what it draws and records, and how the keyboard
// walks its cells.
#include <app/emoji_picker.h>

#include <vrel_ui/image_store.h>
#include <vrel_ui/scene.h>
#include <vrel_ui/text.h>
#include <vrel_ui/theme.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace chat {
namespace {

using vrel_ui::Key;
using vrel_ui::Point;
using vrel_ui::Rect;

// Tolerance for float comparisons; 296/7-wide cells and a height of 4324/7 cannot be matched
// exactly, so every position check allows this much.
constexpr float slack = 0.01f;

// True when inner lies within outer, each edge allowed to overshoot by slack, so a rect that
// touches an edge still counts as inside.
bool inside(Rect inner, Rect outer)
{
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack && inner.right() <= outer.right() + slack
        && inner.bottom() <= outer.bottom() + slack;
}

TEST(EmojiPicker, SetsInOrderWithTheirVariationSelectors)
{
    // The order of the sets is the order of the cells and of the section labels, which the later
    // layout and drawing tests rely on.
    auto const sets = emoji_sets();
    std::vector<std::string_view> labels;
    std::vector<std::size_t> sizes;
    for (EmojiSet const& set : sets) {
        labels.push_back(set.label);
        sizes.push_back(set.emoji.size());
    }
    EXPECT_EQ(
        labels, (std::vector<std::string_view> { "Frequent", "Smileys", "Gestures", "Symbols", "Objects" }));
    // 6 + 12 × 4 = 54 cells in all, the count every other test in this file checks against.
    EXPECT_EQ(sizes, (std::vector<std::size_t> { 6, 12, 12, 12, 12 }));

    std::vector<std::string> const cells = emoji_picker_cells();
    ASSERT_EQ(cells.size(), 54u);
    EXPECT_EQ(cells.front(), "👍");
    EXPECT_EQ(cells[6], "😀") << "Smileys follow Frequent";
    // Cell 6 is the first of Smileys because Frequent holds exactly six, so the flattened list is
    // the sets laid end to end.
    EXPECT_EQ(cells.back(), "🧩");
    // Written with U+FE0F, so that they show as colour emoji and match reactions made elsewhere.
    for (std::string_view const emoji :
        { "\u2764\uFE0F", "\u270C\uFE0F", "\U0001F5A5\uFE0F", "\u2600\uFE0F" }) {
        // SCOPED_TRACE names the emoji in any failure, since the loop otherwise reports only the
        // line.
        SCOPED_TRACE(emoji);
        EXPECT_NE(std::find(cells.begin(), cells.end(), emoji), cells.end());
    }
    // The bare form must be absent, not just the selector form present, or a reaction could be
    // recorded under two spellings of one heart.
    EXPECT_EQ(std::find(cells.begin(), cells.end(), "\u2764"), cells.end()) << "no bare heart";
    EXPECT_EQ(cells[2], "\u2764\uFE0F");
}

TEST(EmojiPicker, RectIsKeptInsideTheWindow)
{
    // Expected card height; the rect test checks the returned height against it for every anchor
    // and window.
    float const h = 4324.f / 7;
    struct Case {
        std::string_view name;
        Point anchor;
        Rect window;
        Point want;
    };
    // The picker is 320 wide and is kept 8 from each window edge, so the largest x is 1280 − 8 −
    // 320 = 952, written 1280 − 328 below.
    Rect const wide { 0, 0, 1280, 800 };
    // The last two cases show that a NaN anchor clamps to the top-left margin and infinite
    // coordinates clamp to the nearest edge margin, so no input yields a NaN rect.
    std::vector<Case> const cases {
        { "room everywhere", { 100, 100 }, wide, { 100, 100 } },
        { "top-left corner", { -50, -50 }, wide, { 8, 8 } },
        { "top-right corner", { 1280, 0 }, wide, { 1280 - 328, 8 } },
        { "bottom-left corner", { 0, 800 }, wide, { 8, 800 - h - 8 } },
        { "bottom-right corner", { 1280, 800 }, wide, { 1280 - 328, 800 - h - 8 } },
        { "just fits", { 952, 174 }, wide, { 952, 174 } },
        { "window not at the origin", { 0, 0 }, { 100, 50, 900, 700 }, { 108, 58 } },
        { "narrower than the picker", { 200, 100 }, { 0, 0, 300, 800 }, { 8, 100 } },
        { "lower than the picker", { 200, 300 }, { 0, 0, 1280, 500 }, { 200, 8 } },
        { "smaller both ways", { 500, 500 }, { 0, 0, 200, 200 }, { 8, 8 } },
        { "anchor never seen", { NAN, NAN }, wide, { 8, 8 } },
        { "anchor at infinity", { INFINITY, -INFINITY }, wide, { 1280 - 328, 8 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // In "just fits", 952 + 320 = 1272 and 174 + h ≈ 791.71, both within 8 of the right and
        // bottom edges, so the anchor is kept as given.
        Rect const r = emoji_picker_rect(c.anchor, c.window);
        EXPECT_NEAR(r.x, c.want.x, slack);
        EXPECT_NEAR(r.y, c.want.y, slack);
        // The size never shrinks, even in windows smaller than the picker; only the position
        // moves, and it stops at the 8 margin from the top-left.
        EXPECT_FLOAT_EQ(r.w, 320);
        EXPECT_FLOAT_EQ(r.h, h);
    }
}

// Every section fits the card: labels in order, seven columns of 296/7 cells inside its edges,
// each grid under its own label and above the next one.
TEST(EmojiPicker, LayoutFitsTheCard)
{
    // The card is placed away from the origin so that each expected position must be computed
    // relative to card.x and card.y.
    Rect const card { 40, 30, emoji_picker_width, emoji_picker_height };
    EmojiPickerLayout const layout = layout_emoji_picker(card);
    ASSERT_EQ(layout.sections.size(), 5u);
    ASSERT_EQ(layout.cells.size(), 54u);
    // Title and section labels sit 14 in from the card's left edge; (40 + 14, 30 + 14) gives the
    // title origin.
    EXPECT_EQ(layout.title_origin, (Point { 54, 44 }));

    std::vector<std::string> const order = emoji_picker_cells();
    // Running index into the flat cell list, advanced across sections so section s's cells start
    // where section s − 1's ended.
    std::size_t cell = 0;
    for (std::size_t s = 0; s < layout.sections.size(); ++s) {
        SCOPED_TRACE(layout.sections[s].label);
        EXPECT_EQ(layout.sections[s].label, emoji_sets()[s].label);
        EXPECT_FLOAT_EQ(layout.sections[s].label_origin.x, card.x + 14);
        // The last section's grid is bounded by the card bottom instead of a following label.
        float const next_label
            = s + 1 < layout.sections.size() ? layout.sections[s + 1].label_origin.y : card.bottom();
        for (std::size_t i = 0; i < emoji_sets()[s].emoji.size(); ++i, ++cell) {
            EmojiCell const& c = layout.cells[cell];
            EXPECT_EQ(c.emoji, order[cell]);
            EXPECT_NEAR(c.rect.w, 296.f / 7, slack);
            // Seven columns span 296, starting 12 in from the left, so 12 + 296 leaves 12 on the
            // right of a 320 card; column i % 7 restarts each row, e.g. cell 9 of a set is column
            // 2 at card.x + 12 + 2 × 296/7.
            EXPECT_NEAR(c.rect.x, card.x + 12 + float(i % 7) * 296.f / 7, slack);
            // Each grid starts more than 10 below its own label's origin, leaving room for the
            // label text.
            EXPECT_GT(c.rect.y, layout.sections[s].label_origin.y + 10);
            EXPECT_LE(c.rect.bottom(), next_label + slack);
            EXPECT_TRUE(inside(c.rect, card));
        }
    }
    // The first cell of an emoji shown twice is the focusable one.
    std::set<std::string_view> seen;
    // set::insert reports true only the first time an emoji is seen, and that must match the
    // cell's first flag.
    for (EmojiCell const& c : layout.cells)
        EXPECT_EQ(c.first, seen.insert(c.emoji).second) << c.emoji;
    // 54 cells but 48 distinct emoji: six appear both in Frequent and in a later set.
    EXPECT_EQ(seen.size(), 48u);
}

// One frame of the picker drawn into a plain scene.
class PickerFrame {
public:
    // Defaults to the same 1280 × 800 window the drawing tests expect the dismiss region to cover.
    explicit PickerFrame(Rect window = { 0, 0, 1280, 800 })
        : m_window(window)
    {
    }
    // Scene and hits are cleared first so every query below sees only this frame's commands and
    // regions. The default pointer at (−1, −1) lies outside any card, so nothing is hovered.
    void draw(EmojiPicker const& picker, Point pointer = { -1, -1 })
    {
        m_scene.clear();
        m_hits.clear();
        View view { m_draw, m_scene, text(), m_theme, 1, 0, m_hits, m_images, m_permissions, m_window };
        draw_emoji_picker(view, picker, pointer);
        // Merged after drawing so the command list that texts() and all() walk holds every layer.
        m_scene.merge_layers();
    }
    [[nodiscard]] static vrel_ui::TextRenderer& text()
    {
        // One renderer is shared by every frame and by m_draw, so it outlives all PickerFrame
        // instances.
        static vrel_ui::TextRenderer renderer;
        return renderer;
    }
    [[nodiscard]] std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        // Keeps only text commands, in drawing order, by their text.
        for (auto const& command : m_scene.commands())
            if (auto const* t = std::get_if<vrel_ui::cmd::Text>(&command))
                out.push_back(t->text->text());
        return out;
    }
    // Collects every scene command of one type, for instance the strokes and fills the highlight
    // test filters by theme colour.
    template <class Command> [[nodiscard]] std::vector<Command> all() const
    {
        std::vector<Command> out;
        for (auto const& c : m_scene.commands())
            if (auto const* command = std::get_if<Command>(&c))
                out.push_back(*command);
        return out;
    }
    [[nodiscard]] std::vector<vrel_ui::HitRegion> regions() const
    {
        // Copied into a vector so callers can index and keep the regions after the frame is
        // redrawn.
        auto const all = m_hits.regions().regions();
        return { all.begin(), all.end() };
    }
    [[nodiscard]] Hits& hits() { return m_hits; }
    [[nodiscard]] vrel_ui::Theme const& theme() const { return m_theme; }

private:
    // Members are built in declaration order, so m_theme and m_scene exist before m_draw, which is
    // declared last and refers to both.
    vrel_ui::Theme m_theme { vrel_ui::Theme::light() };
    vrel_ui::Scene m_scene;
    Hits m_hits;
    // The loader finds no image for any key.
    vrel_ui::ImageStore m_images { [](std::string const&) { return std::nullopt; } };
    vrel_ui::PermissionContext m_permissions { vrel_ui::PermissionContext::permissive() };
    Rect m_window;
    vrel_ui::DrawContext m_draw { m_scene, text(), m_theme, 0 };
};

TEST(EmojiPicker, DrawsOverADismissRegionWithOneRegionPerCell)
{
    struct Case {
        std::string_view name;
        EmojiPicker picker;
        std::string_view title;
    };
    // The EmojiPicker's first value is a message id in reaction mode and absent in composer mode;
    // that choice selects the title.
    std::vector<Case> const cases {
        { "reaction mode", { std::string("m_1"), { 900, 600 } }, "Add reaction" },
        { "composer mode", { std::nullopt, { 900, 600 } }, "Emoji" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PickerFrame frame;
        frame.draw(c.picker);
        std::vector<std::string> const texts = frame.texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.title), texts.end());
        for (EmojiSet const& set : emoji_sets())
            EXPECT_NE(std::find(texts.begin(), texts.end(), set.label), texts.end()) << set.label;

        auto const regions = frame.regions();
        // Region 0 is the dismiss region, then one region per cell in cell order, so cell i is
        // regions[1 + i].
        ASSERT_EQ(regions.size(), 1 + 54u);
        EXPECT_TRUE(regions.front().id.starts_with("chat.control:"));
        EXPECT_FALSE(regions.front().focusable);
        // The dismiss region covers the whole window, catching presses outside the card.
        EXPECT_EQ(regions.front().rect, (Rect { 0, 0, 1280, 800 }));
        // The same anchor passed through emoji_picker_rect gives the card the cells must lie
        // within.
        Rect const card = emoji_picker_rect(c.picker.anchor, { 0, 0, 1280, 800 });
        std::vector<std::string> const cells = emoji_picker_cells();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            vrel_ui::HitRegion const& region = regions[1 + i];
            EXPECT_EQ(region.id, "chat.emoji-choice:" + cells[i]);
            // Sharing a layer above Base lets the cells sit on top of the dismiss region and ahead
            // of anything beneath the picker.
            EXPECT_EQ(region.layer, regions.front().layer) << "cells and the dismiss layer share a layer";
            EXPECT_GT(region.layer, vrel_ui::Layer::Base);
            EXPECT_TRUE(inside(region.visible, card));
        }
        // A press on a cell picks it; anywhere else in the window dismisses.
        auto const* hit = frame.hits().target_at(regions[1 + 8].visible.center());
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(std::get<target::EmojiChoice>(*hit).emoji, cells[8]);
        // (10, 10) lies outside the card, which is placed around (900, 600), so only the dismiss
        // region is there.
        hit = frame.hits().target_at({ 10, 10 });
        ASSERT_NE(hit, nullptr);
        EXPECT_TRUE(std::holds_alternative<target::Dismiss>(*hit));
    }
}

// Nothing is highlighted until a cell has the focus or the pointer; the focused cell gets a ring.
TEST(EmojiPicker, FocusedAndHoveredCellsAreHighlighted)
{
    PickerFrame frame;
    EmojiPicker const picker { std::nullopt, { 100, 100 } };
    frame.draw(picker);
    // Focus rings are told apart from other strokes by the theme's accent colour.
    auto const rings = [&] {
        std::vector<vrel_ui::cmd::StrokeRoundRect> out;
        for (auto const& stroke : frame.all<vrel_ui::cmd::StrokeRoundRect>())
            if (stroke.color == frame.theme().accent)
                out.push_back(stroke);
        return out;
    };
    EXPECT_TRUE(rings().empty());
    // Hover highlights are the fills in the theme's hover colour.
    auto const hover = [&] {
        std::vector<Rect> out;
        for (auto const& f : frame.all<vrel_ui::cmd::FillRoundRect>())
            if (f.color == frame.theme().hover)
                out.push_back(f.rect);
        return out;
    };
    EXPECT_TRUE(hover().empty());

    auto const regions = frame.regions();
    // Cell 1 is the Frequent copy of 🎉; cell 34 is its twin in Symbols, and both carry the same
    // region id.
    Rect const frequent_party = regions[1 + 1].rect; // 🎉, also under Symbols
    frame.hits().interaction().set_focus("chat.emoji-choice:🎉");
    // Because the twins share an id, the focus id alone cannot choose between them; the picker's
    // third value, 1 here and 34 below, decides which cell draws the ring.
    frame.draw({ std::nullopt, picker.anchor, 1 });
    auto const focused = rings();
    ASSERT_EQ(focused.size(), 1u) << "one ring, on the focused cell, not on its twin";
    EXPECT_TRUE(inside(focused.front().rect, frequent_party));
    // The ring sits inside the cell and no more than 2 in from its edges.
    EXPECT_TRUE(inside(vrel_ui::inset(frequent_party, 2), focused.front().rect));
    frame.draw({ std::nullopt, picker.anchor, 34 }); // the same emoji under Symbols
    ASSERT_EQ(rings().size(), 1u);
    EXPECT_TRUE(inside(rings().front().rect, regions[1 + 34].rect));

    frame.hits().interaction().clear_focus();
    // Cell 18 is the Gestures copy of 👍, whose twin is cell 0.
    Rect const gestures_thumb = regions[1 + 18].rect; // 👍 again, after Frequent's
    // The pointer, not the id, chooses the hovered cell, so only cell 18 is filled even though
    // cell 0 shares its emoji.
    frame.draw(picker, gestures_thumb.center());
    ASSERT_EQ(hover().size(), 1u) << "the cell under the pointer, not its twin";
    EXPECT_TRUE(inside(hover().front(), gestures_thumb));
    // Focus was cleared above, so hover alone must draw no ring.
    EXPECT_TRUE(rings().empty());
}

// Drawing order: Frequent 0–5; Smileys 6–12 and 13–17; Gestures 18–24 and 25–29; Symbols 30–36
// and 37–41; Objects 42–48 and 49–53. Repeated there: 😂 9, 👍 18, 👀 28, ❤️ 30, 🎉 34,
// 🚀 35.
TEST(EmojiPicker, ArrowsWalkTheGrids)
{
    struct Case {
        std::string_view name;
        std::size_t from;
        Key key;
        std::optional<std::size_t> want;
    };
    // For example, 7 is column 1 of row 6–12, and Down gives column 1 of row 13–17, which is 14.
    // From 29 (column 4), Down lands on 34, the repeated 🎉; its neighbours are 33 and 35, but 35
    // is the repeated 🚀, so 33. From 33, Up lands on 28, the repeated 👀; 27 and 29 are equally
    // near, and the left one is taken.
    std::vector<Case> const cases {
        { "right in a row", 0, Key::Right, 1 },
        { "right into the next set", 5, Key::Right, 6 },
        { "right over a repeated emoji", 8, Key::Right, 10 },
        { "left over a repeated emoji", 10, Key::Left, 8 },
        { "left from the first stays", 0, Key::Left, 0 },
        { "right from the last stays", 53, Key::Right, 53 },
        { "down into the next set", 0, Key::Down, 6 },
        { "down within a set", 7, Key::Down, 14 },
        { "up into a shorter row takes its last column", 12, Key::Up, 5 },
        { "down past a repeated emoji to its neighbour", 13, Key::Down, 19 },
        { "down to the nearer first cell", 29, Key::Down, 33 },
        { "up to the left one of two as near", 33, Key::Up, 27 },
        { "down from a short row keeps the column", 17, Key::Down, 22 },
        { "up from the top row stays", 3, Key::Up, 3 },
        { "down from the bottom row stays", 50, Key::Down, 50 },
        { "up from a repeated cell", 18, Key::Up, 13 },
        { "not an arrow", 4, Key::Enter, std::nullopt },
        { "past the cells", 54, Key::Down, std::nullopt },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-arrow key or an index past the last cell gives no step rather than a clamped one.
        EXPECT_EQ(emoji_cell_step(c.from, c.key), c.want);
    }

    // Whatever the arrows do, the focus lands on a cell that can hold it.
    EmojiPickerLayout const layout = layout_emoji_picker({ 0, 0, emoji_picker_width, emoji_picker_height });
    // Every arrow from every cell, repeated ones included, must give a cell whose first flag is
    // set, or no move at all.
    for (std::size_t from = 0; from < layout.cells.size(); ++from)
        for (Key const key : { Key::Left, Key::Right, Key::Up, Key::Down }) {
            auto const to = emoji_cell_step(from, key);
            ASSERT_TRUE(to);
            EXPECT_TRUE(layout.cells[*to].first || *to == from) << from;
        }
}

// Tab visits every emoji once and comes back round, forwards and backwards.
TEST(EmojiPicker, TabReachesEveryEmojiOnce)
{
    std::vector<std::string> const cells = emoji_picker_cells();
    for (bool const forward : { true, false }) {
        SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
        // With no current cell, Tab starts at the first cell and Shift+Tab at the last.
        std::size_t const start = emoji_tab_step(std::nullopt, forward);
        EXPECT_EQ(start, forward ? 0u : 53u);
        std::set<std::string> visited { cells[start] };
        std::size_t at = start;
        // 47 more steps after the start make 48 distinct emoji, each visited once, with the six
        // repeats skipped.
        for (int i = 0; i < 47; ++i) {
            at = emoji_tab_step(at, forward);
            EXPECT_TRUE(visited.insert(cells[at]).second) << cells[at] << " twice";
        }
        EXPECT_EQ(visited.size(), 48u);
        // One step more returns to the start, in both directions.
        EXPECT_EQ(emoji_tab_step(at, forward), start) << "wraps round";
    }
    EXPECT_EQ(emoji_tab_step(8, true), 10u) << "the second 😂 is left to the first";
    // An index past the end, going backwards, lands on the last cell.
    EXPECT_EQ(emoji_tab_step(999, false), 53u);
}

} // namespace
} // namespace chat
