// The value controller on a knob's hot path: one `move` of a drag over 1 and over
// 8 elements (the tracker's update, a value per element computed from the start
// values and handed to the ui-param, a change record per element built by the
// bridge), and the release of a drag over 8 elements that holds its bracket (the
// bracket closed, the undo record submitted, the tracker stopped).
//
// The editor tree: root > "ui" (event-bridge owner) > a connector that drops what
// it is asked to send, the editor end, the bridge (a percent parameter of 8 groups
// of 8 elements, its description given as the engine sends it), the global
// settings, the window shared data whose mouse record the test moves, and a
// knob-like view owning the ui-param and the controller.
#include "Support/ClassRegistration.h"
#include "Support/GraphicsFixtures.h"
#include "Support/SceneLink.h"
#include "UI/Binding/CParamBridgeAudio.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Binding/CUIParamController.h"
#include "UI/Graphics/CPaletteObject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

using namespace kor;

namespace {

// A view that owns a ui-param, as a knob does.
class KnobView : public CView, public CUIParamUpdateHandler {
public:
    using CView::operator new;
    using CView::operator delete;
    static CObject* create(const CObjectHandlers* handlers) {
        auto* view = new KnobView;
        view->setHandlers(handlers);
        return view;
    }
    static void registerHandlers(CObjectHandlers& table) { CView::registerHandlers(table); }
    unsigned long updateParamState(CUIParam*, int, int) override { return 0; }
};

using kortest::sceneCheck;
using kortest::sceneChild;

struct Editor : kortest::SceneDragEditor {
    Editor() : SceneDragEditor("1") {
        kortest::registerClass<KnobView>("bench:knob");
        kortest::registerClass<CUIParam>("ui:ui-param");
        kortest::registerClass<CUIParamController>("ui:ui-param-controller");
        kortest::registerClass<CPaletteObject>("palette");
        static const bool registered = [] {
            CPalette palette;
            CColor back;
            palette.setColor("Back", back);
            kortest::registerEmbedded("../../../Gfx/Palettes/ControllerBench.pal", kortest::storeToBytes(palette));
            return true;
        }();
        (void)registered;
        sceneChild(sceneChild(shared.shared, "core:object", "pal", {}), "palette", "Bench",
                   {{"file", "../../../Gfx/Palettes/ControllerBench.pal"}});

        // The description as the engine sends it: one percent component, defaults
        // of 8 elements in each of 8 groups.
        const std::vector<double> defaults = {0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875};
        kortest::describeScenePercent(bridge, "Dry mix", std::vector<std::vector<double>>(8, defaults));
        deliverGroup(3);

        knob =
            sceneChild(ui, "bench:knob", "knob",
                       {{"is-root-view", "true"}, {"palette", "Bench"}, {"width", "40"}, {"height", "40"}});
        sceneChild(knob, "ui:ui-param", "ui-param", {{"bridge", "ui.bridge"}, {"group", "3"}});
        controller = dynamic_cast<CUIParamController*>(
            sceneChild(knob, "ui:ui-param-controller", "ui-param-controller", {{"ui-param", "^ui-param"}}));
        if (controller == nullptr || bridge->getElementCount(3) != 8)
            std::abort();
    }

    // The engine's answer with the group's 8 values in the middle of the range.
    void deliverGroup(int group) {
        kortest::deliverSceneChange(
            link.client, bridge, kortest::sceneChangeRecord(bridge, group, 0, std::vector<double>(8, 0.5)));
    }

    CObject* knob = nullptr;
    CUIParamController* controller = nullptr;
};

// The mouse goes up and down by a pixel, staying near the press so that the
// cursor is never held.
void runMove(benchmark::State& state, int elements) {
    Editor editor;
    editor.mouseAt(300.0);
    editor.controller->start(CUIParamController::cmOffset, 0, elements, nullptr);
    double y = 300.0;
    for (auto _ : state) {
        y = y == 300.0 ? 299.0 : 300.0;
        editor.mouseAt(y);
        benchmark::DoNotOptimize(editor.controller->move(false, false, false));
    }
    editor.controller->finish(true);
    state.counters["messages"] = static_cast<double>(editor.link.connector->sent);
}

void BM_UIParamControllerMove_1_element(benchmark::State& state) { runMove(state, 1); }
void BM_UIParamControllerMove_8_elements(benchmark::State& state) { runMove(state, 8); }

// Each iteration presses, moves once (the drag then holds its bracket) and is timed
// from the release call to its return.
void BM_UIParamControllerRelease_8_elements_held(benchmark::State& state) {
    Editor editor;
    for (auto _ : state) {
        editor.mouseAt(300.0);
        editor.controller->start(CUIParamController::cmOffset, 0, 8, nullptr);
        editor.mouseAt(299.0);
        editor.controller->move(false, false, false);
        if (!editor.controller->holding)
            std::abort();
        const auto begin = std::chrono::steady_clock::now();
        editor.controller->finish(true);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
}

} // namespace

BENCHMARK(BM_UIParamControllerMove_1_element);
BENCHMARK(BM_UIParamControllerMove_8_elements);
BENCHMARK(BM_UIParamControllerRelease_8_elements_held)->UseManualTime();
