/*
 * Implements the editor window object. It keeps the registry of window ids and the handler table
 * whose trampolines route framework events to member operations. init wires the window to its root
 * view, sector map, shared data, event bridge and timers; initAttrs must follow it, because it
 * listens to timers that init created. createWindow builds the native window, user pane and
 * platform handlers once the children are done and the root view is at least 1 by 1; after that,
 * further calls only update the bounds. destroyWindow undoes createWindow and is reached from
 * close, release and the destructor; isNativeCreated makes repeated calls do nothing.
 */
#include "UI/Window/CWindow.h"

#include <cmath>

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Window/CKeyboardHook.h"

KOR_ERROR_SOURCE("Sources/UI/CWindow")

namespace kor {

// Stays null until start-up creates the region; until then enterIds and exitIds skip locking.
MPCriticalRegionID CWindow::UniqueWindowIdSync = nullptr;
CMap<int32_t, bool> CWindow::UniqueWindows;
// Incremented before each use, so the ids handed out start at 1 and never match the field default
// 0.
int32_t CWindow::LastUniqueWindowId = 0;

// The count 10 passed at handler installation in createWindow must match this array's length.
const EventTypeSpec CWindow::WinEvents[10] = {
    {kEventClassWindow, kEventWindowActivated},      {kEventClassWindow, kEventWindowDeactivated},
    {kEventClassWindow, kEventWindowClose},          {kEventClassWindow, kEventWindowShown},
    {kEventClassMouse, kEventMouseDown},             {kEventClassMouse, kEventMouseDragged},
    {kEventClassMouse, kEventMouseMoved},            {kEventClassMouse, kEventMouseUp},
    {kEventClassWindow, kEventWindowFocusAcquired},  {kEventClassWindow, kEventWindowFocusRelinquish}};
// Added to the window handler only for a non-compositing window, which then receives the draw
// events itself.
const EventTypeSpec CWindow::WinDrawEvents[2] = {{kEventClassWindow, kEventWindowDrawContent},
                                                 {kEventClassWindow, kEventWindowUpdate}};
// Installed on the user pane; the tracking-area exit event relies on the tracking area that
// createWindow adds to a compositing window.
const EventTypeSpec CWindow::CtlEvents[3] = {{kEventClassControl, kEventControlDraw},
                                             {kEventClassControl, kEventControlTrackingAreaExited},
                                             {kEventClassMouse, kEventMouseWheelMoved}};

namespace {

// The region is held for one map operation only; without a region (outside
// start-up and unload, as in tools) the map is used as it is.
void enterIds() {
    if (CWindow::UniqueWindowIdSync != nullptr)
        MPEnterCriticalRegion(CWindow::UniqueWindowIdSync, kDurationForever);
}
void exitIds() {
    if (CWindow::UniqueWindowIdSync != nullptr)
        MPExitCriticalRegion(CWindow::UniqueWindowIdSync);
}

// A platform coordinate from a window coordinate: clamped to 16 bits, then
// truncated toward zero.
SInt16 coordinate(double value) {
    // The negated comparisons also send NaN to -32768. For example, 40000.7 gives 32767, -12.9
    // gives -12, and 100.9 gives 100.
    if (!(value > -32768.0))
        return -32768;
    if (!(value < 32767.0))
        return 32767;
    return static_cast<SInt16>(std::trunc(value));
}

} // namespace

// performRelease deletes the id, so this turns false from release on even while the object still
// exists.
bool CWindow::isWindowLive(int32_t id) {
    enterIds();
    const bool live = UniqueWindows.findNode(id) != nullptr;
    exitIds();
    return live;
}

// Factory for the object system; the window is tied to the handler table it dispatches through.
CObject* CWindow::create(const CObjectHandlers* handlers) {
    auto* window = new CWindow;
    window->setHandlers(handlers);
    return window;
}

// Each trampoline casts the object back to CWindow and calls the member of the same name. On error
// it passes the code on, tagged with the window's full name; 0 means success.
#define KOR_WINDOW_TRAMPOLINE(Name)                                                                          \
    unsigned long CWindow::_##Name(CObject* object) {                                                        \
        auto* window = static_cast<CWindow*>(object);                                                        \
        if (unsigned long error = window->Name())                                                            \
            return thisSource.at(window->m_fullName).passOn(error);                                          \
        return 0;                                                                                            \
    }

