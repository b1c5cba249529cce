/*
 * Keeps each applied change as a small fixed record plus parallel arrays, all indexed by the order
 * add() was called. Deps and chunk bytes are flattened into single vectors, with offset vectors
 * that start at 0 so that change i spans [offset[i], offset[i + 1]). add() requires every dep to
 * be recorded already, so changes must arrive in dependency order; it keeps the hash index, the
 * heads and each author's latest change current as it goes. since() walks back from given heads
 * through the stored dep indices, and change() decodes a whole Change from its chunk on demand.
 */
#include "history.h"

#include <automerge/chunk.h>

#include <base/verify.h>

#include <algorithm>

namespace automerge {

namespace {

// The value listed for `index` in a list sorted by index, if any.
template <class T> T const* find_sparse(std::vector<std::pair<std::size_t, T>> const& list, std::size_t index)
{
    // lower_bound needs the list sorted by index; add() appends with increasing indices, so it
    // stays sorted.
    auto const it = std::lower_bound(list.begin(), list.end(), index,
        [](std::pair<std::size_t, T> const& entry, std::size_t i) { return entry.first < i; });
    return it != list.end() && it->first == index ? &it->second : nullptr;
}

} // namespace

// Start_op 10 with 3 ops gives 12; with no ops, 9.
std::uint64_t max_op(Change const& change) noexcept { return change.start_op + change.ops.size() - 1; }

ChangeRecord record_of(
    Change const& change, std::uint32_t author, ChangeHash const& hash, std::vector<std::uint8_t> bytes)
{
    return ChangeRecord { .hash = hash,
        .author = author,
        .seq = change.seq,
        .start_op = change.start_op,
        .op_count = change.ops.size(),
        .time = change.time,
        .deps = change.deps,
        .message = change.message,
        .extra_bytes = change.extra_bytes,
        .bytes = std::move(bytes) };
}

std::optional<std::size_t> History::index_of(ChangeHash const& hash) const
{
    auto const it = m_by_hash.find(hash);
    return it == m_by_hash.end() ? std::nullopt : std::optional<std::size_t>(it->second);
}

std::optional<std::size_t> History::last_of(std::uint32_t author) const
{
    // nullopt for an author index past the table and for one that has not written.
    if (author >= m_last_by_author.size() || m_last_by_author[author] == no_change)
        return std::nullopt;
    return m_last_by_author[author];
}

void History::add(ChangeRecord record)
{
    std::size_t const index = m_entries.size();
    // Deps are kept as 32-bit indices; four billion changes are far beyond any document.
    VERIFY(index < std::uint32_t(-1));
    VERIFY(!record.bytes.empty());
    // Each dep must already be recorded, which forces dependency order on callers; a change that
    // is depended on stops being a head.
    for (ChangeHash const& dep : record.deps) {
        auto const it = m_by_hash.find(dep);
        VERIFY(it != m_by_hash.end());
        m_deps.push_back(static_cast<std::uint32_t>(it->second));
        m_heads.erase(dep);
    }
    // One offset per change, pushed after its deps, so m_dep_offsets always has size() + 1
    // entries.
    m_dep_offsets.push_back(m_deps.size());
    // A new change is a head until a later change names it as a dep.
    m_heads.insert(record.hash);
    m_by_hash.emplace(record.hash, index);
    if (record.author >= m_last_by_author.size())
        m_last_by_author.resize(record.author + 1, no_change);
    // Overwritten on every add, so last_of() yields the latest change of that author.
    m_last_by_author[record.author] = index;
    m_hashes.push_back(record.hash);
    // A loaded history fills its arena exactly; doubling it for the first local change would keep
    // as much again unused for the document's lifetime, so it grows by an eighth instead.
    if (std::size_t const needed = m_bytes.size() + record.bytes.size(); needed > m_bytes.capacity())
        m_bytes.reserve(std::max(needed + needed / 8, std::size_t { 4096 }));
    m_bytes.insert(m_bytes.end(), record.bytes.begin(), record.bytes.end());
    m_byte_offsets.push_back(m_bytes.size());
    // Appended with the new, largest index, which keeps the list sorted for find_sparse.
    if (record.message)
        m_messages.emplace_back(index, std::move(*record.message));
    if (!record.extra_bytes.empty())
        m_extra_bytes.emplace_back(index, std::move(record.extra_bytes));
    m_entries.push_back(Entry { .seq = record.seq,
        .start_op = record.start_op,
        .op_count = record.op_count,
        .time = record.time,
        .author = record.author });
}

void History::reserve(std::size_t changes, std::size_t bytes)
{
    m_entries.reserve(m_entries.size() + changes);
    m_hashes.reserve(m_hashes.size() + changes);
    m_dep_offsets.reserve(m_dep_offsets.size() + changes);
    m_byte_offsets.reserve(m_byte_offsets.size() + changes);
    m_bytes.reserve(m_bytes.size() + bytes);
    m_by_hash.reserve(m_by_hash.size() + changes);
}

std::span<std::uint32_t const> History::deps(std::size_t i) const
{
    // With offsets {0, 2, 2, 5}, change 1 has no deps and change 2 has m_deps[2..5).
    return std::span<std::uint32_t const>(m_deps).subspan(
        m_dep_offsets[i], m_dep_offsets[i + 1] - m_dep_offsets[i]);
}

std::optional<std::string> History::message(std::size_t i) const
{
    std::string const* message = find_sparse(m_messages, i);
    return message ? std::optional<std::string>(*message) : std::nullopt;
}

std::vector<std::uint8_t> History::extra_bytes(std::size_t i) const
{
    std::vector<std::uint8_t> const* extra = find_sparse(m_extra_bytes, i);
    return extra ? *extra : std::vector<std::uint8_t> {};
}

std::span<std::uint8_t const> History::bytes(std::size_t i) const
{
    return std::span<std::uint8_t const>(m_bytes).subspan(
        m_byte_offsets[i], m_byte_offsets[i + 1] - m_byte_offsets[i]);
}

Change History::change(std::size_t i) const
{
    // Decodes the whole chunk each call; nothing is cached.
    auto decoded = decode_change(bytes(i));
    // The bytes were encoded here or decoded already, so only a bug makes them not decode.
    VERIFY(decoded.has_value());
    return std::move(decoded->change);
}

std::vector<std::size_t> History::since(std::span<ChangeHash const> heads) const
{
    std::vector<bool> known(m_entries.size(), false);
    std::vector<std::size_t> stack;
    // Unknown hashes are dropped here; with no known heads, every change is returned.
    for (ChangeHash const& head : heads) {
        if (auto const it = m_by_hash.find(head); it != m_by_hash.end())
            stack.push_back(it->second);
    }
    // Depth-first walk marking the heads and all their ancestors; the `known` check stops shared
    // ancestors from being walked more than once.
    while (!stack.empty()) {
        std::size_t const index = stack.back();
        stack.pop_back();
        if (known[index])
            continue;
        known[index] = true;
        for (std::uint32_t const dep : deps(index))
            stack.push_back(dep);
    }
    std::vector<std::size_t> missing;
    // Ascending index is applied order, so the result keeps that order.
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        if (!known[index])
            missing.push_back(index);
    }
    return missing;
}

} // namespace automerge
