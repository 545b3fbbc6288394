// Meter kernels against a per-sample reference of the follower, segment, ring
// and window logic, and the ballistics of the hold window.
#include "Audio/Kernels/NUVAKMeter.h"
#include "Support/KernelSignals.h"

#include <algorithm>
#include <cmath>

using namespace kortest;

namespace {

// Chooses the reference branch: Plain keeps the largest power in a segment, Compression the
// smallest (with an optional bias divisor), and Difference the largest ratio of two mean-square
// chains.
enum class Kind { Plain, Compression, Difference };

// Holds a meter record and its ring, initialised by NUVAK_meteri. The ring has max(N, 1) + 1
// slots, and the last one keeps 99.0, so InitState can check that init writes only the window's
// slots.
struct Meter {
    CNUVAK_meter st;
    std::vector<double> ring;
    Meter(int N, int M, double start, double fs = 48000.0, double fall = 0.3, int useBias = 0) {
        // Any field that the init kernel leaves alone keeps this byte pattern, so a field it
        // forgets shows up as a mismatch.
        std::memset(static_cast<void*>(&st), 0x22, sizeof st);
        st.startLevel = start;
        st.windowSegments = N;
        st.segmentLength = M;
        st.rmsFreq = 1.0 / 0.15;
        st.fallTime = fall;
        st.biasFreq = 1.0;
        st.useBias = useBias;
        ring.assign(std::max(N, 1) + 1, 99.0);
        NUVAK_meteri(schedule(0, fs, {ring.data(), asBlock(st)}));
    }
};

// The meter written one sample at a time from its description.
struct MeterReference {
    Kind kind;
    CNUVAK_meter s;
    std::vector<double> ring;
    // Starts from a copy of the record and ring as init left them, so the reference and the kernel
    // begin in the same state.
    MeterReference(Kind k, const Meter& m) : kind(k), s(m.st), ring(m.ring) {}

    // When the second chain has no power, the ratio reads 1 instead of dividing by zero;
    // SilentSecondInputReadsNoDifference relies on this.
    double ratio() const { return s.msB2 != 0.0 ? std::sqrt(s.ms2 / s.msB2) : 1.0; }

    // Advances the record by one sample. Two one-pole stages at cRms smooth the power. The
    // follower jumps to ms2 in the direction the meter tracks and eases back at cRelease. segValue
    // keeps the segment's extreme of both the raw value and the follower.
    void sample(double x, double y) {
        if (kind == Kind::Plain) {
            const double p = x * x;
            if (p > s.segValue)
                s.segValue = p;
            s.ms1 += (p - s.ms1) * s.cRms;
            s.ms2 += (s.ms1 - s.ms2) * s.cRms;
            s.follower = s.ms2 > s.follower ? s.ms2 : s.follower + (s.ms2 - s.follower) * s.cRelease;
            if (s.follower > s.segValue)
                s.segValue = s.follower;
        } else if (kind == Kind::Compression) {
            const double p = x * x;
            // bias2 is read before it is updated below, so each sample is divided by the previous
            // bias stage. A bias2 of 0 leaves the power undivided, so no infinity enters.
            const double v = s.useBias == 1 && s.bias2 != 0.0 ? p / s.bias2 : p;
            if (v < s.segValue)
                s.segValue = v;
            s.ms1 += (v - s.ms1) * s.cRms;
            if (s.useBias == 1)
                s.bias1 += (p - s.bias1) * s.cBias;
            s.ms2 += (s.ms1 - s.ms2) * s.cRms;
            if (s.useBias == 1)
                s.bias2 += (s.bias1 - s.bias2) * s.cBias;
            // This mirrors the plain follower: it drops to ms2 at once and rises back at cRelease.
            s.follower = s.ms2 < s.follower ? s.ms2 : s.follower + (s.ms2 - s.follower) * s.cRelease;
            if (s.follower < s.segValue)
                s.segValue = s.follower;
        } else {
            s.ms1 += (x * x - s.ms1) * s.cRms;
            s.msB1 += (y * y - s.msB1) * s.cRms;
            s.ms2 += (s.ms1 - s.ms2) * s.cRms;
            s.msB2 += (s.msB1 - s.msB2) * s.cRms;
            const double q = ratio();
            if (q > s.segValue)
                s.segValue = q;
        }
        // A segment ends on its M-th sample. With countdown 5, four samples leave it at 1 and the
        // fifth ends the segment.
        if (--s.countdown == 0)
            segmentEnd();
    }

