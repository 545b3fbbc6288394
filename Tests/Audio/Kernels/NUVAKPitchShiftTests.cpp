// Octave-down kernels against a reference written from the per-sample steps,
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

// The steps of the octave-down kernel, one sample at a time.
struct Reference {
    int L, H, w = 3, a = 0, b;
    double y, yPrev, k, y0, yPrev0;
    std::vector<double> line;
    explicit Reference(int len) : L(len), H(len >> 1), b(2 * len - (len >> 1)), line(2 * len, 0.0) {
        const double step = 2 * M_PI / L;
        y = y0 = 0.5 * std::sin(-M_PI / 2);
        yPrev = yPrev0 = 0.5 * std::sin(-M_PI / 2 - step);
        k = 2 * std::cos(step);
    }
    double step(double x) {
        line[w] = x;
        line[L + w] = x;
        w = (w == L - 1) ? 0 : w + 1;
        int i = a >> 1;
        if (i >= H) {
            i -= H;
            a -= L;
            y = y0;
            yPrev = yPrev0;
        }
        const double t = 0.5 * (a & 1);
        a += 1;
        int j = b >> 1;
        if (j >= L) {
            b -= L;
            j -= H;
        }
        b += 1;
        const double gA = y + 0.5, gB = 1 - gA;
        const double next = y * k - yPrev;
        yPrev = y;
        y = next;
        double m[4];
        for (int p = 0; p < 4; ++p)
            m[p] = gA * line[i + p] + gB * line[j + p];
        const double c1 = 0.5 * (m[2] - m[0]);
        const double c2 = m[0] - 2.5 * m[1] + 2 * m[2] - 0.5 * m[3];
        const double c3 = 1.5 * (m[1] - m[2]) + 0.5 * (m[3] - m[0]);
        return ((c3 * t + c2) * t + c1) * t + m[1];
    }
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

TEST(PitchShift, MatchesReferenceAcrossBlocks) {
    for (int L : {16, 2204}) {
        Shifter s(L);
        Reference ref(L);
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
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_TRUE(sameValue(out[i], ref.step(in[i]))) << "L " << L << " sample " << i;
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
