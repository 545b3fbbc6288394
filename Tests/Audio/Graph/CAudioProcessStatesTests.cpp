// Bypass states, link states and parameter filters of a composite process: how a
// bypass state decides, which parameter changes it takes, how the composite finds
// states by id, and how a parameter event rebuilds the graph before the same
// sub-block's children run.
#include "Audio/Graph/CAudioProcessBypassState.h"
#include "Audio/Params/CAudioParamFilter.h"
#include "Support/ParamTestSupport.h"
#include "Support/CompositeFixture.h"
#include "Support/GraphParamFixture.h"
#include "Support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace {

using kor::CAudioParamChangeData;
using kor::CAudioProcess;
using kor::CAudioProcessBypassState;
using kor::CAudioProcessBypassStateDef;
using Strings = std::vector<std::string>;
using kortest::Attrs;
using kortest::LeafDef;

// A change of one group's elements (real values, element size 1), or of every
// group (group 9999, the values then being the defaults).
CAudioParamChangeData change(int group, const std::vector<double>& values) {
    CAudioParamChangeData c;
    c.group = group;
    c.count = static_cast<int32_t>(values.size());
    c.replace = 1;
    c.elementSize = 1;
    c.values = values.data();
    return c;
}

// A filter definition whose filters refuse to initialise.
struct RefusingFilter : kor::CAudioParamFilter {
    unsigned long init(const kor::CAudioParamFilterDef*, kor::CAudioParamCollector*, const kor::CString*, int,
                       const kor::CString*, int) override {
        return kor::createErrorCode(0, "Tests/RefusingFilter", 1, kor::CString::EmptyString,
                                    "@korstr_Test_filter refused");
    }
};
struct RefusingFilterDef : kor::CAudioParamFilterDef {
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* d = new RefusingFilterDef;
        d->setHandlers(handlers);
        return d;
    }
    kor::CAudioParamFilter* createParamFilter() const override { return new RefusingFilter; }
};

class CompositeStates : public kortest::CompositeTest {
protected:
    void SetUp() override {
        CompositeTest::SetUp();
        tree = std::make_unique<kortest::ParamTree>();
        kortest::registerClass<RefusingFilterDef>("test:refusing-filter");
        kortest::registerClass<kortest::GainDefinition>("test:gain-def");
        env.collector = tree->collector;
        env.audioEnv = tree->env;
    }
    void TearDown() override {
        CompositeTest::TearDown();
        tree.reset();
    }

    // A switch parameter (0 off, 1 on) of the composite "plugin.main", described
    // with the given defaults (one per group, ";" between groups).
    kor::CAudioParam* switchParam(const char* shortName, const char* defaults = "1",
                                  const char* base = "plugin.main.") {
        kor::CAudioParamDef* d = tree->define(shortName, {{"converter", "enable"},
                                                          {"min-values", "0"},
                                                          {"max-values", "1"},
                                                          {"def-values", defaults},
                                                          {"is-global", "true"}});
        kor::CAudioParam* p = tree->collector->getParam((std::string(base) + shortName).c_str());
        kor::CAudioParamDist direct;
        direct.direct = 1;
        p->assignParamInfo(d->info, nullptr, direct);
        return p;
    }

    // Sets a group's first element; the event reaches the composite at the next
    // distribution, `at` seconds into that render call.
    void set(kor::CAudioParam* p, int group, double value, double at = 0.0) {
        kor::CAudioParamDist dist;
        dist.time = at;
        p->setElements(kortest::realChange(*p, group, 0, {value}), nullptr, dist);
    }

    CAudioProcessBypassStateDef* stateDef(kor::CObject* parent, Attrs attributes) {
        auto* d = static_cast<CAudioProcessBypassStateDef*>(add(parent, "audio:process-bypass-state", "state",
                                                                attributes));
        EXPECT_EQ(initTree(d), Strings{});
        return d;
    }

    void render(CAudioProcess* c, const std::vector<double>& samples) {
        tree->collector->distributeEvents(c->time);
        run(c, samples);
    }

