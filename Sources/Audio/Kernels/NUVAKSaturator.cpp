#include "Audio/Kernels/NUVAKSaturator.h"

#include "Audio/Kernels/NUVAKCrunch.h"
#include "Audio/Kernels/NUVAKKernel.h"
#include "Audio/Kernels/NUVAKLanes.h"

#include <cmath>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define NUVAK_GAIN_WIDE_FORMS 1
#endif

namespace {

// The knee constants of two channels, [0] channel a, [1] channel b.
struct SaturatorKnees {
    double knee[2], kneeEnd[2], arcRadius2[2], arcOffset[2], slope[2];
};

// The gain stage (NUVAKSaturatorGain.inc), one form per vector width.
namespace gainPairs {
using V = NUVAKPairValue;
using M = NUVAKPairMask;
#define NUVAK_GAIN_LANES 2
#define NUVAK_GAIN_SQRT(v) nuvakSqrt(v)
#include "Audio/Kernels/NUVAKSaturatorGain.inc"
#undef NUVAK_GAIN_SQRT
#undef NUVAK_GAIN_LANES
} // namespace gainPairs

#if defined(NUVAK_GAIN_WIDE_FORMS)
#pragma GCC push_options
#pragma GCC target("avx2")
namespace gainAvx2 {
typedef double V __attribute__((vector_size(32)));
typedef int64_t M __attribute__((vector_size(32)));
#define NUVAK_GAIN_LANES 4
#define NUVAK_GAIN_SQRT(v) _mm256_sqrt_pd(v)
#include "Audio/Kernels/NUVAKSaturatorGain.inc"
#undef NUVAK_GAIN_SQRT
#undef NUVAK_GAIN_LANES
} // namespace gainAvx2
#pragma GCC pop_options

#endif

using GainStage = void (*)(const SaturatorKnees&, const double*, double*, int);

// The gain stage of the vector level in use and its lane count. Where the
// machine has AVX-512 too, the stage still runs in four-double vectors: the
// divider takes as long per lane in the wider registers, and their division
// and square roots slow the processor's clock for the rest of the render call
// (every section on at 4x, about 5 % in all).
GainStage gainStage(int& lanes) {
#if defined(NUVAK_GAIN_WIDE_FORMS)
    switch (nuvakVectorLevel()) {
    case NUVAKVectorLevel::Avx512:
    case NUVAKVectorLevel::Avx2:
        lanes = 4;
        return gainAvx2::gainsOf;
    case NUVAKVectorLevel::Default:
        break;
    }
#endif
    lanes = 2;
    return gainPairs::gainsOf;
}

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

// The per-sample computation of SaturatorRun over two channels side by side,
// lane 0 channel a, lane 1 channel b. Where the one-channel form branches, both
// sides are computed and each lane takes the side its own test picks; a side a
// lane does not take may hold anything (a square root of a negative number, a
// division by zero) without reaching the lane's result. Both channels run the
// same mode. The gains come from the gain stage (NUVAKSaturatorGain.inc).
struct SaturatorPairRun {
    using T = NUVAKPairValue;
    using M = NUVAKPairMask;
    T drive, apGain, b1, b2, a1, a2;
    T cGain, cEnv;
    T cRelease[4], cAttack[4];
    T w1, w2, gs1, gs2;
    T e[5];

    SaturatorPairRun(const CNUVAK_satdth& a, const CNUVAK_satdth& b)
        : drive{a.drive, b.drive}, apGain{a.apGain, b.apGain}, b1{a.b1, b.b1}, b2{a.b2, b.b2}, a1{a.a1, b.a1},
          a2{a.a2, b.a2}, cGain{a.cGain, b.cGain},
          cEnv{a.cEnv, b.cEnv}, w1{a.w1, b.w1}, w2{a.w2, b.w2}, gs1{a.gs1, b.gs1}, gs2{a.gs2, b.gs2},
          e{T{a.e0, b.e0}, T{a.e1, b.e1}, T{a.e2, b.e2}, T{a.e3, b.e3}, T{a.e4, b.e4}} {
        for (int k = 0; k < 4; ++k) {
            cRelease[k] = T{a.cReleaseEnv[k], b.cReleaseEnv[k]};
            cAttack[k] = T{a.cAttackEnv[k], b.cAttackEnv[k]};
        }
    }

    void store(CNUVAK_satdth& a, CNUVAK_satdth& b) const {
        CNUVAK_satdth* st[2] = {&a, &b};
        for (int k = 0; k < 2; ++k) {
            st[k]->w1 = w1[k];
            st[k]->w2 = w2[k];
            st[k]->gs1 = gs1[k];
            st[k]->gs2 = gs2[k];
            st[k]->e0 = e[0][k];
            st[k]->e1 = e[1][k];
            st[k]->e2 = e[2][k];
            st[k]->e3 = e[3][k];
            st[k]->e4 = e[4][k];
        }
    }

