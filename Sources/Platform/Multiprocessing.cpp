/*
 * Critical regions are recursive timed mutexes, so the holding thread may enter again. Events are
 * a flag word under a mutex with a condition variable: MPSetEvent ORs flags in under the lock and
 * notifies after releasing it, and MPWaitForEvent blocks until the word is nonzero, then takes and
 * clears it. Thread ids are addresses of a per-thread byte.
 */
#include "Platform/Multiprocessing.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

struct OpaqueMPCriticalRegionID {
    std::recursive_timed_mutex mutex;
};

struct OpaqueMPEventID {
    std::mutex mutex;
    std::condition_variable changed;
    MPEventFlags flags = 0;
};

OSStatus MPCreateCriticalRegion(MPCriticalRegionID* region) {
    if (!region)
        return paramErr;
    *region = new (std::nothrow) OpaqueMPCriticalRegionID;
    return *region ? noErr : memFullErr;
}

OSStatus MPDeleteCriticalRegion(MPCriticalRegionID region) {
    delete region;
    return noErr;
}

OSStatus MPEnterCriticalRegion(MPCriticalRegionID region, Duration timeout) {
    if (!region)
        return paramErr;
    if (timeout == kDurationForever) {
        region->mutex.lock();
        return noErr;
    }
    // Durations at or below kDurationImmediate try once without blocking; any other value goes to
    // try_lock_for as milliseconds.
    if (timeout <= kDurationImmediate)
        return region->mutex.try_lock() ? noErr : kMPTimeoutErr;
    return region->mutex.try_lock_for(std::chrono::milliseconds(timeout)) ? noErr : kMPTimeoutErr;
}

OSStatus MPExitCriticalRegion(MPCriticalRegionID region) {
    if (!region)
        return paramErr;
    region->mutex.unlock();
    return noErr;
}

OSStatus MPCreateEvent(MPEventID* event) {
    if (!event)
        return paramErr;
    *event = new (std::nothrow) OpaqueMPEventID;
    return *event ? noErr : memFullErr;
}

OSStatus MPDeleteEvent(MPEventID event) {
    delete event;
    return noErr;
}

OSStatus MPSetEvent(MPEventID event, MPEventFlags flags) {
    if (!event)
        return paramErr;
    {
        std::lock_guard<std::mutex> hold(event->mutex);
        event->flags |= flags;
    }
    event->changed.notify_all();
    return noErr;
}

OSStatus MPWaitForEvent(MPEventID event, MPEventFlags* flags, Duration timeout) {
    if (!event)
        return paramErr;
    std::unique_lock<std::mutex> hold(event->mutex);
    auto ready = [event] { return event->flags != 0; };
    if (timeout == kDurationForever)
        event->changed.wait(hold, ready);
    else if (!event->changed.wait_for(hold, std::chrono::milliseconds(timeout > 0 ? timeout : 0), ready))
        return kMPTimeoutErr;
    if (flags)
        *flags = event->flags;
    // Clearing the whole word means a second waiter woken by the same notify_all finds no flags
    // and keeps waiting.
    event->flags = 0;
    return noErr;
}

MPTaskID MPCurrentTaskID() {
    // Each live thread has its own thread_local object, so its address is distinct per thread and
    // never null.
    static thread_local char marker;
    return reinterpret_cast<MPTaskID>(&marker);
}

void MPYield() { std::this_thread::yield(); }
