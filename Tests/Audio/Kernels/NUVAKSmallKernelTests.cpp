// Mid/side coders, resampling steps, cross-fades and the adaptive smoothers.
#include "Audio/Kernels/NUVAKCrossfade.h"
#include "Audio/Kernels/NUVAKMidSide.h"
#include "Audio/Kernels/NUVAKLanes.h"
#include "Audio/Kernels/NUVAKResampleStep.h"
#include "Audio/Kernels/NUVAKSmoother.h"
#include "Support/KernelSignals.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace kortest;

namespace {

// Each case passes mid and side outputs first, then left and right inputs; with left 1 and right 3
// the formula gives d = (3 - 1) * -0.5 = -1, so side is -1 and mid is -1 + 3 = 2.
TEST(MidSide, EncodeMatchesFormulaInPlace) {
    const std::vector<double> left = signal(33, 1), right = signal(33, 2);
    std::vector<double> mid(33), side(33);
    NUVAK_msenc(schedule(33, 0.0, {mid.data(), side.data(), const_cast<double*>(left.data()),
                                  const_cast<double*>(right.data())}));
    for (int i = 0; i < 33; ++i) {
        // The reference takes the side first and builds mid from it, because sameValue compares
        // bits and a different order of rounding could differ in the last place.
        const double d = (right[i] - left[i]) * (-0.5);
        EXPECT_TRUE(sameValue(mid[i], d + right[i]));
        EXPECT_TRUE(sameValue(side[i], d));
    }
    // Outputs laid over the inputs: the kernel must read a sample's left and right before it
    // writes either output, or mid would overwrite left before side is made from it.
    std::vector<double> a = left, b = right; // mid over left, side over right
    NUVAK_msenc(schedule(33, 0.0, {a.data(), b.data(), a.data(), b.data()}));
    EXPECT_TRUE(sameBlocks(a, mid, 33));
    EXPECT_TRUE(sameBlocks(b, side, 33));
}

TEST(MidSide, DecodeRestoresAndAllowsEitherAliasing) {
    const std::vector<double> left = signal(40, 3, false), right = signal(40, 4, false);
    std::vector<double> mid(40), side(40), l(40), r(40);
    NUVAK_msenc(schedule(40, 0.0, {mid.data(), side.data(), const_cast<double*>(left.data()),
                                  const_cast<double*>(right.data())}));
    // Decoding takes mid and side as inputs. Continuing the example, mid 2 and side -1 give left
    // -1 + 2 = 1 and right 2 - -1 = 3.
    NUVAK_msdec(schedule(40, 0.0, {l.data(), r.data(), mid.data(), side.data()}));
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(l[i], side[i] + mid[i]);
        EXPECT_EQ(r[i], mid[i] - side[i]);
        // The tolerance allows for the halving and re-adding rounding away from the original
        // samples.
        EXPECT_NEAR(l[i], left[i], 1e-15);
        EXPECT_NEAR(r[i], right[i], 1e-15);
    }
    // left over mid and right over side, then the swapped sharing.
    std::vector<double> m2 = mid, s2 = side;
    NUVAK_msdec(schedule(40, 0.0, {m2.data(), s2.data(), m2.data(), s2.data()}));
    EXPECT_EQ(m2, l);
    EXPECT_EQ(s2, r);
    m2 = mid;
    s2 = side;
    // Left goes over the side buffer and right over the mid buffer, so each sample's two inputs
    // must both be read before either output is stored.
    NUVAK_msdec(schedule(40, 0.0, {s2.data(), m2.data(), m2.data(), s2.data()}));
    EXPECT_EQ(s2, l);
    EXPECT_EQ(m2, r);
}

TEST(MidSide, GainVariants) {
    const std::vector<double> a = signal(12, 5, false), b = signal(12, 6, false);
    double gains[2] = {0.7, -1.3};
    std::vector<double> o0(12), o1(12);
    // The fifth pointer holds two gains, gains[0] for the first (mid-like) result and gains[1] for
    // the second; the three kernels share the same operand layout.
    auto call = [&](CNUVAKFunction f) {
        f(schedule(12, 0.0, {o0.data(), o1.data(), const_cast<double*>(a.data()), const_cast<double*>(b.data()), gains}));
    };
    call(NUVAK_msmodenc);
    for (int i = 0; i < 12; ++i) {
        // Exact equality holds because the kernel multiplies by the gain before halving, as the
        // expected value is written.
        EXPECT_EQ(o0[i], 0.7 * (a[i] + b[i]) / 2);
        EXPECT_EQ(o1[i], -1.3 * (a[i] - b[i]) / 2);
    }
    call(NUVAK_msmoddec);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(o0[i], 0.7 * a[i] + -1.3 * b[i]);
        EXPECT_EQ(o1[i], 0.7 * a[i] - -1.3 * b[i]);
    }
    // The inline form encodes with the gains and decodes again without them, in one pass.
    call(NUVAK_msmodinl);
    for (int i = 0; i < 12; ++i) {
        const double M = 0.7 * (a[i] + b[i]) / 2, S = -1.3 * (a[i] - b[i]) / 2;
        EXPECT_EQ(o0[i], M + S);
        EXPECT_EQ(o1[i], M - S);
    }
}

