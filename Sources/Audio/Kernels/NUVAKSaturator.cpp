#include "Audio/Kernels/NUVAKSaturator.h"

#include "Audio/Kernels/NUVAKCrunch.h"
#include "Audio/Kernels/NUVAKKernel.h"

#include <cmath>

namespace {

// The per-sample gain computation on a local copy of the running fields, so
// that the block loop keeps them in registers.
struct SaturatorRun {
    // constants
    double drive, apGain, b1, b2, a1, a2;
    double slope, knee, arcOffset, kneeEnd, arcRadius2;
    double cGain, cEnv;
    double cRelease[4], cAttack[4];
    bool pumping;
    // running values
    double w1, w2, gs1, gs2;
    double e[5];

    explicit SaturatorRun(const CNUVAK_satdth& st)
        : drive(st.drive), apGain(st.apGain), b1(st.b1), b2(st.b2), a1(st.a1), a2(st.a2), slope(st.slope),
          knee(st.knee), arcOffset(st.arcOffset), kneeEnd(st.kneeEnd), arcRadius2(st.arcRadius2),
          cGain(st.cGain), cEnv(st.cEnv), pumping(st.mode == 1), w1(st.w1), w2(st.w2), gs1(st.gs1),
          gs2(st.gs2), e{st.e0, st.e1, st.e2, st.e3, st.e4} {
        for (int k = 0; k < 4; ++k) {
            cRelease[k] = st.cReleaseEnv[k];
            cAttack[k] = st.cAttackEnv[k];
        }
    }

    void store(CNUVAK_satdth& st) const {
        st.w1 = w1;
        st.w2 = w2;
        st.gs1 = gs1;
        st.gs2 = gs2;
        st.e0 = e[0];
        st.e1 = e[1];
        st.e2 = e[2];
        st.e3 = e[3];
        st.e4 = e[4];
    }

    // The knee: 0 up to `knee`, a circular arc up to `kneeEnd`, then u * slope.
    inline double h(double u) const {
        if (u <= knee)
            return 0.0;
        if (u < kneeEnd) {
            const double d = u - knee;
            return std::sqrt(arcRadius2 - d * d) + arcOffset;
        }
        return u * slope;
    }

    // The result for one input sample, before the output gain.
    template <bool Pumping>
    inline double step(double x) {
        const double w = drive * x + a1 * w1 + a2 * w2;
        const double p = apGain * (w + b1 * w1 + b2 * w2);
        w2 = w1;
        w1 = w;
        double G = 1.0;
        if (p != 0.0) {
            G = 1.0 + h(p - 1.0) / p;
            const double q = p * (-0.3333333333333333) * G;
            if (q != 0.0)
                G = G * (1.0 + h(q - 1.0) / q);
        }
        gs1 = gs1 + (G - gs1) * cGain;
        gs2 = gs2 + (gs1 - gs2) * cGain;
        if constexpr (Pumping) {
            e[0] = e[0] + (gs2 - e[0]) * cEnv;
            for (int k = 1; k <= 4; ++k) {
                const double c = e[k - 1] < e[k] ? cAttack[k - 1] : cRelease[k - 1];
                e[k] = e[k] + (e[k - 1] - e[k]) * c;
            }
            return x * gs2 * e[4];
        }
        return gs2 * x;
    }
};

inline void clearRunning(CNUVAK_satdth& st) {
    st.gs1 = st.gs2 = 1.0;
    st.e0 = st.e1 = st.e2 = st.e3 = st.e4 = 1.0;
    st.w1 = st.w2 = 0.0;
}

} // namespace

void CNUVAK_satdth::init(double fs) {
    knee = -0.99;
    slope = -1.0;
    const double phi = (kNUVAKPi - std::atan(-slope)) / 2.0;
    arcOffset = -0.99 * std::tan(phi);
    kneeEnd = arcOffset * std::sin(-2.0 * phi) - 0.99;
    arcRadius2 = arcOffset * arcOffset;

    const double r = 0.71349439;
    const double rInv = 1.4015527157823904;
    const double theta = kNUVAKTwoPi * phaseFreq / fs;
    const double ct = std::cos(theta), sn = std::sin(theta);
    b1 = -2.0 * rInv * ct;
    const double bs = rInv * sn, bc = rInv * ct;
    b2 = bs * bs + bc * bc;
    a1 = 2.0 * r * ct;
    const double as = r * sn, ac = r * ct;
    a2 = -(as * as + ac * ac);
    apGain = 0.5090742445614721;
    w1 = w2 = 0.0;

    cGain = onePoleCoef(kNUVAKTwoPi * 8000.0 / fs);
    cEnv = onePoleCoef(kNUVAKTwoPi * 50.0 / fs);
    const double wr = kNUVAKTwoPi * 12.048192771084336 / fs;
    const double wa = kNUVAKTwoPi * 1204.8192771084337 / fs;
    cReleaseEnv[0] = onePoleCoef(7.56 * wr);
    cReleaseEnv[1] = onePoleCoef(1.31 * wr);
    cReleaseEnv[2] = cReleaseEnv[1];
    cReleaseEnv[3] = onePoleCoef(1.5 * wr);
    cAttackEnv[0] = onePoleCoef(7.56 * wa);
    cAttackEnv[1] = onePoleCoef(1.31 * wa);
    cAttackEnv[2] = cAttackEnv[1];
    cAttackEnv[3] = onePoleCoef(1.5 * wa);

    // Output level of one period of a unit 500 Hz and 2000 Hz sine, positive and
    // negative halves measured apart.
    double A = 0.0;
    for (int f = 0; f < 2; ++f) {
        const double freq = CAutoGain::Freqs::value[f];
        const double w = kNUVAKTwoPi * freq / fs;
        const int N = static_cast<int>(std::floor(fs / freq + 0.5));
        clearRunning(*this);
        SaturatorRun run(*this);
        const double k = 2.0 * std::cos(w);
        double y = 0.0, yPrev = std::sin(-w);
        double sum[2] = {0.0, 0.0};
        int count[2] = {0, 0};
        for (int j = 0; j < N; ++j) {
            const double v = run.pumping ? run.step<true>(y) : run.step<false>(y);
            const int g = v >= 0.0 ? 0 : 1;
            sum[g] += v * v;
            count[g] += 1;
            const double next = k * y - yPrev;
            yPrev = y;
            y = next;
        }
        for (int g = 0; g < 2; ++g)
            if (count[g] > 0)
                A += std::sqrt(sum[g] / count[g]);
    }
    // No measurement (a rate too low for a single sample of a tone) leaves the
    // output gain at 1.
    outGain = A > 0.0 ? 2.8284 / A : 1.0;
    clearRunning(*this);
}

void NUVAK_satdthi(const CNUVAKSchedule& s) { reinterpret_cast<CNUVAK_satdth*>(s.data[0])->init(s.param); }

void NUVAK_satdthc(const CNUVAKSchedule& s) { clearRunning(*reinterpret_cast<CNUVAK_satdth*>(s.data[0])); }

void NUVAK_satdth(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    CNUVAK_satdth* st = reinterpret_cast<CNUVAK_satdth*>(s.data[1]);
    const double* in = s.data[2];
    const double outGain = st->outGain;
    SaturatorRun run(*st);
    if (run.pumping) {
        for (int i = 0; i < n; ++i)
            out[i] = run.step<true>(in[i]) * outGain;
    } else {
        for (int i = 0; i < n; ++i)
            out[i] = run.step<false>(in[i]) * outGain;
    }
    run.store(*st);
}
