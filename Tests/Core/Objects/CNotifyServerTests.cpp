// Named events between the objects of one tree: registration, sending, the
// argument maps, and the hand-over to the event-bridge owner's thread.
#include "Support/ObjectEvents.h"

#include <algorithm>
#include <thread>

#include "Core/Objects/CStdEventBridge.h"
#include "Core/Objects/CUIEventBridge.h"

namespace kortest {
namespace {

// Fixture tree: root, an event-bridge owner named "ui" under it, and an object "source" under the
// owner, so the source's full name is "ui.source".
class NotifyServerTest : public ObjectTreeTest {
protected:
    void SetUp() override {
        ObjectTreeTest::SetUp();
        // Created in this order, the three objects take ids 0, 1 and 2 from the root's notify
        // server.
        root = makeRoot();
        owner = make<CStdEventBridge>(root, "ui:ui-event-bridge", "ui");
        source = make(owner, "core:object", "source");
    }

    // Defaults the parent to the owner so the listener has an event-bridge owner above it; passing
    // root instead places it outside any owner, where it is never called.
    CTestListener* listener(const char* name, CObject* parent = nullptr) {
        return make<CTestListener>(parent ? parent : owner, "test:listener", name);
    }

    // Sends from another thread and waits for it to finish.
    unsigned long sendFromOtherThread(CObject* from, const char* event) {
        // Written by the sender thread and read only after join, which orders the write before the
        // read.
        unsigned long error = 0;
        std::thread sender([&] { error = from->sendEvent(event, false); });
        sender.join();
        return error;
    }

