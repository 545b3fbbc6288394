// The control surface with the product's image set, brush set and palette:
// - SurfaceRebuildSliders: the graph rectangle and display lists of the three
//   precision sliders (slider mode, one point each);
// - SurfaceDrawSliders: drawAll of the three sliders over the sectors they cover;
// - SurfaceRebuildBandEditor: the same for a band editor of 32 points with segments;
// - SurfaceDrawBandEditor: its drawing, one point selected and one active;
// - SurfaceFlush30Points: 30 points of a group marked and flushed to its x and y
//   ui-params, without and with range objects.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CApplication.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Services/CTimer.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Plugins/DeepThump/ApplicationTables.h"
#include "Support/ClassRegistration.h"
#include "Support/EditorScene.h"
#include "UI/Graphics/CBrushSetObject.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Graphics/CImageSetObject.h"
#include "UI/Graphics/CPaletteObject.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Surface/CControlSurfaceGroup.h"
#include "UI/Views/CHIDInfo.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CWindowSharedData.h"

using namespace kor;

namespace {

// A swatch filled in code: index 0 the slider colour, 1 to 4 band colours.
class BenchSwatch : public CColorSwatch {
public:
    // Fills the swatch's colour map under keys 0 to 4: key 0 gets "CSSliderBar" and keys 1 to 4
    // get "Custom1" to "Custom4". addPoints gives slider points colour 0 and band points colours 1
    // to 4, so those colours stay within these five keys.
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
    // Calls CObject::init directly and skips CAudioInterfaceClient's own init.
    unsigned long init() override { return CObject::init(); }
};

// A parameter of 30 elements that keeps what it is sent; its display runs from 20
// to 20000 (logarithmic), as a band frequency's.
class BenchBridge : public CParamBridge {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        auto* bridge = new BenchBridge;
        bridge->setHandlers(handlers);
        return bridge;
    }
    bool isActive() const override { return true; }
    // Reports 30 elements whatever the argument. This matches the fixed size of values.
    int getElementCount(int) override { return 30; }
    void getAutomationValue(int, int e, double* out) override { out[0] = values[e]; }
    // Stores the elements from first onward and drops any past index 29. For example, first 25
    // with count 10 writes elements 25 to 29 only. writes goes up once per call, not once per
    // element, so a 30-element flush counts as 1.
    void setAutomationValues(int, int first, int count, const double* sent, bool) override {
        for (int i = 0; i < count && first + i < 30; ++i)
            values[first + i] = sent[i];
        ++writes;
    }
    using CParamBridge::convertAutomationToStringValue;
    // Maps the normalised value v to 20 · 1000^v with two decimals. For example, 0 gives "20.00",
    // 1 gives "20000.00" and 0.5 gives 20 · 31.62, which prints as "632.46".
    CString convertAutomationToStringValue(double value, int) override {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", 20.0 * std::pow(1000.0, value));
        return CString(text);
    }
    // Starts at zero. The benchmarks seed it and read it back to see what the surface sent.
    double values[30] = {};
    long writes = 0;
};

