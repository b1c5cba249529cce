// The picture formats chat attachments use, told apart by their leading bytes.
//
// The blob store sizes a picture on import and the window decodes it, each through gdk-pixbuf;
// both recognise exactly these formats, so the import never takes for a picture what the window
// will not show. Formats gdk-pixbuf could also read (SVG, TIFF, ICO, ...) are left out on purpose:
// each is attack surface a chat peer could reach by sending a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace base {

enum class ImageFormat : unsigned char { Png, Jpeg, WebP, Gif, Bmp };

// True when `bytes` holds `magic` at `offset`.
[[nodiscard]] bool has_magic(
    std::span<std::uint8_t const> bytes, std::string_view magic, std::size_t offset = 0) noexcept;

// The format announced by the leading bytes; none for anything else or too few bytes.
[[nodiscard]] std::optional<ImageFormat> image_format_of(std::span<std::uint8_t const> bytes) noexcept;

// The name gdk-pixbuf knows the format's loader by, for gdk_pixbuf_loader_new_with_type: a
// loader chosen by name cannot be talked into another format by the bytes.
[[nodiscard]] char const* pixbuf_loader_type(ImageFormat format) noexcept;

} // namespace base
