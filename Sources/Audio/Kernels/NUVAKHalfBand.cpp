// Half-band kernels, one generic implementation over the section count k.
// Each all-pass section is y[n] = a (x[n] - y[n-2]) + x[n-2]; four-entry rings
// hold the values of two samples ago without moving memory: when entry
// (P + 2) mod 4 is written, entry P holds the value written two samples earlier.
//
// The plain form (NUVAKPlain_...) runs the rings sample by sample as the
// equations read. The registered form computes the same values with the rings
// held in locals: ring entry (P + 2 - i) mod 4 becomes slot i mod 4, so that a
// loop unrolled by four addresses every slot by a constant. It runs the first
// branch over a stretch of samples, then the second, adding each of the second
// branch's outputs to the first branch's output of the sample after as it goes
// (with few sections both branches run in one loop), each value through the
// same operations in the same order as the plain form.
//
// Polyphase form of the interpolating stage: when every second input sample
// (the odd ones of the call) is +0.0 and so is everything of the branches that
// those samples reach (the odd samples' ring entries and z, the second branch's
// previous output), the odd samples of both branches stay exactly +0.0 (with
// finite coefficients, (+0 - +0) a + +0 is +0), so only the even samples are
// computed: half the work, bit for bit the plain result. Zeros inserted
// between the samples of the stage below (the interpolator's output) are
// exactly this case.
//
// Where the processor offers AVX2, the two-channel form runs both branches of
// both channels in the four lanes of one vector (NUVAKHalfBandLanes.inc): the
// branches read the same input sample, so one operation advances a section of
// all four; the full and the polyphase form alike, each lane through the plain
// form's operations in its order. The default target's form stays beside it.
#include "Audio/Kernels/NUVAKHalfBand.h"

#include "Audio/Kernels/NUVAKLanes.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

template <int K>
struct HalfBandState {
    double coef[2 * K]; // first branch a1..ak, then second branch b1..bk
    double z;
    double ring[2 * (K + 1)][4];
    uint32_t position;
};

template <int K>
inline HalfBandState<K>* stateOf(double* data) {
    return reinterpret_cast<HalfBandState<K>*>(data);
}

template <int K>
void init(const CNUVAKSchedule& s) {
    static_assert(sizeof(HalfBandState<K>) == static_cast<size_t>(nuvakHalfBandStateBytes(2 * K)));
    static_assert(offsetof(HalfBandState<K>, position) ==
                  sizeof(double) * static_cast<size_t>(nuvakHalfBandPositionIndex(2 * K)));
    HalfBandState<K>* st = stateOf<K>(s.data[0]);
    const double* c = s.data[1];
    for (int j = 0; j < 2 * K; ++j)
        st->coef[j] = c[j];
    st->z = 0.0;
    std::memset(st->ring, 0, sizeof(st->ring));
    st->position = 3;
}

template <int K>
void update(const CNUVAKSchedule& s) {
    HalfBandState<K>* st = stateOf<K>(s.data[0]);
    const HalfBandState<K>* old = stateOf<K>(s.data[1]);
    const double* c = s.data[2];
    if (st != old) {
        st->z = old->z;
        std::memcpy(st->ring, old->ring, sizeof(st->ring));
        st->position = old->position;
    }
    for (int j = 0; j < 2 * K; ++j)
        st->coef[j] = c[j];
}

