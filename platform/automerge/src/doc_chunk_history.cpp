// Rebuilding the changes a document chunk was made from.
//
// A document stores each op once, with its successors, and only change metadata. To get changes
// back: successors become predecessors, successors that are not ops become deletes, every op goes to
// the change of its author whose counter range holds it, and each change's chunk is written straight
// from the table's rows and hashed, in dependency order so that each can name its dependencies by
// hash. The hashes of the changes nothing depends on must then be the heads the chunk lists.
#include "chunk_fields.h"
#include "chunk_header.h"
#include "column_spec.h"
#include "document_history.h"
#include "op_columns.h"

#include <automerge/byte_writer.h>
#include <automerge/chunk.h>
#include <automerge/leb128.h>

#include <algorithm>

namespace automerge {

namespace {

// Lamport order; with a sorted actor table, index order is actor id order.
bool lamport_less(OpId a, OpId b) noexcept
{
    return a.counter != b.counter ? a.counter < b.counter : a.actor < b.actor;
}

// Each actor's changes by sequence number, which must count from 1 with max ops never going back.
base::Result<std::vector<std::vector<std::size_t>>, CodecError> changes_by_actor(DocumentData const& document)
{
    std::vector<std::vector<std::size_t>> by_actor(document.actors.size());
    for (std::size_t i = 0; i < document.changes.size(); ++i)
        by_actor[document.changes[i].actor].push_back(i);
    for (std::vector<std::size_t>& list : by_actor) {
        std::sort(list.begin(), list.end(),
            [&](std::size_t a, std::size_t b) { return document.changes[a].seq < document.changes[b].seq; });
        for (std::size_t i = 0; i < list.size(); ++i) {
            DocumentChange const& change = document.changes[list[i]];
            if (change.seq != i + 1)
                return base::unexpected(
                    CodecError { ErrorCode::BadSequenceNumber, "seq " + std::to_string(change.seq) });
            if (i > 0 && change.max_op < document.changes[list[i - 1]].max_op)
                return base::unexpected(
                    CodecError { ErrorCode::BadMaxOp, "seq " + std::to_string(change.seq) });
        }
    }
    return by_actor;
}

// The change whose counter range holds the op: the author's first change with max_op >= counter.
base::Result<std::size_t, CodecError> owner_of(
    OpId id, DocumentData const& document, std::vector<std::vector<std::size_t>> const& by_actor)
{
    std::vector<std::size_t> const& list = by_actor[id.actor];
    auto const it = std::lower_bound(list.begin(), list.end(), id.counter,
        [&](std::size_t change, std::uint64_t counter) { return document.changes[change].max_op < counter; });
    if (it == list.end())
        return base::unexpected(
            CodecError { ErrorCode::OpCounterGap, "op " + std::to_string(id.counter) + " has no change" });
    return *it;
}

// Every index in the tables points inside them; decoded tables are checked already, but callers may
// build their own.
base::Result<void, CodecError> check_indices(DocumentData const& document)
{
    std::size_t const actors = document.actors.size();
    auto const bad = [](char const* what) {
        return base::unexpected(CodecError { ErrorCode::BadActorIndex, what });
    };
    for (DocumentChange const& change : document.changes) {
        if (change.actor >= actors)
            return bad("change author");
        for (std::uint64_t const dep : change.deps) {
            if (dep >= document.changes.size())
                return base::unexpected(
                    CodecError { ErrorCode::BadDependency, "index " + std::to_string(dep) });
        }
    }
    for (DocumentOp const& op : document.ops) {
        auto const* elem = std::get_if<ElemId>(&op.key);
        if (op.id.actor >= actors || (op.obj != root_id && op.obj.actor >= actors)
            || (elem && !elem->is_head() && elem->id.actor >= actors))
            return bad("op");
        for (OpId const successor : op.succ) {
            if (successor.actor >= actors)
                return bad("successor");
        }
    }
    return {};
}

// Change indices with every change after its dependencies, without recursion: histories are long
// chains.
base::Result<std::vector<std::size_t>, CodecError> dependency_order(
    std::vector<DocumentChange> const& changes)
{
    enum class Mark : std::uint8_t { New, Open, Done };
    std::vector<Mark> marks(changes.size(), Mark::New);
    std::vector<std::size_t> order;
    order.reserve(changes.size());
    std::vector<std::pair<std::size_t, std::size_t>> stack; // change, next dependency to visit
    for (std::size_t root = 0; root < changes.size(); ++root) {
        if (marks[root] != Mark::New)
            continue;
        stack.push_back({ root, 0 });
        marks[root] = Mark::Open;
        while (!stack.empty()) {
            auto& [change, next] = stack.back();
            if (next == changes[change].deps.size()) {
                marks[change] = Mark::Done;
                order.push_back(change);
                stack.pop_back();
                continue;
            }
            std::size_t const dep = static_cast<std::size_t>(changes[change].deps[next++]);
            if (marks[dep] == Mark::Open)
                return base::unexpected(CodecError { ErrorCode::DependencyCycle });
            if (marks[dep] == Mark::New) {
                marks[dep] = Mark::Open;
                stack.push_back({ dep, 0 });
            }
        }
    }
    return order;
}

base::Result<void, CodecError> check_heads(
    DocumentData const& document, std::vector<ChangeHash> const& hashes)
{
    std::vector<bool> is_dependency(hashes.size(), false);
    for (DocumentChange const& change : document.changes) {
        for (std::uint64_t const dep : change.deps)
            is_dependency[dep] = true;
    }
    std::vector<ChangeHash> heads;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        if (!is_dependency[i])
            heads.push_back(hashes[i]);
    }
    std::sort(heads.begin(), heads.end());
    std::vector<ChangeHash> listed = document.heads;
    std::sort(listed.begin(), listed.end());
    // A chunk that lists no heads has nothing to check against.
    if (!listed.empty() && heads != listed)
        return base::unexpected(CodecError { ErrorCode::HeadsMismatch });
    for (std::size_t i = 0; i < document.heads_index.size(); ++i) {
        std::uint64_t const index = document.heads_index[i];
        if (index >= hashes.size() || hashes[index] != document.heads[i])
            return base::unexpected(CodecError { ErrorCode::HeadsMismatch, "heads index" });
    }
    return {};
}

// One op of a change as the document table gives it: a row of the table, or a delete that exists
// only as a successor of the rows it removes. Sorted by counter, a change's entries group into its
// ops: the row itself, if there is one, then a reference from each pred.
struct HistoryEntry {
    std::uint64_t counter {};
    std::uint32_t row {}; // the op's row, or the row of a pred that names this op as successor
    bool is_pred {};
};

// Writes one change's chunk straight from the document's rows, as encode_change would write the
// Change that build_change makes of them: the same ops, preds, actor table and bytes.
class ChangeWriter {
public:
    explicit ChangeWriter(DocumentData const& document)
        : m_document(document)
        , m_local(document.actors.size(), 0)
        , m_used(document.actors.size(), false)
    {
    }

