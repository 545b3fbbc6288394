/*
 * Exercises the event-handler and window calls. It covers handlers on window and application
 * targets, the order they run in, passing an event on with CallNextEventHandler, adding and
 * removing event types, and removing a handler or disposing a window while an event is being
 * dispatched. It also covers queued posting by priority, typed event parameters and user focus
 * tracking. A shared Trace records which handler ran, in order, and can make a handler dispose a
 * window or remove another handler partway through a dispatch. WindowFixture gives each test one
 * document window and advances the main loop before and after the test, so events posted by one
 * test are not dispatched during another.
 */
#include "Platform/CarbonEvents.h"
#include "Platform/MacWindows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// All test events share this class. Kind 1 is type A, kind 2 is type B, and kind 3 is used as a
// kind that no handler is installed for.
constexpr UInt32 kClass = fourCC("test");
const EventTypeSpec kTypeA{kClass, 1};
const EventTypeSpec kTypeB{kClass, 2};

// The call log plus two one-shot actions. The handler that first sees a non-null action performs
// it and clears it, so later handlers in the same dispatch do not repeat it.
struct Trace {
    std::vector<std::string> calls;
    WindowRef disposeOnCall = nullptr;
    EventHandlerRef removeOnCall = nullptr;
};

// Uses EXPECT rather than ASSERT because a fatal assertion cannot return from a function that
// returns a value. The caller owns the event and must ReleaseEvent it.
EventRef makeEvent(UInt32 kind) {
    EventRef event = nullptr;
    EXPECT_EQ(CreateEvent(nullptr, kClass, kind, 0, kEventAttributeNone, &event), noErr);
    return event;
}

// Each Name/Result pair is a separate function, so several handlers can share one Trace and still
// be told apart. A Result of noErr stops the dispatch, while eventNotHandledErr lets it go on to
// the next older handler.
template <char Name, OSStatus Result>
OSStatus handler(EventHandlerCallRef, EventRef, void* userData) {
    Trace& trace = *static_cast<Trace*>(userData);
    trace.calls.push_back(std::string(1, Name));
    if (trace.disposeOnCall) {
        // The window is copied and the field cleared before disposal, so the disposal happens at
        // most once.
        WindowRef window = trace.disposeOnCall;
        trace.disposeOnCall = nullptr;
        DisposeWindow(window);
    }
    if (trace.removeOnCall) {
        RemoveEventHandler(trace.removeOnCall);
        trace.removeOnCall = nullptr;
    }
    return Result;
}

// Logs before and after passing the event on, then records the status the older handler returned,
// for example "<-5". It returns noErr whatever that status was, so the send counts as handled.
OSStatus passOnThenMark(EventHandlerCallRef call, EventRef event, void* userData) {
    Trace& trace = *static_cast<Trace*>(userData);
    trace.calls.push_back("next>");
    const OSStatus next = CallNextEventHandler(call, event);
    trace.calls.push_back("<" + std::to_string(next));
    return noErr;
}

struct WindowFixture : ::testing::Test {
    void SetUp() override {
        EventLoop::main().advance(0);
        const Rect bounds{10, 20, 110, 220};
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &window), noErr);
        target = GetWindowEventTarget(window);
    }
    void TearDown() override {
        DisposeWindow(window);
        EventLoop::main().advance(0);
    }
    WindowRef window = nullptr;
    EventTargetRef target = nullptr;
};

// Handler b was installed after a, so it runs first. It returns eventNotHandledErr, so dispatch
// falls through to a, which handles the event. Handler c listens only for kind 2 and never runs.
TEST_F(WindowFixture, HandlersRunNewestFirstUntilOneHandlesTheEvent) {
    Trace trace;
    ASSERT_EQ(InstallEventHandler(target, handler<'a', noErr>, 1, &kTypeA, &trace, nullptr), noErr);
    ASSERT_EQ(InstallEventHandler(target, handler<'b', eventNotHandledErr>, 1, &kTypeA, &trace, nullptr), noErr);
    ASSERT_EQ(InstallEventHandler(target, handler<'c', noErr>, 1, &kTypeB, &trace, nullptr), noErr);
    EventRef event = makeEvent(1);
    EXPECT_EQ(SendEventToEventTarget(event, target), noErr);
    EXPECT_EQ(trace.calls, (std::vector<std::string>{"b", "a"}));
    ReleaseEvent(event);

    EventRef other = makeEvent(3); // nobody handles kind 3
    EXPECT_EQ(SendEventToEventTarget(other, target), eventNotHandledErr);
    ReleaseEvent(other);
}

