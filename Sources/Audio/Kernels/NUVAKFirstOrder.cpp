// First-order cascades and the six-stage all-pass chain. Coefficients and
// memories stay in locals for the whole block; every output sample is written
// after its input sample is read, so the output may be the input block. The
// cascades' two-channel forms run the same loop over two channels side by side
// (Kernels/NUVAKLanes.h).
#include "Audio/Kernels/NUVAKFirstOrder.h"

#include "Audio/Kernels/NUVAKLanes.h"

namespace {

// M stages sharing one coefficient. Low-pass stage: s = (v - s) c + s, v = s.
// High-pass stage: the same update, then v = v - s (its input minus the state).
template <int M, bool HighPass, bool Gain>
void runCascade(const CNUVAKSchedule& s) {
    // A non-positive sample count returns before the state record is touched, so its memories stay
    // as they were.
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    CNUVAK_fltlphp1* st = reinterpret_cast<CNUVAK_fltlphp1*>(s.data[1]);
    const double* in = s.data[2];
    // The block gain is read from the schedule's param but applied only when Gain is set.
    const double g = s.param;
    const double c = st->c;
    double m[M];
    for (int j = 0; j < M; ++j)
        m[j] = st->s[j];
    for (int i = 0; i < n; ++i) {
        double v = in[i];
        for (int j = 0; j < M; ++j) {
            // Each stage moves its memory a fraction c of the way towards its input. With c = 0
            // the memory holds, and with c = 1 it copies the input. For example, with v = 1, m = 0
            // and c = 0.25, m becomes 0.25: a low-pass stage passes 0.25 on, and a high-pass stage
            // passes 1 - 0.25 = 0.75.
            m[j] = (v - m[j]) * c + m[j];
            v = HighPass ? v - m[j] : m[j];
        }
        out[i] = Gain ? v * g : v;
    }
    // The memories go back into the record so that the next block continues the filter without a
    // jump.
    for (int j = 0; j < M; ++j)
        st->s[j] = m[j];
}

// The same loop over W channels at once, each with its own record and gain.
template <int M, bool HighPass, bool Gain, int W>
void runCascadeWide(const NUVAKChannels<W>& ch) {
    using Wide = NUVAKWide<W>;
    using T = typename Wide::T;
    // Only the first channel's sample count is read, so all W channels must have the same block
    // length.
    const int n = ch.schedule[0]->sampleCount;
    if (n <= 0)
        return;
    double* out[W];
    double* st[W];
    const double* in[W];
    ch.blocks(0, out);
    ch.blocks(1, st);
    ch.constBlocks(2, in);
    const T g = ch.param();
    // Field 0 of each record is read as the coefficient and fields 1 to M as the memories, the
    // same as runCascade's c and s[j]. Each lane keeps its own coefficient.
    const T c = Wide::field(st, 0);
    T m[M];
    for (int j = 0; j < M; ++j)
        m[j] = Wide::field(st, 1 + j);
    for (int i = 0; i < n; ++i) {
        T v = Wide::load(in, i);
        for (int j = 0; j < M; ++j) {
            m[j] = (v - m[j]) * c + m[j];
            v = HighPass ? v - m[j] : m[j];
        }
        Wide::store(out, i, Gain ? v * g : v);
    }
    for (int j = 0; j < M; ++j)
        Wide::setField(st, 1 + j, m[j]);
}

// Six first-order sections in series, each with its own coefficient. Each section computes r = (v
// - y) c + x, where x is its previous input and y is its previous output. For example, with c =
// 0.5 and zeroed memories, an input of 1 gives 0.5, and a following 0 gives (0 - 0.5) 0.5 + 1 =
// 0.75.
template <bool Gain>
void runAllPassChain(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    CNUVAK_fltapf1_6* st = reinterpret_cast<CNUVAK_fltapf1_6*>(s.data[1]);
    const double* in = s.data[2];
    const double g = s.param;
    double x[6], y[6], c[6];
    for (int j = 0; j < 6; ++j) {
        x[j] = st->x[j];
        y[j] = st->y[j];
        c[j] = st->c[j];
    }
    for (int i = 0; i < n; ++i) {
        double v = in[i];
        for (int j = 0; j < 6; ++j) {
            const double r = (v - y[j]) * c[j] + x[j];
            // x must take this section's input before v is replaced by r, because v is the next
            // section's input.
            x[j] = v;
            y[j] = r;
            v = r;
        }
        out[i] = Gain ? v * g : v;
    }
    // Only the memories are written back; the coefficients in the record are left as they are.
    for (int j = 0; j < 6; ++j) {
        st->x[j] = x[j];
        st->y[j] = y[j];
    }
}

} // namespace

// The coefficient comes from the first value of slot 1, and every memory starts at zero.
void NUVAK_fltlphp1i(const CNUVAKSchedule& s) {
    CNUVAK_fltlphp1* st = reinterpret_cast<CNUVAK_fltlphp1*>(s.data[0]);
    st->c = s.data[1][0];
    for (double& m : st->s)
        m = 0.0;
}

// All four old memories are read into locals before anything is written, so the new and old
// records may be the same block.
void NUVAK_fltlphp1u(const CNUVAKSchedule& s) {
    CNUVAK_fltlphp1* st = reinterpret_cast<CNUVAK_fltlphp1*>(s.data[0]);
    const CNUVAK_fltlphp1* old = reinterpret_cast<const CNUVAK_fltlphp1*>(s.data[1]);
    const double c = s.data[2][0];
    double m[4];
    for (int j = 0; j < 4; ++j)
        m[j] = old->s[j];
    st->c = c;
    for (int j = 0; j < 4; ++j)
        st->s[j] = m[j];
}

