// Tests for the hit regions and the button behaviour over them.
#include <vrel_ui/interaction.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

using namespace vrel_ui;

namespace {

// Turns a hit into its id, or "(none)" when nothing is hit, so expectations compare plain strings.
std::string hit_id(HitRegions const& regions, Point p)
{
    HitRegion const* const hit = regions.hit(p);
    return hit ? hit->id : std::string("(none)");
}

// A list 100 high at y 50 with rows 40 high scrolled up by 70: row 0 is gone, row 1 is cut at the
// top, rows 2 and 3 show whole and row 4 is cut at the bottom.
HitRegions scrolled_list()
{
    // The background is recorded before the clip, so it stays hit wherever no visible row covers
    // it.
    HitRegions regions;
    regions.add({ 0, 0, 200, 300 }, "background");
    regions.push_clip({ 0, 50, 200, 100 });
    for (int row = 0; row < 6; ++row)
        (void)regions.add({ 0, 50 - 70 + 40.f * float(row), 200, 40 }, "row" + std::to_string(row));
    regions.pop_clip();
    return regions;
}

} // namespace

TEST(HitRegions, TopmostRegionWins)
{
    HitRegions regions;
    regions.add({ 0, 0, 100, 100 }, "page");
    regions.add({ 10, 10, 30, 30 }, "button");
    // The expectations below show Popover above Panel above Base whatever the recording order, and
    // a later region above an earlier one within a layer.
    regions.push_layer(Layer::Popover);
    regions.add({ 50, 50, 40, 40 }, "popover");
    regions.pop_layer();
    // Recorded after the popover but in the base layer: stays beneath it.
    regions.add({ 0, 40, 100, 60 }, "late-fill");
    regions.push_layer(Layer::Panel);
    regions.add({ 60, 0, 40, 100 }, "panel");
    regions.pop_layer();

    struct Case {
        std::string_view name;
        Point p;
        std::string_view want;
    };
    // A region covers x from its left up to but not including left + width, so (100, 100) misses
    // the 100x100 page; NaN coordinates hit nothing.
    Case const cases[] {
        { "only the page", { 5, 5 }, "page" },
        { "a later region over an earlier one", { 20, 20 }, "button" },
        { "a later base region over the button", { 20, 45 }, "late-fill" },
        { "a popover over a later base region", { 55, 55 }, "popover" },
        { "a popover over a later panel", { 70, 70 }, "popover" },
        { "a panel over the base", { 70, 20 }, "panel" },
        { "right and bottom edges are outside", { 100, 100 }, "(none)" },
        { "left and top edges are inside", { 0, 0 }, "page" },
        { "outside everything", { -1, 5 }, "(none)" },
        { "not a number", { std::numeric_limits<float>::quiet_NaN(), 5 }, "(none)" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hit_id(regions, c.p), c.want);
    }
}

TEST(HitRegions, ClippedRegionsAreHitOnlyInTheirVisiblePart)
{
    HitRegions const regions = scrolled_list();
    // A region wholly outside the active clip is dropped, and add keeps no entry for it.
    EXPECT_EQ(regions.find("row0"), nullptr) << "a row scrolled out of its clip is not recorded";
    EXPECT_EQ(regions.find("row5"), nullptr);
    ASSERT_NE(regions.find("row1"), nullptr);
    // rect keeps the full unclipped bounds, while visible is rect intersected with the clip; hits
    // test the visible part.
    EXPECT_EQ(regions.find("row1")->rect, (Rect { 0, 20, 200, 40 }));
    EXPECT_EQ(regions.find("row1")->visible, (Rect { 0, 50, 200, 10 }));
    EXPECT_EQ(regions.find("row4")->visible, (Rect { 0, 140, 200, 10 }));

    struct Case {
        std::string_view name;
        Point p;
        std::string_view want;
    };
    // (10, 45) lies inside row 1's rect but above the clip, so it falls through to the background,
    // as do points past row 4's clipped part.
    Case const cases[] {
        { "where row 0 would be", { 10, 10 }, "background" },
        { "row 1 above the clip", { 10, 45 }, "background" },
        { "row 1 inside the clip", { 10, 55 }, "row1" },
        { "row 3", { 10, 120 }, "row3" },
        { "row 4 inside the clip", { 10, 145 }, "row4" },
        { "row 4 below the clip", { 10, 155 }, "background" },
        { "where row 5 would be", { 10, 185 }, "background" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hit_id(regions, c.p), c.want);
    }
}

