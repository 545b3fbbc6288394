// Coverage-guided fuzzing of the editor's meter data: each input is one message
// from the engine, 40 (visualisation data) when its first byte is even, else 41
// (export slot names), the rest of the input being the payload. The editor has a
// visualisation exchange and a level-meter base view with two listeners (the
// output meter's and the difference meter's streams) following the group selector,
// with a value list for the per-channel texts. Whatever the bytes, the exchange
// must end with an error or deliver, never read outside the message, crash, leak,
// hold more records than its bound, or size a listener past the engine's channels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Core/Services/CTimer.h"
#include "LinkInstance.h"
#include "Support/GraphicsFixtures.h"
#include "Support/ParamTestSupport.h"
#include "UI/Binding/CLevelMeterListener.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Binding/CVizExchange.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "UI/Graphics/CPalette.h"
#include "UI/Graphics/CPaletteObject.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CWindowSharedData.h"

using namespace kor;

namespace {

// The palette the base view draws with: one grey colour is enough, the fuzzed
// messages change texts and levels, not pixels.
std::vector<uint8_t> greyPalette() {
    CColor grey;
    grey.opacity = 1.0;
    for (int i = 0; i < 256; ++i)
        grey.rampR[i] = grey.rampG[i] = grey.rampB[i] = static_cast<uint8_t>(i / 2);
    CPalette palette;
    palette.setColor(CString("Default"), grey);
    return kortest::storeToBytes(palette);
}

struct MeterSide {
    kortest::link::Editor editor{linkfuzz::instance().engine, 3, true, true};
    CVizExchange* exchange = nullptr;
    CLevelMeterBase* meter = nullptr;

    MeterSide() {
        kortest::registerClass<CTimer>("core:timer");
        kortest::registerClass<CVizExchange>("ui:viz-exchange");
        kortest::registerClass<CParamGroupSelector>("ui:param-group-selector");
        kortest::registerClass<CLevelMeterBase>("ui:level-meter-base");
        kortest::registerClass<CLevelMeterListener>("ui:level-meter-listener");
        kortest::registerClass<CValueList>("ui:value-list-manual");
        kortest::registerClass<CWindowSharedData>("ui:window-shared-data");
        kortest::registerClass<CPaletteObject>("palette");
        kortest::registerEmbedded("../../../Gfx/Palettes/ViewDefault.pal", greyPalette());
        CObject* made = nullptr;
        CObject* pal = nullptr;
        require(kortest::addChild(CObject::SharedObject, pal, "core:object", "pal", {}));
        require(kortest::addChild(pal, made, "palette", "Default", {{"file", "../../../Gfx/Palettes/ViewDefault.pal"}}));
        CObject* ui = editor.root->findObjectInternal(CString("ui"));
        require(kortest::addChild(ui, made, "ui:window-shared-data", "window-shared-data", {}));
        require(kortest::addChild(ui, made, "ui:param-group-selector", "groupsel",
                                  {{"interface-client", "ui.interface-client"}}));
        require(kortest::addChild(ui, made, "ui:value-list-manual", "texts", {}));
        require(kortest::addChild(ui, made, "ui:viz-exchange", "viz-exchange",
                                  {{"viz-fps", "30.0"}, {"interface-client", "ui.interface-client"}}));
        exchange = dynamic_cast<CVizExchange*>(made);
        // The base is built in the loader's order: itself, its listener children, then
        // its initChilds.
        CMap<CString, CAttribute> values;
        for (const auto& [key, value] : kortest::AttributeList{{"is-root-view", "true"},
                                                               {"palette", "Default"},
                                                               {"band-combo-mode", "sum"},
                                                               {"out-format", "%0.1f"},
                                                               {"out-value-list", "ui.texts"}})
            values.insertNode(CString(key))->value.setString(value);
        if (ui->addChild(made, CString("ui:level-meter-base"), CString("meter"), true) != 0 ||
            made->setAttributes(values, false) != 0 || made->init() != 0 || made->initAttrs() != 0)
            std::abort();
        meter = dynamic_cast<CLevelMeterBase*>(made);
        CObject* child = nullptr;
        for (const char* name : {"plugin.modMain.modMeterOut", "plugin.modMain.modMeterIODiff"})
            require(kortest::addChild(meter, child, "ui:level-meter-listener", name,
                                      {{"viz-name", name}, {"group-selector", "ui.groupsel"}, {"inactive-timeout", "0.25"}}));
        if (meter->initChilds() != 0 || meter->listeners.getCount() != 2)
            std::abort();
    }
    static void require(const kortest::Lines& lines) {
        if (!lines.empty())
            std::abort();
    }
};

MeterSide& side() {
    static MeterSide* made = new MeterSide;
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    MeterSide& meters = side();
    kortest::ByteWriter message;
    message.i32((data[0] & 1) == 0 ? kLinkVizData : kLinkExportSlotNames);
    message.bytes.insert(message.bytes.end(), data + 1, data + size);
    meters.editor.receive(message.bytes);
    linkfuzz::ok(meters.editor.connector->onProcessBaseData());
    if (meters.exchange->getHeldCount() > CVizExchange::kMaxHeldRecords)
        std::abort();
    for (int i = 0; i < meters.meter->listeners.getCount(); ++i)
        if (meters.meter->listeners[i]->getChannelCount() > CLevelMeterListener::kMaxIndex + 1 ||
            meters.meter->listeners[i]->getBandValues().getCount() > CLevelMeterListener::kMaxIndex + 1)
            std::abort();
    // A tick now and then: idle clears and the timeout.
    if (data[0] & 2)
        linkfuzz::ok(meters.exchange->onTimer());
    linkfuzz::instance().forget();
    meters.editor.connector->sent.clear();
    meters.editor.connector->results.clear();
    return 0;
}