    CObject* root = nullptr;
    CStdEventBridge* owner = nullptr;
    CObject* source = nullptr;
};

// Ids are handed out per server: a second root gets its own server with a larger id and starts
// again at 0.
TEST_F(NotifyServerTest, ObjectsTakeConsecutiveIdsFromTheirTreesServer) {
    EXPECT_EQ(root->getObjectId(), 0);
    EXPECT_EQ(owner->getObjectId(), 1);
    EXPECT_EQ(source->getObjectId(), 2);
    EXPECT_EQ(source->getNotifyServer(), root->getNotifyServer());
    EXPECT_EQ(source->getNotifyServerId(), root->getNotifyServer()->getId());

    CObject* other = makeRoot();
    EXPECT_EQ(other->getObjectId(), 0);
    EXPECT_GT(other->getNotifyServerId(), root->getNotifyServerId());
}

// A send on the listener's own thread calls the handler before sendEvent returns, and the caller's
// map is the one the handler sees, with sender and event-name added.
TEST_F(NotifyServerTest, ListenerOnTheSendingThreadIsCalledAtOnceWithTheArgumentMap) {
    CTestListener* a = listener("a");
    a->listenObject(source->getFullName(), "changed", "on-ping");

    CMap<CString, CAttribute> args;
    args.insertNode("value")->value.setInt(42);
    EXPECT_EQ(source->sendEvent("changed", args, false), 0u);

    ASSERT_EQ(a->calls.size(), 1u);
    EXPECT_EQ(a->calls[0].thread, MPCurrentTaskID());
    EXPECT_EQ(argInt(a->calls[0].args, "value"), 42);
    EXPECT_EQ(argText(a->calls[0].args, "sender"), "ui.source");
    EXPECT_EQ(argText(a->calls[0].args, "event-name"), "changed");
    // The sender's map carries what the server wrote.
    EXPECT_EQ(argText(args, "sender"), "ui.source");
    // The direct path writes no listener entry into the map, so it reads as <missing>.
    EXPECT_EQ(argText(args, "listener"), "<missing>");
}

// The on-plain handler takes no map, so the recorded arguments are empty.
TEST_F(NotifyServerTest, PlainHandlerIsCalledWithoutTheMap) {
    CTestListener* a = listener("a");
    a->listenObject(source->getFullName(), "changed", "on-plain");
    EXPECT_EQ(source->sendEvent("changed", false), 0u);
    ASSERT_EQ(a->calls.size(), 1u);
    EXPECT_EQ(a->calls[0].handler, "on-plain");
    EXPECT_EQ(a->calls[0].args.getCount(), 0);
}

// Delivery matches both the source's full name and the event name: b listens to another object and
// c to another event.
TEST_F(NotifyServerTest, OnlyListenersOfThatSourceAndEventAreCalled) {
    CObject* other = make(owner, "core:object", "other");
    CTestListener* a = listener("a");
    CTestListener* b = listener("b");
    CTestListener* c = listener("c");
    a->listenObject(source->getFullName(), "changed", "on-ping");
    b->listenObject(other->getFullName(), "changed", "on-ping");
    c->listenObject(source->getFullName(), "closed", "on-ping");

    EXPECT_EQ(source->sendEvent("changed", false), 0u);
    EXPECT_EQ(a->calls.size(), 1u);
    EXPECT_EQ(b->calls.size(), 0u);
    EXPECT_EQ(c->calls.size(), 0u);
}

// The send returns 0 even though the listener is never called, either directly or after the loop
// runs.
TEST_F(NotifyServerTest, ListenerWithoutEventBridgeOwnerIsNeverCalled) {
    // A listener in a part of the tree with no owner above it, as in a plug-in tree.
    CTestListener* outside = listener("outside", root);
    outside->listenObject(source->getFullName(), "changed", "on-ping");
    CMap<CString, CAttribute> args;
    EXPECT_EQ(source->sendEvent("changed", args, false), 0u);
    EXPECT_EQ(outside->calls.size(), 0u);
    runLoop();
    EXPECT_EQ(outside->calls.size(), 0u);
    // The event exists, so the map was written all the same.
    EXPECT_EQ(argText(args, "sender"), "ui.source");
}

// With no record for the event the server writes nothing, so the map stays empty.
TEST_F(NotifyServerTest, SendToAnEventNobodyRegisteredLeavesTheMapUntouched) {
    CMap<CString, CAttribute> args;
    EXPECT_EQ(source->sendEvent("nobody", args, false), 0u);
    EXPECT_EQ(args.getCount(), 0);
}

// The record for "changed" exists because a listens to another object; that is enough for sender
// and event-name to be written, though nobody is called.
TEST_F(NotifyServerTest, SourceWithoutListenersGetsSenderAndEventNameAndCallsNobody) {
    CTestListener* a = listener("a");
    a->listenObject("ui.elsewhere", "changed", "on-ping");
    CMap<CString, CAttribute> args;
    EXPECT_EQ(source->sendEvent("changed", args, false), 0u);
    EXPECT_EQ(argText(args, "sender"), "ui.source");
    EXPECT_EQ(argText(args, "event-name"), "changed");
    EXPECT_TRUE(a->calls.empty());
}

// A second listenObject for the same source and event is ignored, so only on-ping runs.
TEST_F(NotifyServerTest, ListeningTwiceKeepsTheFirstHandler) {
    CTestListener* a = listener("a");
    a->listenObject(source->getFullName(), "changed", "on-ping");
    a->listenObject(source->getFullName(), "changed", "on-plain");
    EXPECT_EQ(source->sendEvent("changed", false), 0u);
    ASSERT_EQ(a->calls.size(), 1u);
    EXPECT_EQ(a->calls[0].handler, "on-ping");
}

// An unknown handler name is logged once with the listener's full name and registers nothing, so
// no record for the event is created.
TEST_F(NotifyServerTest, UnknownHandlerNameIsLoggedAndNothingIsRecorded) {
    RecordingConsole console;
    CTestListener* a = listener("a");
    a->listenObject(source->getFullName(), "changed", "on-nothing");
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0], "Event handler 'on-nothing' not found in listenObject(). // ui.a");
    EXPECT_EQ(source->sendEvent("changed", false), 0u);
    EXPECT_TRUE(a->calls.empty());
    EXPECT_FALSE(root->getNotifyServer()->hasEventRecord("changed"));
}

// Unlisten removes the listener but keeps the event record, so the map is still written.
TEST_F(NotifyServerTest, UnlistenStopsDeliveryAndTheEventRecordStays) {
    CTestListener* a = listener("a");
    a->listenObject(source->getFullName(), "changed", "on-ping");
    a->unlistenObject(source->getFullName(), "changed");
    CMap<CString, CAttribute> args;
    EXPECT_EQ(source->sendEvent("changed", args, false), 0u);
    EXPECT_TRUE(a->calls.empty());
    EXPECT_TRUE(root->getNotifyServer()->hasEventRecord("changed"));
    // The record exists but the source has no listener: sender is written, nobody called.
    EXPECT_EQ(argText(args, "sender"), "ui.source");
}

