// Borrowed reads: a view reads what Document's own reads return, and the text a view keeps is
// refreshed by every change to its object.

#include "object_reads.h"
#include "op_set.h"

#include <automerge/document.h>
#include <automerge/view.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace automerge;

using Rng = std::mt19937_64;

// Three distinct actors, so each fork writes under its own actor and its changes stay apart until
// merged.
ActorId const kA { 0x0a };
ActorId const kB { 0x0b };
ActorId const kC { 0x0c };

// Uniform draw from 0 through n - 1. Every call in this file passes an n of at least 1; with 0,
// the bound n - 1 would wrap to the largest size_t.
std::size_t pick(Rng& rng, std::size_t n)
{
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
}

// The scalar accessors of a value view agree with the copy it hands out, and give nothing (or 0)
// for the other kinds.
void expect_accessors(ValueView view)
{
    // The view is taken by value, and value() hands out a copy that each accessor is checked
    // against. An object value must report kind Object and give an object view with the same id
    // and type. It must also give empty optionals and 0 from the scalar accessors.
    Value const value = view.value();
    if (auto const* ref = as_object(value)) {
        EXPECT_EQ(view.kind(), ValueKind::Object);
        ASSERT_TRUE(view.object());
        EXPECT_EQ(view.object().id(), ref->id);
        EXPECT_EQ(view.object().type(), ref->type);
        EXPECT_FALSE(view.string());
        EXPECT_FALSE(view.boolean());
        EXPECT_EQ(view.int_value(), 0);
        return;
    }
    // These defaults are what the accessors must give for kinds that don't carry them. For a Bool,
    // string is empty and int_value, uint_value and f64_value are all 0.
    EXPECT_FALSE(view.object());
    ValueKind want = ValueKind::Unknown;
    std::optional<std::string_view> string;
    std::optional<bool> boolean;
    std::int64_t int_value = 0;
    std::uint64_t uint_value = 0;
    double f64_value = 0;
    // Counter and Timestamp both report through int_value, so a Counter { 7 } expects 7. Null and
    // Bytes are checked by kind alone, and any alternative not listed must read as Unknown.
    std::visit(
        [&](auto const& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) {
                want = ValueKind::Null;
            } else if constexpr (std::is_same_v<T, bool>) {
                want = ValueKind::Bool;
                boolean = v;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                want = ValueKind::Int;
                int_value = v;
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                want = ValueKind::Uint;
                uint_value = v;
            } else if constexpr (std::is_same_v<T, double>) {
                want = ValueKind::F64;
                f64_value = v;
            } else if constexpr (std::is_same_v<T, std::string>) {
                want = ValueKind::String;
                string = v;
            } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                want = ValueKind::Bytes;
            } else if constexpr (std::is_same_v<T, Counter>) {
                want = ValueKind::Counter;
                int_value = v.value;
            } else if constexpr (std::is_same_v<T, Timestamp>) {
                want = ValueKind::Timestamp;
                int_value = v.millis;
            } else {
                want = ValueKind::Unknown;
            }
        },
        std::get<ScalarValue>(value));
    EXPECT_EQ(view.kind(), want);
    EXPECT_EQ(view.string(), string);
    EXPECT_EQ(view.boolean(), boolean);
    EXPECT_EQ(view.int_value(), int_value);
    EXPECT_EQ(view.uint_value(), uint_value);
    EXPECT_EQ(view.f64_value(), f64_value);
}

// Everything a view of `id` reads, and of every object under it, against Document's reads.
void expect_agrees(Document const& doc, ObjectView view, ObjId const& id)
{
    // Labels failures with the object's counter, since this recurses and a failure deep in the
    // tree would otherwise not say where it came from.
    SCOPED_TRACE(testing::Message() << "object " << id.counter);
    ASSERT_TRUE(view);
    EXPECT_EQ(view.id(), id);
    // ASSERT rather than EXPECT, because the branch below is chosen by type and a wrong type would
    // compare the wrong reads; ASSERT returns from this call only.
    ASSERT_EQ(view.type(), doc.object_type(id));
    EXPECT_EQ(view.length(), doc.length(id));

    std::vector<Value> values;
    std::vector<ValueView> children;
    // Gathers every value the view visits, in visit order, and checks the accessors of each.
    // Object values are kept so they can be recursed into after this object's own reads are done.
    auto const collect = [&](ValueView value) {
        values.push_back(value.value());
        if (value.kind() == ValueKind::Object)
            children.push_back(value);
        expect_accessors(value);
    };
    if (is_sequence(view.type())) {
        // The first read builds the text and keeps it; the second must give the kept copy with the
        // same content.
        EXPECT_EQ(view.text(), doc.text(id));
        EXPECT_EQ(view.text(), doc.text(id)); // the kept text
        view.for_each_element(collect);
        // A sequence has no entries, and a key that looks like an index, "0", must not reach its
        // elements.
        view.for_each_entry([](std::string_view, ValueView) { ADD_FAILURE() << "an entry of a sequence"; });
        EXPECT_FALSE(view.get("0"));
        // The counts must match before indexing, so doc.get(id, i) is only asked for positions
        // that exist.
        ASSERT_EQ(values.size(), doc.length(id));
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(values[i], doc.get(id, i)) << "element " << i;
    } else {
        std::vector<std::string> keys;
        // Keys are compared as a vector, so the view must visit them in the order doc.keys gives,
        // not just as the same set.
        view.for_each_entry([&](std::string_view key, ValueView value) {
            keys.emplace_back(key);
            collect(value);
        });
        view.for_each_element([](ValueView) { ADD_FAILURE() << "an element of a map"; });
        // A map has no elements and reads as empty text.
        EXPECT_EQ(view.text(), "");
        EXPECT_EQ(keys, doc.keys(id));
        for (std::string const& key : keys) {
            auto const value = view.get(key);
            ASSERT_TRUE(value) << key;
            EXPECT_EQ(value->value(), doc.get(id, key)) << key;
        }
        // A key never written gives no value at all.
        EXPECT_FALSE(view.get("no such key"));
    }
    // Both branches fill values in visit order, and that order must equal Document's own list of
    // values for the object.
    EXPECT_EQ(values, doc.values(id));
    // Recurses through the child's own object view, while the id to compare with comes from the
    // copied value. This checks nested views against Document at every depth.
    for (ValueView const& child : children)
        expect_agrees(doc, child.object(), as_object(child.value())->id);
}

