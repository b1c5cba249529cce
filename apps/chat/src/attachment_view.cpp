// Attachment boxes, previews, file cards and the access card.
#include "attachment_view.h"

#include "image_loader.h"
#include "sharing.h"

#include <base/free_with.h>
#include <vrel_doc/blob_ref.h>
#include <vrel_doc/blob_store.h>
#include <vrel_ui/bytes.h>
#include <vrel_ui/painters.h>

#include <glib.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

namespace chat {

namespace {

using vrel_ui::Color;
using vrel_ui::Point;
using vrel_ui::Rect;
using vrel_ui::Size;
using vrel_ui::Weight;

// The picture bounds are doubles so the aspect arithmetic in picture_box runs in double before it
// is narrowed to float.
constexpr double kMaxPictureWidth = 380;
constexpr double kMaxPictureHeight = 210;
constexpr float kMaxFileWidth = 360;
// The file card is the only box scaled by s, in attachment_box. The picture and poster bounds stay
// fixed.
constexpr float kFileCardHeight = 58;
constexpr float kRadius = 12;

// A negative column (a window squeezed below its minimum) gets an empty box, not a negative one.
double column(float available_width, double limit) { return std::clamp(double(available_width), 0.0, limit); }

Size picture_box(std::uint32_t w, std::uint32_t h, float available_width)
{
    // The width starts as the column clamped to 380 and the height follows the aspect ratio. If
    // that height passes 210, the height is pinned and the width shrinks instead. Example:
    // 1280×720 in a 500 column gives x 380 and e 213.75, which is too tall, so the box is about
    // 373.3 × 210. In a 300 column it is 300 × 168.75.
    double const x = column(available_width, kMaxPictureWidth);
    // A zero dimension counts as 1, so there is never a division by zero. A 0×0 image is treated
    // as square.
    double const width = std::max<double>(w, 1), height = std::max<double>(h, 1);
    double const e = x * height / width;
    if (e > kMaxPictureHeight)
        return { float(width * kMaxPictureHeight / height), float(kMaxPictureHeight) };
    return { float(x), float(e) };
}

// A video whose size is unknown is shown 16:9.
Size poster_box(float available_width)
{
    double const x = column(available_width, kMaxPictureWidth);
    // At the full 380 width, a 16:9 height is 213.75, past 210, so the box becomes about 373.3 ×
    // 210. Narrower columns keep their own width.
    double const c = x * 9 / 16;
    if (c > kMaxPictureHeight)
        return { float(kMaxPictureHeight * 16 / 9), float(kMaxPictureHeight) };
    return { float(x), float(c) };
}

bool is_demo_picture(std::string_view blob) { return blob == kCallGridPicture || blob == kSharedShotPicture; }

std::string dimensions(std::uint32_t w, std::uint32_t h)
{
    // The separator is the multiplication sign, as in "1280×720".
    return std::to_string(w) + "\u00D7" + std::to_string(h);
}

using GCharPtr = std::unique_ptr<gchar, base::FreeWith<g_free>>;

} // namespace

Size attachment_box(Attachment const& attachment, float available_width, float s)
{
    if (auto const* image = std::get_if<ImageAttachment>(&attachment))
        return picture_box(image->w, image->h, available_width);
    if (auto const* video = std::get_if<VideoAttachment>(&attachment)) {
        // A video with either dimension unknown (zero) gets the 16:9 poster box instead.
        if (video->w != 0 && video->h != 0)
            return picture_box(video->w, video->h, available_width);
        return poster_box(available_width);
    }
    // Anything that is not an image or a video gets the file card box.
    return { float(column(available_width, kMaxFileWidth)), kFileCardHeight * s };
}

float attachment_height(Attachment const& attachment, float available_width, float s)
{
    // Example: an image box 380 × 210 at s = 1 takes 210 + 24 = 234.
    float const below = std::holds_alternative<FileAttachment>(attachment) ? 12 * s : 24 * s;
    return attachment_box(attachment, available_width, s).h + below;
}

bool attachment_displayable(Attachment const& attachment, vrel_ui::PermissionContext const& permissions)
{
    std::string const& blob = attachment_blob(attachment);
    // Read permission is required for demo pictures as well as for blobs that parse as a blob
    // reference.
    bool const known = is_demo_picture(blob) || vrel_doc::BlobRef::parse(blob).has_value();
    return known && permissions.check(vrel_ui::Access::Read);
}

std::string image_key(std::string_view blob)
{
    // A blob already under the demo scheme keeps its key unchanged. Every other blob is prefixed,
    // so the two kinds cannot collide in the image store.
    if (blob.starts_with(kDemoScheme))
        return std::string(blob);
    return std::string(kBlobScheme) + std::string(blob);
}

std::vector<std::string> image_keys(
    std::span<Message const> messages, vrel_ui::PermissionContext const& permissions)
{
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    for (Message const& message : messages) {
        // Only image attachments give keys. Videos and files are never preloaded.
        if (!message.attachment || !std::holds_alternative<ImageAttachment>(*message.attachment))
            continue;
        if (!attachment_displayable(*message.attachment, permissions))
            continue;
        std::string key = image_key(attachment_blob(*message.attachment));
        // The set removes duplicates, and the vector keeps the order in which each key was first
        // seen.
        if (seen.insert(key).second)
            keys.push_back(std::move(key));
    }
    return keys;
}

std::string file_extension(std::string_view name)
{
    std::size_t const dot = name.rfind('.');
    // No dot, a dot at index 0 or a trailing dot all give an empty extension.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return {};
    std::string_view const extension = name.substr(dot + 1);
    // g_utf8_make_valid turns each invalid byte (a NUL included) into U+FFFD, so strup always
    // gets valid text and never stops early.
    GCharPtr const valid { g_utf8_make_valid(extension.data(), gssize(extension.size())) };
    // Length -1 is used because make_valid returns a NUL-terminated copy.
    GCharPtr const upper { g_utf8_strup(valid.get(), -1) };
    return upper ? std::string(upper.get()) : std::string();
}

std::string attachment_detail(Attachment const& attachment)
{
    if (auto const* image = std::get_if<ImageAttachment>(&attachment))
        return dimensions(image->w, image->h);
    if (auto const* video = std::get_if<VideoAttachment>(&attachment)) {
        // Both dimensions are needed for the "W×H · size" form. Otherwise the line falls back to
        // "video · size".
        if (video->w != 0 && video->h != 0)
            return dimensions(video->w, video->h) + " \u00B7 " + vrel_ui::bytes(video->size);
        return "video \u00B7 " + vrel_ui::bytes(video->size);
    }
    auto const& file = std::get<FileAttachment>(attachment);
    std::string const extension = file_extension(file.name);
    // A file name with no extension shows the size alone.
    if (extension.empty())
        return vrel_ui::bytes(file.size);
    return extension + " \u00B7 " + vrel_ui::bytes(file.size);
}

std::string image_placeholder_text(std::string_view blob)
{
    // Demo pictures never ask the blob store.
    if (blob.starts_with(kDemoScheme))
        return "Loading image\u2026";
    auto const blobs = vrel_doc::store();
    // With no store, the blob counts as Unavailable. That case breaks out of the switch and
    // reaches the final return.
    switch (blobs ? blobs->state(blob) : vrel_doc::BlobState::Unavailable) {
    case vrel_doc::BlobState::Present:
        return "Decoding image\u2026";
    case vrel_doc::BlobState::Fetching:
        return "Loading shared image\u2026";
    case vrel_doc::BlobState::Unavailable:
        break;
    }
    return "Shared image unavailable";
}

namespace {

constexpr char kPictureGlyph[] = "\U0001F5BC";
constexpr char kFilmGlyph[] = "\U0001F3AC";
constexpr char kPageGlyph[] = "\U0001F4C4";
constexpr char kLockGlyph[] = "\U0001F512";
constexpr char kPlayGlyph[] = "\u25B6";

void text_at(AttachmentPainter& p, std::string_view text, Point top_left, float size, Color color)
{
    p.text.draw_text_weighted(p.scene, text, top_left, size, Weight::Regular, color);
}

// Centred horizontally on `cx`, its top at `top`.
void text_centred_x(AttachmentPainter& p, std::string_view text, float cx, float top, float size, Color color)
{
    // Centring here uses the unwrapped width at Regular weight.
    float const width = p.text.measure_weighted(text, size, Weight::Regular).w;
    text_at(p, text, { cx - width / 2, top }, size, color);
}

// Centred on `centre` both ways, as a glyph on a disc or a tile.
void text_centred(AttachmentPainter& p, std::string_view text, Point centre, float size, Color color)
{
    Size const extent = p.text.measure_weighted(text, size, Weight::Regular);
    text_at(p, text, { centre.x - extent.w / 2, centre.y - extent.h / 2 }, size, color);
}

Color hairline(vrel_ui::Theme const& theme) { return vrel_ui::Colors::hairline_on(theme.subtle_surface, 26); }

// The dark strip the caption sits on, the outline, the caption and the line under the box.
void draw_caption(AttachmentPainter& p, Rect box, std::string_view glyph, Attachment const& attachment)
{
    // k caps the caption's left inset at scale 1.2, while the strip height and the text offsets
    // follow the full s.
    float const s = p.s, k = std::min(s, 1.2f);
    p.scene.fill_round_rect(Rect::from_edges(box.x, box.bottom() - 30 * s, box.right(), box.bottom()),
        kRadius, Color::rgba(0x00000078));
    p.scene.stroke_round_rect(box, kRadius, 1, hairline(p.theme));
    std::string const caption = std::string(glyph) + "  " + attachment_name(attachment);
    // The caption is the glyph, two spaces and then the name. The detail line sits 4 * s below the
    // box, inside the 24 * s room that attachment_height reserves.
    text_at(p, caption, { box.x + 12 * k, box.bottom() - 22 * s }, 12, vrel_ui::colors::white);
    text_at(p, attachment_detail(attachment), { box.x, box.bottom() + 4 * s }, 11, p.theme.text_muted);
}

// A shared blob still on its way from another person: its card says so, and its picture is not
// asked for yet (the image store would remember the miss).
bool blob_fetching(std::string_view blob)
{
    // Only a shared workspace's store fetches; asking it costs a set lookup, not a file check,
    // since this runs for every picture on screen in every frame.
    auto const blobs = std::dynamic_pointer_cast<FetchingBlobStore>(vrel_doc::store());
    // Demo blobs never count as fetching, and a store that is not a FetchingBlobStore gives false.
    return blobs && !blob.starts_with(kDemoScheme) && blobs->is_fetching(blob);
}

void draw_image(AttachmentPainter& p, ImageAttachment const& image, Rect box, Attachment const& attachment)
{
    // While the blob is fetching, the image store is not asked for it, and a default state is used
    // in its place.
    vrel_ui::ImageState const state
        = blob_fetching(image.blob) ? vrel_ui::ImageState {} : p.images.get(image_key(image.blob));
    // The picture is painted only when the state is Ready and holds an image. Any other state
    // draws the placeholder.
    if (state.kind == vrel_ui::ImageState::Ready && state.image) {
        vrel_ui::paint_image_cover(p.scene, state.image, box, kRadius);
    } else {
        Point const c = box.center();
        p.scene.fill_round_rect(box, kRadius, p.theme.subtle_surface);
        // The disc sits 4 above the centre and the status text 28 below it.
        Point const disc { c.x, c.y - 4 };
        p.scene.fill_disc(disc, 12, vrel_ui::Colors::lift(p.theme.accent, 0.72f));
        text_centred(p, kPictureGlyph, disc, 18, p.theme.text);
        text_centred_x(p, image_placeholder_text(image.blob), c.x, c.y + 28, 11, p.theme.text_muted);
    }
    draw_caption(p, box, kPictureGlyph, attachment);
}

void draw_video(AttachmentPainter& p, Rect box, Attachment const& attachment)
{
    // m caps the play disc's growth at scale 1.3.
    float const m = std::min(p.s, 1.3f);
    Point const c = box.center();
    p.scene.fill_round_rect(box, kRadius, p.theme.video);
    p.scene.fill_round_rect(
        { box.x, box.y, box.w, box.h / 2 }, kRadius, vrel_ui::Colors::lift(p.theme.accent, 0.35f));
    // The darker disc is one unit wider than the accent disc drawn over it, which leaves a thin
    // ring.
    p.scene.fill_disc(c, 25 * m, Color::rgba(0x00000096));
    p.scene.fill_disc(c, 24 * m, vrel_ui::Colors::lift(p.theme.accent, 0.72f));
    // The play glyph is nudged 2 to the right of the centre.
    text_centred(p, kPlayGlyph, { c.x + 2, c.y }, 20, vrel_ui::colors::white);
    draw_caption(p, box, kFilmGlyph, attachment);
}

// The card fills the room the message list reserves (58 * s); its insets grow with the scale but
// never shrink below their size at scale 1, so the name and the size line never overlap.
void draw_file(AttachmentPainter& p, FileAttachment const& file, Rect card, Attachment const& attachment)
{
    // m1 never drops below 1, and k1 holds the horizontal insets between 1 and 1.2.
    float const m1 = std::max(p.s, 1.f), k1 = std::min(m1, 1.2f);
    float const x = card.x, y = card.y, cy = card.center().y;
    vrel_ui::painters::card(p.scene, p.theme, card, 10);
    // At s = 1 the tile spans 10 to 46 across and 11 to 47 down a 58-high card, making a 36
    // square. At s = 2 the card is 116 high, so the tile is 72 tall and 43.2 wide.
    Rect const tile = Rect::from_edges(x + 10 * k1, y + 11 * m1, x + 46 * k1, card.bottom() - 11 * m1);
    p.scene.fill_round_rect(tile, 8, p.theme.tile);
    text_centred(p, kPageGlyph, tile.center(), 16, vrel_ui::colors::white);
    // The name's width limit, card.w - 70, is fixed and does not scale.
    p.text.draw_fitted(
        p.scene, file.name, { x + 56 * k1, cy - 14 * m1 }, card.w - 70, 13.5f, Weight::Regular, p.theme.text);
    // While a shared file is still fetching, a loading line replaces its extension and size.
    std::string const detail
        = blob_fetching(file.blob) ? std::string("Loading shared file\u2026") : attachment_detail(attachment);
    text_at(p, detail, { x + 56 * k1, cy + 2 * m1 }, 11, p.theme.text_muted);
}

void draw_access_card(AttachmentPainter& p, Rect box, Attachment const& attachment)
{
    float const s = p.s;
    vrel_ui::painters::card(p.scene, p.theme, box, kRadius);
    Point const c = box.center();
    // On boxes taller than 64 the lock sits 8 * s above the centre, otherwise 6 * s.
    float const ly = box.h > 64 ? c.y - s * 8 : c.y - s * 6;
    Color const muted = p.theme.text_muted;
    text_centred(p, kLockGlyph, { c.x, ly }, 18, muted);
    text_centred_x(p, "Access not granted", c.x, ly + 16 * s, 12, muted);
    // The name is fitted to the box width minus 24 and skipped when nothing fits.
    std::string const name = p.text.fit(attachment_name(attachment), box.w - 24, 11);
    if (!name.empty())
        text_centred_x(p, name, c.x, ly + 40 * s, 11, muted);
}

} // namespace

void draw_attachment(
    AttachmentPainter& painter, Attachment const& attachment, vrel_ui::Point top_left, float available_width)
{
    // The box is computed exactly as attachment_height computes it, so the drawing fills the room
    // the message reserved.
    Size const size = attachment_box(attachment, available_width, painter.s);
    Rect const box { top_left.x, top_left.y, size.w, size.h };
    // The access card takes the same box, so a hidden attachment does not shift the layout.
    if (!attachment_displayable(attachment, painter.permissions)) {
        draw_access_card(painter, box, attachment);
        return;
    }
    if (auto const* image = std::get_if<ImageAttachment>(&attachment))
        draw_image(painter, *image, box, attachment);
    else if (std::holds_alternative<VideoAttachment>(attachment))
        draw_video(painter, box, attachment);
    else
        draw_file(painter, std::get<FileAttachment>(attachment), box, attachment);
}

} // namespace chat
