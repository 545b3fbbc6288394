// Audio value lists in their modes over bridges on the loopback engine end: the
// items each mode makes from the link's counts and the parameters, the empty list
// while a ui-param is missing or inactive, the rebuild triggers, and outside
// input held to what a list holds.
#include "UI/Binding/ValueListAudioFixture.h"

namespace kortest {
namespace {

using kor::CString;
using kor::CValueListAudio;

typedef std::vector<std::string> Texts;

class ValueListAudio : public ValueListAudioFixture {};

// A parameter bridge over a range of its own whose values have no names but the
// first, as an enumeration of one value is.
class CRangeBridge : public kor::CParamBridge {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CRangeBridge;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }
    bool isActive() const override { return true; }
    double getMinValue(int) const override { return minimum; }
    double getMaxValue(int) const override { return maximum; }
    CString convertRealToStringValue(double value, int) override {
        return value == minimum ? CString("First") : CString("Reserve");
    }
    double minimum = 1.0;
    double maximum = 1.0;

protected:
    CRangeBridge() = default;
};

// A parameter bridge that counts the texts asked of it (the knob-label form) and
// answers them with the automation value.
class CountingBridge : public kor::CParamBridge {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CountingBridge;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }
    bool isActive() const override { return true; }
    CString convertAutomationToStringValue(double value, int, int mode) override {
        ++asked;
        return CString(std::to_string(mode).c_str()) + ":" + kor::ftos(value, 2);
    }
    int asked = 0;

protected:
    CountingBridge() = default;
};

// A knob scale: "value-count" labels at automation 0, 1/(n-1), ... 1 in the
// bridge's knob-circle form; one value sits at 0.5; none is an empty list.
TEST_F(ValueListAudio, KnobScaleLabelsAreTheBridgesTexts) {
    kor::CParamBridgeAudio* gain = activeBridge("gain-bridge", "plugin.modMain.gain");
    CValueListAudio* scale = list("scale", {{"mode", "audio-min-max"}, {"bridge", "ui.gain-bridge"},
                                            {"format-id", "knob-circle"}, {"value-count", "7"}});
    Texts expected;
    for (int i = 0; i < 7; ++i)
        expected.push_back(str(gain->convertAutomationToStringValue(i / 6.0, 0, 1)));
    EXPECT_EQ(values(scale), expected);
    EXPECT_NE(expected.front(), expected.back());
    EXPECT_EQ(scale->formatId, 1);

    EXPECT_EQ(takeChain(scale->setAttribute(CString("value-count"), "1", true)), Lines{});
    EXPECT_EQ(values(scale), Texts{str(gain->convertAutomationToStringValue(0.5, 0, 1))});
    EXPECT_EQ(takeChain(scale->setAttribute(CString("value-count"), "0", true)), Lines{});
    EXPECT_EQ(values(scale), Texts{});
}

// "format-id": "knob-circle" 1, "automation-string" and "normal" both 2; "none"
// and unknown texts take the per-element texts of the parameter.
TEST_F(ValueListAudio, FormatIdsTable) {
    kor::CParamBridgeAudio* gain = activeBridge("gain-bridge", "plugin.modMain.gain");
    const struct {
        const char* id;
        int number;
    } cases[] = {{"knob-circle", 1}, {"automation-string", 2}, {"normal", 2}, {"none", -1}, {"Normal", -1}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string name = "scale" + std::to_string(n++);
        CValueListAudio* scale = list(name.c_str(), {{"mode", "audio-min-max"}, {"bridge", "ui.gain-bridge"},
                                                     {"format-id", c.id}, {"value-count", "3"}});
        EXPECT_EQ(scale->formatId, c.number);
        Texts expected;
        for (int i = 0; i < 3; ++i) {
            kor::CString text;
            if (c.number == -1)
                gain->getStringValue(0, i, 0, text, 0);
            else
                text = gain->convertAutomationToStringValue(i / 2.0, 0, c.number);
            expected.push_back(str(text));
        }
        EXPECT_EQ(values(scale), expected);
    }
}

