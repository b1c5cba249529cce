// How fast the chat window answers input, on a workspace kept in a real file.
//
// The window's document is the workspace file opened through vrel_ui::persist in a fresh temp
// directory (TMPDIR picks the disk), so every draft change a key makes is appended to the file
// and flushed with fdatasync before the frame goes on, as in the window. Each figure runs from
// handing the event to the root widget to the end of the frame that shows it: sync, layout, draw
// and the floating surfaces at 1280 × 800 in a headless frame (painting the scene into pixels is
// the backend's and left out, as in chat_bench). Median and 95th percentile of single runs.
//
// - Typing: one character entered in the composer, then Backspace, in turn, so the draft stays
//   short; with the demonstration content and with 10,000 more messages in the open channel.
// - Opening: a press on the composer's emoji button and on a message's add-reaction button (the
//   emoji picker), a right-click on a channel row and on a message row (the context menu).
// - Pasting 1 MiB into the composer (Ctrl+V), of which it keeps the 64 KiB a message can carry, a
//   key (Backspace) after it, and clearing it again (Ctrl+A, Backspace): lines of about 100 bytes,
//   and one paragraph without a line break.
#include "temp_dir.h"

#include <actions/registry.h>
#include <app/chat_app.h>
#include <doc/schema.h>
#include <doc/seed.h>

#include <vrel_ui/event.h>
#include <vrel_ui/persist.h>
#include <vrel_ui/shot_frame.h>

#include "busy_channel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vrel_ui::Key;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void fail(std::string const& why)
{
    std::fprintf(stderr, "input_bench: %s\n", why.c_str());
    std::exit(1);
}

// The saved workspace: the demonstration content, with or without the busy channel. Built once
// for the whole run, since 10,000 messages take seconds to apply.
std::vector<std::uint8_t> const& saved_workspace(bool busy)
{
    static std::vector<std::uint8_t> saved[2];
    auto& bytes = saved[busy ? 1 : 0];
    if (bytes.empty()) {
        chat::Document doc;
        chat::seed_demo(doc);
        if (busy)
            bench::add_busy_channel(doc);
        bytes = doc.save();
    }
    return bytes;
}

std::unique_ptr<vrel_ui::PersistedDocument> open_workspace(fs::path const& file, bool busy)
{
    {
        auto const& bytes = saved_workspace(busy);
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush())
            fail("cannot write " + file.string());
    }
    // The window's own options: its reports, and the rewrite after 1 MiB of appends.
    vrel_ui::PersistOptions options;
    options.application_id = "vrel-chat";
    options.report = [](std::string_view line) {
        std::fprintf(stderr, "input_bench: %.*s\n", int(line.size()), line.data());
    };
    auto opened = vrel_ui::persist::open_file(options, file);
    if (!opened)
        fail(opened.error().message);
    return std::move(*opened);
}

// The demonstration window ("design-crit" open with its thread, the local person "You") over a
// workspace file, driven one event and one frame at a time.
class Window {
public:
    explicit Window(bool busy)
        : m_persisted(open_workspace(m_dir.path / "workspace.automerge", busy))
        , m_frame({ 1280, 800 }, vrel_ui::Theme::light(), m_persisted->document())
    {
        chat::register_chat_actions(m_frame.action_registry_mut());
        frame();
        m_app.images().block_until_idle();
        for (int warm = 0; warm < 5; ++warm)
            frame();
    }

    void frame()
    {
        m_frame.sync(m_app, m_now);
        (void)m_frame.layout(m_app);
        m_frame.draw(m_app);
        m_frame.draw_floating_surfaces(m_app);
        m_now += 1.0 / 60;
    }
    void send(vrel_ui::Event const& event) { (void)m_frame.handle_event(m_app, event, m_now); }
    void key(Key key, vrel_ui::Modifiers mods = vrel_ui::ModNone, char32_t ch = 0)
    {
        send(vrel_ui::KeyDown { key, ch, mods });
        send(vrel_ui::KeyUp { key, ch, mods });
    }
    // The pointer comes to rest over `p` first, as a hand would bring it.
    void hover(vrel_ui::Point p)
    {
        send(vrel_ui::PointerMove { p });
        frame();
    }
    void click(vrel_ui::Point p)
    {
        hover(p);
        send(vrel_ui::PointerDown { p, vrel_ui::PointerButton::Primary });
        frame();
        send(vrel_ui::PointerUp { p, vrel_ui::PointerButton::Primary });
        frame();
    }

