// The drawing scene: a list of value draw commands that a frame records and a backend paints.
//
// Widgets never touch Cairo; they append commands here, which keeps layout and painting testable
// without a window and lets the window and the headless screenshot frame paint identically.
//
// Popovers and tooltips are requested from deep inside a frame, under clips and before content
// drawn later; they record into a later layer instead, and the frame's owner merges the layers
// once the frame is drawn:
//
//   scene.begin_layer(Layer::Popover);
//   draw_popover(scene, ...);
//   scene.end_layer();
//   ...
//   scene.merge_layers(); // then paint scene.commands()
#pragma once

#include <vrel_ui/color.h>
#include <vrel_ui/geometry.h>
#include <vrel_ui/image.h>
#include <vrel_ui/layer.h>

#include <array>
#include <cstddef>
#include <memory>
#include <variant>
#include <vector>

namespace vrel_ui {

class ShapedText;

namespace cmd {
struct FillRect {
    Rect rect;
    Color color;
};
struct FillRoundRect {
    Rect rect;
    float radius;
    Color color;
};
struct StrokeRoundRect {
    Rect rect;
    float radius;
    float width;
    Color color;
};
struct FillDisc {
    Point center;
    float radius;
    Color color;
};
struct StrokeRing {
    Point center;
    float radius;
    float width;
    Color color;
};
struct Line {
    Point from;
    Point to;
    float width;
    Color color;
};
// A vertical gradient from top to bottom colour, inside a rounded rect.
struct VerticalGradient {
    Rect rect;
    float radius;
    Color top;
    Color bottom;
};
// A soft shadow under a rounded rect, blurred over `blur` pixels and moved by `offset`.
struct Shadow {
    Rect rect;
    float radius;
    float blur;
    Point offset;
    Color color;
};
// Clips later commands to a rounded rect until the matching PopClip.
struct PushClip {
    Rect rect;
    float radius;
};
struct PopClip { };
// Composes later commands as one layer with the given opacity at the matching PopLayer.
struct PushLayer {
    float opacity;
};
struct PopLayer { };
// Text shaped by the TextRenderer, its layout's top-left at `origin`. Span colours inside the
// shaped text win over `color`.
struct Text {
    std::shared_ptr<ShapedText const> text;
    Point origin;
    Color color;
};
// An image scaled to cover `rect` (cropping the overflow, centred) with rounded corners.
struct ImageCover {
    ImageRef image;
    Rect rect;
    float radius;
    float opacity;
};
}

using Command = std::variant<cmd::FillRect, cmd::FillRoundRect, cmd::StrokeRoundRect, cmd::FillDisc,
    cmd::StrokeRing, cmd::Line, cmd::VerticalGradient, cmd::Shadow, cmd::PushClip, cmd::PopClip,
    cmd::PushLayer, cmd::PopLayer, cmd::Text, cmd::ImageCover>;

class Scene {
public:
    void fill_rect(Rect r, Color c) { target().emplace_back(cmd::FillRect { r, c }); }
    void fill_round_rect(Rect r, float radius, Color c)
    {
        target().emplace_back(cmd::FillRoundRect { r, radius, c });
    }
    void stroke_round_rect(Rect r, float radius, float width, Color c)
    {
        target().emplace_back(cmd::StrokeRoundRect { r, radius, width, c });
    }
    void fill_disc(Point center, float radius, Color c)
    {
        target().emplace_back(cmd::FillDisc { center, radius, c });
    }
    void stroke_ring(Point center, float radius, float width, Color c)
    {
        target().emplace_back(cmd::StrokeRing { center, radius, width, c });
    }
    void line(Point from, Point to, float width, Color c)
    {
        target().emplace_back(cmd::Line { from, to, width, c });
    }
    void vertical_gradient(Rect r, float radius, Color top, Color bottom)
    {
        target().emplace_back(cmd::VerticalGradient { r, radius, top, bottom });
    }
    void shadow(Rect r, float radius, float blur, Point offset, Color c)
    {
        target().emplace_back(cmd::Shadow { r, radius, blur, offset, c });
    }
    void push_clip(Rect r, float radius = 0) { target().emplace_back(cmd::PushClip { r, radius }); }
    void pop_clip() { target().emplace_back(cmd::PopClip {}); }
    void push_layer(float opacity) { target().emplace_back(cmd::PushLayer { opacity }); }
    void pop_layer() { target().emplace_back(cmd::PopLayer {}); }
    void text(std::shared_ptr<ShapedText const> shaped, Point origin, Color c)
    {
        target().emplace_back(cmd::Text { std::move(shaped), origin, c });
    }
    void image_cover(ImageRef image, Rect r, float radius, float opacity = 1)
    {
        target().emplace_back(cmd::ImageCover { std::move(image), r, radius, opacity });
    }

    // Commands recorded until the matching end_layer go to `layer`, painted after every lower
    // layer whatever the recording order; within a layer, in recording order. A layer starts
    // outside the clips and opacity layers open where it began: they belong to the layer below.
    void begin_layer(Layer layer);
    void end_layer();
    // Appends the higher layers' commands to the base layer's, in layer order, and empties them.
    // Every begin_layer must have ended. The base layer's commands are not moved or copied.
    void merge_layers();
    [[nodiscard]] Layer current_layer() const noexcept
    {
        return m_open.empty() ? Layer::Base : m_open.back();
    }

    // What the backend paints: the base layer's commands, then (after merge_layers) the others'.
    [[nodiscard]] std::vector<Command> const& commands() const noexcept { return m_commands; }
    // Every command recorded, in all layers.
    [[nodiscard]] std::size_t size() const noexcept;
    void clear() noexcept;

private:
    [[nodiscard]] std::vector<Command>& target() noexcept
    {
        return m_open.empty() || m_open.back() == Layer::Base
            ? m_commands
            : m_layers[static_cast<std::size_t>(m_open.back()) - 1];
    }

    std::vector<Command> m_commands; // the base layer, and after merge_layers all of them
    std::array<std::vector<Command>, kLayerCount - 1> m_layers; // Panel and above
    std::vector<Layer> m_open; // the layers begun and not yet ended, innermost last
};

// Paints `image` to cover `rect` with rounded corners, cropping what overflows.
inline void paint_image_cover(Scene& scene, ImageRef image, Rect rect, float radius, float opacity = 1)
{
    scene.image_cover(std::move(image), rect, radius, opacity);
}

} // namespace vrel_ui
