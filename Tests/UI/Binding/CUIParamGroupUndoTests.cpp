// The group undo combiner over bridges on the loopback engine end: one record
// open at a time, the bridges that take part recording into it, each step
// closed under a name built from what changed (or discarded), read on the wire
// and in the engine's undo history.
#include "UI/Binding/CUIParamGroupUndo.h"

#include "UI/Binding/UIParamFixture.h"

namespace kortest {
namespace {

using kor::CParamBridgeAudio;
using kor::CString;
using kor::CUIParam;
using kor::CUIParamGroupUndo;

typedef std::vector<std::string> Texts;

class GroupUndo : public UIParamFixture {
protected:
    GroupUndo() {
        mix = activeBridge("mix-bridge", "plugin.modMain.mix");
        pair = activeBridge("pair-bridge", "plugin.modMain.pair");
        freq = activeBridge("freq-bridge", "plugin.modMain.xover-freq");
    }

    // A ui-param on a bridge of "ui" in a fixed group.
    CUIParam* on(const char* bridgePath, int group, const char* name) {
        const std::string g = std::to_string(group);
        return quietUIParam({{"bridge", bridgePath}, {"group", g.c_str()}}, name);
    }
    // One element's components: "pair" has two (the second held as 0..1).
    static void write(CUIParam* param, double value) {
        const double element[2] = {value, 0.5};
        param->setRealValue(0, element);
    }

    // The names of the engine's history, oldest first.
    std::vector<std::string> history() {
        kor::CStructArray<CString, 32> labels;
        int position = 0;
        base->getUndoHistory(labels, position);
        std::vector<std::string> out;
        for (int i = 0; i < labels.getCount(); ++i)
            out.push_back(str(labels[i]));
        return out;
    }
    // The name of the newest history step ("" without one).
    std::string newestStep() {
        const std::vector<std::string> all = history();
        return all.empty() ? "" : all.back();
    }

