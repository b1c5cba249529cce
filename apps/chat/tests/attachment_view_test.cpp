/*
 * Checks the chat attachment view in two ways. First, tables of cases test the plain helpers: box
 * sizes, heights, whether a blob may be shown, image keys, extensions, detail lines and
 * placeholder texts. Second, attachments are drawn into a scene and the recorded commands are read
 * back. Frame bundles a scene, theme, permissions and an image store whose loader counts its
 * calls; each draw clears the scene, so its queries see only the last draw. Drawing tests call
 * images.block_until_idle() before reading the load count or redrawing, since a picture replaces
 * its placeholder only on a draw after its load has finished.
 */
#include "attachment_view.h"

#include "fake_blob_store.h"
#include "image_loader.h"

#include <vrel_ui/bytes.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

using chat::Attachment;
using chat::FileAttachment;
using chat::ImageAttachment;
using chat::VideoAttachment;
using chat::testing::ScopedFakeBlobStore;
using vrel_ui::Color;
using vrel_ui::Point;
using vrel_ui::Rect;
using vrel_ui::Size;

std::string const kRef = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";
// Same length, but the last character is not a hex digit, so every test here expects it to be
// treated as a blob that may not be shown.
std::string const kRefWithG = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg";

// Picture boxes fit the column width, at most 380 wide and 210 high, keeping the aspect ratio:
// 4000 x 1000 in 500 gives 380 x 95, and 1000 x 4000 is held to 210 high by 1000 x 210 / 4000 =
// 52.5 wide. A small picture is scaled up to that bound (100 x 50 gives 380 x 190), and a picture
// with no size is square.
TEST(AttachmentView, BoxSizes)
{
    struct Case {
        char const* name;
        Attachment attachment;
        // s is the display scale; in these cases only the file card's height follows it, as 58 x
        // s, while its width stays min(column, 360).
        float width, s;
        Size want;
    };
    // A video without both sides takes 16:9 of the column: 300 wide gives 300 x 9 / 16 = 168.75.
    // At 500 wide that would be 281.25 high, over 210, so the height is held and the width becomes
    // 210 x 16 / 9. A video with both sides is laid out as a picture.
    Case const cases[] = {
        { "wide picture is held to 380 wide", ImageAttachment { "p", kRef, 4000, 1000 }, 500, 1,
            { 380, 95 } },
        { "tall picture is held to 210 high", ImageAttachment { "p", kRef, 1000, 4000 }, 500, 1,
            { 52.5f, 210 } },
        { "small picture grows to the column", ImageAttachment { "p", kRef, 100, 50 }, 500, 1, { 380, 190 } },
        { "narrow column", ImageAttachment { "p", kRef, 1280, 720 }, 100, 1, { 100, 56.25f } },
        { "picture without a size is square", ImageAttachment { "p", kRef, 0, 0 }, 200, 1, { 200, 200 } },
        { "picture boxes ignore the scale", ImageAttachment { "p", kRef, 4000, 1000 }, 500, 2, { 380, 95 } },
        { "video with a size, as a picture", VideoAttachment { "v", kRef, 1920, 1080, 9 }, 500, 1,
            { 1920.f * 210 / 1080, 210 } },
        { "video without a size, 16:9", VideoAttachment { "v", kRef, 0, 0, 9 }, 300, 1, { 300, 168.75f } },
        { "video without a size, held to 210", VideoAttachment { "v", kRef, 0, 0, 9 }, 500, 1,
            { 210.f * 16 / 9, 210 } },
        { "video with one side missing", VideoAttachment { "v", kRef, 1920, 0, 9 }, 300, 1,
            { 300, 168.75f } },
        { "file card in a narrow column", FileAttachment { "f", kRef, 9 }, 300, 1, { 300, 58 } },
        { "file card held to 360", FileAttachment { "f", kRef, 9 }, 500, 1, { 360, 58 } },
        { "file card grows with the scale", FileAttachment { "f", kRef, 9 }, 500, 1.5f, { 360, 87 } },
        { "a negative column gives an empty box", ImageAttachment { "p", kRef, 10, 10 }, -40, 1, { 0, 0 } },
    };
    // Each failure is labelled with its case name; both sides are compared with a float tolerance
    // because some wants, such as 52.5 or 1920 x 210 / 1080, come from division.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Size const box = chat::attachment_box(c.attachment, c.width, c.s);
        EXPECT_FLOAT_EQ(box.w, c.want.w);
        EXPECT_FLOAT_EQ(box.h, c.want.h);
    }
}

