// A frame-driven harness for UI tests: it drives a root widget through whole frames on a simulated
// clock, feeds it input between frames as the window would, and answers what the last frame drew,
// which regions it recorded and which actions reached the document.
//
//   UiHarness ui(root, { 800, 600 });
//   ui.shot().action_registry_mut().register_decoder("chat", decode);
//   ui.frame();
//   ui.click_region("chat.channel:c_general");
//   EXPECT_EQ(ui.dispatched().size(), 1u);
//   EXPECT_TRUE(ui.find_text("# general"));
//
// Nothing here reads the widget's internals: it sees what a user would (the painted texts and
// pixels) and what the widget publishes (its hit regions, its dispatched actions).
#pragma once

#include <base/result.h>
#include <vrel_actions/actions.h>
#include <vrel_ui/event.h>
#include <vrel_ui/geometry.h>
#include <vrel_ui/image.h>
#include <vrel_ui/interaction.h>
#include <vrel_ui/shot_frame.h>
#include <vrel_ui/theme.h>
#include <vrel_ui/widget.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrel_ui {

// One text command of the last frame.
struct DrawnText {
    std::string text;
    Point origin; // the layout's top-left
    Size size;
    Color color;
    // The clips it was painted under, intersected (corner radii ignored); none when unclipped. An
    // empty rect: clipped away entirely.
    std::optional<Rect> clip;

    [[nodiscard]] Rect rect() const noexcept { return { origin.x, origin.y, size.w, size.h }; }
    // The part a user can see: the rect cut to the clip; none when nothing shows.
    [[nodiscard]] std::optional<Rect> visible() const noexcept;
};

class UiHarness {
public:
    // Frames run at `start` seconds, then 1/60 s apart.
    static constexpr double kFrameSeconds = 1.0 / 60;

    // NOTE: `root` must outlive the harness. Register the application's decoders through shot()
    // before the first frame.
    UiHarness(Widget& root, Size size, Theme theme = Theme::light(), double start = 1);

    // One whole frame: sync, layout, draw (floating surfaces on top), then the clock moves on.
    void frame();
    void frames(int count);

    // Input, each followed by one frame (a click by one after the press and one after the
    // release). Events carry the clock of the frame that follows them.
    void move_to(Point p);
    void click(Point p, PointerButton button = PointerButton::Primary);
    void right_click(Point p) { click(p, PointerButton::Secondary); }
    // A key press and release; `ch` is the lower-case code point of a Key::Character. The text a
    // key produces is separate: type() it.
    void press_key(Key key, Modifiers mods = ModNone, char32_t ch = 0);
    // Commits `text` at once, as an input method does.
    void type(std::string_view text);
    // Wheel notches at the pointer; positive dy scrolls towards older content (up).
    void wheel(float dy);
    // Hands one event to the root widget as it is, without a frame.
    EventResponse send(Event const& event);

    // The texts of the last frame in painting order, popovers and tooltips last.
    [[nodiscard]] std::vector<DrawnText> drawn_texts() const;
    // The first drawn text containing `substring`.
    [[nodiscard]] std::optional<DrawnText> find_text(std::string_view substring) const;
    // The root widget's regions of the last frame; null when it publishes none.
    [[nodiscard]] HitRegions const* regions() const { return m_root.hit_regions(); }
    [[nodiscard]] HitRegion const* region(std::string_view id) const;
    // Clicks the centre of the region's visible part; false (and no click) when there is no such
    // region in the last frame.
    bool click_region(std::string_view id);
    // Every action the host has applied, oldest first.
    [[nodiscard]] std::vector<vrel_actions::EncodedAction> dispatched() const;
    [[nodiscard]] base::Result<Image, std::string> render() const { return m_shot.render_image(); }

    // Checks for tests; the error says what is wrong.
    // Every text a user can see of the last frame lies inside `bounds`, give or take `slack`.
    [[nodiscard]] base::Result<void, std::string> check_texts_inside(Rect bounds, float slack = 0.5f) const;
    // The last frame painted more than one colour.
    [[nodiscard]] base::Result<void, std::string> check_not_blank() const;

    [[nodiscard]] ShotFrame& shot() noexcept { return m_shot; }
    [[nodiscard]] Widget& root() noexcept { return m_root; }
    [[nodiscard]] double now() const noexcept { return m_now; }
    [[nodiscard]] Point pointer() const noexcept { return m_pointer; }
    [[nodiscard]] std::size_t frame_count() const noexcept { return m_frames; }
    // Why the last frame's layout failed (the widget kept its earlier bounds), if it did.
    [[nodiscard]] std::optional<std::string> const& layout_error() const noexcept { return m_layout_error; }

private:
    ShotFrame m_shot;
    Widget& m_root;
    double m_start {};
    double m_now {};
    Point m_pointer;
    std::size_t m_frames {};
    std::optional<std::string> m_layout_error;
};

} // namespace vrel_ui
