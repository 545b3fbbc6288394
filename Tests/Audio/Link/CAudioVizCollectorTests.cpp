// The visualisation collector of one instance: entries by name, the newest 64
// records per entry, the payload that a request drains, clearing, configuration
// errors, and subscriptions that switch "<name>-enable" once per render call.
#include "Audio/Params/CAudioParamSync.h"
#include "Support/AllocationCounter.h"
#include "Support/TestStreams.h"
#include "Support/VizCollectorFixture.h"
#include "Support/RealTimeThread.h"
#include "Support/Watchdog.h"

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kortest;
using kor::CAudioViz;
using kor::CAudioVizDataMeter;

double value1(const std::shared_ptr<kor::CAudioVizData>& r) {
    return static_cast<CAudioVizDataMeter*>(r.get())->value1;
}

class VizCollector : public VizCollectorTest {};

TEST_F(VizCollector, EntriesAreOnePerNameAndStartAtZero) {
    kor::CAudioVizCollector* c = collector("viz-collector");
    ASSERT_NE(c, nullptr);
    CAudioViz* a = c->getViz("plugin.modMain.modMeterOut");
    CAudioViz* b = c->getViz("plugin.modMain.modMeterIODiff");
    EXPECT_NE(a, b);
    EXPECT_EQ(c->getViz("plugin.modMain.modMeterOut"), a);
    EXPECT_EQ(a->collector, c);
    EXPECT_EQ(kortest::str(*a->name), "plugin.modMain.modMeterOut");
    EXPECT_EQ(a->refCount, 0);
    EXPECT_EQ(a->exportRefCount, 0);
    EXPECT_EQ(std::count(a->slotRefCount, a->slotRefCount + 8, 0), 8);
    // Without export slots the names payload is the count 0.
    kortest::CollectingOutput names;
    EXPECT_EQ(kortest::takeErrorText(c->requestExportSlotNames(names)), "");
    EXPECT_EQ(names.bytes, (std::vector<unsigned char>{0, 0, 0, 0}));
    EXPECT_EQ(c->getSlotManager(), nullptr);
}

TEST_F(VizCollector, AnEmptyPayloadIsTheTimeAndTheEndInTwelveBytes) {
    kor::CAudioVizCollector* c = collector("viz-collector");
    const std::vector<unsigned char> bytes = kortest::requestBytes(*c);
    ASSERT_EQ(bytes.size(), 12u);
    const kortest::VizPayload p = kortest::readVizPayload(bytes);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.time, 2.5);
    EXPECT_TRUE(p.groups.empty());
    // Cleared records leave the empty payload too.
    c->submitVizData(c->getViz("m"), meter(1.0));
    c->clear();
    EXPECT_EQ(kortest::requestBytes(*c).size(), 12u);
}

TEST_F(VizCollector, The65thSubmissionPushesTheOldestOut) {
    kor::CAudioVizCollector* c = collector("viz-collector");
    CAudioViz* entry = c->getViz("plugin.modMain.modMeterOut");
    for (int i = 0; i < 65; ++i) {
        CAudioVizDataMeter* m = meter(i);
        m->exportSlot = 5;
        c->submitVizData(entry, m);
    }
    c->submitVizData(nullptr, meter(99)); // no entry: dropped
    const kortest::VizPayload p = kortest::drain(*c);
    EXPECT_EQ(p.error, "");
    ASSERT_EQ(p.groups.size(), 1u);
    EXPECT_EQ(p.groups[0].name, "plugin.modMain.modMeterOut");
    ASSERT_EQ(p.groups[0].records.size(), 64u);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(value1(p.groups[0].records[i]), i + 1);
        EXPECT_EQ(p.groups[0].records[i]->exportSlot, -1);
    }
}

TEST_F(VizCollector, TwoEditorsShareWhatWaitsAndNamesComeAsOneGroupEach) {
    kor::CAudioVizCollector* c = collector("viz-collector");
    CAudioViz* out = c->getViz("out");
    CAudioViz* diff = c->getViz("diff");
    c->submitVizData(out, meter(1));
    c->submitVizData(diff, meter(2));
    c->submitVizData(out, meter(3));
    const kortest::VizPayload first = kortest::drain(*c);
    ASSERT_EQ(first.groups.size(), 2u);
    std::set<std::string> names;
    for (const kortest::VizGroup& g : first.groups) {
        names.insert(g.name);
        if (g.name == "out") {
            ASSERT_EQ(g.records.size(), 2u);
            EXPECT_EQ(value1(g.records[0]), 1);
            EXPECT_EQ(value1(g.records[1]), 3);
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"out", "diff"}));
    // The second editor asks next: only what came since.
    c->submitVizData(diff, meter(4));
    const kortest::VizPayload second = kortest::drain(*c);
    ASSERT_EQ(second.groups.size(), 1u);
    EXPECT_EQ(second.groups[0].name, "diff");
    EXPECT_EQ(kortest::drain(*c).groups.size(), 0u);
}

