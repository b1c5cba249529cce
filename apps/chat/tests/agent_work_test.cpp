/*
 * Tests how SetAgentWork stores an agent's work report in a message's "work" map and how
 * messages() reads it back. Each test builds the demo document, applies actions with apply_action,
 * then checks the result either as a parsed Message or as raw map entries through map_at and
 * string_at. The helpers aim at message m_me1 in channel c_crit, and keys_written_last reads the
 * ops of the latest local change to show which keys a write touched. Older stored forms, a map
 * with a state kind and eight-digit step keys or the whole work as one JSON string, are written by
 * hand to check they still read.
 */
#include "doc_testing.h"

#include <actions/wire.h>
#include <doc/agent_work.h>
#include <doc/apply.h>
#include <doc/queries.h>

#include <gtest/gtest.h>

namespace chat {
namespace {

using automerge::ObjType;
using testing::demo_document;

// Every step points at the same message address and takes its label from its sequence, so steps
// differ only in id, sequence and outcome.
AgentStep step(std::string id, std::uint64_t sequence, AgentStepOutcome outcome = StepApplied {})
{
    return AgentStep { std::move(id), sequence, "chat.message:m_me1", "Label " + std::to_string(sequence),
        std::move(outcome) };
}

// The baseline report most tests write and compare against: two steps, the second refused.
AgentWork sample()
{
    return AgentWork { WorkDoing { "read", "the thread" }, 100,
        AgentReasoning { ReasoningRoute::Floor, "cheap" },
        { step("s1", 1), step("s2", 2, StepRefused { "no access" }) } };
}

// Returns the parsed work of the message with that id, or nothing when the message is not in
// c_crit or carries no readable work.
std::optional<AgentWork> work_of(Document const& doc, std::string_view id = "m_me1")
{
    for (Message const& m : messages(doc, "c_crit")) {
        if (m.id == id)
            return m.work;
    }
    return std::nullopt;
}

ObjId message_map(Document const& doc, std::string_view id = "m_me1")
{
    // The result of find_message is dereferenced unchecked, so the demo document must hold the
    // message.
    return find_message(doc, "c_crit", id)->map;
}

// The keys the last change wrote, in op order.
std::vector<std::string> keys_written_last(Document const& doc)
{
    std::vector<std::string> keys;
    auto const change = doc.get_last_local_change();
    // Only ops keyed by a string are kept; ops keyed by a list position are skipped.
    for (automerge::Op const& op : change->ops) {
        if (auto const* key = std::get_if<std::string>(&op.key))
            keys.push_back(*key);
    }
    return keys;
}

TEST(AgentWork, ReadsBackWhatWasReported)
{
    Document doc = demo_document();
    apply_action(doc, SetAgentWork { "c_crit", "m_me1", sample(), {} });
    EXPECT_EQ(work_of(doc), sample());
    ObjectView const work = map_at(doc.view(message_map(doc)), "work");
    // The state and since are stored together as one JSON string under "transition"; reasoning and
    // each step's outcome are JSON strings too.
    EXPECT_EQ(string_at(work, "transition"),
        R"({"state":{"state":"doing","did":"read","about":"the thread"},"since":100})");
    EXPECT_EQ(string_at(work, "reasoning"), R"({"route":"floor","why":"cheap"})");
    EXPECT_EQ(string_at(map_at(map_at(work, "trace"), "s2"), "outcome"),
        R"({"outcome":"refused","why":"no access"})");
}

TEST(AgentWork, ARepeatedReportWritesNothing)
{
    Document doc = demo_document();
    apply_action(doc, SetAgentWork { "c_crit", "m_me1", sample(), {} });
    auto const heads = doc.heads();
    apply_action(doc, SetAgentWork { "c_crit", "m_me1", sample(), {} });
    // Unchanged heads mean the identical second report recorded no change at all.
    EXPECT_EQ(doc.heads(), heads);
}

TEST(AgentWork, OnlyTheChangedPartIsWritten)
{
    Document doc = demo_document();
    apply_action(doc, SetAgentWork { "c_crit", "m_me1", sample(), {} });
    AgentWork later = sample();
    later.since = 200;
    apply_action(doc, SetAgentWork { "c_crit", "m_me1", later, {} });
    // Changing only since rewrites only the transition string, leaving reasoning and the trace
    // alone.
    EXPECT_EQ(keys_written_last(doc), (std::vector<std::string> { "transition" }));

    // Turning the refused step into an applied one should touch only that step's outcome key.
    later.trace[1].outcome = StepApplied {};
    apply_action(doc, SetAgentWork { "c_crit", "m_me1", later, {} });
    // "present" is put again, but a put of the value already there writes nothing.
    EXPECT_EQ(keys_written_last(doc), (std::vector<std::string> { "outcome" }));
    EXPECT_EQ(work_of(doc), later);
}

TEST(AgentWork, TheTraceOnlyGrows)
{
    Document doc = demo_document();
    apply_action(doc, SetAgentWork { "c_crit", "m_me1", sample(), {} });
    AgentWork shorter = sample();
    // The new trace lacks s1 and s2, yet both stay; s3 is added, and the step with an empty id
    // never becomes a trace key, so three steps read back.
    shorter.trace = { step("s3", 3), step("", 4) };
    apply_action(doc, SetAgentWork { "c_crit", "m_me1", shorter, {} });
    auto const read = work_of(doc);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->trace.size(), 3U);
    EXPECT_EQ(read->trace[0].id, "s1");
    EXPECT_EQ(read->trace[2].id, "s3");
    EXPECT_FALSE(map_at(map_at(map_at(doc.view(message_map(doc)), "work"), "trace"), ""));
}

TEST(AgentWork, StepsSortBySequenceThenId)
{
    Document doc = demo_document();
    AgentWork work = sample();
    // Sequence orders first and id breaks ties: a and c share sequence 1, so the read order is a,
    // c, b.
    work.trace = { step("b", 2), step("c", 1), step("a", 1) };
    apply_action(doc, SetAgentWork { "c_crit", "m_me1", work, {} });
    std::vector<std::string> ids;
    auto const read = work_of(doc);
    for (AgentStep const& s : read->trace)
        ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string> { "a", "c", "b" }));
}

