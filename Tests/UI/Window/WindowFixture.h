/*
 * Supplies the fixture and recording classes that window tests share. WindowTest extends ViewTest:
 * SetUp registers the timer, global settings, the recording window under "ui:window-renderer" and
 * the two test views, adds a global-settings object, and clears the static logs and injected
 * input. openWindow makes a root view, lays it out, attaches a window object and by default sends
 * content-ready; input places a CInputView over a parent and flushes its root's layout.
 * CRecordingWindow logs chosen window events into Log and, while PassOn holds, forwards them to
 * the window's own handlers; CInputView logs view events as text lines into Events before the
 * usual view handling, and COpenerView counts popup-closed. Log and Events are static, so every
 * window and view writes to the same lists, which SetUp clears for each test.
 */
#pragma once
// The window object's tests: an editor tree with global settings, timers and a
// window class whose events of mouse, keys and focus are recorded as well as
// handled; a popup opener; helpers that open a root view with its window.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Objects/CStdEventBridge.h"
#include "Core/Objects/CUIEventBridge.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Services/CTimer.h"
#include "Platform/CoreFoundation.h"
#include "Platform/InputInjection.h"
#include "Support/ErrorChain.h"
#include "Support/HeadlessWindows.h"
#include "UI/Graphics/CLinearBitmap.h"
#include "UI/Views/ViewFixture.h"
#include "UI/Window/CKeyboardHook.h"
#include "UI/Window/CWindow.h"
#include "UI/Window/KeyCodes.h"

