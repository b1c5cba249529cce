// What a DocumentSync does with messages from a server that are not what they should be: each is
// refused with a reason, and the document keeps what it had.
#include <repo_sync/document_sync.h>
#include <repo_sync/repo_client.h>

#include <automerge/sync.h>

#include <gtest/gtest.h>

namespace repo_sync {
namespace {

// A client that is never started: what the sync sends is dropped, which these tests do not need.
RepoClient& idle_client()
{
    static RepoClient client(RepoClientOptions { "ws://127.0.0.1:9" });
    return client;
}

automerge::Document written(std::string_view value)
{
    automerge::Document doc;
    EXPECT_TRUE(doc.put(automerge::root_obj, "k", automerge::ScalarValue(std::string(value))).has_value());
    return doc;
}

TEST(DocumentSync, RefusesWhatDoesNotDecodeOrApplyAndKeepsTheDocument)
{
    automerge::Document theirs = written("theirs");
    automerge::SyncState state;
    auto good = automerge::generate_sync_message(theirs, state);
    ASSERT_TRUE(good.has_value());
    // Their first message carries only heads and a filter; a later one carries the change.
    good->changes.push_back(theirs.save());

    std::vector<std::uint8_t> const encoded = good->encode();
    automerge::SyncMessage broken_change = *good;
    broken_change.changes = { std::vector<std::uint8_t> { 0x85, 0x6f, 0x4a, 0x83, 1, 2, 3 } };

    struct Case {
        std::string_view name;
        std::vector<std::uint8_t> bytes;
        std::string_view reason;
    };
    Case const cases[] = {
        { "empty", {}, "does not decode" },
        { "not a sync message", { 0x00, 0x01, 0x02 }, "does not decode" },
        { "cut short", std::vector<std::uint8_t>(encoded.begin(), encoded.begin() + 10), "does not decode" },
        { "a change that does not load", broken_change.encode(), "do not apply" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        automerge::Document ours = written("ours");
        auto const before = ours.heads();
        DocumentSync sync(idle_client(), new_document_id(), DocumentSync::Mode::Publish);
        sync.restart(ours);
        auto const problem = sync.receive(ours, c.bytes);
        ASSERT_TRUE(problem.has_value());
        EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
        EXPECT_EQ(ours.heads(), before);
    }

    // The good message applies.
    automerge::Document ours = written("ours");
    DocumentSync sync(idle_client(), new_document_id(), DocumentSync::Mode::Publish);
    sync.restart(ours);
    EXPECT_EQ(sync.receive(ours, encoded), std::nullopt);
    EXPECT_EQ(ours.heads().size(), 2u);
}

} // namespace
} // namespace repo_sync
