/*
 * Holds the slow path of taking a spin lock, which runs only after the inline try has failed.
 */
#include "Platform/SpinLock.h"

#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

} // namespace

void OSSpinLockLockHeld(volatile OSSpinLock* lock) {
    auto w = OSSpinLockWord(lock);
    for (int spins = 0;; ++spins) {
        int32_t expected = 0;
        // Waiters spin on plain loads and try the exchange only when the word reads free. A
        // spurious weak failure just loops.
        if (w.load(std::memory_order_relaxed) == 0 &&
            w.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        // Past 64 spins the thread yields, so a preempted holder can run.
        if (spins < 64)
            cpuRelax();
        else
            std::this_thread::yield();
    }
}
