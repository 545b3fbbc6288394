// The plug-in core's processing life cycle: start and finish (with the silent
// one-frame pass of a start), the sample rate, the host-driven parameters
// (offline oversampling mode, tempo) and the bypass operations.
#include "Audio/Plugin/CAudioWrapper.h"

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Graph/CAudioBlock.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Processes/CModPShift.h"
#include "Audio/Processes/CModResampler.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Platform/SpinLock.h"

#include <typeinfo>

namespace kor {

namespace {

// Holds the audio environment's spin lock for a block.
class CEnvLock {
public:
    explicit CEnvLock(CAudioEnv& env) : m_env(env) { OSSpinLockLock(&m_env.spinLock); }
    ~CEnvLock() { OSSpinLockUnlock(&m_env.spinLock); }
    CEnvLock(const CEnvLock&) = delete;
    CEnvLock& operator=(const CEnvLock&) = delete;

private:
    CAudioEnv& m_env;
};

// Applies one value to group 0, element 0 of a real parameter that has its
// description, under the caller's lock scope.
void setFirstElement(CAudioParam& param, CAudioParamSync& scope, double value, const void* source,
                     const CAudioParamDist& dist) {
    if (!param.isAssigned() || param.info.isStringData())
        return;
    CAudioParamChangeData change;
    change.group = 0;
    change.firstElement = 0;
    change.count = 1;
    change.replace = 1;
    change.source = source;
    change.setInfo(param.values.info);
    change.values = &value;
    change.items = &param.values.data;
    param.setElements(change, &scope, dist);
}

// Element 0 of group 0 of a parameter, or the fall-back when it has none.
double firstValue(const CAudioParam* param, double fallback) {
    if (param == nullptr || param->values.getGroupCount() == 0 || param->values.getElementCount(0) == 0)
        return fallback;
    const double* values = param->values.getGroupValues(0);
    return values != nullptr ? values[0] : fallback;
}

// Sample blocks reserved beyond the measured need.
constexpr int32_t kReserveMargin = 16;
// Sample blocks reserved at least per host channel. Host automation can switch
// every optional section in and out while the host renders, each switch cross-
// fading the modules it reaches, so a call can hold far more blocks than the
// start's silent pass: over every factory preset with the switches toggled before
// and inside 512-frame calls, two channels held up to 120 blocks at once.
constexpr int32_t kReservePerChannel = 80;

// Whether an object of the shared description is a pitch shifter definition.
bool isPitchShifter(const CObject& object) {
    // The class is final: comparing the type is what a cast would find, at a
    // small part of the cost of a failing cast over a few hundred objects.
    return typeid(object) == typeid(CModPShiftDef);
}

} // namespace

int32_t CAudioWrapper::oversamplingModeFor(bool offline, double sampleRate, int32_t level) {
    if (!offline)
        return 0;
    int32_t mode = 0;
    if (sampleRate < 72000.0)
        mode = level + 1;
    else if (sampleRate < 144000.0)
        mode = level;
    else
        mode = level <= 1 ? 0 : level - 1;
    return mode > 3 ? 3 : mode;
}

void CAudioWrapper::setHostDrivenParam(CAudioParam* param, double value) {
    if (param == nullptr)
        return;
    CAudioParamSync scope(nullptr, param->lock);
    // Queued events are timed from the start of the render call that takes
    // them (the distribution adds the processing position): at that call's first frame.
    setFirstElement(*param, scope, value, this, CAudioParamDist());
}

void CAudioWrapper::updateSampleRate(double rate) {
    if (audioEnv->sampleRate == rate)
        return;
    {
        CEnvLock lock(*audioEnv);
        audioEnv->sampleRate = rate;
        reinitPending.store(1);
    }
    interfaceBase->updateSampleRate(-1);
}

void CAudioWrapper::updateHostOversamplingMode(bool offline) {
    if (offline != hostOffline) {
        hostOffline = offline;
        setHostDrivenParam(hostOfflineParam, offline ? 1.0 : 0.0);
    }
    const int32_t mode = oversamplingModeFor(offline, audioEnv->sampleRate, oversamplingLevel);
    if (mode != hostOversamplingMode) {
        hostOversamplingMode = mode;
        setHostDrivenParam(hostOversamplingModeParam, static_cast<double>(mode));
    }
}

void CAudioWrapper::updateHostBPM(double bpm) {
    if (bpm == hostBPM)
        return;
    hostBPM = bpm;
    setHostDrivenParam(hostBPMParam, bpm);
}

void CAudioWrapper::enableBypass() {
    if (bypassParam == nullptr)
        return;
    CAudioParamSync scope(nullptr, bypassParam->lock);
    setFirstElement(*bypassParam, scope, 1.0, this, CAudioParamDist());
    bypassParam->lockWrites();
}

void CAudioWrapper::disableBypass() {
    if (bypassParam == nullptr)
        return;
    CAudioParamSync scope(nullptr, bypassParam->lock);
    bypassParam->unlockWrites();
    setFirstElement(*bypassParam, scope, 0.0, this, CAudioParamDist());
}

int CAudioWrapper::getInputChannelCount() {
    CEnvLock lock(*audioEnv);
    return inputChannelCount;
}

int CAudioWrapper::getOutputChannelCount() {
    CEnvLock lock(*audioEnv);
    return outputChannelCount;
}

int CAudioWrapper::getSideChainChannelCount() {
    CEnvLock lock(*audioEnv);
    return sideChainChannelCount;
}

double CAudioWrapper::getSampleRate() {
    CEnvLock lock(*audioEnv);
    return audioEnv->sampleRate;
}

void CAudioWrapper::startProcessing() {
    {
        CEnvLock lock(*audioEnv);
        if (audioEnv->isProcessing != 0)
            return;
        audioEnv->isProcessing = 1;
    }
    if (reinitPending.exchange(0) != 0) {
        mainInputConfig = mainInputPort->initConfig(audioEnv->sampleRate);
        for (int c = 0; c < inputChannelCount; ++c)
            mainInputConfig->addChannel(c, 0, 0);
        interfaceBase->updateIOChannelCounts(-1);
    }
    vizCollector->updateAttachments();
    paramCollector->distributeEvents(audioEnv->getTime());
    // Blocks the silent pass takes and keeps (filter coefficients, tables) stay
    // in use across later starts; once a moving filter releases one it serves
    // as a sample block. So the blocks the pass may take (as many as the peak
    // since the last start, plus a margin) get their room first; the first start
    // of an effect that oversamples gives them the room of the largest factor,
    // so that a state restored later with more oversampling does not leave small
    // blocks in circulation.
    const bool largest = !renderBlocksReserved && oversamplingParam != nullptr;
    // At the first start the delay lines' spare blocks leave the free list
    // before any block there has room: they grow from nothing, instead of
    // growing sample blocks of the largest room and copying what they held.
    // (The reserve after the pass below then finds them.)
    if (!renderBlocksReserved)
        reserveDelayLines();
    reserveRenderBlocks(largest ? CModResampler::kMaxStages : -1,
                        kernelContext->getPeakBlocksInUse() + kReserveMargin);
    renderBlocksReserved = true;
    // The silent pass: one frame of 0.0 on every input channel. The values
    // handed to the graph take effect in it, at once and in every node (also
    // behind resampling stages that the pass itself builds), so that the first
    // render call starts on them, without cross-fades from the values before.
    kernelContext->resetPeakBlocksInUse();
    processEnv.startPass = 1;
    for (int c = 0; c < mainInputConfig->queueCount; ++c) {
        const int32_t ref = kernelContext->acquireBlock(static_cast<int32_t>(sizeof(double)));
        if (ref == -1)
            continue;
        kernelContext->blockData(ref)[0] = 0.0;
        mainInputConfig->queues[c]->push(1, ref);
    }
    mainProcess->process();
    drainOutput();
    processEnv.startPass = 0;
    audioEnv->advanceTime(1.0 / audioEnv->sampleRate);
    // The delay lines' spare blocks come first: they leave the free list, whose
    // head blocks then get the room of the calls.
    reserveDelayLines();
    // The engine takes free blocks last-released first, so the blocks a call
    // uses are the first ones of the free list, as many as are in use at once.
    // The peak over the silent pass shows the graph's steady need; a moving
    // filter crossfades its old and new sections and holds more blocks at once,
    // and a meter switched on later adds a few: twice that peak plus a margin.
    // (For the default preset the pass peaks at 26 to 42 blocks, held ones
    // included, and calls under host automation with both meters on reach 39
    // to 55.) Sections that automation switches on later need more than this
    // peak shows: at least kReservePerChannel blocks per host channel.
    const int32_t channels = inputChannelCount > outputChannelCount ? inputChannelCount : outputChannelCount;
    const int32_t measured = 2 * kernelContext->getPeakBlocksInUse() + kReserveMargin;
    const int32_t floor = kReservePerChannel * (channels > 1 ? channels : 1);
    // The oversampling parameter may rise to the largest factor while the host
    // renders (automation inside a call), and the render thread cannot grow a
    // block then: the blocks get the room of the largest factor now.
    reserveRenderBlocks(oversamplingParam != nullptr ? CModResampler::kMaxStages : -1,
                        measured > floor ? measured : floor);
    reserveRenderMemory();
}

void CAudioWrapper::reserveDelayLines() {
    if (mainProcessDef == nullptr)
        return;
    // The pitch shifters run inside the oversampled part of the graph, whose
    // rate the oversampling parameter may raise to the largest factor while the
    // host renders: the lines get the room of the longest one at any factor from
    // the current one up.
    const int stages = CModResampler::stagesFor(firstValue(oversamplingParam, 1.0),
                                                firstValue(hostOversamplingModeParam, 0.0));
    const int highest = oversamplingParam != nullptr ? CModResampler::kMaxStages : stages;
    // The pitch shifters of the description (the definition keeps the list);
    // each factor asks them for the line they take at its rate (the largest
    // line, and the most definitions that take one at any factor).
    CAudioProcessDefBase::CObjectList shifters;
    mainProcessDef->findKept(&isPitchShifter, shifters);
    int32_t definitions = 0;
    int32_t bytes = 0;
    for (int s = stages; s <= highest; ++s) {
        int32_t found = 0;
        for (int i = 0; i < shifters.getCount(); ++i) {
            const auto* shifter = static_cast<const CModPShiftDef*>(shifters[i]);
            const int32_t line = shifter->delayLineBytes(audioEnv->sampleRate * (1 << s));
            found += line > 0 ? 1 : 0;
            bytes = line > bytes ? line : bytes;
        }
        definitions = found > definitions ? found : definitions;
    }
    if (definitions == 0)
        return;
    // Two lines per channel, the ones the running graph holds included (a sub
    // section on at the start holds its lines already, taken at this rate by the
    // silent pass). A switch that takes the section out releases its lines to
    // the spares, and one that puts it back takes them again; the graph releases
    // the old lines before it takes new ones. But a routing that moves channels
    // into other groups builds the new groups' shifters while the old groups'
    // still hold their lines (they go once their input has drained): twice the
    // lines at once.
    const int32_t channels = inputChannelCount > outputChannelCount ? inputChannelCount : outputChannelCount;
    const int32_t free = 2 * definitions * (channels > 1 ? channels : 1) - kernelContext->getSpareBlocksInUse();
    // Out of memory: the lines not reserved grow when first taken, as before.
    if (free > 0)
        CErrorCodeInfo::release(kernelContext->reserveSpareBlocks(free, bytes));
}

void CAudioWrapper::reserveRenderBlocks(int stages, int32_t count) {
    // Render calls hand the engine chunks of at most kMaxChunkFrames frames,
    // which the oversampled part of the graph carries at the oversampling factor
    // times as many samples of 8 bytes: the largest sample block a call takes.
    if (stages < 0)
        stages = CModResampler::stagesFor(firstValue(oversamplingParam, 1.0),
                                          firstValue(hostOversamplingModeParam, 0.0));
    const int32_t bytes = kMaxChunkFrames * (1 << stages) * static_cast<int32_t>(sizeof(double));
    // Out of memory: the blocks not reserved grow when first taken, as before.
    CErrorCodeInfo::release(kernelContext->reserveBlocks(count, bytes));
}

void CAudioWrapper::finishProcessing() {
    {
        CEnvLock lock(*audioEnv);
        if (audioEnv->isProcessing == 0)
            return;
        audioEnv->isProcessing = 0;
    }
    applyScheduledValues();
    mainProcess->clear();
    outputProcess->clear();
    clearViz();
}

void CAudioWrapper::applyScheduledValues() {
    // No call comes to reach the frames of these values: the parameters take
    // them now, so that none is lost (queued, they reach the graph at the next start).
    OSSpinLockLock(&audioEnv->spinLock);
    dueHostValues.takeFrom(pendingHostValues);
    OSSpinLockUnlock(&audioEnv->spinLock);
    dueHostValues.sortByFrame();
    applyLeftHostValues();
    for (int32_t i = 0; i < dueHostValues.getCount(); ++i)
        applyAutomationValue(dueHostValues[i].index, dueHostValues[i].value);
    dueHostValues.clear();
}

} // namespace kor
