#pragma once
// What every kernel source shares: the schedule, the one-pole coefficient, the
// loop hint for element-wise loops and the scaffold of an element-wise kernel.
#include "Audio/Kernels/CNUVAKSchedule.h"
#include "Audio/Kernels/NUVAKLanes.h"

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

// The scaffold of an element-wise kernel: nothing for an empty block, then one
// forward pass o[i] = op(o[i], a[i], ...) over the output (data[0]) and the
// first Inputs input blocks (data[1] .. data[Inputs]). op receives the output's
// current sample too, for the forms that update it in place; one that does not
// read it leaves the parameter unnamed and the load goes away. A kernel reads
// its constants before the call (into op's captures); one that reads a constant
// from a block checks the block is not empty first, as the scaffold does.
//
// Where the processor has them and the vector level allows (NUVAKLanes.h), the
// pass runs in four-double vectors: each sample goes through the same
// operations on the same operands, so the bits are those of the pair form.
template <int Inputs, class Op> [[gnu::always_inline]] inline void forEachSampleLoop(const CNUVAKSchedule& s, Op op) {
    static_assert(Inputs >= 0 && Inputs <= 4, "an element-wise kernel reads at most four inputs");
    const int n = s.sampleCount;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    const double* c = s.data[3];
    const double* d = s.data[4];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i) {
        if constexpr (Inputs == 0)
            o[i] = op(o[i]);
        else if constexpr (Inputs == 1)
            o[i] = op(o[i], a[i]);
        else if constexpr (Inputs == 2)
            o[i] = op(o[i], a[i], b[i]);
        else if constexpr (Inputs == 3)
            o[i] = op(o[i], a[i], b[i], c[i]);
        else
            o[i] = op(o[i], a[i], b[i], c[i], d[i]);
    }
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
#define NUVAK_ELEMENTWISE_WIDE 1
// The same pass compiled for four-double vectors; called only where the
// processor has them.
template <int Inputs, class Op> [[gnu::target("avx2")]] void forEachSampleWide(const CNUVAKSchedule& s, Op op) {
    forEachSampleLoop<Inputs>(s, op);
}
#endif

template <int Inputs, class Op> inline void forEachSample(const CNUVAKSchedule& s, Op op) {
    if (s.sampleCount <= 0)
        return;
#if defined(NUVAK_ELEMENTWISE_WIDE)
    if (s.sampleCount >= 8 && nuvakVectorLevel() != NUVAKVectorLevel::Default) {
        forEachSampleWide<Inputs>(s, op);
        return;
    }
#endif
    forEachSampleLoop<Inputs>(s, op);
}
