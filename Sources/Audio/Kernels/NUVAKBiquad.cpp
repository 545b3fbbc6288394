// Biquad section kernels. The process kernels keep coefficients and history
// in locals for the whole block and store the history once at its end; each
// output sample is written after its input sample is read, so the output may
// be the input block. The two-channel forms run the same loop over two
// channels side by side (Kernels/NUVAKLanes.h).
#include "Audio/Kernels/NUVAKBiquad.h"

#include "Audio/Kernels/NUVAKKernel.h"
#include "Audio/Kernels/NUVAKLanes.h"

#include <cstddef>

namespace {

// Shapes other than Common fix the feed-forward taps: LowPass 1, 2, 1; HighPass 1, -2, 1; BandPass
// 1, 0, -1; Notch 1, c1, 1. Only Common reads both c1 and c2.
enum class Shape { Common, LowPass, HighPass, BandPass, Notch };

template <Shape S, bool Gain>
inline void runBiquad(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    // An empty call returns before the record is touched, so its history stays as it was.
    if (n <= 0)
        return;
    double* out = s.data[0];
    CNUVAK_fltbiq* st = reinterpret_cast<CNUVAK_fltbiq*>(s.data[1]);
    const double* in = s.data[2];
    const double g = s.param;
    const double c1 = st->c1, c2 = st->c2, d1 = st->d1, d2 = st->d2;
    double w1 = st->w1, w2 = st->w2;
    for (int i = 0; i < n; ++i) {
        // w is the section's inner value: the input plus d1 and d2 times the two previous w's. y
        // adds the feed-forward taps to w, whose own tap is 1. Example: LowPass with w1 = 1, w2 =
        // 0, input 0 and d1 = d2 = 0 gives w = 0 and y = 2.
        const double w = (w1 * d1 + w2 * d2) + in[i];
        double y;
        if constexpr (S == Shape::Common)
            y = (w1 * c1 + w2 * c2) + w;
        else if constexpr (S == Shape::LowPass)
            y = ((w1 + w1) + w2) + w;
        else if constexpr (S == Shape::HighPass)
            y = ((w2 - w1) - w1) + w;
        else if constexpr (S == Shape::BandPass)
            y = w - w2;
        else
            y = (w1 * c1 + w2) + w;
        // The gain forms scale only the output; the history holds ungained values.
        out[i] = Gain ? y * g : y;
        // The history shifts only after the output, so w2 takes the old w1.
        w2 = w1;
        w1 = w;
    }
    st->w1 = w1;
    st->w2 = w2;
}

// The same loop over W channels at once, each with its own record and gain.
template <Shape S, bool Gain, int W>
inline void runBiquadWide(const NUVAKChannels<W>& c) {
    using Wide = NUVAKWide<W>;
    using T = typename Wide::T;
    // All W channels run over the first channel's sample count, so they must share it.
    const int n = c.schedule[0]->sampleCount;
    if (n <= 0)
        return;
    double* out[W];
    double* st[W];
    const double* in[W];
    c.blocks(0, out);
    c.blocks(1, st);
    c.constBlocks(2, in);
    // Fields are counted in doubles, so Wide::field and setField address each field by its double
    // index in every channel's record.
    constexpr int kC1 = offsetof(CNUVAK_fltbiq, c1) / sizeof(double), kC2 = offsetof(CNUVAK_fltbiq, c2) / sizeof(double);
    constexpr int kD1 = offsetof(CNUVAK_fltbiq, d1) / sizeof(double), kD2 = offsetof(CNUVAK_fltbiq, d2) / sizeof(double);
    constexpr int kW1 = offsetof(CNUVAK_fltbiq, w1) / sizeof(double), kW2 = offsetof(CNUVAK_fltbiq, w2) / sizeof(double);
    // One gain per lane, from each channel's own param.
    const T g = c.param();
    const T c1 = Wide::field(st, kC1), c2 = Wide::field(st, kC2), d1 = Wide::field(st, kD1), d2 = Wide::field(st, kD2);
    T w1 = Wide::field(st, kW1), w2 = Wide::field(st, kW2);
    for (int i = 0; i < n; ++i) {
        const T w = (w1 * d1 + w2 * d2) + Wide::load(in, i);
        T y;
        if constexpr (S == Shape::Common)
            y = (w1 * c1 + w2 * c2) + w;
        else if constexpr (S == Shape::LowPass)
            y = ((w1 + w1) + w2) + w;
        else if constexpr (S == Shape::HighPass)
            y = ((w2 - w1) - w1) + w;
        else if constexpr (S == Shape::BandPass)
            y = w - w2;
        else
            y = (w1 * c1 + w2) + w;
        Wide::store(out, i, Gain ? y * g : y);
        w2 = w1;
        w1 = w;
    }
    // Each channel's history goes back to its own record.
    Wide::setField(st, kW1, w1);
    Wide::setField(st, kW2, w2);
}

template <Shape S, bool Gain>
void runBiquadPair(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    runBiquadWide<S, Gain, 2>(nuvakTwoChannels(a, b));
}

// One section of runBiquadWide over two channels, held in locals, stepped one
// sample at a time.
template <Shape S, bool Gain>
struct PairSection {
    using Wide = NUVAKWide<2>;
    using T = Wide::T;
    static constexpr int kC1 = offsetof(CNUVAK_fltbiq, c1) / sizeof(double);
    static constexpr int kC2 = offsetof(CNUVAK_fltbiq, c2) / sizeof(double);
    static constexpr int kD1 = offsetof(CNUVAK_fltbiq, d1) / sizeof(double);
    static constexpr int kD2 = offsetof(CNUVAK_fltbiq, d2) / sizeof(double);
    static constexpr int kW1 = offsetof(CNUVAK_fltbiq, w1) / sizeof(double);
    static constexpr int kW2 = offsetof(CNUVAK_fltbiq, w2) / sizeof(double);
    // st is declared before the lane values, so it is initialised first and the field reads in the
    // constructor's list see both records.
    double* st[2];
    T g, c1, c2, d1, d2, w1, w2;

