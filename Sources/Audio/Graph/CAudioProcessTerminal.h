#pragma once
// kor::CAudioProcessTerminal<M>, the module terminal template: it turns a module
// class M (derived from CAudioModule) into a complete leaf process of the graph.
// It keeps one instance of M per channel, per channel group or for the whole
// input, rebuilds them as the main input's layout changes, hands each its input
// block slots, publishes the instances' outputs as the process's outputs, passes
// parameter changes to the instances they concern, replaces an instance by a
// fresh one under a raised-cosine cross-fade when the definition sets
// "is-smooth-update", and runs the instances chunk by chunk.
//
// How to write a module (Sources/Audio/Processes/CModAbs.h is the worked example):
//
//   1. The module class, one instance per channel (or group, or whole input):
//        class CModFooModule : public CAudioModule {
//        public:
//            void regParam0() override {            // once per instance
//                registerParam(0, amount, amountChanged);
//            }
//            void getNUVAKFunc0() override {        // kernel indices, once
//                kernel = context->findFunction("kor.nuvak.foo");
//            }
//            void init();    // inputs, outputs and rates are set: size state
//            void update();  // resetFlag: start afresh; isChanged(0): slot 0 changed
//            void process(); // once per chunk of blockLength samples
//            void clear();   // back to silence
//            CAudioParamStorageP* amount = nullptr;
//            int32_t amountChanged = 0;
//            int32_t kernel = -1;
//        };
//      init, update, process and clear are called on M directly; leave out the
//      ones with nothing to do (CAudioModule's empty ones stand in).
//   2. process(): for each output k below outputCount (the terminal looks at no
//      other), put a new block in outputs[k].blockRef
//      (acquireOutput(k)) and run kernels over blockLength samples with
//      inputRef(k) as input; processOrPass(k, kernel, param) does exactly that
//      for a one-input kernel. The terminal hands the block on: never release it.
//      A kernel index of -1 or an unbound slot (null storage) must pass the input
//      through (processOrPass does; read values with getParamValue(storage,
//      fallback), which never reads a null storage).
//   3. Kernel state lives in engine blocks the instance takes in init/update and
//      releases in its destructor. Allocate nothing in process().
//   4. A class that lays its outputs out differently from one per input changes
//      outputs[] and outputCount in init or update and then calls
//      markOutputLayoutChanged(*this), so the terminal publishes its outputs again.
//   5. Side inputs: in update, when resetFlag is set, ask
//      owner->findBlockPtrs(results, inputs, 1, port) and keep the slot pointer.
//   6. A module whose process() only submits kernels (it reads no sample or
//      state the kernels write, and waits for nothing) may declare
//        static constexpr bool kChannelsSideBySide = true;
//        bool runsSideBySide() const;  // this instance's kernels would pair now
//      the terminal then runs its instances two at a time, each pair's kernels
//      held back until both have submitted theirs and then run together: the
//      same kernel over both channels through the kernel's two-channel form.
//      Such a module may also give itself
//        static bool processPair(M& a, M& b);
//      which the terminal offers each pair first: it does both instances'
//      process() at once and answers true, or answers false having done nothing.
//   7. The process class: class CModFoo : public CAudioProcessTerminal<CModFooModule>
//      (override regNUVAKFunc0 only to register kernels of the module's own),
//      after `extern template class CAudioProcessTerminal<CModFooModule>;` in the
//      header and `template class CAudioProcessTerminal<CModFooModule>;` in the
//      source, so that the terminal's code is compiled there once and not again
//      in every file that makes the process (the product's creator table, tests);
//      the definition is using CModFooDef = CAudioProcessDefOf<CModFoo>
//      (Audio/Graph/CAudioProcessDefOf.h), and the row
//      creatorRow<CModFooDef>("audio:modFoo") in Audio/Processes/Creators.h
//      enters the tag in the product's creator table.
//
// Everything runs on the graph's thread: update() before the chunk it concerns,
// process() per pass. Once the layout stands, chunks allocate nothing: replaced
// instances go to a spare pool (last in, first out) and return from it.
#include "Audio/Graph/CAudioGraphKernels.h"
#include "Audio/Graph/CAudioModule.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessTerminalBase.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace kor {

// The parts of the template that do not depend on the module class.
struct CAudioTerminalSupport {
    // The cross-fade time of a definition: "xfade-length" seconds (0.015 when
    // missing), at least 0.0001.
    static double crossfadeTime(const CAudioProcessDefBase* def);
    // lround(sample rate x seconds), kept within 1 .. 2^30.
    static int32_t crossfadeLength(double sampleRate, double seconds);
    // Writes "regModuleParam error <slot> <process name>" to the log.
    static void logSlotError(int slot, const CString* processName);
    // The port channel record a block slot of the port belongs to, or null.
    static const CAudioBlock* portChannelOf(const CAudioProcessBase::CInputPortData* port, CAudioBlockSlot slot);
};

