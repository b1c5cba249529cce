// The unique_ptr deleter for C handles: each library's owning pointers are aliases over it.
//
//     using CairoPtr = std::unique_ptr<cairo_t, base::FreeWith<cairo_destroy>>;
//
// The deleter is an empty type, so each pointer stays one word.
#pragma once

namespace base {

// Calls Free on a non-null pointer.
template <auto Free> struct FreeWith {
    template <class T> void operator()(T* p) const noexcept
    {
        if (p)
            Free(p);
    }
};

} // namespace base