template <int K, bool Gain>
void plainProcess(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    HalfBandState<K>* st = stateOf<K>(s.data[1]);
    const double* in = s.data[2];
    const double g = s.param;
    double a[K], b[K];
    for (int j = 0; j < K; ++j) {
        a[j] = st->coef[j];
        b[j] = st->coef[K + j];
    }
    double z = st->z;
    double (*ringA)[4] = st->ring;         // input ring, then K section rings
    double (*ringB)[4] = st->ring + K + 1; // the same for the second branch
    uint32_t p = st->position & 3u;        // a stray value cannot leave the rings
    for (int i = 0; i < n; ++i) {
        const double x = in[i];
        const uint32_t q = (p + 2u) & 3u;
        ringA[0][q] = x;
        for (int j = 0; j < K; ++j)
            ringA[j + 1][q] = (ringA[j][q] - ringA[j + 1][p]) * a[j] + ringA[j][p];
        const double y = ringA[K][q] + z;
        out[i] = Gain ? y * g : y;
        ringB[0][q] = x;
        for (int j = 0; j < K; ++j)
            ringB[j + 1][q] = (ringB[j][q] - ringB[j + 1][p]) * b[j] + ringB[j][p];
        z = ringB[K][q];
        p = (p + 3u) & 3u;
    }
    st->z = z;
    st->position = p;
}

// --- The registered form, over W channels ---

// Ring entry of slot k for a channel whose call starts at position p: slot k
// holds the ring's value for the call's samples i with i mod 4 == k.
inline int entryOf(uint32_t p, int k) { return static_cast<int>((p + 2u - static_cast<uint32_t>(k)) & 3u); }

// One branch of W channels. The even and the odd samples of a call never meet
// inside a branch (each section reads the values of two samples ago), so the
// branch is two chains: `even` and `odd` hold each ring's latest value of their
// chain, what the next sample of that parity reads. `slot` keeps every ring
// entry as the plain form leaves it, written as the samples pass and read back
// only at the end of the call.
template <int K, int W>
struct Branch {
    using T = typename NUVAKWide<W>::T;
    T coef[K];
    T even[K + 1];
    T odd[K + 1];
    T slot[4][K + 1];

    // Sample i (slot S = i mod 4): x in, the branch's output back. The sections
    // are unrolled, so that every value is a named local. Record: the sample is
    // among the last four of the call, whose values the rings keep.
    template <int S, bool Record>
    inline T step(T x) {
        if constexpr ((S & 1) != 0)
            return run<S, Record>(x, odd, std::make_integer_sequence<int, K>{});
        else
            return run<S, Record>(x, even, std::make_integer_sequence<int, K>{});
    }
    template <int S, bool Record, int... J>
    inline T run(T x, T (&last)[K + 1], std::integer_sequence<int, J...>) {
        T v[K + 1];
        v[0] = x;
        ((v[J + 1] = (v[J] - last[J + 1]) * coef[J] + last[J]), ...);
        if constexpr (Record) {
            slot[S][0] = v[0];
            ((slot[S][J + 1] = v[J + 1]), ...);
        }
        last[0] = v[0];
        ((last[J + 1] = v[J + 1]), ...);
        return v[K];
    }
};

template <int K, int W>
struct HalfBandRun {
    using Wide = NUVAKWide<W>;
    using T = typename Wide::T;
    static constexpr int kStretch = 128; // samples per pass (a multiple of 4)

    HalfBandState<K>* st[W];
    uint32_t p0[W];
    Branch<K, W> branch[2];
    T z;

    explicit HalfBandRun(const NUVAKChannels<W>& c) {
        for (int k = 0; k < W; ++k) {
            st[k] = stateOf<K>(c.schedule[k]->data[1]);
            p0[k] = st[k]->position & 3u; // a stray value cannot leave the rings
        }
        for (int b = 0; b < 2; ++b) {
            Branch<K, W>& br = branch[b];
            for (int j = 0; j < K; ++j)
                br.coef[j] = gather([&](const HalfBandState<K>& r) { return r.coef[b * K + j]; });
            for (int k = 0; k < 4; ++k)
                for (int r = 0; r <= K; ++r)
                    br.slot[k][r] = ringValue(b * (K + 1) + r, k);
            for (int r = 0; r <= K; ++r) {
                br.even[r] = br.slot[2][r]; // two samples before sample 0
                br.odd[r] = br.slot[3][r];  // two samples before sample 1
            }
        }
        z = gather([](const HalfBandState<K>& r) { return r.z; });
    }

