// The parameter bridge's way in: listening, the description and the mirror, the
// "param-change" events, reads and conversions, and changes from the engine as
// outside input. Bridges run on the link's loopback fixture with a real engine
// end (BridgeFixture.h).
#include "UI/Binding/BridgeFixture.h"

#include <tuple>

#include "Support/RecordingConsole.h"

namespace kortest {
namespace {

using kor::CParamBridge;
using kor::CParamBridgeAudio;
using kor::CString;

typedef std::vector<std::string> Texts;

class ParamBridge : public BridgeFixture {};

// A bridge that has listened but heard nothing yet: every read gives the inactive
// answer, and outputs stay as the caller left them.
TEST_F(ParamBridge, BeforeADescriptionEveryReadGivesTheInactiveAnswer) {
    CParamBridgeAudio* b = bridge("drymix-bridge", "plugin.modMain.mix");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->isActive());
    EXPECT_NE(b->getParamInfo(), nullptr);
    EXPECT_EQ(b->getDefAutomationValue(0), 0.5);
    EXPECT_EQ(b->getDefRealValue(0), 0.0);
    EXPECT_EQ(str(b->getDefStringValue(0)), "");
    EXPECT_EQ(str(b->getDefStringValue(0, 1)), "");
    EXPECT_EQ(b->convertAutomationToRealValue(0.7, 0), 0.0);
    EXPECT_EQ(str(b->convertAutomationToStringValue(0.7, 0)), "");
    EXPECT_EQ(str(b->convertRealToStringValue(70.0, 0)), "");
    EXPECT_EQ(b->getElementCount(0), 0);
    EXPECT_EQ(b->getMinValue(0), 0.0);
    EXPECT_EQ(b->getMaxValue(0), 0.0);
    double out[2] = {-7.0, -7.0};
    b->getRealValue(0, 0, out);
    b->getAutomationValue(0, 0, out);
    EXPECT_EQ(out[0], -7.0);
    CString text("stale");
    b->getStringValue(0, 0, 0, text);
    EXPECT_EQ(str(text), "");
    EXPECT_TRUE(events().empty());
}

// The description arrives as eight "param-change" events for groups 0 to 7, with
// no elements and without "is-replacing", then the engine's values per group as
// replacing changes; also for a parameter of one group.
TEST_F(ParamBridge, DescriptionAnnouncesEightGroupsThenTheValuesOfEachGroup) {
    const Texts info = {"0 0+0", "1 0+0", "2 0+0", "3 0+0", "4 0+0", "5 0+0", "6 0+0", "7 0+0"};
    CParamBridgeAudio* single = bridge("xover-freq-bridge", "plugin.modMain.xover-freq");
    pump();
    Texts expected = info;
    expected.push_back("0 0+1 r1");
    EXPECT_EQ(events(), expected);
    EXPECT_TRUE(single->isActive());
    EXPECT_TRUE(single->isSingleGroup());

    recorder->answers.clear();
    bridge("bands-bridge", "plugin.modMain.bands");
    pump();
    expected = info;
    expected.insert(expected.end(), {"0 0+5 r1", "1 0+5 r1"});
    EXPECT_EQ(events(), expected);
}

// Reads once the engine's values are mirrored: an element beyond the group reads
// default element e, beyond the defaults default element 0; a group the mirror
// lacks reads the defaults; negative indexes read the defaults too.
TEST_F(ParamBridge, LookupsFallBackToDefaultElementThenElementZero) {
    CParamBridgeAudio* b = activeBridge("pair-bridge", "plugin.modMain.pair");
    // The engine holds (1, 0.5), (2, 0.6) in group 0 (the percentages held as
    // fractions); the editor writes (7, 0.7) there as element 0 and the engine sends
    // the change back.
    const double seven[2] = {7.0, 0.7};
    b->setRealValue(0, 0, seven);
    pump();
    const struct {
        int group;
        int element;
        double first;
        double second;
    } cases[] = {{0, 0, 7, 0.7}, {0, 1, 2, 0.6}, {0, 2, 1, 0.5}, {0, 9, 1, 0.5}, {5, 1, 2, 0.6},
                 {5, 3, 1, 0.5}, {-1, 1, 2, 0.6}, {0, -3, 1, 0.5}, {-1, -1, 1, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.group) + "/" + std::to_string(c.element));
        double out[2] = {0, 0};
        b->getRealValue(c.group, c.element, out);
        EXPECT_EQ(out[0], c.first);
        EXPECT_EQ(out[1], c.second);
        // Automation values through each component's converter (both linear here).
        b->getAutomationValue(c.group, c.element, out);
        EXPECT_DOUBLE_EQ(out[0], c.first / 10.0);
        EXPECT_DOUBLE_EQ(out[1], c.second);
    }
    EXPECT_EQ(b->getElementCount(0), 2);
    EXPECT_EQ(b->getElementCount(1), 0);
    EXPECT_EQ(b->getElementCount(-1), 0);
    EXPECT_EQ(b->getElementCount(8), 0);
    EXPECT_EQ(b->getDefRealValue(1), 2.0);
    EXPECT_EQ(b->getDefRealValue(4), 1.0);
    EXPECT_EQ(b->getDefRealValue(-2), 1.0);
    EXPECT_DOUBLE_EQ(b->getDefAutomationValue(1), 0.2);
    EXPECT_EQ(b->getMinValue(1), 0.0);
    EXPECT_EQ(b->getMaxValue(1), 1.0);
    EXPECT_EQ(b->getMaxValue(2), 0.0);
    EXPECT_EQ(b->getMaxValue(-1), 0.0);
}