// The letters a to d select one to four stages, and a trailing g multiplies the output by the
// schedule's param.
void NUVAK_fltlp1a(const CNUVAKSchedule& s) { runCascade<1, false, false>(s); }
void NUVAK_fltlp1ag(const CNUVAKSchedule& s) { runCascade<1, false, true>(s); }
void NUVAK_fltlp1b(const CNUVAKSchedule& s) { runCascade<2, false, false>(s); }
void NUVAK_fltlp1bg(const CNUVAKSchedule& s) { runCascade<2, false, true>(s); }
void NUVAK_fltlp1c(const CNUVAKSchedule& s) { runCascade<3, false, false>(s); }
void NUVAK_fltlp1cg(const CNUVAKSchedule& s) { runCascade<3, false, true>(s); }
void NUVAK_fltlp1d(const CNUVAKSchedule& s) { runCascade<4, false, false>(s); }
void NUVAK_fltlp1dg(const CNUVAKSchedule& s) { runCascade<4, false, true>(s); }
void NUVAK_flthp1a(const CNUVAKSchedule& s) { runCascade<1, true, false>(s); }
void NUVAK_flthp1ag(const CNUVAKSchedule& s) { runCascade<1, true, true>(s); }
void NUVAK_flthp1b(const CNUVAKSchedule& s) { runCascade<2, true, false>(s); }
void NUVAK_flthp1bg(const CNUVAKSchedule& s) { runCascade<2, true, true>(s); }
void NUVAK_flthp1c(const CNUVAKSchedule& s) { runCascade<3, true, false>(s); }
void NUVAK_flthp1cg(const CNUVAKSchedule& s) { runCascade<3, true, true>(s); }
void NUVAK_flthp1d(const CNUVAKSchedule& s) { runCascade<4, true, false>(s); }
void NUVAK_flthp1dg(const CNUVAKSchedule& s) { runCascade<4, true, true>(s); }

// Each two-channel form runs the same template as its single-channel kernel, with the two
// schedules given as lanes.
#define NUVAK_CASCADE_PAIR(name, stages, highPass, gain)                                                      \
    void NUVAKPair_##name(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {                                   \
        runCascadeWide<stages, highPass, gain, 2>(nuvakTwoChannels(a, b));                                      \
    }
NUVAK_CASCADE_PAIR(fltlp1a, 1, false, false)
NUVAK_CASCADE_PAIR(fltlp1ag, 1, false, true)
NUVAK_CASCADE_PAIR(fltlp1b, 2, false, false)
NUVAK_CASCADE_PAIR(fltlp1bg, 2, false, true)
NUVAK_CASCADE_PAIR(fltlp1c, 3, false, false)
NUVAK_CASCADE_PAIR(fltlp1cg, 3, false, true)
NUVAK_CASCADE_PAIR(fltlp1d, 4, false, false)
NUVAK_CASCADE_PAIR(fltlp1dg, 4, false, true)
NUVAK_CASCADE_PAIR(flthp1a, 1, true, false)
NUVAK_CASCADE_PAIR(flthp1ag, 1, true, true)
NUVAK_CASCADE_PAIR(flthp1b, 2, true, false)
NUVAK_CASCADE_PAIR(flthp1bg, 2, true, true)
NUVAK_CASCADE_PAIR(flthp1c, 3, true, false)
NUVAK_CASCADE_PAIR(flthp1cg, 3, true, true)
NUVAK_CASCADE_PAIR(flthp1d, 4, true, false)
NUVAK_CASCADE_PAIR(flthp1dg, 4, true, true)
#undef NUVAK_CASCADE_PAIR

void NUVAK_fltapf1_6i(const CNUVAKSchedule& s) {
    // Six coefficients are read from slot 1, and each section's input and output memories start at
    // zero.
    CNUVAK_fltapf1_6* st = reinterpret_cast<CNUVAK_fltapf1_6*>(s.data[0]);
    const double* c = s.data[1];
    for (int j = 0; j < 6; ++j) {
        st->c[j] = c[j];
        st->x[j] = 0.0;
        st->y[j] = 0.0;
    }
}

void NUVAK_fltapf1_6u(const CNUVAKSchedule& s) {
    CNUVAK_fltapf1_6* st = reinterpret_cast<CNUVAK_fltapf1_6*>(s.data[0]);
    const CNUVAK_fltapf1_6* old = reinterpret_cast<const CNUVAK_fltapf1_6*>(s.data[1]);
    const double* c = s.data[2];
    // The whole old record is copied into a local first and only then stored. This keeps the
    // memories and lets the new and old records overlap, while the coefficients come from slot 2.
    CNUVAK_fltapf1_6 next = *old;
    for (int j = 0; j < 6; ++j)
        next.c[j] = c[j];
    *st = next;
}

// The g form scales the chain's output by the schedule's param.
void NUVAK_fltapf1_6(const CNUVAKSchedule& s) { runAllPassChain<false>(s); }
void NUVAK_fltapf1_6g(const CNUVAKSchedule& s) { runAllPassChain<true>(s); }
