// The objects of an op set by id: an open-addressing table of (id, object) slots.
//
// Reads look objects up by id all the time (every nested map, list or text a reader steps into),
// so a lookup is one probe into a flat array whose slots hold the id beside a pointer to the
// object, rather than a walk along a hash chain of nodes. Objects live in blocks of their own and
// never move, so pointers to them stay valid until they are erased.
#pragma once

#include <automerge/change.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace automerge {

template <class T> class ObjectTable {
public:
    ObjectTable() = default;
    ObjectTable(ObjectTable const& other)
        : m_slots(other.m_slots.size())
        , m_size(other.m_size)
        , m_shift(other.m_shift)
    {
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            if (other.m_slots[i].value) {
                m_slots[i].id = other.m_slots[i].id;
                m_slots[i].value = std::make_unique<T>(*other.m_slots[i].value);
            }
        }
    }
    ObjectTable(ObjectTable&&) noexcept = default;
    ObjectTable& operator=(ObjectTable const& other)
    {
        if (this != &other) {
            ObjectTable copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    ObjectTable& operator=(ObjectTable&&) noexcept = default;

    [[nodiscard]] std::size_t size() const noexcept { return m_size; }

    [[nodiscard]] T* find(OpId id) noexcept
    {
        if (m_slots.empty())
            return nullptr;
        for (std::size_t i = home(id);; i = next(i)) {
            Slot& slot = m_slots[i];
            if (!slot.value)
                return nullptr;
            if (slot.id == id)
                return slot.value.get();
        }
    }
    [[nodiscard]] T const* find(OpId id) const noexcept { return const_cast<ObjectTable*>(this)->find(id); }
    [[nodiscard]] bool contains(OpId id) const noexcept { return find(id) != nullptr; }

    // Adds `value` under `id`, which must not be in the table.
    T& insert(OpId id, T value)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        std::size_t i = home(id);
        while (m_slots[i].value)
            i = next(i);
        m_slots[i].id = id;
        m_slots[i].value = std::make_unique<T>(std::move(value));
        ++m_size;
        return *m_slots[i].value;
    }

    void erase(OpId id)
    {
        if (m_slots.empty())
            return;
        std::size_t i = home(id);
        while (m_slots[i].value && !(m_slots[i].id == id))
            i = next(i);
        if (!m_slots[i].value)
            return;
        m_slots[i].value.reset();
        --m_size;
        // Backward shift: move later slots of the run into the hole when that brings them no
        // further from home, so every lookup still finds its slot before an empty one.
        for (std::size_t j = next(i); m_slots[j].value; j = next(j)) {
            std::size_t const k = home(m_slots[j].id);
            bool const movable = i <= j ? (k <= i || k > j) : (k <= i && k > j);
            if (movable) {
                m_slots[i] = std::move(m_slots[j]);
                i = j;
            }
        }
    }

    // f(OpId, T const&) for every object, in no particular order.
    template <class F> void for_each(F&& f) const
    {
        for (Slot const& slot : m_slots) {
            if (slot.value)
                f(slot.id, *slot.value);
        }
    }

private:
    struct Slot {
        OpId id;
        std::unique_ptr<T> value; // null: an empty slot
    };

    // Fibonacci hashing: the top bits of the product, so that ids differing only in their low
    // counter bits still land apart.
    [[nodiscard]] std::size_t home(OpId id) const noexcept
    {
        std::uint64_t const key = (id.counter << 12) ^ id.actor;
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    [[nodiscard]] std::size_t next(std::size_t i) const noexcept { return (i + 1) & (m_slots.size() - 1); }

    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots = std::vector<Slot>(old.empty() ? 16 : old.size() * 2);
        m_shift = 64 - static_cast<unsigned>(std::countr_zero(m_slots.size()));
        for (Slot& slot : old) {
            if (!slot.value)
                continue;
            std::size_t i = home(slot.id);
            while (m_slots[i].value)
                i = next(i);
            m_slots[i] = std::move(slot);
        }
    }

    std::vector<Slot> m_slots; // a power of two in size, at most half full
    std::size_t m_size {};
    unsigned m_shift { 64 }; // 64 - log2(slots)
};

} // namespace automerge
