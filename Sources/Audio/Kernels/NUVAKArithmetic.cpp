// Element-wise kernels. Each reads its constants once, then makes one forward
// pass in which output sample i depends only on input samples i, so an input
// may be the output block itself and the loops vectorise.
#include "Audio/Kernels/NUVAKArithmetic.h"

#include "Audio/Kernels/NUVAKKernel.h"

#include <cmath>

void NUVAK_copy(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = a[i];
}

void NUVAK_addc(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    const double p = s.param;
    double* o = s.data[0];
    const double* a = s.data[1];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = a[i] + p;
}

void NUVAK_addcid(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double a0 = s.data[1][0];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = o[i] + a0;
}

void NUVAK_add2(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = a[i] + b[i];
}

void NUVAK_add2i(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = o[i] + a[i];
}

void NUVAK_add3(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    const double* c = s.data[3];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = (a[i] + b[i]) + c[i];
}

void NUVAK_add4(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    const double* c = s.data[3];
    const double* d = s.data[4];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = ((a[i] + b[i]) + c[i]) + d[i];
}

void NUVAK_sub2(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = a[i] - b[i];
}

// The "at least" tests are written on the difference: a - b >= 0 also holds
// for a negative zero difference, so equal operands give the first one.
void NUVAK_max2(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i) {
        const double x = a[i], y = b[i];
        o[i] = (x - y >= 0.0) ? x : y;
    }
}

void NUVAK_max2i(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i) {
        const double x = a[i], y = o[i];
        o[i] = (x > y) ? x : y; // writing y back leaves o[i] unchanged
    }
}

void NUVAK_max3(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    const double* c = s.data[3];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i) {
        const double x = a[i], y = b[i], z = c[i];
        const double w = (x > y) ? x : y;
        o[i] = (w - z >= 0.0) ? w : z;
    }
}

void NUVAK_max4(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    const double* c = s.data[3];
    const double* d = s.data[4];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i) {
        const double x = a[i], y = b[i], z = c[i], v = d[i];
        const double w1 = (x > y) ? x : y;
        const double w2 = (z > v) ? z : v;
        o[i] = (w1 - w2 >= 0.0) ? w1 : w2;
    }
}

void NUVAK_min2(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i) {
        const double x = a[i], y = b[i];
        o[i] = (x - y >= 0.0) ? y : x;
    }
}

void NUVAK_min3(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    const double* c = s.data[3];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i) {
        const double x = a[i], y = b[i], z = c[i];
        const double w = (x < y) ? x : y;
        o[i] = (w - z >= 0.0) ? z : w;
    }
}

void NUVAK_min4(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    const double* c = s.data[3];
    const double* d = s.data[4];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i) {
        const double x = a[i], y = b[i], z = c[i], v = d[i];
        const double w1 = (x < y) ? x : y;
        const double w2 = (z < v) ? z : v;
        o[i] = (w1 - w2 >= 0.0) ? w2 : w1;
    }
}

void NUVAK_mix(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    const double p = s.param;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i) {
        const double y = b[i];
        o[i] = y + (a[i] - y) * p;
    }
}

void NUVAK_mix2(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    const double k0 = s.data[3][0];
    const double k1 = s.data[3][1];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = a[i] * k0 + b[i] * k1;
}

void NUVAK_mixb(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    const double* c = s.data[3];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i) {
        const double y = b[i];
        o[i] = y + (a[i] - y) * c[i];
    }
}

void NUVAK_mixbc(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    const double p = s.param;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    const double* c = s.data[3];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i) {
        const double y = b[i];
        o[i] = (y + (a[i] - y) * c[i]) * p;
    }
}

void NUVAK_add2mul(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    const double p = s.param;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = (a[i] + b[i]) * p;
}

void NUVAK_add3mul(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    const double p = s.param;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    const double* c = s.data[3];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = ((a[i] + b[i]) + c[i]) * p;
}

void NUVAK_mulc(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    const double p = s.param;
    double* o = s.data[0];
    const double* a = s.data[1];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = a[i] * p;
}

void NUVAK_mulci(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    const double p = s.param;
    double* o = s.data[0];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = o[i] * p;
}

void NUVAK_mul2(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = a[i] * b[i];
}

void NUVAK_mul2i(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = o[i] * a[i];
}

void NUVAK_mul2addi(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = o[i] + a[i] * b[i];
}

void NUVAK_abs(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = std::fabs(a[i]);
}

void NUVAK_sqrt(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = std::sqrt(a[i]);
}

void NUVAK_fill0(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = 0.0;
}

void NUVAK_fillc(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    const double p = s.param;
    double* o = s.data[0];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = p;
}

void NUVAK_filld(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double a0 = s.data[1][0];
    NUVAK_INDEPENDENT_LOOP
    for (int i = 0; i < n; ++i)
        o[i] = a0;
}
