#pragma once
// Spin locks on a 32-bit lock word (0 = free). Holders keep them for a few
// instructions only: a push or pop of a free list, a counter update, a flag swap.
#include <cstdint>

typedef int32_t OSSpinLock;
constexpr OSSpinLock OS_SPINLOCK_INIT = 0;

// Takes the lock if it is free; true when taken.
bool OSSpinLockTry(volatile OSSpinLock* lock);
// Spins (pause, then yield) until the lock is taken.
void OSSpinLockLock(volatile OSSpinLock* lock);
void OSSpinLockUnlock(volatile OSSpinLock* lock);