// The height adds a 24 x s caption line under a picture or video, and a 12 x s gap under a file
// card. The picture or video box itself does not grow with s, so at s = 2 the 16:9 video is still
// 168.75 high, plus 48.
TEST(AttachmentView, HeightAddsTheCaptionLineOrTheGapUnderACard)
{
    EXPECT_FLOAT_EQ(chat::attachment_height(ImageAttachment { "p", kRef, 4000, 1000 }, 500, 1), 95 + 24);
    EXPECT_FLOAT_EQ(chat::attachment_height(VideoAttachment { "v", kRef, 0, 0, 1 }, 300, 2), 168.75f + 48);
    EXPECT_FLOAT_EQ(chat::attachment_height(FileAttachment { "f", kRef, 1 }, 300, 1), 58 + 12);
    EXPECT_FLOAT_EQ(chat::attachment_height(FileAttachment { "f", kRef, 1 }, 300, 1.5f), 87 + 18);
}

// Whether a blob may be shown depends here only on its string. The two listed demonstration names
// and 64-character hex references pass; anything else fails, including a near miss by one
// character, one trailing space, or one digit more or less.
TEST(AttachmentView, DisplayableBlobs)
{
    struct Case {
        char const* name;
        std::string blob;
        bool want;
    };
    Case const cases[] = {
        { "call-grid picture", "vrel-demo://call-grid", true },
        { "shared-shot picture", "vrel-demo://shared-shot", true },
        { "64 digits, mixed case", kRef, true },
        { "another demonstration name", "vrel-demo://other", false },
        { "a demonstration name with a trailing space", "vrel-demo://call-grid ", false },
        { "64 characters with a g", kRefWithG, false },
        { "63 digits", kRef.substr(1), false },
        { "65 digits", kRef + "0", false },
        { "empty", "", false },
        { "a path", "/etc/passwd", false },
    };
    // Each case is checked under both the permissive and the read-only permission context, and for
    // all three attachment kinds, so the expected answer may not vary with either.
    for (auto const permissions :
        { vrel_ui::PermissionContext::permissive(), vrel_ui::PermissionContext::read_only() })
        for (Case const& c : cases) {
            SCOPED_TRACE(c.name);
            for (Attachment const& a : { Attachment { ImageAttachment { "n", c.blob, 1, 1 } },
                     Attachment { VideoAttachment { "n", c.blob, 1, 1, 1 } },
                     Attachment { FileAttachment { "n", c.blob, 1 } } })
                EXPECT_EQ(chat::attachment_displayable(a, permissions), c.want);
        }
}

TEST(AttachmentView, ImageKeys)
{
    EXPECT_EQ(chat::image_key("vrel-demo://call-grid"), "vrel-demo://call-grid");
    EXPECT_EQ(chat::image_key("vrel-demo://other"), "vrel-demo://other");
    EXPECT_EQ(chat::image_key(kRef), "vrel-blob://" + kRef);

    auto const message = [](std::string id, std::optional<Attachment> attachment) {
        chat::Message m;
        m.id = std::move(id);
        m.attachment = std::move(attachment);
        return m;
    };
    std::vector<chat::Message> const messages {
        message("m_text", std::nullopt),
        message("m_shot", ImageAttachment { "shot.png", "vrel-demo://shared-shot", 620, 400 }),
        message("m_video", VideoAttachment { "clip.mp4", kRef, 1, 1, 1 }),
        message("m_file", FileAttachment { "a.png", kRef, 1 }),
        message("m_denied", ImageAttachment { "x.png", kRefWithG, 1, 1 }),
        message("m_shared", ImageAttachment { "p.png", kRef, 1, 1 }),
        message("m_again", ImageAttachment { "shot again.png", "vrel-demo://shared-shot", 620, 400 }),
    };
    // Only picture attachments whose blob may be shown give a key. The text message, the video,
    // the file (despite its .png name) and the non-hex reference give none, and m_again repeats
    // the shot's key without adding it twice. That leaves two keys, in the order they are first
    // met.
    EXPECT_EQ(chat::image_keys(messages, vrel_ui::PermissionContext::permissive()),
        (std::vector<std::string> { "vrel-demo://shared-shot", "vrel-blob://" + kRef }));
}

