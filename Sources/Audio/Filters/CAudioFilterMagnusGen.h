#pragma once
// "audio:fltgen-magnus": one peaking or band-pass biquad whose gain at the
// Nyquist frequency follows an analog prototype instead of falling back to the
// reference gain as a bilinear-transformed design does: the digital parametric
// equaliser with prescribed Nyquist-frequency gain (Orfanidis), and two designs
// of the same form, Magnus A and Magnus B.
#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace kor {

// The unnormalised biquad of one design.
struct CNUVAKBiquadMagnus {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    int32_t kind = 0;

    // G0: reference gain, G: centre gain, GB: gain at the band edges (linear); f0:
    // centre and df: bandwidth, in cycles per sample.
    void cookPeakingOrfanidis(double G0, double G, double GB, double f0, double df);
    // fb: the lower band edge in cycles per sample.
    void cookPeakingMagnusA(double G0, double fb, double GB, double f0, double G);
    // c: centre and e: lower band edge, relative to half the sample rate.
    void cookPeakingMagnusB(double G0, double G, double GB, double c, double e);
};

class CAudioFilterMagnusGen : public CAudioFilterGen {
public:
    // Designs by "type": 0 Magnus A, 1 Magnus B, 2 Orfanidis peaking; 3 to 5 the
    // same three as band-pass filters.
    enum { kTypeCount = 6 };

    // The creator of "audio:fltgen-magnus".
    static CObject* create(const CObjectHandlers* handlers);

    // Reads "type" (0 to 5, required).
    unsigned long init() override;

    // params: centre frequency (Hz), linear gain, bandwidth in octaves.
    void generate(CAudioFilterStack& stack, double sampleRate, const double* params, int paramCount) const override;

    int32_t type = -1;
};

} // namespace kor