    // The centre of the visible part of the region with this id, or of the last one recorded
    // whose id starts with it (the newest message's, for a message control).
    [[nodiscard]] std::optional<vrel_ui::Point> centre_of(std::string_view id, bool prefix = false) const
    {
        vrel_ui::HitRegion const* found = nullptr;
        for (auto const& region : m_app.hit_regions()->regions())
            if ((prefix ? region.id.starts_with(id) : region.id == id) && !region.visible.empty())
                found = &region;
        if (!found)
            return std::nullopt;
        return found->visible.center();
    }

    [[nodiscard]] chat::ChatApp& app() noexcept { return m_app; }
    [[nodiscard]] vrel_ui::PersistedDocument& persisted() noexcept { return *m_persisted; }
    [[nodiscard]] vrel_ui::MemoryClipboard& clipboard() noexcept { return m_frame.clipboard(); }
    [[nodiscard]] std::string draft() const { return chat::draft(m_persisted->document(), "c_crit"); }
    [[nodiscard]] std::uintmax_t file_size() const
    {
        std::error_code ignored;
        return fs::file_size(m_dir.path / "workspace.automerge", ignored);
    }

private:
    // Torn down in reverse: the widget, then the frame, then the file (which writes what is left
    // and rewrites it whole), then its directory.
    bench::TempDir m_dir { "vrel-input-bench" };
    std::unique_ptr<vrel_ui::PersistedDocument> m_persisted;
    vrel_ui::ShotFrame m_frame;
    chat::ChatApp m_app;
    double m_now { 1 };
};

// Gives the composer the keyboard; false when the demonstration window has none.
bool focus_composer(Window& w)
{
    auto const composer = w.centre_of("chat.composer");
    if (!composer)
        return false;
    w.click(*composer);
    return w.app().keyboard_field() != nullptr;
}

void report(benchmark::State& state, std::vector<double> const& times, std::string_view prefix = {})
{
    auto const p = bench::percentiles(times);
    state.counters[std::string(prefix) + "median_ms"] = p.median;
    state.counters[std::string(prefix) + "p95_ms"] = p.p95;
}

// ---- Typing

void run_typing(benchmark::State& state, bool busy)
{
    Window w(busy);
    if (!focus_composer(w)) {
        state.SkipWithError("the composer did not take the keyboard");
        return;
    }
    std::vector<double> times, handled;
    std::uintmax_t const size_before = w.file_size();
    bool typed = false;
    for (auto _ : state) {
        auto const start = Clock::now();
        if (typed)
            w.send(vrel_ui::KeyDown { Key::Backspace, 0, vrel_ui::ModNone });
        else
            w.send(vrel_ui::TextEntered { "a" });
        handled.push_back(ms_since(start));
        w.frame();
        times.push_back(ms_since(start));
        typed = !typed;
        if (typed)
            w.send(vrel_ui::KeyUp { Key::Character, U'a', vrel_ui::ModNone });
        else
            w.send(vrel_ui::KeyUp { Key::Backspace, 0, vrel_ui::ModNone });
    }
    // Every key must have reached the file: otherwise this timed something else.
    if (w.draft() != (typed ? "a" : "")) {
        state.SkipWithError("the keys did not reach the draft");
        return;
    }
    if (w.persisted().last_error()) {
        state.SkipWithError(w.persisted().last_error()->message.c_str());
        return;
    }
    report(state, times);
    report(state, handled, "event_");
    state.counters["appended_B_per_key"] = double(w.file_size() - size_before) / double(times.size());
}

