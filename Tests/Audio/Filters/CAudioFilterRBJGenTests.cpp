// The RBJ generator: the designs of its ten types in the three bandwidth modes
// against the cookbook formulas, the normalised section it writes, polarity
// inversion, the level-dependent form and the requests it declines.
#include "Support/FilterGeneratorTree.h"
#include "Support/FilterDesigns.h"
#include "Support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kor;
using kortest::GeneratorTree;
using kortest::Bandwidth;
using kortest::Complex;

const CAudioFilterRBJGen* makeRBJ(GeneratorTree& tree, const char* type, bool isQ = false, bool isType2 = false,
                                  bool inverted = false, bool heq = false) {
    return tree.make<CAudioFilterRBJGen>(tree.root, "audio:fltgen-rbj", "rbj",
                                         {{"type", type},
                                          {"is-q", isQ ? "true" : "false"},
                                          {"is-type2", isType2 ? "true" : "false"},
                                          {"is-inverted", inverted ? "true" : "false"},
                                          {"is-heq", heq ? "true" : "false"}});
}

TEST(RBJGenerator, LowPassByQHasTheShapedNumeratorAndTheCookbookGain) {
    GeneratorTree tree;
    const CAudioFilterRBJGen* gen = makeRBJ(tree, "0", true);
    ASSERT_NE(gen, nullptr) << tree.message();
    const double p[3] = {1000.0, 1.0, 0.7071};
    CAudioFilterStack stack;
    gen->generate(stack, 48000.0, p, 3);
    ASSERT_EQ(stack.getCount(), 1);
    const CAudioFilterStackItem& s = stack[0];
    const double w0 = 2.0 * M_PI * 1000.0 / 48000.0;
    const double cs = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * 0.7071);
    EXPECT_EQ(s.type, 1); // runs on the low-pass-numerator kernels
    EXPECT_EQ(s.delay, 0);
    ASSERT_EQ(s.a.getCount(), 2);
    EXPECT_DOUBLE_EQ(s.a[0], 2.0);
    EXPECT_DOUBLE_EQ(s.a[1], 1.0);
    EXPECT_NEAR(s.gain, (1.0 - cs) / (2.0 * (1.0 + alpha)), 1e-15);
    ASSERT_EQ(s.b.getCount(), 2);
    EXPECT_NEAR(s.b[0], 2.0 * cs / (1.0 + alpha), 1e-15);
    EXPECT_NEAR(s.b[1], -(1.0 - alpha) / (1.0 + alpha), 1e-15);

    // Inverted: the gain flips, the numerator list with it (the shaped kernels
    // ignore it), the denominator stays.
    GeneratorTree other;
    const CAudioFilterRBJGen* inverted = makeRBJ(other, "0", true, false, true);
    ASSERT_NE(inverted, nullptr) << other.message();
    CAudioFilterStack flipped;
    inverted->generate(flipped, 48000.0, p, 3);
    ASSERT_EQ(flipped.getCount(), 1);
    EXPECT_EQ(flipped[0].type, 1);
    EXPECT_EQ(flipped[0].gain, -s.gain);
    EXPECT_DOUBLE_EQ(flipped[0].a[0], -2.0);
    EXPECT_DOUBLE_EQ(flipped[0].a[1], -1.0);
    EXPECT_EQ(flipped[0].b[0], s.b[0]);
    EXPECT_EQ(flipped[0].b[1], s.b[1]);
    for (double w : {0.0, 0.1, 1.0, 3.0})
        EXPECT_LT(std::abs(kortest::stackResponse(flipped, w) + kortest::stackResponse(stack, w)), 1e-14);
}

TEST(RBJGenerator, PeakingAtUnityGainIsFlat) {
    GeneratorTree tree;
    const CAudioFilterRBJGen* gen = makeRBJ(tree, "6");
    ASSERT_NE(gen, nullptr) << tree.message();
    const double p[3] = {2500.0, 1.0, 1.5};
    CAudioFilterStack stack;
    gen->generate(stack, 44100.0, p, 3);
    ASSERT_EQ(stack.getCount(), 1);
    EXPECT_EQ(stack[0].type, 0);
    EXPECT_EQ(stack[0].gain, 1.0);
    EXPECT_EQ(stack[0].a[0], -stack[0].b[0]);
    EXPECT_EQ(stack[0].a[1], -stack[0].b[1]);
    for (double w : {0.0, 0.2, 0.356, 1.5, M_PI})
        EXPECT_NEAR(std::abs(kortest::stackResponse(stack, w)), 1.0, 1e-14);
}

