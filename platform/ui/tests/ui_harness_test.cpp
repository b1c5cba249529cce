// Tests for the UI harness, driving a small list widget as the chat's views are driven: rows in a
// clipped, bottom-anchored scrolling list, and a popover opened over them.
#include <vrel_ui/scroll.h>
#include <vrel_ui/ui_harness.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace vrel_ui;

namespace {

constexpr Color kRow { 0.9f, 0.9f, 0.9f, 1 };
constexpr Color kPopover { 0.2f, 0.4f, 0.8f, 1 };
constexpr Rect kOpenButton { 0, 0, 100, 30 };
constexpr Rect kList { 0, 40, 200, 120 }; // four rows of 30 show
constexpr Rect kPopoverRect { 40, 110, 140, 70 }; // over rows 8 and 9, and past the list
constexpr float kRowHeight = 30;
constexpr int kRowCount = 10;

// The kind every action of the test widget carries; applying one changes nothing.
constexpr std::string_view kKind = "test.press";

class NoChange final : public vrel_actions::Applicable {
public:
    base::Result<void, vrel_actions::ActionError> apply(automerge::Document&) const override { return {}; }
    [[nodiscard]] std::string debug_text() const override { return "press"; }
    [[nodiscard]] bool is_read_only() const override { return true; }
    [[nodiscard]] bool changes_document() const override { return false; }
};

// Rows "Row 0" to "Row 9" in a list that starts at the latest (the last rows), an "Open" button
// that toggles a popover drawn from inside the list, and a press action for each.
class ListWidget final : public Widget {
public:
    void draw(DrawContext& context) override
    {
        Scene& scene = context.scene;
        HitRegions& regions = m_ui.regions();
        regions.clear();

        scene.fill_rect(kOpenButton, kRow);
        context.text.draw_text_weighted(scene, "Open", { 8, 6 }, 14, Weight::Regular, colors::black);
        regions.add(kOpenButton, "open", 0, true);

        float const top = m_scroll.place(kList.y, kList.bottom(), kRowHeight * kRowCount);
        scene.push_clip(kList);
        regions.push_clip(kList);
        for (int row = 0; row < kRowCount; ++row) {
            // Immediate mode: every row is drawn, and the clip decides what shows.
            Rect const rect { kList.x, top + kRowHeight * float(row), kList.w, kRowHeight - 2 };
            scene.fill_rect(rect, kRow);
            context.text.draw_text_weighted(scene, "Row " + std::to_string(row), { rect.x + 8, rect.y + 6 },
                14, Weight::Regular, colors::black);
            regions.add(rect, "row:" + std::to_string(row), std::uint32_t(row), true);
            if (row == 8 && m_popover_open)
                draw_popover(context);
        }
        regions.pop_clip();
        scene.pop_clip();
    }

    EventResponse handle_event(Event const& event, EventContext& context) override
    {
        if (auto const* move = std::get_if<PointerMove>(&event)) {
            (void)m_ui.on_pointer_move(move->pos);
        } else if (auto const* down = std::get_if<PointerDown>(&event)) {
            if (down->button == PointerButton::Primary)
                (void)m_ui.on_pointer_down(down->pos);
        } else if (auto const* up = std::get_if<PointerUp>(&event)) {
            if (up->button != PointerButton::Primary)
                return EventResponse::Ignored;
            if (HitRegion const* clicked = m_ui.on_pointer_up(up->pos))
                press(clicked->id, context);
        } else if (auto const* wheel = std::get_if<Wheel>(&event)) {
            m_scroll.wheel(wheel->dy * kWheelNotchPixels);
        } else {
            return EventResponse::Ignored;
        }
        return EventResponse::Handled;
    }

    [[nodiscard]] HitRegions const* hit_regions() const override { return &m_ui.regions(); }

private:
    // Opened from inside the list's clip, so it must go to its own layer to show whole and on top.
    void draw_popover(DrawContext& context)
    {
        context.scene.begin_layer(Layer::Popover);
        m_ui.regions().push_layer(Layer::Popover);
        context.scene.fill_rect(kPopoverRect, kPopover);
        context.text.draw_text_weighted(context.scene, "Popover", { kPopoverRect.x + 8, kPopoverRect.y + 8 },
            14, Weight::Bold, colors::white);
        m_ui.regions().add(kPopoverRect, "popover");
        m_ui.regions().pop_layer();
        context.scene.end_layer();
    }

    void press(std::string const& id, EventContext& context)
    {
        if (id == "open") {
            m_popover_open = !m_popover_open;
            return;
        }
        if (context.actions)
            (void)context.actions->dispatch(
                vrel_actions::EncodedAction { std::string(kKind), id, std::nullopt });
    }

    Interaction m_ui;
    BottomAnchoredScroll m_scroll;
    bool m_popover_open {};
};

class UiHarnessTest : public testing::Test {
protected:
    UiHarnessTest()
    {
        ui.shot().action_registry_mut().register_decoder(std::string(kKind),
            [](std::string_view, std::string_view)
                -> base::Result<std::unique_ptr<vrel_actions::Applicable>, vrel_actions::ActionError> {
                return std::unique_ptr<vrel_actions::Applicable>(std::make_unique<NoChange>());
            });
        ui.frame();
    }

