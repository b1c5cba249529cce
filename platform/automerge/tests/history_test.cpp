// The history's compact records: what they give back, and the records a document chunk yields.

#include "document_history.h"
#include "history.h"

#include <automerge/chunk.h>
#include <automerge/document.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace automerge;
using Bytes = std::vector<std::uint8_t>;

// Author indexes in these tests give kA 0 and kB 1.
ActorId const kA { 0x0a, 0x01 };
ActorId const kB { 0x0b, 0x02 };

// Two authors with concurrent edits, a message and a change made of many ops.
Document sample()
{
    // Manual mode means each commit call closes exactly one change with its own message and time,
    // five in all.
    Document a(kA, CommitMode::Manual);
    auto const text = a.put_object(root_obj, "text", ObjType::Text).value();
    EXPECT_TRUE(a.splice_text(text, 0, 0, "hello wörld, a longer text to fill a chunk"));
    (void)a.commit("first", 1000);
    Document b = a.fork(kB);
    EXPECT_TRUE(a.put(root_obj, "title", std::string("from a")));
    (void)a.commit(std::nullopt, 2000);
    EXPECT_TRUE(b.put(root_obj, "title", std::string("from b")));
    (void)b.commit("from b", 3000);
    EXPECT_TRUE(b.splice_text(text, 6, 1, "W"));
    (void)b.commit(std::nullopt, 4000);
    // The merge adds b's two changes to a without making a change of its own, so the count stays
    // five.
    EXPECT_TRUE(a.merge(b));
    EXPECT_TRUE(a.put(root_obj, "after", std::int64_t { 7 }));
    (void)a.commit(std::nullopt, 5000);
    return a;
}

// Builds the compact record from the change, its author index, its hash and its own encoded bytes,
// which are moved in.
ChangeRecord record(Change const& change, std::uint32_t author)
{
    Bytes bytes = encode_change(change);
    return record_of(change, author, change_hash(change), std::move(bytes));
}

TEST(History, GivesBackWhatItWasGiven)
{
    Document doc = sample();
    std::vector<Change> const changes = doc.get_changes();
    ASSERT_EQ(changes.size(), 5u);

    History history;
    std::vector<ActorId> authors;
    for (Change const& change : changes) {
        // Authors are numbered in the order they first appear: kA gets 0 and kB gets 1.
        auto const known = std::find(authors.begin(), authors.end(), change.actors.front());
        if (known == authors.end())
            authors.push_back(change.actors.front());
        auto const author = static_cast<std::uint32_t>(
            std::find(authors.begin(), authors.end(), change.actors.front()) - authors.begin());
        history.add(record(change, author));
    }
    ASSERT_EQ(history.size(), changes.size());
    EXPECT_EQ(history.heads(), doc.heads());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        Change const& change = changes[i];
        EXPECT_EQ(history.change(i), change);
        EXPECT_EQ(history.hash(i), change_hash(change));
        EXPECT_EQ(decode_change(history.bytes(i))->hash, history.hash(i));
        Bytes const bytes(history.bytes(i).begin(), history.bytes(i).end());
        EXPECT_EQ(bytes, encode_change(change));
        EXPECT_EQ(history.seq(i), change.seq);
        EXPECT_EQ(history.start_op(i), change.start_op);
        EXPECT_EQ(history.max_op(i), max_op(change));
        EXPECT_EQ(history.time(i), change.time);
        EXPECT_EQ(history.message(i), change.message);
        EXPECT_EQ(history.extra_bytes(i), change.extra_bytes);
        EXPECT_EQ(history.index_of(change_hash(change)), i);
        std::vector<ChangeHash> deps;
        // deps are stored as indexes into the history, so mapping each one through hash must give
        // back the change's own dependency hashes.
        for (std::uint32_t const dep : history.deps(i))
            deps.push_back(history.hash(dep));
        EXPECT_EQ(deps, change.deps);
    }
    // In get_changes order, indexes 0, 1 and 4 are a's and 2 and 3 are b's, so a's last is 4 and
    // b's is 3; author 2 never wrote, so there is none.
    EXPECT_EQ(history.last_of(0), 4u);
    EXPECT_EQ(history.last_of(1), 3u);
    EXPECT_EQ(history.last_of(2), std::nullopt);
    // Since the first change: everything after it.
    std::vector<ChangeHash> const first { history.hash(0) };
    EXPECT_EQ(history.since(first), (std::vector<std::size_t> { 1, 2, 3, 4 }));
    // Nothing follows the heads, so the result is empty.
    EXPECT_EQ(history.since(history.heads()), std::vector<std::size_t> {});
}

