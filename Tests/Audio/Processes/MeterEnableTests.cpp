// A meter inside a composite process runs only while its "-enable" parameter is
// on: the link into it carries a bypass state on that parameter, so records flow
// to the collector while it is 1 and stop when it returns to 0.
#include "Support/CompositeFixture.h"
#include "Support/ParamTestSupport.h"
#include "Audio/Processes/CModMeter.h"
#include "Support/ClassRegistration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct MeterClass {
    static kor::CObject* create(const kor::CObjectHandlers* handlers) { return kor::CModMeter_create(handlers); }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CModMeter_registerHandlers(table); }
};

// Counts the records handed over, then deletes them.
class CountingViz : public kor::CAudioVizSink {
public:
    kor::CAudioViz* getViz(const kor::CString& name) override {
        names.push_back(name.c_str());
        if (!entry)
            entry = std::make_unique<kor::CAudioViz>(name);
        return entry.get();
    }
    void submitVizData(kor::CAudioViz*, kor::CAudioVizData* record) override {
        records += 1;
        delete record;
    }
    std::unique_ptr<kor::CAudioViz> entry;
    std::vector<std::string> names;
    int records = 0;
};

class MeterEnable : public kortest::CompositeTest {
protected:
    void SetUp() override {
        CompositeTest::SetUp();
        tree = std::make_unique<kortest::ParamTree>();
        kortest::registerClass<MeterClass>("audio:modMeter");
        env.collector = tree->collector;
        env.audioEnv = tree->env;
        env.viz = &viz;
    }
    void TearDown() override {
        CompositeTest::TearDown();
        env.viz = nullptr;
        tree.reset();
    }
    std::unique_ptr<kortest::ParamTree> tree;
    CountingViz viz;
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
    auto render = [&] {
        tree->collector->distributeEvents(c->time);
        run(c, std::vector<double>(64, 0.5));
    };
    auto setEnable = [&](double v) {
        kor::CAudioParamDist dist;
        enable->setElements(kortest::realChange(*enable, 0, 0, {v}), nullptr, dist);
    };

    for (int i = 0; i < 3; ++i)
        render();
    EXPECT_EQ(viz.records, 0);
    EXPECT_EQ(entry(c, "M")->process.get(), nullptr);

    setEnable(1.0);
    for (int i = 0; i < 3; ++i)
        render();
    // 64-sample passes over 32-sample frames: two records a pass.
    EXPECT_EQ(viz.records, 6);
    ASSERT_FALSE(viz.names.empty());
    EXPECT_EQ(viz.names[0], "plugin.main.M");
    EXPECT_EQ(sink->samples[0].size(), 6u * 64u);

    setEnable(0.0);
    const int before = viz.records;
    for (int i = 0; i < 3; ++i)
        render();
    EXPECT_EQ(viz.records, before);
}

} // namespace
