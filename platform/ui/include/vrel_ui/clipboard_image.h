// The picture on the X11 clipboard, for pasting a screenshot: SDL2 hands out clipboard text only.
//
// The bytes come back as the clipboard owner encoded them and are not decoded here; the image
// store decodes them later through gdk-pixbuf, which is where malformed pictures are met (and
// fuzzed), so this reader needs no fuzz target of its own. Wayland desktops reach it through
// XWayland, which bridges the clipboard.
#pragma once

#include <base/result.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vrel_ui {

struct ClipboardImage {
    std::vector<std::uint8_t> bytes;
    std::string extension; // "png", "jpg", "gif", "bmp" or "webp", after the type the owner gave
};

// Reasons read_clipboard_image gives, as a status line shows them. A picture over the limit gets
// "clipboard image exceeds 32 MiB", naming the limit it was given.
inline constexpr char const* kClipboardNoImage = "clipboard holds no image";
inline constexpr char const* kClipboardUnavailable = "clipboard is unavailable";
inline constexpr char const* kClipboardNoAnswer = "clipboard owner did not answer";

// The largest picture a paste takes.
inline constexpr std::size_t kClipboardImageMaxBytes = std::size_t(32) * 1024 * 1024;

// The CLIPBOARD selection's image in the format its owner offers that comes first of PNG, JPEG,
// GIF, BMP and WebP, read over a connection of its own to $DISPLAY, so any thread may call it. Holds at most
// `max_bytes` of it, and the whole read, every wait on the owner included, ends within `timeout`.
// X errors on that connection are kept from Xlib's process-wide handler (see the source file).
// NOTE: it blocks for up to `timeout`; call it off the UI thread.
[[nodiscard]] base::Result<ClipboardImage, std::string> read_clipboard_image(
    std::size_t max_bytes, std::chrono::milliseconds timeout);

} // namespace vrel_ui