// The extension is the text after the last dot, upper-cased with full Unicode rules, so "straße"
// becomes "STRASSE". A name with no dot, only a leading dot, or nothing after its last dot has
// none. Invalid UTF-8 bytes and a NUL come out as U+FFFD.
TEST(AttachmentView, FileExtensions)
{
    struct Case {
        char const* name;
        std::string file;
        std::string want;
    };
    Case const cases[] = {
        { "none", "README", "" },
        { "plain", "photo.jpeg", "JPEG" },
        { "the last of several", "a.tar.gz", "GZ" },
        { "only a leading dot", ".env", "" },
        { "a leading dot and another", ".tar.gz", "GZ" },
        { "empty after the dot", "notes.", "" },
        { "dots only", "...", "" },
        { "full Unicode upper-casing", "b.straße", "STRASSE" },
        { "accented", "x.é", "\u00C9" },
        { "invalid UTF-8 replaced", "x.p\xffg", "P\uFFFDG" },
        { "a NUL byte replaced", std::string("x.a\0b", 5), "A\uFFFDB" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chat::file_extension(c.file), c.want);
    }
}

// A picture's detail is width × height. A video adds its readable byte size after a middle dot, or
// says "video" when either side is 0. A file shows its extension and size, or the size alone when
// the extension is empty. The readable size comes from vrel_ui::bytes, so its wording is not fixed
// here.
TEST(AttachmentView, DetailLines)
{
    std::uint64_t const size = 2'500'000;
    std::string const readable = vrel_ui::bytes(size);
    struct Case {
        char const* name;
        Attachment attachment;
        std::string want;
    };
    Case const cases[] = {
        { "picture", ImageAttachment { "p", kRef, 1280, 720 }, "1280\u00D7720" },
        { "video with a size", VideoAttachment { "v", kRef, 1920, 1080, size },
            "1920\u00D71080 \u00B7 " + readable },
        { "video without a size", VideoAttachment { "v", kRef, 0, 1080, size }, "video \u00B7 " + readable },
        { "file with an extension", FileAttachment { "photo.jpeg", kRef, size }, "JPEG \u00B7 " + readable },
        { "file without one", FileAttachment { "README", kRef, size }, readable },
        { "file with an empty one", FileAttachment { "notes.", kRef, size }, readable },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chat::attachment_detail(c.attachment), c.want);
    }
}

// The placeholder follows the source. A demonstration name reads as loading, and a reference the
// fake store holds bytes for reads as decoding. One reported as Fetching reads as a shared image
// loading. One marked Unavailable, or one the store does not hold at all, reads as unavailable.
TEST(AttachmentView, PlaceholderFollowsTheBlobStore)
{
    ScopedFakeBlobStore blobs;
    std::string const fetching(64, 'c'), damaged(64, 'd');
    blobs->add(kRef, { { 1, 2, 3 } });
    blobs->add(fetching, { {}, vrel_doc::BlobState::Fetching });
    blobs->add(damaged, { {}, vrel_doc::BlobState::Unavailable });
    EXPECT_EQ(chat::image_placeholder_text("vrel-demo://call-grid"), "Loading image\u2026");
    EXPECT_EQ(chat::image_placeholder_text(kRef), "Decoding image\u2026");
    EXPECT_EQ(chat::image_placeholder_text(fetching), "Loading shared image\u2026");
    EXPECT_EQ(chat::image_placeholder_text(damaged), "Shared image unavailable");
    EXPECT_EQ(chat::image_placeholder_text(std::string(64, 'e')), "Shared image unavailable");
}

// What a draw left in the scene, for checking texts and shapes.
struct DrawnText {
    std::string text;
    Point origin;
    Color color;
    // The measured extent of the laid-out text, used with origin to find its centre or to check
    // that it fits.
    Size size;
};

