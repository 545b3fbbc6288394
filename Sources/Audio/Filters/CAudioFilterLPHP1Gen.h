#pragma once
// "audio:fltgen-lphp1": a low-pass or high-pass filter of one to four identical
// one-pole stages, -3 dB at the frequency parameter, as one section that the
// first-order kernels run.
#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace kor {

class CAudioFilterLPHP1Gen : public CAudioFilterGen {
public:
    // "type" 0 to 3: low-pass of 1 to 4 stages; 4 to 7: high-pass of 1 to 4 stages.
    enum { kTypeCount = 8 };
    // The section type of each filter type.
    static const int32_t FltTypes[kTypeCount];
    // Per filter type, 2 pi times the factor by which each stage's own corner is
    // moved so that the cascade keeps its -3 dB point at the given frequency.
    static const double StageConstants[kTypeCount];

    // The creator of "audio:fltgen-lphp1".
    static CObject* create(const CObjectHandlers* handlers);

    // Reads "type" (0 to 7, required) and "use-gain" (default true).
    unsigned long init() override;

    // params: frequency (Hz), then the linear gain, which becomes the section's
    // gain with "use-gain".
    void generate(CAudioFilterStack& stack, double sampleRate, const double* params, int paramCount) const override;

    // The one-pole coefficient of a stage for the given K, frequency and rate.
    static double stageCoefficient(double K, double frequency, double sampleRate);

    int32_t filterType = -1;
    int32_t useGain = 1;
};

} // namespace kor
