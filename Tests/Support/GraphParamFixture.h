#pragma once
// Process definitions with parameters for the graph's tests: a shared tree with
// the parameter model's classes and converters, an instance with its audio
// environment and parameter collector, and a gain module whose gain is parameter
// slot 0 of its definition.
#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Support/ParamTestSupport.h"
#include "Support/GraphTestFixture.h"
#include "Support/ClassRegistration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace kortest {

// A gain module (GainNode's mulc): slot 0 is its gain, read for its group and
// element in update().
class ParamGainNode : public GainNode {
public:
    ~ParamGainNode() override {
        if (name != nullptr)
            lifeLog.push_back("destroy " + std::string(name->c_str()));
    }
    void regParam0() override {
        lifeLog.push_back("regParam0 " + std::string(name->c_str()));
        calls.push_back("regParam0");
        kor::CErrorCodeInfo::release(allocateParam(0, gainStorage, &gainMask));
    }
    void regNUVAKFunc0() override {
        calls.push_back("regNUVAKFunc0");
        registrations += 1;
    }
    void getNUVAKFunc0() override { calls.push_back("getNUVAKFunc0"); }
    unsigned long init() override {
        calls.push_back("init");
        lifeLog.push_back("init " + std::string(name->c_str()));
        return failInit ? kor::createErrorCode(0, "Tests/ParamGainNode", 1, kor::CString::EmptyString,
                                                "@korstr_Test_init refused")
                        : 0;
    }
    void update() override {
        masksSeen.push_back(gainMask);
        gain = getParamValue(gainStorage, 1.0);
        GainNode::update();
    }

    kor::CAudioParamStorageP* gainStorage = nullptr;
    int32_t gainMask = 0;
    std::vector<int32_t> masksSeen;
    std::vector<std::string> calls;
    static int registrations;
    static bool failInit;
    // Set-up steps and destructions of every node, in order.
    static std::vector<std::string> lifeLog;
};

struct GainDefinition : kor::CAudioProcessDefBase {
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* d = new GainDefinition;
        d->setHandlers(handlers);
        return d;
    }
    kor::CAudioProcessBase* createProcessObject() const override { return new ParamGainNode; }
};

class GraphParamTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        registerClass<GainDefinition>("test:gain-def");
        tree = std::make_unique<kortest::ParamTree>();
        env.collector = tree->collector;
        env.audioEnv = tree->env;
        ParamGainNode::registrations = 0;
        ParamGainNode::failInit = false;
        ParamGainNode::lifeLog.clear();
    }
    void TearDown() override {
        for (auto& keeper : keepers)
            if (keeper->get() != nullptr)
                keeper->get()->disconnect();
        const bool check = checkBlocks;
        checkBlocks = false;
        GraphTest::TearDown();
        keepers.clear();
        if (check) {
            EXPECT_EQ(freeBlocks(*ctx), freeAtStart) << "engine blocks still held after the nodes are gone";
        }
        tree.reset();
    }

    // A definition under the shared root, with children given as (tag, name,
    // attributes); its children are sorted once they are all there.
    GainDefinition* define(const char* defName, const kortest::AttributeList& attributes,
                           const std::vector<std::tuple<const char*, const char*, kortest::AttributeList>>& children) {
        kor::CObject* object = nullptr;
        EXPECT_EQ(kortest::addChild(tree->shared, object, "test:gain-def", defName, attributes), kortest::Lines{});
        auto* definition = dynamic_cast<GainDefinition*>(object);
        for (const auto& [tag, childName, childAttributes] : children) {
            kor::CObject* child = nullptr;
            EXPECT_EQ(kortest::addChild(definition, child, tag, childName, childAttributes), kortest::Lines{})
                << childName;
        }
        EXPECT_EQ(takeChain(definition->initChilds()), kortest::Lines{});
        return definition;
    }

    // A gain definition whose slot 0 is "gain", described by an "audio:param".
    GainDefinition* gainDefinition(const char* defName, bool global, const char* defValues = "1",
                                   const kortest::AttributeList& attributes = {}) {
        return define(defName, attributes,
                      {{"audio:param-alloc", "slot0", {{"param-name", "gain"}, {"index", "0"}}},
                       {"audio:param",
                        "gain",
                        {{"converter", "real"}, {"min-values", "-1000"}, {"max-values", "1000"}, {"def-values", defValues}, {"is-global", global ? "true" : "false"}}}});
    }

    // Creates a process into a keeper the fixture keeps (destroyed after the
    // nodes of the graph test and before the trees).
    kor::CAudioProcessBase* create(const kor::CAudioProcessDefBase* definition, const char* fullName,
                                   unsigned long* error = nullptr, int group = 0, int element = 0,
                                   double atTime = 0.0) {
        names.emplace_back(fullName);
        keepers.emplace_back(std::make_unique<kor::CPtrKeeper<kor::CAudioProcessBase*>>());
        const unsigned long e = definition->createProcess(*keepers.back(), &names.back(), &env, atTime, group, element,
                                                          false, false, false);
        if (error != nullptr)
            *error = e;
        else
            EXPECT_EQ(takeChain(e), kortest::Lines{});
        return keepers.back()->get();
    }

    // Queues a change of one group's first element, delivered at the next
    // distribution, at that many seconds into the render call.
    void queue(const char* paramName, int group, double value, double at) {
        kor::CAudioParam* parameter = tree->collector->getParam(paramName);
        std::vector<double> values{value};
        kor::CAudioParamDist dist;
        dist.time = at;
        parameter->setElements(kortest::realChange(*parameter, group, 0, values), nullptr, dist);
    }

    std::unique_ptr<kortest::ParamTree> tree;
    std::vector<std::unique_ptr<kor::CPtrKeeper<kor::CAudioProcessBase*>>> keepers;
};

inline int ParamGainNode::registrations = 0;
inline bool ParamGainNode::failInit = false;
inline std::vector<std::string> ParamGainNode::lifeLog;

} // namespace kortest
