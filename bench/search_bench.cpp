// The search catalog under a busy channel's load: building it from 10,000 messages, and the
// queries a person types into the search field over it.
//
// Every message is indexed as its author's name, 20-200 characters of chat-like words (one in
// eight a rarer made-up word) and, every eighth, an attachment's file name. Targets: the build under 50 ms,
// each query under 2 ms.
#include <vrel_ui/search.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Ten thousand messages over 20 channels (i % 20 in the key), so each channel holds 500.
constexpr std::size_t message_count = 10'000;

constexpr std::array<std::string_view, 20> authors { "Alice Martin", "Bob Okafor", "Carol Nguyen",
    "José Álvarez", "Zoë Schäfer", "Dmitri Ivanov", "Emma Larsen", "Farah Haddad", "Grace Kim", "Hiro Tanaka",
    "Ines Moreau", "Jamal Wright", "Katja Novak", "Liam O'Brien", "Maya Patel", "Noah Fischer",
    "Olga Petrova", "Priya Raman", "Quinn Baker", "Rosa Delgado" };

constexpr auto words = std::to_array<std::string_view>({ "the", "a", "to", "and", "of", "in", "is", "it",
    "for", "that", "on", "we", "you", "this", "with", "be", "can", "have", "will", "are", "i", "not", "just",
    "so", "if", "at", "do", "but", "what", "from", "about", "there", "our", "they", "all", "an", "was", "by",
    "or", "as", "me", "my", "up", "out", "get", "one", "now", "how", "when", "some", "think", "should",
    "would", "could", "need", "know", "see", "look", "make", "take", "go", "going", "still", "also", "let",
    "please", "thanks", "sure", "yes", "no", "maybe", "today", "tomorrow", "yesterday", "monday", "friday",
    "week", "weekly", "meeting", "standup", "retro", "planning", "sprint", "review", "reviewed", "reviewing",
    "deploy", "deployed", "deployment", "release", "released", "build", "builds", "broken", "fixed", "fix",
    "bug", "bugs", "issue", "issues", "ticket", "branch", "merge", "merged", "commit", "test", "tests",
    "testing", "flaky", "green", "red", "pipeline", "server", "client", "database", "migration", "schema",
    "query", "index", "search", "cache", "latency", "memory", "crash", "crashes", "logs", "error", "warning",
    "config", "settings", "feature", "flag", "rollout", "rollback", "customer", "customers", "feedback",
    "design", "mockup", "prototype", "screenshot", "filmstrip", "video", "audio", "call", "calls", "voice",
    "channel", "channels", "thread", "threads", "message", "messages", "reply", "replies", "reaction",
    "mention", "workspace", "document", "draft", "final", "version", "update", "updated", "status", "report",
    "reports", "numbers", "budget", "quarter", "roadmap", "goals", "priority", "deadline", "launch", "lunch",
    "coffee", "offsite", "travel", "holiday", "vacation", "welcome", "team", "people", "hiring", "interview",
    "candidate", "onboarding", "docs", "wiki", "notes", "agenda", "minutes", "summary", "action", "items",
    "owner", "estimate", "blocked", "unblocked", "waiting", "done", "ready", "later", "soon", "asap", "quick",
    "question", "answer", "idea", "ideas", "proposal", "approved", "rejected", "sync", "async", "offline",
    "online", "laptop", "phone", "desktop", "linux", "keyboard", "font", "icon", "theme", "dark", "light",
    "color", "layout", "scroll", "click", "window", "dialog", "menu", "tooltip", "avatar", "profile",
    "presence", "café", "naïve", "résumé" });

// Syllables for the long tail of rarer words (names, jargon, identifiers) that a real channel
// has, which make the vocabulary tens of thousands of words rather than a few hundred.
constexpr auto syllables = std::to_array<std::string_view>(
    { "ka", "lo", "mi", "ber", "tan", "qui", "zor", "el", "ra", "vin", "dus", "pre", "sto", "gal", "nek",
        "ori", "fa", "shu", "tri", "mon", "ax", "ple", "cor", "den", "sil", "ump", "wa", "yel", "hob", "jin",
        "pra", "ves", "ul", "gor", "fin", "tek", "bro", "clu", "dra", "ish" });

