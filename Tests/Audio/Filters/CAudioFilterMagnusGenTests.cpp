// The Magnus generator: the thump filter's peaking design and its neighbours,
// their levels at the centre, the band edges and the Nyquist frequency, and the
// section each writes against the designs computed here.
#include "Support/FilterDesigns.h"
#include "Support/FilterGeneratorTree.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kor;
using kortest::Complex;
using kortest::GeneratorTree;

// The stack of a Magnus generator of the given type.
struct Magnus {
    explicit Magnus(int type) {
        const std::string text = std::to_string(type);
        gen = tree.make<CAudioFilterMagnusGen>(tree.root, "audio:fltgen-magnus", "peak", {{"type", text.c_str()}});
    }
    CAudioFilterStack& run(double frequency, double gain, double octaves, double rate) {
        const double p[3] = {frequency, gain, octaves};
        gen->generate(stack, rate, p, 3);
        return stack;
    }
    double dB(double frequency, double rate) const {
        return kortest::decibels(kortest::stackResponse(stack, 2.0 * M_PI * frequency / rate));
    }
    GeneratorTree tree;
    const CAudioFilterMagnusGen* gen = nullptr;
    CAudioFilterStack stack;
};

const double kSixDB = std::pow(10.0, 6.0 / 20.0);

TEST(MagnusGenerator, ThumpPeakingKeepsItsShapeUpToNyquist) {
    Magnus m(1);
    ASSERT_NE(m.gen, nullptr) << m.tree.message();
    const double rate = 44100.0;
    ASSERT_EQ(m.run(100.0, kSixDB, 2.0, rate).getCount(), 1);
    EXPECT_EQ(m.stack[0].type, 0);
    EXPECT_NEAR(m.dB(100.0, rate), 6.0, 0.005);
    EXPECT_NEAR(m.dB(50.0, rate), 3.3, 0.05);
    EXPECT_NEAR(m.dB(200.0, rate), 3.3, 0.05);
    EXPECT_NEAR(m.dB(22050.0, rate), 0.0, 0.005);
    EXPECT_NEAR(m.dB(0.0, rate), 0.0, 1e-9);

    // Centred at 8 kHz the boost still reaches the Nyquist frequency, as the analog
    // prototype's does, in all three peaking designs.
    for (int type : {0, 1, 2}) {
        Magnus high(type);
        ASSERT_EQ(high.run(8000.0, kSixDB, 2.0, rate).getCount(), 1);
        EXPECT_NEAR(high.dB(8000.0, rate), 6.0, 0.005) << type;
        EXPECT_NEAR(high.dB(22050.0, rate), 1.7, 0.05) << type;
    }
}

// The Orfanidis designs meet their defining gains: G0 at 0 Hz, G at the centre,
// and at Nyquist the gain G1 of the analog prototype there (band-edge gain GB at
// the bandwidth dw: G1^2 = (G0^2 (w0^2 - pi^2)^2 + G^2 F pi^2 dw^2) / ((w0^2 -
// pi^2)^2 + F pi^2 dw^2), F = |GB^2 - G0^2| / |G^2 - GB^2|).
TEST(MagnusGenerator, OrfanidisDesignsMeetTheirPrescribedGains) {
    const double rate = 48000.0;
    for (double frequency : {300.0, 3000.0, 9000.0})
        for (double gain : {0.3, kSixDB, 5.0}) {
            Magnus m(2);
            ASSERT_EQ(m.run(frequency, gain, 1.0, rate).getCount(), 1);
            const double w0 = 2.0 * M_PI * frequency / rate;
            const double low = frequency * std::pow(2.0, -0.5), high = frequency * std::pow(2.0, 0.5);
            const double dw = 2.0 * M_PI * (high - low) / rate;
            EXPECT_NEAR(std::abs(kortest::stackResponse(m.stack, 0.0)), 1.0, 1e-9);
            EXPECT_NEAR(std::abs(kortest::stackResponse(m.stack, w0)), gain, 1e-9 * gain);
            const double pi2 = M_PI * M_PI;
            const double gb2 = gain; // GB = sqrt(G)
            const double F = std::fabs(gb2 - 1.0) / std::fabs(gain * gain - gb2);
            const double warp = std::pow(w0 * w0 - pi2, 2);
            const double nyquist = std::sqrt((warp + gain * gain * F * pi2 * dw * dw) / (warp + F * pi2 * dw * dw));
            EXPECT_NEAR(std::abs(kortest::stackResponse(m.stack, M_PI)), nyquist, 1e-9);
        }
}

// Every type, evaluated from its section as the kernels run it, equals the design
// computed here.
TEST(MagnusGenerator, EveryTypeMatchesItsDesign) {
    int checked = 0;
    for (int type = 0; type < 6; ++type)
        for (double rate : {44100.0, 96000.0})
            for (double frequency : {30.0, 440.0, 5000.0, 15000.0})
                for (double gain : {0.1, 0.9999, kSixDB, 60.0})
                    for (double octaves : {0.1, 1.0, 4.0}) {
                        Magnus m(type);
                        ASSERT_NE(m.gen, nullptr) << m.tree.message();
                        ASSERT_EQ(m.run(frequency, gain, octaves, rate).getCount(), 1);
                        const kortest::Biquad design = kortest::magnusDesign(type, frequency, gain, octaves, rate);
                        for (double w : {0.0003, 0.02, 0.3, 1.0, 2.0, 3.1}) {
                            const Complex want = design.at(w);
                            const Complex got = kortest::stackResponse(m.stack, w);
                            EXPECT_LT(std::abs(got - want), 1e-8 * std::max(1.0, std::abs(want)))
                                << "type " << type << " fs " << rate << " f " << frequency << " g " << gain << " bw "
                                << octaves << " w " << w;
                        }
                        ++checked;
                    }
    EXPECT_EQ(checked, 576);
}

