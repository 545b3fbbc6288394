#pragma once
// The parameter value controller in an editor window on the loopback link: the
// editor of UIParamFixture gets the global settings, the window shared data and a
// main window embedded, without compositing, in a host window at (100, 100), so
// that each render pass polls the mouse that the headless window system was given
// (InjectMouseMove) into the window's mouse record, as the host's editor does. A
// knob stand-in "ui.main.knob" owns the ui-param "ui-param" (on "ui.mix-bridge",
// group 0) and the controller "ui-param-controller" that a test makes; the test
// plays the knob: it presses (start), moves (move) and releases (finish).
#include <cmath>
#include <string>
#include <vector>

#include "Core/Services/CGlobalSettings.h"
#include "Core/Services/CTimer.h"
#include "Platform/CoreFoundation.h"
#include "Platform/Cursor.h"
#include "Platform/InputInjection.h"
#include "Support/HeadlessWindows.h"
#include "UI/Binding/CUIParamController.h"
#include "UI/Binding/UIParamFixture.h"
#include "UI/Views/CWindowSharedData.h"
#include "UI/Views/ViewFixture.h"
#include "UI/Window/CWindow.h"

namespace kortest {

// A view that owns ui-params, as a knob does; it counts their refreshes.
class CKnobStandIn : public kor::CView, public kor::CUIParamUpdateHandler {
public:
    using kor::CView::operator new;
    using kor::CView::operator delete;
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* view = new CKnobStandIn;
        view->setHandlers(handlers);
        return view;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CView::registerHandlers(table); }
    unsigned long updateParamState(kor::CUIParam*, int, int) override {
        ++refreshes;
        return 0;
    }
    int refreshes = 0;

protected:
    CKnobStandIn() = default;
};

class ControllerFixture : public UIParamFixture {
protected:
    using Mode = kor::CUIParamController::CChangeMode;

