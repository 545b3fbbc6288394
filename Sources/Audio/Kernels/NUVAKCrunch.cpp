#include "Audio/Kernels/NUVAKCrunch.h"

#include "Audio/Kernels/NUVAKKernel.h"

#include <cmath>

#include <emmintrin.h>

namespace {

constexpr int kLastIndex = kNUVAKCrunchTableSize - 1;

// floor(v + 0.5) as a table index. The tables have 128 entries: an index
// outside them (a ratio outside 0..1, a not-a-number level) is clamped to the
// nearest entry instead of being read out of bounds.
inline int tableIndex(double v) {
    double r = v + 0.5;
    if (!(r >= 0.0))
        r = 0.0;
    if (r > static_cast<double>(kLastIndex))
        r = static_cast<double>(kLastIndex);
    return static_cast<int>(r);
}

// The attack stage smooths a positive gain. An input of 0 or below (or one that
// is not a number) lies outside that domain: it counts as 0 for the ratio and as
// this floor for the stages, so the smoothed value never reaches 0 and neither
// the ratio nor the inverse output becomes infinite or not a number.
constexpr double kAttackFloor = 1e-9;

struct Smoother {
    double s1, s2, s3, s4;
    inline void step(double v, const double* A, const double* B, const double* C, int k) {
        s1 = s1 + (v - s1) * A[k];
        s2 = s2 + (s1 - s2) * B[k];
        s3 = s3 + (s2 - s3) * B[k];
        s4 = s4 + (s3 - s4) * C[k];
    }
};

void attackTables(CNUVAK_crunchatk* st, double fs) {
    const double T = st->attackTime;
    const double step = kNUVAKTwoPi / fs;
    for (int i = 1; i < kNUVAKCrunchTableSize; ++i) {
        const double t = T * 0.007874015748031496 * i;
        double w = step / t;
        if (w < 0.0001)
            w = 0.0001;
        if (!(t > 0.0)) {
            // A non-positive attack time follows the input at once.
            st->tableA[i] = st->tableB[i] = st->tableC[i] = 1.0;
        } else if (st->attackType == 2) {
            st->tableA[i] = st->tableB[i] = st->tableC[i] = onePoleCoef(6.0 * w);
        } else {
            st->tableA[i] = onePoleCoef(7.56 * w);
            st->tableB[i] = onePoleCoef(1.31 * w);
            st->tableC[i] = onePoleCoef(1.5 * w);
        }
    }
    st->tableA[0] = st->tableA[1];
    st->tableB[0] = st->tableB[1];
    st->tableC[0] = st->tableC[1];
    st->outSelect = st->isRatio != 0 ? &st->ratio : &st->s4;
}

// Release tables and the curve's gain: the mean square of ln(u + 1) / u over
// one period of a full-scale 500 Hz and 2000 Hz tone at 44100 Hz, weighted
// equally, whatever the running sample rate.
void releaseTables(CNUVAK_crunchrls* st, double fs) {
    st->tableScale = 127.0;
    const double T = st->releaseTime;
    const double step = kNUVAKTwoPi / fs;
    for (int i = 1; i < kNUVAKCrunchTableSize; ++i) {
        const double w = i * step / (T * 127.0);
        st->tableA[i] = onePoleCoef(7.56 * w);
        st->tableB[i] = onePoleCoef(1.31 * w);
        st->tableC[i] = onePoleCoef(1.5 * w);
    }
    st->tableA[0] = st->tableA[1];
    st->tableB[0] = st->tableB[1];
    st->tableC[0] = st->tableC[1];
    st->drive = st->drive * 0.375;
    const double d = st->drive;
    double sum[2] = {0.0, 0.0};
    int count[2] = {0, 0};
    for (int f = 0; f < 2; ++f) {
        const double freq = CAutoGain::Freqs::value[f];
        const double w = kNUVAKTwoPi * freq / 44100.0;
        const int N = static_cast<int>(std::floor(44100.0 / freq + 0.5));
        const double k = 2.0 * std::cos(w);
        double y = 0.0, yPrev = std::sin(-w);
        for (int j = 0; j < N; ++j) {
            double u = std::fabs(y) * d;
            if (u < 0.005)
                u = 0.005;
            const double g = std::log(u + 1.0) / u;
            if (g >= 0.0) {
                sum[f] += g * g;
                count[f] += 1;
            }
            const double next = k * y - yPrev;
            yPrev = y;
            y = next;
        }
    }
    const double a = std::sqrt(0.5 * (sum[1] / count[1] + sum[0] / count[0]));
    st->gainInv = 1.0 / a;
    st->gain = 1.0 / st->gainInv;
}

inline void releaseStart(CNUVAK_crunchrls* st) {
    const double v = st->inverse == 1 ? st->gain : st->gainInv;
    st->s1 = st->s2 = st->s3 = st->s4 = v;
}

// One channel of NUVAK_crunchrls, the loop body as a step per sample, for the
// two-channel form: two of them step in one loop, their chains of dependent
// samples side by side, each through the kernel's operations in its order.
struct ReleaseChannel {
    double* out;
    CNUVAK_crunchrls* st;
    const double* in;
    const double *A, *B, *C;
    double drive, scale, gain;
    bool inverse;
    Smoother sm;

