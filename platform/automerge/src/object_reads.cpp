/*
 * Read helpers over the op set's objects. An op counts through is_visible; the winner of a slot is
 * its last visible op in list order, and a sequence index counts visible elements only, so lookups
 * by index scan the sequence linearly. Text is assembled from each visible element's winning op,
 * with a fixed placeholder for any winner that is not a string Set.
 */
#include "object_reads.h"

#include <algorithm>

namespace automerge {

namespace {

// The text of an element whose winning op is `op`.
std::string_view op_text(StoredOp const& op)
{
    // Only a string Set gives its own bytes; any other winner, such as an op that makes an object,
    // gives the placeholder.
    if (op.action == Action::Set && op.value.kind() == PackedValue::Kind::String)
        return op.value.bytes();
    return "\xEF\xBF\xBC";
}

// Dereferences the winner unchecked, so it is called only for visible elements.
std::string_view element_text(Element const& element) { return op_text(*winner(element.ops)); }

} // namespace

std::vector<StoredOp const*> visible_ops(OpList const& ops)
{
    std::vector<StoredOp const*> visible;
    for (StoredOp const& op : ops) {
        if (is_visible(op))
            visible.push_back(&op);
    }
    return visible;
}

StoredOp const* winner(OpList const& ops)
{
    // Searching from the back makes the last visible op in list order the winner.
    auto const it = std::find_if(ops.rbegin(), ops.rend(), [](StoredOp const& op) { return is_visible(op); });
    return it == ops.rend() ? nullptr : &*it;
}

Value value_of(StoredOp const& op, OpSet const& ops)
{
    // An op that makes an object yields a reference carrying the op's own exported id as the
    // object's id.
    if (auto const type = made_type(op.action))
        return Value { ObjectRef { ops.export_id(op.id), *type } };
    return Value { shown_value(op) };
}

Element const* visible_element(Sequence const& sequence, std::size_t index)
{
    for (Element const& element : sequence) {
        // Hidden elements are skipped without using up the index.
        if (!is_visible(element))
            continue;
        if (index == 0)
            return &element;
        --index;
    }
    return nullptr;
}

std::vector<Element const*> visible_elements(Sequence const& sequence)
{
    std::vector<Element const*> elements;
    for (Element const& element : sequence) {
        if (is_visible(element))
            elements.push_back(&element);
    }
    return elements;
}

std::size_t visible_length(Object const& obj)
{
    if (is_sequence(obj.type)) {
        return static_cast<std::size_t>(std::count_if(obj.elements.begin(), obj.elements.end(),
            [](Element const& element) { return is_visible(element); }));
    }
    // A map's length counts the keys that have at least one visible op.
    return static_cast<std::size_t>(std::count_if(obj.props.begin(), obj.props.end(),
        [](PropEntry const& prop) { return winner(prop.ops) != nullptr; }));
}

std::vector<std::string> text_elements(Object const& obj)
{
    std::vector<std::string> elements;
    for (Element const& element : obj.elements) {
        if (is_visible(element))
            elements.emplace_back(element_text(element));
    }
    return elements;
}

// Does not check the object's type; callers resolve a sequence first.
std::string text_of(Object const& obj)
{
    std::string text;
    append_text(obj.elements, text);
    return text;
}

void append_text(Sequence const& sequence, std::string& out)
{
    // One pass over each element's ops: its winner, if any, is also what makes it visible.
    for (Element const& element : sequence) {
        // Elements without a winner are the hidden ones and add nothing.
        if (StoredOp const* op = winner(element.ops))
            out += op_text(*op);
    }
}

} // namespace automerge
