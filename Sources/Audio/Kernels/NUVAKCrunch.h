#pragma once
// Compressor stage kernels. The release stage turns a rectified level into a
// gain on a logarithmic curve, falling at once and recovering through a
// four-stage smoother whose speed grows as the gain nears its target; the
// attack stage smooths a gain with the same four-stage smoother.
#include "Audio/Kernels/CNUVAKSchedule.h"

#include <cstdint>

constexpr int kNUVAKCrunchTableSize = 128;

// Attack state record. The module writes the parameter fields (attackTime,
// attackType, inverse, isRatio) before the init or update kernel runs.
struct CNUVAK_crunchatk {
    double attackTime = 0.01; // seconds
    int32_t attackType = 0;   // 0 "Type 1", 1 "Type 2", 2 "Type 3"
    int32_t inverse = 0;
    int32_t isRatio = 0;
    double s1 = 1.0, s2 = 1.0, s3 = 1.0, s4 = 1.0;
    double ratio = 0.0;
    double tableA[kNUVAKCrunchTableSize] = {};
    double tableB[kNUVAKCrunchTableSize] = {};
    double tableC[kNUVAKCrunchTableSize] = {};
    // The field the non-inverted output copies: ratio when isRatio, else s4.
    double* outSelect = nullptr;
};

// Release state record. The module writes releaseTime, drive (linear, unscaled)
// and inverse before the init or update kernel runs; those kernels scale drive
// by 0.375 in place.
struct CNUVAK_crunchrls {
    double releaseTime = 0.25; // seconds
    double drive = 1.0;
    int32_t inverse = 0;
    double tableScale = 127.0;
    double s1 = 1.0, s2 = 1.0, s3 = 1.0, s4 = 1.0;
    double tableA[kNUVAKCrunchTableSize] = {};
    double tableB[kNUVAKCrunchTableSize] = {};
    double tableC[kNUVAKCrunchTableSize] = {};
    double gainInv = 1.0; // 1 / a, a the curve's measured gain
    double gain = 1.0;    // 1 / gainInv
};

// The two-tone level measurement record.
struct CAutoGain {
    int32_t period[2];
    double sum[2];
    int32_t count[2];
    double y[2];
    double yPrev[2];
    double k[2];

    // The two test frequencies in Hz.
    struct Freqs {
        static constexpr double value[2] = {500.0, 2000.0};
    };

    void init(double sampleRate);
};

// Gain-ramp state: three stages, the coefficient and the target gain.
struct CNUVAK_gain {
    double g0, g1, g2;
    double c;
    double target;
};

// Output gain, state, input gain. With the fixed index and the stage as output
// the ratio is computed for the last sample only (nothing else reads it);
// NUVAKPlain_crunchatk is the plain form, every sample's ratio computed.
void NUVAK_crunchatk(const CNUVAKSchedule& s);
void NUVAKPlain_crunchatk(const CNUVAKSchedule& s);
void NUVAK_crunchatki(const CNUVAKSchedule& s); // state; param = sample rate
void NUVAK_crunchatku(const CNUVAKSchedule& s); // new state, old state; param = sample rate
void NUVAK_crunchatkc(const CNUVAKSchedule& s); // state

// Output gain, state, input level. The smoother's table index is found with a
// multiplication and checked against the exact one; NUVAKPlain_crunchrls is the
// plain form, one sample after the other as the formula reads.
void NUVAK_crunchrls(const CNUVAKSchedule& s);
void NUVAKPlain_crunchrls(const CNUVAKSchedule& s);
void NUVAK_crunchrlsi(const CNUVAKSchedule& s); // state; param = sample rate
void NUVAK_crunchrlsu(const CNUVAKSchedule& s); // new state, old state; param = sample rate
void NUVAK_crunchrlsc(const CNUVAKSchedule& s); // state

// The two-channel forms of the release and attack process kernels: two
// channels stepped in one loop, each exactly as the kernel computes it alone.
void NUVAKPair_crunchrls(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_crunchatk(const CNUVAKSchedule& a, const CNUVAKSchedule& b);

void NUVAK_gain(const CNUVAKSchedule& s);  // output, gain-ramp state, input
void NUVAK_gainu(const CNUVAKSchedule& s); // new gain-ramp state, old state