    explicit ReleaseChannel(const CNUVAKSchedule& s)
        : out(s.data[0]), st(reinterpret_cast<CNUVAK_crunchrls*>(s.data[1])), in(s.data[2]), A(st->tableA),
          B(st->tableB), C(st->tableC), drive(st->drive), scale(st->tableScale),
          gain(st->inverse != 1 ? st->gainInv : st->gain), inverse(st->inverse == 1),
          sm{st->s1, st->s2, st->s3, st->s4} {}

    inline void step(int i) {
        double v = in[i] * drive;
        if (v < 0.005)
            v = 0.005;
        if (!inverse) {
            const double g = std::log(v + 1.0) * gain / v;
            if (g > sm.s4)
                sm.step(g, A, B, C, tableIndex(sm.s4 * scale / g));
            else
                sm.s1 = sm.s2 = sm.s3 = sm.s4 = g;
        } else {
            const double g = v * gain / std::log(v + 1.0);
            if (g < sm.s4)
                sm.step(g, A, B, C, tableIndex(g * scale / sm.s4));
            else
                sm.s1 = sm.s2 = sm.s3 = sm.s4 = g;
        }
        out[i] = sm.s4;
    }
    void finish() {
        st->s1 = sm.s1;
        st->s2 = sm.s2;
        st->s3 = sm.s3;
        st->s4 = sm.s4;
    }
};

// One channel of NUVAK_crunchatk in the same way.
struct AttackChannel {
    double* out;
    CNUVAK_crunchatk* st;
    const double* in;
    const double *A, *B, *C;
    bool fixedIndex, isRatio, inverse;
    Smoother sm;
    double ratio;

    explicit AttackChannel(const CNUVAKSchedule& s)
        : out(s.data[0]), st(reinterpret_cast<CNUVAK_crunchatk*>(s.data[1])), in(s.data[2]), A(st->tableA),
          B(st->tableB), C(st->tableC), fixedIndex(st->attackType == 0), isRatio(st->isRatio != 0),
          inverse(st->inverse == 1), sm{st->s1, st->s2, st->s3, st->s4}, ratio(st->ratio) {}

