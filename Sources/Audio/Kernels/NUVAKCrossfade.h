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
// Output (0), state (1), signal a (2); param in place of signal b.
void NUVAK_xfade0(const CNUVAKSchedule& s);
