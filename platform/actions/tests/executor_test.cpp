/*
 * Tests the executor and bound dispatch against an in-memory document. A registry with a single
 * "test.put" decoder yields PutPayload. PutPayload writes its payload under "last", or refuses
 * when the payload is "fail". The first test dispatches two successes, an unknown kind and a
 * refused action, then counts the kept copies to check the decode, apply, replicate order. The
 * second checks that reports compare the heads before and after, and that the journal keeps only
 * 256 reports.
 */
#include <vrel_actions/executor.h>

#include <gtest/gtest.h>

namespace vrel_actions {
namespace {

// Puts the payload under "last" in the document; "fail" makes apply fail.
class PutPayload final : public Applicable {
public:
    explicit PutPayload(std::string payload)
        : m_payload(std::move(payload))
    {
    }
    base::Result<void, ActionError> apply(automerge::Document& document) const override
    {
        // Refuses before writing anything, so a failed apply leaves the document unchanged.
        if (m_payload == "fail")
            return base::unexpected(ActionError { ErrorCode::Rejected, "refused" });
        (void)document.put(automerge::root_obj, "last", m_payload);
        return {};
    }
    [[nodiscard]] std::string debug_text() const override { return m_payload; }
    [[nodiscard]] bool is_read_only() const override { return false; }
    [[nodiscard]] bool changes_document() const override { return true; }

private:
    std::string m_payload;
};

ActionRegistry registry()
{
    ActionRegistry r;
    // The decoder ignores the kind and never fails, so decode errors here come only from unknown
    // kinds.
    r.register_decoder("test.put", [](std::string_view, std::string_view payload) {
        return base::Result<std::unique_ptr<Applicable>, ActionError>(
            std::make_unique<PutPayload>(std::string(payload)));
    });
    return r;
}

TEST(Executor, DecodesAppliesAndKeepsACopy)
{
    ActionRegistry const r = registry();
    LocalTransport transport;
    automerge::Document doc;
    ActionContext context;
    context.values["who"] = "test";
    // Only this first dispatch carries a context, so copies()[0] is its copy.
    ASSERT_TRUE(
        executor::dispatch_by_with_context(r, transport, doc, EncodedAction { "test.put", "a" }, context));
    ASSERT_TRUE(executor::dispatch_by(r, transport, doc, EncodedAction { "test.put", "b" }));
    // Both puts applied, and "last" reads the later one.
    EXPECT_EQ(
        doc.get(automerge::root_obj, "last"), automerge::Value(automerge::ScalarValue(std::string("b"))));
    ASSERT_EQ(transport.copies().size(), 2U);
    EXPECT_EQ(transport.copies()[0].context.values.at("who"), "test");

    // Neither failure adds a copy: the unknown kind fails in decode, and "fail" fails in apply.
    auto const unknown = executor::dispatch_by(r, transport, doc, EncodedAction { "test.other", "x" });
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().code, ErrorCode::UnknownKind);
    auto const refused = executor::dispatch_by(r, transport, doc, EncodedAction { "test.put", "fail" });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::Rejected);
    EXPECT_EQ(transport.copies().size(), 2U) << "failed actions are not replicated";
}

TEST(BoundDispatch, ReportsHeadsBeforeAndAfter)
{
    automerge::Document doc;
    bound_dispatch::Journal journal;
    // Taken before the put, so its heads differ from the heads after the put.
    auto const marker = bound_dispatch::typed_action_before(doc);
    ASSERT_TRUE(marker);
    (void)doc.put(automerge::root_obj, "k", std::int64_t { 1 });
    bound_dispatch::report_typed_action(journal, *marker, doc.heads(), "Set k", "test:k");
    // The marker and `after` come from the same heads, so this report shows no change.
    bound_dispatch::report_typed_action(
        journal, bound_dispatch::Marker { doc.heads() }, doc.heads(), "Nothing", "t");
    ASSERT_EQ(journal.reports().size(), 2U);
    EXPECT_TRUE(journal.reports()[0].changed());
    EXPECT_FALSE(journal.reports()[1].changed());
    // 300 more reports on top of the 2 make 302, which are trimmed to the latest 256.
    for (int i = 0; i < 300; ++i)
        bound_dispatch::report_typed_action(journal, *marker, {}, "x", "y");
    EXPECT_EQ(journal.reports().size(), 256U);
}

} // namespace
} // namespace vrel_actions
