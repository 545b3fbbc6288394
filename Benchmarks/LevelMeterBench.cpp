// The drawn level meter and the ruler's scale:
// - BM_LevelMeterDraw8x50 / BM_LevelMeterDrawDensity8x50: the whole drawing of a
//   vertical meter of 8 channels of 50 lamps (80 × 203 pixels, two sectors), each
//   channel at its own level with its peak, in normal and in density mode (the
//   accumulators fed for a second first);
// - BM_RulerScaleDecibels: the ruler's scale of the output meter (-48 to 6 dB,
//   steps 6 and 3, 150 pixels, "%.0f"): ticks by level and labels with their texts;
// - BM_RulerLayoutDecibels: the same ruler's whole layout update beside the meter:
//   the scale, the hairline points and the ten label views placed.
//
// The editor tree: root > "ui" (event-bridge owner) > a connector that drops what
// it is asked to send, the editor end, the group selector, the exchange, the
// window's shared data, the range, the ruler and the meter view with its listener,
// which the benchmark feeds records directly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Audio/Graph/CAudioVizData.h"
#include "Core/Services/CTimer.h"
#include "Support/ClassRegistration.h"
#include "Support/EditorScene.h"
#include "Support/GraphicsFixtures.h"
#include "Support/SceneLink.h"
#include "UI/Binding/CLevelMeterListener.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Binding/CVizExchange.h"
#include "UI/Controls/CLevelMeter.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Controls/CRuler.h"
#include "UI/Graphics/CPaletteObject.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CWindowSharedData.h"

using namespace kor;

namespace {

using kortest::sceneCheck;
using kortest::sceneChild;

const char* const kName = "plugin.modMain.modMeterOut";

struct MeterScene {
    MeterScene() {
        kortest::registerClass<CObject>("core:object");
        kortest::registerClass<CTimer>("core:timer");
        kortest::registerClass<CParamGroupSelector>("ui:param-group-selector");
        kortest::registerClass<CVizExchange>("ui:viz-exchange");
        kortest::registerClass<CWindowSharedData>("ui:window-shared-data");
        kortest::registerClass<CPaletteObject>("palette");
        kortest::registerClass<CMinMax>("ui:min-max");
        kortest::registerClass<CRuler>("ui:ruler");
        kortest::registerClass<CLevelMeter>("ui:level-meter");
        kortest::registerClass<CLevelMeterListener>("ui:level-meter-listener");
        CPalette palette;
        palette.setColor("LevelMeterZone1_0", kortest::plainColor(80, 170, 80));
        palette.setColor("LevelMeterZone2_0", kortest::plainColor(200, 200, 60));
        palette.setColor("LevelMeterZone3_0", kortest::plainColor(220, 60, 50));
        palette.setColor("LevelMeterPeak", kortest::plainColor(230, 80, 65));
        kortest::registerEmbedded("../../../Gfx/Palettes/LevelMeterBench.pal", kortest::storeToBytes(palette));

        sceneChild(sceneChild(shared.shared, "core:object", "pal", {}), "palette", "Bench",
                   {{"file", "../../../Gfx/Palettes/LevelMeterBench.pal"}});

        CObject* ui = nullptr;
        root = kortest::makeSceneTree(ui);
        kortest::addSceneLink(ui, "interface-client");
        sceneChild(ui, "ui:window-shared-data", "window-shared-data", {});
        sceneChild(ui, "ui:param-group-selector", "groupsel", {{"interface-client", "ui.interface-client"}});
        sceneChild(ui, "ui:viz-exchange", "viz-exchange",
                   {{"viz-fps", "30.0"}, {"interface-client", "ui.interface-client"}});
        sceneChild(ui, "ui:min-max", "range", {{"min", "-48"}, {"max", "6"}, {"scale-power", "1.0"}});
        ruler = dynamic_cast<CRuler*>(sceneChild(ui, "ui:ruler", "ruler",
                                                 {{"is-root-view", "true"},
                                                  {"palette", "Bench"},
                                                  {"min-max", "ui.range"},
                                                  {"label-format", "%.0f"},
                                                  {"label-size", "12.5"}}));
        // The view first, then its listener child, then the view's children step.
        CObject* made = nullptr;
        sceneCheck(ui->addChild(made, CString("ui:level-meter"), CString("meter"), true));
        sceneCheck(made->setAttributes(kortest::sceneValues({{"is-root-view", "true"},
                                                             {"palette", "Bench"},
                                                             {"color", "LevelMeter"},
                                                             {"width", "80"},
                                                             {"height", "203"},
                                                             {"band-combo-mode", "sum"},
                                                             {"is-vertical", "true"},
                                                             {"lamp-size", "4"},
                                                             {"zone-yellow", "-12"},
                                                             {"zone-red", "0"},
                                                             {"is-peak-shown", "true"},
                                                             {"min-max", "ui.range"},
                                                             {"ruler-scale", "ui.ruler"}}),
                                       false));
        sceneCheck(made->init());
        sceneCheck(made->initAttrs());
        meter = dynamic_cast<CLevelMeter*>(made);
        sceneChild(meter, "ui:level-meter-listener", "listener",
                   {{"viz-name", kName}, {"group-selector", "ui.groupsel"}});
        sceneCheck(meter->initChilds());
        sceneCheck(meter->viewArea->updateDelayedOperations());
        sceneCheck(meter->sectorMap->resize(meter, 80, 203));
        bitmap.resize(128, 128);
    }
    ~MeterScene() { root->release(); }
    MeterScene(const MeterScene&) = delete;
    MeterScene& operator=(const MeterScene&) = delete;

