#include <vrel_ui/png.h>

#include "image_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using vrel_ui::Image;

// Straight RGBA8 to the decoder's premultiplied ARGB word, rounding as Cairo does.
std::uint32_t premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    auto const scale = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return std::uint32_t(a) << 24 | scale(r) << 16 | scale(g) << 8 | scale(b);
}

TEST(Png, OpaqueRgbaRoundTripsExactly)
{
    // 3 x 2 so a row-length mistake shows as pixels moving between rows.
    std::vector<std::uint8_t> const rgba {
        0x1A, 0x1C, 0x26, 255, 255, 0, 0, 255, 0, 255, 0, 255, //
        0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, //
    };
    auto const png = vrel_ui::encode_png(3, 2, rgba);
    ASSERT_TRUE(png) << png.error();
    auto const decoded = vrel_ui::decode_image(*png);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->width, 3);
    ASSERT_EQ(decoded->height, 2);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(
            decoded->pixels[i], premultiplied(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]))
            << "pixel " << i;
}

TEST(Png, TranslucentRgbaKeepsAlphaAndColourWithinRounding)
{
    std::vector<std::uint8_t> const rgba { 200, 100, 50, 128, 10, 20, 30, 0 };
    auto const png = vrel_ui::encode_png(2, 1, rgba);
    ASSERT_TRUE(png) << png.error();
    auto const decoded = vrel_ui::decode_image(*png);
    ASSERT_TRUE(decoded) << decoded.error();
    std::uint32_t const half = decoded->pixels[0];
    EXPECT_EQ(half >> 24, 128u);
    auto const near
        = [](std::uint32_t got, std::uint32_t want) { return got + 1 >= want && got <= want + 1; };
    EXPECT_TRUE(near(half >> 16 & 0xff, 100)) << std::hex << half;
    EXPECT_TRUE(near(half >> 8 & 0xff, 50)) << std::hex << half;
    EXPECT_TRUE(near(half & 0xff, 25)) << std::hex << half;
    EXPECT_EQ(decoded->pixels[1], 0u);
}

TEST(Png, ImageRoundTrips)
{
    Image const image { 2, 2, { 0xff102030u, 0x80400000u, 0x00000000u, 0xffffffffu } };
    auto const png = vrel_ui::encode_png(image);
    ASSERT_TRUE(png) << png.error();
    auto const decoded = vrel_ui::decode_image(*png);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width, 2);
    EXPECT_EQ(decoded->height, 2);
    EXPECT_EQ(decoded->pixels, image.pixels);
}

TEST(Png, RefusesBadSizes)
{
    struct Case {
        char const* name;
        int width, height;
        std::size_t bytes;
    };
    Case const cases[] = {
        { "zero width", 0, 4, 0 },
        { "negative height", 4, -1, 16 },
        { "too few bytes", 2, 2, 15 },
        { "too many bytes", 2, 2, 20 },
        { "a partial pixel", 1, 1, 5 },
        { "wider than Cairo allows", 40000, 1, 160000 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> const rgba(c.bytes, 0xff);
        auto const png = vrel_ui::encode_png(c.width, c.height, rgba);
        ASSERT_FALSE(png);
        EXPECT_NE(png.error().find("cannot encode"), std::string::npos) << png.error();
    }
    Image const short_image { 3, 3, std::vector<std::uint32_t>(8) };
    EXPECT_FALSE(vrel_ui::encode_png(short_image));
}

} // namespace
