/*
 * Tests the chat window's layout rules: which width modes a window is in, where each region sits,
 * how tall the composer grows, and how the sidebar and right panel dock, slide or cover. It also
 * tests PanelSlide, which animates a panel. A PanelSlide is ticked with the current narrow flag
 * and a time in seconds. Its eased value is what the layout tests feed in as sidebar_eased and
 * right_eased.
 */
#include <app/layout.h>
#include <app/panel_slide.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

namespace chat {
namespace {

using vrel_ui::Rect;

// One breakpoint case: the window width in pixels, the scale s, and the expected modes.
struct ModeCase {
    std::string_view name;
    float width;
    float s;
    bool narrow;
    bool compact;
};

TEST(Layout, WidthModesAtTheirBreakpoints)
{
    ModeCase const cases[] = {
        { "759 is narrow", 759, 1, true, true },
        { "760 is wide", 760, 1, false, true },
        { "1039 is compact", 1039, 1, false, true },
        { "1040 docks the right panel", 1040, 1, false, false },
        { "1500 at scale 2 is 750 logical", 1500, 2, true, true },
        { "a scale under 1 does not widen", 700, 0.5f, true, true },
    };
    // The width is divided by the scale before the breakpoints apply: 1500 at scale 2 is 750,
    // under 760, so narrow. A scale of 0.5 still leaves 700 narrow.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const modes = modes_for(c.width, c.s);
        ASSERT_TRUE(modes);
        EXPECT_EQ(modes->narrow, c.narrow);
        EXPECT_EQ(modes->compact, c.compact);
    }
    EXPECT_FALSE(modes_for(0.5f, 1)) << "a width under one pixel keeps the last modes";
    EXPECT_FALSE(modes_for(NAN, 1));
}

// A 1280×800 window with the sidebar shown and one line of composer text, 19 pixels, which gives
// the composer its 76-pixel minimum.
LayoutInput wide_window()
{
    LayoutInput in;
    in.window = { 0, 0, 1280, 800 };
    in.sidebar_shown = true;
    in.composer_text_height = 19;
    return in;
}

// The content starts right of the 316-pixel sidebar. The composer sits 12 above the bottom and 14
// in from each content edge, and the list ends 6 above it.
TEST(Layout, WideWindowPlacesEveryRegion)
{
    FrameLayout const out = compute_layout(wide_window());
    EXPECT_EQ(out.content_left, 316);
    EXPECT_EQ(out.content_right, 1280);
    EXPECT_EQ(out.header, Rect::from_edges(316, 0, 1280, 60));
    EXPECT_EQ(out.composer, Rect::from_edges(330, 800 - 12 - 76, 1266, 788));
    EXPECT_EQ(out.list, Rect::from_edges(316, 60, 1280, 800 - 12 - 76 - 6));
    EXPECT_FALSE(out.right_panel);
    EXPECT_FALSE(out.toggle_present);
    EXPECT_EQ(out.header_inset, 18);
}

// The height is 76 up to 19 text pixels, then grows one for one: 59 gives 116. It stops at 200. At
// scale 2 every figure doubles: 38 gives 152, and the cap is 400.
TEST(Layout, ComposerGrowsWithItsTextUpTo200ScaledPixels)
{
    struct Case {
        float text;
        float s;
        float height;
    } const cases[]
        = { { 19, 1, 76 }, { 0, 1, 76 }, { 59, 1, 116 }, { 500, 1, 200 }, { 38, 2, 152 }, { 1e6f, 2, 400 } };
    for (auto const& c : cases)
        EXPECT_EQ(composer_height(c.text, c.s), c.height) << c.text << " at " << c.s;
}

// Docked, the panel is 360 wide and pushes content_right to 920. Compact with right_eased 0.5,
// only half of it shows: x = 1000 − 180.
TEST(Layout, RightPanelDocksOrSlidesOrCoversForAThread)
{
    LayoutInput in = wide_window();
    in.right_shown = true;
    EXPECT_EQ(compute_layout(in).right_panel, Rect::from_edges(920, 0, 1280, 800));
    EXPECT_EQ(compute_layout(in).content_right, 920);

    in.window = { 0, 0, 1000, 800 };
    in.modes.compact = true;
    in.right_eased = 0.5f;
    FrameLayout sliding = compute_layout(in);
    ASSERT_TRUE(sliding.right_panel);
    EXPECT_EQ(sliding.right_panel->x, 1000 - 180);
    EXPECT_EQ(sliding.right_panel->w, 360);
    EXPECT_EQ(sliding.content_right, 1000) << "a compact panel slides over the content";

    in.thread_open = true;
    FrameLayout const thread = compute_layout(in);
    EXPECT_EQ(thread.right_panel, in.window) << "a thread covers a compact window";
    EXPECT_FALSE(thread.toggle_present) << "no sidebar toggle over a covering thread";
}

// With sidebar_eased 0.25, the sidebar is shifted left by the hidden 0.75 of its 316 pixels. The
// header inset of 54 clears the 32-pixel toggle at x 12, which is centred in the 60-pixel header.
TEST(Layout, NarrowSidebarSlidesOverTheContentWithAToggle)
{
    LayoutInput in = wide_window();
    in.window = { 0, 0, 700, 800 };
    in.modes = { true, true };
    in.sidebar_eased = 0.25f;
    FrameLayout const out = compute_layout(in);
    EXPECT_EQ(out.content_left, 0);
    EXPECT_FLOAT_EQ(out.sidebar_x, -316 * 0.75f);
    EXPECT_TRUE(out.sidebar_visible);
    EXPECT_TRUE(out.toggle_present);
    EXPECT_EQ(out.header_inset, 54);
    EXPECT_EQ(out.toggle, (Rect { 12, 30 - 16, 32, 32 }));
}

// The first tick snaps to the mode's target and returns false. Later ticks move by 1 − e^(−14·dt)
// of the remaining gap and return true while still moving.
TEST(PanelSlide, SnapsAtFirstThenEasesToItsTarget)
{
    PanelSlide sidebar = PanelSlide::open();
    EXPECT_FALSE(sidebar.tick(true, 0))
        << "a window narrow at start shows the sidebar hidden without sliding";
    EXPECT_EQ(sidebar.progress(), 0);
    EXPECT_FALSE(sidebar.shown());

    // Crossing into the wide mode slides the sidebar in.
    EXPECT_TRUE(sidebar.tick(false, 0.05));
    float const after_one = sidebar.progress();
    EXPECT_NEAR(after_one, 1 - std::exp(-14 * 0.05), 1e-5);
    for (int frame = 1; frame < 200 && sidebar.tick(false, 0.05 + frame / 60.0); ++frame) { }
    EXPECT_EQ(sidebar.progress(), 1) << "snaps to the target once within 0.001";
    EXPECT_FLOAT_EQ(sidebar.eased(), 1);
}

TEST(PanelSlide, OverrideWinsUntilTheModeChanges)
{
    PanelSlide right = PanelSlide::closed();
    right.tick(true, 0);
    right.toggle();
    EXPECT_TRUE(right.shown());
    right.tick(true, 0.016);
    EXPECT_TRUE(right.shown());
    right.tick(false, 0.032); // widened: the override is forgotten
    EXPECT_FALSE(right.override_value());
    EXPECT_FALSE(right.shown()) << "created closed: its open choice is off";
}

// A gap of 100 seconds is treated as 0.1 seconds.
TEST(PanelSlide, ALongPauseMovesAtMostATenthOfASecond)
{
    PanelSlide sidebar = PanelSlide::open();
    sidebar.tick(true, 0);
    sidebar.tick(false, 100); // the window slept
    EXPECT_NEAR(sidebar.progress(), 1 - std::exp(-14 * 0.1), 1e-5);
}

} // namespace
} // namespace chat
