#pragma once
// A worker of the kernel engine's queued mode on a thread of its own. The
// product attaches none; whoever does starts it, attaches it to one context,
// and detaches it (CNUVAKContext::detachWorkers) before stopping it.
#include "Audio/Engine/CNUVAKContext.h"
#include "Core/System/CThread.h"

class CNUVAKWorkerThread : public CNUVAKWorker {
public:
    CNUVAKWorkerThread();
    // Stops the thread.
    ~CNUVAKWorkerThread() override;

    // Starts the thread, which then waits for its first signal; an error code
    // when it cannot be started.
    unsigned long start();
    // Ends the thread once it is waiting (after the worker has been detached).
    void stop();

    void signal() override;

protected:
    bool waitForSignal() override;

private:
    class CThreadBody : public kor::CThread {
    public:
        explicit CThreadBody(CNUVAKWorkerThread& owner) : m_owner(owner) {}
        unsigned long execute() override;

    private:
        CNUVAKWorkerThread& m_owner;
    };
    CThreadBody m_thread;
};
