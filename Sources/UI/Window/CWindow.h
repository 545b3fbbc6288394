#pragma once
// kor::CWindow, class tag "ui:window-renderer": one window of the editor, a child
// of the window's root view. It finds its root view, the root view's sector map
// and the shared window data, and registers there; on "content-ready" it makes
// its native side (a user pane in the host's window for the embedded main window,
// else a window of its own), renders and shows it. Its platform handler
// (UIWindow_MainWndProc) turns platform events into the window events it runs on
// itself; its render timer draws the dirty sectors of the sector map and hands
// them to the platform, whose draw event blits them.
//
// The process-wide registry of window ids tells event handling whether a window
// survived a call into the host: an id is live from init to release. The
// start-up routine creates its region and unload empties it and deletes it.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectEventBridge.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Text/CString.h"
#include "Platform/CarbonEvents.h"
#include "Platform/CoreGraphics.h"
#include "Platform/MacControls.h"
#include "Platform/MacWindows.h"
#include "Platform/Multiprocessing.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewWindow.h"
#include "UI/Views/CWindowSharedData.h"

namespace kor {

class CWindow : public CObject, public CViewWindow {
public:
    // Guards LastUniqueWindowId and UniqueWindows; null outside start-up and unload.
    static MPCriticalRegionID UniqueWindowIdSync;
    // The set of live window ids (the value is always true).
    static CMap<int32_t, bool> UniqueWindows;
    // The id handed out last.
    static int32_t LastUniqueWindowId;
    // Whether the window of that id is still live.
    static bool isWindowLive(int32_t id);

    // The event types of the handlers on the native window and on the user pane.
    static const EventTypeSpec WinEvents[10];
    static const EventTypeSpec WinDrawEvents[2];
    static const EventTypeSpec CtlEvents[3];
    // Window of its own: no title bar, compositing, standard handler.
    static constexpr WindowAttributes kOwnWindowAttributes =
        kWindowStandardHandlerAttribute | kWindowCompositingAttribute | kWindowNoTitleBarAttribute;
    static constexpr int kMaxDrawLoadSamples = 20;

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);

    ~CWindow() override;

    unsigned long init() override;
    unsigned long initAttrs() override;
    void performRelease() override;

    // --- Attribute and event operations ---
    virtual unsigned long attrOrigin();
    virtual unsigned long onActivateWindow();
    virtual unsigned long onAutoClickTimer();
    virtual unsigned long onBlockWindow(CMap<CString, CAttribute>& args);
    virtual unsigned long onChangeKeyFocus(CMap<CString, CAttribute>& args);
    virtual unsigned long onCloseApp();
    virtual unsigned long onCloseWindow();
    virtual unsigned long onConstrainWindow();
    virtual unsigned long onContentReady();
    virtual unsigned long onDeactivateTimer();
    virtual unsigned long onDeactivateWindow();
    virtual unsigned long onFocusLost();
    virtual unsigned long onKeyPress(CMap<CString, CAttribute>& args);
    virtual unsigned long onKeyRelease(CMap<CString, CAttribute>& args);
    virtual unsigned long onMouseButton(CMap<CString, CAttribute>& args);
    virtual unsigned long onMouseButtonReset();
    virtual unsigned long onMouseExit();
    virtual unsigned long onMouseMove(CMap<CString, CAttribute>& args);
    virtual unsigned long onMouseWheel(CMap<CString, CAttribute>& args);
    virtual unsigned long onPaint(CMap<CString, CAttribute>& args);
    virtual unsigned long onPopupChanged(CMap<CString, CAttribute>& args);
    virtual unsigned long onPopupClose();
    virtual unsigned long onRenderTimer();
    virtual unsigned long onResetAutoClick();
    virtual unsigned long onUnblockWindow();
    virtual unsigned long onUpdateWindowBounds();
    virtual unsigned long onUpdateWindowOrigin();

    // --- Keys (CWindowInput.cpp) ---
    // The shortcut of a command key (ctrl held): select all, cut, copy, paste,
    // undo, redo; 0 for every other code.
    static int32_t shortcutOf(int32_t code);
    // Translates one key event and delivers it to the key-focus view.
    unsigned long translateKey(CMap<CString, CAttribute>& args, bool isPress);

    // --- Native side ---
    unsigned long createWindow();
    void destroyWindow();
    // The window of the view under which this window's root view was made, or null.
    CWindow* getParentWindow();
    // The root view's area width and height.
    void getWindowSize(double& width, double& height) const;

    // --- Rendering ---
    unsigned long render();
    unsigned long renderCalcUpdates();
    void renderSector(int index);
    void invalidateSector(int index);
    // The render entry of a host that drives the refresh itself.
    void handleRefresh();

    // --- Placement ---
    unsigned long updateWindowAlignment();
    unsigned long updateWindowBounds(bool isImmediate);
    unsigned long updateWindowBoundsReal();
    unsigned long constrainWindowToScreen(bool isImmediate);

    // --- CViewWindow ---
    WindowRef getViewWindowRef() const override { return nativeWindow; }
    WindowRef getBaseWindow() const override;
    unsigned long updateWindowOrigin() override;
    double getOriginX() const override { return originX; }
    double getOriginY() const override { return originY; }
    double getActualOriginX() const override { return actualOriginX; }
    double getActualOriginY() const override { return actualOriginY; }
    CSectorMap* getViewSectorMap() const override { return sectorMap; }
    CObject* getWindowObject() override { return this; }
    CView* getWindowRootView() const override { return rootView; }
    CString getWindowUniqueName() const override { return uniqueName; }
    void setKeyboardHook() override;
    void resetKeyboardHook() override;

