#pragma once
// kor::CAudioModule, the base of a terminal module's instances, and
// kor::CAudioProcessTerminalBase, the face of the terminal process that an
// instance talks to. An instance serves one channel, one channel group or all
// channels of its terminal (CAudioProcessTerminal.h tells how to write a module).
// The terminal fills in the instance's identity, inputs, outputs and rates; the
// instance reads its parameters through the storages its regParam0 obtained and
// writes its per-chunk output blocks into its output records.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Graph/CAudioBlock.h"
#include "Audio/Graph/CAudioGraphKernels.h"
#include "Audio/Graph/CAudioParamStorageP.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

#include <cstdint>
#include <initializer_list>

namespace kor {

class CAudioProcessDefBase;
struct CAudioProcessEnv;

// An input entry of an instance: the block slot of a port channel, which the
// terminal's input stage points at that channel's block of the current chunk.
using CAudioBlockSlot = const CAudioBlock* const*;

class CAudioProcessTerminalBase;

class CAudioModule : public CCheckedObject {
public:
    // Fixed tables of an instance: parameter slot indices, inputs and outputs.
    static constexpr int kMaxSlots = 32;
    static constexpr int kMaxInputs = 32;
    static constexpr int kMaxOutputs = 32;

    CAudioModule();
    virtual ~CAudioModule();
    CAudioModule(const CAudioModule&) = delete;
    CAudioModule& operator=(const CAudioModule&) = delete;

    // Registers the parameter slots the module reads (registerParam, once per
    // slot). Called once per instance, right after it is made.
    virtual void regParam0();
    // Looks up the registry indices of the kernels the module calls.
    virtual void getNUVAKFunc0();

    // The members the terminal calls on the module class; a class that has
    // nothing to do at one of them keeps these (they hide nothing virtual: the
    // terminal calls them on the module class directly).
    void init() {}
    void update() {}
    void process() {}
    void clear() {}

    // --- Helpers for module classes ---
    // Points the changed-flag table entry of the slot at flag and asks the owner
    // for the slot's storage. A slot outside 0..31 is refused (false, nothing
    // registered); a slot the definition does not allocate leaves storage as it
    // was (the owner logs it).
    bool registerParam(int slot, CAudioParamStorageP*& storage, int32_t& flag);
    // The value of a parameter for this instance's group and element, by the
    // rule of CAudioProcessBase::getParamValue; fallback for an unbound (null)
    // storage or one without data.
    double getParamValue(const CAudioParamStorageP* storage, double fallback) const;
    // Whether the changed flag of the slot is set.
    bool isChanged(int slot) const {
        return slot >= 0 && slot < kMaxSlots && changedFlags[slot] != nullptr && *changedFlags[slot] != 0;
    }
    // The block reference of input k for the current chunk (-1 when there is none).
    int32_t inputRef(int k) const {
        if (k < 0 || k >= inputCount || inputs[k] == nullptr || *inputs[k] == nullptr)
            return -1;
        return (*inputs[k])->blockRef;
    }
    // Takes a new block of blockLength doubles as output k's block; -1 (output
    // left empty) when the engine has none.
    int32_t acquireOutput(int k) {
        if (k < 0 || k >= kMaxOutputs || context == nullptr)
            return -1;
        const int32_t ref = context->acquireBlock(blockLength * static_cast<int32_t>(sizeof(double)));
        outputs[k].blockRef = ref;
        return ref;
    }
    // Output k carries input k's block on (one more use); false when there is none.
    // Inline: most modules hand most channels on this way in most chunks.
    bool passThrough(int k) {
        if (k < 0 || k >= kMaxOutputs || context == nullptr)
            return false;
        const int32_t in = inputRef(k);
        if (in == -1)
            return false;
        context->retainBlock(in);
        outputs[k].blockRef = in;
        return true;
    }
    // Runs a kernel of the engine over blockLength samples with the given block
    // references (output first). False, with nothing run, for kernel index -1,
    // a missing block or no free schedule.
    bool runKernel(int32_t kernelIndex, double param, std::initializer_list<int32_t> blocks) {
        return context != nullptr && runGraphKernel(*context, kernelIndex, blockLength, param, blocks);
    }
    // Runs a kernel from input k into a new block for output k; when that cannot
    // be done (kernel index -1, no block or schedule) the input passes through
    // unchanged, so the channel keeps its place in the stream.
    void processOrPass(int k, int32_t kernelIndex, double param);

    // --- Fields (set by the terminal) ---
    CAudioProcessTerminalBase* owner = nullptr;
    const CString* processName = nullptr;
    CNUVAKContext* context = nullptr;
    const CAudioProcessDefBase* definition = nullptr;
    CAudioProcessEnv* environment = nullptr;
    int32_t groupIndex = 0;
    // The channel served in per-channel mode; -1 in per-group and whole mode.
    int32_t channelIndex = -1;
    int32_t elementIndex = 0;
    // Entry k points at the instance's own changed flag of parameter slot k.
    int32_t* changedFlags[kMaxSlots];
    int32_t isConfigured = 0;
    // The next update must start afresh (new layout, new instance).
    int32_t resetFlag = 0;
    // A parameter the instance reads, or its layout, changed since its last update.
    int32_t updatePending = 0;
    CAudioBlockSlot inputs[kMaxInputs];
    int32_t inputCount = 0;
    // Output k: channel, group, latency and, within a chunk, the block reference.
    CAudioBlock outputs[kMaxOutputs];
    int32_t outputCount = 0;
    double configuredSampleRate = 0.0;
    int32_t configuredLatency = 0;
    double outputSampleRate = 44100.0;
    // Samples of the chunk being processed.
    int32_t blockLength = 0;
};

} // namespace kor
