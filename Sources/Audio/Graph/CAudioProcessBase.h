#pragma once
// kor::CAudioProcessBase, the run-time node of the audio process graph. Every
// process derives from it. A node has an identity (definition, full name,
// environment, the parameter group and element it reads), a stream state (time,
// sample rate, the current sub-block's length, its input latency), input ports
// fed by routes, output routes to other nodes, the tables of the fast per-block
// path, and its parameter subscriptions and timed events.
//
// Sources: CAudioProcessBase.cpp (life cycle, clear, disconnect),
// CAudioProcessPorts.cpp (ports and pass-through routes), CAudioProcessOutput.cpp
// (output routes and delivery), CAudioProcessInput.cpp (acquire and close of a
// sub-block), CAudioProcessInputConfig.cpp (input configuration update),
// CAudioProcessLatency.cpp (delayers and lead-ins), CAudioProcessEvents.cpp
// (parameters and timed events).
//
// One thread at a time works on a graph and no lock is taken: the opening thread
// builds it, the render thread changes and runs it afterwards.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Graph/CAudioBlock.h"
#include "Audio/Graph/CAudioProcessEnv.h"
#include "Audio/Graph/CAudioParamStorageP.h"
#include "Audio/Graph/CAudioProcessPort.h"
#include "Audio/Params/CAudioEventList.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace kor {

class CAudioEnv;
class CAudioParamAllocDef;
class CAudioProcessDefBase;
struct CAudioParamSubscriber;

class CAudioProcessBase : public CCheckedObject {
public:
    // Limits of the node's fixed tables, checked where routes and channels enter.
    static constexpr int kMaxOutputRoutes = 16;
    static constexpr int kMaxChannels = 32;
    static constexpr int kMaxPortRoutes = 32;
    // Channel indices a source output port carries (channel value = port x 16 + index).
    static constexpr int kChannelsPerSourcePort = 16;
    // Keys of storages not attached to the collector: pages of 16, at most 16.
    static constexpr int kLocalKeyPageSize = 16;
    static constexpr int kMaxLocalKeys = 256;
    // The change mask of a change of every group.
    static constexpr int32_t kAllGroupsChanged = -1;
    // sampleCount at the start of an acquire: no route has reported yet.
    static constexpr int32_t kNoSampleCount = 99999999;
    // Times closer than this count as equal.
    static constexpr double kTimeEpsilon = 2.220446049250313e-16;

    // One output route: this node's output port srcPort to input port destPort of
    // dest, feeding port inside dest (unset for a composite's routes).
    struct COutputRoute {
        CAudioProcessBase* dest;
        int32_t destPort;
        int32_t srcPort;
        CAudioProcessPort* port;
    };

    // One pass-through route leaving a port record, with the configuration of the
    // receiving port it currently feeds (null until it has one).
    struct CPortRoute {
        CAudioProcessBase* dest;
        int32_t destPort;
        CAudioProcessPort* port;
        CAudioConfig* config;
    };

    // An entry of the fast close step's route table.
    struct CFastRoute {
        CAudioConfig* config;
        const CAudioBlock* const* blocks;
        int32_t channelCount;
    };

    // The input object: one route arriving at a port.
    struct CInputPortObject : CCheckedObject {
        CInputPortObject(CNUVAKContext* context, int32_t* ownerDirty) : port(context, ownerDirty) {}
        // 1 while the route exists; a removed one delivers what it holds, then goes.
        int32_t isActive = 1;
        // The source's time minus this node's when the route was made, seconds.
        double timeOffset = 0.0;
        // The source's output port whose channels the route carries.
        int32_t sourcePort = 0;
        CAudioProcessPort port;
    };

    // A node's record of one input port.
    struct CInputPortData : CCheckedObject {
        explicit CInputPortData(int32_t portIndex);
        ~CInputPortData();
        CInputPortData(const CInputPortData&) = delete;
        CInputPortData& operator=(const CInputPortData&) = delete;

        int32_t index;
        int32_t isConnected = 0;
        // Owned, in arrival order.
        CArray<CInputPortObject*, 8 * static_cast<int>(sizeof(void*))> inputs;
        // The record the node reads for each channel of the current sub-block.
        const CAudioBlock* channelBlocks[kMaxChannels];
        // The port's channels (channel index, group, latency, sources).
        CAudioBlock channels[kMaxChannels];
        int32_t channelCount = 0;
        // For each channel in order, the places (entries of input objects' heads)
        // of its sources.
        CArray<CAudioBlock**, 8 * static_cast<int>(sizeof(void*))> mixInputs;
        // Where each channel's sources start in mixInputs.
        int32_t mixStart[kMaxChannels];
        CPortRoute routes[kMaxPortRoutes];
        int32_t routeCount = 0;
        int32_t outputConfigDirty = 0;
    };

