// Sharing a 32 MiB file, the largest a message may carry, and what the window does meanwhile.
//
// - Import: chat::import_file on a 32 MiB file of random bytes into the app's content store in a
//   fresh directory under TMPDIR (read, SHA-256, write, fdatasync, rename, read back and compare),
//   then the SendMessage carrying it applied to the seeded demonstration document. The store is
//   new for every run, so every run writes the blob (an identical blob is never written twice).
//   Median and worst of single runs; the target is under 300 ms.
// - Frames during an import: the chat window's root widget (ChatApp at 1280 x 800, demonstration
//   content) driven in the UI harness at 60 Hz, each frame (sync, layout, draw, floating surfaces)
//   after a pointer move over the messages, while the same import runs on a std::thread, as the
//   window's import does. Median and worst frame; the target is every frame under 16 ms.
#include "temp_dir.h"

#include <actions/registry.h>
#include <app/chat_app.h>
#include <attachments.h>
#include <blob_limits.h>
#include <doc/apply.h>
#include <doc/queries.h>
#include <doc/seed.h>

#include <vrel_ui/ui_harness.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void fail(std::string const& why)
{
    std::fprintf(stderr, "attach_bench: %s\n", why.c_str());
    std::exit(1);
}

// A 32 MiB file of random bytes (incompressible, and no picture) to share.
fs::path write_shared_file(fs::path const& dir)
{
    std::vector<std::uint64_t> words(chat::kMaxAttachmentBytes / sizeof(std::uint64_t));
    std::mt19937_64 rng(11);
    std::generate(words.begin(), words.end(), rng);
    fs::path const path = dir / "recording.bin";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<char const*>(words.data()), std::streamsize(words.size() * sizeof(words[0])));
    if (!out.flush())
        fail("cannot write " + path.string());
    return path;
}

// An empty store in a folder of its own, the previous run's blob gone.
fs::path fresh_store_root(fs::path const& dir, int run)
{
    fs::path root = dir / ("blobs-" + std::to_string(run));
    std::error_code ignored;
    fs::remove_all(dir / ("blobs-" + std::to_string(run - 1)), ignored);
    return root;
}

struct Figures {
    double median {};
    double worst {};
};

Figures figures_of(std::vector<double> times)
{
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    return { times[times.size() / 2], times.back() };
}

void BM_Import32MiB(benchmark::State& state)
{
    bench::TempDir dir("vrel-attach-bench");
    fs::path const file = write_shared_file(dir.path);
    chat::Document doc;
    static_cast<void>(chat::seed_demo(doc));
    std::vector<double> total, import, post;
    int run = 0;
    for (auto _ : state) {
        vrel_doc::FsBlobStore store(chat::blob_store_config(fresh_store_root(dir.path, run)));
        auto const start = Clock::now();
        auto const imported = chat::import_file(file, store);
        double const imported_ms = ms_since(start);
        if (!imported) {
            state.SkipWithError(imported.error().c_str());
            return;
        }
        chat::SendMessage send { .channel = "c_crit",
            .id = "m_bench" + std::to_string(run),
            .author = "u_me",
            .ts = 1782477000 + run,
            .text = "the recording" };
        send.attachment = chat::attachment_for(imported.value());
        auto const posting = Clock::now();
        chat::apply_action(doc, send);
        post.push_back(ms_since(posting));
        total.push_back(ms_since(start));
        import.push_back(imported_ms);
        ++run;
        if (!chat::message_id_used(doc, send.id)) {
            state.SkipWithError("the document refused the message");
            return;
        }
    }
    auto const t = figures_of(total);
    auto const i = figures_of(import);
    auto const p = figures_of(post);
    state.counters["median_ms"] = t.median;
    state.counters["worst_ms"] = t.worst;
    state.counters["import_median_ms"] = i.median;
    state.counters["post_median_ms"] = p.median;
    state.counters["post_worst_ms"] = p.worst;
}
BENCHMARK(BM_Import32MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

// Frames drawn while one import runs beside them; every iteration is one import.
void BM_FramesDuringImport(benchmark::State& state)
{
    bench::TempDir dir("vrel-attach-bench");
    fs::path const file = write_shared_file(dir.path);
    chat::ChatApp app;
    vrel_ui::UiHarness ui(app, { 1280, 800 });
    chat::register_chat_actions(ui.shot().action_registry_mut());
    ui.frame();
    app.images().block_until_idle();
    ui.frames(10);

    std::vector<double> frames;
    std::vector<double> imports;
    int run = 0;
    for (auto _ : state) {
        vrel_doc::FsBlobStore store(chat::blob_store_config(fresh_store_root(dir.path, run++)));
        std::atomic<bool> done { false };
        bool shared = false;
        auto const start = Clock::now();
        std::thread importer([&] {
            shared = chat::import_file(file, store).has_value();
            done.store(true, std::memory_order_release);
        });
        // Paced at 60 Hz as the window is; each frame follows a pointer move over the messages, so
        // hovering redraws the rows it crosses.
        auto tick = start;
        for (int n = 0; !done.load(std::memory_order_acquire); ++n) {
            auto const frame_start = Clock::now();
            ui.move_to({ 640, n % 2 == 0 ? 300.0f : 420.0f });
            frames.push_back(ms_since(frame_start));
            tick += std::chrono::microseconds(16'667);
            std::this_thread::sleep_until(tick);
        }
        importer.join();
        imports.push_back(ms_since(start));
        if (!shared) {
            state.SkipWithError("the import failed");
            return;
        }
    }
    auto const f = figures_of(frames);
    state.counters["frame_median_ms"] = f.median;
    state.counters["frame_worst_ms"] = f.worst;
    state.counters["frames"] = double(frames.size());
    state.counters["frames_over_16ms"]
        = double(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms >= 16; }));
    state.counters["import_median_ms"] = figures_of(imports).median;
}
BENCHMARK(BM_FramesDuringImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