    ControllerFixture() {
        registerClass<kor::CTimer>("core:timer");
        registerClass<kor::CGlobalSettings>("core:global-settings");
        registerClass<kor::CWindowSharedData>("ui:window-shared-data");
        registerClass<kor::CWindow>("test:controller-window");
        registerClass<CPaintView>("test:paint");
        registerClass<kor::CPaletteObject>("palette");
        registerClass<CKnobStandIn>("test:knob");
        registerClass<kor::CUIParamController>("ui:ui-param-controller");
        static const bool registered = [] {
            registerEmbedded("../../../Gfx/Palettes/ViewDefault.pal", paletteBytes(false));
            return true;
        }();
        (void)registered;
        ResetInjectedInput();
        ResetCursorRecord();
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(tree.shared, made, "core:object", "pal", {}), Lines{});
        EXPECT_EQ(addChild(made, made, "palette", "Default", {{"file", "../../../Gfx/Palettes/ViewDefault.pal"}}),
                  Lines{});
        // Drags of 0.001 a pixel, wheel steps of 0.2, fine factor 2/3.
        EXPECT_EQ(addChild(ui, made, "core:global-settings", "global-settings",
                           {{"drag-precision", "1"}, {"mouse-wheel-precision", "0"}, {"shift-key-precision", "0"}}),
                  Lines{});
        settings = dynamic_cast<kor::CGlobalSettings*>(made);
        EXPECT_EQ(addChild(ui, made, "ui:window-shared-data", "window-shared-data", {}), Lines{});
        sharedData = dynamic_cast<kor::CWindowSharedData*>(made);
        host = std::make_unique<HostWindow>(Rect{100, 100, 400, 500}, kWindowStandardHandlerAttribute);
        editor->root->setAttribute("ParentWindow", static_cast<void*>(host->window), false);
        editor->root->setAttribute("ParentControl", static_cast<void*>(host->control), false);
        mixBridge = activeBridge("mix-bridge", "plugin.modMain.mix");
        openWindow();
    }
    ~ControllerFixture() override {
        ResetCursorRecord();
        // The editor closes before its host window goes.
        GetMainEventLoop()->advance(0);
        if (editor != nullptr && editor->root != nullptr)
            editor->close();
        editor.reset();
        host.reset();
        if (kor::CObject* pal = tree.shared->findObjectInternal(kor::CString("pal")))
            pal->release();
    }

    // The controller with its attributes ("ui-param" "^ui-param" unless given),
    // made under the knob after its ui-param.
    kor::CUIParamController* controller(AttributeList attributes = {}) {
        bool named = false;
        for (const auto& [key, value] : attributes)
            named = named || std::string(key) == "ui-param";
        if (!named)
            attributes.push_back({"ui-param", "^ui-param"});
        attributes.push_back({"is-click-through", "true"});
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(knob, made, "ui:ui-param-controller", "ui-param-controller", attributes), Lines{});
        return dynamic_cast<kor::CUIParamController*>(made);
    }
    // The knob's ui-param on a bridge (group 0) or other attributes.
    kor::CUIParam* knobParam(const AttributeList& attributes = {{"bridge", "ui.mix-bridge"}},
                             const char* name = "ui-param") {
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(knob, made, "ui:ui-param", name, attributes), Lines{});
        return dynamic_cast<kor::CUIParam*>(made);
    }

    // A parameter of "plugin.modMain" defined for the engine (before a bridge
    // listens to it).
    void defineParam(const char* name, const AttributeList& attributes) {
        kor::CObject* modMain = tree.shared->findObjectInternal(kor::CString("audio.modMain"));
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(modMain, made, "audio:param", name, attributes), Lines{}) << name;
        auto* def = dynamic_cast<kor::CAudioParamDef*>(made);
        ASSERT_NE(def, nullptr);
        tree.collector->getParam(kor::CString("plugin.modMain.") + name)
            ->assignParamInfo(def->info, nullptr, kor::CAudioParamDist());
    }

    // The mouse given to the headless window system, read by the window's pass.
    void mouseTo(double x, double y, UInt32 modifiers = 0) {
        EXPECT_EQ(InjectMouseMove(x, y, modifiers), noErr);
        EXPECT_EQ(takeChain(window->render()), Lines{});
    }
    // The mouse moved by dy pixels from where the system has it now.
    void mouseBy(double dy) {
        Point now = {0, 0};
        GetGlobalMouse(&now);
        mouseTo(now.h, now.v + dy);
    }
    double cursorY() {
        Point now = {0, 0};
        GetGlobalMouse(&now);
        return now.v;
    }
    kor::CHIDInfo& hid() { return sharedData->hidInfo; }

    // The engine's values of "mix", group 0, element e.
    double engineMix(int e = 0) { return engineValues("mix", 0).at(e); }
    // The messages the editor sent since `from`, by type only.
    std::vector<int> types(size_t from) {
        std::vector<int> out;
        for (size_t i = from; i < editor->connector->sent.size(); ++i)
            out.push_back(link::typeOf(editor->connector->sent[i]));
        return out;
    }

    std::unique_ptr<HostWindow> host;
    kor::CGlobalSettings* settings = nullptr;
    kor::CWindowSharedData* sharedData = nullptr;
    kor::CParamBridgeAudio* mixBridge = nullptr;
    kor::CWindow* window = nullptr;
    kor::CView* rootView = nullptr;
    CKnobStandIn* knob = nullptr;

private:
    void openWindow() {
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(ui, made, "test:paint", "main",
                           {{"is-root-view", "true"},
                            {"palette", "Default"},
                            {"color", "Back"},
                            {"paint-fill", "1"},
                            {"window-alignment", "bottom"},
                            {"constrain-y", "-1"},
                            {"width", "300"},
                            {"height", "200"}}),
                  Lines{});
        rootView = dynamic_cast<kor::CView*>(made);
        ASSERT_NE(rootView, nullptr);
        rootView->viewArea->addToUpdateList();
        EXPECT_EQ(takeChain(rootView->viewArea->updateDelayedOperations()), Lines{});
        EXPECT_EQ(addChild(rootView, made, "test:controller-window", "window-renderer", {{"is-main-window", "true"}}),
                  Lines{});
        window = dynamic_cast<kor::CWindow*>(made);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(takeChain(window->runEvent("content-ready")), Lines{});
        EXPECT_TRUE(window->isEmbedded);
        EXPECT_FALSE(window->isCompositing);
        EXPECT_EQ(addChild(rootView, made, "test:knob", "knob",
                           {{"placement", "overlay"}, {"outer-border", "L20 T30"}, {"width", "40"}, {"height", "40"}}),
                  Lines{});
        knob = dynamic_cast<CKnobStandIn*>(made);
    }
};

} // namespace kortest
