/*
 * Runs a thread object on a pthread and uses one multiprocessing event, with a finish bit and an
 * update bit, to wake it. The event is made on the first start and kept for later runs, so one
 * object can be started again after finishThread. finishThread sets the finish bit and then joins,
 * so execute has to wait in waitForUpdate to see it. Thread names go into a map guarded by a
 * critical region, which construct must build before any name can be registered.
 */
#include "Core/System/CThread.h"

#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CThread")

CThread::CThread() = default;

CThread::CThread(const CString& name) : m_name(name) {}

CThread::~CThread() {
    if (m_eventCreated)
        MPDeleteEvent(m_updateEvent);
}

unsigned long CThread::runThread(bool) {
    if (m_running)
        return thisSource.raise("@korstr_CThread_runThread_AlreadyRunning Thread is already running.");
    if (!m_eventCreated) {
        const OSStatus created = MPCreateEvent(&m_updateEvent);
        if (created != noErr)
            return thisSource.raise(
                "@korstr_CThread_runThread_createEventMac Unable to create a thread update event "
                "(error %1)",
                itos(created, 0, 10));
        m_eventCreated = 1;
    } else {
        // A finish request that the last run did not take must not end this one.
        MPEventFlags stale = 0;
        MPWaitForEvent(m_updateEvent, &stale, kDurationImmediate);
    }
    if (pthread_create(&m_thread, nullptr, ThreadFuncStub, this) != 0)
        return thisSource.raise("@korstr_CThread_runThread_createThread Error creating thread.");
    // The pthread handle cast to an integer becomes the id: finishThread uses the same value to
    // remove the name.
    m_threadId = static_cast<unsigned long>(m_thread);
    if (!m_name.empty())
        CThreadList::registerThreadName(m_threadId, m_name);
    // Set only after every step has succeeded, so a failed start leaves the object free for
    // another runThread.
    m_running = 1;
    return 0;
}

void CThread::finishThread() {
    if (!m_running)
        return;
    // The flag comes before the join: a thread blocked in waitForUpdate wakes and gets false. The
    // join waits until execute returns.
    MPSetEvent(m_updateEvent, kFinishFlag);
    pthread_join(m_thread, nullptr);
    if (!m_name.empty())
        CThreadList::unregisterThreadName(m_threadId);
    m_running = 0;
}

bool CThread::waitForUpdate() {
    for (;;) {
        MPEventFlags flags = 0;
        if (MPWaitForEvent(m_updateEvent, &flags, kDurationForever) != noErr)
            return false; // no event to wait on: nothing will ever wake this thread
        // Finish is tested before update: flags 3 (both set before this wait) give false.
        if (flags & kFinishFlag)
            return false;
        if (flags & kUpdateFlag)
            return true;
    }
}

void CThread::signalUpdate() {
    if (m_eventCreated)
        MPSetEvent(m_updateEvent, kUpdateFlag);
}

void* ThreadFuncStub(void* thread) {
    unsigned long error = static_cast<CThread*>(thread)->execute();
    if (error)
        CSystem::echoErrorCodeInfo(error);
    return nullptr;
}

// --- Thread names ---

CMap<unsigned long, CString>* CThreadList::ThreadNames = nullptr;
MPCriticalRegionID CThreadList::ThreadNamesSync = nullptr;

void CThreadList::construct() {
    // The region exists before the map. The other calls test only the region, so they never reach
    // a missing map.
    MPCreateCriticalRegion(&ThreadNamesSync);
    ThreadNames = new CMap<unsigned long, CString>;
}

void CThreadList::destroy() {
    delete ThreadNames;
    ThreadNames = nullptr;
    MPDeleteCriticalRegion(ThreadNamesSync);
    ThreadNamesSync = nullptr;
}

void CThreadList::registerThreadName(unsigned long id, const CString& name) {
    if (!ThreadNamesSync)
        return;
    MPEnterCriticalRegion(ThreadNamesSync, kDurationForever);
    ThreadNames->insertNode(id)->value = name;
    MPExitCriticalRegion(ThreadNamesSync);
}

void CThreadList::unregisterThreadName(unsigned long id) {
    if (!ThreadNamesSync)
        return;
    MPEnterCriticalRegion(ThreadNamesSync, kDurationForever);
    ThreadNames->remove(id);
    MPExitCriticalRegion(ThreadNamesSync);
}

CString CThreadList::getThreadName(unsigned long id) {
    if (!ThreadNamesSync)
        return CString();
    MPEnterCriticalRegion(ThreadNamesSync, kDurationForever);
    // The name is copied while the region is held, so a later unregister cannot remove it from
    // under the caller.
    CString name;
    if (const auto* node = ThreadNames->findNode(id))
        name = node->value;
    MPExitCriticalRegion(ThreadNamesSync);
    return name;
}

} // namespace kor
