#pragma once
// Events, event targets with handler chains, and posting to the main event queue,
// in the form the system's code calls them.
//
// - An event has a class, a kind, a time and typed parameters (bytes under a
//   four-character name). It is reference-counted: CreateEvent gives one
//   reference, RetainEvent adds one, ReleaseEvent drops one.
// - An event target holds a chain of handlers, the newest first. Sending an event
//   to a target calls, in chain order, each handler installed for the event's
//   class and kind until one answers something other than eventNotHandledErr; a
//   handler may pass the event on with CallNextEventHandler.
// - PostEventToQueue hands an event to the main event loop (EventLoop.h) at one
//   of its two priorities; it is thread-safe. When the loop handles it, it is sent
//   to the target given in its kEventParamPostTarget parameter, or to the
//   application target when there is none. Events posted to a target that is
//   disposed before they are handled are dropped with it.
// - The window's target (MacWindows.h) is made and disposed with its window; a
//   target may be disposed by one of its own handlers while it runs.
#include "Platform/EventLoop.h"
#include "Platform/FourCC.h"
#include "Platform/MacTypes.h"

#include <cstddef>

typedef UInt32 EventParamName;
typedef UInt32 EventParamType;
typedef UInt32 EventAttributes;
typedef unsigned long ByteCount;

struct EventTypeSpec {
    UInt32 eventClass;
    UInt32 eventKind;
};

struct OpaqueEventRef;
typedef OpaqueEventRef* EventRef;
struct OpaqueEventTargetRef;
typedef OpaqueEventTargetRef* EventTargetRef;
struct OpaqueEventHandlerRef;
typedef OpaqueEventHandlerRef* EventHandlerRef;
struct OpaqueEventHandlerCallRef;
typedef OpaqueEventHandlerCallRef* EventHandlerCallRef;
struct OpaqueEventQueueRef;
typedef OpaqueEventQueueRef* EventQueueRef;

typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef inHandlerCallRef, EventRef inEvent, void* inUserData);
typedef EventHandlerProcPtr EventHandlerUPP;
inline EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) { return proc; }
inline void DisposeEventHandlerUPP(EventHandlerUPP) {}

enum : OSStatus {
    eventAlreadyPostedErr = -9860,
    eventClassInvalidErr = -9862,
    eventHandlerAlreadyInstalledErr = -9866,
    eventParameterNotFoundErr = -9870,
    eventNotHandledErr = -9874,
    errAECoercionFail = -1700,
};

enum : EventAttributes { kEventAttributeNone = 0 };

// Event classes.
constexpr UInt32 kEventClassMouse = fourCC("mous");
constexpr UInt32 kEventClassKeyboard = fourCC("keyb");
constexpr UInt32 kEventClassWindow = fourCC("wind");
constexpr UInt32 kEventClassControl = fourCC("cntl");

// Kinds of kEventClassMouse.
enum : UInt32 {
    kEventMouseDown = 1,
    kEventMouseUp = 2,
    kEventMouseMoved = 5,
    kEventMouseDragged = 6,
    kEventMouseWheelMoved = 10,
};
// Kinds of kEventClassKeyboard.
enum : UInt32 {
    kEventRawKeyDown = 1,
    kEventRawKeyRepeat = 2,
    kEventRawKeyUp = 3,
};
// Kinds of kEventClassWindow.
enum : UInt32 {
    kEventWindowUpdate = 1,
    kEventWindowDrawContent = 2,
    kEventWindowActivated = 5,
    kEventWindowDeactivated = 6,
    kEventWindowShown = 24,
    kEventWindowHidden = 25,
    kEventWindowClose = 72,
    kEventWindowFocusAcquired = 200,
    kEventWindowFocusRelinquish = 201,
};
// Kinds of kEventClassControl.
enum : UInt32 {
    kEventControlDraw = 4,
    kEventControlTrackingAreaEntered = 23,
    kEventControlTrackingAreaExited = 24,
};

// Parameter types.
constexpr EventParamType typeUInt32 = fourCC("magn");
constexpr EventParamType typeSInt32 = fourCC("long");
constexpr EventParamType typeEventTargetRef = fourCC("etrg");
constexpr EventParamType typeWindowRef = fourCC("wind");
constexpr EventParamType typeControlRef = fourCC("ctrl");
constexpr EventParamType typeChar = fourCC("TEXT");
constexpr EventParamType typeUnicodeText = fourCC("utxt");
constexpr EventParamType typeHIPoint = fourCC("hipt");
constexpr EventParamType typeMouseButton = fourCC("mbtn");
constexpr EventParamType typeMouseWheelAxis = fourCC("mwax");
constexpr EventParamType typeCGContextRef = fourCC("cntx");
constexpr EventParamType typeHIViewTrackingAreaRef = fourCC("ctra");
constexpr EventParamType typeWildCard = fourCC("****");

