// SelectorGroupRebuild8: one rebuild of a channel-group selector's row of 8
// buttons (titles "Group n;n", the product's button template with its five view
// states), as a refill of its title list runs it: the old row released after the
// event (the event loop's turn is timed with it), 8 buttons each with its
// parameter object and six view commands, the layout of the row, and the button
// of the group selector's current group made active.
#include <benchmark/benchmark.h>

#include <string>

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CApplication.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Description_SelectorBench_xml.h"
#include "Platform/EventLoop.h"
#include "Support/ClassRegistration.h"
#include "Support/EditorScene.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CSelectorGroup.h"
#include "UI/Graphics/CPaletteObject.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewState.h"
#include "UI/Views/CWindowSharedData.h"

using namespace kor;

namespace {

// The editor end of the link as far as the group selector needs it: an object.
class BenchClient : public CAudioInterfaceClient {
public:
    // The factory has the shape a CCreatorEntry needs: it sets the handlers before it returns the
    // object.
    static CObject* create(const CObjectHandlers* handlers) {
        auto* client = new BenchClient;
        client->setHandlers(handlers);
        return client;
    }
    // init calls CObject::init directly, so the client comes up without CAudioInterfaceClient's
    // own init.
    unsigned long init() override { return CObject::init(); }
};

// The static lambda makes the registration run once per process, however many scenes are built.
void registerOnce() {
    static const bool registered = [] {
        // Each row pairs a tag with its create and registerHandlers functions. The bench client
        // uses CAudioInterfaceClient's handlers.
        const CApplication::CCreatorEntry classes[] = {
            {"ui:view", &CView::create, &CView::registerHandlers},
            {"ui:button-base", &CButton::create, &CButton::registerHandlers},
            {"ui:view-state", &CViewState::create, &CObject::registerHandlers},
            {"ui:view-command", &CViewCommand::create, &CObject::registerHandlers},
            {"ui:selector-group", &CSelectorGroup::create, &CSelectorGroup::registerHandlers},
            {"ui:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers},
            {"ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers},
            {"ui:window-shared-data", &CWindowSharedData::create, &CWindowSharedData::registerHandlers},
            {"ui:ui-event-bridge", &CStdEventBridge::create, &CObject::registerHandlers},
            {"core:object", &CObject::create, &CObject::registerHandlers},
            {"palette", &CPaletteObject::create, &CPaletteObject::registerHandlers},
            {"bench:selector-client", &BenchClient::create, &CAudioInterfaceClient::registerHandlers},
        };
        for (const CApplication::CCreatorEntry& row : classes)
            kortest::registerRow(row);
        // The embedded description table is registered before any scene loads "SelectorBench.xml"
        // from it.
        CResourceReader::registerResources(embedded::Description_SelectorBench_xml::Table);
        // The three palette colour names are the ones the scene's views and buttons refer to.
        kortest::addScenePalette("SelectorBench", {{"Back", kortest::plainColor(100, 100, 100)},
                                                   {"Button", kortest::plainColor(200, 0, 0)},
                                                   {"Button_Active", kortest::plainColor(0, 200, 0)}});
        return true;
    }();
    (void)registered;
}

struct SelectorScene {
    SelectorScene() {
        registerOnce();
        CObject* ui = nullptr;
        tree = kortest::makeSceneTree(ui);
        // The description is loaded into the tree before the scene objects are made.
        CErrorCodeInfo::release(tree->loadXMLData(CString("SelectorBench.xml"), true));
        make(ui, "ui:window-shared-data", "window-shared-data", {});
        // The client is named "client" so that the group selector's "interface-client" of
        // "ui.client" finds it.
        make(ui, "bench:selector-client", "client", {});
        titles = dynamic_cast<CValueList*>(make(ui, "ui:value-list-manual", "titles", {}));
        // The titles run "Group 1;1" to "Group 8;8". Each holds one ";", the selector's
        // "separator-char".
        for (int i = 1; i <= 8; ++i) {
            const std::string title = "Group " + std::to_string(i) + ";" + std::to_string(i);
            titles->values.add(CString(title.c_str()));
        }
        // "group-index" is 3; its button is the one a rebuild makes active.
        groups = dynamic_cast<CParamGroupSelector*>(
            make(ui, "ui:param-group-selector", "groupsel", {{"interface-client", "ui.client"}, {"group-index", "3"}}));
        root = dynamic_cast<CView*>(make(ui, "ui:view", "main",
                                         {{"is-root-view", "true"}, {"palette", "SelectorBench"}, {"width", "400"},
                                          {"height", "40"}, {"color", "Back"}}));
        // The selector starts with no buttons and an "active-button" of -1; the rebuild event is
        // what makes the buttons.
        selector = dynamic_cast<CSelectorGroup*>(
            make(root, "ui:selector-group", "selector",
                 {{"placement", "left"}, {"width", "384"}, {"button-tag", "ui:button-groupsel"},
                  {"button-title-list", "ui.titles"}, {"separator-char", ";"}, {"button-width", "balanced"},
                  {"group-selector", "ui.groupsel"}, {"active-button", "-1"}, {"button-count", "0"},
                  {"is-right-click-allowed", "false"}}));
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
    }
    ~SelectorScene() {
        // The destructor gives the main event loop one turn before the tree is released, so work
        // queued by the last rebuild runs first.
        GetMainEventLoop()->advance(0);
        tree->release();
    }
    SelectorScene(const SelectorScene&) = delete;
    SelectorScene& operator=(const SelectorScene&) = delete;

    static CObject* make(CObject* parent, const char* tag, const char* name,
                         kortest::SceneAttributes attributes) {
        return kortest::makeSceneObject(parent, tag, name, attributes);
    }
    // Both the event and the loop turn are inside the timed loop, so each iteration pays for
    // releasing the previous row.
    void rebuildOnce() {
        CErrorCodeInfo::release(selector->runEvent(CString("rebuild-buttons")));
        GetMainEventLoop()->advance(0);
    }

    CObject* tree = nullptr;
    CValueList* titles = nullptr;
    CParamGroupSelector* groups = nullptr;
    CView* root = nullptr;
    CSelectorGroup* selector = nullptr;
};

void SelectorGroupRebuild8(benchmark::State& state) {
    SelectorScene scene;
    for (auto _ : state)
        scene.rebuildOnce();
    benchmark::DoNotOptimize(scene.selector->activeButton);
    // The counters are read after the last rebuild and show the row it left.
    state.counters["buttons"] = scene.selector->getButtonCount();
    state.counters["active"] = scene.selector->activeButton;
    state.counters["children"] = scene.selector->getChildCount();
}
BENCHMARK(SelectorGroupRebuild8)->Unit(benchmark::kMicrosecond);

// This variant is the same rebuild with the loop turn outside the time. The gap to
// SelectorGroupRebuild8 is the cost of that turn.
void SelectorGroupRebuild8NoRelease(benchmark::State& state) {
    SelectorScene scene;
    for (auto _ : state) {
        CErrorCodeInfo::release(scene.selector->runEvent(CString("rebuild-buttons")));
        state.PauseTiming();
        GetMainEventLoop()->advance(0);
        state.ResumeTiming();
    }
}
BENCHMARK(SelectorGroupRebuild8NoRelease)->Unit(benchmark::kMicrosecond);

} // namespace
