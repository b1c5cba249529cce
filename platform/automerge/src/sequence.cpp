/*
 * Keeps a list or text object's elements in an arena in arrival order. Once an insert lands
 * anywhere but the end, a Blocks structure of slot numbers gives the document order. Insert finds
 * its place by the RGA scan, over arena order while there are no blocks and over block cursors
 * once they exist, while append and erase_last touch only the last slot. Each writing method, the
 * non-const find included, marks the kept text stale, and the id index, once built, gets every
 * slot added or taken back. The iterator walks the arena directly without blocks, and block by
 * block in order with them.
 */
#include "sequence.h"

#include <base/verify.h>

#include <algorithm>

namespace automerge {

namespace {

// Blocks split in half when they pass this, so they hold between a half and all of it.
constexpr std::size_t max_block = 512;

} // namespace

// The document order as blocks of arena slots.
struct Sequence::Blocks {
    // A place between elements: before `offset` in the block at `rank` of `order`.
    struct Cursor {
        std::size_t rank {};
        std::size_t offset {};
    };

    std::vector<std::vector<std::uint32_t>> slots; // by block id, in document order
    std::vector<std::uint32_t> order; // block ids in document order
    // Indexed by block id, including blocks that have left the order, whose entries are then
    // stale; split and erase rewrite it whole through renumber_ranks.
    std::vector<std::uint32_t> rank_of; // block id -> its index in order
    // Indexed by slot and kept the same size as the arena: build_blocks sizes it, insert_at pushes
    // and erase pops in step with the arena.
    std::vector<std::uint32_t> block_of; // slot -> block id

    // Finds the slot by a linear search of its block and returns the place just past it, where the
    // RGA scan for an element inserted after it starts.
    [[nodiscard]] Cursor after(std::uint32_t slot) const
    {
        std::uint32_t const block = block_of[slot];
        auto const& in = slots[block];
        auto const it = std::find(in.begin(), in.end(), slot);
        VERIFY(it != in.end());
        return Cursor { rank_of[block], static_cast<std::size_t>(it - in.begin()) + 1 };
    }

    // With no blocks, the default cursor (rank 0, offset 0) lets insert_at create the first block;
    // otherwise the cursor sits just past the last slot of the last block.
    [[nodiscard]] Cursor end() const
    {
        if (order.empty())
            return {};
        return Cursor { order.size() - 1, slots[order.back()].size() };
    }

    // The slot just after the cursor, moving the cursor onto it (so the element's place is where
    // the cursor was); null at the end.
    [[nodiscard]] std::uint32_t const* next_slot(Cursor& cursor) const
    {
        // Steps over block ends, so a cursor at the end of one block reads the first slot of the
        // next; at the end of the last block the cursor stays put, and insert_at uses that as the
        // append place.
        while (cursor.rank < order.size() && cursor.offset == slots[order[cursor.rank]].size()) {
            if (cursor.rank + 1 == order.size())
                return nullptr;
            cursor = Cursor { cursor.rank + 1, 0 };
        }
        if (cursor.rank >= order.size())
            return nullptr;
        return &slots[order[cursor.rank]][cursor.offset];
    }

    // The slot must already be pushed onto the arena, so that it equals block_of's size before the
    // push_back below.
    void insert_at(Cursor cursor, std::uint32_t slot)
    {
        // An empty order, on first use or after erase emptied every block, gets a fresh block at
        // rank 0.
        if (order.empty()) {
            order.push_back(static_cast<std::uint32_t>(slots.size()));
            slots.emplace_back();
            rank_of.push_back(0);
            cursor = Cursor {};
        }
        std::uint32_t const block = order[cursor.rank];
        auto& in = slots[block];
        in.insert(in.begin() + static_cast<std::ptrdiff_t>(cursor.offset), slot);
        block_of.push_back(block);
        // Past max_block the block splits, so an insert shifts at most a few hundred slot numbers.
        if (in.size() > max_block)
            split(cursor.rank);
    }

