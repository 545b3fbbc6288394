/*
 * Groups input channels into mid/side pairs and runs the encode or decode kernel on each pair for
 * every block of input. When the pairs or bypass parameters change, update rebuilds the pair list,
 * and it picks the kernel from mode. buildPairs records each pair's positions and slot pointers
 * and lists every other channel for pass-through. process delivers pass-through blocks by
 * reference and writes each pair into two new blocks, or passes the pair through when no kernel
 * was found.
 */
#include "Audio/Processes/CModMSCoder.h"

#include "Audio/Graph/CAudioGraphKernels.h"
#include "Audio/Kernels/NUVAKMidSide.h"
#include "Audio/Processes/CModChannelSum.h"
#include "Core/System/CErrorCodeInfo.h"

#include <cmath>

namespace kor {

namespace {

const char* const kEncodeId = "kor.nuvak.msenc";
const char* const kDecodeId = "kor.nuvak.msdec";
// Marks a channel taken by a completed pair; every unmarked channel is passed through.
constexpr int kPairedMark = 1;
} // namespace

void CModMSCoder::regParam0() {
    CErrorCodeInfo::release(allocateParam(0, pairs, &pairsMask));
    CErrorCodeInfo::release(allocateParam(1, mode, &modeMask));
    CErrorCodeInfo::release(allocateParam(2, bypass, &bypassMask));
}

void CModMSCoder::regNUVAKFunc0() {
    if (context == nullptr)
        return;
    // Both outputs (operands 0 and 1) are written; an id registered before is kept.
    if (context->findFunction(kEncodeId) == -1)
        context->registerFunction(kEncodeId, NUVAK_msenc, 4, 3, 0, 15);
    if (context->findFunction(kDecodeId) == -1)
        context->registerFunction(kDecodeId, NUVAK_msdec, 4, 3, 0, 15);
}

void CModMSCoder::getNUVAKFunc0() {
    encodeKernel = context != nullptr ? context->findFunction(kEncodeId) : -1;
    decodeKernel = context != nullptr ? context->findFunction(kDecodeId) : -1;
}

void CModMSCoder::buildPairs() {
    pairCount = 0;
    passCount = 0;
    const CInputPortData* port = mainPort;
    const int channels = port != nullptr ? port->channelCount : 0;
    // marks starts zeroed, so with bypass on every channel is listed for pass-through.
    int32_t marks[kMaxChannels] = {};
    if (getParamValue(bypass, 0.0) < 0.5) {
        CPair candidates[kMaxPairs];
        int candidateCount = 0;
        for (int k = 0; k < channels; ++k) {
            const int32_t c = port->channels[k].channel;
            // A channel without a readable pairs value, or with an index past its element count,
            // stays unpaired.
            if (pairs == nullptr || !pairs->infoSet || pairs->getGroupCount() < 1 || c < 0 ||
                pairs->getElementCount(0) <= c || pairs->getGroupValues(0) == nullptr)
                continue;
            // Element c of group 0 is read, stepping elementSize values per element.
            const double value = pairs->getGroupValues(0)[static_cast<long long>(c) * pairs->info.elementSize];
            // Pair numbers outside 1..4 (and values that are not numbers) pair nothing.
            if (!(value >= 0.5 && value < kMaxPairs + 0.5))
                continue;
            // e.g. value 2.3 rounds to 2 and gives id 1.
            const int32_t id = static_cast<int32_t>(std::lround(value)) - 1;
            CPair* pair = nullptr;
            for (int i = 0; i < candidateCount; ++i)
                if (candidates[i].id == id)
                    pair = &candidates[i];
            CMember member;
            member.position = k;
            member.slot = &port->channelBlocks[k];
            member.channel = c;
            member.group = port->channels[k].group;
            // A new id opens a candidate. A third channel with the same id matches neither branch
            // and stays unmarked, so it passes through.
            if (pair == nullptr) {
                CPair& made = candidates[candidateCount++];
                made.id = id;
                made.first = member;
                made.second = CMember();
            } else if (pair->second.position == -1) {
                pair->second = member;
                marks[pair->first.position] = kPairedMark;
                marks[k] = kPairedMark;
            }
        }
        // At most kMaxPairs candidates exist because ids 0..3 are distinct, so neither candidates
        // nor pairList can overflow; a candidate without a second member is dropped.
        for (int i = 0; i < candidateCount; ++i)
            if (candidates[i].second.position != -1)
                pairList[pairCount++] = candidates[i];
    }
    for (int k = 0; k < channels; ++k)
        if (marks[k] != kPairedMark)
            passThrough[passCount++] = k;
}

void CModMSCoder::update() {
    if (configChanged)
        declareMainPortChannels(*this);
    if (pairsMask != 0 || bypassMask != 0)
        buildPairs();
    if (modeMask != 0) {
        double value = 0.0;
        if (mode != nullptr && mode->infoSet) {
            double first = 0.0;
            if (mode->getGroupCount() >= 1 && mode->getElementCount(0) >= 1 && mode->getGroupValues(0) != nullptr) {
                // The first element of group 0 is used, or else the first element of the
                // definition's default.
                first = mode->getGroupValues(0)[0];
            } else if (const double* element = mode->getDefElement(0)) {
                first = element[0];
            }
            value = first;
        }
        // Not a number counts as encoding, as the missing parameter does.
        const bool decode = value == value && std::lround(value) != 0;
        // The kernel ids come from getNUVAKFunc0, which must have run first.
        kernel = decode ? decodeKernel : encodeKernel;
    }
}

void CModMSCoder::process() {
    for (;;) {
        if (!acquireInputData())
            return;
        const int32_t n = sampleCount;
        if (!blocksMissing) {
            const CAudioBlock* const* slots = mainPort->channelBlocks;
            for (int i = 0; i < passCount; ++i) {
                const int k = passThrough[i];
                // A pass-through position beyond the declared outputs is skipped.
                if (k < outputChannelCount)
                    deliverOutputBlock(k, slots[k]->blockRef, n, false);
            }
            const int32_t bytes = n * static_cast<int32_t>(sizeof(double));
            for (int i = 0; i < pairCount; ++i) {
                CPair& pair = pairList[i];
                const int32_t a = (*pair.first.slot)->blockRef;
                const int32_t b = (*pair.second.slot)->blockRef;
                // Without its kernel the pair passes through uncoded rather than
                // losing its channels.
                if (kernel == -1) {
                    deliverOutputBlock(pair.first.position, a, n, false);
                    deliverOutputBlock(pair.second.position, b, n, false);
                    continue;
                }
                const int32_t y1 = context->acquireBlock(bytes);
                // The second block is requested only when the first was acquired, so a failure
                // leaves at most one block to release.
                const int32_t y2 = y1 != -1 ? context->acquireBlock(bytes) : -1;
                // One call reads a and b and writes y1 and y2.
                if (y2 == -1 || !runGraphKernel(*context, kernel, n, 0.0, {y1, y2, a, b})) {
                    if (y1 != -1)
                        context->releaseBlock(y1);
                    if (y2 != -1)
                        context->releaseBlock(y2);
                    // On failure neither member of the pair is delivered for this block.
                    continue;
                }
                pair.first.blockRef = y1;
                pair.second.blockRef = y2;
                deliverOutputBlock(pair.first.position, y1, n, true);
                deliverOutputBlock(pair.second.position, y2, n, true);
            }
        }
        // Time advances by n samples per input block, even when blocks were missing.
        time += n / sampleRate;
        if (closeInputData())
            return;
    }
}

} // namespace kor