    // Writes the finished segment into the ring and updates the window extreme. A value at least
    // as extreme replaces it, and age becomes N - 1, the number of segment ends it survives.
    // Otherwise age counts down. At 0 the held value has left the window, and all N slots are
    // rescanned.
    void segmentEnd() {
        const int N = s.ringSize;
        const bool minimum = kind == Kind::Compression;
        const double V = s.segValue;
        ring[s.ringPos] = V;
        // The ring is written with descending positions, so after the step ringPos names the
        // oldest slot, which is the next one to be overwritten.
        s.ringPos = s.ringPos == 0 ? N - 1 : s.ringPos - 1;
        if (minimum ? V <= s.windowExtreme : V >= s.windowExtreme) {
            s.windowExtreme = V;
            s.age = N - 1;
        } else if (s.age != 0) {
            s.age--;
        } else {
            // Oldest to newest: slots ringPos, ringPos - 1, ...
            std::vector<double> scan;
            for (int j = 0; j < N; ++j)
                scan.push_back(ring[(s.ringPos - j + N) % N]);
            int best = 0;
            for (int j = 1; j < N; ++j)
                if (minimum ? scan[j] <= scan[best] : scan[j] >= scan[best])
                    best = j;
            s.windowExtreme = scan[best];
            s.age = best;
        }
        // The displayed hold follows the window extreme and changes only at segment ends.
        s.held = s.windowExtreme;
        s.countdown = s.segmentLength;
        // A new segment starts from the follower (or the current ratio), not from the last sample.
        s.segValue = kind == Kind::Difference ? ratio() : s.follower;
    }
};

// Loud for 300 samples, then 600 samples at 0.05, so the follower rises, releases and moves the
// window.
std::vector<double> burstSignal(size_t n, unsigned seed) {
    std::vector<double> v = signal(n, seed, false);
    for (size_t i = 0; i < n; ++i)
        v[i] *= (i / 300) % 3 == 0 ? 1.0 : 0.05;
    return v;
}

void expectSameState(const CNUVAK_meter& a, const CNUVAK_meter& b) {
    EXPECT_TRUE(sameValue(a.follower, b.follower));
    EXPECT_TRUE(sameValue(a.segValue, b.segValue));
    EXPECT_TRUE(sameValue(a.held, b.held));
    EXPECT_TRUE(sameValue(a.windowExtreme, b.windowExtreme));
    EXPECT_EQ(a.age, b.age);
    EXPECT_EQ(a.ringPos, b.ringPos);
    EXPECT_EQ(a.countdown, b.countdown);
    EXPECT_TRUE(sameValue(a.ms2, b.ms2));
    EXPECT_TRUE(sameValue(a.msB2, b.msB2));
    EXPECT_TRUE(sameValue(a.bias2, b.bias2));
}

// A record with N = 5 starts with age 5 and ringPos 4, and every level equals the start level.
TEST(Meter, InitState) {
    Meter m(5, 100, 0.25, 48000.0, 0.3);
    EXPECT_EQ(m.st.ringSize, 5);
    EXPECT_EQ(m.st.ringLast, 4);
    EXPECT_EQ(m.st.lastIndexCopy, 4);
    EXPECT_EQ(m.st.countdown, 100);
    EXPECT_EQ(m.st.age, 5);
    EXPECT_EQ(m.st.ringPos, 4);
    EXPECT_EQ(m.st.startCopy, 0.25);
    for (double v : {m.st.ms1, m.st.ms2, m.st.msB1, m.st.msB2, m.st.follower, m.st.bias1, m.st.bias2, m.st.held,
                     m.st.segValue, m.st.windowExtreme})
        EXPECT_EQ(v, 0.25);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m.ring[i], 0.25);
    EXPECT_EQ(m.ring[5], 99.0);
    // cRms is the smoother coefficient for rmsFreq at the sample rate.
    const double c = 2 - std::cos(2 * M_PI * (1 / 0.15) / 48000.0);
    EXPECT_TRUE(closeRelative(m.st.cRms, 1 - c + std::sqrt(c * c - 1)));
    // cRelease lets the follower fall to 1% of the gap in fallTime seconds: 0.3 s at 48 kHz spans
    // 14400 samples.
    EXPECT_TRUE(closeRelative(m.st.cRelease, 1 - std::pow(0.01, 1 / (0.3 * 48000.0))));
    // The bias smoother runs at biasFreq (1 Hz here), not at the RMS frequency.
    const double cb = 2 - std::cos(2 * M_PI * 1.0 / 48000.0);
    EXPECT_TRUE(closeRelative(m.st.cBias, 1 - cb + std::sqrt(cb * cb - 1)));
    Meter instant(5, 100, 0.0, 48000.0, 0.00009);
    // With this fall time, init sets cRelease to exactly 1, so the follower moves in a single
    // sample.
    EXPECT_EQ(instant.st.cRelease, 1.0);
}

