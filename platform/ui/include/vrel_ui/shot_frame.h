// A headless frame: drives a widget through sync, layout and draw, and renders it to pixels.
//
// It paints through the same backend as the window, so screenshots and tests see exactly what a
// user would, without a display.
#pragma once

#include <base/result.h>
#include <vrel_actions/executor.h>
#include <vrel_ui/action_host.h>
#include <vrel_ui/geometry.h>
#include <vrel_ui/image.h>
#include <vrel_ui/persist.h>
#include <vrel_ui/platform.h>
#include <vrel_ui/scene.h>
#include <vrel_ui/text.h>
#include <vrel_ui/theme.h>
#include <vrel_ui/widget.h>

#include <memory>
#include <string>

namespace vrel_ui {

// NOTE: Register the application's decoders in action_registry_mut() before the first sync.
class ShotFrame {
public:
    // A frame of `size` logical pixels rendered at `device_scale` pixels per logical pixel; a
    // scale that is not a positive finite number counts as 1. Its document lives in memory only.
    ShotFrame(Size size, Theme theme, float device_scale = 1);
    // The same over a document the caller keeps, such as a workspace file opened with persist::,
    // so that every change the widget makes goes where the window's would.
    // NOTE: `document` must outlive the frame.
    ShotFrame(Size size, Theme theme, automerge::Document& document, float device_scale = 1);
    ~ShotFrame();

    void sync(Widget& widget, double now);
    // Hands one event to the widget as the window would between frames.
    EventResponse handle_event(Widget& widget, Event const& event, double now);
    // Lays the widget out in the whole frame; the error is the layout's reason as text.
    [[nodiscard]] base::Result<void, std::string> layout(Widget& widget);
    // Records a fresh scene: the theme background, then the widget, its layers merged on top.
    void draw(Widget& widget);
    // Adds the widget's floating surface, if it has one, on top of the recorded frame.
    void draw_floating_surfaces(Widget& widget);

    // Renders the recorded scene: premultiplied ARGB at size * device_scale.
    [[nodiscard]] base::Result<Image, std::string> render_image() const;
    // Renders the recorded scene and writes it as a PNG file; the error names the path and why.
    [[nodiscard]] base::Result<void, std::string> write_png(std::string const& path) const;

    [[nodiscard]] Scene const& scene() const noexcept { return m_scene; }
    [[nodiscard]] TextRenderer& text() noexcept { return m_text; }
    [[nodiscard]] Theme const& theme() const noexcept { return m_theme; }
    [[nodiscard]] Size size() const noexcept { return m_size; }
    [[nodiscard]] float device_scale() const noexcept { return m_device_scale; }
    void set_size(Size size) noexcept { m_size = size; }

    [[nodiscard]] vrel_actions::ActionRegistry& action_registry_mut() noexcept { return m_registry; }
    [[nodiscard]] automerge::Document& document();
    [[nodiscard]] DocumentActionHost& actions() noexcept { return *m_actions; }
    [[nodiscard]] DocumentActionHost const& actions() const noexcept { return *m_actions; }
    [[nodiscard]] MemoryClipboard& clipboard() noexcept { return m_clipboard; }

private:
    Size m_size;
    Theme m_theme;
    float m_device_scale { 1 };
    double m_now {};
    Scene m_scene;
    TextRenderer m_text;
    vrel_actions::ActionRegistry m_registry;
    std::unique_ptr<PersistedDocument> m_owned; // none over a caller's document
    automerge::Document* m_document {};
    std::unique_ptr<DocumentActionHost> m_actions;
    MemoryClipboard m_clipboard;
    NullTextInputHost m_text_input;
};

} // namespace vrel_ui
