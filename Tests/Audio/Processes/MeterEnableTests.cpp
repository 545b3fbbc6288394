// A meter inside a composite process runs only while its "-enable" parameter is
// on: the link into it carries a bypass state on that parameter, and the
// visualisation collector switches the parameter by the editors' subscriptions, so
// records flow while somebody listens and stop after the last one leaves.
#include "Support/CompositeFixture.h"
#include "Support/ParamTestSupport.h"
#include "Audio/Processes/CModMeter.h"
#include "Support/ClassRegistration.h"
#include "Support/VizPayload.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using MeterClass = kor::CModMeterDef;

class MeterEnable : public kortest::CompositeTest {
protected:
    void SetUp() override {
        CompositeTest::SetUp();
        tree = std::make_unique<kortest::ParamTree>();
        kortest::registerClass<MeterClass>("audio:modMeter");
        env.collector = tree->collector;
        env.audioEnv = tree->env;
        kortest::registerClass<kor::CAudioVizCollector>("audio:viz-collector");
        kor::CObject* made = nullptr;
        EXPECT_EQ(kortest::addChild(tree->shared->findObjectInternal(kor::CString("audio")), made, "audio:param",
                                      "param-enable-viz",
                                      {{"converter", "enable"},
                                       {"min-values", "0"},
                                       {"max-values", "1"},
                                       {"def-values", "0"},
                                       {"is-global", "true"}}),
                  kortest::Lines{});
        EXPECT_EQ(kortest::addChild(tree->instance->findObjectInternal(kor::CString("plugin")), made,
                                      "audio:viz-collector", "viz-collector",
                                      {{"env", "^audio-env"}, {"param-collector", "^param-collector"}}),
                  kortest::Lines{});
        viz = dynamic_cast<kor::CAudioVizCollector*>(made);
        ASSERT_NE(viz, nullptr);
        env.viz = viz;
    }
    // The records that a request hands out.
    int drainRecords() {
        int n = 0;
        const kortest::VizPayload p = kortest::drain(*viz);
        EXPECT_EQ(p.error, "");
        for (const kortest::VizGroup& g : p.groups) {
            names.push_back(g.name);
            n += static_cast<int>(g.records.size());
        }
        return n;
    }
    void TearDown() override {
        CompositeTest::TearDown();
        env.viz = nullptr;
        tree.reset();
    }
    std::unique_ptr<kortest::ParamTree> tree;
    kor::CAudioVizCollector* viz = nullptr;
    std::vector<std::string> names;
};

TEST_F(MeterEnable, RecordsFlowOnlyWhileTheEnableParameterIsOn) {
    kor::CAudioParamDef* d = tree->define("M-enable", {{"converter", "enable"},
                                                       {"min-values", "0"},
                                                       {"max-values", "1"},
                                                       {"def-values", "0"},
                                                       {"is-global", "true"}});
    kor::CAudioParam* enable = tree->collector->getParam("plugin.main.M-enable");
    kor::CAudioParamDist direct;
    direct.direct = 1;
    enable->assignParamInfo(d->info, nullptr, direct);

    auto* def = graph({{"is-auto-links", "false"}});
    leaf(def, "S");
    add(def, "audio:modMeter", "M", {{"name", "M"}, {"fps", "1378.125"}, {"is-outoforder", "true"}});
    add(def, "audio:process-bypass-state", "s0",
        {{"id", "0"}, {"param", "M-enable"}, {"value", "1.0"}, {"is-inverted", "true"}});
    link(def, "*", "S");
    link(def, "S", "*");
    link(def, "S", "M", {{"bypass-state-id", "0"}});
    ASSERT_EQ(initTree(def), std::vector<std::string>{});
    kor::CAudioProcess* c = makeComposite(def);
    connect(c);
    tree->env->isProcessing = 1;
    // Each render call applies the subscriptions first, then hands out the
    // parameter events, as the plug-in core does.
    auto render = [&] {
        viz->updateAttachments();
        tree->collector->distributeEvents(c->time);
        run(c, std::vector<double>(64, 0.5));
    };
    kor::CAudioViz* meterViz = viz->getViz("plugin.main.M");

    for (int i = 0; i < 3; ++i)
        render();
    EXPECT_EQ(drainRecords(), 0);
    EXPECT_EQ(entry(c, "M")->process.get(), nullptr);

    // Two editors listen: the first attach switches the meter on.
    viz->attachViz(meterViz);
    for (int i = 0; i < 3; ++i)
        render();
    // 64-sample passes over 32-sample frames: two records a pass.
    EXPECT_EQ(drainRecords(), 6);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "plugin.main.M");
    EXPECT_EQ(sink->samples[0].size(), 6u * 64u);
    viz->attachViz(meterViz);
    render();
    viz->detachViz(meterViz);
    render();
    EXPECT_EQ(drainRecords(), 4);

    // The last one leaves: the meter stops.
    viz->detachViz(meterViz);
    for (int i = 0; i < 3; ++i)
        render();
    EXPECT_EQ(drainRecords(), 0);
}

} // namespace
