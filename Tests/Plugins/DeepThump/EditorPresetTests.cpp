// The preset views over the engine end of the product: the product started up with
// its tables, effects opened as a host opens them, and editors of a description
// holding the link, the plug-in control, the two preset lists, the DC filter mode
// selector and two preset managers (Tests/Data/Descriptions/EditorPresets.xml)
// attached to them. The engine's answers come back when the connectors' timers
// poll on the event loop stand-in. Reset, copy and A/B change the instance's values
// as a user expects; a default preset set in one editor's preset manager reaches
// every open editor's instance once per write; the lists show the product's factory
// presets and embedded routing and DC filter presets, the DC filter manager's user
// presets follow them in the mode selector, and a choice changes the instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Audio/AU/CAudioInterfaceClientConnectorAU.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Audio/Presets/CAudioPreset.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplication.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CResourceReader.h"
#include "EditorPresetsResources.h"
#include "EditorRoot.h"
#include "Platform/EventLoop.h"
#include "Support/ChildProcess.h"
#include "Support/ClassRegistration.h"
#include "Support/ErrorChain.h"
#include "Support/LinkTimer.h"
#include "Support/ProductEffect.h"
#include "Support/ProductStartUp.h"
#include "UI/Presets/CDynListPresets.h"
#include "UI/Presets/CPluginControl.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Presets/CQuickPresetSelector.h"
#include "UI/Text/CTextEditor.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"

using namespace kor;
using kortest::ChildReport;

namespace {

using kortest::kOneTick;
const char* const kLfGain = "plugin.modMain.modDeepThump.lf-gain";

CAudioParam* param(kortest::ProductEffect& effect, const char* name) {
    return effect.effect()->paramCollector->getParam(CString(name));
}

double valueOf(kortest::ProductEffect& effect, const char* name) {
    const double* values = param(effect, name)->values.getGroupValues(0);
    return values != nullptr ? values[0] : -1.0;
}

// Sets element 0 of group 0 as the engine's own change.
void setValue(kortest::ProductEffect& effect, const char* name, double value) {
    CAudioParam* target = param(effect, name);
    CAudioParamChangeData change;
    change.count = 1;
    change.replace = 1;
    change.setInfo(target->values.info);
    change.values = &value;
    target->setElements(change, nullptr, CAudioParamDist());
}

std::string shortNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string joined(CDynList* list, int id) {
    CStructArray<CString, 32> items;
    list->generateList(id, items);
    std::string out;
    for (const CString& item : items)
        out += (item == CTextWrapper::SeparatorLine ? std::string("---") : kortest::str(item)) + "|";
    return out;
}

unsigned long run(CObject* object, const char* event, std::initializer_list<std::pair<const char*, int>> ints = {}) {
    CMap<CString, CAttribute> args;
    for (const auto& [key, value] : ints)
        args.insertNode(CString(key))->value.setInt(value);
    return object->runEvent(CString(event), args);
}

// The product's connector, keeping the type of every message its editor sends.
class RecordingConnectorAU : public CAudioInterfaceClientConnectorAU {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        auto* connector = new RecordingConnectorAU;
        connector->setHandlers(handlers);
        return connector;
    }
    void sendDataToBase(CByteBuffer& data) override {
        if (data.getCapacity() >= 4)
            types.push_back(static_cast<int>(data[0] | data[1] << 8 | data[2] << 16 |
                                             static_cast<unsigned>(data[3]) << 24));
        CAudioInterfaceClientConnectorAU::sendDataToBase(data);
    }
    // How many messages of a type were sent.
    int count(int type) const { return static_cast<int>(std::count(types.begin(), types.end(), type)); }

    std::vector<int> types;
};

// The link's message that hands the engine a new default preset.
constexpr int kSetDefaultPreset = 17;

// Selects a row of a list as the user does: the list reports it.
std::string choose(CTextView* list, int row) {
    list->textEditor->selectParagraph(row);
    return kortest::takeErrorText(list->sendEvent(CString("selected-paragraph-changed"), false));
}

// Edits a row of a list as its edit box does: the new text, then the list's report.
std::string edit(CTextView* list, int row, const char* text) {
    list->textEditor->changeParagraph(row, CString(text));
    return kortest::takeErrorText(list->sendEvent(CString("paragraph-text-changed"), false));
}

