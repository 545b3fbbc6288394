/*
 * Exercises the spin lock and the MP critical region, event and task-id calls, using short-lived
 * std::thread workers to play the second party. Each test creates its own primitive, checks the
 * holder and the waiter from separate threads, and deletes it at the end.
 */
#include "Platform/Multiprocessing.h"
#include "Platform/SpinLock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(SpinLock, TryFailsWhileHeldAndSucceedsAfterUnlock) {
    OSSpinLock lock = OS_SPINLOCK_INIT;
    EXPECT_TRUE(OSSpinLockTry(&lock));
    EXPECT_FALSE(OSSpinLockTry(&lock));
    OSSpinLockUnlock(&lock);
    EXPECT_EQ(lock, 0);
    EXPECT_TRUE(OSSpinLockTry(&lock));
    OSSpinLockUnlock(&lock);
}

// Four threads of 20000 locked increments must add up to exactly 80000; any update lost to a race
// would leave the count lower.
TEST(SpinLock, SerialisesIncrementsFromFourThreads) {
    OSSpinLock lock = OS_SPINLOCK_INIT;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                OSSpinLockLock(&lock);
                ++counter;
                OSSpinLockUnlock(&lock);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

TEST(CriticalRegion, HolderMayEnterAgainOthersWait) {
    MPCriticalRegionID region = nullptr;
    ASSERT_EQ(MPCreateCriticalRegion(&region), noErr);
    ASSERT_EQ(MPEnterCriticalRegion(region, kDurationForever), noErr);
    // The region is recursive: the same thread enters twice and must also exit twice before anyone
    // else can enter.
    ASSERT_EQ(MPEnterCriticalRegion(region, kDurationForever), noErr);
    OSStatus other = noErr;
    // The attempt runs on another thread, because the holder itself would simply be let in;
    // kDurationImmediate makes it time out at once instead of waiting.
    std::thread([&] { other = MPEnterCriticalRegion(region, kDurationImmediate); }).join();
    EXPECT_EQ(other, kMPTimeoutErr);
    MPExitCriticalRegion(region);
    std::thread([&] { other = MPEnterCriticalRegion(region, kDurationImmediate); }).join();
    EXPECT_EQ(other, kMPTimeoutErr); // still held once
    MPExitCriticalRegion(region);
    // The thread exits again if it got in, so the region is no longer held when it is deleted.
    std::thread([&] {
        other = MPEnterCriticalRegion(region, kDurationImmediate);
        if (other == noErr)
            MPExitCriticalRegion(region);
    }).join();
    EXPECT_EQ(other, noErr);
    MPDeleteCriticalRegion(region);
}

TEST(MPEvent, WaitTakesAllFlagsAndTimesOut) {
    MPEventID event = nullptr;
    ASSERT_EQ(MPCreateEvent(&event), noErr);
    MPEventFlags flags = 0;
    // With no flags set, a wait of 1 times out.
    EXPECT_EQ(MPWaitForEvent(event, &flags, 1), kMPTimeoutErr);
    std::thread setter([&] { MPSetEvent(event, 0x5); });
    EXPECT_EQ(MPWaitForEvent(event, &flags, kDurationForever), noErr);
    setter.join();
    EXPECT_EQ(flags & 0x5u, 0x5u);
    // The successful wait consumed the flags, so an immediate wait right after it finds none.
    EXPECT_EQ(MPWaitForEvent(event, &flags, 0), kMPTimeoutErr);
    MPDeleteEvent(event);
}

TEST(MPTask, ThreadsHaveDistinctIds) {
    MPTaskID mine = MPCurrentTaskID();
    MPTaskID theirs = 0;
    std::thread([&] { theirs = MPCurrentTaskID(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(mine, theirs);
    // The id stays the same across calls on one thread and differs from the id on another thread.
    EXPECT_EQ(mine, MPCurrentTaskID());
}