// Without a bridge the labels run from "min-value" to "max-value" through the
// format; a format that is not one number gives empty labels.
TEST_F(ValueListAudio, MinMaxWithoutBridgePrintsTheFormat) {
    CValueListAudio* plain = list("plain", {{"mode", "audio-min-max"}, {"min-value", "0"}, {"max-value", "10"},
                                            {"format", "%1.0f"}, {"value-count", "3"}});
    EXPECT_EQ(values(plain), (Texts{"0", "5", "10"}));
    const std::string huge = "1" + std::string(60, '0');
    CValueListAudio* wide = list("wide", {{"mode", "audio-min-max"}, {"min-value", ("-" + huge).c_str()},
                                          {"max-value", huge.c_str()}, {"format", "%40.2f dB"}, {"value-count", "2"}});
    for (const std::string& label : values(wide))
        EXPECT_EQ(label.size(), 47u);
    CValueListAudio* bad = list("bad", {{"mode", "audio-min-max"}, {"min-value", "0"}, {"max-value", "1"},
                                         {"format", "%s%n"}, {"value-count", "2"}});
    EXPECT_EQ(values(bad), (Texts{"", ""}));
}

// The count modes follow the link's counts.
TEST_F(ValueListAudio, CountModes) {
    CValueListAudio* outs = list("outs", {{"mode", "audio-outs"}});
    EXPECT_EQ(values(outs), (Texts{"OUT1", "OUT2"}));
    CValueListAudio* channels = list("channels", {{"mode", "audio-channels"}});
    EXPECT_EQ(values(channels), (Texts{"A", "B", "C", "D", "E", "F", "G", "H"}));
    CValueListAudio* groups = list("groups", {{"mode", "audio-groups"}});
    EXPECT_EQ(values(groups), (Texts{"1", "2", "3", "4", "5", "6", "7", "8"}));

    editor->client->updateIOChannelCounts(3, 0, 1);
    EXPECT_EQ(values(outs), Texts{});
    editor->client->updateInternalChannelCount(3);
    EXPECT_EQ(values(channels), (Texts{"A", "B", "C"}));
    setText(groupNames, 1, "");
    setText(groupNames, 0, "Kick");
    editor->client->updateGroupCount(3);
    EXPECT_EQ(values(groups), (Texts{"Kick", "?", "3"}));
}

// Inputs: the names, "?" for an empty one, the side-chain inputs (the last ones)
// between "(" and ")".
TEST_F(ValueListAudio, InputsWithSideChain) {
    setText(inNames, 2, "");
    setText(inNames, 3, "S2");
    CValueListAudio* ins = list("ins", {{"mode", "audio-ins"}});
    EXPECT_EQ(values(ins), (Texts{"L", "R", "(?)"}));
    editor->client->updateIOChannelCounts(4, 2, 2);
    EXPECT_EQ(values(ins), (Texts{"L", "R", "(?)", "(S2)"}));
}

// The name of the selector's group, following it.
TEST_F(ValueListAudio, CurrentGroupName) {
    setText(groupNames, 2, "Bass");
    CValueListAudio* current = list("current", {{"mode", "audio-curgroup"}, {"group-selector", "ui.groupsel"}});
    EXPECT_EQ(values(current), Texts{"1"});
    EXPECT_EQ(takeChain(selector->setGroupIndex(2)), Lines{});
    EXPECT_EQ(values(current), Texts{"Bass"});
}

