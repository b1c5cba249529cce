// A vector that holds its first element in place.
//
// Nearly every map key and list element carries exactly one op, so a std::vector there costs a
// heap block and 24 bytes of header for one op. This keeps one in place and moves to the heap only
// when a second arrives.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

namespace automerge {

// Size and capacity are 32-bit counts. Capacity 1 means the element, or none, sits in m_storage;
// anything larger means m_heap owns the buffer, so no separate flag is needed.
template <class T> class SmallVector {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = T const*;
    using reverse_iterator = std::reverse_iterator<T*>;
    using const_reverse_iterator = std::reverse_iterator<T const*>;

    SmallVector() noexcept { }
    SmallVector(SmallVector const& other)
    {
        // Reserving first puts a copy of two or more elements straight on the heap at exactly the
        // source's size, while a copy of one stays inline.
        reserve(other.m_size);
        for (T const& item : other)
            push_back(item);
    }
    SmallVector(SmallVector&& other) noexcept { take(std::move(other)); }
    SmallVector& operator=(SmallVector const& other)
    {
        if (this != &other) {
            SmallVector copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    SmallVector& operator=(SmallVector&& other) noexcept
    {
        if (this != &other) {
            // destroy leaves the empty inline state that take expects before it fills this object
            // from other.
            destroy();
            take(std::move(other));
        }
        return *this;
    }
    ~SmallVector() { destroy(); }

    [[nodiscard]] std::size_t size() const noexcept { return m_size; }
    [[nodiscard]] bool empty() const noexcept { return m_size == 0; }

    [[nodiscard]] T* data() noexcept { return on_heap() ? m_heap : inline_item(); }
    [[nodiscard]] T const* data() const noexcept { return on_heap() ? m_heap : inline_item(); }
    [[nodiscard]] T* begin() noexcept { return data(); }
    [[nodiscard]] T* end() noexcept { return data() + m_size; }
    [[nodiscard]] T const* begin() const noexcept { return data(); }
    [[nodiscard]] T const* end() const noexcept { return data() + m_size; }
    [[nodiscard]] reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    [[nodiscard]] reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    [[nodiscard]] const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    [[nodiscard]] const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    [[nodiscard]] T& operator[](std::size_t i) noexcept { return data()[i]; }
    [[nodiscard]] T const& operator[](std::size_t i) const noexcept { return data()[i]; }
    [[nodiscard]] T& front() noexcept { return data()[0]; }
    [[nodiscard]] T const& front() const noexcept { return data()[0]; }
    [[nodiscard]] T& back() noexcept { return data()[m_size - 1]; }
    [[nodiscard]] T const& back() const noexcept { return data()[m_size - 1]; }

    void reserve(std::size_t capacity)
    {
        if (capacity <= this->capacity())
            return;
        // Aligned operator new suits an over-aligned T; release_heap frees the buffer with the
        // matching aligned delete.
        T* heap = static_cast<T*>(::operator new (capacity * sizeof(T), std::align_val_t { alignof(T) }));
        T* from = data();
        // Each element is moved and its source destroyed before m_heap is written: m_heap shares
        // storage with the inline element, so writing it earlier would overwrite that element.
        for (std::uint32_t i = 0; i < m_size; ++i) {
            ::new (heap + i) T(std::move(from[i]));
            from[i].~T();
        }
        release_heap();
        m_heap = heap;
        m_capacity = static_cast<std::uint32_t>(capacity);
    }

    void push_back(T item)
    {
        // Capacity goes from 1 (inline) to 2, then doubles, so a vector stays inline only while it
        // holds at most one element.
        if (m_size == capacity())
            reserve(std::max<std::size_t>(2, capacity() * 2));
        ::new (data() + m_size) T(std::move(item));
        ++m_size;
    }

    T* insert(T const* position, T item)
    {
        // The offset is taken before push_back, whose growth can move the buffer away from where
        // position points.
        auto const at = static_cast<std::size_t>(position - data());
        push_back(std::move(item));
        // Appends, then rotates the new last element down to its place. Example: inserting x at 1
        // into [a, b, c] gives [a, b, c, x], then [a, x, b, c].
        std::rotate(data() + at, data() + m_size - 1, data() + m_size);
        return data() + at;
    }

    T* erase(T const* position)
    {
        auto const at = static_cast<std::size_t>(position - data());
        // Shifts the later elements down by move assignment, then pop_back destroys the duplicate
        // left at the end.
        std::move(data() + at + 1, data() + m_size, data() + at);
        pop_back();
        return data() + at;
    }

    // Requires a nonempty vector; a heap buffer is kept even when the size falls to 0 or 1.
    void pop_back() noexcept
    {
        --m_size;
        data()[m_size].~T();
    }

private:
    // Which union member is live follows from capacity alone.
    [[nodiscard]] bool on_heap() const noexcept { return m_capacity > 1; }
    [[nodiscard]] std::size_t capacity() const noexcept { return m_capacity; }
    [[nodiscard]] T* inline_item() noexcept { return std::launder(reinterpret_cast<T*>(m_storage)); }
    [[nodiscard]] T const* inline_item() const noexcept
    {
        return std::launder(reinterpret_cast<T const*>(m_storage));
    }

    void release_heap() noexcept
    {
        if (on_heap())
            ::operator delete (m_heap, std::align_val_t { alignof(T) });
    }

    // Leaves the vector empty and inline, the state of a fresh one.
    void destroy() noexcept
    {
        std::destroy_n(data(), m_size);
        release_heap();
        m_size = 0;
        m_capacity = 1;
    }

    void take(SmallVector&& other) noexcept
    {
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        // A heap buffer changes owner by pointer, but an inline element must be moved, since each
        // object has its own storage.
        if (other.on_heap()) {
            m_heap = other.m_heap;
        } else if (other.m_size == 1) {
            ::new (inline_item()) T(std::move(*other.inline_item()));
            other.inline_item()->~T();
        }
        // other is left empty and inline, so its destructor frees nothing.
        other.m_size = 0;
        other.m_capacity = 1;
    }

    union {
        alignas(T) unsigned char m_storage[sizeof(T)];
        T* m_heap;
    };
    std::uint32_t m_size {};
    std::uint32_t m_capacity { 1 }; // 1: the element in place; more: m_heap
};

} // namespace automerge
