// Element-wise kernels. Each reads its constants once, then makes one forward
// pass (forEachSample) in which output sample i depends only on input samples i,
// so an input may be the output block itself and the loops vectorise.
#include "Audio/Kernels/NUVAKArithmetic.h"

#include "Audio/Kernels/NUVAKKernel.h"

#include <cmath>

void NUVAK_copy(const CNUVAKSchedule& s) {
    // forEachSample<N> passes the output's current sample first, then N input samples; a copy
    // ignores the first.
    forEachSample<1>(s, [](double, double a) { return a; });
}

void NUVAK_addc(const CNUVAKSchedule& s) {
    const double p = s.param;
    forEachSample<1>(s, [p](double, double a) { return a + p; });
}

void NUVAK_addcid(const CNUVAKSchedule& s) {
    // The guard comes before the read of a[0], since with no samples block a may hold none.
    // Reading a[0] into a local first lets the output be block a itself.
    if (s.sampleCount <= 0)
        return;
    const double a0 = s.data[1][0];
    forEachSample<0>(s, [a0](double o) { return o + a0; });
}

void NUVAK_add2(const CNUVAKSchedule& s) {
    forEachSample<2>(s, [](double, double a, double b) { return a + b; });
}

void NUVAK_add2i(const CNUVAKSchedule& s) {
    forEachSample<1>(s, [](double o, double a) { return o + a; });
}

void NUVAK_add3(const CNUVAKSchedule& s) {
    // The parentheses fix the rounding order: a + b is rounded first, then c is added.
    forEachSample<3>(s, [](double, double a, double b, double c) { return (a + b) + c; });
}

void NUVAK_add4(const CNUVAKSchedule& s) {
    forEachSample<4>(s, [](double, double a, double b, double c, double d) { return ((a + b) + c) + d; });
}

void NUVAK_sub2(const CNUVAKSchedule& s) {
    forEachSample<2>(s, [](double, double a, double b) { return a - b; });
}

// The "at least" tests are written on the difference: a - b >= 0 also holds
// for a negative zero difference, so equal operands give the first one.
void NUVAK_max2(const CNUVAKSchedule& s) {
    // A NaN in either operand makes the difference NaN and the test false, so y comes out.
    // Infinity against infinity does the same, because inf - inf is NaN.
    forEachSample<2>(s, [](double, double x, double y) { return (x - y >= 0.0) ? x : y; });
}

// The output is both operand and result. A NaN x or a tie leaves o.
void NUVAK_max2i(const CNUVAKSchedule& s) {
    // Giving o back leaves the output sample unchanged.
    forEachSample<1>(s, [](double o, double x) { return (x > o) ? x : o; });
}

void NUVAK_max3(const CNUVAKSchedule& s) {
    forEachSample<3>(s, [](double, double x, double y, double z) {
        // A tie between x and y gives y. The last step gives w on a tie with z, signed zeros
        // included.
        const double w = (x > y) ? x : y;
        return (w - z >= 0.0) ? w : z;
    });
}

void NUVAK_max4(const CNUVAKSchedule& s) {
    forEachSample<4>(s, [](double, double x, double y, double z, double v) {
        const double w1 = (x > y) ? x : y;
        const double w2 = (z > v) ? z : v;
        return (w1 - w2 >= 0.0) ? w1 : w2;
    });
}

void NUVAK_min2(const CNUVAKSchedule& s) {
    // Here a tie goes the other way: a - b >= 0 holds for equal operands, so the second operand,
    // y, comes out.
    forEachSample<2>(s, [](double, double x, double y) { return (x - y >= 0.0) ? y : x; });
}

void NUVAK_min3(const CNUVAKSchedule& s) {
    forEachSample<3>(s, [](double, double x, double y, double z) {
        const double w = (x < y) ? x : y;
        // A tie between x and y gives y, and a tie with z gives z.
        return (w - z >= 0.0) ? z : w;
    });
}

void NUVAK_min4(const CNUVAKSchedule& s) {
    forEachSample<4>(s, [](double, double x, double y, double z, double v) {
        const double w1 = (x < y) ? x : y;
        const double w2 = (z < v) ? z : v;
        // At each step a tie gives the later operand: y, then v, then w2.
        return (w1 - w2 >= 0.0) ? w2 : w1;
    });
}

void NUVAK_mix(const CNUVAKSchedule& s) {
    const double p = s.param;
    // p = 1 gives a and p = 0 gives b. Example: a 4, b 0 and p 0.25 give 1.
    forEachSample<2>(s, [p](double, double a, double b) { return b + (a - b) * p; });
}

void NUVAK_mix2(const CNUVAKSchedule& s) {
    if (s.sampleCount <= 0)
        return;
    // Both weights come from block c (argument 3) and are read once. Block c must hold two
    // samples, although the loop walks only a and b.
    const double k0 = s.data[3][0];
    const double k1 = s.data[3][1];
    forEachSample<2>(s, [k0, k1](double, double a, double b) { return a * k0 + b * k1; });
}

void NUVAK_mixb(const CNUVAKSchedule& s) {
    forEachSample<3>(s, [](double, double a, double b, double c) { return b + (a - b) * c; });
}

void NUVAK_mixbc(const CNUVAKSchedule& s) {
    const double p = s.param;
    forEachSample<3>(s, [p](double, double a, double b, double c) { return (b + (a - b) * c) * p; });
}

void NUVAK_add2mul(const CNUVAKSchedule& s) {
    const double p = s.param;
    forEachSample<2>(s, [p](double, double a, double b) { return (a + b) * p; });
}

void NUVAK_add3mul(const CNUVAKSchedule& s) {
    const double p = s.param;
    forEachSample<3>(s, [p](double, double a, double b, double c) { return ((a + b) + c) * p; });
}

void NUVAK_mulc(const CNUVAKSchedule& s) {
    const double p = s.param;
    forEachSample<1>(s, [p](double, double a) { return a * p; });
}

void NUVAK_mulci(const CNUVAKSchedule& s) {
    const double p = s.param;
    forEachSample<0>(s, [p](double o) { return o * p; });
}

void NUVAK_mul2(const CNUVAKSchedule& s) {
    forEachSample<2>(s, [](double, double a, double b) { return a * b; });
}

void NUVAK_mul2i(const CNUVAKSchedule& s) {
    forEachSample<1>(s, [](double o, double a) { return o * a; });
}

void NUVAK_mul2addi(const CNUVAKSchedule& s) {
    forEachSample<2>(s, [](double o, double a, double b) { return o + a * b; });
}

void NUVAK_abs(const CNUVAKSchedule& s) {
    // fabs also clears the sign of -0.0.
    forEachSample<1>(s, [](double, double a) { return std::fabs(a); });
}

void NUVAK_sqrt(const CNUVAKSchedule& s) {
    // Negative inputs give NaN, as std::sqrt does.
    forEachSample<1>(s, [](double, double a) { return std::sqrt(a); });
}

void NUVAK_fill0(const CNUVAKSchedule& s) {
    // Writes +0.0 without reading any input.
    forEachSample<0>(s, [](double) { return 0.0; });
}

void NUVAK_fillc(const CNUVAKSchedule& s) {
    const double p = s.param;
    forEachSample<0>(s, [p](double) { return p; });
}

void NUVAK_filld(const CNUVAKSchedule& s) {
    if (s.sampleCount <= 0)
        return;
    // Taking a[0] into a local before the loop lets the output block be block a.
    const double a0 = s.data[1][0];
    forEachSample<0>(s, [a0](double) { return a0; });
}
