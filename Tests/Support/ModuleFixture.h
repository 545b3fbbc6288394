#pragma once
// The dynamics and synthesis modules under test: a module's definition made by
// its tag under the parameter tests' shared tree, with its parameter slots as
// global parameters (so that tests can queue changes at sample positions), its
// process created as the graph creates it, fed through a port whose channels and
// groups the test lays out, and drained into a sink.
#include "Support/TerminalFixture.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kortest {

// One parameter slot of a module definition: its name, its index and its value.
struct ModuleParam {
    const char* name;
    int index;
    const char* value;
};

class ModuleTest : public GraphParamTest {
protected:
    void SetUp() override {
        GraphParamTest::SetUp();
        tree->env->isProcessing = 1;
    }

    // Enters a module tag's creator pair (once per process, as the application does).
    static void registerTag(const char* tag, kor::CObject* (*create)(const kor::CObjectHandlers*),
                            void (*registerHandlers)(kor::CObjectHandlers&)) {
        if (kor::CObject::Creators.findNode(kor::CString(tag)) != nullptr)
            return;
        // Handler tables live as long as the process, as the application's do.
        static auto* tables = new std::vector<kor::CObjectHandlers*>;
        auto* table = new kor::CObjectHandlers;
        tables->push_back(table);
        registerHandlers(*table);
        kor::CErrorCodeInfo::release(kor::CObject::registerCreator(tag, create, table));
    }

    // A definition of the tag with the given attributes and parameter slots.
    kor::CAudioProcessDefBase* define(const char* tag, const char* defName, const kortest::AttributeList& attributes,
                                      const std::vector<ModuleParam>& params) {
        kor::CObject* object = nullptr;
        EXPECT_EQ(kortest::addChild(tree->shared, object, tag, defName, attributes), kortest::Lines{});
        auto* definition = dynamic_cast<kor::CAudioProcessDefBase*>(object);
        EXPECT_NE(definition, nullptr);
        for (const ModuleParam& p : params) {
            kor::CObject* child = nullptr;
            const std::string index = std::to_string(p.index);
            const std::string slot = std::string("slot") + index;
            EXPECT_EQ(kortest::addChild(definition, child, "audio:param-alloc", slot.c_str(),
                                          {{"param-name", p.name}, {"index", index.c_str()}}),
                      kortest::Lines{});
            EXPECT_EQ(kortest::addChild(definition, child, "audio:param", p.name,
                                          {{"converter", "real"},
                                           {"min-values", "-1000000"},
                                           {"max-values", "1000000"},
                                           {"def-values", p.value},
                                           {"is-global", "true"}}),
                      kortest::Lines{});
        }
        EXPECT_EQ(takeChain(definition->initChilds()), kortest::Lines{});
        return definition;
    }

    // The process of the definition, fed on its main port and drained into a sink
    // (a sink of the test's own when given).
    template <class P>
    P* make(const kor::CAudioProcessDefBase* definition, const char* fullName, const LayoutFeed::Layout& layout,
            double rate = 44100.0, SinkNode* ownSink = nullptr) {
        auto* process = dynamic_cast<P*>(create(definition, fullName));
        EXPECT_NE(process, nullptr);
        Rig rig;
        rig.process = process;
        rig.sink = ownSink != nullptr ? ownSink : make<SinkNode>("sink");
        EXPECT_EQ(process->attachProcessToOutput(rig.sink, 0, 0), 0u);
        feeds.push_back(std::make_unique<LayoutFeed>(process->connectInputPort(0, 0, 0.0), ctx.get()));
        rig.feed = feeds.back().get();
        rig.feed->setLayout(layout, rate);
        rigs.push_back(rig);
        sink = rig.sink;
        feed = rig.feed;
        return process;
    }
    using GraphTest::make;

    // One chunk: the queued parameter events are distributed, one block per channel
    // is fed and the process and its sink run.
    void render(kor::CAudioProcessBase* process, const std::vector<std::vector<double>>& data) {
        const Rig& rig = rigOf(process);
        tree->collector->distributeEvents(process->time);
        ASSERT_TRUE(rig.feed->push(data));
        process->process();
        rig.sink->process();
    }
    // Renders one channel's signal in blocks of at most `block` samples and
    // returns what the sink received from then on.
    std::vector<double> run(kor::CAudioProcessBase* process, const std::vector<double>& signal, int block = 512) {
        SinkNode* s = rigOf(process).sink;
        const size_t from = s->samples.empty() ? 0 : s->samples[0].size();
        for (size_t i = 0; i < signal.size(); i += block) {
            const size_t n = std::min(signal.size() - i, static_cast<size_t>(block));
            render(process, {std::vector<double>(signal.begin() + i, signal.begin() + i + n)});
        }
        return std::vector<double>(s->samples[0].begin() + from, s->samples[0].end());
    }

    // The published output channels as (channel, group).
    static LayoutFeed::Layout published(const kor::CAudioProcessBase* t) {
        LayoutFeed::Layout out;
        for (int j = 0; j < t->outputChannelCount; ++j)
            out.emplace_back(t->outputChannels[j].channel, t->outputChannels[j].group);
        return out;
    }

    // A change applied at sample `start` cross-fades: over `length` samples the
    // output runs from what the old settings give (`before`, the whole signal)
    // to what the new ones give from a fresh start there (`after`, from `start`)
    // along the raised cosine, and then follows `after` alone.
    static void expectCrossfade(const std::vector<double>& out, const std::vector<double>& before,
                                const std::vector<double>& after, size_t start, int length, double tolerance) {
        ASSERT_GE(out.size(), start + length + 16);
        for (size_t i = 0; i < start; ++i)
            ASSERT_EQ(out[i], before[i]) << i;
        for (int k = 0; k < length; ++k) {
            const double w = 0.5 + 0.5 * std::cos(3.14159265358979323846 * k / length);
            ASSERT_NEAR(out[start + k], w * before[start + k] + (1.0 - w) * after[k], tolerance) << k;
        }
        for (size_t i = start + length; i < out.size(); ++i)
            ASSERT_EQ(out[i], after[i - start]) << i;
    }

    struct Rig {
        kor::CAudioProcessBase* process = nullptr;
        SinkNode* sink = nullptr;
        LayoutFeed* feed = nullptr;
    };
    const Rig& rigOf(const kor::CAudioProcessBase* process) const {
        for (const Rig& r : rigs)
            if (r.process == process)
                return r;
        ADD_FAILURE() << "no rig for the process";
        return rigs.front();
    }

    std::vector<Rig> rigs;
    std::vector<std::unique_ptr<LayoutFeed>> feeds;
    // The latest process's sink and feed.
    SinkNode* sink = nullptr;
    LayoutFeed* feed = nullptr;
};

} // namespace kortest