    PairSection(const CNUVAKSchedule& a, const CNUVAKSchedule& b)
        : st{a.data[1], b.data[1]}, g{a.param, b.param}, c1(Wide::field(st, kC1)), c2(Wide::field(st, kC2)),
          d1(Wide::field(st, kD1)), d2(Wide::field(st, kD2)), w1(Wide::field(st, kW1)), w2(Wide::field(st, kW2)) {}

    // The same recurrence as runBiquad. The gain scales only the returned value, after the history
    // has shifted.
    inline T step(T x) {
        const T w = (w1 * d1 + w2 * d2) + x;
        T y;
        if constexpr (S == Shape::Common)
            y = (w1 * c1 + w2 * c2) + w;
        else if constexpr (S == Shape::LowPass)
            y = ((w1 + w1) + w2) + w;
        else if constexpr (S == Shape::HighPass)
            y = ((w2 - w1) - w1) + w;
        else if constexpr (S == Shape::BandPass)
            y = w - w2;
        else
            y = (w1 * c1 + w2) + w;
        w2 = w1;
        w1 = w;
        return Gain ? y * g : y;
    }
    // Only finish stores the history; without it the records keep their old w1 and w2.
    void finish() {
        Wide::setField(st, kW1, w1);
        Wide::setField(st, kW2, w2);
    }
};

// Two sections in series over two channels. Sample i of the second section
// takes the first section's output at sample i, the value the first section
// writes there; both outputs are written (the first's block may be read
// elsewhere). Every sample is read before anything is written at its place,
// so any of the blocks may be the same block.
template <Shape S, bool Gain1, bool Gain2>
void runBiquadCascade(const CNUVAKSchedule& a1, const CNUVAKSchedule& a2, const CNUVAKSchedule& b1,
                      const CNUVAKSchedule& b2) {
    using Wide = NUVAKWide<2>;
    using T = Wide::T;
    // The first pair's sample count governs all four sections.
    const int n = a1.sampleCount;
    if (n <= 0)
        return;
    // Input comes from the first sections only. The second sections' own input blocks are never
    // read: each takes the first section's output directly.
    const double* in[2] = {a1.data[2], b1.data[2]};
    double* mid[2] = {a1.data[0], b1.data[0]};
    double* out[2] = {a2.data[0], b2.data[0]};
    PairSection<S, Gain1> first(a1, b1);
    PairSection<S, Gain2> second(a2, b2);
    for (int i = 0; i < n; ++i) {
        // With Gain1, the gained output of the first section is both what mid holds and what the
        // second section receives.
        const T y = first.step(Wide::load(in, i));
        Wide::store(mid, i, y);
        Wide::store(out, i, second.step(y));
    }
    first.finish();
    second.finish();
}

// The rational factor r(u) = (1 - 24 / P(2u)) / u of the level-dependent biquad,
// P(v) = (((v + 3) v + 6) v + 12) v + 24: close to 1 for small u, to 1/u for
// large u.
inline double levelFactor(double u) {
    // Example: u = 1 gives v = 2, P = 112 and r = (1 - 24/112) / 1 ≈ 0.786; u = 10 gives P =
    // 186664 and r ≈ 0.09999. At u = 0 it would divide by zero, so fltheq clamps the level first.
    const double v = u + u;
    const double p = (((v + 3.0) * v + 6.0) * v + 12.0) * v + 24.0;
    return (1.0 - 24.0 / p) / u;
}

} // namespace

