// The shared workspace through the team's sync server (tools/sync-server/server.mjs on Node, started
// here on a free loopback port with a data directory under TMPDIR).
//
// - A to B: two WorkspaceShares in this process, A publishing the seeded demonstration workspace
//   and B joining it by its id, each with a document and data directory of its own, pumped on one
//   thread that sleeps until either's wake callback fires. 200 messages are sent from A one at a
//   time (a SendMessage applied to A's document, then A pumped), each timed until B's document holds
//   it, the next sent as soon as it has. Median, 90th percentile and worst; the target is a median
//   under 100 ms. The same once more with the messages 300 ms apart, as a person sends them.
// - A fresh peer fetching a 10,000-message workspace: the demonstration workspace plus 10,000
//   messages over its eight text channels, published by a WorkspaceShare that then leaves, fetched
//   five times by a fresh joiner of ours (from making the WorkspaceShare to holding the published
//   heads) and five times by Node's automerge-repo 2.x (tools/sync-server/fetch.mjs), alternately.
//   Node fetches twice per process, each with a new repo holding nothing, from making the repo to
//   the same heads: the second is its figure (the first also pays for V8 compiling the code on
//   first use, and is shown apart, as is the whole process). Medians side by side; the target is
//   ours no slower than Node.
// - Idle CPU (needs a display: run under xvfb-run): vrel-chat syncing a fresh data directory (its
//   own HOME and XDG directories too) through the server, left alone for 5 s, then its CPU time
//   (all threads: /proc/PID/stat, and to the nanosecond from /proc/PID/task/*/schedstat) over 10 s
//   as a share of one core. The target is none measurable.
#include "chat_content.h"
#include "temp_dir.h"

#include <actions/chat_action.h>
#include <doc/apply.h>
#include <doc/queries.h>
#include <doc/seed.h>
#include <sharing.h>

#include <repo_sync/document_id.h>
#include <repo_sync/testing/sync_server.h>

#include <automerge/change.h>
#include <automerge/document.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double thread_cpu_ms()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

std::string read_text(fs::path const& file)
{
    std::ifstream in(file);
    return { std::istreambuf_iterator<char>(in), {} };
}

// A child process with its output in a file, killed when it goes out of scope unless it ended.
// `env_overrides` are "NAME=value" to set and "NAME" to leave out of this process's environment.
class Child {
public:
    Child(std::vector<std::string> args, std::vector<std::string> const& env_overrides, fs::path log)
        : m_log(std::move(log))
    {
        std::vector<std::string> env;
        for (std::string const& entry : env_overrides)
            if (entry.find('=') != std::string::npos)
                env.push_back(entry);
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string_view const line(*entry);
            bool const overridden
                = std::any_of(env_overrides.begin(), env_overrides.end(), [&](std::string const& o) {
                      std::string_view const name = std::string_view(o).substr(0, o.find('='));
                      return line.starts_with(name) && line.size() > name.size() && line[name.size()] == '=';
                  });
            if (!overridden)
                env.emplace_back(line);
        }
        std::vector<char*> envp;
        for (auto& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Child(Child const&) = delete;
    Child& operator=(Child const&) = delete;

    [[nodiscard]] pid_t pid() const { return m_pid; }
    [[nodiscard]] std::string output() const { return read_text(m_log); }

    // The exit status once it ends; -1 when it was killed by a signal or never started.
    int wait()
    {
        if (m_pid <= 0)
            return -1;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // True when it ended before `limit`.
    bool ended_within(std::chrono::milliseconds limit)
    {
        auto const deadline = Clock::now() + limit;
        while (m_pid > 0 && Clock::now() < deadline) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return m_pid <= 0;
    }
    void terminate() const
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
    }

private:
    fs::path m_log;
    pid_t m_pid { -1 };
};

using repo_sync::testing::SyncServer;

// server.mjs on a free port with its data under `dir`; none, and the benchmark skipped with the
// reason, when it cannot run here.
std::unique_ptr<SyncServer> start_server(benchmark::State& state, fs::path const& dir)
{
    if (auto const why = repo_sync::testing::sync_server_unavailable(); !why.empty()) {
        state.SkipWithError(("the sync server cannot run here: " + why).c_str());
        return nullptr;
    }
    auto server = std::make_unique<SyncServer>(dir / "server-data", dir / "server.log");
    if (server->port() == 0) {
        state.SkipWithError(("the sync server did not start: " + server->log()).c_str());
        return nullptr;
    }
    return server;
}

// What the shares' wake callbacks say, for the thread that pumps them.
class Wakes {
public:
    std::function<void()> callback()
    {
        return [this] {
            {
                std::lock_guard lock(m_mutex);
                m_pending = true;
            }
            m_cv.notify_one();
        };
    }
    // Until a wake or the deadline.
    void wait_until(Clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait_until(lock, deadline, [&] { return m_pending; });
        m_pending = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_pending {};
};

// One peer: its data directory, document and share.
struct Peer {
    explicit Peer(fs::path directory)
        : dir(std::move(directory))
    {
    }
    fs::path dir;
    chat::Document doc;
    std::unique_ptr<chat::WorkspaceShare> share;
    // Spent in pump(), applying and answering what arrived: on the clock, and on this thread's CPU.
    double pump_ms {};
    double pump_cpu_ms {};

