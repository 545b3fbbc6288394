/*
 * Forwards each main-port channel block unchanged to the matching output channel. update keeps the
 * port's slots at configuration changes, and process delivers them chunk by chunk, skipping chunks
 * with missing blocks.
 */
#include "Audio/Processes/CModNode.h"

#include "Audio/Processes/CModChannelSum.h"

namespace kor {

void CModNode::update() {
    if (!configChanged)
        return;
    declareMainPortChannels(*this);
    slots = mainPort != nullptr ? mainPort->channelBlocks : nullptr;
    slotCount = mainPort != nullptr ? mainPort->channelCount : 0;
}

void CModNode::process() {
    for (;;) {
        if (!acquireInputData())
            return;
        const int32_t n = sampleCount;
        if (!blocksMissing) {
            // Only as many channels as both sides have are delivered.
            const int count = slotCount < outputChannelCount ? slotCount : outputChannelCount;
            for (int k = 0; k < count; ++k)
                deliverOutputBlock(k, slots[k]->blockRef, n, false);
        }
        time += n / sampleRate;
        if (closeInputData())
            return;
    }
}

} // namespace kor
