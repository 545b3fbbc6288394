#pragma once
// kor::CModUtilDelay delays one channel of 64-bit samples by a whole number of
// samples. The history lives in a ring of pool blocks of the kernel engine; a
// change of the delay while audio runs moves from the old delay to the new one
// along a raised-cosine crossfade instead of jumping.
#include "Audio/Engine/CNUVAKContext.h"
#include "Core/Foundation/CArray.h"

#include <cstdint>

namespace kor {

class CModUtilDelay {
public:
    // History beyond the delay that the ring always holds: no chunk is longer,
    // so the span read never wraps onto the span being written.
    static constexpr int32_t kChunk = 256;

    CModUtilDelay() = default;
    // Releases every ring block and the ring's storage, then the crossfade state
    // and the hold block.
    ~CModUtilDelay();
    CModUtilDelay(const CModUtilDelay&) = delete;
    CModUtilDelay& operator=(const CModUtilDelay&) = delete;

    // Sets the line up: block and crossfade lengths, fill, hold-first, the
    // minimum span, delay 0 and a fresh one-sample hold block; the ring is sized
    // for delay 0. False when the engine has no block left for the hold sample
    // (the line then fills with fillValue instead of holding).
    bool setUp(CNUVAKContext* ctx, int32_t blockLen, int32_t fadeLen, double fill, bool hold, int32_t span);

    // Resizes the ring to the blocks the current delay needs. Growing keeps the
    // write block and the blocks before it at their distance to it and puts the
    // new empty entries at the oldest end, so every tap reads on without a break.
    void updateBlockCount(bool allowShrink);
    // Forgets the history; a delay waiting behind a running crossfade is taken.
    void reset();
    // A new delay in samples: at once before the first sample, else through a
    // crossfade (queued behind one that is running).
    void setDelay(int32_t newDelay);
    // Delays n samples from in (a block reference with its offset) into out (may
    // be in itself). False when the engine ran out of blocks or schedules; the
    // output is then incomplete.
    bool process(int32_t inRef, int32_t outRef, int32_t n);

    // Blocks the ring holds (allocated or not).
    int32_t ringBlocks() const { return ring.getCount(); }

    CNUVAKContext* context = nullptr;
    int32_t blockLength = 1024;
    int32_t crossfadeLength = 512;
    double fillValue = 0.0;
    int32_t holdBlock = -1;
    int32_t holdFirst = 0;
    int32_t capacity = 0;
    int32_t minSpan = 0;
    int32_t delay = 0;
    int32_t previousDelay = 0;
    int32_t nextDelay = -1;
    int32_t fading = 0;
    int32_t fadeState = -1;
    int32_t fadeRemaining = 0;
    int32_t firstRun = 1;
    CArray<int32_t, 8 * sizeof(int32_t)> ring;
    int32_t writeBlock = 0;
    int32_t writeOffset = 0;

private:
    // The ring entry and offset of the tap that lies d samples behind the write
    // position; the entry's block is made (and filled) when missing.
    bool tap(int32_t d, int32_t& ref, int32_t& offset);
    bool startFade();
    // Fills n samples from ref as a fresh block starts: the held first sample, or
    // the fill value.
    bool fillFresh(int32_t ref, int32_t n);
    // A new write block holding the part before the writer, the rest fresh; the
    // old block's part before the writer is made fresh. -1 when the engine has no
    // block or schedule (nothing changed then).
    int32_t splitWriteBlock(int32_t writeRef);
};

} // namespace kor