    // Example: a block of 513 slots keeps its first 256, and a new block placed right after it in
    // the order takes the last 257. Only the moved slots get a new block_of, but every later rank
    // shifts, hence the renumbering.
    void split(std::size_t rank)
    {
        auto const id = static_cast<std::uint32_t>(slots.size());
        slots.emplace_back();
        auto& in = slots[order[rank]];
        auto const half = in.begin() + static_cast<std::ptrdiff_t>(in.size() / 2);
        slots[id].assign(half, in.end());
        in.erase(half, in.end());
        for (std::uint32_t const moved : slots[id])
            block_of[moved] = id;
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(rank) + 1, id);
        rank_of.push_back(0);
        renumber_ranks();
    }

    // One pass over the order, which has one entry per block rather than per element.
    void renumber_ranks()
    {
        for (std::size_t rank = 0; rank < order.size(); ++rank)
            rank_of[order[rank]] = static_cast<std::uint32_t>(rank);
    }

    // Only for the arena's last slot: block_of shrinks by pop_back, so the slot must be its last
    // index.
    void erase(std::uint32_t slot)
    {
        std::uint32_t const block = block_of[slot];
        auto& in = slots[block];
        in.erase(std::find(in.begin(), in.end(), slot));
        if (in.empty()) {
            // The block stays allocated but leaves the order.
            order.erase(order.begin() + rank_of[block]);
            renumber_ranks();
        }
        block_of.pop_back();
    }
};

// An element counts as present while any op on it is visible; once every op is overwritten or
// deleted it stays in the order as a tombstone.
bool is_visible(Element const& element) noexcept
{
    return std::any_of(
        element.ops.begin(), element.ops.end(), [](StoredOp const& op) { return is_visible(op); });
}

// Neither the index nor the kept text is copied; the copy rebuilds the index on its first lookup.
Sequence::Sequence(Sequence const& other)
    : m_arena(other.m_arena)
    , m_blocks(other.m_blocks ? std::make_unique<Blocks>(*other.m_blocks) : nullptr)
{
}

