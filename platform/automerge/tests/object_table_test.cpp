/*
 * Checks ObjectTable, a table from OpId to values, against std::unordered_map through random
 * inserts, erases and lookups, then checks that iteration visits exactly the model's entries, that
 * a copy holds the same values, and that stored values keep their address when another is
 * inserted.
 */
#include "object_table.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace automerge {
namespace {

struct Key {
    std::size_t operator()(OpId id) const noexcept
    {
        // Mixes counter and actor into one number for the model map; collisions only slow the
        // model, they do not change its answers.
        return std::hash<std::uint64_t> {}(id.counter * 31 + id.actor);
    }
};

// Random inserts, erases and lookups against std::unordered_map, with ids that crowd into runs
// (small counters, a few actors), so that erasing from the middle of a run is exercised.
TEST(ObjectTable, AgreesWithAHashMap)
{
    // A fixed seed makes a failure repeat, and each assertion reports its step.
    std::mt19937 rng(5);
    ObjectTable<int> table;
    std::unordered_map<OpId, int, Key> model;
    for (int step = 0; step < 200000; ++step) {
        // Counters under 3000 and three actors give 9000 possible ids, so the 200000 steps revisit
        // ids often and hit runs of close ids.
        OpId const id { rng() % 3000, static_cast<std::uint32_t>(rng() % 3) };
        switch (rng() % 3) {
        case 0:
            // Only absent ids are inserted, so an insert of an id already present is never
            // exercised.
            if (!model.contains(id)) {
                table.insert(id, step);
                model.emplace(id, step);
            }
            break;
        case 1:
            table.erase(id);
            model.erase(id);
            break;
        default: {
            int const* found = table.find(id);
            auto const it = model.find(id);
            ASSERT_EQ(found != nullptr, it != model.end()) << step;
            if (found) {
                ASSERT_EQ(*found, it->second) << step;
            }
        }
        }
        ASSERT_EQ(table.size(), model.size());
    }
    std::size_t visited = 0;
    table.for_each([&](OpId id, int value) {
        ++visited;
        EXPECT_EQ(model.at(id), value);
    });
    EXPECT_EQ(visited, model.size());

    ObjectTable<int> const copy = table;
    for (auto const& [id, value] : model)
        ASSERT_EQ(*copy.find(id), value);
    int* before = table.find(model.begin()->first);
    // Counter 1<<20 lies beyond every counter used above, an insert far from any existing run.
    table.insert(OpId { 1u << 20, 9 }, 1);
    EXPECT_EQ(table.find(model.begin()->first), before) << "values never move";
}

} // namespace
} // namespace automerge
