/*
 * Tests sniff_image on fixtures and on files built byte by byte: each supported format must give
 * its size, anything else none, and a header announcing a huge picture must be answered without
 * that picture being allocated. Under AddressSanitizer the allocator's hooks record the largest
 * single allocation made during a sniff; other builds skip that check and only time it. Each
 * fixture test also turns GLib warnings and criticals into aborts.
 */
#include <vrel_doc/image_sniff.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Defined under either compiler's way of reporting AddressSanitizer; it switches on the allocation
// hooks below.
#    define SNIFF_TEST_ASAN 1
#elif defined(__has_feature)
#    if __has_feature(address_sanitizer)
#        define SNIFF_TEST_ASAN 1
#    endif
#endif
#ifdef SNIFF_TEST_ASAN
// The sanitizer runtime's allocation hooks; GCC ships the function but not its header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(void const volatile*, std::size_t), void (*free_hook)(void const volatile*));
#endif

namespace {

using vrel_doc::ImageFormat;
using vrel_doc::ImageInfo;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMaxSide = 16384;

Bytes fixture(std::string const& name)
{
    std::ifstream in(std::string(FIXTURES_DIR) + "/images/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Big-endian, the byte order of PNG's lengths, sizes and checksums.
void append_be32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

// Little-endian over count bytes, as RIFF and WebP fields use; a count of 3 fits WebP's 24-bit
// canvas fields.
void append_le(Bytes& out, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

void append_text(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Bitwise CRC-32 as PNG chunks carry it, over the bytes from from to the end.
std::uint32_t crc32(Bytes const& bytes, std::size_t from)
{
    std::uint32_t crc = 0xffffffff;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

void append_png_chunk(Bytes& out, std::string_view type, Bytes const& data)
{
    append_be32(out, std::uint32_t(data.size()));
    // start skips the length just written, so the checksum covers the type and data but not the
    // length.
    std::size_t const start = out.size();
    append_text(out, type);
    out.insert(out.end(), data.begin(), data.end());
    append_be32(out, crc32(out, start));
}

// A well-formed PNG whose header claims the given size, with a token of image data after it.
Bytes png_claiming(std::uint32_t width, std::uint32_t height)
{
    Bytes png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    Bytes header;
    append_be32(header, width);
    append_be32(header, height);
    header.insert(header.end(), { 8, 6, 0, 0, 0 }); // 8-bit RGBA, no interlace
    append_png_chunk(png, "IHDR", header);
    // Present so the file is complete; the size comes from IHDR alone.
    append_png_chunk(png, "IDAT", { 0x78, 0x9c, 0x63, 0x00, 0x00 });
    append_png_chunk(png, "IEND", {});
    return png;
}

// A valid animated WebP whose canvas has the given size, holding the first (4 x 3) frame of a
// fixture: decoding it would allocate the whole canvas.
Bytes animated_webp_claiming(std::uint32_t width, std::uint32_t height)
{
    Bytes const source = fixture("two_frames.webp");
    std::string_view const text(reinterpret_cast<char const*>(source.data()), source.size());
    // The first frame chunk is found by its tag; frame_size is its eight-byte header plus the
    // length taken from the two low bytes of its little-endian length field.
    std::size_t const frame_at = text.find("ANMF");
    EXPECT_NE(frame_at, std::string_view::npos);
    std::size_t const frame_size
        = 8 + (std::size_t(source[frame_at + 4]) | std::size_t(source[frame_at + 5]) << 8);

    Bytes webp;
    append_text(webp, "RIFF");
    append_le(webp, 0, 4); // patched below
    append_text(webp, "WEBPVP8X");
    append_le(webp, 10, 4);
    webp.insert(webp.end(), { 0x12, 0, 0, 0 }); // alpha and animation
    // Canvas sides are stored minus one, so a width of 16384 goes in as 16383.
    append_le(webp, width - 1, 3);
    append_le(webp, height - 1, 3);
    append_text(webp, "ANIM");
    // ANIM's six bytes: a four-byte background colour and a two-byte loop count.
    append_le(webp, 6, 4);
    append_le(webp, 0, 4);
    append_le(webp, 0, 2);
    // RIFF chunks are padded to an even length, so an odd frame takes one byte more.
    webp.insert(webp.end(), source.begin() + std::ptrdiff_t(frame_at),
        source.begin() + std::ptrdiff_t(frame_at + frame_size + (frame_size & 1)));
    // The RIFF size counts everything after its own eight bytes of tag and size.
    std::uint32_t const riff_size = std::uint32_t(webp.size() - 8);
    for (int i = 0; i < 4; ++i)
        webp[4 + std::size_t(i)] = std::uint8_t(riff_size >> (8 * i));
    return webp;
}

// Any allocation larger than this during a sniff means pixels were allocated.
constexpr std::size_t kLargestSniffAllocation = 4 << 20;

#ifdef SNIFF_TEST_ASAN
std::atomic<bool> g_tracking { false };
std::atomic<std::size_t> g_largest { 0 };

// Runs inside every allocation while the hooks are installed, so it only compares and swaps: the
// loop raises g_largest until it holds the biggest size seen, and a lost race just rereads.
void on_malloc(void const volatile*, std::size_t size)
{
    if (!g_tracking.load(std::memory_order_relaxed))
        return;
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) { }
}
void on_free(void const volatile*) { }
#endif

// The largest single allocation while `run` ran; none when the build cannot see allocations.
template <class F> std::optional<std::size_t> largest_allocation(F&& run)
{
#ifdef SNIFF_TEST_ASAN
    // Installed once per process through a function-local static; the hooks then stay in place and
    // g_tracking decides whether they record.
    static bool const installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    EXPECT_TRUE(installed);
    // Reset before tracking starts, so each call reports only what run allocated.
    g_largest = 0;
    g_tracking = true;
    run();
    g_tracking = false;
    return g_largest.load();
#else
    run();
    return std::nullopt;
#endif
}

struct Case {
    std::string_view name;
    Bytes bytes;
    std::optional<ImageInfo> want;
};

// A decoder that complains (a critical from a loader fed what it cannot take) fails the test: the
// sniff must stop every loader cleanly.
class ImageSniff : public testing::Test {
protected:
    void SetUp() override
    {
        // Set in each test's SetUp, so every test of this fixture aborts on the first warning or
        // critical a loader logs.
        g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    }
};

TEST_F(ImageSniff, ReadsTheSizeOfEachFormat)
{
    // png_claiming(16384, 2) sits exactly on kMaxSide, so the side limit is inclusive.
    Case const cases[] = {
        { "png", fixture("tiny.png"), ImageInfo { 4, 3, ImageFormat::Png } },
        { "jpeg", fixture("tiny.jpeg"), ImageInfo { 4, 3, ImageFormat::Jpeg } },
        { "gif", fixture("tiny.gif"), ImageInfo { 2, 1, ImageFormat::Gif } },
        { "animated gif", fixture("two_frames.gif"), ImageInfo { 2, 1, ImageFormat::Gif } },
        { "webp", fixture("tiny.webp"), ImageInfo { 4, 3, ImageFormat::WebP } },
        { "animated webp", fixture("two_frames.webp"), ImageInfo { 4, 3, ImageFormat::WebP } },
        { "bmp", fixture("tiny.bmp"), ImageInfo { 4, 3, ImageFormat::Bmp } },
        { "png at the largest side", png_claiming(16384, 2), ImageInfo { 16384, 2, ImageFormat::Png } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vrel_doc::sniff_image(c.bytes, kMaxSide), c.want);
    }
}

TEST_F(ImageSniff, SaysNoImageForEverythingElse)
{
    Bytes const png = fixture("tiny.png");
    // 8 signature bytes, 4 of length and 4 of type end at 16, so 20 bytes hold the width but not
    // the height.
    Bytes cut_header(png.begin(), png.begin() + 20);
    Bytes wrong_crc = png;
    // 8 + 4 + 4 + 13 IHDR data bytes puts the checksum at 29, so this flips its first byte while
    // the size fields stay intact.
    wrong_crc[29] ^= 0xff; // inside the IHDR checksum
    Bytes const svg = { '<', 's', 'v', 'g', ' ', 'w', 'i', 'd', 't', 'h', '=', '"', '4', '"', '/', '>' };
    Bytes tiff = { 'I', 'I', 42, 0, 8, 0, 0, 0 };
    Case const cases[] = {
        { "empty", {}, std::nullopt },
        { "text", { 'h', 'e', 'l', 'l', 'o' }, std::nullopt },
        { "svg, which the window does not show", svg, std::nullopt },
        { "tiff, which the window does not show", tiff, std::nullopt },
        { "png magic only", Bytes(png.begin(), png.begin() + 8), std::nullopt },
        { "png header cut short", cut_header, std::nullopt },
        { "png header with a broken checksum", wrong_crc, std::nullopt },
        { "png wider than the largest side", png_claiming(16385, 1), std::nullopt },
        { "png of zero width", png_claiming(0, 5), std::nullopt },
        { "bmp claiming a 4 GiB header", fixture("bmp_header_length.bin"), std::nullopt },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vrel_doc::sniff_image(c.bytes, kMaxSide), c.want);
    }
}

// The size comes from the header; the picture it announces is never allocated or decoded.
TEST_F(ImageSniff, AnswersFromTheHeaderOfAHugePicture)
{
    struct Huge {
        std::string_view name;
        Bytes bytes;
        std::uint64_t max_side;
        std::optional<ImageInfo> want;
    };
    // The same 100000-square PNG is refused under kMaxSide and returned at full size with max_side
    // 0, which turns the limit off.
    Huge const cases[] = {
        { "png 100000 x 100000, bounded", png_claiming(100000, 100000), kMaxSide, std::nullopt },
        { "png 100000 x 100000, unbounded", png_claiming(100000, 100000), 0,
            ImageInfo { 100000, 100000, ImageFormat::Png } },
        { "animated webp at the largest canvas", animated_webp_claiming(16384, 16384), kMaxSide,
            ImageInfo { 16384, 16384, ImageFormat::WebP } },
    };
    for (Huge const& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ImageInfo> got;
        auto const started = std::chrono::steady_clock::now();
        auto const largest = largest_allocation([&] { got = vrel_doc::sniff_image(c.bytes, c.max_side); });
        // Two seconds catches a decode of the announced picture even in builds that cannot watch
        // allocations.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_EQ(got, c.want);
        if (largest) {
            EXPECT_LT(*largest, kLargestSniffAllocation);
        }
    }
}

// Phones put tens of kilobytes of metadata before a JPEG's size; the sniff reads on until it.
TEST_F(ImageSniff, FindsAJpegSizeBehindLargeMetadata)
{
    Bytes const jpeg = fixture("tiny.jpeg");
    // Keeps the start-of-image marker, then adds an APP1 segment whose length 0xfff0 counts its
    // own two length bytes, hence 0xfff0 - 2 zeros before the rest of the fixture.
    Bytes padded(jpeg.begin(), jpeg.begin() + 2);
    padded.insert(padded.end(), { 0xff, 0xe1, 0xff, 0xf0 });
    padded.resize(padded.size() + 0xfff0 - 2, 0);
    padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
    // Passing shows the sniff keeps feeding past its first small chunks until the loader announces
    // a size.
    EXPECT_EQ(vrel_doc::sniff_image(padded, kMaxSide), (ImageInfo { 4, 3, ImageFormat::Jpeg }));
}

// Inputs the display decoder's fuzzing found harmful: the sniff stops before the harm.
TEST_F(ImageSniff, SurvivesKnownHostileFiles)
{
    // The answer is discarded: only the largest allocation and a run free of warnings count.
    for (char const* name : { "jpeg_arithmetic_spin.bin", "bmp_pixel_offset.bin", "bmp_header_length.bin" }) {
        SCOPED_TRACE(name);
        Bytes const bytes = fixture(name);
        auto const largest
            = largest_allocation([&] { static_cast<void>(vrel_doc::sniff_image(bytes, kMaxSide)); });
        if (largest) {
            EXPECT_LT(*largest, kLargestSniffAllocation);
        }
    }
}

} // namespace
