// The composite process: its children, the links it builds (automatic chain,
// explicit links, nodes), the validity rule, routing by the difference between
// builds, the run order, and audio through the routed graph.
#include "Support/AllocationCounter.h"
#include "Support/CompositeFixture.h"
#include "Support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kor::CAudioProcess;
using Strings = std::vector<std::string>;
using kortest::LeafDef;

// Adds build, which takes a definition through init, composite creation, connection and one run.
class Composite : public kortest::CompositeTest {
protected:
    // A composite of the definition, initialised, connected and run once.
    CAudioProcess* build(kor::CAudioProcessDef* def, int samples = 64) {
        // initTree returns the error lines it collected, and an empty list means the definition
        // initialised without errors.
        EXPECT_EQ(initTree(def), Strings{});
        CAudioProcess* c = makeComposite(def);
        connect(c);
        // The run is what routes the children, so the link checks after build see the routed
        // graph.
        run(c, kortest::testSignal(samples, 1));
        return c;
    }
};

// With automatic links each child is fed by the one before it. A node passes its source on, so N
// and B are both fed by A, N has no process, and only A and B run.
TEST_F(Composite, AutomaticChainResolvesThroughANode) {
    auto* def = graph();
    leaf(def, "A");
    node(def, "N");
    leaf(def, "B");
    CAudioProcess* c = build(def);
    EXPECT_EQ(linksInto(c, "A"), Strings{"*/0>0"});
    EXPECT_EQ(linksInto(c, "N"), Strings{"A/0>0"});
    EXPECT_EQ(linksInto(c, "B"), Strings{"A/0>0"});
    EXPECT_EQ(linksOf(c->outputLinks), Strings{"B/0>0"});
    EXPECT_EQ(entry(c, "N")->process.get(), nullptr); // a node never gets a process
    EXPECT_EQ(runNames(c), (Strings{"A", "B"}));
}

TEST_F(Composite, ANodeCollectingTwoSourcesFeedsBothToItsConsumer) {
    auto* def = graph({{"is-auto-links", "false"}});
    leaf(def, "A");
    leaf(def, "B");
    node(def, "N");
    leaf(def, "C");
    link(def, "*", "A");
    link(def, "*", "B");
    link(def, "A", "N");
    link(def, "B/1", "N");
    link(def, "N", "C/2");
    link(def, "N", "C");
    link(def, "C", "*");
    CAudioProcess* c = build(def);
    // Each source collected by N arrives on each port N feeds: the N-to-C/2 link comes first, then
    // N-to-C, and A comes before B within each.
    EXPECT_EQ(linksInto(c, "C"), (Strings{"A/0>2", "B/0>2", "A/0>0", "B/0>0"}));
    EXPECT_EQ(runNames(c), (Strings{"A", "B", "C"}));
}

TEST_F(Composite, AChainOfTwoNodesResolvesThroughBoth) {
    auto* def = graph();
    leaf(def, "A");
    node(def, "N1");
    node(def, "N2");
    leaf(def, "B");
    CAudioProcess* c = build(def);
    EXPECT_EQ(linksInto(c, "B"), Strings{"A/0>0"});
    EXPECT_EQ(linksOf(c->outputLinks), Strings{"B/0>0"});
}

// The input-to-output link is skipped. B is fed only on port 1, so it is dropped with no links and
// no process, and the output takes A alone.
TEST_F(Composite, ALinkFromInputToOutputIsIgnoredAndAChildFedOnlyOnPortOneIsDropped) {
    auto* def = graph({{"is-auto-links", "false"}});
    leaf(def, "A");
    leaf(def, "B");
    link(def, "*", "*");
    link(def, "*", "A");
    link(def, "A", "B/1");
    link(def, "B", "*");
    link(def, "A", "*");
    CAudioProcess* c = build(def);
    EXPECT_EQ(linksInto(c, "B"), Strings{});
    EXPECT_EQ(entry(c, "B")->process.get(), nullptr);
    EXPECT_EQ(linksOf(c->outputLinks), Strings{"A/0>0"});
    EXPECT_EQ(runNames(c), Strings{"A"});
}

// Gains 2 and 3 in series give 6. Two 300-sample runs make 600 output samples, and time advances
// by 600 / 44100 seconds.
TEST_F(Composite, AudioRunsThroughTheChainInOrder) {
    auto* def = graph();
    leaf(def, "A", {{"gain", "2"}});
    leaf(def, "B", {{"gain", "3"}});
    ASSERT_EQ(initTree(def), Strings{});
    CAudioProcess* c = makeComposite(def);
    connect(c);
    const std::vector<double> in = kortest::testSignal(300, 7);
    run(c, in);
    run(c, in);
    ASSERT_EQ(sink->samples.size(), 1u);
    ASSERT_EQ(sink->samples[0].size(), 600u);
    for (int i = 0; i < 600; ++i)
        ASSERT_DOUBLE_EQ(sink->samples[0][i], 6.0 * in[i % 300]) << i;
    // Two children made during the first run; the second run reuses them.
    EXPECT_EQ(LeafDef::made, 2); // made once, kept by the second block
    EXPECT_NEAR(c->time, 600 / 44100.0, 1e-12);
}

