#pragma once
// Parameter bridges on the link's loopback fixture (Support/LinkFixture.h): one
// editor (client 1) whose "ui" holds the bridges, and a recorder that hears their
// "param-change". Besides the fixture's parameters (the 8-group "drymix", "bands"
// of 2 groups of 5 elements, the text "preset-name"), the engine has:
//   "xover-freq"  single-group, 20..300, default 100, visual name "X-over freq";
//   "mix"         8 groups, percent 0..100, default 0, visual name "Dry mix";
//   "pair"        elements of two components (real 0..10, percent 0..100%,
//                 held as 0..1), defaults (1, 50%) and (2, 60%).
// What the editor sends is read back from its connector, one line per message:
//   "0 #<serial> <name> <combinable> <key>", "1 #<serial>", "2 #<serial> <name>",
//   "5 <path>", "6", "7 #<undo serial> <group>:<first>+<count>[r] <values>",
//   "8 <group> <element> #<undo serial>"
// where an undo id prints as its serial (#-1 for none).
#include <memory>
#include <string>
#include <vector>

#include "Audio/Params/CAudioParamDef.h"
#include "Core/Streams/CMemoryReader.h"
#include "Support/EditorTree.h"
#include "Support/LinkFixture.h"
#include "UI/Binding/CParamBridgeAudio.h"

namespace kortest {

class BridgeFixture : public link::LinkFixture {
protected:
    BridgeFixture() {
        registerClass<kor::CParamBridgeAudio>("ui:param-bridge");
        registerClass<CAnswerListener>("test:answer-listener");
        define("xover-freq", {{"converter", "real"},
                              {"min-values", "20"},
                              {"max-values", "300"},
                              {"def-values", "100"},
                              {"is-storable", "true"},
                              {"is-single-group", "true"},
                              {"visual-name", "X-over freq"}});
        define("mix", {{"converter", "percent"},
                       {"min-values", "0"},
                       {"max-values", "100"},
                       {"def-values", "0;0;0;0;0;0;0;0"},
                       {"is-storable", "true"},
                       {"visual-name", "Dry mix"}});
        define("pair", {{"converter", "real percent"},
                        {"element-size", "2"},
                        {"min-values", "0 0"},
                        {"max-values", "10 100"},
                        {"def-values", "1*50,2*60"},
                        {"visual-name", "Pair"}});
        editor = std::make_unique<link::Editor>(engine, 1);
        ui = editor->root->findObjectInternal(kor::CString("ui"));
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(ui, made, "test:answer-listener", "recorder", {}), Lines{});
        recorder = dynamic_cast<CAnswerListener*>(made);
        engine->pump();
    }

    // A bridge of the editor on a parameter ("" for none), its "param-change"
    // recorded. The engine's answers wait until pump().
    kor::CParamBridgeAudio* bridge(const char* name, const char* param) {
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(ui, made, "ui:param-bridge", name,
                           {{"interface-client", "ui.interface-client"}, {"param", param}}),
                  Lines{});
        recorder->listenObject(made->getFullName(), kor::CString("param-change"), kor::CString("on-answer"));
        return dynamic_cast<kor::CParamBridgeAudio*>(made);
    }
    // A bridge with the engine's description and values delivered, its events
    // forgotten.
    kor::CParamBridgeAudio* activeBridge(const char* name, const char* param) {
        kor::CParamBridgeAudio* made = bridge(name, param);
        engine->pump();
        recorder->answers.clear();
        return made;
    }

    void pump() { engine->pump(); }

    // The recorded "param-change" events, as "group offset+count" and " r<is-replacing>"
    // when present.
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const auto& answer : recorder->answers) {
            std::string line = answer.at("group") + " " + answer.at("element-offset") + "+" +
                               answer.at("element-count");
            if (answer.count("is-replacing"))
                line += " r" + answer.at("is-replacing");
            out.push_back(line);
        }
        return out;
    }

    // What the editor sent from message index `from` on, as described above.
    std::vector<std::string> sent(size_t from) const {
        std::vector<std::string> out;
        for (size_t i = from; i < editor->connector->sent.size(); ++i)
            out.push_back(describe(editor->connector->sent[i]));
        return out;
    }
    size_t mark() const { return editor->connector->sent.size(); }

    // The engine's values of a group of a parameter of "plugin.modMain".
    std::vector<double> engineValues(const char* relative, int group) {
        return groupValues(param(relative)->values, group);
    }

    static std::string number(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }

    std::unique_ptr<link::Editor> editor;
    kor::CObject* ui = nullptr;
    CAnswerListener* recorder = nullptr;

private:
    void define(const char* name, const AttributeList& attributes) {
        kor::CObject* modMain = tree.shared->findObjectInternal(kor::CString("audio.modMain"));
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(modMain, made, "audio:param", name, attributes), Lines{}) << name;
        auto* def = dynamic_cast<kor::CAudioParamDef*>(made);
        ASSERT_NE(def, nullptr);
        tree.collector->getParam(kor::CString("plugin.modMain.") + name)
            ->assignParamInfo(def->info, nullptr, kor::CAudioParamDist());
    }

    static std::string id(int value) { return value == -1 ? "#-1" : "#" + std::to_string(value & 0xFFFF); }

    static std::string describe(const link::Bytes& message) {
        kor::CMemoryReader in(message.data(), static_cast<int>(message.size()));
        auto i32 = [&in] {
            int v = 0;
            kor::CErrorCodeInfo::release(in.readInt32(v));
            return v;
        };
        auto text = [&in] {
            kor::CString s;
            kor::CErrorCodeInfo::release(in.readString(s));
            return str(s);
        };
        const int type = i32();
        switch (type) {
        case 0: {
            const int undo = i32();
            const std::string name = text();
            const int combinable = i32();
            return "0 " + id(undo) + " " + name + " " + std::to_string(combinable) + " " + std::to_string(i32());
        }
        case 1:
            return "1 " + id(i32());
        case 2: {
            const int undo = i32();
            return "2 " + id(undo) + " " + text();
        }
        case 5:
            return "5 " + text();
        case 6:
            return "6";
        case 7: {
            i32();
            const int undo = i32();
            kor::CAudioParamChangeData change;
            kor::CAudioParamChangeData::CLoader loader;
            if (kor::CErrorCodeInfo* bad = kor::CErrorCodeInfo::fromCode(loader.load(in, change))) {
                kor::CErrorCodeInfo::release(kor::CErrorCodeInfo::toCode(bad));
                return "7 unreadable";
            }
            std::string line = "7 " + id(undo) + " " + std::to_string(change.group) + ":" +
                               std::to_string(change.firstElement) + "+" + std::to_string(change.count) +
                               (change.replace ? "r" : "");
            for (int v = 0; v < change.count * change.elementSize; ++v)
                line += " " + (change.isStringData() ? "'" + str(loader.items.getString(
                                                                 kor::valueToItemId(change.values[v]))) + "'"
                                                     : number(change.values[v]));
            return line;
        }
        case 8: {
            i32();
            const int group = i32();
            const int element = i32();
            return "8 " + std::to_string(group) + " " + std::to_string(element) + " " + id(i32());
        }
        default:
            return std::to_string(type);
        }
    }
};

} // namespace kortest
