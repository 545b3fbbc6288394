#pragma once
// kor::CThread, the base of every object that owns a worker thread, and
// kor::CThreadList, the process-wide list of thread names by thread id.
//
// A thread object starts one platform thread that runs its execute(), wakes it
// through an update event (flag 1: update, flag 2: finish) and, when asked to
// finish, sets the finish flag and joins it. execute() loops on waitForUpdate():
// it works after each true and returns at the first false. Nothing in the
// product starts a thread; the mechanism is complete all the same.
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"
#include "Platform/Multiprocessing.h"

#include <pthread.h>

namespace kor {

class CThread : public CCheckedObject {
public:
    // The flags of the update event.
    static constexpr MPEventFlags kUpdateFlag = 1;
    static constexpr MPEventFlags kFinishFlag = 2;

    CThread();
    explicit CThread(const CString& name);
    // Deletes the update event. It does not stop a running thread: owners call
    // finishThread first.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Runs on the new thread; a non-zero error code is logged when it returns.
    virtual unsigned long execute() = 0;

    // Starts the thread (the flag has no effect on this platform). Errors: already
    // running, the update event not made, the thread not started.
    unsigned long runThread(bool flag = false);
    // Sets the finish flag, waits for the thread to end and unregisters its name;
    // nothing when the thread is not running.
    void finishThread();
    // Waits for the update or the finish flag: false when finishing was requested,
    // true otherwise. Flags set before one wait count once.
    bool waitForUpdate();
    bool waitForUpdateSignal() { return waitForUpdate(); }
    // Whether the thread is not running (nothing in the system asks).
    bool isFinished() const { return !m_running; }
    // Wakes the thread: sets the update flag (when the event exists).
    void signalUpdate();

    unsigned long getThreadId() const { return m_threadId; }
    const CString& getName() const { return m_name; }

protected:
    unsigned long m_threadId = 0;
    int32_t m_eventCreated = 0;
    pthread_t m_thread{};
    MPEventID m_updateEvent = nullptr;
    int32_t m_running = 0;
    CString m_name;
};

// The entry function of the platform thread; its argument is the CThread.
void* ThreadFuncStub(void* thread);

class CThreadList {
public:
    CThreadList() = delete;

    // Built by the start-up (construct) and destroyed at unload (destroy). While
    // they do not exist the operations below do nothing.
    static CMap<unsigned long, CString>* ThreadNames;
    static MPCriticalRegionID ThreadNamesSync;
    static void construct();
    static void destroy();

    // A second registration of an id replaces its name.
    static void registerThreadName(unsigned long id, const CString& name);
    // An absent id changes nothing.
    static void unregisterThreadName(unsigned long id);
    // The id's name, or the empty string.
    static CString getThreadName(unsigned long id);
};

} // namespace kor
