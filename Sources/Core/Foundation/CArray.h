#pragma once
// Growable arrays with inline storage, one template specialised by an allocator
// policy into three kinds:
//   CArray<T, N>        plain values: new items are left uninitialised, copies assigned;
//   CInitArray<T, N>    items constructed in place in the slots, moved as raw bytes;
//   CStructArray<T, N>  each item a separate object held by pointer: items never
//                       move, so a reference to one stays valid until it is removed.
// Capacity grows to 2 * count + 1 and never shrinks while the array lives.
// No array locks: its owner serialises access.
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

namespace kor {

// Plain values (ints, doubles, pointers, small plain records).
template <class T>
struct CArrayAllocator {
    static_assert(std::is_trivially_copyable_v<T>, "plain arrays hold plain values; use CInitArray or CStructArray");
    using ItemType = T;
    using SlotType = T;
    static constexpr bool kItemsMove = true;

    static T& item(SlotType& slot) { return slot; }
    static const T& item(const SlotType& slot) { return slot; }
    static void make(SlotType&) {}
    template <class X>
    static void makeCopy(SlotType& slot, const X& x) {
        slot = x;
    }
    static void destroy(SlotType&) {}
};

// Items constructed in place; they are relocated as raw bytes when the array grows.
template <class T>
struct CInitArrayAllocator {
    using ItemType = T;
    struct StorageType {
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    using SlotType = StorageType;
    static constexpr bool kItemsMove = true;

    static T& item(SlotType& slot) { return *std::launder(reinterpret_cast<T*>(slot.bytes)); }
    static const T& item(const SlotType& slot) { return *std::launder(reinterpret_cast<const T*>(slot.bytes)); }
    static void make(SlotType& slot) { ::new (static_cast<void*>(slot.bytes)) T(); }
    template <class X>
    static void makeCopy(SlotType& slot, const X& x) {
        ::new (static_cast<void*>(slot.bytes)) T(x);
    }
    static void destroy(SlotType& slot) { item(slot).~T(); }
};

// Items held by pointer, each from T's own allocation; a null slot holds nothing.
template <class T>
struct CStructArrayAllocator {
    using ItemType = T;
    using SlotType = T*;
    static constexpr bool kItemsMove = false;

    // A new value-initialised T, stored into the slot.
    static T* allocateItem(void* slot) {
        T* item = new T();
        *static_cast<T**>(slot) = item;
        return item;
    }
    static T& item(SlotType& slot) { return *slot; }
    static const T& item(const SlotType& slot) { return *slot; }
    static void make(SlotType& slot) { allocateItem(&slot); }
    template <class X>
    static void makeCopy(SlotType& slot, const X& x) {
        slot = new T(x);
    }
    static void destroy(SlotType& slot) {
        if (slot)
            delete slot;
    }
};

template <class T, class A, int N>
class CArrayBase : public CCheckedObject {
public:
    using ItemType = T;
    using SlotType = typename A::SlotType;
    using BufferType = CBuffer<SlotType, N, int, CBufferDefaultAllocator>;

    CArrayBase() = default;
    CArrayBase(const CArrayBase& other) { copyItems(other); }
    CArrayBase& operator=(const CArrayBase& other) {
        if (this != &other) {
            setItemCount(0);
            copyItems(other);
        }
        return *this;
    }
    ~CArrayBase() {
        while (m_count > 0) {
            --m_count;
            A::destroy(m_buffer[m_count]);
        }
    }

    int getCount() const { return m_count; }
    int getCapacity() const { return m_buffer.getCapacity(); }
    T& operator[](int index) { return A::item(m_buffer[index]); }
    const T& operator[](int index) const { return A::item(m_buffer[index]); }
    // The slots themselves (a struct array's slots are item pointers, which a
    // caller may set to null to take an item out).
    SlotType& getSlot(int index) { return m_buffer[index]; }
    const SlotType& getSlot(int index) const { return m_buffer[index]; }
    BufferType& getBuffer() { return m_buffer; }
    const BufferType& getBuffer() const { return m_buffer; }

    // Appends one new item, made as the policy says.
    T& add() {
        growForOne();
        A::make(m_buffer[m_count]);
        return A::item(m_buffer[m_count++]);
    }

    // Appends a copy of x. x may be an item of this very array.
    template <class X>
    T& add(const X& x) {
        if constexpr (A::kItemsMove) {
            if (m_count == m_buffer.getCapacity()) {
                // Growing relocates the items; copy x first in case it is one of them.
                SlotType copy{};
                A::makeCopy(copy, x);
                growForOne();
                std::memcpy(static_cast<void*>(&m_buffer[m_count]), static_cast<const void*>(&copy), sizeof copy);
                return A::item(m_buffer[m_count++]);
            }
        }
        growForOne();
        A::makeCopy(m_buffer[m_count], x);
        return A::item(m_buffer[m_count++]);
    }

