// The knob:
// - BM_KnobDrag100Moves: a linear drag of 100 mouse moves, one a 60th of a second
//   apart on the event loop, with the controller at "update-fps" 10: the press,
//   every move (the knob's handler, the drag tracker, the controller's value kept
//   for its timer, a redraw request), the timer's hand-overs to the bridge and the
//   release (the last values and the end of the change). Counters: the CPU time
//   per move and the messages the editor end sent per drag (the change's start,
//   the timer's values, its end);
// - BM_KnobDraw: drawAll of the knob's sector, one frame of an 85-frame film strip
//   of 56 × 56 images with an alpha edge.
//
// The editor tree: root > "ui" (event-bridge owner) > a connector that counts and
// drops what it is asked to send, the editor end, the bridge (a percent parameter
// of one element, its description given as the engine sends it), the global
// settings, the window shared data whose mouse record the benchmark moves, a
// colour swatch and the knob (a root view) with its ui-param and controller.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Core/Services/CTimer.h"
#include "Platform/EventLoop.h"
#include "Support/ClassRegistration.h"
#include "Support/EditorScene.h"
#include "Support/GraphicsFixtures.h"
#include "Support/SceneLink.h"
#include "UI/Binding/CParamBridgeAudio.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Binding/CUIParamController.h"
#include "UI/Controls/CKnob.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Graphics/CImage.h"
#include "UI/Graphics/CImageSetObject.h"
#include "UI/Graphics/CPaletteObject.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CViewArea.h"

using namespace kor;

namespace {

using kortest::sceneCheck;
using kortest::sceneChild;

// One frame of the film strip: a disc of grey `level` with a soft edge.
CImage* frameImage(int size, int level) {
    auto* image = new CImage;
    auto* layer = new CImageLayer;
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
    const double r = size * 0.5;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
            const double alpha = d < r - 2.0 ? 1.0 : (d < r ? (r - d) / 2.0 : 0.0);
            uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
            p[0] = p[1] = p[2] = static_cast<uint8_t>(level);
            p[3] = static_cast<uint8_t>(std::lround(alpha * 255.0));
        }
    layer->compile(1.0, 0, pixels.data(), size, size, 32, 0, 0, 0, 0, size, 2, true);
    image->layers.add(layer);
    return image;
}

constexpr int kFrames = 85;

struct KnobScene : kortest::SceneDragEditor {
    KnobScene() : SceneDragEditor("0.8") {
        kortest::registerClass<CTimer>("core:timer");
        kortest::registerClass<CColorSwatch>("ui:color-swatch");
        kortest::registerClass<CKnob>("ui:knob");
        kortest::registerClass<CUIParam>("ui:ui-param");
        kortest::registerClass<CUIParamController>("ui:ui-param-controller");
        kortest::registerClass<CPaletteObject>("palette");
        kortest::registerClass<CImageSetObject>("imageset");
        static const bool registered = [] {
            CPalette palette;
            palette.setColor("Back", kortest::plainColor(40, 40, 40));
            palette.setColor("Knob", kortest::plainColor(200, 200, 200));
            palette.setColor("KnobIndicator", kortest::plainColor(250, 120, 0));
            palette.setColor("Custom3", kortest::plainColor(0, 160, 220));
            kortest::registerEmbedded("../../../Gfx/Palettes/KnobBench.pal", kortest::storeToBytes(palette));
            CImageSet frames;
            for (int i = 0; i < kFrames; ++i)
                frames.setImage(i, frameImage(56, 100 + i));
            // The unnamed range: the frames the knob shows.
            frames.setRange("", 0, kFrames - 1);
            kortest::registerEmbedded("Bench/knob-frames.is", kortest::storeToBytes(frames));
            return true;
        }();
        (void)registered;

        sceneChild(sceneChild(shared.shared, "core:object", "pal", {}), "palette", "KnobBench",
                   {{"file", "../../../Gfx/Palettes/KnobBench.pal"}});
        sceneChild(sceneChild(shared.shared, "core:object", "knob-is", {}), "imageset", "knob",
                   {{"file", "Bench/knob-frames.is"}});
        CObject* swatch = sceneChild(ui, "ui:color-swatch", "swatch", {});
        const std::pair<const char*, const char*> colors[] = {{"0", "Custom1"}, {"1", "Custom2"}, {"2", "Custom3"}};
        for (const auto& [index, name] : colors)
            sceneChild(swatch, "core:object", "color",
                       {{"is-color", "true"}, {"index", index}, {"color", name}});
        describe();

        // The knob first, then its children, then the knob's children step.
        CObject* made = nullptr;
        sceneCheck(ui->addChild(made, CString("ui:knob"), CString("knob"), true));
        sceneCheck(made->setAttributes(kortest::sceneValues({{"is-root-view", "true"},
                                                             {"palette", "KnobBench"},
                                                             {"color", "Knob"},
                                                             {"width", "70"},
                                                             {"height", "74"},
                                                             {"image-set", "shared::knob-is.knob"},
                                                             {"center-x", "0.5"},
                                                             {"center-y", "0.45"},
                                                             {"inner-radius", "0.27"},
                                                             {"outer-radius", "0.44"},
                                                             {"zone-start", "0.89"},
                                                             {"zone-end", "0.60"},
                                                             {"color-swatch", "ui.swatch"},
                                                             {"color-index", "2"},
                                                             {"element", "0"},
                                                             {"is-link-inversed", "false"},
                                                             {"linked-knob", ""}}),
                                       false));
        sceneCheck(made->init());
        sceneCheck(made->initAttrs());
        knob = dynamic_cast<CKnob*>(made);
        sceneChild(knob, "ui:ui-param", "ui-param", {{"bridge", "ui.bridge"}, {"element", "0"}});
        sceneChild(knob, "ui:ui-param-controller", "ui-param-controller",
                   {{"ui-param", "^ui-param"}, {"update-fps", "10"}, {"is-click-through", "true"}});
        sceneCheck(knob->initChilds());
        sceneCheck(knob->viewArea->updateDelayedOperations());
        sceneCheck(knob->sectorMap->resize(knob, 70, 74));
        bitmap.resize(128, 128);
        if (knob->controller == nullptr || knob->uiParam == nullptr || knob->rangeLast != kFrames - 1 ||
            knob->getIsDisabled())
            std::abort();
    }

