// Drawing one 128 × 128 sector of a text view that lists 500 items (lines of 14
// pixels, glyphs 10 wide, fixture fonts), scrolled to the middle of the list,
// with a hovered and a selected item filled: the line-map lookup, the lines of
// the sector and their glyphs. A plain reference: the same sector drawn by
// walking every line of the list instead of looking the first one up
// (DrawListSectorWalkingAllLines).
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/GraphicsFixtures.h"
#include "Support/TextFixtures.h"
#include "UI/Graphics/CPaletteObject.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CWindowSharedData.h"

using namespace kor;

namespace {

const CObjectHandlers* tableOf(void (*registration)(CObjectHandlers&)) {
    auto* table = new CObjectHandlers;
    registration(*table);
    return table;
}

CColor plain(int r, int g, int b) {
    CColor c;
    c.opacity = 1.0;
    for (int i = 0; i < 256; ++i) {
        c.rampR[i] = static_cast<uint8_t>(r * i / 255);
        c.rampG[i] = static_cast<uint8_t>(g * i / 255);
        c.rampB[i] = static_cast<uint8_t>(b * i / 255);
    }
    return c;
}

void registerOnce(const char* tag, CObject* (*create)(const CObjectHandlers*), void (*registration)(CObjectHandlers&)) {
    if (CObject::Creators.findNode(tag) == nullptr)
        CErrorCodeInfo::release(CObject::registerCreator(tag, create, tableOf(registration)));
}

// A list view as the text view draws it, with the first line found by walking
// the whole line map: the reference of the line-map lookup.
class WalkingTextView : public CTextView {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        auto* view = new WalkingTextView;
        view->setHandlers(handlers);
        return view;
    }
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
        static const bool registered = [] {
            registerOnce("ui:textview", &CTextView::create, &CTextView::registerHandlers);
            registerOnce("bench:walking-textview", &WalkingTextView::create, &CTextView::registerHandlers);
            registerOnce("ui:view", &CView::create, &CView::registerHandlers);
            registerOnce("ui:window-shared-data", &CWindowSharedData::create, &CWindowSharedData::registerHandlers);
            registerOnce("core:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerHandlers);
            registerOnce("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
            registerOnce("palette", &CPaletteObject::create, &CPaletteObject::registerHandlers);
            registerOnce("ui:ui-event-bridge", &CStdEventBridge::create, &CObject::registerHandlers);
            registerOnce("core:object", &CObject::create, &CObject::registerHandlers);
            CPalette palette;
            palette.setColor("Back", plain(100, 100, 100));
            palette.setColor("Fore", plain(200, 0, 50));
            palette.setColor("Hover", plain(10, 20, 30));
            palette.setColor("Select", plain(200, 0, 0));
            kortest::registerEmbedded("../../../Gfx/Palettes/TextBench.pal", kortest::storeToBytes(palette));
            if (CObject::SharedObject == nullptr) {
                CObject::SharedObject = new CObject;
                CObject::SharedObject->initRoot();
            }
            static kortest::TextResources resources;
            resources.build();
            CObject* pal = CObject::SharedObject->findObjectInternal("pal");
            if (pal == nullptr)
                CErrorCodeInfo::release(
                    CObject::SharedObject->createChild(pal, "core:object", "pal", false, nullptr, nullptr));
            CMap<CString, CAttribute> file;
            file.insertNode("file")->value.setString("../../../Gfx/Palettes/TextBench.pal");
            CObject* bench = nullptr;
            CErrorCodeInfo::release(pal->createChild(bench, "palette", "TextBench", false, nullptr, &file));
            return true;
        }();
        (void)registered;
        CTextWrapper::DisabledPrefix = "[N/A]";
        CTextWrapper::SeparatorLine = "[IMG=is.button#HR:Action]";
        tree = new CObject;
        tree->initRoot();
        tree->setNotifyServer(new CNotifyServer);
        CErrorCodeInfo::release(tree->init());
        CObject* ui = nullptr;
        CErrorCodeInfo::release(tree->createChild(ui, "ui:ui-event-bridge", "ui", false, nullptr, nullptr));
        CObject* made = nullptr;
        CErrorCodeInfo::release(
            ui->createChild(made, "ui:window-shared-data", "window-shared-data", false, nullptr, nullptr));
        CErrorCodeInfo::release(ui->createChild(made, "core:global-settings", "global-settings", false, nullptr, nullptr));
        CValueList* items = nullptr;
        CErrorCodeInfo::release(ui->createChild(items, "ui:value-list-manual", "items", false, nullptr, nullptr));
        for (int i = 0; i < 500; ++i)
            items->values.add(CString("Preset number ") + itos(i));
        root = make(ui, "ui:view", "main", {{"is-root-view", "true"}, {"palette", "TextBench"}, {"width", "256"},
                                            {"height", "256"}, {"color", "Back"}});
        list = dynamic_cast<CTextView*>(
            make(root, tag, "list",
                 {{"placement", "overlay"}, {"width", "256"}, {"height", "256"}, {"is-scrollable", "true"}, {"font-name", "shared::text-fonts"},
                  {"text-source", "ui.items"}, {"text-alignment", "left"}, {"text-color", "/Fore"},
                  {"is-paragraph-hoverable", "true"}, {"is-paragraph-selectable", "true"},
                  {"paragraph-hover-color", "/Hover"}, {"paragraph-select-color", "/Select"}}));
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        CErrorCodeInfo::release(root->sectorMap->resize(root, 256, 256));
        CErrorCodeInfo::release(list->setAttribute("offset-y", 0.5, true));
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        list->textEditor->selectParagraph(251);
        list->textEditor->hoveredParagraph = 253;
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

    CView* make(CObject* parent, const char* tag, const char* name,
                std::initializer_list<std::pair<const char*, const char*>> a) {
        CMap<CString, CAttribute> attributes;
        for (const auto& [key, value] : a)
            attributes.insertNode(key)->value.setString(value);
        CObject* made = nullptr;
        CErrorCodeInfo::release(parent->createChild(made, tag, name, false, nullptr, &attributes));
        return dynamic_cast<CView*>(made);
    }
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
    state.counters["top"] = scene.list->viewArea->totalRect.y;
    state.counters["visible"] = scene.list->viewArea->clipRect.height;
}
BENCHMARK(DrawListSector)->Unit(benchmark::kMicrosecond);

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