// Copies into a temporary and moves it in, so a copy that throws leaves this sequence as it was.
Sequence& Sequence::operator=(Sequence const& other)
{
    if (this != &other) {
        Sequence copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Sequence::Sequence() = default;
Sequence::Sequence(Sequence&&) noexcept = default;
Sequence& Sequence::operator=(Sequence&&) noexcept = default;
Sequence::~Sequence() = default;

// Built lazily from every arena slot. Later slots enter through add_to_index, and erase_last
// removes its own entry.
Sequence::Index const& Sequence::index() const
{
    if (!m_by_id) {
        m_by_id = std::make_unique<Index>();
        m_by_id->reserve(m_arena.size());
        for (std::size_t slot = 0; slot < m_arena.size(); ++slot)
            m_by_id->emplace(m_arena[slot].id(), static_cast<std::uint32_t>(slot));
    }
    return *m_by_id;
}

void Sequence::add_to_index(std::uint32_t slot)
{
    if (m_by_id)
        m_by_id->emplace(m_arena[slot].id(), slot);
}

// Drops the kept text before handing out a pointer, since the caller may change the element
// through it.
Element* Sequence::find(OpId id)
{
    drop_text();
    auto const& by_id = index();
    auto const it = by_id.find(id);
    return it == by_id.end() ? nullptr : &m_arena[it->second];
}

Element const* Sequence::find(OpId id) const
{
    auto const& by_id = index();
    auto const it = by_id.find(id);
    return it == by_id.end() ? nullptr : &m_arena[it->second];
}

// Cuts the arena, still in document order, into blocks of max_block / 2 = 256 slots, so each can
// take 256 more before it splits. Block id equals rank here. Example: 600 slots make blocks of
// 256, 256 and 88.
void Sequence::build_blocks()
{
    m_blocks = std::make_unique<Blocks>();
    Blocks& blocks = *m_blocks;
    blocks.block_of.resize(m_arena.size());
    for (std::size_t start = 0; start < m_arena.size(); start += max_block / 2) {
        auto const id = static_cast<std::uint32_t>(blocks.slots.size());
        std::size_t const stop = std::min(m_arena.size(), start + max_block / 2);
        auto& in = blocks.slots.emplace_back();
        for (std::size_t slot = start; slot < stop; ++slot) {
            in.push_back(static_cast<std::uint32_t>(slot));
            blocks.block_of[slot] = id;
        }
        blocks.order.push_back(id);
        blocks.rank_of.push_back(id);
    }
}

void Sequence::insert(Element element, ActorTable const& actors)
{
    drop_text();
    OpId const id = element.id();
    auto const& by_id = index();
    VERIFY(!by_id.contains(id));
    std::optional<std::uint32_t> origin;
    // A zero counter names the list head, so the scan starts at the front.
    if (element.origin.counter != 0) {
        auto const it = by_id.find(element.origin);
        VERIFY(it != by_id.end());
        origin = it->second;
    }
    if (!m_blocks) {
        // Arrival order is document order: a slot is its own place.
        std::size_t place = origin ? *origin + 1 : 0;
        // Skips elements with a greater id and stops at the first smaller one. Example: inserting
        // id 5 after slot 0, where slots 1 and 2 hold ids 7 and 4, skips 7 and stops at 4, giving
        // place 2.
        while (place < m_arena.size() && actors.less(id, m_arena[place].id()))
            ++place;
        // Reaching the end means arrival order still matches document order, so the element is
        // appended and no blocks are built.
        if (place == m_arena.size()) {
            (void)append(std::move(element));
            return;
        }
        // The element belongs inside the arena order, so from here on the blocks hold document
        // order.
        build_blocks();
    }
    Blocks::Cursor cursor = origin ? m_blocks->after(*origin) : Blocks::Cursor {};
    // The same scan over blocks: next_slot moves the cursor onto each candidate, and ++offset
    // steps past it while its id is greater.
    for (std::uint32_t const* next = m_blocks->next_slot(cursor);
         next && actors.less(id, m_arena[*next].id()); next = m_blocks->next_slot(cursor))
        ++cursor.offset;
    // The arena push comes before insert_at, which records the new slot's block by pushing onto
    // block_of.
    auto const slot = static_cast<std::uint32_t>(m_arena.size());
    m_arena.push_back(std::move(element));
    add_to_index(slot);
    m_blocks->insert_at(cursor, slot);
}

Element& Sequence::append(Element element)
{
    drop_text();
    auto const slot = static_cast<std::uint32_t>(m_arena.size());
    m_arena.push_back(std::move(element));
    add_to_index(slot);
    if (m_blocks)
        m_blocks->insert_at(m_blocks->end(), slot);
    return m_arena.back();
}

// Only the most recent slot can be taken back, since slots are arena indices and removing any
// other would shift them.
void Sequence::erase_last(OpId id)
{
    VERIFY(!m_arena.empty() && m_arena.back().id() == id);
    drop_text();
    if (m_blocks)
        m_blocks->erase(static_cast<std::uint32_t>(m_arena.size() - 1));
    if (m_by_id)
        m_by_id->erase(id);
    m_arena.pop_back();
}

Sequence::Iterator Sequence::begin() const
{
    if (!m_blocks)
        return Iterator(this, 0, 0);
    std::size_t rank = 0;
    // Starts at the first nonempty block so that dereferencing reads a real slot.
    while (rank < m_blocks->order.size() && m_blocks->slots[m_blocks->order[rank]].empty())
        ++rank;
    return Iterator(this, rank, 0);
}

Sequence::Iterator Sequence::end() const
{
    if (!m_blocks)
        return Iterator(this, 0, m_arena.size());
    // One rank past the last block at offset 0, which is the state next_block leaves after the
    // last slot.
    return Iterator(this, m_blocks->order.size(), 0);
}

Element const& Sequence::Iterator::in_blocks() const
{
    Blocks const& blocks = *m_sequence->m_blocks;
    return m_sequence->m_arena[blocks.slots[blocks.order[m_rank]][m_offset]];
}

// After ++m_offset, moves to the start of the next block in order once the offset runs off the
// current one; past the last block it stops at (order.size(), 0), equal to end().
void Sequence::Iterator::next_block()
{
    Blocks const& blocks = *m_sequence->m_blocks;
    while (m_rank < blocks.order.size() && m_offset >= blocks.slots[blocks.order[m_rank]].size()) {
        ++m_rank;
        m_offset = 0;
    }
}

} // namespace automerge
