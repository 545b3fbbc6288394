/*
 * Turns the object events of a view into calls of its virtual input operations, and gives those
 * operations their default behaviour. registerHandlers binds each event name to a static
 * trampoline that forwards to the virtual method, so a control's override is reached through the
 * same table. The defaults run the view's commands bound to the event, keep the state "hover" and
 * carry window blocking: an overlay child is laid over the root view, and the root's
 * releasingBlockers tracks the overlays whose release is pending. Every step that follows a
 * command or a window event first checks a life guard, because the view may be released by then.
 */
#include "UI/Views/CViewBaseCtlEvents.h"

#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/CViewBaseCtlEvents")

// A failure passed on from a call that may have released the view (commands and
// the window's events run foreign handlers): with the view's path while it
// exists, without once it is gone.
#define KOR_PASS_ON(life, view, error)                                                                       \
    ((life).gone() ? thisSource.passOn(error) : thisSource.at((view)->m_fullName).passOn(error))

namespace kor {

const char* const CViewBaseCtlEvents::BlockerName = "window-blocker";

namespace {

// The own name of a child (the last segment of its path) without its "#" index.
CString baseNameOf(const CObject* object) {
    // Worked example: the path "a.b.window-blocker#2" gives start 4 (after the last '.') and end
    // 18 (at '#'), so the result is "window-blocker"; a path with no '.' starts at 0, and one with
    // no '#' runs to its end.
    const CString& path = object->getFullName();
    int start = 0;
    for (int i = 0; i < path.length(); ++i)
        if (path.charAt(i) == '.')
            start = i + 1;
    int end = path.length();
    for (int i = start; i < path.length(); ++i) {
        if (path.charAt(i) == '#') {
            end = i;
            break;
        }
    }
    return path.substr(start, end - start);
}

} // namespace

CViewBaseCtlEvents::~CViewBaseCtlEvents() = default;
CViewBase::~CViewBase() = default;

// The state layer is set up first; its failure is passed on with this view's path and the flags
// are left untouched.
unsigned long CViewBaseCtlEvents::init() {
    if (unsigned long error = CViewBaseState::init())
        return thisSource.at(m_fullName).passOn(error);
    // Each missing attribute reads as false, so init sets all four flags to 0, including
    // isClickThrough, whose field default is 1.
    isClickThrough = getBoolAttribute("is-click-through", false) ? 1 : 0;
    isFocusable = getBoolAttribute("is-focusable", false) ? 1 : 0;
    isIntercepting = getBoolAttribute("is-intercepting", false) ? 1 : 0;
    isInterceptingAllowChilds = getBoolAttribute("is-intercepting-allow-childs", false) ? 1 : 0;
    return 0;
}

// --- Registration ---

void CViewBaseCtlEvents::registerHandlers(CObjectHandlers& table) {
    // The base layer's handlers come first, then the state layer's events and this layer's own
    // entries.
    CViewBasePlacement::registerHandlers(table);
    table.regEvent("set-state", &CViewBaseState::_onSetState);
    table.regEvent("timer", &CViewBaseState::_onTimer);
    table.regEvent("unset-state", &CViewBaseState::_onUnsetState);
    table.regAttr("is-click-through", &_attrIsClickThrough);
    table.regEvent("block-window", &_onBlockWindow);
    table.regEvent("blur", &_onBlur);
    table.regEvent("focus", &_onFocus);
    table.regEvent("key-press", &_onKeyPress);
    table.regEvent("key-release", &_onKeyRelease);
    table.regEvent("mouse-cancel", &_onMouseCancel);
    table.regEvent("mouse-cancel-r", &_onMouseCancelR);
    table.regEvent("mouse-enter", &_onMouseEnter);
    table.regEvent("mouse-exit", &_onMouseExit);
    table.regEvent("mouse-top-exit", &_onMouseTopExit);
    table.regEvent("mouse-move", &_onMouseMove);
    table.regEvent("mouse-press", &_onMousePress);
    table.regEvent("mouse-press-r", &_onMousePressR);
    table.regEvent("mouse-release", &_onMouseRelease);
    table.regEvent("mouse-release-r", &_onMouseReleaseR);
    table.regEvent("mouse-wheel", &_onMouseWheel);
    table.regEvent("unblock-window", &_onUnblockWindow);
}

// The object is cast without a check, so the table must only call this for objects of this layer.
// The guard is taken before the call, so that on failure the view's path is read only while the
// view still exists.
#define KOR_EVENT_TRAMPOLINE(Name)                                                                           \
    unsigned long CViewBaseCtlEvents::_##Name(CObject* object) {                                             \
        auto* view = static_cast<CViewBaseCtlEvents*>(object);                                               \
        const CLifeGuard life(view);                                                                         \
        if (unsigned long error = view->Name())                                                              \
            return KOR_PASS_ON(life, view, error);                                                           \
        return 0;                                                                                            \
    }
