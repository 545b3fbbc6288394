/*
 * Runs the meter kernels over a state record and a ring of segment values. `measure` drives each
 * call: it cuts the block at segment ends and hands each run to the per-sample loop of its kind
 * (plain, compression or difference). At each segment end, `segmentEnd` stores the segment's
 * extreme in the ring and renews the held window extreme. `NUVAK_meteri` must run first, since it
 * derives the coefficients, fills the ring and sets the counters that `isRunnable` checks. The sub
 * forms run the same meter and then write two readings from the state.
 */
#include "Audio/Kernels/NUVAKMeter.h"

#include "Audio/Kernels/NUVAKKernel.h"

#include <cmath>

namespace {

// Picks the per-sample loop, and whether the window holds minima (`Compression`) or maxima (the
// other two).
enum class Kind { Plain, Compression, Difference };

// A record whose counters would stall the block loop or index outside the ring
// is not run.
inline bool isRunnable(const CNUVAK_meter* st) {
    // A countdown of 0 would give runs of 0 samples, so the block loop would never end. A
    // `ringPos` outside 0 .. `ringSize` - 1 would write outside the ring.
    return st->segmentLength >= 1 && st->countdown >= 1 && st->ringSize >= 1 && st->ringPos >= 0 &&
           st->ringPos < st->ringSize && st->age >= 0;
}

inline double differenceRatio(const CNUVAK_meter* st) {
    // The level of input a against input b, as the square root of their power ratio. A zero b
    // power gives 1 in place of a division by zero.
    return st->msB2 != 0.0 ? std::sqrt(st->ms2 / st->msB2) : 1.0;
}

// Closes the open segment: writes its extreme to the ring and renews the
// window extreme (maximum form, or minimum form for the compression meter).
template <bool Minimum>
void segmentEnd(double* ring, CNUVAK_meter* st) {
    const int32_t N = st->ringSize;
    const double V = st->segValue;
    ring[st->ringPos] = V;
    // The ring is written downwards with wrap, so after this step `ringPos` names the oldest slot,
    // the next to be overwritten. With N = 3 and `ringPos` 0, it moves to 2.
    st->ringPos = st->ringPos == 0 ? N - 1 : st->ringPos - 1;
    // Equal values replace too, so the held extreme always sits in the newest of equal slots.
    const bool replaces = Minimum ? (V <= st->windowExtreme) : (V >= st->windowExtreme);
    if (replaces) {
        st->windowExtreme = V;
        // `age` counts the segment ends the extreme survives before its slot is overwritten: N - 1
        // for the newest value.
        st->age = N - 1;
    } else if (st->age != 0) {
        st->age -= 1;
    } else {
        // Rescan from the oldest slot to the newest; the newest of equal values wins.
        int32_t pos = st->ringPos;
        // j = 0 is the oldest slot and j = N - 1 the newest, so `bestAge` again counts the ends
        // before the chosen value leaves.
        double best = ring[pos];
        int32_t bestAge = 0;
        for (int32_t j = 1; j < N; ++j) {
            pos = pos == 0 ? N - 1 : pos - 1;
            const double v = ring[pos];
            if (Minimum ? !(v > best) : !(v < best)) {
                best = v;
                bestAge = j;
            }
        }
        st->windowExtreme = best;
        st->age = bestAge;
    }
    st->held = st->windowExtreme;
    // Every segment after the first is a full M samples long.
    st->countdown = st->segmentLength;
}

template <bool UseBias>
void compressionSamples(CNUVAK_meter* st, const double* x, int c) {
    const double cRms = st->cRms, cRelease = st->cRelease, cBias = st->cBias;
    double ms1 = st->ms1, ms2 = st->ms2, follower = st->follower, seg = st->segValue;
    double bias1 = st->bias1, bias2 = st->bias2;
    for (int i = 0; i < c; ++i) {
        // `s` is the sample's power.
        const double s = x[i] * x[i];
        // While the bias power is 0 the sample is measured without it, so no
        // infinity or NaN enters the state.
        const double v = UseBias && bias2 != 0.0 ? s / bias2 : s;
        // The segment minimum takes both the measured power and, below, the follower.
        if (v < seg)
            seg = v;
        // Two one-pole smoothers in series with one coefficient. The bias power runs through its
        // own pair with `cBias`.
        ms1 = ms1 + (v - ms1) * cRms;
        if (UseBias)
            bias1 = bias1 + (s - bias1) * cBias;
        ms2 = ms2 + (ms1 - ms2) * cRms;
        if (UseBias)
            bias2 = bias2 + (bias1 - bias2) * cBias;
        // Minimum follower: it drops at once to a lower mean square and rises toward a higher one
        // by `cRelease` each sample.
        if (ms2 < follower)
            follower = ms2;
        else
            follower = follower + (ms2 - follower) * cRelease;
        if (follower < seg)
            seg = follower;
    }
    st->ms1 = ms1;
    st->ms2 = ms2;
    st->follower = follower;
    st->segValue = seg;
    st->bias1 = bias1;
    st->bias2 = bias2;
}

void plainSamples(CNUVAK_meter* st, const double* x, int c) {
    const double cRms = st->cRms, cRelease = st->cRelease;
    double ms1 = st->ms1, ms2 = st->ms2, follower = st->follower, seg = st->segValue;
    for (int i = 0; i < c; ++i) {
        const double s = x[i] * x[i];
        if (s > seg)
            seg = s;
        ms1 = ms1 + (s - ms1) * cRms;
        ms2 = ms2 + (ms1 - ms2) * cRms;
        // Maximum follower: it rises at once and falls toward a lower mean square by `cRelease`
        // each sample.
        if (ms2 > follower)
            follower = ms2;
        else
            follower = follower + (ms2 - follower) * cRelease;
        if (follower > seg)
            seg = follower;
    }
    st->ms1 = ms1;
    st->ms2 = ms2;
    st->follower = follower;
    st->segValue = seg;
}

void differenceSamples(CNUVAK_meter* st, const double* a, const double* b, int c) {
    const double cRms = st->cRms;
    double ms1 = st->ms1, ms2 = st->ms2, msB1 = st->msB1, msB2 = st->msB2, seg = st->segValue;
    for (int i = 0; i < c; ++i) {
        ms1 = ms1 + (a[i] * a[i] - ms1) * cRms;
        msB1 = msB1 + (b[i] * b[i] - msB1) * cRms;
        ms2 = ms2 + (ms1 - ms2) * cRms;
        msB2 = msB2 + (msB1 - msB2) * cRms;
        // The ratio is formed each sample and tracked as the segment maximum.
        const double q = msB2 != 0.0 ? std::sqrt(ms2 / msB2) : 1.0;
        if (q > seg)
            seg = q;
    }
    st->ms1 = ms1;
    st->ms2 = ms2;
    st->msB1 = msB1;
    st->msB2 = msB2;
    st->segValue = seg;
}

// The block loop: runs of samples up to each segment end.
template <Kind K>
bool measure(const CNUVAKSchedule& s, const double* a, const double* b) {
    double* ring = s.data[0];
    CNUVAK_meter* st = reinterpret_cast<CNUVAK_meter*>(s.data[1]);
    if (s.sampleCount <= 0 || !isRunnable(st))
        return false;
    int remaining = s.sampleCount;
    while (remaining > 0) {
        // A run ends at the segment end or the block end, whichever comes first. With M = 4,
        // countdown 3 and 10 samples, the runs are 3 (end), 4 (end) and 3, leaving countdown 1.
        const int c = remaining < st->countdown ? remaining : st->countdown;
        st->countdown -= c;
        if constexpr (K == Kind::Plain)
            plainSamples(st, a, c);
        else if constexpr (K == Kind::Difference)
            differenceSamples(st, a, b, c);
        else if (st->useBias == 1)
            compressionSamples<true>(st, a, c);
        else
            compressionSamples<false>(st, a, c);
        a += c;
        // `b` is null for the one-input kinds.
        if (b)
            b += c;
        remaining -= c;
        if (st->countdown == 0) {
            segmentEnd<K == Kind::Compression>(ring, st);
            if constexpr (K == Kind::Difference)
                st->segValue = differenceRatio(st);
            else
                st->segValue = st->follower;
        }
    }
    return true;
}

} // namespace