TEST(AgentWork, SayFillsOnlyAnEmptyText)
{
    Document doc = demo_document();
    // m_empty is sent with empty text so the report's say text can fill it, while m_me1 already
    // has text and keeps it.
    apply_action(doc, SendMessage { "c_crit", "m_empty", "u_agent", 5, "", {}, {}, {}, {} });
    apply_action(doc, SetAgentWork { "c_crit", "m_empty", sample(), "Working on it" });
    apply_action(doc, SetAgentWork { "c_crit", "m_me1", sample(), "Working on it" });
    for (Message const& m : messages(doc, "c_crit")) {
        if (m.id == "m_empty") {
            EXPECT_EQ(m.text, "Working on it");
        }
        if (m.id == "m_me1") {
            EXPECT_NE(m.text, "Working on it");
        }
    }
}

// An older build's work map: a "state" map with a kind, the since beside it, reasoning as a map
// and steps under eight-digit keys with bare outcome words.
ObjId write_legacy_work(Document& doc, ObjId const& message)
{
    ObjId const work = doc.put_object(message, "work", ObjType::Map).value();
    ObjId const state = doc.put_object(work, "state", ObjType::Map).value();
    put(doc, state, "kind", std::string("waiting"));
    put(doc, state, "app", std::string("Calendar"));
    put(doc, work, "since", std::int64_t { 42 });
    ObjId const reasoning = doc.put_object(work, "reasoning", ObjType::Map).value();
    put(doc, reasoning, "present", true);
    put(doc, reasoning, "route", std::string("model"));
    ObjId const trace = doc.put_object(work, "trace", ObjType::Map).value();
    // This key reads back as the step id "legacy_step_00000001" with its negative sequence as 0;
    // the step under "00000002" has an unknown outcome word and is dropped, leaving one step.
    ObjId const first = doc.put_object(trace, "00000001", ObjType::Map).value();
    put(doc, first, "present", true);
    put(doc, first, "sequence", std::int64_t { -1 });
    put(doc, first, "outcome", std::string("refused"));
    put(doc, first, "why", std::string("busy"));
    ObjId const odd = doc.put_object(trace, "00000002", ObjType::Map).value();
    put(doc, odd, "present", true);
    put(doc, odd, "outcome", std::string("exploded"));
    return work;
}

