/*
 * Checks the software painter behind the chat demo pictures. First come the pure helpers:
 * rounded-rectangle coverage and channel lightening. Then come the Canvas primitives for blending,
 * gradients, rounded rectangles and discs. The two finished pictures are checked by probing known
 * pixels. Both are then PNG-encoded and decoded through the toolkit's image store to show that no
 * pixel changes.
 */
#include "demo_pictures.h"

#include <vrel_ui/image_store.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using chat::Canvas;
using chat::RgbaPixel;
using chat::RoundRect;

// Splits a 0xRRGGBB value into its three channels and adds alpha 255, so 0x102030 becomes {16, 32,
// 48, 255}.
constexpr RgbaPixel opaque(chat::Rgb c)
{
    return { std::uint8_t(c >> 16), std::uint8_t(c >> 8 & 0xff), std::uint8_t(c & 0xff), 255 };
}

TEST(DemoPictures, RoundRectCoverage)
{
    struct Case {
        char const* name;
        RoundRect rect;
        double px, py;
        double want;
    };
    // The rect spans x 10..50 and y 20..50, which places the "right edge" cases at x = 50.
    RoundRect const r { 10, 20, 40, 30, 8 };
    // The corner centre is (18, 28); a point d from it along the diagonal has coverage 8.5 - d.
    double const d = 8.25;
    // The straight edges are a hard cut: x = 50 is fully in and x = 50.01 is fully out. Only the
    // corners fall off. At (14, 24) the distance to the corner centre is about 5.66, and 8.5 -
    // 5.66 clamps to 1. At the very corner (10, 20) the distance is about 11.3, so the coverage
    // clamps to 0.
    Case const cases[] = {
        { "middle", r, 30, 35, 1 },
        { "on the left edge, beside the corners", r, 10, 35, 1 },
        { "on the right edge", r, 50, 35, 1 },
        { "just outside the right edge", r, 50.01, 35, 0 },
        { "above the top", r, 30, 19.5, 0 },
        { "in the corner square, inside the arc", r, 14, 24, 1 },
        { "on the corner's falloff", r, 18 - d / std::sqrt(2.0), 28 - d / std::sqrt(2.0), 0.25 },
        { "the very corner", r, 10, 20, 0 },
        // Clamped to 5, the point is on the straight part of the left end; a radius of 50 would
        // have put it far outside the arc.
        { "radius wider than half the height is clamped", { 0, 0, 100, 10, 50 }, 5, 5, 1 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(chat::round_rect_coverage(c.rect, c.px, c.py), c.want, 1e-9);
    }
}

TEST(DemoPictures, LightenCapsEachChannel)
{
    // Each channel is raised by the amount and capped at 255. 0x3A + 18 = 0x4C. In the second case
    // 0xF0 + 26 = 266 caps to 0xFF, while 0xB2 and 0x96 grow to 0xCC and 0xB0.
    EXPECT_EQ(chat::lighten(0x3A4A78, 18), 0x4C5C8Au);
    EXPECT_EQ(chat::lighten(0xF0B296, 26), 0xFFCCB0u);
    EXPECT_EQ(chat::lighten(0xFFFFFF, 1), 0xFFFFFFu);
}

TEST(DemoPictures, BlendTruncatesAndMakesOpaque)
{
    Canvas canvas(3, 1);
    canvas.blend(0, 0, 0.5, 0xFF03FF); // 127.5, 1.5, 127.5 truncate
    canvas.blend(1, 0, 0, 0xFFFFFF); // no coverage: untouched, still transparent
    canvas.blend(2, 0, 1.5, 0x102030); // coverage beyond 1 counts as 1
    canvas.blend(-1, 0, 1, 0xFFFFFF); // outside: skipped
    canvas.blend(3, 0, 1, 0xFFFFFF);
    EXPECT_EQ(canvas.pixel(0, 0), (RgbaPixel { 127, 1, 127, 255 }));
    EXPECT_EQ(canvas.pixel(1, 0), (RgbaPixel {}));
    EXPECT_EQ(canvas.pixel(2, 0), opaque(0x102030));
    // The second blend mixes with the stored 127 and 1, not with the first colour. 127 * 0.5 =
    // 63.5 truncates to 63, and 1 * 0.5 truncates to 0.
    canvas.blend(0, 0, 0.5, 0x000000);
    EXPECT_EQ(canvas.pixel(0, 0), (RgbaPixel { 63, 0, 63, 255 }));
}

TEST(DemoPictures, GradientRunsFromFirstToLastRowTruncating)
{
    Canvas canvas(2, 4);
    canvas.vertical_gradient(0x1A0010, 0x11FF10);
    // Red falls 26 -> 17 and green rises 0 -> 255 over three steps of 3 and 85.
    RgbaPixel const want[] = { opaque(0x1A0010), opaque(0x175510), opaque(0x14AA10), opaque(0x11FF10) };
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(canvas.pixel(0, row), want[row]);
        EXPECT_EQ(canvas.pixel(1, row), want[row]);
    }
    Canvas uneven(1, 360);
    uneven.vertical_gradient(0x1A1C26, 0x11121A);
    // 26 - 9/359 is just under 26: truncation, not rounding, gives 25 on the second row.
    EXPECT_EQ(uneven.pixel(0, 1).r, 25);
    EXPECT_EQ(uneven.pixel(0, 359), opaque(0x11121A));

    // With one row, height minus one is zero, and the row still takes the top colour.
    Canvas single(1, 1);
    single.vertical_gradient(0x445566, 0x000000);
    EXPECT_EQ(single.pixel(0, 0), opaque(0x445566));
}

