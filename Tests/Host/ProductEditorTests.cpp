// The product's editor description (Sources/Plugins/DeepThump/UserInterface.xml)
// as the build compiles it, and the editor it makes. Over the compiled bytes, read
// back by the description reader: the parameter bridges with their parameters, the
// two group controllers with their bridges, the counts of the controls, every
// knob's rate, and every template named defined. Over the editor opened on the
// headless window system as dthost opens it (each in a child process of its own,
// with its settings in a temporary folder): no line logged while it opens and runs
// but the object model's notes on attributes left to their defaults,
// every bridge active on its parameter, every object path resolved, every colour
// name of every view found in each of the five palettes, the colour names of the
// two swatches by number, and every view and every caption inside its parent's
// area at each stored scale. Through the routing and
// preset windows: what they show, an input routed and renamed, presets and banks
// through the preset manager and its files; the three preset managers' button rows
// as their windows show them, at each stored scale, against golden pictures. Every
// read-out's copy-and-paste menu, opened by a right-click: its place, Copy to the
// clipboard, Paste of a value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Plugin/CAudioWrapper.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Objects/CObject.h"
#include "Core/Services/CClipboard.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Services/CSharedAttribute.h"
#include "Core/Services/CTimer.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Streams/CResourceReader.h"
#include "Platform/EventLoop.h"
#include "Platform/FileDialogs.h"
#include "Platform/Framebuffer.h"
#include "Platform/InputInjection.h"
#include "Plugins/DeepThump/Application.h"
#include "Plugins/DeepThump/ApplicationTables.h"
#include "Support/ProductEditor.h"
#include "Support/ChildProcess.h"
#include "Support/ErrorChain.h"
#include "Support/GoldenImages.h"
#include "Support/LinkTimer.h"
#include "Support/ProductEffect.h"
#include "Support/RecordingConsole.h"
#include "Support/TempFolder.h"
#include "UI/Binding/CLevelMeterListener.h"
#include "UI/Binding/CParamBridgeAudio.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Binding/CParamGroupController.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Binding/CUIParamController.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CGroupLabel.h"
#include "UI/Controls/CHistory.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CLevelMeter.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/CSelector.h"
#include "UI/Controls/CSelectorGroup.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Graphics/CPalette.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Surface/CControlArray.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewColors.h"
#include "UI/Views/CWindowSharedData.h"
#include "UI/Window/CWindow.h"
#include "xmldump/DescriptionReader.h"

namespace kortest {
namespace {

using xmldump::Element;

// ---- The compiled description ----

std::string attribute(const Element& element, const std::string& name) {
    for (const auto& [key, value] : element.attributes)
        if (key == name)
            return value;
    return "";
}

bool hasAttribute(const Element& element, const std::string& name) {
    for (const auto& attribute : element.attributes)
        if (attribute.first == name)
            return true;
    return false;
}

const Element* child(const Element& element, const std::string& name) {
    for (const Element& c : element.children)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Every element below (and with) the given one, templates' content included.
void walk(const Element& element, const std::function<void(const Element&)>& visit) {
    visit(element);
    for (const Element& c : element.children)
        walk(c, visit);
}

// The compiled "UserInterface.xml" of the product's resources.
const Element& description() {
    static const Element root = [] {
        static const bool registered = [] {
            kor::CResourceReader::registerResources(kor::ProductResources);
            return true;
        }();
        (void)registered;
        Element read;
        kor::CResourceReader reader;
        EXPECT_EQ(reader.open(kor::CString("UserInterface.xml")), 0u);
        long long size = 0;
        reader.getSize(size);
        std::string error;
        EXPECT_TRUE(reader.getDataPtr() != nullptr &&
                    xmldump::readDescription(reader.getDataPtr(), static_cast<size_t>(size), read, error))
            << error;
        return read;
    }();
    return root;
}

const Element* uiObject() {
    for (const Element& c : description().children)
        if (c.tag == "ui:ui-event-bridge" && c.name == "ui")
            return &c;
    return nullptr;
}

// The windows the editor opens by template name, with what their openers give them.
struct WindowCase {
    const char* tag;
    std::vector<std::pair<const char*, const char*>> params;
};

const std::vector<WindowCase>& windowCases() {
    static const std::vector<WindowCase> cases = {
        {"ui:win-global-settings", {}},
        {"ui:dcfilter-editor-nogroup", {}},
        {"ui:win-settings", {}},
        {"ui:win-message",
         {{"title", "Preset file load"},
          {"title-message", "Unsupported file or file read error."},
          {"owner-window", "ui.main-window.window-renderer"}}},
        {"ui:win-confirmation",
         {{"title", "Delete preset?"},
          {"title-message", "Are you sure you want to delete selected preset?"},
          {"title-confirm", "[B]Delete[/B]"},
          {"title-close", "Cancel"},
          {"confirm-event", "preset-delete"},
          {"owner-window", "ui.main-window.window-renderer"}}},
        {"ui:virtual-keyboard", {{"window-alignment", "bottom-local-center"}}},
        {"ui:virtual-keyboard-digital", {{"window-alignment", "bottom-local-center"}}},
        {"ui:virtual-keyboard-freq", {{"window-alignment", "bottom-local-center"}}},
        {"ui:virtual-keyboard-ratio", {{"window-alignment", "bottom-local-center"}}},
        {"ui:win-channel-routing", {}},
        {"ui:win-channel-label-setup", {}},
        {"ui:win-group-name-setup", {}},
        {"ui:win-preset-manager", {}},
        {"ui:win-preset-manager-routing", {}},
        {"ui:presets", {{"param-registry", "plugin.param-registry-dcfilter"}, {"store-name", "dcfilter-presets-user"}}},
        {"ui:label-copy-paste", {{"owner-label", "ui.main-window.panel.satframe.drive.readout"}}},
    };
    return cases;
}

// The window case of the template.
const WindowCase& windowCase(const std::string& tag) {
    for (const WindowCase& window : windowCases())
        if (tag == window.tag)
            return window;
    throw std::runtime_error("no window case " + tag);
}

// The 42 bridges: name -> parameter path.
const std::map<std::string, std::string>& expectedBridges() {
    static const std::map<std::string, std::string> bridges = [] {
        std::map<std::string, std::string> b = {
            {"bypass-bridge", "plugin.modMain.modBypass.enable"},
            {"instance-name-bridge", "plugin.modMain.instance-name"},
            {"host-quality-bridge", "plugin.modMain.host-oversampling-mode"},
            {"host-offline-bridge", "plugin.modMain.host-offline"},
            {"host-latency-change-bridge", "plugin.modMain.host-latency-change"},
            {"globmeter-rmstime-bridge", "plugin.modMain.meter-rmstime"},
            {"globmeter-releasetime-bridge", "plugin.modMain.meter-releasetime"},
            {"globmeter-peaktime-bridge", "plugin.modMain.meter-peaktime"},
            {"quality-bridge", "plugin.modMain.oversampling"},
            {"denorm-bridge", "plugin.modMain.denorm-enable"},
            {"group-solo-bridge", "plugin.modMain.io-params.channel-group-solo"},
            {"ms-pairs-bridge", "plugin.modMain.io-params.ms-pairs"},
            {"dcfilter-enable-bridge", "plugin.modMain.modDeepThump.dcfilter-params.enable"},
            {"dcfilter-type-bridge", "plugin.modMain.modDeepThump.dcfilter-params.type"},
            {"dcfilter-freq-bridge", "plugin.modMain.modDeepThump.dcfilter-params.freq"},
            {"dcfilter-modename-bridge", "plugin.modMain.modDeepThump.dcfilter-params.name"},
            {"outgain-bridge", "plugin.modMain.modOutGain.gain"},
        };
        for (const char* io : {"in-channel-names", "group-names", "in-routing", "out-routing", "grouping"})
            b[std::string(io) + "-bridge"] = std::string("plugin.modMain.io-params.") + io;
        for (const char* p : {"xover-type", "xover-freq", "lf-mon", "lf-enable", "lf-gain", "thump-enable",
                              "thump-gain", "sat-enable", "sat-drive", "sat-mode", "sat-hpf", "sat-lpf", "sat-gain",
                              "sub-enable", "sub-gain", "comp-enable", "comp-drive", "mix-gain", "mono-enable",
                              "drymix"})
            b[std::string(p) + "-bridge"] = std::string("plugin.modMain.modDeepThump.") + p;
        return b;
    }();
    return bridges;
}

TEST(ProductDescription, HoldsTheFortyTwoBridgesOnTheirParametersAsDirectChildrenOfUi) {
    ASSERT_EQ(expectedBridges().size(), 42u);
    const Element* ui = uiObject();
    ASSERT_NE(ui, nullptr);
    std::map<std::string, std::string> found;
    for (const Element& c : ui->children)
        if (c.tag == "ui:param-bridge") {
            EXPECT_EQ(attribute(c, "interface-client"), "ui.interface-client") << c.name;
            EXPECT_TRUE(found.emplace(c.name, attribute(c, "param")).second) << c.name << " twice";
        }
    EXPECT_EQ(found, expectedBridges());
    // No bridge anywhere else.
    int all = 0;
    walk(description(), [&](const Element& e) { all += e.tag == "ui:param-bridge"; });
    EXPECT_EQ(all, 42);
}

TEST(ProductDescription, TheTwoGroupControllersNameTheirBridgesInOrder) {
    const Element* ui = uiObject();
    ASSERT_NE(ui, nullptr);
    struct Case {
        const char* name;
        const char* title;
        std::vector<std::string> bridges;
    };
    const std::vector<std::string> dcfilter = {"ui.dcfilter-enable-bridge", "ui.dcfilter-type-bridge",
                                               "ui.dcfilter-freq-bridge", "ui.dcfilter-modename-bridge"};
    std::vector<std::string> main;
    for (const char* p : {"xover-type", "xover-freq", "lf-mon", "lf-enable", "lf-gain", "thump-enable", "thump-gain",
                          "sat-enable", "sat-drive", "sat-mode", "sat-hpf", "sat-lpf", "sat-gain", "sub-enable",
                          "sub-gain", "comp-enable", "comp-drive", "mix-gain", "mono-enable"})
        main.push_back(std::string("ui.") + p + "-bridge");
    main.insert(main.end(), dcfilter.begin(), dcfilter.end());
    main.push_back("ui.drymix-bridge");
    main.push_back("ui.outgain-bridge");
    ASSERT_EQ(main.size(), 25u);
    const Case cases[] = {{"param-group-controller", "", main}, {"dcfilter-param-group-controller", "DC filter", dcfilter}};
    int controllers = 0;
    walk(description(), [&](const Element& e) { controllers += e.tag == "ui:param-group-controller"; });
    EXPECT_EQ(controllers, 2);
    for (const Case& c : cases) {
        const Element* controller = child(*ui, c.name);
        ASSERT_NE(controller, nullptr) << c.name;
        EXPECT_EQ(controller->tag, "ui:param-group-controller");
        EXPECT_EQ(attribute(*controller, "title"), c.title);
        EXPECT_EQ(attribute(*controller, "group-selector"), "ui.groupsel");
        EXPECT_EQ(attribute(*controller, "interface-client"), "ui.interface-client");
        EXPECT_EQ(attribute(*controller, "is-undo-disabled"), "false");
        std::vector<std::string> named;
        for (const Element& item : controller->children)
            named.push_back(attribute(item, "bridge"));
        EXPECT_EQ(named, c.bridges) << c.name;
    }
}

// The counts the editor holds, over the description with its run-time templates:
// each count next to the count the finished editor holds.
TEST(ProductDescription, HoldsTheStatedCountsOfWhatIsBuilt) {
    std::map<std::string, int> tags, modes;
    int activity = 0;
    walk(description(), [&](const Element& e) {
        ++tags[e.tag];
        activity += e.tag == "ui:ui-param" && e.name == "ui-param-activity";
        if (e.tag == "ui:value-list")
            ++modes[attribute(e, "mode")];
    });
    struct Case {
        const char* what;
        int count;
        int whole; // what the finished editor holds
    };
    const Case cases[] = {
        {"ui:knob", tags["ui:knob"], 16},
        {"ui-param-activity", activity, 11},
        {"ui:ruler", tags["ui:ruler"], 4},
        {"ui:control-surface", tags["ui:control-surface"], 3},
        {"ui:control-surface-group", tags["ui:control-surface-group"], 3},
        {"ui:min-max", tags["ui:min-max"], 1},
        {"ui:level-meter-listener", tags["ui:level-meter-listener"], 2},
        {"ui:level-meter", tags["ui:level-meter"], 1},
        {"ui:level-meter-base", tags["ui:level-meter-base"], 1},
        {"ui:history", tags["ui:history"], 1},
        {"ui:button-ab", tags["ui:button-ab"], 1},
        {"ui:param-group-selector", tags["ui:param-group-selector"], 1},
        {"ui:viz-exchange", tags["ui:viz-exchange"], 1},
        {"ui:color-swatch", tags["ui:color-swatch"], 2 + 3}, // the knobs', the spectrum's, the precision sliders'
        {"ui:control-array", tags["ui:control-array"], 10},
        {"ui:scroller-bar", tags["ui:scroller-bar"], 5},
        {"ui:preset-manager", tags["ui:preset-manager"], 3},
        {"ui:quick-preset-selector", tags["ui:quick-preset-selector"], 1},
        {"ui:dynlist-presets", tags["ui:dynlist-presets"], 2},
        {"ui:plugin-control", tags["ui:plugin-control"], 1},
        // The two lists of titles written out in the description; every other value
        // list is an audio value list, the manual ones included.
        {"ui:value-list-manual", tags["ui:value-list-manual"], 2},
        // The value lists by what they list.
        {"audio-min-max", modes["audio-min-max"], 16},                  // the knobs' scales
        // Seven have their places: the group selector's own list and its buttons'
        // titles, the copy-to menu, the group label, the output meter's and the OUT/IN
        // figure's channels and the channel ruler's. The eighth has none named.
        {"audio-routing-labels", modes["audio-routing-labels"], 8 - 1},
        {"audio-enum-value", modes["audio-enum-value"], 5},
        {"manual", modes["manual"], 6},
        {"audio-channels", modes["audio-channels"], 2},
        {"audio-groups", modes["audio-groups"], 2},
        {"audio-ins", modes["audio-ins"], 2},
        {"audio-outs", modes["audio-outs"], 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.count, c.whole) << c.what;
}

// Every root view, the main window's and each window template's, has its window
// object (one "ui:window-renderer" child), and nothing else has one.
TEST(ProductDescription, EveryRootViewHasOneWindow) {
    int roots = 0, renderers = 0;
    walk(description(), [&](const Element& e) {
        renderers += e.tag == "ui:window-renderer";
        if (attribute(e, "is-root-view") != "true")
            return;
        ++roots;
        int own = 0;
        for (const Element& c : e.children)
            own += c.tag == "ui:window-renderer";
        EXPECT_EQ(own, 1) << e.name << " " << e.tag;
    });
    EXPECT_EQ(renderers, roots);
    EXPECT_GE(roots, 2 + static_cast<int>(windowCases().size())); // the main window and the popup list too
}

// Every knob states "update-fps" 10; the controllers of the three meter times
// state 10 themselves, every other one takes its knob's. The knob, its read-out,
// its scale and its ui-param are bound to one bridge.
TEST(ProductDescription, EveryKnobHandsValuesOverTenTimesASecondOnItsOwnBridge) {
    const std::set<std::string> ownRate = {"ui.globmeter-rmstime-bridge", "ui.globmeter-releasetime-bridge",
                                           "ui.globmeter-peaktime-bridge"};
    int knobs = 0;
    std::set<std::string> statingTen;
    walk(description(), [&](const Element& knob) {
        if (knob.tag != "ui:knob")
            return;
        ++knobs;
        EXPECT_EQ(attribute(knob, "update-fps"), "10") << knob.name;
        EXPECT_EQ(attribute(knob, "width"), "70") << knob.name;
        EXPECT_EQ(attribute(knob, "height"), "74") << knob.name;
        const Element* param = child(knob, "ui-param");
        const Element* controller = child(knob, "ui-param-controller");
        const Element* readout = child(knob, "readout");
        const Element* labels = child(knob, "knob-labels");
        ASSERT_TRUE(param && controller && readout && labels) << knob.name;
        const std::string bridge = attribute(*param, "bridge");
        EXPECT_EQ(attribute(*controller, "update-fps"), ownRate.count(bridge) ? "10" : "{/^ update-fps}")
            << knob.name;
        if (attribute(*controller, "update-fps") == "10")
            statingTen.insert(bridge);
        EXPECT_EQ(attribute(*controller, "ui-param"), "^ui-param") << knob.name;
        EXPECT_EQ(expectedBridges().count(bridge.substr(3)), 1u) << knob.name << ": " << bridge;
        EXPECT_EQ(attribute(*readout, "bridge"), bridge) << knob.name;
        const Element* scale = child(*labels, "scale");
        ASSERT_NE(scale, nullptr) << knob.name;
        EXPECT_EQ(attribute(*scale, "bridge"), bridge) << knob.name;
        EXPECT_EQ(attribute(*scale, "mode"), "audio-min-max") << knob.name;
    });
    EXPECT_EQ(knobs, 16);
    EXPECT_EQ(statingTen, ownRate);
}

// The selectors' title lists: the oversampling levels and the interface scales,
// each item a paragraph of the list.
TEST(ProductDescription, TheSelectorsTitleListsHoldTheirItems) {
    std::map<std::string, std::vector<std::string>> lists;
    walk(description(), [&](const Element& e) {
        if (e.tag != "ui:value-list-manual" || e.children.empty())
            return;
        std::vector<std::string>& items = lists[e.name];
        for (const Element& item : e.children)
            items.push_back(item.tag == "ui:textview-p" ? attribute(item, "content") : "<" + item.tag + ">");
    });
    const std::map<std::string, std::vector<std::string>> expected = {
        {"oversampling-titles", {"2X", "4X", "8X"}},
        {"ui-scale-titles", {"80%", "100%", "125%"}},
    };
    for (const auto& [name, items] : expected)
        EXPECT_EQ(lists[name], items) << name;
    EXPECT_EQ(lists.size(), expected.size());
}

// The templates that the classes make at run time and those the description
// names ("label-tag", "popup-tag", "object-tag", "button-tag") are all defined,
// once each.
TEST(ProductDescription, EveryTemplateNamedIsDefinedOnce) {
    std::map<std::string, int> defined;
    for (const Element& c : description().children)
        if (c.isTemplate)
            ++defined[c.name];
    // Made by the classes themselves, and opened by name from the main window.
    std::set<std::string> named = {"core:timer",           "ui:editbox-popup",      "ui:window-app-popup-list",
                                   "ui:knob-labels-label", "ui:dynlist-value-list", "ui:view-command",
                                   "ui:run-event-params",  "ui:window-blocker",     "ui:control-surface-hairlines"};
    for (const WindowCase& window : windowCases())
        named.insert(window.tag);
    walk(description(), [&](const Element& e) {
        for (const char* key : {"label-tag", "popup-tag", "object-tag", "button-tag", "virtual-keyboard-tag"}) {
            const std::string value = attribute(e, key);
            // "/^": the nearest ancestor's; "{...}": given by the opener.
            if (hasAttribute(e, key) && value.rfind("/^", 0) != 0 && value.find('{') == std::string::npos)
                named.insert(value);
        }
    });
    EXPECT_TRUE(named.count("ui:ruler-label"));
    EXPECT_TRUE(named.count("ui:control-array-buttons-item"));
    EXPECT_TRUE(named.count("ui:button-groupsel"));
    EXPECT_TRUE(named.count("ui:button"));
    EXPECT_TRUE(named.count("ui:virtual-keyboard-digital"));
    EXPECT_TRUE(named.count("ui:control-array-titled-buttons-item"));
    EXPECT_TRUE(named.count("ui:win-channel-label-item"));
    EXPECT_TRUE(named.count("ui:win-group-name-item"));
    EXPECT_TRUE(named.count("ui:win-message"));
    EXPECT_TRUE(named.count("ui:win-confirmation"));
    for (const std::string& name : named)
        EXPECT_EQ(defined.count(name) ? defined.at(name) : 0, 1) << name;
    for (const auto& [name, count] : defined)
        EXPECT_EQ(count, 1) << name;
}

// ---- The editor it makes ----

std::string fullName(const kor::CObject* object) { return str(object->getFullName()); }

// The product's editor in a child: started up with its settings in the folder, the
// editor opened as dthost opens it and run for half a second of the loop's clock.
ChildResult withEditor(const TempFolder& folder, const std::function<void(ChildReport&, ProductEditor&)>& body,
                       RecordingConsole** consoleOut = nullptr) {
    return runInChild([&](ChildReport& report) {
        RecordingConsole console;
        if (consoleOut != nullptr)
            *consoleOut = &console;
        if (!startUpProduct(folder)) {
            report["started"] = "no";
            return;
        }
        {
            const size_t startUpLines = console.lines().size();
            ProductEditor editor;
            report["create"] = std::to_string(editor.created);
            for (int i = 0; i < 10; ++i)
                GetMainEventLoop()->advance(0.05);
            std::string logged;
            const std::vector<std::string> lines = console.lines();
            // The object model notes each attribute left to its default ("attr not
            // found: ..."); those notes are no errors.
            for (size_t i = startUpLines; i < lines.size(); ++i)
                if (lines[i].rfind("attr not found: ", 0) != 0)
                    logged += lines[i] + "\n";
            report["logged"] = logged;
            if (editor.find("ui.main-window") == nullptr)
                report["views"] = "no main window";
            else
                body(report, editor);
        }
        kor::unloadApplication();
    });
}

void expectOpened(const ChildResult& child) {
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.count("started"), 0u);
    EXPECT_EQ(child.report.at("create"), "0");
    ASSERT_EQ(child.report.count("views"), 0u) << child.report.at("views");
}

// The window of the template opened as a button of the main window opens it (its
// event "popup-toggle" with the window's parameters), and the loop run for a
// tenth of a second; its root view, or null with the reason in `error`.
kor::CView* openWindow(ProductEditor& editor, const WindowCase& window, std::string& error,
                       const char* opener = "ui.main-window.panel") {
    auto* view = editor.find<kor::CView>(opener);
    if (view == nullptr) {
        error = std::string("no opener ") + opener;
        return nullptr;
    }
    kor::CMap<kor::CString, kor::CAttribute> params;
    params.insertNode(kor::CString("popup-tag"))->value.setString(kor::CString(window.tag));
    for (const auto& [key, value] : window.params)
        params.insertNode(kor::CString(key))->value.setString(kor::CString(value));
    error = takeErrorText(view->runEvent(kor::CString("popup-toggle"), params));
    for (int i = 0; i < 2; ++i)
        GetMainEventLoop()->advance(0.05);
    // The opener names its popup window; the window object's parent is the root.
    const kor::CString windowPath = view->popupWindowPath;
    kor::CObject* windowObject = windowPath.empty() ? nullptr : view->findObjectInternal(windowPath);
    auto* root = windowObject != nullptr ? dynamic_cast<kor::CView*>(windowObject->getParent()) : nullptr;
    if (root == nullptr && error.empty())
        error = "no window";
    return root;
}

// Closes what openWindow opened (the opener's "popup-toggle" again) and lets the
// loop release it.
void closeWindow(ProductEditor& editor, const char* opener = "ui.main-window.panel") {
    if (auto* view = editor.find<kor::CView>(opener)) {
        kor::CMap<kor::CString, kor::CAttribute> none;
        takeErrorText(view->runEvent(kor::CString("popup-toggle"), none));
    }
    for (int i = 0; i < 2; ++i)
        GetMainEventLoop()->advance(0.05);
}

// The window opened by openWindow, the loop run `ticks` twentieths of a second and
// the window closed again; "" when it opened, else why not.
std::string openRunAndClose(ProductEditor& editor, const WindowCase& window, int ticks) {
    std::string error;
    const bool opened = openWindow(editor, window, error) != nullptr;
    for (int i = 0; i < ticks; ++i)
        GetMainEventLoop()->advance(0.05);
    closeWindow(editor);
    return opened ? "" : error;
}

// The console's lines from `from` on that are no notes of attributes left to their defaults.
std::string loggedSince(const RecordingConsole& console, size_t from) {
    std::string logged;
    const std::vector<std::string> lines = console.lines();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind("attr not found: ", 0) != 0)
            logged += lines[i] + "\n";
    return logged;
}

// withEditor, with what the body logged (the notes of attributes left to their
// defaults left out) in report["run logged"].
ChildResult withEditorLogged(const TempFolder& folder,
                             const std::function<void(ChildReport&, ProductEditor&)>& body) {
    RecordingConsole* console = nullptr;
    return withEditor(
        folder,
        [&](ChildReport& report, ProductEditor& editor) {
            const size_t from = console->lines().size();
            body(report, editor);
            report["run logged"] = loggedSince(*console, from);
        },
        &console);
}

TEST(ProductEditor, OpensAndRunsWithoutALogLineAndEveryBridgeIsActiveOnItsParameter) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        std::string bridges;
        int count = 0;
        walkObjects(editor.find("ui"), [&](kor::CObject* object) {
            auto* bridge = dynamic_cast<kor::CParamBridgeAudio*>(object);
            if (bridge == nullptr)
                return;
            ++count;
            if (!bridge->isActive())
                bridges += fullName(bridge) + " inactive\n";
        });
        report["bridges"] = std::to_string(count);
        report["inactive"] = bridges;
        // The group controllers hold every bridge they name.
        auto* main = editor.find<kor::CParamGroupController>("ui.param-group-controller");
        auto* dc = editor.find<kor::CParamGroupController>("ui.dcfilter-param-group-controller");
        report["controllers"] = std::to_string(main ? main->bridges.getCount() : -1) + " " +
                                std::to_string(dc ? dc->bridges.getCount() : -1);
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("logged"), "");
    EXPECT_EQ(child.report.at("bridges"), "42");
    EXPECT_EQ(child.report.at("inactive"), "");
    EXPECT_EQ(child.report.at("controllers"), "25 4");
}

