// Agent work on a message, kept so that repeated reports change little: the current state and
// the reasoning as one JSON string each, and the trace as a map of step maps keyed by step id.
//
//   "work" -> { "transition": "{\"state\":{...},\"since\":...}",
//               "reasoning":  "{\"route\":...,\"why\":...}" or "null",
//               "trace": { step id -> { present, sequence, resource, label, outcome } } }
#pragma once

#include <doc/model.h>
#include <doc/schema.h>

#include <optional>

namespace chat {

// The work under a message's "work" value: the map form, or the whole record as a JSON string
// (an older form). None when the state cannot be read.
[[nodiscard]] std::optional<AgentWork> read_agent_work(std::optional<ValueView> const& work);

// Writes `work` under the message map's "work", changing only the parts that differ from what is
// stored. Steps are never removed; steps under the older eight-digit keys are hidden.
void write_agent_work(Document& doc, ObjId const& message, AgentWork const& work);

} // namespace chat
