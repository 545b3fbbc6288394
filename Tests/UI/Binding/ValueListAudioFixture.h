#pragma once
// Audio value lists over bridges on the loopback engine end: the engine holds the
// routing parameters of "io-params" as the product defines them (group names,
// grouping, input names, input routing, mid/side pairs) and, for the optional
// routing slots and the parameter modes, a side-chain list, a channel mute list
// and a few enumerations and a gain; the editor has a bridge on each at the path
// the lists name. The engine reports 8 internal channels and groups, 3 inputs (1
// side-chain) and 2 outputs. A list is made under "ui" with its attributes, the
// description's common ones filled in.
#include <string>
#include <vector>

#include "UI/Binding/CValueListAudio.h"
#include "UI/Binding/UIParamFixture.h"
#include "UI/Text/CTextWrapper.h"

namespace kortest {

class ValueListAudioFixture : public UIParamFixture {
protected:
    ValueListAudioFixture() : previousPrefix(kor::CTextWrapper::DisabledPrefix) {
        registerClass<kor::CValueListAudio>("ui:value-list");
        kor::CTextWrapper::DisabledPrefix = "[N/A]";
        kor::CObject* paramcvt = tree.shared->findObjectInternal(kor::CString("audio.paramcvt"));
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(paramcvt, made, "audio:cvt-enum", "enum", {{"state-names", ""}}), Lines{});
        EXPECT_EQ(addChild(paramcvt, made, "audio:cvt-enum", "enum-mspairs", {{"state-names", "---;MS1;MS2;MS3;MS4"}}),
                  Lines{});
        define("io-params.grouping", {{"converter", "enum"}, {"min-values", "0"}, {"max-values", "7"},
                                      {"def-values", "0,0,1,1,2,2,3,3"}, {"is-single-group", "true"},
                                      {"visual-name", "Grouping"}});
        define("io-params.in-channel-names",
               {{"converter", "text"}, {"data-type", "string"},
                {"def-values", "L,R,IN3,IN4,IN5,IN6,IN7,IN8,IN9,IN10,IN11,IN12,IN13,IN14,IN15,IN16"},
                {"is-single-group", "true"}, {"visual-name", "Input names"}});
        define("io-params.in-routing", {{"converter", "enum"}, {"min-values", "0"}, {"max-values", "16"},
                                        {"def-values", "1,2,0,0,0,0,0,0"}, {"is-single-group", "true"},
                                        {"visual-name", "Input routing"}});
        define("io-params.ms-pairs", {{"converter", "enum-mspairs"}, {"min-values", "0"}, {"max-values", "4"},
                                      {"def-values", "0,0,0,0,0,0,0,0"}, {"is-single-group", "true"},
                                      {"visual-name", "M/S pairs"}});
        define("sidechain", {{"converter", "enum"}, {"min-values", "-1"}, {"max-values", "7"},
                             {"def-values", "-1,-1,-1,-1,-1,-1,-1,-1"}, {"is-single-group", "true"}});
        define("channel-mute", {{"converter", "enable"}, {"min-values", "0"}, {"max-values", "1"},
                                {"def-values", "0,0,0,0,0,0,0,0"}, {"is-single-group", "true"}});
        // Off, On and a value without a name.
        define("switch3", {{"converter", "enable"}, {"min-values", "0"}, {"max-values", "2"}, {"def-values", "0"}});
        // Values without any name.
        define("numbers", {{"converter", "enum"}, {"min-values", "0"}, {"max-values", "2"}, {"def-values", "0"}});
        define("huge", {{"converter", "enum"}, {"min-values", "0"}, {"max-values", "1000000000"},
                        {"def-values", "0"}});
        define("gain", {{"converter", "gain"}, {"min-values", "-24"}, {"max-values", "24"}, {"def-values", "0"},
                        {"visual-name", "Gain"}});

