#pragma once
// A kernel engine and process environment with hand-built nodes, for the
// graph's tests: nodes are made as process creation makes them (context,
// environment, name, time, main port) and destroyed, disconnected first, with
// the fixture; at the end every engine block is free again.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessEnv.h"
#include "Support/GraphTestNodes.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kortest {

class GraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx = std::make_unique<CNUVAKContext>();
        env.context = ctx.get();
        freeAtStart = freeBlocks(*ctx);
    }

    void TearDown() override {
        for (kor::CAudioProcessBase* node : nodes)
            node->disconnect();
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            delete *it;
        nodes.clear();
        if (checkBlocks) {
            EXPECT_EQ(freeBlocks(*ctx), freeAtStart) << "engine blocks still held after the nodes are gone";
        }
    }

    // A node made and prepared as process creation does; the fixture owns it.
    template <class T, class... Args>
    T* make(const char* nodeName, Args&&... args) {
        T* node = new T(std::forward<Args>(args)...);
        names.emplace_back(nodeName);
        prepareNode(*node, env, &names.back());
        nodes.push_back(node);
        return node;
    }

    // Samples of a block reference (with its offset).
    std::vector<double> samplesOf(int32_t ref, int n) const {
        const double* d = ctx->blockData(ref);
        return std::vector<double>(d, d + n);
    }

    static std::vector<double> constant(int n, double v) { return std::vector<double>(n, v); }
    static std::vector<double> ramp(int n, double start = 1.0) {
        std::vector<double> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = start + i;
        return v;
    }

    std::unique_ptr<CNUVAKContext> ctx;
    kor::CAudioProcessEnv env;
    std::deque<kor::CString> names;
    std::vector<kor::CAudioProcessBase*> nodes;
    int freeAtStart = 0;
    bool checkBlocks = true;
};

} // namespace kortest