TEST(HitRegions, NestedClipsIntersect)
{
    HitRegions regions;
    // Nested clips intersect: (0, 0, 100, 100) and (50, 50, 100, 100) leave (50, 50, 50, 50).
    regions.push_clip({ 0, 0, 100, 100 });
    regions.push_clip({ 50, 50, 100, 100 });
    auto const inner = regions.add({ 0, 0, 200, 200 }, "inner");
    // Nothing can be recorded under a clip with no overlap, so add returns an empty optional.
    regions.push_clip({ 200, 200, 10, 10 }); // misses the outer clips entirely
    auto const hidden = regions.add({ 0, 0, 300, 300 }, "hidden");
    // Each pop restores the enclosing clip, one level at a time.
    regions.pop_clip();
    regions.pop_clip();
    auto const outer = regions.add({ 0, 0, 200, 200 }, "outer");
    regions.pop_clip();
    auto const free = regions.add({ 0, 0, 200, 200 }, "free");

    ASSERT_TRUE(inner && outer && free);
    EXPECT_FALSE(hidden);
    // The optional from add holds an index into regions().
    EXPECT_EQ(regions.regions()[*inner].visible, (Rect { 50, 50, 50, 50 }));
    EXPECT_EQ(regions.regions()[*outer].visible, (Rect { 0, 0, 100, 100 }));
    EXPECT_EQ(regions.regions()[*free].visible, (Rect { 0, 0, 200, 200 }));
    // Only the three visible adds were kept.
    EXPECT_EQ(regions.size(), 3u);
}

TEST(HitRegions, ALayerStartsUnclippedAndRestoresTheClip)
{
    HitRegions regions;
    regions.push_clip({ 0, 0, 100, 100 });
    // A new layer drops the current clip, so the popover reaches past the 100x100 clip; pop_layer
    // brings the clip back for the row.
    regions.push_layer(Layer::Popover);
    auto const popover = regions.add({ 80, 80, 60, 60 }, "popover");
    regions.pop_layer();
    auto const row = regions.add({ 80, 80, 60, 60 }, "row");
    regions.pop_clip();

    ASSERT_TRUE(popover && row);
    EXPECT_EQ(regions.regions()[*popover].visible, (Rect { 80, 80, 60, 60 }));
    EXPECT_EQ(regions.regions()[*popover].layer, Layer::Popover);
    // Back under the clip, the row keeps only its overlap, 80..100 on both axes.
    EXPECT_EQ(regions.regions()[*row].visible, (Rect { 80, 80, 20, 20 }));
    EXPECT_EQ(regions.regions()[*row].layer, Layer::Base);
}

TEST(HitRegions, EmptyRectsAreNotRecorded)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    HitRegions regions;
    // A zero or negative size, or NaN, makes add refuse the rect.
    EXPECT_FALSE(regions.add({ 0, 0, 0, 10 }, "zero width"));
    EXPECT_FALSE(regions.add({ 0, 0, 10, -1 }, "negative height"));
    EXPECT_FALSE(regions.add({ 0, 0, nan, 10 }, "not a number"));
    EXPECT_EQ(regions.size(), 0u);
}