    // One record per channel: channel c at -3 × (c + 1) dB, its peak 2 dB above.
    void feed(double time) {
        for (int c = 0; c < 8; ++c) {
            CAudioVizDataMeter record;
            record.channel = c;
            record.time = time;
            record.value1 = std::pow(10.0, -3.0 * (c + 1) / 20.0);
            record.value2 = std::pow(10.0, (-3.0 * (c + 1) + 2.0) / 20.0);
            meter->listeners[0]->onData(CString(kName), &record);
        }
    }
    // Both sectors the meter covers.
    void drawOnce() {
        for (int sector = 0; sector < meter->sectorMap->sectors.getCount(); ++sector)
            meter->drawAll(&bitmap, sector, CRectangleInt{0, 0, 128, 128});
    }

    kortest::SceneSharedRoot shared;
    CObject* root = nullptr;
    CRuler* ruler = nullptr;
    CLevelMeter* meter = nullptr;
    CLinearBitmap bitmap;
};

void BM_LevelMeterDraw8x50(benchmark::State& state) {
    MeterScene scene;
    scene.feed(0.0);
    scene.drawOnce();
    if (scene.meter->lampCount != 50 || scene.meter->barExtraPixel.getCount() != 8)
        state.SkipWithError("the meter is not laid out as 8 bars of 50 lamps");
    for (auto _ : state)
        scene.drawOnce();
    benchmark::DoNotOptimize(scene.bitmap.getPixels()[0]);
}
BENCHMARK(BM_LevelMeterDraw8x50)->Unit(benchmark::kMicrosecond);

void BM_LevelMeterDrawDensity8x50(benchmark::State& state) {
    MeterScene scene;
    scene.feed(0.0);
    scene.drawOnce();
    sceneCheck(scene.meter->setAttribute(CString("is-density-mode"), true, true));
    for (int i = 0; i < 30; ++i)
        scene.feed(i / 30.0);
    for (auto _ : state)
        scene.drawOnce();
    benchmark::DoNotOptimize(scene.bitmap.getPixels()[0]);
}
BENCHMARK(BM_LevelMeterDrawDensity8x50)->Unit(benchmark::kMicrosecond);

void BM_RulerScaleDecibels(benchmark::State& state) {
    MeterScene scene;
    CRuler* ruler = scene.ruler;
    ruler->rangeStart = 0.0;
    ruler->rangeEnd = 150.0;
    CRuler::CLines lines;
    CRuler::CLabelPairs pairs;
    for (auto _ : state) {
        ruler->calcPositions(true, lines, pairs);
        benchmark::DoNotOptimize(pairs.getCount());
    }
    if (pairs.getCount() != 10)
        state.SkipWithError("the scale does not have its 10 labels");
}
BENCHMARK(BM_RulerScaleDecibels)->Unit(benchmark::kMicrosecond);

// The whole layout update of the output meter's dB ruler beside the meter (its
// ruled view), range 0 to 150 set by the owner: the scale, the hairline points and
// the ten label views placed (made at the first update, reused after it).
void BM_RulerLayoutDecibels(benchmark::State& state) {
    MeterScene scene;
    kortest::registerClass<CView>("ui:view");
    auto* ruler = dynamic_cast<CRuler*>(sceneChild(scene.meter->getParent(), "ui:ruler", "layout-ruler",
                                                   {{"is-root-view", "true"},
                                                    {"palette", "Bench"},
                                                    {"placement", "left"},
                                                    {"width", "30"},
                                                    {"height", "203"},
                                                    {"ruled-view", "ui.meter"},
                                                    {"min-max", "ui.range"},
                                                    {"label-tag", "ui:view"},
                                                    {"label-format", "%.0f"},
                                                    {"label-size", "12.5"},
                                                    {"ruler-size", "30"},
                                                    {"is-show-labels", "true"},
                                                    {"is-show-hairlines", "true"},
                                                    {"step-major", "6"},
                                                    {"step-minor", "3"}}));
    if (ruler == nullptr)
        std::abort();
    ruler->rangeStart = 0.0;
    ruler->rangeEnd = 150.0;
    ruler->isRangeManual = true;
    const CRectangle total = ruler->viewArea->totalRect;
    const CRectangle clip = ruler->viewArea->clipRect;
    sceneCheck(ruler->handleViewAreaUpdate(total, clip));
    for (auto _ : state)
        sceneCheck(ruler->handleViewAreaUpdate(total, clip));
    const auto* majors = ruler->hairlines.findNode(1);
    if (ruler->labels.getCount() != 10 || majors == nullptr || majors->value.getCount() != 7)
        state.SkipWithError("the ruler is not laid out with its 10 labels and 7 major ticks");
}
BENCHMARK(BM_RulerLayoutDecibels)->Unit(benchmark::kMicrosecond);

} // namespace