// Texts through the component's converter; a component not below the element size
// gives the empty text; a text parameter gives the item its element names.
TEST_F(ParamBridge, TextsComeFromTheConvertersAndTheMirrorsItems) {
    CParamBridgeAudio* pair = activeBridge("pair-bridge", "plugin.modMain.pair");
    CString text;
    pair->getStringValue(0, 1, 0, text);
    EXPECT_EQ(str(text), "2.00");
    pair->getStringValue(0, 1, 1, text);
    EXPECT_EQ(str(text), "60.0");
    text = CString("stale");
    pair->getStringValue(0, 1, 2, text);
    EXPECT_EQ(str(text), "");
    pair->getStringValue(0, 1, -1, text);
    EXPECT_EQ(str(text), "");
    EXPECT_EQ(str(pair->convertRealToStringValue(3.5, 0)), "3.50");
    EXPECT_EQ(str(pair->convertAutomationToStringValue(0.25, 1)), "25.0");
    EXPECT_EQ(str(pair->convertAutomationToStringValue(0.25, 5)), "");
    EXPECT_EQ(pair->convertAutomationToRealValue(0.5, 0), 5.0);
    EXPECT_EQ(pair->convertAutomationToRealValue(0.5, 2), 0.0);
    EXPECT_EQ(str(pair->getDefStringValue(1)), "2.00");

    CParamBridgeAudio* name = activeBridge("preset-name-bridge", "plugin.modMain.preset-name");
    name->getStringValue(0, 0, 0, text);
    EXPECT_EQ(str(text), "Default");
}

// A change whose layout differs from the mirror's (another revision here) is
// dropped without an event.
TEST_F(ParamBridge, ChangeOfAnotherLayoutChangesNothing) {
    CParamBridgeAudio* b = activeBridge("drymix-bridge", "plugin.modMain.mix");
    const double value = 40.0;
    kor::CAudioParamChangeData change;
    change.group = 0;
    change.count = 1;
    change.setInfo(b->mirror.info);
    change.revision += 1;
    change.values = &value;
    b->onParamChange(change);
    change.setInfo(b->mirror.info);
    change.elementSize = 2;
    b->onParamChange(change);
    EXPECT_TRUE(events().empty());
    double out = -1;
    b->getRealValue(0, 0, &out);
    EXPECT_EQ(out, 0.0);
}

