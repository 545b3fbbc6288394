#pragma once
// What every kernel source shares: the schedule, the one-pole coefficient and
// the loop hint for element-wise loops.
#include "Audio/Engine/CNUVAKSchedule.h"

#include <cmath>

// Marks a loop whose iterations are independent: sample i reads only entry i of
// its blocks and writes only entry i of its output. An output block may be one
// of its inputs (same pointer), which keeps the iterations independent; blocks
// that overlap at different positions are never passed.
#if defined(__clang__)
#define NUVAK_INDEPENDENT_LOOP _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#define NUVAK_INDEPENDENT_LOOP _Pragma("GCC ivdep")
#else
#define NUVAK_INDEPENDENT_LOOP
#endif

constexpr double kNUVAKPi = 3.141592653589793;
constexpr double kNUVAKTwoPi = 6.283185307179586;

// One-pole smoothing coefficient for an angular frequency w in radians per
// sample: 1 - c + sqrt(c^2 - 1) with c = 2 - cos w. A smoother steps
// y = y + (x - y) * coefficient.
inline double onePoleCoef(double w) {
    const double c = 2.0 - std::cos(w);
    return (1.0 - c) + std::sqrt(c * c - 1.0);
}
