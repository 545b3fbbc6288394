/*
 * Forwards the worker's start, stop, signal and wait to an owned thread whose body runs the
 * worker's execute; destroying the worker stops that thread first.
 */
#include "Audio/Engine/CNUVAKWorkerThread.h"

CNUVAKWorkerThread::CNUVAKWorkerThread() : m_thread(*this) {}

CNUVAKWorkerThread::~CNUVAKWorkerThread() { stop(); }

unsigned long CNUVAKWorkerThread::start() { return m_thread.runThread(); }

void CNUVAKWorkerThread::stop() { m_thread.finishThread(); }

void CNUVAKWorkerThread::signal() { m_thread.signalUpdate(); }

bool CNUVAKWorkerThread::waitForSignal() { return m_thread.waitForUpdate(); }

unsigned long CNUVAKWorkerThread::CThreadBody::execute() {
    m_owner.execute();
    // The worker's execute returns nothing, so the thread always reports 0.
    return 0;
}