// Starts at the root: doc.view() with no id must read the root object, which the id check in the
// overload above confirms.
void expect_agrees(Document const& doc) { expect_agrees(doc, doc.view(), root_obj); }

ScalarValue random_scalar(Rng& rng)
{
    // A mix of empty, one-byte, multi-byte UTF-8 and longer strings, so string and text reads see
    // varied byte lengths.
    static constexpr std::string_view kWords[]
        = { "", "a", "é", "語", "😀", "a longer string than fits inline" };
    // Ten cases, with 8 and 9 both reaching the default, so strings come up 2 times in 10 and each
    // other kind 1 time in 10.
    switch (pick(rng, 10)) {
    case 0:
        return Null {};
    case 1:
        return pick(rng, 2) == 0;
    case 2:
        // Integers from -100 through 99: pick gives 0 to 199, which is then shifted down by 100.
        return static_cast<std::int64_t>(pick(rng, 200)) - 100;
    case 3:
        return std::uint64_t { pick(rng, 1000) };
    case 4:
        // Multiples of 1/8 from 0 to 12.375, all exact in binary, so the equality checks on
        // doubles compare exact values.
        return static_cast<double>(pick(rng, 100)) / 8.0;
    case 5:
        // Zero to 19 bytes, so empty byte arrays occur too.
        return std::vector<std::uint8_t>(pick(rng, 20), 0x5a);
    case 6:
        return Counter { static_cast<std::int64_t>(pick(rng, 10)) };
    case 7:
        return Timestamp { static_cast<std::int64_t>(pick(rng, 1'000'000)) };
    default:
        return std::string(kWords[pick(rng, std::size(kWords))]);
    }
}

ObjType random_type(Rng& rng)
{
    // Each of the four object types comes up with equal odds.
    static constexpr ObjType kTypes[] = { ObjType::Map, ObjType::List, ObjType::Text, ObjType::Table };
    return kTypes[pick(rng, std::size(kTypes))];
}

// Every object of the document, read through Document alone.
void objects_under(Document const& doc, ObjId const& id, std::vector<ObjId>& out)
{
    // A preorder walk through Document's reads only, root first. The root is always in the list,
    // so the caller's pick never sees an empty list. Objects held as sequence elements are found
    // too, since values covers elements.
    out.push_back(id);
    for (Value const& value : doc.values(id)) {
        if (auto const* ref = as_object(value))
            objects_under(doc, ref->id, out);
    }
}

// Increments are tried only where this holds: a value is present and scalar_if<Counter> finds a
// Counter in it.
bool holds_counter(std::optional<Value> const& value) { return value && scalar_if<Counter>(*value); }

void random_map_write(Document& doc, ObjId const& map, Rng& rng, bool nest)
{
    // Only five keys, so writes often land on a key already written or deleted. This gives
    // overwrites, deletes of present keys and increments of existing counters.
    static constexpr std::string_view kKeys[] = { "a", "b", "c", "d", "e" };
    auto const key = kKeys[pick(rng, std::size(kKeys))];
    // Case 0 deletes. Case 1 nests an object when allowed, otherwise it falls through to 2. Case 2
    // increments when the key holds a counter, otherwise it falls through to a put. Cases 3 to 5
    // put a scalar. With nesting off and no counter at the key, 5 draws in 6 put.
    switch (pick(rng, 6)) {
    case 0:
        // The key is drawn without looking at the map, so it may already be absent.
        ASSERT_TRUE(doc.delete_key(map, key));
        break;
    case 1:
        if (nest) {
            ASSERT_TRUE(doc.put_object(map, key, random_type(rng)));
            break;
        }
        [[fallthrough]];
    case 2:
        if (holds_counter(doc.get(map, key))) {
            ASSERT_TRUE(doc.increment(map, key, static_cast<std::int64_t>(pick(rng, 10)) - 5));
            break;
        }
        [[fallthrough]];
    default:
        ASSERT_TRUE(doc.put(map, key, random_scalar(rng)));
    }
}

void random_list_write(Document& doc, ObjId const& list, Rng& rng, bool nest)
{
    // Insert positions run 0 through length, so pick(length + 1) can append at the end. On an
    // empty list, inserting is the only write possible.
    std::size_t const length = doc.length(list);
    // Inserts happen on an empty list or on 1 draw in 3. Of those, 1 in 4 insert an object while
    // nesting is allowed.
    if (length == 0 || pick(rng, 3) == 0) {
        if (nest && pick(rng, 4) == 0)
            ASSERT_TRUE(doc.insert_object(list, pick(rng, length + 1), random_type(rng)));
        else
            ASSERT_TRUE(doc.insert(list, pick(rng, length + 1), random_scalar(rng)));
        return;
    }
    // length is nonzero here, so at is a valid index from 0 through length - 1.
    std::size_t const at = pick(rng, length);
    // Case 0 deletes the element. Case 1 increments it if it holds a counter, otherwise it falls
    // through to a put. Cases 2 and 3 overwrite it with a scalar.
    switch (pick(rng, 4)) {
    case 0:
        ASSERT_TRUE(doc.delete_element(list, at));
        break;
    case 1:
        if (holds_counter(doc.get(list, at))) {
            ASSERT_TRUE(doc.increment(list, at, static_cast<std::int64_t>(pick(rng, 10)) - 5));
            break;
        }
        [[fallthrough]];
    default:
        ASSERT_TRUE(doc.put(list, at, random_scalar(rng)));
    }
}