template <class M>
class CAudioProcessTerminal : public CAudioProcessTerminalBase {
public:
    static constexpr int kMaxSlots = CAudioModule::kMaxSlots;
    static constexpr int kMaxOutputList = 32;

    // One instance slot: the instance running now, and while a cross-fade runs
    // the one it replaces, with the fade's state blocks (one per output).
    struct CModule : CCheckedObject {
        CPtrKeeper<M*> current;
        CPtrKeeper<M*> outgoing;
        int32_t isCrossfading = 0;
        // Set by the timed event that ends the cross-fade.
        int32_t crossfadeDone = 0;
        // A further change arrived while the cross-fade ran.
        int32_t restart = 0;
        int32_t stateBlocks[CAudioModule::kMaxOutputs];
        int32_t stateBlockCount = 0;
    };

    // One parameter slot the definition allocates.
    struct CSlotEntry {
        int32_t index = -1;
        // Bit g: group g changed since the last update (-1: everything).
        int32_t changedGroups = 0;
        CAudioParamStorageP* storage = nullptr;
    };

    // A timed request of an instance (scheduleEvent).
    struct CScheduledEntry {
        int32_t fired = 0;
        bool* flag = nullptr;
        void* instance = nullptr;
        CScheduledEntry* next = nullptr;
    };

    CAudioProcessTerminal() {
        for (CAudioBlock*& o : outputList)
            o = nullptr;
    }
    ~CAudioProcessTerminal() override;

    unsigned long init() override;
    void clear() override;
    void update() override;
    void process() override;
    void regModuleParam(int slot, CAudioParamStorageP*& storage) override;
    void scheduleEvent(void* instance, bool* flag, double eventTime) override;
    void findBlockPtrs(CAudioBlockSlot* results, const CAudioBlockSlot* inputEntries, int count, int port) override;

    // The render reserve of copies terminals over at most channels channels
    // (CAudioProcessDefOf<P>::addRenderReserve): an instance per channel,
    // another for the cross-fade that replaces it (the one replaced stays in
    // the spare pool for the next), their records and scheduled-entry pages,
    // and what M reserves per instance with a static
    // addInstanceReserve(reserve, instances) of its own.
    static void addProcessReserve(CMemoryBlockReserve& reserve, int32_t copies, int32_t channels,
                                  const CAudioProcessDefBase& definition);

    void constructModule(CPtrKeeper<M*>& keeper);
    void updateProcessSeq();
    // 1 when a cross-fade runs, 0 when the new instance took over at once (an
    // output layout that changed, or atOnce: the start's silent pass).
    int32_t startCrossfade(CModule& record, bool atOnce = false);

    // --- Fields ---
    int32_t outputLayoutChanged = 0;
    CAudioBlock* outputList[kMaxOutputList];
    int32_t outputListCount = 0;
    int32_t modulesReplaced = 0;
    int32_t sequenceChanged = 0;
    CArray<CModule*, 8 * static_cast<int>(sizeof(void*))> modules;
    // The instances process() runs, in order (a null entry follows the last).
    CArray<M*, 8 * static_cast<int>(sizeof(void*))> processSeq;
    // Owned; the last one is taken first.
    CArray<M*, 8 * static_cast<int>(sizeof(void*))> sparePool;
    CArray<CModule*, 8 * static_cast<int>(sizeof(void*))> crossfades;
    int32_t crossfadeSamples = 0;
    double crossfadeSeconds = 0.015;
    CSlotEntry slotTable[kMaxSlots];
    int32_t slotCount = 0;

private:
    struct CScheduledPage : CCheckedObject {
        CScheduledEntry entries[16];
        CScheduledPage* nextPage = nullptr;
    };
    CScheduledPage* scheduledPages = nullptr;
    CScheduledEntry* scheduledFree = nullptr;
    CScheduledEntry* scheduledActive = nullptr;

    void bindModule(M& instance);
    void toSpare(M* instance) {
        if (instance != nullptr)
            sparePool.add(instance);
    }
    void releaseStateBlocks(CModule& record);
    // Ends the record's cross-fade at once: the outgoing instance to the spare pool.
    void endCrossfade(CModule& record);
    void endAllCrossfades();
    void dropScheduledEntries();
    void removeRecord(int index);
    CModule& addRecord(int32_t group, int32_t channel);
    void matchInstances();
    void assignInputs();
    void configure(M& instance);
    void publishOutputs();
    void rebuildOutputList();
    void markSlots(M& instance) {
        for (int s = 0; s < slotCount; ++s) {
            const int32_t k = slotTable[s].index;
            if (instance.changedFlags[k] != nullptr)
                *instance.changedFlags[k] = 1;
        }
    }
    void clearChangedFlags(M& instance) {
        for (int s = 0; s < slotCount; ++s) {
            const int32_t k = slotTable[s].index;
            if (instance.changedFlags[k] != nullptr)
                *instance.changedFlags[k] = 0;
        }
    }
    void handOn(M& instance);
    // Runs every instance of processSeq over n samples.
    void runInstances(int32_t n);
    void runCrossfade(CModule& record);
    // Runs the cross-fades of every record in `crossfades`, in order: two records
    // at a time side by side (recorded, then run in step, so that their fade
    // kernels run through the two-channel form), one alone where no recording
    // can be made.
    void runCrossfades();
    void sweepOutputs(M& instance);
};