struct Frame {
    vrel_ui::Scene scene;
    vrel_ui::TextRenderer text;
    vrel_ui::Theme theme { vrel_ui::Theme::light() };
    vrel_ui::PermissionContext permissions { vrel_ui::PermissionContext::permissive() };
    // Counts calls to the image store's loader; it is atomic because the store runs that loader on
    // its own thread.
    std::atomic<int> loads { 0 };
    // Last, so that it stops its thread before the counter goes.
    vrel_ui::ImageStore images { [this](std::string const& key) {
        ++loads;
        return chat::load_image(key);
    } };

    // Clears the scene first, so each query sees only this draw, and builds a fresh painter at
    // scale s on every call. The image store keeps its state across draws, which is what lets a
    // second draw show a loaded picture.
    void draw(Attachment const& attachment, Point at, float width, float s = 1)
    {
        scene.clear();
        chat::AttachmentPainter painter { scene, text, theme, images, permissions, s };
        chat::draw_attachment(painter, attachment, at, width);
    }

    // Collects every text command in drawing order, with its string, origin, colour and measured
    // size.
    [[nodiscard]] std::vector<DrawnText> texts() const
    {
        std::vector<DrawnText> out;
        for (auto const& command : scene.commands())
            if (auto const* t = std::get_if<vrel_ui::cmd::Text>(&command))
                out.push_back({ t->text->text(), t->origin, t->color, t->text->size() });
        return out;
    }
    // Returns the first drawn text equal to wanted, or nullopt, so a test can both check presence
    // and read the text's position.
    [[nodiscard]] std::optional<DrawnText> find_text(std::string_view wanted) const
    {
        for (DrawnText const& t : texts())
            if (t.text == wanted)
                return t;
        return std::nullopt;
    }
    // Copies every scene command of one variant alternative, in drawing order, so tests can count
    // and index shapes such as fills or discs.
    template <class Command> [[nodiscard]] std::vector<Command> all() const
    {
        std::vector<Command> out;
        for (auto const& command : scene.commands())
            if (auto const* c = std::get_if<Command>(&command))
                out.push_back(*c);
        return out;
    }
};

// A nonzero origin, so the position checks also show that shapes and texts are placed relative to
// where the attachment is drawn.
constexpr Point kAt { 40, 100 };

// A blob that may not be shown gets a card with two muted, centred lines and no preview. The lines
// are placed from ly, which is 8 above the box centre when the box is taller than 64 and 6 above
// otherwise. The pictures (210 high) and the video (168.75) take the first branch; the 58-high
// file card takes the second.
TEST(AttachmentView, AccessCardForBlobsThatAreNotDisplayable)
{
    struct Case {
        char const* name;
        Attachment attachment;
        float width;
    };
    Case const cases[] = {
        { "unknown demonstration picture", ImageAttachment { "holiday.png", "vrel-demo://other", 1280, 720 },
            500 },
        { "64 characters with a g", ImageAttachment { "holiday.png", kRefWithG, 1280, 720 }, 500 },
        { "video", VideoAttachment { "holiday.png", "nope", 0, 0, 5 }, 300 },
        { "file", FileAttachment { "holiday.png", "vrel-demo://call-grid/", 5 }, 300 },
    };
    Frame frame;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        frame.draw(c.attachment, kAt, c.width);
        Size const box = chat::attachment_box(c.attachment, c.width, 1);
        float const cx = kAt.x + box.w / 2, cy = kAt.y + box.h / 2;
        float const ly = box.h > 64 ? cy - 8 : cy - 6;
        auto const denied = frame.find_text("Access not granted");
        auto const name = frame.find_text("holiday.png");
        ASSERT_TRUE(denied);
        ASSERT_TRUE(name);
        EXPECT_FLOAT_EQ(denied->origin.x + denied->size.w / 2, cx);
        EXPECT_FLOAT_EQ(denied->origin.y, ly + 16);
        EXPECT_FLOAT_EQ(name->origin.x + name->size.w / 2, cx);
        EXPECT_FLOAT_EQ(name->origin.y, ly + 40);
        EXPECT_EQ(denied->color, frame.theme.text_muted);
        EXPECT_EQ(name->color, frame.theme.text_muted);
        // Drawn as a card, with no preview, poster or caption.
        EXPECT_TRUE(frame.all<vrel_ui::cmd::ImageCover>().empty());
        // The detail line, which a displayable attachment draws under its box, is absent as well.
        EXPECT_FALSE(frame.find_text(chat::attachment_detail(c.attachment)));
    }
    // Nothing was asked of the image store.
    frame.images.block_until_idle();
    EXPECT_EQ(frame.loads.load(), 0);
}

