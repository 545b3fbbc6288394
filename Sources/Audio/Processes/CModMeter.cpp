/*
 * Registers seven meter kernels and drives them as a statistics module. init picks the plain,
 * compression or difference kernel pair from definition attributes. update resolves the second
 * input again and restarts statistics when a timing parameter changes. resetStats allocates and
 * initialises a state block and a history block of one double per window segment. processStats
 * runs each stretch of input through the stats kernel, or through the result kernel into a pending
 * result, and createVizData turns two result values into a record, inverted when configured.
 */
#include "Audio/Processes/CModMeter.h"

#include "Audio/Processes/CModNoiseSeed.h"

#include <cmath>
#include <new>

namespace kor {

const char* const kMeterKernelIds[CModMeterModule::kKernelCount] = {
    "kor.nuvak.meter",  "kor.nuvak.metersub",  "kor.nuvak.meterc", "kor.nuvak.metersubc",
    "kor.nuvak.meterd", "kor.nuvak.metersubd", "kor.nuvak.meteri",
};

namespace {

struct KernelRow {
    CNUVAKFunction func;
    int argCount, writeMask, costBase, costPerSample;
};
// Each row matches the id and enum position of the same index; the rows whose write mask is 7 take
// the extra result operand that processStats passes to the result kernels.
const KernelRow kMeterKernels[CModMeterModule::kKernelCount] = {
    {NUVAK_meter, 3, 3, 200, 33},  {NUVAK_metersub, 4, 7, 200, 33},  {NUVAK_meterc, 3, 3, 200, 42},
    {NUVAK_metersubc, 4, 7, 200, 42}, {NUVAK_meterd, 4, 3, 200, 56}, {NUVAK_metersubd, 5, 7, 200, 56},
    {NUVAK_meteri, 2, 3, 1500, 0},
};

// The linear factors at the ends of the gain ranges (-96..96 dB and -12..12 dB).
constexpr double kGainMin = 1.5848931924611134e-05;
constexpr double kGainMax = 63095.734448019329;
constexpr double kPeakGainMin = 0.25118864315095796;
constexpr double kPeakGainMax = 3.9810717055349722;

} // namespace

void fillMeterState(CNUVAK_meter& state, const CModMeterSettings& s, double initialLevel, double sampleRate,
                    double recordsPerSecond) {
    // L is the frame length in samples, e.g. 48000 Hz at 25 records per second gives 1920.
    const int32_t L = statsFrameLength(sampleRate, recordsPerSecond, 1);
    // e.g. peakTime 1 s at 48000 Hz with L 1920 gives 25 segments; NaN or anything below 1 becomes
    // 1.
    double n = std::round(s.peakTime * sampleRate / L);
    if (!(n >= 1.0))
        n = 1.0;
    state.startLevel = initialLevel;
    state.segmentLength = L;
    // The count is capped at 1e8 before the int32 conversion.
    state.windowSegments = n > 1e8 ? 100000000 : static_cast<int32_t>(n);
    // readSettings keeps rmsTime at 0.0001 or more and biasTime at 0.001 or more, so these
    // reciprocals stay finite.
    state.rmsFreq = 1.0 / s.rmsTime;
    state.fallTime = s.release;
    state.biasFreq = 1.0 / s.biasTime;
    state.useBias = s.useBias;
}

CModMeterModule::~CModMeterModule() { releaseBlocks(); }

void CModMeterModule::releaseBlocks() {
    // Each block is released through the context that acquired it and then cleared, so a second
    // call does nothing.
    if (historyBlock != -1 && historyOwner != nullptr)
        historyOwner->releaseBlock(historyBlock);
    historyBlock = -1;
    historyOwner = nullptr;
    if (stateBlock != -1 && stateOwner != nullptr)
        stateOwner->releaseBlock(stateBlock);
    stateBlock = -1;
    stateOwner = nullptr;
}

void CModMeterModule::regParam0() {
    for (int k = 0; k < kSlotCount; ++k)
        registerParam(k, storages[k], changed[k]);
}

void CModMeterModule::getNUVAKFunc0() {
    for (int k = 0; k < kKernelCount; ++k)
        kernels[k] = context != nullptr ? context->findFunction(kMeterKernelIds[k]) : -1;
}

void CModMeterModule::init() {
    initStats();
    inverted = definition != nullptr && definition->getBoolAttribute("is-inverted", false) ? 1 : 0;
    const bool diff = definition != nullptr && definition->getBoolAttribute("is-diff", false);
    const bool compression = definition != nullptr && definition->getBoolAttribute("is-compression", false);
    isDiff = diff ? 1 : 0;
    // is-diff takes precedence over is-compression when both are set.
    if (diff) {
        statsKernel = kernels[kMeterD];
        resultKernel = kernels[kMeterSubD];
        initialLevel = 0.0;
    } else if (compression) {
        statsKernel = kernels[kMeterC];
        resultKernel = kernels[kMeterSubC];
        initialLevel = 1.0;
    } else {
        statsKernel = kernels[kMeter];
        resultKernel = kernels[kMeterSub];
        initialLevel = 0.0;
    }
}

CModMeterSettings CModMeterModule::readSettings() const {
    CModMeterSettings s;
    s.peakTime = clampValue(getParamValue(storages[kPeakTime], 1.0), 0.001, 10.0, 1.0);
    s.rmsTime = clampValue(getParamValue(storages[kRmsTime], 0.15), 0.0001, 5.0, 0.15);
    s.biasTime = clampValue(getParamValue(storages[kBiasTime], 1.0), 0.001, 10.0, 1.0);
    // useBias is on from 0.5 upward.
    s.useBias = getParamValue(storages[kUseBias], 0.0) >= 0.5 ? 1 : 0;
    s.release = clampValue(getParamValue(storages[kRelease], 0.0), 0.0, 5.0, 0.0);
    return s;
}

void CModMeterModule::update() {
    // A reset or any timing change resolves the second input again and restarts statistics; gain
    // changes do not.
    if (resetFlag || changed[kRmsTime] || changed[kBiasTime] || changed[kUseBias] || changed[kPeakTime] ||
        changed[kRelease]) {
        second = nullptr;
        if (inputCount > 0)
            owner->findBlockPtrs(&second, inputs, 1, 1);
        if (second == nullptr && inputCount > 1)
            second = inputs[1];
        outputCount = 0;
        restartStats();
    }
    if (changed[kGain])
        gain = clampValue(getParamValue(storages[kGain], 1.0), kGainMin, kGainMax, 1.0);
    if (changed[kPeakGain])
        peakGain = clampValue(getParamValue(storages[kPeakGain], 1.0), kPeakGainMin, kPeakGainMax, 1.0);
}

void CModMeterModule::resetStats() {
    releaseBlocks();
    // Without the init kernel no state exists, and processStats then returns at once because
    // stateBlock stays -1.
    if (context == nullptr || kernels[kMeterI] == -1)
        return;
    const int32_t state = context->acquireBlock(static_cast<int32_t>(sizeof(CNUVAK_meter)));
    if (state == -1)
        return;
    // The state record is constructed in place in the block's memory.
    auto* st = new (context->blockData(state)) CNUVAK_meter{};
    fillMeterState(*st, readSettings(), initialLevel, outputSampleRate, recordsPerSecond);
    // One double per window segment, e.g. 25 segments need 200 bytes.
    const int32_t history = context->acquireBlock(st->windowSegments * static_cast<int32_t>(sizeof(double)));
    if (history == -1) {
        context->releaseBlock(state);
        return;
    }
    stateOwner = historyOwner = context;
    stateBlock = state;
    historyBlock = history;
    // The init kernel runs over zero samples with the rate as its constant; if it fails, both
    // blocks are released.
    if (!runGraphKernel(*context, kernels[kMeterI], 0, outputSampleRate, {historyBlock, stateBlock}))
        releaseBlocks();
}

void CModMeterModule::processStats(bool withResult) {
    const int32_t kernel = withResult ? resultKernel : statsKernel;
    const int32_t in = inputRef(0);
    if (stateBlock == -1 || kernel == -1 || in == -1 || runLength < 1)
        return;
    const int32_t x = nuvakBlockRefAt(in, runOffset);
    int32_t y = x;
    if (isDiff) {
        const int32_t b = slotBlockRef(second);
        // Without a second block, the main input is compared with itself.
        y = b != -1 ? nuvakBlockRefAt(b, runOffset) : x;
    }
    if (!withResult) {
        if (isDiff)
            runGraphKernel(*context, kernel, runLength, 0.0, {historyBlock, stateBlock, x, y});
        else
            runGraphKernel(*context, kernel, runLength, 0.0, {historyBlock, stateBlock, x});
        return;
    }
    // The result slot is reserved before the kernel runs and dropped again if the kernel fails.
    const int32_t result = addPendingResult();
    if (result == -1)
        return;
    const bool ran = isDiff ? runGraphKernel(*context, kernel, runLength, gain, {historyBlock, stateBlock, result, x, y})
                            : runGraphKernel(*context, kernel, runLength, gain, {historyBlock, stateBlock, result, x});
    if (!ran)
        dropLastPending();
}

CAudioVizData* CModMeterModule::createVizData(const double* values) {
    auto* record = new CAudioVizDataMeter;
    const double m = values[0], p = values[1];
    if (inverted) {
        // Inverted meters report reciprocals, e.g. m 0.5 gives 2.
        record->value1 = 1.0 / m;
        record->value2 = peakGain / p;
    } else {
        record->value1 = m;
        record->value2 = peakGain * p;
    }
    return record;
}

void CModMeter::regNUVAKFunc0() {
    if (context == nullptr)
        return;
    for (int k = 0; k < CModMeterModule::kKernelCount; ++k) {
        const KernelRow& r = kMeterKernels[k];
        // A failed registration ends the loop only when the context's table is full; any other
        // failure skips just that kernel.
        if (context->registerFunction(kMeterKernelIds[k], r.func, r.argCount, r.writeMask, r.costBase,
                                      r.costPerSample) == -1 &&
            context->getFunctionCount() >= CNUVAKContext::kMaxFunctions)
            break;
    }
}

// The terminal for this module (declared in CModMeter.h).
template class CAudioProcessTerminal<CModMeterModule>;

} // namespace kor
