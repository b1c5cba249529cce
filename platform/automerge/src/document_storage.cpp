// Document's save and load: the op set and history to and from the codec's chunks.

#include "chunk_header.h"
#include "document_data.h"
#include "document_history.h"
#include "document_state.h"

#include <automerge/chunk.h>

#include <algorithm>

namespace automerge {

namespace {

void append(std::vector<std::uint8_t>& out, std::span<std::uint8_t const> chunk)
{
    out.insert(out.end(), chunk.begin(), chunk.end());
}

// Every change in the chunks, in file order, or why the bytes are not chunks.
base::Result<std::vector<HashedChange>, LoadError> decode_chunks(
    std::span<std::uint8_t const> bytes, PartialTail tail)
{
    LoadResult loaded = load_chunks(bytes);
    bool const cut_short = loaded.tail == TailState::Incomplete && tail == PartialTail::Ignore;
    if (loaded.tail != TailState::Complete && !cut_short)
        return base::unexpected(LoadError { loaded.error.value_or(CodecError { ErrorCode::Truncated }) });
    std::vector<HashedChange> changes;
    for (LoadedChunk& chunk : loaded.chunks) {
        for (DecodedChange& decoded : chunk.changes)
            changes.push_back(
                HashedChange { decoded.hash, std::move(decoded.change), std::move(decoded.bytes) });
    }
    return changes;
}

base::Result<void, LoadError> apply_decoded(DocumentState& state, std::vector<HashedChange> changes)
{
    if (auto const applied = apply_all_hashed(state, std::move(changes)); !applied)
        return base::unexpected(LoadError { applied.error() });
    return {};
}

// The size of the document chunk `bytes` starts with, or 0 when it starts with anything else (a
// change chunk, or a chunk not all there, which the general path judges).
std::size_t leading_document_size(std::span<std::uint8_t const> bytes)
{
    ByteReader in { bytes };
    auto const raw = read_chunk(in);
    return raw && raw->type == ChunkType::Document ? in.position() : 0;
}

// Loads a document chunk into a fresh state: its history as decoded, its op set filled from the op
// table rather than by applying every change again.
base::Result<void, LoadError> load_document_chunk(DocumentState& state, std::span<std::uint8_t const> chunk)
{
    auto const decoded = decode_document_data(chunk);
    if (!decoded)
        return base::unexpected(LoadError { decoded.error() });
    DocumentData const& data = *decoded;
    auto records = document_history(data);
    if (!records)
        return base::unexpected(LoadError { records.error() });
    auto const filled = state.ops.fill(data.actors, data.ops);
    if (!filled)
        return base::unexpected(LoadError { filled.error() });
    state.max_op = *filled;
    std::vector<std::uint32_t> author_of;
    author_of.reserve(data.actors.size());
    for (ActorId const& actor : data.actors)
        author_of.push_back(state.ops.actors().intern(actor));
    std::size_t chunk_bytes = 0;
    for (ChangeRecord const& record : *records)
        chunk_bytes += record.bytes.size();
    state.history.reserve(records->size(), chunk_bytes);
    // In dependency order already, as History wants them.
    for (ChangeRecord& record : *records) {
        if (record.op_count > 0)
            state.max_op = std::max(state.max_op, record.start_op + record.op_count - 1);
        record.author = author_of[record.author];
        state.history.add(std::move(record));
    }
    return {};
}

} // namespace

std::vector<std::uint8_t> Document::save()
{
    (void)commit_pending(*m_state, std::nullopt, now_millis());
    // Before the save itself: a listener that appends save_incremental() gets its change.
    report_commits(*m_state);
    std::vector<std::uint8_t> out = save_document(m_state->ops, m_state->history);
    // Changes still waiting for their deps are not in the op set; keep them as change chunks.
    for (HashedChange const& waiting : m_state->queue.waiting())
        append(out, waiting.bytes.empty() ? encode_change(waiting.change) : waiting.bytes);
    m_state->saved_heads = m_state->history.heads();
    return out;
}

std::vector<std::uint8_t> Document::save_incremental()
{
    (void)commit_pending(*m_state, std::nullopt, now_millis());
    report_commits(*m_state);
    std::vector<std::uint8_t> out;
    for (std::size_t const index : m_state->history.since(m_state->saved_heads))
        append(out, m_state->history.bytes(index));
    m_state->saved_heads = m_state->history.heads();
    return out;
}

base::Result<Document, LoadError> Document::load(
    std::span<std::uint8_t const> bytes, CommitMode mode, PartialTail tail)
{
    return load(bytes, random_actor(), mode, tail);
}

base::Result<Document, LoadError> Document::load(
    std::span<std::uint8_t const> bytes, ActorId actor, CommitMode mode, PartialTail tail)
{
    auto state = std::make_unique<DocumentState>(make_state(std::move(actor), mode));
    if (std::size_t const size = leading_document_size(bytes)) {
        TRY(load_document_chunk(*state, bytes.first(size)));
        bytes = bytes.subspan(size);
    }
    auto changes = TRY(decode_chunks(bytes, tail));
    TRY(apply_decoded(*state, std::move(changes)));
    state->saved_heads = state->history.heads();
    return Document(std::move(state));
}

base::Result<void, LoadError> Document::load_incremental(
    std::span<std::uint8_t const> bytes, PartialTail tail)
{
    auto changes = TRY(decode_chunks(bytes, tail));
    auto result = apply_decoded(*m_state, std::move(changes));
    report_commits(*m_state);
    return result;
}

} // namespace automerge
