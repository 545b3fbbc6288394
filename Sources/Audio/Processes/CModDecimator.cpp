/*
 * Halves the rate of every channel by keeping every second sample of its stream. update makes one
 * half-rate output channel per input channel and, for an odd input latency, one single-sample
 * delay line per channel. process then handles each block and channel in one of two ways.
 * Undelayed channels run the kernel that the phase picks. Delayed channels run copies plus the
 * other kernel. The phase is then carried into the next block. init maps kernelEven and kernelOdd
 * to phases, so getNUVAKFunc0 must have run before init for the map to hold real indexes.
 */
#include "Audio/Processes/CModDecimator.h"

#include "Audio/Graph/CAudioGraphKernels.h"
#include "Audio/Kernels/NUVAKResampleStep.h"
#include "Core/System/CErrorCodeInfo.h"


namespace kor {

CModDecimator::~CModDecimator() { destroyLines(); }

// Walks backwards, releasing each line's held block, then empties the array.
void CModDecimator::destroyLines() {
    for (int i = lines.getCount() - 1; i >= 0; --i)
        if (lines[i].held != -1 && context != nullptr)
            context->releaseBlock(lines[i].held);
    lines.setItemCount(0);
}

void CModDecimator::regNUVAKFunc0() {
    if (context == nullptr)
        return;
    context->registerFunction("kor.nuvak.decim2", &NUVAK_decim2, 2, 1, 200, 4);
    context->registerFunction("kor.nuvak.decim2s", &NUVAK_decim2s, 2, 1, 200, 4);
}

void CModDecimator::getNUVAKFunc0() {
    // Without a context both kernel indexes are -1.
    kernelEven = context != nullptr ? context->findFunction("kor.nuvak.decim2") : -1;
    kernelOdd = context != nullptr ? context->findFunction("kor.nuvak.decim2s") : -1;
}

unsigned long CModDecimator::init() {
    kernelByPhase[0] = kernelEven;
    kernelByPhase[1] = kernelOdd;
    phase = 0;
    return 0;
}

// Only the phase and the lines' empty flags restart; the lines keep their blocks, so the next
// sample handed in is repeated as the delay's first.
void CModDecimator::clear() {
    CAudioProcessBase::clear();
    phase = 0;
    for (int i = 0; i < lines.getCount(); ++i)
        lines[i].empty = 1;
}

void CModDecimator::update() {
    if (!configChanged)
        return;
    // Lines are remade on each configuration change, because the latency's parity or the channel
    // count can change with it.
    destroyLines();
    const int32_t l = latency;
    outputSampleRate = 0.5 * sampleRate;
    outputChannelCount = 0;
    channelCount = mainPort != nullptr ? mainPort->channelCount : 0;
    for (int k = 0; k < channelCount; ++k) {
        const CAudioBlock& c = mainPort->channels[k];
        // The error from addOutputChannel is discarded; each output keeps its input's channel and
        // group.
        CErrorCodeInfo::release(addOutputChannel(c.channel, c.group, (l + (l & 1)) / 2));
    }
    renewOutputConfigs();
    // Lines exist only for an odd latency; otherwise each channel goes through kernelByPhase
    // alone.
    if ((l & 1) != 0 && channelCount > 0 && context != nullptr) {
        for (int k = 0; k < channelCount; ++k) {
            CLine line;
            line.held = context->acquireBlock(static_cast<int32_t>(sizeof(double)));
            lines.add(line);
        }
    }
}

bool CModDecimator::decimateDelayed(CLine& line, int32_t out, int32_t source, int32_t n, int32_t p, int32_t m) {
    // An empty line holds the first sample it receives.
    if (line.empty && !runBuiltin(*context, kGraphCopy, 1, 0.0, {line.held, source}))
        return false;
    bool ran;
    // Example: n = 5 at phase 0 gives m = 3 outputs (held, input 1, input 3); at phase 1 it gives
    // m = 2 (input 0, input 2). With m = 1 at phase 0 only the held sample is written.
    if (p == 0) {
        // The held sample, then input samples 1, 3, ...
        ran = runBuiltin(*context, kGraphCopy, 1, 0.0, {out, line.held}) &&
              (m == 1 || runGraphKernel(*context, kernelOdd, m - 1, 0.0, {nuvakBlockRefAt(out, 1), source}));
    } else {
        // Input samples 0, 2, ...
        ran = runGraphKernel(*context, kernelEven, m, 0.0, {out, source});
    }
    // The line takes the new last sample only after the output has read the old one.
    return ran && holdLast(line, source, n);
}

bool CModDecimator::holdLast(CLine& line, int32_t source, int32_t n) {
    if (!runBuiltin(*context, kGraphCopy, 1, 0.0, {line.held, nuvakBlockRefAt(source, n - 1)}))
        return false;
    line.empty = 0;
    return true;
}

void CModDecimator::process() {
    while (acquireInputData()) {
        const int32_t n = sampleCount;
        const int32_t p = phase;
        // Example: n = 5 keeps 3 samples at phase 0 and 2 at phase 1; n = 1 at phase 1 keeps none
        // (m = 0).
        const int32_t m = (n + 1 - p) / 2;
        if (!blocksMissing && m > 0) {
            const int32_t kernel = kernelByPhase[p];
            for (int j = 0; j < outputChannelCount && j < channelCount; ++j) {
                const CAudioBlock* in = mainPort->channelBlocks[j];
                const int32_t out = context->acquireBlock(m * static_cast<int32_t>(sizeof(double)));
                // A channel whose output block can't be made, or whose input is missing, gets no
                // block for this input, but the phase still advances.
                if (out == -1 || in == nullptr) {
                    context->releaseBlock(out);
                    continue;
                }
                const int32_t source = in->blockRef;
                const bool ran = j < lines.getCount() && lines[j].held != -1
                                     ? decimateDelayed(lines[j], out, source, n, p, m)
                                     : runGraphKernel(*context, kernel, m, 0.0, {out, source});
                if (!ran) {
                    context->releaseBlock(out);
                    continue;
                }
                deliverOutputBlock(j, out, m, true);
            }
        } else if (!blocksMissing) {
            // Nothing is kept of a one-sample block at phase 1, but the delay
            // still takes the sample: the next block's first kept sample is it.
            for (int j = 0; j < lines.getCount() && j < channelCount; ++j) {
                const CAudioBlock* in = mainPort->channelBlocks[j];
                if (in != nullptr && lines[j].held != -1)
                    holdLast(lines[j], in->blockRef, n);
            }
        }
        // The kept positions stay every second sample of the whole stream.
        phase = (p + n) & 1;
        // Time advances by the input's duration, at the input rate.
        time += n / sampleRate;
        if (closeInputData())
            break;
    }
}

} // namespace kor