void NUVAK_fltbiqi(const CNUVAKSchedule& s) {
    // The four coefficients c1, c2, d1, d2 come from block 1 in that order, and the history starts
    // at zero.
    CNUVAK_fltbiq* st = reinterpret_cast<CNUVAK_fltbiq*>(s.data[0]);
    const double* c = s.data[1];
    // Every coefficient is read before the record is written, so block 1 may be the record's
    // block.
    const double c1 = c[0], c2 = c[1], d1 = c[2], d2 = c[3];
    st->c1 = c1;
    st->c2 = c2;
    st->d1 = d1;
    st->d2 = d2;
    st->w1 = 0.0;
    st->w2 = 0.0;
}

// Carries old's history into st under the new coefficients from block 2.
void NUVAK_fltbiqu(const CNUVAKSchedule& s) {
    CNUVAK_fltbiq* st = reinterpret_cast<CNUVAK_fltbiq*>(s.data[0]);
    const CNUVAK_fltbiq* old = reinterpret_cast<const CNUVAK_fltbiq*>(s.data[1]);
    const double* c = s.data[2];
    // Everything is read before anything is written: old may be st.
    const double w1 = old->w1, w2 = old->w2;
    const double c1 = c[0], c2 = c[1], d1 = c[2], d2 = c[3];
    st->c1 = c1;
    st->c2 = c2;
    st->d1 = d1;
    st->d2 = d2;
    st->w1 = w1;
    st->w2 = w2;
}

// Ten process kernels: five shapes, each plain and gained.
void NUVAK_fltbiqcommon(const CNUVAKSchedule& s) { runBiquad<Shape::Common, false>(s); }
void NUVAK_fltbiqcommong(const CNUVAKSchedule& s) { runBiquad<Shape::Common, true>(s); }
void NUVAK_fltbiqlp(const CNUVAKSchedule& s) { runBiquad<Shape::LowPass, false>(s); }
void NUVAK_fltbiqlpg(const CNUVAKSchedule& s) { runBiquad<Shape::LowPass, true>(s); }
void NUVAK_fltbiqhp(const CNUVAKSchedule& s) { runBiquad<Shape::HighPass, false>(s); }
void NUVAK_fltbiqhpg(const CNUVAKSchedule& s) { runBiquad<Shape::HighPass, true>(s); }
void NUVAK_fltbiqbp(const CNUVAKSchedule& s) { runBiquad<Shape::BandPass, false>(s); }
void NUVAK_fltbiqbpg(const CNUVAKSchedule& s) { runBiquad<Shape::BandPass, true>(s); }
void NUVAK_fltbiqnotch(const CNUVAKSchedule& s) { runBiquad<Shape::Notch, false>(s); }
void NUVAK_fltbiqnotchg(const CNUVAKSchedule& s) { runBiquad<Shape::Notch, true>(s); }

