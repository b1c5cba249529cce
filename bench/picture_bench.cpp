// The demonstration pictures as the image store's loader makes them: painted pixel by pixel and
// encoded as PNG on the loader thread, every time the store asks (they are not cached). Each must
// stay within a few tens of milliseconds so that a screenshot's preload does not stall.
#include <demo_pictures.h>
#include <image_loader.h>

#include <benchmark/benchmark.h>

namespace {

void PaintCallGrid(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(chat::paint_call_grid());
}
BENCHMARK(PaintCallGrid)->Unit(benchmark::kMillisecond);

void PaintSharedShot(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(chat::paint_shared_shot());
}
BENCHMARK(PaintSharedShot)->Unit(benchmark::kMillisecond);

// What the loader does for one key: paint and encode.
void LoadCallGrid(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(chat::load_image("vrel-demo://call-grid"));
}
BENCHMARK(LoadCallGrid)->Unit(benchmark::kMillisecond);

void LoadSharedShot(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(chat::load_image("vrel-demo://shared-shot"));
}
BENCHMARK(LoadSharedShot)->Unit(benchmark::kMillisecond);

} // namespace