// Every window opens from the main window, runs and closes again without a log line.
TEST(ProductEditor, EveryWindowOpensRunsAndClosesWithoutALogLine) {
    TempFolder folder;
    RecordingConsole* console = nullptr;
    const ChildResult child = withEditor(
        folder,
        [&](ChildReport& report, ProductEditor& editor) {
            for (const WindowCase& window : windowCases()) {
                const size_t from = console->lines().size();
                const std::string error = openRunAndClose(editor, window, 10);
                report[window.tag] =
                    (error.empty() ? "" : "not opened: " + error + "\n") + loggedSince(*console, from);
            }
            report["left open"] =
                std::to_string(editor.find<kor::CView>("ui.main-window.panel")->popupWindowPath.empty() ? 0 : 1);
        },
        &console);
    expectOpened(child);
    EXPECT_EQ(child.report.at("logged"), "");
    for (const WindowCase& window : windowCases())
        EXPECT_EQ(child.report.at(window.tag), "") << window.tag;
    EXPECT_EQ(child.report.at("left open"), "0");
}

// Runs `check` over the main window's tree ("ui"), then over each window opened
// in turn from the main window (closed again after), with the window's tag.
void forEachTree(ProductEditor& editor, ChildReport& report,
                 const std::function<void(const std::string&, kor::CObject*)>& check,
                 const char* main = "ui") {
    check("main", editor.find(main));
    for (const WindowCase& window : windowCases()) {
        std::string error;
        if (kor::CView* root = openWindow(editor, window, error))
            check(window.tag, root);
        else
            report[std::string("open ") + window.tag] = error;
        closeWindow(editor);
    }
}

// Every attribute that names another object names one that exists, from the
// object that holds it, in the main window and in every window, and every
// command's target takes the command's event; every knob's controller runs at 10
// per second.
TEST(ProductEditor, EveryObjectPathResolvesAndEveryKnobUpdatesTenTimesASecond) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        const char* const keys[] = {"bridge", "group-selector", "interface-client", "min-max", "ruled-view",
                                    "ruler-scale", "ruler-channels", "ui-param", "color-swatch",
                                    "run-event-target", "out-value-list", "titles", "client-connector",
                                    "window-status-path", "shared-attribute", "button-title-list",
                                    "run-event-params", "object-value-list", "image-set", "brush-set",
                                    "font-name", "popup-text-source", "audio-routing-labels",
                                    "audio-channels-list", "active-groups-list"};
        std::string unresolved, unhandled, rates;
        int resolved = 0, knobs = 0;
        forEachTree(editor, report, [&](const std::string&, kor::CObject* tree) {
            walkObjects(tree, [&](kor::CObject* object) {
                for (const char* key : keys) {
                    const kor::CString path = object->getStringAttribute(kor::CString(key));
                    if (path.empty())
                        continue;
                    const std::string text = str(path);
                    if (text.find('{') != std::string::npos)
                        continue;
                    // The status path is below the window's root view; a command's
                    // target is found from its view, its parameters from the command.
                    const kor::CString from = std::string(key) == "window-status-path"
                                                  ? kor::CString(("." + text).c_str())
                                                  : path;
                    kor::CObject* holder = object;
                    if (std::string(key) == "run-event-target" && object->getParent() != nullptr)
                        holder = object->getParent();
                    kor::CObject* found = holder->findObjectInternal(from);
                    if (found == nullptr)
                        unresolved += fullName(object) + " " + key + "=" + text + "\n";
                    else
                        ++resolved;
                    // A command's target takes its event (an event without a handler
                    // would be dropped without a word); the panel that opens the
                    // windows here stands in for a text field or a preset manager,
                    // whose events (keys, confirmations) it does not take.
                    const std::string event = str(object->getStringAttribute(kor::CString("run-event")));
                    if (found != nullptr && found != editor.find("ui.main-window.panel") &&
                        std::string(key) == "run-event-target" && !event.empty() &&
                        event.find('{') == std::string::npos &&
                        found->getEventHandlers().findNode(kor::CString(event.c_str())) == nullptr)
                        unhandled += fullName(object) + " " + event + " on " + fullName(found) + "\n";
                }
            });
            walkObjects(tree, [&](kor::CObject* object) {
                auto* knob = dynamic_cast<kor::CKnob*>(object);
                if (knob == nullptr)
                    return;
                ++knobs;
                auto* controller = dynamic_cast<kor::CUIParamController*>(
                    knob->findObjectInternal(kor::CString(".ui-param-controller")));
                auto* timer = controller ? dynamic_cast<kor::CTimer*>(controller->updateTimer) : nullptr;
                if (timer == nullptr || std::abs(timer->getInterval() - 0.1) > 1e-9)
                    rates += fullName(knob) + "\n";
            });
        });
        report["unresolved"] = unresolved;
        report["unhandled"] = unhandled;
        report["resolved"] = std::to_string(resolved > 100);
        report["knobs"] = std::to_string(knobs);
        report["rates"] = rates;
    });
    expectOpened(child);
    for (const WindowCase& window : windowCases())
        EXPECT_EQ(child.report.count(std::string("open ") + window.tag), 0u) << window.tag;
    EXPECT_EQ(child.report.at("unresolved"), "");
    EXPECT_EQ(child.report.at("unhandled"), "");
    EXPECT_EQ(child.report.at("resolved"), "1");
    EXPECT_EQ(child.report.at("knobs"), "16");
    EXPECT_EQ(child.report.at("rates"), "");
}

// Every colour a view of the main window or of a window can ask for (its names and
// slots, in each of its colour states) is in each of the five palettes that the
// user can choose.
TEST(ProductEditor, EveryColourNameOfEveryViewIsInEachPalette) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        std::map<std::string, std::unique_ptr<kor::CPalette>> palettes;
        for (const char* name : {"Blue", "Default", "Green", "Military", "Red"}) {
            auto palette = std::make_unique<kor::CPalette>();
            const std::string file = std::string("../../../Gfx/Palettes/") + name + ".pal";
            if (unsigned long code = palette->loadSet(kor::CString(file.c_str())))
                report["palette " + std::string(name)] = takeErrorText(code);
            palettes[name] = std::move(palette);
        }
        std::set<std::string> names;
        forEachTree(
            editor, report,
            [&](const std::string&, kor::CObject* tree) {
                walkObjects(tree, [&](kor::CObject* object) {
                    auto* view = dynamic_cast<kor::CView*>(object);
                    kor::CViewColors* colors = view ? view->getColors() : nullptr;
                    if (colors == nullptr)
                        return;
                    for (int s = 0; s < colors->colorStates.getCount(); ++s) {
                        for (int i = 0; i < colors->colorNames.getCount(); ++i)
                            names.insert(str(colors->resolveName(colors->colorNames[i], colors->colorStates[s])));
                        for (int i = 0; i < colors->slotNames.getCount(); ++i)
                            names.insert(str(colors->resolveName(colors->slotNames[i], colors->colorStates[s])));
                    }
                });
            },
            "ui.main-window");
        std::string missing;
        for (const auto& [palette, set] : palettes)
            for (const std::string& name : names)
                if (set->getColors().findNode(kor::CString(name.c_str())) == nullptr &&
                    set->getFamilies().findNode(kor::CString(name.c_str())) == nullptr)
                    missing += palette + ":" + name + " ";
        report["names"] = std::to_string(names.size() > 20);
        report["missing"] = missing;
    });
    expectOpened(child);
    EXPECT_EQ(child.report.count("palette Default"), 0u);
    for (const WindowCase& window : windowCases())
        EXPECT_EQ(child.report.count(std::string("open ") + window.tag), 0u) << window.tag;
    EXPECT_EQ(child.report.at("names"), "1");
    EXPECT_EQ(child.report.at("missing"), "");
}

// The two swatches at the top of the editor's tree, as the editor built them: each
// number with its colour name, and a number past the last one without a name.
TEST(ProductEditor, TheKnobAndSpectrumSwatchesNameTheirColoursByNumber) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        for (const char* path : {"ui.color-swatch", "ui.color-swatch-spectrum"}) {
            auto* swatch = editor.find<kor::CColorSwatch>(path);
            if (swatch == nullptr) {
                report[path] = report[std::string(path) + " past"] = "missing";
                continue;
            }
            std::string names;
            for (const auto& node : swatch->getColors())
                names += std::to_string(node.key) + " " + str(node.value) + "; ";
            report[path] = names;
            report[std::string(path) + " past"] = "[" + str(swatch->getColorName(swatch->getColors().getCount())) + "]";
        }
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("ui.color-swatch"), "0 Custom1; 1 Custom2; 2 Custom3; 3 Custom4; 4 Custom5; ");
    EXPECT_EQ(child.report.at("ui.color-swatch past"), "[]");
    EXPECT_EQ(child.report.at("ui.color-swatch-spectrum"),
              "0 Custom7; 1 SpectrumGroup; 2 Custom5; 3 Custom3; 4 Custom12; 5 Custom13; 6 Custom10; "
              "7 Custom11; 8 Custom1; 9 Custom2; ");
    EXPECT_EQ(child.report.at("ui.color-swatch-spectrum past"), "[]");
}

