#pragma once
// The sole owner of one object: deletes it (through the object's own, possibly
// virtual, destructor) when destroyed, reset or given another pointer. May be
// relocated as raw bytes (it lives in init arrays).
#include <utility>

namespace kor {

template <class P>
class CPtrKeeper {
public:
    CPtrKeeper() = default;
    explicit CPtrKeeper(P pointer) : m_pointer(pointer) {}
    ~CPtrKeeper() { delete m_pointer; }

    CPtrKeeper(const CPtrKeeper&) = delete;
    CPtrKeeper& operator=(const CPtrKeeper&) = delete;
    CPtrKeeper(CPtrKeeper&& other) noexcept : m_pointer(other.release()) {}
    CPtrKeeper& operator=(CPtrKeeper&& other) noexcept {
        if (this != &other)
            set(other.release());
        return *this;
    }

    // The field is cleared before the old object is deleted, so the object's
    // destructor never sees itself through the keeper.
    void reset() {
        P old = m_pointer;
        m_pointer = nullptr;
        delete old;
    }
    // Takes ownership of pointer after deleting the object held so far.
    void set(P pointer) {
        if (pointer == m_pointer)
            return;
        reset();
        m_pointer = pointer;
    }
    CPtrKeeper& operator=(P pointer) {
        set(pointer);
        return *this;
    }
    // Gives up ownership without deleting anything; the keeper is left null.
    P release() { return std::exchange(m_pointer, nullptr); }

    P get() const { return m_pointer; }
    operator P() const { return m_pointer; }
    P operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    P m_pointer = nullptr;
};

} // namespace kor