KOR_WINDOW_TRAMPOLINE(attrOrigin)
KOR_WINDOW_TRAMPOLINE(onActivateWindow)
KOR_WINDOW_TRAMPOLINE(onAutoClickTimer)
KOR_WINDOW_TRAMPOLINE(onCloseApp)
KOR_WINDOW_TRAMPOLINE(onCloseWindow)
KOR_WINDOW_TRAMPOLINE(onConstrainWindow)
KOR_WINDOW_TRAMPOLINE(onContentReady)
KOR_WINDOW_TRAMPOLINE(onDeactivateTimer)
KOR_WINDOW_TRAMPOLINE(onDeactivateWindow)
KOR_WINDOW_TRAMPOLINE(onFocusLost)
KOR_WINDOW_TRAMPOLINE(onMouseButtonReset)
KOR_WINDOW_TRAMPOLINE(onMouseExit)
KOR_WINDOW_TRAMPOLINE(onPopupClose)
KOR_WINDOW_TRAMPOLINE(onRenderTimer)
KOR_WINDOW_TRAMPOLINE(onResetAutoClick)
KOR_WINDOW_TRAMPOLINE(onUnblockWindow)
KOR_WINDOW_TRAMPOLINE(onUpdateWindowBounds)
KOR_WINDOW_TRAMPOLINE(onUpdateWindowOrigin)

#define KOR_WINDOW_ARGS_TRAMPOLINE(Name)                                                                     \
    unsigned long CWindow::_##Name(CObject* object, CMap<CString, CAttribute>& args) {                       \
        auto* window = static_cast<CWindow*>(object);                                                        \
        if (unsigned long error = window->Name(args))                                                        \
            return thisSource.at(window->m_fullName).passOn(error);                                          \
        return 0;                                                                                            \
    }

KOR_WINDOW_ARGS_TRAMPOLINE(onBlockWindow)
KOR_WINDOW_ARGS_TRAMPOLINE(onChangeKeyFocus)
KOR_WINDOW_ARGS_TRAMPOLINE(onKeyPress)
KOR_WINDOW_ARGS_TRAMPOLINE(onKeyRelease)
KOR_WINDOW_ARGS_TRAMPOLINE(onMouseButton)
KOR_WINDOW_ARGS_TRAMPOLINE(onMouseMove)
KOR_WINDOW_ARGS_TRAMPOLINE(onMouseWheel)
KOR_WINDOW_ARGS_TRAMPOLINE(onPaint)
KOR_WINDOW_ARGS_TRAMPOLINE(onPopupChanged)

#undef KOR_WINDOW_ARGS_TRAMPOLINE

void CWindow::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    // x and y share one handler, so a change to either runs attrOrigin.
    table.regAttr("x", &_attrOrigin);
    table.regAttr("y", &_attrOrigin);
    table.regEvent("activate-window", &_onActivateWindow);
    table.regEvent("auto-click-timer", &_onAutoClickTimer);
    table.regEvent("block-window", &_onBlockWindow);
    table.regEvent("change-key-focus", &_onChangeKeyFocus);
    table.regEvent("close-app", &_onCloseApp);
    table.regEvent("close-window", &_onCloseWindow);
    table.regEvent("constrain-window", &_onConstrainWindow);
    table.regEvent("content-ready", &_onContentReady);
    table.regEvent("deactivate-timer", &_onDeactivateTimer);
    table.regEvent("deactivate-window", &_onDeactivateWindow);
    table.regEvent("focus-lost", &_onFocusLost);
    table.regEvent("key-press", &_onKeyPress);
    table.regEvent("key-release", &_onKeyRelease);
    table.regEvent("mouse-button", &_onMouseButton);
    table.regEvent("mouse-button-reset", &_onMouseButtonReset);
    table.regEvent("mouse-exit", &_onMouseExit);
    table.regEvent("mouse-move", &_onMouseMove);
    table.regEvent("mouse-wheel", &_onMouseWheel);
    table.regEvent("paint", &_onPaint);
    table.regEvent("popup-changed", &_onPopupChanged);
    table.regEvent("popup-close", &_onPopupClose);
    table.regEvent("render-timer", &_onRenderTimer);
    table.regEvent("reset-auto-click", &_onResetAutoClick);
    table.regEvent("unblock-window", &_onUnblockWindow);
    table.regEvent("update-window-bounds", &_onUpdateWindowBounds);
    table.regEvent("update-window-origin", &_onUpdateWindowOrigin);
}