// A release on the A/B button swaps the title of the copy button beside it (A > B,
// then B > A) and back on the next one; the swap itself goes to the plug-in control.
TEST(ProductEditor, TheABButtonTurnsTheCopyButtonsDirection) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        auto* ab = editor.find<kor::CView>("ui.main-window.panel.ab");
        auto* label = editor.find<kor::CTextView>("ui.main-window.panel.copy.label");
        if (ab == nullptr || label == nullptr) {
            report["views"] = "no A/B or copy button";
            return;
        }
        auto title = [&] {
            GetMainEventLoop()->advance(0.05);
            return str(label->textEditor->getParagraph(0)->text);
        };
        std::string titles = title();
        for (int click = 0; click < 2; ++click) {
            report["release " + std::to_string(click)] = takeErrorText(ab->runEvent("mouse-release"));
            titles += " | " + title();
        }
        report["titles"] = titles;
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("release 0"), "");
    EXPECT_EQ(child.report.at("release 1"), "");
    EXPECT_EQ(child.report.at("titles"), "A > B | B > A | A > B");
}

// The three precision sliders of the global settings window, dragged and wheeled
// through the window system's injected mouse on the opened window: each moves its
// shared setting of the maker's store, and the global settings take the factor of
// the new value. The settings are no parameters of the effect: each gesture
// leaves the engine's undo history as it was: its record is discarded (message 1)
// and the next one opened (message 0), so the surface holds a new record while the
// engine holds as many open records as before and no new step.
TEST(ProductEditorWindows, ThePrecisionSlidersSetTheGlobalSettingsFactorsWithoutAnUndoStep) {
    struct Case {
        const char* slider;
        const char* setting;
        double kor::CGlobalSettings::*factor;
        double (*expected)(double);
    };
    const Case cases[] = {
        {"wheel", "ui.global-data.mouse-wheel-precision", &kor::CGlobalSettings::m_mouseWheelFactor,
         [](double v) { return 0.2 * std::pow(0.025, v); }},
        {"shift", "ui.global-data.shift-key-precision", &kor::CGlobalSettings::m_shiftKeyFactor,
         [](double v) { return 1.0 / (1.5 * std::pow(20.0 / 3.0, v)); }},
        {"drag", "ui.global-data.drag-precision", &kor::CGlobalSettings::m_dragFactor,
         [](double v) { return 0.05 * std::pow(0.02, v); }},
    };
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        std::string error;
        kor::CView* root = openWindow(editor, windowCase("ui:win-global-settings"), error);
        auto* settings = editor.find<kor::CGlobalSettings>("ui.global-settings");
        kor::CAudioInterfaceBase* base = editor.effect.effect()->interfaceBase.get();
        if (root == nullptr || settings == nullptr || base == nullptr) {
            report["objects"] = "missing: " + error;
            return;
        }
        auto stored = [&](const char* setting) {
            auto* shared = editor.find<kor::CSharedAttribute>(setting);
            const kor::CString attribute = shared ? shared->getStringAttribute(kor::CString("attribute")) : "";
            return shared ? shared->getDoubleAttribute(attribute, -1.0) : -1.0;
        };
        auto historySize = [&] {
            kor::CStructArray<kor::CString, 32> labels;
            int position = 0;
            base->getUndoHistory(labels, position);
            return labels.getCount();
        };
        auto run = [](double seconds) {
            for (double t = 0; t < seconds; t += 0.02)
                GetMainEventLoop()->advance(0.02);
        };
        ResetInjectedInput();
        for (const Case& c : cases) {
            const std::string at = std::string(".c.precision.") + c.slider + ".slider";
            auto* slider = dynamic_cast<kor::CControlSurface*>(root->findObjectInternal(kor::CString(at.c_str())));
            if (slider == nullptr || slider->drawPoints.getCount() != 1) {
                report[c.slider] = "no slider";
                continue;
            }
            std::string& line = report[c.slider];
            // The global point of the thumb: the view's point under a known mouse position.
            run(0.6);
            InjectMouseMove(300, 300);
            kor::CPoint local;
            slider->getCursorCoords(local, false);
            const kor::CPoint thumb = slider->drawPoints[0].position;
            const double gx = 300 - local.x + thumb.x, gy = 300 - local.y + thumb.y;
            const double before = stored(c.setting);
            const int history = historySize(), open = base->getOpenUndoDataCount();
            const int record = slider->groupUndo.undoDataId;

            InjectMouseMove(gx, gy);
            InjectMouseDown(gx, gy, kEventMouseButtonPrimary);
            InjectMouseMove(gx - 20, gy);
            run(0.1);
            InjectMouseMove(gx - 40, gy + 3);
            InjectMouseUp(gx - 40, gy + 3, kEventMouseButtonPrimary);
            run(0.3);
            const double dragged = stored(c.setting);
            line += "drag " + std::to_string(std::abs(dragged - (before - 40 / slider->graphRect.width)) < 1e-4);
            line += " factor " + std::to_string(std::abs(settings->*c.factor - c.expected(dragged)) < 1e-12);
            line += " history " + std::to_string(historySize() - history);
            line += " open " + std::to_string(base->getOpenUndoDataCount() - open);
            line += " record " + std::to_string(slider->groupUndo.undoDataId != record);

            // A wheel step up over the thumb, now 40 pixels to the left.
            run(0.6);
            const double wheelFactor = settings->m_mouseWheelFactor;
            const int wheelRecord = slider->groupUndo.undoDataId;
            InjectMouseMove(gx - 40, gy);
            InjectMouseWheel(gx - 40, gy, 1);
            run(0.3);
            const double wheeled = stored(c.setting);
            line += " | wheel " + std::to_string(std::abs(wheeled - (dragged + wheelFactor)) < 1e-4);
            line += " factor " + std::to_string(std::abs(settings->*c.factor - c.expected(wheeled)) < 1e-12);
            line += " history " + std::to_string(historySize() - history);
            line += " open " + std::to_string(base->getOpenUndoDataCount() - open);
            line += " record " + std::to_string(slider->groupUndo.undoDataId != wheelRecord);
            line += " (" + std::to_string(before) + " " + std::to_string(dragged) + " " + std::to_string(wheeled) + ")";
        }
        closeWindow(editor);
    });
    expectOpened(child);
    ASSERT_EQ(child.report.count("objects"), 0u) << child.report.at("objects");
    for (const Case& c : cases)
        EXPECT_EQ(child.report.at(c.slider).substr(0, child.report.at(c.slider).find(" (")),
                  "drag 1 factor 1 history 0 open 0 record 1 | wheel 1 factor 1 history 0 open 0 record 1")
            << c.slider << ": " << child.report.at(c.slider);
}

// The text of a text view of the window, "-" for none.
std::string textOf(kor::CView* root, const char* path) {
    auto* text = dynamic_cast<kor::CTextView*>(root->findObjectInternal(kor::CString(path)));
    if (text == nullptr || text->textEditor == nullptr || text->textEditor->getParagraphCount() == 0)
        return "-";
    return str(text->textEditor->getParagraph(0)->text);
}

// Whether the window of the root view is blocked, and by how many veils.
std::string blockedState(kor::CView* root) {
    auto* window = dynamic_cast<kor::CWindow*>(root->findObjectInternal(root->getStringAttribute(kor::CString("window"))));
    int veils = 0;
    for (int i = 0; i < root->getChildCount(); ++i)
        veils += str(root->getChild(i)->getStringAttribute(kor::CString("name"))) == "window-blocker";
    return std::string(window != nullptr && window->isBlocked > 0 ? "blocked" : "free") + " " + std::to_string(veils);
}

// A click of the injected mouse on the view, at the middle of its height and the
// part `across` of its width: its global place is found from the view's point
// under a known mouse position.
void clickOn(kor::CView* view, double across = 0.5) {
    GetMainEventLoop()->advance(0.6); // no double click
    InjectMouseMove(300, 300);
    kor::CPoint local;
    view->getCursorCoords(local, false);
    const kor::CRectangle& r = view->viewArea->totalRect;
    const double x = 300 - local.x + r.width * across, y = 300 - local.y + r.height / 2;
    InjectMouseMove(x, y);
    InjectMouseDown(x, y, kEventMouseButtonPrimary);
    InjectMouseUp(x, y, kEventMouseButtonPrimary);
    for (int i = 0; i < 5; ++i)
        GetMainEventLoop()->advance(0.05);
}

// A message shows its title, its text and its button; while it is open its owner
// window is blocked under one veil, and closing it frees the owner.
TEST(ProductEditorWindows, AMessageShowsItsTextsAndBlocksItsOwnerWhileOpen) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        auto* main = editor.find<kor::CView>("ui.main-window");
        std::string error;
        const WindowCase& message = windowCase("ui:win-message");
        report["before"] = blockedState(main);
        kor::CView* root = openWindow(editor, message, error);
        if (root == nullptr) {
            report["open"] = error;
            return;
        }
        report["texts"] = textOf(root, ".window-title.label") + " | " + textOf(root, ".c.message") + " | " +
                          textOf(root, ".c.close.label");
        report["open"] = blockedState(main);
        ResetInjectedInput();
        clickOn(dynamic_cast<kor::CView*>(root->findObjectInternal(kor::CString(".c.close"))));
        for (int i = 0; i < 5; ++i)
            GetMainEventLoop()->advance(0.05);
        report["closed"] = blockedState(main) + " " +
                           std::to_string(editor.find<kor::CView>("ui.main-window.panel")->findObjectInternal(
                                              kor::CString(".popup-1")) != nullptr);
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("before"), "free 0");
    EXPECT_EQ(child.report.at("texts"), "Preset file load | Unsupported file or file read error. | OK");
    EXPECT_EQ(child.report.at("open"), "blocked 1");
    EXPECT_EQ(child.report.at("closed"), "free 0 0");
}

// A confirmation opened from the global settings' anti-denormal switch, owned by
// that window: its cancel button closes it and changes nothing; its confirm
// button runs the confirm event on the opener (a release, which switches the
// noise off through its parameter) and closes it. The owner is blocked while it
// is open and free after.
TEST(ProductEditorWindows, AConfirmationRunsItsEventOnTheOpenerOnlyWhenConfirmed) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        std::string error;
        kor::CView* settings = openWindow(editor, windowCase("ui:win-global-settings"), error);
        if (settings == nullptr) {
            report["open"] = error;
            return;
        }
        const std::string opener = fullName(settings) + ".c.denorm";
        auto* denorm = editor.find<kor::CView>(opener.c_str());
        auto* bridge = editor.find<kor::CParamBridgeAudio>("ui.denorm-bridge");
        auto value = [&] {
            double v = -1.0;
            bridge->getRealValue(0, 0, &v);
            return std::to_string(static_cast<int>(std::lround(v))) + " " +
                   std::to_string(denorm->getBoolAttribute(kor::CString("is-active"), false));
        };
        WindowCase question = {"ui:win-confirmation",
                               {{"title", "Anti-denormal noise"},
                                {"title-message", "Switch the noise off?"},
                                {"title-confirm", "[B]Off[/B]"},
                                {"title-close", "Cancel"},
                                {"confirm-event", "mouse-release"}}};
        const std::string owner = str(settings->getStringAttribute(kor::CString("window")));
        question.params.push_back({"owner-window", owner.c_str()});
        report["start"] = value();
        ResetInjectedInput();
        for (const char* button : {".c.close", ".c.confirm"}) {
            kor::CView* root = openWindow(editor, question, error, opener.c_str());
            if (root == nullptr) {
                report[button] = "not opened: " + error;
                continue;
            }
            std::string& line = report[button];
            line = textOf(root, ".c.confirm.label") + " " + textOf(root, ".c.close.label") + " " +
                   blockedState(settings);
            // The root goes with its window: its path is taken first.
            const kor::CString windowPath = root->getStringAttribute(kor::CString("window"));
            clickOn(dynamic_cast<kor::CView*>(root->findObjectInternal(kor::CString(button))));
            line += " | " + blockedState(settings) + " " +
                    std::to_string(settings->findObjectInternal(windowPath) == nullptr) + " " + value();
        }
        closeWindow(editor);
    });
    expectOpened(child);
    ASSERT_EQ(child.report.count("open"), 0u) << child.report.at("open");
    EXPECT_EQ(child.report.at("start"), "1 1");
    EXPECT_EQ(child.report.at(".c.close"), "[B]Off[/B] Cancel blocked 1 | free 0 1 1 1");
    EXPECT_EQ(child.report.at(".c.confirm"), "[B]Off[/B] Cancel blocked 1 | free 0 1 0 0");
}

// The buttons of the settings windows, clicked through the injected mouse, store
// what they choose in the maker's or the product's settings, and the editor
// follows: the main window takes the colour scheme, hides its status line without
// hints and its meter shows densities. The settings window opens the global ones.
TEST(ProductEditorWindows, TheSettingsButtonsStoreWhatTheyChoose) {
    struct Case {
        const char* window;
        const char* button; // below the window's root; "#n" the selector's button n
        const char* setting;
        const char* stored; // before, then after the click
    };
    const Case cases[] = {
        {"ui:win-global-settings", ".c.oversampling#2", "ui.global-data.oversampling-level", "1 2"},
        {"ui:win-global-settings", ".c.meter.density.box", "ui.local-data.is-meter-density-mode", "false true"},
        {"ui:win-settings", ".c.color-scheme.palette#2", "ui.local-data.ui-color-scheme", "Default Red"},
        {"ui:win-settings", ".c.ui-scale.scale#2", "ui.local-data.ui-scale", "1.0 1.2500"},
        {"ui:win-settings", ".c.hints.box", "ui.local-data.ui-show-hints", "true false"},
        {"ui:win-settings", ".c.knob-labels.box", "ui.global-data.show-knob-labels", "true false"},
        {"ui:win-settings", ".c.radial-knobs.box", "ui.global-data.radial-knob-mode", "false true"},
        {"ui:win-settings", ".c.virtual-keyboard.box", "ui.global-data.show-virtual-keyboard", "true false"},
    };
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        // The setting's text. A default never stored reads "0" for "false" (the
        // description keeps a "false" as the number 0; every reader takes it as a
        // bool); a value the click stored is read as it stands, so that a button
        // that wrote "0" or "1" into the store would show here.
        auto stored = [&](const char* setting, bool fromDefault) {
            auto* shared = editor.find<kor::CSharedAttribute>(setting);
            const std::string text =
                shared ? str(shared->getStringAttribute(shared->getStringAttribute(kor::CString("attribute"))))
                       : std::string("none");
            return fromDefault && text == "0" ? std::string("false") : text;
        };
        ResetInjectedInput();
        for (const Case& c : cases) {
            std::string error;
            kor::CView* root = openWindow(editor, windowCase(c.window), error);
            if (root == nullptr) {
                report[c.button] = "not opened: " + error;
                continue;
            }
            const std::string path = c.button;
            const size_t hash = path.find('#');
            kor::CObject* button = root->findObjectInternal(kor::CString(path.substr(0, hash).c_str()));
            if (hash != std::string::npos) {
                auto* selector = dynamic_cast<kor::CSelector*>(button);
                button = selector ? selector->getButton(std::stoi(path.substr(hash + 1))) : nullptr;
            }
            std::string line = stored(c.setting, true);
            if (auto* view = dynamic_cast<kor::CView*>(button))
                clickOn(view);
            else
                line += " no button";
            line += " " + stored(c.setting, false);
            report[c.button] = line;
            closeWindow(editor);
        }
        // The settings window's last button opens the global settings.
        {
            std::string error;
            kor::CView* settings = openWindow(editor, windowCase("ui:win-settings"), error);
            auto* button = settings ? dynamic_cast<kor::CView*>(
                                          settings->findObjectInternal(kor::CString(".c.global-settings")))
                                    : nullptr;
            if (button != nullptr)
                clickOn(button);
            kor::CObject* opened = button != nullptr && !button->popupWindowPath.empty()
                                       ? button->findObjectInternal(button->popupWindowPath)
                                       : nullptr;
            report["global settings"] =
                opened != nullptr && opened->getParent()->findObjectInternal(kor::CString(".c.precision.drag.slider"))
                    ? "opened"
                    : "not opened";
            closeWindow(editor);
        }
        auto* main = editor.find<kor::CView>("ui.main-window");
        auto* status = editor.find<kor::CView>("ui.main-window.window-status");
        auto* meter = editor.find<kor::CLevelMeter>("ui.main-window.panel.out.meter-out.main-container.level-meter");
        report["main"] = str(main->getStringAttribute(kor::CString("palette"))) + " " +
                         std::to_string(status->viewArea->cumulativelyVisible) + " " +
                         std::to_string(meter != nullptr && meter->isDensityMode);
    });
    expectOpened(child);
    for (const Case& c : cases)
        EXPECT_EQ(child.report.at(c.button), c.stored) << c.button;
    EXPECT_EQ(child.report.at("main"), "Red 0 1");
    EXPECT_EQ(child.report.at("global settings"), "opened");
}

