// Borrowed reads: views straight onto the op set's objects and winning ops. Nothing here copies a
// value or looks up an actor, except value() and id(), which hand out copies.

#include "document_state.h"
#include "local_ops.h"
#include "object_reads.h"

#include <automerge/view.h>

namespace automerge {

namespace {

// An op whose action makes an object reports Object, whatever its packed value holds. Otherwise
// the packed value's kind maps one to one.
ValueKind kind_of(StoredOp const& op) noexcept
{
    if (made_type(op.action))
        return ValueKind::Object;
    switch (op.value.kind()) {
    case PackedValue::Kind::Null:
        return ValueKind::Null;
    case PackedValue::Kind::Bool:
        return ValueKind::Bool;
    case PackedValue::Kind::Int:
        return ValueKind::Int;
    case PackedValue::Kind::Uint:
        return ValueKind::Uint;
    case PackedValue::Kind::F64:
        return ValueKind::F64;
    case PackedValue::Kind::String:
        return ValueKind::String;
    case PackedValue::Kind::ByteString:
        return ValueKind::Bytes;
    case PackedValue::Kind::Counter:
        return ValueKind::Counter;
    case PackedValue::Kind::Timestamp:
        return ValueKind::Timestamp;
    case PackedValue::Kind::Unknown:
        return ValueKind::Unknown;
    }
    // Reached only by a kind outside the enumerators, which reads as Unknown.
    return ValueKind::Unknown;
}

} // namespace

ValueKind ValueView::kind() const noexcept { return kind_of(*m_op); }

ObjectView ValueView::object() const noexcept
{
    if (kind() != ValueKind::Object)
        return {};
    // The op that made an object names it, so the object map finds it by the op's own id.
    Object const* obj = m_ops->object(m_op->id);
    // An id missing from the object map gives an empty view rather than a null pointer inside one.
    return obj ? ObjectView(obj, m_op->id, m_ops) : ObjectView {};
}

std::optional<std::string_view> ValueView::string() const noexcept
{
    return kind() == ValueKind::String ? std::optional<std::string_view>(m_op->value.bytes()) : std::nullopt;
}

std::optional<bool> ValueView::boolean() const noexcept
{
    return kind() == ValueKind::Bool ? std::optional<bool>(m_op->value.integer() != 0) : std::nullopt;
}

// Int and Timestamp return the stored integer, and a Counter returns counter_total of its op.
// Every other kind returns 0, so a 0 alone does not show the kind.
std::int64_t ValueView::int_value() const noexcept
{
    switch (kind()) {
    case ValueKind::Int:
    case ValueKind::Timestamp:
        return m_op->value.integer();
    case ValueKind::Counter:
        return counter_total(*m_op);
    default:
        return 0;
    }
}

std::uint64_t ValueView::uint_value() const noexcept
{
    // Like f64_value, this gives 0 for other kinds, so callers check kind() to tell a real 0
    // apart.
    return kind() == ValueKind::Uint ? static_cast<std::uint64_t>(m_op->value.integer()) : 0;
}

double ValueView::f64_value() const noexcept { return kind() == ValueKind::F64 ? m_op->value.f64() : 0.0; }

Value ValueView::value() const { return value_of(*m_op, *m_ops); }

// An empty view reports Map, and with no op set, id() returns root_obj.
ObjType ObjectView::type() const noexcept { return m_obj ? m_obj->type : ObjType::Map; }

ObjectStamp ObjectView::stamp() const noexcept
{
    return m_obj ? ObjectStamp { m_obj, m_obj->revision } : ObjectStamp {};
}

ObjId ObjectView::id() const { return m_ops ? m_ops->export_id(m_id) : root_obj; }

std::optional<ValueView> ObjectView::get(std::string_view key) const
{
    // Keys exist only on non-sequence objects, and a key whose ops have no winner reads as absent.
    if (!m_obj || is_sequence(m_obj->type))
        return std::nullopt;
    auto const it = m_obj->props.find(key);
    if (it == m_obj->props.end())
        return std::nullopt;
    StoredOp const* top = winner(it->ops);
    return top ? std::optional<ValueView>(ValueView(top, m_ops)) : std::nullopt;
}

std::size_t ObjectView::length() const { return m_obj ? visible_length(*m_obj) : 0; }

std::string_view ObjectView::text() const
{
    // Only sequences have text; elements.text receives a callback that appends the text of the
    // elements to a string.
    if (!m_obj || !is_sequence(m_obj->type))
        return {};
    Sequence const& elements = m_obj->elements;
    return elements.text([&](std::string& out) { append_text(elements, out); });
}

// fn receives context unchanged on every call, once for each element that has a winner.
void ObjectView::visit_elements(void (*fn)(void*, ValueView), void* context) const
{
    if (!m_obj || !is_sequence(m_obj->type))
        return;
    // One walk in list order; an element with no winner is deleted.
    for (Element const& element : m_obj->elements) {
        if (StoredOp const* top = winner(element.ops))
            fn(context, ValueView(top, m_ops));
    }
}

void ObjectView::visit_entries(void (*fn)(void*, std::string_view, ValueView), void* context) const
{
    if (!m_obj || is_sequence(m_obj->type))
        return;
    // Entries come in the order of the props container, and keys with no winning op are skipped.
    for (auto const& [key, ops] : m_obj->props) {
        if (StoredOp const* top = winner(ops))
            fn(context, key, ValueView(top, m_ops));
    }
}

ObjectView Document::view(ObjId const& obj) const
{
    // An id that resolve cannot find yields an empty view, whose accessors return empty, zero or
    // default results.
    auto const target = resolve(*m_state, obj);
    return target ? ObjectView(target->obj, target->id, &m_state->ops) : ObjectView {};
}

} // namespace automerge