// Every type in every bandwidth mode, evaluated from its section as the kernels
// run it, equals the cookbook design (the inverted low- and high-pass its negative).
TEST(RBJGenerator, EveryTypeAndModeMatchesTheCookbook) {
    struct Mode {
        bool isQ, isType2;
        Bandwidth bandwidth;
        double third;
    };
    const Mode modes[] = {{false, false, Bandwidth::Octaves, 1.3},
                          {false, true, Bandwidth::OctavesUnwarped, 0.6},
                          {true, false, Bandwidth::Q, 2.2}};
    const double rate = 48000.0;
    int checked = 0;
    for (int type = 0; type < 10; ++type)
        for (const Mode& mode : modes)
            for (bool inverted : {false, true})
                for (double frequency : {40.0, 1000.0, 9000.0, 21000.0})
                    for (double gain : {0.25, 3.0}) {
                        GeneratorTree tree;
                        const std::string typeText = std::to_string(type);
                        const CAudioFilterRBJGen* gen =
                            makeRBJ(tree, typeText.c_str(), mode.isQ, mode.isType2, inverted);
                        ASSERT_NE(gen, nullptr) << tree.message();
                        // Type 9 reads the third parameter as its pole radius.
                        const double third = type == 9 ? 0.93 : mode.third;
                        const double p[3] = {frequency, gain, third};
                        CAudioFilterStack stack;
                        gen->generate(stack, rate, p, 3);
                        ASSERT_EQ(stack.getCount(), 1);
                        const int expectedType = type <= 1 ? type + 1 : type <= 3 ? 3 : type == 4 ? 4 : 0;
                        EXPECT_EQ(stack[0].type, expectedType) << type;
                        const kortest::Biquad design = kortest::cookbook(type, frequency, gain, third, rate, mode.bandwidth);
                        const double sign = inverted && type <= 1 ? -1.0 : 1.0;
                        for (double w : {0.001, 0.05, 0.4, 1.3, 2.5, 3.0}) {
                            const Complex want = sign * design.at(w);
                            const Complex got = kortest::stackResponse(stack, w);
                            EXPECT_LT(std::abs(got - want), 1e-9 * std::max(1.0, std::abs(want)))
                                << "type " << type << " isQ " << mode.isQ << " type2 " << mode.isType2 << " f "
                                << frequency << " gain " << gain << " w " << w;
                        }
                        ++checked;
                    }
    EXPECT_EQ(checked, 480);
}

TEST(RBJGenerator, SectionShapesHoldTheirDesignedLevels) {
    const double rate = 44100.0;
    const double w0 = 2.0 * M_PI * 3000.0 / rate;
    auto response = [&](const char* type, bool isQ, double gain, double third, double w) {
        GeneratorTree tree;
        const CAudioFilterRBJGen* gen = makeRBJ(tree, type, isQ);
        const double p[3] = {3000.0, gain, third};
        CAudioFilterStack stack;
        gen->generate(stack, rate, p, 3);
        return kortest::stackResponse(stack, w);
    };
    // Low-pass by Q: unity at 0 Hz, Q at the corner, nothing at Nyquist.
    EXPECT_NEAR(std::abs(response("0", true, 1.0, 0.7071, 0.0)), 1.0, 1e-12);
    EXPECT_NEAR(std::abs(response("0", true, 1.0, 0.7071, w0)), 0.7071, 1e-12);
    EXPECT_NEAR(std::abs(response("0", true, 1.0, 0.7071, M_PI)), 0.0, 1e-12);
    // Band-pass of unity peak; band-pass whose peak is Q.
    EXPECT_NEAR(std::abs(response("2", true, 1.0, 4.0, w0)), 1.0, 1e-12);
    EXPECT_NEAR(std::abs(response("3", true, 1.0, 4.0, w0)), 4.0, 1e-12);
    // Notch: nothing at the centre; all-passes: unity everywhere.
    EXPECT_NEAR(std::abs(response("4", false, 1.0, 1.0, w0)), 0.0, 1e-12);
    for (double w : {0.1, w0, 2.0}) {
        EXPECT_NEAR(std::abs(response("5", false, 1.0, 1.0, w)), 1.0, 1e-12);
        EXPECT_NEAR(std::abs(response("9", false, 1.0, 0.9, w)), 1.0, 1e-12);
    }
    // Peaking: the gain at the centre; shelves: the gain at their end, sqrt of it at
    // the frequency.
    EXPECT_NEAR(std::abs(response("6", false, 4.0, 1.0, w0)), 4.0, 1e-12);
    EXPECT_NEAR(std::abs(response("7", false, 4.0, 1.0, 0.0)), 4.0, 1e-12);
    EXPECT_NEAR(std::abs(response("7", false, 4.0, 1.0, w0)), 2.0, 1e-12);
    EXPECT_NEAR(std::abs(response("8", false, 4.0, 1.0, M_PI)), 4.0, 1e-12);
    EXPECT_NEAR(std::abs(response("8", false, 0.25, 1.0, w0)), 0.5, 1e-12);
}

