#pragma once
// Raised-cosine cross-fade between two signals: s follows
// 0.5 sin((2 phase + 0.5) pi + j pi / N) at sample j, and the output is
// (0.5 - s) a + (s + 0.5) b.
#include "Audio/Kernels/CNUVAKSchedule.h"

struct CNUVAK_xfade {
    double fadeSin;
    double fadeSinPrev;
    double fadeK; // 2 cos(pi / N)
};

// State (0); sampleCount = fade length N (a length below 1 counts as 1);
// param = phase (0: from b to a, 0.5: from a to b).
void NUVAK_xfadei(const CNUVAKSchedule& s);
// Output (0), state (1), signal a (2), signal b (3).
void NUVAK_xfade(const CNUVAKSchedule& s);
// The two-channel form of NUVAK_xfade: two cross-fades, each with its own
// blocks and state, in one loop, each exactly as NUVAK_xfade runs it alone. A
// fade's samples follow one another through its state (two operations a
// sample that wait for each other), so two fades side by side take about the
// time of one. Two calls of different lengths, or over one state, run one
// after the other.
void NUVAKPair_xfade(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
// Output (0), state (1), signal a (2); param in place of signal b.
void NUVAK_xfade0(const CNUVAKSchedule& s);
