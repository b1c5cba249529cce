// The word and trigram helpers the search catalog shares with normalize_search_text and
// index_grams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrel_ui::search {

// Calls f(word) for every word of normalised text, in order, repeats included.
template <class F> void for_each_word(std::string_view text, F&& f)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            f(text.substr(start, end - start));
        start = end + 1;
    }
}

// The code points of `word` into `out`, replacing what it held; bytes that are not UTF-8 are
// skipped.
void decode(std::string_view word, std::u32string& out);

// A trigram as one number: three code points of 21 bits each, the first in the high bits.
[[nodiscard]] constexpr std::uint64_t gram_key(char32_t a, char32_t b, char32_t c) noexcept
{
    return (std::uint64_t(a) << 42) | (std::uint64_t(b) << 21) | std::uint64_t(c);
}

// The distinct trigram keys of one word, padded with a space in front, into `out` (replacing
// what it held), in the order they first appear.
void word_grams(std::u32string_view word, std::vector<std::uint64_t>& out);

// The trigram as UTF-8.
[[nodiscard]] std::string gram_text(std::uint64_t key);

} // namespace vrel_ui::search