// ---------------------------------------------------------------------------
// Life cycle

template <class M>
CAudioProcessTerminal<M>::~CAudioProcessTerminal() {
    while (scheduledPages != nullptr) {
        CScheduledPage* page = scheduledPages;
        scheduledPages = page->nextPage;
        delete page;
    }
    scheduledFree = scheduledActive = nullptr;
    slotCount = 0;
    crossfades.setItemCount(0);
    for (int i = sparePool.getCount() - 1; i >= 0; --i)
        delete sparePool[i];
    sparePool.setItemCount(0);
    processSeq.setItemCount(0);
    for (int i = modules.getCount() - 1; i >= 0; --i) {
        CModule* record = modules[i];
        releaseStateBlocks(*record);
        record->outgoing.reset();
        record->current.reset();
        delete record;
    }
    modules.setItemCount(0);
}

template <class M>
unsigned long CAudioProcessTerminal<M>::init() {
    slotCount = 0;
    if (def != nullptr) {
        const auto& slots = def->getSlots();
        for (auto* n = slots.getFirstNode(); n != slots.getEnd(); n = slots.getNextNode(n)) {
            const int32_t index = n->key;
            if (index < 0 || index >= kMaxSlots) {
                // The slot tables hold 32 entries: a higher index is refused.
                CAudioTerminalSupport::logSlotError(index, name);
                continue;
            }
            CSlotEntry& entry = slotTable[slotCount++];
            entry.index = index;
            entry.changedGroups = 0;
            entry.storage = nullptr;
            CErrorCodeInfo::release(allocateParam(n->value, entry.storage, &entry.changedGroups));
        }
    }
    processSeq.setItemCount(0);
    sequenceChanged = 0;
    crossfadeSeconds = CAudioTerminalSupport::crossfadeTime(def);
    return 0;
}

template <class M>
void CAudioProcessTerminal<M>::regModuleParam(int slot, CAudioParamStorageP*& storage) {
    for (int s = 0; s < slotCount; ++s) {
        if (slotTable[s].index == slot) {
            storage = slotTable[s].storage;
            return;
        }
    }
    CAudioTerminalSupport::logSlotError(slot, name);
}

template <class M>
void CAudioProcessTerminal<M>::bindModule(M& instance) {
    instance.owner = this;
    instance.processName = name;
    instance.context = context;
    instance.definition = def;
    instance.environment = env;
    instance.elementIndex = elementIndex;
    instance.regParam0();
    instance.getNUVAKFunc0();
}

template <class M>
void CAudioProcessTerminal<M>::addProcessReserve(CMemoryBlockReserve& reserve, int32_t copies, int32_t channels,
                                                 const CAudioProcessDefBase&) {
    const int32_t records = copies * (channels > 1 ? channels : 1);
    reserve.add(sizeof(M), 2 * records);
    reserve.add(sizeof(CModule), records);
    reserve.add(sizeof(CScheduledPage), copies);
    if constexpr (requires { M::addInstanceReserve(reserve, 2 * records); })
        M::addInstanceReserve(reserve, 2 * records);
}

template <class M>
void CAudioProcessTerminal<M>::constructModule(CPtrKeeper<M*>& keeper) {
    const int spare = sparePool.getCount();
    if (spare == 0) {
        M* instance = new M;
        keeper.set(instance);
        bindModule(*instance);
        return;
    }
    M* instance = sparePool[spare - 1];
    sparePool.setItemCount(spare - 1);
    keeper.set(instance);
}

template <class M>
void CAudioProcessTerminal<M>::releaseStateBlocks(CModule& record) {
    for (int k = 0; k < record.stateBlockCount; ++k)
        if (record.stateBlocks[k] != -1)
            context->releaseBlock(record.stateBlocks[k]);
    record.stateBlockCount = 0;
}

template <class M>
void CAudioProcessTerminal<M>::endCrossfade(CModule& record) {
    record.isCrossfading = 0;
    releaseStateBlocks(record);
    toSpare(record.outgoing.release());
    sequenceChanged = 1;
}

