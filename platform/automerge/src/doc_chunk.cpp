// Document chunks as tables: the actor table, the heads, a change metadata table, an op table in
// document order and an index from heads to changes. Rebuilding changes from these tables lives in
// doc_chunk_history.cpp.
#include "chunk_fields.h"
#include "chunk_header.h"
#include "doc_chunk_columns.h"
#include "op_columns.h"

#include <automerge/chunk.h>
#include <automerge/leb128.h>

#include <algorithm>

namespace automerge {

namespace {

// One row per change across nine columns. Dependencies are flattened: deps_group holds each
// change's count and deps_index all the indices in order, so changes with deps {0, 1} and {2} give
// groups 2, 1 and indices 0, 1, 2.
std::vector<ColumnData> change_columns(std::vector<DocumentChange> const& changes)
{
    RleEncoder<UlebValue> actor, deps_group;
    DeltaEncoder seq, max_op, time, deps_index;
    RleEncoder<StringValue> message;
    ValueEncoder extra;
    for (DocumentChange const& change : changes) {
        actor.append(change.actor);
        seq.append(static_cast<std::int64_t>(change.seq));
        max_op.append(static_cast<std::int64_t>(change.max_op));
        time.append(change.time);
        message.append(change.message);
        deps_group.append(change.deps.size());
        for (std::uint64_t const dep : change.deps)
            deps_index.append(static_cast<std::int64_t>(dep));
        // The reference writes a bytes value even when there are none (older writers wrote nulls).
        extra.append(ScalarValue { change.extra_bytes });
    }
    std::vector<ColumnData> columns;
    columns.reserve(9);
    columns.push_back({ change_column::actor, std::move(actor).finish() });
    columns.push_back({ change_column::seq, std::move(seq).finish() });
    columns.push_back({ change_column::max_op, std::move(max_op).finish() });
    columns.push_back({ change_column::time, std::move(time).finish() });
    columns.push_back({ change_column::message, std::move(message).finish() });
    columns.push_back({ change_column::deps_group, std::move(deps_group).finish() });
    columns.push_back({ change_column::deps_index, std::move(deps_index).finish() });
    // A value encoder yields two columns, the per-value metadata and the raw bytes, stored under
    // specs sharing one column id.
    ValueColumns extra_columns = std::move(extra).finish();
    columns.push_back({ change_column::extra_metadata, std::move(extra_columns.metadata) });
    columns.push_back({ change_column::extra, std::move(extra_columns.raw) });
    return columns;
}

std::vector<ColumnData> op_columns(std::vector<DocumentOp> const& ops)
{
    // The op columns in the document table's layout, as opposed to a change chunk's.
    OpColumnsEncoder encoder { OpTable::Document };
    for (DocumentOp const& op : ops)
        encoder.append(op);
    return std::move(encoder).finish();
}

// The rows the action column holds, counted from its run headers alone; 0 when it does not read,
// which the full decode then reports.
std::uint64_t row_count(Bytes column)
{
    ByteReader in { column };
    std::uint64_t rows = 0;
    // Each run starts with a signed count: n > 0 is one value repeated n times, -n is n literal
    // values, and 0 is a run of nulls whose length follows. Headers 3,v then -2,a,b then 0,4 count
    // 3 + 2 + 4 = 9 rows.
    while (!in.empty()) {
        auto const count = decode_sleb128(in);
        if (!count)
            return 0;
        if (*count > 0) {
            if (!decode_uleb128(in))
                return 0;
            rows += static_cast<std::uint64_t>(*count);
        } else if (*count < 0) {
            // Negating in unsigned arithmetic gives the literal count even for the most negative
            // int64_t, which has no positive int64_t counterpart.
            std::uint64_t const literal = 0 - static_cast<std::uint64_t>(*count);
            for (std::uint64_t i = 0; i < literal; ++i) {
                if (!decode_uleb128(in))
                    return 0;
            }
            rows += literal;
        } else {
            auto const nulls = decode_uleb128(in);
            if (!nulls)
                return 0;
            rows += *nulls;
        }
        // The run headers are untrusted: stop counting before they can overflow.
        if (rows > (std::uint64_t { 1 } << 40))
            return 0;
    }
    return rows;
}

base::Result<std::vector<DocumentOp>, CodecError> read_ops(
    ColumnSet const& columns, std::size_t actor_count, DecodeLimits const& limits)
{
    OpColumnsDecoder decoder { columns, OpTable::Document, actor_count, 0 };
    // The same budget is passed to every next() call, so the one row limit also applies to the
    // successors of the whole table.
    std::uint64_t succ_budget = limits.max_rows;
    std::vector<DocumentOp> ops;
    // A table of a million ops would otherwise be copied a dozen times as it grows. Run lengths are
    // untrusted, so no more is reserved than a few rows per byte of columns could honestly hold.
    std::uint64_t column_bytes = 0;
    for (std::uint32_t const spec : columns.specs())
        column_bytes += columns.find(spec).size();
    // The smallest of three bounds: if the action column's headers claim a billion rows but all
    // the columns hold 1000 bytes, 4000 rows are reserved.
    ops.reserve(std::min({ row_count(columns.find(op_column::action)), limits.max_rows, 4 * column_bytes }));
    while (decoder.has_next()) {
        // Checked before each row is decoded, so a table of more than max_rows ops fails without
        // decoding the extra row.
        if (ops.size() >= limits.max_rows)
            return base::unexpected(CodecError { ErrorCode::TooManyRows, "ops" });
        OpRow row = TRY(decoder.next(succ_budget));
        // A document table holds no delete rows; deletes exist only as successors of the ops they
        // remove.
        if (row.action == Action::Delete)
            return base::unexpected(CodecError { ErrorCode::DeleteInDocument });
        // The row's references are this table's successors.
        ops.push_back(DocumentOp { .id = row.id,
            .obj = row.obj,
            .key = std::move(row.key),
            .insert = row.insert,
            .action = row.action,
            .value = std::move(row.value),
            .succ = std::move(row.refs),
            .mark_name = std::move(row.mark_name),
            .expand = row.expand });
    }
    TRY(decoder.finish());
    return ops;
}

// One LEB128 index per head. An empty reader means the index is absent and gives an empty vector;
// otherwise exactly head_count entries must be present and nothing may follow them.
base::Result<std::vector<std::uint64_t>, CodecError> read_heads_index(ByteReader& in, std::size_t head_count)
{
    std::vector<std::uint64_t> index;
    // Documents from before the index existed end after their columns.
    if (in.empty())
        return index;
    for (std::size_t i = 0; i < head_count; ++i)
        index.push_back(TRY(decode_uleb128(in)));
    if (!in.empty())
        return base::unexpected(CodecError { ErrorCode::TrailingBytes, "after the heads index" });
    return index;
}

// Strictly ascending: equal neighbours fail too, and the error names the later actor of the pair.
base::Result<void, CodecError> check_sorted(std::vector<ActorId> const& actors)
{
    for (std::size_t i = 1; i < actors.size(); ++i) {
        if (!(actors[i - 1] < actors[i]))
            return base::unexpected(CodecError { ErrorCode::UnsortedActors, "actor " + std::to_string(i) });
    }
    return {};
}

// Fields are read in the order encode_document_chunk writes them: actors, heads, both metadata
// tables, both data sections, then the heads index. Both tables' metadata precede any column data,
// so both must be read before either table's data.
base::Result<DocumentData, CodecError> read_document_contents(Bytes contents, DecodeLimits const& limits)
{
    ByteReader in { contents };
    DocumentData document;
    TRY(read_actors(in, document.actors, "actors"));
    TRY(check_sorted(document.actors));
    document.heads = TRY(read_hashes(in, "heads"));
    std::vector<ColumnEntry> const change_entries = TRY(read_column_metadata(in, Compression::LargeColumns));
    std::vector<ColumnEntry> const op_entries = TRY(read_column_metadata(in, Compression::LargeColumns));
    // One budget is shared by the change and op columns, so max_inflated_bytes bounds the total
    // inflated across both.
    std::size_t inflate_budget = limits.max_inflated_bytes;
    ColumnSet const change_set = TRY(read_column_data(in, change_entries, inflate_budget));
    ColumnSet const op_set = TRY(read_column_data(in, op_entries, inflate_budget));
    // Both tables are checked against the actor count, so an actor index beyond the table fails at
    // decode time.
    document.changes = TRY(read_change_rows(change_set, document.actors.size(), limits));
    document.ops = TRY(read_ops(op_set, document.actors.size(), limits));
    document.heads_index = TRY(read_heads_index(in, document.heads.size()));
    return document;
}

} // namespace

std::vector<std::uint8_t> encode_document(DocumentData const& document, Deflate deflate)
{
    return encode_document_chunk(document, op_columns(document.ops), deflate);
}

std::vector<std::uint8_t> encode_document_chunk(
    DocumentData const& document, std::vector<ColumnData> ops, Deflate deflate)
{
    // Deflate::Never writes every column raw; any other setting deflates columns above the
    // threshold.
    Compression const compression
        = deflate == Deflate::Never ? Compression::Never : Compression::LargeColumns;
    ByteWriter out;
    write_actors(out, document.actors);
    write_hashes(out, document.heads);
    // The change metadata and then the op metadata go straight into `out`, while their data is
    // held and appended after both, in the layout read_document_contents expects.
    std::vector<std::uint8_t> const change_data
        = write_columns(out, change_columns(document.changes), compression);
    std::vector<std::uint8_t> const op_data = write_columns(out, std::move(ops), compression);
    out.append(change_data);
    out.append(op_data);
    // An empty heads index writes nothing, which the reader takes as an absent index.
    for (std::uint64_t const index : document.heads_index)
        encode_uleb128(out, index);
    // The chunk carries the checksum of its own contents, which decode_document_data verifies.
    return write_chunk(ChunkType::Document, out.bytes());
}

base::Result<DocumentData, CodecError> decode_document_data(Bytes bytes, DecodeLimits const& limits)
{
    ByteReader in { bytes };
    // Exactly one chunk: bytes after it are an error rather than being ignored.
    RawChunk const chunk = TRY(read_chunk(in));
    if (!in.empty())
        return base::unexpected(CodecError { ErrorCode::TrailingBytes, "after the document chunk" });
    if (chunk.type != ChunkType::Document)
        return base::unexpected(
            CodecError { ErrorCode::UnknownChunkType, "a change chunk where a document was expected" });
    // The checksum is compared only after the type check, and before any of the contents are
    // parsed.
    if (checksum_of(chunk_digest(chunk.type, chunk.contents)) != chunk.checksum)
        return base::unexpected(CodecError { ErrorCode::BadChecksum, "document chunk" });
    auto document = read_document_contents(chunk.contents, limits);
    // Errors from the contents pass through inside_chunk; the frame errors above are returned as
    // they are.
    if (!document)
        return base::unexpected(inside_chunk(std::move(document).error()));
    return std::move(document).value();
}

} // namespace automerge
