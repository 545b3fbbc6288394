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
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Link/CAudioInterfaceClientConnector.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/ClassRegistration.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Binding/CParamBridgeAudio.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Binding/CUIParamController.h"
#include "UI/Graphics/CPaletteObject.h"
#include "UI/Views/CWindowSharedData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

using namespace kor;

namespace {

class DroppingConnector : public CAudioInterfaceClientConnector {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        auto* object = new DroppingConnector;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(CObjectHandlers& table) { CAudioInterfaceClientConnector::registerHandlers(table); }
    void sendDataToBase(CByteBuffer&) override { ++sent; }
    long long sent = 0;
};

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

void check(unsigned long error) {
    if (error != 0) {
        CErrorCodeInfo::fromCode(error)->echoLines();
        std::abort();
    }
}

CObject* child(CObject* parent, const char* tag, const char* name,
               std::initializer_list<std::pair<const char*, const char*>> attributes) {
    CMap<CString, CAttribute> values;
    for (const auto& [key, value] : attributes)
        values.insertNode(CString(key))->value.setString(value);
    CObject* made = nullptr;
    check(parent->createChild(made, CString(tag), CString(name), false, nullptr, &values));
    return made;
}

struct Editor {
    Editor() {
        kortest::registerClass<CObject>("core:object");
        kortest::registerClass<CAudioParamConverterPercent>("audio:cvt-percent");
        kortest::registerClass<CStdEventBridge>("ui:ui-event-bridge");
        kortest::registerClass<DroppingConnector>("bench:controller-connector");
        kortest::registerClass<CAudioInterfaceClient>("audio:interface-client");
        kortest::registerClass<CParamBridgeAudio>("ui:param-bridge");
        kortest::registerClass<CGlobalSettings>("core:global-settings");
        kortest::registerClass<CWindowSharedData>("ui:window-shared-data");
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

        shared = new CObject;
        shared->initRoot();
        CObject::SharedObject = shared;
        CObject* paramcvt = child(child(shared, "core:object", "audio", {}), "core:object", "paramcvt", {});
        child(paramcvt, "audio:cvt-percent", "percent", {});
        child(child(shared, "core:object", "pal", {}), "palette", "Bench",
              {{"file", "../../../Gfx/Palettes/ControllerBench.pal"}});

        root = new CObject;
        root->initRoot();
        root->setNotifyServer(new CNotifyServer);
        check(root->init());
        CObject* ui = child(root, "ui:ui-event-bridge", "ui", {});
        // The tag is this file's own: a tag keeps the first class registered under it,
        // and another benchmark's connector under a shared tag would not be ours.
        connector = dynamic_cast<DroppingConnector*>(child(ui, "bench:controller-connector", "connector", {}));
        if (connector == nullptr)
            std::abort();
        client = dynamic_cast<CAudioInterfaceClient*>(
            child(ui, "audio:interface-client", "client", {{"client-connector", "^connector"}}));
        bridge = dynamic_cast<CParamBridgeAudio*>(child(
            ui, "ui:param-bridge", "bridge", {{"interface-client", "ui.client"}, {"param", "plugin.bench.mix"}}));
        child(ui, "core:global-settings", "global-settings", {{"drag-precision", "1"}});
        sharedData = dynamic_cast<CWindowSharedData*>(child(ui, "ui:window-shared-data", "window-shared-data", {}));

        // The description as the engine sends it: one percent component, defaults
        // of 8 elements in each of 8 groups.
        CAudioParamInfo info;
        info.storageInfo = {1, CAudioParamStorageInfo::kRealData, 3};
        info.converterNames.add(CString("percent"));
        check(info.parseConverterNames());
        info.minValues.add(0.0);
        info.maxValues.add(1.0);
        info.visualName = "Dry mix";
        info.valid = 1;
        for (int g = 0; g < 8; ++g) {
            CAudioParamInfo::CValueArray& defaults = info.defValues.add();
            defaults.realloc(8);
            for (int e = 0; e < 8; ++e)
                defaults[e] = 0.125 * e;
        }
        CMemoryWriteBuffer description;
        check(info.store(description));
        CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> bytes;
        description.exportToBuffer(bytes);
        CMemoryReader in(bytes.getData(), bytes.getCapacity());
        bridge->onParamInfoChange(in);
        if (!bridge->isActive())
            std::abort();
        deliverGroup(3);

        knob = child(ui, "bench:knob", "knob", {{"is-root-view", "true"}, {"palette", "Bench"}, {"width", "40"}, {"height", "40"}});
        child(knob, "ui:ui-param", "ui-param", {{"bridge", "ui.bridge"}, {"group", "3"}});
        controller = dynamic_cast<CUIParamController*>(
            child(knob, "ui:ui-param-controller", "ui-param-controller", {{"ui-param", "^ui-param"}}));
        if (controller == nullptr || bridge->getElementCount(3) != 8)
            std::abort();
    }
    ~Editor() {
        root->release();
        CObject::SharedObject = nullptr;
        shared->release();
    }

    // The engine's answer with the group's 8 values in the middle of the range.
    void deliverGroup(int group) {
        std::vector<double> values(8, 0.5);
        CAudioParamChangeData record;
        record.group = group;
        record.firstElement = 0;
        record.count = 8;
        record.setInfo(bridge->mirror.info);
        record.values = values.data();
        CMemoryWriteBuffer out;
        check(record.store(out));
        CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> bytes;
        out.exportToBuffer(bytes);
        CMemoryReader in(bytes.getData(), bytes.getCapacity());
        client->updateParam(bridge->listenId, in);
    }
    // The mouse record as the window leaves it after a move.
    void mouseAt(double y) {
        sharedData->hidInfo.cursorX = sharedData->hidInfo.eventCursorX = 200.0;
        sharedData->hidInfo.cursorY = sharedData->hidInfo.eventCursorY = y;
    }

    CObject* shared = nullptr;
    CObject* root = nullptr;
    DroppingConnector* connector = nullptr;
    CAudioInterfaceClient* client = nullptr;
    CParamBridgeAudio* bridge = nullptr;
    CWindowSharedData* sharedData = nullptr;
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
    state.counters["messages"] = static_cast<double>(editor.connector->sent);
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