TEST_F(WindowFixture, CallNextEventHandlerPassesDownTheChain) {
    Trace trace;
    ASSERT_EQ(InstallEventHandler(target, handler<'a', -5>, 1, &kTypeA, &trace, nullptr), noErr);
    ASSERT_EQ(InstallEventHandler(target, passOnThenMark, 1, &kTypeA, &trace, nullptr), noErr);
    EventRef event = makeEvent(1);
    EXPECT_EQ(SendEventToEventTarget(event, target), noErr);
    // The older handler runs inside CallNextEventHandler, and its -5 goes back to the caller
    // rather than out of SendEventToEventTarget.
    EXPECT_EQ(trace.calls, (std::vector<std::string>{"next>", "a", "<-5"}));
    ReleaseEvent(event);
}

TEST_F(WindowFixture, EventTypesAreAddedAndRemovedOnAHandler) {
    Trace trace;
    EventHandlerRef ref = nullptr;
    // With zero types the handler matches nothing until types are added. The ref is kept so the
    // handler's types can be changed and the handler removed later.
    ASSERT_EQ(InstallEventHandler(target, handler<'a', noErr>, 0, nullptr, &trace, &ref), noErr);
    EventRef event = makeEvent(2);
    EXPECT_EQ(SendEventToEventTarget(event, target), eventNotHandledErr);
    ASSERT_EQ(AddEventTypesToHandler(ref, 1, &kTypeB), noErr);
    ASSERT_EQ(AddEventTypesToHandler(ref, 1, &kTypeB), noErr);
    EXPECT_EQ(SendEventToEventTarget(event, target), noErr);
    ASSERT_EQ(RemoveEventTypesFromHandler(ref, 1, &kTypeB), noErr);
    EXPECT_FALSE(IsEventTypeInHandler(ref, kClass, 2)); // added twice, held once
    EXPECT_EQ(SendEventToEventTarget(event, target), eventNotHandledErr);
    // Only the send made while type B was registered reached the handler.
    EXPECT_EQ(trace.calls.size(), 1u);
    ReleaseEvent(event);

    EXPECT_EQ(RemoveEventHandler(ref), noErr);
    EXPECT_EQ(RemoveEventHandler(ref), paramErr); // a stale reference is refused
    EXPECT_EQ(AddEventTypesToHandler(ref, 1, &kTypeA), paramErr);
}

// Handler b runs first and removes a before dispatch reaches it. The send therefore ends with b's
// eventNotHandledErr, and a never runs.
TEST_F(WindowFixture, AHandlerMayRemoveTheNextHandlerOrDisposeItsWindow) {
    Trace trace;
    EventHandlerRef older = nullptr;
    ASSERT_EQ(InstallEventHandler(target, handler<'a', noErr>, 1, &kTypeA, &trace, &older), noErr);
    ASSERT_EQ(InstallEventHandler(target, handler<'b', eventNotHandledErr>, 1, &kTypeA, &trace, nullptr), noErr);
    trace.removeOnCall = older;
    EventRef event = makeEvent(1);
    EXPECT_EQ(SendEventToEventTarget(event, target), eventNotHandledErr);
    EXPECT_EQ(trace.calls, (std::vector<std::string>{"b"}));

    // The window goes while its handler runs; the dispatch ends safely.
    const Rect bounds{0, 0, 10, 10};
    WindowRef doomed = nullptr;
    ASSERT_EQ(CreateNewWindow(kFloatingWindowClass, kWindowNoAttributes, &bounds, &doomed), noErr);
    Trace second;
    // Handler y is the newest, so it runs first and disposes the window. Handler x is never
    // reached, the send returns y's status, and the window's target is null afterwards.
    second.disposeOnCall = doomed;
    ASSERT_EQ(InstallEventHandler(GetWindowEventTarget(doomed), handler<'x', noErr>, 1, &kTypeA, &second, nullptr),
              noErr);
    ASSERT_EQ(InstallEventHandler(GetWindowEventTarget(doomed), handler<'y', eventNotHandledErr>, 1, &kTypeA, &second,
                                  nullptr),
              noErr);
    EXPECT_EQ(SendEventToEventTarget(event, GetWindowEventTarget(doomed)), eventNotHandledErr);
    EXPECT_EQ(second.calls, (std::vector<std::string>{"y"}));
    EXPECT_EQ(GetWindowEventTarget(doomed), nullptr);
    ReleaseEvent(event);
}