// A changed path stops listening (message 6) and makes the bridge inactive at
// once; the same path again listens anew under a new id; an empty path listens to
// nothing. The mirror keeps its values until a new description comes.
TEST_F(ParamBridge, ChangedPathUnlistensAndTheSamePathListensAnew) {
    CParamBridgeAudio* b = activeBridge("drymix-bridge", "plugin.modMain.mix");
    const int firstId = b->listenId;
    size_t from = mark();
    ASSERT_EQ(takeChain(b->setAttribute(CString("param"), CString("plugin.modMain.mix"), true)), Texts{});
    EXPECT_EQ(sent(from), (Texts{"6", "5 plugin.modMain.mix"}));
    EXPECT_FALSE(b->isActive());
    EXPECT_NE(b->listenId, firstId);
    double out = -1;
    b->getRealValue(0, 0, &out);
    EXPECT_EQ(out, 0.0);
    pump();
    EXPECT_TRUE(b->isActive());

    from = mark();
    ASSERT_EQ(takeChain(b->setAttribute(CString("param"), CString(""), true)), Texts{});
    EXPECT_EQ(sent(from), Texts{"6"});
    EXPECT_FALSE(b->isActive());
    EXPECT_EQ(b->listenId, -1);
    recorder->answers.clear();
    pump();
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(b->isActive());
}

TEST_F(ParamBridge, EmptyParamListensToNothing) {
    const size_t from = mark();
    CParamBridgeAudio* b = bridge("idle-bridge", "");
    EXPECT_EQ(sent(from), Texts{});
    EXPECT_EQ(b->listenId, -1);
    pump();
    EXPECT_FALSE(b->isActive());
}

// The client is required: without it the bridge fails to initialise with the
// object model's message and its own line.
TEST_F(ParamBridge, MissingInterfaceClientFailsInit) {
    for (const char* client : {"", "ui.recorder"}) {
        kor::CObject* made = nullptr;
        const Lines lines = addChild(ui, made, "ui:param-bridge", "lost-bridge",
                                     {{"interface-client", client}, {"param", "plugin.modMain.mix"}});
        ASSERT_GE(lines.size(), 2u) << client;
        EXPECT_NE(lines[0].find("'interface-client'"), std::string::npos) << lines[0];
        EXPECT_EQ(lines[2].rfind("Sources/UI/CParamBridgeAudio( ", 0), 0u) << lines[2];
        auto* b = dynamic_cast<CParamBridgeAudio*>(made);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->interfaceClient, nullptr);
        EXPECT_EQ(b->listenId, -1);
        b->release();
    }
}

// A parameter the engine does not define answers with an empty description.
TEST_F(ParamBridge, UndefinedParameterLeavesTheBridgeInactive) {
    CParamBridgeAudio* b = bridge("ghost-bridge", "plugin.modMain.no-such-param");
    pump();
    EXPECT_FALSE(b->isActive());
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(b->getDefAutomationValue(0), 0.5);
}

// A description that does not load leaves the bridge inactive, with no log line,
// even when a good description came before.
TEST_F(ParamBridge, UnreadableDescriptionMakesTheBridgeInactive) {
    CParamBridgeAudio* b = activeBridge("drymix-bridge", "plugin.modMain.mix");
    RecordingConsole console;
    const link::Bytes truncated = {1, 0, 0, 0, 1, 0};
    kor::CMemoryReader in(truncated.data(), static_cast<int>(truncated.size()));
    b->onParamInfoChange(in);
    EXPECT_FALSE(b->isActive());
    EXPECT_TRUE(console.lines().empty());
    EXPECT_TRUE(events().empty());
}

// Released with its editor's tree: listener and open record are given back.
TEST_F(ParamBridge, ReleaseUnlistensAndDiscardsTheOpenRecord) {
    CParamBridgeAudio* b = activeBridge("drymix-bridge", "plugin.modMain.mix");
    b->startParamChange(0, false, -1);
    const size_t from = mark();
    b->release();
    EXPECT_EQ(sent(from), (Texts{"6", "1 #1"}));
    EXPECT_EQ(base->getOpenUndoDataCount(), 0);
}

