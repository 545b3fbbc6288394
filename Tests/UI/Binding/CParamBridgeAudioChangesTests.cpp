// The parameter bridge's way out, read on the wire in the order the editor sent
// it: change records with gap filling, setters, gestures and their undo records
// with their names, adopted records, reset and group copy; and what the engine end
// makes of them (the change coming back, one history step per gesture).
#include "UI/Binding/BridgeFixture.h"

#include <functional>

namespace kortest {
namespace {

using kor::CParamBridgeAudio;
using kor::CString;

typedef std::vector<std::string> Texts;

class ParamBridgeChanges : public BridgeFixture {};

// Each write on "bands" (group 0 and 1 of 5 elements, defaults 1 to 5), all
// against the same mirror: a change past a group's end starts at the end, the
// gap filled with default elements (element 0 where the defaults end).
TEST_F(ParamBridgeChanges, WritesAndTheirRecordsTable) {
    CParamBridgeAudio* b = activeBridge("bands-bridge", "plugin.modMain.bands");
    const double nine = 9.0;
    const double automation[2] = {0.5, 1.0};
    const struct {
        const char* name;
        std::function<void()> write;
        const char* record;
    } cases[] = {
        {"inside", [&] { b->setRealValue(0, 1, &nine); }, "7 #-1 0:1+1 9"},
        {"at the end", [&] { b->setRealValue(0, 5, &nine); }, "7 #-1 0:5+1 9"},
        {"past the end and the defaults", [&] { b->setRealValue(0, 7, &nine); }, "7 #-1 0:5+3 1 1 9"},
        {"group not held", [&] { b->setRealValue(2, 2, &nine); }, "7 #-1 2:0+3 1 2 9"},
        {"automation values", [&] { b->setAutomationValues(0, 0, 2, automation, false); }, "7 #-1 0:0+2 50 100"},
        {"one automation value", [&] { b->setAutomationValue(1, 4, automation); }, "7 #-1 1:4+1 50"},
        {"replacing count 0 cuts", [&] { b->setAutomationValues(0, 2, 0, nullptr, true); }, "7 #-1 0:2+0r"},
        {"replacing count 0 past the end fills", [&] { b->setAutomationValues(1, 7, 0, nullptr, true); },
         "7 #-1 1:5+2r 1 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t from = mark();
        c.write();
        EXPECT_EQ(sent(from), Texts{c.record});
    }
    // The engine applied them in order: group 0 was cut to 2 elements, group 1
    // filled up to 7, group 2 made with 3.
    pump();
    EXPECT_EQ(engineValues("bands", 0), (std::vector<double>{50, 100}));
    EXPECT_EQ(engineValues("bands", 1), (std::vector<double>{1, 2, 3, 4, 50, 1, 1}));
    EXPECT_EQ(engineValues("bands", 2), (std::vector<double>{1, 2, 9}));
    EXPECT_EQ(b->getElementCount(0), 2);
    EXPECT_EQ(b->getElementCount(1), 7);
}

// Writes the engine takes no part of: past element 4096, below element 0, or a
// negative count. Nothing is sent and the flag stays clear.
TEST_F(ParamBridgeChanges, WritesOutsideTheElementRangeAreRefused) {
    CParamBridgeAudio* b = activeBridge("drymix-bridge", "plugin.modMain.mix");
    const double values[2] = {1.0, 1.0};
    const size_t from = mark();
    b->setRealValue(0, 4096, values);
    b->setRealValue(0, -1, values);
    b->setRealValue(-1, 0, values);
    b->setAutomationValues(0, 4095, 2, values, false);
    b->setAutomationValues(0, 0, -1, values, false);
    b->setAutomationValues(0, 0, 5000, values, true);
    b->setElements(0, 2147483647, 1, values, false);
    EXPECT_EQ(sent(from), Texts{});
    EXPECT_FALSE(b->getHasChanged());
    // The last element that may be written: one record from the group's end.
    b->setRealValue(0, 4095, values);
    const Texts last = sent(from);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].substr(0, 16), "7 #-1 0:1+4095 0");
}

// The bridge does not write its mirror: the engine's change comes back and only
// then is the value read and announced.
TEST_F(ParamBridgeChanges, WriteComesBackFromTheEngineBeforeTheMirrorChanges) {
    CParamBridgeAudio* b = activeBridge("drymix-bridge", "plugin.modMain.mix");
    const double value = 42.0;
    b->setRealValue(3, 0, &value);
    EXPECT_TRUE(b->getHasChanged());
    EXPECT_EQ(engineValues("mix", 3), std::vector<double>{42.0});
    double out = -1;
    b->getRealValue(3, 0, &out);
    EXPECT_EQ(out, 0.0);
    EXPECT_TRUE(events().empty());
    pump();
    EXPECT_EQ(events(), Texts{"3 0+1 r0"});
    b->getRealValue(3, 0, &out);
    EXPECT_EQ(out, 42.0);
}

// One gesture: the record opened with the parameter's name (the group part left
// out for a single-group parameter), the writes in it, the record closed with an
// empty name; the engine's history gains one step.
TEST_F(ParamBridgeChanges, GestureIsOneNamedRecordAndOneHistoryStep) {
    CParamBridgeAudio* freq = activeBridge("xover-freq-bridge", "plugin.modMain.xover-freq");
    const std::vector<int> before = undoPositionAndCount();
    size_t from = mark();
    freq->startParamChange(0, false, -1);
    for (double v : {120.0, 140.0, 150.0})
        freq->setRealValue(0, 0, &v);
    freq->finishParamChange();
    EXPECT_EQ(sent(from), (Texts{"0 #1 X-over freq change 0 -1", "7 #1 0:0+1 120", "7 #1 0:0+1 140",
                                 "7 #1 0:0+1 150", "2 #1 "}));
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{before[0] + 1, before[1] + 1}));
    EXPECT_EQ(freq->undoDataId, -1);

    CParamBridgeAudio* mix = activeBridge("drymix-bridge", "plugin.modMain.mix");
    from = mark();
    mix->startParamChange(0, true, 7);
    mix->startParamChange(2, false, -1);
    EXPECT_EQ(sent(from), (Texts{"0 #2 Dry mix change (1) 1 7", "1 #2", "0 #3 Dry mix change (3) 0 -1"}));
}