    static T choose(M take, T yes, T no) { return nuvakChoose(take, yes, no); }

    // The three stages of one sample, run over a stretch of samples one stage
    // at a time: only the all-pass and the smoothers carry a value from one
    // sample to the next, so the gains of a stretch (divisions and square
    // roots) do not wait for one another.
    // The all-pass: p of input x.
    inline T allPass(T x) {
        const T w = drive * x + a1 * w1 + a2 * w2;
        const T p = apGain * (w + b1 * w1 + b2 * w2);
        w2 = w1;
        w1 = w;
        return p;
    }
    // The smoothed gain (and envelope) applied to input x.
    template <bool Pumping>
    inline T apply(T x, T G) {
        gs1 = gs1 + (G - gs1) * cGain;
        gs2 = gs2 + (gs1 - gs2) * cGain;
        if constexpr (Pumping) {
            e[0] = e[0] + (gs2 - e[0]) * cEnv;
            for (int k = 1; k <= 4; ++k) {
                const T c = choose(e[k - 1] < e[k], cAttack[k - 1], cRelease[k - 1]);
                e[k] = e[k] + (e[k - 1] - e[k]) * c;
            }
            return x * gs2 * e[4];
        }
        return gs2 * x;
    }

    // Samples 0 .. n - 1, each output written after its input is read (the
    // output may be the input block). The all-pass runs over a stretch, the
    // gain stage over the whole stretch in the widest vectors at hand, then
    // the smoothers apply the gains while the all-pass runs over the next
    // stretch: two chains of dependent samples in one loop.
    template <bool Pumping>
    void run(const double* const* in, double* const* out, int n, T outGain, const SaturatorKnees& knees) {
        constexpr int kStretch = 64;
        int lanes = 2;
        const GainStage gains = gainStage(lanes);
        alignas(64) double p[2][2 * kStretch];
        alignas(64) double G[2 * kStretch];
        int count = n < kStretch ? n : kStretch;
        for (int i = 0; i < count; ++i)
            store(p[0], i, allPass(NUVAKWide<2>::load(in, i)));
        int current = 0;
        for (int from = 0; from < n;) {
            // Whole vectors; the entries past the stretch are 0 (a gain of 1).
            const int used = 2 * count;
            const int padded = (used + lanes - 1) / lanes * lanes;
            for (int k = used; k < padded; ++k)
                p[current][k] = 0.0;
            gains(knees, p[current], G, padded);
            const int next = from + count;
            const int nextCount = n - next < kStretch ? n - next : kStretch;
            double* ahead = p[current ^ 1];
            int i = 0;
            for (; i < nextCount; ++i) {
                store(ahead, i, allPass(NUVAKWide<2>::load(in, next + i)));
                const T y = apply<Pumping>(NUVAKWide<2>::load(in, from + i), fetch(G, i)) * outGain;
                NUVAKWide<2>::store(out, from + i, y);
            }
            for (; i < count; ++i)
                NUVAKWide<2>::store(out, from + i, apply<Pumping>(NUVAKWide<2>::load(in, from + i), fetch(G, i)) * outGain);
            from = next;
            count = nextCount;
            current ^= 1;
        }
    }

    static void store(double* to, int i, T v) { __builtin_memcpy(to + 2 * i, &v, sizeof v); }
    static T fetch(const double* from, int i) {
        T v;
        __builtin_memcpy(&v, from + 2 * i, sizeof v);
        return v;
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

void NUVAKPair_satdth(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    CNUVAK_satdth* sa = reinterpret_cast<CNUVAK_satdth*>(a.data[1]);
    CNUVAK_satdth* sb = reinterpret_cast<CNUVAK_satdth*>(b.data[1]);
    const bool pumping = sa->mode == 1;
    if (pumping != (sb->mode == 1)) {
        // Channels in different modes run one after the other.
        NUVAK_satdth(a);
        NUVAK_satdth(b);
        return;
    }
    const int n = a.sampleCount;
    if (n <= 0)
        return;
    const double* in[2] = {a.data[2], b.data[2]};
    double* out[2] = {a.data[0], b.data[0]};
    const NUVAKPairValue outGain = {sa->outGain, sb->outGain};
    const SaturatorKnees knees = {{sa->knee, sb->knee},
                                  {sa->kneeEnd, sb->kneeEnd},
                                  {sa->arcRadius2, sb->arcRadius2},
                                  {sa->arcOffset, sb->arcOffset},
                                  {sa->slope, sb->slope}};
    SaturatorPairRun run(*sa, *sb);
    if (pumping)
        run.run<true>(in, out, n, outGain, knees);
    else
        run.run<false>(in, out, n, outGain, knees);
    run.store(*sa, *sb);
}