    base::Result<ChangeRecord, CodecError> write(
        std::size_t index, std::span<HistoryEntry> entries, std::vector<ChangeHash> deps)
    {
        DocumentChange const& meta = m_document.changes[index];
        std::sort(entries.begin(), entries.end(), [&](HistoryEntry const& a, HistoryEntry const& b) {
            if (a.counter != b.counter)
                return a.counter < b.counter;
            if (a.is_pred != b.is_pred)
                return !a.is_pred;
            return lamport_less(row(a).id, row(b).id);
        });
        group(entries);
        // An empty change has max_op = start_op - 1.
        if (m_ops.size() > meta.max_op)
            return gap(meta);
        std::uint64_t const start_op = meta.max_op + 1 - m_ops.size();
        for (std::size_t i = 0; i < m_ops.size(); ++i) {
            if (m_ops[i].counter != start_op + i || m_ops[i].rows > 1)
                return gap(meta);
        }
        set_actors(meta.actor, entries);

        ByteWriter out;
        write_hashes(out, deps);
        write_sized(out, m_document.actors[meta.actor]);
        encode_uleb128(out, meta.seq);
        encode_uleb128(out, start_op);
        encode_sleb128(out, meta.time);
        std::optional<std::string> message = meta.message;
        if (message && message->empty())
            message.reset();
        write_sized(out, message ? bytes_of(*message) : Bytes {});
        encode_uleb128(out, m_actors.size() - 1);
        for (std::size_t i = 1; i < m_actors.size(); ++i)
            write_sized(out, m_document.actors[m_actors[i]]);
        OpColumnsEncoder ops { OpTable::Change };
        for (OpGroup const& op : m_ops)
            append_op(ops, op, entries);
        std::vector<std::uint8_t> const data
            = write_columns(out, std::move(ops).finish(), Compression::Never);
        out.append(data);
        out.append(meta.extra_bytes);

        FramedChange framed = frame_change(out.bytes());
        return ChangeRecord { .hash = framed.hash,
            .author = meta.actor,
            .seq = meta.seq,
            .start_op = start_op,
            .op_count = m_ops.size(),
            .time = meta.time,
            .deps = std::move(deps),
            .message = std::move(message),
            .extra_bytes = meta.extra_bytes,
            .bytes = std::move(framed.bytes) };
    }

private:
    // The entries of one op: [first, last), the op's own row first when it has one.
    struct OpGroup {
        std::uint64_t counter {};
        std::uint32_t first {};
        std::uint32_t last {};
        std::uint32_t rows {}; // entries that are the op's own row: 0 for a delete, 1 otherwise
    };