void NUVAK_meteri(const CNUVAKSchedule& s) {
    double* ring = s.data[0];
    CNUVAK_meter* st = reinterpret_cast<CNUVAK_meter*>(s.data[1]);
    const double fs = s.param;
    // Both lengths are raised to 1 here, so `isRunnable` passes for any stored value.
    if (st->windowSegments < 1)
        st->windowSegments = 1;
    if (st->segmentLength < 1)
        st->segmentLength = 1;
    const int32_t N = st->windowSegments;
    // The argument is the smoothing frequency in radians per sample.
    st->cRms = onePoleCoef(kNUVAKTwoPi * st->rmsFreq / fs);
    // Over `fallTime` seconds the follower closes 99% of the gap. With `fallTime` 0.5 and fs
    // 48000, that is 24000 samples, and `cRelease` = 1 - 0.01^(1/24000) ≈ 1.92e-4. Below 0.0001 s
    // it follows at once.
    st->cRelease = st->fallTime < 0.0001 ? 1.0 : 1.0 - std::pow(0.01, 1.0 / (st->fallTime * fs));
    st->cBias = onePoleCoef(kNUVAKTwoPi * st->biasFreq / fs);
    st->ringSize = N;
    st->ringLast = N - 1;
    st->lastIndexCopy = N - 1;
    st->countdown = st->segmentLength;
    const double v = st->startLevel;
    st->startCopy = v;
    // Every smoother, the follower, the segment value, the held value and every ring slot start at
    // `startLevel`.
    st->ms1 = st->ms2 = st->msB1 = st->msB2 = v;
    st->follower = st->bias1 = st->bias2 = st->held = st->segValue = v;
    for (int32_t i = 0; i < N; ++i)
        ring[i] = v;
    // With `age` N, the start level stays the window extreme through N segment ends that do not
    // replace it.
    st->age = N;
    // The first segment value goes to the last slot.
    st->ringPos = N - 1;
    st->windowExtreme = v;
}