// Interpolation writes 2n outputs, so a 44-long sentinel buffer shows that index 42, just past 2 *
// 21, stays untouched.
TEST(ResampleStep, InterpolateAndDecimate) {
    const std::vector<double> in = signal(21, 7);
    std::vector<double> up = sentinel(44), down(21), odd(21);
    NUVAK_interp2(schedule(21, 0.0, {up.data(), const_cast<double*>(in.data())}));
    for (int i = 0; i < 21; ++i) {
        EXPECT_TRUE(sameValue(up[2 * i], 2.0 * in[i]));
        EXPECT_EQ(up[2 * i + 1], 0.0);
    }
    EXPECT_EQ(up[42], kSentinel);
    NUVAK_decim2(schedule(21, 0.0, {down.data(), up.data()}));
    // The odd-index decimator reads only the zeros the interpolator wrote, so every result is
    // +0.0.
    NUVAK_decim2s(schedule(21, 0.0, {odd.data(), up.data()}));
    for (int i = 0; i < 21; ++i) {
        EXPECT_TRUE(sameValue(down[i], 2.0 * in[i]));
        EXPECT_EQ(odd[i], 0.0);
    }
    std::vector<double> inPlace = up;
    // In place works because output i is written only after input 2i has been read, and 2i is
    // never below i.
    NUVAK_decim2(schedule(21, 0.0, {inPlace.data(), inPlace.data()}));
    EXPECT_TRUE(sameBlocks(inPlace, down, 21));
    std::vector<double> untouched = sentinel(4);
    // A length of zero or below writes nothing.
    NUVAK_interp2(schedule(0, 0.0, {untouched.data(), untouched.data()}));
    NUVAK_decim2s(schedule(-2, 0.0, {untouched.data(), untouched.data()}));
    EXPECT_EQ(untouched, sentinel(4));
}

// Every length of the fast forms and every kind of block, at every vector
// level: the interpolator doubles sample i into output 2i and writes +0.0 to
// 2i + 1; the decimators keep sample 2i (2i + 1), apart and in place; nothing
// past the outputs is written.
TEST(ResampleStep, EveryVectorLevelGivesEachSampleItsBits) {
    atEveryVectorLevel([] {
        unsigned seed = 3;
        for (BlockKind kind : blockKinds())
            for (int n : fastFormLengths()) {
                const std::string where = std::string(kindName(kind)) + " block of " + std::to_string(n);
                // The input is 2n long for the decimators; the interpolator reads only its first n
                // samples.
                const std::vector<double> in = block(kind, static_cast<size_t>(2 * n), seed++);
                // One sentinel past the 2n outputs catches any write beyond the block.
                std::vector<double> up = sentinel(static_cast<size_t>(2 * n + 1));
                NUVAK_interp2(schedule(n, 0.0, {up.data(), const_cast<double*>(in.data())}));
                std::vector<double> upWant = sentinel(static_cast<size_t>(2 * n + 1));
                for (int i = 0; i < n; ++i) {
                    upWant[2 * i] = 2.0 * in[i];
                    upWant[2 * i + 1] = 0.0;
                }
                EXPECT_TRUE(sameBlocks(up, upWant, up.size())) << where;
                for (int first : {0, 1}) {
                    std::vector<double> want = sentinel(static_cast<size_t>(n + 1));
                    for (int i = 0; i < n; ++i)
                        want[i] = in[2 * i + first];
                    std::vector<double> down = sentinel(static_cast<size_t>(n + 1));
                    std::vector<double> inPlace = in;
                    // The appended sentinel makes a read past 2n visible; only the first n samples
                    // are compared because the rest of the buffer keeps its old input.
                    inPlace.push_back(kSentinel);
                    const auto kernel = first == 0 ? NUVAK_decim2 : NUVAK_decim2s;
                    kernel(schedule(n, 0.0, {down.data(), const_cast<double*>(in.data())}));
                    EXPECT_TRUE(sameBlocks(down, want, down.size())) << where << ", first " << first;
                    kernel(schedule(n, 0.0, {inPlace.data(), inPlace.data()}));
                    EXPECT_TRUE(sameBlocks(inPlace, want, static_cast<size_t>(n))) << where << ", first " << first << ", in place";
                }
            }
    });
}

