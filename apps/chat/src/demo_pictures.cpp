// The demonstration pictures and the small pixel painter they are drawn with.
#include "demo_pictures.h"

#include <vrel_ui/png.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace chat {

namespace {

// Channel values 0..255 held as doubles so blending can work with fractions.
struct Channels {
    double r {}, g {}, b {};
};

constexpr Channels channels_of(Rgb colour) noexcept
{
    // For example, 0x3A4A78 gives 58, 74 and 120.
    return { double(colour >> 16 & 0xff), double(colour >> 8 & 0xff), double(colour & 0xff) };
}

// Values are clamped to 0..255 and then truncated toward zero, so 254.9 becomes 254.
std::uint8_t truncated(double value) noexcept
{
    // NaN fails both comparisons and lands on 0, as does anything negative.
    if (!(value > 0))
        return 0;
    if (value >= 255)
        return 255;
    return std::uint8_t(value);
}

} // namespace

double round_rect_coverage(RoundRect const& r, double px, double py) noexcept
{
    // The bounds are inclusive, and a NaN coordinate fails the test and gives 0.
    if (!(px >= r.x && px <= r.x + r.w && py >= r.y && py <= r.y + r.h))
        return 0;
    // The radius is limited to half the shorter side and never goes below 0. A 90 x 16 rect with
    // radius 16 gets radius 8.
    double const radius = std::max(std::min({ r.radius, r.w / 2, r.h / 2 }), 0.0);
    // dx and dy measure how far the point lies past the centre of the nearest corner circle. If
    // either is 0, the point is in a straight band and fully covered.
    double const dx = std::max({ r.x + radius - px, px - (r.x + r.w - radius), 0.0 });
    double const dy = std::max({ r.y + radius - py, py - (r.y + r.h - radius), 0.0 });
    if (dx == 0 || dy == 0)
        return 1;
    // With radius 12 and dx 9, dy 8, the distance is 12.04, giving coverage 0.46. With dx 3, dy 4
    // the distance is 5 and coverage is 1.
    return std::clamp(radius + 0.5 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
}

Rgb lighten(Rgb colour, int amount) noexcept
{
    auto const channel = [&](int shift) {
        int const raised = int(colour >> shift & 0xff) + amount;
        // Each channel is clamped on its own so an overflow cannot carry into the next channel.
        // 0xF0 plus 26 gives 255.
        return Rgb(std::clamp(raised, 0, 255)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

// Negative sizes become empty. The zero-filled bytes are transparent black, 4 per pixel, so 640 x
// 360 takes 921,600 bytes.
Canvas::Canvas(int width, int height)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , m_pixels(std::size_t(m_width) * std::size_t(m_height) * 4)
{
}

RgbaPixel Canvas::pixel(int x, int y) const noexcept
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return {};
    // The pixel's bytes start at (y * width + x) * 4.
    std::uint8_t const* p = m_pixels.data() + (std::size_t(y) * std::size_t(m_width) + std::size_t(x)) * 4;
    return { p[0], p[1], p[2], p[3] };
}

namespace {

void blend_into(std::uint8_t* p, double c, Channels colour) noexcept
{
    p[0] = truncated(c * colour.r + (1 - c) * p[0]);
    p[1] = truncated(c * colour.g + (1 - c) * p[1]);
    p[2] = truncated(c * colour.b + (1 - c) * p[2]);
    // Alpha is always set to 255, so any painted pixel becomes opaque.
    p[3] = 255;
}

} // namespace

void Canvas::blend(int x, int y, double c, Rgb colour) noexcept
{
    // `!(c > 0)` also rejects NaN, and a coverage above 1 is capped.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || !(c > 0))
        return;
    blend_into(m_pixels.data() + (std::size_t(y) * std::size_t(m_width) + std::size_t(x)) * 4,
        std::min(c, 1.0), channels_of(colour));
}

void Canvas::vertical_gradient(Rgb top, Rgb bottom) noexcept
{
    Channels const a = channels_of(top), b = channels_of(bottom);
    // A single row is all top colour rather than a division by zero.
    double const last = std::max(m_height - 1, 1);
    for (int row = 0; row < m_height; ++row) {
        // Row 0 gets the top colour. With 360 rows, row 359 divides by 359 and gets exactly the
        // bottom colour.
        Channels const colour { a.r + (b.r - a.r) * row / last, a.g + (b.g - a.g) * row / last,
            a.b + (b.b - a.b) * row / last };
        std::uint8_t* p = m_pixels.data() + std::size_t(row) * std::size_t(m_width) * 4;
        for (int x = 0; x < m_width; ++x, p += 4)
            blend_into(p, 1, colour);
    }
}

// Pixel (i, j) is sampled at its centre (i + 0.5, j + 0.5), and the ranges are half-open.
template <class F> void Canvas::for_pixels(double x0, double y0, double x1, double y1, F&& paint) noexcept
{
    // Bounds that are not finite would make the loops below run for ever or not at all; clamping
    // to the canvas first keeps the int conversions defined.
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)))
        return;
    // Clamping to the canvas happens before the conversion to int. The callers pass floored and
    // ceiled bounds, so a partly covered edge pixel is still visited.
    int const i0 = int(std::clamp(x0, 0.0, double(m_width))), i1 = int(std::clamp(x1, 0.0, double(m_width)));
    int const j0 = int(std::clamp(y0, 0.0, double(m_height))),
              j1 = int(std::clamp(y1, 0.0, double(m_height)));
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i)
            paint(i, j, i + 0.5, j + 0.5);
}