// The group part is the engine's group name once the group-names parameter holds one.
TEST_F(ParamBridgeChanges, GroupPartIsTheEnginesGroupName) {
    CParamBridgeAudio* names = activeBridge("group-names-bridge", "plugin.modMain.io-params.group-names");
    names->setStringValue(0, 1, 0, CString("Kick"));
    pump();
    CParamBridgeAudio* mix = activeBridge("drymix-bridge", "plugin.modMain.mix");
    const size_t from = mark();
    mix->startParamChange(1, false, -1);
    EXPECT_EQ(sent(from), Texts{"0 #1 Dry mix change (Kick) 0 -1"});
}

TEST_F(ParamBridgeChanges, FinishWithoutARecordSendsNothing) {
    CParamBridgeAudio* b = activeBridge("drymix-bridge", "plugin.modMain.mix");
    const size_t from = mark();
    b->finishParamChange();
    EXPECT_EQ(sent(from), Texts{});
}

// setUndoDataId(-1) leaves the record open for whoever opened it; the bridge then
// closes nothing. Adopting another record discards one still open; adopting the
// one it holds keeps it.
TEST_F(ParamBridgeChanges, AdoptedRecordsAndDetaching) {
    CParamBridgeAudio* b = activeBridge("drymix-bridge", "plugin.modMain.mix");
    size_t from = mark();
    b->startParamChange(0, false, -1);
    b->setUndoDataId(-1);
    b->finishParamChange();
    EXPECT_EQ(sent(from), Texts{"0 #1 Dry mix change (1) 0 -1"});
    EXPECT_EQ(base->getOpenUndoDataCount(), 1);

    const int other = editor->client->createUndoData(CString("Group"), false, -1);
    b->startParamChange(0, false, -1);
    const double value = 10.0;
    b->setRealValue(0, 0, &value);
    EXPECT_TRUE(b->getHasChanged());
    from = mark();
    b->setUndoDataId(other);
    EXPECT_FALSE(b->getHasChanged());
    b->setRealValue(0, 0, &value);
    EXPECT_EQ(sent(from), (Texts{"1 #3", "7 #2 0:0+1 10"}));
    EXPECT_TRUE(b->getHasChanged());
    // The record it records into already is kept, with its change.
    from = mark();
    b->setUndoDataId(other);
    EXPECT_EQ(sent(from), Texts{});
    EXPECT_TRUE(b->getHasChanged());
    EXPECT_EQ(b->undoDataId, other);
}

