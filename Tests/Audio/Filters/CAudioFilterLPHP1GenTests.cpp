// The first-order generator: the stage coefficient, the section type and gain of
// each filter type, and the cascades' -3 dB point at the frequency parameter.
#include "Support/FilterDesigns.h"
#include "Support/FilterGeneratorTree.h"
#include "Support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kor;
using kortest::GeneratorTree;

const CAudioFilterLPHP1Gen* makeLPHP1(GeneratorTree& tree, const char* type, const char* useGain = "true") {
    return tree.make<CAudioFilterLPHP1Gen>(tree.root, "audio:fltgen-lphp1", "lphp1",
                                           {{"type", type}, {"use-gain", useGain}});
}

// The y = 2 - cos(w) that a stage coefficient c comes from: the pole 1 - c is
// y - sqrt(y^2 - 1), whose reciprocal is y + sqrt(y^2 - 1).
double yOf(double c) { return ((1.0 - c) + 1.0 / (1.0 - c)) / 2.0; }

TEST(FirstOrderGenerator, StageCoefficientAtOneKilohertz) {
    struct Case {
        const char* type;
        int sectionType;
        double y, c;
    };
    for (const Case& k : {Case{"0", 5, 1.0101325272, 0.1325830029}, Case{"5", 10, 1.0042010258, 0.0875578990}}) {
        GeneratorTree tree;
        const CAudioFilterLPHP1Gen* gen = makeLPHP1(tree, k.type);
        ASSERT_NE(gen, nullptr) << tree.message();
        CAudioFilterStack stack;
        const double p[2] = {1000.0, 0.5};
        gen->generate(stack, 44100.0, p, 2);
        ASSERT_EQ(stack.getCount(), 1);
        const CAudioFilterStackItem& s = stack[0];
        EXPECT_EQ(s.type, k.sectionType);
        EXPECT_EQ(s.gain, 0.5);
        EXPECT_EQ(s.delay, 0);
        EXPECT_EQ(s.a.getCount(), 0);
        ASSERT_EQ(s.b.getCount(), 1);
        EXPECT_NEAR(s.b[0], k.c, 5e-11);
        EXPECT_NEAR(yOf(s.b[0]), k.y, 5e-11);
    }
}

// Each of the eight types has the section type of its order and response and
// matches the cascade computed here. The low-pass cascades are -3 dB at their
// frequency (the one-stage exactly, the others to within what moving identical
// stages can do); the high-pass ones, whose stages are one minus a low-pass, come
// close to it where the frequency is small beside the rate.
TEST(FirstOrderGenerator, EveryTypeMatchesItsCascade) {
    const double rate = 48000.0;
    for (int type = 0; type < 8; ++type) {
        GeneratorTree tree;
        const std::string text = std::to_string(type);
        const CAudioFilterLPHP1Gen* gen = makeLPHP1(tree, text.c_str());
        ASSERT_NE(gen, nullptr) << tree.message();
        const bool lowPass = type < 4;
        const int stages = type % 4 + 1;
        for (double frequency : {20.0, 200.0, 2000.0}) {
            CAudioFilterStack stack;
            const double p[2] = {frequency, 1.0};
            gen->generate(stack, rate, p, 2);
            ASSERT_EQ(stack.getCount(), 1);
            EXPECT_EQ(stack[0].type, lowPass ? 4 + stages : 8 + stages);
            const double w = 2.0 * M_PI * frequency / rate;
            const double dB = kortest::decibels(kortest::stackResponse(stack, w));
            const double halfPower = 10.0 * std::log10(0.5);
            if (type == 0) {
                EXPECT_NEAR(dB, halfPower, 1e-9) << frequency;
            } else if (lowPass) {
                EXPECT_NEAR(dB, halfPower, 0.1) << "type " << type << " f " << frequency;
            } else if (frequency == 20.0) {
                EXPECT_NEAR(dB, halfPower, 0.03) << "type " << type;
            }
            for (double v : {0.0, 0.001, 0.1, 1.0, 3.0, M_PI}) {
                const kortest::Complex want = kortest::onePoleCascade(lowPass, stages, frequency, rate, v);
                EXPECT_LT(std::abs(kortest::stackResponse(stack, v) - want), 1e-9) << "type " << type << " w " << v;
            }
        }
    }
}

TEST(FirstOrderGenerator, GainAndCountRules) {
    GeneratorTree tree;
    const CAudioFilterLPHP1Gen* withGain = makeLPHP1(tree, "2");
    const CAudioFilterLPHP1Gen* without = tree.make<CAudioFilterLPHP1Gen>(
        tree.root, "audio:fltgen-lphp1", "plain", {{"type", "2"}, {"use-gain", "false"}});
    ASSERT_NE(withGain, nullptr);
    ASSERT_NE(without, nullptr);
    CAudioFilterStack stack;
    const double p[2] = {1000.0, 3.0};
    withGain->generate(stack, 44100.0, p, 0);
    EXPECT_EQ(stack.getCount(), 0);
    withGain->generate(stack, 44100.0, p, 1);
    ASSERT_EQ(stack.getCount(), 1);
    EXPECT_EQ(stack[0].gain, 1.0);
    withGain->generate(stack, 44100.0, p, 2);
    EXPECT_EQ(stack[0].gain, 3.0);
    without->generate(stack, 44100.0, p, 2);
    EXPECT_EQ(stack[0].gain, 1.0);
    const double zero[1] = {0.0};
    withGain->generate(stack, 44100.0, zero, 1);
    EXPECT_EQ(stack[0].b[0], 0.0);
}

TEST(FirstOrderGenerator, TypeIsRequiredAndUseGainDefaultsToTrue) {
    for (const char* type : {"8", "-1", ""}) {
        GeneratorTree tree;
        const auto* gen = *type ? tree.make<CAudioFilterLPHP1Gen>(tree.root, "audio:fltgen-lphp1", "f", {{"type", type}})
                                : tree.make<CAudioFilterLPHP1Gen>(tree.root, "audio:fltgen-lphp1", "f");
        EXPECT_EQ(gen, nullptr);
        EXPECT_EQ(tree.message(), std::string("Invalid filter type '") + type + "' specified.");
    }
    GeneratorTree tree;
    kortest::RecordingConsole log;
    const auto* gen = tree.make<CAudioFilterLPHP1Gen>(tree.root, "audio:fltgen-lphp1", "f", {{"type", "7"}});
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(gen->useGain, 1);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"attr not found: use-gain (bool) // f"});
}

} // namespace
