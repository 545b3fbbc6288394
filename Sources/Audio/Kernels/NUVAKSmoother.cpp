/*
 * Adaptive level smoothers that write each output as a followed level times a followed gain ratio
 * times a remaining ratio. The init kernel derives the one-pole coefficients c1, c3 and c6 from
 * freq and the sample rate and resets the running values; the clear kernel only resets them, so
 * init must run before processing. Both processing kernels keep their running values in locals and
 * store them back after the block.
 */
#include "Audio/Kernels/NUVAKSmoother.h"

#include "Audio/Kernels/NUVAKKernel.h"

namespace {

inline void resetSmoother(CNUVAK_wssmoother* st) {
    st->level = 1.0;
    st->gainT = 1.0;
    st->gainG = 1.0;
    st->ratioU = 1.0;
    st->ratioH = 1.0;
}

} // namespace

void NUVAK_wssmootheri(const CNUVAKSchedule& s) {
    CNUVAK_wssmoother* st = reinterpret_cast<CNUVAK_wssmoother*>(s.data[0]);
    const double fs = s.param;
    const double w = kNUVAKTwoPi * st->freq / fs;
    st->c1 = onePoleCoef(w);
    st->c3 = onePoleCoef(0.75 * w);
    st->c6 = onePoleCoef(0.5 * w);
    resetSmoother(st);
}

void NUVAK_wssmootherc(const CNUVAKSchedule& s) {
    resetSmoother(reinterpret_cast<CNUVAK_wssmoother*>(s.data[0]));
}

void NUVAK_wssmoother(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    CNUVAK_wssmoother* st = reinterpret_cast<CNUVAK_wssmoother*>(s.data[1]);
    const double* in = s.data[2];
    const double c1 = st->c1, c3 = st->c3, c6 = st->c6;
    double level = st->level, gainT = st->gainT, gainG = st->gainG;
    double ratioU = st->ratioU, ratioH = st->ratioH;
    for (int i = 0; i < n; ++i) {
        const double x = in[i];
        // The level step is divided by the smoothed gain, so it slows as gainG grows.
        level = level + (x - level) * c1 / gainG;
        const double r = x / level;
        const double c = r > gainG ? c3 : c1;
        gainT = gainT + (r - gainT) * c / ratioH;
        gainG = gainG + (gainT - gainG) * c / ratioH;
        const double q = r / gainG;
        if (q > ratioH) {
            ratioU = ratioU + (q - ratioU) * c6;
            ratioH = ratioH + (ratioU - ratioH) * c6;
        } else {
            // Here ratioH becomes r / gainG, so the output gainG * level * ratioH equals x: only a
            // rise of q above ratioH is smoothed, by c6.
            ratioH = ratioU = q;
        }
        out[i] = gainG * level * ratioH;
    }
    st->level = level;
    st->gainT = gainT;
    st->gainG = gainG;
    st->ratioU = ratioU;
    st->ratioH = ratioH;
}

void NUVAK_wssmoother2(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    CNUVAK_wssmoother* st = reinterpret_cast<CNUVAK_wssmoother*>(s.data[1]);
    const double* in = s.data[2];
    const double c1 = st->c1, c3 = st->c3, c6 = st->c6;
    double level = st->level, gainT = st->gainT, ratioU = st->ratioU;
    for (int i = 0; i < n; ++i) {
        const double x = in[i];
        level = level + (x - level) * c1;
        const double r = x / level;
        gainT = gainT + (r - gainT) * (r > gainT ? c3 : c1);
        const double q = r / gainT;
        // The same rule with single followers and undivided steps: the else branch gives gainT *
        // level * (r / gainT), which is x.
        if (q > ratioU)
            ratioU = ratioU + (q - ratioU) * c6;
        else
            ratioU = q;
        out[i] = gainT * level * ratioU;
    }
    st->level = level;
    st->gainT = gainT;
    st->ratioU = ratioU;
}