    [[nodiscard]] DocumentOp const& row(HistoryEntry const& entry) const { return m_document.ops[entry.row]; }

    static base::Unexpected<CodecError> gap(DocumentChange const& meta)
    {
        return base::unexpected(CodecError { ErrorCode::OpCounterGap, "seq " + std::to_string(meta.seq) });
    }

    void group(std::span<HistoryEntry const> entries)
    {
        m_ops.clear();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (m_ops.empty() || m_ops.back().counter != entries[i].counter)
                m_ops.push_back({ entries[i].counter, static_cast<std::uint32_t>(i), 0, 0 });
            m_ops.back().last = static_cast<std::uint32_t>(i + 1);
            m_ops.back().rows += entries[i].is_pred ? 0 : 1;
        }
    }

    // The author, then every other actor the ops mention (objects, elements, preds) in id order,
    // which is index order in the sorted table.
    void set_actors(std::uint32_t author, std::span<HistoryEntry const> entries)
    {
        std::vector<std::uint32_t> touched;
        auto const mark = [&](OpId id) {
            if (id.counter != 0 && !m_used[id.actor]) {
                m_used[id.actor] = true;
                touched.push_back(id.actor);
            }
        };
        for (OpGroup const& op : m_ops) {
            HistoryEntry const& first = entries[op.first];
            DocumentOp const& source = row(first);
            mark(source.obj);
            if (op.rows == 1) {
                if (auto const* elem = std::get_if<ElemId>(&source.key))
                    mark(elem->id);
            } else {
                // A delete: its key is the element of its first pred.
                mark(source.insert ? source.id : OpId {});
                if (auto const* elem = std::get_if<ElemId>(&source.key); elem && !source.insert)
                    mark(elem->id);
            }
            for (std::uint32_t i = op.first + op.rows; i < op.last; ++i)
                mark(row(entries[i]).id);
        }
        std::sort(touched.begin(), touched.end());
        m_actors.assign(1, author);
        m_local[author] = 0;
        for (std::uint32_t const actor : touched) {
            m_used[actor] = false;
            if (actor == author)
                continue;
            m_local[actor] = static_cast<std::uint32_t>(m_actors.size());
            m_actors.push_back(actor);
        }
    }

    [[nodiscard]] OpId localise(OpId id) const
    {
        return id.counter == 0 ? id : OpId { id.counter, m_local[id.actor] };
    }