void Canvas::round_rect(RoundRect const& r, Rgb colour) noexcept
{
    for_pixels(std::floor(r.x), std::floor(r.y), std::ceil(r.x + r.w), std::ceil(r.y + r.h),
        [&](int i, int j, double px, double py) { blend(i, j, round_rect_coverage(r, px, py), colour); });
}

void Canvas::disc(double cx, double cy, double radius, Rgb colour) noexcept
{
    // Coverage reaches 0 half a pixel beyond the radius; one more pixel of margin is plenty.
    double const reach = radius + 1;
    for_pixels(std::floor(cx - reach), std::floor(cy - reach), std::ceil(cx + reach), std::ceil(cy + reach),
        [&](int i, int j, double px, double py) {
            double const distance = std::hypot(px - cx, py - cy);
            // A pixel centre exactly on the radius gets coverage 0.5.
            blend(i, j, std::clamp(radius + 0.5 - distance, 0.0, 1.0), colour);
        });
}

void Canvas::ring(RoundRect const& outer, RoundRect const& inner, Rgb colour) noexcept
{
    for_pixels(std::floor(outer.x), std::floor(outer.y), std::ceil(outer.x + outer.w),
        std::ceil(outer.y + outer.h), [&](int i, int j, double px, double py) {
            // Pixels covered by the inner shape get nothing. In paint_tile the inner rect is 3
            // pixels smaller on each side, giving a 3-pixel ring.
            double const c = round_rect_coverage(outer, px, py) - round_rect_coverage(inner, px, py);
            blend(i, j, std::max(c, 0.0), colour);
        });
}

namespace {

// One tile of the call grid: its origin, fill, avatar colour, and whether it gets the talking
// ring.
struct Tile {
    double x {}, y {};
    Rgb colour {};
    Rgb avatar {};
    bool talking {};
};

// The order matters because each shape is blended over the last. A lighter top half goes over the
// fill, a lighter inner disc leaves a 6-pixel avatar rim, and the talking ring comes last so
// nothing covers it. The avatar centre x of 143 is half the width.
void paint_tile(Canvas& canvas, Tile const& t)
{
    constexpr double width = 286, height = 146;
    canvas.round_rect({ t.x, t.y, width, height, 12 }, t.colour);
    canvas.round_rect({ t.x, t.y, width, height / 2, 12 }, lighten(t.colour, 18));
    canvas.disc(t.x + 143, t.y + 67.16, 35.04, t.avatar);
    canvas.disc(t.x + 143, t.y + 67.16, 29.04, lighten(t.avatar, 26));
    canvas.round_rect({ t.x + 12, t.y + 116, 125.84, 18, 6 }, 0x0C0D12);
    if (t.talking)
        canvas.ring({ t.x, t.y, width, height, 12 }, { t.x + 3, t.y + 3, 280, 140, 9 }, 0x58D68C);
}

} // namespace

Canvas paint_call_grid()
{
    Canvas canvas(640, 360);
    canvas.vertical_gradient(0x1A1C26, 0x11121A);
    // The columns at 26 and 328 leave margins and a gap of 26, 16 and 26 (26 + 286 = 312, 328 +
    // 286 = 614). The rows at 26 and 188 do the same vertically (172, 334).
    std::array<Tile, 4> const tiles { {
        { 26, 26, 0x3A4A78, 0x789EFF, true },
        { 328, 26, 0x463C60, 0xB096F4, false },
        { 26, 188, 0x365454, 0x78D6C8, false },
        { 328, 188, 0x5C4842, 0xF0B296, false },
    } };
    for (Tile const& tile : tiles)
        paint_tile(canvas, tile);
    return canvas;
}

Canvas paint_shared_shot()
{
    Canvas canvas(620, 400);
    canvas.vertical_gradient(0x20222C, 0x16171F);
    // The page leaves 28 pixels on every side (28 + 564 = 592 of 620; 28 + 344 = 372 of 400). The
    // title bar, 46 high, is painted over its top.
    canvas.round_rect({ 28, 28, 564, 344, 16 }, 0xF4F5F8);
    canvas.round_rect({ 28, 28, 564, 46, 16 }, 0x5E7AE8);
    for (double const x : { 50.0, 70.0, 90.0 })
        canvas.disc(x, 51, 6, 0xFFFFFF);
    for (int i = 0; i < 6; ++i) {
        double const y = 102 + 38.0 * i;
        // Rows 0 and 3, at y 102 and 216, are longer and get a 90-pixel accent block.
        bool const leading = i % 3 == 0;
        canvas.round_rect({ 52, y, leading ? 462.48 : 349.68, 16, 5 }, 0xD4D8E0);
        if (leading)
            canvas.round_rect({ 52, y, 90, 16, 5 }, 0x7E96F0);
    }
    return canvas;
}

base::Result<std::vector<std::uint8_t>, std::string> encode_png(Canvas const& canvas)
{
    return vrel_ui::encode_png(canvas.width(), canvas.height(), canvas.rgba());
}

} // namespace chat
