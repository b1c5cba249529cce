// Chat-like message text for the benchmarks that fill a channel, so that they measure the same
// kind of content.
#pragma once

#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace bench {

// Words from a small chat vocabulary (an em dash and an emoji among them) until `length` bytes.
inline std::string words(std::mt19937& rng, std::size_t length)
{
    static constexpr std::string_view vocabulary[]
        = { "ship", "the", "grid", "review", "call", "tile", "merge", "ok", "later", "design", "token",
              "looks", "great", "we", "should", "motion", "—", "👍", "theme", "build" };
    std::string text;
    while (text.size() < length) {
        if (!text.empty())
            text += ' ';
        text += vocabulary[rng() % std::size(vocabulary)];
    }
    return text;
}

// One message body: 20 to 200 bytes of words.
inline std::string message_text(std::mt19937& rng)
{
    std::size_t const length = 20 + rng() % 180;
    return words(rng, length);
}

} // namespace bench