// The schedule's sample count is the fade length and its rate field carries the phase.
CNUVAK_xfade crossfadeState(int N, double phase) {
    CNUVAK_xfade st;
    NUVAK_xfadei(schedule(N, phase, {asBlock(st)}));
    return st;
}

TEST(Crossfade, InitFollowsTheFormula) {
    const CNUVAK_xfade st = crossfadeState(100, 0.0);
    // Init sets up a sine recurrence s[n+1] = fadeK * s[n] - s[n-1] starting at 0.5 * sin(pi/2 +
    // 2pi * phase) with steps of pi/N; for N = 100 and phase 0, fadeSin is 0.5 and fadeK is
    // 2cos(pi/100).
    EXPECT_EQ(st.fadeSin, 0.5 * std::sin(0.5 * M_PI));
    EXPECT_EQ(st.fadeSinPrev, 0.5 * std::sin(0.5 * M_PI - M_PI / 100));
    EXPECT_EQ(st.fadeK, 2 * std::cos(M_PI / 100));
    const CNUVAK_xfade rising = crossfadeState(100, 0.5);
    EXPECT_EQ(rising.fadeSin, 0.5 * std::sin(1.5 * M_PI));
    // A zero length counts as a one-sample fade rather than dividing by zero.
    const CNUVAK_xfade zero = crossfadeState(0, 0.0), one = crossfadeState(1, 0.0);
    // A length of 0 yields a state bitwise equal to a length of 1.
    EXPECT_EQ(std::memcmp(&zero, &one, sizeof zero), 0);
}

TEST(Crossfade, FadesAlongTheRaisedCosine) {
    const int N = 64;
    for (double phase : {0.0, 0.5}) {
        CNUVAK_xfade st = crossfadeState(N, phase);
        std::vector<double> a(2 * N, 1.0), b(2 * N, 0.0), out(2 * N);
        // Splitting at 10 samples checks that the state carries the fade across calls.
        NUVAK_xfade(schedule(10, 0.0, {out.data(), asBlock(st), a.data(), b.data()}));
        NUVAK_xfade(schedule(2 * N - 10, 0.0, {out.data() + 10, asBlock(st), a.data() + 10, b.data() + 10}));
        for (int j = 0; j < 2 * N; ++j) {
            const double s = 0.5 * std::sin((2 * phase + 0.5) * M_PI + j * M_PI / N);
            // With a all ones and b all zeros the output is the weight 0.5 - s of a; for phase 0,
            // s is 0.5 at j = 0 (output 0) and -0.5 at j = N (output 1).
            EXPECT_NEAR(out[j], 0.5 - s, 1e-12) << j; // weight of a
        }
        // phase 0 moves from b to a, 0.5 from a to b; past N it swings back.
        EXPECT_NEAR(out[0], phase == 0.0 ? 0.0 : 1.0, 1e-12);
        EXPECT_NEAR(out[N], phase == 0.0 ? 1.0 : 0.0, 1e-12);
        // At 2N - 1 the phase is pi/2 - pi/N plus whole turns, whose sine equals that at pi/2 +
        // pi/N, so the fade mirrors out[1]; the looser tolerance covers recurrence drift.
        EXPECT_NEAR(out[2 * N - 1], out[1], 1e-9);
    }
}

TEST(Crossfade, ReferenceRecurrenceAndOneSampleFade) {
    CNUVAK_xfade st = crossfadeState(16, 0.0), ref = st;
    const std::vector<double> a = signal(40, 1), b = signal(40, 2);
    std::vector<double> out(40);
    NUVAK_xfade(schedule(40, 0.0, {out.data(), asBlock(st), const_cast<double*>(a.data()), const_cast<double*>(b.data())}));
    for (int i = 0; i < 40; ++i) {
        // Each output uses the current fadeSin before the recurrence advances it.
        EXPECT_TRUE(sameValue(out[i], (0.5 - ref.fadeSin) * a[i] + (ref.fadeSin + 0.5) * b[i])) << i;
        const double next = ref.fadeSin * ref.fadeK - ref.fadeSinPrev;
        ref.fadeSinPrev = ref.fadeSin;
        ref.fadeSin = next;
    }
    EXPECT_EQ(st.fadeSin, ref.fadeSin);
    CNUVAK_xfade one = crossfadeState(1, 0.25);
    const double s0 = one.fadeSin;
    double o, x = 0, y = 0;
    NUVAK_xfade(schedule(1, 0.0, {&o, asBlock(one), &x, &y}));
    // For N = 1, fadeK = 2cos(pi) = -2 and fadeSinPrev = -s0, so one step gives -2 * s0 + s0 =
    // -s0.
    EXPECT_NEAR(one.fadeSin, -s0, 1e-15);
    CNUVAK_xfade c0 = crossfadeState(16, 0.0);
    // This form fades towards the schedule's rate value instead of a second buffer; at s = 0.5 the
    // first output is 0.25 exactly.
    NUVAK_xfade0(schedule(3, 0.25, {out.data(), asBlock(c0), const_cast<double*>(a.data())}));
    EXPECT_TRUE(sameValue(out[0], (0.5 - 0.5) * a[0] + (0.5 + 0.5) * 0.25));
}

