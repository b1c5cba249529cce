// The one JSON form of each action, operation and record: compact, fields in declaration order,
// absent optionals as null. Reading is strict: malformed JSON, a wrong type, an unknown variant,
// a missing required field or a key given twice is an error that names the field or variant.
// Keys that are not fields are skipped, except in ChatCallContinuation. A record may also be
// read from an array of its fields in declaration order. Containers nested more than 64 deep are
// refused before anything is read from them.
#pragma once

#include <actions/chat_action.h>
#include <doc/model.h>

#include <base/result.h>
#include <vrel_actions/actions.h>

#include <optional>
#include <string>
#include <string_view>

namespace chat::wire {

// Compact JSON of any of the types below. Never fails: a string that is not UTF-8 is written
// with U+FFFD in place of its bad bytes.
template <class T> [[nodiscard]] std::string to_json(T const& value);

// One error per text, e.g. "missing field `ts`" or "unknown variant `Foo`, expected one of ...".
template <class T> [[nodiscard]] base::Result<T, base::Error> from_json(std::string_view text);

// Both are defined for: ChatAction, ChatOperation, Attachment, Mention, Span, ResourceRef,
// AgentWork, AgentWorkState, AgentReasoning, std::optional<AgentReasoning> ("null" is none),
// AgentStep, AgentStepOutcome, StoredAgentTransition, ChatCallContinuation, RealtimeMediaFacets,
// RealtimeControlIntent.

// An EncodedAction of kind "chat.action" / "chat.operation" carrying the JSON.
// `stop_message` names the broken invariant if encoding ever fails: the registry's fixed actions
// use the default, its actions built from an argument "ChatAction is always serializable".
[[nodiscard]] vrel_actions::EncodedAction encode_action(
    ChatAction const& action, std::string_view stop_message = "encode chat action");
[[nodiscard]] vrel_actions::EncodedAction encode_operation(ChatOperation const& operation);

inline constexpr std::string_view action_kind = "chat.action";
inline constexpr std::string_view operation_kind = "chat.operation";

// Stops the program with `message` on standard error: an encoder's broken invariant.
[[noreturn]] void stop(std::string_view message);

} // namespace chat::wire
