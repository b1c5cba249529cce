// Saving and loading documents: whole saves, incremental saves, and bytes that are not documents.

#include "document_dump.h"

#include <automerge/chunk.h>
#include <automerge/document.h>

#include <gtest/gtest.h>

namespace {

using namespace automerge;
using automerge::testing::dump;
using Bytes = std::vector<std::uint8_t>;

// Two distinct fixed actor ids, so that the changes each side writes are the same on every run and
// saves can be compared byte for byte.
ActorId const kA { 0x0a, 0x01 };
ActorId const kB { 0x0b, 0x02 };

// A document touching every kind of op: conflicts, deletes, counters, nested objects, text.
Document sample()
{
    Document a(kA);
    auto const list = a.put_object(root_obj, "list", ObjType::List).value();
    auto const text = a.put_object(root_obj, "text", ObjType::Text).value();
    EXPECT_TRUE(a.put(root_obj, "counter", Counter { 5 }));
    EXPECT_TRUE(a.splice_text(text, 0, 0, "héllo 😀 wörld"));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(a.insert(list, static_cast<std::size_t>(i), std::int64_t { i }));
    // Forking after the shared edits makes every edit below concurrent between a and b, so the
    // merge at the end has to reconcile both sides.
    Document b = a.fork(kB);
    EXPECT_TRUE(a.put(root_obj, "title", std::string("from a")));
    EXPECT_TRUE(b.put(root_obj, "title", std::string("from b")));
    // Both sides increment the same counter by different amounts, and b later deletes it, so a
    // delete meets an increment b never saw.
    EXPECT_TRUE(a.increment(root_obj, "counter", 3));
    EXPECT_TRUE(b.increment(root_obj, "counter", 4));
    // b deletes the element at index 1 while a overwrites that same element, a concurrent delete
    // and set on one list element.
    EXPECT_TRUE(b.delete_element(list, 1));
    EXPECT_TRUE(a.put(list, 1, std::string("kept")));
    EXPECT_TRUE(b.splice_text(text, 6, 1, "🎉"));
    auto const nested = b.put_object(root_obj, "nested", ObjType::Map).value();
    EXPECT_TRUE(b.put(nested, "deep", 2.5));
    EXPECT_TRUE(b.delete_key(root_obj, "counter"));
    // a takes in b's changes and is returned holding both histories.
    EXPECT_TRUE(a.merge(b));
    return a;
}

TEST(DocumentStorage, SaveThenLoadGivesTheSameDocument)
{
    Document doc = sample();
    Bytes const saved = doc.save();
    // load returns a result that is false on failure and carries the reason in error(), as the
    // later tests rely on.
    auto loaded = Document::load(saved);
    ASSERT_TRUE(loaded);
    // dump compares the contents, heads compare the causal frontier, and get_changes compares the
    // full history, so all three must survive the round trip.
    EXPECT_EQ(dump(*loaded), dump(doc));
    EXPECT_EQ(loaded->heads(), doc.heads());
    EXPECT_EQ(loaded->get_changes(), doc.get_changes());
    // Saving what was loaded writes the same bytes.
    EXPECT_EQ(loaded->save(), saved);
}

TEST(DocumentStorage, EmptyDocumentRoundTrips)
{
    Document doc(kA);
    // A document with no changes still saves to bytes that load, and the result has no heads and
    // no root keys.
    auto loaded = Document::load(doc.save());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->heads().empty());
    EXPECT_TRUE(loaded->keys(root_obj).empty());
}

TEST(DocumentStorage, LoadedDocumentKeepsEditing)
{
    Document doc = sample();
    // Loading under kA makes later edits belong to the same actor as the original document.
    auto loaded = Document::load(doc.save(), kA);
    ASSERT_TRUE(loaded);
    // The same put and a commit with the fixed time 42 on both documents, so every input to the
    // new change matches.
    for (Document* d : { &*loaded, &doc }) {
        d->begin_transaction();
        ASSERT_TRUE(d->put(root_obj, "after", true));
        d->commit(std::nullopt, 42);
    }
    // Same actor, same state, same write: the same change.
    EXPECT_EQ(loaded->heads(), doc.heads());
    // Equal seq shows the loaded document carried on kA's sequence from the saved history instead
    // of starting over.
    EXPECT_EQ(loaded->get_last_local_change()->seq, doc.get_last_local_change()->seq);
}

