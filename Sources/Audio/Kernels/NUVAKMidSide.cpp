// Mid/side kernels. Both inputs of a sample are read before either output is
// written, so every output may share its block with either input.
#include "Audio/Kernels/NUVAKMidSide.h"

#include "Audio/Kernels/NUVAKKernel.h"

void NUVAK_msenc(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* mid = s.data[0];
    double* side = s.data[1];
    const double* left = s.data[2];
    const double* right = s.data[3];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i) {
        const double l = left[i], r = right[i];
        // `d` is the side, (l - r) / 2, and mid is formed as d + r, which equals (l + r) / 2. With
        // l = 1 and r = 3, d = -1 and mid = 2.
        const double d = (r - l) * (-0.5);
        mid[i] = d + r;
        side[i] = d;
    }
}

void NUVAK_msdec(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* left = s.data[0];
    double* right = s.data[1];
    const double* mid = s.data[2];
    const double* side = s.data[3];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i) {
        const double m = mid[i], d = side[i];
        // The inverse of `NUVAK_msenc`: mid 2 and side -1 give left 1 and right 3.
        left[i] = d + m;
        right[i] = m - d;
    }
}

void NUVAK_msmodenc(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o0 = s.data[0];
    double* o1 = s.data[1];
    const double* i0 = s.data[2];
    const double* i1 = s.data[3];
    // Both gains are read once before the loop, from the first two doubles of argument 4.
    const double gM = s.data[4][0], gS = s.data[4][1];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i) {
        const double a = i0[i], b = i1[i];
        // The gains scale the mid and side of the plain encoding.
        o0[i] = gM * (a + b) / 2.0;
        o1[i] = gS * (a - b) / 2.0;
    }
}

void NUVAK_msmoddec(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o0 = s.data[0];
    double* o1 = s.data[1];
    const double* i0 = s.data[2];
    const double* i1 = s.data[3];
    const double gM = s.data[4][0], gS = s.data[4][1];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i) {
        const double a = i0[i], b = i1[i];
        // Decodes, with the gains applied to mid and side before summing.
        o0[i] = gM * a + gS * b;
        o1[i] = gM * a - gS * b;
    }
}

void NUVAK_msmodinl(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o0 = s.data[0];
    double* o1 = s.data[1];
    const double* i0 = s.data[2];
    const double* i1 = s.data[3];
    const double gM = s.data[4][0], gS = s.data[4][1];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i) {
        const double a = i0[i], b = i1[i];
        // Encodes with gains and decodes in the same pass. Gains of 1 give back the inputs up to
        // rounding, and gS = 0 sends the scaled mid to both outputs.
        const double M = gM * (a + b) / 2.0;
        const double S = gS * (a - b) / 2.0;
        o0[i] = M + S;
        o1[i] = M - S;
    }
}
