#include "Audio/Engine/CNUVAKBlockCache.h"

#include <cstdlib>
#include <mutex>

namespace {

// A buffer's size class: the position of its highest set bit (buffers of
// kMinBytes and more only, so class 12 and up).
constexpr int kClassCount = 32;

int sizeClass(uint32_t bytes) { return 31 - __builtin_clz(bytes); }

struct CKeptBuffer {
    void* data;
    int32_t capacity;
    int32_t next; // the next entry of its class's stack, or of the unused entries
};

// Constant-initialised and holding nothing of its own on the heap: the kept
// buffers stay reachable from it until the product's close frees them.
struct CKeptBuffers {
    std::mutex lock;
    CKeptBuffer entries[CNUVAKBlockCache::kMaxBuffers] = {};
    // Per size class, the most recently kept buffer; -1 for none.
    int32_t head[kClassCount] = {};
    // The first unused entry; -1 for none (entries link on through `next`).
    int32_t unused = -1;
    bool linked = false;
    int count = 0;
    std::size_t bytes = 0;

    // The unused entries and empty stacks, linked on first use.
    void link() {
        if (linked)
            return;
        for (int32_t& h : head)
            h = -1;
        for (int i = 0; i < CNUVAKBlockCache::kMaxBuffers; ++i)
            entries[i].next = i + 1 < CNUVAKBlockCache::kMaxBuffers ? i + 1 : -1;
        unused = 0;
        linked = true;
    }
};

constinit CKeptBuffers Kept;

} // namespace

void* CNUVAKBlockCache::take(int32_t bytes, int32_t& capacity) {
    capacity = 0;
    if (bytes <= 0)
        return nullptr;
    std::unique_lock<std::mutex> hold(Kept.lock, std::try_to_lock);
    if (!hold.owns_lock() || Kept.count == 0)
        return nullptr;
    // A buffer with room for `bytes` and less than twice that lies in the size
    // class of `bytes` or the one above.
    const int first = sizeClass(static_cast<uint32_t>(bytes));
    for (int c = first; c <= first + 1 && c < kClassCount; ++c) {
        int32_t previous = -1;
        for (int32_t i = Kept.head[c]; i >= 0; previous = i, i = Kept.entries[i].next) {
            CKeptBuffer& entry = Kept.entries[i];
            if (entry.capacity < bytes || entry.capacity / 2 >= bytes)
                continue;
            if (previous < 0)
                Kept.head[c] = entry.next;
            else
                Kept.entries[previous].next = entry.next;
            void* data = entry.data;
            capacity = entry.capacity;
            entry.data = nullptr;
            entry.next = Kept.unused;
            Kept.unused = i;
            --Kept.count;
            Kept.bytes -= static_cast<std::size_t>(capacity);
            return data;
        }
    }
    return nullptr;
}

void CNUVAKBlockCache::give(void* data, int32_t capacity) {
    if (data == nullptr)
        return;
    if (capacity >= kMinBytes) {
        std::lock_guard<std::mutex> hold(Kept.lock);
        Kept.link();
        if (Kept.unused >= 0 && Kept.bytes + static_cast<std::size_t>(capacity) <= kMaxBytes) {
            const int32_t i = Kept.unused;
            CKeptBuffer& entry = Kept.entries[i];
            const int c = sizeClass(static_cast<uint32_t>(capacity));
            Kept.unused = entry.next;
            entry.data = data;
            entry.capacity = capacity;
            entry.next = Kept.head[c];
            Kept.head[c] = i;
            ++Kept.count;
            Kept.bytes += static_cast<std::size_t>(capacity);
            return;
        }
    }
    std::free(data);
}

void CNUVAKBlockCache::clear() {
    std::lock_guard<std::mutex> hold(Kept.lock);
    if (!Kept.linked)
        return;
    for (int32_t& h : Kept.head) {
        while (h >= 0) {
            CKeptBuffer& entry = Kept.entries[h];
            std::free(entry.data);
            entry.data = nullptr;
            const int32_t next = entry.next;
            entry.next = Kept.unused;
            Kept.unused = h;
            h = next;
        }
    }
    Kept.count = 0;
    Kept.bytes = 0;
}

int CNUVAKBlockCache::getCount() {
    std::lock_guard<std::mutex> hold(Kept.lock);
    return Kept.count;
}

std::size_t CNUVAKBlockCache::getBytes() {
    std::lock_guard<std::mutex> hold(Kept.lock);
    return Kept.bytes;
}
