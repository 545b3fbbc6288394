#pragma once
// The low-frequency saturator: per sample, the gain that an asymmetric soft
// clipper would apply to a phase-rotated, driven copy of the input, smoothed and
// applied to the dry input, then an output gain measured with two test tones.
// In the pumping mode a slower envelope of that gain multiplies the result too.
#include "Audio/Kernels/CNUVAKSchedule.h"

#include <cstdint>

struct CNUVAK_satdth {
    int32_t mode = 0;        // 1 "Pumping", anything else "Precise"
    double drive = 1.0;      // linear
    double phaseFreq = 50.0; // all-pass frequency, Hz
    double gs1 = 1.0, gs2 = 1.0;
    double cGain = 0.0;
    double e0 = 1.0, e1 = 1.0, e2 = 1.0, e3 = 1.0, e4 = 1.0;
    double cEnv = 0.0;
    double cReleaseEnv[4] = {};
    double cAttackEnv[4] = {};
    double outGain = 1.0;
    double apGain = 0.0;
    double b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double w1 = 0.0, w2 = 0.0;
    double slope = -1.0;
    double knee = -0.99;
    double arcOffset = 0.0;
    double kneeEnd = 0.0;
    double arcRadius2 = 0.0;

    // Computes every derived field and the output gain for a sample rate.
    void init(double sampleRate);
};

// Output (0), state (1), input (2).
void NUVAK_satdth(const CNUVAKSchedule& s);
// The two-channel form: two channels side by side, each exactly as
// NUVAK_satdth computes it alone.
void NUVAKPair_satdth(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
// State (0); param = sample rate.
void NUVAK_satdthi(const CNUVAKSchedule& s);
// State (0): smoothers and envelope to 1, all-pass at rest.
void NUVAK_satdthc(const CNUVAKSchedule& s);
