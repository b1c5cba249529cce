/*
 * Implements the action value types: the text forms of operation types and errors, named
 * arguments, action specs that build stamped encoded actions, resources that hold specs and child
 * resources, and the '#'-joined action address. ActionSpec and Resource are built by chained
 * rvalue-qualified calls (with_parameter, destructive, with_action, with_child), so each chain
 * starts from a temporary or a std::move. ActionSpec::build is the one path from arguments to an
 * EncodedAction, and whatever it returns carries the spec's declared operation type.
 */
#include <vrel_actions/actions.h>

#include <utility>

namespace vrel_actions {

std::string_view to_string(OperationType type) noexcept
{
    switch (type) {
    case OperationType::None:
        return "none";
    case OperationType::View:
        return "view";
    case OperationType::Effect:
        return "effect";
    case OperationType::Edit:
        return "edit";
    }
    // Reached only for a value outside the enumerators, which then reads as none.
    return "none";
}

EncodedAction enforce_operation_type(EncodedAction action, OperationType declared)
{
    action.operation_type = declared;
    return action;
}

std::string ActionError::to_string() const
{
    // Starts at rejected so that a code outside the enumerators still gets a prefix.
    char const* prefix = "rejected";
    switch (code) {
    case ErrorCode::UnknownKind:
        prefix = "unknown kind";
        break;
    case ErrorCode::Decode:
        prefix = "decode";
        break;
    case ErrorCode::Rejected:
        prefix = "rejected";
        break;
    case ErrorCode::NotFound:
        prefix = "not found";
        break;
    case ErrorCode::Transport:
        prefix = "transport";
        break;
    }
    // For example, NotFound with the message "chat" gives "not found: chat".
    return std::string(prefix) + ": " + message;
}

ActionArgs& ActionArgs::set(std::string name, std::string value)
{
    // A repeated name overwrites the earlier value, so set("a", "1").set("a", "2") leaves "2".
    m_values.insert_or_assign(std::move(name), std::move(value));
    return *this;
}

std::optional<std::string> ActionArgs::text(std::string_view name) const
{
    // std::less<> lets the map look up a string_view without building a std::string.
    auto const it = m_values.find(name);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

// Fixed form: build ignores its arguments and returns a copy of this action every time.
ActionSpec::ActionSpec(std::string id, std::string label, OperationType type, EncodedAction fixed)
    : m_id(std::move(id))
    , m_label(std::move(label))
    , m_type(type)
    , m_fixed(std::move(fixed))
{
}

// Builder form: the builder may refuse with none, and an empty builder makes every build return
// none.
ActionSpec::ActionSpec(std::string id, std::string label, OperationType type, Builder builder)
    : m_id(std::move(id))
    , m_label(std::move(label))
    , m_type(type)
    , m_builder(std::move(builder))
{
}

// Changes this object and moves it out, so the named spec is left moved-from; a second call
// replaces the earlier parameter.
ActionSpec ActionSpec::with_parameter(TextParameter parameter) &&
{
    m_parameter = std::move(parameter);
    return std::move(*this);
}

ActionSpec ActionSpec::destructive() &&
{
    m_destructive = true;
    return std::move(*this);
}

std::optional<EncodedAction> ActionSpec::build(ActionArgs const& args) const
{
    // The fixed action is taken first; neither constructor sets both. With neither a fixed action
    // nor a builder, the result is none.
    std::optional<EncodedAction> built = m_fixed ? m_fixed : (m_builder ? m_builder(args) : std::nullopt);
    if (!built)
        return std::nullopt;
    // Overwrites any operation type the builder put on the action.
    return enforce_operation_type(std::move(*built), m_type);
}

Resource::Resource(std::string address, std::string kind, std::string label)
    : m_address(std::move(address))
    , m_kind(std::move(kind))
    , m_label(std::move(label))
{
}

Resource Resource::with_action(ActionSpec action) &&
{
    // Actions keep insertion order, and a repeated id is accepted; find_action returns the first
    // match.
    m_actions.push_back(std::move(action));
    return std::move(*this);
}

Resource Resource::with_child(Resource child) &&
{
    m_children.push_back(std::move(child));
    return std::move(*this);
}

ActionSpec const* Resource::find_action(std::string_view id) const noexcept
{
    for (auto const& action : m_actions)
        if (action.id() == id)
            return &action;
    return nullptr;
}

std::string ActionAddress::encode() const { return resource + "#" + action; }

std::optional<ActionAddress> ActionAddress::decode(std::string_view text)
{
    // Splits at the last '#': "doc#sec#copy" gives resource "doc#sec" and action "copy".
    auto const hash = text.rfind('#');
    if (hash == std::string_view::npos)
        return std::nullopt;
    // Empty parts are accepted: "#x" gives resource "" and action "x".
    return ActionAddress { std::string(text.substr(0, hash)), std::string(text.substr(hash + 1)) };
}

ActionContext ActionContext::enriched_by(ActionContext const& other) const
{
    ActionContext merged = *this;
    for (auto const& [key, value] : other.values)
        merged.values.try_emplace(key, value);
    return merged;
}

} // namespace vrel_actions