// Parameter names, with the type each carries.
constexpr EventParamName kEventParamPostTarget = fourCC("ptrg");          // typeEventTargetRef
constexpr EventParamName kEventParamDirectObject = fourCC("----");        // typeWindowRef or typeControlRef
constexpr EventParamName kEventParamWindowRef = fourCC("wind");           // typeWindowRef
constexpr EventParamName kEventParamMouseLocation = fourCC("mloc");       // typeHIPoint, global
constexpr EventParamName kEventParamWindowMouseLocation = fourCC("wmou"); // typeHIPoint, content-relative
constexpr EventParamName kEventParamMouseButton = fourCC("mbtn");         // typeMouseButton
constexpr EventParamName kEventParamClickCount = fourCC("ccnt");          // typeUInt32
constexpr EventParamName kEventParamMouseChord = fourCC("chor");          // typeUInt32, the buttons down
constexpr EventParamName kEventParamMouseDelta = fourCC("mdta");          // typeHIPoint
constexpr EventParamName kEventParamMouseWheelAxis = fourCC("mwax");      // typeMouseWheelAxis
constexpr EventParamName kEventParamMouseWheelDelta = fourCC("mwdl");     // typeSInt32
constexpr EventParamName kEventParamKeyModifiers = fourCC("kmod");        // typeUInt32
constexpr EventParamName kEventParamKeyCode = fourCC("kcod");             // typeUInt32, the virtual key code
constexpr EventParamName kEventParamKeyMacCharCodes = fourCC("kchr");     // typeChar
constexpr EventParamName kEventParamKeyUnicodes = fourCC("kuni");         // typeUnicodeText, UTF-16 units
constexpr EventParamName kEventParamCGContextRef = fourCC("cntx");        // typeCGContextRef
constexpr EventParamName kEventParamHIViewTrackingArea = fourCC("ctra");  // typeHIViewTrackingAreaRef

// Modifier keys (kEventParamKeyModifiers, GetCurrentKeyModifiers).
enum : UInt32 {
    cmdKeyBit = 8,
    shiftKeyBit = 9,
    alphaLockBit = 10,
    optionKeyBit = 11,
    controlKeyBit = 12,
    cmdKey = 1u << cmdKeyBit,
    shiftKey = 1u << shiftKeyBit,
    alphaLock = 1u << alphaLockBit,
    optionKey = 1u << optionKeyBit,
    controlKey = 1u << controlKeyBit,
};

// Mouse buttons (kEventParamMouseButton); GetCurrentButtonState has bit n - 1 set
// while button n is down.
typedef UInt16 EventMouseButton;
enum : EventMouseButton {
    kEventMouseButtonPrimary = 1,
    kEventMouseButtonSecondary = 2,
    kEventMouseButtonTertiary = 3,
};
typedef UInt16 EventMouseWheelAxis;
enum : EventMouseWheelAxis {
    kEventMouseWheelAxisX = 0,
    kEventMouseWheelAxisY = 1,
};

// Events.
OSStatus CreateEvent(void* inAllocator, UInt32 inClassID, UInt32 inKind, EventTime inWhen, EventAttributes inFlags,
                     EventRef* outEvent);
EventRef RetainEvent(EventRef inEvent);
void ReleaseEvent(EventRef inEvent);
UInt32 GetEventClass(EventRef inEvent);
UInt32 GetEventKind(EventRef inEvent);
EventTime GetEventTime(EventRef inEvent);
// Sets (or replaces) a parameter: inSize bytes from inData.
OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType, ByteCount inSize,
                           const void* inData);
// Copies a parameter into ioBuffer, at most inBufferSize bytes. A missing parameter
// gives eventParameterNotFoundErr; a stored type other than inDesiredType (unless
// that is typeWildCard) gives errAECoercionFail.
OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                           EventParamType* outActualType, ByteCount inBufferSize, ByteCount* outActualSize,
                           void* ioBuffer);

// Handlers.
OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, UInt32 inNumTypes,
                             const EventTypeSpec* inList, void* inUserData, EventHandlerRef* outRef);
OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef);
// Types already present are kept once; types not present are ignored on removal.
OSStatus AddEventTypesToHandler(EventHandlerRef inHandlerRef, UInt32 inNumTypes, const EventTypeSpec* inList);
OSStatus RemoveEventTypesFromHandler(EventHandlerRef inHandlerRef, UInt32 inNumTypes, const EventTypeSpec* inList);
// Whether the handler is installed for that class and kind (a query of this stand-in).
bool IsEventTypeInHandler(EventHandlerRef inHandlerRef, UInt32 inClass, UInt32 inKind);

// Dispatch.
OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget);
OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent);
EventTargetRef GetApplicationEventTarget();

// Targets (made by the windows of MacWindows.h; exposed for other owners of a target).
EventTargetRef NewEventTarget();
// Removes every handler, drops the events posted to the target, and frees it once
// no dispatch runs on it any more.
void DisposeEventTarget(EventTargetRef inTarget);

// The state of the mouse and the keyboard, as the last event left it (the window
// system's input, InputInjection.h): the buttons down, the modifiers down, the
// mouse's global position (rounded to whole pixels, clamped to 16 bits).
UInt32 GetCurrentButtonState();
UInt32 GetCurrentKeyModifiers();
void GetGlobalMouse(Point* globalMouse);

// The main queue: the main event loop (EventLoop::main()).
EventQueueRef GetMainEventQueue();
OSStatus PostEventToQueue(EventQueueRef inQueue, EventRef inEvent, EventPriority inPriority);