constexpr std::array<std::string_view, 6> extensions { "png", "pdf", "mp4", "txt", "jpg", "csv" };

// A small deterministic generator, so every run indexes the same workspace.
class Random {
public:
    // A 64-bit linear congruential step. Only the top 31 bits of the state are returned, so next()
    // is always below 2^31.
    std::uint32_t next() noexcept
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(m_state >> 33);
    }
    // n must be nonzero, since it is the divisor. The result lies in [0, n).
    std::size_t below(std::size_t n) noexcept { return next() % n; }

private:
    // The fixed starting state makes every Random produce the same sequence, so every call to
    // messages() yields identical data.
    std::uint64_t m_state { 0x5eed };
};

// One generated message: its catalog key, the result row shown for a hit, and the text the catalog
// indexes.
struct Message {
    std::string key;
    vrel_ui::SearchResult result;
    std::string index_text;
};

// Calls to random happen in a fixed order. Changing their order or count changes every message
// after that point.
std::vector<Message> messages()
{
    Random random;
    std::vector<Message> all;
    all.reserve(message_count);
    for (std::size_t i = 0; i < message_count; ++i) {
        std::string const key = "chat://w/1/c/" + std::to_string(i % 20) + "/m/" + std::to_string(i);
        std::string_view const author = authors[random.below(authors.size())];
        std::string text;
        // below(181) yields 0 to 180, so the target length is 20 to 200 characters.
        std::size_t const length = 20 + random.below(181);
        // The loop stops once the text reaches the target, so the last word can overshoot it by up
        // to one word's length.
        while (text.size() < length) {
            if (!text.empty())
                text += ' ';
            // One word in eight is made of 2 to 4 random syllables, which grows the vocabulary far
            // beyond the fixed word list.
            if (random.below(8) == 0) {
                for (std::size_t n = 2 + random.below(3); n > 0; --n)
                    text += syllables[random.below(syllables.size())];
            } else {
                text += words[random.below(words.size())];
            }
        }
        // The author's name is indexed with the text, which is why a query such as "Zoë budget"
        // can match on both.
        std::string index_text = std::string(author) + ' ' + text;
        std::optional<std::string> kind;
        // Messages 0, 8, 16 and so on also index a file name such as "deploy_417.pdf", and their
        // result carries the kind "File".
        if (i % 8 == 0) {
            index_text += ' ';
            index_text.append(words[random.below(words.size())])
                .append("_")
                .append(std::to_string(random.below(1000)))
                .append(".")
                .append(extensions[random.below(extensions.size())]);
            kind = "File";
        }
        // Only the first 80 characters of the text go into the result. The full text is indexed
        // through index_text.
        vrel_ui::SearchResult result { "Messages", std::string(author), text.substr(0, 80), kind,
            key + "#open" };
        all.push_back(Message { key, std::move(result), std::move(index_text) });
    }
    return all;
}

// The vector is taken by value, so keys and results are moved out of the caller's copy. An lvalue
// argument, as in BM_EditMessage and the counter pass after the build loop, is copied first.
void fill(vrel_ui::SearchCatalog& catalog, std::vector<Message> messages)
{
    for (Message& message : messages)
        catalog.add(std::move(message.key), std::move(message.result), message.index_text);
}

