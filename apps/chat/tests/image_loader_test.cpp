#include "image_loader.h"

#include "fake_blob_store.h"

#include <vrel_ui/image_store.h>
#include <vrel_ui/png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using chat::testing::ScopedFakeBlobStore;

// A 64-character reference made only of 'a', used as a present blob.
std::string const kRef(64, 'a');

// The image store, fed by the chat's loader, after it has finished with `key`.
vrel_ui::ImageState load_through_store(vrel_ui::ImageStore& store, std::string const& key)
{
    (void)store.get(key);
    // The first get only starts the load, and its result is discarded. Waiting here lets the
    // second get read the finished state.
    store.block_until_idle();
    return store.get(key);
}

// Sets the alpha byte to 0xff, so a 24-bit colour can be compared with an opaque decoded pixel.
std::uint32_t argb(std::uint32_t rgb) { return 0xff000000u | rgb; }

TEST(ImageLoader, CallGridIsAPngOfTheSpecifiedBackdrop)
{
    vrel_ui::ImageStore store(chat::image_loader());
    vrel_ui::ImageState const state = load_through_store(store, "vrel-demo://call-grid");
    ASSERT_EQ(state.kind, vrel_ui::ImageState::Ready) << state.error;
    vrel_ui::Image const& image = *state.image;
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 360);
    EXPECT_EQ(image.pixels[0], argb(0x1A1C26));
    // No tile reaches the last row, so all of it is the gradient's end colour.
    std::size_t const last_row = std::size_t(359) * 640;
    // Checks the whole last row, which starts at pixel index 359 × 640 = 229760.
    for (std::size_t x = 0; x < 640; ++x)
        ASSERT_EQ(image.pixels[last_row + x], argb(0x11121A)) << "column " << x;
}

TEST(ImageLoader, SharedShotIsAPng)
{
    vrel_ui::ImageStore store(chat::image_loader());
    vrel_ui::ImageState const state = load_through_store(store, "vrel-demo://shared-shot");
    ASSERT_EQ(state.kind, vrel_ui::ImageState::Ready) << state.error;
    EXPECT_EQ(state.image->width, 620);
    EXPECT_EQ(state.image->height, 400);
    EXPECT_EQ(state.image->pixels[0], argb(0x20222C));
}

TEST(ImageLoader, BlobKeysReadTheInstalledStore)
{
    ScopedFakeBlobStore blobs;
    // One opaque RGBA pixel. Its PNG bytes are what a Present blob must give back unchanged.
    auto const png = vrel_ui::encode_png(1, 1, std::vector<std::uint8_t> { 1, 2, 3, 255 });
    ASSERT_TRUE(png);
    blobs->add(kRef, { *png });
    std::string const empty_ref(64, 'b'), fetching_ref(64, 'c');
    // Present but holding no bytes, so the loader must report no image rather than empty data.
    blobs->add(empty_ref, { {} });
    // Holds valid bytes but is still Fetching, so get refuses the blob.
    blobs->add(fetching_ref, { *png, vrel_doc::BlobState::Fetching });

    EXPECT_EQ(chat::load_image("vrel-blob://" + kRef), *png);
    EXPECT_EQ(chat::load_image("vrel-blob://" + empty_ref), std::nullopt) << "empty bytes are no image";
    EXPECT_EQ(chat::load_image("vrel-blob://" + fetching_ref), std::nullopt);
    EXPECT_EQ(chat::load_image("vrel-blob://" + std::string(64, 'd')), std::nullopt);
    EXPECT_EQ(chat::load_image("vrel-blob://"), std::nullopt);
    // The blob scheme takes the rest verbatim: a demonstration name under it is just a missing blob.
    EXPECT_EQ(chat::load_image("vrel-blob://vrel-demo://call-grid"), std::nullopt);
}

TEST(ImageLoader, OtherKeysGiveNothing)
{
    // A real PNG on disk: a plain path still gives nothing, the picker's thumbnails are not ours.
    std::filesystem::path const file = std::filesystem::temp_directory_path() / "image_loader_test.png";
    {
        auto const png = vrel_ui::encode_png(1, 1, std::vector<std::uint8_t> { 1, 2, 3, 255 });
        ASSERT_TRUE(png);
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<char const*>(png->data()), std::streamsize(png->size()));
    }
    struct Case {
        char const* name;
        std::string key;
    };
    Case const cases[] = {
        { "another demonstration name", "vrel-demo://other" },
        { "the bare demonstration scheme", "vrel-demo://" },
        { "a demonstration name with more after it", "vrel-demo://call-grid/" },
        { "a demonstration name in upper case", "vrel-demo://CALL-GRID" },
        { "the scheme in upper case", "VREL-DEMO://call-grid" },
        { "a bare reference", kRef },
        { "a file path", file.string() },
        { "a file URI", "file://" + file.string() },
        { "empty", "" },
    };
    // The store does hold kRef, so the bare-reference case shows that a key without the blob
    // scheme is refused even when its blob exists.
    ScopedFakeBlobStore blobs;
    blobs->add(kRef, { { 1, 2, 3 } });
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chat::load_image(c.key), std::nullopt);
    }
    std::filesystem::remove(file);

    vrel_ui::ImageStore store(chat::image_loader());
    // Through the ImageStore, a key the loader rejects ends in the Failed state.
    EXPECT_EQ(load_through_store(store, "vrel-demo://other").kind, vrel_ui::ImageState::Failed);
}

} // namespace
