#pragma once
// Second-order section kernels: the biquad of section types 0 to 4 and the
// level-dependent biquad of section type 22. A process kernel takes the output
// (argument 0), its state record (argument 1, read and written) and the input
// (argument 2); the gain variants multiply the output by `param`.
#include "Audio/Kernels/CNUVAKSchedule.h"

// State record of section types 0 to 4 (48 bytes). With g the section gain,
// H(z) = g (1 + c1 z^-1 + c2 z^-2) / (1 - d1 z^-1 - d2 z^-2); w1, w2 are the
// two latest values of the direct form II signal, w1 the newer.
struct CNUVAK_fltbiq {
    double c1, c2, d1, d2;
    double w1, w2;
};
static_assert(sizeof(CNUVAK_fltbiq) == 48);

// State record of section type 22 (160 bytes).
struct CNUVAK_fltheq {
    double c1, c2, d1, d2;
    double w1, w2;
    double o1, o2; // level offsets
    double s1, s2; // level scales
    double k1, k2; // smoothing coefficients
    double m1, t1, m2, t2; // two two-stage smoothers of the gain factor
    double reserved[4];
};
static_assert(sizeof(CNUVAK_fltheq) == 160);

// Coefficient block of types 0 to 4: c1, c2, d1, d2. Of type 22: c1, c2, d1,
// d2, o1, o2, s1, s2, k1, k2.
constexpr int kNUVAKBiquadCoefficients = 4;
constexpr int kNUVAKLevelBiquadCoefficients = 10;

void NUVAK_fltbiqi(const CNUVAKSchedule& s); // state <- coefficients
void NUVAK_fltbiqu(const CNUVAKSchedule& s); // new state <- old state, coefficients
void NUVAK_fltbiqcommon(const CNUVAKSchedule& s);
void NUVAK_fltbiqcommong(const CNUVAKSchedule& s);
void NUVAK_fltbiqlp(const CNUVAKSchedule& s);
void NUVAK_fltbiqlpg(const CNUVAKSchedule& s);
void NUVAK_fltbiqhp(const CNUVAKSchedule& s);
void NUVAK_fltbiqhpg(const CNUVAKSchedule& s);
void NUVAK_fltbiqbp(const CNUVAKSchedule& s);
void NUVAK_fltbiqbpg(const CNUVAKSchedule& s);
void NUVAK_fltbiqnotch(const CNUVAKSchedule& s);
void NUVAK_fltbiqnotchg(const CNUVAKSchedule& s);

// The two-channel forms of the process kernels of types 0 to 4: two channels
// side by side, each exactly as the kernel computes it alone.
void NUVAKPair_fltbiqcommon(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_fltbiqcommong(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_fltbiqlp(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_fltbiqlpg(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_fltbiqhp(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_fltbiqhpg(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_fltbiqbp(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_fltbiqbpg(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_fltbiqnotch(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_fltbiqnotchg(const CNUVAKSchedule& a, const CNUVAKSchedule& b);

// The cascade forms (CNUVAKCascadePairFunction, Kernels/NUVAKLanes.h) of two sections of one type in
// series, the second with or without its gain: NUVAKCascade_<first>_<second>.
// One loop runs both sections of both channels, four chains of dependent
// samples side by side, each value through the operations of its kernel.
#define NUVAK_DECLARE_BIQUAD_CASCADES(shape)                                                                   \
    void NUVAKCascade_fltbiq##shape##_fltbiq##shape(const CNUVAKSchedule&, const CNUVAKSchedule&,             \
                                                    const CNUVAKSchedule&, const CNUVAKSchedule&);            \
    void NUVAKCascade_fltbiq##shape##_fltbiq##shape##g(const CNUVAKSchedule&, const CNUVAKSchedule&,          \
                                                       const CNUVAKSchedule&, const CNUVAKSchedule&);         \
    void NUVAKCascade_fltbiq##shape##g_fltbiq##shape##g(const CNUVAKSchedule&, const CNUVAKSchedule&,         \
                                                        const CNUVAKSchedule&, const CNUVAKSchedule&);
NUVAK_DECLARE_BIQUAD_CASCADES(common)
NUVAK_DECLARE_BIQUAD_CASCADES(lp)
NUVAK_DECLARE_BIQUAD_CASCADES(hp)
NUVAK_DECLARE_BIQUAD_CASCADES(bp)
NUVAK_DECLARE_BIQUAD_CASCADES(notch)
#undef NUVAK_DECLARE_BIQUAD_CASCADES

void NUVAK_fltheqi(const CNUVAKSchedule& s);
void NUVAK_flthequ(const CNUVAKSchedule& s);
void NUVAK_fltheq(const CNUVAKSchedule& s); // always applies `param`
