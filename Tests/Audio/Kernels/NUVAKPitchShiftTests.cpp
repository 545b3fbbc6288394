// Octave-down kernels against a reference written from what the output is,
// the delay-line lengths, and the refusal of lines shorter than 4 samples.
#include "Audio/Kernels/NUVAKPitchShift.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/ErrorChain.h"
#include "Support/KernelSignals.h"

#include <cmath>

using namespace kortest;

namespace {

struct Shifter {
    CNUVAK_pshift st;
    std::vector<double> line;
    explicit Shifter(int32_t L) : line(2 * static_cast<size_t>(L > 0 ? L : 1) + 8, 9.0) {
        std::memset(&st, 0x11, sizeof st);
        st.length = L;
        NUVAK_pshifti(schedule(0, 44100.0, {asBlock(st), line.data()}));
    }
    std::vector<double> run(const std::vector<double>& in, int offset, int n) {
        std::vector<double> out(n);
        NUVAK_pshift(schedule(n, 0.0, {out.data(), asBlock(st), line.data(), const_cast<double*>(in.data()) + offset}));
        return out;
    }
};

// The octave-down output written from what it is, sample by sample, without the
// kernel's counters and oscillator. Input sample m sits at line position
// (3 + m) mod L and again L further on. At output sample n, with phase
// p = n mod L, tap A reads at p / 2 (the lower half, at half speed, jumping back
// every L samples) and tap B half a period later, at H + ((n + H) mod L) / 2 (the
// upper half). A raised-cosine window synchronised to tap A weighs them:
// wA = (1 - cos(2 pi p / L)) / 2, 0 where tap A jumps; wB = 1 - wA. Each tap is
// read by four-point cubic (Catmull-Rom) interpolation between its second and
// third point; the output is wA * A + wB * B.
class OctaveDownFormula {
public:
    explicit OctaveDownFormula(int length) : L(length), H(length / 2) {}

    double output(const std::vector<double>& in, int n) const {
        const int phase = n % L;
        const double wA = 0.5 * (1.0 - std::cos(2.0 * M_PI * phase / L));
        const double posA = phase / 2.0;
        const double posB = H + ((n + H) % L) / 2.0;
        return wA * tap(in, n, posA) + (1.0 - wA) * tap(in, n, posB);
    }

private:
    // The line at position q (0 <= q < 2L) once input sample n has been written:
    // the latest input written there, 0 before any was.
    double line(const std::vector<double>& in, int n, int q) const {
        const int slot = q % L;
        const int age = ((3 + n - slot) % L + L) % L;
        return n - age >= 0 ? in[n - age] : 0.0;
    }
    double tap(const std::vector<double>& in, int n, double position) const {
        const int i = static_cast<int>(std::floor(position));
        const double t = position - i;
        const double p0 = line(in, n, i), p1 = line(in, n, i + 1), p2 = line(in, n, i + 2), p3 = line(in, n, i + 3);
        // Catmull-Rom between p1 (t = 0) and p2 (t = 1).
        return 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t +
                      (3.0 * p1 - p0 - 3.0 * p2 + p3) * t * t * t);
    }

    int L, H;
};

TEST(PitchShift, LengthsFromBlockSizeAndRate) {
    EXPECT_EQ(nuvakPitchShiftLength(22050.0, 2205.0), 1100);
    EXPECT_EQ(nuvakPitchShiftLength(32000.0, 2205.0), 1600);
    EXPECT_EQ(nuvakPitchShiftLength(44100.0, 2205.0), 2204);
    EXPECT_EQ(nuvakPitchShiftLength(48000.0, 2205.0), 2400);
    EXPECT_EQ(nuvakPitchShiftLength(88200.0, 2205.0), 4408);
    EXPECT_EQ(nuvakPitchShiftLength(96000.0, 2205.0), 4800);
    EXPECT_EQ(nuvakPitchShiftLength(192000.0, 2205.0), 9600);
    EXPECT_EQ(nuvakPitchShiftLength(48000.0, 16.0), 16);
    EXPECT_EQ(nuvakPitchShiftLength(48000.0, 8192.0), 8916);
    EXPECT_EQ(nuvakPitchShiftLength(8000.0, 16.0), 0); // below 4: the module must refuse it
}