void random_text_write(Document& doc, ObjId const& text, Rng& rng)
{
    static constexpr std::string_view kLetters[] = { "a", "b", "é", "語", "😀", " " };
    std::size_t const length = doc.length(text);
    // pos runs 0 through length, so a splice may start at the end.
    std::size_t const pos = pick(rng, length + 1);
    std::string insert;
    // Zero to four letters, some of them multi-byte, so the insert may be empty.
    for (std::size_t n = pick(rng, 5); n > 0; --n)
        insert += kLetters[pick(rng, std::size(kLetters))];
    // On nonempty text, 1 draw in 8 overwrites an element with a scalar instead of splicing. A
    // string scalar may be empty or several characters long.
    if (length > 0 && pick(rng, 8) == 0) {
        // A non-string element reads as U+FFFC.
        ASSERT_TRUE(doc.put(text, pick(rng, length), random_scalar(rng)));
        return;
    }
    // Deletes 0 to min(length - pos, 3) elements, never past the end; pos is at most length, so
    // the subtraction cannot wrap. For length 5 and pos 4, pick(rng, 2) gives 0 or 1.
    std::size_t const del = pick(rng, std::min<std::size_t>(length - pos, 3) + 1);
    ASSERT_TRUE(doc.splice_text(text, pos, del, insert));
}

void random_write(Document& doc, Rng& rng)
{
    std::vector<ObjId> objects;
    // Targets come from Document's reads, not from views, so the writes made don't depend on the
    // code under test.
    objects_under(doc, root_obj, objects);
    ObjId const target = objects[pick(rng, objects.size())];
    // New objects are made only while the tree holds fewer than 12, which bounds its growth;
    // merges can still bring in more.
    bool const nest = objects.size() < 12;
    // The target came from this document, so object_type has a value, and each of the four types
    // is handled.
    switch (*doc.object_type(target)) {
    case ObjType::Map:
    case ObjType::Table:
        random_map_write(doc, target, rng, nest);
        break;
    case ObjType::List:
        random_list_write(doc, target, rng, nest);
        break;
    case ObjType::Text:
        random_text_write(doc, target, rng);
        break;
    }
}

TEST(View, RandomDocumentsReadAlike)
{
    // Seeding mt19937_64 with 1 through 25 gives the same runs every time, and the traced seed
    // names the run that failed.
    for (std::uint64_t seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(seed);
        Rng rng(seed);
        // The origin holds a list, a text and a counter at the root. The forks therefore start
        // with a target of each kind, and their writes to these shared objects conflict once
        // merged.
        Document origin(kA);
        ASSERT_TRUE(origin.put_object(root_obj, "list", ObjType::List));
        ASSERT_TRUE(origin.put_object(root_obj, "text", ObjType::Text));
        ASSERT_TRUE(origin.put(root_obj, "counter", Counter { 3 }));
        std::vector<Document> docs;
        // Three forks of one origin, each under its own actor, written concurrently.
        docs.push_back(origin.fork(kA));
        docs.push_back(origin.fork(kB));
        docs.push_back(origin.fork(kC));
        for (int round = 0; round < 8; ++round) {
            for (Document& doc : docs) {
                // One batch in three runs in an explicit transaction, and about half of its writes
                // are followed by a full check while the writes are still pending.
                bool const grouped = pick(rng, 3) == 0;
                if (grouped)
                    doc.begin_transaction();
                for (std::size_t n = pick(rng, 6) + 1; n > 0; --n) {
                    random_write(doc, rng);
                    // Views see pending writes, and a kept text must follow them.
                    if (grouped && pick(rng, 2) == 0)
                        expect_agrees(doc);
                }
                // One grouped batch in four is rolled back, with its count discarded; the rest
                // commit. Every document is checked after each batch, so a kept text must also
                // follow a rollback.
                if (grouped && pick(rng, 4) == 0)
                    (void)doc.rollback();
                else
                    doc.commit();
                expect_agrees(doc);
            }
            // Concurrent writes meet: conflicts, and deletes of what the other side changed.
            Document& to = docs[pick(rng, docs.size())];
            // Both ends are drawn at random and may be the same document, so a document is
            // sometimes merged with itself.
            ASSERT_TRUE(to.merge(docs[pick(rng, docs.size())]));
            expect_agrees(to);
        }
        // After all rounds, each document merges every document, itself included, and is checked
        // again.
        for (Document& to : docs) {
            for (Document const& from : docs)
                ASSERT_TRUE(to.merge(from));
            expect_agrees(to);
        }
        // Saving and loading must give a document whose views still agree with its own reads.
        auto const loaded = Document::load(docs[0].save());
        ASSERT_TRUE(loaded);
        expect_agrees(*loaded);
    }
}

// A named builder for a fixed document. build is a plain function pointer, so each builder lambda
// must capture nothing in order to convert to one.
struct HandMade {
    std::string_view name;
    void (*build)(Document& doc);
};

