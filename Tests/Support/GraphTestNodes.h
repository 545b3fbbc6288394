#pragma once
// Small process nodes for the graph's tests and benchmarks: a gain, a delay that
// adds its own latency, a node that passes its (mixed) main input on, and a sink
// that records what reaches it. Each runs its kernels through the kernel engine
// and follows the node's per-block protocol: acquire, compute, advance the time,
// close.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Graph/CAudioGraphKernels.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CModUtilDelay.h"
#include "Core/System/CErrorCodeInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kortest {

// Fills in what process creation gives a node: context, environment, name,
// time, the 44.1 kHz defaults and the main input port.
inline void prepareNode(kor::CAudioProcessBase& node, kor::CAudioProcessEnv& env, const kor::CString* name,
                        double time = 0.0) {
    node.context = env.context;
    node.env = &env;
    node.audioEnv = env.audioEnv;
    node.name = name;
    node.time = time;
    node.sampleRate = 44100.0;
    node.samplePeriod = 1.0 / 44100.0;
    node.mainPort = &node.getInputPortData(0);
}

// A node whose output channels are its main port's channels, each with the
// port's latency plus the node's own.
class TestNodeBase : public kor::CAudioProcessBase {
public:
    void update() override {
        updates += 1;
        if (!configChanged)
            return;
        configUpdates += 1;
        outputSampleRate = sampleRate;
        outputChannelCount = 0;
        for (int k = 0; k < mainPort->channelCount; ++k) {
            const kor::CAudioBlock& c = mainPort->channels[k];
            kor::CErrorCodeInfo::release(addOutputChannel(c.channel, c.group, c.latency + ownLatency()));
        }
        renewOutputConfigs();
        layoutChanged();
    }

    void process() override {
        while (acquireInputData()) {
            subBlocks.push_back(sampleCount);
            if (blocksMissing)
                skipped += 1;
            else
                compute();
            time += sampleCount / sampleRate;
            if (closeInputData())
                break;
        }
    }

    virtual int32_t ownLatency() const { return 0; }
    virtual void layoutChanged() {}
    virtual void compute() = 0;

    // The block of main-port channel k for this sub-block.
    int32_t inputBlock(int k) const { return mainPort->channelBlocks[k]->blockRef; }

    std::vector<int32_t> subBlocks;
    int updates = 0;
    int configUpdates = 0;
    int skipped = 0;
};

// Multiplies each channel by a gain (mulc).
class GainNode : public TestNodeBase {
public:
    explicit GainNode(double g = 1.0) : gain(g) {}
    void compute() override {
        for (int j = 0; j < outputChannelCount; ++j) {
            const int32_t out = context->acquireBlock(sampleCount * 8);
            if (out == -1)
                continue;
            if (!kor::runBuiltin(*context, kor::kGraphMulc, sampleCount, gain, {out, inputBlock(j)})) {
                context->releaseBlock(out);
                continue;
            }
            deliverOutputBlock(j, out, sampleCount, true);
        }
    }
    double gain;
};

// Passes its main input on without copying: the blocks it forwards are the ones
// the acquire step left in the channel slots (mixed when several routes feed a
// channel).
class SumNode : public TestNodeBase {
public:
    void compute() override {
        for (int j = 0; j < outputChannelCount; ++j)
            deliverOutputBlock(j, inputBlock(j), sampleCount, false);
    }
};

// Delays every channel by a fixed number of samples (silence first) and adds
// that delay to the latency of its output.
class DelayNode : public TestNodeBase {
public:
    explicit DelayNode(int32_t samples) : delaySamples(samples) {}
    int32_t ownLatency() const override { return delaySamples; }
    void layoutChanged() override {
        lines.clear();
        for (int j = 0; j < outputChannelCount; ++j) {
            lines.push_back(std::make_unique<kor::CModUtilDelay>());
            lines.back()->setUp(context, 1024, 512, 0.0, false, 0);
            lines.back()->setDelay(delaySamples);
        }
    }
    void compute() override {
        for (int j = 0; j < outputChannelCount; ++j) {
            const int32_t out = context->acquireBlock(sampleCount * 8);
            if (out == -1)
                continue;
            lines[j]->process(inputBlock(j), out, sampleCount);
            deliverOutputBlock(j, out, sampleCount, true);
        }
    }
    int32_t delaySamples;
    std::vector<std::unique_ptr<kor::CModUtilDelay>> lines;
};