TEST(DemoPictures, RoundRectVisitsPixelsWhoseCentresLieOnItsEdges)
{
    // Pixel centres 0.5, 1.5 and 2.5 lie in [0.5, 2.5]: a 2-wide rect at a half-pixel offset
    // covers three pixels per row; the rect hanging off the canvas is clipped, not wrapped.
    Canvas canvas(4, 4);
    canvas.round_rect({ 0.5, 0.5, 2, 2, 0 }, 0xFFFFFF);
    // This rect spans x 3..13 and y -10..1. Only the pixel centre (3.5, 0.5) lies inside it, so
    // only pixel (3, 0) is painted.
    canvas.round_rect({ 3, -10, 10, 11, 0 }, 0x0000FF);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            RgbaPixel want {};
            if (x < 3 && y < 3)
                want = opaque(0xFFFFFF);
            if (x == 3 && y == 0)
                want = opaque(0x0000FF);
            EXPECT_EQ(canvas.pixel(x, y), want);
        }
}

TEST(DemoPictures, DiscCoverageFallsOffOverOnePixel)
{
    Canvas canvas(9, 9);
    // The expected values fit a coverage of radius + 0.5 - distance, clamped to [0, 1]. Distance 2
    // gives 0.5, and distance 3 gives -0.5, which clamps to 0.
    canvas.disc(4.5, 4.5, 2, 0xFFFFFF);
    EXPECT_EQ(canvas.pixel(4, 4), opaque(0xFFFFFF)); // distance 0
    EXPECT_EQ(canvas.pixel(6, 4), (RgbaPixel { 127, 127, 127, 255 })); // distance 2: coverage 0.5
    EXPECT_EQ(canvas.pixel(7, 4), (RgbaPixel {})); // distance 3: nothing
}

