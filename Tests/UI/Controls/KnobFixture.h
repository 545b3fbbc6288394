#pragma once
// Knobs in the editor window of ControllerFixture (the loopback link, the global
// settings, the injected mouse): Knobs.xml gives the knob of the product's layout
// (70 × 74, centre 0.5/0.45, radii 0.27/0.44, zones 0.89/0.60, seven scale
// labels from an "audio-min-max" value list on the knob's bridge) as the run-time
// template "test:knob", made over the main view on a
// bridge: "ui.mix-bridge" ("mix", group 0, 0 .. 1 by default) or
// "ui.xover-bridge" ("xover-freq", 20 .. 300 Hz, default 100). A test plays the
// window: it moves the mouse the drag tracker reads (mouseTo, mouseBy) and sends
// the knob its mouse events with the parameters the window gives them.
#include <string>
#include <vector>

#include "Description_Knobs_xml.h"
#include "UI/Binding/ControllerFixture.h"
#include "UI/Binding/CValueListAudio.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CViewState.h"

namespace kortest {

class KnobFixture : public ControllerFixture {
protected:
    using Args = std::vector<std::pair<const char*, std::string>>;

    KnobFixture() {
        registerClass<kor::CKnob>("ui:knob");
        registerClass<kor::CKnobLabels>("ui:knob-labels");
        registerClass<kor::CReadOut>("ui:readout");
        registerClass<kor::CColorSwatch>("ui:color-swatch");
        registerClass<kor::CTextView>("ui:textview");
        registerClass<kor::CValueListAudio>("ui:value-list");
        registerClass<kor::CViewState>("ui:view-state");
        kor::CResourceReader::registerResources(kor::embedded::Description_Knobs_xml::Table);
        EXPECT_EQ(takeChain(editor->root->loadXMLData("Knobs.xml", true)), Lines{});
        xoverBridge = activeBridge("xover-bridge", "plugin.modMain.xover-freq");
    }

    // A knob of the template over the main view at (x, y), with its attributes
    // (defaults: on the mix bridge, element 0, no link).
    kor::CKnob* makeKnob(const char* name, double x, double y, const Args& more = {}) {
        Args attributes = {{"outer-border", "L" + std::to_string(x) + " T" + std::to_string(y)},
                           {"image-set", ""},
                           {"color", "Knob"},
                           {"color-index", "2"},
                           {"element", "0"},
                           {"is-link-inversed", "false"},
                           {"linked-knob", ""},
                           {"bridge", "ui.mix-bridge"},
                           {"shared-attribute", ""},
                           {"shared-attribute-value", ""},
                           {"update-fps", "0"}};
        for (const auto& [key, value] : more) {
            bool replaced = false;
            for (auto& [k, v] : attributes)
                if (std::string(k) == key) {
                    v = value;
                    replaced = true;
                }
            if (!replaced)
                attributes.push_back({key, value});
        }
        kor::CMap<kor::CString, kor::CAttribute> map;
        for (const auto& [key, value] : attributes)
            map.insertNode(kor::CString(key))->value.setString(kor::CString(value.c_str()));
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(rootView->createChild(made, kor::CString("test:knob"), kor::CString(name), true, &map,
                                                  nullptr)),
                  Lines{})
            << name;
        layout();
        return dynamic_cast<kor::CKnob*>(made);
    }
    // A read-out of the template over the main view (defaults: on the cross-over
    // bridge, element 0, no controller).
    kor::CReadOut* makeReadOut(const char* name, const Args& more = {}) {
        Args attributes = {{"outer-border", "L10 T150"},
                           {"bridge", "ui.xover-bridge"},
                           {"group-selector", ""},
                           {"shared-attribute", ""},
                           {"shared-attribute-name", ""},
                           {"needs-ui-param-controller", "false"},
                           {"ui-param-count-bridge", ""},
                           {"element", "0"}};
        for (const auto& [key, value] : more)
            for (auto& [k, v] : attributes)
                if (std::string(k) == key)
                    v = value;
        kor::CMap<kor::CString, kor::CAttribute> map;
        for (const auto& [key, value] : attributes)
            map.insertNode(kor::CString(key))->value.setString(kor::CString(value.c_str()));
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(rootView->createChild(made, kor::CString("test:readout"), kor::CString(name), true, &map,
                                                  nullptr)),
                  Lines{})
            << name;
        layout();
        return dynamic_cast<kor::CReadOut*>(made);
    }
    // The read-out's edit committed with the text typed.
    static unsigned long commit(kor::CReadOut* readOut, const char* typed) {
        readOut->textEditor->changeParagraph(0, kor::CString(typed));
        return readOut->handleTextChange();
    }
    static std::string title(kor::CObject* view) { return str(view->getStringAttribute(kor::CString("title"))); }

    void layout() {
        rootView->viewArea->addToUpdateList();
        EXPECT_EQ(takeChain(rootView->viewArea->updateDelayedOperations()), Lines{});
    }

    // A mouse event with its parameters, as the window sends it.
    static unsigned long send(kor::CObject* view, const char* event, const Args& args) {
        kor::CMap<kor::CString, kor::CAttribute> map;
        for (const auto& [key, value] : args)
            map.insertNode(kor::CString(key))->value.setString(kor::CString(value.c_str()));
        return view->runEvent(kor::CString(event), map);
    }
    static std::string num(double v) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", v);
        return text;
    }
    // Press (left "mouse-press" or right "mouse-press-r") at a point of the knob.
    void press(kor::CKnob* knob, double x, double y, Args more = {}, const char* event = "mouse-press") {
        more.push_back({"x", num(x)});
        more.push_back({"y", num(y)});
        EXPECT_EQ(takeChain(send(knob, event, more)), Lines{});
    }
    // The mouse moved by dy pixels, then "mouse-move" at the point with the
    // gesture's button ('L' or 'R') and the modifiers given.
    void drag(kor::CKnob* knob, double dy, char button, Args more = {}, double x = 35, double y = 33) {
        mouseBy(dy);
        more.push_back({"x", num(x)});
        more.push_back({"y", num(y)});
        more.push_back({"button", std::to_string(static_cast<int>(button))});
        more.push_back({button == 'L' ? "is-button-l" : "is-button-r", "true"});
        EXPECT_EQ(takeChain(send(knob, "mouse-move", more)), Lines{});
    }
    void release(kor::CKnob* knob, const char* event = "mouse-release") {
        EXPECT_EQ(takeChain(send(knob, event, {})), Lines{});
    }

    // The normalised value of a knob's element as its ui-param reads it.
    static double valueOf(kor::CKnob* knob) { return knob->uiParam->getAutomationValue(knob->element); }

    kor::CParamBridgeAudio* xoverBridge = nullptr;
};

} // namespace kortest