// The automatic A-to-output link and the explicit one become one routed link marked x2, with one
// output child and one sink, so A's signal is not summed twice.
TEST_F(Composite, ALinkMadeTwiceIsRoutedOnce) {
    auto* def = graph();
    leaf(def, "A", {{"gain", "2"}});
    link(def, "A", "*");
    ASSERT_EQ(initTree(def), Strings{});
    CAudioProcess* c = makeComposite(def);
    connect(c);
    const std::vector<double> in = kortest::testSignal(64, 3);
    run(c, in);
    EXPECT_EQ(linksOf(c->outputLinks), Strings{"A/0>0 x2"});
    EXPECT_EQ(c->outputChildren.getCount(), 1);
    EXPECT_EQ(c->sinkCount, 1);
    for (int i = 0; i < 64; ++i)
        ASSERT_DOUBLE_EQ(sink->samples[0][i], 2.0 * in[i]); // not doubled
}

// A, B and C feed each other in a circle, so they cannot be ordered. The error is logged, and only
// D, which runs from input to output, is run.
TEST_F(Composite, ACycleRunsNoneOfItsChildrenAndIsLogged) {
    auto* def = graph({{"is-auto-links", "false"}});
    leaf(def, "A");
    leaf(def, "B");
    leaf(def, "C");
    leaf(def, "D");
    link(def, "*", "A");
    link(def, "A", "B");
    link(def, "B", "C");
    link(def, "C", "A");
    link(def, "*", "D");
    link(def, "D", "*");
    kortest::RecordingConsole console;
    CAudioProcess* c = build(def);
    EXPECT_EQ(runNames(c), Strings{"D"});
    const Strings lines = console.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "process seq err"), lines.end());
    EXPECT_NE(entry(c, "A")->process.get(), nullptr); // kept, but not run
}

// A's main input comes only from B, and B's only from A; the outer input reaches A only on port 1.
// isDefLinkValid gives 0 for A, nothing runs, and A gets no process.
TEST_F(Composite, MainInputsInARingAreNotValidAndTheWalkEnds) {
    auto* def = graph({{"is-auto-links", "false"}});
    leaf(def, "A");
    leaf(def, "B");
    link(def, "A", "B");
    link(def, "B", "A");
    link(def, "*", "A/1");
    link(def, "B", "*");
    CAudioProcess* c = build(def);
    EXPECT_EQ(c->isDefLinkValid(entry(c, "A")), 0);
    EXPECT_EQ(runNames(c), Strings{});
    EXPECT_EQ(entry(c, "A")->process.get(), nullptr);
}

// As B and then C are removed, A's activeCount drops from 3 to 2 to 1. A keeps the same process
// object, and made stays at 3, so A is never remade.
TEST_F(Composite, RemovedChildrenLoseTheirLinksAndTheirSourceKeepsItsProcessWhileLinked) {
    auto* def = graph({{"is-auto-links", "false"}});
    leaf(def, "A");
    leaf(def, "B");
    leaf(def, "C");
    link(def, "*", "A");
    link(def, "A", "B");
    link(def, "A", "C");
    link(def, "B", "*");
    link(def, "C", "*");
    CAudioProcess* c = build(def);
    kor::CAudioProcessBase* a = entry(c, "A")->process.get();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(entry(c, "A")->activeCount, 3);

    c->removeProcess("B");
    run(c, kortest::testSignal(64, 2));
    // The removed child's entry is purged at the run after removeProcess.
    EXPECT_EQ(entry(c, "B"), nullptr); // purged
    EXPECT_EQ(entry(c, "A")->process.get(), a);
    EXPECT_EQ(entry(c, "A")->activeCount, 2);
    EXPECT_EQ(c->outputChildren.getCount(), 1);

    c->removeProcess("C");
    run(c, kortest::testSignal(64, 2));
    EXPECT_EQ(entry(c, "A")->process.get(), a);
    EXPECT_EQ(entry(c, "A")->activeCount, 1);
    EXPECT_EQ(c->sinkCount, 0);
    EXPECT_EQ(c->childList.getCount(), 1);
    EXPECT_EQ(LeafDef::made, 3);
}

