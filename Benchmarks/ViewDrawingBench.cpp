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

#include "Core/System/CErrorCodeInfo.h"
#include "Support/EditorScene.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Graphics/CImage.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CWindowSharedData.h"

using namespace kor;

namespace {

// Both the root and the knob view use this class, but drawAll is called only on the knob. draw
// fills the total clip region with colour 0 of the view's colour set at alpha 255, then uses
// getAlignedImageCoords to place image 0 of the view's image set in that same region and draws it
// at 1.0.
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

struct DrawingScene {
    DrawingScene() {
        // The classes and the palette are registered in a function-local static, so this runs once
        // per process however many scenes the benchmarks build.
        static const bool registered = [] {
            kortest::registerClass<DrawingView>("bench:drawing-view");
            kortest::registerClass<CWindowSharedData>("ui:window-shared-data");
            // The _Hover colours are there for DrawAllMorphing, whose morph target state is named
            // "Hover". The other benchmarks use only the plain entries.
            kortest::addScenePalette("Bench", {{"Back", kortest::plainColor(100, 100, 100)},
                                               {"Knob", kortest::plainColor(200, 80, 40)},
                                               {"Knob_Hover", kortest::plainColor(40, 200, 80)},
                                               {"KnobLight", kortest::plainColor(250, 250, 200)},
                                               {"KnobLight_Hover", kortest::plainColor(250, 200, 250)}});
            return true;
        }();
        (void)registered;
        CObject* ui = nullptr;
        // makeSceneTree returns the tree that the destructor releases and sets ui. The window
        // shared data is made under ui before any view.
        tree = kortest::makeSceneTree(ui);
        kortest::makeSceneObject(ui, "ui:window-shared-data", "window-shared-data");
        root = make(ui, "main", {{"is-root-view", "true"}, {"palette", "Bench"}, {"width", "256"}, {"height", "256"},
                                 {"color", "Back"}});
        view = make(root, "knob", {{"placement", "overlay"}, {"width", "128"}, {"height", "128"}, {"color", "Knob"},
                                   {"color-slots", ".|Light"}});
        // The delayed layout pass runs first so the areas have their sizes before the 256 × 256
        // sector map is built. Error codes here are passed to release, not checked.
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        CErrorCodeInfo::release(root->sectorMap->resize(root, 256, 256));

        CImageSet source;
        auto* image = new CImage;
        // Each of the two 40 × 40 layers is compiled from a disc picture keyed by its layer index
        // l, and the CImage set up here owns it.
        for (int l = 0; l < 2; ++l) {
            auto* layer = new CImageLayer;
            const std::vector<uint8_t> picture = kortest::discPicture(40, 40, l);
            layer->compile(1.0, l, picture.data(), 40, 40, 32, 0, 0, 0, 0, 40, 2, true);
            image->layers.add(layer);
        }
        source.setImage(0, image);
        // The set is stored to bytes and loaded back into the member images. The view keeps only a
        // pointer to images (291), so images must outlive the tree.
        CErrorCodeInfo::release(kortest::loadFromBytes(images, kortest::storeToBytes(source)));
        view->imageSet = &images;
        // The 128 × 128 bitmap matches the rectangle that drawOnce passes to drawAll.
        bitmap.resize(128, 128);
    }
    // Releasing the tree frees the views in the destructor body, before the images and bitmap
    // members are destroyed, so no view is left pointing at a destroyed image set.
    ~DrawingScene() { tree->release(); }
    // Copies are deleted because two scenes would release the same tree.
    DrawingScene(const DrawingScene&) = delete;
    DrawingScene& operator=(const DrawingScene&) = delete;

    DrawingView* make(CObject* parent, const char* name, kortest::SceneAttributes attributes) {
        return static_cast<DrawingView*>(kortest::makeSceneObject(parent, "bench:drawing-view", name, attributes));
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
    // Reading one pixel after the loop keeps the drawing from counting as unused work.
    benchmark::DoNotOptimize(scene.bitmap.getPixels()[0]);
}
BENCHMARK(DrawAllImage)->Unit(benchmark::kMicrosecond);

void DrawAllTranslucent(benchmark::State& state) {
    DrawingScene scene;
    // Opacity is set once, before timing starts, so every timed draw takes the translucent path.
    scene.view->setOpacity(0.5);
    for (auto _ : state)
        scene.drawOnce();
    benchmark::DoNotOptimize(scene.bitmap.getPixels()[0]);
}
BENCHMARK(DrawAllTranslucent)->Unit(benchmark::kMicrosecond);

void DrawAllMorphing(benchmark::State& state) {
    DrawingScene scene;
    // The morph is set by hand, from the base state to "hover"/"Hover" at position 0.5. Nothing in
    // the loop advances it, so every iteration draws the same half-way blend.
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
