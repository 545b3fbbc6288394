#pragma once
// Adaptive level smoothers.
#include "Audio/Kernels/CNUVAKSchedule.h"

struct CNUVAK_wssmoother {
    double freq; // Hz, given
    double c1;
    double level;
    double c3;
    double gainT;
    double gainG;
    double c6;
    double ratioU;
    double ratioH;
};

// State (0); param = sample rate.
void NUVAK_wssmootheri(const CNUVAKSchedule& s);
// State (0).
void NUVAK_wssmootherc(const CNUVAKSchedule& s);
// Output (0), state (1), input (2).
void NUVAK_wssmoother(const CNUVAKSchedule& s);
void NUVAK_wssmoother2(const CNUVAKSchedule& s);