// unlistenAll drops both registrations; listening again afterwards works as if for the first time.
TEST_F(NotifyServerTest, UnlistenAllThenListenAgainRegistersAgain) {
    CTestListener* a = listener("a");
    a->listenObject(source->getFullName(), "changed", "on-ping");
    a->listenObject(source->getFullName(), "closed", "on-plain");
    a->unlistenAll();
    EXPECT_EQ(source->sendEvent("changed", false), 0u);
    EXPECT_EQ(source->sendEvent("closed", false), 0u);
    EXPECT_TRUE(a->calls.empty());

    a->listenObject(source->getFullName(), "changed", "on-ping");
    EXPECT_EQ(source->sendEvent("changed", false), 0u);
    EXPECT_EQ(a->calls.size(), 1u);
}

// A root made without a notify server gives its objects id -1; listen, send and unlisten then do
// nothing and the map stays empty.
TEST_F(NotifyServerTest, ObjectWithoutServerRecordsButRegistersAndSendsNothing) {
    CObject* bare = makeRoot(false);
    CStdEventBridge* bareOwner = make<CStdEventBridge>(bare, "ui:ui-event-bridge", "ui");
    CTestListener* a = make<CTestListener>(bareOwner, "test:listener", "a");
    EXPECT_EQ(a->getObjectId(), -1);
    a->listenObject("ui.x", "changed", "on-ping");
    CMap<CString, CAttribute> args;
    EXPECT_EQ(bareOwner->sendEvent("changed", args, false), 0u);
    EXPECT_EQ(args.getCount(), 0);
    a->unlistenObject("ui.x", "changed");
    EXPECT_TRUE(a->calls.empty());
}

// Direct listeners are called in ascending address order, as in the CBridge group test;
// registering in reverse rules out registration order.
TEST_F(NotifyServerTest, DirectListenersAreCalledInAscendingAddressOrder) {
    std::vector<std::string> log;
    std::vector<CTestListener*> listeners;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        CTestListener* l = listener(name);
        l->log = &log;
        listeners.push_back(l);
    }
    // Register in reverse order: the order of registration plays no part.
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        (*it)->listenObject(source->getFullName(), "changed", "on-ping");
    EXPECT_EQ(source->sendEvent("changed", false), 0u);

    // Builds the expected log by sorting the listeners by address, each entry being "<full
    // name>:on-ping".
    std::vector<CTestListener*> byAddress = listeners;
    std::sort(byAddress.begin(), byAddress.end(), [](CTestListener* x, CTestListener* y) {
        return reinterpret_cast<uintptr_t>(x) < reinterpret_cast<uintptr_t>(y);
    });
    std::vector<std::string> expected;
    for (CTestListener* l : byAddress)
        expected.push_back(str(l->getFullName()) + ":on-ping");
    EXPECT_EQ(log, expected);
}

// The lower-addressed listener runs first and fails, so the other is never called and sendEvent
// returns an error chain: first the handler's line, then a line naming CNotifyServer, last the
// sending object's line with its full name.
TEST_F(NotifyServerTest, FailingHandlerStopsTheLaterDirectCallsAndChainsLines) {
    CTestListener* a = listener("a");
    CTestListener* b = listener("b");
    // Picks the lower address, since that one is called first.
    CTestListener* first = reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b) ? a : b;
    CTestListener* second = first == a ? b : a;
    first->listenObject(source->getFullName(), "changed", "on-fail");
    second->listenObject(source->getFullName(), "changed", "on-ping");

    const std::vector<std::string> lines = takeChain(source->sendEvent("changed", false));
    EXPECT_EQ(first->calls.size(), 1u);
    EXPECT_TRUE(second->calls.empty());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "listener failed");
    EXPECT_TRUE(anyLineContains(lines, "CNotifyServer"));
    // The last line is the sending object's.
    EXPECT_NE(lines.back().find("CObject"), std::string::npos);
    EXPECT_NE(lines.back().find("// ui.source"), std::string::npos);
}

