#pragma once
// The meter module ("audio:modMeter"): per channel, a level meter (smoothed RMS
// with release, and the peak held over a window of frames), a compression meter
// ("is-compression": the same following minima from 1.0, optionally relative to
// a slow average of the power, "use-bias") or a difference meter ("is-diff": the
// RMS ratio of the main input to port 1, its largest value held). Once per frame
// each instance hands a record of two values to the visualisation collector. It
// has no audio output.
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Audio/Kernels/NUVAKMeter.h"
#include "Audio/Processes/CModStatsModule.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

// The parameter values a meter starts its statistics from (seconds, linear
// factors), each kept within its parameter's range.
struct CModMeterSettings {
    double peakTime = 1.0;
    double rmsTime = 0.15;
    double biasTime = 1.0;
    int32_t useBias = 0;
    double release = 0.0;
};
// The record fields of the state: initial level, N, L, corners, release, bias.
// L = lround(fs / records per second) (at least 1), N = lround(peak-time x fs / L)
// (at least 1).
void fillMeterState(CNUVAK_meter& state, const CModMeterSettings& s, double initialLevel, double sampleRate,
                    double recordsPerSecond);

class CModMeterModule : public CModStatsModule {
public:
    enum { kPeakTime = 0, kRmsTime, kGain, kBiasTime, kUseBias, kRelease, kPeakGain, kSlotCount };
    enum { kMeter = 0, kMeterSub, kMeterC, kMeterSubC, kMeterD, kMeterSubD, kMeterI, kKernelCount };

    ~CModMeterModule() override;
    void regParam0() override;
    void getNUVAKFunc0() override;
    void init();
    void update();
    void process() { processPass(); }
    void clear() { clearStats(); }

    void resetStats() override;
    void processStats(bool withResult) override;
    CAudioVizData* createVizData(const double* values) override;

    // The current settings read from the parameters.
    CModMeterSettings readSettings() const;

    int32_t kernels[kKernelCount] = {-1, -1, -1, -1, -1, -1, -1};
    CAudioParamStorageP* storages[kSlotCount] = {};
    int32_t changed[kSlotCount] = {};
    int32_t inverted = 0;
    int32_t isDiff = 0;
    double gain = 1.0;
    double peakGain = 1.0;
    int32_t statsKernel = -1;
    int32_t resultKernel = -1;
    double initialLevel = 0.0;
    CAudioBlockSlot second = nullptr;
    CNUVAKContext* stateOwner = nullptr;
    int32_t stateBlock = -1;
    CNUVAKContext* historyOwner = nullptr;
    int32_t historyBlock = -1;

private:
    void releaseBlocks();
};

// The terminal for this module is compiled once, in CModMeter.cpp, not in every file
// that makes the process or its definition.
extern template class CAudioProcessTerminal<CModMeterModule>;

class CModMeter : public CAudioProcessTerminal<CModMeterModule> {
public:
    // Registers the seven meter kernels in the process's kernel context.
    void regNUVAKFunc0() override;
};

using CModMeterDef = CAudioProcessDefOf<CModMeter>;

// The kernel ids in kernel-table order ("kor.nuvak.meter" .. "kor.nuvak.meteri").
extern const char* const kMeterKernelIds[CModMeterModule::kKernelCount];

} // namespace kor
