// PNG encoding through Cairo's writer: the pixels go into an image surface, which Cairo
// un-premultiplies and compresses.
#include <vrel_ui/png.h>

#include "c_handles.h"

#include <cstring>

namespace vrel_ui {

namespace {

// Cairo refuses image surfaces larger than this on either side.
constexpr int kMaxSide = 32767;

std::string describe(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// The surface for the pixels, once the sides are sane and the buffer holds exactly that many.
base::Result<CairoSurfacePtr, std::string> make_surface(int width, int height, std::size_t pixels)
{
    // Sides are checked before they are multiplied; at most 32767 each, their product fits in
    // size_t.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return base::unexpected("cannot encode an image of " + describe(width, height) + " pixels");
    // A 4x3 image needs exactly 12 pixels; more or fewer are refused rather than truncated or
    // over-read.
    if (pixels != std::size_t(width) * std::size_t(height))
        return base::unexpected(
            "cannot encode " + std::to_string(pixels) + " pixels as a " + describe(width, height) + " image");
    CairoSurfacePtr surface { cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height) };
    // Cairo reports creation failures such as running out of memory through the surface's status,
    // not through a null pointer.
    if (cairo_status_t const status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS)
        return base::unexpected("cannot create a surface of " + describe(width, height)
            + " pixels: " + cairo_status_to_string(status));
    return surface;
}

// Cairo's stream callback: each chunk of encoded PNG is appended to the vector passed as the
// closure, and no error is ever reported.
cairo_status_t append_bytes(void* closure, unsigned char const* data, unsigned int length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

base::Result<std::vector<std::uint8_t>, std::string> write_surface(cairo_surface_t* surface)
{
    // Tells Cairo the pixel data was written directly, so it drops anything cached from before the
    // write.
    cairo_surface_mark_dirty(surface);
    std::vector<std::uint8_t> png;
    cairo_status_t const status = cairo_surface_write_to_png_stream(surface, append_bytes, &png);
    if (status != CAIRO_STATUS_SUCCESS)
        return base::unexpected(std::string("PNG encoding failed: ") + cairo_status_to_string(status));
    return png;
}

// Cairo keeps colour premultiplied by alpha; rounding to nearest keeps opaque pixels exact.
std::uint32_t premultiplied_argb(std::uint8_t const* rgba) noexcept
{
    std::uint32_t const a = rgba[3];
    auto const scale = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    // Example: RGBA (255, 128, 0, 128) scales to 128, 64 and 0 and packs into 0x80804000. With
    // alpha 255, (c*255 + 127) / 255 is c again. Writing whole 32-bit words matches ARGB32's
    // native-endian layout.
    return a << 24 | scale(rgba[0]) << 16 | scale(rgba[1]) << 8 | scale(rgba[2]);
}

} // namespace

base::Result<std::vector<std::uint8_t>, std::string> encode_png(
    int width, int height, std::span<std::uint8_t const> rgba)
{
    // A partial pixel at the end is refused before any surface is made.
    if (rgba.size() % 4 != 0)
        return base::unexpected("cannot encode " + std::to_string(rgba.size()) + " bytes as RGBA pixels");
    CairoSurfacePtr const surface = TRY(make_surface(width, height, rgba.size() / 4));
    // Source rows are packed tightly, but surface rows lie `stride` bytes apart and may be padded,
    // so pixels are placed row by row.
    std::size_t const row_bytes = std::size_t(width) * 4;
    // Cairo must be flushed before its pixel data is touched directly.
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    int const stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        std::uint8_t const* source = rgba.data() + std::size_t(y) * row_bytes;
        for (int x = 0; x < width; ++x)
            row[x] = premultiplied_argb(source + std::size_t(x) * 4);
    }
    return write_surface(surface.get());
}

base::Result<std::vector<std::uint8_t>, std::string> encode_png(Image const& image)
{
    // The Image's pixels are copied word for word with no premultiplication or reordering, so they
    // reach the PNG as laid out in the Image.
    CairoSurfacePtr const surface = TRY(make_surface(image.width, image.height, image.pixels.size()));
    std::size_t const row_words = std::size_t(image.width);
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    int const stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < image.height; ++y)
        std::memcpy(data + std::ptrdiff_t(y) * stride, image.pixels.data() + std::size_t(y) * row_words,
            row_words * 4);
    return write_surface(surface.get());
}

} // namespace vrel_ui
