// A thumb drag of 100 steps on the vertical scroller bar of a 200-row text-view
// list (lines of 14 pixels, fixture fonts) in a 256 x 256 window: each step one
// pixel of mouse travel delivered as the window delivers it ("mouse-move" with the
// left button down), the delayed layout that scrolls the list, and the redraw of
// the window's four sectors. The time is per drag of 100 steps; items are steps.
#include <benchmark/benchmark.h>

#include "Core/Objects/CObject.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Services/CTimer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/ClassRegistration.h"
#include "Support/EditorScene.h"
#include "Support/GraphicsFixtures.h"
#include "Support/TextFixtures.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Graphics/CPaletteObject.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CWindowSharedData.h"

using namespace kor;

namespace {

constexpr int kSteps = 100;

struct ScrollerScene {
    ScrollerScene() {
        // The lambda behind this function-local static runs only once per process, so every class,
        // the palette and the text resources are registered on the first scene only; later scenes
        // reuse them.
        static const bool registered = [] {
            kortest::registerClass<CTextView>("ui:textview");
            kortest::registerClass<CView>("ui:view");
            kortest::registerClass<CScrollerBar>("ui:scroller-bar");
            kortest::registerClass<CTimer>("core:timer");
            kortest::registerClass<CWindowSharedData>("ui:window-shared-data");
            kortest::registerClass<CGlobalSettings>("core:global-settings");
            kortest::registerClass<CValueList>("ui:value-list-manual");
            kortest::registerClass<CPaletteObject>("palette");
            kortest::registerRow(creatorRow<CStdEventBridge, CObject>("ui:ui-event-bridge"));
            kortest::registerClass<CObject>("core:object");
            kortest::addScenePalette("ScrollerBench", {{"Back", kortest::plainColor(100, 100, 100)},
                                                       {"Fore", kortest::plainColor(200, 0, 50)},
                                                       {"Panel", kortest::plainColor(50, 60, 70)}});
            // The resources are static so that they stay alive after the lambda returns, for as
            // long as any scene draws text.
            static kortest::TextResources resources;
            resources.build();
            return true;
        }();
        (void)registered;
        CObject* ui = nullptr;
        tree = kortest::makeSceneTree(ui);
        sharedData = kortest::makeScene<CWindowSharedData>(ui, "ui:window-shared-data", "window-shared-data");
        kortest::makeSceneObject(ui, "core:global-settings", "global-settings");
        // The list gets 200 rows, "Row 0" to "Row 199"; the text view reads them through its
        // "text-source" of "ui.items".
        auto* items = kortest::makeScene<CValueList>(ui, "ui:value-list-manual", "items");
        for (int i = 0; i < 200; ++i)
            items->values.add(CString("Row ") + itos(i));
        // The 256 x 256 size of the root view matches the sector map resize further down.
        root = make(ui, "ui:view", "main", {{"is-root-view", "true"}, {"palette", "ScrollerBench"}, {"width", "256"},
                                            {"height", "256"}, {"color", "Back"}, {"paint-fill", "1"}});
        // dynamic_cast gives null if the made view is not a CTextView; the benchmark checks the
        // result before it uses the scene.
        list = dynamic_cast<CTextView*>(
            make(root, "ui:textview", "list",
                 {{"placement", "overlay"}, {"width", "240"}, {"height", "240"}, {"is-scrollable", "true"},
                  {"font-name", "shared::text-fonts"}, {"text-source", "ui.items"}, {"text-alignment", "left"},
                  {"text-color", "/Fore"}, {"is-read-only", "true"}, {"scroller-width", "22"}}));
        // The container is 22 wide, the same as the list's "scroller-width". The benchmark
        // requires that the bar inside it ends up with the list as its scrolledView.
        CView* container = make(list, "ui:view", "scroller-v",
                                {{"placement", "scroller-v"}, {"scrolled-view", "^"}, {"width", "22"},
                                 {"height", "100%"}, {"color", "Panel"}, {"paint-fill", "1"}});
        // The bar fills its container and is vertical. A failed cast leaves bar null, which the
        // benchmark reports as an error.
        bar = dynamic_cast<CScrollerBar*>(make(container, "ui:scroller-bar", "bar",
                                               {{"placement", "full"}, {"width", "100%"}, {"height", "100%"},
                                                {"is-vertical", "true"}, {"scroll-fps", "16"}, {"color", "Fore"},
                                                {"is-intercepting", "true"}}));
        // The steps run in this order: a layout pass, then the sector map sized to the window,
        // then a second pass for whatever the resize left delayed. This way the first drag starts
        // from a settled layout.
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        CErrorCodeInfo::release(root->sectorMap->resize(root, 256, 256));
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        // The bitmap is one sector in size. redraw draws every sector into this same bitmap, and
        // each sector overwrites the last.
        bitmap.resize(CView::kSectorSize, CView::kSectorSize);
    }
    // Releasing the tree frees the scene's objects; the pointer fields are never freed on their
    // own.
    ~ScrollerScene() { tree->release(); }
    // Copying is deleted so that the tree is released exactly once.
    ScrollerScene(const ScrollerScene&) = delete;
    ScrollerScene& operator=(const ScrollerScene&) = delete;

