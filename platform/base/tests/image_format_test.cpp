/*
 * Checks image_format_of on the signature of each accepted format, on near misses and signatures
 * cut short, and on formats that are left out, all of which must give none.
 */
#include <base/image_format.h>

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using base::ImageFormat;
using namespace std::string_view_literals;

TEST(ImageFormat, SniffsOnlyTheAcceptedFormats)
{
    struct Case {
        std::string_view name;
        std::string_view bytes;
        std::optional<ImageFormat> want;
    };
    // Cases with embedded NUL bytes use sv literals, so the whole text, not just what precedes the
    // first NUL, is in the view; "riff cut short" has 11 bytes, one too few for the check at
    // offset 8.
    Case const cases[] = {
        { "png", "\x89PNG\r\n\x1a\n", ImageFormat::Png },
        { "jpeg", "\xff\xd8\xff\xe0", ImageFormat::Jpeg },
        { "webp", "RIFF\0\0\0\0WEBPVP8 "sv, ImageFormat::WebP },
        { "gif87a", "GIF87a", ImageFormat::Gif },
        { "gif89a", "GIF89a", ImageFormat::Gif },
        { "bmp", "BM", ImageFormat::Bmp },
        { "empty", "", std::nullopt },
        { "png cut short", "\x89PNG\r\n\x1a", std::nullopt },
        { "riff but not webp", "RIFF\0\0\0\0WAVEfmt "sv, std::nullopt },
        { "riff cut short", "RIFF\0\0\0\0WEB"sv, std::nullopt },
        { "gif other version", "GIF88a", std::nullopt },
        { "svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", std::nullopt },
        { "tiff", "II*\0"sv, std::nullopt },
        { "ico", "\0\0\1\0"sv, std::nullopt },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const* data = reinterpret_cast<std::uint8_t const*>(c.bytes.data());
        EXPECT_EQ(base::image_format_of({ data, c.bytes.size() }), c.want);
    }
}

} // namespace