TEST(MagnusGenerator, UnityGainDesignsABarelyVisibleDip) {
    for (int type : {0, 1, 2}) {
        Magnus m(type), dip(type);
        m.run(1000.0, 1.0, 2.0, 48000.0);
        dip.run(1000.0, 0.999, 2.0, 48000.0);
        ASSERT_EQ(m.stack.getCount(), 1);
        EXPECT_EQ(m.stack[0].gain, dip.stack[0].gain) << type;
        EXPECT_EQ(m.stack[0].a[0], dip.stack[0].a[0]) << type;
        EXPECT_EQ(m.stack[0].b[1], dip.stack[0].b[1]) << type;
        EXPECT_NEAR(m.dB(1000.0, 48000.0), 20.0 * std::log10(0.999), 1e-6) << type;
    }
}

TEST(MagnusGenerator, BandPassTypesTreatTheGainAsTheirOwn) {
    // Magnus A scales its numerator by the gain; the other two ignore it.
    Magnus unit(3), scaled(3);
    unit.run(2000.0, 1.0, 1.0, 48000.0);
    scaled.run(2000.0, 4.0, 1.0, 48000.0);
    for (double w : {0.1, 0.26, 1.0})
        EXPECT_LT(std::abs(kortest::stackResponse(scaled.stack, w) - 4.0 * kortest::stackResponse(unit.stack, w)), 1e-12);
    for (int type : {4, 5}) {
        Magnus a(type), b(type);
        a.run(2000.0, 1.0, 1.0, 48000.0);
        b.run(2000.0, 4.0, 1.0, 48000.0);
        EXPECT_EQ(a.stack[0].gain, b.stack[0].gain) << type;
        EXPECT_EQ(a.stack[0].a[0], b.stack[0].a[0]) << type;
        // Unity at the centre, nothing at 0 Hz.
        EXPECT_LT(std::abs(kortest::stackResponse(a.stack, 0.0)), 1e-9) << type;
        EXPECT_NEAR(a.dB(2000.0, 48000.0), 0.0, 0.05) << type;
    }
    Magnus orfanidis(5);
    orfanidis.run(2000.0, 1.0, 1.0, 48000.0);
    EXPECT_NEAR(orfanidis.dB(2000.0 * std::pow(2.0, -0.5), 48000.0), -3.01, 0.02);
    EXPECT_NEAR(orfanidis.dB(2000.0 * std::pow(2.0, 0.5), 48000.0), -3.01, 0.02);
}

TEST(MagnusGenerator, ACentreAtAQuarterOfTheRateMovesDownOnePercent) {
    Magnus quarter(1);
    quarter.run(12000.0, kSixDB, 1.0, 48000.0);
    ASSERT_EQ(quarter.stack.getCount(), 1);
    // The peak lies at 0.99 of 12 kHz.
    double peak = 0.0, best = -1e9;
    for (double f = 11000.0; f <= 13000.0; f += 1.0)
        if (quarter.dB(f, 48000.0) > best) {
            best = quarter.dB(f, 48000.0);
            peak = f;
        }
    EXPECT_NEAR(peak, 11880.0, 5.0);
    EXPECT_NEAR(best, 6.0, 0.002);
}

// An Orfanidis design whose upper band edge lies exactly on the Nyquist frequency
// divides by zero; it yields no section rather than one of NaN coefficients.
TEST(MagnusGenerator, ADegenerateDesignYieldsNoSection) {
    for (int type : {2, 5}) {
        Magnus m(type);
        EXPECT_EQ(m.run(11025.0, kSixDB, 2.0, 44100.0).getCount(), 0) << type;
        EXPECT_EQ(m.run(11024.0, kSixDB, 2.0, 44100.0).getCount(), 1) << type;
        for (double w : {0.1, 1.0, 3.0})
            EXPECT_TRUE(std::isfinite(std::abs(kortest::stackResponse(m.stack, w))));
    }
}

TEST(MagnusGenerator, DeclinesWhatItCannotDesign) {
    Magnus m(1);
    CAudioFilterStack& stack = m.run(1000.0, 2.0, 1.0, 48000.0);
    ASSERT_EQ(stack.getCount(), 1);
    const double p[3] = {1000.0, 2.0, 1.0};
    m.gen->generate(stack, 48000.0, p, 2);
    EXPECT_EQ(stack.getCount(), 0);
    EXPECT_EQ(m.run(24001.0, 2.0, 1.0, 48000.0).getCount(), 0);
}

TEST(MagnusGenerator, InitRefusesATypeOutsideTheTable) {
    for (const char* type : {"6", "-1", ""}) {
        GeneratorTree tree;
        const auto* gen = *type ? tree.make<CAudioFilterMagnusGen>(tree.root, "audio:fltgen-magnus", "m", {{"type", type}})
                                : tree.make<CAudioFilterMagnusGen>(tree.root, "audio:fltgen-magnus", "m");
        EXPECT_EQ(gen, nullptr);
        EXPECT_EQ(tree.message(), std::string("Invalid filter type '") + type + "' specified.");
        ASSERT_GE(tree.errors.size(), 2u);
        EXPECT_NE(tree.errors[1].find("Sources/Audio/Filters/CAudioFilterMagnusGen"), std::string::npos);
    }
}

} // namespace
