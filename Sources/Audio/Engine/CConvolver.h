#pragma once
// The partitioned convolver that runs an impulse-response filter section: it
// holds the engine in use and lets a new engine take its place on the thread
// that runs the convolver. A replacement is handed over under the convolver's
// critical region; the running thread enters the region only when an engine is
// pending, takes it and deletes the one it replaces.
#include "Audio/Engine/CConvolverEngine.h"
#include "Audio/Engine/CNUVAKBlockList.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Platform/Multiprocessing.h"

#include <atomic>
#include <cstdint>

class CNUVAKContext;

namespace kor {

class CConvolver : public CCheckedObject {
public:
    // The filter module runs its convolvers with blocks of 128 samples, immediate.
    CConvolver(CNUVAKContext* context, int blockSize = 128, bool immediate = true);
    // Deletes the engine and a pending engine never taken over, then the region.
    ~CConvolver();
    CConvolver(const CConvolver&) = delete;
    CConvolver& operator=(const CConvolver&) = delete;

    // Builds an engine over the impulse and makes it the convolver's: at once
    // before the first block, otherwise pending until the next block. An
    // error code (and no change) when the engine cannot be built.
    unsigned long setImpulse(const CNUVAKBlockList& impulse);

    // Runs n samples from inRef into outRef (written, not added); with no engine
    // the output is left untouched.
    void process(int32_t inRef, int32_t outRef, int n);

    int getLatency() const { return CConvolverEngine::latencyFor(blockSize, immediate != 0); }
    const CConvolverEngine* getEngine() const { return engine; }
    bool hasPendingEngine() const { return pendingFlag.load(std::memory_order_acquire) != 0; }

private:
    CNUVAKContext* context;
    int32_t blockSize;
    int32_t immediate;
    MPCriticalRegionID lock = nullptr;
    std::atomic<int32_t> pendingFlag{0};
    CConvolverEngine* pending = nullptr;
    CConvolverEngine* engine = nullptr;
    int32_t started = 0; // a block has run: engines are handed over from then on
};

} // namespace kor