    std::vector<std::string> pressed() const
    {
        std::vector<std::string> out;
        for (vrel_actions::EncodedAction const& action : ui.dispatched())
            out.push_back(action.payload);
        return out;
    }

    ListWidget widget;
    UiHarness ui { widget, { 240, 200 } };
};

std::uint32_t rgb_of(Color c)
{
    auto const byte = [](float v) { return std::uint32_t(std::lround(v * 255)); };
    return 0xff000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

} // namespace

TEST_F(UiHarnessTest, ClickingARowDispatchesItsAction)
{
    ASSERT_NE(ui.region("row:8"), nullptr);
    EXPECT_TRUE(ui.click_region("row:8"));
    EXPECT_EQ(pressed(), (std::vector<std::string> { "row:8" }));
    EXPECT_EQ(ui.frame_count(), 4u) << "the first frame, then one each for move, press and release";
    EXPECT_DOUBLE_EQ(ui.now(), 1 + 4 * UiHarness::kFrameSeconds);

    // A press on one row and a release on another is no click.
    ui.move_to(ui.region("row:7")->visible.center());
    (void)ui.send(PointerDown { ui.pointer() });
    ui.frame();
    (void)ui.send(PointerUp { ui.region("row:9")->visible.center() });
    ui.frame();
    EXPECT_EQ(pressed().size(), 1u);
}

TEST_F(UiHarnessTest, ARowScrolledOutOfTheListIsNotHit)
{
    // At the latest, rows 6 to 9 show; the first rows lie above the list, under the button.
    EXPECT_EQ(ui.region("row:2"), nullptr);
    EXPECT_FALSE(ui.click_region("row:2"));
    std::optional<DrawnText> const hidden = ui.find_text("Row 2");
    ASSERT_TRUE(hidden.has_value()) << "drawn, and cut away by the list's clip";
    EXPECT_FALSE(hidden->visible().has_value());
    ui.click(hidden->rect().center());
    EXPECT_TRUE(pressed().empty());

    auto const inside = ui.check_texts_inside(kList);
    EXPECT_FALSE(inside) << "the button's label is outside the list";
    auto const whole = ui.check_texts_inside({ 0, 0, 240, 200 });
    EXPECT_TRUE(whole) << whole.error();

    // Scrolled up to the start, row 2 shows and is pressed.
    ui.move_to(kList.center());
    ui.wheel(10);
    ASSERT_NE(ui.region("row:2"), nullptr);
    EXPECT_EQ(ui.region("row:9"), nullptr);
    EXPECT_TRUE(ui.click_region("row:2"));
    EXPECT_EQ(pressed(), (std::vector<std::string> { "row:2" }));
}

TEST_F(UiHarnessTest, APopoverSwallowsAClickOverARowBeneathIt)
{
    // Row 9 is recorded after the popover, which is opened while drawing row 8.
    Point const over_row_9 { kPopoverRect.x + 10, kPopoverRect.y + 30 };
    ASSERT_EQ(ui.regions()->hit(over_row_9)->id, "row:9");
    EXPECT_TRUE(ui.click_region("open"));
    ASSERT_TRUE(ui.find_text("Popover").has_value());
    EXPECT_EQ(ui.drawn_texts().back().text, "Popover") << "painted last, over the rows drawn after it";

    ui.click(over_row_9);
    EXPECT_EQ(pressed(), (std::vector<std::string> { "popover" }));
    auto const image = ui.render();
    ASSERT_TRUE(image.has_value()) << image.error();
    Point const below_list { kPopoverRect.right() - 5, kPopoverRect.bottom() - 5 }; // not cut by the list
    EXPECT_EQ(
        image->pixels[std::size_t(below_list.y) * std::size_t(image->width) + std::size_t(below_list.x)],
        rgb_of(kPopover));

    // Shut again, the same click reaches the row.
    EXPECT_TRUE(ui.click_region("open"));
    ui.click(over_row_9);
    EXPECT_EQ(pressed(), (std::vector<std::string> { "popover", "row:9" }));
}

TEST_F(UiHarnessTest, DrawnTextsCarryTheirStringsPlacesAndClips)
{
    std::optional<DrawnText> const open = ui.find_text("Open");
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->origin, (Point { 8, 6 }));
    EXPECT_GT(open->size.w, 0);
    EXPECT_FALSE(open->clip.has_value());
    std::optional<DrawnText> const row = ui.find_text("Row 9");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->clip, kList);
    EXPECT_FALSE(ui.find_text("Row 10").has_value());
    auto const not_blank = ui.check_not_blank();
    EXPECT_TRUE(not_blank) << not_blank.error();
}

TEST(UiHarness, ABlankFrameIsReported)
{
    Widget nothing;
    UiHarness ui(nothing, { 40, 30 });
    ui.frame();
    EXPECT_TRUE(ui.drawn_texts().empty());
    EXPECT_EQ(ui.regions(), nullptr);
    EXPECT_FALSE(ui.click_region("anything"));
    EXPECT_FALSE(ui.check_not_blank());
    EXPECT_TRUE(ui.check_texts_inside({ 0, 0, 1, 1 }));
}
