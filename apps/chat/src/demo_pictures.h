// The two demonstration pictures the seeded messages attach ("vrel-demo://call-grid" and
// "vrel-demo://shared-shot"), painted pixel by pixel so that every build draws them identically.
//
// The primitives sample each pixel at its centre with their own coverage rules rather than going
// through the toolkit's antialiasing, so the pictures do not change with the Cairo version.
#pragma once

#include <base/result.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace chat {

// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;

struct RgbaPixel {
    std::uint8_t r {}, g {}, b {}, a {};
    friend bool operator==(RgbaPixel, RgbaPixel) = default;
};

// A rounded rectangle by origin, extent and corner radius.
struct RoundRect {
    double x {}, y {}, w {}, h {}, radius {};
};

// Coverage in 0..1 of the pixel whose centre is (px, py) by `r`: 0 outside the rectangle, 1
// inside away from the corners, falling off over one pixel at the rounded corners.
[[nodiscard]] double round_rect_coverage(RoundRect const& r, double px, double py) noexcept;

// Each channel raised by `amount`, capped at 255.
[[nodiscard]] Rgb lighten(Rgb colour, int amount) noexcept;

// An RGBA8 picture, rows top to bottom, starting transparent black.
class Canvas {
public:
    Canvas(int width, int height);

    [[nodiscard]] int width() const noexcept { return m_width; }
    [[nodiscard]] int height() const noexcept { return m_height; }
    [[nodiscard]] std::span<std::uint8_t const> rgba() const noexcept { return m_pixels; }
    // The pixel at (x, y); transparent black outside the canvas.
    [[nodiscard]] RgbaPixel pixel(int x, int y) const noexcept;

    // Blends `colour` over the pixel with coverage `c` (c * new + (1 - c) * old per channel,
    // truncated) and makes it opaque; a pixel outside the canvas or c <= 0 is left alone.
    void blend(int x, int y, double c, Rgb colour) noexcept;
    // Every row from `top` (first row) to `bottom` (last row), linearly.
    void vertical_gradient(Rgb top, Rgb bottom) noexcept;
    void round_rect(RoundRect const& r, Rgb colour) noexcept;
    void disc(double cx, double cy, double radius, Rgb colour) noexcept;
    // A ring along the inside of `outer`: coverage is outer's minus inner's, never below 0.
    void ring(RoundRect const& outer, RoundRect const& inner, Rgb colour) noexcept;

private:
    // Calls paint(i, j, px, py) for every canvas pixel of the columns [x0, x1) and rows [y0, y1).
    template <class F> void for_pixels(double x0, double y0, double x1, double y1, F&& paint) noexcept;

    int m_width {};
    int m_height {};
    std::vector<std::uint8_t> m_pixels;
};

// The call in progress: four tiles on a dark backdrop, the first talking. 640 x 360.
[[nodiscard]] Canvas paint_call_grid();
// A shared document page with a title bar and lines of text. 620 x 400.
[[nodiscard]] Canvas paint_shared_shot();

// The canvas as PNG bytes.
[[nodiscard]] base::Result<std::vector<std::uint8_t>, std::string> encode_png(Canvas const& canvas);

} // namespace chat
