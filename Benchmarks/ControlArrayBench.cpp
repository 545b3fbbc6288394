// A control array growing from no object to 8 titled-button items (the routing
// window's item: a popup button with its view commands and a label under it),
// each made from the run-time template of Tests/Data/UI/ControlArrays.xml with its
// creation attributes, titled from a title list of 8 names. The time is per
// growth from 0 to 8; the shrink before it and the release of the items are not
// timed.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <utility>

#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Description_ControlArrays_xml.h"
#include "Platform/EventLoop.h"
#include "Support/ClassRegistration.h"
#include "UI/Binding/CDynListValueList.h"
#include "UI/Controls/CButton.h"
#include "UI/Surface/CControlArray.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewState.h"
#include "UI/Views/CWindowSharedData.h"

using namespace kor;

namespace {

constexpr int kObjects = 8;

struct ArrayScene {
    ArrayScene() {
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
            if (CObject::SharedObject == nullptr) {
                CObject::SharedObject = new CObject;
                CObject::SharedObject->initRoot();
            }
            return true;
        }();
        (void)registered;
        tree = new CObject;
        tree->initRoot();
        tree->setNotifyServer(new CNotifyServer);
        CErrorCodeInfo::release(tree->init());
        CErrorCodeInfo::release(tree->loadXMLData(CString("ControlArrays.xml"), true));
        CObject* ui = nullptr;
        CErrorCodeInfo::release(tree->createChild(ui, "ui:ui-event-bridge", "ui", false, nullptr, nullptr));
        CObject* made = nullptr;
        CErrorCodeInfo::release(
            ui->createChild(made, "ui:window-shared-data", "window-shared-data", false, nullptr, nullptr));
        CErrorCodeInfo::release(ui->createChild(made, "core:global-settings", "global-settings", false, nullptr, nullptr));
        CValueList* titles = nullptr;
        CErrorCodeInfo::release(ui->createChild(titles, "ui:value-list-manual", "titles", false, nullptr, nullptr));
        for (const char* name : {"L", "R", "IN3", "IN4", "IN5", "IN6", "IN7", "IN8"}) {
            titles->values.add(CString(name));
            titles->rawValues.add(CString(name));
        }
        CView* root = make(ui, "ui:view", "main", {{"is-root-view", "true"}, {"width", "600"}, {"height", "100"}});
        array = dynamic_cast<CControlArray*>(
            make(root, "ui:control-array", "array",
                 {{"object-tag", "ui:control-array-titled-buttons-item"}, {"object-title-list", "ui.titles"},
                  {"placement", "full"}, {"control-array-buttons-path", "{full-name}"}}));
    }
    ~ArrayScene() {
        tree->release();
        GetMainEventLoop()->advance(0);
    }
    ArrayScene(const ArrayScene&) = delete;
    ArrayScene& operator=(const ArrayScene&) = delete;

    CView* make(CObject* parent, const char* tag, const char* name,
                std::initializer_list<std::pair<const char*, const char*>> a) {
        CMap<CString, CAttribute> attributes;
        for (const auto& [key, value] : a)
            attributes.insertNode(key)->value.setString(value);
        CObject* made = nullptr;
        CErrorCodeInfo::release(parent->createChild(made, tag, name, false, nullptr, &attributes));
        return dynamic_cast<CView*>(made);
    }

    CObject* tree = nullptr;
    CControlArray* array = nullptr;
};

void ControlArrayBuildEightTitledButtons(benchmark::State& state) {
    ArrayScene scene;
    if (scene.array == nullptr) {
        state.SkipWithError("the array was not built");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (scene.array->getObjectCount() != kObjects || scene.array->getObject(kObjects - 1) == nullptr) {
            state.SkipWithError("the items were not made");
            break;
        }
        CErrorCodeInfo::release(scene.array->changeObjectCount(0));
        GetMainEventLoop()->advance(0);
        state.ResumeTiming();
        CErrorCodeInfo::release(scene.array->changeObjectCount(kObjects));
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(ControlArrayBuildEightTitledButtons)->Unit(benchmark::kMicrosecond);

} // namespace