CWindow::~CWindow() {
    // A window destroyed without its release (a failed creation) leaves nothing behind.
    destroyWindow();
}

// The steps run in dependency order: base init, global settings, id, root view, sector map, shared
// data, event bridge, then timers. Any failure returns at once and leaves earlier steps in place;
// for example, the id stays registered until performRelease removes it.
unsigned long CWindow::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(m_fullName).passOn(error);
    cptr<CGlobalSettings*> settings;
    if (unsigned long error = findObjectChecked(settings, "ui.global-settings"))
        return thisSource.at(m_fullName).passOn(error);
    globalSettings = settings;
    staticViewDrawTime = CViewBaseState::Time;
    isExportDrawLoad = getBoolAttribute("is-export-draw-load", false);
    isPluginVst = getBoolAttribute("is-plugin-vst", false);
    isBoundsPending = false;

    // Allocation and registration happen under one hold of the region (when it exists), so two
    // windows cannot take the same id.
    enterIds();
    uniqueWindowId = ++LastUniqueWindowId;
    UniqueWindows.insertNode(uniqueWindowId)->value = true;
    exitIds();

    windowGroup = nullptr;
    controlHandler = nullptr;
    windowHandler = nullptr;
    hasKeyboardFocus = false;
    previousFocusWindow = nullptr;
    userPane = nullptr;
    // The same platform handler is later installed on both the user pane and the native window.
    handlerProc = &UIWindow_MainWndProc;
    isMainWindow = getBoolAttribute("is-main-window", false);

    // The window must be a direct child of a CView. That view learns this window's full name in
    // its "window" attribute, which getParentWindow reads back from root views.
    rootView = dynamic_cast<CView*>(getParent());
    if (rootView == nullptr)
        return thisSource.at(m_fullName).raise("@korstr_CWindow_init_NoRootView Unable to find root view.");
    if (unsigned long error = rootView->setAttribute("window", m_fullName, true))
        return thisSource.at(m_fullName).passOn(error);
    constrainY = rootView->getDoubleAttribute("constrain-y", 0.0);
    sectorMap = rootView->sectorMap.get();
    if (sectorMap == nullptr)
        return thisSource.at(m_fullName).raise("@korstr_CWindow_init_NoSectorMap Unable to find sector map.");
    uniqueName = rootView->getStringAttribute("unique-name", CString());

    cptr<CWindowSharedData*> shared;
    if (unsigned long error = findObjectChecked(shared, "ui.window-shared-data"))
        return thisSource.at(m_fullName).passOn(error);
    sharedData = shared;
    sharedData->registerWindow(this);

    unsigned long bridgeThread = 0;
    CObjectEventBridge* bridge = nullptr;
    locateEventBridge(bridgeThread, bridge);
    // The bridge must belong to the task running init; a bridge on another task, or none at all,
    // fails init.
    if (bridge == nullptr || bridgeThread != static_cast<unsigned long>(MPCurrentTaskID()))
        return thisSource.at(m_fullName).raise(
            "@korstr_CWindow_init_NoEventBridge Unable to locate a suitable event bridge.");
    eventBridge = bridge;

    // Each timer is a "core:timer" child whose "fps" is copied from the named attribute of this
    // window, 0.0 when absent. For example, with "cursor-fps" at 10, the cursor timer gets fps 10.
    auto makeTimer = [this](const char* name, const char* rateAttribute, CObject*& timer) -> unsigned long {
        CMap<CString, CAttribute> attributes;
        attributes.insertNode("fps")->value.setDouble(getDoubleAttribute(rateAttribute, 0.0));
        return createChild(timer, "core:timer", name, false, &attributes, nullptr);
    };
    // The cursor timer is not kept in a field; only its full name goes to the root view.
    CObject* cursorTimer = nullptr;
    if (unsigned long error = makeTimer("cursor-timer", "cursor-fps", cursorTimer))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = makeTimer("render-timer", "fps", renderTimer))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = rootView->setAttribute("cursor-timer", cursorTimer->getFullName(), true))
        return thisSource.at(m_fullName).passOn(error);
    // The starting origin comes from the root view's window-x and window-y, 0 when absent.
    if (unsigned long error = setAttribute("x", rootView->getIntAttribute("window-x", 0), false))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = setAttribute("y", rootView->getIntAttribute("window-y", 0), false))
        return thisSource.at(m_fullName).passOn(error);
    isHelperWindow = rootView->getBoolAttribute("is-helper-window", false);
    isPopupWindow = rootView->getBoolAttribute("is-popup-window", false);
    // A popup records its opener in the shared data; an empty "opener" path records a null opener,
    // which onCloseWindow then has nobody to notify.
    if (isPopupWindow) {
        const CString openerPath = rootView->getStringAttribute("opener", CString());
        sharedData->setPopupWindow(openerPath.empty() ? nullptr : findObjectInternal(openerPath), this);
    }
    if (unsigned long error = makeTimer("deactivate-timer", "deactivate-fps", deactivateTimer))
        return thisSource.at(m_fullName).passOn(error);
    // The auto-click timer exists only when auto-click-timeout is positive, so autoClickTimer can
    // stay null and is checked before use.
    if (rootView->getDoubleAttribute("auto-click-timeout", 0.0) > 0.0)
        if (unsigned long error = makeTimer("auto-click-timer", "auto-click-fps", autoClickTimer))
            return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// renderTimer is used without a null check, so init must have succeeded first. Each timer's "tick"
