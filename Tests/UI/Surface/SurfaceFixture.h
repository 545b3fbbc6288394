#pragma once
// Control surfaces for the surface tests, on the view tests' tree:
// - CTestSurface ("test:control-surface"): the surface with a stand-in for its
//   selection ui-param: every request for an active point is recorded and, as
//   the ui-param's report would, makes that point active (none for an invalid one);
// - the product's generated graphics (the "csurface" image set as "ui.cs-is",
//   the brush set as "ui.cs-bs" and the "Default" palette as "pal.Product", the
//   root view's palette);
// - SurfaceTest: the window "ui.win" over "ui.main" (400 x 300), the templates of
//   Tests/Data/UI/ControlSurfaces.xml, the swatches "ui.slider-swatch" and
//   "ui.band-swatch", the global settings "ui.global-settings", an editor end
//   of the link without a connector ("ui.interface-client", which sends
//   nothing), and helpers that make surfaces, fill their groups and rebuild
//   their display lists.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Services/CTimer.h"
#include "Core/Streams/CResourceReader.h"
#include "Description_ControlSurfaces_xml.h"
#include "Support/BuildPaths.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Controls/CRuler.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Graphics/GeneratedGraphics.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Surface/SurfacePointIndexPrint.h"
#include "UI/Views/ViewFixture.h"

namespace kortest {

class CTestSurface : public kor::CControlSurface {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* surface = new CTestSurface;
        surface->setHandlers(handlers);
        return surface;
    }
    void requestActivePoint(const kor::CCSPointIndex& point, bool clearRequested) override {
        requests.push_back(point);
        kor::CControlSurface::requestActivePoint(point, clearRequested);
        EXPECT_EQ(takeChain(updateActivePoint(point)), std::vector<std::string>{});
    }
    std::vector<kor::CCSPointIndex> requests;

protected:
    CTestSurface() = default;
};

struct SurfaceClass {
    static kor::CObject* create(const kor::CObjectHandlers* handlers) { return CTestSurface::create(handlers); }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CControlSurface::registerHandlers(table); }
};
struct SurfaceTimerClass {
    static kor::CObject* create(const kor::CObjectHandlers* handlers) { return kor::CTimer::create(handlers); }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CTimer::registerHandlers(table); }
};
struct SurfaceRulerClass {
    static kor::CObject* create(const kor::CObjectHandlers* handlers) { return kor::CRuler::create(handlers); }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CRuler::registerHandlers(table); }
};
struct SurfaceSwatchClass {
    static kor::CObject* create(const kor::CObjectHandlers* handlers) { return kor::CColorSwatch::create(handlers); }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }
};

// The editor end of the link with no engine behind it: its requests go nowhere.
class CUnconnectedClient : public kor::CAudioInterfaceClient {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* client = new CUnconnectedClient;
        client->setHandlers(handlers);
        return client;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }
    unsigned long init() override { return kor::CObject::init(); }
};

// A ui-param without an owner: the surface tests fill the groups themselves.
class CPlainUIParam : public kor::CUIParam {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* param = new CPlainUIParam;
        param->setHandlers(handlers);
        return param;
    }
    unsigned long init() override { return kor::CObject::init(); }
    unsigned long initChilds() override { return kor::CObject::initChilds(); }

protected:
    CPlainUIParam() = default;
};
struct SurfaceParamClass {
    static kor::CObject* create(const kor::CObjectHandlers* handlers) { return CPlainUIParam::create(handlers); }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }
};

// A parameter whose normalised value v reads as the frequency v × 1000 Hz with
// two decimals ("440.00").
class CKiloHertzBridge : public kor::CParamBridge {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* bridge = new CKiloHertzBridge;
        bridge->setHandlers(handlers);
        return bridge;
    }
    using kor::CParamBridge::convertAutomationToStringValue;
    kor::CString convertAutomationToStringValue(double value, int) override { return kor::ftos(value * 1000.0, 2); }

protected:
    CKiloHertzBridge() = default;
};
struct KiloHertzBridgeClass {
    static kor::CObject* create(const kor::CObjectHandlers* handlers) { return CKiloHertzBridge::create(handlers); }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }
};

// One point of a fixture group.
struct FixturePoint {
    double x, y;
    int color = 0;
    int kindImage = 0;
};

inline std::vector<kor::CCSPointIndex> indices(const kor::CInitArray<kor::CCSPointIndex>& list) {
    std::vector<kor::CCSPointIndex> out;
    for (int i = 0; i < list.getCount(); ++i)
        out.push_back(list[i]);
    return out;
}

// The product's generated graphics under their resource names, once per process;
// whether they are there.
inline bool registerProductGraphics() {
    static const bool registered = [] {
        const std::vector<uint8_t> set = generatedFile("Imagesets/csurface.is");
        const std::vector<uint8_t> brushes = generatedFile("Brushes/brushes.bs");
        const std::vector<uint8_t> palette = generatedFile("Palettes/Default.pal");
        if (set.empty() || brushes.empty() || palette.empty())
            return false;
        registerEmbedded("../../../Gfx/Imagesets/csurface.is", set);
        registerEmbedded("../../../Gfx/Brushes/brushes.bs", brushes);
        registerEmbedded("../../../Gfx/Palettes/Default.pal", palette);
        return true;
    }();
    return registered;
}

class SurfaceTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        registerClass<SurfaceClass>("test:control-surface");
        registerClass<SurfaceTimerClass>("core:timer");
        registerClass<SurfaceSwatchClass>("ui:color-swatch");
        registerClass<SurfaceRulerClass>("ui:ruler");
        registerClass<SurfaceParamClass>("test:ui-param");
        registerClass<KiloHertzBridgeClass>("test:khz-bridge");
        registerClass<kor::CGlobalSettings>("core:global-settings");
        registerClass<CUnconnectedClient>("test:interface-client");
        kor::CResourceReader::registerResources(kor::embedded::Description_ControlSurfaces_xml::Table);
        ASSERT_EQ(takeChain(root->loadXMLData("ControlSurfaces.xml", true)), std::vector<std::string>{});
        hasProductGraphics = registerProductGraphics();
        ASSERT_TRUE(hasProductGraphics) << "the product's graphics were not generated (kor_gfx_data)";
        {
            kor::CObject* pal = kor::CObject::SharedObject->findObjectInternal("pal");
            add<kor::CObject>(pal, "Product", {{"file", "../../../Gfx/Palettes/Default.pal"}}, "palette");
            add<kor::CObject>(ui, "cs-is", {{"file", "../../../Gfx/Imagesets/csurface.is"}}, "imageset");
            add<kor::CObject>(ui, "cs-bs", {{"file", "../../../Gfx/Brushes/brushes.bs"}}, "brushset");
        }
        {
            kor::CObject* made = nullptr;
            EXPECT_EQ(takeChain(ui->createChild(made, "core:global-settings", "global-settings", false, nullptr,
                                                nullptr)),
                      std::vector<std::string>{});
            EXPECT_EQ(takeChain(ui->createChild(made, "test:interface-client", "interface-client", false, nullptr,
                                                nullptr)),
                      std::vector<std::string>{});
        }
        swatch("slider-swatch", "test:slider-swatch");
        swatch("band-swatch", "test:band-swatch");
        makeViewWindow(400, 300, {{"palette", "Product"}});
    }

    void swatch(const char* name, const char* tag) {
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(ui->createChild(made, tag, name, true, nullptr, nullptr)), std::vector<std::string>{});
    }

    // A surface over the root view at (x, y), w × h, with the attributes given.
    CTestSurface* surface(const char* name, int x, int y, int w, int h, Attributes more = {}) {
        const std::string border = "L" + std::to_string(x) + " T" + std::to_string(y);
        const std::string width = std::to_string(w), height = std::to_string(h);
        kor::CMap<kor::CString, kor::CAttribute> attributes =
            attributeMap({{"placement", "overlay"}, {"outer-border", border.c_str()}, {"width", width.c_str()},
                          {"height", height.c_str()}});
        attributes.insertNode("image-set")->value.setString("ui.cs-is");
        attributes.insertNode("brush-set")->value.setString("ui.cs-bs");
        attributes.insertNode("interface-client")->value.setString("ui.interface-client");
        for (const auto& [key, value] : more)
            attributes.insertNode(kor::CString(key))->value.setString(kor::CString(value));
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(rootPaint->createChild(made, "test:control-surface", name, false, nullptr, &attributes)),
                  std::vector<std::string>{});
        relayout();
        return dynamic_cast<CTestSurface*>(made);
    }

    // Appends a group holding the points, in this order.
    static int group(kor::CControlSurface* s, const char* name, const std::vector<FixturePoint>& points,
                     bool editable = true, bool vertical = false) {
        const int g = s->addGroup(kor::CString(name));
        s->setGroupIsEditable(g, editable);
        s->setGroupIsVertical(g, vertical);
        EXPECT_EQ(takeChain(s->setGroupPointCount(g, static_cast<int>(points.size()))), std::vector<std::string>{});
        for (size_t i = 0; i < points.size(); ++i) {
            kor::CCSPointStruct* p = s->getGroup(g)->getPoint(static_cast<int>(i));
            p->x = points[i].x;
            p->y = points[i].y;
            p->color = points[i].color;
            p->kindImage = points[i].kindImage;
        }
        return g;
    }

    // What a change of the surface's area runs: the graph rectangle, the display
    // lists and the hairline views.
    static void rebuild(kor::CControlSurface* s) {
        EXPECT_EQ(takeChain(s->updateActualArea()), std::vector<std::string>{});
        EXPECT_EQ(takeChain(s->updateControlSurface()), std::vector<std::string>{});
        EXPECT_EQ(takeChain(s->updateHairlines()), std::vector<std::string>{});
    }

    // One of the product's three precision sliders: one horizontal point in slider
    // mode, the bar's thumb at x.
    CTestSurface* precisionSlider(const char* name, int top, double x) {
        CTestSurface* s = surface(name, 20, top, 300, 40,
                                  {{"is-slider-mode", "true"}, {"is-use-margins", "true"},
                                   {"color-swatch", "ui.slider-swatch"}});
        group(s, "precision", {{x, 0.5}});
        rebuild(s);
        return s;
    }

    // A band editor of five points on a line from low left to high right.
    CTestSurface* bandEditor(const char* name, int x, int y, int w, int h) {
        CTestSurface* s = surface(name, x, y, w, h,
                                  {{"is-use-margins", "true"}, {"color-swatch", "ui.band-swatch"},
                                   {"control-points-alpha", "1.0"}, {"editable-group", "bands"}});
        group(s, "bands", {{0.1, 0.2, 1}, {0.3, 0.6, 2}, {0.5, 0.4, 3}, {0.7, 0.8, 4}, {0.9, 0.5, 0, 3}});
        EXPECT_EQ(takeChain(s->attrEditableGroup()), std::vector<std::string>{});
        rebuild(s);
        return s;
    }

    bool hasProductGraphics = false;
};

} // namespace kortest