// A click on a meter time's read-out opens its edit box and, the on-screen keyboard
// being wanted (the maker's default), the digital keyboard below it, which leaves
// the box its focus; its keys, clicked through the injected mouse, type into the
// box and "OK" enters the value, which the engine takes; the keyboard goes with
// the box.
TEST(ProductEditorWindows, TheDigitalKeyboardTypesAMeterTime) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        std::string error;
        kor::CView* settings = openWindow(editor, windowCase("ui:win-global-settings"), error);
        auto* bridge = editor.find<kor::CParamBridgeAudio>("ui.globmeter-rmstime-bridge");
        if (settings == nullptr || bridge == nullptr) {
            report["open"] = error;
            return;
        }
        auto* readout = dynamic_cast<kor::CTextView*>(settings->findObjectInternal(kor::CString(".c.meter.rmstime.readout")));
        ResetInjectedInput();
        clickOn(readout);
        for (int i = 0; i < 10; ++i)
            GetMainEventLoop()->advance(0.05);
        auto* box = dynamic_cast<kor::CTextView*>(readout->findObjectInternal(kor::CString(".temp-editbox.readout")));
        kor::CObject* keyboardWindow =
            box != nullptr && !box->popupWindowPath.empty() ? box->findObjectInternal(box->popupWindowPath) : nullptr;
        auto* keyboard = keyboardWindow != nullptr ? dynamic_cast<kor::CView*>(keyboardWindow->getParent()) : nullptr;
        if (box == nullptr || keyboard == nullptr) {
            report["keyboard"] = box == nullptr ? "no edit box" : "no keyboard";
            return;
        }
        const kor::CString keyboardPath = keyboardWindow->getFullName();
        report["keyboard"] = str(keyboard->getStringAttribute(kor::CString("opener"))) == fullName(box) ? "below the box"
                                                                                                       : "elsewhere";
        auto key = [&](const char* path) {
            auto* view = dynamic_cast<kor::CView*>(keyboard->findObjectInternal(kor::CString(path)));
            if (view == nullptr) {
                report["keys"] += std::string("no ") + path + " ";
                return;
            }
            clickOn(view);
        };
        // A click at the box's right end puts the cursor after the text, as a user
        // would; the keys then replace it.
        clickOn(box, 0.95);
        for (int i = 0; i < 8; ++i)
            key(".main.control.backspace");
        key(".main.digits.key-2");
        key(".main.digits.key-5");
        report["typed"] = str(box->textEditor->getParagraph(0)->text);
        key(".main.control.ok");
        for (int i = 0; i < 10; ++i)
            GetMainEventLoop()->advance(0.05);
        double value = -1.0;
        bridge->getRealValue(0, 0, &value);
        report["value"] = std::to_string(value);
        report["gone"] = std::to_string(readout->findObjectInternal(kor::CString(".temp-editbox")) == nullptr) + " " +
                         std::to_string(settings->findObjectInternal(keyboardPath) == nullptr);
        closeWindow(editor);
    });
    expectOpened(child);
    ASSERT_EQ(child.report.count("open"), 0u) << child.report.at("open");
    EXPECT_EQ(child.report.at("keyboard"), "below the box");
    EXPECT_EQ(child.report.count("keys"), 0u) << child.report.at("keys");
    EXPECT_EQ(child.report.at("typed"), "25");
    EXPECT_EQ(child.report.at("value"), "0.025000"); // 25 ms
    EXPECT_EQ(child.report.at("gone"), "1 1");
}

// The DC filter editor edits the group the main window shows: with the second
// group shown, a drag up on its frequency knob (through the injected mouse)
// raises that group's frequency in the engine and leaves the first group's; its
// Reset button sets the group's filter back to its defaults as one undo step
// named after the filter and the group.
TEST(ProductEditorWindows, TheDcFilterEditorEditsAndResetsTheGroupShown) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        auto* groupsel = editor.find<kor::CParamGroupSelector>("ui.groupsel");
        auto* bridge = editor.find<kor::CParamBridgeAudio>("ui.dcfilter-freq-bridge");
        kor::CAudioInterfaceBase* base = editor.effect.effect()->interfaceBase.get();
        std::string error;
        kor::CView* root = openWindow(editor, windowCase("ui:dcfilter-editor-nogroup"), error);
        if (groupsel == nullptr || bridge == nullptr || base == nullptr || root == nullptr) {
            report["open"] = "missing " + error;
            return;
        }
        report["select"] = takeErrorText(groupsel->setGroupIndex(1));
        for (int i = 0; i < 4; ++i)
            GetMainEventLoop()->advance(0.05);
        auto freqs = [&] {
            double first = -1.0, second = -1.0;
            bridge->getRealValue(0, 0, &first);
            bridge->getRealValue(1, 0, &second);
            char text[64];
            std::snprintf(text, sizeof text, "%g %g", first, second);
            return std::string(text);
        };
        auto lastStep = [&] {
            kor::CStructArray<kor::CString, 32> labels;
            int position = 0;
            base->getUndoHistory(labels, position);
            return labels.getCount() > 0 ? str(labels[labels.getCount() - 1]) : std::string("none");
        };
        report["before"] = freqs();
        auto* knob = dynamic_cast<kor::CView*>(root->findObjectInternal(kor::CString(".c.freq")));
        ResetInjectedInput();
        GetMainEventLoop()->advance(0.6);
        InjectMouseMove(300, 300);
        kor::CPoint local;
        knob->getCursorCoords(local, false);
        const kor::CRectangle& r = knob->viewArea->totalRect;
        const double x = 300 - local.x + r.width / 2, y = 300 - local.y + r.height * 0.45;
        InjectMouseMove(x, y);
        InjectMouseDown(x, y, kEventMouseButtonPrimary);
        for (int step = 1; step <= 3; ++step) {
            InjectMouseMove(x, y - 10 * step);
            GetMainEventLoop()->advance(0.05);
        }
        InjectMouseUp(x, y - 30, kEventMouseButtonPrimary);
        for (int i = 0; i < 6; ++i)
            GetMainEventLoop()->advance(0.05);
        report["dragged"] = freqs();
        clickOn(dynamic_cast<kor::CView*>(root->findObjectInternal(kor::CString(".c.reset"))));
        for (int i = 0; i < 6; ++i)
            GetMainEventLoop()->advance(0.05);
        report["reset"] = freqs() + " | " + lastStep();
        closeWindow(editor);
    });
    expectOpened(child);
    ASSERT_EQ(child.report.count("open"), 0u) << child.report.at("open");
    EXPECT_EQ(child.report.at("select"), "");
    const std::string before = child.report.at("before");
    const std::string first = before.substr(0, before.find(' '));
    EXPECT_EQ(before, first + " " + first) << "both groups at the default";
    const std::string dragged = child.report.at("dragged");
    EXPECT_EQ(dragged.substr(0, dragged.find(' ')), first) << dragged;
    EXPECT_GT(std::stod(dragged.substr(dragged.find(' ') + 1)), std::stod(first)) << dragged;
    EXPECT_EQ(child.report.at("reset"), before + " | DC filter (2) reset");
}

// The full keyboard below the instance name's edit box (opened by the box's
// "popup-toggle", as a field whose owner names that keyboard opens it; the
// instance name's read-out names none): the caps key, clicked, makes the next
// letters capitals and shows itself active, clicked again small letters; the
// space and digit keys type; "OK" enters the name. The backspace key first takes
// four characters off the end of the name, so that what is typed fits the 18 the
// name takes.
TEST(ProductEditorWindows, TheFullKeyboardTypesAnInstanceNameWithItsCapsKey) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        auto* readout = editor.find<kor::CTextView>("ui.main-window.panel.instance-name.readout");
        auto* bridge = editor.find<kor::CParamBridgeAudio>("ui.instance-name-bridge");
        if (readout == nullptr || bridge == nullptr) {
            report["open"] = "no instance name";
            return;
        }
        ResetInjectedInput();
        clickOn(readout);
        for (int i = 0; i < 10; ++i)
            GetMainEventLoop()->advance(0.05);
        auto* box = dynamic_cast<kor::CTextView*>(readout->findObjectInternal(kor::CString(".temp-editbox.readout")));
        if (box == nullptr) {
            report["open"] = "no edit box";
            return;
        }
        kor::CMap<kor::CString, kor::CAttribute> ask;
        ask.insertNode("popup-tag")->value.setString("ui:virtual-keyboard");
        ask.insertNode("is-popup-toggle-always-create")->value.setInt(1);
        ask.insertNode("window-alignment")->value.setString("bottom-local-center");
        report["ask"] = takeErrorText(box->runEvent(kor::CString("popup-toggle"), ask));
        for (int i = 0; i < 4; ++i)
            GetMainEventLoop()->advance(0.05);
        kor::CObject* keyboardWindow =
            !box->popupWindowPath.empty() ? box->findObjectInternal(box->popupWindowPath) : nullptr;
        auto* keyboard = keyboardWindow != nullptr ? dynamic_cast<kor::CView*>(keyboardWindow->getParent()) : nullptr;
        if (keyboard == nullptr) {
            report["open"] = "no keyboard";
            return;
        }
        auto* caps = dynamic_cast<kor::CView*>(keyboard->findObjectInternal(kor::CString(".main.alpha.caps")));
        auto key = [&](const char* path) {
            if (auto* view = dynamic_cast<kor::CView*>(keyboard->findObjectInternal(kor::CString(path))))
                clickOn(view);
            else
                report["keys"] += std::string("no ") + path + " ";
        };
        clickOn(box, 0.98);
        const std::string shown = str(box->textEditor->getParagraph(0)->text);
        for (int i = 0; i < 4; ++i)
            key(".main.control.backspace");
        const std::string before = str(box->textEditor->getParagraph(0)->text);
        report["backspace"] = shown.substr(0, before.size()) == before
                                  ? std::to_string(shown.size() - before.size())
                                  : "'" + shown + "' to '" + before + "'";
        key(".main.alpha.caps");
        report["caps"] = std::to_string(caps != nullptr && caps->getBoolAttribute(kor::CString("is-active"), false));
        key(".main.alpha.key-d");
        key(".main.alpha.caps");
        report["caps"] += std::to_string(caps != nullptr && caps->getBoolAttribute(kor::CString("is-active"), false));
        key(".main.alpha.key-t");
        key(".main.alpha.space");
        key(".main.digits.key-7");
        report["typed"] = str(box->textEditor->getParagraph(0)->text).substr(before.size());
        key(".main.control.ok");
        for (int i = 0; i < 10; ++i)
            GetMainEventLoop()->advance(0.05);
        kor::CString name;
        bridge->getStringValue(0, 0, 0, name);
        const std::string entered = str(name);
        report["entered"] = entered.size() >= before.size() ? entered.substr(before.size()) : entered;
        report["box"] = std::to_string(readout->findObjectInternal(kor::CString(".temp-editbox")) != nullptr);
    });
    expectOpened(child);
    ASSERT_EQ(child.report.count("open"), 0u) << child.report.at("open");
    EXPECT_EQ(child.report.at("ask"), "");
    EXPECT_EQ(child.report.count("keys"), 0u) << child.report.at("keys");
    EXPECT_EQ(child.report.at("backspace"), "4");
    EXPECT_EQ(child.report.at("caps"), "10");
    EXPECT_EQ(child.report.at("typed"), "Dt 7");
    EXPECT_EQ(child.report.at("entered"), "Dt 7");
    EXPECT_EQ(child.report.at("box"), "0");
}

class ProductEditorScale : public ::testing::TestWithParam<const char*> {};

std::string rectText(const kor::CRectangle& r) {
    char text[96];
    std::snprintf(text, sizeof text, "%g,%g %gx%g", r.x, r.y, r.width, r.height);
    return text;
}

bool inside(const kor::CRectangle& inner, const kor::CRectangle& outer) {
    constexpr double slack = 0.5; // rounding of scaled borders
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
           inner.x + inner.width <= outer.x + outer.width + slack &&
           inner.y + inner.height <= outer.y + outer.height + slack;
}

void ticks(int count) {
    for (int i = 0; i < count; ++i)
        GetMainEventLoop()->advance(kOneTick);
}

// The shown labels of a ruler below a meter, left to right: "title" each, and
// where a label is not centred on the meter's bar of the same rank (within a
// pixel) or reaches beyond the ruler's sides, what is wrong with it.
std::string channelLabels(kor::CRuler* ruler, kor::CView* meter) {
    std::vector<kor::CView*> shown;
    for (int i = 0; i < ruler->labels.getCount(); ++i) {
        kor::CView* label = ruler->labels[i];
        if (label != nullptr && label->opacity > 0.0 && label->viewArea != nullptr &&
            !label->getStringAttribute(kor::CString("title")).empty())
            shown.push_back(label);
    }
    std::sort(shown.begin(), shown.end(), [](kor::CView* a, kor::CView* b) {
        return a->viewArea->totalRect.x < b->viewArea->totalRect.x;
    });
    std::string text;
    const kor::CRectangle& bars = meter->viewArea->totalRect;
    for (size_t i = 0; i < shown.size(); ++i) {
        const kor::CRectangle& area = shown[i]->viewArea->totalRect;
        text += (i == 0 ? "" : " ") + str(shown[i]->getStringAttribute(kor::CString("title")));
        const double centre = bars.x + bars.width * (static_cast<double>(i) + 0.5) / static_cast<double>(shown.size());
        if (std::abs(area.x + area.width / 2 - centre) > 1.0)
            text += "(off its bar)";
        const kor::CRectangle& own = ruler->viewArea->totalRect;
        if (area.x < own.x - 0.5 || area.x + area.width > own.x + own.width + 0.5)
            text += "(outside)";
    }
    return text;
}

// The main window's views that show the channels of the group shown: the group
// label, and the ruler that names the output meter's bars.
struct ChannelViews {
    explicit ChannelViews(ProductEditor& editor)
        : label(editor.find<kor::CView>("ui.main-window.panel.group-bar.group-label")),
          ruler(editor.find<kor::CRuler>("ui.main-window.panel.out.meter-out.ruler-channels")),
          meter(editor.find<kor::CView>("ui.main-window.panel.out.meter-out.main-container.level-meter")) {}

    bool found() const {
        return label != nullptr && ruler != nullptr && meter != nullptr && ruler->viewArea != nullptr &&
               meter->viewArea != nullptr;
    }
    // The label's title and the ruler's labels (channelLabels): "R[SUP]C[/SUP] / C".
    std::string shown() const {
        return str(label->getStringAttribute(kor::CString("title"))) + " / " + channelLabels(ruler, meter);
    }

    kor::CView* label;
    kor::CRuler* ruler;
    kor::CView* meter;
};

// The popup that a button of the main window has open: the items of its list,
// "(disabled)" after those shown disabled; "none" without one.
std::string popupItems(kor::CObject* opener, kor::CTextView** listOut = nullptr) {
    kor::CTextView* list = nullptr;
    walkObjects(opener, [&](kor::CObject* object) {
        if (list == nullptr && str(object->getStringAttribute(kor::CString("name"))) == "list")
            list = dynamic_cast<kor::CTextView*>(object);
    });
    if (listOut != nullptr)
        *listOut = list;
    if (list == nullptr || list->textEditor == nullptr)
        return "none";
    std::string items;
    for (int i = 0; i < list->textEditor->getParagraphCount(); ++i) {
        const auto* paragraph = list->textEditor->getParagraph(i);
        items += (i == 0 ? "" : "|") + str(paragraph->text) + (paragraph->isDisabled ? "(disabled)" : "");
    }
    return items;
}

// What a popup list hands its opener for the item chosen in list list-id.
kor::CMap<kor::CString, kor::CAttribute> chosen(int listId, int index) {
    kor::CMap<kor::CString, kor::CAttribute> result;
    result.insertNode("list-id")->value.setInt(listId);
    result.insertNode("index")->value.setInt(index);
    return result;
}

// Under the output meter each channel of the group shown is named by its letter,
// centred under its bar: "A" and "B" for the two channels of the first group.
TEST(ProductEditor, TheChannelRulerNamesEveryChannelUnderItsBar) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        const ChannelViews channels(editor);
        if (!channels.found()) {
            report["views"] = "no channel ruler or meter";
            return;
        }
        ticks(3);
        report["labels"] = channelLabels(channels.ruler, channels.meter);
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("labels"), "A B");
}

// The group bar: one button per channel group in use, named after it; a click
// shows that group (the group label lists its inputs, the channel ruler its
// channels); "Copy to" lists the groups with the one shown disabled, and the
// group chosen there receives the shown group's values in the engine.
TEST(ProductEditor, TheGroupBarChoosesNamesAndCopiesTheChannelGroups) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        auto* selector =
            editor.find<kor::CSelectorGroup>("ui.main-window.panel.group-bar.group-sel-view.selector");
        auto* copy = editor.find<kor::CButton>("ui.main-window.panel.group-bar.copy");
        auto* groupsel = editor.find<kor::CParamGroupSelector>("ui.groupsel");
        const ChannelViews channels(editor);
        auto* routing = editor.find<kor::CParamBridgeAudio>("ui.in-routing-bridge");
        auto* gain = editor.find<kor::CParamBridgeAudio>("ui.thump-gain-bridge");
        if (!selector || !copy || !groupsel || !channels.found() || !routing || !gain) {
            report["views"] = "missing";
            return;
        }
        ticks(3);
        auto buttons = [&] {
            std::string text;
            for (int i = 0; i < selector->getButtonCount(); ++i) {
                auto* button = dynamic_cast<kor::CButton*>(selector->getButton(i));
                text += (i == 0 ? "" : "|") + str(selector->getButton(i)->getStringAttribute(kor::CString("title"))) +
                        (button != nullptr && button->isActive ? "*" : "");
            }
            return text;
        };
        auto shown = [&] {
            return std::to_string(groupsel->getGroupIndex()) + " " + buttons() + " / " + channels.shown();
        };
        report["first"] = shown();
        kor::CMap<kor::CString, kor::CAttribute> none;
        kor::CObject* second = selector->getButton(1);
        report["click"] = second == nullptr ? "no second button"
                                            : takeErrorText(second->runEvent(kor::CString("mouse-press"), none)) +
                                                  takeErrorText(second->runEvent(kor::CString("mouse-release"), none));
        ticks(3);
        report["second"] = shown();
        // Input R routed to channel C, the first channel of the group shown.
        const double routed[2] = {1.0, 3.0};
        routing->setElements(0, 0, 2, routed, true);
        ticks(3);
        report["routed"] = shown();

        // The group shown gets its own thump gain; "Copy to" lists the groups.
        const double value = 3.0;
        gain->setRealValue(1, 0, &value);
        ticks(3);
        report["press"] = takeErrorText(copy->runEvent(kor::CString("mouse-press"), none));
        kor::CTextView* list = nullptr;
        report["popup"] = popupItems(copy, &list) + (copy->isActive ? " active" : " inactive");
        if (list == nullptr)
            return;
        // The list hands the item chosen, the third group's, to its opener.
        auto result = chosen(-1, 2);
        result.insertNode("text")->value.setString(list->itemTexts.getCount() > 2 ? list->itemTexts[2]
                                                                                  : kor::CString());
        report["choose"] = takeErrorText(copy->runEvent(kor::CString("popup-result"), result));
        ticks(3);
        auto valueOf = [&](int group) {
            double out = 0.0;
            gain->getRealValue(group, 0, &out);
            return std::to_string(out);
        };
        report["gains"] = valueOf(0) + " " + valueOf(1) + " " + valueOf(2) + " " + valueOf(3);
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("logged"), "");
    // Four groups by default (channels A to H in pairs), the first shown.
    EXPECT_EQ(child.report.at("first"), "0 1*|2|3|4 / L[SUP]A[/SUP], R[SUP]B[/SUP] / A B");
    EXPECT_EQ(child.report.at("click"), "");
    EXPECT_EQ(child.report.at("second"), "1 1|2*|3|4 / No active channels / ");
    EXPECT_EQ(child.report.at("routed"), "1 1|2*|3|4 / R[SUP]C[/SUP] / C");
    EXPECT_EQ(child.report.at("press"), "");
    EXPECT_EQ(child.report.at("popup"), "1|2(disabled)|3|4 active");
    EXPECT_EQ(child.report.at("choose"), "");
    // The thump gain (1 by default) of the group shown, set to 3, went to the third group only.
    EXPECT_EQ(child.report.at("gains"), "1.000000 3.000000 3.000000 1.000000");
}

