// The user-interface parameter's values and change bracket, read on the wire that
// the editor sends to the engine end (BridgeFixture's lines) and in the engine's
// undo history.
#include "UI/Binding/UIParamFixture.h"

#include <functional>

namespace kortest {
namespace {

using kor::CString;
using kor::CUIParam;

typedef std::vector<std::string> Texts;

class UIParamValues : public UIParamFixture {
protected:
    // A ui-param of group 0 on an active "mix" bridge.
    CUIParam* mixParam(const char* name = "ui-param") {
        activeBridge("mix-bridge", "plugin.modMain.mix");
        return quietUIParam({{"bridge", "ui.mix-bridge"}}, name);
    }
};

// Brackets, writes and their records: a record opens at the first write of the
// outermost bracket and closes at its end; a bracket without writes leaves the
// start armed with its arguments for the next write.
TEST_F(UIParamValues, ChangeBracketTable) {
    CUIParam* p = mixParam();
    const double quarter = 0.25;
    const double half = 0.5;
    const struct {
        const char* name;
        std::function<void()> run;
        Texts sent;
    } cases[] = {
        {"a write outside a bracket opens no record", [&] { p->setAutomationValue(0, &quarter); },
         {"7 #-1 0:0+1 0.25"}},
        {"nested brackets: one record from the first write to the outer end",
         [&] {
             p->beginChange(false, -1);
             p->beginChange(true, 7);
             p->setAutomationValue(0, &quarter);
             p->setAutomationValue(0, &half);
             p->endChange();
             EXPECT_TRUE(p->changeStarted);
             p->endChange();
         },
         {"0 #1 Dry mix change (1) 0 -1", "7 #1 0:0+1 0.25", "7 #1 0:0+1 0.5", "2 #1 "}},
        {"a bracket without writes arms the next write",
         [&] {
             p->beginChange(true, 3);
             p->endChange();
             EXPECT_TRUE(p->pendingChangeStart);
             p->setAutomationValue(0, &half);
             EXPECT_FALSE(p->pendingChangeStart);
             p->beginChange(false, -1);
             p->endChange();
         },
         {"0 #2 Dry mix change (1) 1 3", "7 #2 0:0+1 0.5", "2 #2 "}},
        {"real values and runs of automation values",
         [&] {
             const double three[3] = {0.1, 0.2, 0.3};
             const double forty = 40.0;
             p->beginChange(false, -1);
             p->setRealValue(0, &forty);
             p->setAutomationValues(1, 3, three);
             p->endChange();
         },
         {"0 #3 Dry mix change (1) 0 -1", "7 #3 0:0+1 40", "7 #3 0:1+3 0.1 0.2 0.3", "2 #3 "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t from = mark();
        c.run();
        EXPECT_EQ(sent(from), c.sent);
        EXPECT_EQ(p->changeDepth, 0);
        EXPECT_FALSE(p->changeStarted);
    }
    // Each gesture is one step of the engine's history (after its first entry);
    // the write outside a record is none.
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{3, 4}));
}

// An inactive ui-param (a negative element) drops a write and the armed start with
// it: no record opens, and the next bracket starts afresh.
TEST_F(UIParamValues, AWriteWhileInactiveDropsValueAndArming) {
    activeBridge("mix-bridge", "plugin.modMain.mix");
    CUIParam* p = quietUIParam({{"bridge", "ui.mix-bridge"}, {"element", "-1"}});
    const double half = 0.5;
    const size_t from = mark();
    p->beginChange(true, 4);
    p->setAutomationValue(1, &half);
    EXPECT_FALSE(p->pendingChangeStart);
    EXPECT_FALSE(p->combinable);
    EXPECT_EQ(p->combineId, -1);
    p->endChange();
    EXPECT_EQ(sent(from), Texts{});
    EXPECT_EQ(owner->take(), Texts{"deactivate"});
}

// The outermost end finishes a started change even when the ui-param has turned
// inactive meanwhile, so no record stays open.
TEST_F(UIParamValues, AFinishWhileInactiveClosesTheRecord) {
    CUIParam* p = mixParam();
    const double half = 0.5;
    const size_t from = mark();
    p->beginChange(false, -1);
    p->setAutomationValue(0, &half);
    EXPECT_EQ(takeChain(p->setAttribute(CString("element"), -1, true)), Lines{});
    p->setAutomationValue(0, &half);
    p->endChange();
    EXPECT_EQ(sent(from), (Texts{"0 #1 Dry mix change (1) 0 -1", "7 #1 0:0+1 0.5", "2 #1 "}));
    EXPECT_FALSE(p->changeStarted);
    pump();
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{1, 2}));
}

// Reads: the current values of the group, the defaults past its element count,
// the default text there; an inactive ui-param reads 0 and the empty text.
TEST_F(UIParamValues, ReadsPastTheGroupFallBackToDefaults) {
    kor::CParamBridgeAudio* b = activeBridge("bands-bridge", "plugin.modMain.bands");
    CUIParam* p = quietUIParam({{"bridge", "ui.bands-bridge"}, {"element", "1"}, {"group", "0"}});
    const double cut[2] = {0.5, 0.25};
    b->setAutomationValues(0, 0, 2, cut, true);
    pump();
    ASSERT_EQ(b->getElementCount(0), 2);
    EXPECT_DOUBLE_EQ(p->getRealValue(0), 25.0);
    EXPECT_DOUBLE_EQ(p->getAutomationValue(0), 0.25);
    EXPECT_DOUBLE_EQ(p->getRealValue(2), 4.0) << "element 3 lies past the group: its default";
    EXPECT_DOUBLE_EQ(p->getAutomationValue(2), 0.04);
    CString text;
    p->getStringValue(0, text, 0);
    EXPECT_EQ(str(text), "25.00");
    p->getStringValue(2, text, 0);
    EXPECT_EQ(str(text), "4.00");

    EXPECT_EQ(takeChain(p->setAttribute(CString("element"), -3, true)), Lines{});
    EXPECT_DOUBLE_EQ(p->getRealValue(3), 0.0);
    EXPECT_DOUBLE_EQ(p->getAutomationValue(3), 0.0);
    p->getStringValue(3, text, 0);
    EXPECT_EQ(str(text), "");
}

