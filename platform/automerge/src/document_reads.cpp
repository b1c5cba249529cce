// Document's reads: resolve the object, then ask the op set what is visible.

#include "document_state.h"
#include "local_ops.h"
#include "object_reads.h"

namespace automerge {

namespace {

// Every visible op in list order, each with its value and exported id; empty when every op of the
// slot is hidden.
std::vector<Conflict> conflicts_of(OpList const& ops, OpSet const& op_set)
{
    std::vector<Conflict> conflicts;
    for (StoredOp const* op : visible_ops(ops))
        conflicts.push_back(Conflict { value_of(*op, op_set), op_set.export_id(op->id) });
    return conflicts;
}

// The winner is the last visible op of the list; nullopt when all of them are hidden.
std::optional<Value> winning_value(OpList const& ops, OpSet const& op_set)
{
    StoredOp const* top = winner(ops);
    return top ? std::optional<Value>(value_of(*top, op_set)) : std::nullopt;
}

OpList const* ops_at(DocumentState const& state, ObjId const& obj, std::string_view key)
{
    auto const target = resolve_map(state, obj);
    if (!target)
        return nullptr;
    auto const it = target->obj->props.find(key);
    return it == target->obj->props.end() ? nullptr : &it->ops;
}

OpList const* ops_at(DocumentState const& state, ObjId const& obj, std::size_t index)
{
    // `index` counts visible elements only: with elements [a, deleted b, c], index 1 reaches c.
    auto const target = resolve_sequence(state, obj);
    if (!target)
        return nullptr;
    Element const* element = visible_element(target->obj->elements, index);
    return element ? &element->ops : nullptr;
}

} // namespace

std::optional<ObjType> Document::object_type(ObjId const& obj) const
{
    auto const target = resolve(*m_state, obj);
    return target ? std::optional<ObjType>(target->obj->type) : std::nullopt;
}

std::optional<Value> Document::get(ObjId const& obj, std::string_view key) const
{
    auto const* ops = ops_at(*m_state, obj, key);
    return ops ? winning_value(*ops, m_state->ops) : std::nullopt;
}

std::optional<Value> Document::get(ObjId const& obj, std::size_t index) const
{
    auto const* ops = ops_at(*m_state, obj, index);
    return ops ? winning_value(*ops, m_state->ops) : std::nullopt;
}

std::vector<Conflict> Document::get_all(ObjId const& obj, std::string_view key) const
{
    auto const* ops = ops_at(*m_state, obj, key);
    return ops ? conflicts_of(*ops, m_state->ops) : std::vector<Conflict> {};
}

std::vector<Conflict> Document::get_all(ObjId const& obj, std::size_t index) const
{
    auto const* ops = ops_at(*m_state, obj, index);
    return ops ? conflicts_of(*ops, m_state->ops) : std::vector<Conflict> {};
}

std::vector<std::string> Document::keys(ObjId const& obj) const
{
    std::vector<std::string> keys;
    // A key whose ops are all hidden is skipped, so keys() matches what get() finds; order is the
    // props container's iteration order.
    if (auto const target = resolve_map(*m_state, obj)) {
        for (auto const& [key, ops] : target->obj->props) {
            if (winner(ops))
                keys.push_back(key);
        }
    }
    return keys;
}

std::vector<Value> Document::values(ObjId const& obj) const
{
    std::vector<Value> values;
    auto const target = resolve(*m_state, obj);
    if (!target)
        return values;
    // Sequences yield their elements' values in order, maps their keys' winning values.
    if (is_sequence(target->obj->type)) {
        for (Element const* element : visible_elements(target->obj->elements))
            values.push_back(value_of(*winner(element->ops), m_state->ops));
        return values;
    }
    for (auto const& [key, ops] : target->obj->props) {
        if (auto value = winning_value(ops, m_state->ops))
            values.push_back(std::move(*value));
    }
    return values;
}

std::size_t Document::length(ObjId const& obj) const
{
    // 0 both for an unknown object and for an empty one.
    auto const target = resolve(*m_state, obj);
    return target ? visible_length(*target->obj) : 0;
}

std::string Document::text(ObjId const& obj) const
{
    // Accepts any sequence type, not only text.
    auto const target = resolve_sequence(*m_state, obj);
    return target ? text_of(*target->obj) : std::string {};
}

} // namespace automerge