    std::unique_ptr<kortest::ParamTree> tree;
};

// The value test, the range test, the second parameter and inversion, on storages
// filled by hand.
TEST_F(CompositeStates, ABypassStateDecidesByValueOrRange) {
    struct Case {
        Attrs attributes;
        double p;
        double q; // the second parameter's value, when "and-param" is given
        bool enabled;
    };
    const Attrs inverted = {{"id", "0"}, {"param", "x"}, {"value", "1.0"}, {"is-inverted", "true"}};
    const Attrs plain = {{"id", "0"}, {"param", "x"}, {"value", "1.0"}};
    const Attrs closed = {{"id", "0"}, {"param", "x"}, {"range", "[0.5;1]"}};
    const Attrs open = {{"id", "0"}, {"param", "x"}, {"range", "(0.5;1]"}};
    const Attrs both = {{"id", "0"}, {"param", "x"}, {"range", "[0.5;1]"}, {"and-param", "y"}, {"and-range", "[2;3]"}};
    Attrs bothInverted = both;
    bothInverted.emplace_back("is-inverted", "true");
    const Attrs values = {{"id", "0"}, {"param", "x"}, {"value", "1"}, {"and-param", "y"}, {"and-value", "4"}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {inverted, 0.0, 0, true},    {inverted, 0.5, 0, true},    {inverted, 1.2, 0, true},
        {inverted, 0.95, 0, false},  {inverted, 1.05, 0, false},  {inverted, 1.0, 0, false},
        {plain, 0.0, 0, false},      {plain, 0.5, 0, false},      {plain, 1.2, 0, false},
        {plain, 0.95, 0, true},      {plain, 1.05, 0, true},      {plain, nan, 0, true},
        {closed, 0.5, 0, true},      {closed, 1.0, 0, true},      {closed, 0.49, 0, false},
        {closed, 1.01, 0, false},    {open, 0.5, 0, false},       {open, 0.51, 0, true},
        {closed, 1e300, 0, false},   {closed, -1e300, 0, false},  {both, 0.7, 2.5, true},
        {both, 0.7, 3.5, false},     {both, 0.2, 2.5, false},     {bothInverted, 0.7, 2.5, false},
        {bothInverted, 0.7, 3.5, true}, {bothInverted, 0.2, 3.5, true}, {values, 1.05, 3.95, true},
        {values, 1.05, 3.8, false},  {values, 0.8, 4.0, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        CAudioProcessBypassStateDef* d = stateDef(root, k.attributes);
        CAudioProcessBypassState state(0, d);
        const std::vector<double> p{k.p};
        const std::vector<double> q{k.q};
        ASSERT_TRUE(state.update(change(CAudioParamChangeData::kResetGroup, p), false));
        ASSERT_TRUE(state.update(change(0, p), false));
        if (!d->andParam.empty()) {
            state.andStorage.param = &state; // any key: the second parameter is there
            ASSERT_TRUE(state.update(change(CAudioParamChangeData::kResetGroup, q), true));
            ASSERT_TRUE(state.update(change(0, q), true));
        }
        EXPECT_EQ(state.isEnabled(0), k.enabled) << "case " << i << ": p " << k.p << " q " << k.q;
    }
}

// Which group changes a state takes, and which group it reads.
TEST_F(CompositeStates, ABypassStateTakesItsGroupGroupZeroWhenAskedAndAllGroups) {
    struct Case {
        const char* group0;
        int changedGroup;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"true", 0, true}, {"true", 3, true}, {"true", 9999, true}, {"true", 2, false},
        {"false", 0, false}, {"false", 3, true}, {"false", 9999, true}, {"false", 2, false},
    };
    for (const Case& k : cases) {
        CAudioProcessBypassStateDef* d =
            stateDef(root, {{"id", "1"}, {"param", "x"}, {"value", "1"}, {"is-group0", k.group0}});
        CAudioProcessBypassState state(3, d);
        // A layout first, holding 0 in every group up to 3.
        ASSERT_TRUE(state.update(change(9999, {0.0}), false));
        for (int g = 0; g < 4; ++g)
            state.storage.setElements(change(g, {0.0}));
        const bool taken = state.update(change(k.changedGroup, {1.0}), false);
        EXPECT_EQ(taken, k.taken) << "is-group0 " << k.group0 << ", group " << k.changedGroup;
    }

    // With "is-group0" the state reads group 0 of a group-3 composite.
    CAudioProcessBypassStateDef* d = stateDef(root, {{"id", "1"}, {"param", "x"}, {"value", "1"}, {"is-group0", "true"}});
    CAudioProcessBypassState state(3, d);
    state.update(change(9999, {0.0}), false);
    for (int g = 0; g < 4; ++g)
        state.storage.setElements(change(g, {g == 0 ? 1.0 : 0.0}));
    EXPECT_TRUE(state.isEnabled(0));
    CAudioProcessBypassStateDef* own = stateDef(root, {{"id", "1"}, {"param", "x"}, {"value", "1"}});
    CAudioProcessBypassState ownGroup(3, own);
    ownGroup.update(change(9999, {0.0}), false);
    for (int g = 0; g < 4; ++g)
        ownGroup.storage.setElements(change(g, {g == 0 ? 1.0 : 0.0}));
    EXPECT_FALSE(ownGroup.isEnabled(0));
}

