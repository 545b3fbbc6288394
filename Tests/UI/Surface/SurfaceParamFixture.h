#pragma once
// Control surfaces over the loopback link, made by the loader from the run-time
// templates of Tests/Data/UI/SurfaceGroups.xml under the editor window's root view
// of ControllerFixture (its "ui.global-settings", "ui.interface-client" and group
// selector "ui.groupsel"):
// - the product's precision slider ("test:precision-slider"): its x on the shared
//   attribute "ui.global-data.precision";
// - a band editor ("test:band-editor") on the engine's band parameters, 2 channel
//   groups of 10 elements each:
//     "band-x"     frequency 20..20000 Hz (real), defaults 100, 200, ... 1000;
//     "band-y"     gain -12..12 dB (real), defaults 0;
//     "band-bw"    bandwidth 0..1 (real), defaults 0.5;
//     "band-mode"  filter mode 0..3 (real), defaults 1;
//     "band-count" the number of bands 0..16, one element, default 4;
//     "band-sel"   the selected band plus 1, 0..16, one element, default 0.
// A test sets engine values through the bridges (the engine answers every
// editor, as it does for a change made elsewhere) and pumps the link.
#include <cmath>
#include <string>
#include <vector>

#include "Core/Streams/CResourceReader.h"
#include "Description_SurfaceGroups_xml.h"
#include "UI/Binding/ControllerFixture.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Surface/CControlSurfaceGroup.h"
#include "UI/Surface/SurfacePointIndexPrint.h"

namespace kortest {

class SurfaceParamFixture : public ControllerFixture {
protected:
    SurfaceParamFixture() {
        registerClass<kor::CControlSurface>("ui:control-surface");
        registerClass<kor::CControlSurfaceGroup>("ui:control-surface-group");
        registerClass<kor::CMinMax>("ui:min-max");
        static const bool registered = [] {
            kor::CResourceReader::registerResources(kor::embedded::Description_SurfaceGroups_xml::Table);
            return true;
        }();
        (void)registered;
        EXPECT_EQ(takeChain(editor->root->loadXMLData(kor::CString("SurfaceGroups.xml"), true)), Lines{});
        defineParam("band-x", {{"converter", "real"},
                               {"min-values", "20"},
                               {"max-values", "20000"},
                               {"def-values", "100,200,300,400,500,600,700,800,900,1000;"
                                              "100,200,300,400,500,600,700,800,900,1000"},
                               {"visual-name", "Band freq"}});
        defineParam("band-y", {{"converter", "real"},
                               {"min-values", "-12"},
                               {"max-values", "12"},
                               {"def-values", "0,0,0,0,0,0,0,0,0,0;0,0,0,0,0,0,0,0,0,0"},
                               {"visual-name", "Band gain"}});
        defineParam("band-bw", {{"converter", "real"},
                                {"min-values", "0"},
                                {"max-values", "1"},
                                {"def-values", "0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5;"
                                               "0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5"},
                                {"visual-name", "Band width"}});
        defineParam("band-mode", {{"converter", "real"},
                                  {"min-values", "0"},
                                  {"max-values", "3"},
                                  {"def-values", "1,1,1,1,1,1,1,1,1,1;1,1,1,1,1,1,1,1,1,1"},
                                  {"visual-name", "Band mode"}});
        defineParam("band-count", {{"converter", "real"},
                                   {"min-values", "0"},
                                   {"max-values", "16"},
                                   {"def-values", "4;4"},
                                   {"visual-name", "Band count"}});
        defineParam("band-sel", {{"converter", "real"},
                                 {"min-values", "0"},
                                 {"max-values", "16"},
                                 {"def-values", "0;0"},
                                 {"visual-name", "Band select"}});
        xBridge = activeBridge("x-bridge", "plugin.modMain.band-x");
        yBridge = activeBridge("y-bridge", "plugin.modMain.band-y");
        bwBridge = activeBridge("bw-bridge", "plugin.modMain.band-bw");
        modeBridge = activeBridge("mode-bridge", "plugin.modMain.band-mode");
        countBridge = activeBridge("count-bridge", "plugin.modMain.band-count");
        selBridge = activeBridge("sel-bridge", "plugin.modMain.band-sel");
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(ui, made, "core:object", "modes", {}), Lines{});
    }

    // A surface under the root view from a template, or of the plain tag with the
    // attributes given; the link settled.
    kor::CControlSurface* surface(const char* tag, const AttributeList& attributes = {},
                                  Lines* errors = nullptr) {
        AttributeList all = attributes;
        bool client = false;
        for (const auto& [key, value] : attributes)
            client = client || std::string(key) == "interface-client";
        if (!client && std::string(tag) == "ui:control-surface")
            all.push_back({"interface-client", "ui.interface-client"});
        kor::CObject* made = nullptr;
        const Lines lines = addChild(rootView, made, tag, "cs", all);
        if (errors != nullptr)
            *errors = lines;
        else
            EXPECT_EQ(lines, Lines{});
        pump();
        return dynamic_cast<kor::CControlSurface*>(made);
    }
    kor::CControlSurface* bandEditor() { return surface("test:band-editor"); }

    // A group object under a surface with its attributes.
    kor::CControlSurfaceGroup* group(kor::CControlSurface* s, const char* name,
                                     const AttributeList& attributes) {
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(s, made, "ui:control-surface-group", name, attributes), Lines{});
        return dynamic_cast<kor::CControlSurfaceGroup*>(made);
    }

    // Real values of the engine's parameter written from element `first` on, in
    // channel group g, the answers delivered.
    void setEngine(kor::CParamBridgeAudio* bridge, int first, const std::vector<double>& real, int g = 0) {
        bridge->setElements(g, first, static_cast<int>(real.size()), real.data(), false);
        pump();
    }

    // Every point of a group as "x,y" with three decimals.
    static std::vector<std::string> positions(kor::CControlSurface* s, int g = 0) {
        std::vector<std::string> out;
        const kor::CCSGroupStruct* group = s->getGroup(g);
        for (int i = 0; i < group->pointCount; ++i) {
            char text[64];
            std::snprintf(text, sizeof text, "%.3f,%.3f", group->points[i].x, group->points[i].y);
            out.push_back(text);
        }
        return out;
    }
    static std::vector<kor::CCSPointIndex> selection(kor::CControlSurface* s) {
        std::vector<kor::CCSPointIndex> out;
        for (int i = 0; i < s->selectedPoints.getCount(); ++i)
            out.push_back(s->selectedPoints[i]);
        return out;
    }
    // The normalised value of a frequency of "band-x" (linear from 20 to 20000).
    static double xNorm(double hertz) { return (hertz - 20.0) / 19980.0; }

    kor::CParamBridgeAudio* xBridge = nullptr;
    kor::CParamBridgeAudio* yBridge = nullptr;
    kor::CParamBridgeAudio* bwBridge = nullptr;
    kor::CParamBridgeAudio* modeBridge = nullptr;
    kor::CParamBridgeAudio* countBridge = nullptr;
    kor::CParamBridgeAudio* selBridge = nullptr;
};

} // namespace kortest