HandMade const kHandMade[] = {
    { "empty document", [](Document&) {} },
    { "scalars of every kind",
        [](Document& doc) {
            ASSERT_TRUE(doc.put(root_obj, "null", Null {}));
            ASSERT_TRUE(doc.put(root_obj, "true", true));
            ASSERT_TRUE(doc.put(root_obj, "false", false));
            ASSERT_TRUE(doc.put(root_obj, "int", std::int64_t { -42 }));
            // 2^63 is past the largest int64, so this value can only be held as a Uint.
            ASSERT_TRUE(doc.put(root_obj, "uint", std::uint64_t { 1ull << 63 }));
            ASSERT_TRUE(doc.put(root_obj, "f64", 2.5));
            ASSERT_TRUE(doc.put(root_obj, "string", std::string("short")));
            ASSERT_TRUE(doc.put(root_obj, "long string", std::string(100, 'x')));
            ASSERT_TRUE(doc.put(root_obj, "empty string", std::string()));
            ASSERT_TRUE(doc.put(root_obj, "bytes", std::vector<std::uint8_t> { 1, 2, 3 }));
            ASSERT_TRUE(doc.put(root_obj, "counter", Counter { 7 }));
            ASSERT_TRUE(doc.put(root_obj, "timestamp", Timestamp { 1'700'000'000'000 }));
        } },
    { "counters with increments",
        [](Document& doc) {
            ASSERT_TRUE(doc.put(root_obj, "c", Counter { 10 }));
            // The counter goes 10, 15, -5. After the fork, one side adds 100 and the other 1000,
            // so the merged counter reads -5 + 1100 = 1095.
            ASSERT_TRUE(doc.increment(root_obj, "c", 5));
            ASSERT_TRUE(doc.increment(root_obj, "c", -20));
            // value() on the returned optional throws bad_optional_access if put_object gave no
            // id.
            auto const list = doc.put_object(root_obj, "l", ObjType::List).value();
            // A counter held as a list element, incremented from 1 to 42.
            ASSERT_TRUE(doc.insert(list, 0, Counter { 1 }));
            ASSERT_TRUE(doc.increment(list, 0, 41));
            // Concurrent increments of one counter add up.
            Document other = doc.fork(kB);
            ASSERT_TRUE(other.increment(root_obj, "c", 100));
            ASSERT_TRUE(doc.increment(root_obj, "c", 1000));
            ASSERT_TRUE(doc.merge(other));
        } },
    { "conflicting puts",
        [](Document& doc) {
            auto const list = doc.put_object(root_obj, "l", ObjType::List).value();
            ASSERT_TRUE(doc.insert(list, 0, std::int64_t { 1 }));
            // Forked after the list exists, so both sides write to the same key and the same
            // element. The merged document holds a conflict at each, and the views must pick the
            // value Document's reads pick.
            Document other = doc.fork(kB);
            ASSERT_TRUE(doc.put(root_obj, "k", std::string("from a")));
            ASSERT_TRUE(other.put(root_obj, "k", std::string("from b")));
            ASSERT_TRUE(doc.put(list, 0, true));
            ASSERT_TRUE(other.put(list, 0, 3.0));
            ASSERT_TRUE(doc.merge(other));
        } },
    { "concurrent objects at one key",
        [](Document& doc) {
            // Forked before either object exists, so the two sides make a Map and a List at "o"
            // concurrently. The view must give the same winner and recurse into it.
            Document other = doc.fork(kB);
            auto const map = doc.put_object(root_obj, "o", ObjType::Map).value();
            ASSERT_TRUE(doc.put(map, "x", std::int64_t { 1 }));
            auto const list = other.put_object(root_obj, "o", ObjType::List).value();
            ASSERT_TRUE(other.insert(list, 0, std::string("y")));
            ASSERT_TRUE(doc.merge(other));
        } },
    { "deleted keys",
        [](Document& doc) {
            ASSERT_TRUE(doc.put(root_obj, "gone", std::int64_t { 1 }));
            ASSERT_TRUE(doc.put(root_obj, "kept", std::int64_t { 2 }));
            // Both a scalar key and a key holding a text object are deleted before the fork.
            ASSERT_TRUE(doc.put_object(root_obj, "gone object", ObjType::Text));
            ASSERT_TRUE(doc.delete_key(root_obj, "gone"));
            ASSERT_TRUE(doc.delete_key(root_obj, "gone object"));
            // A delete concurrent with a put leaves the put.
            Document other = doc.fork(kB);
            ASSERT_TRUE(doc.delete_key(root_obj, "kept"));
            ASSERT_TRUE(other.put(root_obj, "kept", std::int64_t { 3 }));
            ASSERT_TRUE(doc.merge(other));
        } },
    { "deleted elements",
        [](Document& doc) {
            auto const list = doc.put_object(root_obj, "l", ObjType::List).value();
            // Elements 0 to 5 are inserted, then deleted at indexes 0, 2 and 3. The list goes from
            // [0..5] to [1,2,3,4,5], then [1,2,4,5], then [1,2,4].
            for (std::int64_t i = 0; i < 6; ++i)
                ASSERT_TRUE(doc.insert(list, static_cast<std::size_t>(i), i));
            ASSERT_TRUE(doc.delete_element(list, 0));
            ASSERT_TRUE(doc.delete_element(list, 2));
            ASSERT_TRUE(doc.delete_element(list, 3));
            auto const text = doc.put_object(root_obj, "t", ObjType::Text).value();
            ASSERT_TRUE(doc.splice_text(text, 0, 0, "abcdef"));
            // Deleting 2 characters at 1 from "abcdef" leaves "adef".
            ASSERT_TRUE(doc.splice_text(text, 1, 2, ""));
        } },
    { "everything deleted",
        [](Document& doc) {
            auto const list = doc.put_object(root_obj, "l", ObjType::List).value();
            // Every element is deleted, leaving an empty list and an empty text that once held
            // elements.
            ASSERT_TRUE(doc.insert(list, 0, std::int64_t { 1 }));
            ASSERT_TRUE(doc.delete_element(list, 0));
            auto const text = doc.put_object(root_obj, "t", ObjType::Text).value();
            ASSERT_TRUE(doc.splice_text(text, 0, 0, "abc"));
            ASSERT_TRUE(doc.splice_text(text, 0, 3, ""));
        } },
    { "nested objects",
        [](Document& doc) {
            // Three messages, each a map with a text and a reactions list that holds a further
            // list. expect_agrees therefore recurses four objects deep below the root.
            auto const messages = doc.put_object(root_obj, "messages", ObjType::List).value();
            for (std::size_t i = 0; i < 3; ++i) {
                auto const message = doc.insert_object(messages, i, ObjType::Map).value();
                ASSERT_TRUE(doc.put(message, "author", std::string("someone")));
                ASSERT_TRUE(doc.put(message, "time", Timestamp { static_cast<std::int64_t>(i) }));
                auto const body = doc.put_object(message, "body", ObjType::Text).value();
                ASSERT_TRUE(doc.splice_text(body, 0, 0, "hello 😀"));
                auto const reactions = doc.put_object(message, "reactions", ObjType::List).value();
                ASSERT_TRUE(doc.insert(reactions, 0, std::string("👍")));
                auto const inner = doc.insert_object(reactions, 1, ObjType::List).value();
                ASSERT_TRUE(doc.insert(inner, 0, std::uint64_t { i }));
            }
        } },
    { "text with elements that are not strings",
        [](Document& doc) {
            // "abcd" gets an int put on 'b', a map put on 'c' and a counter inserted at the end.
            // By the U+FFFC rule it reads 'a', U+FFFC, U+FFFC, 'd', U+FFFC.
            auto const text = doc.put_object(root_obj, "t", ObjType::Text).value();
            ASSERT_TRUE(doc.splice_text(text, 0, 0, "abcd"));
            ASSERT_TRUE(doc.put(text, 1, std::int64_t { 5 }));
            ASSERT_TRUE(doc.put_object(text, 2, ObjType::Map));
            ASSERT_TRUE(doc.insert(text, 4, Counter { 1 }));
        } },
    { "list read as text",
        [](Document& doc) {
            // A list whose elements are a two-character string, an int and a one-character string;
            // the view's reads of it must match Document's.
            auto const list = doc.put_object(root_obj, "l", ObjType::List).value();
            ASSERT_TRUE(doc.insert(list, 0, std::string("ab")));
            ASSERT_TRUE(doc.insert(list, 1, std::int64_t { 1 }));
            ASSERT_TRUE(doc.insert(list, 2, std::string("c")));
        } },
    { "table",
        [](Document& doc) {
            // A table holding both a scalar and a nested map.
            auto const table = doc.put_object(root_obj, "t", ObjType::Table).value();
            ASSERT_TRUE(doc.put(table, "row", std::string("r")));
            ASSERT_TRUE(doc.put_object(table, "sub", ObjType::Map));
        } },
};