    inline void step(int i) {
        double x = in[i];
        if (!(x > 0.0))
            x = 0.0;
        const double e = sm.s4;
        if (x < e)
            ratio = x / e;
        else if (x > e)
            ratio = e / x;
        else
            ratio = 1.0;
        const int k = fixedIndex ? kLastIndex : tableIndex(ratio * 127.0);
        sm.step(x > kAttackFloor ? x : kAttackFloor, A, B, C, k);
        double y;
        if (isRatio)
            y = ratio;
        else
            y = inverse ? 1.0 / sm.s4 : sm.s4;
        out[i] = y;
    }
    void finish() {
        st->s1 = sm.s1;
        st->s2 = sm.s2;
        st->s3 = sm.s3;
        st->s4 = sm.s4;
        st->ratio = ratio;
    }
};

// Two channels of one kernel in one loop: every sample of a, then of b, is
// read before it is written, and the calls share no block (the engine pairs
// only such calls), so each channel gets what the kernel gives it alone.
template <class Channel>
void runChannelPair(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    const int n = a.sampleCount;
    if (n <= 0)
        return;
    Channel ca(a), cb(b);
    for (int i = 0; i < n; ++i) {
        ca.step(i);
        cb.step(i);
    }
    ca.finish();
    cb.finish();
}

} // namespace

void NUVAKPair_crunchrls(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    if (a.sampleCount != b.sampleCount) {
        NUVAK_crunchrls(a);
        NUVAK_crunchrls(b);
        return;
    }
    runChannelPair<ReleaseChannel>(a, b);
}

void NUVAKPair_crunchatk(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    if (a.sampleCount != b.sampleCount) {
        NUVAK_crunchatk(a);
        NUVAK_crunchatk(b);
        return;
    }
    runChannelPair<AttackChannel>(a, b);
}

void CAutoGain::init(double sampleRate) {
    for (int f = 0; f < 2; ++f) {
        const double w = kNUVAKTwoPi * Freqs::value[f] / sampleRate;
        period[f] = static_cast<int32_t>(std::floor(sampleRate / Freqs::value[f] + 0.5));
        y[f] = 0.0;
        yPrev[f] = std::sin(-w);
        k[f] = 2.0 * std::cos(w);
        sum[f] = 0.0;
        count[f] = 0;
    }
}

void NUVAK_crunchatki(const CNUVAKSchedule& s) {
    CNUVAK_crunchatk* st = reinterpret_cast<CNUVAK_crunchatk*>(s.data[0]);
    attackTables(st, s.param);
    st->s1 = st->s2 = st->s3 = st->s4 = 1.0;
}

void NUVAK_crunchatku(const CNUVAKSchedule& s) {
    CNUVAK_crunchatk* st = reinterpret_cast<CNUVAK_crunchatk*>(s.data[0]);
    const CNUVAK_crunchatk* old = reinterpret_cast<const CNUVAK_crunchatk*>(s.data[1]);
    const double s1 = old->s1, s2 = old->s2, s3 = old->s3, s4 = old->s4;
    attackTables(st, s.param);
    st->s1 = s1;
    st->s2 = s2;
    st->s3 = s3;
    st->s4 = s4;
}

void NUVAK_crunchatkc(const CNUVAKSchedule& s) {
    CNUVAK_crunchatk* st = reinterpret_cast<CNUVAK_crunchatk*>(s.data[0]);
    st->s1 = st->s2 = st->s3 = st->s4 = 1.0;
}

void NUVAKPlain_crunchatk(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    CNUVAK_crunchatk* st = reinterpret_cast<CNUVAK_crunchatk*>(s.data[1]);
    const double* in = s.data[2];
    const double* A = st->tableA;
    const double* B = st->tableB;
    const double* C = st->tableC;
    const bool fixedIndex = st->attackType == 0;
    const bool isRatio = st->isRatio != 0;
    const bool inverse = st->inverse == 1;
    Smoother sm{st->s1, st->s2, st->s3, st->s4};
    double ratio = st->ratio;
    for (int i = 0; i < n; ++i) {
        double x = in[i];
        if (!(x > 0.0))
            x = 0.0;
        const double e = sm.s4;
        // Equal values (two zeros included) give the ratio 1.
        if (x < e)
            ratio = x / e;
        else if (x > e)
            ratio = e / x;
        else
            ratio = 1.0;
        const int k = fixedIndex ? kLastIndex : tableIndex(ratio * 127.0);
        sm.step(x > kAttackFloor ? x : kAttackFloor, A, B, C, k);
        // The output selector is resolved from isRatio here rather than through
        // the stored pointer, so a record that was copied or moved still works.
        double y;
        if (isRatio)
            y = ratio;
        else
            y = inverse ? 1.0 / sm.s4 : sm.s4;
        out[i] = y;
    }
    st->s1 = sm.s1;
    st->s2 = sm.s2;
    st->s3 = sm.s3;
    st->s4 = sm.s4;
    st->ratio = ratio;
}