    void pump()
    {
        auto const start = Clock::now();
        double const cpu_start = thread_cpu_ms();
        static_cast<void>(share->pump(doc));
        pump_ms += ms_since(start);
        pump_cpu_ms += thread_cpu_ms() - cpu_start;
    }
};

// Publishes the peer's document, or joins `join`, through `server` as the window does from its
// data directory; the error text when the share cannot be set up.
std::string open_peer(
    Peer& peer, std::string const& server, std::optional<repo_sync::DocumentId> join, Wakes& wakes)
{
    std::error_code error;
    if (fs::create_directories(peer.dir, error); error)
        return "cannot make " + peer.dir.string() + ": " + error.message();
    auto plan = chat::prepare_share(
        chat::ShareSettings { server, join }, peer.dir / "workspace.automerge", peer.dir);
    if (!plan)
        return plan.error();
    peer.share = std::make_unique<chat::WorkspaceShare>(std::move(*plan), nullptr, wakes.callback());
    return {};
}

// Pumps the peers whenever woken until `done`; false when `limit` passed first.
bool pump_until(std::vector<Peer*> const& peers, Wakes& wakes, std::function<bool()> const& done,
    std::chrono::milliseconds limit)
{
    auto const deadline = Clock::now() + limit;
    for (;;) {
        for (Peer* peer : peers)
            peer->pump();
        if (done())
            return true;
        if (Clock::now() >= deadline)
            return false;
        wakes.wait_until(std::min(deadline, Clock::now() + 100ms));
    }
}

bool synced(Peer const& peer) { return peer.share->view().tone == chat::ShareTone::Good; }

std::string heads_hex(std::vector<automerge::ChangeHash> const& heads)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (auto const& head : heads) {
        if (!text.empty())
            text += ',';
        for (std::uint8_t byte : head.bytes) {
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
    }
    return text;
}

struct Spread {
    double median {};
    double p90 {};
    double worst {};
};

Spread spread_of(std::vector<double> times)
{
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    auto const at
        = [&](double q) { return times[std::min(times.size() - 1, std::size_t(q * double(times.size())))]; };
    return { at(0.5), at(0.9), times.back() };
}

// ---- A to B

void run_a_to_b(benchmark::State& state, int messages, std::chrono::milliseconds gap)
{
    bench::TempDir dir("vrel-share-bench");
    auto const server = start_server(state, dir.path);
    if (!server)
        return;
    Wakes wakes;
    Peer a(dir.path / "a");
    Peer b(dir.path / "b");
    static_cast<void>(chat::seed_demo(a.doc));
    if (auto const why = open_peer(a, server->url(), std::nullopt, wakes); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    if (!pump_until(
            { &a }, wakes, [&] { return synced(a); }, 30s)) {
        state.SkipWithError(("A did not publish: " + a.share->view().status).c_str());
        return;
    }
    if (auto const why = open_peer(b, server->url(), a.share->document_id(), wakes); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    if (!pump_until(
            { &a, &b }, wakes, [&] { return b.doc.heads() == a.doc.heads(); }, 30s)) {
        state.SkipWithError(("B did not join: " + b.share->view().status).c_str());
        return;
    }

    std::mt19937 rng(5);
    std::vector<double> times;
    for (auto _ : state) {
        for (int i = 0; i < messages; ++i) {
            chat::SendMessage const send { .channel = "c_general",
                .id = "m_share" + std::to_string(i),
                .author = "u_me",
                .ts = 1782500000 + i,
                .text = bench::message_text(rng) };
            auto const start = Clock::now();
            chat::apply_action(a.doc, send);
            a.pump();
            if (!pump_until(
                    { &a, &b }, wakes, [&] { return chat::message_id_used(b.doc, send.id); }, 10s)) {
                state.SkipWithError(
                    ("message " + std::to_string(i) + " did not reach B within 10 s").c_str());
                return;
            }
            times.push_back(ms_since(start));
            if (gap > 0ms) {
                // Idle meanwhile, pumping as the window would.
                static_cast<void>(pump_until(
                    { &a, &b }, wakes, [] { return false; }, gap));
            }
        }
    }
    auto const s = spread_of(times);
    state.counters["median_ms"] = s.median;
    state.counters["p90_ms"] = s.p90;
    state.counters["worst_ms"] = s.worst;
    state.counters["messages"] = double(times.size());
    state.counters["over_50ms"]
        = double(std::count_if(times.begin(), times.end(), [](double ms) { return ms > 50; }));
}

void BM_AToB(benchmark::State& state) { run_a_to_b(state, 200, 0ms); }
void BM_AToB300msApart(benchmark::State& state) { run_a_to_b(state, 50, 300ms); }
BENCHMARK(BM_AToB)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_AToB300msApart)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// ---- A fresh peer fetching a large workspace

constexpr int kLargeMessages = 10000;

// The demonstration workspace and 10,000 more messages over its eight text channels, one change
// each: four authors in turn, a reply every tenth.
void add_large_history(chat::Document& doc)
{
    static constexpr char const* channels[] = { "c_general", "c_crit", "c_frontend", "c_random", "c_kernel",
        "c_compositor", "c_fssync", "c_releases" };
    static constexpr char const* authors[] = { "u_me", "u_lena", "u_otto", "u_maya" };
    std::mt19937 rng(9);
    std::int64_t ts = 1782400000;
    std::string roots[std::size(channels)];
    for (int i = 0; i < kLargeMessages; ++i) {
        std::size_t const channel = rng() % std::size(channels);
        std::string const id = "m_large" + std::to_string(i);
        ts += 30 + std::int64_t(rng() % 300);
        chat::SendMessage send { .channel = channels[channel],
            .id = id,
            .author = authors[(i / 3) % 4],
            .ts = ts,
            .text = bench::message_text(rng) };
        if (i % 10 == 9 && !roots[channel].empty())
            send.parent = roots[channel];
        else
            roots[channel] = id;
        chat::apply_action(doc, send);
    }
}

// The Node client's two fetches (a fresh repo in a fresh process, then another fresh repo in the
// same process) and its whole run; nothing when it failed.
struct NodeFetch {
    double cold_ms {};
    double warm_ms {};
    double process_ms {};
};

std::optional<NodeFetch> node_fetch(fs::path const& dir, int run, std::string const& server,
    std::string const& url, std::string const& heads, std::string& why)
{
    auto const start = Clock::now();
    Child node({ "node", (repo_sync::testing::sync_server_dir() / "fetch.mjs").string(), server, url, heads },
        {}, dir / ("fetch-" + std::to_string(run) + ".log"));
    int const status = node.wait();
    double const process_ms = ms_since(start);
    std::string const output = node.output();
    static constexpr std::string_view kCold = "fetched in ";
    static constexpr std::string_view kWarm = "fetched again in ";
    auto const cold = output.find(kCold);
    auto const warm = output.find(kWarm);
    if (status != 0 || cold == std::string::npos || warm == std::string::npos) {
        why = "the Node client failed: " + output;
        return std::nullopt;
    }
    return NodeFetch { std::atof(output.c_str() + cold + kCold.size()),
        std::atof(output.c_str() + warm + kWarm.size()), process_ms };
}

void BM_FreshPeerFetches10k(benchmark::State& state)
{
    bench::TempDir dir("vrel-share-bench");
    auto const server = start_server(state, dir.path);
    if (!server)
        return;
    Wakes wakes;
    repo_sync::DocumentId id;
    std::vector<automerge::ChangeHash> heads;
    double publish_ms = 0;
    std::size_t saved_bytes = 0;
    {
        Peer publisher(dir.path / "publisher");
        static_cast<void>(chat::seed_demo(publisher.doc));
        add_large_history(publisher.doc);
        saved_bytes = publisher.doc.save().size();
        heads = publisher.doc.heads();
        auto const start = Clock::now();
        if (auto const why = open_peer(publisher, server->url(), std::nullopt, wakes); !why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        if (!pump_until(
                { &publisher }, wakes, [&] { return synced(publisher); }, 120s)) {
            state.SkipWithError(
                ("the workspace was not published: " + publisher.share->view().status).c_str());
            return;
        }
        publish_ms = ms_since(start);
        id = publisher.share->document_id();
    } // the publisher leaves: the server alone serves the joiners

    std::string const url = repo_sync::format_automerge_url(id);
    std::string const hex = heads_hex(heads);
    std::vector<double> ours, ours_pump, ours_pump_cpu, node_cold, node_warm, node_process;
    int run = 0;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i, ++run) {
            Peer joiner(dir.path / ("joiner-" + std::to_string(run)));
            auto const start = Clock::now();
            if (auto const why = open_peer(joiner, server->url(), id, wakes); !why.empty()) {
                state.SkipWithError(why.c_str());
                return;
            }
            if (!pump_until(
                    { &joiner }, wakes, [&] { return joiner.doc.heads() == heads; }, 60s)) {
                state.SkipWithError(
                    ("our joiner did not get the workspace: " + joiner.share->view().status).c_str());
                return;
            }
            ours.push_back(ms_since(start));
            ours_pump.push_back(joiner.pump_ms);
            ours_pump_cpu.push_back(joiner.pump_cpu_ms);
            joiner.share.reset();

            std::string why;
            auto const fetched = node_fetch(dir.path, run, server->url(), url, hex, why);
            if (!fetched) {
                state.SkipWithError(why.c_str());
                return;
            }
            node_cold.push_back(fetched->cold_ms);
            node_warm.push_back(fetched->warm_ms);
            node_process.push_back(fetched->process_ms);
        }
    }
    double const ours_ms = spread_of(ours).median;
    double const warm_ms = spread_of(node_warm).median;
    state.counters["ours_median_ms"] = ours_ms;
    state.counters["ours_pump_median_ms"] = spread_of(ours_pump).median;
    state.counters["ours_pump_cpu_median_ms"] = spread_of(ours_pump_cpu).median;
    state.counters["node_median_ms"] = warm_ms;
    state.counters["ours_over_node"] = warm_ms > 0 ? ours_ms / warm_ms : 0;
    state.counters["node_first_median_ms"] = spread_of(node_cold).median;
    state.counters["node_process_median_ms"] = spread_of(node_process).median;
    state.counters["publish_ms"] = publish_ms;
    state.counters["saved_MB"] = double(saved_bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FreshPeerFetches10k)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// ---- A synced window left alone

// CPU ticks (utime + stime, all threads) of a process; -1 once it is gone.
long cpu_ticks(pid_t pid)
{
    std::string const stat = read_text("/proc/" + std::to_string(pid) + "/stat");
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

// Nanoseconds a process's threads have run (the first field of each /proc/PID/task/*/schedstat,
// finer than the clock ticks of /proc/PID/stat); -1 once it is gone.
long long cpu_ns(pid_t pid)
{
    std::error_code error;
    fs::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
    if (error)
        return -1;
    long long total = 0;
    for (auto const& task : tasks)
        total += std::atoll(read_text(task.path() / "schedstat").c_str());
    return total;
}

void BM_IdleSyncedWindow(benchmark::State& state)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    bench::TempDir dir("vrel-share-bench");
    auto const server = start_server(state, dir.path);
    if (!server)
        return;
    fs::path const data = dir.path / "data";
    fs::path const home = dir.path / "home";
    for (auto const* sub : { ".config", ".local/share", ".cache", ".local/state" })
        fs::create_directories(home / sub);
    for (auto _ : state) {
        Child window({ VREL_CHAT_PATH },
            { "VREL_CHAT_SYNC_URL=" + server->url(), "VREL_CHAT_DATA=" + data.string(),
                "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                "XDG_DATA_HOME=" + (home / ".local/share").string(),
                "XDG_CACHE_HOME=" + (home / ".cache").string(),
                "XDG_STATE_HOME=" + (home / ".local/state").string(), "VREL_UI_EXIT_AFTER_FIRST_FRAME",
                "VREL_CHAT_JOIN" },
            dir.path / "window.log");
        std::this_thread::sleep_for(5s); // started, published, settled
        long const ticks_before = cpu_ticks(window.pid());
        long long const before = cpu_ns(window.pid());
        std::this_thread::sleep_for(10s);
        long const ticks_after = cpu_ticks(window.pid());
        long long const after = cpu_ns(window.pid());
        if (ticks_before < 0 || ticks_after < 0 || before < 0 || after < 0) {
            state.SkipWithError(("vrel-chat ended: " + window.output()).c_str());
            return;
        }
        // The window published its workspace: a joiner of ours gets it from the server.
        bool published = false;
        if (auto const record = chat::read_share_record(chat::share_record_file(data))) {
            Wakes wakes;
            Peer joiner(dir.path / "check");
            if (open_peer(joiner, server->url(), record->document, wakes).empty())
                published = pump_until(
                    { &joiner }, wakes, [&] { return chat::is_seeded(joiner.doc); }, 10s);
        }
        window.terminate();
        static_cast<void>(window.ended_within(5s));
        if (!published) {
            state.SkipWithError("the window's workspace did not reach the server");
            return;
        }
        double const cpu_ms = double(ticks_after - ticks_before) * 1000.0 / double(sysconf(_SC_CLK_TCK));
        state.counters["cpu_ms_per_10s"] = cpu_ms;
        state.counters["cpu_percent_of_core"] = cpu_ms / 10'000.0 * 100.0;
        state.counters["cpu_ms_per_10s_schedstat"] = double(after - before) / 1e6;
    }
}
BENCHMARK(BM_IdleSyncedWindow)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