#define NUVAK_BIQUAD_PAIR(name, shape, gain)                                                                  \
    void NUVAKPair_##name(const CNUVAKSchedule& a, const CNUVAKSchedule& b) { runBiquadPair<shape, gain>(a, b); }
// Each line defines NUVAKPair_<name>, the two-channel form of the kernel of that name.
NUVAK_BIQUAD_PAIR(fltbiqcommon, Shape::Common, false)
NUVAK_BIQUAD_PAIR(fltbiqcommong, Shape::Common, true)
NUVAK_BIQUAD_PAIR(fltbiqlp, Shape::LowPass, false)
NUVAK_BIQUAD_PAIR(fltbiqlpg, Shape::LowPass, true)
NUVAK_BIQUAD_PAIR(fltbiqhp, Shape::HighPass, false)
NUVAK_BIQUAD_PAIR(fltbiqhpg, Shape::HighPass, true)
NUVAK_BIQUAD_PAIR(fltbiqbp, Shape::BandPass, false)
NUVAK_BIQUAD_PAIR(fltbiqbpg, Shape::BandPass, true)
NUVAK_BIQUAD_PAIR(fltbiqnotch, Shape::Notch, false)
NUVAK_BIQUAD_PAIR(fltbiqnotchg, Shape::Notch, true)
#undef NUVAK_BIQUAD_PAIR

#define NUVAK_BIQUAD_CASCADES(name, shape)                                                                    \
    void NUVAKCascade_fltbiq##name##_fltbiq##name(const CNUVAKSchedule& a1, const CNUVAKSchedule& a2,         \
                                                  const CNUVAKSchedule& b1, const CNUVAKSchedule& b2) {       \
        runBiquadCascade<shape, false, false>(a1, a2, b1, b2);                                                \
    }                                                                                                         \
    void NUVAKCascade_fltbiq##name##_fltbiq##name##g(const CNUVAKSchedule& a1, const CNUVAKSchedule& a2,      \
                                                     const CNUVAKSchedule& b1, const CNUVAKSchedule& b2) {    \
        runBiquadCascade<shape, false, true>(a1, a2, b1, b2);                                                 \
    }                                                                                                         \
    void NUVAKCascade_fltbiq##name##g_fltbiq##name##g(const CNUVAKSchedule& a1, const CNUVAKSchedule& a2,     \
                                                      const CNUVAKSchedule& b1, const CNUVAKSchedule& b2) {   \
        runBiquadCascade<shape, true, true>(a1, a2, b1, b2);                                                  \
    }
NUVAK_BIQUAD_CASCADES(common, Shape::Common)
NUVAK_BIQUAD_CASCADES(lp, Shape::LowPass)
NUVAK_BIQUAD_CASCADES(hp, Shape::HighPass)
NUVAK_BIQUAD_CASCADES(bp, Shape::BandPass)
NUVAK_BIQUAD_CASCADES(notch, Shape::Notch)
#undef NUVAK_BIQUAD_CASCADES

void NUVAK_fltheqi(const CNUVAKSchedule& s) {
    // The level-dependent section's record holds the biquad coefficients and history, then for
    // each level path an offset o, a scale s, a smoothing factor k and the two smoothing stages t
    // and m.
    CNUVAK_fltheq* st = reinterpret_cast<CNUVAK_fltheq*>(s.data[0]);
    const double* c = s.data[1];
    // All coefficients are copied out before the record is written, so block 1 may overlap it.
    double v[kNUVAKLevelBiquadCoefficients];
    for (int i = 0; i < kNUVAKLevelBiquadCoefficients; ++i)
        v[i] = c[i];
    st->c1 = v[0];
    st->c2 = v[1];
    st->d1 = v[2];
    st->d2 = v[3];
    st->w1 = 0.0;
    st->w2 = 0.0;
    st->o1 = v[4];
    st->o2 = v[5];
    st->s1 = v[6];
    st->s2 = v[7];
    st->k1 = v[8];
    st->k2 = v[9];
    st->m1 = 1.0;
    // The smoothers start at 1, so the first sample's scale sc is 1 * 1 * 0.25 = 0.25.
    st->t1 = 1.0;
    st->m2 = 1.0;
    st->t2 = 1.0;
    st->reserved[0] = 1e-20;
    st->reserved[1] = 1e-20;
    st->reserved[2] = 1.0;
    st->reserved[3] = 1.0;
}

