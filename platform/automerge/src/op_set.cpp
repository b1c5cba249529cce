/*
 * Applies ops to the op set and takes them back. `apply` finds the target object, checks the op,
 * links it as a successor of its predecessors, and stores it in id order in the map key's bucket
 * or the list element. It then registers any object the op makes and stamps a fresh revision on
 * the target and its ancestors. `undo` reverses these steps for an applied op. Ops name actors by
 * index into m_actors; `export_id` and `import_id` convert between those indexes and exported ids.
 */
#include "op_set.h"

#include <atomic>

#include <base/verify.h>

#include <algorithm>

namespace automerge {

namespace {

using Bucket = OpList;

StoredOp* find_op(Bucket& ops, OpId id)
{
    auto const it = std::find_if(ops.begin(), ops.end(), [id](StoredOp const& op) { return op.id == id; });
    return it == ops.end() ? nullptr : &*it;
}

// A null bucket means the key has never held an op, so any predecessor is unknown, while an empty
// pred list passes. Every predecessor is found before any is linked, so a failure leaves the set
// unchanged.
base::Result<std::vector<StoredOp*>, ApplyError> find_preds(Bucket* ops, std::vector<OpId> const& pred)
{
    std::vector<StoredOp*> found;
    found.reserve(pred.size());
    for (OpId const p : pred) {
        StoredOp* op = ops ? find_op(*ops, p) : nullptr;
        if (!op)
            return base::unexpected(ApplyError::UnknownPredecessor);
        found.push_back(op);
    }
    return found;
}

std::optional<std::int64_t> delta_of(Op const& op)
{
    // Only an increment carries a delta to its predecessors, which is how a counter's running
    // total is kept. Other actions pass nullopt.
    return op.action == Action::Increment ? increment_delta(op.value) : std::nullopt;
}

void link_preds(std::vector<StoredOp*> const& preds, OpId id, Op const& op)
{
    for (StoredOp* pred : preds)
        add_successor(*pred, id, delta_of(op));
}

void unlink_preds(Bucket& ops, OpId id, Op const& op)
{
    for (OpId const p : op.pred) {
        StoredOp* pred = find_op(ops, p);
        // Undo relies on apply having found every predecessor in this same list.
        VERIFY(pred);
        remove_successor(*pred, id, delta_of(op));
    }
}

void insert_sorted(Bucket& ops, StoredOp op, ActorTable const& actors)
{
    // Uses upper_bound over the actor table's ordering, so the list stays in op id order with the
    // last op as the winner.
    auto const at = std::upper_bound(ops.begin(), ops.end(), op.id,
        [&](OpId id, StoredOp const& existing) { return actors.less(id, existing.id); });
    ops.insert(at, std::move(op));
}

void erase_op(Bucket& ops, OpId id)
{
    auto const it = std::find_if(ops.begin(), ops.end(), [id](StoredOp const& op) { return op.id == id; });
    VERIFY(it != ops.end());
    ops.erase(it);
}

StoredOp stored(OpId id, Op const& op)
{
    StoredOp out(id, op.action, PackedValue(op.value));
    out.set_mark_name(op.mark_name);
    out.expand = op.expand;
    return out;
}

} // namespace

bool is_sequence(ObjType type) noexcept { return type == ObjType::List || type == ObjType::Text; }

std::uint64_t next_revision() noexcept
{
    // Shared by every document, so a stamp never matches an object of another document that
    // happens to reuse the memory.
    static std::atomic<std::uint64_t> clock { 0 };
    // Relaxed ordering is enough because only the uniqueness of each stamp matters. The +1 means
    // the first stamp is 1, so 0 is never handed out.
    return clock.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The root object exists from construction, so the first op has somewhere to go.
OpSet::OpSet() { m_objects.insert(root_id, Object { .revision = next_revision() }); }

Object const* OpSet::object(OpId id) const noexcept { return m_objects.find(id); }

base::Result<void, ApplyError> OpSet::apply(OpId id, Op const& op)
{
    // The checks up to check_object_id_free change nothing. Failures inside apply_to_* happen
    // before any linking, so add_object and touch run only once the op is in place.
    Object* const target = m_objects.find(op.obj);
    if (!target)
        return base::unexpected(ApplyError::UnknownObject);
    if (op.action == Action::Increment && !increment_delta(op.value))
        return base::unexpected(ApplyError::InvalidOp);
    TRY(check_object_id_free(id, op));
    Object& obj = *target;
    if (is_sequence(obj.type))
        TRY(apply_to_sequence(obj, id, op));
    else
        TRY(apply_to_map(obj, id, op));
    add_object(id, op.obj, op.action);
    touch(op.obj);
    return {};
}

void OpSet::touch(OpId obj)
{
    std::uint64_t const now = next_revision();
    OpId id = obj;
    // Stamps one revision up the parent chain, stopping at the root or at a parent no longer in
    // the table. For example, an edit to a list in a map under the root stamps the list, the map
    // and the root.
    for (Object* object = m_objects.find(id); object; object = m_objects.find(id)) {
        object->revision = now;
        if (id == root_id)
            break;
        id = object->parent;
    }
}

base::Result<void, ApplyError> OpSet::check_object_id_free(OpId id, Op const& op) const
{
    if (made_type(op.action) && m_objects.contains(id))
        return base::unexpected(ApplyError::InvalidOp);
    return {};
}

void OpSet::add_object(OpId id, OpId parent, Action action)
{
    if (auto const type = made_type(action))
        m_objects.insert(id, Object { .parent = parent, .revision = next_revision(), .type = *type });
}

base::Result<void, ApplyError> OpSet::apply_to_map(Object& obj, OpId id, Op const& op)
{
    auto const* key = std::get_if<std::string>(&op.key);
    if (!key || op.insert)
        return base::unexpected(ApplyError::InvalidOp);
    auto existing = obj.props.find(*key);
    Bucket* bucket = existing == obj.props.end() ? nullptr : &existing->ops;
    auto const preds = TRY(find_preds(bucket, op.pred));
    link_preds(preds, id, op);
    // A delete is not stored itself; it only records itself as a successor of the ops it removes.
    if (op.action != Action::Delete) {
        // Adding a key may move every entry of the map. Nothing points into one yet: a key with no
        // bucket had no preds to find.
        if (!bucket)
            bucket = &obj.props.find_or_add(*key).ops;
        insert_sorted(*bucket, stored(id, op), m_actors);
    }
    return {};
}

base::Result<void, ApplyError> OpSet::apply_to_sequence(Object& obj, OpId id, Op const& op)
{
    auto const* key = std::get_if<ElemId>(&op.key);
    if (!key)
        return base::unexpected(ApplyError::InvalidOp);
    if (op.insert) {
        // An insert starts a new element, so it can have no predecessors and cannot be a delete.
        // Its origin must be the head or an existing element.
        if (op.action == Action::Delete || !op.pred.empty())
            return base::unexpected(ApplyError::InvalidOp);
        if (!key->is_head() && !obj.elements.contains(key->id))
            return base::unexpected(ApplyError::UnknownElement);
        Element element { .origin = key->id, .ops = {} };
        element.ops.push_back(stored(id, op));
        obj.elements.insert(std::move(element), m_actors);
        return {};
    }
    // The head is not an element, so only inserts may target it.
    Element* element = key->is_head() ? nullptr : obj.elements.find(key->id);
    if (!element)
        return base::unexpected(ApplyError::UnknownElement);
    auto const preds = TRY(find_preds(&element->ops, op.pred));
    link_preds(preds, id, op);
    if (op.action != Action::Delete)
        insert_sorted(element->ops, stored(id, op), m_actors);
    return {};
}

void OpSet::undo(OpId id, Op const& op)
{
    // The object the op made is removed before its parent is looked up; the target is never that
    // object, since an op cannot target an object it is making.
    if (made_type(op.action))
        m_objects.erase(id);
    Object* const target = m_objects.find(op.obj);
    VERIFY(target);
    undo_in(*target, id, op);
    touch(op.obj);
}

void OpSet::undo_in(Object& obj, OpId id, Op const& op)
{
    if (is_sequence(obj.type)) {
        ElemId const key = std::get<ElemId>(op.key);
        if (op.insert) {
            obj.elements.erase_last(id);
            return;
        }
        Element* element = obj.elements.find(key.id);
        VERIFY(element);
        if (op.action != Action::Delete)
            erase_op(element->ops, id);
        unlink_preds(element->ops, id, op);
        return;
    }
    auto const bucket = obj.props.find(std::get<std::string>(op.key));
    if (bucket == obj.props.end())
        return; // a delete of nothing
    if (op.action != Action::Delete)
        erase_op(bucket->ops, id);
    unlink_preds(bucket->ops, id, op);
    // An emptied bucket is dropped, just as apply creates a bucket only for an op that is not a
    // delete.
    if (bucket->ops.empty())
        obj.props.erase(bucket);
}

ExId OpSet::export_id(OpId id) const
{
    // Counter 0 is the root, which is exported as a default ExId and has no actor to look up.
    if (id.counter == 0)
        return {};
    return ExId { id.counter, m_actors[id.actor] };
}

std::optional<OpId> OpSet::import_id(ExId const& id) const
{
    if (id.is_root())
        return root_id;
    // An actor this set has never seen has no index, so the id cannot be imported.
    auto const actor = m_actors.find(id.actor);
    if (!actor)
        return std::nullopt;
    return OpId { id.counter, *actor };
}

} // namespace automerge
