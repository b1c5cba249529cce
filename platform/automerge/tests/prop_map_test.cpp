// A map's keys: PropMap keeps what std::map would, in the same byte order, whether it holds its
// entries in one vector or in chunks, and a document's maps read, save and roll back alike either way.

#include "prop_map.h"

#include <automerge/document.h>
#include <automerge/view.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace automerge;

using Rng = std::mt19937_64;
using Model = std::map<std::string, std::uint64_t, std::less<>>;

std::size_t pick(Rng& rng, std::size_t n)
{
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
}

// Keys of any bytes, NULs and bytes past ASCII included, mostly short so that some share prefixes.
std::string random_key(Rng& rng)
{
    static constexpr char const alphabet[]
        = { 'a', 'b', 'z', '\0', '\x01', '\x7f', '\x80', '\xc3', '\xa9', '\xff' };
    std::string key(pick(rng, 7), '\0');
    for (char& c : key)
        c = pick(rng, 3) == 0 ? static_cast<char>(pick(rng, 256)) : alphabet[pick(rng, std::size(alphabet))];
    return key;
}

// One op under the key, whose counter stands for the value the model holds.
void set_payload(PropEntry& entry, std::uint64_t value)
{
    entry.ops = OpList {};
    StoredOp op;
    op.id = OpId { value, 0 };
    entry.ops.push_back(std::move(op));
}

std::uint64_t payload(PropEntry const& entry)
{
    EXPECT_EQ(entry.ops.size(), 1u);
    return entry.ops.empty() ? 0 : entry.ops.front().id.counter;
}

void expect_same(PropMap const& map, Model const& model)
{
    ASSERT_EQ(map.size(), model.size());
    EXPECT_EQ(map.empty(), model.empty());
    auto want = model.begin();
    for (PropEntry const& entry : map) {
        ASSERT_NE(want, model.end());
        ASSERT_EQ(entry.key, want->first);
        ASSERT_EQ(payload(entry), want->second);
        ++want;
    }
    EXPECT_EQ(want, model.end());
}

std::string bytes(std::initializer_list<unsigned char> list) { return std::string(list.begin(), list.end()); }

TEST(PropMap, EmptyMapHoldsNothing)
{
    PropMap map;
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.begin(), map.end());
    EXPECT_EQ(map.find(""), map.end());
    EXPECT_EQ(map.find("a"), map.end());
    PropMap const& read = map;
    EXPECT_EQ(read.begin(), read.end());
    EXPECT_EQ(read.find("a"), read.end());
}

// Random inserts, lookups and erases against std::map. The key counts take maps across the size
// where one vector turns into chunks and back.
TEST(PropMap, RandomEditsMatchStdMap)
{
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        Rng rng(seed);
        std::size_t const target = std::vector<std::size_t> { 10, 100, PropMap::max_chunk, 3000 }[seed % 4];
        PropMap map;
        Model model;
        std::uint64_t next = 1;
        for (int round = 0; round < 6; ++round) {
            // Grow towards the target, then shrink towards a fraction of it.
            bool const growing = round % 2 == 0;
            std::size_t const steps = target * 3 + 50;
            for (std::size_t step = 0; step < steps; ++step) {
                std::size_t const choice = pick(rng, 10);
                if (choice < (growing ? 6u : 2u)) {
                    std::string const key = random_key(rng) + std::to_string(pick(rng, target * 2 + 1));
                    PropEntry& entry = map.find_or_add(key);
                    ASSERT_EQ(entry.key, key);
                    auto const [it, added] = model.try_emplace(key, next);
                    if (added)
                        set_payload(entry, next++);
                    else
                        ASSERT_EQ(payload(entry), it->second);
                } else if (choice < 8 && !model.empty()) {
                    auto const victim
                        = std::next(model.begin(), static_cast<std::ptrdiff_t>(pick(rng, model.size())));
                    auto const at = map.find(victim->first);
                    ASSERT_NE(at, map.end());
                    map.erase(at);
                    model.erase(victim);
                } else {
                    std::string const key = pick(rng, 2) == 0 && !model.empty()
                        ? std::next(model.begin(), static_cast<std::ptrdiff_t>(pick(rng, model.size())))
                              ->first
                        : random_key(rng);
                    auto const found = map.find(key);
                    auto const want = model.find(key);
                    ASSERT_EQ(found == map.end(), want == model.end()) << "seed " << seed;
                    if (want != model.end()) {
                        ASSERT_EQ(found->key, key);
                        ASSERT_EQ(payload(*found), want->second);
                    }
                }
                if (step % 97 == 0) {
                    ASSERT_NO_FATAL_FAILURE(expect_same(map, model)) << "seed " << seed;
                }
            }
            ASSERT_NO_FATAL_FAILURE(expect_same(map, model)) << "seed " << seed;
        }
        // Emptied one key at a time, through whatever shapes the map takes on the way.
        while (!model.empty()) {
            auto const victim
                = std::next(model.begin(), static_cast<std::ptrdiff_t>(pick(rng, model.size())));
            map.erase(map.find(victim->first));
            model.erase(victim);
            if (model.size() % 53 == 0) {
                ASSERT_NO_FATAL_FAILURE(expect_same(map, model));
            }
        }
        ASSERT_NO_FATAL_FAILURE(expect_same(map, model));
    }
}

