#include "Audio/Kernels/NUVAKCrossfade.h"

#include "Audio/Kernels/NUVAKKernel.h"

#include <cmath>

void NUVAK_xfadei(const CNUVAKSchedule& s) {
    CNUVAK_xfade* st = reinterpret_cast<CNUVAK_xfade*>(s.data[0]);
    const int N = s.sampleCount < 1 ? 1 : s.sampleCount; // the step pi / N needs N >= 1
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
        out[i] = (0.5 - sn) * a[i] + (sn + 0.5) * b[i];
        const double next = sn * k - prev;
        prev = sn;
        sn = next;
    }
    st->fadeSin = sn;
    st->fadeSinPrev = prev;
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
        out[i] = (0.5 - sn) * a[i] + (sn + 0.5) * c;
        const double next = sn * k - prev;
        prev = sn;
        sn = next;
    }
    st->fadeSin = sn;
    st->fadeSinPrev = prev;
}
