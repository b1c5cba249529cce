// The image store's loader.
#include "image_loader.h"

#include "demo_pictures.h"

#include <vrel_doc/blob_store.h>

namespace chat {

namespace {

std::optional<std::vector<std::uint8_t>> demo_picture(std::string_view name)
{
    auto const png = [](Canvas const& canvas) -> std::optional<std::vector<std::uint8_t>> {
        auto encoded = encode_png(canvas);
        if (!encoded)
            return std::nullopt;
        return std::move(encoded).value();
    };
    if (name == kCallGridPicture.substr(kDemoScheme.size()))
        return png(paint_call_grid());
    if (name == kSharedShotPicture.substr(kDemoScheme.size()))
        return png(paint_shared_shot());
    return std::nullopt;
}

// Reads from the process-wide blob store; when no store is installed, or it has no bytes or only
// empty bytes for the reference, the image counts as absent.
std::optional<std::vector<std::uint8_t>> shared_blob(std::string_view ref)
{
    auto const blobs = vrel_doc::store();
    if (!blobs)
        return std::nullopt;
    auto bytes = blobs->get(ref);
    if (!bytes || bytes->empty())
        return std::nullopt;
    return bytes;
}

} // namespace

// The scheme prefix is removed before dispatch, so the helpers see only the picture name or the
// blob reference.
std::optional<std::vector<std::uint8_t>> load_image(std::string const& key)
{
    std::string_view const text = key;
    if (text.starts_with(kDemoScheme))
        return demo_picture(text.substr(kDemoScheme.size()));
    if (text.starts_with(kBlobScheme))
        return shared_blob(text.substr(kBlobScheme.size()));
    // File paths (the picker's thumbnails) and anything else are not this loader's to read.
    return std::nullopt;
}

// The returned loader is a plain pointer to load_image, so it carries no state.
vrel_ui::ImageLoader image_loader() { return &load_image; }

} // namespace chat
