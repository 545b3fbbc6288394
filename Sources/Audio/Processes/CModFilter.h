#pragma once
// The filter module ("audio:modFilter"): every fixed filter of the product. The
// definition names a generator array ("gen-array"); parameter slot 1 ("index")
// picks a generator, and the generator turns slots 2 and up (frequency, gain,
// bandwidth, in slot order) and the sample rate into a stack of sections. Slot 0
// ("count") chains that many filters in series, filter i reading element
// (stack index + i) of every parameter.
//
// A filter runs its sections in series (each section's output feeds the next;
// the gains of a serial run are folded into the gain variant of its last
// section) or, for a parallel stack, side by side with the branch outputs
// summed; each branch of a parallel filter is delayed by its section's delay
// minus the smallest one, through queues of input segments. A section of the
// impulse-response type runs through a partitioned convolver.
//
// One instance per channel; the terminal template does the rest.
#include "Audio/Engine/CConvolver.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterStack.h"
#include "Audio/Graph/CAudioModule.h"
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Audio/Kernels/NUVAKLanes.h"
#include "Core/Foundation/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

#include <cstdint>

namespace kor {

class CModFilterModule : public CAudioModule {
public:
    // process() only submits kernels: the terminal runs two channels side by
    // side while every active filter is a serial run of sections (whose kernels
    // have two-channel forms); parallel and convolution sections run alone.
    static constexpr bool kChannelsSideBySide = true;
    // Read once per call: the answer is worked out when the chain changes.
    bool runsSideBySide() const;
    // Two instances (two channels) that are each one serial filter of set-up
    // sections: their calls run together, section by section, through the
    // engine's in-step run, without recording the calls. False, with nothing
    // done, when either is not such an instance or a block is missing.
    // A chain of one section (with a two-channel form) or of two (with a
    // cascade form) on both instances, the same kernels on each, runs as one
    // direct call of that form, each section writing the channel's output
    // block; other chains run in step through the engine (runChainsHeld).
    static bool processPair(CModFilterModule& a, CModFilterModule& b);
    // The most sections of a filter that processPair runs.
    static constexpr int kMaxPairStages = 8;
    // Filters one module chains at most: "count" is read from outside input.
    static constexpr int kMaxFilters = 64;
    // The convolver's partition size.
    static constexpr int kConvolverBlockSize = 128;
    // Segment records come in chunks of this many.
    static constexpr int kSegmentChunk = 16;

    // One queued piece of input: a block reference (with its offset) holding
    // one use, its sample count, the next record, and in a queue's first record
    // the queue's last record.
    struct CSegment {
        int32_t ref;
        int32_t count;
        CSegment* next;
        CSegment* last;
    };
    struct CSegmentChunk : CCheckedObject {
        CSegment records[kSegmentChunk];
    };

    // The run-time state of one section.
    struct CFilterStage {
        int32_t state = -1;
        int32_t processKernel = -1;
        int32_t gainKernel = -1;
        double gain = 1.0;
        // Owned; set for an impulse-response section only.
        CConvolver* convolver = nullptr;
    };

    struct CFilter : CCheckedObject {
        int32_t active = 0;
        int32_t index = 0;
        int32_t parallel = 0;
        const CAudioFilterGen* generator = nullptr;
        CArray<double, 4 * static_cast<int>(sizeof(double))> values;
        CArray<CFilterStage, static_cast<int>(sizeof(CFilterStage))> stages;
        CAudioFilterStack stack;
        // Queue heads: one for a serial filter, one per section for a parallel one.
        CArray<CSegment*, 8 * static_cast<int>(sizeof(void*))> queues;
        CFilter* next = nullptr;
    };

    // Sums blocks of n samples four at a time.
    struct CBlockSum {
        CNUVAKContext* context = nullptr;
        int32_t n = 0;
        int32_t held[4] = {-1, -1, -1, -1};
        int32_t count = 0;
        // The first held block is a partial sum the adder owns (one use).
        int32_t owned = 0;
        void reset(int32_t samples);
        void add(int32_t block);
        // One use of the sum for the caller; -1 when nothing was added.
        int32_t result();
    };

    CModFilterModule() = default;
    ~CModFilterModule() override;

    void regParam0() override;
    void init();
    void update();
    void process();
    void clear();

    // The render reserve of instances instances (CAudioProcessTerminal): two
    // segment chunks each, and the records of two filters with the storage of up
    // to 15 sections, which update() makes when a parameter first asks for them.
    static void addInstanceReserve(CMemoryBlockReserve& reserve, int32_t instances);

