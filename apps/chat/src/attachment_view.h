// How a message's attachment looks: the room it takes, the picture, poster or file card drawn in
// that room, and the card that stands in when the viewer may not see it.
//
// Attachments are not pressable, so nothing here records a hit region. Image and video boxes are
// sized from the picture alone (not the interface scale); only the captions around them scale.
#pragma once

#include <doc/model.h>

#include <vrel_ui/geometry.h>
#include <vrel_ui/image_store.h>
#include <vrel_ui/permissions.h>
#include <vrel_ui/scene.h>
#include <vrel_ui/text.h>
#include <vrel_ui/theme.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

// What drawing an attachment needs from the frame.
struct AttachmentPainter {
    vrel_ui::Scene& scene;
    vrel_ui::TextRenderer& text;
    vrel_ui::Theme const& theme;
    vrel_ui::ImageStore& images;
    vrel_ui::PermissionContext const& permissions;
    float s { 1 }; // the interface scale
};

// The preview box in a column `available_width` wide: a picture or poster at most 380 x 210 with
// its aspect kept, a file card at most 360 wide and 58 * s high.
[[nodiscard]] vrel_ui::Size attachment_box(Attachment const& attachment, float available_width, float s);
// The room the attachment takes in a message: its box and the caption line under it (24 * s), or
// the gap under a file card (12 * s).
[[nodiscard]] float attachment_height(Attachment const& attachment, float available_width, float s);

// True when the blob is a shared blob (64 hexadecimal digits) or one of the two demonstration
// pictures, and the viewer may read. Anything else is drawn as "Access not granted".
[[nodiscard]] bool attachment_displayable(
    Attachment const& attachment, vrel_ui::PermissionContext const& permissions);

// The image store key of a blob: a "vrel-demo://" reference as it is, anything else under
// "vrel-blob://".
[[nodiscard]] std::string image_key(std::string_view blob);

// Keys of every displayable Image attachment among the messages, each once, in message order
// (screenshots preload them so that no placeholder shows).
[[nodiscard]] std::vector<std::string> image_keys(
    std::span<Message const> messages, vrel_ui::PermissionContext const& permissions);

// The name's extension upper-cased ("a.tar.gz" gives "GZ"); empty when the name has none (no
// dot, or only a leading one as in ".env") or an empty one ("notes."). Invalid UTF-8 is replaced
// before upper-casing.
[[nodiscard]] std::string file_extension(std::string_view name);

// The muted line an attachment shows: "1280×720" under a picture, "1280×720 · 2.4 MB" or
// "video · 2.4 MB" under a video, "PDF · 12 KB" or the size alone on a file card.
[[nodiscard]] std::string attachment_detail(Attachment const& attachment);

// What a picture's placeholder says while its image is not ready: "Loading image…" for a
// demonstration picture, else the blob store's word on the blob.
[[nodiscard]] std::string image_placeholder_text(std::string_view blob);

// Draws the attachment with its box's top-left at `top_left`, in a column `available_width` wide.
void draw_attachment(
    AttachmentPainter& painter, Attachment const& attachment, vrel_ui::Point top_left, float available_width);

} // namespace chat
