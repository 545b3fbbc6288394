// The frame's drawing at user-interface scale 1.25: drawAll of a bordered frame
// 100 × 40 (125 × 50 pixels) in one 128 × 128 sector, its images loaded at that
// scale (corners 10 × 10, edges 10 pixels thick and 4 long, so that the edges
// are repeated many times), the centre filled:
// - FrameDraw: every drawing after the first (the cells laid out already);
// - FrameDrawLayout: the cells laid out again before each drawing, as after every
//   area change.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Core/Foundation/KorTag.h"
#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Services/CLocalSettings.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/GraphicsFixtures.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"
#include "UI/Controls/CFrame.h"
#include "UI/Graphics/CImage.h"
#include "UI/Graphics/CImageSetObject.h"
#include "UI/Graphics/CPaletteObject.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CViewArea.h"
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

// The local store of a Preferences folder of the benchmark's own holding
// "ui-scale", read into the local settings; the previous store and settings come
// back at the end.
class ScaleForBenchmark {
public:
    explicit ScaleForBenchmark(double scale)
        : m_home("XDG_CONFIG_HOME", m_folder.path("user")), m_dirs("XDG_CONFIG_DIRS", m_folder.path("machine")),
          m_store(std::make_unique<CLocalData>("Korvalo", "Audio Plug-Ins", "Deep Thump")), m_previous(LocalData) {
        m_folder.makeFolder("user");
        LocalData = m_store.get();
        char text[32];
        std::snprintf(text, sizeof text, "%g", scale);
        CMemoryWriteBuffer writer;
        writer.writeString(CString(text));
        CByteBuffer bytes;
        writer.exportToBuffer(bytes);
        LocalData->setData(CString("ui-scale"), bytes, nullptr, tag("dstr"));
        LocalSettings.init();
    }
    ~ScaleForBenchmark() {
        LocalData = m_previous;
        LocalSettings.init();
    }
    ScaleForBenchmark(const ScaleForBenchmark&) = delete;
    ScaleForBenchmark& operator=(const ScaleForBenchmark&) = delete;

private:
    kortest::TempFolder m_folder;
    kortest::ScopedEnvironment m_home;
    kortest::ScopedEnvironment m_dirs;
    std::unique_ptr<CLocalData> m_store;
    CLocalData* m_previous;
};

struct FrameScene {
    FrameScene() : scale(1.25) {
        static const bool registered = [] {
            auto add = [](const char* tag, CObject* (*create)(const CObjectHandlers*),
                          void (*registration)(CObjectHandlers&)) {
                if (CObject::Creators.findNode(tag) == nullptr)
                    CErrorCodeInfo::release(CObject::registerCreator(tag, create, tableOf(registration)));
            };
            add("ui:frame", &CFrame::create, &CFrame::registerHandlers);
            add("ui:view", &CView::create, &CView::registerHandlers);
            add("imageset", &CImageSetObject::create, &CImageSetObject::registerHandlers);
            add("ui:window-shared-data", &CWindowSharedData::create, &CWindowSharedData::registerHandlers);
            add("palette", &CPaletteObject::create, &CPaletteObject::registerHandlers);
            add("ui:ui-event-bridge", &CStdEventBridge::create, &CObject::registerHandlers);
            add("core:object", &CObject::create, &CObject::registerHandlers);
            CPalette palette;
            palette.setColor("Back", plain(100, 100, 100));
            palette.setColor("Button", plain(200, 80, 40));
            kortest::registerEmbedded("../../../Gfx/Palettes/FrameBench.pal", kortest::storeToBytes(palette));
            // The frame's eight images, sized at scale 1.25: 0 bottom, 1 left,
            // 2 right, 3 top edge, 4 to 7 the corners.
            CImageSet frameSet;
            const int sizes[8][2] = {{4, 10}, {10, 4}, {10, 4}, {4, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10}};
            for (int n = 0; n < 8; ++n)
                frameSet.setImage(n, kortest::buildImage(1, sizes[n][0], sizes[n][1], n));
            kortest::registerEmbedded("bench-frame.is", kortest::storeToBytes(frameSet));
            if (CObject::SharedObject == nullptr) {
                CObject::SharedObject = new CObject;
                CObject::SharedObject->initRoot();
            }
            CObject* pal = CObject::SharedObject->findObjectInternal(CString("pal"));
            if (pal == nullptr)
                CErrorCodeInfo::release(
                    CObject::SharedObject->createChild(pal, "core:object", "pal", false, nullptr, nullptr));
            CMap<CString, CAttribute> file;
            file.insertNode("file")->value.setString("../../../Gfx/Palettes/FrameBench.pal");
            CObject* bench = nullptr;
            CErrorCodeInfo::release(pal->createChild(bench, "palette", "FrameBench", false, nullptr, &file));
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
        make(ui, "imageset", "frames", {{"file", "bench-frame.is"}});
        root = static_cast<CView*>(make(ui, "ui:view", "main",
                                        {{"is-root-view", "true"}, {"palette", "FrameBench"}, {"width", "200"},
                                         {"height", "200"}, {"color", "Back"}}));
        frame = static_cast<CFrame*>(make(root, "ui:frame", "frame",
                                          {{"placement", "overlay"}, {"width", "100"}, {"height", "40"},
                                           {"color", "Button"}, {"has-borders", "true"}, {"image-set", "ui.frames"}}));
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        CErrorCodeInfo::release(root->sectorMap->resize(root, 250, 250));
        bitmap.resize(128, 128);
    }
    ~FrameScene() { tree->release(); }
    FrameScene(const FrameScene&) = delete;
    FrameScene& operator=(const FrameScene&) = delete;

    CObject* make(CObject* parent, const char* tag, const char* name,
                  std::initializer_list<std::pair<const char*, const char*>> a) {
        CMap<CString, CAttribute> attributes;
        for (const auto& [key, value] : a)
            attributes.insertNode(key)->value.setString(value);
        CObject* made = nullptr;
        CErrorCodeInfo::release(parent->createChild(made, tag, name, false, nullptr, &attributes));
        return made;
    }
    void drawOnce() { frame->drawAll(&bitmap, 0, CRectangleInt{0, 0, 128, 128}); }

    ScaleForBenchmark scale;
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
