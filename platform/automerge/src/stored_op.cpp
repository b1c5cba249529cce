/*
 * Helpers over StoredOp: the mark name in the side block, the mapping between Make actions and
 * object types, visibility, counter totals, and successor bookkeeping. add_successor and
 * remove_successor are a pair. A successor with an integer delta on a counter adds to the running
 * total, while any other successor counts toward hiding_succ, which is what is_visible reads.
 */
#include "stored_op.h"

#include <base/verify.h>

#include <algorithm>

namespace automerge {

namespace {

std::int64_t wrapping_add(std::int64_t a, std::int64_t b)
{
    // Two's complement wrap-around, as every replica does the same sum.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

std::int64_t wrapping_sub(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

} // namespace

std::optional<std::string> const& StoredOp::mark_name() const noexcept
{
    // A shared empty optional to return by reference when an op has no side block.
    static std::optional<std::string> const none;
    return extra ? extra->mark_name : none;
}

void StoredOp::set_mark_name(std::optional<std::string> name)
{
    // Clearing the name of an op that has no side block allocates nothing.
    if (name || extra)
        extras().mark_name = std::move(name);
}

bool is_counter(StoredOp const& op) noexcept
{
    return op.action == Action::Set && op.value.kind() == PackedValue::Kind::Counter;
}

std::optional<ObjType> made_type(Action action) noexcept
{
    switch (action) {
    case Action::MakeMap:
        return ObjType::Map;
    case Action::MakeList:
        return ObjType::List;
    case Action::MakeText:
        return ObjType::Text;
    case Action::MakeTable:
        return ObjType::Table;
    default:
        return std::nullopt;
    }
}

Action make_action(ObjType type) noexcept
{
    switch (type) {
    case ObjType::Map:
        return Action::MakeMap;
    case ObjType::List:
        return Action::MakeList;
    case ObjType::Text:
        return Action::MakeText;
    case ObjType::Table:
        return Action::MakeTable;
    }
    // Reached only for a value outside the four listed types.
    return Action::MakeMap;
}

bool is_visible(StoredOp const& op) noexcept
{
    bool const is_value = op.action == Action::Set || made_type(op.action).has_value();
    return is_value && op.hiding_succ == 0;
}

ScalarValue shown_value(StoredOp const& op)
{
    if (op.value.kind() == PackedValue::Kind::Counter)
        return Counter { counter_total(op) };
    return op.value.unpack();
}

// Example: a counter set to 5, with increments +3 and -1 recorded, totals 5 + 2 = 7.
std::int64_t counter_total(StoredOp const& op) noexcept
{
    return wrapping_add(op.value.integer(), op.increment_total());
}

std::optional<std::int64_t> increment_delta(ScalarValue const& value) noexcept
{
    if (auto const* i = std::get_if<std::int64_t>(&value))
        return *i;
    // A uint64 above the int64 range converts to the negative number with the same bits, in line
    // with the wrapping sums.
    if (auto const* u = std::get_if<std::uint64_t>(&value))
        return static_cast<std::int64_t>(*u);
    if (auto const* c = std::get_if<Counter>(&value))
        return c->value;
    return std::nullopt;
}

std::optional<std::int64_t> increment_delta(PackedValue const& value) noexcept
{
    switch (value.kind()) {
    case PackedValue::Kind::Int:
    case PackedValue::Kind::Uint:
    case PackedValue::Kind::Counter:
        return value.integer();
    default:
        return std::nullopt;
    }
}

void add_successor(StoredOp& op, OpId by, std::optional<std::int64_t> delta)
{
    // Counter 0 marks an empty first_succ, so the first successor goes there and later ones go to
    // the side block in arrival order.
    if (op.first_succ.counter == 0)
        op.first_succ = by;
    else
        op.extras().more_succ.push_back(by);
    // Only an integer delta on a counter leaves the op visible; any other successor, including an
    // increment with no integer delta, hides it like a delete.
    if (delta && is_counter(op))
        op.extras().increment_total = wrapping_add(op.extras().increment_total, *delta);
    else
        ++op.hiding_succ;
}

void remove_successor(StoredOp& op, OpId by, std::optional<std::int64_t> delta)
{
    // The most recent successor is the last one recorded.
    if (op.extra && !op.extra->more_succ.empty()) {
        auto& more = op.extra->more_succ;
        // Searching from the back finds the most recently recorded copy of by;
        // std::next(it).base() is the forward iterator to that same element.
        auto const it = std::find(more.rbegin(), more.rend(), by);
        if (it != more.rend())
            more.erase(std::next(it).base());
        else {
            VERIFY(op.first_succ == by);
            // by was not in more_succ, so it is first_succ, and the oldest of the rest moves up.
            // Example: first A, more [B, C]; removing A leaves first B, more [C].
            op.first_succ = more.front();
            more.erase(more.begin());
        }
    } else {
        VERIFY(op.first_succ == by);
        // With no other successors, first_succ returns to the empty id.
        op.first_succ = OpId {};
    }
    // The same test as in add_successor picks whether to undo the total or the hiding count, so
    // callers must pass the delta they added with.
    if (delta && is_counter(op))
        op.extras().increment_total = wrapping_sub(op.extras().increment_total, *delta);
    else {
        VERIFY(op.hiding_succ > 0);
        --op.hiding_succ;
    }
}

} // namespace automerge
