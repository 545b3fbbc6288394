/*
 * Converts implicitly from and to P, so it can stand wherever a raw pointer is used. Equality
 * compares the pointers themselves, while ordering and address() go through uintptr_t, which gives
 * an order for any two pointers, not only pointers into one array.
 */
#pragma once
// A plain, non-owning holder of one pointer, ordered by the pointer's address as
// an unsigned number. Destroying or resetting it deletes nothing.
#include <compare>
#include <cstdint>
#include <type_traits>

namespace kor {

template <class P>
class cptr {
    static_assert(std::is_pointer_v<P>, "cptr holds a pointer type");

public:
    cptr() = default;
    cptr(P pointer) : m_pointer(pointer) {}
    cptr& operator=(P pointer) {
        m_pointer = pointer;
        return *this;
    }

    operator P() const { return m_pointer; }
    P get() const { return m_pointer; }
    P operator->() const { return m_pointer; }
    // The requires clause drops operator* for cptr<void*>, where dereferencing has no type; the
    // other members still work there.
    template <class Q = P>
        requires(!std::is_void_v<std::remove_pointer_t<Q>>)
    std::remove_pointer_t<Q>& operator*() const {
        return *m_pointer;
    }

    uintptr_t address() const { return reinterpret_cast<uintptr_t>(m_pointer); }

    friend bool operator==(const cptr& a, const cptr& b) { return a.m_pointer == b.m_pointer; }
    friend bool operator==(const cptr& a, P b) { return a.m_pointer == b; }
    friend std::strong_ordering operator<=>(const cptr& a, const cptr& b) { return a.address() <=> b.address(); }
    friend std::strong_ordering operator<=>(const cptr& a, P b) {
        return a.address() <=> reinterpret_cast<uintptr_t>(b);
    }

private:
    P m_pointer = nullptr;
};

} // namespace kor
