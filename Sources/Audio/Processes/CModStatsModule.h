#pragma once
// kor::CModStatsModule: the base of terminal modules that publish statistics of
// their signal instead of audio. It cuts each instance's stream into frames of a
// fixed number of samples (the records-per-second rate at the instance's sample
// rate, at least 32 samples), asks the subclass to advance its statistics over
// each run of samples and, at each frame end, to write a result pair into a
// pending result; completed results become visualisation records stamped with
// the instance's channel, group, stack index and time, handed to the
// environment's visualisation collector under the process's name.
#include "Audio/Graph/CAudioModule.h"
#include "Audio/Graph/CAudioViz.h"
#include "Core/Foundation/CArray.h"

#include <cstdint>

namespace kor {

// The records per second of an "fps" text: empty gives envFps; otherwise its
// decimal value ("." or "," as separator); text that is not a plain decimal, and
// a value that is not above 0 or not finite, gives 30.0 (as does an envFps that
// is not above 0 or not finite).
double statsRecordsPerSecond(const CString& fps, double envFps);
// Samples per frame: lround(sample rate / records per second), at least minimum.
int32_t statsFrameLength(double sampleRate, double recordsPerSecond, int32_t minimum);

class CModStatsModule : public CAudioModule {
public:
    // One result pair asked for: done when the schedule that writes it has
    // released its block.
    struct CPendingResult : CCheckedObject {
        int32_t done = 0;
        CNUVAKContext* owner = nullptr;
        int32_t blockRef = -1;
        int32_t armed = 0;
    };

    CModStatsModule() = default;
    ~CModStatsModule() override;

    virtual void resetStats() = 0;
    virtual void processStats(bool withResult) = 0;
    // A record from the two doubles at values; owned by the caller.
    virtual CAudioVizData* createVizData(const double* values) = 0;

    // The statistics part of init: the entry, records per second, not active.
    void initStats();
    // From the subclass's update: start the statistics afresh.
    void restartStats();
    // From the terminal's clear: drop pending results; restart the frame when active.
    void clearStats();
    // One pass over blockLength samples.
    void processPass();
    // Inside processStats(true): a new pending result with a block for two
    // doubles, armed to complete when a schedule releases it; its block
    // reference, or -1 when no block can be had.
    int32_t addPendingResult();
    // Takes back the pending result just added (its schedule could not run).
    void dropLastPending();

    double recordsPerSecond = 30.0;
    int32_t runLength = 0;
    int32_t runOffset = 0;
    CAudioViz* viz = nullptr;
    double time = 0.0;
    int32_t active = 0;
    int32_t resultsReady = 0;
    int32_t frameLength = 32;
    int32_t samplesToFrameEnd = 32;
    CArray<CPendingResult*, 8 * static_cast<int>(sizeof(void*))> pending;

private:
    void dropPending();
    void releasePending(CPendingResult& p);
    void submit(CPendingResult& p);
    // Spent pending results, kept for reuse.
    CArray<CPendingResult*, 8 * static_cast<int>(sizeof(void*))> spare;
};

} // namespace kor