    CParamBridgeAudio* mix = nullptr;
    CParamBridgeAudio* pair = nullptr;
    CParamBridgeAudio* freq = nullptr;
    CUIParamGroupUndo undo;
};

// The names of the step from the changed names (group key: visual names), as the
// engine's history shows them. Group names are the group numbers counted from 1.
TEST_F(GroupUndo, StepNamesTable) {
    CUIParam* mix0 = on("ui.mix-bridge", 0, "mix0");
    CUIParam* mix1 = on("ui.mix-bridge", 1, "mix1");
    CUIParam* pair0 = on("ui.pair-bridge", 0, "pair0");
    CUIParam* pair1 = on("ui.pair-bridge", 1, "pair1");
    CUIParam* freq0 = on("ui.freq-bridge", 0, "freq0");
    const struct {
        const char* name;
        std::vector<CUIParam*> changed;
        const char* given;
        const char* step;
    } cases[] = {
        {"one name in one group", {mix0}, "Filter position change", "Dry mix change (1)"},
        {"one name, no name given", {mix0}, "", "Dry mix change (1)"},
        {"two names and a name given", {mix0, pair0}, "Filter position change", "Filter position change (1)"},
        {"two names, no name given", {pair0, mix0}, "", "Pair change (1)"},
        {"two groups in key order", {mix1, mix0, pair0}, "Band remove", "Band remove (1) (2)"},
        {"a first group with one name wins", {pair1, mix0, mix1}, "Band remove", "Dry mix change (1)"},
        {"the first group's two names, the second's one", {mix1, pair0, freq0}, "Move", "Move (1) (2)"},
    };
    undo.setInterfaceClient(editor->client);
    double value = 1.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (CUIParam* param : c.changed) {
            undo.registerParamChange(param);
            write(param, value += 1.0);
        }
        const size_t from = mark();
        undo.submit(CString(c.given));
        const Texts sentNow = sent(from);
        ASSERT_EQ(sentNow.size(), 2u);
        EXPECT_EQ(sentNow[0].substr(0, 2), "2 ");
        EXPECT_EQ(newestStep(), c.step);
    }
}

// Every change of a step lands in the one record that was open, and the step is
// closed once: 0 opened it, the changes carry its id, 2 closes it and 0 opens the
// next one. The bridges are detached afterwards.
TEST_F(GroupUndo, ChangesOfAStepShareOneRecord) {
    CUIParam* mix2 = on("ui.mix-bridge", 2, "mix2");
    CUIParam* freq0 = on("ui.freq-bridge", 0, "freq0");
    size_t from = mark();
    EXPECT_NE(undo.setInterfaceClient(editor->client), -1);
    EXPECT_EQ(sent(from), Texts{"0 #1  0 -1"});
    const size_t before = history().size();
    undo.registerParamChange(mix2);
    undo.registerParamChange(freq0);
    from = mark();
    write(mix2, 30.0);
    write(freq0, 120.0);
    write(mix2, 40.0);
    undo.submit(CString("Band move"));
    EXPECT_EQ(sent(from), (Texts{"7 #1 2:0+1 30", "7 #1 0:0+1 120", "7 #1 2:0+1 40", "2 #1 X-over freq change (1)",
                                 "0 #2  0 -1"}));
    EXPECT_EQ(history().size(), before + 1);
    EXPECT_EQ(mix->undoDataId, -1);
    EXPECT_EQ(freq->undoDataId, -1);
    EXPECT_TRUE(undo.params.getCount() == 0);
    // A write after the step belongs to no record.
    from = mark();
    write(mix2, 50.0);
    EXPECT_EQ(sent(from), Texts{"7 #-1 2:0+1 50"});
}

// A step in which no registered bridge sent a change is discarded (1), never
// submitted, whatever the name; so is a step of only shared-attribute ui-params,
// which are never registered.
TEST_F(GroupUndo, StepWithoutChangesIsDiscarded) {
    CUIParam* mix0 = on("ui.mix-bridge", 0, "mix0");
    kor::CSharedAttribute* shared = sharedAttribute("precision", "0.5");
    CUIParam* onShared = quietUIParam({{"shared-attribute", "ui.global-data.precision"}}, "shared");
    ASSERT_NE(shared, nullptr);
    undo.setInterfaceClient(editor->client);
    const size_t before = history().size();

    undo.registerParamChange(mix0);
    size_t from = mark();
    undo.submit(CString("Filter position change"));
    EXPECT_EQ(sent(from), (Texts{"1 #1", "0 #2  0 -1"}));

    undo.registerParamChange(onShared);
    EXPECT_EQ(undo.params.getCount(), 0);
    write(onShared, 0.75);
    from = mark();
    undo.submit(CString("Precision change"));
    EXPECT_EQ(sent(from), (Texts{"1 #2", "0 #3  0 -1"}));
    runLoop();
    EXPECT_EQ(sharedValue(shared), "0.7500");
    EXPECT_EQ(history().size(), before);
}

// One ui-param registered twice is one entry; two ui-params of one bridge in one
// group count as one name, so the step reads as a one-name step.
TEST_F(GroupUndo, RepeatedRegistrationAndOneBridgeTwice) {
    CUIParam* first = on("ui.mix-bridge", 0, "first");
    CUIParam* second = on("ui.mix-bridge", 0, "second");
    undo.setInterfaceClient(editor->client);
    const size_t from = mark();
    undo.registerParamChange(first);
    write(first, 10.0);
    undo.registerParamChange(first);
    undo.registerParamChange(second);
    EXPECT_EQ(undo.params.getCount(), 2);
    write(second, 20.0);
    undo.submit(CString("Two knobs"));
    // The bridge joined the record once and kept it when the second ui-param
    // joined: both changes are in the step.
    EXPECT_EQ(sent(from), (Texts{"7 #1 0:0+1 10", "7 #1 0:0+1 20", "2 #1 Dry mix change (1)", "0 #2  0 -1"}));
    EXPECT_EQ(newestStep(), "Dry mix change (1)");
}

// Cancelled: the record is discarded, the values stay changed, the history gets
// no step, and the next record is an ordinary one.
TEST_F(GroupUndo, CancelledStepKeepsTheValuesWithoutAStep) {
    CUIParam* mix3 = on("ui.mix-bridge", 3, "mix3");
    undo.setInterfaceClient(editor->client);
    const size_t before = history().size();
    undo.registerParamChange(mix3);
    write(mix3, 64.0);
    const size_t from = mark();
    undo.submitCancelled();
    EXPECT_EQ(sent(from), (Texts{"1 #1", "0 #2  0 -1"}));
    EXPECT_EQ(engineValues("mix", 3), std::vector<double>{64.0});
    EXPECT_EQ(history().size(), before);
}

// After startCombining exactly one record is open and it is combinable; two wheel
// steps ended that way merge into one history step at the engine.
TEST_F(GroupUndo, CombiningOpensOneCombinableRecord) {
    CUIParam* mix0 = on("ui.mix-bridge", 0, "mix0");
    undo.setInterfaceClient(editor->client);
    size_t from = mark();
    undo.startCombining();
    EXPECT_EQ(sent(from), (Texts{"1 #1", "0 #2  1 -1"}));
    const size_t before = history().size();
    for (double v : {5.0, 6.0}) {
        undo.registerParamChange(mix0);
        write(mix0, v);
        undo.startCombining();
    }
    EXPECT_EQ(history().size(), before + 1);
    EXPECT_EQ(newestStep(), "Dry mix change (1)");
    from = mark();
    undo.submit(CString::EmptyString);
    EXPECT_EQ(sent(from), (Texts{"1 #4", "0 #5  0 -1"}));
}

// An inactive bridge does not adopt the record; the ui-param is still registered
// and detached again; its write goes to no record.
TEST_F(GroupUndo, InactiveBridgeTakesNoPart) {
    bridge("missing-bridge", "plugin.modMain.nothing-here");
    pump();
    CUIParam* missing = on("ui.missing-bridge", 0, "missing");
    undo.setInterfaceClient(editor->client);
    undo.registerParamChange(missing);
    EXPECT_EQ(undo.params.getCount(), 1);
    const size_t from = mark();
    undo.submit(CString("Nothing"));
    EXPECT_EQ(sent(from), (Texts{"1 #1", "0 #2  0 -1"}));
    EXPECT_EQ(undo.params.getCount(), 0);
}

// Without an interface client nothing is sent and the id stays -1; the bridges
// are given -1 and record nowhere.
TEST_F(GroupUndo, WithoutClientNothingIsSent) {
    CUIParam* mix0 = on("ui.mix-bridge", 0, "mix0");
    const size_t from = mark();
    EXPECT_EQ(undo.restart(false), -1);
    undo.registerParamChange(mix0);
    write(mix0, 3.0);
    EXPECT_EQ(undo.submit(CString("x")), -1);
    EXPECT_EQ(undo.startCombining(), -1);
    EXPECT_EQ(undo.submitCancelled(), -1);
    EXPECT_EQ(sent(from), Texts{"7 #-1 0:0+1 3"});
}

// The destructor sends nothing: a record still open stays open.
TEST_F(GroupUndo, DestructorSendsNothing) {
    CUIParam* mix0 = on("ui.mix-bridge", 0, "mix0");
    size_t from = 0;
    {
        CUIParamGroupUndo local;
        local.setInterfaceClient(editor->client);
        local.registerParamChange(mix0);
        write(mix0, 7.0);
        from = mark();
    }
    EXPECT_EQ(sent(from), Texts{});
}

} // namespace
} // namespace kortest
