/*
 * Checks decode_image, which turns an encoded byte buffer into an Image (width, height and packed
 * premultiplied 0xAARRGGBB pixels) or into an error string beginning "failed: ". Inputs come from
 * three places: images that gdk-pixbuf encodes from known pixels through encode, fixture files
 * under FIXTURES_DIR, and encoded images or fixtures patched in place. The patches make a header
 * claim another size, cut the file short or corrupt one field. The header-patching helpers write
 * size fields at the offsets each format fixes, so the decoder sees a well-formed header with a
 * small body. image_size_error is also checked directly against a table of allowed and refused
 * sizes.
 */
#include "image_decode.h"

#include "pixbuf_handles.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

// Under AddressSanitizer, any single allocation above 512 MiB fails the test program: no
// input here may make a decoder reserve more than a legitimate image needs.
extern "C" char const* __asan_default_options() { return "max_allocation_size_mb=512"; }

namespace {

using vrel_ui::decode_image;
using vrel_ui::Image;
using Bytes = std::vector<std::uint8_t>;
using PixbufPtr = std::unique_ptr<GdkPixbuf, vrel_ui::FreeWith<g_object_unref>>;

// One straight-alpha source pixel; encode reads all four fields but writes a only when the pixbuf
// has an alpha channel.
struct Rgba {
    std::uint8_t r, g, b, a;
};

// A pixbuf holding `pixels` (straight alpha) row by row, encoded by gdk-pixbuf as `type`.
Bytes encode(int width, int height, bool alpha, std::vector<Rgba> const& pixels, char const* type)
{
    // Creates an 8-bit RGB pixbuf with or without alpha; pixels must hold at least width * height
    // entries, read row-major.
    PixbufPtr const pixbuf { gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height) };
    int const channels = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        // Rows start rowstride bytes apart, which can exceed width * channels because gdk-pixbuf
        // may pad rows, so each row's start is computed from the stride rather than from the end
        // of the previous row.
        guchar* row = gdk_pixbuf_get_pixels(pixbuf.get()) + y * gdk_pixbuf_get_rowstride(pixbuf.get());
        for (int x = 0; x < width; ++x) {
            Rgba const p = pixels[std::size_t(y * width + x)];
            std::array<guchar, 4> const values { p.r, p.g, p.b, p.a };
            // Only the first channels values are copied, so for an RGB pixbuf the Rgba's alpha is
            // dropped.
            std::copy_n(values.begin(), channels, row + x * channels);
        }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* raw_error = nullptr;
    gboolean const saved = gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, type, &raw_error, nullptr);
    // The error and the output buffer go into owning handles before the check, so both are
    // released when encode returns, whether saving worked or not.
    vrel_ui::GErrorPtr const error { raw_error };
    vrel_ui::GMemoryPtr const owned { buffer };
    EXPECT_TRUE(saved) << type << ": " << (error ? error->message : "");
    return Bytes(buffer, buffer + size);
}