// Changes from the engine are outside input: records beyond groups 0 to 7, with a
// negative first element or count, or past element 4096 are dropped with one log
// line each and never grow the mirror; the bridge stays usable.
TEST_F(ParamBridge, OutOfRangeChangesFromTheEngineAreIgnoredWithOneLine) {
    CParamBridgeAudio* b = activeBridge("drymix-bridge", "plugin.modMain.mix");
    const int groups = b->mirror.getGroupCount();
    const double values[4] = {1, 2, 3, 4};
    const struct {
        int group;
        int first;
        int count;
    } cases[] = {{99, 0, 1},       {8, 0, 1},    {-1, 0, 1},          {0, 2147483647, 1}, {0, -1, 1},
                 {0, 0, -5},       {0, 4095, 2}, {0, 2147483647, 0},  {9999, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.group) + " " + std::to_string(c.first) + "+" + std::to_string(c.count));
        RecordingConsole console;
        kor::CAudioParamChangeData change;
        change.group = c.group;
        change.firstElement = c.first;
        change.count = c.count;
        change.setInfo(b->mirror.info);
        change.values = values;
        b->onParamChange(change);
        EXPECT_EQ(console.lines().size(), 1u);
        EXPECT_TRUE(events().empty());
        EXPECT_EQ(b->mirror.getGroupCount(), groups);
        EXPECT_EQ(b->getElementCount(0), 1);
    }
    // The last element that may be reached.
    kor::CAudioParamChangeData edge;
    edge.group = 7;
    edge.firstElement = 4095;
    edge.count = 1;
    edge.setInfo(b->mirror.info);
    edge.values = values;
    b->onParamChange(edge);
    EXPECT_EQ(b->getElementCount(7), 4096);
    EXPECT_EQ(events(), Texts{"7 4095+1 r0"});
}

// The same records over the wire, as the engine end would send them: what the
// loader lets through reaches the bridge and is dropped there.
TEST_F(ParamBridge, OutOfRangeChangesOverTheWireChangeNothing) {
    CParamBridgeAudio* b = activeBridge("drymix-bridge", "plugin.modMain.mix");
    const double value = 5.0;
    for (const auto& [group, first, count] : {std::tuple{99, 0, 1}, std::tuple{0, 2147483647, 1},
                                              std::tuple{0, 0, -5}}) {
        kor::CAudioParamChangeData change;
        change.group = group;
        change.firstElement = first;
        change.count = count;
        change.setInfo(b->mirror.info);
        change.values = &value;
        base->sendParamChange(b->listenId, change);
    }
    pump();
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(b->getElementCount(0), 1);
    EXPECT_LE(b->mirror.getGroupCount(), 8);
}

// The base class answers every query inertly.
TEST(ParamBridgeBase, EveryOperationIsInert) {
    struct Plain : CParamBridge {};
    Plain plain;
    double out[1] = {9.0};
    plain.getRealValue(0, 0, out);
    EXPECT_EQ(out[0], 0.0);
    out[0] = 9.0;
    plain.getAutomationValue(0, 0, out);
    EXPECT_EQ(out[0], 0.0);
    CString text("x");
    plain.getStringValue(0, 0, 0, text);
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(plain.isActive());
    EXPECT_EQ(plain.getParamInfo(), nullptr);
    EXPECT_EQ(plain.getDefAutomationValue(0), 0.0);
    EXPECT_EQ(plain.getElementCount(0), 0);
    EXPECT_TRUE(plain.convertAutomationToStringValue(0.5, 0).empty());
    plain.setRealValue(0, 0, out);
    plain.startParamChange(0, true, 1);
    plain.finishParamChange();
    EXPECT_FALSE(plain.getHasChanged());
}

} // namespace
} // namespace kortest