TEST(HitRegions, FindTakesTheFirstInRecordingOrder)
{
    HitRegions regions;
    // The third argument is a payload stored with the region; both regions share the id "a".
    regions.add({ 0, 0, 10, 10 }, "a", 1);
    regions.add({ 20, 0, 10, 10 }, "a", 2);
    ASSERT_NE(regions.find("a"), nullptr);
    // find returns the earlier of the two.
    EXPECT_EQ(regions.find("a")->payload, 1u);
    EXPECT_EQ(regions.find("b"), nullptr);
    // clear removes every region.
    regions.clear();
    EXPECT_EQ(regions.find("a"), nullptr);
}

TEST(Interaction, PressAndReleaseOnTheSameRegionClicks)
{
    Interaction ui;
    ui.regions().add({ 0, 0, 50, 20 }, "a");
    ui.regions().add({ 0, 30, 50, 20 }, "b");

    // on_pointer_move returns the region under the pointer and records its id as hovered.
    ASSERT_NE(ui.on_pointer_move({ 5, 5 }), nullptr);
    EXPECT_TRUE(ui.is_hovered("a"));
    EXPECT_FALSE(ui.is_pressed("a"));
    ASSERT_NE(ui.on_pointer_down({ 5, 5 }), nullptr);
    EXPECT_TRUE(ui.is_pressed("a"));
    // The release point differs from the press point but lies inside the same region, which is
    // enough for a click.
    HitRegion const* const clicked = ui.on_pointer_up({ 40, 15 });
    ASSERT_NE(clicked, nullptr);
    EXPECT_EQ(clicked->id, "a");
    EXPECT_FALSE(ui.is_pressed("a"));
}

TEST(Interaction, ReleaseAnywhereElseCancels)
{
    struct Case {
        std::string_view name;
        Point release;
    };
    Case const cases[] {
        { "over another region", { 5, 35 } },
        { "over nothing", { 100, 100 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Interaction ui;
        ui.regions().add({ 0, 0, 50, 20 }, "a");
        ui.regions().add({ 0, 30, 50, 20 }, "b");
        (void)ui.on_pointer_down({ 5, 5 });
        (void)ui.on_pointer_move(c.release);
        // A release off the pressed region returns no click and clears the press.
        EXPECT_EQ(ui.on_pointer_up(c.release), nullptr);
        EXPECT_EQ(ui.state().pressed, "");
        // Coming back does not click: the press ended with the release.
        EXPECT_EQ(ui.on_pointer_up({ 5, 5 }), nullptr);
    }
}

TEST(Interaction, ReleaseWithoutAPressDoesNotClick)
{
    Interaction ui;
    ui.regions().add({ 0, 0, 50, 20 }, "a");
    // With nothing pressed a release cannot click.
    EXPECT_EQ(ui.on_pointer_up({ 5, 5 }), nullptr);
    (void)ui.on_pointer_down({ 100, 100 }); // a press over nothing arms nothing
    EXPECT_EQ(ui.on_pointer_up({ 5, 5 }), nullptr);
}

TEST(Interaction, IdsSurviveTheNextFrame)
{
    Interaction ui;
    ui.regions().add({ 0, 0, 50, 20 }, "a");
    (void)ui.on_pointer_down({ 5, 5 });
    ui.set_focus("a");
    // The state holds ids, not region pointers, so clearing the regions leaves it unchanged.
    InteractionState const before = ui.state();

    // The next frame records the list anew, one row lower.
    ui.regions().clear();
    EXPECT_EQ(ui.state(), before);
    ui.regions().add({ 0, 0, 50, 20 }, "new");
    ui.regions().add({ 0, 20, 50, 20 }, "a");
    // The release resolves the press by id in the new layout: (5, 25) hits the re-recorded "a".
    HitRegion const* const clicked = ui.on_pointer_up({ 5, 25 });
    ASSERT_NE(clicked, nullptr);
    EXPECT_EQ(clicked->id, "a");

    // A region that is gone is simply not hit.
    (void)ui.on_pointer_down({ 5, 25 });
    ui.regions().clear();
    // The press and focus ids persist while no region carries them; focused_region then finds none
    // and the release clicks nothing.
    EXPECT_TRUE(ui.is_pressed("a"));
    EXPECT_EQ(ui.on_pointer_up({ 5, 25 }), nullptr);
    EXPECT_EQ(ui.focused_region(), nullptr);
    EXPECT_TRUE(ui.is_focused("a"));
}

TEST(Interaction, LeavingClearsHoverButKeepsThePress)
{
    Interaction ui;
    ui.regions().add({ 0, 0, 50, 20 }, "a");
    (void)ui.on_pointer_down({ 5, 5 });
    // Leaving empties only the hovered id; the press stays armed, so a release over "a" still
    // clicks.
    ui.on_pointer_leave();
    EXPECT_EQ(ui.state().hovered, "");
    EXPECT_TRUE(ui.is_pressed("a"));
    EXPECT_NE(ui.on_pointer_up({ 5, 5 }), nullptr);
}

TEST(Interaction, TabWalksFocusableRegionsInOrderAndWraps)
{
    Interaction ui;
    // The fourth argument marks a region focusable; "label" is not.
    ui.regions().add({ 0, 0, 10, 10 }, "a", 0, true);
    ui.regions().add({ 0, 10, 10, 10 }, "label");
    ui.regions().add({ 0, 20, 10, 10 }, "b", 0, true);
    ui.regions().add({ 0, 30, 10, 10 }, "b", 0, true); // the same control recorded twice
    ui.regions().add({ 0, 40, 10, 10 }, "c", 0, true);

    struct Step {
        std::string_view name;
        bool forward;
        std::string_view want;
    };
    // Starts from no focus.
    Step const steps[] {
        { "next from nothing lands on the first", true, "a" },
        { "next skips what is not focusable", true, "b" },
        { "next skips a second region of the same id", true, "c" },
        { "next wraps to the first", true, "a" },
        { "previous wraps to the last", false, "c" },
        { "previous", false, "b" },
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.name);
        HitRegion const* const focused = step.forward ? ui.focus_next() : ui.focus_previous();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->id, step.want);
        EXPECT_TRUE(ui.is_focused(step.want));
    }
    ASSERT_NE(ui.focused_region(), nullptr);
    EXPECT_EQ(ui.focused_region()->id, "b");
}

