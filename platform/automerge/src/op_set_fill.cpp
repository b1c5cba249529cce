// Filling the op set straight from a document chunk's op table.
//
// The table lists ops in document order: objects by id (so an object's parent, which made it
// earlier, comes first), map keys in byte order, list elements in list order with each element's
// insert followed by the ops set on it. So each op lands at the end of what is already there, and
// nothing needs to be searched for or placed by the RGA rule.
#include "op_set.h"

#include <algorithm>

namespace automerge {

namespace {

// A bucket's increments are successors of the counters they add to, not overwrites: move each such
// pair from the hidden count to the counter's total. `added` is the op just put in the bucket.
void settle_increments(OpList& ops, StoredOp& added)
{
    auto const settle = [](StoredOp& counter, StoredOp const& increment) {
        bool named = false;
        counter.for_each_succ([&](OpId succ) { named = named || succ == increment.id; });
        auto const delta = increment_delta(increment.value);
        if (!named || !delta || counter.hiding_succ == 0)
            return;
        --counter.hiding_succ;
        OpExtra& extra = counter.extras();
        extra.increment_total = static_cast<std::int64_t>(
            static_cast<std::uint64_t>(extra.increment_total) + static_cast<std::uint64_t>(*delta));
    };
    if (added.action == Action::Increment) {
        for (StoredOp& op : ops) {
            if (is_counter(op))
                settle(op, added);
        }
    } else if (is_counter(added)) {
        for (StoredOp const& op : ops) {
            if (op.action == Action::Increment)
                settle(added, op);
        }
    }
}

} // namespace

base::Result<std::uint64_t, ApplyError> OpSet::fill(
    std::span<ActorId const> actors, std::span<DocumentOp const> ops)
{
    std::vector<std::uint32_t> actor_of;
    actor_of.reserve(actors.size());
    for (ActorId const& actor : actors)
        actor_of.push_back(m_actors.intern(actor));
    bool bad_actor = false;
    auto const local = [&](OpId id) {
        if (id.counter == 0)
            return id;
        if (id.actor >= actor_of.size()) {
            bad_actor = true;
            return OpId {};
        }
        return OpId { id.counter, actor_of[id.actor] };
    };
    auto const add_sorted = [&](OpList& list, StoredOp op) -> StoredOp& {
        if (list.empty() || m_actors.less(list.back().id, op.id)) {
            list.push_back(std::move(op));
            return list.back();
        }
        auto const at = std::upper_bound(list.begin(), list.end(), op.id,
            [&](OpId id, StoredOp const& existing) { return m_actors.less(id, existing.id); });
        return *list.insert(at, std::move(op));
    };

    std::uint64_t max_op = 0;
    std::uint64_t const revision = next_revision();
    Object* obj = nullptr;
    OpId obj_id {};
    OpList* bucket = nullptr;
    std::string const* bucket_key = nullptr;
    Element* last = nullptr;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        DocumentOp const& row = ops[i];
        if (!obj || row.obj != ops[i - 1].obj) {
            obj_id = local(row.obj);
            obj = m_objects.find(obj_id);
            if (bad_actor || !obj)
                return base::unexpected(ApplyError::UnknownObject);
            bucket = nullptr;
            bucket_key = nullptr;
            last = nullptr;
            if (is_sequence(obj->type)) {
                std::size_t inserts = 0;
                for (std::size_t j = i; j < ops.size() && ops[j].obj == row.obj; ++j)
                    inserts += ops[j].insert ? 1 : 0;
                obj->elements.reserve(obj->elements.size() + inserts);
            } else {
                // Keys come in byte order with each key's ops together, so counting them is a
                // count of where the key changes.
                std::size_t keys = 0;
                std::string const* previous = nullptr;
                for (std::size_t j = i; j < ops.size() && ops[j].obj == row.obj; ++j) {
                    auto const* key = std::get_if<std::string>(&ops[j].key);
                    if (key && (!previous || *previous != *key)) {
                        ++keys;
                        previous = key;
                    }
                }
                obj->props.reserve(obj->props.size() + keys);
            }
        }
        if (row.action == Action::Delete || (row.action == Action::Increment && !increment_delta(row.value)))
            return base::unexpected(ApplyError::InvalidOp);
        StoredOp op(local(row.id), row.action, PackedValue(row.value));
        op.set_mark_name(row.mark_name);
        op.expand = row.expand;
        max_op = std::max(max_op, row.id.counter);
        for (OpId const succ : row.succ) {
            max_op = std::max(max_op, succ.counter);
            add_successor(op, local(succ), std::nullopt);
        }
        OpId const id = op.id;
        auto const made = made_type(row.action);
        if (bad_actor || id.counter == 0 || (made && m_objects.contains(id)))
            return base::unexpected(ApplyError::InvalidOp);
        bool const settles = row.action == Action::Increment || is_counter(op);
        if (is_sequence(obj->type)) {
            auto const* key = std::get_if<ElemId>(&row.key);
            if (!key)
                return base::unexpected(ApplyError::InvalidOp);
            OpId const elem = local(key->id);
            if (row.insert) {
                Element element { .origin = elem, .ops = {} };
                element.ops.push_back(std::move(op));
                last = &obj->elements.append(std::move(element));
            } else {
                Element* target = last && last->id() == elem ? last : obj->elements.find(elem);
                if (bad_actor || !target || key->is_head())
                    return base::unexpected(ApplyError::UnknownElement);
                StoredOp& added = add_sorted(target->ops, std::move(op));
                if (settles)
                    settle_increments(target->ops, added);
            }
        } else {
            auto const* key = std::get_if<std::string>(&row.key);
            if (!key || row.insert)
                return base::unexpected(ApplyError::InvalidOp);
            if (!bucket_key || *bucket_key != *key) {
                // In byte order each key is an append. Adding a key may move the entries already
                // there, so only the one just added is held.
                PropEntry& entry = obj->props.find_or_add(*key);
                bucket = &entry.ops;
                bucket_key = &entry.key;
            }
            StoredOp& added = add_sorted(*bucket, std::move(op));
            if (settles)
                settle_increments(*bucket, added);
        }
        if (made)
            m_objects.insert(id, Object { .parent = obj_id, .revision = revision, .type = *made });
    }
    m_objects.find(root_id)->revision = revision;
    return max_op;
}

} // namespace automerge