TEST_F(VizCollector, AFailedRequestLosesWhatItTookButNotWhatComesLater) {
    kor::CAudioVizCollector* c = collector("viz-collector");
    CAudioViz* entry = c->getViz("out");
    c->submitVizData(entry, meter(1));
    for (int call : {1, 2, 3}) {
        kortest::CollectingOutput failing;
        failing.failOnCall = call;
        c->submitVizData(entry, meter(call));
        const std::vector<std::string> lines = kortest::takeChain(c->requestVizData(failing));
        ASSERT_FALSE(lines.empty()) << call;
        EXPECT_EQ(lines.front(), "write refused");
        EXPECT_NE(lines.back().find("Sources/Audio/CAudioVizCollector"), std::string::npos);
    }
    EXPECT_TRUE(kortest::drain(*c).groups.empty());
    c->submitVizData(entry, meter(7));
    const kortest::VizPayload p = kortest::drain(*c);
    ASSERT_EQ(p.groups.size(), 1u);
    EXPECT_EQ(value1(p.groups[0].records[0]), 7);
}

TEST_F(VizCollector, ConfigurationErrorsNameTheMissingPiece) {
    struct Case {
        AttributeList attributes;
        const char* firstLine;
    };
    const Case cases[] = {
        {{{"param-collector", "^param-collector"}}, "Object name attribute 'env' cannot be empty."},
        {{{"env", "^audio-env"}}, "Object name attribute 'param-collector' cannot be empty."},
        {{{"env", "^param-collector"}, {"param-collector", "^param-collector"}}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        Lines errors;
        collector(("bad" + std::to_string(n++)).c_str(), c.attributes, &errors);
        ASSERT_FALSE(errors.empty());
        if (*c.firstLine != 0) {
            EXPECT_EQ(errors.front(), c.firstLine);
        }
    }
    // Without the shared definition the collector cannot describe enable parameters.
    tree.shared->findObjectInternal(kor::CString("audio.param-enable-viz"))->release();
    Lines errors;
    collector("nodef", {{"env", "^audio-env"}, {"param-collector", "^param-collector"}}, &errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front().rfind("Unable to find object 'shared::audio.param-enable-viz'", 0), 0u)
        << errors.front();
}

TEST_F(VizCollector, TheEnableParameterFollowsTheFirstAttachAndTheLastDetach) {
    kor::CAudioVizCollector* c = collector("viz-collector");
    CAudioViz* entry = c->getViz("plugin.modMain.modMeterOut");
    const char* enable = "plugin.modMain.modMeterOut-enable";
    kor::CAudioParam* param = tree.collector->getParam(kor::CString(enable));
    kortest::ListenerDouble heard(tree.collector, param);
    struct Step {
        int attaches, detaches;
        double value;
        int switches;
        int refCount;
    };
    // Each step's subscriptions, then one render call.
    const Step steps[] = {
        {1, 1, -1.0, 0, 0}, // an attach and a detach between two calls cancel out
        {0, 1, -1.0, 0, 0}, // more detaches than attaches: the count stays 0, no switch
        {1, 0, 1.0, 1, 1},  // the first attach switches on (the parameter described first)
        {1, 0, 1.0, 1, 2},
        {0, 1, 1.0, 1, 1},
        {0, 1, 0.0, 2, 0}, // the last detach switches off
        {2, 0, 1.0, 3, 2},
        {0, 3, 0.0, 4, 0}, // one detach too many still ends at 0 and switches off
    };
    // The switches: the collector's own changes (giving the parameter its
    // description is announced too, by the parameter).
    auto switches = [&] {
        std::vector<double> made;
        for (const auto& h : heard.heard)
            if (h.sender == c) {
                EXPECT_EQ(h.replace, 1);
                made.push_back(h.values.empty() ? -1.0 : h.values[0]);
            }
        return made;
    };
    int n = 0;
    for (const Step& s : steps) {
        for (int i = 0; i < s.attaches; ++i)
            c->attachViz(entry);
        for (int i = 0; i < s.detaches; ++i)
            c->detachViz(entry);
        c->updateAttachments();
        EXPECT_EQ(value(enable), s.value) << n;
        EXPECT_EQ(static_cast<int>(switches().size()), s.switches) << n;
        EXPECT_EQ(entry->refCount, s.refCount) << n;
        ++n;
    }
    EXPECT_TRUE(param->isAssigned());
    EXPECT_EQ(switches(), (std::vector<double>{1.0, 0.0, 1.0, 0.0}));
}

TEST_F(VizCollector, TheRenderThreadSwitchesAMeterOnWhileAnotherThreadsListenersRun) {
    kor::CAudioVizCollector* c = collector("viz-collector");
    CAudioViz* entry = c->getViz("plugin.modMain.modMeterOut");
    kor::CAudioParam* param = tree.collector->getParam(kor::CString("plugin.modMain.modMeterOut-enable"));
    kortest::ListenerDouble heard(tree.collector, param);
    // Another thread changes another parameter; its listener runs until released.
    kor::CAudioParam* busy = tree.collector->getParam(kor::CString("plugin.busy"));
    auto* enableDef = dynamic_cast<kor::CAudioParamDef*>(
        tree.shared->findObjectInternal(kor::CString("audio.param-enable-viz")));
    ASSERT_NE(enableDef, nullptr);
    busy->assignParamInfo(enableDef->info, nullptr, kor::CAudioParamDist());
    kortest::BlockingListener blocker;
    blocker.setBridgeBase(tree.collector, busy);
    blocker.arm();
    std::thread holder([&] {
        const std::vector<double> on{1.0};
        busy->setElements(kortest::realChange(*busy, 0, 0, on, true), nullptr, kor::CAudioParamDist());
    });
    {
        kortest::Watchdog watchdog("the other thread's listener starts", std::chrono::seconds(20));
        blocker.waitUntilInside();
    }
    // An editor subscribes; the render call switches the meter on without waiting.
    c->attachViz(entry);
    onRealTimeThread("the render call switches the meter on", [&] { c->updateAttachments(); });
    EXPECT_EQ(value("plugin.modMain.modMeterOut-enable"), 1.0);
    EXPECT_TRUE(heard.heard.empty());
    blocker.release();
    {
        kortest::Watchdog watchdog("the other thread's listeners end", std::chrono::seconds(20));
        holder.join();
    }
    // The next render call announces the description and the switch.
    onRealTimeThread("the next render call", [&] { tree.collector->distributeEvents(0.0); });
    ASSERT_EQ(heard.heard.size(), 2u);
    EXPECT_EQ(heard.heard[0].group, kor::CAudioParamChangeData::kResetGroup);
    EXPECT_EQ(heard.heard[1].sender, c);
    EXPECT_EQ(heard.heard[1].values, (std::vector<double>{1.0}));
}

TEST_F(VizCollector, TheRenderThreadLeavesAMeterSwitchWhileAnotherThreadChangesTheEnableParameter) {
    // Another thread describes the enable parameter itself and holds its lock
    // while its listener runs; the render call of an editor's subscription
    // leaves the switch instead of waiting, and the next render call sets the
    // parameter as the subscriptions then stand: on, or off again when the
    // editor left before that call.
    for (const bool detachBeforeNextCall : {false, true}) {
        SCOPED_TRACE(detachBeforeNextCall ? "detached before the next call" : "still attached");
        kor::CAudioVizCollector* c = collector("viz-collector");
        const char* name = detachBeforeNextCall ? "plugin.modMain.modMeterIODiff" : "plugin.modMain.modMeterOut";
        const std::string enableName = std::string(name) + "-enable";
        CAudioViz* entry = c->getViz(name);
        kor::CAudioParam* param = tree.collector->getParam(kor::CString(enableName.c_str()));
        auto* enableDef = dynamic_cast<kor::CAudioParamDef*>(
            tree.shared->findObjectInternal(kor::CString("audio.param-enable-viz")));
        ASSERT_NE(enableDef, nullptr);
        kortest::ListenerDouble heard(tree.collector, param);
        kortest::BlockingListener blocker;
        blocker.setBridgeBase(tree.collector, param);
        blocker.arm();
        std::thread holder([&] { param->assignParamInfo(enableDef->info, nullptr, kor::CAudioParamDist()); });
        {
            kortest::Watchdog watchdog("the other thread's listener starts", std::chrono::seconds(20));
            blocker.waitUntilInside();
        }
        auto renderCall = [&](const char* step) { onRealTimeThread(step, [&] { c->updateAttachments(); }); };
        c->attachViz(entry);
        renderCall("the render call leaves the switch");
        blocker.release();
        {
            kortest::Watchdog watchdog("the other thread's listeners end", std::chrono::seconds(20));
            holder.join();
        }
        // The holder's description set the parameter to its default.
        EXPECT_EQ(value(enableName.c_str()), 0.0);
        if (detachBeforeNextCall)
            c->detachViz(entry);
        renderCall("the next render call");
        EXPECT_EQ(value(enableName.c_str()), detachBeforeNextCall ? 0.0 : 1.0);
        // Nothing is left for a third call.
        const size_t heardBefore = heard.heard.size();
        renderCall("a third render call");
        EXPECT_EQ(heard.heard.size(), heardBefore);
        bool switchedOn = false;
        for (const kortest::ListenerDouble::Heard& h : heard.heard)
            switchedOn = switchedOn || (h.sender == c && h.values == std::vector<double>{1.0});
        EXPECT_EQ(switchedOn, !detachBeforeNextCall);
    }
}

TEST_F(VizCollector, ASubscriptionToANameNobodyProducesMakesItsEntryAndParameter) {
    kor::CAudioVizCollector* c = collector("viz-collector");
    c->attachViz(c->getViz("plugin.nowhere"));
    EXPECT_EQ(tree.collector->params.findNode(kor::CString("plugin.nowhere-enable")), nullptr);
    c->updateAttachments();
    auto* node = tree.collector->params.findNode(kor::CString("plugin.nowhere-enable"));
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->value.isAssigned());
    EXPECT_EQ(value("plugin.nowhere-enable"), 1.0);
}

