// The search catalog: entries by key, their words with posting lists, trigrams over the words,
// and queries ranked and paged over them.
#include "search_text.h"

#include <vrel_ui/search.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

namespace vrel_ui {

namespace {

constexpr std::uint32_t no_entry = std::numeric_limits<std::uint32_t>::max();

// Gram matches: a word of this many characters or more may be misspelt at all, and the share
// of its trigrams a vocabulary word must hold to match it as a fragment or near miss.
constexpr std::size_t min_gram_chars = 3;
constexpr std::size_t gram_share_percent = 70;
// Edit distances are only worth their cost on words someone typed.
constexpr std::size_t max_edit_chars = 32;

// Edits a misspelling of a word this long may have: one from five characters, two from eight.
constexpr std::size_t edits_allowed(std::size_t chars) noexcept
{
    return chars >= 8 ? 2 : chars >= 5 ? 1 : 0;
}

// The fewest insertions, deletions, substitutions and swaps of neighbours that turn `word`
// into `token` or into one of its beginnings; anything above `bound` is reported as bound + 1.
std::size_t prefix_distance(std::u32string_view word, std::u32string_view token, std::size_t bound) noexcept
{
    constexpr std::size_t width = max_edit_chars + 3;
    std::size_t const columns = std::min(token.size(), word.size() + bound);
    std::array<std::size_t, width> before {};
    std::array<std::size_t, width> previous {};
    std::array<std::size_t, width> current {};
    for (std::size_t j = 0; j <= columns; ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= word.size(); ++i) {
        current[0] = i;
        std::size_t row_best = i;
        for (std::size_t j = 1; j <= columns; ++j) {
            std::size_t const substitution = previous[j - 1] + (word[i - 1] == token[j - 1] ? 0 : 1);
            std::size_t best = std::min({ previous[j] + 1, current[j - 1] + 1, substitution });
            if (i > 1 && j > 1 && word[i - 1] == token[j - 2] && word[i - 2] == token[j - 1])
                best = std::min(best, before[j - 2] + 1);
            current[j] = best;
            row_best = std::min(row_best, best);
        }
        if (row_best > bound)
            return bound + 1;
        before = previous;
        previous = current;
    }
    return std::min(
        *std::min_element(previous.begin(), previous.begin() + std::ptrdiff_t(columns) + 1), bound + 1);
}

// FNV-1a: fixed by definition, so a cursor's text means the same in every build.
constexpr std::uint64_t fnv1a(std::string_view text, std::uint64_t hash = 14695981039346656037ull) noexcept
{
    for (char const c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// A matching entry while the query's words are applied one after another.
struct Candidate {
    std::uint32_t entry {};
    std::uint8_t weakest {};
    std::uint16_t exact {};
    std::uint16_t prefix {};
};

bool ranks_before(Candidate const& a, Candidate const& b) noexcept
{
    if (a.weakest != b.weakest)
        return a.weakest > b.weakest;
    if (a.exact != b.exact)
        return a.exact > b.exact;
    if (a.prefix != b.prefix)
        return a.prefix > b.prefix;
    return a.entry < b.entry;
}

void count_kind(Candidate& candidate, std::uint8_t kind) noexcept
{
    candidate.weakest = std::min(candidate.weakest, kind);
    if (kind == std::uint8_t(SearchMatch::Exact))
        ++candidate.exact;
    else if (kind == std::uint8_t(SearchMatch::Prefix))
        ++candidate.prefix;
}

using TokenId = std::uint32_t;
constexpr TokenId no_token = std::numeric_limits<TokenId>::max();

struct Entry {
    std::string key;
    SearchResult result;
    std::string normalized;
    std::vector<TokenId> tokens; // empty while not indexed
    bool indexed { false };
};

struct Token {
    std::string_view text; // a key of the vocabulary
    std::vector<std::uint32_t> entries; // ascending
    std::uint32_t last_entry { no_entry }; // skips repeats while one entry is posted
};

std::size_t hash_of(std::string_view text) noexcept { return std::hash<std::string_view> {}(text); }

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return hash_of(text); }
};

// Words to token ids: open addressing with linear probing over (hash, id) pairs. The words
// themselves are the tokens' texts, so a slot is eight bytes and most probes end in the first
// cache line they touch; a building catalog looks up every word of every entry here.
class WordTable {
public:
    [[nodiscard]] TokenId find(
        std::string_view word, std::size_t hash, std::vector<Token> const& tokens) const noexcept
    {
        if (m_slots.empty())
            return no_token;
        auto const short_hash = static_cast<std::uint32_t>(hash);
        for (std::size_t at = short_hash & mask();; at = (at + 1) & mask()) {
            Slot const slot = m_slots[at];
            if (slot.id == no_token)
                return no_token;
            if (slot.hash == short_hash && tokens[slot.id].text == word)
                return slot.id;
        }
    }