// Records the samples of every channel of its main port, and the channel
// descriptors it saw.
class SinkNode : public TestNodeBase {
public:
    void compute() override {
        if (static_cast<int>(samples.size()) < mainPort->channelCount)
            samples.resize(mainPort->channelCount);
        for (int k = 0; k < mainPort->channelCount; ++k) {
            const double* data = context->blockData(inputBlock(k));
            for (int i = 0; i < sampleCount; ++i)
                samples[k].push_back(data ? data[i] : 0.0);
        }
    }
    std::vector<std::vector<double>> samples;
};

// Queues the samples as one engine block on a channel's queue: the block's
// reference, or -1 when the engine had no block.
inline int32_t queueSamples(CNUVAKContext& context, kor::CAudioBlockQueue& queue,
                            const std::vector<double>& samples) {
    const int n = static_cast<int>(samples.size());
    const int32_t ref = context.acquireBlock(n * 8);
    if (ref == -1)
        return -1;
    double* d = context.blockData(ref);
    for (int i = 0; i < n; ++i)
        d[i] = samples[i];
    queue.push(n, ref);
    return ref;
}

// Feeds a node's input port from outside the graph: the first push gives the
// port a configuration with the channels 0 .. n-1 (one group, one latency).
class TestFeed {
public:
    TestFeed(kor::CAudioProcessPort* port, CNUVAKContext* context, int channels, int group = 0, int latency = 0,
             double rate = 44100.0)
        : port_(port), context_(context), channels_(channels), group_(group), latency_(latency), rate_(rate) {}

    // Queues one block per channel; data[c] holds channel c's samples (all the
    // same length). Returns false when the engine had no block. Allocates
    // nothing once the engine's blocks have grown.
    bool push(const std::vector<std::vector<double>>& data) {
        return pushChannels([&](int c) -> const std::vector<double>& { return data[c]; });
    }
    // One channel.
    bool push(const std::vector<double>& data) {
        return pushChannels([&](int) -> const std::vector<double>& { return data; });
    }

private:
    template <class Channel>
    bool pushChannels(Channel channel) {
        if (!configured_) {
            kor::CAudioConfig* config = port_->initConfig(rate_);
            for (int c = 0; c < channels_; ++c)
                config->addChannel(c, group_, latency_);
            configured_ = true;
        }
        kor::CAudioConfig* config = port_->lastConfig;
        for (int c = 0; c < channels_; ++c)
            if (queueSamples(*context_, *config->queues[c], channel(c)) == -1)
                return false;
        return true;
    }

    kor::CAudioProcessPort* port_;
    CNUVAKContext* context_;
    int channels_;
    int group_;
    int latency_;
    double rate_;
    bool configured_ = false;
};

// Feeds one input port with channels laid out as (channel, group) pairs; a new
// layout starts a new configuration of the port. Records the block references
// its last push queued.
class LayoutFeed {
public:
    using Layout = std::vector<std::pair<int, int>>;
    LayoutFeed(kor::CAudioProcessPort* port, CNUVAKContext* context) : port_(port), context_(context) {}

    void setLayout(const Layout& layout, double rate = 44100.0) {
        kor::CAudioConfig* config = port_->initConfig(rate);
        for (const auto& [channel, group] : layout)
            config->addChannel(channel, group, 0);
        layout_ = layout;
    }
    // One block per channel of the current layout: data[k] for channel k of the
    // layout (the last entry for the rest). False when the engine had no block.
    bool push(const std::vector<std::vector<double>>& data) {
        kor::CAudioConfig* config = port_->lastConfig;
        pushed.assign(layout_.size(), -1);
        for (size_t k = 0; k < layout_.size(); ++k) {
            const std::vector<double>& samples = data[k < data.size() ? k : data.size() - 1];
            pushed[k] = queueSamples(*context_, *config->queues[k], samples);
            if (pushed[k] == -1)
                return false;
        }
        return true;
    }
    bool push(const std::vector<double>& samples) { return push(std::vector<std::vector<double>>{samples}); }

    std::vector<int32_t> pushed;

private:
    kor::CAudioProcessPort* port_;
    CNUVAKContext* context_;
    Layout layout_;
};

// Samples in [-1, 1] from a fixed seed.
inline std::vector<double> testSignal(int n, unsigned seed) {
    std::vector<double> v(n);
    uint32_t x = seed * 2654435761u + 1u;
    for (double& s : v) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<double>(x >> 8) / 8388608.0 - 1.0;
    }
    return v;
}

// Blocks of the engine's pool that are not in use: those of the free list
// (walked) and the spares (a pitch shifter's delay line goes back to those).
inline int freeBlocks(const CNUVAKContext& context) {
    int count = context.getSpareBlockCount();
    for (int32_t i = context.getFreeBlockHead(); i != -1; i = context.block(i).useCount)
        ++count;
    return count;
}

} // namespace kortest
