// The render reserve of the plug-in core: what the render thread may take from
// the memory pools, made available on the main thread beforehand.
#include "Audio/Plugin/CAudioWrapper.h"

#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Audio/Params/CAudioEventList.h"
#include "Audio/Presets/CAudioExtParam.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

namespace kor {

namespace {

// Parameter events the render thread makes itself (an editor's visualisation
// subscription switches a meter's enable parameter from the render thread).
constexpr int32_t kRenderEvents = 16;
// Blocks kept available in each class the reserve names beyond its sum.
constexpr int32_t kReserveMargin = 8;
// The small classes (up to 256 bytes) hold what a process made on the render
// thread keeps of its own beside its records: names, parameter values and
// subscriptions, map nodes and array storage. Blocks kept available in each.
constexpr std::size_t kSmallBlockSize = 256;
constexpr int32_t kSmallBlocks = 128;

} // namespace

void CAudioWrapper::reserveRenderMemory() {
    if (mainProcessDef == nullptr)
        return;
    // Channels the graph carries: the host's, and at least a pair (every factory
    // preset routes two).
    const int32_t in = getInputChannelCount();
    const int32_t out = getOutputChannelCount();
    int32_t channels = in > out ? in : out;
    if (channels < 2)
        channels = 2;
    CMemoryBlockReserve reserve;
    mainProcessDef->addKeptRenderReserve(reserve, channels);
    if (outputProcessDef != nullptr)
        outputProcessDef->addKeptRenderReserve(reserve, channels);
    if (vizCollector != nullptr)
        vizCollector->addRenderReserve(reserve);
    for (std::size_t size = 16; size <= kSmallBlockSize; size += 16)
        reserve.add(size, kSmallBlocks);
    // Host values timed inside a call are applied at the start of its slices,
    // at most one per host parameter at a time (CAudioWrapper::renderScheduled).
    const int32_t events = kRenderEvents + (extParamList != nullptr ? extParamList->getCount() : 0);
    reserve.add(sizeof(CAudioEvent), events);
    CAudioEventList::addNodeReserve(reserve, events, 1);
    reserve.apply(kReserveMargin);
}

} // namespace kor