// An editor of the description on an instance; the unit variable must outlive it.
struct PresetEditor {
    PresetEditor(AudioUnit* unit, ChildReport& report, const std::string& name) {
        kortest::registerClass<RecordingConnectorAU>("test:interface-client-connector-au");
        const std::string load =
            kortest::takeErrorText(kortest::loadEditorRoot(*unit, "EditorPresets.xml", root));
        report["load " + name] = load.empty() ? "0" : load;
        control = dynamic_cast<CPluginControl*>(root->findObjectInternal(CString("ui.plugin-control")));
        presets = dynamic_cast<CDynListPresets*>(root->findObjectInternal(CString("ui.main.quick-preset-list.presets")));
        routing = dynamic_cast<CDynListPresets*>(root->findObjectInternal(CString("ui.main.routing.presets")));
        selector = dynamic_cast<CQuickPresetSelector*>(root->findObjectInternal(CString("ui.main.selector")));
        client = dynamic_cast<CAudioInterfaceClient*>(root->findObjectInternal(CString("ui.interface-client")));
        connector = dynamic_cast<RecordingConnectorAU*>(
            root->findObjectInternal(CString("ui.interface-client-connector")));
        manager = dynamic_cast<CPresetManager*>(root->findObjectInternal(CString("ui.main.manager")));
        dcManager =
            dynamic_cast<CPresetManager*>(root->findObjectInternal(CString("ui.main.dcfilter-manager")));
        report["objects " + name] = ok() ? "found" : "missing";
    }
    ~PresetEditor() { root->release(); }
    bool ok() const {
        return control && presets && routing && selector && client && connector && manager &&
               manager->bankList && dcManager;
    }

    CObject* root = nullptr;
    CPluginControl* control = nullptr;
    CDynListPresets* presets = nullptr;
    CDynListPresets* routing = nullptr;
    CQuickPresetSelector* selector = nullptr;
    CAudioInterfaceClient* client = nullptr;
    RecordingConnectorAU* connector = nullptr;
    CPresetManager* manager = nullptr;
    CPresetManager* dcManager = nullptr;
};

void poll() {
    GetMainEventLoop()->advance(kOneTick);
    GetMainEventLoop()->advance(kOneTick);
}

TEST(EditorPresets, ResetCopyAndABChangeTheInstanceAsAUserExpects) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        if (report["start"] != "ok")
            return;
        CResourceReader::registerResources(embedded::EditorPresetsResources::Table);
        kortest::ProductEffect effect;
        report["configure"] = std::to_string(effect.configure(48000.0, 2));
        AudioUnit unit = effect.unit();
        {
            PresetEditor editor(&unit, report, "one");
            if (!editor.ok())
                return;
            poll();
            const double start = valueOf(effect, kLfGain);
            setValue(effect, kLfGain, 2.0);
            report["copy"] = kortest::takeErrorText(run(editor.control, "on-copy"));
            setValue(effect, kLfGain, 0.5);
            report["ab"] = kortest::takeErrorText(run(editor.control, "on-ab"));
            report["after ab"] = shortNumber(valueOf(effect, kLfGain));
            run(editor.control, "on-ab");
            report["after second ab"] = shortNumber(valueOf(effect, kLfGain));
            poll();
            const size_t steps = editor.client->getUndoNames().getCount();
            report["reset"] = kortest::takeErrorText(run(editor.control, "on-reset"));
            poll();
            report["after reset"] =
                shortNumber(valueOf(effect, kLfGain)) + (valueOf(effect, kLfGain) == start ? " start" : "");
            const CStructArray<CString, 32>& names = editor.client->getUndoNames();
            report["steps"] = std::to_string(names.getCount() - steps) + " " +
                              (names.getCount() > 0 ? kortest::str(names[names.getCount() - 1]) : "");
        }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.at("start"), "ok");
    EXPECT_EQ(child.report.at("load one"), "0");
    ASSERT_EQ(child.report.at("objects one"), "found");
    EXPECT_EQ(child.report.at("copy"), "");
    EXPECT_EQ(child.report.at("ab"), "");
    EXPECT_EQ(child.report.at("after ab"), "2");
    EXPECT_EQ(child.report.at("after second ab"), "0.5");
    EXPECT_EQ(child.report.at("reset"), "");
    EXPECT_EQ(child.report.at("after reset").substr(child.report.at("after reset").find(' ') + 1), "start");
    EXPECT_EQ(child.report.at("steps"), "1 Master reset");
}

