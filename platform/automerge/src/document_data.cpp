// The column headers first: their ColumnType::Value would otherwise shadow automerge::Value.
#include "doc_chunk_columns.h"
#include "op_columns.h"

#include "document_data.h"

#include <base/verify.h>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace automerge {

namespace {

// From the op set's actor indices to indices into the sorted table of the actors that wrote.
class ActorRemap {
public:
    ActorRemap(ActorTable const& actors, History const& history)
        : m_to_sorted(actors.size(), 0)
    {
        std::vector<bool> wrote(actors.size(), false);
        for (std::size_t i = 0; i < history.size(); ++i)
            wrote[history.author(i)] = true;
        std::map<ActorId, std::uint32_t, ActorLess> authors;
        for (std::uint32_t index = 0; index < actors.size(); ++index) {
            if (wrote[index])
                authors.emplace(actors[index], index);
        }
        for (auto const& [actor, index] : authors) {
            m_to_sorted[index] = static_cast<std::uint32_t>(m_sorted.size());
            m_sorted.push_back(actor);
        }
    }

    [[nodiscard]] OpId operator()(OpId id) const
    {
        return id.counter == 0 ? id : OpId { id.counter, m_to_sorted[id.actor] };
    }
    [[nodiscard]] std::uint32_t index_of(ActorId const& actor) const
    {
        auto const it = std::lower_bound(m_sorted.begin(), m_sorted.end(), actor, ActorLess {});
        VERIFY(it != m_sorted.end() && *it == actor);
        return static_cast<std::uint32_t>(it - m_sorted.begin());
    }
    [[nodiscard]] std::vector<ActorId> const& sorted() const noexcept { return m_sorted; }

private:
    std::vector<std::uint32_t> m_to_sorted;
    std::vector<ActorId> m_sorted;
};

// Every op of the op set in document order, with ids over the sorted actor table: objects by id
// (the root first), map keys in byte order, list elements in list order, each key's or element's ops
// by id. `row` gets (id, obj, key or null, elem, insert, op); a list op's key is its element, or for
// the insert the element it was inserted after.
template <class Row> void for_each_document_op(OpSet const& ops, ActorRemap const& remap, Row&& row)
{
    std::vector<std::pair<OpId, Object const*>> objects;
    objects.reserve(ops.objects().size());
    ops.objects().for_each([&](OpId id, Object const& obj) { objects.emplace_back(id, &obj); });
    // The root has counter 0, so it sorts first.
    std::sort(objects.begin(), objects.end(),
        [&](auto const& a, auto const& b) { return ops.actors().less(a.first, b.first); });
    for (auto const& [id, object] : objects) {
        Object const& obj = *object;
        OpId const obj_id = remap(id);
        if (!is_sequence(obj.type)) {
            for (auto const& [key, list] : obj.props) {
                for (StoredOp const& op : list)
                    row(remap(op.id), obj_id, &key, ElemId {}, false, op);
            }
            continue;
        }
        for (Element const& element : obj.elements) {
            OpId const element_id = element.id();
            for (StoredOp const& op : element.ops) {
                bool const insert = op.id == element_id;
                OpId const key = remap(insert ? element.origin : element_id);
                row(remap(op.id), obj_id, nullptr, ElemId { key }, insert, op);
            }
        }
    }
}

// The op's successors over the sorted actor table, in (counter, actor id) order: sorted actor
// indices order like actor bytes.
void sorted_successors(StoredOp const& op, ActorRemap const& remap, std::vector<OpId>& out)
{
    out.clear();
    op.for_each_succ([&](OpId succ) { out.push_back(remap(succ)); });
    if (out.size() > 1)
        std::sort(out.begin(), out.end(), [](OpId a, OpId b) {
            return a.counter != b.counter ? a.counter < b.counter : a.actor < b.actor;
        });
}

std::size_t count_ops(OpSet const& ops)
{
    std::size_t count = 0;
    ops.objects().for_each([&](OpId, Object const& obj) {
        for (auto const& [key, list] : obj.props)
            count += list.size();
        for (Element const& element : obj.elements)
            count += element.ops.size();
    });
    return count;
}

std::vector<DocumentChange> document_changes_of(History const& history, ActorRemap const& remap)
{
    std::vector<DocumentChange> changes;
    changes.reserve(history.size());
    for (std::size_t i = 0; i < history.size(); ++i) {
        // The remap turns an op id's actor from the op set's index into the sorted one; an author is
        // no different.
        DocumentChange out { .actor = remap(OpId { 1, history.author(i) }).actor,
            .seq = history.seq(i),
            .max_op = history.max_op(i),
            .time = history.time(i),
            .message = history.message(i),
            .extra_bytes = history.extra_bytes(i) };
        // The document lists changes in history order, so history indices are its indices.
        auto const deps = history.deps(i);
        out.deps.assign(deps.begin(), deps.end());
        changes.push_back(std::move(out));
    }
    return changes;
}

// Everything of the document chunk but its ops.
DocumentData document_metadata(ActorRemap const& remap, History const& history)
{
    DocumentData data { .actors = remap.sorted(), .heads = history.heads() };
    data.changes = document_changes_of(history, remap);
    for (ChangeHash const& head : data.heads)
        data.heads_index.push_back(*history.index_of(head));
    return data;
}

} // namespace

DocumentData to_document_data(OpSet const& ops, History const& history)
{
    ActorRemap const remap(ops.actors(), history);
    DocumentData data = document_metadata(remap, history);
    // Sized once: regrowing a table of a million ops costs more than filling it.
    data.ops.reserve(count_ops(ops));
    std::vector<OpId> succ;
    for_each_document_op(ops, remap,
        [&](OpId id, OpId obj, std::string const* key, ElemId elem, bool insert, StoredOp const& op) {
            sorted_successors(op, remap, succ);
            data.ops.push_back(DocumentOp { .id = id,
                .obj = obj,
                .key = key ? Key { *key } : Key { elem },
                .insert = insert,
                .action = op.action,
                .value = op.value.unpack(),
                .succ = succ,
                .mark_name = op.mark_name(),
                .expand = op.expand });
        });
    return data;
}

std::vector<std::uint8_t> save_document(OpSet const& ops, History const& history)
{
    ActorRemap const remap(ops.actors(), history);
    OpColumnsEncoder encoder { OpTable::Document };
    std::vector<OpId> succ;
    for_each_document_op(ops, remap,
        [&](OpId id, OpId obj, std::string const* key, ElemId elem, bool insert, StoredOp const& op) {
            sorted_successors(op, remap, succ);
            encoder.append_document_row(
                id, obj, key, elem, insert, op.action, op.value, succ, op.mark_name(), op.expand);
        });
    return encode_document_chunk(document_metadata(remap, history), std::move(encoder).finish());
}

} // namespace automerge
