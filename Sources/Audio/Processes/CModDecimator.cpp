#include "Audio/Processes/CModDecimator.h"

#include "Audio/Graph/CAudioGraphKernels.h"
#include "Audio/Kernels/NUVAKResampleStep.h"
#include "Core/System/CErrorCodeInfo.h"

#include <cmath>

namespace kor {

CModDecimator::~CModDecimator() { destroyLines(); }

void CModDecimator::destroyLines() {
    for (int i = lines.getCount() - 1; i >= 0; --i)
        delete lines[i];
    lines.setItemCount(0);
}

void CModDecimator::regNUVAKFunc0() {
    if (context == nullptr)
        return;
    context->registerFunction("kor.nuvak.decim2", &NUVAK_decim2, 2, 1, 200, 4);
    context->registerFunction("kor.nuvak.decim2s", &NUVAK_decim2s, 2, 1, 200, 4);
}

void CModDecimator::getNUVAKFunc0() {
    kernelEven = context != nullptr ? context->findFunction("kor.nuvak.decim2") : -1;
    kernelOdd = context != nullptr ? context->findFunction("kor.nuvak.decim2s") : -1;
}

unsigned long CModDecimator::init() {
    kernelByPhase[0] = kernelEven;
    kernelByPhase[1] = kernelOdd;
    phase = 0;
    return 0;
}

void CModDecimator::clear() {
    CAudioProcessBase::clear();
    phase = 0;
    for (int i = 0; i < lines.getCount(); ++i)
        lines[i]->reset();
}

void CModDecimator::update() {
    if (!configChanged)
        return;
    destroyLines();
    const int32_t l = latency;
    outputSampleRate = 0.5 * sampleRate;
    outputChannelCount = 0;
    channelCount = mainPort != nullptr ? mainPort->channelCount : 0;
    for (int k = 0; k < channelCount; ++k) {
        const CAudioBlock& c = mainPort->channels[k];
        CErrorCodeInfo::release(addOutputChannel(c.channel, c.group, (l + (l & 1)) / 2));
    }
    renewOutputConfigs();
    if ((l & 1) != 0 && channelCount > 0) {
        const int32_t fade = static_cast<int32_t>(std::lround(0.015 * sampleRate));
        for (int k = 0; k < channelCount; ++k) {
            auto* line = new CModUtilDelay;
            line->setUp(context, kLineBlock, fade > 0 ? fade : 1, 0.0, true, 0);
            line->setDelay(1);
            lines.add(line);
        }
    }
}

void CModDecimator::process() {
    while (acquireInputData()) {
        const int32_t n = sampleCount;
        const int32_t p = phase;
        const int32_t m = (n + 1 - p) / 2;
        if (!blocksMissing && m > 0) {
            const int32_t kernel = kernelByPhase[p];
            for (int j = 0; j < outputChannelCount && j < channelCount; ++j) {
                const CAudioBlock* in = mainPort->channelBlocks[j];
                const int32_t out = context->acquireBlock(m * static_cast<int32_t>(sizeof(double)));
                if (out == -1 || in == nullptr) {
                    context->releaseBlock(out);
                    continue;
                }
                int32_t source = in->blockRef;
                int32_t delayed = -1;
                if (j < lines.getCount()) {
                    delayed = context->acquireBlock(n * static_cast<int32_t>(sizeof(double)));
                    if (delayed != -1 && lines[j]->process(source, delayed, n))
                        source = delayed;
                }
                const bool ran = runGraphKernel(*context, kernel, m, 0.0, {out, source});
                if (delayed != -1)
                    context->releaseBlock(delayed);
                if (!ran) {
                    context->releaseBlock(out);
                    continue;
                }
                deliverOutputBlock(j, out, m, true);
            }
        }
        // The kept positions stay every second sample of the whole stream.
        phase = (p + n) & 1;
        time += n / sampleRate;
        if (closeInputData())
            break;
    }
}

} // namespace kor
