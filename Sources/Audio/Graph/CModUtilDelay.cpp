/*
 * Delays one channel through a ring of engine blocks. process stores each chunk of input at the
 * write position, then reads the output from a tap delay samples behind it; while a fade runs, it
 * crossfades between the taps of the previous and the new delay. Blocks are acquired lazily, and a
 * tap that lands in a block never written reads the held first sample or the fill value. setUp
 * must come first. setDelay, reset and process then share the write position, the fade state and
 * the ring size that updateBlockCount keeps at delay + kChunk (or minSpan) or more.
 */
#include "Audio/Graph/CModUtilDelay.h"

#include "Audio/Graph/CAudioGraphKernels.h"

#include <algorithm>

namespace kor {

CModUtilDelay::~CModUtilDelay() {
    // Without setUp there is no context to release blocks to.
    if (context == nullptr)
        return;
    for (int i = 0; i < ring.getCount(); ++i)
        if (ring[i] != -1)
            context->releaseBlock(ring[i]);
    if (fadeState != -1)
        context->releaseBlock(fadeState);
    if (holdBlock != -1)
        context->releaseBlock(holdBlock);
}

bool CModUtilDelay::setUp(CNUVAKContext* ctx, int32_t blockLen, int32_t fadeLen, double fill, bool hold,
                          int32_t span) {
    context = ctx;
    // Lengths below 1 are raised to 1, so no division or count that uses them sees zero.
    blockLength = std::max<int32_t>(blockLen, 1);
    crossfadeLength = std::max<int32_t>(fadeLen, 1);
    fillValue = fill;
    holdFirst = hold ? 1 : 0;
    minSpan = span;
    delay = 0;
    previousDelay = 0;
    nextDelay = -1;
    fading = 0;
    firstRun = 1;
    writeBlock = 0;
    writeOffset = 0;
    // A failed acquire leaves -1 here, and fillFresh then falls back to the fill value.
    holdBlock = context->acquireBlock(static_cast<int32_t>(sizeof(double)));
    updateBlockCount(true);
    return holdBlock != -1;
}

void CModUtilDelay::updateBlockCount(bool allowShrink) {
    // Example: delay 1000, minSpan 0 and blockLength 1024 give span 1256, need 2 blocks and
    // capacity 2048.
    const int32_t span = std::max<int32_t>(delay + kChunk, minSpan);
    const int32_t need = span / blockLength + 1;
    const int32_t have = ring.getCount();
    // Without allowShrink the ring only grows, so the history that a running fade still reads for
    // the previous delay stays in it.
    if (need <= have && (!allowShrink || need >= have))
        return;
    CArray<int32_t, 8 * sizeof(int32_t)> grown;
    grown.setItemCount(need);
    for (int i = 0; i < need; ++i)
        grown[i] = -1;
    if (have > 0) {
        // Entry 0 is the write block; the blocks before it keep their distance
        // to it, so the newest history stays right behind the write position.
        const int32_t keep = std::min(have, need);
        grown[0] = ring[writeBlock];
        for (int32_t j = 1; j < keep; ++j)
            grown[need - j] = ring[(writeBlock - j + have) % have];
        // This only runs when shrinking: the oldest blocks beyond the new count are released.
        for (int32_t j = keep; j < have; ++j) {
            const int32_t dropped = ring[(writeBlock - j + have) % have];
            if (dropped != -1)
                context->releaseBlock(dropped);
        }
        // The write block holds the newest samples before the writer and the
        // oldest behind it. In the longer ring the oldest lie one block further
        // back: the old block moves there (its newest part is now beyond the
        // history and reads as fresh blocks do), and the writer goes on in a new
        // block holding the newest part.
        if (need > have && !firstRun && ring[writeBlock] != -1) {
            const int32_t fresh = splitWriteBlock(ring[writeBlock]);
            if (fresh != -1) {
                grown[0] = fresh;
                // Example: have 2, need 4. Entry 3 takes the block behind the writer, the old
                // write block goes to entry 2, and entry 1 stays -1 until a tap makes it.
                grown[need - have] = ring[writeBlock];
            }
        }
    }
    ring = grown;
    capacity = need * blockLength;
    // writeOffset is kept, so the writer goes on in entry 0 at the same offset.
    writeBlock = 0;
}

void CModUtilDelay::reset() {
    for (int i = 0; i < ring.getCount(); ++i) {
        if (ring[i] != -1) {
            context->releaseBlock(ring[i]);
            // Entries go back to -1, and tap and process make fresh blocks again as they are
            // needed.
            ring[i] = -1;
        }
    }
    writeOffset = 0;
    firstRun = 1;
    writeBlock = 0;
    if (fading) {
        // The queued delay is taken without a fade, the previous delay is dropped, and the ring
        // may shrink.
        if (nextDelay != -1) {
            delay = nextDelay;
            nextDelay = -1;
            updateBlockCount(true);
        }
        fading = 0;
    }
}

bool CModUtilDelay::startFade() {
    fadeRemaining = crossfadeLength;
    if (fadeState != -1)
        context->releaseBlock(fadeState);
    // Three doubles of fade state, set up by kGraphXfadei over crossfadeLength samples; process
    // then steps them with kGraphXfade.
    fadeState = context->acquireBlock(3 * static_cast<int32_t>(sizeof(double)));
    if (fadeState != -1 && runBuiltin(*context, kGraphXfadei, crossfadeLength, 0.0, {fadeState}))
        return true;
    // No block or schedule for the fade: the new delay is taken at once.
    fading = 0;
    return false;
}

void CModUtilDelay::setDelay(int32_t newDelay) {
    newDelay = std::max<int32_t>(newDelay, 0);
    if (fading) {
        // A request equal to the fade's target clears any queued delay. Of several requests, the
        // last one before the fade ends wins.
        nextDelay = newDelay == delay ? -1 : newDelay;
        return;
    }
    if (newDelay == delay)
        return;
    // No sample has been written yet, so there is no history to fade from.
    if (firstRun) {
        delay = newDelay;
        updateBlockCount(true);
        return;
    }
    previousDelay = delay;
    delay = newDelay;
    fading = 1;
    nextDelay = -1;
    // Grow only: the previous tap's history must stay in the ring until the fade ends.
    updateBlockCount(false);
    startFade();
}

bool CModUtilDelay::fillFresh(int32_t ref, int32_t n) {
    if (n <= 0)
        return true;
    // Hold mode repeats the one sample in holdBlock (kGraphFilld takes a[0]).
    return holdFirst && holdBlock != -1 ? runBuiltin(*context, kGraphFilld, n, 0.0, {ref, holdBlock})
                                        : runBuiltin(*context, kGraphFillc, n, fillValue, {ref});
}

int32_t CModUtilDelay::splitWriteBlock(int32_t writeRef) {
    const int32_t fresh = context->acquireBlock(blockLength * static_cast<int32_t>(sizeof(double)));
    if (fresh == -1)
        return -1;
    // The copy comes first, so the old block's part before the writer is overwritten only after
    // fresh holds it.
    const bool ok = (writeOffset == 0 || runBuiltin(*context, kGraphCopy, writeOffset, 0.0, {fresh, writeRef})) &&
                    fillFresh(nuvakBlockRefAt(fresh, writeOffset), blockLength - writeOffset) &&
                    fillFresh(writeRef, writeOffset);
    if (!ok) {
        context->releaseBlock(fresh);
        return -1;
    }
    return fresh;
}

bool CModUtilDelay::tap(int32_t d, int32_t& ref, int32_t& offset) {
    const int32_t blocks = ring.getCount();
    // Adding capacity keeps pos non-negative for any d up to capacity. Example: blockLength 1024,
    // 2 blocks, writeBlock 1, writeOffset 100 and d 1000 give pos 2172, block 0 and offset 124.
    long long pos = static_cast<long long>(writeOffset) + capacity + static_cast<long long>(writeBlock) * blockLength - d;
    if (pos < 0)
        pos = (pos % capacity + capacity) % capacity;
    const int32_t b = static_cast<int32_t>((pos / blockLength) % blocks);
    offset = static_cast<int32_t>(pos % blockLength);
    // A block never written is made on first read and filled as fresh history.
    if (ring[b] == -1) {
        const int32_t fresh = context->acquireBlock(blockLength * static_cast<int32_t>(sizeof(double)));
        if (fresh == -1)
            return false;
        if (!fillFresh(fresh, blockLength)) {
            context->releaseBlock(fresh);
            return false;
        }
        ring[b] = fresh;
    }
    ref = ring[b];
    return true;
}

bool CModUtilDelay::process(int32_t inRef, int32_t outRef, int32_t n) {
    // The first input sample is held before any tap fills a fresh block with it.
    if (firstRun && holdFirst && n > 0 && holdBlock != -1)
        runBuiltin(*context, kGraphCopy, 1, 0.0, {holdBlock, inRef});
    int32_t p = 0;
    while (p < n) {
        firstRun = 0;
        int32_t readRef = -1;
        int32_t readOffset = 0;
        if (!tap(delay, readRef, readOffset))
            return false;
        // A chunk stays inside the write block, the read block and kChunk, so each copy is one
        // contiguous run.
        int32_t chunk = std::min({blockLength - writeOffset, kChunk, n - p, blockLength - readOffset});
        int32_t prevRef = -1;
        int32_t prevOffset = 0;
        if (fading) {
            if (!tap(previousDelay, prevRef, prevOffset))
                return false;
            // The fade's end is cut to a chunk boundary, so a queued delay starts exactly there.
            chunk = std::min({chunk, blockLength - prevOffset, fadeRemaining});
        }
        if (ring[writeBlock] == -1) {
            ring[writeBlock] = context->acquireBlock(blockLength * static_cast<int32_t>(sizeof(double)));
            if (ring[writeBlock] == -1)
                return false;
        }
        // The input is stored before out is written, because out may be in. This also lets a tap
        // of delay 0 read these very samples.
        if (!runBuiltin(*context, kGraphCopy, chunk, 0.0,
                        {nuvakBlockRefAt(ring[writeBlock], writeOffset), nuvakBlockRefAt(inRef, p)}))
            return false;
        if (!fading) {
            if (!runBuiltin(*context, kGraphCopy, chunk, 0.0,
                            {nuvakBlockRefAt(outRef, p), nuvakBlockRefAt(readRef, readOffset)}))
                return false;
        } else {
            if (!runBuiltin(*context, kGraphXfade, chunk, 0.0,
                            {nuvakBlockRefAt(outRef, p), fadeState, nuvakBlockRefAt(readRef, readOffset),
                             nuvakBlockRefAt(prevRef, prevOffset)}))
                return false;
            // When the fade is done, a queued delay starts a new fade from the delay just reached.
            if (chunk == fadeRemaining) {
                if (nextDelay == -1) {
                    fading = 0;
                } else {
                    previousDelay = delay;
                    delay = nextDelay;
                    nextDelay = -1;
                    updateBlockCount(false);
                    startFade();
                }
            } else {
                fadeRemaining -= chunk;
            }
        }
        writeOffset += chunk;
        // A full block moves the writer to the next entry, wrapping at the ring's end.
        if (writeOffset == blockLength) {
            writeOffset = 0;
            writeBlock = (writeBlock + 1) % ring.getCount();
        }
        p += chunk;
    }
    return true;
}

} // namespace kor
