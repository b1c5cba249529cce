// Borrowed reads: cheap handles into a document's current state, for code that walks many values
// at a time (a frame's worth of rows) and cannot afford an id lookup and a copy per value.
//
// A view is valid until the document is next written to, committed with pending writes, loaded
// into, merged or destroyed; reading through a stale view is undefined. Nothing is copied until
// asked for. Views see pending writes, as Document's own reads do.
//
// NOTE: Reading text through a view fills a per-object cache, so a document is read through views
// from one thread at a time.
#pragma once

#include <automerge/change.h>
#include <automerge/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace automerge {

struct Object;
struct StoredOp;
class OpSet;

// Scoped, so its names are always read qualified; GCC's -Wshadow still reports them against the
// same names at namespace scope (Bytes in byte_reader.h) when that header comes first.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class ValueKind : std::uint8_t {
    Null,
    Bool,
    Int,
    Uint,
    F64,
    String,
    Bytes,
    Counter,
    Timestamp,
    Unknown,
    Object, // a nested map, list, text or table
};
#pragma GCC diagnostic pop

class ObjectView;

// An object's state at one moment: equal stamps mean the same object, with nothing changed in it
// or in anything below it in between. A stamp may outlive the view it came from and be compared
// after writes; it is never read through.
struct ObjectStamp {
    void const* object {};
    std::uint64_t revision {};
    friend bool operator==(ObjectStamp const&, ObjectStamp const&) = default;
};

// The winning value of one map key or list element.
class ValueView {
public:
    [[nodiscard]] ValueKind kind() const noexcept;
    // The object this value made; an empty view when it is a scalar.
    [[nodiscard]] ObjectView object() const noexcept;
    [[nodiscard]] std::optional<std::string_view> string() const noexcept;
    [[nodiscard]] std::optional<bool> boolean() const noexcept;
    // Int and Timestamp as stored, Counter as its current total; 0 for other kinds.
    [[nodiscard]] std::int64_t int_value() const noexcept;
    // Uint as stored; 0 for other kinds.
    [[nodiscard]] std::uint64_t uint_value() const noexcept;
    // F64 as stored; 0 for other kinds.
    [[nodiscard]] double f64_value() const noexcept;
    // A copy, equal to what Document::get returns for the same key or element.
    [[nodiscard]] Value value() const;

private:
    friend class ObjectView;
    ValueView(StoredOp const* op, OpSet const* ops) noexcept
        : m_op(op)
        , m_ops(ops)
    {
    }
    StoredOp const* m_op;
    OpSet const* m_ops;
};

class ObjectView {
public:
    // Names no object: every read is empty.
    ObjectView() = default;

    [[nodiscard]] explicit operator bool() const noexcept { return m_obj != nullptr; }
    // All zero for an empty view.
    [[nodiscard]] ObjectStamp stamp() const noexcept;
    // Map for an empty view.
    [[nodiscard]] ObjType type() const noexcept;
    // The id to write through Document with; the root's id for an empty view.
    [[nodiscard]] ObjId id() const;

    // The winning value under `key` of a map or table; none for a missing key, a deleted one, a
    // sequence or an empty view.
    [[nodiscard]] std::optional<ValueView> get(std::string_view key) const;
    // Visible keys of a map, visible elements of a list or text.
    [[nodiscard]] std::size_t length() const;
    // A list or text as UTF-8, as Document::text reads it; empty for a map. Kept by the object
    // until it next changes, so reading an unchanged text again costs nothing.
    [[nodiscard]] std::string_view text() const;

    // f(ValueView) for each visible element of a list or text, in list order.
    template <class F> void for_each_element(F&& f) const
    {
        using Fn = std::remove_reference_t<F>; // const when f is
        visit_elements([](void* fn, ValueView value) { (*static_cast<Fn*>(fn))(value); }, erased(f));
    }
    // f(std::string_view key, ValueView) for each visible key of a map, in ascending byte order.
    template <class F> void for_each_entry(F&& f) const
    {
        using Fn = std::remove_reference_t<F>;
        visit_entries(
            [](void* fn, std::string_view key, ValueView value) { (*static_cast<Fn*>(fn))(key, value); },
            erased(f));
    }

private:
    friend class ValueView;
    friend class Document;
    ObjectView(Object const* obj, OpId id, OpSet const* ops) noexcept
        : m_obj(obj)
        , m_id(id)
        , m_ops(ops)
    {
    }
    // The callable's address for the visit functions, which hand it back to a thunk that restores
    // its type, const included.
    template <class Fn> static void* erased(Fn& f) noexcept
    {
        return const_cast<void*>(static_cast<void const*>(std::addressof(f)));
    }
    void visit_elements(void (*fn)(void*, ValueView), void* context) const;
    void visit_entries(void (*fn)(void*, std::string_view, ValueView), void* context) const;

    Object const* m_obj {};
    OpId m_id {};
    OpSet const* m_ops {};
};

} // namespace automerge