// The same as the trampoline above, with the event's arguments passed by reference, so an override
// may read or change them.
#define KOR_EVENT_TRAMPOLINE_ARGS(Name)                                                                      \
    unsigned long CViewBaseCtlEvents::_##Name(CObject* object, CMap<CString, CAttribute>& args) {            \
        auto* view = static_cast<CViewBaseCtlEvents*>(object);                                               \
        const CLifeGuard life(view);                                                                         \
        if (unsigned long error = view->Name(args))                                                          \
            return KOR_PASS_ON(life, view, error);                                                           \
        return 0;                                                                                            \
    }

// Each line defines one static _Name that forwards to the virtual Name, so a control's override is
// what actually runs.
KOR_EVENT_TRAMPOLINE(attrIsClickThrough)
KOR_EVENT_TRAMPOLINE_ARGS(onBlockWindow)
KOR_EVENT_TRAMPOLINE(onBlur)
KOR_EVENT_TRAMPOLINE_ARGS(onFocus)
KOR_EVENT_TRAMPOLINE_ARGS(onKeyPress)
KOR_EVENT_TRAMPOLINE_ARGS(onKeyRelease)
KOR_EVENT_TRAMPOLINE(onMouseCancel)
KOR_EVENT_TRAMPOLINE(onMouseCancelR)
KOR_EVENT_TRAMPOLINE(onMouseEnter)
KOR_EVENT_TRAMPOLINE(onMouseExit)
KOR_EVENT_TRAMPOLINE(onMouseTopExit)
KOR_EVENT_TRAMPOLINE_ARGS(onMouseMove)
KOR_EVENT_TRAMPOLINE_ARGS(onMousePress)
KOR_EVENT_TRAMPOLINE_ARGS(onMousePressR)
KOR_EVENT_TRAMPOLINE_ARGS(onMouseRelease)
KOR_EVENT_TRAMPOLINE_ARGS(onMouseReleaseR)
KOR_EVENT_TRAMPOLINE_ARGS(onMouseWheel)
KOR_EVENT_TRAMPOLINE(onUnblockWindow)

#undef KOR_EVENT_TRAMPOLINE
#undef KOR_EVENT_TRAMPOLINE_ARGS

// --- Flags ---

unsigned long CViewBaseCtlEvents::attrIsClickThrough() {
    // Runs when the attribute changes after init, so the flag follows it at run time and not only
    // at creation.
    isClickThrough = getBoolAttribute("is-click-through", false) ? 1 : 0;
    return 0;
}

// --- Events that only run commands (or nothing) here ---

unsigned long CViewBaseCtlEvents::onBlur() {
    // The default does nothing; controls that react to these events override them.
    return 0;
}

unsigned long CViewBaseCtlEvents::onFocus(CMap<CString, CAttribute>&) {
    return 0;
}

unsigned long CViewBaseCtlEvents::onKeyPress(CMap<CString, CAttribute>&) {
    return 0;
}

unsigned long CViewBaseCtlEvents::onKeyRelease(CMap<CString, CAttribute>&) {
    return 0;
}

unsigned long CViewBaseCtlEvents::onMouseTopExit() {
    return 0;
}

unsigned long CViewBaseCtlEvents::onMouseWheel(CMap<CString, CAttribute>&) {
    return 0;
}

// Runs the view's commands bound to Event with no arguments; on failure the life guard decides
// whether the view's path can still be added.
#define KOR_COMMAND_EVENT(Name, Event)                                                                       \
    unsigned long CViewBaseCtlEvents::Name() {                                                               \
        const CLifeGuard life(this);                                                                         \
        if (unsigned long error = runCommand(Event, nullptr))                                                \
            return KOR_PASS_ON(life, this, error);                                                           \
        return 0;                                                                                            \
    }
// The same, but the event's arguments are handed to the commands.
#define KOR_COMMAND_EVENT_ARGS(Name, Event)                                                                  \
    unsigned long CViewBaseCtlEvents::Name(CMap<CString, CAttribute>& args) {                                \
        const CLifeGuard life(this);                                                                         \
        if (unsigned long error = runCommand(Event, &args))                                                  \
            return KOR_PASS_ON(life, this, error);                                                           \
        return 0;                                                                                            \
    }

KOR_COMMAND_EVENT(onMouseCancel, "mouse-cancel")
KOR_COMMAND_EVENT(onMouseCancelR, "mouse-cancel-r")
KOR_COMMAND_EVENT_ARGS(onMouseMove, "mouse-move")
KOR_COMMAND_EVENT_ARGS(onMousePress, "mouse-press")
KOR_COMMAND_EVENT_ARGS(onMousePressR, "mouse-press-r")
KOR_COMMAND_EVENT_ARGS(onMouseRelease, "mouse-release")
KOR_COMMAND_EVENT_ARGS(onMouseReleaseR, "mouse-release-r")

#undef KOR_COMMAND_EVENT
#undef KOR_COMMAND_EVENT_ARGS

// --- Hover ---

unsigned long CViewBaseCtlEvents::onMouseEnter() {
    const CLifeGuard life(this);
    if (unsigned long error = runCommand("mouse-enter", nullptr))
        return KOR_PASS_ON(life, this, error);
    // A mouse-enter command may have released the view; setting the state then would act on a
    // released object, so a gone view ends quietly with 0.
    if (life.gone())
        return 0;
    if (unsigned long error = setState("hover", false))
        return KOR_PASS_ON(life, this, error);
    return 0;
}

