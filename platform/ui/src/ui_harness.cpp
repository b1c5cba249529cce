// The UI test harness: frames on a simulated clock, input between them, and what the frame drew.
#include <vrel_ui/ui_harness.h>

#include <cstdio>
#include <utility>
#include <variant>

namespace vrel_ui {

// With a clip the visible part is where the text meets it, none when they do not meet; without a
// clip an empty text rect counts as not shown.
std::optional<Rect> DrawnText::visible() const noexcept
{
    Rect const whole = rect();
    if (clip)
        return intersection(whole, *clip);
    return whole.empty() ? std::nullopt : std::optional<Rect>(whole);
}

UiHarness::UiHarness(Widget& root, Size size, Theme theme, double start)
    : m_shot(size, std::move(theme))
    , m_root(root)
    , m_start(start)
    , m_now(start)
{
}

void UiHarness::frame()
{
    m_shot.sync(m_root, m_now);
    // A layout failure is kept in m_layout_error for the test to read, yet the frame is still
    // drawn; the next successful layout clears it.
    auto laid_out = m_shot.layout(m_root);
    if (laid_out)
        m_layout_error.reset();
    else
        m_layout_error = std::move(laid_out).error();
    m_shot.draw(m_root);
    m_shot.draw_floating_surfaces(m_root);
    ++m_frames;
    // Counted from the start rather than summed, so a long test does not drift.
    m_now = m_start + double(m_frames) * kFrameSeconds;
}

void UiHarness::frames(int count)
{
    for (int i = 0; i < count; ++i)
        frame();
}

EventResponse UiHarness::send(Event const& event) { return m_shot.handle_event(m_root, event, m_now); }

void UiHarness::move_to(Point p)
{
    // Remembered so wheel can send its event at the pointer.
    m_pointer = p;
    (void)send(PointerMove { p });
    frame();
}

// Move, press and release each get a frame, so widgets see hover, press and release in separate
// frames as with a real pointer.
void UiHarness::click(Point p, PointerButton button)
{
    move_to(p);
    (void)send(PointerDown { p, button });
    frame();
    (void)send(PointerUp { p, button });
    frame();
}

// Down and up go out together before a single frame.
void UiHarness::press_key(Key key, Modifiers mods, char32_t ch)
{
    (void)send(KeyDown { key, ch, mods });
    (void)send(KeyUp { key, ch, mods });
    frame();
}

void UiHarness::type(std::string_view text)
{
    (void)send(TextEntered { std::string(text) });
    frame();
}

void UiHarness::wheel(float dy)
{
    (void)send(Wheel { m_pointer, 0, dy, true });
    frame();
}

std::vector<DrawnText> UiHarness::drawn_texts() const
{
    std::vector<DrawnText> texts;
    // The clip in force, as the backend would compute it: each push intersects the one below.
    std::vector<std::optional<Rect>> clips;
    for (Command const& command : m_shot.scene().commands()) {
        if (auto const* push = std::get_if<cmd::PushClip>(&command)) {
            // A push inside another is cut to the outer clip; disjoint clips become an empty rect,
            // and so do clips pushed inside that one.
            std::optional<Rect> const outer = clips.empty() ? std::nullopt : clips.back();
            clips.push_back(outer ? intersection(push->rect, *outer).value_or(Rect {}) : push->rect);
        } else if (std::holds_alternative<cmd::PopClip>(command)) {
            if (!clips.empty())
                clips.pop_back();
        } else if (auto const* text = std::get_if<cmd::Text>(&command)) {
            // A text command carrying no text object is skipped.
            if (!text->text)
                continue;
            texts.push_back(DrawnText { text->text->text(), text->origin, text->text->size(), text->color,
                clips.empty() ? std::nullopt : clips.back() });
        }
    }
    return texts;
}

std::optional<DrawnText> UiHarness::find_text(std::string_view substring) const
{
    // Returns the first match in drawing order.
    for (DrawnText& text : drawn_texts()) {
        if (text.text.find(substring) != std::string::npos)
            return std::move(text);
    }
    return std::nullopt;
}

HitRegion const* UiHarness::region(std::string_view id) const
{
    HitRegions const* const all = regions();
    // nullptr when no regions are available or none has that id.
    return all ? all->find(id) : nullptr;
}

bool UiHarness::click_region(std::string_view id)
{
    HitRegion const* const target = region(id);
    if (!target)
        return false;
    // Clicks the centre of the region's visible part, not of its full bounds.
    click(target->visible.center());
    return true;
}

std::vector<vrel_actions::EncodedAction> UiHarness::dispatched() const
{
    std::vector<vrel_actions::EncodedAction> actions;
    // In the order the transport keeps its copies.
    for (auto const& copy : m_shot.actions().transport().copies())
        actions.push_back(copy.action);
    return actions;
}

namespace {

std::string describe(Rect r)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g x %g)", double(r.x), double(r.y), double(r.w), double(r.h));
    return text;
}

} // namespace

base::Result<void, std::string> UiHarness::check_texts_inside(Rect bounds, float slack) const
{
    // The slack widens every side. Example: bounds (0, 0, 100 x 20) and slack 1 allow (-1, -1, 102
    // x 22).
    Rect const allowed { bounds.x - slack, bounds.y - slack, bounds.w + 2 * slack, bounds.h + 2 * slack };
    for (DrawnText const& text : drawn_texts()) {
        std::optional<Rect> const shown = text.visible();
        // Text whose clip hides all of it cannot overflow, so it is skipped.
        if (!shown)
            continue;
        if (shown->x < allowed.x || shown->y < allowed.y || shown->right() > allowed.right()
            || shown->bottom() > allowed.bottom())
            return base::unexpected(
                "\"" + text.text + "\" shows at " + describe(*shown) + ", outside " + describe(bounds));
    }
    return {};
}

base::Result<void, std::string> UiHarness::check_not_blank() const
{
    auto const image = render();
    if (!image)
        return base::unexpected(image.error());
    for (std::uint32_t const pixel : image->pixels) {
        // One pixel that differs from the first is enough to pass.
        if (pixel != image->pixels.front())
            return {};
    }
    return base::unexpected(std::string("the frame is one colour"));
}

} // namespace vrel_ui
