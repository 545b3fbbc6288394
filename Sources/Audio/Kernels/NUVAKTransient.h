#pragma once
// Transient kernels: a fast and a slow follower of a rectified level are
// compared, their ratio is shaped by one of five sense functions and smoothed
// by four one-pole stages; a final attack/decay follower shapes the result.
#include "Audio/Kernels/CNUVAKSchedule.h"

// Transient state record (25 doubles). The module writes sense, scale, time and
// decay before the init kernel runs.
struct CNUVAK_trans {
    double sense = 0.5;   // fraction
    double scale = 1.0;   // linear
    double time = 0.005;  // follower time, seconds
    double decay = 0.005; // seconds
    double senseGain[5] = {}; // High, Medium, Low, V.Low, V.High
    double cFast = 0.0, cRise = 0.0, cFall = 0.0;
    double cOut[4] = {};
    double fast = 0.0, slow = 0.0;
    double t1 = 0.0, t2 = 0.0, t3 = 0.0, t4 = 0.0;
    double cAttack = 0.0, cDecay = 0.0;
    double env = 0.0;
};
static_assert(sizeof(CNUVAK_trans) == 25 * sizeof(double));

// Sense kernels: output (0), state (1), input level (2).
void NUVAK_transvh(const CNUVAKSchedule& s); // 1 - q^16, gain 0.55 k0
void NUVAK_transh(const CNUVAKSchedule& s);  // 1 - q^4, gain k0
void NUVAK_transm(const CNUVAKSchedule& s);  // 1 - q, gain 3 k0
void NUVAK_transl(const CNUVAKSchedule& s);  // 1 - q^(1/4), gain 10 k0
void NUVAK_transvl(const CNUVAKSchedule& s); // 1 - q^(1/16), gain 40 k0
// In place on argument 0 (a block a sense kernel wrote), state (1).
void NUVAK_transdecay(const CNUVAKSchedule& s);
// The two-channel forms of the sense and decay kernels: two channels stepped
// in one loop, each exactly as the kernel computes it alone.
void NUVAKPair_transvh(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_transh(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_transm(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_transl(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_transvl(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_transdecay(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
// A sense kernel and the decay follower in one loop: output (0), state (1),
// input level (2); the same as the sense kernel followed by NUVAK_transdecay
// on its output, with the decay's chain of dependent samples beside the sense
// kernel's instead of after it. Their two-channel forms likewise.
void NUVAK_transvhd(const CNUVAKSchedule& s);
void NUVAK_transhd(const CNUVAKSchedule& s);
void NUVAK_transmd(const CNUVAKSchedule& s);
void NUVAK_transld(const CNUVAKSchedule& s);
void NUVAK_transvld(const CNUVAKSchedule& s);
void NUVAKPair_transvhd(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_transhd(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_transmd(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_transld(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_transvld(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAK_transi(const CNUVAKSchedule& s); // state; param = sample rate
void NUVAK_transc(const CNUVAKSchedule& s); // state