template <class M>
void CAudioProcessTerminal<M>::endAllCrossfades() {
    for (int i = 0; i < crossfades.getCount(); ++i)
        endCrossfade(*crossfades[i]);
    crossfades.setItemCount(0);
}

template <class M>
void CAudioProcessTerminal<M>::dropScheduledEntries() {
    while (scheduledActive != nullptr) {
        CScheduledEntry* e = scheduledActive;
        scheduledActive = e->next;
        e->next = scheduledFree;
        scheduledFree = e;
    }
}

template <class M>
void CAudioProcessTerminal<M>::removeRecord(int index) {
    CModule* record = modules[index];
    toSpare(record->current.release());
    releaseStateBlocks(*record);
    record->outgoing.reset();
    if (record->isCrossfading) {
        for (int i = 0; i < crossfades.getCount(); ++i)
            if (crossfades[i] == record) {
                crossfades.removeAt(i);
                break;
            }
    }
    delete record;
    modules.removeAt(index);
    sequenceChanged = 1;
}

template <class M>
typename CAudioProcessTerminal<M>::CModule& CAudioProcessTerminal<M>::addRecord(int32_t group, int32_t channel) {
    CModule* record = new CModule;
    constructModule(record->current);
    M* instance = record->current.get();
    instance->groupIndex = group;
    instance->channelIndex = channel;
    instance->isConfigured = 0;
    record->isCrossfading = 0;
    modules.add(record);
    sequenceChanged = 1;
    return *record;
}

// ---------------------------------------------------------------------------
// Layout

template <class M>
void CAudioProcessTerminal<M>::matchInstances() {
    const CInputPortData& port = *mainPort;
    if (def != nullptr && def->isTerminalWhole) {
        if (modules.getCount() == 0)
            addRecord(0, -1);
        return;
    }
    if (def != nullptr && def->isGrouped) {
        // Groups present on the port, at most 32 (the port's channel count).
        int32_t groups[kMaxChannels];
        int groupCount = 0;
        for (int k = 0; k < port.channelCount; ++k) {
            const int32_t g = port.channels[k].group;
            bool seen = false;
            for (int i = 0; i < groupCount && !seen; ++i)
                seen = groups[i] == g;
            if (!seen)
                groups[groupCount++] = g;
        }
        for (int r = 0; r < modules.getCount();) {
            const int32_t g = modules[r]->current->groupIndex;
            int found = -1;
            for (int i = 0; i < groupCount && found < 0; ++i)
                if (groups[i] == g)
                    found = i;
            if (found < 0) {
                removeRecord(r);
                continue;
            }
            groups[found] = groups[--groupCount];
            ++r;
        }
        // The groups left, in ascending order.
        while (groupCount > 0) {
            int lowest = 0;
            for (int i = 1; i < groupCount; ++i)
                if (groups[i] < groups[lowest])
                    lowest = i;
            addRecord(groups[lowest], -1);
            groups[lowest] = groups[--groupCount];
        }
        return;
    }
    // Per channel: T[c] is the group of channel c, -1 where the port has none.
    int32_t table[kMaxChannels];
    for (int32_t& t : table)
        t = -1;
    for (int k = 0; k < port.channelCount; ++k) {
        const int32_t c = port.channels[k].channel;
        if (c >= 0 && c < kMaxChannels)
            table[c] = port.channels[k].group;
    }
    for (int r = 0; r < modules.getCount();) {
        CModule& record = *modules[r];
        M& instance = *record.current;
        const int32_t c = instance.channelIndex;
        if (c < 0 || c >= kMaxChannels || table[c] == -1) {
            removeRecord(r);
            continue;
        }
        if (table[c] != instance.groupIndex) {
            instance.groupIndex = table[c];
            instance.isConfigured = 0;
            record.isCrossfading = 0;
            sequenceChanged = 1;
        }
        table[c] = -1;
        ++r;
    }
    for (int c = 0; c < kMaxChannels; ++c)
        if (table[c] != -1)
            addRecord(table[c], c);
}

template <class M>
void CAudioProcessTerminal<M>::assignInputs() {
    CInputPortData& port = *mainPort;
    const int n = modules.getCount();
    if (def != nullptr && def->isTerminalWhole) {
        for (int r = 0; r < n; ++r) {
            M& instance = *modules[r]->current;
            instance.inputCount = 0;
            for (int k = 0; k < port.channelCount && k < CAudioModule::kMaxInputs; ++k)
                instance.inputs[instance.inputCount++] = &port.channelBlocks[k];
        }
        return;
    }
    if (def != nullptr && def->isGrouped) {
        for (int r = 0; r < n; ++r)
            modules[r]->current->inputCount = 0;
        for (int k = 0; k < port.channelCount; ++k) {
            for (int r = 0; r < n; ++r) {
                M& instance = *modules[r]->current;
                if (instance.groupIndex == port.channels[k].group && instance.inputCount < CAudioModule::kMaxInputs) {
                    instance.inputs[instance.inputCount++] = &port.channelBlocks[k];
                    break;
                }
            }
        }
        return;
    }
    for (int r = 0; r < n; ++r) {
        M& instance = *modules[r]->current;
        instance.inputCount = 0;
        for (int k = 0; k < port.channelCount; ++k) {
            if (port.channels[k].channel == instance.channelIndex) {
                instance.inputs[0] = &port.channelBlocks[k];
                instance.inputCount = 1;
                break;
            }
        }
    }
}