TEST(EditorPresets, ADefaultSetInOneManagerReachesTheInstanceOfEveryOpenEditorOncePerWrite) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        if (report["start"] != "ok")
            return;
        CResourceReader::registerResources(embedded::EditorPresetsResources::Table);
        kortest::ProductEffect one;
        kortest::ProductEffect two;
        one.configure(48000.0, 2);
        two.configure(48000.0, 2);
        AudioUnit unitOne = one.unit();
        AudioUnit unitTwo = two.unit();
        {
            // Two editors on the first instance, one on the second.
            PresetEditor a(&unitOne, report, "a");
            PresetEditor b(&unitOne, report, "b");
            PresetEditor c(&unitTwo, report, "c");
            if (!a.ok() || !b.ok() || !c.ok())
                return;
            poll();
            PresetEditor* editors[] = {&a, &b, &c};
            auto sent = [&] {
                std::string out;
                for (PresetEditor* e : editors)
                    out += std::to_string(e->connector->count(kSetDefaultPreset));
                return out;
            };
            report["sent at start"] = sent();
            // A user of editor x makes the first instance's current program, with the
            // gain at the value, the default: Session Bank, its current row, set-default.
            auto setDefault = [&](PresetEditor& x, double gain, const std::string& key) {
                setValue(one, kLfGain, gain);
                setValue(two, kLfGain, 2.0);
                report[key + " choose"] = choose(x.manager->bankList, 0) + choose(x.manager->presetList, 0);
                report[key + " set"] = kortest::takeErrorText(run(x.manager, "preset-set-default"));
                poll();
                report[key + " sent"] = sent();
                report[key + " loaded"] = std::to_string(a.control->defaultPresetLoaded) +
                                          std::to_string(b.control->defaultPresetLoaded) +
                                          std::to_string(c.control->defaultPresetLoaded);
                // The current values stayed; a reset on either instance goes to the new default.
                report[key + " values"] =
                    shortNumber(valueOf(one, kLfGain)) + " " + shortNumber(valueOf(two, kLfGain));
                setValue(one, kLfGain, 1.0);
                run(c.control, "on-reset");
                run(x.control, "on-reset");
                report[key + " reset"] =
                    shortNumber(valueOf(one, kLfGain)) + " " + shortNumber(valueOf(two, kLfGain));
            };
            setDefault(a, 4.0, "first");
            setDefault(b, 3.0, "second");

            // The stored default damaged (cut short, as a broken file): each control
            // reads it, keeps the default it had and hands that on again.
            CByteBuffer stored;
            LocalData->getData(CString(CAudioParamRegistry::DefPresetItemName), stored, tag("aprs"));
            report["stored"] = std::to_string(stored.getCapacity() > 8);
            CByteBuffer cut;
            cut.realloc(stored.getCapacity() > 3 ? stored.getCapacity() - 3 : 0);
            std::copy(stored.getData(), stored.getData() + cut.getCapacity(), cut.getData());
            LocalData->setData(CString(CAudioParamRegistry::DefPresetItemName), cut, nullptr, tag("aprs"));
            poll();
            report["damaged sent"] = sent();
            setValue(one, kLfGain, 1.0);
            setValue(two, kLfGain, 2.0);
            run(a.control, "on-reset");
            run(c.control, "on-reset");
            report["damaged reset"] =
                shortNumber(valueOf(one, kLfGain)) + " " + shortNumber(valueOf(two, kLfGain));
        }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.at("start"), "ok");
    ASSERT_EQ(child.report.at("objects c"), "found");
    EXPECT_EQ(child.report.at("sent at start"), "000");
    for (const char* key : {"first", "second"}) {
        EXPECT_EQ(child.report.at(std::string(key) + " choose"), "") << key;
        EXPECT_EQ(child.report.at(std::string(key) + " set"), "") << key;
        EXPECT_EQ(child.report.at(std::string(key) + " loaded"), "111") << key;
    }
    // One setDefaultPreset per editor and write; the current values stay.
    EXPECT_EQ(child.report.at("first sent"), "111");
    EXPECT_EQ(child.report.at("first values"), "4 2");
    EXPECT_EQ(child.report.at("first reset"), "4 4");
    EXPECT_EQ(child.report.at("second sent"), "222");
    EXPECT_EQ(child.report.at("second values"), "3 2");
    EXPECT_EQ(child.report.at("second reset"), "3 3");
    EXPECT_EQ(child.report.at("stored"), "1");
    EXPECT_EQ(child.report.at("damaged sent"), "333");
    EXPECT_EQ(child.report.at("damaged reset"), "3 3");
}

