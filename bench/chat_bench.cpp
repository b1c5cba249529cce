// The chat window's frame and process figures.
//
// Frame: sync + layout + draw of the root widget at 1280 × 800 in a headless frame, as the window
// runs them every frame (painting the scene into pixels is the backend's and left out), with the
// demonstration content, and with a 10,000-message channel selected, scrolled to the end and to
// the middle. Each figure is the distribution of single frames: median and 95th percentile.
//
// Process (needs a display: run under xvfb-run): start of vrel-chat to its first painted frame
// and its peak resident memory, with the demonstration content and with a 10,000-message
// workspace in its data directory; then the CPU time an idle window takes over 10 s.
#include <actions/chat_action.h>
#include <actions/registry.h>
#include <app/chat_app.h>
#include <doc/apply.h>
#include <doc/seed.h>

#include <vrel_ui/persist.h>
#include <vrel_ui/shot_frame.h>

#include "busy_channel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::add_busy_channel;
using bench::percentiles;

// Frames of the root widget in a headless frame; each iteration is one frame.
void run_frames(benchmark::State& state, bool busy, float scroll_notches)
{
    chat::ChatApp app;
    app.apply_scenario("people");
    vrel_ui::ShotFrame frame({ 1280, 800 }, vrel_ui::Theme::light());
    chat::register_chat_actions(frame.action_registry_mut());
    chat::seed_demo(frame.document());
    if (busy)
        add_busy_channel(frame.document());
    double now = 0;
    auto one_frame = [&] {
        frame.sync(app, now);
        (void)frame.layout(app);
        frame.draw(app);
        now += 1.0 / 60;
    };
    auto const first = Clock::now();
    one_frame();
    double const first_ms = std::chrono::duration<double, std::milli>(Clock::now() - first).count();
    app.images().block_until_idle();
    if (scroll_notches != 0) {
        (void)frame.handle_event(app, vrel_ui::Wheel { { 640, 400 }, 0, scroll_notches, true }, now);
        one_frame();
    }
    for (int warm = 0; warm < 5; ++warm)
        one_frame();
    std::vector<double> times;
    for (auto _ : state) {
        auto const start = Clock::now();
        one_frame();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    auto const p = percentiles(times);
    state.counters["median_ms"] = p.median;
    state.counters["p95_ms"] = p.p95;
    state.counters["commands"] = double(frame.scene().size());
    // The first frame reads the whole channel and measures every message: what opening it costs.
    state.counters["first_frame_ms"] = first_ms;
}

void BM_FrameDemo(benchmark::State& state) { run_frames(state, false, 0); }
void BM_FrameBusyAtEnd(benchmark::State& state) { run_frames(state, true, 0); }
// The 9,000 top-level messages make a list of some 600,000 px; 6,800 notches of 44 px is about
// its middle.
void BM_FrameBusyInMiddle(benchmark::State& state) { run_frames(state, true, 6800); }

BENCHMARK(BM_FrameDemo)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_FrameBusyAtEnd)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_FrameBusyInMiddle)->Unit(benchmark::kMillisecond)->Iterations(200);

// ---- Whole process

bool have_display() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

fs::path data_dir_with(bool busy)
{
    fs::path const dir = fs::temp_directory_path()
        / ("vrel-chat-bench-" + std::to_string(getpid()) + (busy ? "-busy" : "-demo"));
    if (fs::exists(dir / "workspace.automerge"))
        return dir;
    fs::create_directories(dir);
    auto opened = vrel_ui::persist::open_file(vrel_ui::PersistOptions {}, dir / "workspace.automerge");
    if (!opened)
        return dir;
    chat::seed_demo((*opened)->document());
    if (busy)
        add_busy_channel((*opened)->document());
    return dir;
}

pid_t start_chat(fs::path const& data, bool exit_after_first_frame)
{
    setenv("VREL_CHAT_DATA", data.c_str(), 1);
    if (exit_after_first_frame)
        setenv("VREL_UI_EXIT_AFTER_FIRST_FRAME", "1", 1);
    else
        unsetenv("VREL_UI_EXIT_AFTER_FIRST_FRAME");
    char const* const argv[] = { VREL_CHAT_PATH, nullptr };
    pid_t pid {};
    if (posix_spawn(&pid, VREL_CHAT_PATH, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    return pid;
}

// A "Name:   123 kB" line of /proc/PID/status; 0 once the process is gone.
long status_kb(pid_t pid, std::string_view name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(name))
            return std::atol(line.c_str() + name.size());
    return 0;
}

void start_to_first_frame(benchmark::State& state, bool busy)
{
    if (!have_display()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    fs::path const data = data_dir_with(busy);
    std::vector<double> times;
    long peak_kb = 0;
    for (auto _ : state) {
        auto const start = Clock::now();
        pid_t const pid = start_chat(data, true);
        int status {};
        // The child's own high-water mark, read while it runs: getrusage's ru_maxrss would count
        // this process's memory too, which the child shared until it ran exec.
        long hwm_kb = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            hwm_kb = std::max(hwm_kb, status_kb(pid, "VmHWM:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        peak_kb = std::max(peak_kb, hwm_kb);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("vrel-chat did not paint a frame");
            return;
        }
    }
    state.counters["median_ms"] = percentiles(times).median;
    state.counters["peak_rss_MB"] = double(peak_kb) / 1024; // up to and with the first frame
}

void BM_StartDemo(benchmark::State& state) { start_to_first_frame(state, false); }
void BM_StartBusy(benchmark::State& state) { start_to_first_frame(state, true); }
BENCHMARK(BM_StartDemo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_StartBusy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// CPU ticks (utime + stime) of a process.
long cpu_ticks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto const close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) // state .. cmajflt
        fields >> skip;
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    return utime + stime;
}

void BM_IdleWindow(benchmark::State& state)
{
    if (!have_display()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    fs::path const data = data_dir_with(false);
    for (auto _ : state) {
        pid_t const pid = start_chat(data, false);
        std::this_thread::sleep_for(std::chrono::seconds(3)); // started and settled
        long const before = cpu_ticks(pid);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        long const after = cpu_ticks(pid);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        state.counters["idle_cpu_ms_per_10s"]
            = double(after - before) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }
}
BENCHMARK(BM_IdleWindow)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