// The first handler releases the second listener in the middle of the send; the second must then
// be skipped rather than called.
TEST_F(NotifyServerTest, ListenerReleasedByAnEarlierHandlerOfTheSameSendIsNotCalled) {
    CTestListener* a = listener("a");
    CTestListener* b = listener("b");
    CTestListener* first = reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b) ? a : b;
    CTestListener* second = first == a ? b : a;
    first->listenObject(source->getFullName(), "changed", "on-ping");
    second->listenObject(source->getFullName(), "changed", "on-ping");
    std::vector<std::string> log;
    // The log lives on the test's stack, so it can still be checked after the second listener is
    // freed, unlike its calls vector.
    second->log = &log;
    first->onCall = [second](CTestListener*) { second->release(); };

    EXPECT_EQ(source->sendEvent("changed", false), 0u);
    EXPECT_EQ(first->calls.size(), 1u);
    EXPECT_TRUE(log.empty());
}

// Releasing the source inside a handler frees the full name the send was made under, yet the other
// listener is still called.
TEST_F(NotifyServerTest, SourceReleasedByAHandlerDoesNotDisturbTheSend) {
    CTestListener* a = listener("a");
    CTestListener* b = listener("b");
    a->listenObject(source->getFullName(), "changed", "on-ping");
    b->listenObject(source->getFullName(), "changed", "on-ping");
    // Whichever listener runs first releases the source (and with it the full name
    // the send was made under); the other is still called.
    bool released = false;
    // The flag makes only the first handler to run release the source; the second must not release
    // it again.
    auto releaseSource = [&](CTestListener*) {
        if (!released) {
            released = true;
            source->release();
        }
    };
    a->onCall = releaseSource;
    b->onCall = releaseSource;

    EXPECT_EQ(source->sendEvent("changed", false), 0u);
    EXPECT_TRUE(released);
    EXPECT_EQ(a->calls.size(), 1u);
    EXPECT_EQ(b->calls.size(), 1u);
}

// Listeners are keyed by the source's full name, so a new object with the name "ui.source" reaches
// a listener registered before the old one was released.
TEST_F(NotifyServerTest, ReleasedSourceIsReplacedByTheNextObjectOfTheSameFullName) {
    CTestListener* a = listener("a");
    a->listenObject("ui.source", "changed", "on-ping");
    source->release();
    CObject* successor = make(owner, "core:object", "source");
    ASSERT_EQ(str(successor->getFullName()), "ui.source");
    EXPECT_EQ(successor->sendEvent("changed", false), 0u);
    EXPECT_EQ(a->calls.size(), 1u);
}

// A handler may send, unlisten and listen while a send is running: a's echo reaches b at once, and
// the "closed" listening added inside the handler works for the next send.
TEST_F(NotifyServerTest, HandlerMaySendListenAndUnlistenDuringASend) {
    CTestListener* a = listener("a");
    CTestListener* b = listener("b");
    a->listenObject(source->getFullName(), "changed", "on-ping");
    b->listenObject(a->getFullName(), "echo", "on-plain");
    a->onCall = [&](CTestListener* self) {
        // Cleared first, so a's second call, on "closed", does not run this again.
        self->onCall = nullptr;
        EXPECT_EQ(self->sendEvent("echo", false), 0u);
        b->unlistenObject(self->getFullName(), "echo");
        self->listenObject(source->getFullName(), "closed", "on-plain");
    };
    EXPECT_EQ(source->sendEvent("changed", false), 0u);
    EXPECT_EQ(b->calls.size(), 1u);
    EXPECT_EQ(source->sendEvent("closed", false), 0u);
    EXPECT_EQ(a->calls.size(), 2u);
}

// --- Hand-over to the owner's thread ---

