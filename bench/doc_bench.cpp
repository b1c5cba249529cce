// The workspace document under a realistic load: 50 channels, one of them 10,000 messages long.
//
// Refresh is what every frame reads (rows, unread counts, rosters and the selected channel's
// messages) from a document loaded from its file, as the app has it after a restart, through the
// snapshot reader the app keeps: when nothing changed, after a send, after a reaction, and afresh.
// SendPersisted applies one SendMessage to a document kept in a workspace file: one change,
// appended and flushed with fdatasync before it returns. SendInMemory is the same without the
// file, to tell the document's share from the disk's.
#include <actions/chat_action.h>
#include <actions/registry.h>
#include <doc/apply.h>
#include <doc/ids.h>
#include <doc/queries.h>
#include <doc/seed.h>
#include <doc/snapshot.h>
#include <search.h>
#include <vrel_ui/persist.h>

#include "chat_content.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include <unistd.h>

namespace {

using chat::ChatAction;
using chat::Document;

constexpr int busy_messages = 10000;
constexpr int channel_count = 50;
constexpr char const* busy = "c_busy";

// Two workspaces, 50 channels (4 voice) in 6 categories, 20 people; c_busy has 10,000 messages
// (every tenth a reply, every fifth with reactions, every twentieth with a mention, every
// fiftieth with a file), the others 20 each.
Document build_workspace()
{
    Document doc(automerge::CommitMode::Auto);
    std::mt19937 rng(7);
    for (int p = 0; p < 20; ++p) {
        chat::write_person(doc,
            chat::Person { "u_" + std::to_string(p), "Person " + std::to_string(p),
                "P" + std::to_string(p % 10), p, chat::PersonStatus::Online, false });
    }
    chat::write_workspace(doc, chat::Workspace { "ws_a", "Alpha", "AL", 0, 0 });
    chat::write_workspace(doc, chat::Workspace { "ws_b", "Beta", "BE", 1, 1 });
    for (int c = 0; c < 6; ++c) {
        chat::apply_action(doc,
            chat::CreateCategory {
                c < 3 ? "ws_a" : "ws_b", "cat_" + std::to_string(c), "Category " + std::to_string(c) });
    }
    std::vector<std::string> text_channels { busy };
    chat::apply_action(doc, chat::CreateChannel { "ws_a", "cat_0", busy, "busy", chat::ChannelKind::Text });
    for (int c = 1; c < channel_count; ++c) {
        std::string const id = "c_" + std::to_string(c);
        bool const voice = c % 12 == 0;
        chat::apply_action(doc,
            chat::CreateChannel { c < 25 ? "ws_a" : "ws_b", "cat_" + std::to_string(c % 6), id,
                "channel-" + std::to_string(c), voice ? chat::ChannelKind::Voice : chat::ChannelKind::Text });
        if (voice) {
            for (int p = 0; p < 3; ++p)
                chat::apply_action(doc, chat::JoinCall { id, "u_" + std::to_string(p) });
        } else {
            text_channels.push_back(id);
        }
    }
    std::vector<std::string> roots;
    auto const send = [&](std::string const& channel, int i) {
        chat::SendMessage message { .channel = channel,
            .id = chat::new_id("m_"),
            .author = "u_" + std::to_string(rng() % 20),
            .ts = 1782471840 + i,
            .text = bench::message_text(rng) };
        if (i % 10 == 9 && !roots.empty())
            message.parent = roots.back();
        if (i % 20 == 3)
            message.mentions.push_back(chat::Mention { "u_2", 0, 7, false });
        if (i % 50 == 7)
            message.attachment = chat::FileAttachment { "notes.md", std::string(64, 'a'), 1024 };
        chat::apply_action(doc, message);
        if (!message.parent)
            roots.push_back(message.id);
        if (i % 5 == 0) {
            for (int r = 0; r < 3; ++r)
                chat::apply_action(
                    doc, chat::AddReaction { channel, message.id, r ? "🔥" : "👍", "u_" + std::to_string(r) });
        }
    };
    // One transaction per thousand messages keeps building quick; the loaded file is what counts.
    doc.begin_transaction();
    for (int i = 0; i < busy_messages; ++i) {
        send(busy, i);
        if (i % 1000 == 999) {
            doc.commit();
            doc.begin_transaction();
        }
    }
    for (std::size_t c = 1; c < text_channels.size(); ++c) {
        for (int i = 0; i < 20; ++i)
            send(text_channels[c], i);
    }
    doc.commit();
    chat::apply_action(doc, chat::MarkRead { busy, "u_0", 9000 });
    return doc;
}

std::vector<std::uint8_t> const& saved_workspace()
{
    static std::vector<std::uint8_t> const bytes = [] {
        Document doc = build_workspace();
        return doc.save();
    }();
    return bytes;
}

Document load_workspace() { return Document::load(saved_workspace()).value(); }

// A frame in which nothing changed: the reader finds every stamp as it was.
void BM_Refresh(benchmark::State& state)
{
    Document const doc = load_workspace();
    chat::SnapshotReader reader;
    std::size_t messages = reader.read(doc, busy, "u_0").messages.size();
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.read(doc, busy, "u_0"));
    state.counters["messages"] = static_cast<double>(messages);
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMicrosecond);

