// The elements of a list or text object in document order, placed by the RGA rule.
//
// An element inserted after E goes right after E, but after any elements already there with a
// greater op id (and, since ids grow along causality, after their descendants too). Every replica
// therefore orders concurrent inserts at one position by descending op id.
//
// Elements live in an arena in the order they arrived. As long as every element arrived at the end
// (a loaded document, text typed forwards, messages appended) that order is the document order and
// nothing else is kept. The first insert anywhere else builds the order in blocks of a few hundred
// elements, so an insert into a long text moves one block rather than the whole text. Lookup by id
// builds its index on first use: most loaded objects are never looked up.
//
// A sequence can also keep the text its elements read as, for readers that ask for it again and
// again (a view rendering the same messages every frame). The text is kept until an element
// changes, and the only ways to change one are the writing find, insert, append and erase_last:
// each of them lets the kept text go stale.
#pragma once

#include "actor_table.h"
#include "op_id_hash.h"
#include "stored_op.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace automerge {

struct Element {
    OpId origin; // the element it was inserted after; counter 0 is the list head
    OpList ops; // the insert op, then later ops on this element, by op id

    // The id of the insert op, which names the element.
    [[nodiscard]] OpId id() const noexcept { return ops.front().id; }
};

[[nodiscard]] bool is_visible(Element const& element) noexcept;

class Sequence {
public:
    class Iterator;

    Sequence();
    Sequence(Sequence const& other);
    Sequence(Sequence&&) noexcept;
    Sequence& operator=(Sequence const& other);
    Sequence& operator=(Sequence&&) noexcept;
    ~Sequence();

    [[nodiscard]] bool contains(OpId id) const { return find(id) != nullptr; }
    // For changing the element: the kept text goes stale.
    [[nodiscard]] Element* find(OpId id);
    [[nodiscard]] Element const* find(OpId id) const;

    // Adds an element after its origin, which must be the head or an element of this sequence.
    void insert(Element element, ActorTable const& actors);
    // Adds an element after every other one; the caller knows that is its place (a document's ops
    // come in document order). The element may be changed through the reference until the next
    // read of the kept text.
    Element& append(Element element);
    void reserve(std::size_t count) { m_arena.reserve(count); }
    // Takes back the most recent insert, which must be of `id`.
    void erase_last(OpId id);

    // All elements, deleted ones included, in document order.
    [[nodiscard]] std::size_t size() const noexcept { return m_arena.size(); }
    [[nodiscard]] Iterator begin() const;
    [[nodiscard]] Iterator end() const;

    // The text of the elements: what `write(out)` appends to an empty string, kept until an element
    // changes, so `write` runs on the first read and on the first read after a change. The view
    // stays valid until then.
    // NOTE: This fills the cache of a const sequence, so only one thread at a time may read it.
    template <class Write> [[nodiscard]] std::string_view text(Write&& write) const
    {
        if (!m_text)
            m_text = std::make_unique<KeptText>();
        if (!m_text->fresh) {
            m_text->text.clear();
            write(m_text->text);
            m_text->fresh = true;
        }
        return m_text->text;
    }

private:
    struct Blocks;
    using Index = std::unordered_map<OpId, std::uint32_t, OpIdHash>;
    // Allocated on the first text read, so a sequence nobody reads as text pays one null pointer.
    // A stale text keeps its buffer for the next read to write into.
    struct KeptText {
        std::string text;
        bool fresh {};
    };

    void drop_text() noexcept
    {
        if (m_text)
            m_text->fresh = false;
    }

    [[nodiscard]] Index const& index() const;
    void add_to_index(std::uint32_t slot);
    void build_blocks();

    std::vector<Element> m_arena; // in arrival order, so slots stay put
    std::unique_ptr<Blocks> m_blocks; // the document order, once it differs from arrival order
    mutable std::unique_ptr<Index> m_by_id; // id -> slot, built on first lookup
    mutable std::unique_ptr<KeptText> m_text; // not copied: a copy builds its own
};

class Sequence::Iterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Element;
    using difference_type = std::ptrdiff_t;
    using pointer = Element const*;
    using reference = Element const&;

    Iterator() = default;
    [[nodiscard]] reference operator*() const
    {
        // Without blocks the arena is in document order: the common case, kept inline.
        return m_sequence->m_blocks ? in_blocks() : m_sequence->m_arena[m_offset];
    }
    [[nodiscard]] pointer operator->() const { return &**this; }
    Iterator& operator++()
    {
        ++m_offset;
        if (m_sequence->m_blocks)
            next_block();
        return *this;
    }
    Iterator operator++(int)
    {
        Iterator before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(Iterator const& a, Iterator const& b)
    {
        return a.m_rank == b.m_rank && a.m_offset == b.m_offset;
    }

private:
    friend class Sequence;
    [[nodiscard]] reference in_blocks() const;
    void next_block();
    Iterator(Sequence const* sequence, std::size_t rank, std::size_t offset)
        : m_sequence(sequence)
        , m_rank(rank)
        , m_offset(offset)
    {
    }

    Sequence const* m_sequence {};
    std::size_t m_rank {}; // the block's place in the order; always 0 without blocks
    std::size_t m_offset {}; // the slot's place in the block, or the slot without blocks
};

} // namespace automerge