TEST_F(NotifyServerTest, EventSentFromAnotherThreadIsDeliveredOnTheLoopThread) {
    // A send from another thread only queues the call and returns 0; runLoop then calls the
    // handler on the main loop thread with the sender's values plus sender, event-name, listener,
    // listener-id and listener-proc.
    CTestListener* a = listener("a");
    a->listenObject(source->getFullName(), "changed", "on-ping");

    unsigned long error = 0;
    std::thread sender([&] {
        CMap<CString, CAttribute> args;
        args.insertNode("value")->value.setString("x");
        // This map is gone once the thread ends, yet the delivered arguments still hold "x", so
        // the queued call does not depend on it.
        error = source->sendEvent("changed", args, false);
    });
    sender.join();
    EXPECT_EQ(error, 0u);
    EXPECT_TRUE(a->calls.empty()); // queued, not yet delivered

    runLoop();
    ASSERT_EQ(a->calls.size(), 1u);
    EXPECT_EQ(a->calls[0].thread, MPCurrentTaskID());
    EXPECT_EQ(a->calls[0].thread, GetMainEventLoop()->thread());
    const auto& args = a->calls[0].args;
    EXPECT_EQ(argText(args, "value"), "x");
    EXPECT_EQ(argText(args, "sender"), "ui.source");
    EXPECT_EQ(argText(args, "event-name"), "changed");
    EXPECT_EQ(argText(args, "listener"), "ui.a");
    EXPECT_EQ(argInt(args, "listener-id"), a->getObjectId());
    EXPECT_EQ(argText(args, "listener-proc"), "on-ping");
}

// A listener released after the hand-over and before the loop runs is neither called nor the cause
// of any console line.
TEST_F(NotifyServerTest, ListenerReleasedBeforeDeliveryIsNotCalled) {
    CTestListener* a = listener("a");
    std::vector<std::string> log;
    a->log = &log;
    a->listenObject(source->getFullName(), "changed", "on-ping");
    EXPECT_EQ(sendFromOtherThread(source, "changed"), 0u);
    a->release();

    // Created after the send, so only lines written during delivery are counted.
    RecordingConsole console;
    runLoop();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(console.lines().empty());
}

// The queued call names the listener by full name and by listener-id; a new object under the same
// name "ui.a" is not the one that was queued and is not called.
TEST_F(NotifyServerTest, ListenerReplacedUnderTheSameFullNameBeforeDeliveryIsNotCalled) {
    CTestListener* a = listener("a");
    a->listenObject(source->getFullName(), "changed", "on-ping");
    EXPECT_EQ(sendFromOtherThread(source, "changed"), 0u);
    a->release();
    CTestListener* successor = listener("a");
    ASSERT_EQ(str(successor->getFullName()), "ui.a");
    runLoop();
    EXPECT_TRUE(successor->calls.empty());
}

// The remote listener lives under a second owner built on another thread, so a send from this
// thread must hand it over; that hand-over is posted before any of the three direct listeners
// runs.
TEST_F(NotifyServerTest, OtherThreadListenerIsHandedOverBeforeTheDirectOnesRun) {
    // A second owner created on another thread: its listeners are never on the
    // sending (test) thread.
    CStdEventBridge* foreignOwner = nullptr;
    std::thread builder([&] {
        CObject* child = nullptr;
        takeChain(root->addChild(child, "ui:ui-event-bridge", "foreign", false));
        foreignOwner = dynamic_cast<CStdEventBridge*>(child);
    });
    builder.join();
    ASSERT_NE(foreignOwner, nullptr);
    ASSERT_EQ(foreignOwner->init(), 0u);
    ASSERT_EQ(foreignOwner->initAttrs(), 0u);
    ASSERT_EQ(foreignOwner->initChilds(), 0u);
    CTestListener* remote = listener("remote", foreignOwner);
    remote->listenObject(source->getFullName(), "changed", "on-ping");

    std::vector<CTestListener*> locals{listener("a"), listener("b"), listener("c")};
    size_t queuedWhenFirstDirectRan = 0;
    for (CTestListener* l : locals) {
        l->listenObject(source->getFullName(), "changed", "on-ping");
        // Records the posted count at the first direct call only, using 0 as "not yet seen"; the
        // expected value is 1.
        l->onCall = [&](CTestListener*) {
            if (queuedWhenFirstDirectRan == 0)
                queuedWhenFirstDirectRan = GetMainEventLoop()->postedEventCount();
        };
    }
    CMap<CString, CAttribute> args;
    EXPECT_EQ(source->sendEvent("changed", args, false), 0u);
    for (CTestListener* l : locals) {
        ASSERT_EQ(l->calls.size(), 1u);
        // The direct listeners share the sender's map, which still holds the keys
        // of the last hand-over.
        EXPECT_EQ(argText(l->calls[0].args, "listener"), "foreign.remote");
    }
    EXPECT_EQ(queuedWhenFirstDirectRan, 1u);
    runLoop();
    ASSERT_EQ(remote->calls.size(), 1u);
    EXPECT_EQ(argText(remote->calls[0].args, "listener"), "foreign.remote");
    remote->release();
    foreignOwner->release();
}