    // --- Fields ---
    double autoClickDeadline = 0.0;
    CObject* autoClickTimer = nullptr;
    CObjectEventBridge* eventBridge = nullptr;
    double constrainY = 0.0;
    CObject* deactivateTimer = nullptr;
    double staticViewDrawTime = 0.0;
    CArray<double, 4 * static_cast<int>(sizeof(double))> drawLoadSamples;
    CGlobalSettings* globalSettings = nullptr;
    double focusHoldTime = 0.0;
    // How many blocks are in force (each "block-window" adds one, each
    // "unblock-window" takes one away, never below 0); blocked while above 0.
    int32_t isBlocked = 0;
    bool isExportDrawLoad = false;
    bool isHelperWindow = false;
    bool isEmbedded = false;
    bool isMainWindow = false;
    bool isPluginVst = false;
    bool isPopupWindow = false;
    bool isNativeCreated = false;
    bool isBoundsPending = false;
    ControlRef hostControl = nullptr;
    WindowRef nativeWindow = nullptr;
    CGContextRef drawContext = nullptr;
    EventHandlerRef controlHandler = nullptr;
    EventHandlerRef windowHandler = nullptr;
    bool hasKeyboardFocus = false;
    CArray<int32_t, 8 * static_cast<int>(sizeof(int32_t))> paintList;
    bool isCompositing = false;
    EventHandlerUPP handlerProc = nullptr;
    WindowRef previousFocusWindow = nullptr;
    ControlRef userPane = nullptr;
    WindowGroupRef windowGroup = nullptr;
    CObject* renderTimer = nullptr;
    CView* rootView = nullptr;
    CSectorMap* sectorMap = nullptr;
    int32_t uniqueWindowId = 0;
    CString uniqueName;
    double actualOriginX = 0.0;
    double actualOriginY = 0.0;
    double baseOriginX = 0.0;
    double baseOriginY = 0.0;
    double originX = 0.0;
    double originY = 0.0;
    CWindowSharedData* sharedData = nullptr;

protected:
    CWindow() = default;

private:
    static unsigned long _attrOrigin(CObject* object);
    static unsigned long _onActivateWindow(CObject* object);
    static unsigned long _onAutoClickTimer(CObject* object);
    static unsigned long _onBlockWindow(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onChangeKeyFocus(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onCloseApp(CObject* object);
    static unsigned long _onCloseWindow(CObject* object);
    static unsigned long _onConstrainWindow(CObject* object);
    static unsigned long _onContentReady(CObject* object);
    static unsigned long _onDeactivateTimer(CObject* object);
    static unsigned long _onDeactivateWindow(CObject* object);
    static unsigned long _onFocusLost(CObject* object);
    static unsigned long _onKeyPress(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onKeyRelease(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onMouseButton(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onMouseButtonReset(CObject* object);
    static unsigned long _onMouseExit(CObject* object);
    static unsigned long _onMouseMove(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onMouseWheel(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onPaint(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onPopupChanged(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onPopupClose(CObject* object);
    static unsigned long _onRenderTimer(CObject* object);
    static unsigned long _onResetAutoClick(CObject* object);
    static unsigned long _onUnblockWindow(CObject* object);
    static unsigned long _onUpdateWindowBounds(CObject* object);
    static unsigned long _onUpdateWindowOrigin(CObject* object);

    // Disposes of the user pane, removes the two event handlers, disposes of the
    // native window unless it is embedded and releases the window group; each
    // that exists, each left null.
    void releaseNativeParts();
    // Releases what a failed creation made (releaseNativeParts), then returns error.
    unsigned long abandonCreation(unsigned long error);
    // Sets an attribute of this window without its handler.
    unsigned long setPlain(const char* name, double value);
    // Stores a key event's modifiers; unless blocked, translates and delivers it.
    unsigned long onKey(CMap<CString, CAttribute>& args, bool isPress);
    // --- Mouse dispatch (CWindowMouse.cpp) ---
    // Records the mouse event in the shared record.
    void recordMouse(const CMap<CString, CAttribute>& args);
    // The view at a path of the shared data, or null.
    CView* viewAt(const CString& path) const;
    // The window object of a view (its root view's "window"), or null.
    CWindow* windowOf(const CView* view) const;
    // Sends a press or release to the target view, with its focus, capture and
    // hover consequences.
    unsigned long deliverButton(CView* target, CMap<CString, CAttribute>& args, int32_t button, bool isPress,
                                double x, double y);
};

// The platform handler of the window's native window and user pane (user data:
// the window object): translates the events it knows into window events.
OSStatus UIWindow_MainWndProc(EventHandlerCallRef callRef, EventRef event, void* userData);
unsigned long UIWindow_MainWndProc_Perform(EventHandlerCallRef callRef, EventRef event, CWindow* window,
                                           long& result);
// Runs "paint" on the window with the context of a draw event.
unsigned long UIWindow_MainWndProc_PerformDraw(EventRef event, CWindow* window);

// The framework key code of a Mac virtual key code, or 0 for a key that has none.
int32_t translateVirtualKey(UInt32 virtualKeyCode);
// The character of the first one or two UTF-16 units of a key's text: a
// surrogate pair combined, a lone surrogate U+FFFD, nothing 0.
int32_t keyTextCodePoint(const uint16_t* units, int count);

} // namespace kor