// is turned into the window event of the same name as the timer, which the handler table maps to
// the matching operation.
unsigned long CWindow::initAttrs() {
    if (unsigned long error = CObject::initAttrs())
        return thisSource.at(m_fullName).passOn(error);
    if (isMainWindow)
        sharedData->setMainAppWindow(this);
    listenObject(renderTimer->getFullName(), "tick", "render-timer");
    if (autoClickTimer != nullptr)
        listenObject(autoClickTimer->getFullName(), "tick", "auto-click-timer");
    if (deactivateTimer != nullptr)
        listenObject(deactivateTimer->getFullName(), "tick", "deactivate-timer");
    return 0;
}

// The id goes first, so isWindowLive reports the window gone before shared data and the native
// side are released.
void CWindow::performRelease() {
    enterIds();
    if (auto* node = UniqueWindows.findNode(uniqueWindowId))
        UniqueWindows.deleteNode(node);
    exitIds();
    if (sharedData != nullptr)
        sharedData->unregisterWindow(this);
    destroyWindow();
    CObject::performRelease();
}

// Both stay 0 when the root view or its area is missing; createWindow treats anything under 1 as
// nothing to build yet.
void CWindow::getWindowSize(double& width, double& height) const {
    width = height = 0.0;
    if (rootView != nullptr && rootView->viewArea != nullptr) {
        width = rootView->viewArea->totalRect.width;
        height = rootView->viewArea->totalRect.height;
    }
}