        groupNames = activeBridge("group-names-bridge", "plugin.modMain.io-params.group-names");
        grouping = activeBridge("grouping-bridge", "plugin.modMain.io-params.grouping");
        inNames = activeBridge("in-channel-names-bridge", "plugin.modMain.io-params.in-channel-names");
        inRouting = activeBridge("in-routing-bridge", "plugin.modMain.io-params.in-routing");
    }
    ~ValueListAudioFixture() override { kor::CTextWrapper::DisabledPrefix = previousPrefix; }

    // A parameter of "plugin.modMain" ("io-params.<name>" for the routing ones)
    // known to the engine.
    void define(const char* relative, const AttributeList& attributes) {
        std::string path = relative;
        std::string name = path;
        kor::CObject* parent = tree.shared->findObjectInternal(kor::CString("audio.modMain"));
        const size_t dot = path.rfind('.');
        if (dot != std::string::npos) {
            parent = parent->getNamedChild(kor::CString(path.substr(0, dot).c_str()));
            name = path.substr(dot + 1);
        }
        ASSERT_NE(parent, nullptr) << relative;
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(parent, made, "audio:param", name.c_str(), attributes), Lines{}) << relative;
        auto* def = dynamic_cast<kor::CAudioParamDef*>(made);
        ASSERT_NE(def, nullptr);
        tree.collector->getParam(kor::CString("plugin.modMain.") + relative)
            ->assignParamInfo(def->info, nullptr, kor::CAudioParamDist());
    }

    // A list under "ui" with the description's common attributes, overridden by
    // the given ones; failing the test on an error unless errors is given.
    kor::CValueListAudio* list(const char* name, const AttributeList& attributes, Lines* errors = nullptr) {
        AttributeList all = {{"mode", "manual"},          {"is-hide-reserve", "true"}, {"routing-label-mode", "full"},
                             {"routing-label-disable-current", "false"}, {"format", ""}, {"max-value", ""},
                             {"min-value", ""},           {"format-id", "none"},      {"bridge", ""},
                             {"group-selector", ""},      {"value-count", "0"},       {"add-empty-value", "false"},
                             {"is-add-manual-items", "false"}, {"max-capacity", "0"}, {"separator-char", ""}};
        for (const auto& [key, value] : attributes) {
            bool replaced = false;
            for (auto& entry : all)
                if (std::string(entry.first) == key) {
                    entry.second = value;
                    replaced = true;
                }
            if (!replaced)
                all.push_back({key, value});
        }
        kor::CObject* made = nullptr;
        const Lines lines = addChild(ui, made, "ui:value-list", name, all);
        if (errors != nullptr)
            *errors = lines;
        else
            EXPECT_EQ(lines, Lines{}) << name;
        return dynamic_cast<kor::CValueListAudio*>(made);
    }

    static std::vector<std::string> values(const kor::CValueList* made) {
        std::vector<std::string> out;
        if (made == nullptr)
            return out;
        for (const kor::CString& item : made->values)
            out.push_back(str(item));
        return out;
    }
    static std::vector<std::string> rawValues(const kor::CValueList* made) {
        std::vector<std::string> out;
        for (const kor::CString& item : made->rawValues)
            out.push_back(str(item));
        return out;
    }

    // Real values of a single-group parameter written from element 0 on (the rest
    // cut), taken back from the engine.
    void setValues(kor::CParamBridgeAudio* bridge, const std::vector<double>& real) {
        bridge->setElements(0, 0, static_cast<int>(real.size()), real.data(), true);
        pump();
    }
    void setText(kor::CParamBridgeAudio* bridge, int element, const char* text) {
        bridge->setStringValue(0, element, 0, kor::CString(text));
        pump();
    }

    kor::CString previousPrefix;
    kor::CParamBridgeAudio* groupNames = nullptr;
    kor::CParamBridgeAudio* grouping = nullptr;
    kor::CParamBridgeAudio* inNames = nullptr;
    kor::CParamBridgeAudio* inRouting = nullptr;
};

} // namespace kortest
