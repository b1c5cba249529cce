/*
 * Checks ImageStore, which answers get(key) at once with an ImageState of Loading, Ready or
 * Failed, and which loads keys through an ImageLoader callback, then decodes and caches the
 * results. Tests queue a key with a first get, wait with block_until_idle, then read the settled
 * state with a second get. FakeSource stands in for the loader and counts calls per key; the
 * counts show caching, the absence of retries and eviction. Other tests cover a byte budget with
 * least-recently-used eviction, gets from several threads, destruction while a load blocks and
 * reading absolute file paths when the loader has no bytes.
 */
#include <vrel_ui/image_store.h>

#include "pixbuf_handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using vrel_ui::ImageState;
using vrel_ui::ImageStore;
using Bytes = std::vector<std::uint8_t>;
using PixbufPtr = std::unique_ptr<GdkPixbuf, vrel_ui::FreeWith<g_object_unref>>;

// An opaque PNG of one colour, encoded by gdk-pixbuf.
Bytes png(int width, int height, std::uint32_t rgb)
{
    PixbufPtr const pixbuf { gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, width, height) };
    // gdk_pixbuf_fill takes 0xRRGGBBAA, so the colour is shifted up a byte under an opaque alpha;
    // decoded, each pixel is 0xff followed by rgb.
    gdk_pixbuf_fill(pixbuf.get(), rgb << 8 | 0xff);
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", nullptr, nullptr));
    vrel_ui::GMemoryPtr const owned { buffer };
    return Bytes(buffer, buffer + size);
}

// Serves fixed bytes per key and counts how often each key was asked for.
class FakeSource {
public:
    // Replaces the bytes for a key; a stored std::nullopt answers the same as an unknown key.
    void set(std::string key, std::optional<Bytes> bytes)
    {
        std::lock_guard const lock(m_mutex);
        m_bytes[std::move(key)] = std::move(bytes);
    }
    int calls(std::string const& key) const
    {
        std::lock_guard const lock(m_mutex);
        auto const it = m_calls.find(key);
        return it == m_calls.end() ? 0 : it->second;
    }
    vrel_ui::ImageLoader loader()
    {
        // The loader may run on another thread while the test reads counts, hence the shared
        // mutex. It captures this, so the FakeSource must outlive any store using it; each test
        // declares it before the store so it is destroyed after.
        return [this](std::string const& key) -> std::optional<Bytes> {
            std::lock_guard const lock(m_mutex);
            // The call is counted before anything else, so the throwing and missing keys count
            // too.
            ++m_calls[key];
            if (key == "throws")
                throw std::runtime_error("disk on fire");
            auto const it = m_bytes.find(key);
            return it == m_bytes.end() ? std::nullopt : it->second;
        };
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::optional<Bytes>> m_bytes;
    std::map<std::string, int> m_calls;
};

TEST(ImageStore, FirstGetQueuesAndLaterGetsAnswerFromTheCache)
{
    FakeSource source;
    source.set("red", png(3, 2, 0xff0000));
    ImageStore store(source.loader());
    // The first get only queues the load.
    EXPECT_EQ(store.get("red").kind, ImageState::Loading);
    store.block_until_idle();
    ImageState const state = store.get("red");
    ASSERT_EQ(state.kind, ImageState::Ready) << state.error;
    ASSERT_TRUE(state.image);
    EXPECT_EQ(state.image->width, 3);
    EXPECT_EQ(state.image->height, 2);
    EXPECT_EQ(state.image->pixels, std::vector<std::uint32_t>(6, 0xffff0000u));
    // The same ImageRef comes back, so a Ready image is shared and not decoded again.
    EXPECT_EQ(store.get("red").image, state.image);
    EXPECT_EQ(source.calls("red"), 1);
    // 3x2 pixels of 4 bytes each: 24 bytes cached.
    EXPECT_EQ(store.cached_bytes(), 6 * sizeof(std::uint32_t));
}

TEST(ImageStore, FailuresCarryAReasonAndAreNotRetried)
{
    struct Case {
        std::string key;
        std::optional<Bytes> bytes;
        std::string_view want_error;
    };
    // Each failure has its own reason: the loader returned nothing, the bytes are in no supported
    // format, the loader threw.
    Case const cases[] = {
        { "missing", std::nullopt, "failed: no data for this image" },
        { "garbage", Bytes { 'n', 'o', 'p', 'e' }, "failed: not a PNG, JPEG, WebP, GIF or BMP image" },
        { "throws", std::nullopt, "failed: loading threw: disk on fire" },
    };
    FakeSource source;
    for (Case const& c : cases)
        source.set(c.key, c.bytes);
    ImageStore store(source.loader());
    for (Case const& c : cases)
        EXPECT_EQ(store.get(c.key).kind, ImageState::Loading);
    store.block_until_idle();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key);
        ImageState const state = store.get(c.key);
        EXPECT_EQ(state.kind, ImageState::Failed);
        EXPECT_EQ(state.error, c.want_error);
        EXPECT_FALSE(state.image);
        // Waiting after the second get shows it queued no retry: still one call per key.
        store.block_until_idle();
        EXPECT_EQ(source.calls(c.key), 1);
    }
}

