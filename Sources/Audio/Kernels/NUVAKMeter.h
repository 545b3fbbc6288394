#pragma once
// Meter kernels: a two-stage mean-square follower, the extreme of each segment
// of M samples, a ring of the last N segment values and the extreme of that
// window, held until the segment that set it leaves the window. The plain and
// difference meters hold maxima, the compression meter minima. Argument 0 is
// the ring (N doubles), argument 1 the state record.
#include "Audio/Kernels/CNUVAKSchedule.h"

#include <cstdint>

struct CNUVAK_meter {
    double startLevel = 0.0;
    int32_t windowSegments = 1; // N
    int32_t segmentLength = 1;  // M
    double rmsFreq = 1.0 / 0.15;
    double fallTime = 0.0;
    double biasFreq = 1.0;
    int32_t useBias = 0;
    double ms1 = 0.0, ms2 = 0.0;
    double msB1 = 0.0, msB2 = 0.0;
    double follower = 0.0;
    double bias1 = 0.0, bias2 = 0.0;
    double held = 0.0;
    double cRms = 0.0;
    double cRelease = 0.0;
    double cBias = 0.0;
    double segValue = 0.0;
    int32_t lastIndexCopy = 0;
    int32_t countdown = 0;
    double startCopy = 0.0;
    double windowExtreme = 0.0;
    int32_t age = 0;
    int32_t ringPos = 0;
    int32_t ringSize = 0;
    int32_t ringLast = 0;
};

// Ring (0), state (1); param = sample rate. A window or segment length below 1
// is raised to 1.
void NUVAK_meteri(const CNUVAKSchedule& s);
// Ring (0), state (1), input (2).
void NUVAK_meter(const CNUVAKSchedule& s);
// Ring (0), state (1), readings (2), input (3); param = reading scale.
void NUVAK_metersub(const CNUVAKSchedule& s);
void NUVAK_meterc(const CNUVAKSchedule& s);
void NUVAK_metersubc(const CNUVAKSchedule& s);
// Ring (0), state (1), input a (2), input b (3).
void NUVAK_meterd(const CNUVAKSchedule& s);
// Ring (0), state (1), readings (2), input a (3), input b (4).
void NUVAK_metersubd(const CNUVAKSchedule& s);