template <class M>
void CAudioProcessTerminal<M>::configure(M& instance) {
    instance.isConfigured = 0;
    instance.configuredSampleRate = sampleRate;
    instance.outputCount = instance.inputCount;
    instance.configuredLatency = latency;
    for (int k = 0; k < instance.outputCount; ++k) {
        const CAudioBlock* channel = CAudioTerminalSupport::portChannelOf(mainPort, instance.inputs[k]);
        CAudioBlock& out = instance.outputs[k];
        out.channel = channel != nullptr ? channel->channel : -1;
        out.group = channel != nullptr ? channel->group : instance.groupIndex;
        out.latency = latency;
        out.blockRef = -1;
        out.count = 0;
    }
    instance.isConfigured = 1;
    instance.outputSampleRate = sampleRate;
    instance.init();
}

template <class M>
void CAudioProcessTerminal<M>::rebuildOutputList() {
    outputListCount = 0;
    for (int r = 0; r < modules.getCount(); ++r) {
        M& instance = *modules[r]->current;
        for (int k = 0; k < instance.outputCount && outputListCount < kMaxOutputList; ++k)
            outputList[outputListCount++] = &instance.outputs[k];
    }
}

template <class M>
void CAudioProcessTerminal<M>::publishOutputs() {
    outputSampleRate = modules.getCount() > 0 ? modules[0]->current->outputSampleRate : sampleRate;
    outputChannelCount = 0;
    outputListCount = 0;
    for (int r = 0; r < modules.getCount(); ++r) {
        M& instance = *modules[r]->current;
        for (int k = 0; k < instance.outputCount; ++k) {
            CAudioBlock& out = instance.outputs[k];
            // A channel the output layout cannot carry (outside 0..31, or a 33rd)
            // is left out of the list, so list and layout stay in step.
            const unsigned long error = addOutputChannel(out.channel, out.group, out.latency);
            if (error != 0) {
                CErrorCodeInfo::release(error);
                continue;
            }
            outputList[outputListCount++] = &out;
        }
    }
    renewOutputConfigs();
}

// ---------------------------------------------------------------------------
// update

