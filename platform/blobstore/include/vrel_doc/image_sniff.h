// The pixel size of an image, read from its header alone.
//
// The import sizes a picture before it posts it, from bytes that came from anywhere, so this
// never decodes pixels: the system decoder reads the header and is stopped as soon as it has
// announced the size, before it allocates the image. Only the formats the window can show are
// recognised (base/image_format.h, by their leading bytes); anything else is no image.
#pragma once

#include <base/image_format.h>

#include <cstdint>
#include <optional>
#include <span>

namespace vrel_doc {

using base::ImageFormat;

struct ImageInfo {
    std::uint32_t width {};
    std::uint32_t height {};
    ImageFormat format {};
    friend bool operator==(ImageInfo const&, ImageInfo const&) = default;
};

// The size the decoder announces for these bytes; none when they are not an image of a known
// format, the header is broken or cut short, or a side is 0 or above max_side (0: no bound).
// An animated image gives the size of its canvas.
[[nodiscard]] std::optional<ImageInfo> sniff_image(
    std::span<std::uint8_t const> bytes, std::uint64_t max_side);

} // namespace vrel_doc