TEST(PitchShift, InitState) {
    Shifter s(16);
    EXPECT_EQ(s.st.lastIndex, 15);
    EXPECT_EQ(s.st.half, 8);
    EXPECT_EQ(s.st.writePos, 3);
    EXPECT_EQ(s.st.countA, 0);
    EXPECT_EQ(s.st.countB, 24);
    EXPECT_EQ(s.st.windowOffset, 0.5);
    EXPECT_EQ(s.st.wy, -0.5);
    EXPECT_EQ(s.st.wyReset, s.st.wy);
    EXPECT_EQ(s.st.wyPrevReset, s.st.wyPrev);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(s.line[i], 0.0);
    EXPECT_EQ(s.line[32], 9.0) << "nothing beyond 2L is written";
}

TEST(PitchShift, MatchesTheFormulaAcrossBlocks) {
    // The kernel's window comes from a recursive oscillator, the formula's from
    // cos: over a period of 2204 samples the oscillator drifts by about 1e-11, far
    // below what a wrong tap, window or interpolation step would change.
    for (int L : {16, 20, 2204}) {
        Shifter s(L);
        const OctaveDownFormula formula(L);
        std::vector<double> in;
        for (int i = 0; i < 3 * L + 37; ++i)
            in.push_back(std::sin(i * 0.07) + 0.3 * std::sin(i * 0.31));
        std::vector<double> out;
        int at = 0;
        for (int len : {1, 2, 3, 64}) {
            auto part = s.run(in, at, len);
            out.insert(out.end(), part.begin(), part.end());
            at += len;
        }
        auto rest = s.run(in, at, static_cast<int>(in.size()) - at);
        out.insert(out.end(), rest.begin(), rest.end());
        for (int i = 0; i < static_cast<int>(in.size()); ++i)
            ASSERT_NEAR(out[i], formula.output(in, i), 1e-9) << "L " << L << " sample " << i;
    }
}

TEST(PitchShift, TapsAndWindowCycleEveryLengthSamples) {
    Shifter s(16);
    std::vector<double> in(16 * 5, 0.0);
    s.run(in, 0, 16);
    const CNUVAK_pshift first = s.st;
    s.run(in, 0, 16);
    EXPECT_EQ(s.st.countA, first.countA);
    EXPECT_EQ(s.st.countB, first.countB);
    EXPECT_EQ(s.st.writePos, first.writePos);
    EXPECT_NEAR(s.st.wy, first.wy, 1e-12);
}

TEST(PitchShift, ClearRestoresStartKeepingLengths) {
    Shifter s(32);
    std::vector<double> in = signal(100, 3, false);
    s.run(in, 0, 100);
    NUVAK_pshiftc(schedule(0, 0.0, {asBlock(s.st), s.line.data()}));
    Shifter fresh(32);
    EXPECT_EQ(std::memcmp(&s.st, &fresh.st, sizeof s.st), 0);
    EXPECT_EQ(s.line, fresh.line);
}

TEST(PitchShift, LinesShorterThanFourAreNotRun) {
    for (int32_t L : {0, 1, 3, -8}) {
        Shifter s(L);
        EXPECT_EQ(s.line[0], 9.0) << "init leaves the line alone";
        std::vector<double> in = signal(10, 1, false);
        std::vector<double> out = s.run(in, 0, 10);
        EXPECT_EQ(out, std::vector<double>(10, 0.0));
        EXPECT_EQ(s.line[0], 9.0);
    }
    // An inconsistent record (length changed without init) is not run either.
    Shifter s(16);
    s.st.length = 64;
    std::vector<double> in = signal(10, 1, false);
    EXPECT_EQ(s.run(in, 0, 10), std::vector<double>(10, 0.0));
}

} // namespace

