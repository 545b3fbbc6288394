#pragma once
// "audio:fltgen-rbj": one second-order section from the bilinear-transform
// designs of the well-known audio equaliser cookbook (low-pass, high-pass, two
// band-pass forms, notch, all-pass, peaking, low and high shelf), or an all-pass
// given by pole radius and angle.
#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace kor {

// The working record of one design: the unnormalised biquad and what the design
// functions read.
struct CNUVAKBiquadRBJ {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    // The section type the design runs on (0: general, 1 to 4: shaped numerators).
    int32_t kind = 0;
    // Square root of the linear gain.
    double A = 1.0;
    // The third parameter as given: bandwidth in octaves, Q, or pole radius.
    double q = 0.0;
    double cs = 1.0, sn = 0.0;
    double alpha = 0.0;
    // 2 sqrt(A) alpha, the shelves' slope term.
    double beta = 0.0;
    int32_t inverted = 0;
};

class CAudioFilterRBJGen : public CAudioFilterGen {
public:
    enum { kTypeCount = 10 };
    typedef void (*DesignFunction)(CNUVAKBiquadRBJ& design);
    // The designs by "type": low-pass, high-pass, band-pass (peak gain 1),
    // band-pass (peak gain Q), notch, all-pass, peaking, low shelf, high shelf,
    // all-pass by pole radius.
    static const DesignFunction FltGenFuncs[kTypeCount];

    // The creator of "audio:fltgen-rbj".
    static CObject* create(const CObjectHandlers* handlers);

    // Reads "type" (0 to 9, required), "is-q", "is-type2", "is-inverted" and "is-heq".
    unsigned long init() override;

    // params: frequency (Hz), linear gain, bandwidth in octaves (Q with "is-q", pole
    // radius for type 9); with "is-heq" also the level offsets and scales and two
    // smoothing frequencies (Hz) of the level-dependent section, nine in all.
    void generate(CAudioFilterStack& stack, double sampleRate, const double* params, int paramCount) const override;

    int32_t type = -1;
    int32_t isQ = 0;
    int32_t isType2 = 0;
    int32_t isInverted = 0;
    int32_t isHEQ = 0;
};

} // namespace kor
