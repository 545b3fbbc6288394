/*
 * Carries out the shared machinery of statistics modules. It turns an "fps" text into records per
 * second and a frame length, and cuts each processing pass into runs that end at frame ends.
 * Result objects are kept in two arrays: pending ones wait for a schedule, and spare ones wait for
 * reuse. When a schedule releases a pending result's block, the block sets that result's done flag
 * and the module's resultsReady through the notify pointers set in addPendingResult. processPass
 * polls resultsReady after its runs, hands each done result to the visualisation collector and
 * then recycles it.
 */
#include "Audio/Processes/CModStatsModule.h"

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessEnv.h"

#include <cmath>

namespace kor {

// Starts from the environment's rate and lets non-empty text override it. The final check covers
// both sources, so an envFps of 0 with empty text also gives 30.
double statsRecordsPerSecond(const CString& fps, double envFps) {
    double v = envFps;
    if (!fps.empty())
        v = fps.getDouble(30.0);
    return std::isfinite(v) && v > 0.0 ? v : 30.0;
}

int32_t statsFrameLength(double sampleRate, double recordsPerSecond, int32_t minimum) {
    const double q = sampleRate / recordsPerSecond;
    // Capping the quotient before lround keeps a tiny or zero rate (an infinite quotient) within
    // long and int32_t. Example: 48000 / 30 gives 1600 samples, while 44100 / 2000 = 22.05 rounds
    // to 22 and is then raised to the minimum.
    long length = std::isfinite(q) && q < 1e9 ? std::lround(q) : 1000000000L;
    if (length < minimum)
        length = minimum;
    return static_cast<int32_t>(length);
}

// Pending results are first released and moved to spare, so the loop below deletes each result
// object once.
CModStatsModule::~CModStatsModule() {
    dropPending();
    for (int i = 0; i < spare.getCount(); ++i)
        delete spare[i];
    spare.setItemCount(0);
}

void CModStatsModule::initStats() {
    CAudioVizSink* sink = environment != nullptr ? environment->viz : nullptr;
    viz = sink != nullptr && processName != nullptr ? sink->getViz(*processName) : nullptr;
    active = 0;
    const double envFps = environment != nullptr && environment->audioEnv != nullptr ? environment->audioEnv->vizFPS : 30.0;
    const CString fps = definition != nullptr ? definition->getStringAttribute("fps") : CString();
    recordsPerSecond = statsRecordsPerSecond(fps, envFps);
}

void CModStatsModule::releasePending(CPendingResult& p) {
    if (p.blockRef != -1 && p.owner != nullptr) {
        // Disarming before the release stops the block from writing into p.done and resultsReady
        // after p has gone back to spare or been deleted.
        if (p.armed) {
            CNUVAKBlock& b = p.owner->block(nuvakBlockIndex(p.blockRef));
            b.state &= ~kNUVAKBlockNotifyOnRelease;
            b.notifyFlag[0] = nullptr;
            b.notifyFlag[1] = nullptr;
        }
        p.owner->releaseBlock(p.blockRef);
    }
    // With these fields reset, releasing the same result a second time does nothing.
    p.blockRef = -1;
    p.armed = 0;
    p.done = 0;
    p.owner = nullptr;
}

void CModStatsModule::dropPending() {
    for (int i = pending.getCount() - 1; i >= 0; --i) {
        releasePending(*pending[i]);
        spare.add(pending[i]);
    }
    pending.setItemCount(0);
}

void CModStatsModule::restartStats() {
    resultsReady = 0;
    // active is set before clearStats so that the frame is set up again; clearStats alone leaves
    // an inactive module inactive.
    active = 1;
    clearStats();
}

void CModStatsModule::clearStats() {
    resultsReady = 0;
    dropPending();
    if (!active)
        return;
    frameLength = statsFrameLength(outputSampleRate, recordsPerSecond, 32);
    samplesToFrameEnd = frameLength;
    const double streamTime = environment != nullptr && environment->audioEnv != nullptr ? environment->audioEnv->getTime() : 0.0;
    // The stamp is moved back by the configured latency: 480 samples at 48000 Hz put it 10 ms
    // earlier.
    time = streamTime - (outputSampleRate > 0.0 ? configuredLatency / outputSampleRate : 0.0);
    resetStats();
}

int32_t CModStatsModule::addPendingResult() {
    CPendingResult* p = nullptr;
    if (spare.getCount() > 0) {
        p = spare[spare.getCount() - 1];
        spare.setItemCount(spare.getCount() - 1);
    } else {
        p = new CPendingResult;
    }
    pending.add(p);
    p->owner = context;
    p->done = 0;
    p->armed = 0;
    // The block holds the two result doubles, which is 16 bytes. Without a context no block is
    // asked for.
    p->blockRef = context != nullptr ? context->acquireBlock(2 * static_cast<int32_t>(sizeof(double))) : -1;
    if (p->blockRef == -1) {
        // On failure the object goes straight back to spare, so pending holds only armed results
        // that have a block.
        pending.setItemCount(pending.getCount() - 1);
        spare.add(p);
        return -1;
    }
    CNUVAKBlock& b = context->block(nuvakBlockIndex(p->blockRef));
    b.notifyFlag[0] = &p->done;
    b.notifyFlag[1] = &resultsReady;
    b.state |= kNUVAKBlockNotifyOnRelease;
    p->armed = 1;
    return p->blockRef;
}

void CModStatsModule::dropLastPending() {
    const int n = pending.getCount();
    if (n == 0)
        return;
    CPendingResult* p = pending[n - 1];
    releasePending(*p);
    pending.setItemCount(n - 1);
    spare.add(p);
}

void CModStatsModule::submit(CPendingResult& p) {
    CAudioVizSink* sink = environment != nullptr ? environment->viz : nullptr;
    if (sink == nullptr || p.blockRef == -1)
        return;
    CAudioVizData* record = createVizData(p.owner->blockData(p.blockRef));
    if (record == nullptr)
        return;
    // An instance without a channel index reports channel 0.
    record->channel = channelIndex == -1 ? 0 : channelIndex;
    record->band = elementIndex;
    record->group = groupIndex;
    record->time = time;
    sink->submitVizData(viz, record);
}

void CModStatsModule::processPass() {
    runOffset = 0;
    int32_t n = blockLength;
    if (n > 0 && active) {
        const double rate = outputSampleRate > 0.0 ? outputSampleRate : 44100.0;
        // Example: with frameLength 1600, samplesToFrameEnd 100 and blockLength 512, a first run
        // of 100 samples ends a frame with a result. The remaining 412 samples form a run without
        // one, leaving samplesToFrameEnd at 1188. time is advanced before processStats, so a
        // result carries its frame's end time.
        while (samplesToFrameEnd <= n) {
            runLength = samplesToFrameEnd;
            samplesToFrameEnd = frameLength;
            time += runLength / rate;
            processStats(true);
            n -= runLength;
            runOffset += runLength;
            if (n < 1)
                break;
        }
        if (n > 0) {
            runLength = n;
            samplesToFrameEnd -= n;
            time += n / rate;
            processStats(false);
        }
    }
    if (resultsReady) {
        resultsReady = 0;
        // Only done results are submitted; the others stay pending for a later pass. removeAt
        // shifts the next result into position i, so i is not advanced.
        for (int i = 0; i < pending.getCount();) {
            CPendingResult* p = pending[i];
            if (!p->done) {
                ++i;
                continue;
            }
            submit(*p);
            releasePending(*p);
            spare.add(p);
            pending.removeAt(i);
        }
    }
}

} // namespace kor