// Only the add calls are timed. Copying the messages, constructing the empty catalog and
// destroying the full one all happen while timing is paused.
void BM_BuildCatalog(benchmark::State& state)
{
    std::vector<Message> const all = messages();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Message> copy = all;
        vrel_ui::SearchCatalog catalog("messages");
        state.ResumeTiming();
        fill(catalog, std::move(copy));
        // Consuming stats() keeps the build from being discarded as unused.
        benchmark::DoNotOptimize(catalog.stats());
        state.PauseTiming();
        // Freeing the catalog is not part of the build.
        {
            // Moving the catalog into this scoped local destroys its contents here, while timing
            // is still paused.
            vrel_ui::SearchCatalog const drop = std::move(catalog);
        }
        state.ResumeTiming();
    }
    // A separate untimed build supplies the size counters, so reading stats does not affect the
    // timed loop.
    vrel_ui::SearchCatalog catalog("messages");
    fill(catalog, all);
    vrel_ui::SearchStats const stats = catalog.stats();
    state.counters["entries"] = double(stats.entries);
    state.counters["tokens"] = double(stats.tokens);
    state.counters["grams"] = double(stats.grams);
    state.counters["postings"] = double(stats.postings);
    state.counters["gram_postings"] = double(stats.gram_postings);
    // Items processed counts messages added, so the report shows messages per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_BuildCatalog)->Unit(benchmark::kMillisecond);

// The static local is built once, on the first query benchmark's call, and reused by every later
// one, so no query run pays for the build.
vrel_ui::SearchCatalog const& shared_catalog()
{
    static vrel_ui::SearchCatalog const catalog = [] {
        vrel_ui::SearchCatalog built("messages");
        fill(built, messages());
        return built;
    }();
    return catalog;
}

// The first page of 50 hits, as the search field asks for it.
void query(benchmark::State& state, std::string_view text)
{
    // Fetching the catalog before the loop keeps its one-time build out of the first measured
    // iteration.
    vrel_ui::SearchCatalog const& catalog = shared_catalog();
    std::size_t hits = 0;
    for (auto _ : state) {
        vrel_ui::SearchPage page = catalog.query_page(text, std::nullopt, 50, vrel_ui::max_search_hits);
        // Only the last iteration's hit count is kept; every iteration runs the same query on the
        // same catalog.
        hits = page.hits.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["hits"] = double(hits);
}
BENCHMARK_CAPTURE(query, one_word, std::string_view("deploy"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(query, common_word, std::string_view("the"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(query, two_words, std::string_view("deploy friday"))->Unit(benchmark::kMicrosecond);
// "Zoë" exercises a name containing a non-ASCII letter, and only "Zoë Schäfer" contains it.
BENCHMARK_CAPTURE(query, author_and_word, std::string_view("Zoë budget"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(query, misspelt, std::string_view("mesage"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(query, misspelt_long, std::string_view("fiilmstrip"))->Unit(benchmark::kMicrosecond);
// "ploym" occurs only inside words such as "deployed" and "deployment", never as a whole word.
BENCHMARK_CAPTURE(query, fragment, std::string_view("ploym"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(query, prefix, std::string_view("dep"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(query, one_letter, std::string_view("s"))->Unit(benchmark::kMicrosecond);
// No word, syllable, author or extension contains "zy", so the generated text never holds this
// string.
BENCHMARK_CAPTURE(query, no_hits, std::string_view("zyzzyva"))->Unit(benchmark::kMicrosecond);

// An edited message: its words replaced in a full catalog.
void BM_EditMessage(benchmark::State& state)
{
    // The catalog is filled once, outside the loop, so each iteration measures a single add into a
    // catalog of 10,000 entries.
    vrel_ui::SearchCatalog catalog("messages");
    std::vector<Message> const all = messages();
    fill(catalog, all);
    std::size_t i = 0;
    for (auto _ : state) {
        // Because 7919 and 10,000 share no factor, this stride visits all 10,000 messages, in
        // scattered order, before any repeats.
        Message const& message = all[(i * 7919) % all.size()];
        // On odd iterations a word is appended, so the text passed to add differs from what was
        // indexed for that key before.
        std::string const text = message.index_text + (i % 2 ? " (edited)" : "");
        // Each add reuses a key that is already in the catalog.
        catalog.add(message.key, message.result, text);
        ++i;
    }
}
BENCHMARK(BM_EditMessage)->Unit(benchmark::kMicrosecond);

} // namespace