// The attack kernel. With the fixed table index ("Type 1") and the stage as
// the output, the ratio of input and stage is read by nothing but the record's
// last value: the loop leaves it out (a division and two comparisons on the
// stage's chain of dependent samples) and the last sample's ratio is computed
// after it, from that sample's input and the stage before its step, as the
// plain form computes it. Other settings run the plain form.
void NUVAK_crunchatk(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    CNUVAK_crunchatk* st = reinterpret_cast<CNUVAK_crunchatk*>(s.data[1]);
    if (st->attackType != 0 || st->isRatio != 0) {
        NUVAKPlain_crunchatk(s);
        return;
    }
    double* out = s.data[0];
    const double* in = s.data[2];
    const double a = st->tableA[kLastIndex];
    const double b = st->tableB[kLastIndex];
    const double c = st->tableC[kLastIndex];
    const bool inverse = st->inverse == 1;
    double s1 = st->s1, s2 = st->s2, s3 = st->s3, s4 = st->s4;
    double lastInput = 0.0, lastStage = s4;
    for (int i = 0; i < n; ++i) {
        double x = in[i];
        if (!(x > 0.0))
            x = 0.0;
        lastInput = x;
        lastStage = s4;
        const double v = x > kAttackFloor ? x : kAttackFloor;
        s1 = s1 + (v - s1) * a;
        s2 = s2 + (s1 - s2) * b;
        s3 = s3 + (s2 - s3) * b;
        s4 = s4 + (s3 - s4) * c;
        out[i] = inverse ? 1.0 / s4 : s4;
    }
    // Equal values (two zeros included) give the ratio 1.
    if (lastInput < lastStage)
        st->ratio = lastInput / lastStage;
    else if (lastInput > lastStage)
        st->ratio = lastStage / lastInput;
    else
        st->ratio = 1.0;
    st->s1 = s1;
    st->s2 = s2;
    st->s3 = s3;
    st->s4 = s4;
}

void NUVAK_crunchrlsi(const CNUVAKSchedule& s) {
    CNUVAK_crunchrls* st = reinterpret_cast<CNUVAK_crunchrls*>(s.data[0]);
    releaseTables(st, s.param);
    releaseStart(st);
}

void NUVAK_crunchrlsu(const CNUVAKSchedule& s) {
    CNUVAK_crunchrls* st = reinterpret_cast<CNUVAK_crunchrls*>(s.data[0]);
    const CNUVAK_crunchrls* old = reinterpret_cast<const CNUVAK_crunchrls*>(s.data[1]);
    const double s1 = old->s1, s2 = old->s2, s3 = old->s3, s4 = old->s4;
    releaseTables(st, s.param);
    releaseStart(st);
    st->s1 = s1;
    st->s2 = s2;
    st->s3 = s3;
    st->s4 = s4;
}

void NUVAK_crunchrlsc(const CNUVAKSchedule& s) {
    releaseStart(reinterpret_cast<CNUVAK_crunchrls*>(s.data[0]));
}