// The arrows of the preset row list what they activate: the one beside the
// preset manager's button the host's programs, the factory presets and the
// stored banks (a factory preset chosen there sets the engine's parameters), the
// one beside "Routing" the stored routing presets (one chosen there reroutes the
// inputs, which the group label and the channel ruler show).
TEST(ProductEditor, ThePresetRowsArrowsListAndActivatePresets) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        auto* presets = editor.find<kor::CButton>("ui.main-window.panel.quick-preset-list");
        auto* routing = editor.find<kor::CButton>("ui.main-window.panel.routing-presets");
        auto* freq = editor.find<kor::CParamBridgeAudio>("ui.xover-freq-bridge");
        const ChannelViews channels(editor);
        if (!presets || !routing || !freq || !channels.found()) {
            report["views"] = "missing";
            return;
        }
        ticks(3);
        kor::CMap<kor::CString, kor::CAttribute> none;
        report["press"] = takeErrorText(presets->runEvent(kor::CString("mouse-press"), none));
        ticks(1);
        report["banks"] = popupItems(presets);
        // The factory's second preset, "Tight Kick": its crossover at 120 Hz.
        auto factory = chosen(2, 1);
        report["choose"] = takeErrorText(presets->runEvent(kor::CString("popup-result"), factory));
        ticks(3);
        double hz = 0.0;
        freq->getRealValue(0, 0, &hz);
        report["crossover"] = std::to_string(hz);
        report["closed"] = popupItems(presets);

        report["routing-press"] = takeErrorText(routing->runEvent(kor::CString("mouse-press"), none));
        ticks(1);
        report["routings"] = popupItems(routing);
        auto mono = chosen(0, 1);
        report["routing-choose"] = takeErrorText(routing->runEvent(kor::CString("popup-result"), mono));
        ticks(3);
        report["routed"] = channels.shown();
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("press"), "");
    EXPECT_EQ(child.report.at("banks"), "Session Bank|Factory ROM");
    EXPECT_EQ(child.report.at("choose"), "");
    EXPECT_EQ(child.report.at("crossover"), "120.000000");
    EXPECT_EQ(child.report.at("closed"), "none");
    EXPECT_EQ(child.report.at("routing-press"), "");
    EXPECT_EQ(child.report.at("routings"), "Stereo|Mono|Left only|Right only|Swapped|Mid/side|Dual mono|Quad|5.1");
    EXPECT_EQ(child.report.at("routing-choose"), "");
    // "Mono": both inputs into channel A.
    EXPECT_EQ(child.report.at("routed"), "(L+R)[SUP]A[/SUP] / A");
}

// The buttons of the main window that open a window: a click opens it, a second
// click closes it. They never light up ("active" look): closed by its own close
// button, a window does not tell its opener.
TEST(ProductEditor, TheMainWindowsButtonsOpenAndCloseTheirWindows) {
    struct Case {
        const char* button;
        const char* title; // of the window's root view
    };
    const Case cases[] = {
        {"ui.main-window.panel.preset-manager", "Preset Manager - Deep Thump"},
        {"ui.main-window.panel.routing", "Channel Routing"},
        {"ui.main-window.panel.dcfilter.editor", "DC Filter"},
        {"ui.main-window.panel.settings", "Settings"},
    };
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        kor::CMap<kor::CString, kor::CAttribute> none;
        for (const Case& c : cases) {
            auto* button = editor.find<kor::CButton>(c.button);
            if (button == nullptr) {
                report[c.button] = "no button";
                continue;
            }
            auto click = [&] {
                std::string error = takeErrorText(button->runEvent(kor::CString("mouse-press"), none)) +
                                    takeErrorText(button->runEvent(kor::CString("mouse-release"), none));
                for (int i = 0; i < 2; ++i)
                    GetMainEventLoop()->advance(0.05);
                return error;
            };
            // Drawn in an "Active" colour state.
            auto lit = [&] {
                kor::CViewColors* colors = button->getColors();
                return colors != nullptr && colors->currentColorState < colors->colorStates.getCount() &&
                       str(colors->colorStates[colors->currentColorState]).find("Active") != std::string::npos;
            };
            auto shown = [&] {
                kor::CObject* window =
                    button->popupWindowPath.empty() ? nullptr : button->findObjectInternal(button->popupWindowPath);
                kor::CObject* root = window != nullptr ? window->getParent() : nullptr;
                return (root == nullptr ? std::string("closed") : str(root->getStringAttribute(kor::CString("title")))) +
                       (lit() ? " lit" : "");
            };
            std::string text = click();
            text += shown() + " | ";
            text += click();
            text += shown();
            report[c.button] = text;
        }
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("logged"), "");
    for (const Case& c : cases)
        EXPECT_EQ(child.report.at(c.button), std::string(c.title) + " | closed") << c.button;
}

// Every knob has a caption of its own: the nearest text above it, in its
// section, that reaches over the knob's centre and over no other knob's.
TEST(ProductEditor, EveryKnobHasACaptionOfItsOwnAboveIt) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        std::string captions;
        walkObjects(editor.find("ui.main-window"), [&](kor::CObject* object) {
            auto* knob = dynamic_cast<kor::CKnob*>(object);
            kor::CObject* section = object->getParent();
            if (knob == nullptr || knob->viewArea == nullptr || section == nullptr)
                return;
            const kor::CRectangle& k = knob->viewArea->totalRect;
            const double centre = k.x + k.width / 2;
            auto spans = [](const kor::CRectangle& r, double x) { return r.x <= x && x <= r.x + r.width; };
            const kor::CRectangle* best = nullptr;
            std::string title;
            for (int i = 0; i < section->getChildCount(); ++i) {
                auto* text = dynamic_cast<kor::CTextView*>(section->getChild(i));
                if (text == nullptr || text->viewArea == nullptr || !text->viewArea->cumulativelyVisible)
                    continue;
                const kor::CRectangle& r = text->viewArea->totalRect;
                const std::string shown = str(text->getStringAttribute(kor::CString("title")));
                if (shown.empty() || r.y + r.height > k.y + 0.5 || !spans(r, centre))
                    continue;
                if (best == nullptr || r.y + r.height > best->y + best->height) {
                    best = &r;
                    title = shown;
                }
            }
            if (best != nullptr)
                for (int i = 0; i < section->getChildCount(); ++i) {
                    auto* other = dynamic_cast<kor::CKnob*>(section->getChild(i));
                    if (other != nullptr && other != knob && other->viewArea != nullptr &&
                        spans(*best, other->viewArea->totalRect.x + other->viewArea->totalRect.width / 2))
                        title += " (shared)";
                }
            captions += str(section->getStringAttribute(kor::CString("name"))) + "." + str(knob->getStringAttribute(kor::CString("name"))) +
                        "=" + (best == nullptr ? "none" : title) + "\n";
        });
        report["captions"] = captions;
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("captions"), "satframe.drive=Drive\n"
                                           "satframe.hpf=HPF\n"
                                           "satframe.lpf=LPF\n"
                                           "satframe.gain=Gain\n"
                                           "xover.freq=Crossover\n"
                                           "lf.gain=Low band\n"
                                           "thump.gain=Thump\n"
                                           "sub.gain=Sub\n"
                                           "comp.drive=Compressor\n"
                                           "mix.gain=Mix\n"
                                           "dry.mix=Dry mix\n"
                                           "out.gain=Out\n");
}

// Every control of the main window shows a hint of its own when the pointer is
// over it: its own, or that of the control or group of controls it belongs to,
// never only the hint of the section around it.
TEST(ProductEditor, EveryControlShowsAHintOfItsOwn) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        auto* panel = editor.find<kor::CView>("ui.main-window.panel");
        if (panel == nullptr) {
            report["views"] = "no panel";
            return;
        }
        auto isControl = [](kor::CObject* o) {
            return dynamic_cast<kor::CKnob*>(o) || dynamic_cast<kor::CButton*>(o) || dynamic_cast<kor::CSelector*>(o) ||
                   dynamic_cast<kor::CControlArray*>(o) || dynamic_cast<kor::CReadOut*>(o) ||
                   dynamic_cast<kor::CLevelMeter*>(o) || dynamic_cast<kor::CRuler*>(o) ||
                   dynamic_cast<kor::CGroupLabel*>(o) || dynamic_cast<kor::CHistory*>(o);
        };
        std::string missing;
        int controls = 0;
        walkObjects(panel, [&](kor::CObject* object) {
            auto* view = dynamic_cast<kor::CView*>(object);
            if (view == nullptr || !isControl(object) || view->viewArea == nullptr || !view->viewArea->cumulativelyVisible)
                return;
            ++controls;
            for (kor::CObject* up = object; up != nullptr && up != panel; up = up->getParent()) {
                // A section of the panel: a frame standing on the panel that is no control itself.
                const bool section = up != object && up->getParent() == panel && !isControl(up);
                if (section)
                    break;
                auto* upView = dynamic_cast<kor::CView*>(up);
                if (upView != nullptr && !upView->hint.empty())
                    return;
            }
            missing += fullName(object) + "\n";
        });
        report["controls"] = std::to_string(controls > 40);
        report["missing"] = missing;
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("controls"), "1");
    EXPECT_EQ(child.report.at("missing"), "");
}

// At each stored scale every visible view of the main window and of every window
// lies inside its parent view (the knobs' scale labels and the sliders' hairlines
// excepted: they are drawn over their neighbours on purpose), and every caption's
// text fits its area.
TEST_P(ProductEditorScale, EveryViewAndEveryCaptionLiesInsideItsArea) {
    TempFolder folder;
    storeScale(folder, GetParam());
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        std::map<std::string, int> captions;
        std::string outside, clipped;
        forEachTree(
            editor, report,
            [&](const std::string& tree, kor::CObject* root) {
                walkObjects(root, [&](kor::CObject* object) {
                    auto* view = dynamic_cast<kor::CView*>(object);
                    if (view == nullptr || view->viewArea == nullptr || !view->viewArea->cumulativelyVisible)
                        return;
                    // The windows opened from the main window are checked on their own.
                    if (object != root && view->viewRoot != dynamic_cast<kor::CView*>(root)->viewRoot)
                        return;
                    for (kor::CObject* up = object; up != nullptr; up = up->getParent())
                        if (str(up->getStringAttribute(kor::CString("name"))) == "knob-labels")
                            return;
                    // A precision slider centres its hairlines on its thumb, over the
                    // slider's edges when the thumb is near one.
                    for (kor::CObject* up = object; up != nullptr; up = up->getParent())
                        if (dynamic_cast<kor::CControlSurface*>(up->getParent()) != nullptr &&
                            str(up->getStringAttribute(kor::CString("name"))) == "hairlines")
                            return;
                    // A ruler places its labels itself, beside its ticks and of the height
                    // its "label-size" gives: only their text's width is checked.
                    const bool rulerLabel = dynamic_cast<kor::CRuler*>(object->getParent()) != nullptr;
                    auto* parent = dynamic_cast<kor::CView*>(object->getParent());
                    // A scrollable list is as high as its rows, and its parent shows the
                    // part that its scroller bar chooses; the bar's container stands beside
                    // the list, inside the list's parent, and is 0 wide (drawing nothing of
                    // what it holds) while the rows fit.
                    if (parent != nullptr && parent->viewArea != nullptr &&
                        (parent->viewArea->totalRect.width <= 0 || parent->viewArea->totalRect.height <= 0))
                        return;
                    kor::CView* container = parent;
                    if (parent != nullptr && parent->getBoolAttribute(kor::CString("is-scrollable"), false))
                        container = dynamic_cast<kor::CView*>(parent->getParent());
                    kor::CRectangle own = view->viewArea->totalRect;
                    if (object->getBoolAttribute(kor::CString("is-scrollable"), false) && container != nullptr &&
                        container->viewArea != nullptr) {
                        own.y = container->viewArea->totalRect.y;
                        own.height = std::min(own.height, container->viewArea->totalRect.height);
                    }
                    if (object != root && !rulerLabel && container != nullptr && container->viewArea != nullptr &&
                        !inside(own, container->viewArea->totalRect))
                        outside += fullName(view) + " " + rectText(view->viewArea->totalRect) + " in " +
                                   rectText(container->viewArea->totalRect) + "\n";
                    auto* text = dynamic_cast<kor::CTextView*>(view);
                    if (text == nullptr || text->textEditor == nullptr || text->textEditor->getParagraphCount() == 0)
                        return;
                    const std::string title = str(text->textEditor->getParagraph(0)->text);
                    if (title.empty())
                        return;
                    ++captions[tree];
                    double width = 0, height = 0;
                    text->textEditor->getTextSize(width, height);
                    const kor::CRectangle& area = view->viewArea->totalRect;
                    if (width > area.width + 0.5 || (!rulerLabel && height > area.height + 0.5))
                        clipped += fullName(view) + " '" + title + "' " + std::to_string(width) + "x" +
                                   std::to_string(height) + " in " + std::to_string(area.width) + "x" +
                                   std::to_string(area.height) + "\n";
                });
            },
            "ui.main-window");
        report["outside"] = outside;
        report["clipped"] = clipped;
        std::string counts;
        for (const auto& [tree, count] : captions)
            counts += tree + " " + std::to_string(count) + "\n";
        report["captions"] = counts;
    });
    expectOpened(child);
    for (const WindowCase& window : windowCases())
        EXPECT_EQ(child.report.count(std::string("open ") + window.tag), 0u) << window.tag;
    EXPECT_EQ(child.report.at("outside"), "");
    EXPECT_EQ(child.report.at("clipped"), "");
    // Every window shows its captions (the main window more than 30 of them).
    const std::string counts = child.report.at("captions");
    for (const WindowCase& window : windowCases())
        EXPECT_NE(counts.find(std::string(window.tag) + " "), std::string::npos) << window.tag << "\n" << counts;
    const size_t at = counts.find("main ");
    ASSERT_NE(at, std::string::npos) << counts;
    EXPECT_GT(std::stoi(counts.substr(at + 5)), 30) << counts;
}

// The longest hint of each window with a status line (the main window's and those
// of the windows it opens), shown as the mouse over its view shows it: at each
// stored scale the status line keeps the hint within its area, on the lines its
// height holds, and ends it with an ellipsis where it is cut (the master preset
// manager's list hint among them); no window cuts it at its edge.
TEST_P(ProductEditorScale, TheStatusLineFitsTheLongestHintOfEachWindow) {
    TempFolder folder;
    storeScale(folder, GetParam());
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        auto* shared = editor.find<kor::CWindowSharedData>("ui.window-shared-data");
        if (shared == nullptr) {
            report["views"] = "no shared window data";
            return;
        }
        std::string shown;
        forEachTree(
            editor, report,
            [&](const std::string& tree, kor::CObject* root) {
                auto* rootView = dynamic_cast<kor::CView*>(root);
                if (rootView == nullptr || root->getStringAttribute(kor::CString("window-status-path")).empty())
                    return;
                kor::CView* longest = nullptr;
                walkObjects(root, [&](kor::CObject* object) {
                    auto* view = dynamic_cast<kor::CView*>(object);
                    if (view == nullptr || view->viewRoot != rootView->viewRoot)
                        return;
                    if (longest == nullptr || view->hint.length() > longest->hint.length())
                        longest = view;
                });
                auto* label = dynamic_cast<kor::CTextView*>(root->findObjectInternal(kor::CString(".window-status.label")));
                if (longest == nullptr || label == nullptr || label->textEditor == nullptr) {
                    shown += tree + ": no hint or status line\n";
                    return;
                }
                const std::string error = takeErrorText(shared->setHintView(longest));
                ticks(2);
                kor::CTextWrapper& text = *label->textEditor;
                text.update();
                const kor::CRectangle& area = label->viewArea->totalRect;
                int lines = 0;
                bool inside = true, ellipsis = false;
                for (int p = 0; p < text.getParagraphCount(); ++p)
                    for (int l = 0; l < text.paragraphs[p].lines.getCount(); ++l) {
                        const kor::CTextWrapper::CLine& line = text.paragraphs[p].lines[l];
                        ++lines;
                        inside = inside && line.x >= 0.0 && line.x + line.width <= area.width + 0.5 &&
                                 line.y >= 0.0 && line.y + line.height <= area.height + 0.5;
                        // The ellipsis: three characters at one place of the text, where
                        // the hint's own characters each have a place of their own.
                        const int n = line.getCharacterCount();
                        ellipsis = n >= 3 && line.getCharacter(n - 1).textIndex == line.getCharacter(n - 3).textIndex;
                    }
                shown += tree + ": " + error + std::to_string(lines) + (lines == 1 ? " line, " : " lines, ") +
                         (ellipsis ? "ellipsis, " : "whole, ") + (inside ? "inside" : "OUTSIDE") + "\n";
                takeErrorText(shared->setHintView(nullptr));
            },
            "ui.main-window");
        report["shown"] = shown;
    });
    expectOpened(child);
    ASSERT_EQ(child.report.count("views"), 0u) << child.report.at("views");
    for (const WindowCase& window : windowCases())
        EXPECT_EQ(child.report.count(std::string("open ") + window.tag), 0u) << window.tag;
    // Each window's longest hint is longer than its status line: one line, cut.
    std::string expected;
    for (const char* tree : {"main", "ui:win-global-settings", "ui:dcfilter-editor-nogroup", "ui:win-settings",
                             "ui:win-channel-routing", "ui:win-channel-label-setup", "ui:win-group-name-setup",
                             "ui:win-preset-manager", "ui:win-preset-manager-routing", "ui:presets"})
        expected += std::string(tree) + ": 1 line, ellipsis, inside\n";
    EXPECT_EQ(child.report.at("shown"), expected);
}