TEST_F(VizCollector, ClearDropsDataButNotPendingSubscriptions) {
    kor::CAudioVizCollector* c = collector("viz-collector");
    CAudioViz* entry = c->getViz("m");
    c->attachViz(entry);
    c->submitVizData(entry, meter(1));
    c->clear();
    c->updateAttachments();
    EXPECT_EQ(entry->refCount, 1);
    EXPECT_EQ(value("m-enable"), 1.0);
    EXPECT_TRUE(kortest::drain(*c).groups.empty());
}

TEST_F(VizCollector, SwitchingAnExistingParameterOnAndOffAllocatesNothingFromTheFirstCall) {
    // The producers' bypass states hold the enable parameters from the start, not
    // yet described; an editor subscribes between two render calls. One name is
    // longer than a string's inline room.
    kor::CAudioVizCollector* c = collector("viz-collector");
    const std::string names[] = {"plugin.modMain.modMeterOut",
                                 "plugin.modMain.aMeterWithANameLongerThanAStringKeepsInline"};
    std::vector<CAudioViz*> entries;
    std::vector<kor::CAudioParam*> params;
    for (const std::string& name : names) {
        entries.push_back(c->getViz(name.c_str()));
        params.push_back(tree.collector->getParam(kor::CString((name + "-enable").c_str())));
    }
    c->updateAttachments();
    // Attach, detach, attach again; each followed by one counted render call.
    const int deltas[] = {+1, -1, +1};
    const double values[] = {1.0, 0.0, 1.0};
    for (int step = 0; step < 3; ++step) {
        for (CAudioViz* entry : entries) {
            if (deltas[step] > 0)
                c->attachViz(entry);
            else
                c->detachViz(entry);
        }
        long allocations = 0;
        {
            kortest::AllocationCounter counter;
            c->updateAttachments();
            allocations = counter.count();
        }
        EXPECT_EQ(allocations, 0) << step;
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_TRUE(params[i]->isAssigned()) << step << " " << names[i];
            EXPECT_EQ(params[i]->info.getGroupCount(), 1) << step << " " << names[i];
            EXPECT_EQ(value((names[i] + "-enable").c_str()), values[step]) << step << " " << names[i];
        }
    }
}