// The element read: 0 unless "is-multiband"; a missing element falls back to its
// default, then to the default of element 0; no layout reads 0.
TEST_F(CompositeStates, TheElementReadFallsBackToTheDefaults) {
    CAudioProcessBypassStateDef* single = stateDef(root, {{"id", "0"}, {"param", "x"}, {"value", "1"}});
    CAudioProcessBypassStateDef* multi =
        stateDef(root, {{"id", "0"}, {"param", "x"}, {"value", "1"}, {"is-multiband", "true"}});
    CAudioProcessBypassState a(0, single);
    CAudioProcessBypassState b(0, multi);
    CAudioProcessBypassState inverted(0, stateDef(root, {{"id", "0"}, {"param", "x"}, {"is-inverted", "true"}}));
    EXPECT_TRUE(inverted.isEnabled(0)); // no layout: reads 0, which is not 1
    for (CAudioProcessBypassState* s : {&a, &b}) {
        // Defaults of elements 0 to 2: 1, 0, 0; group 0 holds elements 0 and 1 = 1, 0.
        s->update(change(9999, {1.0, 0.0, 0.0}), false);
        s->storage.setElements(change(0, {1.0, 0.0}));
    }
    EXPECT_EQ(CAudioProcessBypassState::readValue(a.storage, 0, 1), 0.0);
    EXPECT_TRUE(a.isEnabled(2));  // element 0 read
    EXPECT_FALSE(b.isEnabled(1)); // element 1 held: 0
    EXPECT_FALSE(b.isEnabled(2)); // element 2 not held: its default, 0
    b.update(change(9999, {1.0}), false); // one default only
    b.storage.setElements(change(0, {0.0}));
    EXPECT_TRUE(b.isEnabled(2)); // element 2 not held, no default 2: default of element 0
    EXPECT_FALSE(b.isEnabled(0));
}