WindowRef CWindow::getBaseWindow() const {
    CObject* root = getRoot();
    // The host's window, stored on the root object as "ParentWindow"; null when absent.
    return root != nullptr ? static_cast<WindowRef>(root->getPointerAttribute("ParentWindow", nullptr)) : nullptr;
}

void CWindow::setKeyboardHook() {
    // Needs the native window, so the hook is set only after createWindow; the window handler then
    // receives the raw key events.
    if (KeyboardHook != nullptr && nativeWindow != nullptr)
        KeyboardHook->setHook(windowHandler, nativeWindow);
}

void CWindow::resetKeyboardHook() {
    // Resets the process-wide hook whichever window set it.
    if (KeyboardHook != nullptr)
        KeyboardHook->resetHook();
}

// --- Events ---

unsigned long CWindow::onMouseButtonReset() {
    return 0;
}

unsigned long CWindow::onCloseWindow() {
    // A popup's opener hears "popup-closed" before the shared popup slot is cleared. If that event
    // fails, the close stops there and the native window stays.
    if (isPopupWindow && sharedData != nullptr) {
        if (CObject* opener = sharedData->getPopupOpener())
            if (unsigned long error = opener->runEvent("popup-closed"))
                return thisSource.at(m_fullName).passOn(error);
        sharedData->setPopupWindow(nullptr, nullptr);
    }
    // After the native side is gone, the root view is released through the bridge.
    destroyWindow();
    if (rootView != nullptr)
        rootView->releaseBridged();
    return 0;
}

