#pragma once
// The mixing modules under test: a module definition made by its tag under the
// parameter tests' shared tree, with its parameter slots, its process fed on up
// to three ports whose channel layouts the test chooses, drained into a sink
// that records the samples and the block references it receives.
#include "Audio/Engine/CAudioEnv.h"
#include "Support/GraphParamFixture.h"
#include "Support/ClassRegistration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kortest {

// Records, per channel, every sample and every block reference it receives.
class SampleRefSink : public kortest::TestNodeBase {
public:
    void compute() override {
        if (!record)
            return;
        if (static_cast<int>(samples.size()) < mainPort->channelCount) {
            samples.resize(mainPort->channelCount);
            refs.resize(mainPort->channelCount);
        }
        for (int k = 0; k < mainPort->channelCount; ++k) {
            const int32_t ref = inputBlock(k);
            refs[k].push_back(ref);
            const double* data = context->blockData(ref);
            for (int i = 0; i < sampleCount; ++i)
                samples[k].push_back(data ? data[i] : 0.0);
        }
    }
    std::vector<std::vector<double>> samples;
    std::vector<std::vector<int32_t>> refs;
    // Off where a test counts allocations: nothing is recorded.
    bool record = true;
};

struct ParamSpec {
    int index;
    const char* name;
    kortest::AttributeList attributes;
};

// A real parameter from lo to hi with one default, global to the instance.
inline kortest::AttributeList realParam(const char* lo, const char* hi, const char* def) {
    return {{"converter", "real"}, {"min-values", lo}, {"max-values", hi}, {"def-values", def}, {"is-global", "true"}};
}

class MixingTest : public kortest::GraphParamTest {
protected:
    void SetUp() override {
        GraphParamTest::SetUp();
        tree->env->isProcessing = 1;
    }

    // The definition of a tag (registered by the caller) with its parameter slots.
    kor::CAudioProcessDefBase* defineModule(const char* tag, const char* defName,
                                            const kortest::AttributeList& attributes,
                                            const std::vector<ParamSpec>& params) {
        kor::CObject* object = nullptr;
        EXPECT_EQ(kortest::addChild(tree->shared, object, tag, defName, attributes), kortest::Lines{});
        auto* definition = dynamic_cast<kor::CAudioProcessDefBase*>(object);
        EXPECT_NE(definition, nullptr);
        for (const ParamSpec& p : params) {
            kor::CObject* child = nullptr;
            const std::string slot = "slot" + std::to_string(p.index);
            const std::string index = std::to_string(p.index);
            EXPECT_EQ(kortest::addChild(definition, child, "audio:param-alloc", slot.c_str(),
                                          {{"param-name", p.name}, {"index", index.c_str()}}),
                      kortest::Lines{});
            EXPECT_EQ(kortest::addChild(definition, child, "audio:param", p.name, p.attributes), kortest::Lines{});
        }
        EXPECT_EQ(kortest::takeChain(definition->initChilds()), kortest::Lines{});
        return definition;
    }

    // The process of a definition, draining into a sink; ports 0 .. portCount-1
    // get feeds with the given layouts (a missing layout leaves the port unlinked).
    template <class P>
    P* makeProcess(const kor::CAudioProcessDefBase* definition, const char* fullName,
                   const std::vector<LayoutFeed::Layout>& layouts, double rate = 44100.0) {
        auto* process = dynamic_cast<P*>(create(definition, fullName));
        EXPECT_NE(process, nullptr);
        sink = make<SampleRefSink>("sink");
        EXPECT_EQ(process->attachProcessToOutput(sink, 0, 0), 0u);
        feeds.clear();
        for (size_t p = 0; p < layouts.size(); ++p) {
            feeds.push_back(std::make_unique<LayoutFeed>(process->connectInputPort(static_cast<int>(p), 0, 0.0), ctx.get()));
            feeds.back()->setLayout(layouts[p], rate);
        }
        return process;
    }

    // One chunk: data[p][k] for channel k of port p.
    void render(kor::CAudioProcessBase* process, const std::vector<std::vector<std::vector<double>>>& data) {
        tree->collector->distributeEvents(process->time);
        for (size_t p = 0; p < feeds.size(); ++p)
            ASSERT_TRUE(feeds[p]->push(data[p < data.size() ? p : data.size() - 1]));
        process->process();
        sink->process();
    }
    // One chunk of the same samples on every channel of every port.
    void renderAll(kor::CAudioProcessBase* process, const std::vector<double>& samples) {
        render(process, {{samples}});
    }

    // The generator's sequence from a seed: the signs of n noise samples.
    static std::vector<int> noiseSigns(uint32_t seed, int n) {
        std::vector<int> signs;
        for (int i = 0; i < n; ++i) {
            seed = seed * 30013u + 30011u;
            signs.push_back((seed & 0x00800000u) != 0 ? 1 : -1);
        }
        return signs;
    }
    static std::vector<int> signsOf(const std::vector<double>& v, size_t from, size_t n) {
        std::vector<int> s;
        for (size_t i = from; i < from + n; ++i)
            s.push_back(v[i] > 0 ? 1 : (v[i] < 0 ? -1 : 0));
        return s;
    }

    // Sets the process-wide seed counter; returns the previous value.
    static uint32_t setSeed(uint32_t seed) {
        return static_cast<uint32_t>(kor::CAudioEnv::rndinit.exchange(static_cast<int32_t>(seed)));
    }

    SampleRefSink* sink = nullptr;
    std::vector<std::unique_ptr<LayoutFeed>> feeds;
};

} // namespace kortest