    // A registered parameter: its storage, and the word of changed groups (bit g:
    // group g changed; -1: everything) that its module reads in update().
    struct CRegParam {
        CAudioParamStorageP storage;
        int32_t* changeMask = nullptr;
    };

    // A scheduled event: fired is set to 1 once the event is due.
    struct CTimedEvent {
        double time;
        int32_t* fired;
        int32_t generation;
        CTimedEvent* next;
    };

    CAudioProcessBase();
    virtual ~CAudioProcessBase();
    CAudioProcessBase(const CAudioProcessBase&) = delete;
    CAudioProcessBase& operator=(const CAudioProcessBase&) = delete;

    // --- Virtual operations ---
    virtual unsigned long init();
    // Empties the input queues and resets the delayers; nothing else changes.
    virtual void clear();
    // Recomputes what depends on parameters and the input layout (outputs included).
    virtual void update();
    // One render pass, in sub-blocks.
    virtual void process();
    // Removes the node's outgoing routes; run before the owner destroys it.
    virtual void disconnect();
    virtual void regParam0();
    virtual void regNUVAKFunc0();
    virtual void getNUVAKFunc0();

    // --- Ports and pass-through routes ---
    // The record of the port index, made (all channels -1) when absent.
    CInputPortData& getInputPortData(int port);
    // The record of the port index, or null.
    CInputPortData* findInputPortData(int port) const;
    // A pass-through route from this node's input port to dest's input port.
    // Fails (nothing made) when the record already has 32 routes.
    unsigned long addInputRoute(int port, CAudioProcessBase* dest, int destPort);
    // Removes the first such route; a missing one changes nothing.
    void removeInputRoute(int port, CAudioProcessBase* dest, int destPort);
    void updateFastRouteConfigs();
    // The most samples one input object of the record other than except queues
    // for the channel value.
    int32_t acquireInputSampleCount(const CInputPortData& record, int channel, const CInputPortObject* except) const;
    // An input object for a source that is not a node (a host input, a stack's
    // channel feed); the caller feeds its port itself.
    CAudioProcessPort* connectInputPort(int port, int sourcePort, double sourceTime);

    // --- Output routes ---
    // Fails (nothing made) with 16 routes already, or when a channel of the
    // output layout cannot be queued.
    unsigned long attachProcessToOutput(CAudioProcessBase* dest, int destPort, int srcPort);
    void detachProcessFromOutput(CAudioProcessBase* dest, int destPort, int srcPort);
    void attachChildOutput(CAudioProcessBase* child);
    void detachChildOutput(CAudioProcessBase* child);
    // Appends one output channel descriptor (port x 16 + index, group, latency);
    // fails for a 33rd channel or a channel value outside 0..31.
    unsigned long addOutputChannel(int32_t channel, int32_t group, int32_t latency);
    // Begins a new configuration with the current output layout on every route.
    void renewOutputConfigs();
    // Hands the block of output channel j (an index into outputChannels) on to
    // every route. owned: the node holds one holder that it hands over (released
    // when there is no route); otherwise holders are added for the routes.
    // Inline for the common case, a node's single route with a queue for the
    // channel: it takes over the caller's holder, or a holder added for it.
    [[gnu::always_inline]] void deliverOutputBlock(int j, int32_t blockRef, int32_t count, bool owned) {
        if (outputRouteCount == 1) {
            CAudioConfig* config = outputConfigs[0];
            if (config != nullptr && j < config->queueCount) {
                if (!owned)
                    context->retainBlock(blockRef);
                config->queues[j]->push(count, blockRef);
                return;
            }
        }
        deliverToRoutes(j, blockRef, count, owned);
    }
    // Every other case of deliverOutputBlock.
    void deliverToRoutes(int j, int32_t blockRef, int32_t count, bool owned);

