// The window's render pass over an editor window of 540 × 373 pixels (15 sectors)
// with an own headless window, a panel, eight static controls and one dynamic view:
// - WindowFirstFullFrame: every sector drawn whole (the first frame after
//   content-ready, forced again on each iteration by a redraw of the root view);
// - WindowSteadyFrame: the dynamic view changes its colour, and the pass redraws
//   its sector from the snapshot;
// - WindowMouseMoveHoverChange: a mouse move from one control to the next (the
//   hover and the hint change each time);
// - WindowPressRelease: a press and a release on a control whose commands set and
//   unset a state that changes its colour.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Services/CGlobalSettings.h"
#include "Core/Services/CTimer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Platform/EventLoop.h"
#include "Support/EditorScene.h"
#include "UI/Views/CView.h"
#include "UI/Views/Creators.h"
#include "UI/Window/CWindow.h"

using namespace kor;

namespace {

class FillView : public CView {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        auto* view = new FillView;
        view->setHandlers(handlers);
        return view;
    }
    void draw() override { drawFilledRect(totalClipRegionIndex, colors->getColor(0), 255); }
};

void release(unsigned long error) { CErrorCodeInfo::release(error); }

struct WindowScene {
    WindowScene() {
        static const bool registered = [] {
            // The view tree's rows ("ui:view-state", "ui:view-command",
            // "ui:window-shared-data" and the rest), as the product registers them.
            kortest::registerRows(viewCreators());
            kortest::registerClass<FillView>("bench:fill-view");
            kortest::registerClass<CWindow>("ui:window-renderer");
            kortest::registerClass<CTimer>("core:timer");
            kortest::registerClass<CGlobalSettings>("core:global-settings");
            kortest::addScenePalette("WindowBench", {{"Back", kortest::plainColor(100, 100, 100)},
                                                     {"Panel", kortest::plainColor(50, 60, 70)},
                                                     {"Knob", kortest::plainColor(200, 80, 40)},
                                                     {"Lit", kortest::plainColor(250, 250, 200)}});
            return true;
        }();
        (void)registered;
        CObject* ui = nullptr;
        tree = kortest::makeSceneTree(ui);
        kortest::makeSceneObject(ui, "ui:window-shared-data", "window-shared-data");
        kortest::makeSceneObject(ui, "core:global-settings", "global-settings");
        root = make(ui, "main", {{"is-root-view", "true"}, {"palette", "WindowBench"}, {"width", "540"},
                                 {"height", "373"}, {"color", "Back"}, {"window-alignment", "bottom"},
                                 {"window-x", "100"}, {"window-y", "100"}});
        make(root, "panel", {{"placement", "overlay"}, {"outer-border", "L10 T10"}, {"width", "520"},
                             {"height", "353"}, {"color", "Panel"}});
        for (int i = 0; i < 8; ++i) {
            const std::string border = "L" + std::to_string(20 + 64 * i) + " T40";
            make(root, ("knob" + std::to_string(i)).c_str(),
                 {{"placement", "overlay"}, {"outer-border", border.c_str()}, {"width", "48"}, {"height", "48"},
                  {"color", "Knob"}});
        }
        FillView* first = static_cast<FillView*>(root->findObjectInternal(".knob0"));
        kortest::makeSceneObject(first, "ui:view-state", "lit", {{"state-name", "lit"}, {"color", "Lit"}});
        kortest::makeSceneObject(first, "ui:view-command", "press",
                                 {{"on-event", "mouse-press"}, {"set-state", "lit"}});
        kortest::makeSceneObject(first, "ui:view-command", "release",
                                 {{"on-event", "mouse-release"}, {"unset-state", "lit"}});
        dynamic = make(root, "meter", {{"placement", "overlay"}, {"outer-border", "L300 T200"}, {"width", "20"},
                                       {"height", "100"}, {"color", "Knob"}, {"is-dynamic", "true"}});
        release(root->viewArea->updateDelayedOperations());
        release(root->createChild(window, "ui:window-renderer", "window-renderer", false, nullptr, nullptr));
        release(window->runEvent("content-ready"));
        EventLoop::main().advance(0);
    }
    ~WindowScene() {
        tree->release();
        EventLoop::main().advance(0);
    }
    WindowScene(const WindowScene&) = delete;
    WindowScene& operator=(const WindowScene&) = delete;

    FillView* make(CObject* parent, const char* name, kortest::SceneAttributes attributes) {
        return static_cast<FillView*>(kortest::makeSceneObject(parent, "bench:fill-view", name, attributes));
    }

    // A window event of the mouse at (x, y) of the window (its origin is 100, 100).
    void mouse(const char* event, double x, double y, int button = 0, bool down = false) {
        CMap<CString, CAttribute> args;
        args.insertNode("x")->value.setDouble(100 + x);
        args.insertNode("y")->value.setDouble(100 + y);
        for (const char* flag : {"is-button-l", "is-button-r", "is-alt", "is-ctrl", "is-shift"})
            args.insertNode(flag)->value.setInt(0);
        if (button != 0) {
            args.insertNode("button")->value.setInt(button);
            args.insertNode("is-button-down")->value.setInt(down ? 1 : 0);
            args.insertNode("is-double-click")->value.setInt(0);
        }
        release(window->runEvent(event, args));
    }

    CObject* tree = nullptr;
    FillView* root = nullptr;
    FillView* dynamic = nullptr;
    CWindow* window = nullptr;
};

void WindowFirstFullFrame(benchmark::State& state) {
    WindowScene scene;
    for (auto _ : state) {
        scene.root->redraw();
        release(scene.window->render());
    }
    benchmark::DoNotOptimize(scene.window->paintList.getCount());
}
BENCHMARK(WindowFirstFullFrame)->Unit(benchmark::kMicrosecond);

void WindowSteadyFrame(benchmark::State& state) {
    WindowScene scene;
    bool lit = false;
    for (auto _ : state) {
        lit = !lit;
        release(scene.dynamic->setAttribute("color", CString(lit ? "Lit" : "Knob"), true));
        release(scene.window->render());
    }
    benchmark::DoNotOptimize(scene.window->paintList.getCount());
}
BENCHMARK(WindowSteadyFrame)->Unit(benchmark::kMicrosecond);

void WindowMouseMoveHoverChange(benchmark::State& state) {
    WindowScene scene;
    bool second = false;
    for (auto _ : state) {
        second = !second;
        scene.mouse("mouse-move", second ? 20 + 64 + 10 : 20 + 10, 50);
    }
    benchmark::DoNotOptimize(scene.window->sharedData->hoverChain.getCount());
}
BENCHMARK(WindowMouseMoveHoverChange)->Unit(benchmark::kMicrosecond);

void WindowPressRelease(benchmark::State& state) {
    WindowScene scene;
    scene.mouse("mouse-move", 30, 50);
    for (auto _ : state) {
        scene.mouse("mouse-button", 30, 50, 'L', true);
        scene.mouse("mouse-button", 30, 50, 'L', false);
    }
    benchmark::DoNotOptimize(scene.window->sharedData->pressedViewPath.length());
}
BENCHMARK(WindowPressRelease)->Unit(benchmark::kMicrosecond);

} // namespace