// Reads the whole file from the image_decode fixture directory; a missing file records a failure
// and yields empty bytes, so the caller goes on to decode an empty buffer.
Bytes read_fixture(std::string_view name)
{
    std::ifstream in(std::filesystem::path(FIXTURES_DIR) / "image_decode" / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Reflected CRC-32 with an all-ones start and a final inversion, the checksum PNG stores after
// each chunk; png_claiming needs it so the patched IHDR is refused for its size and not for a bad
// checksum.
std::uint32_t crc32(std::span<std::uint8_t const> bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (std::uint8_t const byte : bytes) {
        crc ^= byte;
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Writes value big-endian into the four bytes starting at at; they must already exist, as nothing
// is bounds-checked.
void put_be32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
}

// Writes the low count bytes of value little-endian at at, into bytes that must already exist;
// count 2 serves GIF's 16-bit fields and count 4 serves the 32-bit fields of BMP and RIFF.
void put_le(Bytes& bytes, std::size_t at, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

// A real PNG whose IHDR (with a valid CRC) claims another size; the pixel data stays small.
Bytes png_claiming(std::uint32_t width, std::uint32_t height)
{
    // Starts from a real 2x2 PNG, so everything after the header is valid compressed data for 2x2
    // pixels.
    Bytes png = encode(2, 2, false, std::vector<Rgba>(4, { 1, 2, 3, 255 }), "png");
    // After the 8-byte signature come the IHDR length (bytes 8 to 11) and type (12 to 15), then
    // the big-endian width at 16 and height at 20.
    put_be32(png, 16, width);
    put_be32(png, 20, height);
    // The IHDR CRC covers the type and the 13 data bytes, 4 + 13 = 17 bytes from offset 12, and
    // sits right after them at 12 + 17 = 29.
    put_be32(png, 29, crc32(std::span(png).subspan(12, 17)));
    return png;
}

Bytes gif_claiming(std::uint16_t width, std::uint16_t height)
{
    Bytes gif = read_fixture("tiny.gif");
    // GIF's logical screen width and height follow the 6-byte signature as little-endian 16-bit
    // values at 6 and 8.
    put_le(gif, 6, width, 2);
    put_le(gif, 8, height, 2);
    return gif;
}

Bytes bmp_claiming(std::int32_t width, std::int32_t height)
{
    Bytes bmp = read_fixture("tiny.bmp");
    // In the BMP info header the signed 32-bit width sits at 18 and the height at 22; a negative
    // height, used by one bomb case, marks a top-down bitmap, and the cast keeps its
    // two's-complement bytes.
    put_le(bmp, 18, std::uint32_t(width), 4);
    put_le(bmp, 22, std::uint32_t(height), 4);
    return bmp;
}

Bytes jpeg_claiming(std::uint16_t width, std::uint16_t height)
{
    Bytes jpeg = read_fixture("tiny.jpeg");
    // Scans for the baseline start-of-frame marker FF C0, after which come a 2-byte length and a
    // 1-byte precision, then the big-endian height at +5 and width at +7; the bound i + 9 keeps i
    // + 8 inside the buffer.
    for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
            jpeg[i + 5] = std::uint8_t(height >> 8), jpeg[i + 6] = std::uint8_t(height);
            jpeg[i + 7] = std::uint8_t(width >> 8), jpeg[i + 8] = std::uint8_t(width);
            return jpeg;
        }
    }
    // Without a baseline frame header the sizes would stay unpatched, so the test fails here
    // instead of quietly testing the real size.
    ADD_FAILURE() << "no baseline frame header in tiny.jpeg";
    return jpeg;
}

// A lossless WebP header for the largest size its 14-bit fields allow, with a junk body.
Bytes webp_lossless_16384()
{
    // The payload size 69 is the lossless signature byte, 4 size bytes and 64 junk bytes; the RIFF
    // size patched next counts "WEBP", the 8-byte chunk header and that payload: 4 + 8 + 69 = 81.
    Bytes webp { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 69, 0, 0, 0, 0x2f };
    put_le(webp, 4, 4 + 8 + 69, 4);
    // Width - 1 and height - 1 fill two 14-bit fields, so 16383 in each claims 16384x16384; the
    // remaining top four bits stay zero.
    std::uint32_t const sizes = 16383u | 16383u << 14;
    for (int i = 0; i < 4; ++i)
        webp.push_back(std::uint8_t(sizes >> (8 * i)));
    webp.resize(webp.size() + 64, 0);
    return webp;
}

// The chunks of a still WebP after its RIFF header, without the extended header.
Bytes webp_frame_chunks(Bytes const& still)
{
    Bytes chunks;
    // Walks the chunks from offset 12, past "RIFF", its size and "WEBP"; each chunk is a 4-byte
    // tag and a little-endian size, whose top byte this reader ignores.
    for (std::size_t at = 12; at + 8 <= still.size();) {
        std::size_t const size = still[at + 4] | still[at + 5] << 8 | still[at + 6] << 16;
        // An odd size adds one pad byte, and the end is clamped to the file so a bad size cannot
        // run past it; the clamp also ends the loop at the end of the file.
        std::size_t const end = std::min(still.size(), at + 8 + size + (size & 1));
        // Everything but the VP8X extended header is kept, so a frame receives the still's image
        // chunks as an ANMF payload.
        if (!std::equal(still.begin() + std::ptrdiff_t(at), still.begin() + std::ptrdiff_t(at + 4), "VP8X"))
            chunks.insert(
                chunks.end(), still.begin() + std::ptrdiff_t(at), still.begin() + std::ptrdiff_t(end));
        at = end;
    }
    return chunks;
}

// An animated WebP on a canvas of the given size, one ANMF chunk per frame at the origin.
Bytes animated_webp(std::vector<Bytes> const& frames, int frame_width, int frame_height, int canvas_side)
{
    // Starts with RIFF (its size patched at the end) and a 10-byte VP8X chunk whose flag byte
    // includes the animation bit 0x02, the same bit another test sets on a still; the three zero
    // bytes after the flags are reserved.
    Bytes webp { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0, 0x12, 0,
        0, 0 };
    auto const append = [&](std::uint32_t value, int count) {
        webp.resize(webp.size() + std::size_t(count));
        put_le(webp, webp.size() - std::size_t(count), value, count);
    };
    // Canvas width - 1 and height - 1 as 24-bit fields, so canvas_side 4000 stores 3999.
    append(std::uint32_t(canvas_side - 1), 3);
    append(std::uint32_t(canvas_side - 1), 3);
    // An ANIM chunk of 6 zero bytes: background colour and loop count.
    webp.insert(webp.end(), { 'A', 'N', 'I', 'M', 6, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    for (Bytes const& chunks : frames) {
        webp.insert(webp.end(), { 'A', 'N', 'M', 'F' });
        // An ANMF payload starts with 16 header bytes, five 24-bit fields (x, y, width - 1, height
        // - 1, duration) and one flag byte, 5 * 3 + 1 = 16, followed by the frame's chunks.
        append(std::uint32_t(16 + chunks.size()), 4);
        append(0, 3);
        append(0, 3);
        append(std::uint32_t(frame_width - 1), 3);
        append(std::uint32_t(frame_height - 1), 3);
        append(100, 3);
        webp.push_back(0);
        webp.insert(webp.end(), chunks.begin(), chunks.end());
    }
    // The RIFF size counts everything after its own 8-byte header.
    put_le(webp, 4, std::uint32_t(webp.size() - 8), 4);
    return webp;
}

// Packs a pixel into the 0xAARRGGBB word the decoder yields, premultiplying each colour by alpha
// with rounding, (c * a + 127) / 255. For { 0, 255, 0, 128 } green is (32640 + 127) / 255 = 128,
// giving 0x80008000, and a zero alpha gives 0 whatever the colour.
std::uint32_t premultiplied(Rgba p)
{
    auto const scale = [&](std::uint8_t c) { return std::uint32_t((c * p.a + 127) / 255); };
    return std::uint32_t(p.a) << 24 | scale(p.r) << 16 | scale(p.g) << 8 | scale(p.b);
}

// Six pixels filling a 3x2 image row by row, mixing opaque, half-transparent, fully transparent
// and partly transparent colours, so that both premultiplication and alpha handling are exercised.
std::vector<Rgba> const kPixels {
    { 255, 0, 0, 255 },
    { 0, 255, 0, 128 },
    { 0, 0, 255, 0 },
    { 255, 255, 255, 255 },
    { 10, 20, 30, 200 },
    { 0, 0, 0, 255 },
};

TEST(ImageDecode, LosslessFormatsDecodeExactly)
{
    struct Case {
        char const* type;
        bool alpha;
    };
    // Each case is a format that stores the pixels without loss; BMP is encoded without alpha.
    for (Case const c : { Case { "png", true }, Case { "png", false }, Case { "bmp", false } }) {
        SCOPED_TRACE(std::string(c.type) + (c.alpha ? " rgba" : " rgb"));
        auto const decoded = decode_image(encode(3, 2, c.alpha, kPixels, c.type));
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->width, 3);
        EXPECT_EQ(decoded->height, 2);
        ASSERT_EQ(decoded->pixels.size(), 6u);
        for (std::size_t i = 0; i < kPixels.size(); ++i) {
            Rgba p = kPixels[i];
            // Without an alpha channel encode dropped a, so the decoder must report those pixels
            // as opaque.
            p.a = c.alpha ? p.a : 255;
            EXPECT_EQ(decoded->pixels[i], premultiplied(p)) << "pixel " << i;
        }
    }
}

TEST(ImageDecode, LossyFormatsDecodeCloseToTheSource)
{
    Rgba const colour { 200, 100, 50, 255 };
    for (char const* type : { "jpeg", "webp" }) {
        SCOPED_TRACE(type);
        // A single flat colour over 16x8 keeps lossy artefacts small; pixel 60 is row 3, column
        // 12, away from the edges, and each channel may drift by up to 8.
        auto const decoded = decode_image(encode(16, 8, false, std::vector<Rgba>(128, colour), type));
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->width, 16);
        EXPECT_EQ(decoded->height, 8);
        std::uint32_t const pixel = decoded->pixels[60];
        EXPECT_EQ(pixel >> 24, 255u);
        EXPECT_NEAR(int(pixel >> 16 & 0xff), colour.r, 8);
        EXPECT_NEAR(int(pixel >> 8 & 0xff), colour.g, 8);
        EXPECT_NEAR(int(pixel & 0xff), colour.b, 8);
    }
}

TEST(ImageDecode, GifGivesItsFirstFrame)
{
    // Both files show red then green; the second frame of two_frames.gif swaps them.
    for (std::string_view name : { "tiny.gif", "two_frames.gif" }) {
        SCOPED_TRACE(name);
        auto const decoded = decode_image(read_fixture(name));
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->width, 2);
        EXPECT_EQ(decoded->height, 1);
        // Both fixtures are 2x1 and must give opaque red then green; for two_frames.gif this shows
        // the second frame did not replace the first.
        EXPECT_EQ(decoded->pixels, (std::vector<std::uint32_t> { 0xffff0000u, 0xff00ff00u }));
    }
}

// The WebP loader would decode every frame of an animation up front, a canvas each: 40 frames
// of 4000x4000 from a few kilobytes. Only the first frame is decoded, at its own size.
TEST(ImageDecode, AnimatedWebPGivesOnlyItsFirstFrame)
{
    // Each frame is the image chunks of a 4x3 still WebP in one colour; every frame after the
    // first is red, so a blue result shows which frame was decoded.
    Bytes const blue
        = webp_frame_chunks(encode(4, 3, true, std::vector<Rgba>(12, { 0, 0, 255, 255 }), "webp"));
    Bytes const red
        = webp_frame_chunks(encode(4, 3, true, std::vector<Rgba>(12, { 255, 0, 0, 255 }), "webp"));
    std::vector<Bytes> frames { blue };
    for (int i = 0; i < 40; ++i)
        frames.push_back(red);
    // 41 frames on a 4000x4000 canvas, yet the decoded image must be the 4x3 frame itself.
    auto const decoded = decode_image(animated_webp(frames, 4, 3, 4000));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->width, 4);
    EXPECT_EQ(decoded->height, 3);
    // Pixel 5 is row 1, column 1, inside the frame: its blue channel must be high and its red low.
    std::uint32_t const pixel = decoded->pixels[5];
    EXPECT_GT(pixel & 0xff, 200u) << std::hex << pixel;
    EXPECT_LT(pixel >> 16 & 0xff, 40u) << std::hex << pixel;
}