    // --- Per-block input ---
    // 1 when a sub-block is ready, 0 when the node must wait for more input.
    // Inline for the common sub-block of the fast form (acquireSteady).
    [[gnu::always_inline]] int32_t acquireInputData() {
        if (fastRoutesValid && fastQueueCopiesValid && inputConfigChanges < 1 && !eventsPending &&
            activeDelayers.getCount() == 0)
            return !plainInputSteps ? acquireSteady() : acquirePlainSteady();
        return fastRoutesValid ? acquireInputDataFast() : acquireInputDataFull();
    }
    // 1 when the queued input is used up, 0 when another sub-block follows.
    // Inline for the common sub-block of the fast form (closeSteady).
    [[gnu::always_inline]] int32_t closeInputData() {
        if (fastRoutesValid)
            return !plainInputSteps ? closeSteady() : closePlainSteady();
        return closeInputDataFull();
    }
    int32_t acquireInputDataFull();
    int32_t closeInputDataFull();
    int32_t acquireInputDataFast();
    int32_t closeInputDataFast();
    // What acquireInputDataFast does in a sub-block that brings no configuration
    // switch, event or delay line while the queue copies stand, inline in each
    // node's process(): every active input has samples queued (otherwise the
    // out-of-line form runs from the start, which gives the same result).
    [[gnu::always_inline]] int32_t acquireSteady() {
        int32_t n = kNoSampleCount;
        const int inputs = fastInputs.getCount();
        for (int i = 0; i < inputs; ++i) {
            CAudioProcessPort& port = fastInputs[i]->port;
            const int32_t count = port.availableCount();
            if (count <= 0)
                return acquireInputDataFast();
            port.available = count;
            if (count < n)
                n = count;
        }
        if (n == kNoSampleCount)
            return acquireInputDataFast();
        sampleCount = n;
        blocksMissing = 0;
        const int copies = fastQueueCopies.getCount();
        for (int i = 0; i < copies; ++i)
            *fastQueueCopies[i].to = fastQueueCopies[i].queue->head;
        return 1;
    }
    // The steps of closeInputDataFast (which runs this), inline in each node's
    // process().
    [[gnu::always_inline]] int32_t closeSteady() {
        int32_t result = 1;
        if (!blocksMissing) {
            const int routes = fastRoutes.getCount();
            for (int r = 0; r < routes; ++r)
                forwardRoutes(fastRoutes[r].config, fastRoutes[r].blocks, fastRoutes[r].channelCount);
        }
        const int inputs = fastInputs.getCount();
        for (int i = 0; i < inputs; ++i)
            if (!consumeInput(fastInputs[i]->port))
                result = 0;
        return result;
    }
    // 1: every node takes its per-block input through the out-of-line steps
    // only (the plain form of acquireSteady and closeSteady).
    static int32_t plainInputSteps;
    // The sub-blocks that took the out-of-line steps in place of the inline
    // ones because plainInputSteps was set (acquires, closes): what shows that
    // the switch took effect. Counted only while it is set.
    static std::atomic<int64_t> plainSteadyAcquires;
    static std::atomic<int64_t> plainSteadyCloses;
    // acquireInputDataFast and closeInputDataFast for a sub-block that would
    // have run inline, counted.
    int32_t acquirePlainSteady();
    int32_t closePlainSteady();
    // The input configuration update; 1 when what depends on the input must be rebuilt.
    int32_t updateInputConfig();

    // --- Latency alignment ---
    void insertInitialDelays();
    void updateDelayers(bool rateChanged);
    void processDelayer(CInputPortObjectDelayer& delayer);

    // --- Parameters ---
    // Registers the parameter an allocation names (the node's name, ".", its
    // "param-name"): a storage of the node's own, filled from the description, or
    // a subscription to the collector's parameter (after the remaps). storage
    // points at the registered storage; a parameter already registered leaves it
    // as it was. Fails for a 257th storage of the node's own.
    unsigned long allocateParam(const CAudioParamAllocDef* allocDef, CAudioParamStorageP*& storage,
                                int32_t* changeMask);
    // The same for the allocation of slot index of the definition; nothing when
    // the definition has no such slot.
    unsigned long allocateParam(int index, CAudioParamStorageP*& storage, int32_t* changeMask);
    // Subscribes a storage the caller owns to the collector's parameter of that
    // name; its events are left in the event list for the caller's update().
    void attachParamByName(const CString& paramName, CAudioParamStorageP& storage, bool allElements,
                           bool allGroups);
    // The value this node reads from the storage: its group and element (0 for
    // each that the storage pins), else the default element, else the fallback
    // while the storage has no layout.
    double getParamValue(const CAudioParamStorageP* storage, double fallback) const;
    // The registered storage of a parameter (or local key), or null.
    CRegParam* findRegParam(const void* key);

