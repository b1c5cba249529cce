// The changes a document has applied, in the order applied (so every change follows its deps),
// with the heads and each author's sequence of changes.
//
// A change's ops live only in its encoded chunk: the op set holds them in usable form, and the
// few callers that want a whole Change back decode it. Per change the history keeps a small
// record, and the chunks sit end to end in one arena.
#pragma once

#include "op_id_hash.h"

#include <automerge/change.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace automerge {

// What a history is given of a change: everything but its ops, which are in `bytes`.
struct ChangeRecord {
    ChangeHash hash;
    std::uint32_t author {}; // the author's index in the document's actor table
    std::uint64_t seq {};
    std::uint64_t start_op {};
    std::uint64_t op_count {};
    std::int64_t time {};
    std::vector<ChangeHash> deps; // sorted
    std::optional<std::string> message;
    std::vector<std::uint8_t> extra_bytes;
    std::vector<std::uint8_t> bytes; // the uncompressed change chunk, which `hash` is taken over
};

// The record of a change whose chunk and hash are known.
[[nodiscard]] ChangeRecord record_of(
    Change const& change, std::uint32_t author, ChangeHash const& hash, std::vector<std::uint8_t> bytes);

class History {
public:
    [[nodiscard]] bool contains(ChangeHash const& hash) const { return m_by_hash.contains(hash); }
    [[nodiscard]] std::optional<std::size_t> index_of(ChangeHash const& hash) const;

    // The index of the author's latest change, if it has any.
    [[nodiscard]] std::optional<std::size_t> last_of(std::uint32_t author) const;

    // Records a change whose deps are all recorded.
    void add(ChangeRecord record);
    // Room for `changes` more changes with `bytes` more bytes of chunks: a load knows both, and
    // growing the arena by doubling would leave up to half of it unused.
    void reserve(std::size_t changes, std::size_t bytes);

    // The changes no recorded change depends on, sorted.
    [[nodiscard]] std::vector<ChangeHash> heads() const { return { m_heads.begin(), m_heads.end() }; }

    [[nodiscard]] std::size_t size() const noexcept { return m_entries.size(); }
    [[nodiscard]] ChangeHash const& hash(std::size_t i) const { return m_hashes[i]; }
    [[nodiscard]] std::uint32_t author(std::size_t i) const { return m_entries[i].author; }
    [[nodiscard]] std::uint64_t seq(std::size_t i) const { return m_entries[i].seq; }
    [[nodiscard]] std::uint64_t start_op(std::size_t i) const { return m_entries[i].start_op; }
    // The highest op counter the change uses; start_op - 1 when it has no ops.
    [[nodiscard]] std::uint64_t max_op(std::size_t i) const
    {
        return m_entries[i].start_op + m_entries[i].op_count - 1;
    }
    [[nodiscard]] std::int64_t time(std::size_t i) const { return m_entries[i].time; }
    // The deps as indices into this history, in the order of their hashes.
    [[nodiscard]] std::span<std::uint32_t const> deps(std::size_t i) const;
    [[nodiscard]] std::optional<std::string> message(std::size_t i) const;
    [[nodiscard]] std::vector<std::uint8_t> extra_bytes(std::size_t i) const;
    // The change's uncompressed chunk.
    [[nodiscard]] std::span<std::uint8_t const> bytes(std::size_t i) const;
    // The change decoded from its chunk: slow, for callers that hand changes out.
    [[nodiscard]] Change change(std::size_t i) const;

    // The indices of the changes that are not `heads` or their ancestors, in applied order. Hashes
    // this history does not know are ignored.
    [[nodiscard]] std::vector<std::size_t> since(std::span<ChangeHash const> heads) const;

private:
    struct Entry {
        std::uint64_t seq {};
        std::uint64_t start_op {};
        std::uint64_t op_count {};
        std::int64_t time {};
        std::uint32_t author {};
    };

    static constexpr std::size_t no_change = static_cast<std::size_t>(-1);

    std::vector<Entry> m_entries;
    std::vector<ChangeHash> m_hashes;
    // Change i's deps are m_deps[m_dep_offsets[i], m_dep_offsets[i + 1]).
    std::vector<std::uint32_t> m_deps;
    std::vector<std::size_t> m_dep_offsets { 0 };
    // Change i's chunk is m_bytes[m_byte_offsets[i], m_byte_offsets[i + 1]).
    std::vector<std::uint8_t> m_bytes;
    std::vector<std::size_t> m_byte_offsets { 0 };
    // Few changes have a message or extra bytes, so only those that do are listed, by index.
    std::vector<std::pair<std::size_t, std::string>> m_messages;
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> m_extra_bytes;
    std::unordered_map<ChangeHash, std::size_t, ChangeHashHash> m_by_hash;
    // By author index; no_change for actors that have not written.
    std::vector<std::size_t> m_last_by_author;
    std::set<ChangeHash> m_heads;
};

// The highest op counter a change uses; start_op - 1 when it has no ops.
[[nodiscard]] std::uint64_t max_op(Change const& change) noexcept;

} // namespace automerge