TEST(View, HandMadeDocumentsReadAlike)
{
    // Each builder runs on a fresh document under kA. The document is checked, then saved, loaded
    // and checked again.
    for (HandMade const& c : kHandMade) {
        SCOPED_TRACE(c.name);
        Document doc(kA);
        c.build(doc);
        expect_agrees(doc);
        auto const loaded = Document::load(doc.save());
        ASSERT_TRUE(loaded);
        expect_agrees(*loaded);
    }
}

TEST(View, CounterReadsItsTotal)
{
    Document doc(kA);
    ASSERT_TRUE(doc.put(root_obj, "c", Counter { 10 }));
    // 10 plus -15 must read as the total -5, both from int_value and in the copied Counter.
    ASSERT_TRUE(doc.increment(root_obj, "c", -15));
    auto const value = doc.view().get("c");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->kind(), ValueKind::Counter);
    EXPECT_EQ(value->int_value(), -5);
    EXPECT_EQ(value->value(), (Value { ScalarValue { Counter { -5 } } }));
}

TEST(View, EmptyViewReadsEmpty)
{
    Document doc(kA);
    auto const list = doc.put_object(root_obj, "l", ObjType::List).value();
    ASSERT_TRUE(doc.insert(list, 0, std::int64_t { 1 }));
    ASSERT_TRUE(doc.put(root_obj, "k", std::string("v")));
    // An id no op made: counter 999 under kB, in a document that only kA wrote to.
    ObjId const missing { 999, kB };
    // A default view and a view of a missing object must both read as empty: falsy, typed Map,
    // with the root's id, and with no keys, elements or text.
    for (ObjectView const view : { ObjectView {}, doc.view(missing) }) {
        EXPECT_FALSE(view);
        EXPECT_EQ(view.type(), ObjType::Map);
        EXPECT_EQ(view.id(), root_obj);
        EXPECT_FALSE(view.get("k"));
        EXPECT_EQ(view.length(), 0u);
        EXPECT_EQ(view.text(), "");
        view.for_each_element([](ValueView) { ADD_FAILURE() << "an element of an empty view"; });
        view.for_each_entry(
            [](std::string_view, ValueView) { ADD_FAILURE() << "an entry of an empty view"; });
    }
    // A scalar makes no object.
    auto const scalar = doc.view().get("k");
    // "k" holds a string, so its value view gives a falsy object view.
    ASSERT_TRUE(scalar);
    EXPECT_FALSE(scalar->object());
}