// The composite makes one state per declaration, attaches it to the parameter
// named relative to itself, and finds states by id in its own map only.
TEST_F(CompositeStates, TheCompositeFindsItsStatesByIdAndChildrenAndLinksAskThem) {
    kor::CAudioParam* sat = switchParam("sat-enable", "0");
    switchParam("sub-enable", "1");
    auto* def = graph();
    leaf(def, "A", {{"bypass-state-id", "0"}});
    leaf(def, "B", {{"bypass-state-id", "7"}});
    leaf(def, "C");
    add(def, "audio:process-bypass-state", "s0", {{"id", "0"}, {"param", "sub-enable"}, {"is-inverted", "true"}});
    add(def, "audio:process-bypass-state", "s0b", {{"id", "0"}, {"param", "sat-enable"}, {"is-inverted", "true"}});
    kor::CObject* l = link(def, "A", "C/1", {{"bypass-state-id", "3 0"}});
    kor::CObject* l2 = link(def, "A", "C/2", {{"bypass-state-id", "3 5"}});
    ASSERT_EQ(initTree(def), Strings{});
    CAudioProcess* c = makeComposite(def);
    ASSERT_EQ(c->bypassStates.getCount(), 2);
    ASSERT_EQ(c->bypassStateMap.getCount(), 1);
    EXPECT_EQ(c->findBypassState(0), c->bypassStates[1]); // the later declaration
    EXPECT_EQ(c->bypassStates[1]->storage.param, sat);
    EXPECT_EQ(c->bypassStates[1]->andStorage.param, nullptr);
    EXPECT_EQ(c->linksChanged, 1);
    connect(c);
    render(c, kortest::testSignal(32, 1)); // the first update applies the attached values

    EXPECT_TRUE(c->isProcessBypassed(entry(c, "A")->def)); // sat-enable off, inverted
    EXPECT_FALSE(c->isProcessBypassed(entry(c, "B")->def)); // no state 7
    EXPECT_FALSE(c->isProcessBypassed(entry(c, "C")->def)); // id -1
    EXPECT_TRUE(c->isProcessLinkBypassed(static_cast<kor::CAudioProcessLinkDef*>(l)));
    EXPECT_FALSE(c->isProcessLinkBypassed(static_cast<kor::CAudioProcessLinkDef*>(l2)));
    EXPECT_EQ(entry(c, "A")->process.get(), nullptr);
    EXPECT_EQ(runNames(c), (Strings{"B", "C"}));
}

// A state over two parameters: the composite attaches the second one too and
// feeds its events to the second storage; the state holds only while both do.
TEST_F(CompositeStates, TheSecondParameterOfAStateIsFollowedToo) {
    kor::CAudioParam* first = switchParam("first", "1");
    kor::CAudioParam* second = switchParam("second", "0");
    auto* def = graph();
    leaf(def, "X", {{"bypass-state-id", "4"}});
    leaf(def, "Y");
    add(def, "audio:process-bypass-state", "s4",
        {{"id", "4"}, {"param", "first"}, {"range", "[1;1]"}, {"and-param", "second"}, {"and-range", "[1;1]"}});
    ASSERT_EQ(initTree(def), Strings{});
    CAudioProcess* c = makeComposite(def);
    EXPECT_EQ(c->bypassStates[0]->andStorage.param, second);
    connect(c);
    tree->env->isProcessing = 1;
    render(c, kortest::testSignal(32, 1));
    EXPECT_EQ(runNames(c), (Strings{"X", "Y"}));
    set(second, 0, 1.0);
    render(c, kortest::testSignal(32, 1));
    EXPECT_EQ(runNames(c), Strings{"Y"});
    set(first, 0, 0.0);
    render(c, kortest::testSignal(32, 1));
    EXPECT_EQ(runNames(c), (Strings{"X", "Y"}));
}