TEST_F(VizCollector, SubmissionsAndAttachmentsAllocateNothingOnceWarm) {
    kor::CAudioVizCollector* c = collector("viz-collector");
    CAudioViz* out = c->getViz("plugin.modMain.modMeterOut");
    CAudioViz* diff = c->getViz("plugin.modMain.modMeterIODiff");
    c->attachViz(out);
    c->attachViz(diff);
    c->updateAttachments();
    long allocations = 0;
    for (int pass = 0; pass < 60; ++pass) {
        // The editor's side, not counted: subscriptions that keep both sources on,
        // and a request now and then.
        if (pass % 3 == 0)
            c->attachViz(out);
        if (pass % 3 == 1)
            c->detachViz(out);
        if (pass % 5 == 4)
            kortest::requestBytes(*c);
        // Records are made by the meters on the render thread before they submit.
        std::vector<CAudioVizDataMeter*> made;
        for (int i = 0; i < 16; ++i)
            made.push_back(meter(i, i % 8));
        kortest::AllocationCounter counter;
        c->updateAttachments();
        for (int i = 0; i < 16; ++i)
            c->submitVizData(i % 2 == 0 ? out : diff, made[i]);
        if (pass >= 20)
            allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(value("plugin.modMain.modMeterOut-enable"), 1.0);
}

} // namespace
