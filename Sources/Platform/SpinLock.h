#pragma once
// Spin locks on a 32-bit lock word (0 = free). Holders keep them for a few
// instructions only: a push or pop of a free list, a counter update, a flag swap.
// A take that finds the lock free and the release are inline: the allocator's
// free lists take one per block, so a call into the library for each was a
// large part of their cost. A take that finds it held spins in the library.
#include <atomic>
#include <cstdint>

typedef int32_t OSSpinLock;
constexpr OSSpinLock OS_SPINLOCK_INIT = 0;

// Spins (pause, then yield) until the lock is taken.
void OSSpinLockLockHeld(volatile OSSpinLock* lock);

// The lock word is a plain 32-bit int in the callers' records; atomic_ref gives
// it acquire/release semantics without changing the record layout.
inline std::atomic_ref<int32_t> OSSpinLockWord(volatile OSSpinLock* lock) {
    return std::atomic_ref<int32_t>(*const_cast<int32_t*>(lock));
}

// Takes the lock if it is free; true when taken.
inline bool OSSpinLockTry(volatile OSSpinLock* lock) {
    int32_t expected = 0;
    return OSSpinLockWord(lock).compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                                        std::memory_order_relaxed);
}

// Takes the lock, spinning until it is free.
inline void OSSpinLockLock(volatile OSSpinLock* lock) {
    if (!OSSpinLockTry(lock))
        OSSpinLockLockHeld(lock);
}

inline void OSSpinLockUnlock(volatile OSSpinLock* lock) {
    OSSpinLockWord(lock).store(0, std::memory_order_release);
}