namespace kortest {

using kor::CAttribute;
using kor::CMap;
using kor::CObject;
using kor::CString;
using kor::CView;
using kor::CWindow;

// What reached a window: the event and its parameters as text.
struct Seen {
    // Full name of the window object that received the event.
    std::string window;
    std::string event;
    // Only parameters with string values appear; others are skipped when recording.
    std::map<std::string, std::string> params;
};

// The window with recorders for the events of the mouse, keys and focus, which
// it then handles as the window does (unless PassOn is cleared).
class CRecordingWindow : public CWindow {
public:
    // Each name's index is the template argument of the _record that handles it; "render" has no
    // branch in handle, so it is only recorded and returns 0.
    static constexpr const char* Recorded[] = {"mouse-button", "mouse-move", "mouse-wheel", "key-press",
                                               "mouse-exit", "activate-window", "deactivate-window",
                                               "focus-lost", "render", "constrain-window"};
    // Factory for the class registry; the constructor is protected, so instances come only from
    // here.
    static CObject* create(const kor::CObjectHandlers* handlers) {
        auto* window = new CRecordingWindow;
        window->setHandlers(handlers);
        return window;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        // CWindow's handlers are registered first, then one _record per entry of Recorded.
        CWindow::registerHandlers(table);
        registerEvents(table, std::make_index_sequence<std::size(Recorded)>());
    }
    // The fold expands to one regEvent call per index, so index 0 binds "mouse-button" to
    // _record<0>.
    template <size_t... I>
    static void registerEvents(kor::CObjectHandlers& table, std::index_sequence<I...>) {
        (table.regEvent(Recorded[I], &CRecordingWindow::_record<I>), ...);
    }
    template <size_t I>
    static unsigned long _record(CObject* object, CMap<CString, CAttribute>& args) {
        // The event name comes from Recorded[I], not from the arguments.
        Seen seen{str(object->getFullName()), Recorded[I], {}};
        for (auto* n = args.getFirstNode(); n != args.getEnd(); n = args.getNextNode(n))
            if (const CString* text = n->value.getString())
                seen.params[str(n->key)] = str(*text);
        Log.push_back(seen);
        // The cast holds because these handlers are registered only through this class; with
        // PassOn false the event is logged and 0 returned without the window's handling.
        return PassOn ? static_cast<CRecordingWindow*>(object)->handle(Recorded[I], args) : 0;
    }
    // The window's own handling of a recorded event.
    unsigned long handle(const std::string& name, CMap<CString, CAttribute>& args) {
        // Maps each recorded name back to the CWindow handler, passing args only to those that
        // take them.
        if (name == "mouse-button")
            return onMouseButton(args);
        if (name == "mouse-move")
            return onMouseMove(args);
        if (name == "mouse-wheel")
            return onMouseWheel(args);
        if (name == "key-press")
            return onKeyPress(args);
        if (name == "mouse-exit")
            return onMouseExit();
        if (name == "activate-window")
            return onActivateWindow();
        if (name == "deactivate-window")
            return onDeactivateWindow();
        if (name == "focus-lost")
            return onFocusLost();
        if (name == "constrain-window")
            return onConstrainWindow();
        return 0;
    }
    // Whether recorded events are also handled as the window handles them.
    static inline bool PassOn = true;
    // Shared by all recording windows; cleared in both SetUp and TearDown.
    static inline std::vector<Seen> Log;

protected:
    CRecordingWindow() = default;
};

// A popup opener that records "popup-closed" and may refuse it.
class COpenerView : public CPaintView {
public:
    static CObject* create(const kor::CObjectHandlers* handlers) {
        auto* view = new COpenerView;
        view->setHandlers(handlers);
        return view;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        // Registers CView's handlers, then adds popup-closed.
        CView::registerHandlers(table);
        table.regEvent("popup-closed", &_closed);
    }
    static unsigned long _closed(CObject* object) {
        auto* view = static_cast<COpenerView*>(object);
        // Counted even when refused, so closed tells how many closes reached this view.
        ++view->closed;
        // A nonzero error code refuses the close; 0 accepts it.
        return view->refuse ? kor::createErrorCode(0, CString("COpenerView"), 1, CString::EmptyString,
                                                   CString("The opener refuses."))
                            : 0;
    }
    int closed = 0;
    bool refuse = false;
};

// A view that records the view events it receives ("view event key=value ..."
// with the attributes in key order, doubles with four decimals) and then handles
// them as any view does. "fail-on" names an event it refuses.
class CInputView : public CPaintView {
public:
    static CObject* create(const kor::CObjectHandlers* handlers) {
        auto* view = new CInputView;
        view->setHandlers(handlers);
        return view;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        CView::registerHandlers(table);
        // auto-click is bound here by registration; the other recorded events arrive through the
        // overridden virtual handlers.
        table.regEvent("auto-click", &_autoClick);
    }
    static unsigned long _autoClick(CObject* object, CMap<CString, CAttribute>& args) {
        // auto-click is only recorded, with no base handling after it.
        return static_cast<CInputView*>(object)->note("auto-click", &args);
    }
    unsigned long note(const char* event, const CMap<CString, CAttribute>* args) {
        std::string name = str(getFullName());
        // Keeps the last name segment, so "ui.main.opener" becomes "opener"; a name with no dot
        // gives npos + 1 = 0 and is kept whole.
        name = name.substr(name.rfind('.') + 1);
        std::string line = name + " " + event;
        if (args != nullptr)
            for (auto* n = args->getFirstNode(); n != args->getEnd(); n = args->getNextNode(n))
                if (const CString* text = n->value.getString())
                    line += " " + str(n->key) + "=" + str(*text);
        Events.push_back(line);
        // The event is recorded before it is refused, so a refused event still appears in Events.
        if (failOn == event)
            return kor::createErrorCode(0, CString("CInputView"), 1, CString::EmptyString, CString("Refused."));
        return 0;
    }
    // The ?: form returns note's error when it is nonzero; the base handler runs only when note
    // returns 0.
    unsigned long onKeyPress(CMap<CString, CAttribute>& a) override { return note("key-press", &a) ?: CView::onKeyPress(a); }
    unsigned long onKeyRelease(CMap<CString, CAttribute>& a) override {
        return note("key-release", &a) ?: CView::onKeyRelease(a);
    }
    unsigned long onMousePress(CMap<CString, CAttribute>& a) override {
        // A refused press returns before onPress and the base handler.
        if (unsigned long error = note("mouse-press", &a))
            return error;
        // onPress runs between the record and the base handling, so it sees the press already
        // logged.
        if (onPress)
            onPress();
        return CView::onMousePress(a);
    }
    unsigned long onMousePressR(CMap<CString, CAttribute>& a) override {
        return note("mouse-press-r", &a) ?: CView::onMousePressR(a);
    }
    unsigned long onMouseRelease(CMap<CString, CAttribute>& a) override {
        return note("mouse-release", &a) ?: CView::onMouseRelease(a);
    }
    unsigned long onMouseReleaseR(CMap<CString, CAttribute>& a) override {
        return note("mouse-release-r", &a) ?: CView::onMouseReleaseR(a);
    }
    unsigned long onMouseCancel() override { return note("mouse-cancel", nullptr) ?: CView::onMouseCancel(); }
    unsigned long onMouseCancelR() override { return note("mouse-cancel-r", nullptr) ?: CView::onMouseCancelR(); }
    unsigned long onMouseMove(CMap<CString, CAttribute>& a) override {
        return note("mouse-move", &a) ?: CView::onMouseMove(a);
    }
    unsigned long onMouseWheel(CMap<CString, CAttribute>& a) override {
        return note("mouse-wheel", &a) ?: CView::onMouseWheel(a);
    }
    unsigned long onFocus(CMap<CString, CAttribute>& a) override { return note("focus", nullptr) ?: CView::onFocus(a); }
    unsigned long onBlur() override { return note("blur", nullptr) ?: CView::onBlur(); }
    // Governed by textView, which starts false.
    bool isTextView() const override { return textView; }