TEST(History, SparseMessagesAndExtraBytes)
{
    Document doc = sample();
    std::vector<Change> changes = doc.get_changes();
    // changes[3] is b's second change; only its extra bytes differ from the original.
    changes[3].extra_bytes = { 1, 2, 3 };
    // The extra bytes change the hash, so the changes after it are left out.
    changes.resize(4);
    History history;
    for (Change const& change : changes)
        history.add(record(change, change.actors.front() == kA ? 0 : 1));
    EXPECT_EQ(history.message(0), "first");
    EXPECT_EQ(history.message(1), std::nullopt);
    EXPECT_EQ(history.message(2), "from b");
    // A change with no extra bytes gives back an empty vector, not nothing.
    EXPECT_EQ(history.extra_bytes(2), Bytes {});
    EXPECT_EQ(history.extra_bytes(3), (Bytes { 1, 2, 3 }));
    // The record rebuilds the changed change in full, extra bytes included.
    EXPECT_EQ(history.change(3), changes[3]);
}

TEST(History, DocumentRecordsMatchTheRebuiltChanges)
{
    Document doc = sample();
    Bytes const saved = doc.save();
    // decode_document_data only parses the saved tables; document_changes rebuilds full changes
    // from them and document_history builds records directly, so the two can be compared.
    auto const data = decode_document_data(saved);
    ASSERT_TRUE(data);
    auto const decoded = document_changes(*data);
    ASSERT_TRUE(decoded);
    auto records = document_history(*data);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), decoded->size());

    History history;
    for (ChangeRecord& record : *records) {
        // Records are matched by hash, so the test does not depend on the order document_history
        // returns them in.
        auto const same = std::find_if(decoded->begin(), decoded->end(),
            [&](DecodedChange const& change) { return change.hash == record.hash; });
        ASSERT_NE(same, decoded->end());
        EXPECT_EQ(record.bytes, same->bytes);
        // A record's author is an index into the document's actor list.
        EXPECT_EQ(data->actors[record.author], same->change.actors.front());
        EXPECT_EQ(record.seq, same->change.seq);
        EXPECT_EQ(record.start_op, same->change.start_op);
        EXPECT_EQ(record.op_count, same->change.ops.size());
        EXPECT_EQ(record.time, same->change.time);
        EXPECT_EQ(record.deps, same->change.deps);
        EXPECT_EQ(record.message, same->change.message);
        history.add(std::move(record));
    }
    EXPECT_EQ(history.heads(), data->heads);
    EXPECT_EQ(history.heads(), doc.heads());
}

TEST(History, DocumentRecordsCheckTheHeads)
{
    auto data = decode_document_data(sample().save());
    ASSERT_TRUE(data);
    // Flipping one bit of the first stored head makes it differ from the head rebuilt from the
    // changes, which document_history must report as HeadsMismatch.
    data->heads.front().bytes[0] ^= 1;
    auto const records = document_history(*data);
    ASSERT_FALSE(records);
    EXPECT_EQ(records.error().code, ErrorCode::HeadsMismatch);
}

TEST(History, IncrementalSaveIsTheStoredChunks)
{
    Document doc = sample();
    Bytes const first = doc.save_incremental();
    Bytes expected;
    // The expected bytes are each change's chunk in get_changes order, end to end.
    for (Change const& change : doc.get_changes()) {
        Bytes const chunk = encode_change(change);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(first, expected);
    auto loaded = Document::load(first);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->heads(), doc.heads());
    EXPECT_EQ(loaded->get_changes(), doc.get_changes());
}

TEST(History, MergeKeepsTheChunksAndHashes)
{
    Document doc = sample();
    // other has its own actor but makes no change, so it holds nothing but doc's changes.
    Document other(ActorId { 0x0c }, CommitMode::Manual);
    EXPECT_TRUE(other.merge(doc));
    EXPECT_EQ(other.heads(), doc.heads());
    EXPECT_EQ(other.get_changes(), doc.get_changes());
    // Byte-equal saves show a merged history is stored exactly as the source stored it, whichever
    // document's actor saves it.
    EXPECT_EQ(other.save(), doc.save());
}

} // namespace
