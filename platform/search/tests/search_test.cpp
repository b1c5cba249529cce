/*
 * Tests text normalisation, word and trigram extraction, and how SearchCatalog indexes, ranks,
 * pages and counts entries, checked against the public vrel_ui search API. Small helpers build
 * results whose action address names their key, and run queries that return all capped hits on one
 * page. Most tests are table driven and use SCOPED_TRACE or streamed messages so a failing row can
 * be identified. The later tests cover cursors, which stay valid only while the catalog, the
 * normalised query and the catalog itself stay the same. They also cover a SearchProvider adapter
 * over one catalog.
 */
#include <vrel_ui/search.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace vrel_ui;
using namespace std::string_view_literals;

namespace {

// The action address is the key plus "#open", so resource_address() (the text before the last '#')
// equals the key. The catalog refuses a result whose resource differs from its key, so every
// helper add depends on this. A title other than the default lets a test see that a result was
// replaced.
SearchResult result_for(std::string const& key, std::string title = "title")
{
    return SearchResult { "Messages", std::move(title), std::nullopt, std::nullopt, key + "#open" };
}

// Adds `text` under `key`, with a result whose address names the key.
void add(SearchCatalog& catalog, std::string const& key, std::string_view text)
{
    // A fatal assertion in a void helper returns from the helper only, not from the calling test.
    // The streamed key names the add that was refused.
    ASSERT_TRUE(catalog.add(key, result_for(key), text)) << key;
}

// Keeps page order, so comparing vectors checks the ranking as well as membership.
std::vector<std::string> keys_of(SearchPage const& page)
{
    std::vector<std::string> keys;
    for (SearchHit const& hit : page.hits)
        keys.push_back(hit.key);
    return keys;
}

// Uses no cursor and max_search_hits as both page size and limit, so the whole capped result
// arrives in one page.
std::vector<std::string> find(SearchCatalog const& catalog, std::string_view query)
{
    return keys_of(catalog.query_page(query, std::nullopt, max_search_hits, max_search_hits));
}

using Keys = std::vector<std::string>;

// Case, composed and decomposed accents, sharp s, Greek final sigma, full width forms, ligatures
// and Roman numerals all fold to plain lower case. Runs of punctuation and white space become
// single spaces with none at either end. Empty, blank or all-punctuation text gives "".
TEST(NormalizeSearchText, FoldsCaseAccentsAndPunctuation)
{
    struct Case {
        std::string_view text;
        std::string_view want;
    };
    Case const cases[] = {
        { "Hello World", "hello world" },
        { "Café Ünïcode", "cafe unicode" },
        { "  naïve—résumé!  ", "naive resume" },
        { "e\u0301te\u0301", "ete" }, // decomposed accents on ASCII letters
        { "Straße", "strasse" },
        { "STRASSE", "strasse" },
        { "\u1E9E", "ss" }, // capital sharp s
        { "ΣΊΣΥΦΟΣ", "σισυφοσ" },
        { "Ёжик", "ежик" },
        { "ＡＢＣ１２３", "abc123" }, // full width
        { "ﬁle", "file" }, // ligature
        { "Ⅻ", "xii" },
        { "re: [deploy] -- v2.0_final!!!", "re deploy v2 0 final" },
        { "a\tb\n\nc  d", "a b c d" },
        { "", "" },
        { "   ", "" },
        { "?!…", "" },
    };
    for (Case const& c : cases) {
        // Prints the input with any failure, since the rows share one EXPECT.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalize_search_text(c.text), c.want);
    }
}

// Letters of other scripts and emoji survive. Skin tone modifiers, presentation selectors and
// Hebrew points are dropped. Half width kana become full width, with the voiced mark joined to its
// letter.
TEST(NormalizeSearchText, KeepsEmojiAndOtherScripts)
{
    struct Case {
        std::string_view text;
        std::string_view want;
    };
    Case const cases[] = {
        { "Ship it 🚀🚀", "ship it 🚀🚀" },
        { "👍🏽 great", "👍 great" }, // the skin tone modifier is not part of the word
        { "❤️ it", "❤ it" }, // nor the emoji presentation selector
        { "会议 東京タワー", "会议 東京タワー" },
        { "ありがとう", "ありがとう" }, // kana keep their voicing marks
        { "ｶﾞｲﾄﾞ", "ガイド" }, // half width kana become full width
        { "한국어 검색", "한국어 검색" }, // Hangul syllables stay composed
        { "हिन्दी", "हिन्दी" },
        { "שָׁלוֹם", "שלום" }, // vowel points go
        { "Café 東京, Ok!", "cafe 東京 ok" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalize_search_text(c.text), c.want);
    }
}

// Each invalid byte or sequence acts like a separator. That covers a stray byte, a truncated
// sequence, NUL, an encoded surrogate, an overlong form and a value above U+10FFFF. Neighbouring
// text splits into separate words, and input made only of bad bytes gives "".
TEST(NormalizeSearchText, BadBytesSeparateWords)
{
    struct Case {
        std::string_view text;
        std::string_view want;
    };
    // The literals are split after each \x escape because an escape takes every following hex
    // digit, and "\xffcd" would be one escape. The NUL case needs the sv suffix, or the view would
    // stop at the NUL.
    Case const cases[] = {
        { "ab\xff"
          "cd",
            "ab cd" },
        { "\xc3", "" }, { "caf\xc3\xa9\xe2\x82", "cafe" }, { "\xe2\x82 x", "x" }, { "a\0b"sv, "a b" },
        { "\xed\xa0\x80z", "z" }, // an encoded surrogate
        { "\xc0\xaf"
          "z",
            "z" }, // an overlong '/'
        { "\xf4\x90\x80\x80", "" }, // beyond U+10FFFF
    };
    for (Case const& c : cases) {
        // PrintToString escapes unprintable bytes, so the trace shows which bad bytes were fed in.
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(normalize_search_text(c.text), c.want);
    }
}

// A second pass must change nothing. The last two inputs are cases where one pass could leave text
// that folds again: a lunate sigma that decomposes to a final sigma, and a combining mark with no
// base letter.
TEST(NormalizeSearchText, IsIdempotent)
{
    for (std::string_view const text :
        { "Café Ünïcode", "Straße", "ｶﾞｲﾄﾞ", "한국어", "हिन्दी", "ΣΊΣΥΦΟΣ", "👍🏽 ❤️", "Ⅻ ﬁle",
            // The lunate sigma symbol decomposes to a final sigma, which folds once more.
            "Avisϲlg",
            // A mark after an Armenian hyphen sits on nothing.
            "\u058a\u05ac" }) {
        std::string const once = normalize_search_text(text);
        EXPECT_EQ(normalize_search_text(once), once) << text;
    }
}

// Distinct words in order of first appearance: "b a b c a" gives b, a, c.
TEST(IndexTokens, GivesEachWordOnceInOrder)
{
    struct Case {
        std::string_view normalized;
        std::vector<std::string> want;
    };
    Case const cases[] = {
        { "", {} },
        { "one", { "one" } },
        { "b a b c a", { "b", "a", "c" } },
        { "ship it 🚀", { "ship", "it", "🚀" } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.normalized);
        EXPECT_EQ(index_tokens(c.normalized), c.want);
    }
}

// Each word is padded with one leading space and cut into three-code-point windows. The results
// are distinct across the whole text, in first-seen order. A one-code-point word gives no gram and
// a two-code-point word gives one. For "cats cat", "cats" yields " ca", "cat", "ats"; the grams of
// "cat" are already present. "afé" shows that é counts as a single code point.
TEST(IndexGrams, AreCodePointTrigramsWithTheWordStartPadded)
{
    struct Case {
        std::string_view normalized;
        std::vector<std::string> want;
    };
    Case const cases[] = {
        { "", {} },
        { "a", {} },
        { "ok", { " ok" } },
        { "cat", { " ca", "cat" } },
        { "cats cat", { " ca", "cat", "ats" } },
        { "aaaa", { " aa", "aaa" } },
        { "日本語", { " 日本", "日本語" } },
        { "café", { " ca", "caf", "afé" } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.normalized);
        EXPECT_EQ(index_grams(c.normalized), c.want);
    }
}

// Everything before the last '#': "a#b#c" gives "a#b". With no '#' the address is empty.
TEST(SearchResult, ResourceAddressIsBeforeTheLastHash)
{
    struct Case {
        std::string_view action_address;
        std::string_view want;
    };
    Case const cases[] = {
        { "chat://w/1/c/2#open", "chat://w/1/c/2" },
        { "a#b#c", "a#b" },
        { "#open", "" },
        { "no-action", "" },
    };
    for (Case const& c : cases) {
        SearchResult result;
        result.action_address = c.action_address;
        EXPECT_EQ(result.resource_address(), c.want) << c.action_address;
    }
}

TEST(SearchCatalog, RanksExactThenPrefixThenGram)
{
    // "message" is a whole word of "exact" and the start of "messages" in "prefix". "mesage" only
    // shares trigrams with it, and "other" shares nothing, so it is left out.
    SearchCatalog catalog("messages");
    // Added weakest first, so the order comes from the ranking, not from insertion.
    add(catalog, "typo", "a mesage with a typo");
    add(catalog, "prefix", "messages pending");
    add(catalog, "exact", "the message board");
    add(catalog, "other", "nothing to see");

    SearchPage const page = catalog.query_page("Message", std::nullopt, 10, 10);
    EXPECT_EQ(keys_of(page), (Keys { "exact", "prefix", "typo" }));
    ASSERT_EQ(page.hits.size(), 3u);
    EXPECT_EQ(page.hits[0].match, SearchMatch::Exact);
    EXPECT_EQ(page.hits[1].match, SearchMatch::Prefix);
    EXPECT_EQ(page.hits[2].match, SearchMatch::Gram);
    EXPECT_EQ(page.hits[0].result, result_for("exact"));
    // All three hits fit in the page of ten, so no cursor is offered.
    EXPECT_FALSE(page.next);
}

TEST(SearchCatalog, RanksByTheWeakestWordThenByExactWords)
{
    // Hits are ordered by their weakest word match, then by how many words match exactly. "both"
    // is exact and exact. "one-prefix" has a prefix as its weakest match plus one exact word.
    // "two-prefix" has a prefix and no exact word. "gram" has a gram as its weakest match.
    SearchCatalog catalog("messages");
    add(catalog, "one-prefix", "deployment friday"); // prefix + exact
    add(catalog, "two-prefix", "deployment fridays"); // prefix + prefix
    add(catalog, "gram", "deploy fryday"); // exact + gram
    add(catalog, "both", "deploy on friday"); // exact + exact
    EXPECT_EQ(find(catalog, "deploy friday"), (Keys { "both", "one-prefix", "two-prefix", "gram" }));
}

TEST(SearchCatalog, TiesKeepTheOrderKeysWereFirstAdded)
{
    // The tied hits come back in the order their keys were first added. "e" was added last, so it
    // ranks last even where it matches exactly. It drops out of "standup notes" because it lacks
    // "notes".
    SearchCatalog catalog("messages");
    for (std::string const key : { "c", "a", "d", "b" })
        add(catalog, key, "standup notes " + key);
    EXPECT_EQ(find(catalog, "standup"), (Keys { "c", "a", "d", "b" }));
    EXPECT_EQ(find(catalog, "notes"), (Keys { "c", "a", "d", "b" }));
    add(catalog, "e", "standup");
    EXPECT_EQ(find(catalog, "standup"), (Keys { "c", "a", "d", "b", "e" }));
    EXPECT_EQ(find(catalog, "stand"), (Keys { "c", "a", "d", "b", "e" }));
    EXPECT_EQ(find(catalog, "standup notes"), (Keys { "c", "a", "d", "b" }));
}

TEST(SearchCatalog, EveryQueryWordMustMatch)
{
    // Every distinct query word must match the same key. Repeating a query word changes nothing,
    // and "fri lun" matches key 3 through a prefix of each of its words.
    SearchCatalog catalog("messages");
    add(catalog, "1", "deploy on friday");
    add(catalog, "2", "deploy on monday");
    add(catalog, "3", "friday lunch");
    struct Case {
        std::string_view query;
        Keys want;
    };
    Case const cases[] = {
        { "deploy", { "1", "2" } },
        { "friday deploy", { "1" } },
        { "DEPLOY, friday!", { "1" } },
        { "deploy lunch", {} },
        { "deploy deploy", { "1", "2" } },
        { "fri lun", { "3" } },
    };
    for (Case const& c : cases)
        EXPECT_EQ(find(catalog, c.query), c.want) << c.query;
}

TEST(SearchCatalog, FindsMisspellingsAndFragments)
{
    // One letter missing, doubled, wrong or swapped, a misspelt beginning, and the end of a word
    // are all found through shared trigrams. The last four rows show near misses that must not
    // match, except "receiver", which the test expects to find "receive".
    SearchCatalog catalog("messages");
    add(catalog, "message", "Alice: see the message above");
    add(catalog, "filmstrip", "Bob: filmstrip_0042.png");
    add(catalog, "receive", "did you receive it");
    add(catalog, "workspace", "Carol: new Workspace settings");
    add(catalog, "cafe", "lunch at the Café");
    struct Case {
        std::string_view query;
        Keys want;
    };
    Case const cases[] = {
        { "mesage", { "message" } }, // a letter missing
        { "messsage", { "message" } }, // a letter doubled
        { "massage", { "message" } }, // a letter wrong
        { "fiilmstrip", { "filmstrip" } },
        { "filmstirp", { "filmstrip" } }, // neighbours swapped
        { "flimstrip", { "filmstrip" } },
        { "recieve", { "receive" } },
        { "strip", { "filmstrip" } }, // the end of a word
        { "space", { "workspace" } },
        { "worksp", { "workspace" } },
        { "wrokspa", { "workspace" } }, // a misspelt beginning
        { "cafe", { "cafe" } },
        { "CAFÉ", { "cafe" } },
        { "alice mesage", { "message" } },
        // Near misses that are other words.
        { "mesa", {} },
        { "sage", {} },
        { "receiver", { "receive" } },
        { "reserve", {} },
    };
    for (Case const& c : cases)
        EXPECT_EQ(find(catalog, c.query), c.want) << c.query;
}

TEST(SearchCatalog, ShortQueryWordsMatchWordsOrTheirBeginnings)
{
    // Query words of one or two letters match only whole words or word beginnings. So "ba" finds
    // nothing, and "xabx" is not found by "ab" even though it contains it.
    SearchCatalog catalog("people");
    add(catalog, "ab", "ab");
    add(catalog, "abc", "abc");
    add(catalog, "xabx", "xabx");
    add(catalog, "q", "q");
    EXPECT_EQ(find(catalog, "ab"), (Keys { "ab", "abc" }));
    EXPECT_EQ(find(catalog, "a"), (Keys { "ab", "abc" }));
    EXPECT_EQ(find(catalog, "ba"), Keys {});
    EXPECT_EQ(find(catalog, "q"), Keys { "q" });
}

TEST(SearchCatalog, FindsEmojiAndCjkWords)
{
    SearchCatalog catalog("messages");
    add(catalog, "rocket", "ship it 🚀");
    add(catalog, "tokyo", "東京タワー で 会议");
    add(catalog, "korean", "한국어 검색");
    EXPECT_EQ(find(catalog, "🚀"), Keys { "rocket" });
    EXPECT_EQ(find(catalog, "東京"), Keys { "tokyo" });
    EXPECT_EQ(find(catalog, "会议"), Keys { "tokyo" });
    EXPECT_EQ(find(catalog, "검색"), Keys { "korean" });
}

TEST(SearchCatalog, BlankQueriesFindNothing)
{
    // Empty, blank, punctuation-only and invalid-byte queries all normalise to no words, and give
    // an empty page with no cursor.
    SearchCatalog catalog("messages");
    add(catalog, "1", "anything at all");
    for (std::string_view const query : { ""sv, "   "sv, "?!"sv, "\xff\xfe"sv }) {
        SearchPage const page = catalog.query_page(query, std::nullopt, 10, 10);
        EXPECT_TRUE(page.hits.empty()) << query;
        EXPECT_FALSE(page.next);
    }
}

TEST(SearchCatalog, RefusesAResultForAnotherResource)
{
    SearchCatalog catalog("messages");
    add(catalog, "chat://m/1", "kept");
    SearchStats const before = catalog.stats();

    struct Case {
        std::string key;
        std::string action_address;
    };
    // The rows cover: a resource other than the key; no '#', so the resource is ""; two '#', so
    // the resource keeps "#open"; and an already added key, whose entry the bad result must not
    // replace.
    Case const cases[] = {
        { "chat://m/2", "chat://m/3#open" }, { "chat://m/2", "chat://m/2" }, // no action
        { "chat://m/2", "chat://m/2#open#x" }, // the resource is "chat://m/2#open"
        { "chat://m/1", "chat://m/2#open" }, // nor may it replace a key's result
    };
    for (Case const& c : cases) {
        SearchResult result = result_for(c.key);
        result.action_address = c.action_address;
        EXPECT_FALSE(catalog.add(c.key, result, "refused words")) << c.action_address;
    }
    // A refused add leaves the counts untouched and indexes none of its words.
    EXPECT_EQ(catalog.stats(), before);
    EXPECT_EQ(find(catalog, "refused"), Keys {});
    EXPECT_EQ(find(catalog, "kept"), Keys { "chat://m/1" });
    EXPECT_TRUE(catalog.add("chat://m/2", result_for("chat://m/2"), "accepted"));
}

TEST(SearchCatalog, CountsWhatItIndexes)
{
    SearchCatalog catalog("messages");
    EXPECT_EQ(catalog.stats(), SearchStats {});
    // "cat dog cat" holds two distinct words with two grams each, so the repeat of "cat" counts
    // once.
    add(catalog, "1", "cat dog cat");
    // cat: " ca" "cat"; dog: " do" "dog".
    EXPECT_EQ(catalog.stats(), (SearchStats { 1, 2, 4, 2, 4 }));
    add(catalog, "2", "cat");
    EXPECT_EQ(catalog.stats(), (SearchStats { 2, 2, 4, 3, 4 }));
    catalog.remove_postings("1");
    // Removing a key drops only what no other key still holds. "cat" and its grams stay for key
    // "2".
    EXPECT_EQ(catalog.stats(), (SearchStats { 1, 1, 2, 1, 2 }));
    catalog.remove_postings("2");
    EXPECT_EQ(catalog.stats(), SearchStats {});
}

TEST(SearchCatalog, AddingTheSameAgainChangesNothing)
{
    // Re-adding text that normalises the same, with the same result, is not a change. The counts
    // stay the same, and the cursor from before the re-add still gives the second page.
    SearchCatalog catalog("messages");
    add(catalog, "a", "weekly report");
    add(catalog, "b", "weekly report");
    SearchStats const before = catalog.stats();
    SearchPage const first = catalog.query_page("weekly", std::nullopt, 1, 10);
    ASSERT_TRUE(first.next);

    // The same text, or text that normalises the same, and the same result.
    EXPECT_TRUE(catalog.add("a", result_for("a"), "weekly report"));
    EXPECT_TRUE(catalog.add("a", result_for("a"), "Weekly   REPORT!"));
    EXPECT_EQ(catalog.stats(), before);
    EXPECT_TRUE(catalog.cursor_is_current(*first.next));
    EXPECT_EQ(find(catalog, "weekly"), (Keys { "a", "b" }));
    EXPECT_EQ(keys_of(catalog.query_page("weekly", first.next, 1, 10)), Keys { "b" });
}

TEST(SearchCatalog, AddingChangedTextReplacesTheWords)
{
    // Re-adding a key with new text removes its old words. Key "a" keeps its first-added place, so
    // it still ranks ahead of "b" on ties. Three distinct words remain across the two keys.
    SearchCatalog catalog("messages");
    add(catalog, "a", "draft agenda");
    add(catalog, "b", "final agenda");
    add(catalog, "a", "final minutes");
    EXPECT_EQ(find(catalog, "draft"), Keys {});
    EXPECT_EQ(find(catalog, "agenda"), Keys { "b" });
    EXPECT_EQ(find(catalog, "minutes"), Keys { "a" });
    // The replaced entry keeps its place among ties.
    EXPECT_EQ(find(catalog, "final"), (Keys { "a", "b" }));
    EXPECT_EQ(catalog.stats().entries, 2u);
    EXPECT_EQ(catalog.stats().tokens, 3u); // final, agenda, minutes

    // A new result under the same text replaces the result.
    EXPECT_TRUE(catalog.add("a", result_for("a", "renamed"), "final minutes"));
    SearchPage const page = catalog.query_page("minutes", std::nullopt, 10, 10);
    ASSERT_EQ(page.hits.size(), 1u);
    EXPECT_EQ(page.hits[0].result.title, "renamed");
}

TEST(SearchCatalog, RemovedPostingsMatchNothingUntilAddedAgain)
{
    // Removing a key twice, or removing an unknown key, is harmless. The removed words no longer
    // match, even by trigram ("nots"). Adding the key again restores its original place ahead of
    // "b".
    SearchCatalog catalog("messages");
    add(catalog, "a", "release notes");
    add(catalog, "b", "release plan");
    catalog.remove_postings("a");
    catalog.remove_postings("a");
    catalog.remove_postings("unknown");
    EXPECT_EQ(find(catalog, "release"), Keys { "b" });
    EXPECT_EQ(find(catalog, "notes"), Keys {});
    EXPECT_EQ(find(catalog, "nots"), Keys {});
    EXPECT_EQ(catalog.stats().entries, 1u);
    // Added again with the same text, it is indexed again, in its first place.
    add(catalog, "a", "release notes");
    EXPECT_EQ(find(catalog, "release"), (Keys { "a", "b" }));
}

// Random adds, rewrites and removals against a plain model of what each key holds: every word
// finds exactly the keys holding it or a longer word it begins, and the counts agree.
TEST(SearchCatalog, StaysConsistentThroughManyChanges)
{
    // A fixed seed and a linear congruential step make every run replay the same changes. below(n)
    // takes high bits of the state, reduced modulo n.
    std::uint64_t state = 7;
    auto const below = [&](std::size_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>(state >> 33) % n;
    };
    std::vector<std::string> vocabulary;
    // 400 words of 2 to 6 letters drawn from a to f, so many words begin other words and prefix
    // matches are common.
    for (int i = 0; i < 400; ++i) {
        std::string word;
        for (std::size_t n = 2 + below(5); n > 0; --n)
            word += char('a' + below(6));
        vocabulary.push_back(word);
    }

    SearchCatalog catalog("model");
    std::map<std::string, std::set<std::string>> model; // key → its words, while indexed
    for (int step = 0; step < 3000; ++step) {
        // Only 150 keys across 3000 steps, so keys are rewritten often. One step in four removes a
        // key.
        std::string const key = "k" + std::to_string(below(150));
        if (below(4) == 0) {
            catalog.remove_postings(key);
            model.erase(key);
            continue;
        }
        std::string text;
        std::set<std::string> held;
        for (std::size_t n = 1 + below(6); n > 0; --n) {
            std::string const& word = vocabulary[below(vocabulary.size())];
            // The trailing space is dropped by normalisation. `held` is a set because the catalog
            // counts a repeated word once per key.
            text += word + ' ';
            held.insert(word);
        }
        add(catalog, key, text);
        model[key] = held;
    }

    std::set<std::string> distinct;
    std::size_t postings = 0;
    // Expected counts: tokens are the distinct words over all live keys, and postings are the sum
    // of each key's distinct words.
    for (auto const& [key, words] : model) {
        distinct.insert(words.begin(), words.end());
        postings += words.size();
    }
    SearchStats const stats = catalog.stats();
    EXPECT_EQ(stats.entries, model.size());
    EXPECT_EQ(stats.tokens, distinct.size());
    EXPECT_EQ(stats.postings, postings);

    for (std::string const& word : vocabulary) {
        std::set<std::string> want;
        for (auto const& [key, words] : model) {
            if (std::any_of(
                    words.begin(), words.end(), [&](std::string const& w) { return w.starts_with(word); }))
                want.insert(key);
        }
        std::set<std::string> got;
        // With 150 keys, every match fits in one page of 256. Gram hits are skipped because the
        // model predicts only exact and prefix matches.
        for (SearchHit const& hit : catalog.query_page(word, std::nullopt, 256, 256).hits) {
            if (hit.match != SearchMatch::Gram)
                got.insert(hit.key);
        }
        ASSERT_EQ(got, want) << word;
    }
}

TEST(SearchCatalog, PagesThroughHitsWithinTheLimit)
{
    SearchCatalog catalog("messages");
    std::vector<std::string> all;
    // All 300 texts share "standup" exactly, so every hit ties and the order is the add order.
    for (int i = 0; i < 300; ++i) {
        all.push_back("m" + std::to_string(i));
        add(catalog, all.back(), "standup " + std::to_string(i));
    }
    struct Case {
        std::size_t page_size;
        std::size_t limit;
        std::vector<std::size_t> pages; // the hits on each page
    };
    // With 300 matches and the limit capped at 256, pages of 100 give 100, 100, 56. A page size or
    // limit of zero gives one empty page and no cursor.
    Case const cases[] = {
        { 100, 1000, { 100, 100, 56 } }, // the limit is capped at 256
        { 1000, 1000, { 256 } },
        { 100, 150, { 100, 50 } },
        { 50, 100, { 50, 50 } },
        { 7, 20, { 7, 7, 6 } },
        { 0, 10, { 0 } },
        { 10, 0, { 0 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page_size << " per page, " << c.limit << " in all");
        std::vector<std::string> seen;
        std::vector<std::size_t> pages;
        std::optional<SearchCursor> cursor;
        do {
            SearchPage const page = catalog.query_page("standup", cursor, c.page_size, c.limit);
            pages.push_back(page.hits.size());
            for (SearchHit const& hit : page.hits)
                seen.push_back(hit.key);
            cursor = page.next;
        } while (cursor && pages.size() < 100);
        EXPECT_EQ(pages, c.pages);
        // Whatever pages were seen must be the first keys in add order, with no repeats or gaps.
        std::vector<std::string> const want(all.begin(), all.begin() + std::ptrdiff_t(seen.size()));
        EXPECT_EQ(seen, want);
    }
}

TEST(SearchCatalog, CursorsLapseWhenTheCatalogChanges)
{
    SearchCatalog catalog("messages");
    for (int i = 0; i < 10; ++i)
        add(catalog, "m" + std::to_string(i), "retro");
    SearchPage const first = catalog.query_page("retro", std::nullopt, 4, 10);
    ASSERT_TRUE(first.next);
    SearchCursor const cursor = *first.next;
    EXPECT_TRUE(catalog.cursor_is_current(cursor));
    EXPECT_EQ(catalog.query_page("retro", cursor, 4, 10).hits.size(), 4u);

    // A cursor belongs to its query.
    EXPECT_EQ(catalog.query_page("other", cursor, 4, 10), SearchPage {});
    EXPECT_EQ(catalog.query_page("RETRO!", cursor, 4, 10).hits.size(), 4u);

    struct Change {
        std::string_view what;
        std::function<void(SearchCatalog&)> apply;
    };
    // Each change is a new key, changed text or removed postings. Each one makes older cursors
    // stale: they give an empty page while a fresh query gives a current cursor.
    Change const changes[] = {
        { "a new key", [](SearchCatalog& c) { add(c, "new", "retro"); } },
        { "new text", [](SearchCatalog& c) { add(c, "m1", "changed"); } },
        { "removed postings", [](SearchCatalog& c) { c.remove_postings("m2"); } },
    };
    for (Change const& change : changes) {
        SCOPED_TRACE(change.what);
        SearchPage const before = catalog.query_page("retro", std::nullopt, 4, 10);
        ASSERT_TRUE(before.next);
        change.apply(catalog);
        EXPECT_FALSE(catalog.cursor_is_current(*before.next));
        // A stale cursor gives an empty page; starting over gives a current one.
        EXPECT_EQ(catalog.query_page("retro", before.next, 4, 10), SearchPage {});
        SearchPage const again = catalog.query_page("retro", std::nullopt, 4, 10);
        ASSERT_TRUE(again.next);
        EXPECT_TRUE(catalog.cursor_is_current(*again.next));
    }

    // Nor does another catalog honour it.
    SearchCatalog other("people");
    for (int i = 0; i < 10; ++i)
        add(other, "m" + std::to_string(i), "retro");
    SearchPage const theirs = other.query_page("retro", std::nullopt, 4, 10);
    ASSERT_TRUE(theirs.next);
    SearchCursor foreign = *theirs.next;
    // The foreign cursor gets this catalog's current generation, yet it is still refused. A
    // matching generation alone is therefore not enough.
    foreign.generation = catalog.query_page("retro", std::nullopt, 4, 10).next->generation;
    EXPECT_EQ(catalog.query_page("retro", foreign, 4, 10), SearchPage {});
}

TEST(SearchCursor, RoundTripsAsText)
{
    // The text form is decimal, decimal, then lower-case hex, joined by dots.
    SearchCursor const cursor { 42, 128, 0xfedcba9876543210ull };
    EXPECT_EQ(cursor.encode(), "42.128.fedcba9876543210");
    EXPECT_EQ(SearchCursor::decode(cursor.encode()), cursor);

    // Decoding rejects missing or extra parts, empty parts, signs, leading zeros, trailing spaces,
    // upper-case hex and a second number of 257.
    for (std::string_view const text : { "", "42", "42.128", "42.128.", "42.128.x", "42.128.ff.1", "-1.0.0",
             "42.257.0", "042.1.0", "42.1.0 ", "42..0", "42.1.FF" })
        EXPECT_FALSE(SearchCursor::decode(text)) << text;
}

// A provider over one catalog, as a widget would hand to the toolkit's search.
class CatalogProvider final : public SearchProvider {
public:
    // Only a reference is kept, so the catalog must outlive the provider.
    explicit CatalogProvider(SearchCatalog const& catalog)
        : m_catalog(catalog)
    {
    }
    std::string_view name() const override { return m_catalog.name(); }
    SearchStats stats() const override { return m_catalog.stats(); }
    bool cursor_is_current(SearchCursor const& cursor) const override
    {
        return m_catalog.cursor_is_current(cursor);
    }
    SearchPage query_page(std::string_view text, std::optional<SearchCursor> const& cursor,
        std::size_t page_size, std::size_t limit) const override
    {
        return m_catalog.query_page(text, cursor, page_size, limit);
    }
    // Every address resolves to a message resource without consulting the catalog.
    std::optional<vrel_actions::Resource> resolve(std::string_view address) const override
    {
        return vrel_actions::Resource(std::string(address), "message", "Message");
    }

private:
    SearchCatalog const& m_catalog;
};

TEST(SearchProvider, FirstPagesComeFromQueryPage)
{
    SearchCatalog catalog("messages");
    for (int i = 0; i < 300; ++i)
        add(catalog, "m" + std::to_string(i), "planning");
    CatalogProvider const provider(catalog);
    EXPECT_EQ(provider.name(), "messages");
    EXPECT_EQ(provider.stats().entries, 300u);

    // query(text, n) caps n at 256. All 256 hits come on this one page, so no cursor follows.
    SearchPage const capped = provider.query("planning", 1000);
    EXPECT_EQ(capped.hits.size(), 256u);
    EXPECT_FALSE(capped.next);

    SearchPage const first = provider.query("planning", 20);
    EXPECT_EQ(first.hits.size(), 20u);
    ASSERT_TRUE(first.next);
    EXPECT_TRUE(provider.cursor_is_current(*first.next));
    // The cursor continues past the first 20 to the rest of the 256 cap: 236 more.
    EXPECT_EQ(provider.query_page("planning", first.next, 300, 300).hits.size(), 236u);

    // Here the limit of 20 equals the page size, so there is no next page.
    SearchPage const limited = provider.query_with_limit("planning", 20, 20);
    EXPECT_EQ(limited.hits.size(), 20u);
    EXPECT_FALSE(limited.next);

    // The adapter does not override preview, and the test expects no preview.
    EXPECT_EQ(provider.preview("m1"), std::nullopt);
    ASSERT_TRUE(provider.resolve("m1"));
    EXPECT_EQ(provider.resolve("m1")->address(), "m1");
}

} // namespace
