// Tests for the bottom-anchored list scroll, frame by frame.
#include <vrel_ui/scroll.h>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

using namespace vrel_ui;

namespace {

constexpr float kTop = 100;
constexpr float kBottom = 500; // a viewport 400 high, centred at 300
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

struct Frame {
    float height;
    std::optional<float> reveal_centre {};
    float bottom { kBottom };
};
struct Wheel {
    float delta;
};
struct Reveal { };
struct Jump { };
struct SetOffset {
    float offset;
};
using Step = std::variant<Frame, Wheel, Reveal, Jump, SetOffset>;

struct Case {
    std::string_view name;
    std::vector<Step> steps;
    float want_y; // the content top of the last frame
    float want_offset;
    bool want_following;
};

} // namespace

TEST(BottomAnchoredScroll, FrameByFrame)
{
    Case const cases[] {
        { "short content starts at the top", { Frame { 300 } }, kTop, 0, true },
        { "long content starts at the latest", { Frame { 1000 } }, -500, 0, true },
        { "content exactly the viewport's height", { Frame { 400 } }, kTop, 0, true },
        { "growth at the bottom stays at the bottom", { Frame { 1000 }, Frame { 1200 } }, -700, 0, true },
        { "growth while scrolled up keeps the view",
            { Frame { 1000 }, Wheel { 200 }, Frame { 1000 }, Frame { 1200 } }, -300, 400, false },
        { "shrinking while scrolled up keeps the view",
            { Frame { 1000 }, Wheel { 200 }, Frame { 1000 }, Frame { 900 } }, -300, 100, false },
        { "a taller viewport while following stays at the latest",
            { Frame { 1000 }, Frame { 1000, {}, 600 } }, -400, 0, true },
        { "wheel past the top clamps", { Frame { 1000 }, Wheel { 10000 }, Frame { 1000 } }, kTop, 600,
            false },
        { "wheel past the top and back moves at once",
            { Frame { 1000 }, Wheel { 10000 }, Wheel { -100 }, Frame { 1000 } }, 0, 500, false },
        { "wheel past the bottom clamps and follows again",
            { Frame { 1000 }, Wheel { 200 }, Frame { 1000 }, Wheel { -10000 }, Frame { 1000 } }, -500, 0,
            true },
        { "wheel on short content stays at the top", { Frame { 300 }, Wheel { 100 }, Frame { 300 } }, kTop, 0,
            true },
        { "within half a pixel of the latest still follows",
            { Frame { 1000 }, Wheel { 0.5f }, Frame { 1000 } }, -499.5f, 0.5f, true },
        { "a wheel before the first frame is clamped by it", { Wheel { 5000 }, Frame { 1000 } }, kTop, 600,
            false },
        { "reveal centres the item", { Frame { 1000 }, Reveal {}, Frame { 1000, 600 } }, -300, 200, false },
        { "reveal near the latest clamps to the bottom", { Frame { 1000 }, Reveal {}, Frame { 1000, 950 } },
            -500, 0, true },
        { "reveal near the start clamps to the top", { Frame { 1000 }, Reveal {}, Frame { 1000, 50 } }, kTop,
            600, false },
        { "reveal centres even as content grows",
            { Frame { 1000 }, Wheel { 300 }, Frame { 1000 }, Reveal {}, Frame { 1200, 600 } }, -300, 400,
            false },
        { "a reveal whose item is gone is used up",
            { Frame { 1000 }, Wheel { 200 }, Frame { 1000 }, Reveal {}, Frame { 1000 }, Frame { 1000, 600 } },
            -500, 0, true },
        { "jump to the latest follows again",
            { Frame { 1000 }, Wheel { 300 }, Frame { 1000 }, Jump {}, Frame { 1200 } }, -700, 0, true },
        { "a set offset holds from the first frame", { SetOffset { 220 }, Frame { 1000 } }, -280, 220,
            false },
        { "a set offset holds as content grows", { SetOffset { 220 }, Frame { 1000 }, Frame { 1100 } }, -280,
            320, false },
        { "numbers that are not finite count as 0",
            { Frame { 1000 }, Wheel { kNan }, Frame { kNan }, Reveal {}, Frame { 1000, kNan } }, -500, 0,
            true },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BottomAnchoredScroll scroll;
        std::optional<float> y;
        for (Step const& step : c.steps) {
            if (auto const* frame = std::get_if<Frame>(&step))
                y = scroll.place(kTop, frame->bottom, frame->height, frame->reveal_centre);
            else if (auto const* wheel = std::get_if<Wheel>(&step))
                scroll.wheel(wheel->delta);
            else if (std::holds_alternative<Reveal>(step))
                scroll.request_reveal();
            else if (std::holds_alternative<Jump>(step))
                scroll.jump_to_latest();
            else if (auto const* set = std::get_if<SetOffset>(&step))
                scroll.set_offset(set->offset);
        }
        ASSERT_TRUE(y.has_value());
        EXPECT_FLOAT_EQ(*y, c.want_y);
        EXPECT_FLOAT_EQ(scroll.offset(), c.want_offset);
        EXPECT_EQ(scroll.following(), c.want_following);
        EXPECT_FALSE(scroll.reveal_pending());
    }
}

TEST(BottomAnchoredScroll, RevealStaysPendingUntilTheNextFrame)
{
    BottomAnchoredScroll scroll;
    (void)scroll.place(kTop, kBottom, 1000);
    scroll.request_reveal();
    EXPECT_TRUE(scroll.reveal_pending());
    EXPECT_FALSE(scroll.following());
    (void)scroll.place(kTop, kBottom, 1000, 600);
    EXPECT_FALSE(scroll.reveal_pending());
    EXPECT_EQ(scroll.previous_height(), 1000);
}

TEST(BottomAnchoredScroll, AnUpwardWheelStopsFollowingAtOnce)
{
    BottomAnchoredScroll scroll;
    (void)scroll.place(kTop, kBottom, 1000);
    scroll.wheel(-kWheelNotchPixels);
    EXPECT_TRUE(scroll.following());
    scroll.wheel(kWheelNotchPixels);
    EXPECT_FALSE(scroll.following()) << "a list that is read must not mark its channel read";
    EXPECT_EQ(scroll.offset(), kWheelNotchPixels);
}