struct MeterCase {
    Kind kind;
    int useBias;
    CNUVAKFunction plain, sub;
};

std::string caseName(const MeterCase& c) {
    const char* names[] = {"plain", "compression", "difference"};
    return std::string(names[static_cast<int>(c.kind)]) + (c.useBias ? "_bias" : "");
}

void PrintTo(const MeterCase& c, std::ostream* os) { *os << caseName(c); }

class MeterKernel : public ::testing::TestWithParam<MeterCase> {};

// The plain kernel and the readings kernel run on copies of one record and must each match the
// reference after every block. The blocks total 2500 samples, and segments of 37 samples end in
// the middle of blocks.
TEST_P(MeterKernel, MatchesPerSampleReference) {
    const MeterCase& c = GetParam();
    // A compression meter tracks minima, so it starts high; a start of 0 would pin every reading
    // at 0.
    const double start = c.kind == Kind::Compression ? 1.0 : 0.0;
    for (int N : {1, 4}) {
        Meter m(N, 37, start, 48000.0, 0.05, c.useBias);
        Meter ms = m;
        MeterReference ref(c.kind, m);
        const std::vector<double> a = burstSignal(2500, 7), b = burstSignal(2500, 8);
        size_t at = 0;
        for (int len : {1, 2, 30, 100, 200, 2167}) {
            double* in = const_cast<double*>(a.data()) + at;
            double* in2 = const_cast<double*>(b.data()) + at;
            if (c.kind == Kind::Difference)
                c.plain(schedule(len, 0.0, {m.ring.data(), asBlock(m.st), in, in2}));
            else
                c.plain(schedule(len, 0.0, {m.ring.data(), asBlock(m.st), in}));
            double readings[2] = {-1, -1};
            if (c.kind == Kind::Difference)
                c.sub(schedule(len, 0.0, {ms.ring.data(), asBlock(ms.st), readings, in, in2}));
            else
                c.sub(schedule(len, 2.0, {ms.ring.data(), asBlock(ms.st), readings, in}));
            for (int i = 0; i < len; ++i)
                ref.sample(a[at + i], b[at + i]);
            at += static_cast<size_t>(len);
            expectSameState(m.st, ref.s);
            expectSameState(ms.st, ref.s);
            for (int i = 0; i < N; ++i)
                EXPECT_TRUE(sameValue(m.ring[i], ref.ring[i]));
            const CNUVAK_meter& s = ref.s;
            if (c.kind == Kind::Plain) {
                EXPECT_TRUE(sameValue(readings[0], 2.0 * std::sqrt(s.follower)));
                // The second reading takes the more extreme of held and the unfinished segment, so
                // a peak shows before its segment ends.
                EXPECT_TRUE(sameValue(readings[1], 2.0 * std::sqrt(std::max(s.held, s.segValue))));
            } else if (c.kind == Kind::Compression) {
                EXPECT_TRUE(sameValue(readings[0], 2.0 * std::sqrt(s.follower)));
                EXPECT_TRUE(sameValue(readings[1], 2.0 * std::sqrt(std::min(s.held, s.segValue))));
            } else {
                EXPECT_TRUE(sameValue(readings[0], ref.ratio()));
                EXPECT_TRUE(sameValue(readings[1], std::max(s.held, s.segValue)));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, MeterKernel,
    ::testing::Values(MeterCase{Kind::Plain, 0, NUVAK_meter, NUVAK_metersub},
                      MeterCase{Kind::Compression, 0, NUVAK_meterc, NUVAK_metersubc},
                      MeterCase{Kind::Compression, 1, NUVAK_meterc, NUVAK_metersubc},
                      MeterCase{Kind::Difference, 0, NUVAK_meterd, NUVAK_metersubd}),
    [](const auto& info) { return caseName(info.param); });

// Runs whole segments of a constant level (fallTime 0: the follower tracks at once).
void feedSegments(Meter& m, std::initializer_list<double> levels, int M) {
    // Each level is one call of exactly M samples, so each call ends exactly one segment.
    for (double level : levels) {
        std::vector<double> in(M, level);
        NUVAK_meter(schedule(M, 0.0, {m.ring.data(), asBlock(m.st), in.data()}));
    }
}

TEST(MeterBallistics, PeakSurvivesNMinusOneSegmentEnds) {
    const int N = 4, M = 8;
    Meter m(N, M, 0.0, 48000.0, 0.0);
    feedSegments(m, {1.0}, M);
    const double peak = m.st.held;
    // Four segment ends overwrite the ring's four slots, so the fifth end replaces the slot
    // holding the peak and forces a rescan.
    EXPECT_EQ(m.st.age, N - 1);
    feedSegments(m, {0.0, 0.0, 0.0}, M); // N - 1 further segment ends
    EXPECT_EQ(m.st.held, peak);
    EXPECT_EQ(m.st.age, 0);
    feedSegments(m, {0.0}, M); // the peak leaves the window: rescan
    EXPECT_LT(m.st.held, peak);
    double largest = 0;
    for (int i = 0; i < N; ++i)
        largest = std::max(largest, m.ring[i]);
    EXPECT_EQ(m.st.held, largest);
}

// With a single slot, each segment end compares the new value against the only stored one.
TEST(MeterBallistics, SingleSlotWindow) {
    Meter m(1, 4, 0.0, 48000.0, 0.0);
    feedSegments(m, {0.5}, 4);
    const double first = m.st.held;
    EXPECT_GT(first, 0.0);
    feedSegments(m, {0.9}, 4);
    EXPECT_GT(m.st.held, first); // a larger value replaces it at once
    EXPECT_EQ(m.ring[0], m.st.held);
}

TEST(MeterBallistics, EqualValuesKeepTheNewestAndShortBlocksEndNoSegment) {
    Meter m(3, 5, 0.0, 48000.0, 0.0);
    // Fill the ring with equal values through the rescan path.
    CNUVAK_meter& s = m.st;
    // An extreme that cannot be matched, with age 0, makes the next segment end take the rescan
    // path.
    s.windowExtreme = 10.0;
    s.age = 0;
    m.ring[0] = m.ring[1] = m.ring[2] = 0.5;
    // Zero input never exceeds this segValue, so the finished segment writes 0.5.
    s.segValue = 0.5;
    s.follower = 0.5;
    std::vector<double> in(5, 0.0);
    // Samples of 0 keep the segment extreme at the follower; the rescan sees three 0.5 slots.
    NUVAK_meter(schedule(4, 0.0, {m.ring.data(), asBlock(s), in.data()}));
    EXPECT_EQ(s.countdown, 1);
    EXPECT_EQ(s.windowExtreme, 10.0) << "no segment ended yet";
    NUVAK_meter(schedule(1, 0.0, {m.ring.data(), asBlock(s), in.data()}));
    EXPECT_EQ(s.windowExtreme, 0.5);
    EXPECT_EQ(s.age, 2) << "the newest of the equal values wins";
}

TEST(MeterBallistics, SilentSecondInputReadsNoDifference) {
    Meter m(2, 16, 0.0, 48000.0);
    // The silent input keeps msB2 at its start level of 0, so the ratio reads 1.
    std::vector<double> a = signal(64, 2, false), b(64, 0.0);
    double readings[2];
    NUVAK_metersubd(schedule(64, 0.0, {m.ring.data(), asBlock(m.st), readings, a.data(), b.data()}));
    EXPECT_EQ(readings[0], 1.0);
    EXPECT_TRUE(std::isfinite(readings[1]));
}

TEST(MeterBallistics, BiasDividesByThePreviousBiasStage) {
    // bias2 starts at the start level 4, so x = 1 enters as 1 / 4.
    Meter m(2, 100, 4.0, 48000.0, 0.0, 1);
    double x = 1.0;
    NUVAK_meterc(schedule(1, 0.0, {m.ring.data(), asBlock(m.st), &x}));
    EXPECT_EQ(m.st.segValue, 0.25); // x^2 / bias2 with bias2 still at the start level
    Meter plain(2, 100, 4.0, 48000.0, 0.0, 0);
    NUVAK_meterc(schedule(1, 0.0, {plain.ring.data(), asBlock(plain.st), &x}));
    EXPECT_EQ(plain.st.segValue, 1.0);
}

// A compression meter with bias that starts from silence (bias power 0) measures
// without the bias until the bias power rises: no infinity or NaN enters.
TEST(MeterBallistics, BiasOfZeroPowerMeasuresWithoutTheBias) {
    Meter m(2, 4, 0.0, 48000.0, 0.0, 1);
    ASSERT_EQ(m.st.bias2, 0.0);
    std::vector<double> x{0.5, 0.0, 0.0, 0.25, 1.0, 0.0, 0.0, 0.0};
    double readings[2];
    NUVAK_metersubc(schedule(8, 1.0, {m.ring.data(), asBlock(m.st), readings, x.data()}));
    for (double v : {m.st.ms1, m.st.ms2, m.st.follower, m.st.segValue, m.st.held, readings[0], readings[1]})
        EXPECT_TRUE(std::isfinite(v)) << v;
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(std::isfinite(m.ring[i]));
    EXPECT_GT(m.st.bias2, 0.0);
    // The first sample met a bias power of 0: it entered the smoother undivided.
    Meter one(2, 4, 0.0, 48000.0, 0.0, 1);
    // ms1 starts at 0, so one undivided sample of power 0.25 leaves ms1 = 0.25 * cRms.
    NUVAK_meterc(schedule(1, 0.0, {one.ring.data(), asBlock(one.st), x.data()}));
    EXPECT_EQ(one.st.ms1, 0.25 * one.st.cRms);
}

TEST(MeterGuards, DegenerateLengthsAndEmptyBlocks) {
    Meter m(0, 0, 0.0); // raised to 1 and 1 by init
    EXPECT_EQ(m.st.windowSegments, 1);
    EXPECT_EQ(m.st.segmentLength, 1);
    std::vector<double> in = signal(10, 1, false);
    NUVAK_meter(schedule(10, 0.0, {m.ring.data(), asBlock(m.st), in.data()}));
    // With segments of one sample, every sample ends a segment and reloads the countdown to 1.
    EXPECT_EQ(m.st.countdown, 1);
    // A record that would stall the block loop or leave the ring is not run.
    m.st.countdown = 0;
    const CNUVAK_meter before = m.st;
    NUVAK_meter(schedule(10, 0.0, {m.ring.data(), asBlock(m.st), in.data()}));
    expectSameState(m.st, before);
    m.st.countdown = 1;
    // This ring position lies beyond the two-slot ring, so the kernel must not run, and the
    // readings keep -1.
    m.st.ringPos = 7;
    double readings[2] = {-1, -1};
    NUVAK_metersub(schedule(10, 1.0, {m.ring.data(), asBlock(m.st), readings, in.data()}));
    EXPECT_EQ(readings[0], -1);
    m.st.ringPos = 0;
    // A zero-length block writes no readings either.
    NUVAK_metersub(schedule(0, 1.0, {m.ring.data(), asBlock(m.st), readings, in.data()}));
    EXPECT_EQ(readings[0], -1);
}

} // namespace
