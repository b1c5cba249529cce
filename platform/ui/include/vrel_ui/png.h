// PNG encoding of pixels the application paints itself (demonstration pictures, exports).
#pragma once

#include <base/result.h>
#include <vrel_ui/image.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vrel_ui {

// PNG bytes of `width` x `height` straight (not premultiplied) RGBA8 pixels, rows packed. The
// error names what is wrong: a side that is not positive or too large, or a buffer whose size is
// not width * height * 4.
[[nodiscard]] base::Result<std::vector<std::uint8_t>, std::string> encode_png(
    int width, int height, std::span<std::uint8_t const> rgba);

// PNG bytes of a decoded toolkit image (premultiplied ARGB).
[[nodiscard]] base::Result<std::vector<std::uint8_t>, std::string> encode_png(Image const& image);

} // namespace vrel_ui