TEST(DocumentStorage, IncrementalSavesAppendToTheFile)
{
    Document doc(kA);
    ASSERT_TRUE(doc.put(root_obj, "a", true));
    Bytes file = doc.save();
    // Right after a full save there is nothing new, so an incremental save yields no bytes.
    EXPECT_TRUE(doc.save_incremental().empty());
    for (std::int64_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(doc.put(root_obj, "n", i));
        // Each incremental save returns only what changed since the last save, and it is appended
        // to the file as it stands.
        Bytes const more = doc.save_incremental();
        EXPECT_FALSE(more.empty());
        file.insert(file.end(), more.begin(), more.end());
    }
    // The file is a full save followed by three incremental chunks, and loading the concatenation
    // must rebuild the whole document.
    auto loaded = Document::load(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(dump(*loaded), dump(doc));
    EXPECT_EQ(loaded->heads(), doc.heads());
}

TEST(DocumentStorage, LoadIncrementalAppliesChunksToAnotherDocument)
{
    Document doc = sample();
    Document other(kB);
    // doc has never been saved, so its first incremental save holds its whole history, enough to
    // fill an empty document.
    ASSERT_TRUE(other.load_incremental(doc.save_incremental()));
    EXPECT_EQ(dump(other), dump(doc));
    // Chunks already applied are ignored.
    ASSERT_TRUE(other.load_incremental(doc.save()));
    EXPECT_EQ(other.heads(), doc.heads());
}

TEST(DocumentStorage, WaitingChangesSurviveASave)
{
    Document a(kA);
    ASSERT_TRUE(a.put(root_obj, "x", std::int64_t { 1 }));
    ASSERT_TRUE(a.put(root_obj, "y", std::int64_t { 2 }));
    // changes[0] writes x and changes[1] writes y after it in a's history, so the second depends
    // on the first.
    auto const changes = a.get_changes();
    Document b(kB);
    // Given only the second change, b cannot apply it yet and holds it as waiting on a missing
    // dependency.
    ASSERT_TRUE(b.apply_changes({ changes[1] }));
    auto loaded = Document::load(b.save());
    ASSERT_TRUE(loaded);
    // The waiting change is written into the save, so after loading the same dependency is still
    // missing.
    EXPECT_EQ(loaded->missing_deps(), b.missing_deps());
    // Once the missing change arrives, both apply and the loaded document matches a.
    ASSERT_TRUE(loaded->apply_changes({ changes[0] }));
    EXPECT_EQ(dump(*loaded), dump(a));
}

TEST(DocumentStorage, GarbageIsACodecError)
{
    // Ten bytes that do not form a document, so decoding fails before any op is applied.
    Bytes const garbage { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    auto const loaded = Document::load(garbage);
    ASSERT_FALSE(loaded);
    // The failure is in decoding, so the error is a CodecError and not an ApplyError.
    EXPECT_TRUE(std::holds_alternative<CodecError>(loaded.error()));
}

TEST(DocumentStorage, ACutShortAppendIsRejectedOrIgnoredAsAsked)
{
    Document doc(kA);
    ASSERT_TRUE(doc.put(root_obj, "kept", true));
    Bytes file = doc.save();
    ASSERT_TRUE(doc.put(root_obj, "lost", true));
    Bytes const more = doc.save_incremental();
    // Only the first half of the new chunk is appended; for example, a 40-byte chunk leaves 20
    // bytes, as a write cut short would.
    file.insert(file.end(), more.begin(), more.begin() + static_cast<std::ptrdiff_t>(more.size() / 2));

    // By default a partial trailing chunk fails the whole load.
    EXPECT_FALSE(Document::load(file));
    // With PartialTail::Ignore the complete leading save loads and the partial chunk is dropped,
    // so "lost" is missing and only "kept" is there.
    auto const loaded = Document::load(file, CommitMode::Auto, PartialTail::Ignore);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->keys(root_obj), std::vector<std::string> { "kept" });
}

TEST(DocumentStorage, CorruptedSaveIsRejected)
{
    Bytes file = sample().save();
    // One byte in the middle has its bits flipped; load must fail with a CodecError rather than
    // return altered content.
    file[file.size() / 2] ^= 0x55;
    auto const loaded = Document::load(file);
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(std::holds_alternative<CodecError>(loaded.error()));
}

// A saved document fills its op set from the op table; the same changes as change chunks are applied
// one by one. Both must give the same document, and keep giving the same one as editing goes on:
// the table's order stands in for placing every element.
TEST(DocumentStorage, TheOpTableAndTheChangesLoadAlike)
{
    Document doc = sample();
    // A third actor adds a counter and list edits that run concurrently with doc.
    Document c = doc.fork(ActorId { 0x0c });
    auto const list = as_object(*doc.get(root_obj, "list"))->id;
    // The counter is created on c and merged, so both sides hold it before the concurrent
    // increments of 10 and 100.
    ASSERT_TRUE(c.put(root_obj, "live", Counter { 1 }));
    ASSERT_TRUE(doc.merge(c));
    ASSERT_TRUE(c.increment(root_obj, "live", 10));
    ASSERT_TRUE(doc.increment(root_obj, "live", 100));
    // Concurrent puts on list index 0 leave a conflict on that element.
    ASSERT_TRUE(c.put(list, 0, std::string("c")));
    ASSERT_TRUE(doc.put(list, 0, std::string("doc")));
    ASSERT_TRUE(doc.merge(c));

    // Every change encoded as its own change chunk, concatenated, is a second input that load
    // accepts.
    Bytes changes;
    for (Change const& change : doc.get_changes()) {
        Bytes const chunk = encode_change(change);
        changes.insert(changes.end(), chunk.begin(), chunk.end());
    }
    // Manual commits with one time, so that the same edits make the same change in both.
    auto from_table = Document::load(doc.save(), ActorId { 0x0d }, CommitMode::Manual);
    // Both loads use the same new actor 0x0d, so identical edits below make identical changes.
    auto from_changes = Document::load(changes, ActorId { 0x0d }, CommitMode::Manual);
    ASSERT_TRUE(from_table);
    ASSERT_TRUE(from_changes);
    EXPECT_EQ(dump(*from_table), dump(doc));
    EXPECT_EQ(dump(*from_changes), dump(doc));

    // The same edits on both loaded documents touch text, the list, the counter and a delete, all
    // placed relative to the loaded elements.
    for (Document* loaded : { &*from_table, &*from_changes }) {
        auto const text = as_object(*loaded->get(root_obj, "text"))->id;
        ASSERT_TRUE(loaded->splice_text(text, 3, 2, "ab"));
        ASSERT_TRUE(loaded->splice_text(text, 0, 0, "<"));
        // list is taken from doc, and the edits expect that id to name the same object in both
        // loaded documents.
        ASSERT_TRUE(loaded->insert(list, 2, std::int64_t { 42 }));
        ASSERT_TRUE(loaded->increment(root_obj, "live", 1000));
        ASSERT_TRUE(loaded->delete_element(list, 0));
        ASSERT_TRUE(loaded->commit(std::nullopt, 1'700'000'000'000));
    }
    // Equal dumps and byte-equal saves after editing show the op table's element order placed
    // elements just as applying each change did.
    EXPECT_EQ(dump(*from_table), dump(*from_changes));
    EXPECT_EQ(from_table->save(), from_changes->save());
}

// An op table that does not fit together is refused with the reason, never half loaded.
TEST(DocumentStorage, AnOpTableThatDoesNotFitIsRefused)
{
    // Counter 1 under actor index 0, which is kA in the actor list below.
    OpId const list { 1, 0 };
    DocumentOp const make_list { .id = list, .key = std::string("l"), .action = Action::MakeList };
    struct Case {
        char const* name;
        std::vector<DocumentOp> ops;
        ApplyError error;
    };
    // Each case encodes without fault but does not fit together: an object id no op made, an
    // insert flag on a map key, a string key in a list, and an element id that no insert created.
    Case const cases[] = {
        { "an op in an object nobody made",
            { DocumentOp { .id = { 1, 0 }, .obj = { 9, 0 }, .key = std::string("x"), .value = true } },
            ApplyError::UnknownObject },
        { "an insert into a map",
            { DocumentOp { .id = { 1, 0 }, .key = std::string("x"), .insert = true, .value = true } },
            ApplyError::InvalidOp },
        { "a string key in a list",
            { make_list, DocumentOp { .id = { 2, 0 }, .obj = list, .key = std::string("x"), .value = true } },
            ApplyError::InvalidOp },
        { "a set on an element the list does not have",
            { make_list,
                DocumentOp { .id = { 2, 0 }, .obj = list, .key = ElemId { { 7, 0 } }, .value = true } },
            ApplyError::UnknownElement },
    };
    for (Case const& c : cases) {
        // Names the failing case in any assertion message from this iteration.
        SCOPED_TRACE(c.name);
        // No heads listed: nothing to check the rebuilt changes against, so the op table decides.
        DocumentData const data { .actors = { kA },
            .changes = { DocumentChange { .actor = 0, .seq = 1, .max_op = c.ops.back().id.counter } },
            .ops = c.ops };
        auto const loaded = Document::load(encode_document(data));
        ASSERT_FALSE(loaded);
        // The bytes decode, so the refusal has to come from building the op set, as an ApplyError.
        ASSERT_TRUE(std::holds_alternative<ApplyError>(loaded.error()));
        EXPECT_EQ(std::get<ApplyError>(loaded.error()), c.error);
    }
}

} // namespace