TEST(ImageDecode, FixturesDecodeToTheirSize)
{
    // All five fixtures are 4x3, and the animated WebP must come out at that size too.
    for (std::string_view name : { "tiny.png", "tiny.jpeg", "tiny.webp", "tiny.bmp", "two_frames.webp" }) {
        SCOPED_TRACE(name);
        auto const decoded = decode_image(read_fixture(name));
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->width, 4);
        EXPECT_EQ(decoded->height, 3);
        EXPECT_EQ(decoded->pixels.size(), 12u);
    }
}

TEST(ImageDecode, RejectsBadInputWithAReason)
{
    using namespace std::string_view_literals;
    Bytes const png = encode(3, 2, true, kPixels, "png");
    Bytes const jpeg = encode(16, 16, false, std::vector<Rgba>(256, { 9, 9, 9, 255 }), "jpeg");
    auto const text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    struct Case {
        std::string_view name;
        Bytes bytes;
    };
    // Every input must be refused with a "failed: " reason; the cases cover unsupported formats,
    // bare signatures, cut headers, and header fields pointing far past the file.
    Case const cases[] = {
        { "empty", {} },
        { "text", text("hello") },
        { "svg", text("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>") },
        { "tiff header", text("II*\0\x08\0\0\0"sv) },
        { "png signature only", Bytes(png.begin(), png.begin() + 8) },
        { "png cut in its header", Bytes(png.begin(), png.begin() + 20) },
        { "png with garbage after the signature",
            [&] {
                Bytes b(png.begin(), png.begin() + 8);
                // A valid signature followed by 192 bytes of 0x41 that form no chunk.
                b.resize(200, 0x41);
                return b;
            }() },
        { "jpeg cut after its header", Bytes(jpeg.begin(), jpeg.begin() + 200) },
        { "jpeg marker only", Bytes(jpeg.begin(), jpeg.begin() + 3) },
        { "gif header only", text("GIF89a") },
        { "bmp marker only", text("BM") },
        { "bmp with pixels 4 GB past its start",
            [] {
                Bytes b = read_fixture("tiny.bmp");
                // Offset 10 of a BMP file header holds where the pixel data begins.
                put_le(b, 10, 0xff000036u, 4);
                return b;
            }() },
        { "bmp claiming four billion colours",
            [] {
                Bytes b = read_fixture("tiny.bmp");
                // Offset 46 is the info header's count of palette colours.
                put_le(b, 46, 0xff0000ffu, 4);
                return b;
            }() },
        { "bmp with a 4 GB header length",
            [] {
                Bytes b = read_fixture("tiny.bmp");
                // Offset 14 is the info header's own length.
                put_le(b, 14, 0xff000028u, 4);
                return b;
            }() },
        { "webp container only", text("RIFF\4\0\0\0WEBP"sv) },
        { "webp with junk body", text("RIFF\x14\0\0\0WEBPVP8 \x08\0\0\0garbage!"sv) },
        { "zero-size gif", gif_claiming(0, 0) },
        { "webp animation with a cut frame",
            [] {
                Bytes b = read_fixture("two_frames.webp");
                // The RIFF size claims 4000 bytes while only the first 60 remain, so the data is
                // cut mid-file.
                put_le(b, 4, 4000, 4);
                b.resize(60);
                return b;
            }() },
        { "webp announcing an animation without frames",
            [] {
                Bytes b = read_fixture("tiny.webp");
                // Byte 20 is the first payload byte of the first chunk, the flag byte when that
                // chunk is VP8X; setting the animation bit there announces an animation with no
                // ANMF frames.
                b[20] |= 0x02;
                return b;
            }() },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const decoded = decode_image(c.bytes);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_TRUE(decoded.error().starts_with("failed: ")) << decoded.error();
    }
}

