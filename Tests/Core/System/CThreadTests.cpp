/*
 * Tests the worker thread base class through a subclass that counts the update signals it wakes
 * for and the times its body finishes. The fixture builds the thread-name list before each test
 * and destroys it after, so every test starts with an empty registry. Each test follows the cycle
 * runThread, then signalUpdate, then finishThread, and checks the counters, the reuse of the
 * update event, the name listing, the logging of an error from execute and the error chain
 * returned by a second start.
 */
#include "Core/System/CThread.h"

#include "Core/System/CErrorCodeInfo.h"
#include "Support/RecordingConsole.h"
#include "Support/ErrorChain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

namespace {

using kor::CString;
using kor::CThread;
using kor::CThreadList;

// Counts the updates it is woken for; waits for `go` before its first wait when
// one is given. Fails with an error after finishing when asked.
class CountingThread : public CThread {
public:
    using CThread::CThread;

    // The optional gate holds the worker before its first waitForUpdate, so the test can queue
    // signals that must already be pending. Each return of true from waitForUpdate counts one
    // update, and the loop ends when it returns false. The error code returned on failure is what
    // the logging test expects to see on the console.
    unsigned long execute() override {
        if (gate)
            gate->wait();
        while (waitForUpdate())
            updates.fetch_add(1);
        finishedRuns.fetch_add(1);
        if (failOnFinish)
            return kor::createErrorCode(0, "worker.cpp", 9, CString::EmptyString, "@korstr_Worker_fail Worker failed.");
        return 0;
    }

    // Exposes the protected update event so tests can check that it is null before the first run
    // and the same after a restart.
    MPEventID event() const { return m_updateEvent; }

    // Null means the worker starts waiting at once; otherwise it blocks until the promise behind
    // the future is fulfilled.
    std::shared_future<void>* gate = nullptr;
    bool failOnFinish = false;
    // Atomic because the worker thread writes these counters while the test thread polls them.
    std::atomic<int> updates{0};
    std::atomic<int> finishedRuns{0};
};

class ThreadTest : public ::testing::Test {
protected:
    // A fresh name list for every test keeps counts from one test from leaking into the next.
    void SetUp() override { CThreadList::construct(); }
    void TearDown() override { CThreadList::destroy(); }
};

TEST_F(ThreadTest, UpdatesSetBeforeAWaitCountOnceAndFinishEndsTheThread) {
    std::promise<void> open;
    std::shared_future<void> go = open.get_future().share();
    CountingThread thread("worker");
    thread.gate = &go;
    ASSERT_EQ(thread.runThread(), 0u);
    EXPECT_FALSE(thread.isFinished());
    // Both signals arrive while the worker is still held at the gate; the expected count of 1
    // shows that pending signals merge into a single wake.
    thread.signalUpdate();
    thread.signalUpdate();
    open.set_value();
    // Wait until the coalesced update has been taken before asking to finish.
    while (thread.updates.load() == 0)
        MPYield();
    // The checks that follow read the counters at once, so they rely on finishThread returning
    // only after execute has returned.
    thread.finishThread();
    EXPECT_EQ(thread.updates.load(), 1);
    EXPECT_EQ(thread.finishedRuns.load(), 1);
    EXPECT_TRUE(thread.isFinished());
}

TEST_F(ThreadTest, ASecondRunOfARunningThreadFailsAndStartsNothing) {
    CountingThread thread;
    ASSERT_EQ(thread.runThread(), 0u);
    // Starting a thread that is already running returns a nonzero error code instead of starting a
    // second body, which the finishedRuns count of 1 confirms.
    const unsigned long code = thread.runThread();
    ASSERT_NE(code, 0u);
    const std::vector<std::string> lines = kortest::takeChain(code);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Thread is already running.");
    // rfind with position 0 is a prefix test: the second chain line must begin with the source
    // location.
    EXPECT_EQ(lines[1].rfind("Sources/Core/CThread( ", 0), 0u);
    thread.finishThread();
    EXPECT_EQ(thread.finishedRuns.load(), 1);
}

TEST_F(ThreadTest, AFinishedThreadRunsAgainWithTheSameEvent) {
    CountingThread thread;
    thread.finishThread(); // never ran: nothing happens
    EXPECT_EQ(thread.event(), nullptr);
    ASSERT_EQ(thread.runThread(), 0u);
    const MPEventID first = thread.event();
    thread.finishThread();
    ASSERT_EQ(thread.runThread(), 0u);
    // A restart reuses the event created by the first run rather than creating a new one.
    EXPECT_EQ(thread.event(), first);
    thread.signalUpdate();
    while (thread.updates.load() == 0)
        MPYield();
    thread.finishThread();
    EXPECT_EQ(thread.finishedRuns.load(), 2);
}

TEST_F(ThreadTest, ANamedThreadIsListedWhileItRuns) {
    CountingThread named("meter worker");
    CountingThread unnamed;
    ASSERT_EQ(named.runThread(), 0u);
    ASSERT_EQ(unnamed.runThread(), 0u);
    EXPECT_STREQ(CThreadList::getThreadName(named.getThreadId()).c_str(), "meter worker");
    EXPECT_EQ(CThreadList::ThreadNames->getCount(), 1); // the unnamed one is not listed
    named.finishThread();
    unnamed.finishThread();
    // Finishing the named thread removes its entry, so the list is empty again.
    EXPECT_EQ(CThreadList::ThreadNames->getCount(), 0);
}

TEST_F(ThreadTest, AnErrorOfExecuteIsLogged) {
    kortest::RecordingConsole console;
    CountingThread thread;
    thread.failOnFinish = true;
    ASSERT_EQ(thread.runThread(), 0u);
    thread.finishThread();
    // The console gets the message text without its leading key, followed by the file and line
    // passed to createErrorCode.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"Worker failed.", "worker.cpp( 9 )"}));
}

TEST_F(ThreadTest, ThreadNamesAreKeptById) {
    CThreadList::registerThreadName(7, "first");
    // Registering an id that is already listed replaces its name instead of adding a second entry.
    CThreadList::registerThreadName(7, "second");
    CThreadList::registerThreadName(3, "other");
    EXPECT_STREQ(CThreadList::getThreadName(7).c_str(), "second");
    // Removing an id that was never registered does nothing, so the two entries stay.
    CThreadList::unregisterThreadName(99);
    EXPECT_EQ(CThreadList::ThreadNames->getCount(), 2);
    CThreadList::unregisterThreadName(7);
    EXPECT_TRUE(CThreadList::getThreadName(7).empty());
    EXPECT_STREQ(CThreadList::getThreadName(3).c_str(), "other");
}

} // namespace