void NUVAK_meter(const CNUVAKSchedule& s) { measure<Kind::Plain>(s, s.data[2], nullptr); }

void NUVAK_metersub(const CNUVAKSchedule& s) {
    // No readings are written when the meter did not run (empty block or unrunnable record).
    if (!measure<Kind::Plain>(s, s.data[3], nullptr))
        return;
    const CNUVAK_meter* st = reinterpret_cast<const CNUVAK_meter*>(s.data[1]);
    double* reading = s.data[2];
    // The larger of the held window maximum and the open segment's maximum, so a peak shows before
    // its segment closes.
    const double larger = st->held > st->segValue ? st->held : st->segValue;
    // Readings are levels, the square root of a power times `param`. With `param` 1 and `follower`
    // 0.25, reading 0 is 0.5.
    reading[0] = s.param * std::sqrt(st->follower);
    reading[1] = s.param * std::sqrt(larger);
}

void NUVAK_meterc(const CNUVAKSchedule& s) { measure<Kind::Compression>(s, s.data[2], nullptr); }

void NUVAK_metersubc(const CNUVAKSchedule& s) {
    if (!measure<Kind::Compression>(s, s.data[3], nullptr))
        return;
    const CNUVAK_meter* st = reinterpret_cast<const CNUVAK_meter*>(s.data[1]);
    double* reading = s.data[2];
    // The compression meter holds minima, so the smaller one is reported.
    const double smaller = st->held < st->segValue ? st->held : st->segValue;
    reading[0] = s.param * std::sqrt(st->follower);
    reading[1] = s.param * std::sqrt(smaller);
}

void NUVAK_meterd(const CNUVAKSchedule& s) { measure<Kind::Difference>(s, s.data[2], s.data[3]); }

void NUVAK_metersubd(const CNUVAKSchedule& s) {
    if (!measure<Kind::Difference>(s, s.data[3], s.data[4]))
        return;
    const CNUVAK_meter* st = reinterpret_cast<const CNUVAK_meter*>(s.data[1]);
    double* reading = s.data[2];
    // Reading 0 is the current ratio. Reading 1 is already a ratio, so it takes neither a square
    // root nor the scale.
    reading[0] = differenceRatio(st);
    reading[1] = st->held > st->segValue ? st->held : st->segValue;
}
