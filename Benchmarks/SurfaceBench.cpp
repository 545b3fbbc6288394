// The control surface with the product's image set, brush set and palette:
// - SurfaceRebuildSliders: the graph rectangle and display lists of the three
//   precision sliders (slider mode, one point each);
// - SurfaceDrawSliders: drawAll of the three sliders over the sectors they cover;
// - SurfaceRebuildBandEditor: the same for a band editor of 32 points with segments;
// - SurfaceDrawBandEditor: its drawing, one point selected and one active.
#include <benchmark/benchmark.h>

#include <string>

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Services/CTimer.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Plugins/DeepThump/ApplicationTables.h"
#include "UI/Graphics/CBrushSetObject.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Graphics/CImageSetObject.h"
#include "UI/Graphics/CPaletteObject.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CWindowSharedData.h"

using namespace kor;

namespace {

// A swatch filled in code: index 0 the slider colour, 1 to 4 band colours.
class BenchSwatch : public CColorSwatch {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        auto* swatch = new BenchSwatch;
        swatch->setHandlers(handlers);
        const char* names[] = {"CSSliderBar", "Custom1", "Custom2", "Custom3", "Custom4"};
        for (int i = 0; i < 5; ++i)
            swatch->colors.insertNode(i)->value = CString(names[i]);
        return swatch;
    }
};

// The editor end of the link without an engine: the surfaces' undo steps go nowhere.
class BenchClient : public CAudioInterfaceClient {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        auto* client = new BenchClient;
        client->setHandlers(handlers);
        return client;
    }
    unsigned long init() override { return CObject::init(); }
};

const CObjectHandlers* tableOf(void (*registration)(CObjectHandlers&)) {
    auto* table = new CObjectHandlers;
    registration(*table);
    return table;
}

void registerOnce() {
    static const bool registered = [] {
        CResourceReader::registerResources(ProductResources);
        const std::pair<const char*, std::pair<CObject* (*)(const CObjectHandlers*), void (*)(CObjectHandlers&)>>
            classes[] = {
                {"ui:view", {&CView::create, &CView::registerHandlers}},
                {"ui:control-surface", {&CControlSurface::create, &CControlSurface::registerHandlers}},
                {"ui:window-shared-data", {&CWindowSharedData::create, &CWindowSharedData::registerHandlers}},
                {"ui:ui-event-bridge", {&CStdEventBridge::create, &CObject::registerHandlers}},
                {"core:object", {&CObject::create, &CObject::registerHandlers}},
                {"core:timer", {&CTimer::create, &CTimer::registerHandlers}},
                {"palette", {&CPaletteObject::create, &CPaletteObject::registerHandlers}},
                {"imageset", {&CImageSetObject::create, &CImageSetObject::registerHandlers}},
                {"brushset", {&CBrushSetObject::create, &CBrushSetObject::registerHandlers}},
                {"bench:swatch", {&BenchSwatch::create, &CObject::registerHandlers}},
                {"bench:interface-client", {&BenchClient::create, &CObject::registerHandlers}},
                {"core:global-settings", {&CGlobalSettings::create, &CGlobalSettings::registerHandlers}},
            };
        for (const auto& [tag, procs] : classes)
            if (CObject::Creators.findNode(tag) == nullptr)
                CErrorCodeInfo::release(CObject::registerCreator(tag, procs.first, tableOf(procs.second)));
        if (CObject::SharedObject == nullptr) {
            CObject::SharedObject = new CObject;
            CObject::SharedObject->initRoot();
        }
        CObject* pal = CObject::SharedObject->findObjectInternal("pal");
        if (pal == nullptr)
            CErrorCodeInfo::release(
                CObject::SharedObject->createChild(pal, "core:object", "pal", false, nullptr, nullptr));
        CMap<CString, CAttribute> file;
        file.insertNode("file")->value.setString("../../../Gfx/Palettes/Default.pal");
        CObject* made = nullptr;
        CErrorCodeInfo::release(pal->createChild(made, "palette", "SurfaceBench", false, nullptr, &file));
        return true;
    }();
    (void)registered;
}

struct SurfaceScene {
    SurfaceScene() {
        registerOnce();
        tree = new CObject;
        tree->initRoot();
        tree->setNotifyServer(new CNotifyServer);
        CErrorCodeInfo::release(tree->init());
        CObject* ui = make<CObject>(tree, "ui:ui-event-bridge", "ui", {});
        make<CObject>(ui, "ui:window-shared-data", "window-shared-data", {});
        make<CObject>(ui, "imageset", "is", {{"file", "../../../Gfx/Imagesets/csurface.is"}});
        make<CObject>(ui, "brushset", "bs", {{"file", "../../../Gfx/Brushes/brushes.bs"}});
        make<CObject>(ui, "bench:swatch", "swatch", {});
        make<CObject>(ui, "core:global-settings", "global-settings", {});
        make<CObject>(ui, "bench:interface-client", "interface-client", {});
        root = make<CView>(ui, "ui:view", "main",
                           {{"is-root-view", "true"}, {"palette", "SurfaceBench"}, {"width", "512"},
                            {"height", "256"}, {"color", "Panel"}});
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        CErrorCodeInfo::release(root->sectorMap->resize(root, 512, 256));
        bitmap.resize(CView::kSectorSize, CView::kSectorSize);
    }
    ~SurfaceScene() { tree->release(); }
    SurfaceScene(const SurfaceScene&) = delete;
    SurfaceScene& operator=(const SurfaceScene&) = delete;