TEST(ImageStore, BlockUntilIdleReturnsWhenNothingWasQueued)
{
    FakeSource source;
    ImageStore store(source.loader());
    EXPECT_TRUE(store.is_idle());
    store.block_until_idle();
    EXPECT_TRUE(store.is_idle());
}

TEST(ImageStore, IsBusyWhileTheLoaderRuns)
{
    std::promise<void> started;
    std::promise<void> release;
    // started tells the test the loader is running; gate holds it there until release, so is_idle
    // can be observed mid-load.
    std::shared_future<void> const gate = release.get_future().share();
    Bytes const bytes = png(1, 1, 0x00ff00);
    ImageStore store([&](std::string const&) -> std::optional<Bytes> {
        started.set_value();
        gate.wait();
        return bytes;
    });
    EXPECT_EQ(store.get("slow").kind, ImageState::Loading);
    started.get_future().wait();
    // Busy although nothing is queued: the running load counts.
    EXPECT_FALSE(store.is_idle());
    EXPECT_EQ(store.get("slow").kind, ImageState::Loading);
    release.set_value();
    store.block_until_idle();
    EXPECT_TRUE(store.is_idle());
    EXPECT_EQ(store.get("slow").kind, ImageState::Ready);
}

TEST(ImageStore, EvictsTheLeastRecentlyUsedImageBeyondTheBudget)
{
    FakeSource source;
    for (std::string key : { "a", "b", "c" })
        source.set(key, png(4, 4, 0x123456));
    // 4x4 pixels at 4 bytes each is 64 bytes, so the budget holds exactly two images.
    std::size_t const image_bytes = 4 * 4 * sizeof(std::uint32_t);
    ImageStore store(source.loader(), 2 * image_bytes);
    // Queues a key, waits and returns its settled state.
    auto const load = [&](std::string const& key) {
        (void)store.get(key);
        store.block_until_idle();
        return store.get(key).kind;
    };
    ASSERT_EQ(load("a"), ImageState::Ready);
    ASSERT_EQ(load("b"), ImageState::Ready);
    ASSERT_EQ(store.get("a").kind, ImageState::Ready); // "a" is now the most recent
    ASSERT_EQ(load("c"), ImageState::Ready); // over budget: "b" goes
    EXPECT_EQ(store.cached_bytes(), 2 * image_bytes);
    EXPECT_EQ(store.get("a").kind, ImageState::Ready);
    EXPECT_EQ(store.get("c").kind, ImageState::Ready);
    EXPECT_EQ(store.get("b").kind, ImageState::Loading); // evicted, so loaded again
    store.block_until_idle();
    EXPECT_EQ(store.get("b").kind, ImageState::Ready);
    EXPECT_EQ(source.calls("a"), 1);
    // "a" was loaded once, "b" twice because of its eviction.
    EXPECT_EQ(source.calls("b"), 2);
}

TEST(ImageStore, AnImageLargerThanTheBudgetIsStillServed)
{
    FakeSource source;
    source.set("big", png(8, 8, 0xabcdef));
    source.set("next", png(8, 8, 0xfedcba));
    // A 16-byte budget is smaller than one 8x8 image of 256 bytes.
    ImageStore store(source.loader(), 16);
    (void)store.get("big");
    store.block_until_idle();
    EXPECT_EQ(store.get("big").kind, ImageState::Ready);
    (void)store.get("next");
    store.block_until_idle();
    EXPECT_EQ(store.get("next").kind, ImageState::Ready);
    // Only the newest image remains: "big" was evicted to make room, while "next" stays although
    // it alone exceeds the budget.
    EXPECT_EQ(store.cached_bytes(), 8 * 8 * sizeof(std::uint32_t));
}

TEST(ImageStore, HandsOutImagesThatOutliveEviction)
{
    FakeSource source;
    source.set("a", png(4, 4, 0x111111));
    source.set("b", png(4, 4, 0x222222));
    // A 1-byte budget evicts "a" as soon as "b" is cached.
    ImageStore store(source.loader(), 1);
    (void)store.get("a");
    store.block_until_idle();
    // The ImageRef held here keeps the pixels alive after the store drops its entry.
    vrel_ui::ImageRef const held = store.get("a").image;
    (void)store.get("b");
    store.block_until_idle();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->pixels.front(), 0xff111111u);
}