// Enumerations: the names, stopping at the first "Reserve" with hide reserve on;
// an enumeration whose first value has no name gives the numbers (0 left out
// with the empty value, "n;n" with a separator); one value gives nothing.
TEST_F(ValueListAudio, EnumerationsTable) {
    activeBridge("switch3-bridge", "plugin.modMain.switch3");
    activeBridge("numbers-bridge", "plugin.modMain.numbers");
    registerClass<CRangeBridge>("test:range-bridge");
    kor::CObject* range = nullptr;
    ASSERT_EQ(addChild(ui, range, "test:range-bridge", "single-bridge", {}), Lines{});
    const struct {
        const char* name;
        AttributeList attributes;
        Texts values;
        Texts raw;
    } cases[] = {
        {"names, hide reserve", {{"bridge", "ui.switch3-bridge"}}, {"Off", "On"}, {"Off", "On"}},
        {"names", {{"bridge", "ui.switch3-bridge"}, {"is-hide-reserve", "false"}},
         {"Off", "On", "Reserve"}, {"Off", "On", "Reserve"}},
        {"numbers", {{"bridge", "ui.numbers-bridge"}}, {"0", "1", "2"}, {"0", "1", "2"}},
        {"numbers with the empty value", {{"bridge", "ui.numbers-bridge"}, {"add-empty-value", "true"}},
         {"---", "1", "2"}, {"---", "1", "2"}},
        {"numbers with a separator",
         {{"bridge", "ui.numbers-bridge"}, {"add-empty-value", "true"}, {"separator-char", ";"}},
         {"---", "1", "2"}, {"---", "1;1", "2;2"}},
        {"one value", {{"bridge", "ui.single-bridge"}}, {}, {}},
        {"one value with the empty value", {{"bridge", "ui.single-bridge"}, {"add-empty-value", "true"}},
         {"---"}, {"---"}},
        {"no bridge", {}, {}, {}},
        {"no bridge, the empty value left out", {{"add-empty-value", "true"}}, {}, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AttributeList attributes = c.attributes;
        attributes.push_back({"mode", "audio-enum-value"});
        const std::string name = "enum" + std::to_string(n++);
        CValueListAudio* made = list(name.c_str(), attributes);
        EXPECT_EQ(values(made), c.values);
        EXPECT_EQ(rawValues(made), c.raw);
    }
}

// The texts of every element of the parameter's group, in form 1, following the
// parameter's changes.
TEST_F(ValueListAudio, ParamValues) {
    kor::CParamBridgeAudio* gain = activeBridge("gain-bridge", "plugin.modMain.gain");
    CValueListAudio* made = list("values", {{"mode", "audio-param-values"}, {"bridge", "ui.gain-bridge"}});
    auto expected = [&] {
        Texts out;
        for (int e = 0; e < gain->getElementCount(0); ++e) {
            CString text;
            gain->getStringValue(0, e, 0, text, 1);
            out.push_back(str(text));
        }
        return out;
    };
    EXPECT_EQ(values(made), expected());
    ASSERT_EQ(values(made).size(), 1u);
    const std::string before = values(made).front();
    setValues(gain, {-12.0, 6.0, 3.0});
    EXPECT_EQ(values(made), expected());
    ASSERT_EQ(values(made).size(), 3u);
    EXPECT_NE(values(made).front(), before);
}

// While a ui-param of the list is inactive the list is empty, without the empty
// value or the manual items; it comes back when the parameter does.
TEST_F(ValueListAudio, InactiveParamEmptiesTheListWithItsLeadingItems) {
    kor::CParamBridgeAudio* later = activeBridge("later-bridge", "plugin.modMain.not-yet");
    CValueListAudio* made = list("later", {{"mode", "audio-enum-value"}, {"bridge", "ui.later-bridge"},
                                           {"add-empty-value", "true"}});
    EXPECT_EQ(values(made), Texts{});
    EXPECT_EQ(made->allActive, 0);
    EXPECT_EQ(takeChain(later->setAttribute(CString("param"), "plugin.modMain.switch3", true)), Lines{});
    pump();
    EXPECT_EQ(values(made), (Texts{"---", "Off", "On"}));
    EXPECT_EQ(made->allActive, 1);
}

// "group-change": another group rebuilds, the same one does not; one without a
// usable "index" makes the group -1.
TEST_F(ValueListAudio, GroupChangeRebuildsOnlyForAnotherGroup) {
    registerClass<CountingBridge>("test:counting-bridge");
    kor::CObject* made = nullptr;
    ASSERT_EQ(addChild(ui, made, "test:counting-bridge", "counting-bridge", {}), Lines{});
    auto* counting = dynamic_cast<CountingBridge*>(made);
    CValueListAudio* scale = list("scale", {{"mode", "audio-min-max"}, {"bridge", "ui.counting-bridge"},
                                            {"format-id", "automation-string"}, {"value-count", "3"}});
    EXPECT_EQ(values(scale), (Texts{"2:0.00", "2:0.50", "2:1.00"}));
    auto change = [&](const char* index) {
        kor::CMap<CString, kor::CAttribute> args;
        if (index != nullptr)
            args.insertNode("index")->value.setString(index);
        EXPECT_EQ(takeChain(scale->runEvent(CString("group-change"), args)), Lines{});
    };
    change("2");
    EXPECT_EQ(scale->currentGroup, 2);
    const int asked = counting->asked;
    change("2");
    EXPECT_EQ(counting->asked, asked);
    change(nullptr);
    EXPECT_EQ(scale->currentGroup, -1);
    EXPECT_EQ(counting->asked, asked + 3);
    change("x");
    EXPECT_EQ(counting->asked, asked + 3);
}

// Outside input held to what lists hold: counts from the link, a value count of
// a million and an enumeration of a billion values give bounded lists at once.
TEST_F(ValueListAudio, OutsideInputGivesBoundedLists) {
    CValueListAudio* groups = list("groups", {{"mode", "audio-groups"}});
    CValueListAudio* channels = list("channels", {{"mode", "audio-channels"}});
    CValueListAudio* ins = list("ins", {{"mode", "audio-ins"}});
    CValueListAudio* outs = list("outs", {{"mode", "audio-outs"}});
    editor->client->updateGroupCount(255);
    editor->client->updateInternalChannelCount(255);
    editor->client->updateIOChannelCounts(255, 255, 300);
    EXPECT_EQ(values(groups).size(), 8u);
    EXPECT_EQ(values(channels).size(), 8u);
    EXPECT_EQ(values(ins).size(), 32u);
    EXPECT_EQ(values(ins).front(), "(L)");
    EXPECT_EQ(values(outs).size(), 32u);
    EXPECT_EQ(values(outs).back(), "OUT32");
    editor->client->updateGroupCount(-3);
    editor->client->updateInternalChannelCount(-3);
    editor->client->updateIOChannelCounts(-3, -3, -3);
    EXPECT_EQ(values(groups), Texts{});
    EXPECT_EQ(values(channels), Texts{});
    EXPECT_EQ(values(ins), Texts{});
    EXPECT_EQ(values(outs), Texts{});

    CValueListAudio* many = list("many", {{"mode", "audio-min-max"}, {"min-value", "0"}, {"max-value", "1"},
                                          {"format", "%g"}, {"value-count", "1000000"}});
    EXPECT_EQ(values(many).size(), 64u);
    EXPECT_EQ(values(many).back(), "1");
    EXPECT_EQ(takeChain(many->setAttribute(CString("value-count"), "-5", true)), Lines{});
    EXPECT_EQ(values(many), Texts{});

    activeBridge("huge-bridge", "plugin.modMain.huge");
    CValueListAudio* huge = list("huge", {{"mode", "audio-enum-value"}, {"bridge", "ui.huge-bridge"}});
    ASSERT_EQ(values(huge).size(), 1024u);
    EXPECT_EQ(values(huge).front(), "0");
    EXPECT_EQ(values(huge).back(), "1023");
}

// Descriptions that name no mode, no routing label mode or no selector fail the
// list's initialisation with the messages the texts give.
TEST_F(ValueListAudio, InitialisationFailuresTable) {
    const struct {
        const char* name;
        AttributeList attributes;
        const char* message;
    } cases[] = {
        {"no mode", {{"mode", "Manual"}}, "Invalid value list mode specified: Manual"},
        {"no routing label mode", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "groups"}},
         "Invalid routing label mode specified: groups"},
        {"no selector", {{"mode", "audio-curgroup"}}, "cannot be empty"},
        {"not a selector", {{"mode", "audio-routing-labels"}, {"group-selector", "ui.grouping-bridge"}},
         "incompatible type"},
        {"no bridge object", {{"mode", "audio-enum-value"}, {"bridge", "ui.nothing"}}, "non-existent object"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lines errors;
        const std::string name = "bad" + std::to_string(n++);
        list(name.c_str(), c.attributes, &errors);
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.front().find(c.message), std::string::npos) << errors.front();
    }
}

} // namespace
} // namespace kortest