    // --- Render reserve ---
    // Adds to reserve the pool blocks that `copies` nodes over at most
    // `channels` channels each take on the render thread as they are made,
    // routed and run (CAudioProcessDefBase::addRenderReserve): the port records,
    // input objects, configurations with their queues and a spare ring each, and
    // the first page of timed events and of local keys.
    static void addNodeReserve(CMemoryBlockReserve& reserve, int32_t copies, int32_t channels);

    // --- Timed events ---
    // Sets *fired to 1 in the first event processing whose first sample reaches
    // time (node clock, seconds), unless the generation has moved on by then.
    void scheduleTimedEvent(double eventTime, int32_t* fired);
    void processEvents();
    int timedEventCount() const;

    // --- Fields ---
    CNUVAKContext* context = nullptr;
    int32_t hasOwnOutput = 1;
    int32_t useAllParamGroups = 0;
    int32_t isPerItem = 0;
    int32_t useAllParamElements = 0;
    int32_t useTimeShift = 1;
    const CString* name = nullptr;
    const CAudioProcessDefBase* def = nullptr;
    CAudioProcessEnv* env = nullptr;
    int32_t groupIndex = 0;
    int32_t isInnerProcess = 0;
    int32_t elementIndex = 0;
    CAudioEnv* audioEnv = nullptr;
    // Owned port records, in creation order.
    CArray<CInputPortData*, 8 * static_cast<int>(sizeof(void*))> ports;
    CInputPortData* mainPort = nullptr;
    int32_t sampleCount = 0;
    double time = 0.0;
    double eventHorizon = 0.0;
    double sampleRate = 44100.0;
    double samplePeriod = 1.0 / 44100.0;
    int32_t latency = 0;
    double latencyTime = 0.0;
    int32_t configChanged = 0;
    int32_t eventGeneration = 0;
    int32_t fastRoutesValid = 0;
    // Set by acquire when a block could not be had for the sub-block (engine
    // pool or schedules exhausted): the node computes and hands on nothing.
    int32_t blocksMissing = 0;
    CArray<CAudioProcessBase*, 8 * static_cast<int>(sizeof(void*))> outputChildren;
    CAudioConfig* outputConfigs[kMaxOutputRoutes];
    CArray<COutputRoute, 2 * static_cast<int>(sizeof(COutputRoute))> outputRoutes;
    int32_t outputRouteCount = 0;
    int32_t lastOutputRoute = -1;
    double outputSampleRate = 44100.0;
    CAudioBlock outputChannels[kMaxChannels];
    int32_t outputChannelCount = 0;
    int32_t pendingTimeAlign = 0;
    int32_t inputConfigChanges = 0;
    CArray<CInputPortObject*, 8 * static_cast<int>(sizeof(void*))> fastInputs;
    // (source place, channel slot) for the fast acquire.
    struct CBlockCopy {
        CAudioBlock** from;
        const CAudioBlock** to;
    };
    CArray<CBlockCopy, 8 * static_cast<int>(sizeof(CBlockCopy))> fastBlockCopies;
    // The same copies read straight from the queues (the head of the queue the
    // source place reads), for a sub-block that brings no configuration switch,
    // event or delay line: the port's heads are then refreshed only when
    // something that reads them runs. Empty with fastQueueCopiesValid 0 when a
    // place could not be matched to its queue.
    struct CQueueCopy {
        const CAudioBlockQueue* queue;
        const CAudioBlock** to;
    };
    CArray<CQueueCopy, 8 * static_cast<int>(sizeof(CQueueCopy))> fastQueueCopies;
    int32_t fastQueueCopiesValid = 0;
    CArray<CFastRoute, 3 * static_cast<int>(sizeof(CFastRoute))> fastRoutes;
    CArray<CInputPortObjectDelayer*, 8 * static_cast<int>(sizeof(void*))> activeDelayers;
    // Parameter change events delivered to this node, in arrival order.
    CAudioEventList eventList;
    // Registered storages by parameter (or local key); full-address keys.
    CMap<const void*, CRegParam> regParams;
    // This node's subscriptions, newest first, through their nextInOwner links.
    CAudioParamSubscriber* subscribers = nullptr;
    // The remapped names this node entered in the collector.
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> remapKeys;
    int32_t paramsChanged = 0;
    // Set by the collector whenever it hands the node an event, and while timed
    // events or parameter events wait.
    bool eventsPending = false;

protected:
    // Mixes the n sources of one channel into a new block (sum, or mean with
    // "is-weighted-input"); -1 when the engine had no block or schedule.
    int32_t mixSources(CAudioBlock* const* const* sources, int n);
    bool isWeightedInput() const;
    // Steps shared by both acquire forms: configuration update and events, then
    // the delayers; and pointing each channel's slot at what the node reads.
    void takeConfigAndEvents();
    void pointChannelBlocks();
    // Builds fastQueueCopies from fastBlockCopies and the ports' queues.
    void buildFastQueueCopies();
    // Every registered parameter counts as changed in all its groups.
    void markAllParamsChanged();
    // Parameter events of processEvents: applies the due ones, clears the change
    // masks after update(), and the time of the earliest one left.
    void applyParamEvents();
    void clearParamChangeMasks();
    bool nextParamEventTime(double& earliest) const;

private:
    CInputPortObject* appendInputObject(CInputPortData& record, int sourcePort, double offset);
    bool consumeInput(CAudioProcessPort& port);
    void forwardRoutes(CAudioConfig* config, const CAudioBlock* const* blocks, int32_t channelCount);

