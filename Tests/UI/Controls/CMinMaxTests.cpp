// The min-max range: its ends from "min" and "max" or from two ui-params, and the
// "min-max-update" it sends only when an end moves by more than the double epsilon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/EditorTree.h"
#include "Support/RecordingConsole.h"
#include "UI/Binding/UIParamFixture.h"
#include "UI/Controls/CMinMax.h"

namespace kortest {
namespace {

using kor::CMinMax;
using kor::CString;

class MinMaxTest : public UIParamFixture {
protected:
    MinMaxTest() {
        registerClass<CMinMax>("ui:min-max");
        registerClass<CAnswerListener>("test:answer-listener");
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(ui, made, "test:answer-listener", "recorder", {}), Lines{});
        recorder = dynamic_cast<CAnswerListener*>(made);
    }

    // "ui.range" with the attributes, its events recorded from its making on.
    CMinMax* make(const AttributeList& attributes) {
        recorder->listenObject(CString("ui.range"), CString("min-max-update"), CString("on-answer"));
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(ui, made, "ui:min-max", "range", attributes), Lines{});
        return dynamic_cast<CMinMax*>(made);
    }
    // A text bridge "ui.<name>" showing the text.
    CTextBridge* bridge(const char* name, const char* text) {
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(ui, made, "test:text-bridge", name, {}), Lines{});
        auto* b = dynamic_cast<CTextBridge*>(made);
        b->text = text;
        return b;
    }
    kor::CUIParam* endParam(CMinMax* range, const char* name, const AttributeList& attributes) {
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(range, made, "ui:ui-param", name, attributes), Lines{});
        return dynamic_cast<kor::CUIParam*>(made);
    }
    // The events heard since the last call: "-" without parameters, else "min-max".
    std::vector<std::string> heard() {
        std::vector<std::string> out;
        for (const auto& answer : recorder->answers)
            out.push_back(answer.count("min-max") ? answer.at("min-max") : "-");
        recorder->answers.clear();
        return out;
    }
    static void set(CMinMax* range, const char* name, double value) {
        EXPECT_EQ(takeChain(range->setAttribute(CString(name), value, true)), Lines{});
    }

    CAnswerListener* recorder = nullptr;
};

using Heard = std::vector<std::string>;

TEST_F(MinMaxTest, AttributesSetTheEndsAndAnnounceOnlyRealChanges) {
    CMinMax* range = make({{"min", "-48"}, {"max", "6"}, {"is-log", "false"}, {"scale-power", "1.0"}});
    EXPECT_EQ(range->min, -48.0);
    EXPECT_EQ(range->max, 6.0);
    EXPECT_FALSE(range->isLog);
    EXPECT_EQ(range->scalePower, 1.0);
    EXPECT_EQ(heard(), (Heard{"-", "-"}));
    set(range, "min", -48.0);
    set(range, "min", -48.0 + 1e-16);
    EXPECT_EQ(heard(), Heard{});
    EXPECT_EQ(range->min, -48.0);
    set(range, "max", 1e-15);
    set(range, "max", 1e-15 + 1e-16);
    EXPECT_EQ(heard(), Heard{"-"});
    EXPECT_EQ(range->max, 1e-15);
    // The order of the ends is the description's: nothing swaps them.
    set(range, "min", 10.0);
    EXPECT_EQ(heard(), Heard{"-"});
    EXPECT_EQ(range->min, 10.0);
    EXPECT_EQ(range->max, 1e-15);
}

// The shaping settings read in init are noted when missing; the ends have
// handlers and are read only when set.
TEST_F(MinMaxTest, WithoutAttributesTheRangeIsEmptyAndThePowerZero) {
    RecordingConsole log;
    CMinMax* range = make({});
    EXPECT_EQ(range->min, 0.0);
    EXPECT_EQ(range->max, 0.0);
    EXPECT_EQ(range->scalePower, 0.0);
    EXPECT_FALSE(range->isLog);
    EXPECT_EQ(heard(), Heard{});
    EXPECT_EQ(log.lines(), (Lines{"attr not found: is-log (bool) // ui.range",
                                  "attr not found: scale-power (double) // ui.range"}));
}

// Both ends from the display texts of their parameters; a parameter's change moves
// its end; one inactive ui-param collapses the range to [0, 0] with one event.
TEST_F(MinMaxTest, TwoUIParamsGiveTheRangeAndOneInactiveEmptiesIt) {
    CTextBridge* low = bridge("low", "20");
    CTextBridge* high = bridge("high", "2.5k");
    CMinMax* range = make({{"min", "-48"}, {"max", "6"}});
    heard();
    endParam(range, "ui-param-min", {{"bridge", "ui.low"}});
    // One of the two alone changes nothing.
    EXPECT_EQ(range->min, -48.0);
    EXPECT_EQ(heard(), Heard{});
    kor::CUIParam* maxParam = endParam(range, "ui-param-max", {{"bridge", "ui.high"}});
    EXPECT_EQ(range->min, 20.0);
    EXPECT_EQ(range->max, 2500.0);
    EXPECT_EQ(heard(), Heard{"ui.range"});

    low->text = "30";
    paramChange(low, 0, 0, 1);
    EXPECT_EQ(range->min, 30.0);
    EXPECT_EQ(heard(), Heard{"ui.range"});
    paramChange(high, 0, 0, 1);
    EXPECT_EQ(heard(), Heard{});

    EXPECT_EQ(takeChain(maxParam->setAttribute(CString("element"), -1, true)), Lines{});
    EXPECT_EQ(range->min, 0.0);
    EXPECT_EQ(range->max, 0.0);
    EXPECT_EQ(heard(), Heard{"ui.range"});
    // An attribute sets its end again until the next recomputation.
    set(range, "max", 6.0);
    EXPECT_EQ(range->max, 6.0);
    EXPECT_EQ(takeChain(maxParam->setAttribute(CString("element"), 0, true)), Lines{});
    heard();
    // Active again: the range follows the parameters again.
    EXPECT_TRUE(maxParam->checkActiveState());
    EXPECT_EQ(heard(), Heard{"ui.range"});
    EXPECT_EQ(range->min, 30.0);
    EXPECT_EQ(range->max, 2500.0);
}

TEST_F(MinMaxTest, AUIParamOnASharedAttributeGivesZeroAndOthersAreIgnored) {
    sharedAttribute("top", "12");
    bridge("low", "-20");
    CMinMax* range = make({{"min", "-48"}, {"max", "6"}});
    heard();
    endParam(range, "ui-param-min", {{"bridge", "ui.low"}});
    endParam(range, "ui-param-other", {{"bridge", "ui.low"}});
    EXPECT_EQ(heard(), Heard{});
    endParam(range, "ui-param-max", {{"shared-attribute", "ui.global-data.top"}});
    EXPECT_EQ(range->min, -20.0);
    EXPECT_EQ(range->max, 0.0);
    EXPECT_EQ(heard(), Heard{"ui.range"});
}

} // namespace
} // namespace kortest