// Passing true makes every listener go through the hand-over, even one on the sending thread, so
// nothing runs until the loop does.
TEST_F(NotifyServerTest, AlwaysBridgeHandsEveryListenerOver) {
    CTestListener* a = listener("a");
    a->listenObject(source->getFullName(), "changed", "on-ping");
    EXPECT_EQ(source->sendEvent("changed", true), 0u);
    EXPECT_TRUE(a->calls.empty());
    runLoop();
    ASSERT_EQ(a->calls.size(), 1u);
    EXPECT_EQ(argText(a->calls[0].args, "listener-proc"), "on-ping");
}

// Sending to a server by id always queues; an id whose root has been released reaches no server,
// returns 0 and leaves the map empty.
TEST_F(NotifyServerTest, SendToServerByIdBridgesAndUnknownIdCallsNobody) {
    CTestListener* a = listener("a");
    a->listenObject("ui.source", "result", "on-ping");
    CMap<CString, CAttribute> args;
    EXPECT_EQ(CNotifyServer::sendEventToServer(root->getNotifyServerId(), "ui.source", "result", args), 0u);
    EXPECT_TRUE(a->calls.empty());
    runLoop();
    EXPECT_EQ(a->calls.size(), 1u);

    CObject* gone = makeRoot();
    const int goneId = gone->getNotifyServerId();
    forgetRoot(gone);
    gone->release();
    CMap<CString, CAttribute> more;
    EXPECT_EQ(CNotifyServer::sendEventToServer(goneId, "ui.source", "result", more), 0u);
    EXPECT_EQ(more.getCount(), 0);
}

// A handler failure at delivery cannot be returned to the sender, which already got 0, so it
// appears on the console instead.
TEST_F(NotifyServerTest, HandlerFailureAtDeliveryIsLoggedNotLost) {
    CTestListener* a = listener("a");
    a->listenObject(source->getFullName(), "changed", "on-fail");
    EXPECT_EQ(sendFromOtherThread(source, "changed"), 0u);
    RecordingConsole console;
    runLoop();
    EXPECT_EQ(a->calls.size(), 1u);
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines()[0], "listener failed");
}

// Four threads send 50 events each; all 200 are queued and delivered by one runLoop.
TEST_F(NotifyServerTest, ManyThreadsSendingConcurrentlyAllArrive) {
    CTestListener* a = listener("a");
    a->listenObject(source->getFullName(), "changed", "on-ping");
    constexpr int kThreads = 4;
    constexpr int kSends = 50;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&] {
            for (int i = 0; i < kSends; ++i)
                EXPECT_EQ(source->sendEvent("changed", false), 0u);
        });
    for (auto& s : senders)
        s.join();
    runLoop();
    EXPECT_EQ(a->calls.size(), static_cast<size_t>(kThreads * kSends));
}

// --- runEventBridged and releaseBridged ---

TEST_F(NotifyServerTest, RunEventBridgedDefersEvenOnTheOwnersThread) {
    // runEventBridged queues the call even on the owner's own thread, writing listener into the
    // caller's map at once; the delivered sender is the string passed in.
    CTestListener* a = listener("a");
    CMap<CString, CAttribute> args;
    args.insertNode("k")->value.setInt(3);
    a->runEventBridged("somebody", "on-ping", args);
    EXPECT_TRUE(a->calls.empty());
    EXPECT_EQ(argText(args, "listener"), "ui.a");
    runLoop();
    ASSERT_EQ(a->calls.size(), 1u);
    EXPECT_EQ(argText(a->calls[0].args, "sender"), "somebody");
    EXPECT_EQ(argInt(a->calls[0].args, "k"), 3);
}