namespace {

TEST(PitchShift, ShortLinesAreRefusedWithAnErrorCode) {
    int32_t L = -1;
    EXPECT_EQ(nuvakPitchShiftLength(44100.0, 2205.0, L), 0u);
    EXPECT_EQ(L, 2204);
    EXPECT_EQ(nuvakPitchShiftLength(48000.0, 16.0, L), 0u);
    EXPECT_EQ(L, 16);
    // 16 samples at 44.1 kHz scaled below 9646.875 Hz round to fewer than 4.
    const unsigned long error = nuvakPitchShiftLength(9000.0, 16.0, L);
    ASSERT_NE(error, 0u);
    EXPECT_EQ(L, 0);
    EXPECT_NE(takeFirstErrorLine(error).find("shorter than 4 samples"), std::string::npos);
    EXPECT_EQ(nuvakPitchShiftLength(9700.0, 16.0, L), 0u);
    EXPECT_EQ(L, 4);
}

} // namespace

namespace {

// The two-channel form against the kernel run on each channel alone: every
// length and kind of block, three calls in a row, apart and in place, outputs,
// lines and records bit for bit; with records that agree (the shared window)
// and with records that differ (one channel a sample further on), which run
// one after the other. Window lengths that wrap within a call and across calls.
// At every vector level: the AVX2 form forms the points four a vector.
TEST(PitchShift, TwoChannelFormGivesEachChannelItsOwnBits) {
    ASSERT_EQ(nuvakPairForm(NUVAK_pshift), &NUVAKPair_pshift);
    atEveryVectorLevel([] {
        unsigned seed = 7;
        for (int32_t L : {4, 12, 100})
            for (bool differ : {false, true})
                for (BlockKind kind : blockKinds())
                    for (int n : fastFormLengths())
                        for (bool inPlace : {false, true}) {
                            SCOPED_TRACE("length " + std::to_string(L) +
                                         (differ ? ", records differ, " : ", ") + kindName(kind) +
                                         " blocks of " + std::to_string(n) + (inPlace ? ", in place" : ""));
                            const size_t total = 3 * static_cast<size_t>(n);
                            std::vector<double> input[2] = {block(kind, total, seed),
                                                            block(kind, total, seed + 500)};
                            ++seed;
                            Shifter alone[2] = {Shifter(L), Shifter(L)};
                            Shifter paired[2] = {Shifter(L), Shifter(L)};
                            if (differ) {
                                const std::vector<double> one = {0.25};
                                alone[1].run(one, 0, 1);
                                paired[1].run(one, 0, 1);
                            }
                            std::vector<double> want[2], got[2];
                            for (int c = 0; c < 2; ++c) {
                                want[c] = inPlace ? input[c] : std::vector<double>(total, kSentinel);
                                got[c] = want[c];
                            }
                            for (int call = 0; call < 3; ++call) {
                                const size_t at = static_cast<size_t>(call) * static_cast<size_t>(n);
                                CNUVAKSchedule s[2];
                                for (int c = 0; c < 2; ++c) {
                                    double* in = inPlace ? want[c].data() + at : input[c].data() + at;
                                    NUVAK_pshift(schedule(n, 0.0,
                                                          {want[c].data() + at, asBlock(alone[c].st),
                                                           alone[c].line.data(), in}));
                                    double* pin = inPlace ? got[c].data() + at : input[c].data() + at;
                                    s[c] = schedule(n, 0.0,
                                                    {got[c].data() + at, asBlock(paired[c].st),
                                                     paired[c].line.data(), pin});
                                }
                                NUVAKPair_pshift(s[0], s[1]);
                            }
                            for (int c = 0; c < 2; ++c) {
                                EXPECT_TRUE(sameBlocks(got[c], want[c], total)) << "channel " << c;
                                EXPECT_TRUE(sameBlocks(paired[c].line, alone[c].line, alone[c].line.size()))
                                    << "channel " << c << " line";
                                EXPECT_EQ(std::memcmp(&paired[c].st, &alone[c].st, sizeof alone[c].st), 0)
                                    << "channel " << c << " record";
                            }
                        }
    });
}

} // namespace