// A composite child made by a rebuild has states of its own: the same id in the
// parent and in the child names two states, each following its own parameter.
TEST_F(CompositeStates, TheSameIdInAParentAndAChildCompositeNamesTwoStates) {
    kor::CAudioParam* outer = switchParam("x", "1");
    kor::CAudioParam* inner = switchParam("y", "1", "plugin.main.inner.");
    auto* def = graph();
    leaf(def, "P", {{"gain", "2"}, {"bypass-state-id", "0"}});
    kor::CObject* innerDef = add(def, "audio:process-def", "inner", {{"name", "inner"}});
    leaf(innerDef, "X", {{"gain", "3"}, {"bypass-state-id", "0"}});
    leaf(innerDef, "Z", {{"gain", "5"}});
    add(innerDef, "audio:process-bypass-state", "s0", {{"id", "0"}, {"param", "^.inner.y"}, {"is-inverted", "true"}});
    add(def, "audio:process-bypass-state", "s0", {{"id", "0"}, {"param", "x"}, {"is-inverted", "true"}});
    ASSERT_EQ(initTree(def), Strings{});
    CAudioProcess* c = makeComposite(def);
    connect(c);
    tree->env->isProcessing = 1;
    const std::vector<double> ones(16, 1.0);
    render(c, ones);
    auto* child = dynamic_cast<CAudioProcess*>(entry(c, "inner")->process.get());
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->bypassStates.getCount(), 1);
    EXPECT_EQ(child->bypassStates[0]->storage.param, inner);
    EXPECT_EQ(c->bypassStates[0]->storage.param, outer);
    EXPECT_EQ(sink->samples[0].back(), 30.0);

    set(outer, 0, 0.0);
    render(c, ones);
    EXPECT_EQ(runNames(c), Strings{"inner"});
    EXPECT_EQ(runNames(child), (Strings{"inner.X", "inner.Z"}));
    EXPECT_EQ(sink->samples[0].back(), 15.0);

    set(inner, 0, 0.0);
    render(c, ones);
    EXPECT_EQ(runNames(child), Strings{"inner.Z"});
    EXPECT_EQ(sink->samples[0].back(), 5.0);
}

