// Search: the catalog a provider fills with what can be found (workspaces, conversations,
// categories, messages, people), the text normalisation it matches on, and the provider
// interface a widget hands to the toolkit's search.
//
// Matching is per word. The query is normalised like the index texts and split into words; an
// entry matches when every word matches one of its words, as
//   - exact: the same word;
//   - prefix: a word that starts with the query word;
//   - gram: a word of three or more characters that shares most of its trigrams with the query
//     word (a fragment, or a misspelling such as "mesage" for "message"), or is within one edit
//     (five to seven characters) or two (eight and more) of it or of one of its beginnings.
// Query words of one or two characters match exactly or as prefixes only.
//
// Hits rank by their weakest word (every word exact, then at worst a prefix, then at worst a
// gram), then by how many words are exact, then by how many are prefixes; ties keep the order
// in which the catalog first saw their keys.
#pragma once

#include <vrel_actions/actions.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrel_ui {

// No query hands out more hits than this, over all its pages.
inline constexpr std::size_t max_search_hits = 256;

// One thing search can find, as the result list shows it and as choosing it acts.
struct SearchResult {
    std::string section; // the heading it is listed under: "Messages", "People"
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> kind_label; // "Channel", "File"
    std::string action_address; // "<resource address>#<action id>", run when it is chosen

    // The part of the action address before its last '#'; empty when it has none.
    [[nodiscard]] std::string_view resource_address() const;
    friend bool operator==(SearchResult const&, SearchResult const&) = default;
};

// Lower-case, accents stripped and compatibility forms unified (case folding, then NFKD), every
// run of anything but letters, digits and symbols such as emoji turned into one space, trimmed:
// "Café  Ünïcode!" gives "cafe unicode". Marks are dropped on Latin, Greek, Cyrillic, Hebrew and
// Arabic letters, where they are accents and vowel points users leave out when they search; other
// scripts keep theirs, recomposed (Hangul syllables, kana with voicing marks, Indic vowel signs).
// Bytes that are not UTF-8 separate words like punctuation.
[[nodiscard]] std::string normalize_search_text(std::string_view text);

// The words of normalised text, each once, in the order they first appear.
[[nodiscard]] std::vector<std::string> index_tokens(std::string_view normalized);

// The character trigrams of those words, each once, in the order they first appear. Every word
// is padded with one space in front, so "cat" gives " ca" and "cat" and a word's start counts
// in a match; the end is not padded, so a fragment the user is still typing loses nothing for
// where it stops. A word of one character has none.
[[nodiscard]] std::vector<std::string> index_grams(std::string_view normalized);

// How a hit's weakest query word matched.
enum class SearchMatch : std::uint8_t { Gram = 1, Prefix = 2, Exact = 3 };

struct SearchHit {
    std::string key;
    SearchResult result;
    SearchMatch match { SearchMatch::Exact };
    friend bool operator==(SearchHit const&, SearchHit const&) = default;
};

// Where the next page of a query starts. Opaque to hosts, which pass it back as it is or as the
// text of encode(); a cursor belongs to one query on one catalog and lapses when that catalog
// changes.
struct SearchCursor {
    std::uint64_t generation {};
    std::uint32_t offset {};
    std::uint64_t query {}; // fingerprint of the catalog's name and the normalised query

    [[nodiscard]] std::string encode() const;
    // The inverse of encode; none for text it did not make.
    [[nodiscard]] static std::optional<SearchCursor> decode(std::string_view text);
    friend bool operator==(SearchCursor const&, SearchCursor const&) = default;
};

struct SearchPage {
    std::vector<SearchHit> hits;
    // Set while the query's limit allows more hits and there are more.
    std::optional<SearchCursor> next;
    friend bool operator==(SearchPage const&, SearchPage const&) = default;
};

struct SearchStats {
    std::size_t entries {}; // keys whose text is indexed
    std::size_t tokens {}; // distinct words
    std::size_t grams {}; // distinct trigrams
    std::size_t postings {}; // (word, entry) pairs
    std::size_t gram_postings {}; // (trigram, word) pairs
    friend bool operator==(SearchStats const&, SearchStats const&) = default;
};

// A searchable index of results by key. The key is the result's resource address, so one
// resource is listed once whatever its text says.
//
// Words are kept once each with the ascending list of entries that hold them; trigrams point at
// words, so fuzzy matching compares the query with the vocabulary, not with every entry.
class SearchCatalog {
public:
    explicit SearchCatalog(std::string name);
    ~SearchCatalog();
    SearchCatalog(SearchCatalog const&) = delete;
    SearchCatalog& operator=(SearchCatalog const&) = delete;
    // A catalog moved from may only be assigned to or destroyed.
    SearchCatalog(SearchCatalog&&) noexcept;
    SearchCatalog& operator=(SearchCatalog&&) noexcept;

    [[nodiscard]] std::string const& name() const noexcept { return m_name; }

    // Indexes `result` under `key` by `index_text`. Refused (false, nothing stored) when the
    // result's action address has no '#' or names another resource than `key`. The same text
    // (after normalisation) and result as the key already has change nothing; anything else
    // replaces the key's words, and the key keeps its place among ties.
    bool add(std::string key, SearchResult result, std::string_view index_text);
    // Drops the key's words: it matches nothing until it is added again, in its old place.
    void remove_postings(std::string_view key);

    // Hits for `query`, best first: `page_size` of them from the cursor's place (from the first
    // when there is none), the whole query handing out no more than `limit`. Both counts are
    // capped at max_search_hits. A cursor the catalog no longer honours (it changed since, or
    // the cursor was made for another query or catalog) gives an empty page with no next; the
    // host then starts over without one. A blank query finds nothing.
    [[nodiscard]] SearchPage query_page(std::string_view query, std::optional<SearchCursor> const& cursor,
        std::size_t page_size, std::size_t limit) const;
    // False once the catalog changed after the cursor was made.
    [[nodiscard]] bool cursor_is_current(SearchCursor const& cursor) const noexcept;

    [[nodiscard]] SearchStats stats() const noexcept;

private:
    struct Index;

    std::string m_name;
    std::unique_ptr<Index> m_index;
};

// What a widget offers the toolkit's search: its name, hits for a text and the resources the
// hits' addresses name. query and query_with_limit ask query_page for a first page.
class SearchProvider {
public:
    virtual ~SearchProvider() = default;

    [[nodiscard]] virtual std::string_view name() const = 0;
    [[nodiscard]] virtual SearchStats stats() const = 0;
    [[nodiscard]] virtual bool cursor_is_current(SearchCursor const& cursor) const = 0;
    // The first `requested` hits (at most max_search_hits), with a cursor while more remain.
    [[nodiscard]] virtual SearchPage query(std::string_view text, std::size_t requested) const
    {
        return query_with_limit(text, requested, max_search_hits);
    }
    // The first `requested` hits of a query that hands out no more than `limit` in all.
    [[nodiscard]] virtual SearchPage query_with_limit(
        std::string_view text, std::size_t requested, std::size_t limit) const
    {
        return query_page(text, std::nullopt, requested, limit);
    }
    [[nodiscard]] virtual SearchPage query_page(std::string_view text,
        std::optional<SearchCursor> const& cursor, std::size_t page_size, std::size_t limit) const = 0;
    [[nodiscard]] virtual std::optional<vrel_actions::Resource> resolve(
        std::string_view resource_address) const = 0;
    // Optional: a longer text shown beside the selected hit. Providers without one keep this.
    [[nodiscard]] virtual std::optional<std::string> preview(std::string_view /*resource_address*/) const
    {
        return std::nullopt;
    }
};

} // namespace vrel_ui