    void append_op(OpColumnsEncoder& out, OpGroup const& op, std::span<HistoryEntry const> entries)
    {
        m_preds.clear();
        for (std::uint32_t i = op.first + op.rows; i < op.last; ++i)
            m_preds.push_back(localise(row(entries[i]).id));
        DocumentOp const& source = row(entries[op.first]);
        if (op.rows == 1) {
            auto const* key = std::get_if<std::string>(&source.key);
            ElemId const elem = key ? ElemId {} : std::get<ElemId>(source.key);
            out.append_change_row(localise(source.obj), key, ElemId { localise(elem.id) }, source.insert,
                source.action, source.value, m_preds, source.mark_name, source.expand);
            return;
        }
        // A delete of a list element names the element, which is the inserting op itself.
        static std::optional<std::string> const no_mark;
        auto const* key = source.insert ? nullptr : std::get_if<std::string>(&source.key);
        ElemId const elem = source.insert ? ElemId { source.id }
            : key                         ? ElemId {}
                                          : std::get<ElemId>(source.key);
        out.append_change_row(localise(source.obj), key, ElemId { localise(elem.id) }, false, Action::Delete,
            ScalarValue { Null {} }, m_preds, no_mark, false);
    }

    DocumentData const& m_document;
    std::vector<std::uint32_t> m_local; // document actor -> index in this change's table
    std::vector<bool> m_used;
    std::vector<std::uint32_t> m_actors; // this change's table, as document actor indices
    std::vector<OpGroup> m_ops;
    std::vector<OpId> m_preds;
};

// Every change's record, in `order`, which is filled with their indices in document.changes: an
// order where each change follows its deps.
base::Result<std::vector<ChangeRecord>, CodecError> rebuild(
    DocumentData const& document, std::vector<std::size_t>& order)
{
    TRY(check_indices(document));
    auto const by_actor = TRY(changes_by_actor(document));
    order = TRY(dependency_order(document.changes));

    // Every op row and every successor reference, bucketed by the change whose counter range holds
    // it: counted first, then placed.
    std::vector<std::uint32_t> start(document.changes.size() + 1, 0);
    std::vector<std::uint32_t> owners;
    owners.reserve(document.ops.size());
    std::size_t refs = 0;
    auto const owner = [&](OpId id) { return owner_of(id, document, by_actor); };
    for (DocumentOp const& op : document.ops) {
        std::size_t const change = TRY(owner(op.id));
        owners.push_back(static_cast<std::uint32_t>(change));
        ++start[change + 1];
        for (OpId const successor : op.succ)
            ++start[TRY(owner(successor)) + 1];
        refs += op.succ.size();
    }
    for (std::size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<HistoryEntry> entries(document.ops.size() + refs);
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t r = 0; r < document.ops.size(); ++r) {
        DocumentOp const& op = document.ops[r];
        auto const row = static_cast<std::uint32_t>(r);
        entries[fill[owners[r]]++] = HistoryEntry { op.id.counter, row, false };
        for (OpId const successor : op.succ)
            entries[fill[*owner(successor)]++] = HistoryEntry { successor.counter, row, true };
    }

    ChangeWriter writer(document);
    std::vector<ChangeHash> hashes(document.changes.size());
    std::vector<ChangeRecord> records;
    records.reserve(document.changes.size());
    for (std::size_t const index : order) {
        std::vector<ChangeHash> deps;
        deps.reserve(document.changes[index].deps.size());
        for (std::uint64_t const dep : document.changes[index].deps)
            deps.push_back(hashes[dep]);
        std::sort(deps.begin(), deps.end());
        std::span<HistoryEntry> const bucket(entries.data() + start[index], start[index + 1] - start[index]);
        records.push_back(TRY(writer.write(index, bucket, std::move(deps))));
        hashes[index] = records.back().hash;
    }
    TRY(check_heads(document, hashes));
    return records;
}

} // namespace

base::Result<std::vector<ChangeRecord>, CodecError> document_history(DocumentData const& document)
{
    std::vector<std::size_t> order;
    return rebuild(document, order);
}

base::Result<std::vector<DecodedChange>, CodecError> document_changes(DocumentData const& document)
{
    std::vector<std::size_t> order;
    std::vector<ChangeRecord> const records = TRY(rebuild(document, order));
    std::vector<DecodedChange> decoded(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        decoded[order[i]] = TRY(decode_change(records[i].bytes));
    return decoded;
}

base::Result<std::vector<DecodedChange>, CodecError> decode_document(Bytes chunk, DecodeLimits const& limits)
{
    DocumentData const document = TRY(decode_document_data(chunk, limits));
    return document_changes(document);
}

} // namespace automerge