TEST(Interaction, ShiftTabFromNothingLandsOnTheLast)
{
    // Having no focus and having focus on an id that no region carries both count as starting from
    // nothing.
    for (std::string_view const start : { "", "gone" }) {
        SCOPED_TRACE(start);
        Interaction ui;
        ui.regions().add({ 0, 0, 10, 10 }, "a", 0, true);
        ui.regions().add({ 0, 10, 10, 10 }, "b", 0, true);
        ui.regions().add({ 0, 20, 10, 10 }, "label");
        if (!start.empty())
            ui.set_focus(std::string(start));
        // Backwards from nothing lands on the last focusable region, passing over the
        // non-focusable label recorded after it.
        HitRegion const* const focused = ui.focus_previous();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->id, "b");
    }
}

TEST(Interaction, FocusWithNothingFocusable)
{
    Interaction ui;
    ui.regions().add({ 0, 0, 10, 10 }, "label");
    // With no focusable region both directions return nullptr and focus stays empty.
    EXPECT_EQ(ui.focus_next(), nullptr);
    EXPECT_EQ(ui.focus_previous(), nullptr);
    EXPECT_EQ(ui.state().focused, "");

    // The only focusable control keeps the focus.
    ui.regions().add({ 0, 10, 10, 10 }, "only", 0, true);
    // With one focusable region, moving forward twice wraps back onto it.
    ASSERT_NE(ui.focus_next(), nullptr);
    ASSERT_NE(ui.focus_next(), nullptr);
    EXPECT_TRUE(ui.is_focused("only"));
}
