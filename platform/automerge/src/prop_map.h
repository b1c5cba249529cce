// The keys of a map or table, each with the ops set under it, in ascending byte order.
//
// Nearly every map is small (a chat message has about a dozen keys) and reads walk whole maps far
// more often than anything writes one, so the entries sit sorted in one vector: a walk reads
// adjacent memory front to back, a lookup scans a small map and binary-searches a bigger one, and
// a map costs one heap block rather than one per key. A key that sorts after every key present is
// appended without a search, which is how a document's maps load.
//
// An insert into a sorted vector moves every entry after it, which would make a big map filled in
// random order (as a foreign document may fill it) quadratic. So a map that grows past max_chunk
// entries keeps them as chunks instead: sorted vectors of at most max_chunk entries each, in key
// order, a lookup first picking the chunk by its last key. An insert then moves at most one
// chunk's entries, a full chunk splits in half, and the list of chunks moves only their headers.
// Erases merge chunks that run low and go back to one vector once the map is small again.
//
// Adding or erasing a key invalidates every iterator and every pointer or reference into the map,
// to keys and ops alike. Changing the ops under a key leaves the entries where they are.
#pragma once

#include "stored_op.h"

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace automerge {

struct PropEntry {
    std::string key;
    OpList ops; // by op id
};

class PropMap {
public:
    using Chunk = std::vector<PropEntry>;
    template <bool Const> class Iter;
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    // The most entries held in one vector: all of a map's up to here, each chunk's past it.
    static constexpr std::size_t max_chunk = 256;
    // Maps up to this size are scanned for a key rather than searched.
    static constexpr std::size_t max_scan = 16;

    [[nodiscard]] bool empty() const noexcept { return m_flat.empty() && m_chunks.empty(); }
    [[nodiscard]] std::size_t size() const noexcept;

    [[nodiscard]] iterator begin() noexcept;
    [[nodiscard]] iterator end() noexcept;
    [[nodiscard]] const_iterator begin() const noexcept;
    [[nodiscard]] const_iterator end() const noexcept;

    [[nodiscard]] iterator find(std::string_view key) noexcept;
    [[nodiscard]] const_iterator find(std::string_view key) const noexcept;

    // The entry for `key`, added with no ops when there is none.
    PropEntry& find_or_add(std::string_view key);
    void erase(const_iterator at);
    // Room for `count` keys without reallocating, as far as a single vector holds them.
    void reserve(std::size_t count);

private:
    // An entry's place: its chunk (0 for a map in one vector) and its offset there.
    struct Place {
        std::size_t chunk {};
        std::size_t offset {};
    };

    [[nodiscard]] static std::size_t lower_bound(Chunk const& entries, std::string_view key) noexcept
    {
        std::size_t low = 0;
        std::size_t count = entries.size();
        while (count > 0) {
            std::size_t const half = count / 2;
            if (std::string_view(entries[low + half].key) < key) {
                low += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        return low;
    }
    // The first chunk whose last key is not below `key`; the chunk count when there is none.
    [[nodiscard]] std::size_t chunk_for(std::string_view key) const noexcept
    {
        std::size_t low = 0;
        std::size_t count = m_chunks.size();
        while (count > 0) {
            std::size_t const half = count / 2;
            if (std::string_view(m_chunks[low + half].back().key) < key) {
                low += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        return low;
    }
    // Where `key` is, if it is there.
    [[nodiscard]] std::optional<Place> locate(std::string_view key) const noexcept
    {
        if (m_chunks.empty() && m_flat.size() <= max_scan) {
            // Most keys differ in length, so this mostly compares sizes already in the entries.
            for (std::size_t offset = 0; offset < m_flat.size(); ++offset) {
                if (m_flat[offset].key == key)
                    return Place { 0, offset };
            }
            return std::nullopt;
        }
        if (m_chunks.empty()) {
            std::size_t const offset = lower_bound(m_flat, key);
            if (offset == m_flat.size() || m_flat[offset].key != key)
                return std::nullopt;
            return Place { 0, offset };
        }
        std::size_t const chunk = chunk_for(key);
        if (chunk == m_chunks.size())
            return std::nullopt;
        std::size_t const offset = lower_bound(m_chunks[chunk], key);
        if (m_chunks[chunk][offset].key != key)
            return std::nullopt;
        return Place { chunk, offset };
    }

    template <class It, class Self> static It at(Self& self, Place place) noexcept
    {
        if (self.m_chunks.empty()) {
            auto* const data = self.m_flat.data();
            return It(data + place.offset, data + self.m_flat.size(), &self.m_flat, &self.m_flat);
        }
        auto* const chunk = self.m_chunks.data() + place.chunk;
        auto* const data = chunk->data();
        return It(data + place.offset, data + chunk->size(), chunk,
            self.m_chunks.data() + self.m_chunks.size() - 1);
    }
    template <class It, class Self> static It first(Self& self) noexcept { return at<It>(self, Place {}); }
    template <class It, class Self> static It past_end(Self& self) noexcept
    {
        if (self.m_chunks.empty())
            return at<It>(self, Place { 0, self.m_flat.size() });
        return at<It>(self, Place { self.m_chunks.size() - 1, self.m_chunks.back().size() });
    }
    template <class It, class Self> static It find_in(Self& self, std::string_view key) noexcept
    {
        auto const place = self.locate(key);
        return place ? at<It>(self, *place) : past_end<It>(self);
    }

    PropEntry& add_to_chunks(std::string_view key);
    void split(std::size_t chunk);
    void merge_low(std::size_t chunk);

    Chunk m_flat; // every entry, while there are at most max_chunk
    std::vector<Chunk> m_chunks; // every entry once there were more; then none is empty
};

template <bool Const> class PropMap::Iter {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = PropEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, PropEntry const*, PropEntry*>;
    using reference = std::conditional_t<Const, PropEntry const&, PropEntry&>;

    Iter() = default;
    // A mutable iterator converts to a const one.
    Iter(Iter<false> const& other) noexcept requires Const : m_at(other.m_at),
                                                             m_chunk_end(other.m_chunk_end),
                                                             m_chunk(other.m_chunk),
                                                             m_last(other.m_last)
    {
    }

    [[nodiscard]] reference operator*() const noexcept { return *m_at; }
    [[nodiscard]] pointer operator->() const noexcept { return m_at; }
    Iter& operator++() noexcept
    {
        // A map in one vector is its own last chunk, so it never takes the branch.
        if (++m_at == m_chunk_end && m_chunk != m_last) {
            ++m_chunk;
            m_at = m_chunk->data();
            m_chunk_end = m_at + m_chunk->size();
        }
        return *this;
    }
    Iter operator++(int) noexcept
    {
        Iter before = *this;
        ++*this;
        return before;
    }
    // Chunks are never empty, so an entry's address names a place in the map, and the end is the
    // address after the last entry.
    friend bool operator==(Iter const& a, Iter const& b) noexcept { return a.m_at == b.m_at; }

private:
    friend class PropMap;
    friend class Iter<!Const>;
    using ChunkPointer = std::conditional_t<Const, Chunk const*, Chunk*>;
    Iter(pointer entry, pointer chunk_end, ChunkPointer chunk, ChunkPointer last) noexcept
        : m_at(entry)
        , m_chunk_end(chunk_end)
        , m_chunk(chunk)
        , m_last(last)
    {
    }

    pointer m_at {};
    pointer m_chunk_end {};
    ChunkPointer m_chunk {};
    ChunkPointer m_last {};
};

inline PropMap::iterator PropMap::begin() noexcept { return first<iterator>(*this); }
inline PropMap::iterator PropMap::end() noexcept { return past_end<iterator>(*this); }
inline PropMap::const_iterator PropMap::begin() const noexcept { return first<const_iterator>(*this); }
inline PropMap::const_iterator PropMap::end() const noexcept { return past_end<const_iterator>(*this); }
inline PropMap::iterator PropMap::find(std::string_view key) noexcept
{
    return find_in<iterator>(*this, key);
}
inline PropMap::const_iterator PropMap::find(std::string_view key) const noexcept
{
    return find_in<const_iterator>(*this, key);
}

} // namespace automerge