unsigned long CViewBaseCtlEvents::onMouseExit() {
    const CLifeGuard life(this);
    if (unsigned long error = runCommand("mouse-exit", nullptr))
        return KOR_PASS_ON(life, this, error);
    if (life.gone())
        return 0;
    if (unsigned long error = unsetState("hover", false))
        return KOR_PASS_ON(life, this, error);
    return 0;
}

// --- Focus ---

unsigned long CViewBaseCtlEvents::resetFocus() {
    // Without a window there is no focus to drop, and this succeeds with 0.
    CObject* window = findWindow();
    if (window == nullptr)
        return 0;
    const CLifeGuard life(this);
    if (unsigned long error = window->runEvent("focus-lost"))
        return KOR_PASS_ON(life, this, error);
    return 0;
}

// --- Window blocking ---

unsigned long CViewBaseCtlEvents::onBlockWindow(CMap<CString, CAttribute>& args) {
    const CLifeGuard life(this);
    CObject* overlay = nullptr;
    // The overlay is made as a child of the root view, not of this view, so it covers the whole
    // window.
    if (unsigned long error = rootView->createChild(overlay, "ui:window-blocker", BlockerName, true, nullptr, nullptr))
        return KOR_PASS_ON(life, this, error);
    // Creating the overlay may already run handlers that release this view.
    if (life.gone())
        return 0;
    // Any pending-release entry under the new overlay's full name is dropped, so the new overlay
    // is not taken for one already on its way out. A root view that is not of this layer keeps no
    // such entries.
    if (auto* root = dynamic_cast<CViewBaseCtlEvents*>(rootView); root != nullptr && overlay != nullptr)
        root->releasingBlockers.remove(overlay->getFullName());

    CObject* window = findWindow();
    if (window == nullptr)
        return 0;
    // A blocked window ignores "mouse-exit": the hover ends first.
    if (unsigned long error = window->runEvent("mouse-exit"))
        return KOR_PASS_ON(life, this, error);
    if (life.gone())
        return 0;

    // insertNode adds an empty "blocked-by" entry to args when none exists; getString gives null
    // when the value is not a string, and then nothing more happens.
    const CAttribute& blockedBy = args.insertNode("blocked-by")->value;
    const CString* blockerPath = blockedBy.getString();
    CObject* blocker = blockerPath != nullptr && !blockerPath->empty() ? findObjectInternal(*blockerPath) : nullptr;
    // When the blocker or its window cannot be found, the overlay stays and the hover has ended,
    // but the window is not told to block.
    if (blocker == nullptr)
        return 0;
    // The blocker view names its own window in the attribute "window"; that window, not the
    // blocker view, is what the owner's window is told it is blocked by.
    const CString blockingWindowPath = blocker->getStringAttribute("window", CString::EmptyString);
    CObject* blockingWindow = blockingWindowPath.empty() ? nullptr : findObjectInternal(blockingWindowPath);
    if (blockingWindow == nullptr)
        return 0;
    CMap<CString, CAttribute> params;
    params.insertNode("blocked-by")->value.setString(blockingWindow->getFullName());
    if (unsigned long error = window->runEvent("block-window", params))
        return KOR_PASS_ON(life, this, error);
    return 0;
}

unsigned long CViewBaseCtlEvents::onUnblockWindow() {
    auto* root = dynamic_cast<CViewBaseCtlEvents*>(rootView);
    if (root != nullptr) {
        // Forget the overlays that have gone meanwhile, then release the first
        // one whose release is not pending yet.
        CMap<CString, bool> stillThere;
        CObject* next = nullptr;
        // The scan keeps every overlay whose release is still pending and picks the first one that
        // is not. Example: with overlays A (pending), B and C, A stays pending and B is released;
        // at the next unblock, if A has gone by then, the set becomes {B} and C is released.
        for (int i = 0; i < root->getChildCount(); ++i) {
            CObject* child = root->getChild(i);
            if (!baseNameOf(child).equalsText(BlockerName))
                continue;
            if (root->releasingBlockers.findNode(child->getFullName()) != nullptr)
                stillThere.insertNode(child->getFullName())->value = true;
            else if (next == nullptr)
                next = child;
        }
        // Entries of overlays that are no longer children of the root are dropped here, so the set
        // never keeps a name whose overlay has gone.
        root->releasingBlockers.swap(stillThere);
        if (next != nullptr) {
            // The overlay is marked before its release is asked for, so a second unblock that
            // arrives before the release takes effect picks the next overlay.
            root->releasingBlockers.insertNode(next->getFullName())->value = true;
            next->releaseBridged();
        }
    }
    // The window is told of each unblock even when no overlay was left to release, so its count
    // drops once per unblock.
    CObject* window = findWindow();
    if (window == nullptr)
        return 0;
    const CLifeGuard life(this);
    if (unsigned long error = window->runEvent("unblock-window"))
        return KOR_PASS_ON(life, this, error);
    return 0;
}

#undef KOR_PASS_ON

} // namespace kor
