#pragma once
// Runs a convolver over a whole signal the way a render loop does: the signal
// in pool blocks, one process call per block of the given sizes, and the
// output read back once the engine has completed the queued work.
#include "Audio/Engine/CConvolver.h"
#include "Audio/Engine/CNUVAKBlockList.h"
#include "Audio/Engine/CNUVAKContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace kortest {

// Signals live in pool blocks of this many samples: block references reach
// 65535 samples into a block, and every block size under test divides it.
constexpr int kChunk = 32000;

// An impulse response as a block list of pieces of at most `piece` samples.
inline void fillBlockList(CNUVAKContext& ctx, kor::CNUVAKBlockList& list, const std::vector<double>& h,
                          int piece = 20000) {
    for (size_t start = 0; start < h.size(); start += piece) {
        const int count = static_cast<int>(std::min<size_t>(piece, h.size() - start));
        const int32_t ref = ctx.acquireBlock(count * 8);
        std::memcpy(ctx.blockData(ref), h.data() + start, sizeof(double) * count);
        list.append(ref, count);
        ctx.releaseBlock(ref); // the list holds it
    }
}

// Processes x in calls of the sizes given by nextSize (called once per call,
// cut at the ends of the signal's blocks) and returns the output.
template <class NextSize>
std::vector<double> runConvolver(CNUVAKContext& ctx, kor::CConvolver& convolver, const std::vector<double>& x,
                                 NextSize nextSize) {
    std::vector<double> y(x.size(), 0.0);
    for (size_t start = 0; start < x.size(); start += kChunk) {
        const int count = static_cast<int>(std::min<size_t>(kChunk, x.size() - start));
        const int32_t in = ctx.acquireBlock(count * 8);
        const int32_t out = ctx.acquireBlock(count * 8);
        std::memcpy(ctx.blockData(in), x.data() + start, sizeof(double) * count);
        std::fill(ctx.blockData(out), ctx.blockData(out) + count, -777.0);
        for (int done = 0; done < count;) {
            const int n = std::min(nextSize(), count - done);
            convolver.process(nuvakBlockRefAt(in, done), nuvakBlockRefAt(out, done), n);
            done += n;
        }
        ctx.waitForCompletion();
        std::memcpy(y.data() + start, ctx.blockData(out), sizeof(double) * count);
        ctx.releaseBlock(in);
        ctx.releaseBlock(out);
    }
    return y;
}

// The reference: sum_m h[m] x[j - m] with x extended backwards by x[0].
class PrimedReference {
public:
    PrimedReference(const std::vector<double>& h, const std::vector<double>& x) : h_(h), x_(x), tail_(h.size() + 1) {
        long double sum = 0;
        for (size_t m = h.size(); m-- > 0;) {
            sum += h[m];
            tail_[m] = sum;
        }
        tail_[h.size()] = 0;
    }
    double at(long j) const {
        if (j < 0)
            return static_cast<double>(x_[0] * tail_[0]);
        const size_t i = static_cast<size_t>(j);
        const size_t direct = std::min(i + 1, h_.size());
        long double sum = 0;
        for (size_t m = 0; m < direct; ++m)
            sum += h_[m] * static_cast<long double>(x_[i - m]);
        sum += x_[0] * tail_[direct];
        return static_cast<double>(sum);
    }

private:
    std::vector<double> h_, x_;
    std::vector<long double> tail_;
};

inline std::vector<double> randomVector(size_t n, unsigned seed, double decay = 0.0) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = dist(rng) * std::exp(-decay * static_cast<double>(i));
    return v;
}

} // namespace kortest