// The name on an access card is shortened, with a trailing ellipsis, until it fits the card less
// 24: here 276 of the 300 column.
TEST(AttachmentView, AccessCardCutsALongName)
{
    Frame frame;
    std::string const name(200, 'w');
    frame.draw(FileAttachment { name, "x", 5 }, kAt, 300);
    std::vector<DrawnText> const texts = frame.texts();
    auto const cut = std::find_if(
        texts.begin(), texts.end(), [](DrawnText const& t) { return t.text.starts_with("ww"); });
    ASSERT_NE(cut, texts.end());
    EXPECT_TRUE(cut->text.ends_with("\u2026"));
    EXPECT_LE(cut->size.w, 300 - 24);
}

// A demonstration picture is loaded through the image store. The first draw shows a placeholder,
// and only a draw after the load finishes shows the picture.
TEST(AttachmentView, DemoPicturePlaceholderThenPicture)
{
    Frame frame;
    Attachment const shot = ImageAttachment { "Screenshot 2024.png", "vrel-demo://call-grid", 1280, 720 };
    frame.draw(shot, kAt, 300);
    // 1280 x 720 in a 300 column fits the width: 300 x 720 / 1280 = 168.75 high, under the 210
    // bound.
    Size const size = chat::attachment_box(shot, 300, 1);
    ASSERT_FLOAT_EQ(size.w, 300);
    ASSERT_FLOAT_EQ(size.h, 168.75f);
    float const x1 = kAt.x + size.w, y1 = kAt.y + size.h;
    float const cx = kAt.x + size.w / 2, cy = kAt.y + size.h / 2;

    // First frame: the store has only just been asked.
    auto const loading = frame.find_text("Loading image\u2026");
    ASSERT_TRUE(loading);
    EXPECT_FLOAT_EQ(loading->origin.x + loading->size.w / 2, cx);
    // The placeholder is a disc of radius 12, 4 above the box centre, with its text starting 28
    // below the centre.
    EXPECT_FLOAT_EQ(loading->origin.y, cy + 28);
    auto const discs = frame.all<vrel_ui::cmd::FillDisc>();
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_EQ(discs[0].center, (Point { cx, cy - 4 }));
    EXPECT_FLOAT_EQ(discs[0].radius, 12);

    // Once loaded, the picture covers the box and the placeholder is gone.
    frame.images.block_until_idle();
    frame.draw(shot, kAt, 300);
    auto const covers = frame.all<vrel_ui::cmd::ImageCover>();
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_EQ(covers[0].rect, (Rect { kAt.x, kAt.y, size.w, size.h }));
    EXPECT_FLOAT_EQ(covers[0].radius, 12);
    EXPECT_EQ(covers[0].image->width, 640);
    EXPECT_FALSE(frame.find_text("Loading image\u2026"));

    auto const caption = frame.find_text("\U0001F5BC  Screenshot 2024.png");
    ASSERT_TRUE(caption);
    // The caption sits 12 in from the left and 22 up from the bottom, in white over a translucent
    // strip; the detail line goes 4 below the box in the muted colour.
    EXPECT_EQ(caption->origin, (Point { kAt.x + 12, y1 - 22 }));
    EXPECT_EQ(caption->color, vrel_ui::colors::white);
    auto const detail = frame.find_text("1280\u00D7720");
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->origin, (Point { kAt.x, y1 + 4 }));
    EXPECT_EQ(detail->color, frame.theme.text_muted);
    // The caption strip and the outline over the picture.
    auto const strips = frame.all<vrel_ui::cmd::FillRoundRect>();
    ASSERT_FALSE(strips.empty());
    // The strip is the last rounded fill drawn and covers the bottom 30 of the box, so it lies
    // over the picture, under the caption.
    EXPECT_EQ(strips.back().rect, Rect::from_edges(kAt.x, y1 - 30, x1, y1));
    EXPECT_EQ(strips.back().color, Color::rgba(0x00000078));
    auto const outlines = frame.all<vrel_ui::cmd::StrokeRoundRect>();
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_EQ(outlines[0].rect, covers[0].rect);
    EXPECT_EQ(outlines[0].color, vrel_ui::Colors::hairline_on(frame.theme.subtle_surface, 26));
}

