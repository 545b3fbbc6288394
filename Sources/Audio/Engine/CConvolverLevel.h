#pragma once
// One level of the partitioned convolver: K consecutive partitions of the
// impulse response, all of B = 2^p samples, convolved with the input by
// uniformly partitioned overlap-save FFT convolution over frames of N = 2B
// points. Every operation on samples is a kernel call through the context.
//
// A level primes itself from its first input sample as if that value had
// always been present. In the immediate mode each completed frame is
// transformed, multiplied and transformed back at once, and the level's output
// lags its input by B samples. In the spread mode the frame boundaries of a
// level are shifted by a start offset (staggered between the levels of one
// engine and between equal-sized levels of all engines), the multiplications of
// a frame are spread over the following B samples, and the inverse transform
// follows the frame's completion by the engine's output lead; the level's
// output then lags its input by 2B plus that lead.
#include "Audio/Engine/CNUVAKBlockList.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Platform/Multiprocessing.h"

#include <cstdint>

class CNUVAKContext;
struct CNUVAKDFTObject;

namespace kor {

class CConvolverLevel : public CCheckedObject {
public:
    // A spectrum (or frame) of N doubles in a pool block.
    struct CRecord : public CCheckedObject {
        CRecord* next = nullptr;
        int32_t watermark = 0; // bins from 0 written into the record in its current use
        CNUVAKContext* context = nullptr;
        int32_t ref = -1;
    };
    struct CRecordList {
        int32_t count = 0;
        CRecord* head = nullptr;
        CRecord* tail = nullptr;
        void pushHead(CRecord* r);
        void pushTail(CRecord* r);
        CRecord* popHead();
    };

    static constexpr int kMinExponent = 5;  // 32-sample partitions
    static constexpr int kMaxExponent = 14; // 16384-sample partitions (2^15-point transforms)

    CConvolverLevel() = default;
    // Returns every record and holder block, deletes the transform record and, in
    // the spread mode, gives back the level's offset slot.
    ~CConvolverLevel();
    CConvolverLevel(const CConvolverLevel&) = delete;
    CConvolverLevel& operator=(const CConvolverLevel&) = delete;

    // Prepares the level and consumes K x B impulse samples from the iterator
    // (zeros where the impulse ends). `outputLead` (spread mode) is the
    // engine's distance from a frame's completion to its inverse transform,
    // the same for all its levels. An error code when the exponent is outside
    // 5..14, a kernel cannot be registered or a block cannot be had; the level
    // is then destroyed without running.
    unsigned long init(CNUVAKContext* context, int exponent, int partCount, int offset, bool isFirst,
                       bool immediate, int outputLead, CNUVAKBlockList::CIterator& impulse);
    // Primes the level from the first sample of the input block; nothing once primed.
    void prepareProcess(int32_t inRef);
    // Multiplies bins start .. start + count - 1 of the pending frame into the accumulators.
    void processMultiplies(int start, int count);
    // Consumes n input samples from inRef and writes (first level) or adds n
    // output samples at outRef.
    void process(int32_t inRef, int32_t outRef, int n);

    int getExponent() const { return exponent; }
    int getPartSize() const { return partSize; }
    int getPartCount() const { return partCount; }
    bool getIsFirst() const { return isFirst != 0; }
    int getSlot() const { return slot; }
    int getStartDelay() const { return startDelay; }
    int getFreeRecordCount() const { return freeRecords.count; }

    // The offset multiple of each slot.
    static const int32_t ProcessOffsetRemap[8];
    // Per exponent p (0 to 14): how many live spread-mode levels use each slot.
    static int32_t ProcessOffsetUse[kMaxExponent + 1][8];
    // Guards ProcessOffsetUse; made at start-up and deleted first at unload.
    // While it does not exist, the counters are used without a lock.
    static MPCriticalRegionID ProcessOffsetSync;
    static void createOffsetSync();
    static void deleteOffsetSync();

private:
    unsigned long takeRecord(CRecord*& record);
    void freeRecord(CRecord* record);
    void chooseSlot(int offset);
    // One kernel call over up to three block references.
    void run(int32_t kernel, int32_t count, double param, int32_t ref0, int32_t ref1 = -1, int32_t ref2 = -1);
    void transform(int direction, CRecord* record);

    int32_t needsPrime = 0;
    CNUVAKContext* context = nullptr;
    int32_t immediate = 1;
    int32_t writeKernel = -1;
    int32_t fillKernel = -1;
    int32_t exponent = 0;
    int32_t partSize = 0;
    int32_t partCount = 0;
    int32_t isFirst = 0;
    int32_t slot = -1; // -1: no slot taken (immediate mode)
    int32_t slotUnit = 0;
    int32_t slotShift = 0;
    int32_t spreadStart = 0; // the output lead: frame completion to inverse transform
    int32_t binCount = 0;
    int32_t kAcquire = -1, kMult = -1, kMultAdd = -1;
    int32_t kCopy = -1, kAdd2i = -1, kFilld = -1, kAddcid = -1, kFill0 = -1, kMulc = -1, kMulci = -1,
            kMul2 = -1, kMul2addi = -1;
    CNUVAKDFTObject* dft = nullptr;
    int32_t firstInput = -1;
    int32_t steadyOut = -1;
    int32_t dcGain = -1;
    int32_t history = -1;
    CRecord* frame = nullptr;
    CRecord* pendingFrame = nullptr;
    CRecord* outFrame = nullptr;
    int32_t startDelay = 0;
    int32_t outLeft = 0;
    int32_t inLeft = 0;
    int32_t sinceFrame = 0;
    int32_t binsDone = 0;
    int32_t primePending = 0;
    CRecordList accumulators;
    CRecordList partitions;
    CRecordList freeRecords;
};

} // namespace kor
