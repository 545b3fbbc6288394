#pragma once
// An object that owns one critical region: re-entrant for the thread that holds
// it, entered with an infinite wait, or only when free (tryEnter, for a render
// thread that leaves its work for a later call instead of waiting). A parameter
// holds one as its lock; a lock scope (CAudioParamSync) enters it.
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Platform/Multiprocessing.h"

namespace kor {

class CSyncObject : public CCheckedObject {
public:
    CSyncObject() { MPCreateCriticalRegion(&m_region); }
    ~CSyncObject() { MPDeleteCriticalRegion(m_region); }
    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;

    void enter() { MPEnterCriticalRegion(m_region, kDurationForever); }
    // Enters the region if no other thread holds it; true when entered.
    bool tryEnter() { return MPEnterCriticalRegion(m_region, kDurationImmediate) == noErr; }
    void leave() { MPExitCriticalRegion(m_region); }
    MPCriticalRegionID getRegion() const { return m_region; }

private:
    MPCriticalRegionID m_region = nullptr;
};

// Holds a sync object's region for the life of a block.
class CSyncObjectLock {
public:
    explicit CSyncObjectLock(CSyncObject& object) : m_object(object) { m_object.enter(); }
    ~CSyncObjectLock() { m_object.leave(); }
    CSyncObjectLock(const CSyncObjectLock&) = delete;
    CSyncObjectLock& operator=(const CSyncObjectLock&) = delete;

private:
    CSyncObject& m_object;
};

} // namespace kor