void BM_TypeDemo(benchmark::State& state) { run_typing(state, false); }
void BM_TypeBusy(benchmark::State& state) { run_typing(state, true); }
BENCHMARK(BM_TypeDemo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(400);
BENCHMARK(BM_TypeBusy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// ---- Opening the emoji picker and the context menu

enum class Opening { ComposerEmoji, AddReaction, ChannelMenu, MessageMenu };

void run_opening(benchmark::State& state, Opening what, bool busy)
{
    Window w(busy);
    bool const picker = what == Opening::ComposerEmoji || what == Opening::AddReaction;
    std::optional<vrel_ui::Point> const at = [&] {
        switch (what) {
        case Opening::ComposerEmoji:
            return w.centre_of("chat.composer-emoji");
        case Opening::AddReaction:
            return w.centre_of("chat.add-reaction:", true);
        case Opening::ChannelMenu:
            return w.centre_of("chat.channel:c_general");
        case Opening::MessageMenu:
            return w.centre_of("chat.control:chat.message:", true);
        }
        return std::optional<vrel_ui::Point> {};
    }();
    if (!at) {
        state.SkipWithError("no such region in the frame");
        return;
    }
    auto const button = picker ? vrel_ui::PointerButton::Primary : vrel_ui::PointerButton::Secondary;
    auto const open = [&] { return picker ? w.app().state().emoji.has_value() : w.app().menu().is_open(); };
    std::vector<double> times;
    for (auto _ : state) {
        w.hover(*at);
        auto const start = Clock::now();
        w.send(vrel_ui::PointerDown { *at, button });
        w.frame();
        times.push_back(ms_since(start));
        bool const opened = open();
        w.send(vrel_ui::PointerUp { *at, button });
        w.frame();
        w.key(Key::Escape);
        w.frame();
        bool const closed = !open();
        if (!opened || !closed) {
            state.SkipWithError(opened ? "Escape did not close it" : "the press opened nothing");
            return;
        }
    }
    report(state, times);
}

void BM_OpenComposerEmojiDemo(benchmark::State& state) { run_opening(state, Opening::ComposerEmoji, false); }
void BM_OpenAddReactionDemo(benchmark::State& state) { run_opening(state, Opening::AddReaction, false); }
void BM_OpenChannelMenuDemo(benchmark::State& state) { run_opening(state, Opening::ChannelMenu, false); }
void BM_OpenMessageMenuDemo(benchmark::State& state) { run_opening(state, Opening::MessageMenu, false); }
void BM_OpenComposerEmojiBusy(benchmark::State& state) { run_opening(state, Opening::ComposerEmoji, true); }
void BM_OpenAddReactionBusy(benchmark::State& state) { run_opening(state, Opening::AddReaction, true); }
void BM_OpenChannelMenuBusy(benchmark::State& state) { run_opening(state, Opening::ChannelMenu, true); }
void BM_OpenMessageMenuBusy(benchmark::State& state) { run_opening(state, Opening::MessageMenu, true); }
BENCHMARK(BM_OpenComposerEmojiDemo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(BM_OpenAddReactionDemo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(BM_OpenChannelMenuDemo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(BM_OpenMessageMenuDemo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(BM_OpenComposerEmojiBusy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(BM_OpenAddReactionBusy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(BM_OpenChannelMenuBusy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(BM_OpenMessageMenuBusy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

// ---- Pasting 1 MiB

constexpr std::size_t paste_bytes = std::size_t { 1 } << 20;

// 1 MiB of chat words, in lines of about 100 bytes or as one paragraph.
std::string pasted_text(bool lines)
{
    std::mt19937 rng(11);
    std::string text;
    while (text.size() < paste_bytes) {
        if (!text.empty())
            text += lines ? '\n' : ' ';
        text += bench::words(rng, 60 + rng() % 80);
    }
    text.resize(paste_bytes);
    return text;
}

void run_paste(benchmark::State& state, bool lines)
{
    Window w(false);
    if (!focus_composer(w)) {
        state.SkipWithError("the composer did not take the keyboard");
        return;
    }
    std::string const text = pasted_text(lines);
    w.clipboard().set_text(text);
    std::vector<double> paste, next_key, clear;
    for (auto _ : state) {
        auto start = Clock::now();
        w.key(Key::Character, vrel_ui::ModCtrl, U'v');
        w.frame();
        paste.push_back(ms_since(start));

        // The composer keeps what a message can carry (64 KiB) of the paste, cut at a character.
        std::string const kept = w.draft();
        if (kept.size() > 65536 || kept.size() + 4 <= 65536 || !text.starts_with(kept)) {
            state.SkipWithError("the paste did not leave the first 64 KiB in the draft");
            return;
        }

        // A key that still fits: Backspace.
        start = Clock::now();
        w.key(Key::Backspace);
        w.frame();
        next_key.push_back(ms_since(start));
        if (w.draft().size() >= kept.size()) {
            state.SkipWithError("the key after the paste did not reach the draft");
            return;
        }

        start = Clock::now();
        w.key(Key::Character, vrel_ui::ModCtrl, U'a');
        w.key(Key::Backspace);
        w.frame();
        clear.push_back(ms_since(start));
        if (!w.draft().empty()) {
            state.SkipWithError("clearing the composer left a draft");
            return;
        }
    }
    if (w.persisted().last_error()) {
        state.SkipWithError(w.persisted().last_error()->message.c_str());
        return;
    }
    if (paste.empty())
        return;
    report(state, paste, "paste_");
    report(state, next_key, "next_key_");
    report(state, clear, "clear_");
    // The first round, on a draft that never held the text: every round leaves a million deleted
    // characters in the draft's history, which the later ones step over.
    state.counters["paste_first_ms"] = paste.front();
    state.counters["next_key_first_ms"] = next_key.front();
    state.counters["clear_first_ms"] = clear.front();
}

void BM_PasteLines(benchmark::State& state) { run_paste(state, true); }
void BM_PasteParagraph(benchmark::State& state) { run_paste(state, false); }
BENCHMARK(BM_PasteLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PasteParagraph)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