// Posting only queues the events, and nothing runs until the loop advances. The window event is
// routed through kEventParamPostTarget, while the untargeted event goes to the application target.
// The high-priority event was posted second but is dispatched first.
TEST_F(WindowFixture, PostedEventsRunOnTheLoopHighPriorityFirst) {
    Trace trace;
    ASSERT_EQ(InstallEventHandler(target, handler<'1', noErr>, 1, &kTypeA, &trace, nullptr), noErr);
    ASSERT_EQ(InstallEventHandler(GetApplicationEventTarget(), handler<'2', noErr>, 1, &kTypeB, &trace, nullptr),
              noErr);
    EventRef toWindow = makeEvent(1);
    ASSERT_EQ(SetEventParameter(toWindow, kEventParamPostTarget, typeEventTargetRef, sizeof target, &target), noErr);
    EventRef toApplication = makeEvent(2);
    ASSERT_EQ(PostEventToQueue(GetMainEventQueue(), toApplication, kEventPriorityStandard), noErr);
    ASSERT_EQ(PostEventToQueue(GetMainEventQueue(), toWindow, kEventPriorityHigh), noErr);
    ReleaseEvent(toWindow); // the queue holds its own reference
    ReleaseEvent(toApplication);
    EXPECT_TRUE(trace.calls.empty());
    EventLoop::main().advance(0);
    EXPECT_EQ(trace.calls, (std::vector<std::string>{"1", "2"}));
}

// Checks that a parameter can be read back exactly as stored. Asking for another type gives
// errAECoercionFail, an unknown name gives eventParameterNotFoundErr, setting the same name again
// replaces the value, and typeWildCard reads whatever type is stored.
TEST(CarbonEvents, ParametersKeepTheirTypeAndBytes) {
    EventRef event = makeEvent(1);
    const UInt32 value = 0xA1B2C3D4;
    ASSERT_EQ(SetEventParameter(event, fourCC("kori"), typeUInt32, sizeof value, &value), noErr);
    UInt32 read = 0;
    EventParamType type = 0;
    ByteCount size = 0;
    EXPECT_EQ(GetEventParameter(event, fourCC("kori"), typeUInt32, &type, sizeof read, &size, &read), noErr);
    EXPECT_EQ(read, value);
    EXPECT_EQ(type, typeUInt32);
    // The size reported is the stored byte count, which is sizeof(UInt32).
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(GetEventParameter(event, fourCC("kori"), typeSInt32, nullptr, sizeof read, nullptr, &read),
              errAECoercionFail);
    EXPECT_EQ(GetEventParameter(event, fourCC("none"), typeUInt32, nullptr, sizeof read, nullptr, &read),
              eventParameterNotFoundErr);
    const UInt32 replaced = 5;
    ASSERT_EQ(SetEventParameter(event, fourCC("kori"), typeUInt32, sizeof replaced, &replaced), noErr);
    EXPECT_EQ(GetEventParameter(event, fourCC("kori"), typeWildCard, nullptr, sizeof read, nullptr, &read), noErr);
    EXPECT_EQ(read, 5u);
    ReleaseEvent(event);
}

// Hidden windows cannot take focus. The last window shown is frontmost, so it gets the automatic
// focus. Setting a focus window explicitly turns automatic focus off.
TEST(MacWindows, FocusFollowsTheFrontWindowUnlessSet) {
    const Rect bounds{0, 0, 50, 50};
    WindowRef first = nullptr, second = nullptr;
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &first), noErr);
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &second), noErr);
    EXPECT_EQ(GetUserFocusWindow(), nullptr); // nothing shown yet
    ShowWindow(second);
    ShowWindow(first);
    EXPECT_EQ(GetUserFocusWindow(), first);
    EXPECT_TRUE(IsUserFocusAutomatic());
    ASSERT_EQ(SetUserFocusWindow(second), noErr);
    EXPECT_EQ(GetUserFocusWindow(), second);
    EXPECT_FALSE(IsUserFocusAutomatic());
    DisposeWindow(second); // the focus window goes: the focus is automatic again
    EXPECT_TRUE(IsUserFocusAutomatic());
    EXPECT_EQ(GetUserFocusWindow(), first);
    // A disposed window is refused as a focus target.
    EXPECT_EQ(SetUserFocusWindow(second), paramErr);
    ASSERT_EQ(SetUserFocusWindow(first), noErr);
    ASSERT_EQ(SetUserFocusWindow(kUserFocusAuto), noErr);
    EXPECT_TRUE(IsUserFocusAutomatic());

    Rect read{};
    ASSERT_EQ(GetWindowBounds(first, kWindowContentRgn, &read), noErr);
    // The content region matches the bounds passed at creation, whose bottom is 50.
    EXPECT_EQ(read.bottom, 50);
    Float32 alpha = 1;
    ASSERT_EQ(SetWindowAlpha(first, 0), noErr);
    ASSERT_EQ(GetWindowAlpha(first, &alpha), noErr);
    EXPECT_EQ(alpha, 0.0f);
    DisposeWindow(first);

    // The forced result applies to one creation only. That creation fails, leaves the out value
    // null, and the next creation succeeds.
    SetNextWindowCreationResult(memFullErr);
    WindowRef failed = nullptr;
    EXPECT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &failed), memFullErr);
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &failed), noErr);
    DisposeWindow(failed);
}

} // namespace