    template <class Read>
    T gather(Read read) const {
        if constexpr (W == 1)
            return read(*st[0]);
        else
            return T{read(*st[0]), read(*st[1])};
    }
    T ringValue(int ring, int k) const {
        if constexpr (W == 1)
            return st[0]->ring[ring][entryOf(p0[0], k)];
        else
            return T{st[0]->ring[ring][entryOf(p0[0], k)], st[1]->ring[ring][entryOf(p0[1], k)]};
    }

    // Writes the slots, z and the position of n samples on back to the records.
    void finish(int n) {
        for (int c = 0; c < W; ++c) {
            for (int b = 0; b < 2; ++b)
                for (int k = 0; k < 4; ++k)
                    for (int r = 0; r <= K; ++r)
                        st[c]->ring[b * (K + 1) + r][entryOf(p0[c], k)] = Wide::lane(branch[b].slot[k][r], c);
            st[c]->z = Wide::lane(z, c);
            st[c]->position = (p0[c] + 3u * static_cast<uint32_t>(n)) & 3u;
        }
    }

    // The branches `First` to `Last` (0 or 1) over samples from .. from + count - 1
    // (from a multiple of 4) of a call of n. The first branch's outputs go into
    // y[0][0 .. count - 1] when it runs alone; a pass that runs the second
    // branch writes the call's output at once: sample i's output is the first
    // branch's output plus z (the second branch's output at sample i - 1), then
    // z takes the second branch's output at i. Sample i is read before its
    // output is written, so the output may be the input block. Both branches in
    // one loop give four independent chains; with many sections one branch at a
    // time keeps its values in registers.
    template <int First, int Last, bool Gain>
    void pass(const double* const* in, double* const* out, int from, int count, int n, T (*y)[kStretch], T g) {
        Branch<K, W> br[Last - First + 1];
        for (int b = First; b <= Last; ++b)
            br[b - First] = branch[b];
        T zz = z;
        int i = 0;
        const auto at = [&](auto sample, auto record, int offset) {
            constexpr int S = decltype(sample)::value;
            constexpr bool Record = decltype(record)::value;
            const T x = Wide::load(in, from + i + offset);
            if constexpr (Last == 0) {
                y[0][i + offset] = br[0].template step<S, Record>(x);
            } else {
                T ya;
                if constexpr (First == 0)
                    ya = br[0].template step<S, Record>(x);
                else
                    ya = y[0][i + offset];
                const T yb = br[Last - First].template step<S, Record>(x);
                const T v = ya + zz;
                Wide::store(out, from + i + offset, Gain ? v * g : v);
                zz = yb;
            }
        };
        using Quiet = std::false_type;
        using Kept = std::true_type;
        // Groups of four that end before the last four samples of the call.
        const int quiet = n - 4 - from;
        for (; i + 4 <= count && i + 4 <= quiet; i += 4) {
            at(std::integral_constant<int, 0>{}, Quiet{}, 0);
            at(std::integral_constant<int, 1>{}, Quiet{}, 1);
            at(std::integral_constant<int, 2>{}, Quiet{}, 2);
            at(std::integral_constant<int, 3>{}, Quiet{}, 3);
        }
        for (; i + 4 <= count; i += 4) {
            at(std::integral_constant<int, 0>{}, Kept{}, 0);
            at(std::integral_constant<int, 1>{}, Kept{}, 1);
            at(std::integral_constant<int, 2>{}, Kept{}, 2);
            at(std::integral_constant<int, 3>{}, Kept{}, 3);
        }
        if (i < count)
            at(std::integral_constant<int, 0>{}, Kept{}, 0);
        if (i + 1 < count)
            at(std::integral_constant<int, 1>{}, Kept{}, 1);
        if (i + 2 < count)
            at(std::integral_constant<int, 2>{}, Kept{}, 2);
        for (int b = First; b <= Last; ++b)
            branch[b] = br[b - First];
        z = zz;
    }