// Some loaders would show a file cut short with grey rows; every cut must fail instead.
TEST(ImageDecode, TruncatedFilesFail)
{
    // A 32x32 pattern whose channels step by different amounts per pixel and whose alpha varies,
    // so the encoded data is not one long run.
    std::vector<Rgba> noise(32 * 32);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = { std::uint8_t(i * 7), std::uint8_t(i * 13), std::uint8_t(i * 29), std::uint8_t(i * 3) };
    for (char const* type : { "png", "jpeg", "webp", "bmp" }) {
        // Only PNG is encoded with alpha.
        Bytes const whole = encode(32, 32, std::string_view(type) == "png", noise, type);
        // The whole file must decode first, so any failure below comes from the cut alone.
        ASSERT_TRUE(decode_image(whole).has_value()) << type;
        // Cuts at a quarter, a half and one or two bytes short; for a 1000-byte file that is 250,
        // 500, 998 and 999.
        for (std::size_t const cut :
            { whole.size() / 4, whole.size() / 2, whole.size() - 2, whole.size() - 1 }) {
            SCOPED_TRACE(
                std::string(type) + " cut to " + std::to_string(cut) + " of " + std::to_string(whole.size()));
            auto const decoded = decode_image(std::span(whole).first(cut));
            ASSERT_FALSE(decoded.has_value());
            EXPECT_TRUE(decoded.error().starts_with("failed: ")) << decoded.error();
        }
    }
}