TEST(View, MapKeyHoldingAListGivesTheList)
{
    Document doc(kA);
    auto const list = doc.put_object(root_obj, "items", ObjType::List).value();
    ASSERT_TRUE(doc.insert(list, 0, std::string("first")));
    ASSERT_TRUE(doc.insert(list, 1, std::int64_t { 2 }));
    auto const value = doc.view().get("items");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->kind(), ValueKind::Object);
    // The copied value is a reference to the list that carries its id and type.
    EXPECT_EQ(value->value(), (Value { ObjectRef { list, ObjType::List } }));
    ObjectView const items = value->object();
    ASSERT_TRUE(items);
    EXPECT_EQ(items.type(), ObjType::List);
    EXPECT_EQ(items.id(), list);
    EXPECT_EQ(items.length(), 2u);
    // "first" is a value in the list, not a key, so get on a list finds nothing.
    EXPECT_FALSE(items.get("first"));
    std::vector<Value> elements;
    items.for_each_element([&](ValueView element) { elements.push_back(element.value()); });
    EXPECT_EQ(elements, doc.values(list));
    // The same object as a view of its id.
    EXPECT_EQ(doc.view(list).id(), list);
    // A view made from the list's id reads the same object as the one reached through the root.
    EXPECT_EQ(doc.view(list).length(), 2u);
}

// Each edit changes the text under "t", which read "hello world" (and was read through a view)
// before it; afterwards a new view must read `want`. "\xEF\xBF\xBC" is U+FFFC, what an element
// that is not a string reads as.
struct TextEdit {
    std::string_view name;
    void (*edit)(Document& doc, ObjId const& text);
    std::string_view want;
};

// Traces for the first cases, all on "hello world": "," inserted at 5 follows "hello"; deleting 6
// from 0 removes "hello "; element 4 is the 'o' of "hello"; a non-string put at 0 replaces 'h';
// and element 10 is the final 'd', replaced by a map.
TextEdit const kTextEdits[] = {
    { "splice in", [](Document& doc, ObjId const& text) { ASSERT_TRUE(doc.splice_text(text, 5, 0, ",")); },
        "hello, world" },
    { "splice out", [](Document& doc, ObjId const& text) { ASSERT_TRUE(doc.splice_text(text, 0, 6, "")); },
        "world" },
    { "delete an element", [](Document& doc, ObjId const& text) { ASSERT_TRUE(doc.delete_element(text, 4)); },
        "hell world" },
    { "put a string on an element",
        [](Document& doc, ObjId const& text) { ASSERT_TRUE(doc.put(text, 0, std::string("J"))); },
        "Jello world" },
    { "put a number on an element",
        [](Document& doc, ObjId const& text) { ASSERT_TRUE(doc.put(text, 0, std::int64_t { 1 })); },
        "\xEF\xBF\xBC"
        "ello world" },
    { "put an object on an element",
        [](Document& doc, ObjId const& text) { ASSERT_TRUE(doc.put_object(text, 10, ObjType::Map)); },
        "hello worl\xEF\xBF\xBC" },
    { "insert a counter and increment it",
        [](Document& doc, ObjId const& text) {
            ASSERT_TRUE(doc.insert(text, 0, Counter { 1 }));
            // This reads while the counter is 1, so a kept text exists before the increment. The
            // increment leaves what the text reads unchanged.
            EXPECT_EQ(doc.view(text).text(),
                "\xEF\xBF\xBC"
                "hello world");
            ASSERT_TRUE(doc.increment(text, 0, 2));
            // Keeps only the first element visited, the counter at 0, which must read 1 + 2 = 3.
            std::optional<ValueView> element;
            doc.view(text).for_each_element([&](ValueView v) {
                if (!element)
                    element = v;
            });
            ASSERT_TRUE(element);
            EXPECT_EQ(element->int_value(), 3);
        },
        "\xEF\xBF\xBC"
        "hello world" },
    { "transaction rolled back",
        [](Document& doc, ObjId const& text) {
            doc.begin_transaction();
            // Deleting "hello" and inserting "goodbye" gives "goodbye world"; the put then
            // replaces 'g' with "G".
            ASSERT_TRUE(doc.splice_text(text, 0, 5, "goodbye"));
            ASSERT_TRUE(doc.put(text, 0, std::string("G")));
            // Read while pending, so the kept text holds the writes the rollback takes back.
            EXPECT_EQ(doc.view(text).text(), "Goodbye world");
            // The rollback must restore both the document and its kept text. The "!" appended at
            // 11 then checks that later writes build on the restored text.
            EXPECT_EQ(doc.rollback(), 13u); // 7 inserts, 5 deletes and the put
            EXPECT_EQ(doc.view(text).text(), "hello world");
            ASSERT_TRUE(doc.splice_text(text, 11, 0, "!"));
        },
        "hello world!" },
    { "rolled back in manual mode",
        [](Document& doc, ObjId const& text) {
            // A copy loaded under kC in manual commit mode; its splice is taken back by rollback,
            // and value() throws if the load failed.
            Document manual = Document::load(doc.save(), kC, CommitMode::Manual).value();
            EXPECT_EQ(manual.view(text).text(), "hello world");
            ASSERT_TRUE(manual.splice_text(text, 0, 11, "x"));
            EXPECT_EQ(manual.view(text).text(), "x");
            (void)manual.rollback();
            EXPECT_EQ(manual.view(text).text(), "hello world");
            // The manual copy is separate, so only this edit reaches doc: 'h' becomes 'H'.
            ASSERT_TRUE(doc.splice_text(text, 0, 1, "H"));
        },
        "Hello world" },
    { "changes applied from a fork",
        [](Document& doc, ObjId const& text) {
            Document other = doc.fork(kB);
            // ">> " adds three elements at the front, so the old final 'd' moves from 10 to 13.
            ASSERT_TRUE(other.splice_text(text, 0, 0, ">> "));
            ASSERT_TRUE(other.delete_element(text, 3 + 10));
            // Only the changes doc lacks are taken from other and applied, without a merge.
            ASSERT_TRUE(doc.apply_changes(doc.get_changes_added(other)));
        },
        ">> hello worl" },
    { "merged from a fork",
        [](Document& doc, ObjId const& text) {
            Document other = doc.fork(kB);
            ASSERT_TRUE(other.splice_text(text, 11, 0, " and more"));
            ASSERT_TRUE(doc.splice_text(text, 0, 0, "oh "));
            ASSERT_TRUE(doc.merge(other));
        },
        "oh hello world and more" },
    { "loaded incrementally",
        [](Document& doc, ObjId const& text) {
            Document other = doc.fork(kB);
            (void)other.save();
            // A full save comes before the put and an incremental save after it; loading that must
            // carry the 'W' at 6 into doc.
            ASSERT_TRUE(other.put(text, 6, std::string("W")));
            ASSERT_TRUE(doc.load_incremental(other.save_incremental()));
        },
        "hello World" },
    { "loaded",
        [](Document& doc, ObjId const& text) {
            Document other = doc.fork(kB);
            ASSERT_TRUE(other.splice_text(text, 0, 11, "fresh"));
            // doc is replaced wholesale by a load of other's save under kA. Its views must read
            // the loaded text, not any text kept before.
            doc = Document::load(other.save(), kA).value();
        },
        "fresh" },
    { "a change that fails takes back its ops",
        [](Document& doc, ObjId const& text) {
            Document other = doc.fork(kB);
            ASSERT_TRUE(other.splice_text(text, 0, 0, "XY"));
            // The splice is one change. A copy of its last op is turned into a set on an element
            // no op made and appended to it. Applying the change must then fail and take back the
            // change's earlier ops, leaving "hello world".
            auto changes = doc.get_changes_added(other);
            ASSERT_EQ(changes.size(), 1u);
            Op bad = changes[0].ops.back();
            bad.key = ElemId { OpId { 999, 0 } }; // no such element
            bad.insert = false;
            bad.pred = { OpId { 999, 0 } };
            changes[0].ops.push_back(bad);
            EXPECT_FALSE(doc.apply_changes(changes));
        },
        "hello world" },
};

