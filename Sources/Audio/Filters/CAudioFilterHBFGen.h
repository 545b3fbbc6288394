#pragma once
// "audio:fltgen-hbf": a fixed half-band design given by two coefficient lists,
// one section whatever the rate and parameters: the polyphase half-band filter
// of the resampling stages, or a chain of six first-order all-pass stages.
#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/Foundation/CArray.h"

#include <cstdint>

namespace kor {

class CAudioFilterHBFGen : public CAudioFilterGen {
public:
    // "type" 0: half-band section with the output halved ("b" as long as "a");
    // 1: all-pass chain; 2: half-band section at full gain.
    enum { kTypeCount = 3 };
    // The half-band section types cover 1 to 8 coefficient pairs.
    enum { kMaxCoefficientPairs = 8 };
    // The half-band section type by number of "a" coefficients minus one.
    static const int32_t FltTypes[kMaxCoefficientPairs];

    // The creator of "audio:fltgen-hbf".
    static CObject* create(const CObjectHandlers* handlers);

    // Reads "type" (default 0) and the lists "a" and "b".
    unsigned long init() override;

    // Ignores the rate and the parameters. A half-band section of type 0 declares
    // its delay at low frequencies, rounded to whole samples, as the stack's
    // latency, so that the resampling stages' delay reaches the published
    // latency; the other types declare none.
    void generate(CAudioFilterStack& stack, double sampleRate, const double* params, int paramCount) const override;

    // The group delay at 0 Hz of the half-band section, in samples at its rate:
    // each all-pass stage (c + z^-2) / (1 + c z^-2) delays by 2 (1 - c) / (1 + c),
    // and the output is the mean of the first branch and the second one delayed
    // by a sample. 0 when a coefficient is -1 or below (no such design is stable).
    double getGroupDelay() const;

    int32_t filterType = 0;
    CArray<double, 32> a;
    CArray<double, 32> b;
};

} // namespace kor