TEST(EditorPresets, TheListsShowTheProductsPresetsAndAChoiceChangesTheInstance) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        if (report["start"] != "ok")
            return;
        CResourceReader::registerResources(embedded::EditorPresetsResources::Table);
        kortest::ProductEffect effect;
        effect.configure(48000.0, 2);
        AudioUnit unit = effect.unit();
        {
            PresetEditor editor(&unit, report, "one");
            if (!editor.ok())
                return;
            report["banks before"] = joined(editor.presets, 0);
            poll();
            report["factory"] = joined(editor.presets, 2);
            report["programs"] = std::to_string(editor.presets->sessionNames.getCount()) + " active " +
                                 std::to_string(editor.presets->getActiveItem(1));
            run(editor.presets, "activate-preset", {{"list-id", 2}, {"index", 1}});
            poll();
            report["after factory choice"] = kortest::str(effect.effect()->paramRegistry->getCurrentProgramName());

            report["routing"] = joined(editor.routing, 0);
            run(editor.routing, "activate-preset", {{"list-id", 0}, {"index", 5}});
            report["ms-pairs"] = shortNumber(valueOf(effect, "plugin.modMain.io-params.ms-pairs"));

            report["dc stock"] = joined(editor.selector, 0);
            report["dc title"] = kortest::str(editor.selector->getStringAttribute(CString("title")));
            CMap<CString, CAttribute> pick;
            pick.insertNode(CString("selected-list"))->value.setString("preset-list");
            pick.insertNode(CString("selected-index"))->value.setString("3");
            report["pick"] = kortest::takeErrorText(editor.selector->runEvent(CString("popup-result"), pick));
            poll();
            report["dc title after"] = kortest::str(editor.selector->getStringAttribute(CString("title")));

            // The DC filter editor's manager adds the current state as a user preset and
            // the user names it: the selector lists it after a separator.
            report["dc add"] = kortest::takeErrorText(run(editor.dcManager, "preset-add"));
            poll();
            report["dc added"] = joined(editor.selector, 0);
            report["dc rename"] = edit(editor.dcManager->presetList, 0, "Mine");
            poll();
            report["dc with user"] = joined(editor.selector, 0);
        }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.at("start"), "ok");
    EXPECT_EQ(child.report.at("load one"), "0");
    ASSERT_EQ(child.report.at("objects one"), "found");
    EXPECT_EQ(child.report.at("banks before"), "Session Bank|Factory ROM|");
    EXPECT_EQ(child.report.at("factory"),
              "Default|Tight Kick|Sub Octave Bass|Warm Saturation|Pumping Drive|Mono Low End|Deep Boom|"
              "Bass Guitar Glue|Gentle Lift|Rumble Cut|Dub Weight|Mix Bus Weight|Parallel Thump|");
    EXPECT_EQ(child.report.at("programs"), "13 active 0");
    EXPECT_EQ(child.report.at("after factory choice"), "9qkx:Tight Kick");
    // None of the embedded routing presets needs a side chain; mid/side is there.
    EXPECT_EQ(child.report.at("routing"),
              "Stereo|Mono|Left only|Right only|Swapped|Mid/side|Dual mono|Quad|5.1|");
    EXPECT_EQ(child.report.at("ms-pairs"), "1");
    const std::string stock = child.report.at("dc stock");
    EXPECT_EQ(stock.substr(0, 4), "Off|");
    EXPECT_EQ(std::count(stock.begin(), stock.end(), '|'), 8);
    EXPECT_EQ(stock.find("---"), std::string::npos);
    EXPECT_EQ(child.report.at("pick"), "");
    std::vector<std::string> names;
    for (size_t at = 0, next; at < stock.size(); at = next + 1) {
        next = stock.find('|', at);
        names.push_back(stock.substr(at, next - at));
    }
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(child.report.at("dc title after"), names[3]);
    EXPECT_EQ(child.report.at("dc add"), "");
    EXPECT_EQ(child.report.at("dc added"), stock + "---|Preset|");
    EXPECT_EQ(child.report.at("dc rename"), "");
    EXPECT_EQ(child.report.at("dc with user"), stock + "---|Mine|");
}

} // namespace