    // Shared by all input views; takeEvents drains it.
    static inline std::vector<std::string> Events;
    // Runs after a press is recorded.
    std::function<void()> onPress;
    // Name of an event that note refuses, compared with each event it records.
    std::string failOn;
    bool textView = false;

protected:
    CInputView() = default;
};

class WindowTest : public ViewTest {
protected:
    void SetUp() override {
        // Classes are registered before any object with their tag is created below.
        ViewTest::SetUp();
        registerClass<kor::CTimer>("core:timer");
        registerClass<kor::CGlobalSettings>("core:global-settings");
        registerClass<CRecordingWindow>("ui:window-renderer");
        registerClass<COpenerView>("test:opener");
        registerClass<CInputView>("test:input");
        CInputView::Events.clear();
        // Every test gets a global-settings object under ui before any window opens.
        add<CObject>(ui, "global-settings", {}, "core:global-settings");
        // Injected input and the static logs are reset so nothing recorded in one test shows in
        // the next.
        ResetInjectedInput();
        CRecordingWindow::Log.clear();
        CRecordingWindow::PassOn = true;
        // Live native windows are counted after setup so tests can compare the count later.
        windowsBefore = GetLiveWindowCount();
    }
    void TearDown() override {
        CRecordingWindow::Log.clear();
        ViewTest::TearDown();
    }

    // A root view "ui.<name>" of w × h with its window object "window-renderer";
    // content-ready is run when ready is set.
    CWindow* openWindow(const char* name, int w, int h, Attributes rootMore = {}, Attributes windowMore = {},
                        bool ready = true) {
        // Each root is a root view with the Default palette, a Back fill, bottom alignment and
        // constrain-y -1; width, height and rootMore are added afterwards as strings.
        CMap<CString, CAttribute> attributes =
            attributeMap({{"is-root-view", "true"}, {"palette", "Default"}, {"color", "Back"}, {"paint-fill", "1"},
                          {"window-alignment", "bottom"}, {"constrain-y", "-1"}});
        attributes.insertNode("width")->value.setString(CString(std::to_string(w).c_str()));
        attributes.insertNode("height")->value.setString(CString(std::to_string(h).c_str()));
        for (const auto& [key, value] : rootMore)
            attributes.insertNode(CString(key))->value.setString(CString(value));
        CObject* made = nullptr;
        EXPECT_EQ(takeChain(ui->createChild(made, rootTag, name, false, nullptr, &attributes)),
                  std::vector<std::string>{});
        auto* rootView = dynamic_cast<CView*>(made);
        if (rootPaint == nullptr)
            rootPaint = dynamic_cast<CPaintView*>(made); // box() lays out the first window's tree
        // The root is queued for update and its delayed operations run now, so it is laid out
        // before the window object is attached.
        rootView->viewArea->addToUpdateList();
        EXPECT_EQ(takeChain(rootView->viewArea->updateDelayedOperations()), std::vector<std::string>{});
        // The window object is a child of the root view, always named window-renderer.
        auto* window = add<CWindow>(rootView, "window-renderer", windowMore, "ui:window-renderer");
        // Without ready, content-ready is left for the test to send.
        if (window != nullptr && ready)
            EXPECT_EQ(takeChain(window->runEvent("content-ready")), std::vector<std::string>{});
        return window;
    }
    CView* rootOf(CWindow* window) { return window->rootView; }
    // A recording view placed over its parent at (x, y), w × h.
    CInputView* input(CObject* parent, const char* name, int x, int y, int w, int h, Attributes more = {}) {
        // For x 10 and y 150 the border reads "L10 T150".
        const std::string border = "L" + std::to_string(x) + " T" + std::to_string(y);
        const std::string width = std::to_string(w), height = std::to_string(h);
        CMap<CString, CAttribute> attributes =
            attributeMap({{"placement", "overlay"}, {"outer-border", border.c_str()}, {"width", width.c_str()},
                          {"height", height.c_str()}, {"palette", "Default"}});
        for (const auto& [key, value] : more)
            attributes.insertNode(CString(key))->value.setString(CString(value));
        CObject* made = nullptr;
        EXPECT_EQ(takeChain(parent->createChild(made, "test:input", name, false, nullptr, &attributes)),
                  std::vector<std::string>{});
        auto* view = dynamic_cast<CInputView*>(made);
        // A view that is already under a root has its layout flushed here, so tests can read its
        // area at once, as the scale test does with totalRect.
        if (view != nullptr && view->viewRoot != nullptr)
            EXPECT_EQ(takeChain(view->viewRoot->viewArea->updateDelayedOperations()), std::vector<std::string>{});
        return view;
    }
    static std::vector<std::string> takeEvents() {
        std::vector<std::string> out;
        // The swap hands back the recorded lines and leaves Events empty.
        out.swap(CInputView::Events);
        return out;
    }
    std::vector<Seen> seen(const char* event) {
        std::vector<Seen> out;
        // Keeps the matching entries in the order they were logged.
        for (const Seen& s : CRecordingWindow::Log)
            if (s.event == event)
                out.push_back(s);
        return out;
    }
    static std::vector<int> list(const kor::CArray<int32_t, 32>& l) {
        std::vector<int> out;
        // Copies the first getCount entries in order.
        for (int i = 0; i < l.getCount(); ++i)
            out.push_back(l[i]);
        return out;
    }
    Rect contentOf(WindowRef w) {
        // Content bounds of the native window w, read into a rect that starts at zeros.
        Rect r{0, 0, 0, 0};
        GetWindowBounds(w, kWindowContentRgn, &r);
        return r;
    }

    // Count of live native windows at the end of SetUp.
    int windowsBefore = 0;
    // The class of the root views openWindow makes.
    const char* rootTag = "test:paint";
};

} // namespace kortest
