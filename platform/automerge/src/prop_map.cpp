/*
 * Keeps a map's entries sorted by key, in one vector while small and as a list of chunks past
 * max_chunk. find_or_add appends a key that sorts after every key present, inserts any other in
 * place, and turns a full vector into the first chunk; from then on add_to_chunks picks a chunk by
 * its last key and splits one that is full. erase removes empty chunks, merges one under a quarter
 * full into a neighbour when both fit, and goes back to one vector at half of max_chunk or fewer
 * entries.
 */
#include "prop_map.h"

#include <algorithm>

namespace automerge {

namespace {

// A new key's entry, with no ops yet.
PropEntry entry_for(std::string_view key) { return PropEntry { std::string(key), OpList {} }; }

// A map's one vector grows by half rather than doubling: maps are many and small, and most of
// them are never written to once they have their keys.
void make_room(PropMap::Chunk& entries)
{
    // Only a full vector grows: capacity runs 2, 3, 4, 6, 9 and so on, never past max_chunk.
    if (entries.size() == entries.capacity())
        entries.reserve(
            std::min(PropMap::max_chunk, std::max<std::size_t>(2, entries.size() + entries.size() / 2)));
}

} // namespace

std::size_t PropMap::size() const noexcept
{
    // Once there are chunks the single vector is empty, so nothing is counted twice.
    std::size_t count = m_flat.size();
    for (Chunk const& chunk : m_chunks)
        count += chunk.size();
    return count;
}

PropEntry& PropMap::find_or_add(std::string_view key)
{
    if (!m_chunks.empty())
        return add_to_chunks(key);
    // With keys "a" and "b", key "c" gets offset 2 without a search, while "a" is found by
    // lower_bound at 0.
    std::size_t const offset = m_flat.empty() || std::string_view(m_flat.back().key) < key
        ? m_flat.size()
        : lower_bound(m_flat, key);
    if (offset < m_flat.size() && m_flat[offset].key == key)
        return m_flat[offset];
    if (m_flat.size() < max_chunk) {
        make_room(m_flat);
        return *m_flat.insert(m_flat.begin() + static_cast<std::ptrdiff_t>(offset), entry_for(key));
    }
    // Full: the vector becomes the first chunk.
    m_chunks.push_back(std::exchange(m_flat, Chunk {}));
    return add_to_chunks(key);
}

PropEntry& PropMap::add_to_chunks(std::string_view key)
{
    std::size_t chunk = chunk_for(key);
    // The chunk count means the key sorts after the last key of every chunk.
    if (chunk == m_chunks.size()) {
        // After every key: the end of the last chunk, or a new one when that is full.
        if (m_chunks.back().size() == max_chunk)
            m_chunks.emplace_back().reserve(max_chunk);
        return m_chunks.back().emplace_back(entry_for(key));
    }
    std::size_t offset = lower_bound(m_chunks[chunk], key);
    // This chunk's last key is not below the key, so the offset lies inside it.
    if (m_chunks[chunk][offset].key == key)
        return m_chunks[chunk][offset];
    if (m_chunks[chunk].size() == max_chunk) {
        // A full chunk of 256 becomes 128 and 128: offset 200 moves to 72 in the next chunk, while
        // offset 128 stays as the end of the lower one, which keeps the order.
        split(chunk);
        std::size_t const kept = m_chunks[chunk].size();
        if (offset > kept) {
            offset -= kept;
            ++chunk;
        }
    }
    Chunk& entries = m_chunks[chunk];
    return *entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(offset), entry_for(key));
}

void PropMap::split(std::size_t chunk)
{
    Chunk& full = m_chunks[chunk];
    auto const half = full.begin() + static_cast<std::ptrdiff_t>(full.size() / 2);
    Chunk upper(std::make_move_iterator(half), std::make_move_iterator(full.end()));
    full.erase(half, full.end());
    m_chunks.insert(m_chunks.begin() + static_cast<std::ptrdiff_t>(chunk) + 1, std::move(upper));
}

void PropMap::erase(const_iterator at)
{
    if (m_chunks.empty()) {
        // The iterator's entry address becomes an index by its distance from the vector's data.
        m_flat.erase(m_flat.begin() + (at.m_at - m_flat.data()));
        return;
    }
    auto const chunk = static_cast<std::size_t>(at.m_chunk - m_chunks.data());
    Chunk& entries = m_chunks[chunk];
    entries.erase(entries.begin() + (at.m_at - entries.data()));
    // Removing an empty chunk keeps chunks non-empty, which iterator comparison relies on.
    if (entries.empty())
        m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(chunk));
    else if (entries.size() < max_chunk / 4)
        merge_low(chunk);
    // With max_chunk 256, a chunk under 64 entries merges, and a map of 128 or fewer returns to
    // one vector.
    std::size_t const count = size();
    if (count > max_chunk / 2)
        return;
    // Small again: back to one vector.
    auto chunks = std::exchange(m_chunks, {});
    m_flat.reserve(count);
    for (Chunk& from : chunks)
        std::move(from.begin(), from.end(), std::back_inserter(m_flat));
}

void PropMap::merge_low(std::size_t chunk)
{
    // Into the chunk before it, or the one after into it, whichever fits.
    auto const fits
        = [&](std::size_t a, std::size_t b) { return m_chunks[a].size() + m_chunks[b].size() <= max_chunk; };
    std::size_t into = chunk;
    // Takes the chunk before when both fit, else moves the chunk after into this one, else merges
    // nothing.
    if (chunk > 0 && fits(chunk - 1, chunk))
        into = chunk - 1;
    else if (chunk + 1 == m_chunks.size() || !fits(chunk, chunk + 1))
        return;
    Chunk& to = m_chunks[into];
    Chunk& from = m_chunks[into + 1];
    to.reserve(to.size() + from.size());
    std::move(from.begin(), from.end(), std::back_inserter(to));
    m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(into) + 1);
}

void PropMap::reserve(std::size_t count)
{
    // Chunks keep their own capacity, so reserving then does nothing.
    if (m_chunks.empty())
        m_flat.reserve(std::min(count, max_chunk));
}

} // namespace automerge
