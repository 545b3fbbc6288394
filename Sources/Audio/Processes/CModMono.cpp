/*
 * Averages all main-port channels into one block per chunk and gives every output channel that
 * block. update keeps the port's channel slots and the weight 1/count at each configuration
 * change. process loops over input chunks until closeInputData reports the input used up.
 */
#include "Audio/Processes/CModMono.h"

#include "Audio/Processes/CModChannelSum.h"

namespace kor {

void CModMono::update() {
    if (!configChanged)
        return;
    declareMainPortChannels(*this);
    slots = mainPort != nullptr ? mainPort->channelBlocks : nullptr;
    slotCount = mainPort != nullptr ? mainPort->channelCount : 0;
    // Two input channels give a weight of 0.5 each; with no channel the weight is 0 and process
    // skips the sum.
    weight = slotCount > 0 ? 1.0 / slotCount : 0.0;
}

void CModMono::process() {
    for (;;) {
        if (!acquireInputData())
            return;
        const int32_t n = sampleCount;
        // No input channel: nothing to average and nothing to hand on. No
        // consumer: the average would only be released again.
        if (!blocksMissing && slotCount > 0 && outputChannelCount > 0 && outputRouteCount > 0) {
            int32_t refs[kMaxChannels];
            for (int k = 0; k < slotCount; ++k)
                refs[k] = slots[k]->blockRef;
            const int32_t y = CModWeightedSum::run(*context, refs, slotCount, weight, n);
            if (y != -1) {
                // Each extra output channel takes one more use through retainBlock; channel 0
                // receives the block's own use, so three outputs hold three uses.
                for (int j = 1; j < outputChannelCount; ++j) {
                    context->retainBlock(y);
                    deliverOutputBlock(j, y, n, true);
                }
                deliverOutputBlock(0, y, n, true);
            }
        }
        time += n / sampleRate;
        if (closeInputData())
            return;
    }
}

} // namespace kor