// Bytes that do not decode leave the store's entry Failed. The redraw keeps the decoding
// placeholder and does not ask the loader again, so after two draws the load count is still 1.
TEST(AttachmentView, SharedPictureThatFailsKeepsItsPlaceholder)
{
    ScopedFakeBlobStore blobs;
    blobs->add(kRef, { { 'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e' } });
    Frame frame;
    Attachment const picture = ImageAttachment { "p.png", kRef, 10, 10 };
    frame.draw(picture, kAt, 300);
    frame.images.block_until_idle();
    ASSERT_EQ(frame.images.get(chat::image_key(kRef)).kind, vrel_ui::ImageState::Failed);
    frame.draw(picture, kAt, 300);
    EXPECT_TRUE(frame.all<vrel_ui::cmd::ImageCover>().empty());
    EXPECT_TRUE(frame.find_text("Decoding image\u2026"));
    EXPECT_EQ(frame.loads.load(), 1);
}

// A video draws a poster and no picture: a box in the theme's video colour, a fill over its top
// half, two discs around a play glyph, a caption and a detail line.
TEST(AttachmentView, VideoPoster)
{
    std::uint64_t const size = 3'000'000;
    struct Case {
        char const* name;
        float width, s;
        Attachment video;
        std::string detail;
    };
    Case const cases[] = {
        { "without a size", 300, 1, VideoAttachment { "clip.mp4", kRef, 0, 0, size },
            "video \u00B7 " + vrel_ui::bytes(size) },
        { "with a size, at a large scale", 500, 2, VideoAttachment { "clip.mp4", kRef, 1280, 720, size },
            "1280\u00D7720 \u00B7 " + vrel_ui::bytes(size) },
    };
    Frame frame;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        frame.draw(c.video, kAt, c.width, c.s);
        Size const box = chat::attachment_box(c.video, c.width, c.s);
        // m and k cap the scale for the disc radii and the caption inset. At s = 2, m = 1.3 gives
        // discs of 32.5 and 31.2, and k = 1.2 gives a 14.4 inset, while the caption's height
        // offset and the gap below the box still grow with the full s.
        float const y1 = kAt.y + box.h, m = std::min(c.s, 1.3f), k = std::min(c.s, 1.2f);
        Point const centre { kAt.x + box.w / 2, kAt.y + box.h / 2 };
        auto const fills = frame.all<vrel_ui::cmd::FillRoundRect>();
        ASSERT_GE(fills.size(), 2u);
        EXPECT_EQ(fills[0].rect, (Rect { kAt.x, kAt.y, box.w, box.h }));
        EXPECT_EQ(fills[0].color, frame.theme.video);
        EXPECT_EQ(fills[1].rect, (Rect { kAt.x, kAt.y, box.w, box.h / 2 }));
        auto const discs = frame.all<vrel_ui::cmd::FillDisc>();
        ASSERT_EQ(discs.size(), 2u);
        EXPECT_EQ(discs[0].center, centre);
        EXPECT_FLOAT_EQ(discs[0].radius, 25 * m);
        EXPECT_FLOAT_EQ(discs[1].radius, 24 * m);
        auto const play = frame.find_text("\u25B6");
        ASSERT_TRUE(play);
        // The play glyph is centred 2 to the right of the box centre.
        EXPECT_FLOAT_EQ(play->origin.x + play->size.w / 2, centre.x + 2);
        auto const caption = frame.find_text("\U0001F3AC  clip.mp4");
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->origin, (Point { kAt.x + 12 * k, y1 - 22 * c.s }));
        auto const detail = frame.find_text(c.detail);
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->origin, (Point { kAt.x, y1 + 4 * c.s }));
        // A poster: nothing is loaded or decoded for a video.
        EXPECT_TRUE(frame.all<vrel_ui::cmd::ImageCover>().empty());
    }
    frame.images.block_until_idle();
    EXPECT_EQ(frame.loads.load(), 0);
}