INSTANTIATE_TEST_SUITE_P(Scales, ProductEditorScale, ::testing::Values("0.8", "1.0", "1.25"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name[1] = '_';
                             return "scale_" + name;
                         });

// ---- The routing and preset windows ----

const WindowCase& windowCase(const char* tag) {
    for (const WindowCase& window : windowCases())
        if (std::string(window.tag) == tag)
            return window;
    static const WindowCase none{"", {}};
    return none;
}

// The newest window that the view opened: its root view.
kor::CView* newestPopup(kor::CObject* opener) {
    kor::CView* popup = nullptr;
    for (int i = 0; i < opener->getChildCount(); ++i)
        if (str(opener->getChild(i)->getStringAttribute(kor::CString("name"))).rfind("popup-", 0) == 0)
            popup = dynamic_cast<kor::CView*>(opener->getChild(i));
    return popup;
}

// A mouse event at a point inside the view, as the window hands it on.
std::string mouse(kor::CObject* view, const char* event) {
    if (view == nullptr)
        return "no view";
    kor::CMap<kor::CString, kor::CAttribute> args;
    args.insertNode(kor::CString("x"))->value.setDouble(5);
    args.insertNode(kor::CString("y"))->value.setDouble(5);
    return takeErrorText(view->runEvent(kor::CString(event), args));
}

// The titles of a text list's rows, "|" between them.
std::string rows(kor::CObject* object) {
    auto* list = dynamic_cast<kor::CTextView*>(object);
    if (list == nullptr || list->valueList == nullptr)
        return "<none>";
    std::string out;
    for (int i = 0; i < list->valueList->values.getCount(); ++i)
        out += (i ? "|" : "") + str(list->valueList->values[i]);
    return out;
}

// The number of a text list's rows, "none" without a list.
std::string rowCount(kor::CObject* object) {
    auto* list = dynamic_cast<kor::CTextView*>(object);
    return list == nullptr || list->valueList == nullptr ? "none" : std::to_string(list->valueList->values.getCount());
}

// What each item of a control array shows: its title, and the caption of its button
// when it has one.
std::string items(kor::CObject* object) {
    auto* array = dynamic_cast<kor::CControlArray*>(object);
    if (array == nullptr)
        return "<none>";
    std::string out;
    for (int i = 0; i < array->getObjectCount(); ++i) {
        kor::CView* item = array->getObject(i);
        out += (i ? " " : "") + str(item->getStringAttribute(kor::CString("object-title")));
        if (kor::CObject* button = item->findObjectInternal(kor::CString(".button")))
            out += ":" + str(button->getStringAttribute(kor::CString("title")));
    }
    return out;
}

// The routing window shows one item per input, internal channel and output of the
// stereo effect with its channel, pair or group; the names windows one line per
// input and group; the master preset manager the Session Bank and the Factory ROM
// (no user bank yet) and the engine's programs, the routing presets the nine stock
// ones, the DC filter's user presets none, also when the DC filter editor's button
// opens them.
TEST(ProductEditorWindows, TheRoutingAndPresetWindowsShowTheChannelsAndThePresets) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        struct Shown {
            const char* tag;
            const char* key;
            const char* path;
            std::string (*what)(kor::CObject*);
        };
        const Shown shown[] = {
            {"ui:win-channel-routing", "inputs", ".c.inputs.control-array", items},
            {"ui:win-channel-routing", "pairs", ".c.ms-pairs.control-array", items},
            {"ui:win-channel-routing", "groups", ".c.group-assignments.control-array", items},
            {"ui:win-channel-routing", "outputs", ".c.outputs.control-array", items},
            {"ui:win-channel-label-setup", "labels", ".c.control-array", items},
            {"ui:win-group-name-setup", "group names", ".c.control-array", items},
            {"ui:win-preset-manager", "banks", ".c.banks.frame.list", rows},
            {"ui:win-preset-manager", "programs", ".c.presets.frame.list", rowCount},
            {"ui:win-preset-manager-routing", "routing presets", ".c.presets.frame.list", rowCount},
            {"ui:presets", "dc presets", ".c.presets.frame.list", rows},
        };
        for (const Shown& s : shown) {
            std::string error;
            kor::CView* root = openWindow(editor, windowCase(s.tag), error);
            ticks(6);
            report[s.key] = root ? s.what(root->findObjectInternal(kor::CString(s.path))) : "not opened: " + error;
            closeWindow(editor);
        }
        // The DC filter editor's "Presets" button opens the DC filter's presets.
        std::string error;
        kor::CView* dcEditor = openWindow(editor, windowCase("ui:dcfilter-editor-nogroup"), error);
        kor::CObject* presets = dcEditor ? dcEditor->findObjectInternal(kor::CString(".c.presets")) : nullptr;
        report["dc editor press"] = mouse(presets, "mouse-release") + error;
        ticks(6);
        kor::CView* dcPresets = presets ? newestPopup(presets) : nullptr;
        report["dc editor presets"] =
            dcPresets ? str(dcPresets->getStringAttribute(kor::CString("param-registry"))) + " " +
                            str(dcPresets->getStringAttribute(kor::CString("store-name"))) + " " +
                            rowCount(dcPresets->findObjectInternal(kor::CString(".c.presets.frame.list")))
                      : "<none>";
        closeWindow(editor);
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("inputs"), "L:A R:B");
    EXPECT_EQ(child.report.at("pairs"), "A:--- B:--- C:--- D:--- E:--- F:--- G:--- H:---");
    EXPECT_EQ(child.report.at("groups"), "A:1 B:1 C:2 D:2 E:3 F:3 G:4 H:4");
    EXPECT_EQ(child.report.at("outputs"), "OUT1:A OUT2:B");
    EXPECT_EQ(child.report.at("labels"), "L R");
    EXPECT_EQ(child.report.at("group names"), "1 2 3 4 5 6 7 8");
    EXPECT_EQ(child.report.at("banks"), "Session Bank|Factory ROM");
    EXPECT_NE(child.report.at("programs"), "0");
    EXPECT_NE(child.report.at("programs"), "none");
    EXPECT_EQ(child.report.at("routing presets"), "9");
    EXPECT_EQ(child.report.at("dc presets"), "");
    EXPECT_EQ(child.report.at("dc editor press"), "");
    EXPECT_EQ(child.report.at("dc editor presets"), "plugin.param-registry-dcfilter dcfilter-presets-user 0");
}

