// Tests for the scene's layers: recorded apart, merged in layer order, painted on top.
#include <vrel_ui/scene.h>
#include <vrel_ui/shot_frame.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <variant>
#include <vector>

using namespace vrel_ui;

namespace {

constexpr Color kRed { 1, 0, 0, 1 };
constexpr Color kGreen { 0, 1, 0, 1 };
constexpr Color kBlue { 0, 0, 1, 1 };

// Marks each fill by its x, so the painting order reads back as a list.
void mark(Scene& scene, float x) { scene.fill_rect({ x, 0, 1, 1 }, kRed); }

std::vector<float> marks(Scene const& scene)
{
    std::vector<float> out;
    for (Command const& command : scene.commands()) {
        if (auto const* fill = std::get_if<cmd::FillRect>(&command))
            out.push_back(fill->rect.x);
    }
    return out;
}

std::uint32_t rgb_of(Color c)
{
    auto const byte = [](float v) { return std::uint32_t(std::lround(v * 255)); };
    return 0xff000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Opens a popover from inside a clipped list, then covers the whole frame in the base layer.
class PopoverUnderLaterFill final : public Widget {
public:
    void draw(DrawContext& context) override
    {
        Scene& scene = context.scene;
        scene.push_clip({ 0, 0, 10, 10 });
        scene.fill_rect({ 0, 0, 10, 10 }, kRed);
        scene.begin_layer(Layer::Popover);
        scene.fill_rect({ 12, 12, 10, 10 }, kBlue); // outside the list's clip
        scene.end_layer();
        scene.pop_clip();
        scene.fill_rect(m_bounds, kGreen);
    }
};

} // namespace

TEST(SceneLayers, MergeOrdersByLayerAndKeepsRecordingOrderWithin)
{
    Scene scene;
    mark(scene, 0);
    scene.begin_layer(Layer::Popover);
    mark(scene, 30);
    scene.end_layer();
    mark(scene, 1);
    scene.begin_layer(Layer::Tooltip);
    mark(scene, 40);
    scene.end_layer();
    scene.begin_layer(Layer::Panel);
    mark(scene, 10);
    scene.begin_layer(Layer::Popover); // nested: a menu opened from a panel
    EXPECT_EQ(scene.current_layer(), Layer::Popover);
    mark(scene, 31);
    scene.end_layer();
    EXPECT_EQ(scene.current_layer(), Layer::Panel);
    mark(scene, 11);
    scene.begin_layer(Layer::Base); // back to the base from inside a layer
    mark(scene, 2);
    scene.end_layer();
    scene.end_layer();
    mark(scene, 3);

    EXPECT_EQ(marks(scene), (std::vector<float> { 0, 1, 2, 3 })) << "before the merge: the base layer";
    EXPECT_EQ(scene.size(), 9u) << "counts every layer";
    scene.merge_layers();
    EXPECT_EQ(marks(scene), (std::vector<float> { 0, 1, 2, 3, 10, 11, 30, 31, 40 }));
    EXPECT_EQ(scene.commands().size(), 9u);
    EXPECT_EQ(scene.size(), 9u) << "nothing is left behind in the layers";

    // Merging again changes nothing; commands recorded after a merge go on top as usual.
    scene.merge_layers();
    EXPECT_EQ(scene.size(), 9u);
}

TEST(SceneLayers, ClearEmptiesEveryLayer)
{
    Scene scene;
    mark(scene, 0);
    scene.begin_layer(Layer::Overlay);
    mark(scene, 20);
    scene.clear(); // a frame abandoned with a layer open
    EXPECT_EQ(scene.size(), 0u);
    EXPECT_EQ(scene.current_layer(), Layer::Base);
    mark(scene, 1);
    scene.merge_layers();
    EXPECT_EQ(marks(scene), (std::vector<float> { 1 }));
}

TEST(SceneLayersDeathTest, UnbalancedLayersAreProgrammerErrors)
{
    EXPECT_DEATH(
        {
            Scene scene;
            scene.end_layer();
        },
        "m_open.empty");
    EXPECT_DEATH(
        {
            Scene scene;
            scene.begin_layer(Layer::Popover);
            scene.merge_layers();
        },
        "m_open.empty");
}

TEST(SceneLayers, APopoverPaintsOverALaterBaseFill)
{
    ShotFrame frame({ 30, 30 }, Theme::light());
    PopoverUnderLaterFill widget;
    ASSERT_TRUE(frame.layout(widget).has_value());
    frame.draw(widget);
    auto const image = frame.render_image();
    ASSERT_TRUE(image.has_value()) << image.error();
    auto const pixel = [&](int x, int y) { return image->pixels[std::size_t(y * image->width + x)]; };
    EXPECT_EQ(pixel(15, 15), rgb_of(kBlue)) << "the popover is on top and not cut by the list's clip";
    EXPECT_EQ(pixel(5, 5), rgb_of(kGreen));
    EXPECT_EQ(pixel(25, 25), rgb_of(kGreen));
}
