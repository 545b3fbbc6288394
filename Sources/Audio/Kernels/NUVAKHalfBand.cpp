// Half-band kernels, one generic implementation over the section count k.
// Each all-pass section is y[n] = a (x[n] - y[n-2]) + x[n-2]; four-entry rings
// hold the values of two samples ago without moving memory: when entry
// (P + 2) mod 4 is written, entry P holds the value written two samples earlier.
#include "Audio/Kernels/NUVAKHalfBand.h"

#include <cstddef>
#include <cstring>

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
void process(const CNUVAKSchedule& s) {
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

} // namespace

#define NUVAK_DEFINE_HALFBAND(N)                                                                   \
    void NUVAK_flthbf##N##i(const CNUVAKSchedule& s) { init<(N) / 2>(s); }                         \
    void NUVAK_flthbf##N##u(const CNUVAKSchedule& s) { update<(N) / 2>(s); }                       \
    void NUVAK_flthbf##N(const CNUVAKSchedule& s) { process<(N) / 2, false>(s); }                  \
    void NUVAK_flthbf##N##g(const CNUVAKSchedule& s) { process<(N) / 2, true>(s); }

NUVAK_DEFINE_HALFBAND(2)
NUVAK_DEFINE_HALFBAND(4)
NUVAK_DEFINE_HALFBAND(6)
NUVAK_DEFINE_HALFBAND(8)
NUVAK_DEFINE_HALFBAND(10)
NUVAK_DEFINE_HALFBAND(12)
NUVAK_DEFINE_HALFBAND(14)
NUVAK_DEFINE_HALFBAND(16)