TEST(View, KeptTextFollowsEveryChange)
{
    // Each edit runs on a fresh document whose text was read once through a view. A kept text
    // therefore exists before the edit and must be refreshed by it.
    for (TextEdit const& c : kTextEdits) {
        SCOPED_TRACE(c.name);
        Document doc(kA);
        auto const text = doc.put_object(root_obj, "t", ObjType::Text).value();
        ASSERT_TRUE(doc.splice_text(text, 0, 0, "hello world"));
        EXPECT_EQ(doc.view(text).text(), "hello world");
        c.edit(doc, text);
        // A new view, Document's own read and a view reached from the root must all give want.
        EXPECT_EQ(doc.view(text).text(), c.want);
        EXPECT_EQ(doc.text(text), c.want);
        // Read again through the root, as a frame does.
        auto const t = doc.view().get("t");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->object().text(), c.want);
    }
}

TEST(View, KeptTextOfAnotherObjectIsUntouched)
{
    Document doc(kA);
    auto const first = doc.put_object(root_obj, "first", ObjType::Text).value();
    auto const second = doc.put_object(root_obj, "second", ObjType::Text).value();
    ASSERT_TRUE(doc.splice_text(first, 0, 0, "one"));
    ASSERT_TRUE(doc.splice_text(second, 0, 0, "two"));
    // Both texts are read through views, so each has a kept text.
    EXPECT_EQ(doc.view(first).text(), "one");
    EXPECT_EQ(doc.view(second).text(), "two");
    // Editing the second text refreshes only its own kept text; the first still reads "one".
    ASSERT_TRUE(doc.splice_text(second, 3, 0, "!"));
    EXPECT_EQ(doc.view(first).text(), "one");
    EXPECT_EQ(doc.view(second).text(), "two!");
    // A fork keeps nothing of its original's kept text, and its edits stay its own.
    Document other = doc.fork(kB);
    // The fork's edit reaches only the fork, and doc's kept text for first stays "one".
    ASSERT_TRUE(other.splice_text(first, 0, 3, "uno"));
    EXPECT_EQ(other.view(first).text(), "uno");
    EXPECT_EQ(doc.view(first).text(), "one");
}

