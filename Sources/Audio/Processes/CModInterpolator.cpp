/*
 * Registers and looks up the two-operand interp2 kernel, declares outputs at twice the input rate
 * and latency, and runs the kernel once per channel for each block of input. update reconfigures
 * only when the configuration changed. process loops over acquired input, writes 2n output samples
 * per channel into a new block, and advances time after each block.
 */
#include "Audio/Processes/CModInterpolator.h"

#include "Audio/Graph/CAudioGraphKernels.h"
#include "Audio/Kernels/NUVAKResampleStep.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kor {

void CModInterpolator::regNUVAKFunc0() {
    if (context != nullptr)
        context->registerFunction("kor.nuvak.interp2", &NUVAK_interp2, 2, 1, 200, 5);
}

void CModInterpolator::getNUVAKFunc0() {
    kernel = context != nullptr ? context->findFunction("kor.nuvak.interp2") : -1;
}

void CModInterpolator::update() {
    if (!configChanged)
        return;
    // Output runs at twice the input rate, e.g. 48000 Hz in gives 96000 Hz out.
    outputSampleRate = 2.0 * sampleRate;
    outputChannelCount = 0;
    channelCount = mainPort != nullptr ? mainPort->channelCount : 0;
    for (int k = 0; k < channelCount; ++k) {
        const CAudioBlock& c = mainPort->channels[k];
        CErrorCodeInfo::release(addOutputChannel(c.channel, c.group, 2 * latency));
    }
    renewOutputConfigs();
}

void CModInterpolator::process() {
    while (acquireInputData()) {
        const int32_t n = sampleCount;
        if (!blocksMissing) {
            for (int j = 0; j < outputChannelCount && j < channelCount; ++j) {
                const CAudioBlock* in = mainPort->channelBlocks[j];
                // The block holds 2n doubles, e.g. 256 input samples give 512 output samples, or
                // 4096 bytes.
                const int32_t out = context->acquireBlock(2 * n * static_cast<int32_t>(sizeof(double)));
                if (out == -1 || in == nullptr ||
                    !runGraphKernel(*context, kernel, n, 0.0, {out, in->blockRef})) {
                    // Without a block or kernel the channel is left out of this block.
                    context->releaseBlock(out);
                    continue;
                }
                // The count delivered is 2n, matching the size of the block acquired above.
                deliverOutputBlock(j, out, 2 * n, true);
            }
        }
        // Time advances by n input samples at the input rate, whether or not blocks were missing.
        time += n / sampleRate;
        if (closeInputData())
            break;
    }
}

} // namespace kor
