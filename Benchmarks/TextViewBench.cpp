// Drawing one 128 × 128 sector of a text view that lists 500 items (lines of 14
// pixels, glyphs 10 wide, fixture fonts), scrolled to the middle of the list,
// with a hovered and a selected item filled: the line-map lookup, the lines of
// the sector and their glyphs. A plain reference: the same sector drawn by
// walking every line of the list instead of looking the first one up
// (DrawListSectorWalkingAllLines).
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Objects/CObject.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/ClassRegistration.h"
#include "Support/EditorScene.h"
#include "Support/GraphicsFixtures.h"
#include "Support/TextFixtures.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CWindowSharedData.h"

using namespace kor;

namespace {

// A list view as the text view draws it, with the first line found by walking
// the whole line map: the reference of the line-map lookup.
class WalkingTextView : public CTextView {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        auto* view = new WalkingTextView;
        view->setHandlers(handlers);
        return view;
    }
    // Converts the sector's top into list coordinates and draws every line that overlaps [top, top
    // + kSectorSize). For example, with top 3400 a line at y 3390 of height 14 ends at 3404 and is
    // drawn. All 500 lines are tested on each draw.
    void draw() override {
        const double top = sectorRect.y - viewArea->totalRect.y;
        for (auto* node = textEditor->lineMap.getFirstNode(); node != nullptr && node != textEditor->lineMap.getEnd();
             node = textEditor->lineMap.getNextNode(node)) {
            const CTextWrapper::CLine* line = node->value;
            if (line->y + line->height >= top && line->y < top + kSectorSize)
                drawLine(line, viewArea->totalRect.x, viewArea->totalRect.y, sectorRect.x + kSectorSize);
        }
    }
};

struct ListScene {
    explicit ListScene(const char* tag) {
        // The static lambda registers the classes, the palette and the fixture fonts once per
        // process. The four palette colours are the ones the list refers to as "Back", "/Fore",
        // "/Hover" and "/Select".
        static const bool registered = [] {
            kortest::registerClass<CTextView>("ui:textview");
            kortest::registerClass<WalkingTextView>("bench:walking-textview");
            kortest::registerClass<CView>("ui:view");
            kortest::registerClass<CWindowSharedData>("ui:window-shared-data");
            kortest::registerClass<CGlobalSettings>("core:global-settings");
            kortest::registerClass<CValueList>("ui:value-list-manual");
            kortest::addScenePalette("TextBench", {{"Back", kortest::plainColor(100, 100, 100)},
                                                   {"Fore", kortest::plainColor(200, 0, 50)},
                                                   {"Hover", kortest::plainColor(10, 20, 30)},
                                                   {"Select", kortest::plainColor(200, 0, 0)}});
            // Kept static so that the built fonts outlive every scene.
            static kortest::TextResources resources;
            resources.build();
            return true;
        }();
        (void)registered;
        // Both static strings are set for each scene and cleared again in the destructor.
        CTextWrapper::DisabledPrefix = "[N/A]";
        CTextWrapper::SeparatorLine = "[IMG=is.button#HR:Action]";
        CObject* ui = nullptr;
        tree = kortest::makeSceneTree(ui);
        kortest::makeSceneObject(ui, "ui:window-shared-data", "window-shared-data");
        kortest::makeSceneObject(ui, "core:global-settings", "global-settings");
        CValueList* items = nullptr;
        CErrorCodeInfo::release(ui->createChild(items, "ui:value-list-manual", "items", false, nullptr, nullptr));
        // 500 items, from "Preset number 0" to "Preset number 499". The benchmarks check that the
        // list has this many lines before timing.
        for (int i = 0; i < 500; ++i)
            items->values.add(CString("Preset number ") + itos(i));
        root = dynamic_cast<CView*>(kortest::makeSceneObject(ui, "ui:view", "main",
                                                             {{"is-root-view", "true"}, {"palette", "TextBench"},
                                                              {"width", "256"}, {"height", "256"}, {"color", "Back"}}));
        // The tag picks the plain text view or the walking one, and both get identical attributes.
        // Their text comes from the "items" list through "ui.items".
        list = dynamic_cast<CTextView*>(
            kortest::makeSceneObject(root, tag, "list",
                 {{"placement", "overlay"}, {"width", "256"}, {"height", "256"}, {"is-scrollable", "true"}, {"font-name", "shared::text-fonts"},
                  {"text-source", "ui.items"}, {"text-alignment", "left"}, {"text-color", "/Fore"},
                  {"is-paragraph-hoverable", "true"}, {"is-paragraph-selectable", "true"},
                  {"paragraph-hover-color", "/Hover"}, {"paragraph-select-color", "/Select"}}));
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        CErrorCodeInfo::release(root->sectorMap->resize(root, 256, 256));
        // Scrolls to half the scrollable height. Delayed operations then run again so that the
        // scroll position takes effect before drawing.
        CErrorCodeInfo::release(list->setAttribute("offset-y", 0.5, true));
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        // Items 251 and 253 sit near the middle of the 500, so the filled rows lie in the
        // scrolled-to region.
        list->textEditor->selectParagraph(251);
        list->textEditor->hoveredParagraph = 253;
        // Clip regions are recomputed after selection and hover change, before any draw.
        list->updateClipRegions();
        bitmap.resize(128, 128);
    }
    ~ListScene() {
        tree->release();
        CTextWrapper::DisabledPrefix = CString();
        CTextWrapper::SeparatorLine = CString();
    }
    ListScene(const ListScene&) = delete;
    ListScene& operator=(const ListScene&) = delete;

    // Always draws sector 0 over its full 128 × 128 rectangle into the same bitmap.
    void drawOnce() { list->drawAll(&bitmap, 0, CRectangleInt{0, 0, 128, 128}); }

    CObject* tree = nullptr;
    CView* root = nullptr;
    CTextView* list = nullptr;
    CLinearBitmap bitmap;
};

void DrawListSector(benchmark::State& state) {
    ListScene scene("ui:textview");
    if (scene.list == nullptr || scene.list->textEditor->lineMap.getCount() != 500) {
        state.SkipWithError("the list was not built");
        return;
    }
    for (auto _ : state)
        scene.drawOnce();
    benchmark::DoNotOptimize(scene.bitmap.getPixels()[0]);
    // Reports where the scroll left the view area and how tall its clip rectangle is, so the drawn
    // region can be checked.
    state.counters["top"] = scene.list->viewArea->totalRect.y;
    state.counters["visible"] = scene.list->viewArea->clipRect.height;
}
BENCHMARK(DrawListSector)->Unit(benchmark::kMicrosecond);

// Identical to DrawListSector except for the view class, so the difference in times is the cost of
// walking every line.
void DrawListSectorWalkingAllLines(benchmark::State& state) {
    ListScene scene("bench:walking-textview");
    if (scene.list == nullptr || scene.list->textEditor->lineMap.getCount() != 500) {
        state.SkipWithError("the list was not built");
        return;
    }
    for (auto _ : state)
        scene.drawOnce();
    benchmark::DoNotOptimize(scene.bitmap.getPixels()[0]);
}
BENCHMARK(DrawListSectorWalkingAllLines)->Unit(benchmark::kMicrosecond);

} // namespace