template <class M>
void CAudioProcessTerminal<M>::update() {
    const bool inputChanged = configChanged != 0;
    bool apply = false;
    bool clearMark = false;
    const int n = modules.getCount();

    if (!inputChanged) {
        for (int s = 0; s < slotCount; ++s) {
            const int32_t w = slotTable[s].changedGroups;
            if (w == 0)
                continue;
            apply = clearMark = true;
            const int32_t slot = slotTable[s].index;
            const bool group0 = (w & 1) != 0 && def != nullptr && def->isGroup0;
            for (int r = 0; r < n; ++r) {
                M& instance = *modules[r]->current;
                const int32_t g = instance.groupIndex;
                // Groups beyond the word's 32 bits see every change.
                const bool inGroup = g < 0 || g >= 32 ? true : ((w >> g) & 1) != 0;
                if (inGroup || useAllParamGroups || group0) {
                    if (instance.changedFlags[slot] != nullptr)
                        *instance.changedFlags[slot] = 1;
                    instance.updatePending = 1;
                }
            }
        }
    } else {
        endAllCrossfades();
        matchInstances();
        const int count = modules.getCount();
        int32_t previous[kMaxChannels + 1];
        for (int r = 0; r < count && r <= kMaxChannels; ++r) {
            const M& instance = *modules[r]->current;
            previous[r] = instance.isConfigured ? instance.inputCount : 0;
        }
        assignInputs();
        for (int r = 0; r < count; ++r) {
            M& instance = *modules[r]->current;
            const int32_t before = r <= kMaxChannels ? previous[r] : -1;
            if (!instance.isConfigured || instance.inputCount != before || instance.configuredSampleRate != sampleRate ||
                instance.configuredLatency != latency)
                configure(instance);
        }
        outputLayoutChanged = 1;
        dropScheduledEntries();
        eventGeneration += 1;
        crossfadeSamples = CAudioTerminalSupport::crossfadeLength(sampleRate, crossfadeSeconds);
        for (int r = 0; r < count; ++r) {
            M& instance = *modules[r]->current;
            markSlots(instance);
            instance.updatePending = 1;
            instance.resetFlag = 1;
        }
        apply = clearMark = true;
    }

    // One fired scheduled entry per call.
    CScheduledEntry* previousEntry = nullptr;
    for (CScheduledEntry* e = scheduledActive; e != nullptr; previousEntry = e, e = e->next) {
        if (!e->fired)
            continue;
        if (e->flag != nullptr) {
            *e->flag = true;
            static_cast<M*>(e->instance)->updatePending = 1;
            apply = true;
        }
        if (previousEntry == nullptr)
            scheduledActive = e->next;
        else
            previousEntry->next = e->next;
        e->next = scheduledFree;
        scheduledFree = e;
        // Another entry that fired waits for the next call: a timed event due
        // at once makes sure that call comes (the next chunk starts one sample on).
        for (CScheduledEntry* other = scheduledActive; other != nullptr; other = other->next) {
            if (other->fired) {
                scheduleTimedEvent(time, &other->fired);
                break;
            }
        }
        break;
    }

    if (apply) {
        const int count = modules.getCount();
        if (!inputChanged && def != nullptr && def->isSmoothUpdate) {
            // Nothing has been heard in the start's silent pass: no cross-fade.
            const bool atOnce = env != nullptr && env->startPass != 0;
            for (int r = 0; r < count; ++r) {
                CModule& record = *modules[r];
                M& instance = *record.current;
                if (!instance.updatePending)
                    continue;
                if (!record.isCrossfading) {
                    if (startCrossfade(record, atOnce) == 1)
                        crossfades.add(&record);
                } else {
                    record.restart = 1;
                    instance.updatePending = 0;
                }
            }
        } else {
            for (int r = 0; r < count; ++r) {
                M& instance = *modules[r]->current;
                if (!instance.updatePending)
                    continue;
                instance.update();
                instance.updatePending = 0;
                instance.resetFlag = 0;
            }
        }
        if (clearMark)
            for (int r = 0; r < count; ++r)
                clearChangedFlags(*modules[r]->current);
    }

    // Cross-fades that reached their end.
    for (int i = 0; i < crossfades.getCount();) {
        CModule& record = *crossfades[i];
        if (!record.crossfadeDone) {
            ++i;
            continue;
        }
        if (!record.restart) {
            endCrossfade(record);
            crossfades.removeAt(i);
        } else if (startCrossfade(record) == 1) {
            ++i;
        } else {
            crossfades.removeAt(i);
        }
    }

    if (outputLayoutChanged) {
        outputLayoutChanged = 0;
        modulesReplaced = 0;
        publishOutputs();
    } else if (modulesReplaced) {
        modulesReplaced = 0;
        rebuildOutputList();
    }

    if (sequenceChanged) {
        sequenceChanged = 0;
        updateProcessSeq();
    }
}

template <class M>
void CAudioProcessTerminal<M>::updateProcessSeq() {
    processSeq.setItemCount(0);
    for (int r = 0; r < modules.getCount(); ++r) {
        CModule& record = *modules[r];
        processSeq.add(record.current.get());
        if (record.isCrossfading && record.outgoing.get() != nullptr)
            processSeq.add(record.outgoing.get());
    }
    if (processSeq.getCount() > 0)
        processSeq.add(static_cast<M*>(nullptr));
}

// ---------------------------------------------------------------------------
// Cross-fades