// The card is min(column, 360) wide and 58 high, with radius 10. A 36-square tile starts 10 in and
// 11 down. The name and detail lines start 56 in, 14 above and 2 below the card's middle at 29.
TEST(AttachmentView, FileCard)
{
    std::uint64_t const size = 1234;
    struct Case {
        char const* name;
        std::string file;
        float width;
        std::string detail;
    };
    Case const cases[] = {
        { "photo.jpeg in a narrow column", "photo.jpeg", 300, "JPEG \u00B7 " + vrel_ui::bytes(size) },
        { "README in a wide one", "README", 500, vrel_ui::bytes(size) },
    };
    Frame frame;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        frame.draw(FileAttachment { c.file, kRef, size }, kAt, c.width);
        float const card_width = std::min(c.width, 360.f);
        auto const fills = frame.all<vrel_ui::cmd::FillRoundRect>();
        ASSERT_EQ(fills.size(), 2u); // the card's surface and the icon tile
        EXPECT_EQ(fills[0].rect, (Rect { kAt.x, kAt.y, card_width, 58 }));
        EXPECT_FLOAT_EQ(fills[0].radius, 10);
        EXPECT_EQ(fills[1].rect, Rect::from_edges(kAt.x + 10, kAt.y + 11, kAt.x + 46, kAt.y + 47));
        EXPECT_EQ(fills[1].color, frame.theme.tile);
        auto const name = frame.find_text(c.file);
        ASSERT_TRUE(name);
        EXPECT_EQ(name->origin, (Point { kAt.x + 56, kAt.y + 29 - 14 }));
        EXPECT_EQ(name->color, frame.theme.text);
        auto const detail = frame.find_text(c.detail);
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->origin, (Point { kAt.x + 56, kAt.y + 29 + 2 }));
        EXPECT_EQ(detail->color, frame.theme.text_muted);
    }
}

// The file name is shortened with an ellipsis until its width is at most 300 less 70, that is 230.
TEST(AttachmentView, FileCardNameIsCutToTheCard)
{
    Frame frame;
    frame.draw(FileAttachment { std::string(120, 'm') + ".pdf", kRef, 1 }, kAt, 300);
    std::vector<DrawnText> const texts = frame.texts();
    auto const name = std::find_if(
        texts.begin(), texts.end(), [](DrawnText const& t) { return t.text.starts_with("mm"); });
    ASSERT_NE(name, texts.end());
    EXPECT_TRUE(name->text.ends_with("\u2026"));
    EXPECT_LE(name->size.w, 300 - 70);
}

// The message list reserves the box and the gap under it; at any scale the card stays inside.
TEST(AttachmentView, FileCardStaysInTheRoomReservedForIt)
{
    Attachment const file = FileAttachment { "quarterly report.pdf", kRef, 123456 };
    Frame frame;
    // Scales from half size to four times, so the card is checked both shrunk and grown.
    for (float const s : { 0.5f, 0.75f, 1.f, 1.25f, 2.f, 4.f }) {
        SCOPED_TRACE(s);
        frame.draw(file, kAt, 500, s);
        // The room is 360 wide, the card's bound in a 500 column, and attachment_height tall: 58 x
        // s plus the 12 x s gap, so at s = 4 it is 232 + 48 = 280.
        Rect const room { kAt.x, kAt.y, 360, chat::attachment_height(file, 500, s) };
        auto const inside = [&](Rect r) {
            // A rectangle fits when neither side is negative and it lies within all four edges of
            // the room.
            return r.w >= 0 && r.h >= 0 && r.x >= room.x && r.y >= room.y && r.right() <= room.right()
                && r.bottom() <= room.bottom();
        };
        for (auto const& fill : frame.all<vrel_ui::cmd::FillRoundRect>())
            EXPECT_TRUE(inside(fill.rect)) << fill.rect.y << " " << fill.rect.h;
        for (DrawnText const& t : frame.texts())
            EXPECT_TRUE(inside({ t.origin.x, t.origin.y, t.size.w, t.size.h })) << t.text;
    }
}

} // namespace