// The function-local static runs the lambda once per process, so repeated scenes register
// resources, classes and the palette only once.
void registerOnce() {
    static const bool registered = [] {
        CResourceReader::registerResources(ProductResources);
        const CApplication::CCreatorEntry classes[] = {
            {"ui:view", &CView::create, &CView::registerHandlers},
            {"ui:control-surface", &CControlSurface::create, &CControlSurface::registerHandlers},
            {"ui:window-shared-data", &CWindowSharedData::create, &CWindowSharedData::registerHandlers},
            {"ui:ui-event-bridge", &CStdEventBridge::create, &CObject::registerHandlers},
            {"core:object", &CObject::create, &CObject::registerHandlers},
            {"core:timer", &CTimer::create, &CTimer::registerHandlers},
            {"palette", &CPaletteObject::create, &CPaletteObject::registerHandlers},
            {"imageset", &CImageSetObject::create, &CImageSetObject::registerHandlers},
            {"brushset", &CBrushSetObject::create, &CBrushSetObject::registerHandlers},
            {"bench:swatch", &BenchSwatch::create, &CObject::registerHandlers},
            {"bench:interface-client", &BenchClient::create, &CObject::registerHandlers},
            {"core:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerHandlers},
            {"ui:control-surface-group", &CControlSurfaceGroup::create,
             &CControlSurfaceGroup::registerHandlers},
            {"ui:ui-param", &CUIParam::create, &CUIParam::registerHandlers},
            {"ui:min-max", &CMinMax::create, &CMinMax::registerHandlers},
            {"bench:bridge", &BenchBridge::create, &CObject::registerHandlers},
        };
        for (const CApplication::CCreatorEntry& row : classes)
            kortest::registerRow(row);
        // Registers the palette under the name "SurfaceBench", which the root view's "palette"
        // attribute uses.
        kortest::addScenePaletteFile("SurfaceBench", "../../../Gfx/Palettes/Default.pal");
        return true;
    }();
    (void)registered;
}

struct SurfaceScene {
    SurfaceScene() {
        // Registration has to come first because the objects below are made from the class tags it
        // registers.
        registerOnce();
        CObject* ui = nullptr;
        // makeSceneTree fills ui with the object under which every shared object of the scene is
        // made.
        tree = kortest::makeSceneTree(ui);
        make<CObject>(ui, "ui:window-shared-data", "window-shared-data", {});
        // The names "is", "bs", "swatch" and "interface-client" are what the surfaces look up as
        // "ui.is", "ui.bs", "ui.swatch" and "ui.interface-client". Renaming one of them breaks
        // that lookup.
        make<CObject>(ui, "imageset", "is", {{"file", "../../../Gfx/Imagesets/csurface.is"}});
        make<CObject>(ui, "brushset", "bs", {{"file", "../../../Gfx/Brushes/brushes.bs"}});
        make<CObject>(ui, "bench:swatch", "swatch", {});
        make<CObject>(ui, "core:global-settings", "global-settings", {});
        make<CObject>(ui, "bench:interface-client", "interface-client", {});
        root = make<CView>(ui, "ui:view", "main",
                           {{"is-root-view", "true"},
                            {"palette", "SurfaceBench"},
                            {"width", "512"},
                            {"height", "256"},
                            {"color", "Panel"}});
        // Delayed view operations run before the sector map is sized to the root's 512 × 256.
        // Returned error info here and below is released, not inspected.
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        CErrorCodeInfo::release(root->sectorMap->resize(root, 512, 256));
        // The bitmap holds a single sector, and every sector is drawn into this same bitmap.
        bitmap.resize(CView::kSectorSize, CView::kSectorSize);
    }
    // Only the tree is released. Copying is deleted so that no two scenes release the same tree.
    ~SurfaceScene() { tree->release(); }
    SurfaceScene(const SurfaceScene&) = delete;
    SurfaceScene& operator=(const SurfaceScene&) = delete;

    template <class T>
    static T* make(CObject* parent, const char* tag, const char* name, kortest::SceneAttributes attributes) {
        return kortest::makeScene<T>(parent, tag, name, attributes);
    }
    // Builds a 460-wide overlay surface 20 pixels from the left, at the given top. For example,
    // top "80" gives the border "L20 T80".
    CControlSurface* surface(const char* name, const char* top, const char* height, bool slider) {
        const std::string border = std::string("L20 T") + top;
        CControlSurface* s = make<CControlSurface>(root, "ui:control-surface", name,
                                                   {{"placement", "overlay"},
                                                    {"outer-border", border.c_str()},
                                                    {"width", "460"},
                                                    {"height", height},
                                                    {"image-set", "ui.is"},
                                                    {"brush-set", "ui.bs"},
                                                    {"color-swatch", "ui.swatch"},
                                                    {"is-use-margins", "true"},
                                                    {"interface-client", "ui.interface-client"},
                                                    {"is-slider-mode", slider ? "true" : "false"},
                                                    {"control-points-alpha", "1.0"}});
        // Delayed operations run after each surface so that it is laid out before points are
        // added. The surface is then recorded for rebuild and draw.
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        surfaces.push_back(s);
        return s;
    }
    // Adds one editable group of count points and makes it the editable group. With several
    // points, x runs evenly from 0 to 1 (point 31 of 32 is at 1.0); a single point sits at x 0.4.
    void addPoints(CControlSurface* s, int count, bool slider) {
        const int g = s->addGroup(CString("g"));
        s->setGroupIsEditable(g, true);
        CErrorCodeInfo::release(s->setGroupPointCount(g, count));
        for (int i = 0; i < count; ++i) {
            CCSPointStruct* p = s->getGroup(g)->getPoint(i);
            p->x = count > 1 ? i / (count - 1.0) : 0.4;
            // Slider points stay at mid-height. Band points cycle through y 0.1, 0.3, 0.5, 0.7,
            // 0.9 as i % 5 goes from 0 to 4. For example, i = 7 gives 0.5 + 0.4 · 0 / 2 = 0.5.
            p->y = slider ? 0.5 : 0.5 + 0.4 * ((i % 5) - 2) / 2.0;
            p->color = slider ? 0 : 1 + i % 4;
        }
        s->editableGroup = g;
        // Rebuilds every surface of the scene, not just s. sliders therefore rebuilds three times
        // during setup.
        rebuild();
    }
    // Updates the area and then the surface for each recorded surface. The sliders benchmark
    // therefore rebuilds three surfaces per iteration.
    void rebuild() {
        for (CControlSurface* s : surfaces) {
            CErrorCodeInfo::release(s->updateActualArea());
            CErrorCodeInfo::release(s->updateControlSurface());
        }
    }
    // Draws every surface into every sector of the root's sector map, each time into the
    // one-sector bitmap with a full-sector rectangle.
    void draw() {
        for (CControlSurface* s : surfaces)
            for (int sector = 0; sector < root->sectorMap->sectors.getCount(); ++sector)
                s->drawAll(&bitmap, sector, CRectangleInt{0, 0, CView::kSectorSize, CView::kSectorSize});
    }

    CObject* tree = nullptr;
    CView* root = nullptr;
    // These pointers are not released here; the destructor releases only tree.
    std::vector<CControlSurface*> surfaces;
    CLinearBitmap bitmap;
};

// Stacks three 40-high sliders at tops 20, 80 and 140, which leaves 20-pixel gaps (20–60, 80–120,
// 140–180). Each one has a single point at x 0.4.
void sliders(SurfaceScene& scene) {
    const char* tops[] = {"20", "80", "140"};
    for (int i = 0; i < 3; ++i) {
        CControlSurface* s = scene.surface(("slider" + std::to_string(i)).c_str(), tops[i], "40", true);
        scene.addPoints(s, 1, true);
    }
}

void bandEditor(SurfaceScene& scene) {
    // Top 10 plus height 236 ends at 246, inside the 256-high root.
    CControlSurface* s = scene.surface("band", "10", "236", false);
    scene.addPoints(s, 32, false);
    // Point 5 lies at x 5/31 and y 0.1 (5 % 5 is 0). The active point 9 lies at x 9/31 and y 0.9
    // (9 % 5 is 4).
    s->selectedPoints.add(CCSPointIndex{0, 5});
    s->activePoint = CCSPointIndex{0, 9};
}

void SurfaceRebuildSliders(benchmark::State& state) {
    SurfaceScene scene;
    sliders(scene);
    for (auto _ : state)
        scene.rebuild();
    // The draw-point count is read after timing so the rebuild's result stays live.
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
    // The segment count is read after timing so the rebuild's result stays live.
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

// A flush of 30 marked points of one group to its x and y ui-params (one write of
// 30 elements each), without range objects (0) and through a logarithmic x and a
// linear y range (1), whose mapping asks the parameter for its ends' display
// values per point.
void SurfaceFlush30Points(benchmark::State& state) {
    SurfaceScene scene;
    // The bridges and ranges are made beside the root's shared objects, which is what the "ui.x"
    // and "ui.x-range" paths below look up.
    CObject* ui = scene.root->getParent();
    scene.make<CObject>(ui, "bench:bridge", "x", {});
    scene.make<CObject>(ui, "bench:bridge", "y", {});
    scene.make<CObject>(ui, "ui:min-max", "x-range", {{"min", "30"}, {"max", "15000"}, {"is-log", "true"}});
    scene.make<CObject>(ui, "ui:min-max", "y-range", {{"min", "-24"}, {"max", "24"}});
    CControlSurface* s = scene.surface("band", "10", "236", false);
    // Argument 0 runs without range objects and argument 1 runs with them. With 1, the group's
    // min-max attributes name the two range objects made above.
    const bool ranged = state.range(0) != 0;
    auto* group = scene.make<CControlSurfaceGroup>(s, "ui:control-surface-group", "bands",
                                                   {{"point-count", "30"},
                                                    {"min-max-x", ranged ? "ui.x-range" : ""},
                                                    {"min-max-y", ranged ? "ui.y-range" : ""}});
    scene.make<CObject>(group, "ui:ui-param", "ui-param-x", {{"bridge", "ui.x"}});
    scene.make<CObject>(group, "ui:ui-param", "ui-param-y", {{"bridge", "ui.y"}});
    // x runs from 0 to 1 in steps of 1/29. y cycles through sevenths of the range, so for example
    // i = 13 gives 13 % 7 / 6 = 1.0.
    for (int i = 0; i < 30; ++i) {
        s->getGroup(0)->points[i].x = i / 29.0;
        s->getGroup(0)->points[i].y = (i % 7) / 6.0;
    }
    // Marks all 30 points and then sends once, so each iteration should cost one write per bridge.
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i)
            s->updateGroupPoint(CCSPointIndex{0, i});
        CErrorCodeInfo::release(s->sendGroupUpdates());
    }
    auto* x = dynamic_cast<BenchBridge*>(ui->findObjectInternal(CString(".x")));
    benchmark::DoNotOptimize(x->values[29]);
    // The run fails unless the group still has 30 points and bridge x saw exactly one write per
    // iteration.
    if (s->getGroup(0)->pointCount != 30 || x->writes != static_cast<long>(state.iterations()))
        state.SkipWithError("the flush did not write the 30 points in one run");
}
BENCHMARK(SurfaceFlush30Points)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One slider drag of 100 mouse moves (50 one way, 50 back, 2 pixels each) at
// "update-fps" 15, as the window delivers a drag at 60 moves a second: every
// fourth move the update timer ticks. The counter "time_per_move" is the CPU
// time of one move (press, ticks and release shared out), in seconds, printed
// with its prefix; "values_sent" the writes that reached the parameter in one
// drag. Tablet mode, so that the cursor stays where the benchmark puts it.
void SurfaceSliderDrag100Moves(benchmark::State& state) {
    SurfaceScene scene;
    CObject* ui = scene.root->getParent();
    scene.make<CObject>(ui, "bench:bridge", "x", {});
    // Tablet mode is set in the global settings before the surface is made.
    CErrorCodeInfo::release(ui->findObjectInternal(CString(".global-settings"))
                                ->setAttribute(CString("tablet-mode"), CString("true"), true));
    CControlSurface* s = scene.surface("slider", "20", "40", true);
    // Sets "update-fps" to 15; the loop below raises the "update-timer" event itself after every
    // fourth move.
    CErrorCodeInfo::release(s->setAttribute(CString("update-fps"), 15, true));
    auto* group = scene.make<CControlSurfaceGroup>(
        s, "ui:control-surface-group", "precision",
        {{"point-count", "1"}, {"is-fixed-y", "true"}, {"is-editable", "true"}, {"is-balanced", "true"}});
    scene.make<CObject>(group, "ui:ui-param", "ui-param-x", {{"bridge", "ui.x"}});
    auto* x = dynamic_cast<BenchBridge*>(ui->findObjectInternal(CString(".x")));
    // Seeds the bridge with 0.25 and brings that state into the surface before the rebuild, so
    // that the thumb is laid out from it.
    x->values[0] = 0.25;
    CErrorCodeInfo::release(s->updateParamState(0, s->getGroup(0)->paramX, 0, 0));
    scene.rebuild();
    CHIDInfo* hid = s->getHIDInfo();
    // Stops before hid or drawPoints[0] are used, unless there is a HID info, exactly one draw
    // point and an update timer.
    if (hid == nullptr || s->drawPoints.getCount() != 1 || s->updateTimer == nullptr) {
        state.SkipWithError("no slider to drag");
        return;
    }
    // Taken once, so every event below is placed relative to the thumb's starting position.
    const CPoint thumb = s->drawPoints[0].position;
    // Puts the HID cursor at (200 + dx, 100) and sends the event at the thumb's position shifted
    // by dx, with a fresh argument map each time.
    auto send = [&](const char* event, double dx) {
        hid->cursorX = hid->eventCursorX = 200.0 + dx;
        hid->cursorY = hid->eventCursorY = 100.0;
        CMap<CString, CAttribute> args;
        args.insertNode("x")->value.setDouble(thumb.x + dx);
        args.insertNode("y")->value.setDouble(thumb.y);
        args.insertNode("button")->value.setInt(76);
        args.insertNode("is-button-l")->value.setInt(1);
        CErrorCodeInfo::release(s->runEvent(CString(event), args));
    };
    long writesBefore = 0, writesLast = 0;
    for (auto _ : state) {
        writesBefore = x->writes;
        send("mouse-press", 0.0);
        double dx = 0.0;
        // dx climbs by 2 up to 100 at i = 50 and then falls back to 0 at i = 100. The release is
        // therefore sent at dx 0.
        for (int i = 1; i <= 100; ++i) {
            dx += i <= 50 ? 2.0 : -2.0;
            send("mouse-move", dx);
            // Ticks at i = 4, 8, …, 100, which is 25 timer events per drag.
            if (i % 4 == 0)
                CErrorCodeInfo::release(s->runEvent(CString("update-timer")));
        }
        send("mouse-release", dx);
        // Only the last iteration's count survives into the "values_sent" counter.
        writesLast = x->writes - writesBefore;
    }
    // 100 moves per iteration, taken as an inverted rate, gives the time per move.
    state.counters["time_per_move"] =
        benchmark::Counter(100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["values_sent"] = static_cast<double>(writesLast);
    // 25 is the number of timer ticks in one drag, so fewer writes than that fails the run.
    if (writesLast < 25)
        state.SkipWithError("the drag did not send its values on the ticks");
}
BENCHMARK(SurfaceSliderDrag100Moves)->Unit(benchmark::kMicrosecond);

} // namespace
