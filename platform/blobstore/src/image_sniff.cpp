// Image headers read by gdk-pixbuf's own loaders, stopped at the announced size.
#include <vrel_doc/image_sniff.h>

#include <base/free_with.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace vrel_doc {

namespace {

using LoaderPtr = std::unique_ptr<GdkPixbufLoader, base::FreeWith<g_object_unref>>;
using ErrorPtr = std::unique_ptr<GError, base::FreeWith<g_error_free>>;

std::uint32_t read_le32(std::span<std::uint8_t const> bytes, std::size_t at) noexcept
{
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16
        | std::uint32_t(bytes[at + 3]) << 24;
}

// The BMP loader grows its header buffer to the length the file claims before it looks at it,
// so a claimed length near 4 GiB asks for 4 GiB. Every real header revision has one of these.
bool bmp_header_plausible(std::span<std::uint8_t const> bytes) noexcept
{
    constexpr std::array<std::uint32_t, 8> kHeaderLengths { 12, 16, 40, 52, 56, 64, 108, 124 };
    return bytes.size() >= 18
        && std::find(kHeaderLengths.begin(), kHeaderLengths.end(), read_le32(bytes, 14))
        != kHeaderLengths.end();
}

// What the WebP loader is fed: the first bytes only, which hold the size in every WebP layout
// (RIFF, then VP8, VP8L or VP8X with the canvas size, within 30 bytes). The loader keeps an
// animation whole until it is closed and then decodes every frame, so the animation flag of an
// extended header is cleared: the loader then reads the canvas size as a still's and decodes
// nothing.
std::vector<std::uint8_t> webp_header(std::span<std::uint8_t const> bytes)
{
    constexpr std::size_t kHeaderBytes = 64;
    constexpr std::size_t kFlagsAt = 20;
    constexpr std::uint8_t kAnimationFlag = 0x02;
    std::vector<std::uint8_t> header(
        bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), kHeaderBytes)));
    if (base::has_magic(header, "VP8X", 12) && header.size() > kFlagsAt)
        header[kFlagsAt] &= std::uint8_t(~kAnimationFlag);
    return header;
}

struct Announced {
    ImageFormat format {};
    int width {};
    int height {};
    bool seen {};
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data)
{
    auto& announced = *static_cast<Announced*>(data);
    announced.width = width;
    announced.height = height;
    announced.seen = true;
    // A zero target size makes the PNG, JPEG, GIF and BMP loaders stop before they allocate the
    // image. The WebP loader allocates its output at the target size whatever it is, so it gets
    // the smallest real one.
    int const side = announced.format == ImageFormat::WebP ? 1 : 0;
    gdk_pixbuf_loader_set_size(loader, side, side);
}

// Feeds small pieces first, so the header arrives, and the loader is stopped, before much of the
// body has been handed over.
void feed_until_announced(
    GdkPixbufLoader* loader, std::span<std::uint8_t const> bytes, Announced const& announced)
{
    std::size_t chunk = 64;
    while (!bytes.empty() && !announced.seen) {
        std::size_t const size = std::min(chunk, bytes.size());
        GError* raw_error = nullptr;
        bool const ok = gdk_pixbuf_loader_write(loader, bytes.data(), size, &raw_error);
        ErrorPtr const error { raw_error };
        if (!ok)
            return;
        bytes = bytes.subspan(size);
        chunk = std::min<std::size_t>(chunk * 2, 64 * 1024);
    }
}

} // namespace

std::optional<ImageInfo> sniff_image(std::span<std::uint8_t const> bytes, std::uint64_t max_side)
{
    auto const format = base::image_format_of(bytes);
    if (!format || (*format == ImageFormat::Bmp && !bmp_header_plausible(bytes)))
        return std::nullopt;
    GError* raw_error = nullptr;
    LoaderPtr const loader { gdk_pixbuf_loader_new_with_type(base::pixbuf_loader_type(*format), &raw_error) };
    ErrorPtr const create_error { raw_error };
    if (!loader)
        return std::nullopt;
    Announced announced { *format, 0, 0, false };
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &announced);
    if (*format == ImageFormat::WebP)
        feed_until_announced(loader.get(), webp_header(bytes), announced);
    else
        feed_until_announced(loader.get(), bytes, announced);
    // Closed on every path: it releases the decoder's state, and a loader dropped open warns. Its
    // error (the loader was stopped on purpose, or the bytes were broken) says nothing more.
    raw_error = nullptr;
    static_cast<void>(gdk_pixbuf_loader_close(loader.get(), &raw_error));
    ErrorPtr const close_error { raw_error };

    if (!announced.seen || announced.width <= 0 || announced.height <= 0)
        return std::nullopt;
    auto const width = std::uint64_t(announced.width);
    auto const height = std::uint64_t(announced.height);
    if (max_side != 0 && (width > max_side || height > max_side))
        return std::nullopt;
    return ImageInfo { std::uint32_t(width), std::uint32_t(height), *format };
}

} // namespace vrel_doc