    // Rebuilds the filter chain from the parameters; sets the active chain and
    // the output latency.
    void updateParams();
    // Regenerates one filter's stack and sets up its stages.
    void calcFilter(CFilter& f);
    // Empties a parallel filter's queues and refills each with its alignment silence.
    void clearParallelInputs(CFilter& f);
    // Every active filter restarts from zero memory with its current coefficients.
    void resetFilters();

    // The value of a parameter at an element (group and element rules of the
    // terminal), or fallback while the storage is unbound or has no layout.
    double valueAt(const CAudioParamStorageP* storage, int element, double fallback) const;

    // --- Fields ---
    CAudioParamStorageP* countStorage = nullptr;
    int32_t countChanged = 0;
    CAudioParamStorageP* indexStorage = nullptr;
    int32_t indexChanged = 0;
    int32_t needsInit = 1;
    int32_t useGainAlways = 0;
    const CAudioFilterGenArray* genArray = nullptr;
    CArray<CAudioParamStorageP*, 8 * static_cast<int>(sizeof(void*))> extraStorages;
    int32_t extraChanged = 0;
    int32_t forceRecalc = 0;
    CBlockSum blockSum;
    CArray<CFilter*, 8 * static_cast<int>(sizeof(void*))> filters;
    int32_t wantedCount = 1;
    CFilter* activeHead = nullptr;
    // The segment pool: a free list over chunks that are kept until the module goes.
    CSegment* freeSegments = nullptr;
    CArray<CSegmentChunk*, 16 * static_cast<int>(sizeof(void*))> segmentChunks;
    // Set by tests: processPair takes the in-step run through the engine even
    // where its direct call applies, so that the two can be compared.
    int32_t plainPairs = 0;

private:
    CSegment* takeSegment();
    void releaseQueue(CSegment*& head);
    void appendSegment(CSegment*& head, int32_t ref, int32_t count);
    void destroyStage(CFilterStage& stage);
    void destroyFilter(CFilter* f);
    // Sets a stage up for a section: fresh state (init kernel), or in place
    // keeping the filter memory (update kernel), or a new convolver.
    void setupStage(CFilterStage& stage, const CAudioFilterStackItem& item, bool inPlace);
    void runSerial(CFilter& f, double& carried);
    // Runs one piece of input (one use held in `in`, which goes into the
    // sections) through a serial filter's sections and hands the result on;
    // answers the gain carried to the next filter.
    double runStages(CFilter& f, int32_t in, int32_t m, double carried);
    // Sets `pairable` (every filter of the active chain is a serial run without
    // a convolution section) and `pairChain`.
    void notePairable();
    // processPair's direct call: both instances' chains in one call of a
    // cascade form (two sections) or a two-channel form (one section).
    static bool runPairAtOnce(CModFilterModule& a, CModFilterModule& b, const int32_t inputs[2]);
    void runParallel(CFilter& f);
    void forward(CFilter& from, int32_t block, int32_t count);
    // The output of one call, joined when it comes in more than one piece.
    void emit(int32_t block, int32_t count);
    int32_t outputFill = 0;
    int32_t joinBlock = -1;
    // What runsSideBySide answers.
    int32_t pairable = 1;
    // The instance is a chain that processPair runs: its sections' calls, in
    // series, with their kernels, arguments and state blocks.
    int32_t pairChain = 0;
    int32_t pairStages = 0;
    CNUVAKSchedule pairCalls[kMaxPairStages] = {};
    // The cascade form of a chain of two sections, found when the chain changes
    // (null for other chains and for sections without one).
    CNUVAKCascadePairFunction pairCascade = nullptr;
    // What the direct call of processPair needs of both instances alike: the
    // cascade form of two sections, the kernel entry of one; null for chains
    // without a direct call. Equal keys: the same kernels in the same order.
    const void* pairKey = nullptr;
    // Scratch of the calculation and the parallel run (grown once, then kept).
    CArray<int32_t, 8 * static_cast<int>(sizeof(int32_t))> oldKinds;
    CArray<int32_t, 8 * static_cast<int>(sizeof(int32_t))> oldDelays;
    CArray<int32_t, 8 * static_cast<int>(sizeof(int32_t))> branchOutputs;
};

// The terminal for this module is compiled once, in CModFilter.cpp, not in every file
// that makes the process or its definition.
extern template class CAudioProcessTerminal<CModFilterModule>;

// The process: the template for the filter module, with nothing added.
class CModFilter : public CAudioProcessTerminal<CModFilterModule> {};

using CModFilterDef = CAudioProcessDefOf<CModFilter>;

} // namespace kor