void NUVAKPlain_crunchrls(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    CNUVAK_crunchrls* st = reinterpret_cast<CNUVAK_crunchrls*>(s.data[1]);
    const double* in = s.data[2];
    const double* A = st->tableA;
    const double* B = st->tableB;
    const double* C = st->tableC;
    const double drive = st->drive;
    const double scale = st->tableScale;
    Smoother sm{st->s1, st->s2, st->s3, st->s4};
    if (st->inverse != 1) {
        const double gainInv = st->gainInv;
        for (int i = 0; i < n; ++i) {
            double v = in[i] * drive;
            if (v < 0.005)
                v = 0.005;
            const double g = std::log(v + 1.0) * gainInv / v;
            if (g > sm.s4)
                sm.step(g, A, B, C, tableIndex(sm.s4 * scale / g));
            else
                sm.s1 = sm.s2 = sm.s3 = sm.s4 = g;
            out[i] = sm.s4;
        }
    } else {
        const double gain = st->gain;
        for (int i = 0; i < n; ++i) {
            double v = in[i] * drive;
            if (v < 0.005)
                v = 0.005;
            const double g = v * gain / std::log(v + 1.0);
            if (g < sm.s4)
                sm.step(g, A, B, C, tableIndex(g * scale / sm.s4));
            else
                sm.s1 = sm.s2 = sm.s3 = sm.s4 = g;
            out[i] = sm.s4;
        }
    }
    st->s1 = sm.s1;
    st->s2 = sm.s2;
    st->s3 = sm.s3;
    st->s4 = sm.s4;
}

// The release kernel over stretches of kReleaseStretch samples. Each sample's
// gain target g and scale / g depend on the input only (a logarithm and two
// divisions); they are computed a stretch ahead, in the same loop that runs the
// smoother over the stretch before, so that this work fills the time the
// smoother's chain of dependent samples leaves.
//
// That chain runs from one sample's last stage s4 through the next sample's
// table index, floor(s4 * scale / g + 0.5), and its four stages back to s4. The
// smoother steps with a quick index instead: the nearest integer to an
// estimate of s4 * (scale / g), formed without the division and without
// waiting for the sample's last three stages (s4 from the first stage of the
// same sample and the three others of the sample before, the stages' formulas
// multiplied out). The exact index is computed beside it, from the exact s4,
// and the two compared: the processor goes on with the quick index while the
// exact one is computed, and where the two differ (a quotient within a few
// units in the last place of a rounding boundary) the step is taken again with
// the exact one. Every stage so steps with the index the plain form uses: the
// same bits.
namespace {

constexpr int kReleaseStretch = 64;
constexpr int kReleaseRing = 2 * kReleaseStretch;

// The quick index: the nearest integer in the current rounding mode, kept
// inside the tables; any value is checked against the exact index before use.
inline int quickIndex(double q) { return _mm_cvtsd_si32(_mm_set_sd(q)) & kLastIndex; }

// Where the quick index was not the exact one: the step again from the stages
// before it, with the exact index. Out of line, so that the compiler keeps the
// check a branch (which the processor predicts and runs past) and the step
// reads the tables at the quick index, not at the exact one it equals.
[[gnu::noinline, gnu::cold]] Smoother stepAgain(Smoother before, double g, const double* A, const double* B,
                                                 const double* C, int exact) {
    before.step(g, A, B, C, exact);
    return before;
}

} // namespace