// At the op set: every kind of op on an element, and taking one back, makes the next read build the
// text again; a read with nothing changed in between does not.
TEST(View, EveryOpOnASequenceDropsItsKeptText)
{
    OpSet ops;
    std::uint32_t const actor = ops.actors().intern(kA);
    OpId const text { 1, actor };
    ASSERT_TRUE(ops.apply(text, Op { .obj = root_id, .key = std::string("t"), .action = Action::MakeText }));
    // Counts how often the builder runs, since text() calls it only when no kept text exists. A
    // second read, with a builder that fails the test if called, must give the same kept text. The
    // result is copied out as a std::string before the next op.
    auto const read = [&](std::size_t want_builds) {
        std::size_t builds = 0;
        // The object is looked up again on each read, after whatever op came before it.
        Sequence const& elements = ops.object(text)->elements;
        std::string_view const kept = elements.text([&](std::string& out) {
            ++builds;
            append_text(elements, out);
        });
        EXPECT_EQ(builds, want_builds);
        EXPECT_EQ(elements.text([](std::string&) { ADD_FAILURE() << "built again with no change"; }), kept);
        return std::string(kept);
    };
    // at(c, by) builds the op id c@by, used both to apply ops and to name elements.
    auto const at = [](std::uint64_t counter, std::uint32_t by) { return OpId { counter, by }; };
    // Even empty text is built once, on the first read.
    EXPECT_EQ(read(1), "");

    // An empty ElemId as key, with insert set, places the element at the head.
    Op const insert_a { .obj = text, .key = ElemId {}, .insert = true, .value = std::string("a") };
    ASSERT_TRUE(ops.apply(at(2, actor), insert_a));
    EXPECT_EQ(read(1), "a");
    // Inserted after element 2@actor, so the text reads "a" then "b".
    Op const insert_b {
        .obj = text, .key = ElemId { at(2, actor) }, .insert = true, .value = std::string("b")
    };
    ASSERT_TRUE(ops.apply(at(3, actor), insert_b));
    EXPECT_EQ(read(1), "ab");
    // Not an insert: this overwrites element 2, the "a", naming the insert as its predecessor.
    Op const set {
        .obj = text, .key = ElemId { at(2, actor) }, .value = std::string("c"), .pred = { at(2, actor) }
    };
    ASSERT_TRUE(ops.apply(at(4, actor), set));
    EXPECT_EQ(read(1), "cb");
    // Deletes element 3, the "b".
    Op const del {
        .obj = text, .key = ElemId { at(3, actor) }, .action = Action::Delete, .pred = { at(3, actor) }
    };
    ASSERT_TRUE(ops.apply(at(5, actor), del));
    EXPECT_EQ(read(1), "c");
    // A counter inserted at the head reads as U+FFFC before "c".
    Op const counter { .obj = text, .key = ElemId {}, .insert = true, .value = Counter { 1 } };
    ASSERT_TRUE(ops.apply(at(6, actor), counter));
    EXPECT_EQ(read(1),
        "\xEF\xBF\xBC"
        "c");
    Op const increment { .obj = text,
        .key = ElemId { at(6, actor) },
        .action = Action::Increment,
        .value = std::int64_t { 2 },
        .pred = { at(6, actor) } };
    // The increment doesn't change what the text reads, yet the next read must still build once,
    // so even this op drops the kept text.
    ASSERT_TRUE(ops.apply(at(7, actor), increment));
    EXPECT_EQ(read(1),
        "\xEF\xBF\xBC"
        "c");

    // Ops are undone in reverse order of applying. Each undo drops the kept text, so the next read
    // builds once and gives the text as it was before that op.
    ops.undo(at(7, actor), increment);
    EXPECT_EQ(read(1),
        "\xEF\xBF\xBC"
        "c");
    ops.undo(at(6, actor), counter);
    EXPECT_EQ(read(1), "c");
    ops.undo(at(5, actor), del);
    EXPECT_EQ(read(1), "cb");
    ops.undo(at(4, actor), set);
    EXPECT_EQ(read(1), "ab");
    ops.undo(at(3, actor), insert_b);
    EXPECT_EQ(read(1), "a");
}

} // namespace

namespace automerge {
namespace {

// What each write does to the stamps of the objects on the path to it and beside it.
TEST(ObjectStamps, ChangeOnThePathToAWriteAndNowhereElse)
{
    // The tree is root, then messages, which holds a and b; a holds first and second, and first
    // holds text. The checks below expect each write to move the stamps of its object and every
    // ancestor, and to leave siblings alone.
    Document doc;
    ObjId const messages = doc.put_object(root_obj, "messages", ObjType::Map).value();
    ObjId const a = doc.put_object(messages, "a", ObjType::List).value();
    ObjId const b = doc.put_object(messages, "b", ObjType::List).value();
    ObjId const first = doc.insert_object(a, 0, ObjType::Map).value();
    ObjId const text = doc.put_object(first, "text", ObjType::Text).value();
    ObjId const second = doc.insert_object(a, 1, ObjType::Map).value();

    struct Stamps {
        ObjectStamp root, messages, a, b, first, text, second;
    };
    // Takes one stamp per object, each through a new view.
    auto const take = [&] {
        return Stamps { doc.view().stamp(), doc.view(messages).stamp(), doc.view(a).stamp(),
            doc.view(b).stamp(), doc.view(first).stamp(), doc.view(text).stamp(), doc.view(second).stamp() };
    };
    Stamps const before = take();
    // Reading leaves a stamp as it was; only text's stamp is compared here.
    EXPECT_EQ(take().text, before.text) << "reading changes nothing";

    // The splice moves the stamps of text, first, a, messages and root, the path to the root. It
    // leaves second and b, which sit beside that path, unchanged.
    ASSERT_TRUE(doc.splice_text(text, 0, 0, "hi"));
    Stamps const typed = take();
    EXPECT_NE(typed.text, before.text);
    EXPECT_NE(typed.first, before.first);
    EXPECT_NE(typed.a, before.a);
    EXPECT_NE(typed.messages, before.messages);
    EXPECT_NE(typed.root, before.root);
    EXPECT_EQ(typed.second, before.second);
    EXPECT_EQ(typed.b, before.b);

    doc.begin_transaction();
    // A pending write already moves its object's stamp.
    ASSERT_TRUE(doc.put(second, "pinned", true));
    EXPECT_NE(take().second, typed.second);
    doc.rollback();
    Stamps const rolled_back = take();
    // The rollback moves second's stamp again rather than back to its earlier value, while first,
    // off that path, keeps its stamp.
    EXPECT_NE(rolled_back.second, typed.second) << "a rollback is a change too";
    EXPECT_EQ(rolled_back.first, typed.first);

    // Changes from elsewhere move the stamps as local writes do.
    Document other = doc.fork();
    // A put from a fork, applied by merge, moves second's stamp just as a local write does.
    ASSERT_TRUE(other.put(second, "pinned", true));
    ASSERT_TRUE(doc.merge(other));
    EXPECT_NE(take().second, rolled_back.second);
    EXPECT_EQ(take().first, rolled_back.first);

    // A loaded document's stamps are its own.
    Document loaded = Document::load(doc.save()).value();
    // The loaded copy's stamps differ from the source's for the same object, and a default view's
    // stamp equals a default ObjectStamp.
    EXPECT_NE(loaded.view(first).stamp(), take().first);
    EXPECT_EQ(ObjectView {}.stamp(), ObjectStamp {});
}

} // namespace
} // namespace automerge