// A foreign document may add a great many keys to one map in any order.
TEST(PropMap, LargeMapFilledInRandomOrder)
{
    constexpr std::size_t count = 200'000;
    std::vector<std::string> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back("key-" + std::to_string(i * 7919 % 1'000'003));
    Rng rng(20240611);
    std::shuffle(keys.begin(), keys.end(), rng);
    PropMap map;
    for (std::size_t i = 0; i < count; ++i)
        set_payload(map.find_or_add(keys[i]), i);
    ASSERT_EQ(map.size(), count);
    for (std::size_t i = 0; i < count; i += 101) {
        auto const it = map.find(keys[i]);
        ASSERT_NE(it, map.end());
        EXPECT_EQ(payload(*it), i);
    }
    EXPECT_EQ(map.find("key-"), map.end());
    EXPECT_EQ(map.find("key-999999999"), map.end());
    std::sort(keys.begin(), keys.end());
    std::size_t i = 0;
    for (PropEntry const& entry : map)
        ASSERT_EQ(entry.key, keys[i++]);
    EXPECT_EQ(i, count);
}

TEST(PropMap, KeysInByteOrderWithNonAsciiAndNuls)
{
    // Bytes compare unsigned; a key sorts before every longer key it is a prefix of.
    std::vector<std::string> const ordered {
        "",
        bytes({ 0x00 }),
        bytes({ 0x00, 0x00 }),
        bytes({ 0x00, 'a' }),
        "a",
        bytes({ 'a', 0x00 }),
        bytes({ 'a', 0x00, 'b' }),
        "ab",
        "z",
        bytes({ 0x7f }),
        bytes({ 0x80 }),
        "\xc3\xa9", // é
        "\xc3\xa9t\xc3\xa9",
        "\xe2\x82\xac", // €
        "\xf0\x9f\x8e\x89", // 🎉
        bytes({ 0xff }),
        bytes({ 0xff, 0x00 }),
    };
    for (std::size_t filler : { std::size_t { 0 }, PropMap::max_chunk * 4 }) {
        Rng rng(filler + 1);
        std::vector<std::string> keys = ordered;
        // Filler keys between "b" and "c" put the map in chunks without moving the others' order.
        for (std::size_t i = 0; i < filler; ++i)
            keys.push_back("b" + std::to_string(i));
        std::shuffle(keys.begin(), keys.end(), rng);
        PropMap map;
        for (std::string const& key : keys)
            map.find_or_add(key);
        std::vector<std::string> read;
        for (PropEntry const& entry : map) {
            if (entry.key.starts_with('b'))
                continue;
            read.push_back(entry.key);
        }
        EXPECT_EQ(read, ordered) << "filler " << filler;
        EXPECT_EQ(map.size(), keys.size());
        for (std::string const& key : ordered) {
            auto const it = map.find(key);
            ASSERT_NE(it, map.end());
            EXPECT_EQ(it->key, key);
        }
        EXPECT_EQ(map.find(bytes({ 'a', 0x00, 'a' })), map.end());
        EXPECT_EQ(map.find(bytes({ 0xc3 })), map.end());
    }
}

