#pragma once
// The plain routing modules under test (node, output, router, mid/side coder,
// mono, process switch): made by their tags from definitions under the shared
// tree, fed through a port whose channels and groups the test lays out, and
// drained into sinks that record samples and the blocks they were handed.
#include "Support/StackFixture.h"
#include "Audio/Processes/CModMSCoder.h"
#include "Audio/Processes/CModMono.h"
#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Processes/CModProcessSwitch.h"
#include "Audio/Processes/CModRouter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace kortest {

// Records, per chunk and main-port channel, the block it was handed and the
// channel descriptors of its input.
class RefSink : public SinkNode {
public:
    void compute() override {
        SinkNode::compute();
        std::vector<int32_t> chunk;
        for (int k = 0; k < mainPort->channelCount; ++k)
            chunk.push_back(mainPort->channelBlocks[k]->blockRef);
        refs.push_back(chunk);
    }
    // (channel, group) of each main-port channel.
    std::vector<std::pair<int, int>> layout() const {
        std::vector<std::pair<int, int>> out;
        for (int k = 0; k < mainPort->channelCount; ++k)
            out.emplace_back(mainPort->channels[k].channel, mainPort->channels[k].group);
        return out;
    }
    std::vector<std::vector<int32_t>> refs;
};

using Children = std::vector<std::tuple<const char*, const char*, kortest::AttributeList>>;

class RoutingTest : public StackTest {
protected:
    void SetUp() override {
        StackTest::SetUp();
        enter("audio:modNode", &kor::CModNodeDef::create, &kor::CModNodeDef::registerHandlers);
        enter("audio:modOutput", &kor::CModOutputDef::create, &kor::CModOutputDef::registerHandlers);
        enter("audio:modRouter", &kor::CModRouterDef::create, &kor::CModRouterDef::registerHandlers);
        enter("audio:modMSCoder", &kor::CModMSCoderDef::create, &kor::CModMSCoderDef::registerHandlers);
        enter("audio:modMono", &kor::CModMonoDef::create, &kor::CModMonoDef::registerHandlers);
        enter("audio:modProcessSwitch", &kor::CModProcessSwitchDef::create, &kor::CModProcessSwitchDef::registerHandlers);
    }

