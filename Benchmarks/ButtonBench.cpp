// drawAll of one sector holding a button at the user-interface scale 1.25: the
// button's frame of eight images (5-pixel corners, edges tiled along a 112.5 x 30
// pixel button) around its fill.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Services/CLocalSettings.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Foundation/KorTag.h"
#include "Support/GraphicsFixtures.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"
#include "UI/Controls/CButton.h"
#include "UI/Graphics/CImage.h"
#include "UI/Graphics/CImageSetObject.h"
#include "UI/Graphics/CPaletteObject.h"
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

CImage* levelImage(int w, int h, int level) {
    auto* image = new CImage;
    auto* layer = new CImageLayer;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 255);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = static_cast<uint8_t>(level);
    layer->compile(1.0, 0, pixels.data(), w, h, 32, 0, 0, 0, 0, w, 2, true);
    image->layers.add(layer);
    return image;
}

// The user-interface scale stored in a store of the benchmark's own and read
// again, as at start-up; the previous store and scale come back at the end.
class ScaleOf {
public:
    explicit ScaleOf(double scale)
        : m_user("XDG_CONFIG_HOME", m_folder.path("user")),
          m_machine("XDG_CONFIG_DIRS", m_folder.path("machine")),
          m_local(std::make_unique<CLocalData>("Korvalo", "Audio Plug-Ins", "Deep Thump")) {
        m_folder.makeFolder("user");
        m_previous = LocalData;
        LocalData = m_local.get();
        char text[32];
        std::snprintf(text, sizeof text, "%g", scale);
        CMemoryWriteBuffer writer;
        writer.writeString(CString(text));
        CByteBuffer bytes;
        writer.exportToBuffer(bytes);
        LocalData->setData(CString("ui-scale"), bytes, nullptr, tag("dstr"));
        LocalSettings.init();
    }
    ~ScaleOf() {
        LocalData = m_previous;
        LocalSettings.init();
    }
    ScaleOf(const ScaleOf&) = delete;
    ScaleOf& operator=(const ScaleOf&) = delete;

private:
    kortest::TempFolder m_folder;
    kortest::ScopedEnvironment m_user;
    kortest::ScopedEnvironment m_machine;
    std::unique_ptr<CLocalData> m_local;
    CLocalData* m_previous = nullptr;
};

struct ButtonScene {
    ButtonScene() : scale(1.25) {
        static const bool registered = [] {
            CErrorCodeInfo::release(CObject::registerCreator("ui:view", &CView::create, tableOf(&CView::registerHandlers)));
            CErrorCodeInfo::release(CObject::registerCreator("ui:button-base", &CButton::create,
                                                             tableOf(&CButton::registerHandlers)));
            CErrorCodeInfo::release(CObject::registerCreator("ui:window-shared-data", &CWindowSharedData::create,
                                                             tableOf(&CWindowSharedData::registerHandlers)));
            CErrorCodeInfo::release(CObject::registerCreator("palette", &CPaletteObject::create,
                                                             tableOf(&CPaletteObject::registerHandlers)));
            CErrorCodeInfo::release(CObject::registerCreator("imageset", &CImageSetObject::create,
                                                             tableOf(&CImageSetObject::registerHandlers)));
            CErrorCodeInfo::release(CObject::registerCreator("ui:ui-event-bridge", &CStdEventBridge::create,
                                                             tableOf(&CObject::registerHandlers)));
            CErrorCodeInfo::release(
                CObject::registerCreator("core:object", &CObject::create, tableOf(&CObject::registerHandlers)));
            CImageSet frames;
            const int levels[2][3] = {{255, 170, 60}, {120, 90, 30}};
            for (int r = 0; r < 2; ++r)
                for (int i = 0; i < 8; ++i)
                    frames.setImage(r * 8 + i, levelImage(5, 5, i == 5 ? levels[r][2] : (i >= 4 ? levels[r][0] : levels[r][1])));
            frames.setRange("Pushed", 8, 15);
            kortest::registerEmbedded("Bench/button-frames.is", kortest::storeToBytes(frames));
            if (CObject::SharedObject == nullptr) {
                CObject::SharedObject = new CObject;
                CObject::SharedObject->initRoot();
            }
            CPalette palette;
            palette.setColor("Back", plain(100, 100, 100));
            palette.setColor("Button", plain(200, 0, 0));
            kortest::registerEmbedded("../../../Gfx/Palettes/ButtonBench.pal", kortest::storeToBytes(palette));
            // The palettes' folder "pal" is shared with the other drawing benchmarks.
            CObject* pal = CObject::SharedObject->findObjectInternal(CString("pal"));
            if (pal == nullptr)
                CErrorCodeInfo::release(
                    CObject::SharedObject->createChild(pal, "core:object", "pal", false, nullptr, nullptr));
            CMap<CString, CAttribute> file;
            file.insertNode("file")->value.setString("../../../Gfx/Palettes/ButtonBench.pal");
            CObject* made = nullptr;
            CErrorCodeInfo::release(pal->createChild(made, "palette", "ButtonBench", false, nullptr, &file));
            CObject* is = nullptr;
            CErrorCodeInfo::release(CObject::SharedObject->createChild(is, "core:object", "bench-is", false, nullptr, nullptr));
            CMap<CString, CAttribute> set;
            set.insertNode("file")->value.setString("Bench/button-frames.is");
            CErrorCodeInfo::release(is->createChild(made, "imageset", "button", false, nullptr, &set));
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
        root = static_cast<CView*>(make(ui, "ui:view", "main",
                                        {{"is-root-view", "true"}, {"palette", "ButtonBench"}, {"width", "100"},
                                         {"height", "100"}, {"color", "Back"}}));
        button = static_cast<CButton*>(make(root, "ui:button-base", "button",
                                            {{"placement", "overlay"}, {"outer-border", "L4 T4"}, {"width", "90"},
                                             {"height", "24"}, {"has-borders", "true"},
                                             {"image-set", "shared::bench-is.button"}, {"color", "Button"}}));
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        CErrorCodeInfo::release(root->sectorMap->resize(root, 125, 125));
        bitmap.resize(128, 128);
    }
    ~ButtonScene() { tree->release(); }
    ButtonScene(const ButtonScene&) = delete;
    ButtonScene& operator=(const ButtonScene&) = delete;

    CObject* make(CObject* parent, const char* tag, const char* name,
                  std::initializer_list<std::pair<const char*, const char*>> a) {
        CMap<CString, CAttribute> attributes;
        for (const auto& [key, value] : a)
            attributes.insertNode(key)->value.setString(value);
        CObject* made = nullptr;
        CErrorCodeInfo::release(parent->createChild(made, tag, name, false, nullptr, &attributes));
        return made;
    }
    void drawOnce() { button->drawAll(&bitmap, 0, CRectangleInt{0, 0, 128, 128}); }

    ScaleOf scale;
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
    state.counters["width"] = scene.button->viewArea->totalRect.width;
}
BENCHMARK(ButtonDraw125)->Unit(benchmark::kMicrosecond);

} // namespace