void NUVAK_crunchrls(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    CNUVAK_crunchrls* st = reinterpret_cast<CNUVAK_crunchrls*>(s.data[1]);
    const double* in = s.data[2];
    if (st->inverse == 1) {
        NUVAKPlain_crunchrls(s);
        return;
    }
    const double* A = st->tableA;
    const double* B = st->tableB;
    const double* C = st->tableC;
    const double drive = st->drive;
    const double scale = st->tableScale;
    const double gainInv = st->gainInv;
    // The smoother and the quotient estimate in locals of their own (kept in
    // registers), the two stretches of targets g and ratios scale / g in arrays.
    Smoother sm{st->s1, st->s2, st->s3, st->s4};
    double target[kReleaseRing];
    double ratio[kReleaseRing];
    // Entry i of the ring from input sample x.
    auto prepare = [&](int i, double x) {
        double v = x * drive;
        if (v < 0.005)
            v = 0.005;
        const double g = std::log(v + 1.0) * gainInv / v;
        target[i] = g;
        ratio[i] = scale / g;
    };
    const int first = n < kReleaseStretch ? n : kReleaseStretch;
    for (int j = 0; j < first; ++j)
        prepare(j, in[j]);
    // The estimate of s4 * scale / g for the next sample.
    double quotient = sm.s4 * ratio[0];
    // The smoother's step for ring entry i; its output.
    auto step = [&](int i) __attribute__((always_inline)) {
        const double g = target[i];
        const double next = ratio[(i + 1) & (kReleaseRing - 1)];
        if (g > sm.s4) {
            const Smoother before = sm;
            const int k = quickIndex(quotient);
            sm.step(g, A, B, C, k);
            const int exact = tableIndex(before.s4 * scale / g);
            if (k != exact)
                sm = stepAgain(before, g, A, B, C, exact);
            // s4 = s4' (1 - c) + c (1 - b) s3' + c b (1 - b) s2' + c b b s1 with s1
            // this sample's first stage, s2', s3', s4' the sample before's, b and
            // c the coefficients; times the next sample's scale / g.
            const double b = B[k], c = C[k];
            const double cb = c * b;
            quotient = (before.s4 * ((1.0 - c) * next) +
                        (before.s3 * ((c - cb) * next) + before.s2 * ((cb - cb * b) * next))) +
                       sm.s1 * ((cb * b) * next);
        } else {
            sm.s1 = sm.s2 = sm.s3 = sm.s4 = g;
            quotient = g * next;
        }
        return sm.s4;
    };
    // A stretch is read (the next one's input) before it is written, so the
    // output may be the input block. The ratio a step reads past the last
    // sample is never used for a step.
    for (int start = 0, at = 0; start < n; start += kReleaseStretch, at ^= kReleaseStretch) {
        const int m = n - start < kReleaseStretch ? n - start : kReleaseStretch;
        const int next = start + kReleaseStretch;
        const int ahead = n - next <= 0 ? 0 : n - next < kReleaseStretch ? n - next : kReleaseStretch;
        double* y = out + start;
        const double* x = in + next;
        const int following = at ^ kReleaseStretch;
        int j = 0;
        // Four steps, then four samples of the next stretch: the logarithm's
        // call leaves the smoother's registers to memory once per four steps.
        for (; j + 4 <= ahead; j += 4) {
            y[j] = step(at + j);
            y[j + 1] = step(at + j + 1);
            y[j + 2] = step(at + j + 2);
            y[j + 3] = step(at + j + 3);
            prepare(following + j, x[j]);
            prepare(following + j + 1, x[j + 1]);
            prepare(following + j + 2, x[j + 2]);
            prepare(following + j + 3, x[j + 3]);
        }
        for (; j < ahead; ++j) {
            prepare(following + j, x[j]);
            y[j] = step(at + j);
        }
        for (; j < m; ++j)
            y[j] = step(at + j);
    }
    st->s1 = sm.s1;
    st->s2 = sm.s2;
    st->s3 = sm.s3;
    st->s4 = sm.s4;
}

void NUVAK_gain(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    CNUVAK_gain* st = reinterpret_cast<CNUVAK_gain*>(s.data[1]);
    const double* in = s.data[2];
    const double c = st->c, G = st->target;
    double g0 = st->g0, g1 = st->g1, g2 = st->g2;
    for (int i = 0; i < n; ++i) {
        g0 = g0 + (G - g0) * c;
        g1 = g1 + (g0 - g1) * c;
        g2 = g2 + (g1 - g2) * c;
        out[i] = g2 * in[i];
    }
    st->g0 = g0;
    st->g1 = g1;
    st->g2 = g2;
}

void NUVAK_gainu(const CNUVAKSchedule& s) {
    CNUVAK_gain* st = reinterpret_cast<CNUVAK_gain*>(s.data[0]);
    const CNUVAK_gain* old = reinterpret_cast<const CNUVAK_gain*>(s.data[1]);
    const double g0 = old->g0, g1 = old->g1, g2 = old->g2;
    st->g0 = g0;
    st->g1 = g1;
    st->g2 = g2;
}
