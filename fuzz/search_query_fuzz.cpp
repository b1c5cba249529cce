// Indexes arbitrary text and searches it: normalisation must give tidy UTF-8 that normalises to
// itself, an entry indexed by the query must be found by it, and pages must keep their sizes,
// their order and distinct keys.
//
// The input is an index text, a newline, then the query; without a newline it is both.
#include <vrel_ui/search.h>

#include <base/verify.h>

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace {

// Normalisation must give valid UTF-8 with no leading, trailing or doubled space, and must map its
// own output to itself; every token must be non-empty and spaceless, and every gram must be
// exactly three characters, counted by g_utf8_strlen rather than in bytes.
void check_text(std::string_view text)
{
    std::string const normalized = vrel_ui::normalize_search_text(text);
    VERIFY(g_utf8_validate_len(normalized.data(), normalized.size(), nullptr));
    VERIFY(normalized.empty() || (normalized.front() != ' ' && normalized.back() != ' '));
    VERIFY(normalized.find("  ") == std::string::npos);
    VERIFY(vrel_ui::normalize_search_text(normalized) == normalized);
    for (std::string const& token : vrel_ui::index_tokens(normalized))
        VERIFY(!token.empty() && token.find(' ') == std::string::npos);
    for (std::string const& gram : vrel_ui::index_grams(normalized))
        VERIFY(g_utf8_strlen(gram.data(), gssize(gram.size())) == 3);
}

// The key is also put in the result, so each hit can be traced back to the entry it came from.
vrel_ui::SearchResult result_for(std::string const& key)
{
    return vrel_ui::SearchResult { "Fuzz", key, std::nullopt, std::nullopt, key + "#open" };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    std::size_t const newline = input.find('\n');
    std::string_view const text = input.substr(0, newline);
    // For "ab\ncd" the text is "ab" and the query "cd"; without a newline, both are the whole
    // input.
    std::string_view const query = newline == std::string_view::npos ? input : input.substr(newline + 1);
    check_text(text);
    check_text(query);

    vrel_ui::SearchCatalog catalog("fuzz");
    VERIFY(catalog.add("text", result_for("text"), text));
    VERIFY(catalog.add("query", result_for("query"), query));
    // For text "abcd" and query "wxyz" this entry indexes "abyz", which matches parts of both.
    VERIFY(catalog.add("halves", result_for("halves"),
        std::string(text.substr(0, text.size() / 2)) + std::string(query.substr(query.size() / 2))));
    VERIFY(catalog.add("changed", result_for("changed"), query));
    // A second add under the same key must succeed, so "changed" ends up indexed by the text.
    VERIFY(catalog.add("changed", result_for("changed"), text));
    VERIFY(catalog.add("removed", result_for("removed"), query));
    catalog.remove_postings("removed");
    // This add is expected to fail because the result's key differs from the entry key; the checks
    // below make sure it never appears.
    VERIFY(!catalog.add("refused", result_for("other"), query));

    // The entry indexed by the query holds every query word as it is.
    bool const blank = vrel_ui::normalize_search_text(query).empty();
    // A page size and limit of 1000 exceed the six entries, so one page holds every hit and no
    // next cursor may follow.
    vrel_ui::SearchPage const all = catalog.query_page(query, std::nullopt, 1000, 1000);
    bool found = false;
    for (vrel_ui::SearchHit const& hit : all.hits) {
        VERIFY(hit.key != "removed" && hit.key != "refused");
        found = found || (hit.key == "query" && hit.match == vrel_ui::SearchMatch::Exact);
    }
    // A query that normalises to nothing must find nothing; any other query must find its own
    // entry as Exact.
    VERIFY(found != blank);
    VERIFY(!all.next);

    // Page size is 1 to 4 and the limit 0 to 7; for example, bytes 6 and 13 give pages of 3 and a
    // limit of 5.
    std::size_t const page_size = size > 0 ? 1 + data[0] % 4 : 1;
    std::size_t const limit = size > 1 ? data[1] % 8 : 5;
    std::set<std::string> seen;
    std::optional<vrel_ui::SearchCursor> cursor;
    std::optional<vrel_ui::SearchCursor> first_cursor;
    auto weakest = vrel_ui::SearchMatch::Exact;
    do {
        vrel_ui::SearchPage const page = catalog.query_page(query, cursor, page_size, limit);
        VERIFY(page.hits.size() <= page_size);
        for (vrel_ui::SearchHit const& hit : page.hits) {
            VERIFY(seen.insert(hit.key).second);
            // The match level may fall but never rise across all pages, starting from Exact.
            VERIFY(hit.match <= weakest);
            weakest = hit.match;
        }
        VERIFY(!page.next || (catalog.cursor_is_current(*page.next) && page.hits.size() == page_size));
        if (page.next)
            VERIFY(vrel_ui::SearchCursor::decode(page.next->encode()) == page.next);
        cursor = page.next;
        if (!first_cursor)
            first_cursor = cursor;
    } while (cursor);
    // With a limit of 2 and four hits, paging must stop after exactly two distinct keys.
    VERIFY(seen.size() == std::min(limit, all.hits.size()));

    if (first_cursor) {
        // Changing the catalog must make the earlier cursor stale, and a stale cursor must give an
        // empty page.
        catalog.remove_postings("text");
        VERIFY(!catalog.cursor_is_current(*first_cursor));
        VERIFY(catalog.query_page(query, first_cursor, page_size, limit).hits.empty());
    }
    return 0;
}