// Data after the end of an image is not a truncation: phones append videos to JPEG photos.
TEST(ImageDecode, TrailingDataAfterACompleteImageIsIgnored)
{
    for (char const* type : { "png", "jpeg" }) {
        SCOPED_TRACE(type);
        Bytes bytes = encode(3, 2, false, kPixels, type);
        // The appended bytes look like an MP4 box header, a 24-byte size then "ftyp", followed by
        // a JPEG start marker FF D8.
        bytes.insert(bytes.end(), { 0, 0, 0, 0x18, 'f', 't', 'y', 'p', 0xff, 0xd8 });
        auto const decoded = decode_image(bytes);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->width, 3);
    }
}

// Headers that claim huge sizes must be refused on the size alone, before any pixel buffer.
TEST(ImageDecode, RefusesDecompressionBombsByTheirHeader)
{
    struct Case {
        std::string_view name;
        Bytes bytes;
    };
    // Each case has a well-formed header over a small body and must fail with the "image too
    // large" reason. SizeLimitsTable allows each side up to 16384 and the area up to 8192 x 8192 =
    // 67108864 pixels; 8193 x 8193 = 67125249 exceeds that area, as does 16000 x 16000 with both
    // sides allowed.
    Case const cases[] = {
        { "png 20000 square", png_claiming(20000, 20000) },
        { "png one px too wide", png_claiming(16385, 1) },
        { "png one px too tall", png_claiming(1, 16385) },
        { "png over 64 megapixels", png_claiming(8193, 8193) },
        { "gif 20000 square", gif_claiming(20000, 20000) },
        { "bmp 20000 square", bmp_claiming(20000, 20000) },
        { "bmp top-down 20000 square", bmp_claiming(20000, -20000) },
        { "jpeg 20000 square", jpeg_claiming(20000, 20000) },
        { "jpeg over 64 megapixels", jpeg_claiming(16000, 16000) },
        { "webp lossless 16384 square", webp_lossless_16384() },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const decoded = decode_image(c.bytes);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_TRUE(decoded.error().starts_with("failed: image too large: ")) << decoded.error();
    }
}

