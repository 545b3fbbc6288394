/*
 * Generates a raised-cosine cross-fade without a sine call per sample. The init kernel seeds a
 * two-term recurrence with two samples of the sine and its step factor, and each process kernel
 * advances it once per output sample. The pair is stored back so that a fade continues across
 * blocks. The single, paired and constant-target kernels share that recurrence and the mixing
 * formula, with the state record held by the caller.
 */
#include "Audio/Kernels/NUVAKCrossfade.h"

#include "Audio/Kernels/NUVAKKernel.h"

#include <cmath>

void NUVAK_xfadei(const CNUVAKSchedule& s) {
    CNUVAK_xfade* st = reinterpret_cast<CNUVAK_xfade*>(s.data[0]);
    const int N = s.sampleCount < 1 ? 1 : s.sampleCount; // the step pi / N needs N >= 1
    // The recurrence sin((j+1)x) = 2 cos x sin(jx) - sin((j-1)x), with x = pi / N, needs only the
    // current value, the previous one and 2 cos x. Example: phase 0 starts at sin(pi/2), so s =
    // 0.5 and the output is b; after N samples s reaches -0.5 and the output is a.
    const double x1 = kNUVAKPi / N;
    const double x2 = (2.0 * s.param + 0.5) * kNUVAKPi;
    st->fadeSin = 0.5 * std::sin(x2);
    st->fadeSinPrev = 0.5 * std::sin(x2 - x1);
    st->fadeK = 2.0 * std::cos(x1);
}

void NUVAK_xfade(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    CNUVAK_xfade* st = reinterpret_cast<CNUVAK_xfade*>(s.data[1]);
    const double* a = s.data[2];
    const double* b = s.data[3];
    const double k = st->fadeK;
    double sn = st->fadeSin, prev = st->fadeSinPrev;
    for (int i = 0; i < n; ++i) {
        // The weights 0.5 - s and s + 0.5 sum to 1 at every sample, so equal inputs pass through
        // unchanged.
        out[i] = (0.5 - sn) * a[i] + (sn + 0.5) * b[i];
        const double next = sn * k - prev;
        prev = sn;
        sn = next;
    }
    st->fadeSin = sn;
    st->fadeSinPrev = prev;
}

void NUVAKPair_xfade(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    const int n = a.sampleCount;
    // Stepping in one loop would start both channels from the same shared state; running the calls
    // in turn advances it through both, as two separate calls would.
    if (n != b.sampleCount || a.data[1] == b.data[1]) {
        NUVAK_xfade(a);
        NUVAK_xfade(b);
        return;
    }
    if (n <= 0)
        return;
    double* outA = a.data[0];
    double* outB = b.data[0];
    CNUVAK_xfade* stA = reinterpret_cast<CNUVAK_xfade*>(a.data[1]);
    CNUVAK_xfade* stB = reinterpret_cast<CNUVAK_xfade*>(b.data[1]);
    const double* fromA = a.data[2];
    const double* toA = a.data[3];
    const double* fromB = b.data[2];
    const double* toB = b.data[3];
    const double kA = stA->fadeK, kB = stB->fadeK;
    double snA = stA->fadeSin, prevA = stA->fadeSinPrev;
    double snB = stB->fadeSin, prevB = stB->fadeSinPrev;
    // Each channel's operations are NUVAK_xfade's, in its order.
    for (int i = 0; i < n; ++i) {
        outA[i] = (0.5 - snA) * fromA[i] + (snA + 0.5) * toA[i];
        outB[i] = (0.5 - snB) * fromB[i] + (snB + 0.5) * toB[i];
        const double nextA = snA * kA - prevA;
        const double nextB = snB * kB - prevB;
        prevA = snA;
        snA = nextA;
        prevB = snB;
        snB = nextB;
    }
    stA->fadeSin = snA;
    stA->fadeSinPrev = prevA;
    stB->fadeSin = snB;
    stB->fadeSinPrev = prevB;
}

void NUVAK_xfade0(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    CNUVAK_xfade* st = reinterpret_cast<CNUVAK_xfade*>(s.data[1]);
    const double* a = s.data[2];
    const double c = s.param;
    const double k = st->fadeK;
    double sn = st->fadeSin, prev = st->fadeSinPrev;
    for (int i = 0; i < n; ++i) {
        // The constant c takes the place of the second signal, so the fade runs between a and a
        // fixed level.
        out[i] = (0.5 - sn) * a[i] + (sn + 0.5) * c;
        const double next = sn * k - prev;
        prev = sn;
        sn = next;
    }
    st->fadeSin = sn;
    st->fadeSinPrev = prev;
}
