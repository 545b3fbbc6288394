// drawAll of one sector holding a button at the user-interface scale 1.25: the
// button's frame of eight images (5-pixel corners, edges tiled along a 112.5 x 30
// pixel button) around its fill.
#include <benchmark/benchmark.h>

#include <vector>

#include "Core/Objects/CObject.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/ClassRegistration.h"
#include "Support/EditorScene.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Controls/CButton.h"
#include "UI/Graphics/CImage.h"
#include "UI/Graphics/CImageSetObject.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CWindowSharedData.h"

using namespace kor;

namespace {

// A window whose root view holds one bordered button, built at the user-interface scale and kept
// for repeated drawing of its sector.
struct ButtonScene {
    // scale is declared first, so the 1.25 scale is in force while the scene is built. Because it
    // is destroyed last, it is also in force while the tree is released.
    ButtonScene() : scale(1.25) {
        // Registration, the palette and the shared image set are made once per process; later
        // scenes reuse them.
        static const bool registered = [] {
            kortest::registerClass<CView>("ui:view");
            kortest::registerClass<CButton>("ui:button-base");
            kortest::registerClass<CWindowSharedData>("ui:window-shared-data");
            kortest::registerClass<CImageSetObject>("imageset");
            kortest::addScenePalette("ButtonBench", {{"Back", kortest::plainColor(100, 100, 100)},
                                                     {"Button", kortest::plainColor(200, 0, 0)}});
            CImageSet frames;
            const int levels[2][3] = {{255, 170, 60}, {120, 90, 30}};
            // Sixteen 5 x 5 images: r = 0 is the normal frame and r = 1 the pushed one. Index 5
            // takes the third level, 4, 6 and 7 the first, and 0 to 3 the second; for example r =
            // 1, i = 5 gives level 30.
            for (int r = 0; r < 2; ++r)
                for (int i = 0; i < 8; ++i)
                    frames.setImage(
                        r * 8 + i, kortest::levelImage(
                                       5, 5, i == 5 ? levels[r][2] : (i >= 4 ? levels[r][0] : levels[r][1])));
            frames.setRange("Pushed", 8, 15);
            kortest::registerEmbedded("Bench/button-frames.is", kortest::storeToBytes(frames));
            // The set sits under the shared object "bench-is", which is why the button names it
            // "shared::bench-is.button".
            CObject* is = kortest::makeSceneObject(CObject::SharedObject, "core:object", "bench-is");
            kortest::makeSceneObject(is, "imageset", "button", {{"file", "Bench/button-frames.is"}});
            return true;
        }();
        (void)registered;
        CObject* ui = nullptr;
        tree = kortest::makeSceneTree(ui);
        kortest::makeSceneObject(ui, "ui:window-shared-data", "window-shared-data");
        root = static_cast<CView*>(kortest::makeSceneObject(ui, "ui:view", "main",
                                                            {{"is-root-view", "true"}, {"palette", "ButtonBench"},
                                                             {"width", "100"}, {"height", "100"}, {"color", "Back"}}));
        button = static_cast<CButton*>(kortest::makeSceneObject(
            root, "ui:button-base", "button",
            {{"placement", "overlay"}, {"outer-border", "L4 T4"}, {"width", "90"}, {"height", "24"},
             {"has-borders", "true"}, {"image-set", "shared::bench-is.button"}, {"color", "Button"}}));
        // Pending layout is applied before the sector map is sized.
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        // 125 x 125 is the 100 x 100 root view at scale 1.25.
        CErrorCodeInfo::release(root->sectorMap->resize(root, 125, 125));
        bitmap.resize(128, 128);
    }
    ~ButtonScene() { tree->release(); }
    ButtonScene(const ButtonScene&) = delete;
    ButtonScene& operator=(const ButtonScene&) = delete;

    void drawOnce() { button->drawAll(&bitmap, 0, CRectangleInt{0, 0, 128, 128}); }

    kortest::SceneUIScale scale;
    CObject* tree = nullptr;
    CView* root = nullptr;
    CButton* button = nullptr;
    CLinearBitmap bitmap;
};

void ButtonDraw125(benchmark::State& state) {
    ButtonScene scene;
    for (auto _ : state)
        scene.drawOnce();
    benchmark::DoNotOptimize(scene.bitmap.getPixels()[0]);
    // Reports the laid-out width, 90 x 1.25 = 112.5 pixels.
    state.counters["width"] = scene.button->viewArea->totalRect.width;
}
BENCHMARK(ButtonDraw125)->Unit(benchmark::kMicrosecond);

} // namespace