unsigned long CWindow::onCloseApp() {
    // The close goes to the main window's root view as "close-window". A missing main window, or
    // an embedded one whose native window belongs to the host, is left alone and the call
    // succeeds.
    CObject* main = sharedData != nullptr ? sharedData->getMainAppWindow() : nullptr;
    auto* window = dynamic_cast<CWindow*>(main);
    if (window == nullptr || window->isEmbedded || window->rootView == nullptr)
        return 0;
    if (unsigned long error = window->rootView->runEvent("close-window"))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Native side ---

CWindow* CWindow::getParentWindow() {
    // Walks from the root view to its viewRoot's parent view, then to that view's viewRoot, and
    // resolves its "window" path. Any missing link or an empty path gives null.
    auto* root = dynamic_cast<CView*>(getParent());
    if (root == nullptr || root->viewRoot == nullptr)
        return nullptr;
    auto* above = dynamic_cast<CView*>(root->viewRoot->getParent());
    if (above == nullptr || above->viewRoot == nullptr)
        return nullptr;
    const CString path = above->viewRoot->getStringAttribute("window", CString());
    return path.empty() ? nullptr : dynamic_cast<CWindow*>(findObjectInternal(path));
}

void CWindow::releaseNativeParts() {
    if (userPane != nullptr)
        DisposeControl(userPane);
    userPane = nullptr;
    if (windowHandler != nullptr)
        RemoveEventHandler(windowHandler);
    windowHandler = nullptr;
    if (controlHandler != nullptr)
        RemoveEventHandler(controlHandler);
    controlHandler = nullptr;
    // An embedded window's native window is the host's.
    if (!isEmbedded && nativeWindow != nullptr) {
        DisposeWindow(nativeWindow);
        nativeWindow = nullptr;
    }
    if (windowGroup != nullptr)
        ReleaseWindowGroup(windowGroup);
    windowGroup = nullptr;
}

unsigned long CWindow::abandonCreation(unsigned long error) {
    releaseNativeParts();
    return error;
}

unsigned long CWindow::createWindow() {
    // Before the children are done the content is incomplete; the call succeeds without doing
    // anything and a later call builds the window.
    if (getState() < StateChildsDone)
        return 0;
    double width = 0.0, height = 0.0;
    getWindowSize(width, height);
    // For example, a root view 0.5 wide gives no window yet, and still no error.
    if (width < 1.0 || height < 1.0)
        return 0;
    // After the first creation a call only moves or resizes the existing window.
    if (isNativeCreated) {
        if (unsigned long error = updateWindowBounds(false))
            return thisSource.at(m_fullName).passOn(error);
        return 0;
    }
    // A popup clears the shared focused view before it takes the user focus further down.
    if (isPopupWindow)
        if (unsigned long error = sharedData->setFocusedView(nullptr, nullptr, false))
            return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = updateWindowAlignment())
        return thisSource.at(m_fullName).passOn(error);
    // The sector map is sized to the whole content before anything native exists.
    if (unsigned long error = sectorMap->resize(rootView, width, height))
        return thisSource.at(m_fullName).passOn(error);

    CObject* root = getRoot();
    nativeWindow = static_cast<WindowRef>(root->getPointerAttribute("ParentWindow", nullptr));
    hostControl = isMainWindow ? static_cast<ControlRef>(root->getPointerAttribute("ParentControl", nullptr))
                               : nullptr;
    // isEmbedded can still be true from an earlier creation, since destroyWindow leaves it set;
    // losing the host window since then is an error.
    if (nativeWindow == nullptr && isEmbedded)
        return thisSource.at(m_fullName).raise(
            "@korstr_CWindow_createWindow_BaseWindowError Unable to find base window.");
    // Embedded means the main window with a host window; every other window drops ParentWindow and
    // gets a window of its own.
    isEmbedded = nativeWindow != nullptr && isMainWindow;
    if (!isEmbedded)
        nativeWindow = nullptr;
    // The embedded pane's origin is the top-left of the host window's content area in global
    // coordinates, replacing x and y.
    if (isEmbedded) {
        Rect content = {0, 0, 0, 0};
        GetWindowBounds(nativeWindow, kWindowContentRgn, &content);
        originX = content.left;
        originY = content.top;
    }
    // For example, origin (100.6, 50) with size 300 by 200 gives left 100, top 50, bottom 250 and
    // right 400; the sums use the truncated left and top.
    const SInt16 left = coordinate(originX), top = coordinate(originY);
    const Rect bounds = {top, left, coordinate(top + height), coordinate(left + width)};
    OSStatus status = noErr;
    if (!isEmbedded) {
        // is-mac-window-fix selects a floating window instead of a utility window.
        const WindowClass windowClass =
            getBoolAttribute("is-mac-window-fix", false) ? kFloatingWindowClass : kUtilityWindowClass;
        status = CreateNewWindow(windowClass, kOwnWindowAttributes, &bounds, &nativeWindow);
        if (status != noErr) {
            // Cleared so releaseNativeParts does not dispose of a window that was never made.
            nativeWindow = nullptr;
            return abandonCreation(thisSource.at(m_fullName).raise(
                "@korstr_CWindow_createWindow_CreateWinMac Unable to create new window (error %1).", itos(status)));
        }
        // Windows other than the main one are brought to the front. A helper window first gets a
        // group of its own, sent behind the utility-window group.
        if (!isMainWindow) {
            if (isHelperWindow) {
                if ((status = CreateWindowGroup(0, &windowGroup)) != noErr) {
                    // Cleared so releaseNativeParts does not release a group that was never made.
                    windowGroup = nullptr;
                    return abandonCreation(thisSource.at(m_fullName).raise(
                        "@korstr_CWindow_createWindow_CreateBaseWinGroupMac Unable to create window group (error "
                        "%1).",
                        itos(status)));
                }
                if ((status = SendWindowGroupBehind(GetWindowGroupOfClass(kUtilityWindowClass), windowGroup)) !=
                    noErr)
                    return abandonCreation(thisSource.at(m_fullName).raise(
                        "@korstr_CWindow_createWindow_SendWindowGroupBehind Unable to send window group behind "
                        "(error %1).",
                        itos(status)));
                if ((status = SetWindowGroup(nativeWindow, windowGroup)) != noErr)
                    return abandonCreation(thisSource.at(m_fullName).raise(
                        "@korstr_CWindow_createWindow_SetWinGroupMac Unable to set window group (error %1).",
                        itos(status)));
            }
            BringToFront(nativeWindow);
        }
    }
    // The pane is window-local, starting at 0,0 and sized like the root view, clamped to 16 bits.
    const Rect paneBounds = {0, 0, coordinate(height), coordinate(width)};
    if ((status = CreateUserPaneControl(nullptr, &paneBounds, 0, &userPane)) != noErr) {
        userPane = nullptr;
        return abandonCreation(thisSource.at(m_fullName).raise(
            "@korstr_CWindow_createWindow_ControlErrorMac Unable to create control (error %1).", itos(status)));
    }
    // The main window publishes its pane to the host as "OpControl" on the root object.
    if (isMainWindow)
        if (unsigned long error = root->setAttribute("OpControl", static_cast<void*>(userPane), true))
            return abandonCreation(thisSource.at(m_fullName).passOn(error));
    // Both handlers get this object as user data, so UIWindow_MainWndProc can route events back to
    // it; releaseNativeParts removes them.
    if ((status = InstallEventHandler(GetControlEventTarget(userPane), handlerProc, 3, CtlEvents, this,
                                      &controlHandler)) != noErr) {
        controlHandler = nullptr;
        return abandonCreation(thisSource.at(m_fullName).raise(
            "@korstr_CWindow_createWindow_ControlHandlerErrorMac Unable to install control event handler (error "
            "%1).",
            itos(status)));
    }
    // For an embedded window this handler sits on the host's window.
    if ((status = InstallEventHandler(GetWindowEventTarget(nativeWindow), handlerProc, 10, WinEvents, this,
                                      &windowHandler)) != noErr) {
        windowHandler = nullptr;
        return abandonCreation(thisSource.at(m_fullName).raise(
            "@korstr_CWindow_createWindow_HandlerErrorMac Unable to install window event handler (error %1).",
            itos(status)));
    }
    // A compositing window takes the pane as a subview of the host control, else the content view,
    // else the root view, with a tracking area for exit events. Otherwise the window handler also
    // takes the draw events and the pane is embedded in the host control or the root control,
    // which is created if missing.
    isCompositing = (GetWindowAttributes(nativeWindow) & kWindowCompositingAttribute) != 0;
    if (isCompositing) {
        HIViewRef parent = hostControl;
        if (parent == nullptr) {
            const HIViewRef root = HIViewGetRoot(nativeWindow);
            if (HIViewFindByID(root, kHIViewWindowContentID, &parent) != noErr)
                parent = root;
        }
        HIViewAddSubview(parent, userPane);
        HIViewNewTrackingArea(userPane, nullptr, 1, nullptr);
    } else {
        AddEventTypesToHandler(windowHandler, 2, WinDrawEvents);
        ControlRef parent = hostControl;
        if (parent == nullptr && GetRootControl(nativeWindow, &parent) != noErr)
            CreateRootControl(nativeWindow, &parent);
        EmbedControl(userPane, parent);
    }
    // A popup takes the user focus and remembers who had it; destroyWindow gives the focus back.
    if (isPopupWindow) {
        previousFocusWindow = GetUserFocusWindow();
        SetUserFocusWindow(nativeWindow);
    }
    if (isHelperWindow)
        sharedData->setRealFocusedWindow(this);
    // Set last, so any failure above leaves it false: destroyWindow then skips, and a later call
    // tries again from scratch.
    isNativeCreated = true;
    return 0;
}

void CWindow::destroyWindow() {
    // Does nothing until createWindow has finished, which makes repeated calls from close, release
    // and the destructor harmless.
    if (!isNativeCreated)
        return;
    if (isPopupWindow && previousFocusWindow != nullptr)
        SetUserFocusWindow(previousFocusWindow);
    previousFocusWindow = nullptr;
    // Helper windows leave the keyboard hook alone; every other window resets it, even a hook set
    // by another window.
    if (!isHelperWindow)
        resetKeyboardHook();
    releaseNativeParts();
    // Cleared so that a later createWindow builds afresh instead of only updating the bounds.
    isNativeCreated = false;
}

} // namespace kor
