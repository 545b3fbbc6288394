/*
 * Splits an impulse response into levels of growing partition size and builds them: build runs the
 * cost search from the block size's first exponent, then makes one level per chosen (exponent,
 * count) pair, all reading the impulse through one iterator. Processing primes every level, then
 * runs them in order.
 */
#include "Audio/Engine/CConvolverEngine.h"

#include "Audio/Engine/CNUVAKContext.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

#include <cstdio>

KOR_ERROR_SOURCE("Sources/Audio/CConvolverEngine")

namespace kor {

const double CConvolverEngine::BlockTime[kSizeCount] = {
    0.002119005,         0.00217909125,      0.00232524140625,   0.00255607734375,   0.00267597421875,
    0.002956078125,      0.00316796484375,   0.004176580078125,  0.0059840771484375, 0.00685213439941406,
};

namespace {

// E.g. P(0) = 32 and P(9) = 16384; ceil(100 / P(0)) is (31 + 100) >> 5 = 4.
inline int partitionSize(int e) { return 32 << e; }

// ceil(remaining / P(e)) by shifts.
inline int partitionsFor(int remaining, int e) { return ((partitionSize(e) - 1 + remaining) >> e) >> 5; }

} // namespace

int CConvolverEngine::firstExponent(int blockSize, bool immediate) {
    // The sizes whose first partition (the block size rounded up to a power of
    // two, halved in the spread mode) the cost table covers.
    const int smallest = immediate ? 32 : 64;
    if (blockSize < smallest || blockSize > 512 * smallest)
        return -1;
    // E.g. a block of 100 rounds up to 128 = P(2) in the immediate mode, or is halved to 64 = P(1)
    // in the spread mode.
    return getBitOccupancy(blockSize - 1) - 5 - (immediate ? 0 : 1);
}

int CConvolverEngine::latencyFor(int blockSize, bool immediate) {
    const int e0 = firstExponent(blockSize, immediate);
    if (e0 < 0)
        return 0;
    const int first = partitionSize(e0);
    // E.g. block 128: latency 128 immediate; spread has P(1) = 64, so 2 x 64 + 4 = 132.
    return immediate ? first : 2 * first + first / 16;
}

unsigned long CConvolverEngine::create(CNUVAKContext* context, int blockSize, bool immediate,
                                       const CNUVAKBlockList& impulse, CConvolverEngine*& engine) {
    engine = nullptr;
    if (firstExponent(blockSize, immediate) < 0) {
        char text[24];
        std::snprintf(text, sizeof text, "%d", blockSize);
        return thisSource.raise(immediate ? "@korstr_CConvolverEngine_create_InvalidBlockSize Convolver block size "
                                            "%1 is outside 32 to 16384 samples."
                                          : "@korstr_CConvolverEngine_create_InvalidBlockSize Convolver block size "
                                            "%1 is outside 64 to 32768 samples.",
                                text);
    }
    CConvolverEngine* made = new CConvolverEngine;
    const unsigned long error = made->build(context, blockSize, immediate, impulse);
    if (error) {
        delete made;
        return thisSource.passOn(error);
    }
    engine = made;
    return 0;
}

CConvolverEngine::~CConvolverEngine() {
    for (int i = levels.getCount() - 1; i >= 0; --i)
        delete levels[i];
    levels.setItemCount(0);
}

unsigned long CConvolverEngine::build(CNUVAKContext* context, int blockSize, bool immediate,
                                      const CNUVAKBlockList& impulse) {
    const int e0 = firstExponent(blockSize, immediate);
    latency = latencyFor(blockSize, immediate);
    // Latency is set first, so an engine over an empty impulse still reports it.
    if (impulse.total <= 0)
        return 0;
    // Exponents up to 8 are searched, or up to 9 for blocks above 8191 samples.
    levelSizeCount = 9 + (blockSize > 8191 ? 1 : 0);
    bestCost = 1.0e10;
    findBestSequence(0.0, impulse.total, e0, immediate);

    CNUVAKBlockList::CIterator iterator(impulse);
    int offset = 0;
    // The spread mode's distance from a frame's completion to its inverse
    // transform: one for all levels, so that their latencies line up.
    const int outputLead = immediate ? 0 : partitionSize(e0) / 16;
    for (int i = 0; i + 1 < bestSequence.getCount(); i += 2) {
        const int e = bestSequence[i];
        const int k = bestSequence[i + 1];
        CConvolverLevel* level = new CConvolverLevel;
        // Added before init, so a level that fails is deleted along with the engine.
        levels.add(level);
        const unsigned long error = level->init(context, e + 5, k, offset, i == 0, immediate, outputLead, iterator);
        if (error)
            return thisSource.passOn(error);
        // Each level gets half the sum of the earlier levels' partition sizes as its offset, one
        // size per level, not per partition.
        offset += 1 << (e + 4);
    }
    return 0;
}

// Depth-first search with sequence as a stack of (exponent, count) pairs: a level of e costs
// BlockTime[e], and before switching to a larger n it takes 2^(n-e) - 1 partitions (immediate) or
// 2^(n-e+1) - 2 (spread); when those would cover the rest, the sequence ends there with just
// enough, and at the last exponent it always ends.
void CConvolverEngine::findBestSequence(double cost, int remaining, int e, bool immediate) {
    const int g = immediate ? 0 : 1;
    sequence.add(e);
    const int last = levelSizeCount - 1;
    if (e >= last) {
        const int k = partitionsFor(remaining, e);
        sequence.add(k);
        const double t = cost + BlockTime[e] + k * kPartitionCost;
        if (t < bestCost) {
            bestCost = t;
            bestSequence = sequence;
        }
        sequence.setItemCount(sequence.getCount() - 2);
        return;
    }
    cost += BlockTime[e];
    const int all = partitionsFor(remaining, e);
    for (int n = e + 1; n <= last; ++n) {
        int k = (1 << (n - e + g)) - 1 - g;
        const long long covered = static_cast<long long>(k) * partitionSize(e);
        // E.g. immediate, e = 0, 100 samples: n = 1 covers 32 and recurses with 68; n = 2 covers
        // 96 and recurses with 4; n = 3 would cover 224, so it ends with all = 4.
        const bool finishes = remaining <= covered;
        if (finishes)
            k = all;
        sequence.add(k);
        const double t = cost + k * kPartitionCost;
        if (!finishes) {
            findBestSequence(t, remaining - static_cast<int>(covered), n, immediate);
        } else if (t < bestCost) {
            bestCost = t;
            bestSequence = sequence;
        }
        sequence.setItemCount(sequence.getCount() - 1);
    }
    sequence.setItemCount(sequence.getCount() - 1);
}

void CConvolverEngine::process(int32_t inRef, int32_t outRef, int n) {
    if (n <= 0)
        return;
    const int count = levels.getCount();
    for (int i = 0; i < count; ++i)
        levels[i]->prepareProcess(inRef);
    for (int i = 0; i < count; ++i)
        levels[i]->process(inRef, outRef, n);
}

} // namespace kor
