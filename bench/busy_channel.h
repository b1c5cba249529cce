// The busy channel the window benchmarks share, and the figures they print of single runs.
#pragma once

#include <actions/chat_action.h>
#include <doc/apply.h>

#include "chat_content.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bench {

constexpr int busy_messages = 10000;

// 10,000 more messages in the demonstration's "design-crit": four authors in turn, a reaction
// every fifth, a reply every tenth.
inline void add_busy_channel(chat::Document& doc)
{
    std::mt19937 rng(7);
    static constexpr char const* authors[] = { "u_me", "u_lena", "u_otto", "u_maya" };
    std::int64_t ts = 1782400000;
    std::string last_root;
    for (int i = 0; i < busy_messages; ++i) {
        std::string const id = "m_busy" + std::to_string(i);
        ts += 90 + std::int64_t(rng() % 400);
        chat::SendMessage send {
            .channel = "c_crit", .id = id, .author = authors[(i / 3) % 4], .ts = ts, .text = message_text(rng)
        };
        if (i % 10 == 9 && !last_root.empty())
            send.parent = last_root;
        else
            last_root = id;
        chat::apply_action(doc, send);
        if (i % 5 == 0)
            chat::apply_action(doc, chat::AddReaction { "c_crit", id, "👍", "u_lena" });
    }
}

struct Percentiles {
    double median {};
    double p95 {};
};

inline Percentiles percentiles(std::vector<double> times)
{
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    auto at
        = [&](double q) { return times[std::min(times.size() - 1, std::size_t(q * double(times.size())))]; };
    return { at(0.5), at(0.95) };
}

} // namespace bench