    // Timed events: entries from pages of 16, recycled through a free list.
    struct CTimedEventPage;
    CTimedEvent* timedHead = nullptr;
    CTimedEvent* timedTail = nullptr;
    CTimedEvent* timedFree = nullptr;
    CTimedEventPage* timedPages = nullptr;
    int32_t timedPageCount = 0;
    void releaseTimedPage();

    // Local keys: the address of the next free slot of pages of 16 int32 slots.
    static std::size_t timedPageSize();
    struct CLocalKeyPage : CCheckedObject {
        int32_t slots[kLocalKeyPageSize] = {};
        CLocalKeyPage* nextPage = nullptr;
    };
    CLocalKeyPage* localKeyPages = nullptr;
    int32_t localKeyCount = 0;
    const void* mintLocalKey();
};

// Inline: each node runs them once per route and input in every sub-block
// (closeSteady, closeInputDataFast, closeInputDataFull).
inline void CAudioProcessBase::forwardRoutes(CAudioConfig* config, const CAudioBlock* const* blocks, int32_t channelCount) {
    if (config == nullptr)
        return;
    // The queue of channel record k is the k-th one the configuration was given.
    const int32_t n = std::min(channelCount, config->queueCount);
    const int32_t count = sampleCount;
    CNUVAKContext* const ctx = context;
    for (int k = 0; k < n; ++k) {
        const int32_t ref = blocks[k]->blockRef;
        ctx->retainBlock(ref);
        config->queues[k]->push(count, ref);
    }
}

inline bool CAudioProcessBase::consumeInput(CAudioProcessPort& port) {
    // Locals: the stores into the records below could otherwise alias them.
    const int32_t n = sampleCount;
    CNUVAKContext* const ctx = context;
    CAudioBlockQueue* const first = port.firstQueue;
    CAudioBlock* const head = first->head;
    const int32_t left = head->count - n;
    if (left > 0) {
        head->count = left;
        head->blockRef = nuvakBlockRefAt(head->blockRef, n);
        for (CAudioBlockQueue* q = first->nextQueue; q != nullptr; q = q->nextQueue) {
            CAudioBlock* h = q->head;
            h->count -= n;
            h->blockRef = nuvakBlockRefAt(h->blockRef, n);
        }
        port.switchBias = 0;
        port.switchMask = 0;
        return false;
    }
    head->count = 0;
    ctx->releaseBlock(head->blockRef);
    first->head = head->next;
    for (CAudioBlockQueue* q = first->nextQueue; q != nullptr; q = q->nextQueue) {
        CAudioBlock* h = q->head;
        h->count = 0;
        ctx->releaseBlock(h->blockRef);
        q->head = h->next;
    }
    if (!first->isEmpty()) {
        port.switchBias = 0;
        port.switchMask = 0;
        return false;
    }
    if (port.configCount() > 1) {
        port.retireOldestConfig();
        return false;
    }
    port.switchBias = 0;
    port.switchMask = 0;
    return true;
}

} // namespace kor
