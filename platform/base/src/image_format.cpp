/*
 * Recognises the accepted picture formats by comparing fixed signatures at the start of the data
 * through has_magic, and names the gdk-pixbuf loader for each; the signatures all start with
 * different bytes, so their order does not matter.
 */
#include <base/image_format.h>
#include <base/verify.h>

#include <algorithm>

namespace base {

bool has_magic(std::span<std::uint8_t const> bytes, std::string_view magic, std::size_t offset) noexcept
{
    // Checked first so std::equal never reads past the end; the WebP test thus needs at least 12
    // bytes.
    if (bytes.size() < offset + magic.size())
        return false;
    return std::equal(magic.begin(), magic.end(), bytes.begin() + std::ptrdiff_t(offset),
        [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

std::optional<ImageFormat> image_format_of(std::span<std::uint8_t const> bytes) noexcept
{
    if (has_magic(bytes, "\x89PNG\r\n\x1a\n"))
        return ImageFormat::Png;
    if (has_magic(bytes, "\xff\xd8\xff"))
        return ImageFormat::Jpeg;
    if (has_magic(bytes, "RIFF") && has_magic(bytes, "WEBP", 8))
        return ImageFormat::WebP;
    if (has_magic(bytes, "GIF87a") || has_magic(bytes, "GIF89a"))
        return ImageFormat::Gif;
    if (has_magic(bytes, "BM"))
        return ImageFormat::Bmp;
    return std::nullopt;
}

char const* pixbuf_loader_type(ImageFormat format) noexcept
{
    switch (format) {
    case ImageFormat::Png:
        return "png";
    case ImageFormat::Jpeg:
        return "jpeg";
    case ImageFormat::WebP:
        return "webp";
    case ImageFormat::Gif:
        return "gif";
    case ImageFormat::Bmp:
        return "bmp";
    }
    // Only reached for a value outside the five enumerators.
    VERIFY_NOT_REACHED();
}

} // namespace base