    void TearDown() override {
        StackTest::TearDown();
        // Other tests give some of these tags classes of their own.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second.create == nullptr)
                kor::CObject::Creators.remove(kor::CString(it->first.c_str()));
            else
                kor::CObject::Creators.findNode(kor::CString(it->first.c_str()))->value = it->second;
        }
        saved.clear();
    }

    // Makes the creator pair the tag's row for this test (the row it had comes
    // back at the end), with a handler table kept for the life of the process
    // (as the application keeps its own).
    void enter(const char* tag, kor::CObject* (*create)(const kor::CObjectHandlers*),
               void (*registerHandlers)(kor::CObjectHandlers&)) {
        static std::vector<std::unique_ptr<kor::CObjectHandlers>> tables;
        tables.push_back(std::make_unique<kor::CObjectHandlers>());
        registerHandlers(*tables.back());
        auto* row = kor::CObject::Creators.findNode(kor::CString(tag));
        saved.emplace_back(tag, row != nullptr ? row->value : kor::CObject::CObjectCreator{});
        if (row == nullptr)
            row = kor::CObject::Creators.insertNode(kor::CString(tag));
        row->value.create = create;
        row->value.handlers = tables.back().get();
    }

    // A definition of the tag under the shared tree with its children; the
    // late attributes are set once the children are there (as a description's
    // loader has them all before the definition collects its children). The
    // error lines of the last initChilds go to lines when given, else must be none.
    kor::CAudioProcessDefBase* defineModule(const char* tag, const char* defName,
                                            const kortest::AttributeList& attributes, const Children& children = {},
                                            kortest::Lines* lines = nullptr,
                                            const kortest::AttributeList& lateAttributes = {}) {
        kor::CObject* object = nullptr;
        EXPECT_EQ(kortest::addChild(tree->shared, object, tag, defName, attributes), kortest::Lines{});
        auto* definition = dynamic_cast<kor::CAudioProcessDefBase*>(object);
        EXPECT_NE(definition, nullptr);
        if (definition == nullptr)
            return nullptr;
        for (const auto& [childTag, childName, childAttributes] : children) {
            kor::CObject* child = nullptr;
            EXPECT_EQ(kortest::addChild(definition, child, childTag, childName, childAttributes), kortest::Lines{})
                << childName;
        }
        for (const auto& [key, value] : lateAttributes)
            EXPECT_EQ(takeChain(definition->setAttribute(kor::CString(key), value, false)), kortest::Lines{});
        const kortest::Lines found = takeChain(definition->initChilds());
        if (lines != nullptr)
            *lines = found;
        else
            EXPECT_EQ(found, kortest::Lines{});
        return definition;
    }

    // An allocation of slot index for the parameter name with a real parameter
    // of that range and defaults (global, so the collector's changes reach it).
    static Children param(const char* slotName, const char* index, const char* paramName, const char* min,
                          const char* max, const char* defaults) {
        return {{"audio:param-alloc", slotName, {{"param-name", paramName}, {"index", index}}},
                {"audio:param",
                 paramName,
                 {{"converter", "real"},
                  {"min-values", min},
                  {"max-values", max},
                  {"def-values", defaults},
                  {"is-global", "true"}}}};
    }
    static Children join(std::initializer_list<Children> parts) {
        Children all;
        for (const Children& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    }

    // The process of the definition, fed with the layout and feeding a RefSink.
    template <class P>
    P* makeModule(const kor::CAudioProcessDefBase* definition, const char* fullName, GroupFeed::Layout layout) {
        P* made = createModule<P>(definition, fullName);
        if (made != nullptr)
            feed = std::make_unique<GroupFeed>(made->connectInputPort(0, 0, 0.0), ctx.get(), std::move(layout));
        return made;
    }

    // The process of the definition feeding a RefSink, with no input yet.
    template <class P>
    P* createModule(const kor::CAudioProcessDefBase* definition, const char* fullName) {
        auto* made = dynamic_cast<P*>(create(definition, fullName));
        EXPECT_NE(made, nullptr);
        if (made == nullptr)
            return nullptr;
        refSink = make<RefSink>("sink");
        sink = refSink;
        EXPECT_EQ(made->attachProcessToOutput(refSink, 0, 0), 0u);
        return made;
    }

    // One render call with the given samples per feed channel: the collector
    // hands out its events, the module runs, then the sink.
    void renderData(kor::CAudioProcessBase* process, const std::vector<std::vector<double>>& data) {
        lastInput = data;
        tree->collector->distributeEvents(process->time);
        ASSERT_TRUE(feed->push(data));
        process->process();
        refSink->process();
    }

    // Replaces group 0 of a global parameter by the values.
    void setValues(const char* paramName, const std::vector<double>& values) {
        kor::CAudioParam* parameter = tree->collector->getParam(paramName);
        ASSERT_NE(parameter, nullptr) << paramName;
        kor::CAudioParamDist dist;
        parameter->setElements(kortest::realChange(*parameter, 0, 0, values, true), nullptr, dist);
    }

    // The last n samples the sink received on its channel k.
    std::vector<double> received(int k, int n) const {
        const std::vector<double>& all = refSink->samples.at(k);
        return std::vector<double>(all.end() - n, all.end());
    }

    static std::vector<std::pair<int, int>> declared(const kor::CAudioProcessBase* p) {
        std::vector<std::pair<int, int>> out;
        for (int j = 0; j < p->outputChannelCount; ++j)
            out.emplace_back(p->outputChannels[j].channel, p->outputChannels[j].group);
        return out;
    }

    RefSink* refSink = nullptr;
    std::vector<std::pair<std::string, kor::CObject::CObjectCreator>> saved;
};

} // namespace kortest