    static CView* make(CObject* parent, const char* tag, const char* name,
                       kortest::SceneAttributes attributes) {
        return kortest::makeScene<CView>(parent, tag, name, attributes);
    }
    // A mouse event at the bar's point (x, y), the cursor record at the same place.
    unsigned long mouse(const char* event, double x, double y) {
        CHIDInfo& hid = sharedData->hidInfo;
        // The cursor record is in window coordinates: the bar's origin plus the local point. For
        // example, a bar at totalRect.x 10 with x 11 gives eventCursorX 21.
        hid.eventCursorX = bar->viewArea->totalRect.x + x;
        hid.eventCursorY = bar->viewArea->totalRect.y + y;
        CMap<CString, CAttribute> args;
        args.insertNode("x")->value.setDouble(x);
        args.insertNode("y")->value.setDouble(y);
        // 'L' marks the left button, so a "mouse-move" counts as a drag with the button held down.
        args.insertNode("button")->value.setInt('L');
        // The event's error code goes back to the caller, which releases it.
        return bar->runEvent(CString(event), args);
    }
    // Every sector of the window drawn, the views of each in their levels.
    void redraw() {
        CSectorMap* map = root->sectorMap.get();
        // Sectors are walked by index, and that index is passed to drawAll so each view draws the
        // part that falls in that sector.
        for (int index = 0; index < map->sectors.getCount(); ++index) {
            const CSectorMap::CSector* sector = map->sectors[index];
            for (auto* level = sector->levels.getFirstNode(); level != sector->levels.getEnd();
                 level = sector->levels.getNextNode(level))
                for (int i = 0; i < level->value.getCount(); ++i)
                    if (auto* view = dynamic_cast<CView*>(level->value[i]); view != nullptr)
                        view->drawAll(&bitmap, index, CRectangleInt{0, 0, CView::kSectorSize, CView::kSectorSize});
        }
    }

    CObject* tree = nullptr;
    CWindowSharedData* sharedData = nullptr;
    CView* root = nullptr;
    CTextView* list = nullptr;
    CScrollerBar* bar = nullptr;
    CLinearBitmap bitmap;
};

// One iteration: press on the thumb, 100 steps of one pixel down (each with the
// layout and the redraw), release, and the list scrolled back to the start
// (untimed).
void ScrollerThumbDrag100Steps(benchmark::State& state) {
    // The scene is built once per benchmark run, outside the timed loop.
    ScrollerScene scene;
    // The run is skipped when there is no bar, when the bar does not scroll the list, or when its
    // scrollRatio is 1 or more.
    if (scene.bar == nullptr || scene.bar->scrolledView != scene.list || scene.bar->scrollRatio >= 1.0) {
        state.SkipWithError("the scrolled list was not built");
        return;
    }
    // x is the middle of the bar's width; a width of 22 gives 11.
    const double x = scene.bar->viewArea->totalRect.width / 2;
    double travelled = 0.0;
    for (auto _ : state) {
        // Each drag presses 2 pixels below the top of bodyArea. The offset reset at the end of
        // each iteration brings the thumb back there for the next drag.
        double y = scene.bar->bodyArea.y + 2;
        CErrorCodeInfo::release(scene.mouse("mouse-press", x, y));
        for (int step = 0; step < kSteps; ++step) {
            y += 1.0;
            CErrorCodeInfo::release(scene.mouse("mouse-move", x, y));
            // The move only schedules the scroll; this layout pass applies it before the redraw.
            CErrorCodeInfo::release(scene.root->viewArea->updateDelayedOperations());
            scene.redraw();
        }
        // The release comes at the last y, 100 pixels below the press.
        CErrorCodeInfo::release(scene.mouse("mouse-release", x, y));
        // Reading the offset and resetting the list are left out of the time.
        state.PauseTiming();
        // Only the last iteration's offset is kept, and it is reported as "offset_after_drag".
        travelled = scene.bar->scrollOffset;
        CErrorCodeInfo::release(scene.bar->setScrollOffset(0.0, true, true));
        // This layout pass applies the reset, so the next drag scrolls from offset 0.
        CErrorCodeInfo::release(scene.root->viewArea->updateDelayedOperations());
        state.ResumeTiming();
    }
    // Passing the first pixel to DoNotOptimize keeps the drawing observable.
    benchmark::DoNotOptimize(scene.bitmap.getPixels()[0]);
    // Items are steps; for example, 50 iterations count 5000 items.
    state.SetItemsProcessed(state.iterations() * kSteps);
    state.counters["offset_after_drag"] = travelled;
}
BENCHMARK(ScrollerThumbDrag100Steps)->Unit(benchmark::kMicrosecond);

} // namespace