// A child bypassed by a parameter: the change at sample 100 cuts the block there,
// the composite rebuilds before the children run the rest, the child that lost
// its links is destroyed, and it comes back as a new process with fresh state.
TEST_F(CompositeStates, AParameterEventRebuildsTheGraphBeforeTheSameSubBlockRuns) {
    kor::CAudioParam* sat = switchParam("sat-enable", "1");
    auto* def = graph();
    leaf(def, "A", {{"gain", "2"}, {"bypass-state-id", "0"}});
    leaf(def, "B", {{"gain", "3"}});
    add(def, "audio:process-bypass-state", "s0", {{"id", "0"}, {"param", "sat-enable"}, {"is-inverted", "true"}});
    ASSERT_EQ(initTree(def), Strings{});
    CAudioProcess* c = makeComposite(def);
    connect(c);
    tree->env->isProcessing = 1;
    const std::vector<double> ones(512, 1.0);
    render(c, ones);
    auto* a = static_cast<kortest::TestNodeBase*>(entry(c, "A")->process.get());
    auto* b = static_cast<kortest::TestNodeBase*>(entry(c, "B")->process.get());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(LeafDef::made, 2);

    set(sat, 0, 0.0, 100 / 44100.0);
    render(c, ones);
    EXPECT_EQ(entry(c, "A")->process.get(), nullptr);
    EXPECT_EQ(entry(c, "B")->process.get(), b); // kept, with its state
    EXPECT_EQ(runNames(c), Strings{"B"});
    ASSERT_EQ(sink->samples[0].size(), 1024u);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(sink->samples[0][i], i < 512 + 100 ? 6.0 : 3.0) << i;

    set(sat, 0, 1.0, 0.0);
    render(c, ones);
    auto* again = static_cast<kortest::TestNodeBase*>(entry(c, "A")->process.get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(LeafDef::made, 3); // made anew
    EXPECT_EQ(again->subBlocks, std::vector<int32_t>{512}); // nothing of the first life
    EXPECT_EQ(runNames(c), (Strings{"A", "B"}));
    for (int i = 1024; i < 1536; ++i)
        ASSERT_EQ(sink->samples[0][i], 6.0) << i;
}

// A change that leaves the state's outcome as it was still makes a rebuild, which
// finds the same links and changes no route.
TEST_F(CompositeStates, AChangeThatKeepsTheOutcomeChangesNoRoute) {
    kor::CAudioParam* sat = switchParam("sat-enable", "1");
    auto* def = graph();
    leaf(def, "A", {{"bypass-state-id", "0"}});
    add(def, "audio:process-bypass-state", "s0", {{"id", "0"}, {"param", "sat-enable"}, {"is-inverted", "true"}});
    ASSERT_EQ(initTree(def), Strings{});
    CAudioProcess* c = makeComposite(def);
    connect(c);
    tree->env->isProcessing = 1;
    render(c, kortest::testSignal(64, 1));
    kor::CAudioProcessBase* a = entry(c, "A")->process.get();
    set(sat, 0, 1.0, 10 / 44100.0);
    render(c, kortest::testSignal(64, 1));
    EXPECT_EQ(entry(c, "A")->process.get(), a);
    EXPECT_EQ(LeafDef::made, 1);
    EXPECT_EQ(c->eventList.getCount(), 0);
}

// A child feeding two destinations under two bypass states: each link that goes
// drops one reference of it, and its process stays while any is left.
TEST_F(CompositeStates, ASourceOfTwoBypassedLinksKeepsItsProcessWhileOneIsLeft) {
    kor::CAudioParam* left = switchParam("left-enable", "1");
    kor::CAudioParam* right = switchParam("right-enable", "1");
    auto* def = graph({{"is-auto-links", "false"}});
    leaf(def, "S");
    leaf(def, "L");
    leaf(def, "R");
    add(def, "audio:process-bypass-state", "s1", {{"id", "1"}, {"param", "left-enable"}, {"is-inverted", "true"}});
    add(def, "audio:process-bypass-state", "s2", {{"id", "2"}, {"param", "right-enable"}, {"is-inverted", "true"}});
    link(def, "*", "S");
    link(def, "S", "L", {{"bypass-state-id", "1"}});
    link(def, "S", "R", {{"bypass-state-id", "2"}});
    link(def, "L", "*");
    link(def, "R", "*");
    ASSERT_EQ(initTree(def), Strings{});
    CAudioProcess* c = makeComposite(def);
    connect(c);
    tree->env->isProcessing = 1;
    render(c, kortest::testSignal(64, 1));
    kor::CAudioProcessBase* s = entry(c, "S")->process.get();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(entry(c, "S")->activeCount, 3);
    EXPECT_EQ(runNames(c), (Strings{"S", "L", "R"}));

    set(left, 0, 0.0);
    render(c, kortest::testSignal(64, 1));
    EXPECT_EQ(entry(c, "S")->process.get(), s);
    EXPECT_EQ(entry(c, "S")->activeCount, 2);
    EXPECT_EQ(entry(c, "L")->process.get(), nullptr);
    EXPECT_EQ(runNames(c), (Strings{"S", "R"}));
    EXPECT_EQ(c->sinkCount, 1);

    set(right, 0, 0.0);
    render(c, kortest::testSignal(64, 1));
    EXPECT_EQ(entry(c, "S")->process.get(), s); // its input link is left
    EXPECT_EQ(entry(c, "S")->activeCount, 1);
    EXPECT_EQ(entry(c, "R")->process.get(), nullptr);
    EXPECT_EQ(c->sinkCount, 0);
    EXPECT_EQ(runNames(c), Strings{"S"});
    EXPECT_EQ(LeafDef::made, 3);
}

// Link groups of a state id are built only while a link state selects that id;
// the state follows its parameter's value rounded, and a change of all groups
// reaches it whatever its group.
TEST_F(CompositeStates, ALinkStateSelectsTheLinkGroupOfItsValue) {
    kor::CAudioParamDef* d = tree->define("mode", {{"converter", "real"},
                                                   {"min-values", "-10"},
                                                   {"max-values", "10"},
                                                   {"def-values", "0"},
                                                   {"is-global", "true"}});
    kor::CAudioParam* mode = tree->collector->getParam("plugin.main.mode");
    auto* def = graph({{"is-auto-links", "false"}});
    leaf(def, "A", {{"gain", "2"}});
    leaf(def, "B", {{"gain", "5"}});
    add(def, "test:link-state", "ls", {{"param", "plugin.main.mode"}});
    link(def, "*", "A");
    link(def, "A", "*");
    link(def, "*", "B", {{"state-id", "3"}});
    link(def, "B", "*", {{"state-id", "3"}});
    ASSERT_EQ(initTree(def), Strings{});
    CAudioProcess* c = makeComposite(def);
    ASSERT_EQ(c->linkStates.getCount(), 1);
    EXPECT_EQ(c->linkStates[0]->state, kor::CAudioProcessLinkState::kNoState); // no description yet
    connect(c);
    render(c, std::vector<double>(16, 1.0));
    EXPECT_EQ(runNames(c), Strings{"A"});

    // The description arrives as a change of all groups.
    kor::CAudioParamDist direct;
    direct.direct = 1;
    mode->assignParamInfo(d->info, nullptr, direct);
    tree->env->isProcessing = 1;
    set(mode, 0, 2.6);
    render(c, std::vector<double>(16, 1.0));
    EXPECT_EQ(c->linkStates[0]->state, 3);
    EXPECT_EQ(runNames(c), (Strings{"A", "B"}));
    EXPECT_EQ(sink->samples[0].back(), 7.0);

    // A change of another group is not the state's.
    kor::CAudioProcessLinkState& state = *c->linkStates[0];
    const std::vector<double> one{1.0};
    CAudioParamChangeData other = change(2, one);
    other.setInfo(state.storage.info);
    EXPECT_EQ(state.update(other), 0);
    EXPECT_EQ(state.state, 3);
    const std::vector<double> halfDown{-2.5};
    CAudioParamChangeData mine = change(0, halfDown);
    mine.setInfo(state.storage.info);
    EXPECT_EQ(state.update(mine), 1);
    EXPECT_EQ(state.state, -3); // halves away from zero
    const std::vector<double> nan{std::numeric_limits<double>::quiet_NaN()};
    mine.values = nan.data();
    EXPECT_EQ(state.update(mine), 1);
    EXPECT_EQ(state.state, kor::CAudioProcessLinkState::kNoState);
}

// The definition's parameter filter is made with names relative to the composite
// and keeps its destination derived; a filter that fails makes init fail, the
// children added before it staying.
TEST_F(CompositeStates, ParameterFiltersAreAttachedAndAFailingOneFailsInit) {
    kor::CAudioParam* enable = switchParam("lf-enable", "1;0");
    kor::CAudioParam* mute = switchParam("lf-mute", "0");
    auto* def = graph();
    leaf(def, "A");
    add(def, "audio:param-filter-invert", "inv", {{"src", "lf-enable"}, {"dst", "lf-mute"}});
    ASSERT_EQ(initTree(def), Strings{});
    CAudioProcess* c = makeComposite(def);
    ASSERT_EQ(c->paramFilters.getCount(), 1);
    EXPECT_EQ(c->paramFilters[0]->sources[0], enable);
    EXPECT_EQ(c->paramFilters[0]->destinations[0], mute);
    auto expectInverse = [&] {
        ASSERT_GT(enable->values.getGroupCount(), 0);
        ASSERT_EQ(mute->values.getGroupCount(), enable->values.getGroupCount());
        for (int g = 0; g < enable->values.getGroupCount(); ++g) {
            std::vector<double> inverse;
            for (double v : kortest::groupValues(enable->values, g))
                inverse.push_back(1.0 - v);
            EXPECT_EQ(kortest::groupValues(mute->values, g), inverse) << "group " << g;
        }
    };
    expectInverse();
    set(enable, 0, 0.0);
    EXPECT_EQ(kortest::groupValues(mute->values, 0), std::vector<double>{1.0});
    expectInverse();

    auto* bad = static_cast<kor::CAudioProcessDef*>(add(root, "audio:process-def", "bad"));
    leaf(bad, "A");
    add(bad, "test:refusing-filter", "f", {{"src", "lf-enable"}, {"dst", "lf-mute"}});
    add(bad, "audio:process-bypass-state", "s0", {{"id", "0"}, {"param", "sat-enable"}});
    ASSERT_EQ(initTree(bad), Strings{});
    Strings errors;
    CAudioProcess* failed = makeComposite(bad, &errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "refused");
    EXPECT_EQ(failed->childList.getCount(), 1);
    EXPECT_EQ(failed->paramFilters.getCount(), 0);
    EXPECT_EQ(failed->bypassStates.getCount(), 0); // init stopped at the filter
}

// A composite whose layout stays fixed renders parameter events without a system
// allocation once warm: a child's gain moves several times per block, and the
// parameter of a bypass state moves without changing its outcome, so every one
// of its events makes a rebuild that changes no route.
TEST_F(CompositeStates, AFixedLayoutRendersParameterEventsWithoutSystemAllocation) {
    kor::CAudioParam* sat = switchParam("sat-enable", "1");
    // Under the shared tree, where the parameter description finds its converter.
    auto* def = static_cast<kor::CAudioProcessDef*>(add(tree->definitions, "audio:process-def", "main"));
    kor::CObject* g = add(def, "test:gain-def", "G", {{"name", "G"}});
    add(g, "audio:param-alloc", "slot0", {{"param-name", "gain"}, {"index", "0"}});
    add(g, "audio:param", "gain",
        {{"converter", "real"}, {"min-values", "-1000"}, {"max-values", "1000"}, {"def-values", "1"}, {"is-global", "true"}});
    leaf(def, "A", {{"gain", "2"}, {"bypass-state-id", "0"}});
    leaf(def, "B", {{"delay", "100"}});
    add(def, "audio:process-bypass-state", "s0", {{"id", "0"}, {"param", "sat-enable"}, {"is-inverted", "true"}});
    ASSERT_EQ(initTree(def), Strings{});
    CAudioProcess* c = makeComposite(def);
    connect(c, 2);
    tree->env->isProcessing = 1;
    const std::vector<std::vector<double>> block(2, kortest::testSignal(512, 4));
    sink->samples.resize(2);
    for (auto& channel : sink->samples)
        channel.reserve(1 << 16);
    sink->subBlocks.reserve(1 << 12);
    long allocations = 0;
    auto renderWithEvents = [&](int i, bool count) {
        kor::CAudioParam* gain = tree->collector->getParam("plugin.main.G.gain");
        for (int k = 0; k < 3; ++k) {
            set(gain, 0, 1.0 + (i + k) % 5, (k * 150 + 20) / 44100.0);
            set(sat, 0, (i + k) % 2 ? 1.0 : 0.97, (k * 150 + 90) / 44100.0);
        }
        kortest::AllocationCounter counter;
        tree->collector->distributeEvents(c->time);
        feed->push(block);
        c->process();
        sink->process();
        if (count)
            allocations += counter.count();
    };
    for (int i = 0; i < 10; ++i)
        renderWithEvents(i, false);
    for (int i = 0; i < c->runOrder.getCount(); ++i)
        static_cast<kortest::TestNodeBase*>(c->runOrder[i])->subBlocks.reserve(1 << 12);
    auto* gainNode = dynamic_cast<kortest::ParamGainNode*>(entry(c, "G")->process.get());
    ASSERT_NE(gainNode, nullptr);
    gainNode->masksSeen.reserve(1 << 12);
    kor::CAudioProcessBase* a = entry(c, "A")->process.get();
    const size_t before = gainNode->subBlocks.size();
    for (int i = 10; i < 50; ++i)
        renderWithEvents(i, true);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(runNames(c), (Strings{"G", "A", "B"}));
    EXPECT_EQ(entry(c, "A")->process.get(), a);
    EXPECT_EQ(LeafDef::made, 2);
    // Every event cut the blocks: seven sub-blocks each.
    EXPECT_EQ(gainNode->subBlocks.size() - before, 40u * 7u);
    EXPECT_EQ(gainNode->gain, 1.0 + (49 + 2) % 5);
}

} // namespace
