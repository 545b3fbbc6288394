// A control array growing from no object to 8 titled-button items (the routing
// window's item: a popup button with its view commands and a label under it),
// each made from the run-time template of Tests/Data/UI/ControlArrays.xml with its
// creation attributes, titled from a title list of 8 names. The time is per
// growth from 0 to 8; the shrink before it and the release of the items are not
// timed.
#include <benchmark/benchmark.h>

#include "Core/Objects/CObject.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Description_ControlArrays_xml.h"
#include "Platform/EventLoop.h"
#include "Support/ClassRegistration.h"
#include "Support/EditorScene.h"
#include "UI/Binding/CDynListValueList.h"
#include "UI/Controls/CButton.h"
#include "UI/Surface/CControlArray.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewState.h"
#include "UI/Views/CWindowSharedData.h"

using namespace kor;

namespace {

// Matches the eight names in the title list.
constexpr int kObjects = 8;

// A 600 x 100 root view holding one control array, whose items come from the
// "ui:control-array-titled-buttons-item" template and whose titles come from "ui.titles".
struct ArrayScene {
    ArrayScene() {
        // Classes and the embedded ControlArrays.xml resource are registered once per process.
        static const bool registered = [] {
            kortest::registerClass<CView>("ui:view");
            kortest::registerRow(creatorRow<CViewCommand, CObject>("ui:view-command"));
            kortest::registerClass<CButton>("ui:button-base");
            kortest::registerClass<CControlArray>("ui:control-array");
            kortest::registerClass<CDynListValueList>("ui:dynlist-value-list");
            kortest::registerClass<CValueList>("ui:value-list-manual");
            kortest::registerClass<CWindowSharedData>("ui:window-shared-data");
            kortest::registerClass<CGlobalSettings>("core:global-settings");
            kortest::registerRow(creatorRow<CStdEventBridge, CObject>("ui:ui-event-bridge"));
            kortest::registerClass<CObject>("core:object");
            CResourceReader::registerResources(embedded::Description_ControlArrays_xml::Table);
            kortest::ensureSharedRoot();
            return true;
        }();
        (void)registered;
        CObject* ui = nullptr;
        tree = kortest::makeSceneTree(ui);
        // The XML is loaded before the array is made, so the item template named by object-tag is
        // already known.
        CErrorCodeInfo::release(tree->loadXMLData(CString("ControlArrays.xml"), true));
        kortest::makeSceneObject(ui, "ui:window-shared-data", "window-shared-data");
        kortest::makeSceneObject(ui, "core:global-settings", "global-settings");
        auto* titles = kortest::makeScene<CValueList>(ui, "ui:value-list-manual", "titles");
        // Each name goes into both values and rawValues, giving eight titles.
        for (const char* name : {"L", "R", "IN3", "IN4", "IN5", "IN6", "IN7", "IN8"}) {
            titles->values.add(CString(name));
            titles->rawValues.add(CString(name));
        }
        CObject* root = kortest::makeSceneObject(
            ui, "ui:view", "main", {{"is-root-view", "true"}, {"width", "600"}, {"height", "100"}});
        array = kortest::makeScene<CControlArray>(root, "ui:control-array", "array",
                                                  {{"object-tag", "ui:control-array-titled-buttons-item"},
                                                   {"object-title-list", "ui.titles"},
                                                   {"placement", "full"},
                                                   {"control-array-buttons-path", "{full-name}"}});
    }
    // After the tree is released, one turn of the event loop runs work that the release left
    // pending, before another scene is built.
    ~ArrayScene() {
        tree->release();
        GetMainEventLoop()->advance(0);
    }
    ArrayScene(const ArrayScene&) = delete;
    ArrayScene& operator=(const ArrayScene&) = delete;

    CObject* tree = nullptr;
    CControlArray* array = nullptr;
};

// Each pass checks the previous growth, shrinks to 0 and lets the loop settle, all untimed. Only
// the growth to 8 is timed. On the first pass the check applies to the array as it was created, so
// the run skips unless that already made eight items.
void ControlArrayBuildEightTitledButtons(benchmark::State& state) {
    ArrayScene scene;
    if (scene.array == nullptr) {
        state.SkipWithError("the array was not built");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Both the count and the last item are checked; the count alone could be 8 while the item
        // is still missing.
        if (scene.array->getObjectCount() != kObjects || scene.array->getObject(kObjects - 1) == nullptr) {
            state.SkipWithError("the items were not made");
            break;
        }
        CErrorCodeInfo::release(scene.array->changeObjectCount(0));
        // Runs, outside the timing, the work left by the removed items, so it does not land in the
        // timed growth.
        GetMainEventLoop()->advance(0);
        state.ResumeTiming();
        CErrorCodeInfo::release(scene.array->changeObjectCount(kObjects));
    }
    // Reports items built: 8 per iteration.
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(ControlArrayBuildEightTitledButtons)->Unit(benchmark::kMicrosecond);

} // namespace