// Without an owner above the object nothing is queued and the map stays empty.
TEST_F(NotifyServerTest, RunEventBridgedOutsideAnyOwnerDoesNothing) {
    CTestListener* outside = listener("outside", root);
    CMap<CString, CAttribute> args;
    outside->runEventBridged("x", "on-ping", args);
    EXPECT_EQ(args.getCount(), 0);
    runLoop();
    EXPECT_TRUE(outside->calls.empty());
}

// The handler asks for its own release; the release waits for the loop, so right after the send
// the listener is still under panel, and afterwards panel has no children.
TEST_F(NotifyServerTest, ReleaseBridgedFromTheObjectsOwnHandlerReleasesItLater) {
    CObject* panel = make(owner, "core:object", "panel");
    CTestListener* a = listener("a", panel);
    a->listenObject(source->getFullName(), "changed", "on-release-self");
    EXPECT_EQ(source->sendEvent("changed", false), 0u);
    EXPECT_EQ(a->calls.size(), 1u);
    EXPECT_EQ(panel->findObjectInternal(".a"), a); // still there

    runLoop();
    EXPECT_EQ(panel->findObjectInternal(".a"), nullptr);
    EXPECT_EQ(panel->getChildCount(), 0);
    // Released with its registrations: a later send reaches nothing.
    EXPECT_EQ(source->sendEvent("changed", false), 0u);
}

// Neither an object under the root alone nor the root itself has an owner above it, so both
// releaseBridged calls are ignored.
TEST_F(NotifyServerTest, ReleaseBridgedOnARootOrOutsideAnOwnerDoesNothing) {
    CObject* plain = make(root, "core:object", "plain");
    plain->releaseBridged();
    root->releaseBridged();
    runLoop();
    EXPECT_EQ(root->findObjectInternal("plain"), plain);
}

// The queued release finds the child already gone and does nothing.
TEST_F(NotifyServerTest, DeferredReleaseOfAChildAlreadyGoneDoesNothing) {
    CObject* child = make(owner, "core:object", "child");
    child->releaseBridged();
    child->release();
    runLoop();
    EXPECT_EQ(owner->findObjectInternal("ui.child"), nullptr);
}

// The deferred release names the object it targets; naming the owner, panel's parent, releases
// neither panel nor the owner.
TEST_F(NotifyServerTest, DeferredReleaseNamingTheParentItselfReleasesNothing) {
    CObject* panel = make(owner, "core:object", "panel");
    CMap<CString, CAttribute> args;
    panel->runEventBridged("ui", "release-child-bridged", args); // names the owner
    runLoop();
    EXPECT_EQ(root->findObjectInternal("ui.panel"), panel);
    EXPECT_EQ(root->findObjectInternal("ui"), owner);
}

// Releasing the second owner removes the one call queued for its listener, taking the posted count
// from 1 to 0, so the listener is never called.
TEST_F(NotifyServerTest, ReleasingTheOwnerDropsItsUndeliveredEvents) {
    CObject* second = make(root, "ui:ui-event-bridge", "second");
    CTestListener* a = listener("a", second);
    std::vector<std::string> log;
    a->log = &log;
    a->listenObject(source->getFullName(), "changed", "on-ping");
    EXPECT_EQ(sendFromOtherThread(source, "changed"), 0u);
    EXPECT_EQ(GetMainEventLoop()->postedEventCount(), 1u);
    second->release();
    EXPECT_EQ(GetMainEventLoop()->postedEventCount(), 0u);
    runLoop();
    EXPECT_TRUE(log.empty());
}

// handleEvent with an id that has no queued copy returns 0; bridgeEvent queues a copy even for a
// listener name that matches no object, and the loop consumes it without error.
TEST_F(NotifyServerTest, UIEventBridgeIgnoresAnIdWithoutQueuedCopy) {
    auto* bridge = static_cast<CUIEventBridge*>(owner->getBridge());
    EXPECT_EQ(bridge->handleEvent(12345), 0u);
    CMap<CString, CAttribute> args;
    args.insertNode("listener")->value.setString("ui.nothing");
    EXPECT_EQ(bridge->bridgeEvent(args), 0u);
    EXPECT_EQ(bridge->getQueuedCount(), 1);
    runLoop();
    EXPECT_EQ(bridge->getQueuedCount(), 0);
}

} // namespace
} // namespace kortest
