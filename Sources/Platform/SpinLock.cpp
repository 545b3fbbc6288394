#include "Platform/SpinLock.h"

#include <atomic>
#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

std::atomic_ref<int32_t> word(volatile OSSpinLock* lock) {
    // The lock word is a plain 32-bit int in the callers' records; atomic_ref gives
    // it acquire/release semantics without changing the record layout.
    return std::atomic_ref<int32_t>(*const_cast<int32_t*>(lock));
}

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

} // namespace

bool OSSpinLockTry(volatile OSSpinLock* lock) {
    int32_t expected = 0;
    return word(lock).compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

void OSSpinLockLock(volatile OSSpinLock* lock) {
    auto w = word(lock);
    for (int spins = 0;; ++spins) {
        int32_t expected = 0;
        if (w.load(std::memory_order_relaxed) == 0 &&
            w.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        if (spins < 64)
            cpuRelax();
        else
            std::this_thread::yield();
    }
}

void OSSpinLockUnlock(volatile OSSpinLock* lock) { word(lock).store(0, std::memory_order_release); }