// Input R routed to channel C in the routing window that the Routing button opens,
// by a press on the input's button (the popup lists the channels after "---"), the popup's choice and, later, a
// right-button click that puts back its default: the routing value follows, the
// group label shows only input L in the first group, and the ruler under the output
// meter, which names the channels of the first group, loses channel B; both come
// back with the default.
TEST(ProductEditorWindows, AnInputRoutedInTheWindowMovesTheGroupLabelAndTheChannelRuler) {
    TempFolder folder;
    const ChildResult child = withEditorLogged(folder, [&](ChildReport& report, ProductEditor& editor) {
        // A press on the main window's Routing button opens the window.
        auto* opener = editor.find<kor::CView>("ui.main-window.panel.routing");
        std::string error = mouse(opener, "mouse-press") + mouse(opener, "mouse-release");
        ticks(3);
        kor::CView* window = opener ? newestPopup(opener) : nullptr;
        report["open"] = error;
        auto* array = window ? dynamic_cast<kor::CControlArray*>(
                                   window->findObjectInternal(kor::CString(".c.inputs.control-array")))
                             : nullptr;
        auto* routing = editor.find<kor::CParamBridgeAudio>("ui.in-routing-bridge");
        const ChannelViews channels(editor);
        if (array == nullptr || array->getObjectCount() < 2 || !routing || !channels.found()) {
            report["views"] = "no input array, routing bridge, group label or ruler: " + error;
            return;
        }
        kor::CObject* button = array->getObject(1)->findObjectInternal(kor::CString(".button"));
        auto state = [&] {
            ticks(6);
            double value = -1;
            routing->getRealValue(0, 1, &value);
            return std::to_string(static_cast<int>(value)) + " " +
                   str(button->getStringAttribute(kor::CString("title"))) + " / " + channels.shown();
        };
        report["before"] = state();
        report["press"] = mouse(button, "mouse-press") + mouse(button, "mouse-release");
        kor::CView* popup = newestPopup(button);
        report["popup"] = popup ? rows(popup->findObjectInternal(kor::CString(".list"))) : "<no popup>";
        // The popup list hands its choice to the button that opened it.
        kor::CMap<kor::CString, kor::CAttribute> choice;
        choice.insertNode(kor::CString("index"))->value.setInt(3);
        report["choose"] = takeErrorText(button->runEvent(kor::CString("popup-result"), choice));
        report["chosen"] = state();
        report["right-click"] = mouse(button, "mouse-press-r") + mouse(button, "mouse-release-r");
        report["default"] = state();
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("open"), "");
    EXPECT_EQ(child.report.at("before"), "2 B / L[SUP]A[/SUP], R[SUP]B[/SUP] / A B");
    EXPECT_EQ(child.report.at("press"), "");
    EXPECT_EQ(child.report.at("popup"), "---|A|B|C|D|E|F|G|H");
    EXPECT_EQ(child.report.at("choose"), "");
    EXPECT_EQ(child.report.at("chosen"), "3 C / L[SUP]A[/SUP] / A");
    EXPECT_EQ(child.report.at("right-click"), "");
    EXPECT_EQ(child.report.at("default"), "2 B / L[SUP]A[/SUP], R[SUP]B[/SUP] / A B");
    EXPECT_EQ(child.report.at("run logged"), "");
}

// An input renamed in the input names window, which the routing window's button
// opens: a click on the input's read-out opens its edit box, the typed name is
// taken when the box loses the focus, and the routing window's input shows it.
TEST(ProductEditorWindows, AnInputRenamedInTheNamesWindowShowsInTheRoutingWindow) {
    TempFolder folder;
    const ChildResult child = withEditorLogged(folder, [&](ChildReport& report, ProductEditor& editor) {
        std::string error;
        kor::CView* routing = openWindow(editor, windowCase("ui:win-channel-routing"), error);
        kor::CObject* button = routing ? routing->findObjectInternal(kor::CString(".c.labels")) : nullptr;
        report["open names"] = mouse(button, "mouse-release");
        ticks(3);
        kor::CView* names = button ? newestPopup(button) : nullptr;
        kor::CObject* readout =
            names ? names->findObjectInternal(kor::CString(".c.control-array.object1.field.readout"))
                  : nullptr;
        if (readout == nullptr) {
            report["views"] = "no names window or read-out: " + error;
            return;
        }
        kor::CObject* inputs = routing->findObjectInternal(kor::CString(".c.inputs.control-array"));
        report["before"] = items(inputs);
        report["click"] = mouse(readout, "mouse-press") + mouse(readout, "mouse-release");
        ticks(3);
        auto* box =
            dynamic_cast<kor::CTextView*>(readout->findObjectInternal(kor::CString(".temp-editbox.readout")));
        if (box == nullptr || box->textEditor == nullptr) {
            report["box"] = "no edit box";
            return;
        }
        box->textEditor->changeParagraph(0, kor::CString("Kick"));
        report["blur"] = takeErrorText(box->runEvent(kor::CString("blur")));
        ticks(6);
        report["after"] = items(inputs);
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("open names"), "");
    EXPECT_EQ(child.report.at("before"), "L:A R:B");
    EXPECT_EQ(child.report.at("click"), "");
    ASSERT_EQ(child.report.count("box"), 0u);
    EXPECT_EQ(child.report.at("blur"), "");
    EXPECT_EQ(child.report.at("after"), "L:A Kick:B");
    EXPECT_EQ(child.report.at("run logged"), "");
}

// Through the master preset manager's window that its button in the main window
// opens, with the file dialogs answered by the script: a bank added and renamed in its edit box, the plug-in's state added
// to it as a preset, the preset saved to a file; the output gain changed, the file
// loaded into the Session Bank's current program brings the gain back; the bank
// saved to a file and loaded again as a second bank, which is then deleted once
// its confirmation window is confirmed.
TEST(ProductEditorWindows, PresetsAndBanksGoThroughTheManagerWindowAndItsFiles) {
    TempFolder folder;
    TempFolder files;
    const ChildResult child = withEditorLogged(folder, [&](ChildReport& report, ProductEditor& editor) {
        ScriptedFileDialogProvider dialogs;
        FileDialogProvider* previous = SetFileDialogProvider(&dialogs);
        // A click on the main window's preset manager button opens the window.
        auto* opener = editor.find<kor::CView>("ui.main-window.panel.preset-manager");
        std::string error = mouse(opener, "mouse-press") + mouse(opener, "mouse-release");
        ticks(3);
        auto* manager = dynamic_cast<kor::CPresetManager*>(opener ? newestPopup(opener) : nullptr);
        report["open"] = error;
        auto* gain = editor.find<kor::CParamBridgeAudio>("ui.outgain-bridge");
        if (manager == nullptr || manager->bankList == nullptr || manager->presetList == nullptr ||
            gain == nullptr) {
            report["views"] = "no preset manager or gain bridge: " + error;
            SetFileDialogProvider(previous);
            return;
        }
        ticks(6);
        auto at = [&](const char* path) { return manager->findObjectInternal(kor::CString(path)); };
        auto lists = [&] {
            ticks(6);
            return rows(manager->bankList) + " / " + rows(manager->presetList);
        };
        auto select = [&](kor::CTextView* list, int row) {
            list->textEditor->selectParagraph(row);
            return takeErrorText(list->sendEvent(kor::CString("selected-paragraph-changed"), false));
        };
        auto setGain = [&](double value) {
            gain->setRealValue(0, 0, &value);
            ticks(6);
        };
        auto gainNow = [&] {
            ticks(6);
            double value = 0;
            gain->getRealValue(0, 0, &value);
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", value);
            return std::string(text);
        };
        setGain(0.5); // the output gain as a factor: about -6 dB
        report["gain set"] = gainNow();

        report["bank add"] = mouse(at(".c.banks.buttons.add"), "mouse-release");
        report["added"] = lists();
        // The new bank's name opens for editing; the typed name is taken when the
        // edit box loses the focus.
        auto* box = dynamic_cast<kor::CTextView*>(
            manager->bankList->findObjectInternal(kor::CString(".temp-editbox.readout")));
        if (box != nullptr && box->textEditor != nullptr) {
            box->textEditor->changeParagraph(0, kor::CString("Mine"));
            report["rename"] = takeErrorText(box->runEvent(kor::CString("blur")));
        } else {
            report["rename"] = "no edit box";
        }
        report["renamed"] = lists();
        report["preset add"] = mouse(at(".c.presets.buttons.add"), "mouse-release");
        report["preset added"] = lists();

        dialogs.pushSave(files.path(), u"kick.cpf");
        report["preset save"] = mouse(at(".c.presets.buttons.save"), "mouse-release");
        ticks(3);
        report["preset file"] = std::to_string(files.exists("kick.cpf"));

        setGain(1.0);
        report["gain changed"] = gainNow();
        report["session"] = select(manager->bankList, 0);
        dialogs.pushChoice(files.path("kick.cpf"));
        report["preset load"] = mouse(at(".c.presets.buttons.load"), "mouse-release");
        report["gain loaded"] = gainNow();

        report["select mine"] = select(manager->bankList, 2);
        dialogs.pushSave(files.path(), u"mine.cbf");
        report["bank save"] = mouse(at(".c.banks.buttons.save"), "mouse-release");
        ticks(3);
        report["bank file"] = std::to_string(files.exists("mine.cbf"));
        dialogs.pushChoice(files.path("mine.cbf"));
        report["bank load"] = mouse(at(".c.banks.buttons.load"), "mouse-release");
        report["bank loaded"] = lists();
        // The delete button asks first; the confirmation runs the manager's
        // "bank-delete" once confirmed.
        report["select copy"] = select(manager->bankList, 3);
        report["bank delete"] = mouse(at(".c.banks.buttons.delete"), "mouse-release");
        ticks(3);
        kor::CView* question = newestPopup(manager);
        report["question"] = question ? str(question->getStringAttribute(kor::CString("title"))) + " " +
                                            str(question->getStringAttribute(kor::CString("title-message")))
                                      : "<none>";
        report["confirm"] =
            question ? mouse(question->findObjectInternal(kor::CString(".c.confirm")), "mouse-release")
                     : "<none>";
        report["deleted"] = lists();
        report["dialogs"] =
            std::to_string(dialogs.dialogs().size()) + " " + std::to_string(dialogs.pendingAnswers());
        SetFileDialogProvider(previous);
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("open"), "");
    EXPECT_EQ(child.report.at("gain set"), "0.50");
    EXPECT_EQ(child.report.at("bank add"), "");
    EXPECT_EQ(child.report.at("added"), "Session Bank|Factory ROM|Bank / ");
    EXPECT_EQ(child.report.at("rename"), "");
    EXPECT_EQ(child.report.at("renamed"), "Session Bank|Factory ROM|Mine / ");
    EXPECT_EQ(child.report.at("preset add"), "");
    EXPECT_EQ(child.report.at("preset added"), "Session Bank|Factory ROM|Mine / Preset");
    EXPECT_EQ(child.report.at("preset save"), "");
    EXPECT_EQ(child.report.at("preset file"), "1");
    EXPECT_EQ(child.report.at("gain changed"), "1.00");
    EXPECT_EQ(child.report.at("session"), "");
    EXPECT_EQ(child.report.at("preset load"), "");
    EXPECT_EQ(child.report.at("gain loaded"), "0.50");
    EXPECT_EQ(child.report.at("select mine"), "");
    EXPECT_EQ(child.report.at("bank save"), "");
    EXPECT_EQ(child.report.at("bank file"), "1");
    EXPECT_EQ(child.report.at("bank load"), "");
    EXPECT_EQ(child.report.at("bank loaded"), "Session Bank|Factory ROM|Mine|Mine / Preset");
    EXPECT_EQ(child.report.at("select copy"), "");
    EXPECT_EQ(child.report.at("bank delete"), "");
    EXPECT_EQ(child.report.at("question"), "Delete bank? Are you sure you want to delete selected bank?");
    EXPECT_EQ(child.report.at("confirm"), "");
    EXPECT_EQ(child.report.at("deleted"), "Session Bank|Factory ROM|Mine / Preset");
    EXPECT_EQ(child.report.at("dialogs"), "4 0");
    EXPECT_EQ(child.report.at("run logged"), "");
}

// ---- The preset managers' button rows ----

// The pixels of a view's area (and two around it) in its window's picture.
Framebuffer cutView(const Framebuffer& shot, const kor::CView* view) {
    const kor::CRectangle& area = view->viewArea->totalRect;
    const int x0 = std::max(0, static_cast<int>(std::floor(area.x)) - 2);
    const int y0 = std::max(0, static_cast<int>(std::floor(area.y)) - 2);
    const int x1 = std::min(shot.width, static_cast<int>(std::ceil(area.x + area.width)) + 2);
    const int y1 = std::min(shot.height, static_cast<int>(std::ceil(area.y + area.height)) + 2);
    Framebuffer cut(std::max(0, x1 - x0), std::max(0, y1 - y0));
    for (int y = 0; y < cut.height; ++y)
        for (int x = 0; x < cut.width; ++x)
            std::copy_n(shot.pixel(x0 + x, y0 + y), 4, cut.pixel(x, y));
    return cut;
}

// The pieces one under another, left-aligned, with four black lines between them.
Framebuffer stackPictures(const std::vector<Framebuffer>& pieces) {
    int width = 0, height = 0;
    for (const Framebuffer& piece : pieces) {
        width = std::max(width, piece.width);
        height += piece.height + 4;
    }
    Framebuffer stacked(width, height);
    int top = 0;
    for (const Framebuffer& piece : pieces) {
        for (int y = 0; y < piece.height; ++y)
            for (int x = 0; x < piece.width; ++x)
                std::copy_n(piece.pixel(x, y), 4, stacked.pixel(x, top + y));
        top += piece.height + 4;
    }
    return stacked;
}

class PresetManagerGolden : public ::testing::TestWithParam<const char*> {};

// The button rows of the three preset managers as their windows show them, each
// with a preset selected so that every button is enabled: the master manager's
// bank and preset rows after a bank and a preset were added, the routing
// presets' row, the DC filter presets' row after a preset was added. The delete
// buttons keep their one-character title (the grave accent), which the product's
// fonts draw as the delete symbol, a bar in the buttons' text colour beside the
// add buttons' plus. Compared with the golden picture of the scale within 2 a
// channel.
TEST_P(PresetManagerGolden, TheButtonRowsShowTheDeleteSymbolBesideThePlus) {
    TempFolder folder;
    storeScale(folder, GetParam());
    std::string scale = GetParam();
    scale[1] = '_';
    const std::string name = "Host/PresetManagerButtons_" + scale;
    const ChildResult child = withEditorLogged(folder, [&](ChildReport& report, ProductEditor& editor) {
        std::vector<Framebuffer> pieces;
        // The edit box a new name opens closes without a change.
        auto closeEditBox = [&](kor::CTextView* list) {
            kor::CObject* box = list ? list->findObjectInternal(kor::CString(".temp-editbox.readout")) : nullptr;
            if (box != nullptr)
                report["edit box"] += takeErrorText(box->runEvent(kor::CString("blur")));
            ticks(6);
        };
        struct Manager {
            const char* key;
            const char* tag;
            bool addBank, addPreset;
            std::vector<const char*> rows;
        };
        const Manager managers[] = {
            {"master", "ui:win-preset-manager", true, true, {".c.banks.buttons", ".c.presets.buttons"}},
            {"routing", "ui:win-preset-manager-routing", false, false, {".c.presets.buttons"}},
            {"dc filter", "ui:presets", false, true, {".c.presets.buttons"}},
        };
        for (const Manager& m : managers) {
            std::string error;
            auto* manager = dynamic_cast<kor::CPresetManager*>(openWindow(editor, windowCase(m.tag), error));
            auto* window = manager ? dynamic_cast<kor::CWindow*>(
                                         manager->findObjectInternal(kor::CString(".window-renderer")))
                                   : nullptr;
            if (manager == nullptr || window == nullptr || manager->presetList == nullptr) {
                report[m.key] = "not opened: " + error;
                closeWindow(editor);
                continue;
            }
            ticks(6);
            if (m.addBank) {
                error += mouse(manager->findObjectInternal(kor::CString(".c.banks.buttons.add")), "mouse-release");
                ticks(6);
                closeEditBox(manager->bankList);
            }
            if (m.addPreset) {
                error += mouse(manager->findObjectInternal(kor::CString(".c.presets.buttons.add")), "mouse-release");
                ticks(6);
                closeEditBox(manager->presetList);
            }
            // What each row's delete button shows, and whether it is enabled.
            std::string shown = error + (manager->bankList ? rows(manager->bankList) + " / " : "") +
                                std::to_string(manager->presetList->textEditor->selectedParagraph);
            for (const char* row : m.rows) {
                auto* button = dynamic_cast<kor::CView*>(
                    manager->findObjectInternal(kor::CString((std::string(row) + ".delete").c_str())));
                kor::CObject* label = button ? button->findObjectInternal(kor::CString(".label")) : nullptr;
                shown += std::string(" | ") + (label ? str(label->getStringAttribute(kor::CString("title"))) : "?") +
                         (button && !button->getIsDisabled() ? " enabled" : " disabled");
            }
            report[m.key] = shown;
            ticks(2);
            Framebuffer shot;
            if (CopyWindowFramebuffer(window->nativeWindow, &shot) != noErr) {
                report[m.key] += " no picture";
            } else {
                for (const char* row : m.rows)
                    if (auto* view = dynamic_cast<kor::CView*>(manager->findObjectInternal(kor::CString(row))))
                        pieces.push_back(cutView(shot, view));
            }
            closeWindow(editor);
        }
        const ::testing::AssertionResult golden = matchesGolden(stackPictures(pieces), name, 2);
        report["golden"] = golden ? "match" : golden.message();
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("master"), "Session Bank|Factory ROM|Bank / 0 | ` enabled | ` enabled");
    EXPECT_EQ(child.report.at("routing"), "0 | ` enabled");
    EXPECT_EQ(child.report.at("dc filter"), "0 | ` enabled");
    EXPECT_EQ(child.report.count("edit box") ? child.report.at("edit box") : "", "");
    EXPECT_EQ(child.report.at("golden"), "match");
    EXPECT_EQ(child.report.at("run logged"), "");
}

INSTANTIATE_TEST_SUITE_P(Scales, PresetManagerGolden, ::testing::Values("0.8", "1.0", "1.25"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name[1] = '_';
                             return "scale_" + name;
                         });

// The default preset through each of the three preset managers' windows that
// shows a "set-default" button (the master manager's; the routing presets'
// manager, on the global store, and the DC filter presets' manager show none):
// the output gain changed, the Session Bank's current program made the default
// through the button and its confirmation window; an instance opened afterwards
// starts on that gain, where one opened before started on the factory's.
TEST(ProductEditorWindows, ADefaultSetInEachManagerThatOffersItIsWhereANewInstanceStarts) {
    TempFolder folder;
    const ChildResult child = withEditorLogged(folder, [&](ChildReport& report, ProductEditor& editor) {
        const kor::CString gainPath("plugin.modMain.modOutGain.gain");
        auto gainOf = [&](ProductEffect& effect) {
            kor::CAudioParam* param = effect.effect() ? effect.effect()->paramCollector->getParam(gainPath) : nullptr;
            const double* values = param ? param->values.getGroupValues(0) : nullptr;
            char text[32];
            std::snprintf(text, sizeof text, "%.4f", values ? values[0] : -1.0);
            return std::string(text);
        };
        auto* gain = editor.find<kor::CParamBridgeAudio>("ui.outgain-bridge");
        if (gain == nullptr) {
            report["views"] = "no gain bridge";
            return;
        }
        {
            ProductEffect before;
            before.configure(48000.0, 2, 512);
            report["factory"] = gainOf(before);
        }
        const struct {
            const char* key;
            const char* tag;
            double gain;
        } managers[] = {{"master", "ui:win-preset-manager", 0.5},
                        {"routing", "ui:win-preset-manager-routing", 0.25},
                        {"dc filter", "ui:presets", 0.75}};
        std::string offered;
        for (const auto& m : managers) {
            std::string error;
            auto* manager = dynamic_cast<kor::CPresetManager*>(openWindow(editor, windowCase(m.tag), error));
            if (manager == nullptr || manager->presetList == nullptr) {
                report[m.key] = "not opened: " + error;
                closeWindow(editor);
                continue;
            }
            ticks(6);
            auto* button =
                dynamic_cast<kor::CView*>(manager->findObjectInternal(kor::CString(".c.presets.buttons.set-default")));
            if (button == nullptr || button->getBoolAttribute(kor::CString("is-hidden"), false)) {
                closeWindow(editor);
                continue;
            }
            offered += std::string(offered.empty() ? "" : ", ") + m.key;
            gain->setRealValue(0, 0, &m.gain);
            ticks(6);
            std::string& line = report[m.key];
            // The Session Bank's current program, as a user picks it.
            for (kor::CTextView* list : {manager->bankList, manager->presetList})
                if (list != nullptr) {
                    list->textEditor->selectParagraph(0);
                    line += takeErrorText(list->sendEvent(kor::CString("selected-paragraph-changed"), false));
                }
            ticks(6);
            line += mouse(button, "mouse-release");
            ticks(3);
            kor::CView* question = newestPopup(manager);
            line += question ? str(question->getStringAttribute(kor::CString("title"))) : "<no question>";
            line += " " + (question ? mouse(question->findObjectInternal(kor::CString(".c.confirm")), "mouse-release")
                                    : std::string("<none>"));
            ticks(6);
            ProductEffect fresh;
            fresh.configure(48000.0, 2, 512);
            line += " | " + gainOf(editor.effect) + " " + gainOf(fresh);
            closeWindow(editor);
        }
        report["offered"] = offered;
    });
    expectOpened(child);
    ASSERT_EQ(child.report.count("views"), 0u) << child.report.at("views");
    EXPECT_EQ(child.report.at("offered"), "master");
    const std::string& master = child.report.at("master");
    EXPECT_EQ(master.substr(0, master.find(" | ")), "Set as Default? ");
    // The new instance starts on the gain of the default, not on the factory's.
    const std::string gains = master.substr(master.find(" | ") + 3);
    const std::string now = gains.substr(0, gains.find(' '));
    EXPECT_EQ(gains, now + " " + now);
    EXPECT_NE(now, child.report.at("factory"));
    EXPECT_EQ(child.report.at("run logged"), "");
}

// Through the routing presets window: the routing of the moment (input R to channel
// C) added as a preset after the nine stock ones, the routing put back, and the new
// preset activated: input R goes to channel C again.
TEST(ProductEditorWindows, ARoutingStoredAsAPresetComesBackWhenActivated) {
    TempFolder folder;
    const ChildResult child = withEditorLogged(folder, [&](ChildReport& report, ProductEditor& editor) {
        std::string error;
        auto* manager = dynamic_cast<kor::CPresetManager*>(
            openWindow(editor, windowCase("ui:win-preset-manager-routing"), error));
        auto* routing = editor.find<kor::CParamBridgeAudio>("ui.in-routing-bridge");
        if (manager == nullptr || manager->presetList == nullptr || routing == nullptr) {
            report["views"] = "no routing preset manager or routing bridge: " + error;
            return;
        }
        auto route = [&](double channel) {
            const double routed[2] = {1.0, channel};
            routing->setElements(0, 0, 2, routed, true);
            ticks(6);
        };
        auto routed = [&] {
            ticks(6);
            double value = -1;
            routing->getRealValue(0, 1, &value);
            return std::to_string(static_cast<int>(value));
        };
        ticks(6);
        report["stock"] = rowCount(manager->presetList);
        route(3.0);
        report["add"] =
            mouse(manager->findObjectInternal(kor::CString(".c.presets.buttons.add")), "mouse-release");
        ticks(6);
        report["added"] = rowCount(manager->presetList) + " " +
                          std::to_string(manager->presetList->textEditor->selectedParagraph);
        route(2.0);
        report["put back"] = routed();
        report["activate"] =
            mouse(manager->findObjectInternal(kor::CString(".c.presets.buttons.activate")), "mouse-release");
        report["activated"] = routed();
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("stock"), "9");
    EXPECT_EQ(child.report.at("add"), "");
    EXPECT_EQ(child.report.at("added"), "10 9");
    EXPECT_EQ(child.report.at("put back"), "2");
    EXPECT_EQ(child.report.at("activate"), "");
    EXPECT_EQ(child.report.at("activated"), "3");
    EXPECT_EQ(child.report.at("run logged"), "");
}

// A file that cannot be read, or one that cannot be written (a folder stands where
// it would go), through the preset manager's buttons: each opens a message window over the manager with the
// title and the text of its case, which its button closes again.
TEST(ProductEditorWindows, APresetOrBankFileThatFailsShowsItsMessage) {
    TempFolder folder;
    TempFolder files;
    writeFile(files.path("bad.cpf"), "not a preset");
    writeFile(files.path("bad.cbf"), "not a bank");
    // A folder where the file would go: the file cannot be put in its place.
    for (const char* taken : {"taken", "taken.cpf", "taken.cbf"})
        files.makeFolder(std::string(taken) + "/inside");
    struct Case {
        const char* button;
        bool save;
        std::string path;
        const char* shown;
    };
    const Case cases[] = {
        {".c.presets.buttons.load", false, files.path("bad.cpf"),
         "Preset file load: Unsupported file or file read error."},
        {".c.banks.buttons.load", false, files.path("bad.cbf"), "Bank file load: Unsupported file or file read error."},
        {".c.presets.buttons.save", true, files.path(), "Preset file save: File write error."},
        {".c.banks.buttons.save", true, files.path(), "Bank file save: File write error."},
    };
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        ScriptedFileDialogProvider dialogs;
        FileDialogProvider* previous = SetFileDialogProvider(&dialogs);
        std::string error;
        auto* manager =
            dynamic_cast<kor::CPresetManager*>(openWindow(editor, windowCase("ui:win-preset-manager"), error));
        if (manager == nullptr) {
            report["views"] = "no preset manager: " + error;
            SetFileDialogProvider(previous);
            return;
        }
        ticks(6); // the Session Bank's programs arrive, the first selected
        for (const Case& c : cases) {
            if (c.save)
                dialogs.pushSave(c.path, u"taken");
            else
                dialogs.pushChoice(c.path);
            std::string shown = mouse(manager->findObjectInternal(kor::CString(c.button)), "mouse-release");
            ticks(6); // the engine's reply to a save of the Session Bank
            kor::CView* message = newestPopup(manager);
            if (message == nullptr) {
                report[c.button] = shown + "<no message>";
                continue;
            }
            shown += str(message->getStringAttribute(kor::CString("title"))) + ": " +
                     str(message->getStringAttribute(kor::CString("title-message")));
            shown += mouse(message->findObjectInternal(kor::CString(".c.close")), "mouse-release");
            ticks(3);
            report[c.button] = shown + (newestPopup(manager) == message ? " (still open)" : "");
        }
        SetFileDialogProvider(previous);
    });
    expectOpened(child);
    for (const Case& c : cases)
        EXPECT_EQ(child.report.at(c.button), c.shown) << c.button;
}

// The rows of a popup's list that lie wholly inside the list's window, "first-last"
// ("none" without a list or rows).
std::string rowsSeen(kor::CTextView* list) {
    if (list == nullptr || list->textEditor == nullptr || list->viewArea == nullptr)
        return "none";
    const kor::CRectangle& content = list->viewArea->totalRect;
    const kor::CRectangle& seen = list->viewArea->clipRect;
    int first = -1, last = -1;
    for (int i = 0; i < list->textEditor->getParagraphCount(); ++i) {
        const auto* paragraph = list->textEditor->getParagraph(i);
        const double top = content.y + paragraph->y, bottom = top + paragraph->height;
        if (top >= seen.y - 0.5 && bottom <= seen.y + seen.height + 0.5) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    return first < 0 ? "none" : std::to_string(first) + "-" + std::to_string(last);
}

// A popup list that holds more items than its opener's "popup-max-item-count" keeps
// that many rows and scrolls: the scroller bar shows at its right, its buttons and
// the wheel (over the bar and over the items), all through the injected mouse, move
// the rows, and the bar stops at the list's ends. The preset row's list is the case:
// with thirty stored banks it lists 32 items in a popup of 25 rows. Lists that fit
// (the same list before the banks, the groups of "Copy to", the routing presets)
// show no bar and all their rows.
TEST(ProductEditor, APopupListLongerThanItsRowsScrollsByItsBarAndTheWheel) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        auto* presets = editor.find<kor::CButton>("ui.main-window.panel.quick-preset-list");
        auto* manager = editor.find<kor::CView>("ui.main-window.panel.preset-manager");
        if (presets == nullptr || manager == nullptr) {
            report["views"] = "missing";
            return;
        }
        ResetInjectedInput();
        ticks(3);
        kor::CMap<kor::CString, kor::CAttribute> none;
        struct Popup {
            kor::CView* root = nullptr;
            kor::CTextView* list = nullptr;
            kor::CView* container = nullptr;
            kor::CWindow* window = nullptr;
        };
        auto open = [&](kor::CView* opener) {
            Popup popup;
            takeErrorText(opener->runEvent(kor::CString("mouse-press"), none));
            for (int i = 0; i < 6; ++i)
                GetMainEventLoop()->advance(0.05);
            popup.root = newestPopup(opener);
            if (popup.root == nullptr)
                return popup;
            popup.list = dynamic_cast<kor::CTextView*>(popup.root->findObjectInternal(kor::CString(".list")));
            popup.container = dynamic_cast<kor::CView*>(popup.root->findObjectInternal(kor::CString(".list.scroller-v")));
            popup.window = dynamic_cast<kor::CWindow*>(popup.root->findObjectInternal(kor::CString(".window-renderer")));
            return popup;
        };
        auto close = [&](kor::CView* opener) {
            takeErrorText(opener->runEvent(kor::CString("popup-toggle"), none));
            for (int i = 0; i < 2; ++i)
                GetMainEventLoop()->advance(0.05);
        };
        // Rows, rows seen, the bar's width and whether it is shown, the list's ratio.
        auto state = [&](const Popup& popup) {
            if (popup.list == nullptr || popup.container == nullptr || popup.list->textEditor == nullptr)
                return std::string("no list");
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, "%.3f", popup.list->getDoubleAttribute(kor::CString("ratio-y"), 1.0));
            return std::to_string(popup.list->textEditor->getParagraphCount()) + " rows, " + rowsSeen(popup.list) +
                   " seen, bar " + std::to_string(static_cast<int>(popup.container->viewArea->totalRect.width + 0.5)) +
                   (popup.container->isStateActive(kor::CString("shown")) ? " shown" : " hidden") + ", ratio " + ratio;
        };

        // Short lists: all rows, no bar.
        struct Short {
            const char* opener;
        };
        const Short shortLists[] = {{"ui.main-window.panel.quick-preset-list"},
                                    {"ui.main-window.panel.group-bar.copy"},
                                    {"ui.main-window.panel.routing-presets"}};
        for (const Short& s : shortLists) {
            auto* opener = editor.find<kor::CView>(s.opener);
            if (opener == nullptr) {
                report[s.opener] = "no opener";
                continue;
            }
            report[s.opener] = state(open(opener));
            close(opener);
        }

        // Thirty banks stored through the preset manager's window.
        std::string added;
        added += mouse(manager, "mouse-press") + mouse(manager, "mouse-release");
        ticks(3);
        kor::CView* window = newestPopup(manager);
        kor::CObject* add = window != nullptr ? window->findObjectInternal(kor::CString(".c.banks.buttons.add")) : nullptr;
        for (int i = 0; i < 30; ++i) {
            added += mouse(add, "mouse-release");
            ticks(1);
        }
        close(manager);
        report["added"] = added;

        Popup popup = open(presets);
        report["long"] = state(popup);
        if (popup.list == nullptr || popup.container == nullptr || popup.window == nullptr)
            return;
        auto* next = dynamic_cast<kor::CView*>(popup.root->findObjectInternal(kor::CString(".list.scroller-v.button-next")));
        auto* prev = dynamic_cast<kor::CView*>(popup.root->findObjectInternal(kor::CString(".list.scroller-v.button-prev")));
        auto* bar = dynamic_cast<kor::CView*>(popup.root->findObjectInternal(kor::CString(".list.scroller-v.bar")));
        if (next == nullptr || prev == nullptr || bar == nullptr) {
            report["long"] += ", no buttons";
            return;
        }
        auto pointAt = [&](kor::CView* view, double fy, double& x, double& y) {
            const kor::CRectangle& area = view->viewArea->totalRect;
            x = popup.window->originX + area.x + area.width * 0.5;
            y = popup.window->originY + area.y + area.height * fy;
        };
        auto offset = [&] {
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", popup.list->getDoubleAttribute(kor::CString("offset-y"), 0.0));
            return std::string(text) + " " + rowsSeen(popup.list);
        };
        // A click on a button steps by a tenth of the list; held, it steps again
        // after four ticks of its timer and then at every tick, up to the end.
        auto press = [&](kor::CView* button, double seconds) {
            double x = 0, y = 0;
            pointAt(button, 0.5, x, y);
            InjectMouseMove(x, y);
            InjectMouseDown(x, y, kEventMouseButtonPrimary);
            for (double t = 0.0; t < seconds; t += 1.0 / 16.0)
                GetMainEventLoop()->advance(1.0 / 16.0);
            InjectMouseUp(x, y, kEventMouseButtonPrimary);
            for (int i = 0; i < 3; ++i)
                GetMainEventLoop()->advance(1.0 / 16.0);
            return offset();
        };
        auto wheel = [&](kor::CView* view, SInt32 delta) {
            double x = 0, y = 0;
            pointAt(view, 0.5, x, y);
            InjectMouseWheel(x, y, delta);
            for (int i = 0; i < 3; ++i)
                GetMainEventLoop()->advance(1.0 / 16.0);
            return offset();
        };
        report["top"] = offset();
        report["next"] = press(next, 0.0);
        report["held"] = press(next, 3.0);
        report["prev"] = press(prev, 0.0);
        report["wheel on bar"] = wheel(bar, 1);
        report["wheel on rows"] = wheel(popup.list, -1);
        close(presets);
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("logged"), "");
    EXPECT_EQ(child.report.at("ui.main-window.panel.quick-preset-list"), "2 rows, 0-1 seen, bar 0 hidden, ratio 1.000");
    EXPECT_EQ(child.report.at("ui.main-window.panel.group-bar.copy"), "4 rows, 0-3 seen, bar 0 hidden, ratio 1.000");
    EXPECT_EQ(child.report.at("ui.main-window.panel.routing-presets"), "9 rows, 0-8 seen, bar 0 hidden, ratio 1.000");
    EXPECT_EQ(child.report.at("added"), "");
    EXPECT_EQ(child.report.at("long"), "32 rows, 0-24 seen, bar 22 shown, ratio 0.781");
    EXPECT_EQ(child.report.at("top"), "0.000 0-24");
    // A tenth of 32 rows: row 3 is cut at the top, row 28 at the bottom.
    EXPECT_EQ(child.report.at("next"), "0.100 4-27");
    // The end: 1 - 25/32, the last row seen whole.
    EXPECT_EQ(child.report.at("held"), "0.219 7-31");
    EXPECT_EQ(child.report.at("prev"), "0.119 4-27");
    // A turn towards the start over the bar, one back over the rows.
    EXPECT_EQ(child.report.at("wheel on bar"), "0.019 1-24");
    EXPECT_EQ(child.report.at("wheel on rows"), "0.119 4-27");
}

// ---- The copy-and-paste menu of the read-outs ----

// Every read-out, in the main window and in every window (the channel and group
// name lines included), opens the copy-and-paste menu on a right-button release:
// its command of "mouse-release-r" runs "popup-toggle" on the read-out itself with
// parameters that name that menu, always make a new one, and name the read-out
// itself as the menu's owner.
TEST(ProductEditor, EveryReadOutOpensTheCopyAndPasteMenuOfItsOwnOnARightClick) {
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        std::string wrong;
        int readouts = 0;
        forEachTree(
            editor, report,
            [&](const std::string& tree, kor::CObject* root) {
                walkObjects(root, [&](kor::CObject* object) {
                    if (dynamic_cast<kor::CReadOut*>(object) == nullptr)
                        return;
                    ++readouts;
                    std::string found = "no command";
                    for (int i = 0; i < object->getChildCount(); ++i) {
                        kor::CObject* command = object->getChild(i);
                        if (str(command->getStringAttribute(kor::CString("on-event"))) != "mouse-release-r")
                            continue;
                        const kor::CObject* params = command->findObjectInternal(
                            command->getStringAttribute(kor::CString("run-event-params")));
                        found = str(command->getStringAttribute(kor::CString("run-event"))) + " on " +
                                str(command->getStringAttribute(kor::CString("run-event-target")));
                        if (params == nullptr) {
                            found += " without parameters";
                            continue;
                        }
                        found += " " + str(params->getStringAttribute(kor::CString("popup-tag"))) + " always " +
                                 std::to_string(params->getBoolAttribute(kor::CString("is-popup-toggle-always-create"),
                                                                         false)) +
                                 (params->getStringAttribute(kor::CString("owner-label")) == object->getFullName()
                                      ? " owned"
                                      : " owner " + str(params->getStringAttribute(kor::CString("owner-label"))));
                    }
                    if (found != "popup-toggle on . ui:label-copy-paste always 1 owned")
                        wrong += tree + " " + fullName(object) + ": " + found + "\n";
                });
            },
            "ui.main-window");
        report["readouts"] = std::to_string(readouts);
        report["wrong"] = wrong;
    });
    expectOpened(child);
    for (const WindowCase& window : windowCases())
        EXPECT_EQ(child.report.count(std::string("open ") + window.tag), 0u) << window.tag;
    // 13 in the main window, 3 meter times, the DC filter's frequency, and one name
    // line per input (2) of the stereo instance and per channel group (8).
    EXPECT_EQ(child.report.at("readouts"), "27");
    EXPECT_EQ(child.report.at("wrong"), "");
}

