// drawAll of one view over one whole 128 × 128 sector, the view covering it:
// - DrawAllImage: an opaque view filling its region and drawing a 40 × 40 image of
//   two layers (the common control);
// - DrawAllTranslucent: the same at opacity 0.5 (through the translucency scratch);
// - DrawAllMorphing: the same half-way through a morph (both appearances drawn and
//   merged).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Graphics/CImage.h"
#include "UI/Graphics/CPaletteObject.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CWindowSharedData.h"

using namespace kor;

namespace {

class DrawingView : public CView {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        auto* view = new DrawingView;
        view->setHandlers(handlers);
        return view;
    }
    void draw() override {
        drawFilledRect(totalClipRegionIndex, colors->getColor(0), 255);
        CPointInt pos;
        getAlignedImageCoords(0, false, 0, 0, totalClipRegionIndex, pos);
        drawImage(0, false, pos, totalClipRegionIndex, 1.0, false, false);
    }
};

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

struct DrawingScene {
    DrawingScene() {
        static const bool registered = [] {
            CErrorCodeInfo::release(CObject::registerCreator("bench:drawing-view", &DrawingView::create,
                                                             tableOf(&CView::registerHandlers)));
            CErrorCodeInfo::release(CObject::registerCreator("ui:window-shared-data", &CWindowSharedData::create,
                                                             tableOf(&CWindowSharedData::registerHandlers)));
            CErrorCodeInfo::release(CObject::registerCreator("palette", &CPaletteObject::create,
                                                             tableOf(&CPaletteObject::registerHandlers)));
            CErrorCodeInfo::release(CObject::registerCreator("ui:ui-event-bridge", &CStdEventBridge::create,
                                                             tableOf(&CObject::registerHandlers)));
            CErrorCodeInfo::release(
                CObject::registerCreator("core:object", &CObject::create, tableOf(&CObject::registerHandlers)));
            CPalette palette;
            palette.setColor("Back", plain(100, 100, 100));
            palette.setColor("Knob", plain(200, 80, 40));
            palette.setColor("Knob_Hover", plain(40, 200, 80));
            palette.setColor("KnobLight", plain(250, 250, 200));
            palette.setColor("KnobLight_Hover", plain(250, 200, 250));
            kortest::registerEmbedded("../../../Gfx/Palettes/Bench.pal", kortest::storeToBytes(palette));
            if (CObject::SharedObject == nullptr) {
                CObject::SharedObject = new CObject;
                CObject::SharedObject->initRoot();
            }
            // The palettes' folder "pal" may exist already (other drawing benchmarks).
            CObject* pal = CObject::SharedObject->findObjectInternal(CString("pal"));
            if (pal == nullptr)
                CErrorCodeInfo::release(
                    CObject::SharedObject->createChild(pal, "core:object", "pal", false, nullptr, nullptr));
            CMap<CString, CAttribute> file;
            file.insertNode("file")->value.setString("../../../Gfx/Palettes/Bench.pal");
            CObject* bench = nullptr;
            CErrorCodeInfo::release(pal->createChild(bench, "palette", "Bench", false, nullptr, &file));
            return true;
        }();
        (void)registered;
        tree = new CObject;
        tree->initRoot();
        tree->setNotifyServer(new CNotifyServer);
        CErrorCodeInfo::release(tree->init());
        CObject* ui = nullptr;
        CErrorCodeInfo::release(tree->createChild(ui, "ui:ui-event-bridge", "ui", false, nullptr, nullptr));
        CObject* shared = nullptr;
        CErrorCodeInfo::release(ui->createChild(shared, "ui:window-shared-data", "window-shared-data", false, nullptr,
                                                nullptr));
        root = make(ui, "main", {{"is-root-view", "true"}, {"palette", "Bench"}, {"width", "256"}, {"height", "256"},
                                 {"color", "Back"}});
        view = make(root, "knob", {{"placement", "overlay"}, {"width", "128"}, {"height", "128"}, {"color", "Knob"},
                                   {"color-slots", ".|Light"}});
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        CErrorCodeInfo::release(root->sectorMap->resize(root, 256, 256));

        CImageSet source;
        auto* image = new CImage;
        for (int l = 0; l < 2; ++l) {
            auto* layer = new CImageLayer;
            const std::vector<uint8_t> picture = kortest::discPicture(40, 40, l);
            layer->compile(1.0, l, picture.data(), 40, 40, 32, 0, 0, 0, 0, 40, 2, true);
            image->layers.add(layer);
        }
        source.setImage(0, image);
        CErrorCodeInfo::release(kortest::loadFromBytes(images, kortest::storeToBytes(source)));
        view->imageSet = &images;
        bitmap.resize(128, 128);
    }
    ~DrawingScene() { tree->release(); }
    DrawingScene(const DrawingScene&) = delete;
    DrawingScene& operator=(const DrawingScene&) = delete;

    DrawingView* make(CObject* parent, const char* name, std::initializer_list<std::pair<const char*, const char*>> a) {
        CMap<CString, CAttribute> attributes;
        for (const auto& [key, value] : a)
            attributes.insertNode(key)->value.setString(value);
        CObject* made = nullptr;
        CErrorCodeInfo::release(parent->createChild(made, "bench:drawing-view", name, false, nullptr, &attributes));
        return static_cast<DrawingView*>(made);
    }
    void drawOnce() { view->drawAll(&bitmap, 0, CRectangleInt{0, 0, 128, 128}); }

    CObject* tree = nullptr;
    DrawingView* root = nullptr;
    DrawingView* view = nullptr;
    CImageSet images;
    CLinearBitmap bitmap;
};

void DrawAllImage(benchmark::State& state) {
    DrawingScene scene;
    for (auto _ : state)
        scene.drawOnce();
    benchmark::DoNotOptimize(scene.bitmap.getPixels()[0]);
}
BENCHMARK(DrawAllImage)->Unit(benchmark::kMicrosecond);

void DrawAllTranslucent(benchmark::State& state) {
    DrawingScene scene;
    scene.view->setOpacity(0.5);
    for (auto _ : state)
        scene.drawOnce();
    benchmark::DoNotOptimize(scene.bitmap.getPixels()[0]);
}
BENCHMARK(DrawAllTranslucent)->Unit(benchmark::kMicrosecond);

void DrawAllMorphing(benchmark::State& state) {
    DrawingScene scene;
    scene.view->isMorphRunning = 1;
    scene.view->morph.from = CViewBaseState::CMorphState{"", "", ""};
    scene.view->morph.to = CViewBaseState::CMorphState{"hover", "Hover", ""};
    scene.view->morph.position = 0.5;
    for (auto _ : state)
        scene.drawOnce();
    benchmark::DoNotOptimize(scene.bitmap.getPixels()[0]);
}
BENCHMARK(DrawAllMorphing)->Unit(benchmark::kMicrosecond);

} // namespace