// The fixed pixels of the call-grid picture: backdrop, tile halves, avatar, name bar and ring.
TEST(DemoPictures, CallGridPicture)
{
    Canvas const grid = chat::paint_call_grid();
    ASSERT_EQ(grid.width(), 640);
    ASSERT_EQ(grid.height(), 360);
    struct Probe {
        char const* name;
        int x, y;
        chat::Rgb want;
    };
    Probe const probes[] = {
        { "top-left backdrop", 0, 0, 0x1A1C26 },
        { "bottom-right backdrop", 639, 359, 0x11121A },
        { "between the tiles (the backdrop)", 320, 180, 0 },
        { "first tile, top half", 60, 40, 0x4C5C8A },
        { "first tile, bottom half", 226, 126, 0x3A4A78 },
        { "first tile's ring on its left edge", 27, 80, 0x58D68C },
        { "first tile's avatar, inner disc", 169, 93, 0x92B8FF },
        { "first tile's name bar", 88, 151, 0x0C0D12 },
        { "second tile, no ring on its left edge", 329, 80, 0x584E72 },
        { "third tile, bottom half", 300, 320, 0x365454 },
        { "fourth tile's outer avatar ring", 471 + 32, 255, 0xF0B296 },
    };
    // A want of 0 marks a backdrop probe. Its colour comes from the same gradient at that row
    // instead of a fixed value.
    Canvas backdrop(1, 360);
    backdrop.vertical_gradient(0x1A1C26, 0x11121A);
    for (Probe const& p : probes) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(grid.pixel(p.x, p.y), p.want == 0 ? backdrop.pixel(0, p.y) : opaque(p.want));
    }
}

TEST(DemoPictures, SharedShotPicture)
{
    Canvas const shot = chat::paint_shared_shot();
    ASSERT_EQ(shot.width(), 620);
    ASSERT_EQ(shot.height(), 400);
    struct Probe {
        char const* name;
        int x, y;
        chat::Rgb want;
    };
    // The text lines end at fractional x positions. The probes at 512 and 420 check that each
    // line's length is kept rather than rounded to a tile.
    Probe const probes[] = {
        { "top-left backdrop", 0, 0, 0x20222C },
        { "bottom row backdrop", 300, 399, 0x16171F },
        { "page", 500, 300, 0xF4F5F8 },
        { "title bar", 300, 50, 0x5E7AE8 },
        { "first window dot", 49, 50, 0xFFFFFF },
        { "third window dot", 90, 51, 0xFFFFFF },
        { "accent bar of line 0", 60, 110, 0x7E96F0 },
        { "line 0 past its accent", 300, 110, 0xD4D8E0 },
        { "line 0 reaches 462.48", 512, 110, 0xD4D8E0 },
        { "line 1 stops at 349.68", 420, 148, 0xF4F5F8 },
        { "line 1", 300, 148, 0xD4D8E0 },
        { "accent bar of line 3", 60, 224, 0x7E96F0 },
        { "gap between lines", 300, 130, 0xF4F5F8 },
    };
    for (Probe const& p : probes) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(shot.pixel(p.x, p.y), opaque(p.want));
    }
}

// Decodes through the toolkit's image store, as the window will.
vrel_ui::ImageRef decode(std::vector<std::uint8_t> bytes)
{
    // The loader hands back the same bytes for any key. The first get only sets the load going,
    // and its result is discarded. block_until_idle waits for the decode to finish, and the second
    // get then reads the finished image.
    vrel_ui::ImageStore store([&](std::string const&) { return std::optional(bytes); });
    (void)store.get("picture");
    store.block_until_idle();
    return store.get("picture").image;
}

TEST(DemoPictures, PngKeepsEveryPixel)
{
    // Both pictures take the full round trip: encode, decode, then compare every pixel.
    for (Canvas const& canvas : { chat::paint_call_grid(), chat::paint_shared_shot() }) {
        auto const png = chat::encode_png(canvas);
        ASSERT_TRUE(png) << png.error();
        vrel_ui::ImageRef const image = decode(*png);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, canvas.width());
        ASSERT_EQ(image->height, canvas.height());
        int mismatches = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                RgbaPixel const p = canvas.pixel(x, y);
                // The decoded pixels are packed as 0xAARRGGBB, so each canvas pixel is packed the
                // same way before comparing.
                std::uint32_t const want
                    = std::uint32_t(p.a) << 24 | std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b;
                // The pixels are stored row-major, so the index is y * width + x, worked in
                // size_t. Mismatches are counted rather than asserted one by one, so a broken
                // image yields a single failure.
                mismatches
                    += image->pixels[std::size_t(y) * std::size_t(canvas.width()) + std::size_t(x)] != want;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

} // namespace