    // `id` must not be in the table yet.
    void insert(std::size_t hash, TokenId id)
    {
        if ((m_used + 1) * 2 > m_slots.size())
            grow();
        place(Slot { static_cast<std::uint32_t>(hash), id });
        ++m_used;
    }

    void erase(TokenId id, std::size_t hash) noexcept
    {
        if (m_slots.empty())
            return;
        std::size_t at = static_cast<std::uint32_t>(hash) & mask();
        while (m_slots[at].id != id) {
            if (m_slots[at].id == no_token)
                return;
            at = (at + 1) & mask();
        }
        // Shift back the slots after it that probed past it, so no search stops short.
        for (std::size_t next = (at + 1) & mask(); m_slots[next].id != no_token; next = (next + 1) & mask()) {
            std::size_t const home = m_slots[next].hash & mask();
            bool const stays = at <= next ? (at < home && home <= next) : (at < home || home <= next);
            if (stays)
                continue;
            m_slots[at] = m_slots[next];
            at = next;
        }
        m_slots[at] = Slot {};
        --m_used;
    }

    [[nodiscard]] std::size_t size() const noexcept { return m_used; }

private:
    struct Slot {
        std::uint32_t hash {};
        TokenId id { no_token };
    };

    [[nodiscard]] std::size_t mask() const noexcept { return m_slots.size() - 1; }

    void place(Slot slot) noexcept
    {
        std::size_t at = slot.hash & mask();
        while (m_slots[at].id != no_token)
            at = (at + 1) & mask();
        m_slots[at] = slot;
    }

    void grow()
    {
        std::vector<Slot> old
            = std::exchange(m_slots, std::vector<Slot>(std::max<std::size_t>(64, m_slots.size() * 2)));
        for (Slot const slot : old) {
            if (slot.id != no_token)
                place(slot);
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_used { 0 };
};

} // namespace

std::string_view SearchResult::resource_address() const
{
    auto const hash = action_address.rfind('#');
    if (hash == std::string::npos)
        return {};
    return std::string_view(action_address).substr(0, hash);
}

std::string SearchCursor::encode() const
{
    std::array<char, 64> text {};
    char* at = text.data();
    char* const last = text.data() + text.size();
    at = std::to_chars(at, last, generation).ptr;
    *at++ = '.';
    at = std::to_chars(at, last, offset).ptr;
    *at++ = '.';
    at = std::to_chars(at, last, query, 16).ptr;
    return std::string(text.data(), at);
}

std::optional<SearchCursor> SearchCursor::decode(std::string_view text)
{
    SearchCursor cursor;
    char const* at = text.data();
    char const* const last = text.data() + text.size();
    auto const field = [&](auto& value, int base, bool more) {
        auto const [end, error] = std::from_chars(at, last, value, base);
        if (error != std::errc {} || end == at)
            return false;
        at = end;
        if (!more)
            return at == last;
        if (at == last || *at != '.')
            return false;
        ++at;
        return true;
    };
    if (!field(cursor.generation, 10, true) || !field(cursor.offset, 10, true)
        || !field(cursor.query, 16, false))
        return std::nullopt;
    if (cursor.offset > max_search_hits || cursor.encode() != text)
        return std::nullopt;
    return cursor;
}

struct SearchCatalog::Index {
    std::uint64_t generation { 1 };
    std::vector<Entry> entries; // in the order keys were first added
    std::unordered_map<std::string, std::uint32_t, KeyHash, std::equal_to<>> entry_of;
    std::size_t indexed { 0 };
    // The vocabulary: ordered for prefixes, hashed for whole words; tokens view the map's keys,
    // which stay put while they are in it.
    std::map<std::string, TokenId, std::less<>> vocabulary;
    WordTable token_of;
    std::vector<Token> tokens;
    std::vector<TokenId> free_tokens;
    std::unordered_map<std::uint64_t, std::vector<TokenId>> grams;
    std::size_t postings { 0 };
    std::size_t gram_postings { 0 };
    std::vector<TokenId> scratch;