TEST(AgentWork, OlderMapFormsReadAndAreHiddenByTheNextReport)
{
    Document doc = demo_document();
    write_legacy_work(doc, message_map(doc));
    auto const read = work_of(doc);
    ASSERT_TRUE(read);
    // The legacy state map of kind "waiting" with an app reads as WorkWaiting for that app, and
    // the reasoning map without a why reads with an empty why.
    EXPECT_EQ(read->state, AgentWorkState(WorkWaiting { "Calendar" }));
    EXPECT_EQ(read->since, 42);
    EXPECT_EQ(read->reasoning, (AgentReasoning { ReasoningRoute::Model, "" }));
    ASSERT_EQ(read->trace.size(), 1U);
    EXPECT_EQ(read->trace[0].id, "legacy_step_00000001");
    EXPECT_EQ(read->trace[0].sequence, 0U);
    EXPECT_EQ(read->trace[0].outcome, AgentStepOutcome(StepRefused { "busy" }));

    // A current report replaces the legacy form entirely, so reading afterwards gives exactly
    // sample.
    apply_action(doc, SetAgentWork { "c_crit", "m_me1", sample(), {} });
    EXPECT_EQ(work_of(doc), sample());
}

TEST(AgentWork, UnreadableStateMeansNoWork)
{
    struct Case {
        char const* name;
        void (*write)(Document&, ObjId const&);
    };
    // Each writer leaves work the reader cannot interpret; in every case the message reads as
    // having no work rather than a partial one.
    Case const cases[] = {
        { "transition that does not parse",
            [](Document& doc, ObjId const& m) {
                put(doc, doc.put_object(m, "work", ObjType::Map).value(), "transition",
                    std::string("{\"state\":1}"));
            } },
        { "state of an unknown kind",
            [](Document& doc, ObjId const& m) {
                ObjId const work = doc.put_object(m, "work", ObjType::Map).value();
                put(doc, doc.put_object(work, "state", ObjType::Map).value(), "kind",
                    std::string("sleeping"));
            } },
        { "a work string that does not parse",
            [](Document& doc, ObjId const& m) { put(doc, m, "work", std::string("{\"since\":1}")); } },
        { "a number", [](Document& doc, ObjId const& m) { put(doc, m, "work", std::int64_t { 3 }); } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc = demo_document();
        c.write(doc, message_map(doc));
        EXPECT_FALSE(work_of(doc));
    }
}

TEST(AgentWork, TheOlderJsonStringIsReadThenReplacedByTheMap)
{
    Document doc = demo_document();
    // The whole work as one JSON string under "work" still parses; the next report replaces it
    // with the map form holding transition, reasoning and two trace entries.
    put(doc, message_map(doc), "work", wire::to_json(sample()));
    EXPECT_EQ(work_of(doc), sample());
    apply_action(doc, SetAgentWork { "c_crit", "m_me1", sample(), {} });
    ObjectView const work = map_at(doc.view(message_map(doc)), "work");
    ASSERT_TRUE(work);
    EXPECT_FALSE(string_at(work, "transition").empty());
    EXPECT_FALSE(string_at(work, "reasoning").empty());
    EXPECT_EQ(map_at(work, "trace").length(), 2U);
    EXPECT_EQ(work_of(doc), sample());
}

TEST(AgentWork, InsertedWithAMessage)
{
    Document doc = demo_document();
    AgentWork work = sample();
    // With no reasoning, the stored "reasoning" string is the JSON literal null rather than a
    // missing key.
    work.reasoning.reset();
    insert_message(doc, "c_crit", "m_agent", NewMessage { .author = "u_agent", .work = work });
    EXPECT_EQ(work_of(doc, "m_agent"), work);
    EXPECT_EQ(string_at(map_at(doc.view(message_map(doc, "m_agent")), "work"), "reasoning"), "null");
}

} // namespace
} // namespace chat