// Inputs the fuzzer found; each once made a loader allocate gigabytes before failing.
TEST(ImageDecode, FuzzerFindingsFailCleanly)
{
    // Every file in the regressions directory is a case; directory_iterator throws if the
    // directory is missing.
    auto const dir = std::filesystem::path(FIXTURES_DIR) / "image_decode" / "regressions";
    int seen = 0;
    for (auto const& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes const bytes(std::istreambuf_iterator<char>(in), {});
        auto const decoded = decode_image(bytes);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_TRUE(decoded.error().starts_with("failed: ")) << decoded.error();
        ++seen;
    }
    // At least two files must have been seen, so an empty directory cannot pass by testing
    // nothing.
    EXPECT_GE(seen, 2);
}

TEST(ImageDecode, SizeLimitsTable)
{
    struct Case {
        int width, height;
        bool allowed;
    };
    // Each limit is probed from both sides: sides up to 16384 pass and 16385 fails; the area cap
    // passes 16384x4096 and 8192x8192 (both 67108864 pixels) and fails 16384x4097 and 8193x8193;
    // zero or negative sides fail.
    Case const cases[] = {
        { 1, 1, true },
        { 16384, 1, true },
        { 1, 16384, true },
        { 16384, 4096, true },
        { 8192, 8192, true },
        { 16385, 1, false },
        { 1, 16385, false },
        { 16384, 4097, false },
        { 8193, 8193, false },
        { 0, 5, false },
        { 5, 0, false },
        { -1, 5, false },
        { 16384, 16384, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // image_size_error returns an empty optional for an allowed size and a reason otherwise.
        EXPECT_EQ(!vrel_ui::image_size_error(c.width, c.height).has_value(), c.allowed);
    }
}

// Every single-byte corruption of each fixture either decodes to a sane image or fails with a
// reason: no crash, no sanitizer report, no hang.
TEST(ImageDecode, CorruptedFixturesNeverCrash)
{
    for (std::string_view name : { "tiny.png", "tiny.jpeg", "tiny.webp", "two_frames.webp", "tiny.bmp",
             "tiny.gif", "two_frames.gif" }) {
        SCOPED_TRACE(name);
        Bytes const original = read_fixture(name);
        // Each byte is set to 0x00, to 0xff and to itself with bit 4 flipped, so a file of n bytes
        // yields 3n decodes.
        for (std::size_t at = 0; at < original.size(); ++at) {
            for (std::uint8_t const value :
                { std::uint8_t(0x00), std::uint8_t(0xff), std::uint8_t(original[at] ^ 0x10) }) {
                Bytes bytes = original;
                bytes[at] = value;
                auto const decoded = decode_image(bytes);
                if (decoded.has_value()) {
                    // A successful decode must still be self-consistent: exactly width * height
                    // pixels.
                    ASSERT_EQ(
                        decoded->pixels.size(), std::size_t(decoded->width) * std::size_t(decoded->height));
                } else {
                    ASSERT_TRUE(decoded.error().starts_with("failed: ")) << decoded.error();
                }
            }
        }
    }
}

} // namespace
