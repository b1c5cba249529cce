// An op as the op set keeps it: where it lives is implied by the bucket holding it, and its
// successors (the later ops that overwrite, delete or increment it) are recorded on it.
//
// Most ops are one character of text with at most one successor, so an op is 64 bytes: the
// value packed, the first successor in place, and what few ops need besides (more successors, a
// counter's running total, a mark's name) in a block of its own.
#pragma once

#include "packed_value.h"
#include "small_vector.h"

#include <automerge/change.h>
#include <automerge/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace automerge {

struct OpExtra {
    std::vector<OpId> more_succ; // successors after the first, in arrival order
    std::int64_t increment_total {}; // counters: the sum of the increments that name this op as pred
    std::optional<std::string> mark_name; // Mark ops only
    friend bool operator==(OpExtra const&, OpExtra const&) = default;
};

struct StoredOp {
    StoredOp() = default;
    StoredOp(OpId op_id, Action op_action, PackedValue op_value)
        : id(op_id)
        , value(std::move(op_value))
        , action(op_action)
    {
    }
    StoredOp(StoredOp const& other)
        : id(other.id)
        , value(other.value)
        , first_succ(other.first_succ)
        , extra(other.extra ? std::make_unique<OpExtra>(*other.extra) : nullptr)
        , hiding_succ(other.hiding_succ)
        , action(other.action)
        , expand(other.expand)
    {
    }
    StoredOp(StoredOp&&) noexcept = default;
    StoredOp& operator=(StoredOp const& other)
    {
        if (this != &other) {
            StoredOp copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    StoredOp& operator=(StoredOp&&) noexcept = default;

    [[nodiscard]] std::size_t succ_count() const noexcept
    {
        return first_succ.counter == 0 ? 0 : 1 + (extra ? extra->more_succ.size() : 0);
    }
    template <class F> void for_each_succ(F&& f) const
    {
        if (first_succ.counter == 0)
            return;
        f(first_succ);
        if (extra) {
            for (OpId const succ : extra->more_succ)
                f(succ);
        }
    }
    [[nodiscard]] std::int64_t increment_total() const noexcept { return extra ? extra->increment_total : 0; }
    [[nodiscard]] std::optional<std::string> const& mark_name() const noexcept;
    void set_mark_name(std::optional<std::string> name);
    OpExtra& extras()
    {
        if (!extra)
            extra = std::make_unique<OpExtra>();
        return *extra;
    }

    OpId id;
    PackedValue value;
    OpId first_succ {}; // counter 0: no successor
    std::unique_ptr<OpExtra> extra;
    std::uint32_t hiding_succ {}; // successors that overwrite or delete this op
    Action action { Action::Set };
    bool expand {}; // Mark ops only
};

using OpList = SmallVector<StoredOp>;

[[nodiscard]] bool is_counter(StoredOp const& op) noexcept;

// The object type made by a Make action, or nullopt for other actions.
[[nodiscard]] std::optional<ObjType> made_type(Action action) noexcept;
[[nodiscard]] Action make_action(ObjType type) noexcept;

// Visible: a value (Set or Make) that no later op has overwritten or deleted. Increments of a
// counter do not hide it; anything else that names an op as pred does.
[[nodiscard]] bool is_visible(StoredOp const& op) noexcept;

// The value a Set op shows: a counter with the increments that name it added.
[[nodiscard]] ScalarValue shown_value(StoredOp const& op);
// A counter's current total: its value plus the increments that name it.
[[nodiscard]] std::int64_t counter_total(StoredOp const& op) noexcept;

// The integer delta of an Increment op, or nullopt when its value is not an integer.
[[nodiscard]] std::optional<std::int64_t> increment_delta(ScalarValue const& value) noexcept;
[[nodiscard]] std::optional<std::int64_t> increment_delta(PackedValue const& value) noexcept;

// Records `by` as a successor of `op`; `delta` is the increment when `by` is an Increment.
void add_successor(StoredOp& op, OpId by, std::optional<std::int64_t> delta);
// Takes back add_successor for the most recent successor `by`.
void remove_successor(StoredOp& op, OpId by, std::optional<std::int64_t> delta);

} // namespace automerge