// The number a display shows: the converter's text of the element named (not
// offset by the ui-param's element), with a trailing k for thousands.
TEST_F(UIParamValues, DisplayValueTable) {
    kor::CObject* made = nullptr;
    ASSERT_EQ(addChild(ui, made, "test:text-bridge", "text-bridge", {}), Lines{});
    auto* textBridge = dynamic_cast<CTextBridge*>(made);
    CUIParam* p = quietUIParam({{"bridge", "ui.text-bridge"}, {"element", "2"}});
    const struct {
        const char* text;
        double value;
    } cases[] = {{"2.5k", 2500.0}, {"2.5K", 2500.0}, {"-3,5", -3.5}, {"120", 120.0}, {"k", 0.0},
                 {"1.2 kHz", 0.0}, {"", 0.0},         {"x1k", 0.0},   {"-0k", 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        textBridge->text = c.text;
        EXPECT_DOUBLE_EQ(p->getDisplayValue(0.5, 1), c.value);
        EXPECT_EQ(textBridge->lastComponent, 1);
    }
    sharedAttribute("wheel", "0.5");
    CUIParam* shared = quietUIParam({{"shared-attribute", "ui.global-data.wheel"}}, "shared");
    EXPECT_DOUBLE_EQ(shared->getDisplayValue(0.5, 0), 0.0) << "no bridge";
}

// Writes to a shared attribute: the value as text with four decimals (the first of
// several); the ui-param's text follows when the attribute's value comes back.
TEST_F(UIParamValues, SharedAttributeWritesAndReset) {
    kor::CSharedAttribute* wheel = sharedAttribute("mouse-wheel-precision", "0.5");
    CUIParam* p = quietUIParam({{"shared-attribute", "ui.global-data.mouse-wheel-precision"},
                                {"shared-attribute-value",
                                 "{*/ui.global-data.mouse-wheel-precision mouse-wheel-precision}"}});
    const double fine = 0.123456;
    const double two = 2.0;
    const double three[3] = {0.75, 0.5, 0.25};
    const struct {
        const char* name;
        std::function<void()> write;
        const char* stored;
    } cases[] = {
        {"automation value", [&] { p->setAutomationValue(0, &fine); }, "0.1235"},
        {"real value", [&] { p->setRealValue(3, &two); }, "2.0000"},
        {"three automation values write the first", [&] { p->setAutomationValues(0, 3, three); }, "0.7500"},
        {"reset writes the default", [&] { p->reset(-1); }, "0.5"},
        {"inside a bracket", [&] {
             p->beginChange(false, -1);
             p->setAutomationValue(0, &fine);
             p->endChange();
         }, "0.1235"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        runLoop();
        EXPECT_EQ(sharedValue(wheel), c.stored);
        EXPECT_EQ(str(p->sharedValueText), c.stored);
    }
}

// Resets through the bridge: one undo step of its own, named after the group; an
// inactive ui-param resets nothing.
TEST_F(UIParamValues, ResetThroughTheBridge) {
    CUIParam* p = mixParam();
    size_t from = mark();
    p->reset(-1);
    p->reset(0);
    EXPECT_EQ(sent(from), (Texts{"0 #1 Dry mix reset (1) 0 -1", "8 0 -1 #1", "2 #1 ",
                                 "0 #2 Dry mix reset (1) 0 -1", "8 0 0 #2", "2 #2 "}));
    EXPECT_EQ(takeChain(p->setAttribute(CString("element"), -1, true)), Lines{});
    from = mark();
    p->reset(0);
    EXPECT_EQ(sent(from), Texts{});
}

// A group copy is exactly one parameter change of the target group, whatever
// bracket is open; to the own group it is nothing.
TEST_F(UIParamValues, CopyToGroup) {
    CUIParam* p = mixParam();
    const double share = 0.3;
    p->setAutomationValue(0, &share);
    pump();
    size_t from = mark();
    p->copyToGroup(0);
    EXPECT_EQ(sent(from), Texts{});
    p->beginChange(false, -1);
    p->copyToGroup(3);
    EXPECT_EQ(sent(from), (Texts{"0 #1 Dry mix change (4) 0 -1", "7 #1 3:0+1r 0.3", "2 #1 "}));
    EXPECT_TRUE(p->pendingChangeStart) << "the open bracket is left alone";
    p->endChange();
    pump();
    EXPECT_DOUBLE_EQ(value("mix", 3), 0.3);
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{1, 2}));
}

// A parameter of two components per element: the copy carries every component of
// every element, so the target group equals the source.
TEST_F(UIParamValues, CopyToGroupCarriesEveryComponent) {
    activeBridge("pair-bridge", "plugin.modMain.pair");
    CUIParam* p = quietUIParam({{"bridge", "ui.pair-bridge"}});
    const std::vector<double> source = engineValues("pair", 0);
    ASSERT_EQ(source.size(), 4u);
    p->copyToGroup(2);
    pump();
    EXPECT_EQ(engineValues("pair", 2), source);
    EXPECT_DOUBLE_EQ(p->getRealValue(1), source[2]) << "the first component of element 1";
}

} // namespace
} // namespace kortest
