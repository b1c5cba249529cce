// The message list's share of a frame: a 10,000-message channel measured from the height cache
// and drawn where it shows, the first frame that measures it all, and the heavy single messages
// (64 KiB of text, 300 reactions) that must not stall a frame either.
#include <app/conversation.h>
#include <app/layout.h>

#include <vrel_ui/image_store.h>
#include <vrel_ui/scene.h>
#include <vrel_ui/text.h>
#include <vrel_ui/text_input.h>
#include <vrel_ui/theme.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace chat;

// Builds message i of the test channel: u_me writes when i is a multiple of 3 and u_lena
// otherwise, timestamps are 200 s apart, every seventh message carries two reactions and every
// eleventh a mention, so i = 21 gets u_me and reactions but no mention.
Message message(std::size_t i, std::string text)
{
    Message m;
    m.id = "m_" + std::to_string(i);
    m.channel = "c_general";
    m.author = i % 3 ? "u_lena" : "u_me";
    m.ts = 1782400000 + std::int64_t(i) * 200;
    m.text = std::move(text);
    if (i % 7 == 0)
        m.reactions = { { "👍", { "u_me" } }, { "🎉", { "u_lena", "u_otto" } } };
    if (i % 11 == 0)
        m.mentions = { { "u_me", 0, 3, false } };
    return m;
}

// Messages are pushed in index order, so back() is the last of the channel; the single channel is
// also the selection the list draws.
ChatState channel(std::size_t count)
{
    ChatState state;
    state.snapshot.people = { Person { "u_lena", "Lena Moss", "LM", 2 }, Person { "u_me", "You", "XD", 0 } };
    Channel general;
    general.id = "c_general";
    general.name = "general";
    state.snapshot.channels = { general };
    state.selection.channel = "c_general";
    for (std::size_t i = 0; i < count; ++i)
        state.snapshot.messages.push_back(message(
            i, "@me message " + std::to_string(i) + " about the deploy, the cluster and the release notes"));
    return state;
}

// Members are initialised in declaration order, and draw is built from scene, text and theme, so
// those must stay declared above it. The cache lives as long as the Window, which is what
// separates a steady frame from a first one.
struct Window {
    vrel_ui::Theme theme { vrel_ui::Theme::light() };
    vrel_ui::Scene scene;
    vrel_ui::TextRenderer text;
    Hits hits;
    // The loader returns nullopt for every key, so no image is ever loaded.
    vrel_ui::ImageStore images { [](std::string const&) { return std::nullopt; } };
    vrel_ui::PermissionContext permissions { vrel_ui::PermissionContext::permissive() };
    vrel_ui::DrawContext draw { scene, text, theme, 0 };
    vrel_ui::TextInput edit { vrel_ui::TextInput::local() };
    vrel_ui::TextInput reply { vrel_ui::TextInput::local() };
    ConversationCache cache;
    FrameLayout layout;

    Window()
    {
        LayoutInput in;
        in.window = { 0, 0, 1280, 800 };
        in.sidebar_shown = true;
        layout = compute_layout(in);
    }
    // Scene and hits are cleared first so each frame holds only its own commands and hit areas.
    void frame(ChatState& state)
    {
        scene.clear();
        hits.clear();
        View view { draw, scene, text, theme, 1, 0, hits, images, permissions, layout.window };
        ConversationFields fields { edit, reply, cache };
        draw_message_list(view, state, layout, fields);
    }
};

// The first, untimed frame fills the height cache; every timed frame after it reuses that cache.
void steady(benchmark::State& bench, ChatState state)
{
    Window window;
    window.frame(state);
    for (auto _ : bench) {
        window.frame(state);
        benchmark::DoNotOptimize(window.scene.size());
    }
}

// A frame of a long channel once its heights are known: what every frame after the first costs.
void BM_TenThousandMessagesSteady(benchmark::State& bench) { steady(bench, channel(10'000)); }
BENCHMARK(BM_TenThousandMessagesSteady)->Unit(benchmark::kMillisecond);

// Opening the channel: every message measured once (text shaping included).
void BM_TenThousandMessagesFirstFrame(benchmark::State& bench)
{
    ChatState state = channel(10'000);
    // A new Window each iteration starts with an empty cache, so every iteration measures all
    // 10,000 messages again.
    for (auto _ : bench) {
        Window window;
        window.frame(state);
        benchmark::DoNotOptimize(window.scene.size());
    }
}
BENCHMARK(BM_TenThousandMessagesFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LongMessageSteady(benchmark::State& bench)
{
    ChatState state = channel(20);
    std::string text;
    // The sentence is 44 bytes, so 1,490 repeats are needed and the text ends at 65,560 bytes.
    while (text.size() < 65536)
        text += "the quick brown fox jumps over the lazy dog ";
    state.snapshot.messages.back().text = text;
    steady(bench, std::move(state));
}
BENCHMARK(BM_LongMessageSteady)->Unit(benchmark::kMillisecond);

void BM_ThreeHundredReactionsSteady(benchmark::State& bench)
{
    ChatState state = channel(20);
    auto& reactions = state.snapshot.messages.back().reactions;
    // Message 19 is not a multiple of 7 and starts with no reactions, so it ends with exactly
    // these 300 distinct keys.
    for (int i = 0; i < 300; ++i)
        reactions.push_back({ "r" + std::to_string(i), { "u_lena" } });
    steady(bench, std::move(state));
}
BENCHMARK(BM_ThreeHundredReactionsSteady)->Unit(benchmark::kMillisecond);

} // namespace
