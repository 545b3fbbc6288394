#pragma once
// One impulse response prepared for the partitioned convolver: the sequence of
// levels chosen with a static cost model (measured costs per sample of each
// partition size and a fixed cost per partition), and the levels themselves.
// A level of exponent e has partitions of P(e) = 32 x 2^e samples.
//
// The output lags the input by the engine's latency: the first partition size
// P(e0) in the immediate mode (the block size when it is a power of two), and
// 2 P(e0) + P(e0) / 16 in the spread mode.
#include "Audio/Engine/CConvolverLevel.h"
#include "Audio/Engine/CNUVAKBlockList.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

#include <cstdint>

class CNUVAKContext;

namespace kor {

class CConvolverEngine : public CCheckedObject {
public:
    static constexpr int kSizeCount = 10;
    // Measured cost per sample of running a level of exponent e.
    static const double BlockTime[kSizeCount];
    static constexpr double kPartitionCost = 0.000994214904606;

    // Builds an engine for the block size and mode over the impulse; an empty
    // impulse gives an engine without levels. Errors: a block size outside what
    // the cost table covers (32 to 16384 samples immediate, 64 to 32768 spread),
    // or levels that cannot be built (engine is then null).
    static unsigned long create(CNUVAKContext* context, int blockSize, bool immediate, const CNUVAKBlockList& impulse,
                                CConvolverEngine*& engine);
    ~CConvolverEngine();

    // The first level's exponent for a block size, or -1 outside the cost table.
    static int firstExponent(int blockSize, bool immediate);
    // The latency in samples for a valid block size and mode.
    static int latencyFor(int blockSize, bool immediate);

    // Runs one block of n samples: primes the levels that need it, then each
    // level in order writes (first) or adds its output.
    void process(int32_t inRef, int32_t outRef, int n);

    int getLevelCount() const { return levels.getCount(); }
    CConvolverLevel* getLevel(int i) const { return levels[i]; }
    int getLatency() const { return latency; }
    double getBestCost() const { return bestCost; }
    // Pairs (level exponent, partition count) of the chosen sequence.
    const CArray<int32_t, 32>& getBestSequence() const { return bestSequence; }

    // The recursive search over the allowed switch points.
    void findBestSequence(double cost, int remaining, int exponent, bool immediate);

private:
    CConvolverEngine() = default;
    unsigned long build(CNUVAKContext* context, int blockSize, bool immediate, const CNUVAKBlockList& impulse);

    CArray<CConvolverLevel*, 64> levels;
    int32_t levelSizeCount = 9;
    double bestCost = 1.0e10;
    CArray<int32_t, 32> bestSequence;
    CArray<int32_t, 32> sequence;
    int32_t latency = 0;
};

} // namespace kor