// The root view of the popup window that the view has open, or null.
kor::CView* popupOf(kor::CView* opener) {
    if (opener == nullptr || opener->popupWindowPath.empty())
        return nullptr;
    kor::CObject* window = opener->findObjectInternal(opener->popupWindowPath);
    return window != nullptr ? dynamic_cast<kor::CView*>(window->getParent()) : nullptr;
}

// A right-button click of the injected mouse at the middle of the view; the global
// point clicked.
kor::CPoint rightClickOn(kor::CView* view) {
    GetMainEventLoop()->advance(0.6); // no double click
    InjectMouseMove(300, 300);
    kor::CPoint local;
    view->getCursorCoords(local, false);
    const kor::CRectangle& r = view->viewArea->totalRect;
    const kor::CPoint at{300 - local.x + r.width / 2, 300 - local.y + r.height / 2};
    InjectMouseMove(at.x, at.y);
    InjectMouseDown(at.x, at.y, kEventMouseButtonSecondary);
    InjectMouseUp(at.x, at.y, kEventMouseButtonSecondary);
    for (int i = 0; i < 5; ++i)
        GetMainEventLoop()->advance(0.05);
    return at;
}

// A right-click on a read-out opens the copy-and-paste menu with its top-left
// corner just right of and below the cursor (from a read-out in the lower half of
// the window, as every popup there, with its bottom edge on the read-out's top).
// "Copy" puts the read-out's text on the clipboard and changes nothing; "Paste" of
// a value's text sets the read-out's parameter in the engine as one undo step, and
// the read-out then shows the parameter's own text; a text that is no value
// changes nothing and leaves the read-out showing what it showed ("TEXT": the
// read-out's text before the click). The menu closes after either choice, and on
// a click outside it.
TEST(ProductEditor, TheCopyAndPasteMenuOfAReadOutCopiesItsTextAndPastesAValue) {
    struct Case {
        const char* readout;
        const char* bridge;
        const char* clipboard; // put on the clipboard before the right-click
        const char* choice;    // the menu's button clicked; null: a click outside the menu
        const char* place; // of the menu's top-left corner from the cursor
        const char* expected;
    };
    const Case cases[] = {
        {"ui.main-window.panel.satframe.drive.readout", "ui.sat-drive-bridge", "before", ".copy", "+5 +3",
         "clipboard TEXT | value kept | steps 0 | closed | shows TEXT"},
        {"ui.main-window.panel.xover.freq.readout", "ui.xover-freq-bridge", "150", ".paste", "+5 +3",
         "clipboard 150 | value 150 | steps 1 | closed | shows 150"},
        {"ui.main-window.panel.out.gain.readout", "ui.outgain-bridge", "-6", ".paste", "+5 above",
         "clipboard -6 | value 0.501187 | steps 1 | closed | shows -6.0"},
        {"ui.main-window.panel.out.gain.readout", "ui.outgain-bridge", "loud", ".paste", "+5 above",
         "clipboard loud | value kept | steps 0 | closed | shows TEXT"},
        {"ui.main-window.panel.satframe.gain.readout", "ui.sat-gain-bridge", "3", nullptr, "+5 +3",
         "clipboard 3 | value kept | steps 0 | closed | shows TEXT"},
    };
    TempFolder folder;
    const ChildResult child = withEditor(folder, [&](ChildReport& report, ProductEditor& editor) {
        kor::CAudioInterfaceBase* base = editor.effect.effect()->interfaceBase.get();
        auto historySize = [&] {
            kor::CStructArray<kor::CString, 32> labels;
            int position = 0;
            base->getUndoHistory(labels, position);
            return static_cast<int>(labels.getCount());
        };
        for (const Case& c : cases) {
            std::string& line = report[std::string(c.readout) + " " + c.clipboard];
            auto* readout = editor.find<kor::CReadOut>(c.readout);
            auto* bridge = editor.find<kor::CParamBridgeAudio>(c.bridge);
            if (readout == nullptr || bridge == nullptr) {
                line = "missing";
                continue;
            }
            kor::CClipboard::setText(kor::CString(c.clipboard));
            const std::string text = textOf(readout, ".");
            double before = 0.0, after = 0.0;
            bridge->getRealValue(0, 0, &before);
            const int steps = historySize();
            ResetInjectedInput();
            const kor::CPoint at = rightClickOn(readout);
            kor::CView* menu = popupOf(readout);
            kor::CObject* window = menu != nullptr ? menu->findObjectInternal(menu->getStringAttribute(kor::CString("window")))
                                                   : nullptr;
            if (window == nullptr) {
                line = "no menu";
                continue;
            }
            const kor::CString windowPath = window->getFullName();
            // Where the window system shows the menu's content.
            auto* menuWindow = dynamic_cast<kor::CWindow*>(window);
            Rect content{-1, -1, -1, -1};
            if (menuWindow != nullptr && menuWindow->getViewWindowRef() != nullptr)
                GetWindowBounds(menuWindow->getViewWindowRef(), kWindowContentRgn, &content);
            // Below the cursor; from the lower half of the window, above the read-out.
            const double readoutTop = at.y - readout->viewArea->totalRect.height / 2;
            char place[64];
            if (content.bottom == readoutTop)
                std::snprintf(place, sizeof place, "%+.0f above", content.left - at.x);
            else
                std::snprintf(place, sizeof place, "%+.0f %+.0f", content.left - at.x, content.top - at.y);
            report[std::string("place ") + c.readout + " " + c.clipboard] = place;
            if (c.choice != nullptr) {
                clickOn(dynamic_cast<kor::CView*>(menu->findObjectInternal(kor::CString(c.choice))));
            } else {
                // A click on the main window's title, away from the menu and every control.
                clickOn(editor.find<kor::CView>("ui.main-window.panel.title"));
            }
            for (int i = 0; i < 5; ++i)
                GetMainEventLoop()->advance(0.05);
            kor::CString pasted;
            kor::CClipboard::getText(pasted);
            bridge->getRealValue(0, 0, &after);
            char value[64];
            std::snprintf(value, sizeof value, "%g", after);
            line = "clipboard " + (str(pasted) == text && text != c.clipboard ? std::string("TEXT") : str(pasted)) +
                   " | value " + (after == before ? std::string("kept") : std::string(value)) + " | steps " +
                   std::to_string(historySize() - steps) + " | " +
                   (readout->findObjectInternal(windowPath) == nullptr ? "closed" : "open") + " | shows " +
                   (textOf(readout, ".") == text ? std::string("TEXT") : textOf(readout, "."));
        }
    });
    expectOpened(child);
    EXPECT_EQ(child.report.at("logged"), "");
    for (const Case& c : cases) {
        const std::string key = std::string(c.readout) + " " + c.clipboard;
        EXPECT_EQ(child.report.at(key), c.expected) << key;
        EXPECT_EQ(child.report.at("place " + key), c.place) << key;
    }
}

} // namespace
} // namespace kortest
