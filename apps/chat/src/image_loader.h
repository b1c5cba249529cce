// Where the image store gets the bytes of an attachment's picture: the demonstration pictures,
// painted on demand, and shared images, read from the process-wide blob store.
//
// The loader keeps no state and runs on whichever thread the image store loads on.
#pragma once

#include <vrel_ui/image_store.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

inline constexpr std::string_view kDemoScheme = "vrel-demo://";
inline constexpr std::string_view kBlobScheme = "vrel-blob://";
inline constexpr std::string_view kCallGridPicture = "vrel-demo://call-grid";
inline constexpr std::string_view kSharedShotPicture = "vrel-demo://shared-shot";

// Encoded bytes for an image key: "vrel-demo://call-grid" and "vrel-demo://shared-shot" as PNG,
// "vrel-blob://<ref>" as the blob's bytes when the store has them and they are not empty; none
// for any other key.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> load_image(std::string const& key);

// load_image as the loader handed to the window's image store.
[[nodiscard]] vrel_ui::ImageLoader image_loader();

} // namespace chat
