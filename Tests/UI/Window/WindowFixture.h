#pragma once
// The window object's tests: an editor tree with global settings, timers and a
// window class whose events of mouse, keys and focus are recorded as well as
// handled; a popup opener; helpers that open a root view with its window.
#include <gtest/gtest.h>

#include <map>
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
    std::string window;
    std::string event;
    std::map<std::string, std::string> params;
};

// The window with recorders for the events whose handlers belong to the mouse,
// key and focus dispatch (not built here).
class CRecordingWindow : public CWindow {
public:
    static constexpr const char* Recorded[] = {"mouse-button", "mouse-move", "mouse-wheel", "key-press",
                                               "mouse-exit", "activate-window", "deactivate-window",
                                               "focus-lost", "render"};
    static CObject* create(const kor::CObjectHandlers* handlers) {
        auto* window = new CRecordingWindow;
        window->setHandlers(handlers);
        return window;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        CWindow::registerHandlers(table);
        registerEvents(table, std::make_index_sequence<std::size(Recorded)>());
    }
    template <size_t... I>
    static void registerEvents(kor::CObjectHandlers& table, std::index_sequence<I...>) {
        (table.regEvent(Recorded[I], &CRecordingWindow::_record<I>), ...);
    }
    template <size_t I>
    static unsigned long _record(CObject* object, CMap<CString, CAttribute>& args) {
        Seen seen{str(object->getFullName()), Recorded[I], {}};
        for (auto* n = args.getFirstNode(); n != args.getEnd(); n = args.getNextNode(n))
            if (const CString* text = n->value.getString())
                seen.params[str(n->key)] = str(*text);
        Log.push_back(seen);
        return 0;
    }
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
        CView::registerHandlers(table);
        table.regEvent("popup-closed", &_closed);
    }
    static unsigned long _closed(CObject* object) {
        auto* view = static_cast<COpenerView*>(object);
        ++view->closed;
        return view->refuse ? kor::createErrorCode(0, CString("COpenerView"), 1, CString::EmptyString,
                                                   CString("The opener refuses."))
                            : 0;
    }
    int closed = 0;
    bool refuse = false;
};

class WindowTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        registerClass<kor::CTimer>("core:timer");
        registerClass<kor::CGlobalSettings>("core:global-settings");
        registerClass<CRecordingWindow>("ui:window-renderer");
        registerClass<COpenerView>("test:opener");
        add<CObject>(ui, "global-settings", {}, "core:global-settings");
        ResetInjectedInput();
        CRecordingWindow::Log.clear();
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
        CMap<CString, CAttribute> attributes =
            attributeMap({{"is-root-view", "true"}, {"palette", "Default"}, {"color", "Back"}, {"paint-fill", "1"},
                          {"window-alignment", "bottom"}, {"constrain-y", "-1"}});
        attributes.insertNode("width")->value.setString(CString(std::to_string(w).c_str()));
        attributes.insertNode("height")->value.setString(CString(std::to_string(h).c_str()));
        for (const auto& [key, value] : rootMore)
            attributes.insertNode(CString(key))->value.setString(CString(value));
        CObject* made = nullptr;
        EXPECT_EQ(takeChain(ui->createChild(made, "test:paint", name, false, nullptr, &attributes)),
                  std::vector<std::string>{});
        auto* rootView = dynamic_cast<CPaintView*>(made);
        if (rootPaint == nullptr)
            rootPaint = rootView; // box() lays out the first window's tree
        rootView->viewArea->addToUpdateList();
        EXPECT_EQ(takeChain(rootView->viewArea->updateDelayedOperations()), std::vector<std::string>{});
        auto* window = add<CWindow>(rootView, "window-renderer", windowMore, "ui:window-renderer");
        if (window != nullptr && ready)
            EXPECT_EQ(takeChain(window->runEvent("content-ready")), std::vector<std::string>{});
        return window;
    }
    CView* rootOf(CWindow* window) { return window->rootView; }
    std::vector<Seen> seen(const char* event) {
        std::vector<Seen> out;
        for (const Seen& s : CRecordingWindow::Log)
            if (s.event == event)
                out.push_back(s);
        return out;
    }
    static std::vector<int> list(const kor::CArray<int32_t, 32>& l) {
        std::vector<int> out;
        for (int i = 0; i < l.getCount(); ++i)
            out.push_back(l[i]);
        return out;
    }
    Rect contentOf(WindowRef w) {
        Rect r{0, 0, 0, 0};
        GetWindowBounds(w, kWindowContentRgn, &r);
        return r;
    }

    int windowsBefore = 0;
};

} // namespace kortest