// The record is built in a local and written in one assignment, so old and st may be the same
// record.
void NUVAK_flthequ(const CNUVAKSchedule& s) {
    CNUVAK_fltheq* st = reinterpret_cast<CNUVAK_fltheq*>(s.data[0]);
    const CNUVAK_fltheq* old = reinterpret_cast<const CNUVAK_fltheq*>(s.data[1]);
    const double* c = s.data[2];
    CNUVAK_fltheq next = *old; // history, smoothers and reserved values kept
    next.c1 = c[0];
    next.c2 = c[1];
    next.d1 = c[2];
    next.d2 = c[3];
    next.o1 = c[4];
    next.o2 = c[5];
    next.s1 = c[6];
    next.s2 = c[7];
    next.k1 = c[8];
    next.k2 = c[9];
    *st = next;
}

void NUVAK_fltheq(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    CNUVAK_fltheq* st = reinterpret_cast<CNUVAK_fltheq*>(s.data[1]);
    const double* in = s.data[2];
    // Here the gain acts on the input, so it also drives the level paths.
    const double g = s.param;
    const double c1 = st->c1, c2 = st->c2, d1 = st->d1, d2 = st->d2;
    const double o1 = st->o1, o2 = st->o2, s1 = st->s1, s2 = st->s2;
    const double k1 = st->k1, k2 = st->k2;
    double w1 = st->w1, w2 = st->w2;
    double m1 = st->m1, t1 = st->t1, m2 = st->m2, t2 = st->t2;
    for (int i = 0; i < n; ++i) {
        const double x = in[i];
        // sc scales the section's inside: the input is divided by it and the output multiplied by
        // it. While sc holds still, the output equals the plain biquad's output on g * x, with w1
        // and w2 kept in the scaled domain.
        const double sc = m1 * m2 * 0.25;
        const double w = (w1 * d1 + w2 * d2) + (g * x) / sc;
        const double y = ((w1 * c1 + w2 * c2) + w) * sc;
        out[i] = y;
        // e, the output times sc again, drives both level paths with opposite signs: u1 = e + o1
        // and u2 = o2 - e.
        const double e = y * sc;
        double u1 = e + o1;
        if (!(u1 >= 1e-10)) // also when u1 is not a number
            u1 = 1e-10;
        // The clamp at 1e-10 comes before the scaling, so with a positive s1 levelFactor never
        // gets zero or a negative value.
        u1 = u1 * s1;
        const double r1 = levelFactor(u1);
        // Two one-pole smoothers in series: t moves k1 of the way to r, then m moves k1 of the way
        // to t. Example: k1 0.5, t1 = m1 = 1 and r1 0.786 give t1 0.893 and m1 about 0.946.
        t1 = t1 + k1 * (r1 - t1);
        m1 = m1 + k1 * (t1 - m1);
        // The second path takes the level with the opposite sign.
        double u2 = o2 - e;
        if (!(u2 >= 1e-10))
            u2 = 1e-10;
        u2 = u2 * s2;
        const double r2 = levelFactor(u2);
        t2 = t2 + k2 * (r2 - t2);
        m2 = m2 + k2 * (t2 - m2);
        w2 = w1;
        w1 = w;
    }
    // History and smoothers are stored once, after the loop; the coefficients are not rewritten.
    st->w1 = w1;
    st->w2 = w2;
    st->m1 = m1;
    st->t1 = t1;
    st->m2 = m2;
    st->t2 = t2;
}