    template <class T>
    T* make(CObject* parent, const char* tag, const char* name,
            std::initializer_list<std::pair<const char*, const char*>> a) {
        CMap<CString, CAttribute> attributes;
        for (const auto& [key, value] : a)
            attributes.insertNode(key)->value.setString(value);
        CObject* made = nullptr;
        CErrorCodeInfo::release(parent->createChild(made, tag, name, false, nullptr, &attributes));
        return dynamic_cast<T*>(made);
    }
    CControlSurface* surface(const char* name, const char* top, const char* height, bool slider) {
        const std::string border = std::string("L20 T") + top;
        CControlSurface* s =
            make<CControlSurface>(root, "ui:control-surface", name,
                                  {{"placement", "overlay"}, {"outer-border", border.c_str()}, {"width", "460"},
                                   {"height", height}, {"image-set", "ui.is"}, {"brush-set", "ui.bs"},
                                   {"color-swatch", "ui.swatch"}, {"is-use-margins", "true"},
                                   {"interface-client", "ui.interface-client"},
                                   {"is-slider-mode", slider ? "true" : "false"}, {"control-points-alpha", "1.0"}});
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        surfaces.push_back(s);
        return s;
    }
    void addPoints(CControlSurface* s, int count, bool slider) {
        const int g = s->addGroup(CString("g"));
        s->setGroupIsEditable(g, true);
        CErrorCodeInfo::release(s->setGroupPointCount(g, count));
        for (int i = 0; i < count; ++i) {
            CCSPointStruct* p = s->getGroup(g)->getPoint(i);
            p->x = count > 1 ? i / (count - 1.0) : 0.4;
            p->y = slider ? 0.5 : 0.5 + 0.4 * ((i % 5) - 2) / 2.0;
            p->color = slider ? 0 : 1 + i % 4;
        }
        s->editableGroup = g;
        rebuild();
    }
    void rebuild() {
        for (CControlSurface* s : surfaces) {
            CErrorCodeInfo::release(s->updateActualArea());
            CErrorCodeInfo::release(s->updateControlSurface());
        }
    }
    void draw() {
        for (CControlSurface* s : surfaces)
            for (int sector = 0; sector < root->sectorMap->sectors.getCount(); ++sector)
                s->drawAll(&bitmap, sector, CRectangleInt{0, 0, CView::kSectorSize, CView::kSectorSize});
    }

    CObject* tree = nullptr;
    CView* root = nullptr;
    std::vector<CControlSurface*> surfaces;
    CLinearBitmap bitmap;
};

void sliders(SurfaceScene& scene) {
    const char* tops[] = {"20", "80", "140"};
    for (int i = 0; i < 3; ++i) {
        CControlSurface* s = scene.surface(("slider" + std::to_string(i)).c_str(), tops[i], "40", true);
        scene.addPoints(s, 1, true);
    }
}

void bandEditor(SurfaceScene& scene) {
    CControlSurface* s = scene.surface("band", "10", "236", false);
    scene.addPoints(s, 32, false);
    s->selectedPoints.add(CCSPointIndex{0, 5});
    s->activePoint = CCSPointIndex{0, 9};
}

void SurfaceRebuildSliders(benchmark::State& state) {
    SurfaceScene scene;
    sliders(scene);
    for (auto _ : state)
        scene.rebuild();
    benchmark::DoNotOptimize(scene.surfaces[0]->drawPoints.getCount());
}
BENCHMARK(SurfaceRebuildSliders)->Unit(benchmark::kMicrosecond);

void SurfaceDrawSliders(benchmark::State& state) {
    SurfaceScene scene;
    sliders(scene);
    for (auto _ : state)
        scene.draw();
    benchmark::DoNotOptimize(scene.bitmap.getPixels()[0]);
}
BENCHMARK(SurfaceDrawSliders)->Unit(benchmark::kMicrosecond);

void SurfaceRebuildBandEditor(benchmark::State& state) {
    SurfaceScene scene;
    bandEditor(scene);
    for (auto _ : state)
        scene.rebuild();
    benchmark::DoNotOptimize(scene.surfaces[0]->segments.getCount());
}
BENCHMARK(SurfaceRebuildBandEditor)->Unit(benchmark::kMicrosecond);

void SurfaceDrawBandEditor(benchmark::State& state) {
    SurfaceScene scene;
    bandEditor(scene);
    for (auto _ : state)
        scene.draw();
    benchmark::DoNotOptimize(scene.bitmap.getPixels()[0]);
}
BENCHMARK(SurfaceDrawBandEditor)->Unit(benchmark::kMicrosecond);

} // namespace
