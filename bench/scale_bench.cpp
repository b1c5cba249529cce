// Opening a team's workspace: a chat document of 10,000, 100,000 and (with VREL_SCALE_MILLION=1)
// 1,000,000 messages, written by the reference (tools/automerge-ref/workspace.mjs: 20 channels,
// 100 messages per change, 20-200 characters each). For each, the whole process that opens it,
// ours (`vrel-doc heads FILE`) beside the reference's (`node open.mjs FILE`): wall time and peak
// resident memory from wait4; and the time one save of the loaded document takes.
//
// The documents take minutes to write, so they are kept in $VREL_BENCH_CACHE (default: the
// build's bench-cache folder) and written only when missing.
#include <automerge/document.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The benchmark's own environment, handed unchanged to every child so that node and the tool see
// the same PATH and variables.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// VREL_AUTOMERGE_REF_DIR is set at build time. It must hold workspace.mjs, open.mjs and
// node_modules.
fs::path const reference_dir { VREL_AUTOMERGE_REF_DIR };

// One child's result. status stays -1 when the spawn or wait fails, or when the child ends by a
// signal.
struct Run {
    int status { -1 };
    double wall_ms {};
    double peak_mb {}; // the child's largest resident set
    std::string output;
};

// Runs a program to its end with its output in `log`.
Run run(std::vector<std::string> args, fs::path const& log)
{
    // argv points into the strings of `args`, which is taken by value so that data() is writable
    // and lives until the spawn returns.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the child's stdout (descriptor 1) goes to the log, truncated on each run. Its stderr is
    // left on the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Run result;
    auto const start = Clock::now();
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0], so "node" needs no full path. Wall time counts the
    // spawn, the whole child and the wait.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage {};
        if (::wait4(pid, &status, 0, &usage) == pid) {
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            // ru_maxrss is read as kilobytes, so 2,097,152 gives 2048 MB.
            result.peak_mb = double(usage.ru_maxrss) / 1024.0;
        }
    }
    result.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    // The log is read back only after the child has ended, so `output` is its complete stdout.
    std::ifstream in(log);
    result.output.assign(std::istreambuf_iterator<char>(in), {});
    return result;
}

// Both are needed: node itself, and the reference's automerge package installed next to its
// scripts.
bool node_ready()
{
    return std::system("node --version >/dev/null 2>&1") == 0
        && fs::exists(reference_dir / "node_modules" / "@automerge" / "automerge");
}

fs::path cache_dir()
{
    char const* chosen = std::getenv("VREL_BENCH_CACHE");
    // An empty VREL_BENCH_CACHE counts as unset.
    fs::path dir = chosen && *chosen ? fs::path(chosen) : fs::path(VREL_BENCH_CACHE_DEFAULT);
    fs::create_directories(dir);
    return dir;
}

// The workspace of `count` messages, written by the reference when the cache lacks it.
fs::path workspace(long count, std::string& error)
{
    // One cached file per count, for example workspace-100000.automerge.
    fs::path const file = cache_dir() / ("workspace-" + std::to_string(count) + ".automerge");
    if (fs::exists(file))
        return file;
    // The reference writes to a .part file that is renamed only after it succeeds. An interrupted
    // run therefore never leaves a file that the exists check above would accept.
    fs::path const partial = file.string() + ".part";
    std::fprintf(stderr, "writing %ld messages with the reference (minutes)...\n", count);
    Run const made
        = run({ "node", (reference_dir / "workspace.mjs").string(), std::to_string(count), partial.string() },
            cache_dir() / "workspace.log");
    if (made.status != 0) {
        error = "workspace.mjs failed: " + made.output;
        return {};
    }
    fs::rename(partial, file);
    return file;
}

// Finds `"key":` and parses the number right after it. For "load_ms" (7 characters), the +3 skips
// the two quotes and the colon, so {"load_ms":12.5} gives 12.5. A missing key gives -1.
double number_after(std::string const& json, std::string const& key)
{
    auto const at = json.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::atof(json.c_str() + at + key.size() + 3);
}

// For an even count this takes the upper middle: of four values, the third smallest. An empty list
// gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_OpenWorkspace(benchmark::State& state)
{
    long const count = long(state.range(0));
    // Any value of VREL_SCALE_MILLION enables it, even "0".
    if (count >= 1'000'000 && !std::getenv("VREL_SCALE_MILLION")) {
        state.SkipWithError(
            "set VREL_SCALE_MILLION=1 for the million-message workspace (needs tens of GB today)");
        return;
    }
    if (!node_ready()) {
        state.SkipWithError("node or tools/automerge-ref/node_modules is missing");
        return;
    }
    std::string error;
    fs::path const file = workspace(count, error);
    if (file.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    fs::path const log = cache_dir() / "run.log";
    // Each benchmark iteration runs both processes three times, alternating ours and the
    // reference's, and both write to the same log.
    constexpr int runs = 3;
    std::vector<double> ours_ms, ours_mb, ref_ms, ref_mb, ref_load, ref_save, ours_save;
    for (auto _ : state) {
        for (int i = 0; i < runs; ++i) {
            Run const ours = run({ VREL_DOC_PATH, "heads", file.string() }, log);
            if (ours.status != 0) {
                state.SkipWithError(("vrel-doc heads failed: " + ours.output).c_str());
                return;
            }
            ours_ms.push_back(ours.wall_ms);
            ours_mb.push_back(ours.peak_mb);
            Run const theirs = run({ "node", (reference_dir / "open.mjs").string(), file.string() }, log);
            if (theirs.status != 0) {
                state.SkipWithError(("open.mjs failed: " + theirs.output).c_str());
                return;
            }
            ref_ms.push_back(theirs.wall_ms);
            ref_mb.push_back(theirs.peak_mb);
            ref_load.push_back(number_after(theirs.output, "load_ms"));
            ref_save.push_back(number_after(theirs.output, "save_ms"));
        }
        // One save of the loaded document, in this process.
        std::ifstream in(file, std::ios::binary);
        // The file is read and loaded before any timing. Only save() is measured.
        std::vector<std::uint8_t> const bytes((std::istreambuf_iterator<char>(in)), {});
        auto doc = automerge::Document::load(bytes);
        if (!doc) {
            state.SkipWithError("our engine refused the workspace");
            return;
        }
        for (int i = 0; i < runs; ++i) {
            auto const start = Clock::now();
            benchmark::DoNotOptimize(doc->save());
            ours_save.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    state.counters["file_MB"] = double(fs::file_size(file)) / (1024.0 * 1024.0);
    state.counters["ours_open_ms"] = median(ours_ms);
    // Peak memory is the largest over the runs, not the median. The vectors are never empty here,
    // because a failed run returns early.
    state.counters["ours_peak_MB"] = *std::max_element(ours_mb.begin(), ours_mb.end());
    state.counters["ours_save_ms"] = median(ours_save);
    state.counters["ref_open_ms"] = median(ref_ms);
    state.counters["ref_peak_MB"] = *std::max_element(ref_mb.begin(), ref_mb.end());
    state.counters["ref_load_ms"] = median(ref_load);
    state.counters["ref_save_ms"] = median(ref_save);
}
// One iteration per size, so each size gives three samples of every figure.
BENCHMARK(BM_OpenWorkspace)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