    // Every sample of the call.
    template <bool Gain>
    void full(const double* const* in, double* const* out, int n, T g) {
        T y[1][kStretch];
        for (int from = 0; from < n; from += kStretch) {
            const int count = n - from < kStretch ? n - from : kStretch;
            if constexpr (K <= 2) {
                pass<0, 1, Gain>(in, out, from, count, n, y, g);
            } else {
                pass<0, 0, Gain>(in, out, from, count, n, y, g);
                pass<1, 1, Gain>(in, out, from, count, n, y, g);
            }
        }
    }

    // True when the polyphase form gives the plain result: the odd samples of
    // the call are +0.0, and so is all they meet in the branches (the odd
    // chains' values, and z, the second branch's output before sample 0); every
    // coefficient is finite.
    bool oddSamplesStayZero(const double* const* in, int n) const {
        if (!Wide::isZeroBits(z))
            return false;
        for (int b = 0; b < 2; ++b) {
            for (int j = 0; j < K; ++j)
                if (!Wide::isFinite(branch[b].coef[j]))
                    return false;
            for (int r = 0; r <= K; ++r)
                if (!Wide::isZeroBits(branch[b].odd[r]))
                    return false;
        }
        for (int i = 1; i < n; i += 2)
            if (!Wide::isZeroBits(Wide::load(in, i)))
                return false;
        return true;
    }

    // The even samples only, both branches in one loop. The first branch's
    // output at an even sample adds z, the second branch's output at the odd
    // sample before (+0.0); the second branch's output at an even sample becomes
    // z for the odd sample after, added to the first branch's output there
    // (+0.0). Sample i is read before samples i and i + 1 are written (the odd
    // inputs are known), so the output may be the input block.
    template <bool Gain>
    void evenOnly(const double* const* in, double* const* out, int n, T g) {
        Branch<K, W> a = branch[0];
        Branch<K, W> b = branch[1];
        const T zero = Wide::splat(0.0);
        const auto at = [&](auto sample, auto record, int i) {
            constexpr int S = decltype(sample)::value;
            constexpr bool Record = decltype(record)::value;
            const T x = Wide::load(in, i);
            const T ya = a.template step<S, Record>(x) + zero;
            const T yb = b.template step<S, Record>(x);
            Wide::store(out, i, Gain ? ya * g : ya);
            if (i + 1 < n) {
                const T v = zero + yb;
                Wide::store(out, i + 1, Gain ? v * g : v);
            } else {
                z = yb; // a call of odd length ends on an even sample
            }
        };
        using Quiet = std::false_type;
        using Kept = std::true_type;
        int i = 0;
        for (; i + 4 <= n - 4; i += 4) {
            at(std::integral_constant<int, 0>{}, Quiet{}, i);
            at(std::integral_constant<int, 2>{}, Quiet{}, i + 2);
        }
        for (; i + 4 <= n; i += 4) {
            at(std::integral_constant<int, 0>{}, Kept{}, i);
            at(std::integral_constant<int, 2>{}, Kept{}, i + 2);
        }
        if (i < n)
            at(std::integral_constant<int, 0>{}, Kept{}, i);
        if (i + 2 < n)
            at(std::integral_constant<int, 2>{}, Kept{}, i + 2);
        // The odd samples wrote +0.0 to every ring: slot 1 from sample 1 on, slot
        // 3 (already +0.0, as the odd chain is) from sample 3 on.
        if (n >= 2)
            for (Branch<K, W>* br : {&a, &b})
                for (int r = 0; r <= K; ++r)
                    br->slot[1][r] = zero;
        branch[0] = a;
        branch[1] = b;
    }
};