// The frame after a change to the busy channel: a message sent (not timed), then the refresh.
// The reader walks the channel's list and reads only the new message.
void BM_RefreshAfterSend(benchmark::State& state)
{
    Document doc = load_workspace();
    chat::SnapshotReader reader;
    (void)reader.read(doc, busy, "u_0");
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        chat::apply_action(doc,
            chat::SendMessage { .channel = busy,
                .id = chat::new_id("m_"),
                .author = "u_1",
                .ts = 1782600000 + i++,
                .text = "one more" });
        state.ResumeTiming();
        benchmark::DoNotOptimize(reader.read(doc, busy, "u_0"));
    }
}
BENCHMARK(BM_RefreshAfterSend)->Unit(benchmark::kMicrosecond);

// The frame after a reaction on a message in the middle of the busy channel.
void BM_RefreshAfterReaction(benchmark::State& state)
{
    Document doc = load_workspace();
    chat::SnapshotReader reader;
    std::string const target = reader.read(doc, busy, "u_0").messages.at(busy_messages / 2).id;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        chat::apply_action(doc, chat::AddReaction { busy, target, "🎯", "u_" + std::to_string(i++) });
        state.ResumeTiming();
        benchmark::DoNotOptimize(reader.read(doc, busy, "u_0"));
    }
}
BENCHMARK(BM_RefreshAfterReaction)->Unit(benchmark::kMicrosecond);

// Everything read afresh, as after switching channels.
void BM_RefreshFresh(benchmark::State& state)
{
    Document const doc = load_workspace();
    for (auto _ : state)
        benchmark::DoNotOptimize(chat::read_snapshot(doc, busy, "u_0"));
}
BENCHMARK(BM_RefreshFresh)->Unit(benchmark::kMillisecond);

// The id check every send makes, with every list unchanged since the last check.
void BM_MessageIdUsed(benchmark::State& state)
{
    Document const doc = load_workspace();
    for (auto _ : state)
        benchmark::DoNotOptimize(chat::message_id_used(doc, "m_not_there"));
}
BENCHMARK(BM_MessageIdUsed)->Unit(benchmark::kMicrosecond);

chat::SendMessage next_send(int i)
{
    return chat::SendMessage { .channel = busy,
        .id = chat::new_id("m_"),
        .author = "u_0",
        .ts = 1782500000 + i,
        .text = "A message sent from the benchmark, number " + std::to_string(i) + "." };
}

void BM_SendPersisted(benchmark::State& state)
{
    // TMPDIR chooses the disk; the default /tmp is what a user's data directory usually shares.
    char const* tmp = std::getenv("TMPDIR");
    std::filesystem::path const dir
        = std::filesystem::path(tmp ? tmp : "/tmp") / ("vrel-doc-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::path const file = dir / "workspace.automerge";
    {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fwrite(saved_workspace().data(), 1, saved_workspace().size(), out);
        std::fclose(out);
    }
    {
        vrel_ui::PersistOptions options;
        // No rewrite of the whole file in the middle of the timing.
        options.compact_after_bytes = std::size_t { 1 } << 30;
        auto persisted = vrel_ui::persist::open_file(options, file).value();
        Document& doc = persisted->document();
        int i = 0;
        for (auto _ : state)
            chat::apply_action(doc, ChatAction { next_send(i++) });
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SendPersisted)->Unit(benchmark::kMicrosecond);

void BM_SendInMemory(benchmark::State& state)
{
    Document doc = load_workspace();
    int i = 0;
    for (auto _ : state)
        chat::apply_action(doc, ChatAction { next_send(i++) });
}
BENCHMARK(BM_SendInMemory)->Unit(benchmark::kMicrosecond);

// The command surface's tree of the demonstration document: every workspace with its channels,
// categories and call resources, and the people, each with its actions encoded.
void BM_ResourceTree(benchmark::State& state)
{
    Document doc;
    chat::seed_demo(doc);
    chat::RegistryContext context;
    context.local_user = "u_me";
    context.selected_workspace = "ws_acme";
    context.now = [] { return std::int64_t { 1782480000 }; };
    std::size_t resources = 0;
    for (auto _ : state) {
        auto tree = chat::resource_tree(doc, context);
        resources = tree.size();
        benchmark::DoNotOptimize(tree);
    }
    state.counters["top_level"] = static_cast<double>(resources);
}
BENCHMARK(BM_ResourceTree)->Unit(benchmark::kMicrosecond);

// The search catalog built from what the window holds: the rows and the busy channel's 10,000
// messages.
chat::SearchSource busy_source()
{
    Document const doc = load_workspace();
    chat::Snapshot snapshot = chat::read_snapshot(doc, busy, "u_0");
    return chat::SearchSource { std::move(snapshot.workspaces), std::move(snapshot.channels),
        std::move(snapshot.categories), std::move(snapshot.messages), std::move(snapshot.people) };
}

void BM_SearchBuild(benchmark::State& state)
{
    chat::SearchSource const source = busy_source();
    for (auto _ : state)
        benchmark::DoNotOptimize(chat::ChatSearchProvider(source));
    state.counters["entries"] = static_cast<double>(chat::ChatSearchProvider(source).stats().entries);
}
BENCHMARK(BM_SearchBuild)->Unit(benchmark::kMillisecond);

void BM_SearchQuery(benchmark::State& state, std::string query)
{
    chat::ChatSearchProvider const provider(busy_source());
    std::size_t hits = 0;
    for (auto _ : state) {
        auto page = provider.query(query, 50);
        hits = page.hits.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK_CAPTURE(BM_SearchQuery, word, std::string("motion"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchQuery, two_words, std::string("design token"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchQuery, prefix, std::string("rev"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchQuery, misspelt, std::string("desgin"))->Unit(benchmark::kMicrosecond);

} // namespace
