#pragma once
// A resizable run of T with an inline store of N bytes. The storage is the inline
// store or a pool block; items are relocated as raw bytes, never by copy
// construction, so only types that may be moved bytewise belong here. The buffer
// tracks capacity only: which slots hold live items is its owner's business.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

namespace kor {

// Takes buffer storage from the block-pool allocator.
struct CBufferDefaultAllocator {
    static void* alloc(std::size_t size) { return CMemoryBlockPoolAllocator::allocmem(size); }
    static void* realloc(void* block, std::size_t size) { return CMemoryBlockPoolAllocator::reallocmem(block, size); }
    static void free(void* block) { CMemoryBlockPoolAllocator::freemem(block); }
};

template <class T, int N, class I = int, class A = CBufferDefaultAllocator>
class CBuffer {
    static_assert(alignof(T) <= CMemoryBlockPool::kAlignment, "pool blocks are 16-byte aligned");

public:
    // Items that fit the inline store: ceil(N / size of T), at least one.
    static constexpr int kInlineCount = std::max<int>(1, static_cast<int>((N + sizeof(T) - 1) / sizeof(T)));

    CBuffer() = default;
    ~CBuffer() {
        if (!isInline())
            A::free(m_data); // null is ignored
    }

    // Copies every slot of the capacity; only for items that are plain bytes.
    CBuffer(const CBuffer& other)
        requires std::is_trivially_copyable_v<T>
    {
        copyFrom(other);
    }
    CBuffer& operator=(const CBuffer& other)
        requires std::is_trivially_copyable_v<T>
    {
        if (this != &other) {
            if (other.m_capacity > m_capacity)
                realloc(other.m_capacity);
            else
                setCapacity(other.m_capacity);
            if (other.m_capacity > 0)
                std::memcpy(static_cast<void*>(m_data), other.m_data, bytes(other.m_capacity));
        }
        return *this;
    }

    T* getData() { return m_data; }
    const T* getData() const { return m_data; }
    I getCapacity() const { return m_capacity; }
    T& operator[](I index) { return m_data[index]; }
    const T& operator[](I index) const { return m_data[index]; }
    // True while the storage is the inline store (or there is none yet).
    bool isInline() const { return m_data == nullptr || m_data == inlineStore(); }

    // Sets the capacity to exactly the value given, growing or shrinking the
    // storage; the first min(old, new) slots are kept.
    void realloc(I capacity) {
        if (capacity == m_capacity)
            return;
        changeStorage(capacity);
    }

    // Grows like realloc. When shrinking it keeps a pool block and only records
    // the smaller capacity, unless the new capacity fits the inline store.
    void setCapacity(I capacity) {
        if (capacity > m_capacity) {
            changeStorage(capacity);
            return;
        }
        if (capacity == m_capacity)
            return;
        if (!isInline() && capacity <= kInlineCount)
            changeStorage(capacity);
        else
            m_capacity = capacity;
    }

    // Moves other's contents here, after releasing this buffer's storage: a pool
    // block changes owner without copying, inline contents are copied. other is
    // left empty (capacity 0).
    void takeOver(CBuffer& other) {
        if (&other == this)
            return;
        realloc(0);
        if (other.isInline()) {
            changeStorage(other.m_capacity);
            if (other.m_capacity > 0)
                std::memcpy(static_cast<void*>(m_data), other.m_data, bytes(other.m_capacity));
        } else {
            if (!isInline())
                A::free(m_data);
            m_data = other.m_data;
            m_capacity = other.m_capacity;
            other.m_data = nullptr;
        }
        other.realloc(0);
        other.m_capacity = 0;
    }

private:
    T* inlineStore() { return reinterpret_cast<T*>(m_store); }
    const T* inlineStore() const { return reinterpret_cast<const T*>(m_store); }

    static std::size_t bytes(I count) {
        if (count < 0 || static_cast<unsigned long long>(count) > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        return static_cast<std::size_t>(count) * sizeof(T);
    }

    void changeStorage(I capacity) {
        const std::size_t size = bytes(capacity);
        if (m_data == nullptr) {
            m_data = capacity <= kInlineCount ? inlineStore() : static_cast<T*>(A::alloc(size));
        } else if (m_data == inlineStore()) {
            if (capacity > kInlineCount) {
                T* block = static_cast<T*>(A::alloc(size));
                std::memcpy(static_cast<void*>(block), m_data, bytes(m_capacity));
                m_data = block;
            }
        } else if (capacity > kInlineCount) {
            m_data = static_cast<T*>(A::realloc(m_data, size));
        } else {
            T* block = m_data;
            std::memcpy(static_cast<void*>(inlineStore()), block, size);
            m_data = inlineStore();
            A::free(block);
        }
        m_capacity = capacity;
    }

    void copyFrom(const CBuffer& other) {
        if (other.m_data == nullptr)
            return;
        changeStorage(other.m_capacity);
        if (other.m_capacity > 0)
            std::memcpy(static_cast<void*>(m_data), other.m_data, bytes(other.m_capacity));
    }

    alignas(T) unsigned char m_store[sizeof(T) * kInlineCount];
    T* m_data = nullptr;
    I m_capacity = 0;
};

} // namespace kor
