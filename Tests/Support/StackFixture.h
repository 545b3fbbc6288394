#pragma once
// Stacked and multiband processes for the graph's tests: gain definitions with
// their parameters (GraphParamFixture), a feed whose channels carry groups of
// their own and whose layout can change, and a process made by definition fed
// from that feed into a sink.
#include "Audio/Graph/CAudioProcess.h"
#include "Audio/Graph/CAudioProcessDef.h"
#include "Audio/Graph/CAudioProcessStack.h"
#include "Support/GraphParamFixture.h"

#include <memory>
#include <utility>
#include <vector>

namespace kortest {

// Feeds one input port: channel k of a push goes to channels[k] (channel
// number, group). reconfigure() starts a new layout with the next push.
class GroupFeed {
public:
    using Layout = std::vector<std::pair<int, int>>;
    GroupFeed(kor::CAudioProcessPort* port, CNUVAKContext* context, Layout layout)
        : port_(port), context_(context), layout_(std::move(layout)) {}

    void reconfigure(Layout layout) {
        layout_ = std::move(layout);
        configured_ = false;
    }
    // One block per channel of the layout, each holding data[k].
    bool push(const std::vector<std::vector<double>>& data) {
        if (!configured_) {
            kor::CAudioConfig* config = port_->initConfig(44100.0);
            for (const auto& [channel, group] : layout_)
                config->addChannel(channel, group, 0);
            configured_ = true;
        }
        kor::CAudioConfig* config = port_->lastConfig;
        for (size_t k = 0; k < layout_.size(); ++k)
            if (queueSamples(*context_, *config->queues[k], data[k]) == -1)
                return false;
        return true;
    }
    const Layout& layout() const { return layout_; }

private:
    kor::CAudioProcessPort* port_;
    CNUVAKContext* context_;
    Layout layout_;
    bool configured_ = false;
};

// A definition whose process is a gain node with a fixed gain ("gain"); the
// multiband tests use it for the crossover filters.
struct FixedGainDef : kor::CAudioProcessDefBase {
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* d = new FixedGainDef;
        d->setHandlers(handlers);
        return d;
    }
    kor::CAudioProcessBase* createProcessObject() const override {
        return new GainNode(getDoubleAttribute("gain", 1.0));
    }
};

class StackTest : public GraphParamTest {
protected:
    void SetUp() override {
        GraphParamTest::SetUp();
        registerClass<kor::CAudioProcessDef>("audio:process-def");
        registerClass<FixedGainDef>("test:fixed-gain");
    }

    // A gain definition (slot 0 "gain", global, default gainDefault) with a
    // "size" parameter (global, 0 to 8) for "stack-param" to name.
    GainDefinition* stackDefinition(const char* defName, const kortest::AttributeList& attributes,
                                    const char* gainDefault = "2") {
        return define(defName, attributes,
                      {{"audio:param-alloc", "slot0", {{"param-name", "gain"}, {"index", "0"}}},
                       {"audio:param",
                        "gain",
                        {{"converter", "real"},
                         {"min-values", "-1000"},
                         {"max-values", "1000"},
                         {"def-values", gainDefault},
                         {"is-global", "true"}}},
                       {"audio:param",
                        "size",
                        {{"converter", "real"},
                         {"min-values", "0"},
                         {"max-values", "8"},
                         {"def-values", "1"},
                         {"is-global", "true"}}}});
    }

    // Makes the process of the definition, fed from a group feed and feeding a sink.
    template <class P>
    P* makeFed(const kor::CAudioProcessDefBase* definition, const char* fullName, GroupFeed::Layout layout) {
        auto* made = dynamic_cast<P*>(create(definition, fullName));
        EXPECT_NE(made, nullptr);
        if (made == nullptr)
            return nullptr;
        feed = std::make_unique<GroupFeed>(made->connectInputPort(0, 0, 0.0), ctx.get(), std::move(layout));
        sink = make<SinkNode>("sink");
        EXPECT_EQ(made->attachProcessToOutput(sink, 0, 0), 0u);
        return made;
    }

    // One render call: the collector hands out its events, then one block per
    // channel of the feed (channel k holding testSignal(n, k + 1) unless given).
    void render(kor::CAudioProcessBase* process, int n = 64) {
        std::vector<std::vector<double>> data;
        for (size_t k = 0; k < feed->layout().size(); ++k)
            data.push_back(testSignal(n, static_cast<unsigned>(k + 1)));
        lastInput = data;
        tree->collector->distributeEvents(process->time);
        ASSERT_TRUE(feed->push(data));
        process->process();
        sink->process();
    }

    // The last n samples the sink received on its channel k.
    std::vector<double> lastOutput(int k, int n = 64) const {
        const std::vector<double>& all = sink->samples.at(k);
        return std::vector<double>(all.end() - n, all.end());
    }
    static std::vector<double> scaled(const std::vector<double>& v, double factor) {
        std::vector<double> out(v);
        for (double& x : out)
            x *= factor;
        return out;
    }

    std::unique_ptr<GroupFeed> feed;
    SinkNode* sink = nullptr;
    std::vector<std::vector<double>> lastInput;
};

} // namespace kortest