// The two-channel form against the kernel run on each channel alone: outputs and
// states bit for bit over three calls in a row, apart and in place, for fades
// that agree (the same length and phase, as two channels of one switch) and
// fades that differ; calls of different lengths and calls over one state run one
// after the other, as the kernel runs them.
TEST(Crossfade, TwoChannelFormGivesEachChannelItsOwnBits) {
    // The lookup from the plain kernel must return the two-channel form tested below.
    ASSERT_EQ(nuvakPairForm(NUVAK_xfade), &NUVAKPair_xfade);
    struct Case {
        int n[2];
        int length[2];
        double phase[2];
    };
    // The cases cover one-sample calls, channels with different call lengths, fade lengths and
    // phases, and zero-length calls.
    const Case cases[] = {
        {{1, 1}, {16, 16}, {0.0, 0.0}},      {{7, 7}, {64, 64}, {0.0, 0.0}},
        {{64, 64}, {64, 720}, {0.0, 0.5}},   {{512, 512}, {720, 720}, {0.5, 0.5}},
        {{4096, 4096}, {5760, 5760}, {0.0, 0.5}}, {{100, 37}, {64, 64}, {0.0, 0.0}},
        {{0, 0}, {64, 64}, {0.0, 0.0}},
    };
    unsigned seed = 11;
    for (const Case& c : cases)
        for (bool inPlace : {false, true}) {
            const std::string where = "lengths " + std::to_string(c.n[0]) + "/" + std::to_string(c.n[1]) + ", fades " +
                                      std::to_string(c.length[0]) + "/" + std::to_string(c.length[1]) +
                                      (inPlace ? ", in place" : "");
            CNUVAK_xfade alone[2], paired[2];
            std::vector<double> from[2], to[2], want[2], got[2];
            for (int k = 0; k < 2; ++k) {
                alone[k] = paired[k] = crossfadeState(c.length[k], c.phase[k]);
                const size_t total = 3 * static_cast<size_t>(c.n[k]);
                from[k] = signal(total, seed++);
                to[k] = signal(total, seed++);
                // In place, the output starts as a copy of the fading-from signal and is read from
                // the same buffer; otherwise it is prefilled with 7.0.
                want[k] = inPlace ? from[k] : std::vector<double>(total, 7.0);
                got[k] = want[k];
            }
            for (int call = 0; call < 3; ++call) {
                CNUVAKSchedule s[2];
                for (int k = 0; k < 2; ++k) {
                    const size_t at = static_cast<size_t>(call) * static_cast<size_t>(c.n[k]);
                    double* in = inPlace ? want[k].data() + at : from[k].data() + at;
                    NUVAK_xfade(schedule(c.n[k], 0.0, {want[k].data() + at, asBlock(alone[k]), in, to[k].data() + at}));
                    double* pin = inPlace ? got[k].data() + at : from[k].data() + at;
                    s[k] = schedule(c.n[k], 0.0, {got[k].data() + at, asBlock(paired[k]), pin, to[k].data() + at});
                }
                // A single pair call per round must equal the two separate kernel calls made
                // above.
                NUVAKPair_xfade(s[0], s[1]);
            }
            for (int k = 0; k < 2; ++k) {
                EXPECT_TRUE(sameBlocks(got[k], want[k], got[k].size())) << where << ", channel " << k;
                EXPECT_EQ(std::memcmp(&paired[k], &alone[k], sizeof(CNUVAK_xfade)), 0) << where << ", channel " << k;
            }
        }
    // Two calls over one state: the second goes on from where the first ends.
    CNUVAK_xfade shared = crossfadeState(64, 0.0), reference = shared;
    const std::vector<double> a = signal(20, 3), b = signal(20, 4);
    std::vector<double> want(20), got(20);
    auto* pa = const_cast<double*>(a.data());
    auto* pb = const_cast<double*>(b.data());
    NUVAK_xfade(schedule(10, 0.0, {want.data(), asBlock(reference), pa, pb}));
    NUVAK_xfade(schedule(10, 0.0, {want.data() + 10, asBlock(reference), pa + 10, pb + 10}));
    // Both schedules point at one state, so the pair form must finish channel 0 before reading the
    // state for channel 1.
    NUVAKPair_xfade(schedule(10, 0.0, {got.data(), asBlock(shared), pa, pb}),
                    schedule(10, 0.0, {got.data() + 10, asBlock(shared), pa + 10, pb + 10}));
    EXPECT_TRUE(sameBlocks(got, want, 20));
    EXPECT_EQ(std::memcmp(&shared, &reference, sizeof(CNUVAK_xfade)), 0);
}