    // The parameter as the engine describes it and its value, 0.5.
    void describe() {
        kortest::describeScenePercent(bridge, "Mix", {{0.5}});
        kortest::deliverSceneChange(link.client, bridge, kortest::sceneChangeRecord(bridge, 0, 0, {0.5}));
    }

    unsigned long send(const char* event, std::initializer_list<std::pair<const char*, const char*>> args) {
        CMap<CString, CAttribute> map = kortest::sceneValues(args);
        return knob->runEvent(CString(event), map);
    }
    void drawOnce() { knob->drawAll(&bitmap, 0, CRectangleInt{0, 0, 128, 128}); }

    CKnob* knob = nullptr;
    CLinearBitmap bitmap;
};

// The mouse goes up and down by a pixel a move, at most 20 pixels from the press
// (never so far that the tracker would hold the cursor).
void BM_KnobDrag100Moves(benchmark::State& state) {
    KnobScene scene;
    long long messages = 0;
    long long drags = 0;
    for (auto _ : state) {
        const long long before = scene.link.connector->sent;
        scene.mouseAt(300.0);
        sceneCheck(scene.send("mouse-press", {{"x", "35"}, {"y", "33"}}));
        for (int i = 1; i <= 100; ++i) {
            const int phase = i % 40;
            scene.mouseAt(300.0 - (phase < 20 ? phase : 40 - phase));
            sceneCheck(scene.send("mouse-move",
                                  {{"x", "35"}, {"y", "33"}, {"button", "76"}, {"is-button-l", "true"}}));
            GetMainEventLoop()->advance(1.0 / 60.0);
        }
        sceneCheck(scene.send("mouse-release", {}));
        messages += scene.link.connector->sent - before;
        ++drags;
    }
    if (scene.knob->controller->gestureActive)
        state.SkipWithError("the drag did not end");
    state.SetItemsProcessed(state.iterations() * 100);
    // Seconds of CPU per move (printed with its SI prefix, "u" for microseconds).
    state.counters["per_move"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["messages_per_drag"] = drags > 0 ? static_cast<double>(messages) / drags : 0.0;
}
BENCHMARK(BM_KnobDrag100Moves)->Unit(benchmark::kMicrosecond);

void BM_KnobDraw(benchmark::State& state) {
    KnobScene scene;
    scene.drawOnce();
    for (auto _ : state)
        scene.drawOnce();
    benchmark::DoNotOptimize(scene.bitmap.getPixels()[0]);
}
BENCHMARK(BM_KnobDraw)->Unit(benchmark::kMicrosecond);

} // namespace
