/*
 * Reads and writes the agent work stored under a message's "work" value. Reading accepts three
 * layouts: the map with a JSON "transition", the older map with a "state" map and an integer
 * "since", and the whole record as one JSON string. write_agent_work first reads the existing map
 * with read_work_map, then writes only the keys whose values differ from that reading. Steps still
 * stored under eight-digit keys are then hidden by setting their "present" to false.
 */
#include "doc/agent_work.h"

#include "actions/wire.h"

#include <algorithm>
#include <map>

namespace chat {

namespace {

using automerge::ValueKind;

// Put in front of an eight-digit key when it is read, so such a step's id never equals its stored
// key.
constexpr std::string_view legacy_step_prefix = "legacy_step_";

// Older builds keyed trace steps by their index, as eight digits.
bool is_legacy_step_key(std::string_view key)
{
    // "00000012" matches; "0000012" (seven digits) or "0000001a" does not.
    return key.size() == 8
        && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Both an absent string and text that wire::from_json refuses give none, so callers cannot tell
// them apart.
template <class T> std::optional<T> parse(std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    auto value = wire::from_json<T>(*text);
    return value ? std::optional<T>(std::move(value).value()) : std::nullopt;
}

// The older state map: {"kind": word, and the state's own fields}.
std::optional<AgentWorkState> read_legacy_state(ObjectView state)
{
    // An unknown "kind" gives none, which makes read_work_map give none for the whole record.
    if (!state)
        return std::nullopt;
    std::string_view const kind = string_at(state, "kind");
    auto text = [&](std::string_view key) { return std::string(string_at(state, key)); };
    if (kind == "taken")
        return WorkTaken {};
    if (kind == "waiting")
        return WorkWaiting { text("app") };
    if (kind == "doing")
        return WorkDoing { text("did"), text("about") };
    if (kind == "done")
        return WorkDone { text("did") };
    if (kind == "refused")
        return WorkRefused {};
    return std::nullopt;
}

// The map form counts only when "present" is true and "route" is exactly "model" or "floor".
// Otherwise the value is read as JSON, and text that does not parse reads the same as no
// reasoning.
std::optional<AgentReasoning> read_reasoning(std::optional<ValueView> const& value)
{
    if (ObjectView const legacy = as_map(value)) {
        if (!bool_at(legacy, "present"))
            return std::nullopt;
        std::string_view const route = string_at(legacy, "route");
        if (route != "model" && route != "floor")
            return std::nullopt;
        return AgentReasoning { route == "model" ? ReasoningRoute::Model : ReasoningRoute::Floor,
            std::string(string_at(legacy, "why")) };
    }
    return parse<std::optional<AgentReasoning>>(as_string(value)).value_or(std::nullopt);
}

std::optional<AgentStepOutcome> read_outcome(ObjectView step)
{
    // JSON is tried first. Only when it fails is the same string matched as a bare word, and a
    // "refused" word takes its reason from the step's "why".
    auto const stored = as_string(step.get("outcome"));
    if (auto outcome = parse<AgentStepOutcome>(stored))
        return outcome;
    // Older builds stored the bare word.
    std::string_view const word = stored.value_or(std::string_view {});
    if (word == "asked")
        return StepAsked {};
    if (word == "applied")
        return StepApplied {};
    if (word == "no_change")
        return StepNoChange {};
    if (word == "refused")
        return StepRefused { std::string(string_at(step, "why")) };
    return std::nullopt;
}

std::vector<AgentStep> read_trace(ObjectView trace)
{
    std::vector<AgentStep> steps;
    // An entry is dropped if it is not a map, is not present, has an empty key or has an
    // unreadable outcome.
    trace.for_each_entry([&](std::string_view key, ValueView value) {
        ObjectView const step = as_map(value);
        if (!step || !bool_at(step, "present") || key.empty())
            return;
        auto outcome = read_outcome(step);
        if (!outcome)
            return;
        // A negative sequence is stored as 0.
        std::int64_t const sequence = int_at(step, "sequence");
        steps.push_back(AgentStep {
            .id
            = is_legacy_step_key(key) ? std::string(legacy_step_prefix) + std::string(key) : std::string(key),
            .sequence = sequence < 0 ? 0 : static_cast<std::uint64_t>(sequence),
            .resource = std::string(string_at(step, "resource")),
            .label = std::string(string_at(step, "label")),
            .outcome = std::move(*outcome),
        });
    });
    // The order is by sequence, then id, so it does not depend on map order. For example, (2,"b"),
    // (1,"c"), (1,"a") become a, c, b.
    std::sort(steps.begin(), steps.end(), [](AgentStep const& a, AgentStep const& b) {
        return a.sequence != b.sequence ? a.sequence < b.sequence : a.id < b.id;
    });
    return steps;
}

std::optional<AgentWork> read_work_map(ObjectView work)
{
    AgentWork result;
    // A readable transition wins over the legacy state, and its "since" comes from the JSON rather
    // than the integer key.
    if (auto transition = parse<StoredAgentTransition>(as_string(work.get("transition")))) {
        result.state = std::move(transition->state);
        result.since = transition->since;
    } else if (auto state = read_legacy_state(map_at(work, "state"))) {
        result.state = std::move(*state);
        result.since = int_at(work, "since");
    } else {
        return std::nullopt;
    }
    result.reasoning = read_reasoning(work.get("reasoning"));
    result.trace = read_trace(map_at(work, "trace"));
    return result;
}

} // namespace

std::optional<AgentWork> read_agent_work(std::optional<ValueView> const& work)
{
    if (ObjectView const map = as_map(work))
        return read_work_map(map);
    auto const text = as_string(work);
    // An empty string is treated like a missing value.
    if (!text || text->empty())
        return std::nullopt;
    return parse<AgentWork>(text);
}

void write_agent_work(Document& doc, ObjId const& message, AgentWork const& work)
{
    // When nothing readable is stored, every part below is written.
    std::optional<AgentWork> stored;
    if (ObjectView const existing = map_at(doc.view(message), "work"))
        stored = read_work_map(existing);

    ObjId const work_map = ensure_map(doc, message, "work");
    if (!stored || stored->since != work.since || stored->state != work.state)
        put(doc, work_map, "transition", wire::to_json(StoredAgentTransition { work.state, work.since }));
    if (!stored || stored->reasoning != work.reasoning)
        put(doc, work_map, "reasoning", wire::to_json(work.reasoning));

    ObjId const trace = ensure_map(doc, work_map, "trace");
    // Pointers into stored->trace stay valid because `stored` is not changed after this point.
    std::map<std::string_view, AgentStep const*, std::less<>> stored_steps;
    if (stored) {
        for (AgentStep const& step : stored->trace)
            stored_steps.emplace(step.id, &step);
    }
    for (AgentStep const& step : work.trace) {
        // An empty id is skipped because read_trace drops empty keys, so such a step could never
        // be read back.
        if (step.id.empty())
            continue;
        auto const it = stored_steps.find(step.id);
        AgentStep const* before = it == stored_steps.end() ? nullptr : it->second;
        // A step equal to its stored copy is left untouched.
        if (before && *before == step)
            continue;
        bool const existed = static_cast<bool>(map_at(doc.view(trace), step.id));
        ObjId const step_map = ensure_map(doc, trace, step.id);
        // "present" is set to true even on an existing map, which shows a step that had been
        // hidden.
        put(doc, step_map, "present", true);
        // Sequence, resource and label are written only when the step map is new; an existing map
        // keeps its first values.
        if (!existed) {
            put(doc, step_map, "sequence", static_cast<std::int64_t>(step.sequence));
            put(doc, step_map, "resource", step.resource);
            put(doc, step_map, "label", step.label);
        }
        if (!before || before->outcome != step.outcome)
            put(doc, step_map, "outcome", wire::to_json(step.outcome));
    }

    // Legacy steps are collected first so the trace is not written to while it is being walked.
    std::vector<ObjId> legacy;
    doc.view(trace).for_each_entry([&](std::string_view key, ValueView value) {
        if (ObjectView const step = as_map(value); step && is_legacy_step_key(key))
            legacy.push_back(step.id());
    });
    for (ObjId const& step : legacy)
        put_bool_if_changed(doc, step, "present", false);
}

} // namespace chat