// Both branches in the lanes of one vector (NUVAKHalfBandLanes.inc): two
// channels in AVX2 vectors of four doubles, picked at run time.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
#define NUVAK_HALFBAND_WIDE_FORMS 1
#include <immintrin.h>
#pragma GCC push_options
#pragma GCC target("avx2")
namespace bothAvx2 {
#define NUVAK_HB_WIDTH 2
#include "Audio/Kernels/NUVAKHalfBandLanes.inc"
#undef NUVAK_HB_WIDTH
} // namespace bothAvx2
#pragma GCC pop_options
#endif

template <int K, bool Gain, int W>
inline void runHalfBand(const NUVAKChannels<W>& c) {
    const int n = c.schedule[0]->sampleCount;
    if (n <= 0)
        return;
    double* out[W];
    const double* in[W];
    c.blocks(0, out);
    c.constBlocks(2, in);
#if defined(NUVAK_HALFBAND_WIDE_FORMS)
    if constexpr (W == 2) {
        // (AVX-512's wider vectors have nothing more to fill: four lanes hold it all.)
        if (nuvakVectorLevel() != NUVAKVectorLevel::Default) {
            HalfBandState<K>* records[2] = {stateOf<K>(c.schedule[0]->data[1]), stateOf<K>(c.schedule[1]->data[1])};
            const double g[2] = {c.schedule[0]->param, c.schedule[1]->param};
            bothAvx2::runBothBranches<K, Gain>(records, in, out, n, g);
            return;
        }
    }
#endif
    HalfBandRun<K, W> run(c);
    const auto g = c.param();
    if (run.oddSamplesStayZero(in, n)) {
        run.template evenOnly<Gain>(in, out, n, g);
    } else if constexpr (W == 1 && K <= 2) {
        // One channel through two sections a branch: the rings as the plain
        // form runs them cost less than the locals' bookkeeping.
        plainProcess<K, Gain>(*c.schedule[0]);
        return;
    } else {
        run.template full<Gain>(in, out, n, g);
    }
    run.finish(n);
}

template <int K, bool Gain>
void process(const CNUVAKSchedule& s) {
    runHalfBand<K, Gain, 1>(nuvakOneChannel(s));
}

template <int K, bool Gain>
void processPair(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    runHalfBand<K, Gain, 2>(nuvakTwoChannels(a, b));
}

} // namespace

#define NUVAK_DEFINE_HALFBAND(N)                                                                                  \
    void NUVAK_flthbf##N##i(const CNUVAKSchedule& s) { init<(N) / 2>(s); }                                        \
    void NUVAK_flthbf##N##u(const CNUVAKSchedule& s) { update<(N) / 2>(s); }                                      \
    void NUVAK_flthbf##N(const CNUVAKSchedule& s) { process<(N) / 2, false>(s); }                                 \
    void NUVAK_flthbf##N##g(const CNUVAKSchedule& s) { process<(N) / 2, true>(s); }                               \
    void NUVAKPlain_flthbf##N(const CNUVAKSchedule& s) { plainProcess<(N) / 2, false>(s); }                       \
    void NUVAKPlain_flthbf##N##g(const CNUVAKSchedule& s) { plainProcess<(N) / 2, true>(s); }                     \
    void NUVAKPair_flthbf##N(const CNUVAKSchedule& a, const CNUVAKSchedule& b) { processPair<(N) / 2, false>(a, b); } \
    void NUVAKPair_flthbf##N##g(const CNUVAKSchedule& a, const CNUVAKSchedule& b) { processPair<(N) / 2, true>(a, b); }

NUVAK_DEFINE_HALFBAND(2)
NUVAK_DEFINE_HALFBAND(4)
NUVAK_DEFINE_HALFBAND(6)
NUVAK_DEFINE_HALFBAND(8)
NUVAK_DEFINE_HALFBAND(10)
NUVAK_DEFINE_HALFBAND(12)
NUVAK_DEFINE_HALFBAND(14)
NUVAK_DEFINE_HALFBAND(16)
