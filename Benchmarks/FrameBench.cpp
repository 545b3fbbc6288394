// The frame's drawing at user-interface scale 1.25: drawAll of a bordered frame
// 100 × 40 (125 × 50 pixels) in one 128 × 128 sector, its images loaded at that
// scale (corners 10 × 10, edges 10 pixels thick and 4 long, so that the edges
// are repeated many times), the centre filled:
// - FrameDraw: every drawing after the first (the cells laid out already);
// - FrameDrawLayout: the cells laid out again before each drawing, as after every
//   area change.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Objects/CObject.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/ClassRegistration.h"
#include "Support/EditorScene.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Controls/CFrame.h"
#include "UI/Graphics/CImage.h"
#include "UI/Graphics/CImageSetObject.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CWindowSharedData.h"

using namespace kor;

namespace {

struct FrameScene {
    FrameScene() : scale(1.25) {
        static const bool registered = [] {
            kortest::registerClass<CFrame>("ui:frame");
            kortest::registerClass<CView>("ui:view");
            kortest::registerClass<CImageSetObject>("imageset");
            kortest::registerClass<CWindowSharedData>("ui:window-shared-data");
            kortest::addScenePalette("FrameBench", {{"Back", kortest::plainColor(100, 100, 100)},
                                                    {"Button", kortest::plainColor(200, 80, 40)}});
            // The frame's eight images, sized at scale 1.25: 0 bottom, 1 left,
            // 2 right, 3 top edge, 4 to 7 the corners.
            CImageSet frameSet;
            const int sizes[8][2] = {{4, 10}, {10, 4}, {10, 4}, {4, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10}};
            for (int n = 0; n < 8; ++n)
                frameSet.setImage(n, kortest::buildImage(1, sizes[n][0], sizes[n][1], n));
            kortest::registerEmbedded("bench-frame.is", kortest::storeToBytes(frameSet));
            return true;
        }();
        (void)registered;
        CObject* ui = nullptr;
        tree = kortest::makeSceneTree(ui);
        kortest::makeSceneObject(ui, "ui:window-shared-data", "window-shared-data");
        kortest::makeSceneObject(ui, "imageset", "frames", {{"file", "bench-frame.is"}});
        root = static_cast<CView*>(kortest::makeSceneObject(ui, "ui:view", "main",
                                                            {{"is-root-view", "true"}, {"palette", "FrameBench"},
                                                             {"width", "200"}, {"height", "200"}, {"color", "Back"}}));
        frame = static_cast<CFrame*>(kortest::makeSceneObject(
            root, "ui:frame", "frame",
            {{"placement", "overlay"}, {"width", "100"}, {"height", "40"}, {"color", "Button"},
             {"has-borders", "true"}, {"image-set", "ui.frames"}}));
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        CErrorCodeInfo::release(root->sectorMap->resize(root, 250, 250));
        bitmap.resize(128, 128);
    }
    ~FrameScene() { tree->release(); }
    FrameScene(const FrameScene&) = delete;
    FrameScene& operator=(const FrameScene&) = delete;

    void drawOnce() { frame->drawAll(&bitmap, 0, CRectangleInt{0, 0, 128, 128}); }

    kortest::SceneUIScale scale;
    CObject* tree = nullptr;
    CView* root = nullptr;
    CFrame* frame = nullptr;
    CLinearBitmap bitmap;
};

void FrameDraw(benchmark::State& state) {
    FrameScene scene;
    scene.drawOnce();
    if (!scene.frame->hasAreas || scene.frame->viewArea->totalRect.width != 125.0)
        state.SkipWithError("the frame did not lay out at scale 1.25");
    for (auto _ : state)
        scene.drawOnce();
    benchmark::DoNotOptimize(scene.bitmap.getPixels()[0]);
}
BENCHMARK(FrameDraw)->Unit(benchmark::kMicrosecond);

void FrameDrawLayout(benchmark::State& state) {
    FrameScene scene;
    for (auto _ : state) {
        scene.frame->isLayoutDirty = true;
        scene.drawOnce();
    }
    benchmark::DoNotOptimize(scene.bitmap.getPixels()[0]);
}
BENCHMARK(FrameDrawLayout)->Unit(benchmark::kMicrosecond);

} // namespace