// Of the two children named A only the first is kept, and the error names the duplicate. The
// prototype P gets no entry.
TEST_F(Composite, ChildrenOfTheDefinition) {
    auto* def = graph();
    leaf(def, "A");
    leaf(def, "P", {{"is-prototype", "true"}});
    leaf(def, "A");
    ASSERT_EQ(initTree(def), Strings{});
    Strings errors;
    CAudioProcess* c = makeComposite(def, &errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Duplicate audio process name 'A'.");
    EXPECT_EQ(c->childList.getCount(), 1); // the first stays
    EXPECT_EQ(entry(c, "P"), nullptr);
}

TEST_F(Composite, InitRefusesADefinitionOfAnotherClass) {
    // A plain leaf definition is set as def to check init's class test.
    auto* plain = static_cast<kor::CAudioProcessDefBase*>(leaf(root, "x"));
    ASSERT_EQ(initTree(plain), Strings{});
    auto* c = new CAudioProcess;
    names.emplace_back("plugin.x");
    kortest::prepareNode(*c, env, &names.back());
    c->def = plain;
    nodes.push_back(c);
    const Strings lines = kortest::takeChain(c->init());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Audio process def of invalid class supplied.");
}

// With no children, two 100-sample runs send the input straight to the output, so output sample
// 150 equals input sample 50.
TEST_F(Composite, WithoutChildrenTheInputIsConsumedAndPassedThrough) {
    auto* def = graph();
    ASSERT_EQ(initTree(def), Strings{});
    CAudioProcess* c = makeComposite(def);
    connect(c);
    const std::vector<double> in = kortest::testSignal(100, 1);
    run(c, in);
    run(c, in);
    EXPECT_EQ(c->runOrder.getCount(), 0);
    EXPECT_NEAR(c->time, 200 / 44100.0, 1e-12);
    ASSERT_EQ(sink->samples.size(), 1u);
    ASSERT_EQ(sink->samples[0].size(), 200u);
    EXPECT_EQ(sink->samples[0][150], in[50]);
}

// Parallel paths of different latency meet at the output: the latency the
// output reports is the delay an impulse takes, and the paths arrive aligned.
TEST_F(Composite, ParallelPathsArriveAlignedAtTheReportedLatency) {
    auto* def = graph({{"is-auto-links", "false"}});
    leaf(def, "D0", {{"gain", "1"}});
    leaf(def, "D64", {{"delay", "64"}});
    leaf(def, "D300", {{"delay", "300"}});
    for (const char* d : {"D0", "D64", "D300"}) {
        link(def, "*", d);
        link(def, d, "*");
    }
    ASSERT_EQ(initTree(def), Strings{});
    CAudioProcess* c = makeComposite(def);
    connect(c);
    // Away from the first sample, which a delayer holds while it fills.
    const int at = 10;
    std::vector<double> impulse(512, 0.0);
    impulse[at] = 1.0;
    run(c, impulse);
    run(c, std::vector<double>(512, 0.0));
    ASSERT_EQ(sink->samples.size(), 1u);
    const std::vector<double>& out = sink->samples[0];
    // The reported latency is that of the longest path, D300.
    const int reported = sink->mainPort->channels[0].latency;
    EXPECT_EQ(reported, 300);
    int first = -1;
    for (int i = 0; i < static_cast<int>(out.size()); ++i)
        if (out[i] != 0.0) {
            first = i;
            break;
        }
    // The impulse at sample 10 first appears at 300 + 10 = 310. The shorter paths were delayed to
    // match, so all three unit gains sum to 3.0 in that one sample.
    EXPECT_EQ(first, reported + at);
    ASSERT_GT(first, -1);
    EXPECT_DOUBLE_EQ(out[first], 3.0); // all three paths in the same sample
    for (int i = first + 1; i < static_cast<int>(out.size()); ++i)
        ASSERT_EQ(out[i], 0.0) << i;
}

// After warm-up, 50 renders of a routed graph with a node, a delayer and gains must make no system
// allocation.
TEST_F(Composite, AFixedLayoutRendersWithoutSystemAllocation) {
    auto* def = graph();
    leaf(def, "A", {{"gain", "0.5"}});
    node(def, "N");
    leaf(def, "B", {{"delay", "100"}});
    leaf(def, "C", {{"gain", "2"}});
    ASSERT_EQ(initTree(def), Strings{});
    CAudioProcess* c = makeComposite(def);
    // Input port 0 is fed two channels. The drain's attach result is released whatever it holds.
    feed = std::make_unique<kortest::TestFeed>(c->connectInputPort(0, 0, 0.0), ctx.get(), 2);
    auto* drain = make<kortest::GainNode>("plugin.drain", 1.0);
    kor::CErrorCodeInfo::release(c->attachProcessToOutput(drain, 0, 0));
    const std::vector<std::vector<double>> block = {kortest::testSignal(512, 1), kortest::testSignal(512, 2)};
    auto render = [&] {
        feed->push(block);
        c->process();
        drain->process();
    };
    // Eight renders before counting let the first run route the children and the first blocks set
    // up their buffers.
    for (int i = 0; i < 8; ++i)
        render();
    // The test nodes record their sub-blocks; room for those is made up front.
    for (int i = 0; i < c->runOrder.getCount(); ++i)
        static_cast<kortest::TestNodeBase*>(c->runOrder[i])->subBlocks.reserve(4096);
    drain->subBlocks.reserve(4096);
    {
        kortest::AllocationCounter counter;
        for (int i = 0; i < 50; ++i)
            render();
        EXPECT_EQ(counter.count(), 0);
    }
    // The node does not appear in the run order; A, B and C run in definition order.
    EXPECT_EQ(runNames(c), (Strings{"A", "B", "C"}));
}

} // namespace
