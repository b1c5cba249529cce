// The op set: every object of a document and, under each key or list element, the ops set there.
//
// Ops arrive with ids over the document-wide actor table. Deletes are not stored: they only mark
// their preds as overwritten. Everything else stays, so a document can be saved with its history.
#pragma once

#include "actor_table.h"
#include "object_table.h"
#include "op_id_hash.h"
#include "prop_map.h"
#include "sequence.h"
#include "stored_op.h"

#include <automerge/chunk.h>
#include <automerge/errors.h>
#include <automerge/value.h>
#include <base/result.h>

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace automerge {

struct Object {
    // The object holding the op that made this one (the root names itself), and a stamp that
    // changes whenever this object or anything below it does: readers compare it to tell whether
    // what they derived from the object still holds.
    OpId parent {};
    std::uint64_t revision {};
    ObjType type { ObjType::Map };
    PropMap props; // maps and tables
    Sequence elements; // lists and text
};

[[nodiscard]] bool is_sequence(ObjType type) noexcept;

// A revision no object of any document has had yet.
[[nodiscard]] std::uint64_t next_revision() noexcept;

class OpSet {
public:
    OpSet();

    [[nodiscard]] ActorTable& actors() noexcept { return m_actors; }
    [[nodiscard]] ActorTable const& actors() const noexcept { return m_actors; }

    [[nodiscard]] Object const* object(OpId id) const noexcept;
    [[nodiscard]] ObjectTable<Object> const& objects() const noexcept { return m_objects; }

    // Fills an op set that holds only the root from a document's op table (ids over `actors`, ops
    // in document order, successors instead of deletes): the state that applying the document's
    // changes one at a time would give, without placing every element again. Returns the greatest
    // op counter seen. On failure the op set is unusable.
    [[nodiscard]] base::Result<std::uint64_t, ApplyError> fill(
        std::span<ActorId const> actors, std::span<DocumentOp const> ops);

    // Applies op `id`; on failure nothing has changed.
    [[nodiscard]] base::Result<void, ApplyError> apply(OpId id, Op const& op);
    // Takes back the most recently applied op, which must be `id` with `op`.
    void undo(OpId id, Op const& op);

    // Conversions between internal ids and ids that name the same op in any document.
    [[nodiscard]] ExId export_id(OpId id) const;
    [[nodiscard]] std::optional<OpId> import_id(ExId const& id) const;

private:
    [[nodiscard]] base::Result<void, ApplyError> apply_to_map(Object& obj, OpId id, Op const& op);
    [[nodiscard]] base::Result<void, ApplyError> apply_to_sequence(Object& obj, OpId id, Op const& op);
    [[nodiscard]] base::Result<void, ApplyError> check_object_id_free(OpId id, Op const& op) const;
    void add_object(OpId id, OpId parent, Action action);
    // Gives `obj` and every object above it a new revision.
    void touch(OpId obj);
    void undo_in(Object& obj, OpId id, Op const& op);

    ActorTable m_actors;
    ObjectTable<Object> m_objects;
};

} // namespace automerge