// Resets: with an undo step of their own 0, 8 and 2 under one id (no group part
// for group -1 or a single-group parameter); with a given id or without undo one
// message 8 alone. The engine takes the defaults back.
TEST_F(ParamBridgeChanges, ResetMessagesAndNames) {
    CParamBridgeAudio* mix = activeBridge("drymix-bridge", "plugin.modMain.mix");
    CParamBridgeAudio* freq = activeBridge("xover-freq-bridge", "plugin.modMain.xover-freq");
    const double value = 70.0;
    mix->setRealValue(2, 0, &value);
    const struct {
        const char* name;
        std::function<void()> reset;
        Texts messages;
    } cases[] = {
        {"own step", [&] { mix->resetParam(2, -1, -1, true); },
         {"0 #1 Dry mix reset (3) 0 -1", "8 2 -1 #1", "2 #1 "}},
        {"every group", [&] { mix->resetParam(-1, -1, -1, true); },
         {"0 #2 Dry mix reset 0 -1", "8 -1 -1 #2", "2 #2 "}},
        {"single group", [&] { freq->resetParam(0, 0, -1, true); },
         {"0 #3 X-over freq reset 0 -1", "8 0 0 #3", "2 #3 "}},
        {"without undo", [&] { mix->resetParam(0, 0, -1, false); }, {"8 0 0 #-1"}},
        {"given record", [&] { mix->resetParam(1, -1, 5, true); }, {"8 1 -1 #5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t from = mark();
        c.reset();
        EXPECT_EQ(sent(from), c.messages);
    }
    EXPECT_EQ(engineValues("mix", 2), std::vector<double>{0.0});
}

// A text parameter's new text becomes a new item of the mirror, whose index the
// record carries; a real parameter's text goes through its converter, and a text
// it rejects sends nothing.
TEST_F(ParamBridgeChanges, StringValues) {
    CParamBridgeAudio* name = activeBridge("preset-name-bridge", "plugin.modMain.preset-name");
    const int items = name->mirror.data.getCount();
    size_t from = mark();
    name->setStringValue(0, 0, 0, CString("Kick"));
    EXPECT_EQ(sent(from), Texts{"7 #-1 0:0+1 'Kick'"});
    EXPECT_EQ(name->mirror.data.getCount(), items + 1);
    EXPECT_EQ(str(name->mirror.data.getString(name->mirror.data.getLastId())), "Kick");
    name->setStringValue(0, 0, 0, CString("Snare"));
    EXPECT_EQ(name->mirror.data.getCount(), items + 2);
    pump();
    CString text;
    name->getStringValue(0, 0, 0, text);
    EXPECT_EQ(str(text), "Snare");

    CParamBridgeAudio* mix = activeBridge("drymix-bridge", "plugin.modMain.mix");
    from = mark();
    mix->setStringValue(0, 0, 0, CString("abc"));
    mix->setStringValue(0, 0, 1, CString("40"));
    EXPECT_EQ(sent(from), Texts{});
    EXPECT_FALSE(mix->getHasChanged());
    mix->setStringValue(4, 0, 0, CString("40"));
    EXPECT_EQ(sent(from), Texts{"7 #-1 4:0+1 0.4"});

    // One component of a two-component element: the other keeps its value.
    CParamBridgeAudio* pair = activeBridge("pair-bridge", "plugin.modMain.pair");
    from = mark();
    pair->setStringValue(0, 1, 1, CString("75"));
    EXPECT_EQ(sent(from), Texts{"7 #-1 0:1+1 2 0.75"});
}

// A copy sends the source group as the target's whole list under the given id; a
// group the mirror lacks empties the target. The has-changed flag is not touched.
TEST_F(ParamBridgeChanges, CopyGroupToGroup) {
    CParamBridgeAudio* b = activeBridge("bands-bridge", "plugin.modMain.bands");
    const size_t from = mark();
    b->copyGroupToGroup(1, 3, 0x10005);
    b->copyGroupToGroup(6, 1, -1);
    EXPECT_EQ(sent(from), (Texts{"7 #5 3:0+5r 1 2 3 4 5", "7 #-1 1:0+0r"}));
    EXPECT_FALSE(b->getHasChanged());
    pump();
    EXPECT_EQ(b->getElementCount(3), 5);
    EXPECT_EQ(b->getElementCount(1), 0);
}

// An inactive bridge sends no change, opens and adopts no record; finishing and
// resetting need no description.
TEST_F(ParamBridgeChanges, InactiveBridgeSendsNoChangesAndOpensNoRecord) {
    CParamBridgeAudio* b = bridge("drymix-bridge", "plugin.modMain.mix");
    const double value = 3.0;
    const size_t from = mark();
    b->setRealValue(0, 0, &value);
    b->setAutomationValue(0, 0, &value);
    b->setStringValue(0, 0, 0, CString("5"));
    b->copyGroupToGroup(0, 1, -1);
    b->startParamChange(0, false, -1);
    b->setUndoDataId(0x10009);
    b->finishParamChange();
    EXPECT_EQ(sent(from), Texts{});
    EXPECT_EQ(b->undoDataId, -1);
    b->resetParam(0, 0, -1, false);
    EXPECT_EQ(sent(from), Texts{"8 0 0 #-1"});
}

} // namespace
} // namespace kortest