template <class M>
int32_t CAudioProcessTerminal<M>::startCrossfade(CModule& record, bool atOnce) {
    toSpare(record.outgoing.release());
    record.outgoing.set(record.current.release());
    M& o = *record.outgoing;
    constructModule(record.current);
    M& fresh = *record.current;
    sequenceChanged = 1;
    modulesReplaced = 1;

    fresh.inputCount = o.inputCount;
    fresh.groupIndex = o.groupIndex;
    fresh.channelIndex = o.channelIndex;
    fresh.configuredLatency = o.configuredLatency;
    fresh.configuredSampleRate = o.configuredSampleRate;
    fresh.outputCount = o.inputCount;
    for (int k = 0; k < o.inputCount; ++k) {
        fresh.inputs[k] = o.inputs[k];
        const CAudioBlock* channel = CAudioTerminalSupport::portChannelOf(mainPort, o.inputs[k]);
        CAudioBlock& out = fresh.outputs[k];
        out.channel = channel != nullptr ? channel->channel : -1;
        out.group = channel != nullptr ? channel->group : o.groupIndex;
        out.latency = o.configuredLatency;
        out.blockRef = -1;
        out.count = 0;
    }
    fresh.isConfigured = 1;
    fresh.outputSampleRate = sampleRate;
    fresh.init();

    markSlots(fresh);
    fresh.resetFlag = 1;
    fresh.update();
    fresh.resetFlag = 0;
    fresh.updatePending = 0;
    clearChangedFlags(fresh);

    bool same = fresh.outputCount == o.outputCount;
    bool latencyMoved = false;
    for (int k = 0; same && k < fresh.outputCount; ++k) {
        same = fresh.outputs[k].channel == o.outputs[k].channel && fresh.outputs[k].group == o.outputs[k].group;
        latencyMoved = latencyMoved || fresh.outputs[k].latency != o.outputs[k].latency;
    }
    if (fresh.outputCount == o.outputCount && latencyMoved)
        outputLayoutChanged = 1;

    releaseStateBlocks(record);
    if (!same || atOnce) {
        toSpare(record.outgoing.release());
        record.isCrossfading = 0;
        return 0;
    }
    record.restart = 0;
    record.crossfadeDone = 0;
    record.isCrossfading = 1;
    for (int k = 0; k < fresh.outputCount; ++k) {
        const int32_t state = context->acquireBlock(3 * static_cast<int32_t>(sizeof(double)));
        record.stateBlocks[record.stateBlockCount++] = state;
        if (state != -1)
            runBuiltin(*context, kGraphXfadei, crossfadeSamples, 0.0, {state});
    }
    scheduleTimedEvent(time + crossfadeSamples / sampleRate, &record.crossfadeDone);
    eventsPending = true;
    return 1;
}

// ---------------------------------------------------------------------------
// Timed requests and side inputs

template <class M>
void CAudioProcessTerminal<M>::scheduleEvent(void* instance, bool* flag, double eventTime) {
    for (CScheduledEntry* e = scheduledActive; e != nullptr; e = e->next) {
        if (e->flag == flag) {
            e->flag = nullptr;
            break;
        }
    }
    if (scheduledFree == nullptr) {
        // Pages of 16 entries from the pool; the list grows rather than refuse.
        CScheduledPage* page = new CScheduledPage;
        page->nextPage = scheduledPages;
        scheduledPages = page;
        for (int i = 15; i >= 0; --i) {
            page->entries[i].next = scheduledFree;
            scheduledFree = &page->entries[i];
        }
    }
    CScheduledEntry* entry = scheduledFree;
    scheduledFree = entry->next;
    entry->fired = 0;
    entry->flag = flag;
    entry->instance = instance;
    entry->next = scheduledActive;
    scheduledActive = entry;
    scheduleTimedEvent(eventTime, &entry->fired);
    eventsPending = true;
}

