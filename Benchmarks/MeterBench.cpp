// Meter data in the editor: one message 40 of 16 meter records (8 channels of 2
// bands of the output meter's stream) decoded by the visualisation exchange,
// delivered to the level-meter listener of a level-meter base view and exported
// as the view's per-channel texts and combined level ("%0.1f").
//
// The editor tree: root > "ui" (event-bridge owner) > a connector that drops what
// it is asked to send, the editor end, the group selector, the exchange, a value
// list, the window's shared data and the meter view with its listener.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Audio/Graph/CAudioVizData.h"
#include "Core/Services/CTimer.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Support/ClassRegistration.h"
#include "Support/SceneLink.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Binding/CLevelMeterListener.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Binding/CVizExchange.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "UI/Graphics/CPaletteObject.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CWindowSharedData.h"

using namespace kor;

namespace {

using kortest::sceneCheck;
using kortest::sceneChild;

const char* const kName = "plugin.modMain.modMeterOut";

struct Editor {
    Editor() {
        kortest::registerClass<CObject>("core:object");
        kortest::registerClass<CTimer>("core:timer");
        kortest::registerClass<CParamGroupSelector>("ui:param-group-selector");
        kortest::registerClass<CVizExchange>("ui:viz-exchange");
        kortest::registerClass<CValueList>("ui:value-list-manual");
        kortest::registerClass<CWindowSharedData>("ui:window-shared-data");
        kortest::registerClass<CPaletteObject>("palette");
        kortest::registerClass<CLevelMeterBase>("ui:level-meter-base");
        kortest::registerClass<CLevelMeterListener>("ui:level-meter-listener");
        CPalette palette;
        kortest::registerEmbedded("../../../Gfx/Palettes/MeterBench.pal", kortest::storeToBytes(palette));

        sceneChild(sceneChild(shared.shared, "core:object", "pal", {}), "palette", "Bench",
                   {{"file", "../../../Gfx/Palettes/MeterBench.pal"}});

        CObject* ui = nullptr;
        root = kortest::makeSceneTree(ui);
        kortest::addSceneLink(ui, "interface-client");
        sceneChild(ui, "ui:window-shared-data", "window-shared-data", {});
        sceneChild(ui, "ui:param-group-selector", "groupsel", {{"interface-client", "ui.interface-client"}});
        sceneChild(ui, "ui:value-list-manual", "texts", {});
        exchange = dynamic_cast<CVizExchange*>(
            sceneChild(ui, "ui:viz-exchange", "viz-exchange",
                       {{"viz-fps", "30.0"}, {"interface-client", "ui.interface-client"}}));
        // The view first, then its listener child, then the view's children step.
        CObject* made = nullptr;
        sceneCheck(ui->addChild(made, CString("ui:level-meter-base"), CString("meter"), true));
        sceneCheck(made->setAttributes(kortest::sceneValues({{"is-root-view", "true"},
                                                             {"palette", "Bench"},
                                                             {"band-combo-mode", "sum"},
                                                             {"out-format", "%0.1f"},
                                                             {"out-value-list", "ui.texts"}}),
                                       false));
        sceneCheck(made->init());
        sceneCheck(made->initAttrs());
        meter = dynamic_cast<CLevelMeterBase*>(made);
        sceneChild(meter, "ui:level-meter-listener", "listener",
                   {{"viz-name", kName}, {"group-selector", "ui.groupsel"}, {"inactive-timeout", "0.25"}});
        sceneCheck(meter->initChilds());

        // The message: time, one group of 16 records, the end mark.
        CMemoryWriteBuffer out;
        sceneCheck(out.writeDouble(1.0));
        sceneCheck(out.writeInt32(16));
        sceneCheck(out.writeString(CString(kName)));
        for (int c = 0; c < 8; ++c)
            for (int b = 0; b < 2; ++b) {
                CAudioVizDataMeter record;
                record.channel = c;
                record.band = b;
                record.time = 1.0;
                record.value1 = 0.1 * (c + 1);
                record.value2 = 0.05 * (b + 1);
                sceneCheck(record.storeFramed(out));
            }
        sceneCheck(out.writeInt32(0));
        CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> buffer;
        out.exportToBuffer(buffer);
        payload.assign(buffer.getData(), buffer.getData() + out.getSize());
    }
    ~Editor() { root->release(); }

    kortest::SceneSharedRoot shared;
    CObject* root = nullptr;
    CVizExchange* exchange = nullptr;
    CLevelMeterBase* meter = nullptr;
    std::vector<unsigned char> payload;
};

void BM_MeterMessage16Records(benchmark::State& state) {
    Editor editor;
    for (auto _ : state) {
        CMemoryReader in(editor.payload.data(), static_cast<int>(editor.payload.size()));
        sceneCheck(editor.exchange->onVizData(in));
    }
    if (editor.meter->activeChannelCount != 8)
        state.SkipWithError("the records did not reach the meter");
}
BENCHMARK(BM_MeterMessage16Records)->Unit(benchmark::kMicrosecond);

} // namespace