    void post(std::uint32_t entry);
    void unpost(std::uint32_t entry);
    TokenId intern(std::string_view word);
    void release(TokenId id);
    [[nodiscard]] TokenId find_token(std::string_view word) const noexcept
    {
        return token_of.find(word, hash_of(word), tokens);
    }
    // Raises kinds[entry] to the best way `word` matches each entry.
    void mark_word(std::string_view word, std::vector<std::uint8_t>& kinds) const;
    void mark_grams(std::string_view word, std::vector<std::uint8_t>& kinds) const;
    void mark_token(TokenId id, SearchMatch match, std::vector<std::uint8_t>& kinds) const;
};

void SearchCatalog::Index::post(std::uint32_t entry)
{
    // The entry's words are views into its own text, which stays put while they are posted.
    std::string_view const text = entries[entry].normalized;
    scratch.clear();
    search::for_each_word(text, [&](std::string_view word) {
        TokenId const id = intern(word);
        Token& token = tokens[id];
        if (token.last_entry == entry)
            return;
        token.last_entry = entry;
        if (token.entries.empty() || token.entries.back() < entry)
            token.entries.push_back(entry);
        else
            token.entries.insert(std::lower_bound(token.entries.begin(), token.entries.end(), entry), entry);
        scratch.push_back(id);
    });
    postings += scratch.size();
    Entry& posted = entries[entry];
    posted.tokens.assign(scratch.begin(), scratch.end());
    posted.indexed = true;
    ++indexed;
}

void SearchCatalog::Index::unpost(std::uint32_t entry)
{
    Entry& posted = entries[entry];
    if (!posted.indexed)
        return;
    for (TokenId const id : posted.tokens) {
        Token& token = tokens[id];
        auto const at = std::lower_bound(token.entries.begin(), token.entries.end(), entry);
        if (at != token.entries.end() && *at == entry)
            token.entries.erase(at);
        if (token.last_entry == entry)
            token.last_entry = no_entry;
        if (token.entries.empty())
            release(id);
    }
    postings -= posted.tokens.size();
    posted.tokens = {};
    posted.indexed = false;
    --indexed;
}

TokenId SearchCatalog::Index::intern(std::string_view word)
{
    std::size_t const hash = hash_of(word);
    if (TokenId const found = token_of.find(word, hash, tokens); found != no_token)
        return found;
    TokenId id = 0;
    if (!free_tokens.empty()) {
        id = free_tokens.back();
        free_tokens.pop_back();
    } else {
        id = static_cast<TokenId>(tokens.size());
        tokens.emplace_back();
    }
    Token& token = tokens[id];
    token.text = vocabulary.emplace(std::string(word), id).first->first;
    token.last_entry = no_entry;
    token_of.insert(hash, id);

    std::u32string code_points;
    std::vector<std::uint64_t> keys;
    search::decode(word, code_points);
    search::word_grams(code_points, keys);
    for (std::uint64_t const key : keys)
        grams[key].push_back(id);
    gram_postings += keys.size();
    return id;
}

void SearchCatalog::Index::release(TokenId id)
{
    Token& token = tokens[id];
    std::u32string code_points;
    std::vector<std::uint64_t> keys;
    search::decode(token.text, code_points);
    search::word_grams(code_points, keys);
    for (std::uint64_t const key : keys) {
        auto const it = grams.find(key);
        if (it == grams.end())
            continue;
        std::vector<TokenId>& words = it->second;
        if (auto const at = std::find(words.begin(), words.end(), id); at != words.end()) {
            *at = words.back();
            words.pop_back();
            --gram_postings;
        }
        if (words.empty())
            grams.erase(it);
    }
    token_of.erase(id, hash_of(token.text));
    vocabulary.erase(vocabulary.find(token.text));
    token = Token {};
    free_tokens.push_back(id);
}

void SearchCatalog::Index::mark_token(TokenId id, SearchMatch match, std::vector<std::uint8_t>& kinds) const
{
    auto const kind = static_cast<std::uint8_t>(match);
    for (std::uint32_t const entry : tokens[id].entries)
        kinds[entry] = std::max(kinds[entry], kind);
}

void SearchCatalog::Index::mark_word(std::string_view word, std::vector<std::uint8_t>& kinds) const
{
    if (TokenId const id = find_token(word); id != no_token)
        mark_token(id, SearchMatch::Exact, kinds);
    for (auto it = vocabulary.upper_bound(word); it != vocabulary.end() && it->first.starts_with(word); ++it)
        mark_token(it->second, SearchMatch::Prefix, kinds);
    mark_grams(word, kinds);
}

void SearchCatalog::Index::mark_grams(std::string_view word, std::vector<std::uint8_t>& kinds) const
{
    std::u32string query;
    search::decode(word, query);
    if (query.size() < min_gram_chars)
        return;
    std::vector<std::uint64_t> keys;
    search::word_grams(query, keys);

    // How many of the word's trigrams each vocabulary word holds.
    std::vector<std::uint16_t> shared(tokens.size());
    std::vector<TokenId> touched;
    for (std::uint64_t const key : keys) {
        auto const it = grams.find(key);
        if (it == grams.end())
            continue;
        for (TokenId const id : it->second) {
            if (shared[id]++ == 0)
                touched.push_back(id);
        }
    }

    // A fragment or near miss holds most trigrams. One slip in a short word breaks up to four of
    // them (a swap of neighbours), so words that hold fewer, but at least what k slips leave, are
    // checked by their edit distance.
    std::size_t const count = keys.size();
    std::size_t const share_needed
        = std::min(count, std::max<std::size_t>(2, (count * gram_share_percent + 99) / 100));
    std::size_t const edits = query.size() <= max_edit_chars ? edits_allowed(query.size()) : 0;
    std::size_t const edit_share_needed = count > 4 * edits ? count - 4 * edits : 1;
    std::u32string candidate;
    for (TokenId const id : touched) {
        std::size_t const held = shared[id];
        bool matches = held >= share_needed;
        if (!matches && edits > 0 && held >= edit_share_needed) {
            search::decode(tokens[id].text, candidate);
            matches = candidate.size() + edits >= query.size()
                && prefix_distance(query, candidate, edits) <= edits;
        }
        if (matches)
            mark_token(id, SearchMatch::Gram, kinds);
    }
}

SearchCatalog::SearchCatalog(std::string name)
    : m_name(std::move(name))
    , m_index(std::make_unique<Index>())
{
}

SearchCatalog::~SearchCatalog() = default;
SearchCatalog::SearchCatalog(SearchCatalog&&) noexcept = default;
SearchCatalog& SearchCatalog::operator=(SearchCatalog&&) noexcept = default;

bool SearchCatalog::add(std::string key, SearchResult result, std::string_view index_text)
{
    if (result.action_address.find('#') == std::string::npos || result.resource_address() != key)
        return false;
    Index& index = *m_index;
    std::string normalized = normalize_search_text(index_text);
    std::uint32_t entry = 0;
    if (auto const it = index.entry_of.find(key); it != index.entry_of.end()) {
        entry = it->second;
        Entry& existing = index.entries[entry];
        if (existing.indexed && existing.normalized == normalized && existing.result == result)
            return true;
        index.unpost(entry);
        existing.result = std::move(result);
        existing.normalized = std::move(normalized);
    } else {
        if (index.entries.size() >= no_entry)
            return false;
        entry = static_cast<std::uint32_t>(index.entries.size());
        index.entry_of.emplace(key, entry);
        index.entries.push_back(
            Entry { std::move(key), std::move(result), std::move(normalized), {}, false });
    }
    index.post(entry);
    ++index.generation;
    return true;
}

void SearchCatalog::remove_postings(std::string_view key)
{
    Index& index = *m_index;
    auto const it = index.entry_of.find(key);
    if (it == index.entry_of.end() || !index.entries[it->second].indexed)
        return;
    index.unpost(it->second);
    ++index.generation;
}

SearchPage SearchCatalog::query_page(std::string_view query, std::optional<SearchCursor> const& cursor,
    std::size_t page_size, std::size_t limit) const
{
    Index const& index = *m_index;
    page_size = std::min(page_size, max_search_hits);
    limit = std::min(limit, max_search_hits);
    std::string const normalized = normalize_search_text(query);
    std::vector<std::string> const words = index_tokens(normalized);
    if (words.empty())
        return {};
    // The catalog's name is part of the fingerprint, so another catalog's cursor is refused.
    std::uint64_t const query_id = fnv1a(normalized, fnv1a(std::string_view("\0", 1), fnv1a(m_name)));
    std::size_t offset = 0;
    if (cursor) {
        if (cursor->generation != index.generation || cursor->query != query_id)
            return {};
        offset = cursor->offset;
    }
    std::size_t const end = std::min(limit, offset + page_size);
    if (offset >= end)
        return {};

    // Every word narrows the candidates; each keeps its weakest kind and its counts.
    std::vector<std::uint8_t> kinds(index.entries.size());
    std::vector<Candidate> candidates;
    for (std::size_t w = 0; w < words.size(); ++w) {
        std::fill(kinds.begin(), kinds.end(), std::uint8_t(0));
        index.mark_word(words[w], kinds);
        if (w == 0) {
            for (std::size_t entry = 0; entry < kinds.size(); ++entry) {
                if (kinds[entry] == 0)
                    continue;
                Candidate candidate { std::uint32_t(entry), std::uint8_t(SearchMatch::Exact), 0, 0 };
                count_kind(candidate, kinds[entry]);
                candidates.push_back(candidate);
            }
        } else {
            std::erase_if(candidates, [&](Candidate const& c) { return kinds[c.entry] == 0; });
            for (Candidate& candidate : candidates)
                count_kind(candidate, kinds[candidate.entry]);
        }
        if (candidates.empty())
            return {};
    }

    std::size_t const ranked = std::min(end, candidates.size());
    std::partial_sort(
        candidates.begin(), candidates.begin() + std::ptrdiff_t(ranked), candidates.end(), ranks_before);
    SearchPage page;
    for (std::size_t i = offset; i < ranked; ++i) {
        Entry const& entry = index.entries[candidates[i].entry];
        page.hits.push_back(SearchHit { entry.key, entry.result, SearchMatch(candidates[i].weakest) });
    }
    if (end < limit && candidates.size() > end)
        page.next = SearchCursor { index.generation, std::uint32_t(end), query_id };
    return page;
}

bool SearchCatalog::cursor_is_current(SearchCursor const& cursor) const noexcept
{
    return cursor.generation == m_index->generation;
}

SearchStats SearchCatalog::stats() const noexcept
{
    Index const& index = *m_index;
    return SearchStats { index.indexed, index.vocabulary.size(), index.grams.size(), index.postings,
        index.gram_postings };
}

} // namespace vrel_ui