template <class M>
void CAudioProcessTerminal<M>::findBlockPtrs(CAudioBlockSlot* results, const CAudioBlockSlot* inputEntries, int count,
                                             int port) {
    if (count <= 0)
        return;
    const CInputPortData* side = findInputPortData(port);
    for (int i = 0; i < count; ++i)
        results[i] = nullptr;
    if (side == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        const CAudioBlock* b = CAudioTerminalSupport::portChannelOf(mainPort, inputEntries[i]);
        if (b == nullptr && inputEntries[i] != nullptr)
            b = *inputEntries[i];
        if (b == nullptr)
            continue;
        for (int k = 0; k < side->channelCount; ++k) {
            if (side->channels[k].channel == b->channel && side->channels[k].group == b->group) {
                results[i] = &side->channelBlocks[k];
                break;
            }
        }
        if (count == 1 && results[0] == nullptr) {
            // A side channel of the same group serves every channel of the group.
            for (int k = side->channelCount - 1; k >= 0; --k) {
                if (side->channels[k].group == b->group) {
                    results[0] = &side->channelBlocks[k];
                    break;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Chunks

template <class M>
void CAudioProcessTerminal<M>::runCrossfade(CModule& record) {
    M& in = *record.current;
    M* out = record.outgoing.get();
    const int32_t n = sampleCount;
    for (int k = 0; k < in.outputCount; ++k) {
        CAudioBlock& incoming = in.outputs[k];
        const int32_t outgoingRef = out != nullptr && k < out->outputCount ? out->outputs[k].blockRef : -1;
        const int32_t state = k < record.stateBlockCount ? record.stateBlocks[k] : -1;
        if (outgoingRef == -1 || incoming.blockRef == -1 || state == -1) {
            // Nothing to mix: the incoming output stands alone.
            if (outgoingRef != -1) {
                if (incoming.blockRef == -1)
                    incoming.blockRef = outgoingRef;
                else
                    context->releaseBlock(outgoingRef);
                out->outputs[k].blockRef = -1;
            }
            continue;
        }
        const int32_t x = context->acquireBlock(n * static_cast<int32_t>(sizeof(double)));
        if (x == -1 || !runBuiltin(*context, kGraphXfade, n, 0.0, {x, state, incoming.blockRef, outgoingRef})) {
            context->releaseBlock(x);
            context->releaseBlock(outgoingRef);
            out->outputs[k].blockRef = -1;
            continue;
        }
        context->releaseBlock(incoming.blockRef);
        context->releaseBlock(outgoingRef);
        out->outputs[k].blockRef = -1;
        incoming.blockRef = x;
    }
}

template <class M>
void CAudioProcessTerminal<M>::runCrossfades() {
    // A fade's kernel spends its time waiting on its own state, sample after
    // sample: two records' fades, each over blocks of its own, run in one loop
    // in the time of one (the engine runs them one after the other where their
    // recordings meet, and each record's outputs come out as when it runs alone).
    const int count = crossfades.getCount();
    CNUVAKContext::CRecording first;
    CNUVAKContext::CRecording second;
    for (int i = 0; i < count;) {
        if (i + 1 == count || context == nullptr || !context->startRecording(first)) {
            runCrossfade(*crossfades[i]);
            ++i;
            continue;
        }
        runCrossfade(*crossfades[i]);
        context->startRecording(second);
        runCrossfade(*crossfades[i + 1]);
        context->stopRecording();
        context->runRecordings(first, second);
        i += 2;
    }
}

template <class M>
void CAudioProcessTerminal<M>::sweepOutputs(M& instance) {
    // A module fills outputs below its output count only (rule 2 above), so the
    // sweep stops there rather than visiting all 32 records every chunk.
    const int count = instance.outputCount < CAudioModule::kMaxOutputs ? instance.outputCount : CAudioModule::kMaxOutputs;
    for (int k = 0; k < count; ++k) {
        CAudioBlock& out = instance.outputs[k];
        if (out.blockRef != -1) {
            context->releaseBlock(out.blockRef);
            out.blockRef = -1;
        }
    }
}

template <class M>
void CAudioProcessTerminal<M>::runInstances(int32_t n) {
    if constexpr (requires { M::kChannelsSideBySide; }) {
        // Two instances at a time: the kernels each submits are held back and
        // then run together, the same kernel over both through its two-channel
        // form (the engine runs them one after the other where they meet).
        CNUVAKContext::CRecording first;
        CNUVAKContext::CRecording second;
        for (M** seq = &processSeq[0]; *seq != nullptr;) {
            M& a = **seq;
            M* b = seq[1];
            a.blockLength = n;
            if constexpr (requires { M::processPair(a, a); }) {
                // The module runs the pair itself when it can.
                if (b != nullptr) {
                    b->blockLength = n;
                    if (M::processPair(a, *b)) {
                        seq += 2;
                        continue;
                    }
                }
            }
            if (b == nullptr || context == nullptr || !a.runsSideBySide() || !b->runsSideBySide() ||
                !context->startRecording(first)) {
                a.process();
                ++seq;
                continue;
            }
            a.process();
            context->startRecording(second);
            b->blockLength = n;
            b->process();
            context->stopRecording();
            context->runRecordings(first, second);
            seq += 2;
        }
    } else {
        for (M** seq = &processSeq[0]; *seq != nullptr; ++seq) {
            M& instance = **seq;
            instance.blockLength = n;
            instance.process();
        }
    }
}

template <class M>
void CAudioProcessTerminal<M>::process() {
    for (;;) {
        if (!acquireInputData())
            return;
        const int32_t n = sampleCount;
        if (!blocksMissing && processSeq.getCount() > 0) {
            runInstances(n);
            runCrossfades();
            for (int j = 0; j < outputListCount; ++j) {
                CAudioBlock& out = *outputList[j];
                if (out.blockRef == -1)
                    continue;
                deliverOutputBlock(j, out.blockRef, n, true);
                out.blockRef = -1;
            }
            // Blocks an instance made for outputs the layout does not carry.
            for (M** seq = &processSeq[0]; *seq != nullptr; ++seq)
                sweepOutputs(**seq);
        }
        time += n / sampleRate;
        if (closeInputData())
            return;
    }
}

template <class M>
void CAudioProcessTerminal<M>::clear() {
    CAudioProcessBase::clear();
    dropScheduledEntries();
    eventGeneration += 1;
    for (int r = 0; r < modules.getCount(); ++r)
        modules[r]->current->clear();
    endAllCrossfades();
    if (sequenceChanged) {
        sequenceChanged = 0;
        updateProcessSeq();
    }
}

// Called by an instance of M that changed its output records: the terminal
// publishes its output layout again before the next chunk.
template <class M>
void markOutputLayoutChanged(M& instance) {
    if (instance.owner != nullptr)
        static_cast<CAudioProcessTerminal<M>*>(instance.owner)->outputLayoutChanged = 1;
}

} // namespace kor