// A loaded map comes in key order: each key is an append. A key out of order or seen before still
// lands in its place, once.
TEST(PropMap, AppendsInOrderAndPlacesTheRest)
{
    PropMap map;
    Model model;
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < PropMap::max_chunk * 3 + 17; ++i)
        keys.push_back("k" + std::to_string(100'000 + i * 2));
    map.reserve(keys.size());
    std::uint64_t next = 1;
    for (std::string const& key : keys) {
        PropEntry& entry = map.find_or_add(key);
        EXPECT_TRUE(entry.ops.empty());
        set_payload(entry, next);
        model.emplace(key, next++);
    }
    ASSERT_NO_FATAL_FAILURE(expect_same(map, model));
    for (std::string const& key : { keys.front(), keys[keys.size() / 2], keys.back() }) {
        PropEntry& again = map.find_or_add(key);
        EXPECT_EQ(payload(again), model.at(key));
    }
    for (std::size_t i : { std::size_t { 0 }, keys.size() / 3, keys.size() - 1 }) {
        std::string const between = "k" + std::to_string(100'000 + i * 2 + 1);
        set_payload(map.find_or_add(between), next);
        model.emplace(between, next++);
    }
    set_payload(map.find_or_add("a"), next);
    model.emplace("a", next++);
    ASSERT_NO_FATAL_FAILURE(expect_same(map, model));
}

// Keys appended in order fill whole chunks, so a chunk emptied between two full ones has no
// neighbour to merge into until it is gone.
TEST(PropMap, EmptiesAChunkBetweenFullOnes)
{
    PropMap map;
    Model model;
    std::vector<std::string> keys;
    for (std::uint64_t i = 0; i < PropMap::max_chunk * 4; ++i) {
        keys.push_back("k" + std::to_string(10'000 + i));
        set_payload(map.find_or_add(keys.back()), i + 1);
        model.emplace(keys.back(), i + 1);
    }
    for (std::size_t i = PropMap::max_chunk; i < PropMap::max_chunk * 2; ++i) {
        map.erase(map.find(keys[i]));
        model.erase(keys[i]);
        ASSERT_NO_FATAL_FAILURE(expect_same(map, model));
    }
    set_payload(map.find_or_add(keys[PropMap::max_chunk + 1]), 1);
    model.emplace(keys[PropMap::max_chunk + 1], 1);
    ASSERT_NO_FATAL_FAILURE(expect_same(map, model));
}

TEST(PropMap, CopiesHoldTheSameEntries)
{
    for (std::size_t count : { std::size_t { 5 }, PropMap::max_chunk * 5 }) {
        Rng rng(count);
        PropMap map;
        Model model;
        for (std::uint64_t i = 1; model.size() < count; ++i) {
            std::string const key = random_key(rng) + std::to_string(i);
            set_payload(map.find_or_add(key), i);
            model.emplace(key, i);
        }
        PropMap copy = map;
        ASSERT_NO_FATAL_FAILURE(expect_same(copy, model));
        PropMap moved = std::move(map);
        ASSERT_NO_FATAL_FAILURE(expect_same(moved, model));
        copy.erase(copy.find(model.begin()->first));
        ASSERT_NO_FATAL_FAILURE(expect_same(moved, model));
    }
}

// A document map with keys enough for chunks, written in random order: reads, views, a save and
// load, and a rollback (which takes keys out again) all see the keys in byte order.
TEST(PropMap, DocumentMapOfManyKeys)
{
    Rng rng(7);
    Document doc(ActorId { 0x0a }, CommitMode::Manual);
    auto const map = doc.put_object(root_obj, "m", ObjType::Map).value();
    Model model;
    std::uint64_t value = 0;
    while (model.size() < PropMap::max_chunk * 6) {
        std::string const key = random_key(rng) + "/" + std::to_string(pick(rng, 1'000'000));
        ASSERT_TRUE(doc.put(map, key, std::uint64_t { ++value }));
        model.insert_or_assign(key, value);
    }
    doc.commit(std::nullopt, 0);
    auto const expect_reads = [&](Document const& read) {
        std::vector<std::string> want;
        for (auto const& [key, v] : model)
            want.push_back(key);
        ASSERT_EQ(read.keys(map), want);
        ASSERT_EQ(read.length(map), model.size());
        auto it = model.begin();
        read.view(map).for_each_entry([&](std::string_view key, ValueView v) {
            ASSERT_NE(it, model.end());
            EXPECT_EQ(key, it->first);
            EXPECT_EQ(v.uint_value(), it->second);
            ++it;
        });
        EXPECT_EQ(it, model.end());
    };
    ASSERT_NO_FATAL_FAILURE(expect_reads(doc));

    // New keys, overwrites and deletes (of keys still there), then rolled back.
    Model kept = model;
    for (int i = 0; i < 3000; ++i) {
        if (i % 3 == 0) {
            auto const victim = std::next(kept.begin(), static_cast<std::ptrdiff_t>(pick(rng, kept.size())));
            ASSERT_TRUE(doc.delete_key(map, victim->first));
            kept.erase(victim);
        } else if (i % 3 == 1) {
            auto const target = std::next(kept.begin(), static_cast<std::ptrdiff_t>(pick(rng, kept.size())));
            ASSERT_TRUE(
                doc.put(map, target->first, std::uint64_t { 1'000'000 + static_cast<std::uint64_t>(i) }));
        } else {
            ASSERT_TRUE(doc.put(map, random_key(rng) + "+" + std::to_string(i), std::uint64_t { 1 }));
        }
    }
    EXPECT_EQ(doc.rollback(), 3000u);
    ASSERT_NO_FATAL_FAILURE(expect_reads(doc));

    auto loaded = Document::load(doc.save());
    ASSERT_TRUE(loaded);
    ASSERT_NO_FATAL_FAILURE(expect_reads(*loaded));
    EXPECT_EQ(loaded->save(), doc.save());
}

} // namespace
