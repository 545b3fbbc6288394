// Transient kernels against references written from their formulas.
#include "Audio/Kernels/NUVAKTransient.h"
#include "Audio/Kernels/NUVAKLanes.h"
#include "Support/KernelSignals.h"

#include <cmath>
#include <string>
#include <vector>

using namespace kortest;

namespace {

// Returns the coefficient c of a one-pole smoother y += (x - y) * c for angular frequency w in
// radians per sample, with c' = 2 - cos w giving 1 - c' + sqrt(c'^2 - 1). For w = 0, c' = 1 and
// the result is 0, so the filter never moves. For small w the result is close to w - w^2/2.
double transientOnePole(double w) {
    const double c = 2.0 - std::cos(w);
    return 1.0 - c + std::sqrt(c * c - 1.0);
}

// Sets the four settings, seeds both followers with 5.0, then runs the init kernel so the test can
// see them zeroed. The returned record holds the coefficients derived from fs and those settings.
CNUVAK_trans initState(double fs, double sense = 0.3, double scale = 2.8, double time = 0.025, double decay = 0.08) {
    CNUVAK_trans st;
    st.sense = sense;
    st.scale = scale;
    st.time = time;
    st.decay = decay;
    st.fast = st.env = 5.0; // init clears the followers
    // A schedule of zero frames carries only the sample rate and the record, so init computes
    // coefficients and touches no audio buffer.
    NUVAK_transi(schedule(0, fs, {asBlock(st)}));
    return st;
}

TEST(Transient, InitCoefficients) {
    const double fs = 48000.0;
    const CNUVAK_trans st = initState(fs);
    // The defaults are scale 2.8 and sense 0.3. This gives 0.3^4 = 0.0081, so k0 = 1.4 * (1 +
    // 0.02025) = 1.42835.
    const double k0 = 0.5 * 2.8 * (1 + 2.5 * std::pow(0.3, 4));
    // The gains are ordered by gainIndex: kSenses uses index 0 for transh, 1 for transm, 2 for
    // transl, 3 for transvl and 4 for transvh.
    const double gains[5] = {k0, 3 * k0, 10 * k0, 40 * k0, 0.55 * k0};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(closeRelative(st.senseGain[i], gains[i])) << i;
    // At 48 kHz with time 0.025, x = 1.2 * pi / 1200, about 0.00314. m = 0.38, so the slow
    // follower rises at 0.38x and falls at 0.1444x, slower than it rises.
    const double x = 1.2 * M_PI / (fs * 0.025), m = 0.6 * 0.3 + 0.2;
    EXPECT_TRUE(closeRelative(st.cFast, transientOnePole(x)));
    EXPECT_TRUE(closeRelative(st.cRise, transientOnePole(m * x)));
    EXPECT_TRUE(closeRelative(st.cFall, transientOnePole(m * m * x)));
    const double y = 2 * M_PI * 240 / fs;
    EXPECT_TRUE(closeRelative(st.cOut[0], transientOnePole(7.56 * y)));
    EXPECT_TRUE(closeRelative(st.cOut[1], transientOnePole(1.31 * y)));
    // Exact equality: stages two and three must share one coefficient bit for bit.
    EXPECT_EQ(st.cOut[1], st.cOut[2]);
    EXPECT_TRUE(closeRelative(st.cOut[3], transientOnePole(1.5 * y)));
    EXPECT_TRUE(closeRelative(st.cAttack, transientOnePole(2 * M_PI / (fs * 0.025))));
    EXPECT_TRUE(closeRelative(st.cDecay, transientOnePole(2 * M_PI / (fs * 0.08))));
    EXPECT_EQ(st.fast, 0.0);
    EXPECT_EQ(st.env, 0.0);
}

// One detector variant: its plain kernel, the fused and composed decay forms, the gain it scales
// by, and the curve f applied to q = slow / fast.
struct SenseCase {
    const char* name;
    CNUVAKFunction func;
    CNUVAKFunction withDecay;       // the detector and the decay follower in one loop
    CNUVAKFunction thenDecay;       // the detector, then NUVAK_transdecay over its output
    int gainIndex;
    double (*f)(double q);
};

template <CNUVAKFunction Sense>
void thenDecay(const CNUVAKSchedule& s) {
    Sense(s);
    NUVAK_transdecay(s);
}

const SenseCase kSenses[] = {
    // q^16 as ((q^2)^2)^2 squared, q^4 as (q^2)^2, q^(1/4) and q^(1/16) by two and
    // four square roots: these are the operations the outputs are defined by.
    {"transvh", NUVAK_transvh, NUVAK_transvhd, thenDecay<NUVAK_transvh>, 4,
     [](double q) {
         // Three squarings give q^8, and q8 * q8 gives q^16. For q = 0.9, q^16 is about 0.185 and
         // the output is about 0.815.
         const double q8 = ((q * q) * (q * q)) * ((q * q) * (q * q));
         return 1 - q8 * q8;
     }},
    {"transh", NUVAK_transh, NUVAK_transhd, thenDecay<NUVAK_transh>, 0, [](double q) { return 1 - (q * q) * (q * q); }},
    {"transm", NUVAK_transm, NUVAK_transmd, thenDecay<NUVAK_transm>, 1, [](double q) { return 1 - q; }},
    {"transl", NUVAK_transl, NUVAK_transld, thenDecay<NUVAK_transl>, 2, [](double q) { return 1 - std::sqrt(std::sqrt(q)); }},
    {"transvl", NUVAK_transvl, NUVAK_transvld, thenDecay<NUVAK_transvl>, 3, [](double q) { return 1 - std::sqrt(std::sqrt(std::sqrt(std::sqrt(q)))); }},
};

void PrintTo(const SenseCase& c, std::ostream* os) { *os << c.name; }

class SenseKernel : public ::testing::TestWithParam<SenseCase> {};

// 3000 samples of |sin(0.05 i)|. The first 40 of every 700 samples are at full level and the rest
// at 0.1. The bursts at 0, 700, 1400, 2100 and 2800 push the fast follower above the slow one.
std::vector<double> levelSignal() {
    std::vector<double> in;
    for (int i = 0; i < 3000; ++i) {
        const double burst = (i % 700) < 40 ? 1.0 : 0.1;
        in.push_back(burst * std::fabs(std::sin(i * 0.05)));
    }
    return in;
}

TEST_P(SenseKernel, MatchesReference) {
    const SenseCase& c = GetParam();
    CNUVAK_trans st = initState(44100.0);
    CNUVAK_trans ref = st;
    const std::vector<double> in = levelSignal();
    std::vector<double> out(in.size());
    // The second call covers samples 1000 to 2999 with the record the first call left. The
    // one-pass reference below matches only if every follower is carried across calls.
    c.func(schedule(1000, 0.0, {out.data(), asBlock(st), const_cast<double*>(in.data())}));
    c.func(schedule(2000, 0.0, {out.data() + 1000, asBlock(st), const_cast<double*>(in.data()) + 1000}));
    // Taken from the copy made before processing, so the reference starts from the same followers
    // and coefficients.
    const double K = ref.senseGain[c.gainIndex];
    double maxOut = 0.0;
    for (size_t i = 0; i < in.size(); ++i) {
        const double x = in[i];
        // Rise or fall is decided against the slow value before either follower moves.
        const bool rising = x > ref.slow;
        ref.fast = ref.fast + (x - ref.fast) * ref.cFast;
        ref.slow = ref.slow + (x - ref.slow) * (rising ? ref.cRise : ref.cFall);
        // The floor 1e-15 is used when fast does not exceed slow. Otherwise, for transm, K is
        // about 4.285 and q = 0.9 gives 0.1 * 4.285, plus the floor, clamped to 1.
        double v = 1e-15;
        if (ref.fast > ref.slow)
            v = std::min(1.0, c.f(ref.slow / ref.fast) * K + 1e-15);
        // Four one-pole stages in series smooth v, and the last one is the kernel output.
        ref.t1 = ref.t1 + (v - ref.t1) * ref.cOut[0];
        ref.t2 = ref.t2 + (ref.t1 - ref.t2) * ref.cOut[1];
        ref.t3 = ref.t3 + (ref.t2 - ref.t3) * ref.cOut[2];
        ref.t4 = ref.t4 + (ref.t3 - ref.t4) * ref.cOut[3];
        ASSERT_TRUE(sameValue(out[i], ref.t4)) << c.name << " " << i;
        maxOut = std::max(maxOut, out[i]);
    }
    EXPECT_LE(maxOut, 1.0);
    EXPECT_GT(maxOut, 1e-6);
}

// After one second at a steady 0.5 both followers converge, q approaches 1 and f approaches 0.
// This leaves the output just above zero because of the added floor.
TEST_P(SenseKernel, ConstantInputDecaysTowardsTheFloor) {
    const SenseCase& c = GetParam();
    CNUVAK_trans st = initState(44100.0);
    std::vector<double> in(44100, 0.5), out(44100);
    c.func(schedule(44100, 0.0, {out.data(), asBlock(st), in.data()}));
    EXPECT_LT(out.back(), 1e-6);
    EXPECT_GT(out.back(), 0.0);
    // A falling input: fast below slow gives exactly the floor value.
    std::vector<double> zero(4000, 0.0);
    // With zero input the fast follower falls faster than the slow one, because cFast exceeds
    // cFall. Every sample then yields exactly the floor, and 4000 samples let t4 settle onto it.
    c.func(schedule(4000, 0.0, {out.data(), asBlock(st), zero.data()}));
    EXPECT_GT(st.slow, st.fast);
    EXPECT_NEAR(out[3999], 1e-15, 1e-16);
}

// The two-channel form (the one the engine registers with the kernel) gives
// each channel the kernel's output and record bit for bit; the channels differ
// in settings and history.
std::vector<double> pairChannelState(int channel) {
    // Channel 1 has other settings and nonzero followers, so output or state crossed between
    // channels would differ.
    CNUVAK_trans st = channel == 0 ? initState(48000.0) : initState(48000.0, 0.8, 1.3, 0.004, 0.3);
    if (channel == 1) {
        st.fast = 0.3;
        st.slow = 0.5;
        st.t1 = st.t2 = 0.2;
        st.t3 = st.t4 = 0.1;
        st.env = 0.25;
    }
    // The record is flattened into sizeof st / sizeof(double) doubles for the comparison helpers.
    return std::vector<double>(asBlock(st), asBlock(st) + sizeof st / sizeof(double));
}

TEST_P(SenseKernel, TwoChannelFormGivesEachChannelItsOwnBits) {
    const SenseCase& c = GetParam();
    // Looks up the two-channel form of the plain kernel; a null result means no such form is
    // available.
    const CNUVAKPairFunction pair = nuvakPairForm(c.func);
    ASSERT_NE(pair, nullptr);
    expectSameAsPlain(c.name, nullptr, c.func, pair, pairChannelState, {0.0, 0.0});
}

// The detector with the decay follower in one loop, and its two-channel form,
// give what the detector and then the decay follower give, bit for bit.
TEST_P(SenseKernel, WithTheDecayInOneLoopGivesTheDetectorThenTheDecay) {
    const SenseCase& c = GetParam();
    const CNUVAKPairFunction pair = nuvakPairForm(c.withDecay);
    ASSERT_NE(pair, nullptr);
    expectSameAsPlain(c.name, c.withDecay, c.thenDecay, pair, pairChannelState, {0.0, 0.0});
    std::vector<double> fastState = pairChannelState(0), plainState = pairChannelState(0);
    const std::vector<double> in = levelSignal();
    // Both runs start from the same channel-0 record and process levelSignal in calls of 1000
    // frames. Their outputs and final records must match exactly.
    const std::vector<double> got = runProcessCalls(c.withDecay, fastState, in, 1000, 0.0, true);
    const std::vector<double> want = runProcessCalls(c.thenDecay, plainState, in, 1000, 0.0, true);
    EXPECT_TRUE(sameBlocks(got, want, in.size()));
    EXPECT_TRUE(sameRecords(fastState, plainState));
}

TEST(Transient, DecayTwoChannelFormGivesEachChannelItsOwnBits) {
    // The decay kernel's pair form must be exactly NUVAKPair_transdecay.
    ASSERT_EQ(nuvakPairForm(NUVAK_transdecay), &NUVAKPair_transdecay);
    expectSameAsPlain("transdecay", nullptr, NUVAK_transdecay, NUVAKPair_transdecay, pairChannelState, {0.0, 0.0});
}

// Each case is named after its kernel, so the test names end in transvh, transh and so on.
INSTANTIATE_TEST_SUITE_P(All, SenseKernel, ::testing::ValuesIn(kSenses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Transient, DecayFollowerInPlaceAndClear) {
    CNUVAK_trans st = initState(44100.0);
    std::vector<double> io = levelSignal(), want = io;
    double env = 0.0;
    for (double& v : want) {
        // Reference decay follower: it uses the attack coefficient while the input is above env
        // and the decay coefficient otherwise.
        env = env + (v - env) * (v > env ? st.cAttack : st.cDecay);
        v = env;
    }
    // The decay kernel rewrites its buffer in place and leaves the last env in the record.
    NUVAK_transdecay(schedule(static_cast<int>(io.size()), 0.0, {io.data(), asBlock(st)}));
    EXPECT_TRUE(sameBlocks(io, want, io.size()));
    EXPECT_EQ(st.env, env);
    st.t3 = 0.7;
    const double cFast = st.cFast;
    // The clear kernel zeroes followers such as t3 and env but keeps the coefficients.
    NUVAK_transc(schedule(0, 0.0, {asBlock(st)}));
    EXPECT_EQ(st.t3, 0.0);
    EXPECT_EQ(st.env, 0.0);
    EXPECT_EQ(st.cFast, cFast);
    // Zero and negative frame counts must leave the buffers untouched.
    std::vector<double> untouched = sentinel(3);
    NUVAK_transvl(schedule(0, 0.0, {untouched.data(), asBlock(st), untouched.data()}));
    NUVAK_transdecay(schedule(-1, 0.0, {untouched.data(), asBlock(st)}));
    EXPECT_EQ(untouched, sentinel(3));
}

} // namespace
