/*
 * Turns op rows into columns and back, for change tables (implicit ids, predecessors) and document
 * tables (explicit ids, successors). Each encoder append pushes exactly one entry onto every
 * per-row column, so the columns stay aligned row for row; `finish` then emits them in a fixed
 * order. The decoder works the other way: each `next` pulls one entry from every column and checks
 * it against the actor count and the expected shape of ids and keys. `finish` on the decoder must
 * come after the last row, to prove that no column had entries left over. Errors carry the name of
 * the column they came from.
 */
#include "op_columns.h"

#include <string>

namespace automerge {

namespace {

// Columns that belong to one part of a row share a name: both value columns read "value", and
// predecessor and successor columns are named by their kind. An error therefore says which part of
// the row broke, not which exact column; a spec not listed reads "unknown".
char const* column_name(std::uint32_t spec)
{
    switch (spec) {
    case op_column::obj_actor:
        return "object actor";
    case op_column::obj_counter:
        return "object counter";
    case op_column::key_actor:
        return "key actor";
    case op_column::key_counter:
        return "key counter";
    case op_column::key_string:
        return "key string";
    case op_column::id_actor:
        return "op id actor";
    case op_column::id_counter:
        return "op id counter";
    case op_column::insert:
        return "insert";
    case op_column::action:
        return "action";
    case op_column::value_metadata:
    case op_column::value:
        return "value";
    case op_column::pred_group:
    case op_column::pred_actor:
    case op_column::pred_counter:
        return "predecessors";
    case op_column::succ_group:
    case op_column::succ_actor:
    case op_column::succ_counter:
        return "successors";
    case op_column::expand:
        return "expand";
    case op_column::mark_name:
        return "mark name";
    default:
        return "unknown";
    }
}

CodecError column_error(ErrorCode code, std::uint32_t spec)
{
    // For example, a bad key string gives the message "op column 'key string'" with the decoder's
    // own error code.
    return CodecError { code, std::string("op column '") + column_name(spec) + "'" };
}

// A column decoder's result with the column named in its error.
template <class T>
base::Result<T, CodecError> in_column(base::Result<T, ErrorCode> result, std::uint32_t spec)
{
    if (!result)
        return base::unexpected(column_error(result.error(), spec));
    return std::move(result).value();
}

// Column 7 holds the predecessors of a change table and column 8 the successors of a document
// table, matching the pred_* and succ_* specs; for example, ref_spec(Document, Group) equals
// succ_group.
std::uint32_t ref_spec(OpTable table, ColumnType type)
{
    return column_spec(table == OpTable::Change ? 7 : 8, type);
}

} // namespace

void OpColumnsEncoder::append_common(OpId obj, Key const& key, bool insert, Action action,
    ScalarValue const& value, std::optional<std::string> const& mark_name, bool expand)
{
    // Splits the Key variant so that append_place sees exactly one of a name or an element: a
    // string key passes its pointer with a default ElemId, and an element key passes a null name.
    // The id and ref columns are left to the callers.
    auto const* name = std::get_if<std::string>(&key);
    append_place(obj, name, name ? ElemId {} : std::get<ElemId>(key), insert, action);
    m_value.append(value);
    append_marks(mark_name, expand);
}

void OpColumnsEncoder::append_change_row(OpId obj, std::string const* key, ElemId elem, bool insert,
    Action action, ScalarValue const& value, std::span<OpId const> pred,
    std::optional<std::string> const& mark_name, bool expand)
{
    // No id columns are written for a change row; the decoder rebuilds the ids by counting up from
    // the change's first counter.
    append_place(obj, key, elem, insert, action);
    m_value.append(value);
    append_marks(mark_name, expand);
    append_refs(pred);
}

void OpColumnsEncoder::append_document_row(OpId id, OpId obj, std::string const* key, ElemId elem,
    bool insert, Action action, PackedValue const& value, std::span<OpId const> succ,
    std::optional<std::string> const& mark_name, bool expand)
{
    append_place(obj, key, elem, insert, action);
    m_value.append(value);
    append_marks(mark_name, expand);
    m_id_actor.append(id.actor);
    m_id_counter.append(static_cast<std::int64_t>(id.counter));
    append_refs(succ);
}

void OpColumnsEncoder::append_place(OpId obj, std::string const* key, ElemId elem, bool insert, Action action)
{
    // The root is written as null in both object columns, which read_obj maps back to root_id; any
    // other object writes both halves.
    if (obj == root_id) {
        m_obj_actor.append_null();
        m_obj_counter.append_null();
    } else {
        m_obj_actor.append(obj.actor);
        m_obj_counter.append(obj.counter);
    }
    if (key) {
        m_key_actor.append_null();
        m_key_counter.append_null();
        m_key_string.append(*key);
    } else {
        // The list head has no actor: only its counter of 0 is written.
        if (elem.is_head())
            m_key_actor.append_null();
        else
            m_key_actor.append(elem.id.actor);
        // The head keeps its counter of 0, which is how read_key tells the head apart from a
        // missing element.
        m_key_counter.append(static_cast<std::int64_t>(elem.id.counter));
        m_key_string.append_null();
    }
    m_insert.append(insert);
    m_action.append(static_cast<std::uint64_t>(action));
}

void OpColumnsEncoder::append_marks(std::optional<std::string> const& mark_name, bool expand)
{
    m_mark_name.append(mark_name);
    m_expand.append(expand);
    // Latches: once any row sets expand, the expand column is emitted by finish.
    m_any_expand = m_any_expand || expand;
}

void OpColumnsEncoder::append_refs(std::span<OpId const> refs)
{
    // A group entry is written for every row, but actor and counter entries are written once per
    // reference. For example, rows with 2 predecessors and then 0 write groups 2 and 0 and two
    // actor and counter entries, so those columns are as long as the sum of the groups, not the
    // row count.
    m_ref_group.append(refs.size());
    for (OpId const ref : refs) {
        m_ref_actor.append(ref.actor);
        m_ref_counter.append(static_cast<std::int64_t>(ref.counter));
    }
}

void OpColumnsEncoder::append(Op const& op)
{
    append_common(op.obj, op.key, op.insert, op.action, op.value, op.mark_name, op.expand);
    append_refs(op.pred);
}

void OpColumnsEncoder::append(DocumentOp const& op)
{
    append_common(op.obj, op.key, op.insert, op.action, op.value, op.mark_name, op.expand);
    m_id_actor.append(op.id.actor);
    m_id_counter.append(static_cast<std::int64_t>(op.id.counter));
    append_refs(op.succ);
}

// Consumes the encoder; the columns come out in this fixed order, with the id columns present only
// for a document table.
std::vector<ColumnData> OpColumnsEncoder::finish() &&
{
    std::vector<ColumnData> columns;
    columns.reserve(18);
    columns.push_back({ op_column::obj_actor, std::move(m_obj_actor).finish() });
    columns.push_back({ op_column::obj_counter, std::move(m_obj_counter).finish() });
    columns.push_back({ op_column::key_actor, std::move(m_key_actor).finish() });
    columns.push_back({ op_column::key_counter, std::move(m_key_counter).finish() });
    columns.push_back({ op_column::key_string, std::move(m_key_string).finish() });
    if (m_table == OpTable::Document) {
        columns.push_back({ op_column::id_actor, std::move(m_id_actor).finish() });
        columns.push_back({ op_column::id_counter, std::move(m_id_counter).finish() });
    }
    columns.push_back({ op_column::insert, std::move(m_insert).finish() });
    columns.push_back({ op_column::action, std::move(m_action).finish() });
    // The value encoder yields two columns, the metadata column and the raw bytes column, which
    // are pushed side by side.
    ValueColumns value = std::move(m_value).finish();
    columns.push_back({ op_column::value_metadata, std::move(value.metadata) });
    columns.push_back({ op_column::value, std::move(value.raw) });
    columns.push_back({ ref_spec(m_table, ColumnType::Group), std::move(m_ref_group).finish() });
    columns.push_back({ ref_spec(m_table, ColumnType::Actor), std::move(m_ref_actor).finish() });
    columns.push_back({ ref_spec(m_table, ColumnType::Delta), std::move(m_ref_counter).finish() });
    // The mark columns came later than the others: they are written only when they say something,
    // so that tables without marks keep the bytes (and changes the hashes) they always had.
    if (m_any_expand)
        columns.push_back({ op_column::expand, std::move(m_expand).finish() });
    columns.push_back({ op_column::mark_name, std::move(m_mark_name).finish() });
    return columns;
}

// For a change table the id decoders get empty bytes and are never read; read_id takes ids from
// m_next_counter instead.
OpColumnsDecoder::OpColumnsDecoder(
    ColumnSet const& columns, OpTable table, std::size_t actor_count, std::uint64_t first_counter)
    : m_table(table)
    , m_actor_count(actor_count)
    , m_next_counter(first_counter)
    , m_obj_actor(columns.find(op_column::obj_actor))
    , m_obj_counter(columns.find(op_column::obj_counter))
    , m_key_actor(columns.find(op_column::key_actor))
    , m_id_actor(table == OpTable::Document ? columns.find(op_column::id_actor) : Bytes {})
    , m_action(columns.find(op_column::action))
    , m_ref_group(columns.find(ref_spec(table, ColumnType::Group)))
    , m_ref_actor(columns.find(ref_spec(table, ColumnType::Actor)))
    , m_key_string(columns.find(op_column::key_string))
    , m_mark_name(columns.find(op_column::mark_name))
    , m_key_counter(columns.find(op_column::key_counter))
    , m_id_counter(table == OpTable::Document ? columns.find(op_column::id_counter) : Bytes {})
    , m_ref_counter(columns.find(ref_spec(table, ColumnType::Delta)))
    , m_insert(columns.find(op_column::insert))
    , m_expand(columns.find(op_column::expand))
    , m_value(columns.find(op_column::value_metadata), columns.find(op_column::value))
{
}

base::Result<std::uint32_t, CodecError> OpColumnsDecoder::check_actor(
    std::uint64_t actor, char const* what) const
{
    // The actor is an index into the chunk's actor list. With 3 actors, indexes 0 to 2 pass and 3
    // fails with BadActorIndex; a passing index is narrowed to 32 bits.
    if (actor >= m_actor_count)
        return base::unexpected(CodecError { ErrorCode::BadActorIndex, what });
    return static_cast<std::uint32_t>(actor);
}

base::Result<OpId, CodecError> OpColumnsDecoder::read_obj()
{
    auto const actor = TRY(in_column(m_obj_actor.next(), op_column::obj_actor));
    auto const counter = TRY(in_column(m_obj_counter.next(), op_column::obj_counter));
    // Both halves null means the root. One null half, or an actor with counter 0, is rejected: for
    // example, actor 1 with counter 0 gives BadOpId.
    if (!actor && !counter)
        return root_id;
    if (!actor || !counter || *counter == 0)
        return base::unexpected(CodecError { ErrorCode::BadOpId, "object id" });
    return OpId { *counter, TRY(check_actor(*actor, "object id")) };
}

base::Result<Key, CodecError> OpColumnsDecoder::read_key()
{
    auto const actor = TRY(in_column(m_key_actor.next(), op_column::key_actor));
    auto const counter = TRY(in_column(m_key_counter.next(), op_column::key_counter));
    auto string = TRY(in_column(m_key_string.next(), op_column::key_string));
    // A string key must leave both element columns null; a row that fills both kinds of key is
    // rejected.
    if (string) {
        if (actor || counter)
            return base::unexpected(CodecError { ErrorCode::BadKey, "both a string and an element" });
        return Key { std::move(*string) };
    }
    // The head is counter 0 with no actor. Any other element needs both halves and a positive
    // counter, because the delta column decodes signed values and a negative counter has no
    // meaning.
    if (counter && *counter == 0 && !actor)
        return Key { ElemId {} };
    if (!actor || !counter || *counter <= 0)
        return base::unexpected(CodecError { ErrorCode::BadKey, "element id" });
    return Key { ElemId {
        OpId { static_cast<std::uint64_t>(*counter), TRY(check_actor(*actor, "key element")) } } };
}

base::Result<OpId, CodecError> OpColumnsDecoder::read_id()
{
    // Change ids run consecutively with actor 0: a first counter of 5 gives 5, 6, 7. The check
    // before the increment keeps the counter from wrapping, so UINT64_MAX is never handed out.
    if (m_table == OpTable::Change) {
        if (m_next_counter == UINT64_MAX)
            return base::unexpected(CodecError { ErrorCode::BadOpId, "op counter overflows" });
        return OpId { m_next_counter++, 0 };
    }
    auto const actor = TRY(in_column(m_id_actor.next(), op_column::id_actor));
    auto const counter = TRY(in_column(m_id_counter.next(), op_column::id_counter));
    if (!actor || !counter || *counter <= 0)
        return base::unexpected(CodecError { ErrorCode::BadOpId, "op id" });
    return OpId { static_cast<std::uint64_t>(*counter), TRY(check_actor(*actor, "op id")) };
}

base::Result<std::vector<OpId>, CodecError> OpColumnsDecoder::read_refs(std::uint64_t& ref_budget)
{
    std::uint32_t const group_spec = ref_spec(m_table, ColumnType::Group);
    // A null group reads as zero references. The budget is shared across calls and checked before
    // any reference is read: with a budget of 10, rows of 4 and then 7 references fail on the
    // second with TooManyRows.
    std::uint64_t const count = TRY(in_column(m_ref_group.next(), group_spec)).value_or(0);
    if (count > ref_budget)
        return base::unexpected(CodecError { ErrorCode::TooManyRows, column_name(group_spec) });
    ref_budget -= count;
    std::vector<OpId> refs;
    for (std::uint64_t i = 0; i < count; ++i) {
        auto const actor = TRY(in_column(m_ref_actor.next(), ref_spec(m_table, ColumnType::Actor)));
        auto const counter = TRY(in_column(m_ref_counter.next(), ref_spec(m_table, ColumnType::Delta)));
        // Each reference needs an actor and a positive counter; errors name the group column, so a
        // bad predecessor reads as "predecessors".
        if (!actor || !counter || *counter <= 0)
            return base::unexpected(CodecError { ErrorCode::BadOpId, column_name(group_spec) });
        refs.push_back(
            OpId { static_cast<std::uint64_t>(*counter), TRY(check_actor(*actor, column_name(group_spec))) });
    }
    return refs;
}

// Every field's column is advanced exactly once per row, in the same order as the encoder, which
// keeps all columns at the same row. Any failing field returns at once through TRY.
base::Result<OpRow, CodecError> OpColumnsDecoder::next(std::uint64_t& ref_budget)
{
    OpRow row;
    row.id = TRY(read_id());
    row.obj = TRY(read_obj());
    row.key = TRY(read_key());
    row.insert = TRY(in_column(m_insert.next(), op_column::insert));
    auto const action = TRY(in_column(m_action.next(), op_column::action));
    // The action must be present and fit in a byte before the cast; for example, 256 is rejected
    // with BadAction.
    if (!action || *action > 0xff)
        return base::unexpected(CodecError { ErrorCode::BadAction });
    row.action = static_cast<Action>(*action);
    row.value = TRY(in_column(m_value.next(), op_column::value));
    row.refs = TRY(read_refs(ref_budget));
    row.mark_name = TRY(in_column(m_mark_name.next(), op_column::mark_name));
    row.expand = TRY(in_column(m_expand.next(), op_column::expand));
    return row;
}

// A column that still has entries after the last row means the columns disagree on the row count.
// The first one not done, in this order, is named in the ColumnLengthMismatch error. Both value
// columns are checked through m_value.
base::Result<void, CodecError> OpColumnsDecoder::finish() const
{
    struct Check {
        bool done;
        std::uint32_t spec;
    };
    Check const checks[] = {
        { m_obj_actor.done(), op_column::obj_actor },
        { m_obj_counter.done(), op_column::obj_counter },
        { m_key_actor.done(), op_column::key_actor },
        { m_key_counter.done(), op_column::key_counter },
        { m_key_string.done(), op_column::key_string },
        { m_id_actor.done(), op_column::id_actor },
        { m_id_counter.done(), op_column::id_counter },
        { m_insert.done(), op_column::insert },
        { m_value.done(), op_column::value },
        { m_ref_group.done(), ref_spec(m_table, ColumnType::Group) },
        { m_ref_actor.done(), ref_spec(m_table, ColumnType::Actor) },
        { m_ref_counter.done(), ref_spec(m_table, ColumnType::Delta) },
        { m_expand.done(), op_column::expand },
        { m_mark_name.done(), op_column::mark_name },
    };
    for (Check const& check : checks) {
        if (!check.done)
            return base::unexpected(column_error(ErrorCode::ColumnLengthMismatch, check.spec));
    }
    return {};
}

} // namespace automerge