TEST(ImageStore, ConcurrentGetsLoadEachKeyOnce)
{
    FakeSource source;
    for (int i = 0; i < 20; ++i)
        source.set("k" + std::to_string(i), png(2, 2, std::uint32_t(i)));
    ImageStore store(source.loader());
    std::vector<std::thread> threads;
    // Four threads ask for the same 20 keys in the same order, racing on the first get of each.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i)
                (void)store.get("k" + std::to_string(i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    store.block_until_idle();
    for (int i = 0; i < 20; ++i) {
        std::string const key = "k" + std::to_string(i);
        EXPECT_EQ(store.get(key).kind, ImageState::Ready) << key;
        // Once per key across all threads.
        EXPECT_EQ(source.calls(key), 1) << key;
    }
}

// The destructor must not wait for queued keys, only for the one being loaded, and no loader
// call may start once it has returned.
TEST(ImageStore, DestroyingWithAQueuePendingJoinsCleanly)
{
    std::atomic<int> calls { 0 };
    std::atomic<int> in_flight { 0 };
    std::atomic<bool> destroyed { false };
    std::atomic<bool> called_after_destruction { false };
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> const gate = release.get_future().share();
    std::thread releaser;
    {
        // The loader captures locals by reference; they are declared before the block, so they
        // outlive the store.
        ImageStore store([&](std::string const&) -> std::optional<Bytes> {
            ++in_flight;
            if (destroyed)
                called_after_destruction = true;
            // Only the first call signals and waits on gate; a second set_value on started would
            // throw.
            if (calls++ == 0) {
                started.set_value();
                gate.wait();
            }
            --in_flight;
            return std::nullopt;
        });
        (void)store.get("first");
        started.get_future().wait();
        for (int i = 0; i < 1000; ++i)
            (void)store.get("queued" + std::to_string(i));
        // Let the destructor begin while the first load is still blocked.
        releaser = std::thread([&] {
            // The 20 ms delay lets the store's destructor start while the first load is still
            // blocked; the destructor cannot finish until release is set, and only this thread
            // sets it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            release.set_value();
        });
    }
    // Set once the destructor has returned, so any loader call from then on is flagged.
    destroyed = true;
    releaser.join();
    EXPECT_EQ(in_flight, 0);
    EXPECT_FALSE(called_after_destruction);
    // Only the first call is certain; queued keys may never reach the loader.
    EXPECT_GE(calls, 1);
}

TEST(ImageStore, DestroyingRightAfterConstructionJoins)
{
    FakeSource source;
    // Construct, queue and destroy at once, three times; the test passes by neither hanging nor
    // crashing.
    for (int i = 0; i < 3; ++i) {
        ImageStore store(source.loader());
        (void)store.get("x");
    }
}

} // namespace

namespace {

TEST(ImageStore, ReadsAPictureFileByItsPathWhenTheLoaderHasNone)
{
    namespace fs = std::filesystem;
    // A per-process directory, removed first in case an earlier run left it behind.
    fs::path const dir = fs::temp_directory_path() / ("vrel-image-store-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // A directory named like a picture.
    fs::create_directories(dir / "folder.png");
    Bytes const picture = png(3, 2, 0x336699);
    std::ofstream(dir / "dot.png", std::ios::binary)
        .write(reinterpret_cast<char const*>(picture.data()), std::streamsize(picture.size()));
    // An empty file, grown below to one byte over kMaxFileBytes.
    std::ofstream(dir / "huge.png", std::ios::binary).flush();
    // A FIFO: opening it for reading would block until a writer appears.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    std::filesystem::resize_file(dir / "huge.png", ImageStore::kMaxFileBytes + 1);

    FakeSource source;
    // The loader serves this path although no file exists there.
    source.set((dir / "served.png").string(), png(5, 5, 0x112233));
    ImageStore store(source.loader());
    struct Case {
        fs::path path;
        std::optional<int> width; // none: the key fails
    };
    Case const cases[] = {
        { dir / "dot.png", 3 },
        { dir / "served.png", 5 }, // the loader's bytes come first; there is no such file
        { dir / "missing.png", std::nullopt },
        { dir / "folder.png", std::nullopt },
        { dir / "pipe.png", std::nullopt }, // refused without blocking on the pipe
        { dir / "huge.png", std::nullopt }, // over the limit
        { "relative.png", std::nullopt },
    };
    for (Case const& c : cases)
        (void)store.get(c.path.string());
    store.block_until_idle();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path.string());
        ImageState const state = store.get(c.path.string());
        // A case without a width must end Failed; its reason text is not checked.
        if (!c.width) {
            EXPECT_EQ(state.kind, ImageState::Failed);
            continue;
        }
        ASSERT_EQ(state.kind, ImageState::Ready) << state.error;
        EXPECT_EQ(state.image->width, *c.width);
    }
    fs::remove_all(dir);
}

} // namespace