TEST(RBJGenerator, LevelDependentSectionCarriesItsTenCoefficients) {
    GeneratorTree tree;
    const CAudioFilterRBJGen* gen = makeRBJ(tree, "6", false, false, false, true);
    ASSERT_NE(gen, nullptr) << tree.message();
    CAudioFilterStack stack;
    const double eight[8] = {1000.0, 2.0, 1.0, 0.1, 0.2, 3.0, 4.0, 50.0};
    gen->generate(stack, 48000.0, eight, 8);
    EXPECT_EQ(stack.getCount(), 0);

    const double nine[9] = {1000.0, 2.0, 1.0, 0.1, 0.2, 3.0, 4.0, 50.0, 5.0};
    gen->generate(stack, 48000.0, nine, 9);
    ASSERT_EQ(stack.getCount(), 1);
    const CAudioFilterStackItem& s = stack[0];
    EXPECT_EQ(s.type, 22);
    ASSERT_EQ(s.a.getCount(), 2);
    ASSERT_EQ(s.b.getCount(), 8);
    EXPECT_EQ(CAudioFilterStackItem::coefficientCount(22), s.a.getCount() + s.b.getCount());
    EXPECT_EQ(s.b[2], 0.1);
    EXPECT_EQ(s.b[3], 0.2);
    EXPECT_EQ(s.b[4], 3.0);
    EXPECT_EQ(s.b[5], 4.0);
    // The smoothing coefficients: a one-pole smoother -3 dB at its frequency (the
    // coefficient's formula loses digits to cancellation at low frequencies).
    for (int k = 0; k < 2; ++k) {
        const double frequency = nine[7 + k];
        const double c = s.b[6 + k];
        const Complex h = c / (1.0 - (1.0 - c) * std::polar(1.0, -2.0 * M_PI * frequency / 48000.0));
        EXPECT_NEAR(std::norm(h), 0.5, 1e-8) << frequency;
    }
    // Its biquad is the plain peaking design.
    const kortest::Biquad design = kortest::cookbook(6, 1000.0, 2.0, 1.0, 48000.0, Bandwidth::Octaves);
    for (double w : {0.01, 0.13, 1.0})
        EXPECT_LT(std::abs(kortest::sectionResponse(s, w) - design.at(w)), 1e-12);
}

TEST(RBJGenerator, DeclinesWhatItCannotDesign) {
    GeneratorTree tree;
    const CAudioFilterRBJGen* gen = makeRBJ(tree, "1");
    ASSERT_NE(gen, nullptr) << tree.message();
    CAudioFilterStack stack;
    stack.addItem(0, 1.0);
    stack.parallel = 1;
    stack.chainDelay = 4;
    const double p[3] = {1000.0, 1.0, 1.0};
    gen->generate(stack, 48000.0, p, 2); // no bandwidth
    EXPECT_EQ(stack.getCount(), 0);
    EXPECT_EQ(stack.parallel, 0);
    EXPECT_EQ(stack.chainDelay, 0);
    const double high[3] = {24000.5, 1.0, 1.0};
    gen->generate(stack, 48000.0, high, 3);
    EXPECT_EQ(stack.getCount(), 0);
    const double nyquist[3] = {24000.0, 1.0, 1.0};
    gen->generate(stack, 48000.0, nyquist, 3);
    EXPECT_EQ(stack.getCount(), 1);
}

TEST(RBJGenerator, InitRefusesATypeOutsideTheTable) {
    struct Case {
        const char* type; // null: missing
        const char* shown;
    };
    for (const Case& c : {Case{"10", "10"}, Case{"-1", "-1"}, Case{nullptr, ""}, Case{"low", "low"}}) {
        GeneratorTree tree;
        kortest::RecordingConsole log;
        const CObject* gen = c.type ? tree.make<CAudioFilterRBJGen>(tree.root, "audio:fltgen-rbj", "rbj", {{"type", c.type}})
                                    : tree.make<CAudioFilterRBJGen>(tree.root, "audio:fltgen-rbj", "rbj");
        EXPECT_EQ(gen, nullptr);
        EXPECT_EQ(tree.message(), std::string("Invalid filter type '") + c.shown + "' specified.");
        ASSERT_GE(tree.errors.size(), 2u);
        EXPECT_NE(tree.errors[1].find("Sources/Audio/Filters/CAudioFilterRBJGen"), std::string::npos);
        EXPECT_NE(tree.errors[1].find("// rbj"), std::string::npos);
        if (c.type == nullptr) {
            const std::vector<std::string> want = {"attr not found: type (int) // rbj",
                                                   "attr not found: type (string) // rbj"};
            EXPECT_EQ(log.lines(), want);
        }
    }
    // Types 0 and 9 are the ends of the table; the flags default to false.
    GeneratorTree tree;
    const auto* gen = tree.make<CAudioFilterRBJGen>(tree.root, "audio:fltgen-rbj", "rbj", {{"type", "9"}});
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(gen->isQ + gen->isType2 + gen->isInverted + gen->isHEQ, 0);
}

} // namespace
