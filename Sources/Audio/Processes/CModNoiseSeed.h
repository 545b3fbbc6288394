#pragma once
// Shared pieces of the modules that draw anti-denormal noise (gain, bypass, mute,
// anti-denormal): the seed block that holds one generator's 32-bit state, the
// registration of the two noise kernels, and the reading of switch and amount
// values that the mixing modules share.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Graph/CAudioModule.h"

#include <cmath>
#include <cstdint>

namespace kor {

// One generator's state: a 4-byte engine block seeded from the process-wide
// counter (CAudioEnv::takeNoiseSeed). The holder owns one use of the block.
class CModNoiseSeed {
public:
    CModNoiseSeed() = default;
    CModNoiseSeed(const CModNoiseSeed&) = delete;
    CModNoiseSeed& operator=(const CModNoiseSeed&) = delete;
    ~CModNoiseSeed() { release(); }

    // Takes a block from the context and writes the next seed into it (the
    // counter goes up by one). False, holding nothing, when the pool has no block.
    bool take(CNUVAKContext* context);
    // Gives the block back (nothing when none is held).
    void release();
    bool isHeld() const { return ref != -1; }
    int32_t blockRef() const { return ref; }
    // The generator state (0 when none is held).
    uint32_t state() const;

private:
    CNUVAKContext* owner = nullptr;
    int32_t ref = -1;
};

// Registers "kor.nuvak.denormn" (output, state) and "kor.nuvak.denorm" (output,
// state, input); the index, or -1 when the registry is full or holds the id with
// other values. A second registration finds the first one's entry.
int32_t registerNoiseKernel(CNUVAKContext& context);
int32_t registerNoiseAddKernel(CNUVAKContext& context);

// Runs the noise kernel over blockLength samples into a new block for output k;
// false, with output k left empty, when the kernel index is -1, no seed is held,
// or no block or schedule can be had.
bool produceNoise(CAudioModule& module, int k, int32_t kernel, const CModNoiseSeed& seed);

// Output k carries the block of the given slot on (one more use); false when the
// slot holds no block.
bool passSlot(CAudioModule& module, int k, CAudioBlockSlot slot);

// The block reference a slot holds for the current chunk, or -1.
inline int32_t slotBlockRef(CAudioBlockSlot slot) {
    return slot != nullptr && *slot != nullptr ? (*slot)->blockRef : -1;
}

// A value kept within lo..hi; a value that is not a number becomes the fallback.
inline double clampValue(double v, double lo, double hi, double fallback) {
    if (std::isnan(v))
        return fallback;
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace kor