TEST(Smoother, InitAndReferences) {
    // level is set to 7 only to show that init resets it to 1.
    CNUVAK_wssmoother st{};
    st.freq = 20.0;
    st.level = 7.0;
    NUVAK_wssmootheri(schedule(0, 48000.0, {asBlock(st)}));
    const double w = 2 * M_PI * 20.0 / 48000.0;
    // The coefficient is 1 - c + sqrt(c*c - 1) with c = 2 - cos w; at w = 0 it is 0 and for small
    // w it is close to w.
    auto onePole = [](double v) {
        const double c = 2 - std::cos(v);
        return 1 - c + std::sqrt(c * c - 1);
    };
    EXPECT_TRUE(closeRelative(st.c1, onePole(w)));
    EXPECT_TRUE(closeRelative(st.c3, onePole(0.75 * w)));
    EXPECT_TRUE(closeRelative(st.c6, onePole(0.5 * w)));
    EXPECT_EQ(st.level, 1.0);
    std::vector<double> in;
    for (int i = 0; i < 400; ++i)
        in.push_back(0.5 + 0.4 * std::sin(i * 0.03));
    CNUVAK_wssmoother a = st, ref = st;
    std::vector<double> out(400);
    NUVAK_wssmoother(schedule(400, 0.0, {out.data(), asBlock(a), in.data()}));
    for (int i = 0; i < 400; ++i) {
        const double x = in[i];
        // The level follows the input at a rate divided by gainG; r is the input relative to that
        // level.
        ref.level = ref.level + (x - ref.level) * ref.c1 / ref.gainG;
        const double r = x / ref.level;
        // c3, the faster coefficient, applies while the ratio is above the current gain.
        const double c = r > ref.gainG ? ref.c3 : ref.c1;
        ref.gainT = ref.gainT + (r - ref.gainT) * c / ref.ratioH;
        ref.gainG = ref.gainG + (ref.gainT - ref.gainG) * c / ref.ratioH;
        const double q = r / ref.gainG;
        // A ratio above ratioH is smoothed upwards through ratioU at c6; anything at or below it
        // sets both at once.
        if (q > ref.ratioH) {
            ref.ratioU = ref.ratioU + (q - ref.ratioU) * ref.c6;
            ref.ratioH = ref.ratioH + (ref.ratioU - ref.ratioH) * ref.c6;
        } else {
            ref.ratioH = ref.ratioU = q;
        }
        ASSERT_TRUE(sameValue(out[i], ref.gainG * ref.level * ref.ratioH)) << i;
    }
    CNUVAK_wssmoother b = st;
    ref = st;
    // The second form drops the division of rates by gainG and ratioH and uses a single gain
    // stage, comparing r with gainT itself.
    NUVAK_wssmoother2(schedule(400, 0.0, {out.data(), asBlock(b), in.data()}));
    for (int i = 0; i < 400; ++i) {
        const double x = in[i];
        ref.level = ref.level + (x - ref.level) * ref.c1;
        const double r = x / ref.level;
        ref.gainT = ref.gainT + (r - ref.gainT) * (r > ref.gainT ? ref.c3 : ref.c1);
        const double q = r / ref.gainT;
        ref.ratioU = q > ref.ratioU ? ref.ratioU + (q - ref.ratioU) * ref.c6 : q;
        ASSERT_TRUE(sameValue(out[i], ref.gainT * ref.level * ref.ratioU)) << i;
    }
    // Clearing sets the running gain and ratio fields back to 1 and keeps the coefficients init
    // computed.
    NUVAK_wssmootherc(schedule(0, 0.0, {asBlock(b)}));
    EXPECT_EQ(b.gainT, 1.0);
    EXPECT_EQ(b.ratioU, 1.0);
    EXPECT_EQ(b.c1, st.c1);
}

} // namespace