    // The first item equal to x (searching from index 0); x is appended only if none is.
    template <class X>
    T& addUnique(const X& x) {
        for (int i = 0; i < m_count; ++i)
            if ((*this)[i] == x)
                return (*this)[i];
        return add(x);
    }

    // Removes items from the end (the last first) or appends new ones until the
    // count is reached. Keeps the storage when shrinking.
    void setItemCount(int count) {
        if (count < 0)
            count = 0;
        if (count == m_count)
            return;
        if (count > m_buffer.getCapacity()) {
            long long capacity = m_buffer.getCapacity();
            while (capacity < count)
                capacity = 2 * capacity + 1;
            m_buffer.realloc(clampCapacity(capacity));
        }
        while (m_count > count) {
            --m_count;
            A::destroy(m_buffer[m_count]);
        }
        while (m_count < count) {
            A::make(m_buffer[m_count]);
            ++m_count;
        }
    }

    // Destroys this array's items and takes over other's: a heap block changes
    // owner, inline slots are copied as raw bytes (an init array's items are
    // relocated as when it grows; a struct array's items stay where they are).
    // other is left empty. Allocates nothing.
    void takeOver(CArrayBase& other) {
        if (&other == this)
            return;
        setItemCount(0);
        m_buffer.takeOver(other.m_buffer);
        m_count = other.m_count;
        other.m_count = 0;
    }

    // Inserts a new item at index (0 to count), moving the items above it up.
    T& insertAt(int index) {
        growForOne();
        SlotType made{};
        A::make(made);
        return placeAt(index, made);
    }

    // Inserts a copy of x at index (0 to count). x may be an item of this array.
    template <class X>
    T& insertAt(int index, const X& x) {
        SlotType made{};
        A::makeCopy(made, x);
        try {
            growForOne();
        } catch (...) {
            A::destroy(made);
            throw;
        }
        return placeAt(index, made);
    }

    // Removes the item at index (0 to count - 1); the items above it move down.
    void removeAt(int index) {
        --m_count;
        A::destroy(m_buffer[index]);
        std::memmove(static_cast<void*>(&m_buffer[index]), static_cast<const void*>(&m_buffer[index + 1]),
                     sizeof(SlotType) * static_cast<std::size_t>(m_count - index));
    }

    // Iteration over the items in index order.
    template <class Owner, class Ref>
    class Iterator {
    public:
        Iterator(Owner* array, int index) : m_array(array), m_index(index) {}
        Ref operator*() const { return (*m_array)[m_index]; }
        Iterator& operator++() {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }

    private:
        Owner* m_array;
        int m_index;
    };
    Iterator<CArrayBase, T&> begin() { return {this, 0}; }
    Iterator<CArrayBase, T&> end() { return {this, m_count}; }
    Iterator<const CArrayBase, const T&> begin() const { return {this, 0}; }
    Iterator<const CArrayBase, const T&> end() const { return {this, m_count}; }

private:
    static int clampCapacity(long long capacity) {
        if (capacity > INT_MAX)
            throw std::bad_alloc();
        return static_cast<int>(capacity);
    }

    void growForOne() {
        if (m_count == m_buffer.getCapacity())
            m_buffer.realloc(clampCapacity(2LL * m_count + 1));
    }

    // Storage has room for one more item: moves the slots from index up by one
    // and stores the made slot at index.
    T& placeAt(int index, SlotType& made) {
        std::memmove(static_cast<void*>(&m_buffer[index + 1]), static_cast<const void*>(&m_buffer[index]),
                     sizeof(SlotType) * static_cast<std::size_t>(m_count - index));
        std::memcpy(static_cast<void*>(&m_buffer[index]), static_cast<const void*>(&made), sizeof made);
        ++m_count;
        return A::item(m_buffer[index]);
    }

    void copyItems(const CArrayBase& other) {
        if (other.m_count > m_buffer.getCapacity())
            m_buffer.setCapacity(other.m_count);
        for (int i = 0; i < other.m_count; ++i) {
            A::makeCopy(m_buffer[m_count], other[i]);
            ++m_count;
        }
    }

    int m_count = 0;
    BufferType m_buffer;
};

template <class T, int N = 32>
class CArray : public CArrayBase<T, CArrayAllocator<T>, N> {};

template <class T, int N = 32>
class CInitArray : public CArrayBase<T, CInitArrayAllocator<T>, N> {};

template <class T, int N = 32>
class CStructArray : public CArrayBase<T, CStructArrayAllocator<T>, N> {};

} // namespace kor
