// The half-band generator: its coefficient lists, the section it yields for each
// filter type and the descriptions it refuses.
#include "Audio/Engine/CNUVAKContext.h"
#include "Support/FilterDesigns.h"
#include "Support/FilterGeneratorTree.h"
#include "Support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace kor;
using kortest::GeneratorTree;

TEST(HalfBandGenerator, OnePairDesignYieldsItsHalvedSection) {
    GeneratorTree tree;
    const auto* gen = tree.make<CAudioFilterHBFGen>(
        tree.root, "audio:fltgen-hbf", "hbf62t4",
        {{"type", "0"}, {"a", "0.138024994073021350"}, {"b", "0.584683257487323190"}});
    ASSERT_NE(gen, nullptr) << tree.message();
    CAudioFilterStack stack;
    stack.addItem(3, 2.0);
    gen->generate(stack, 48000.0, nullptr, 0);
    ASSERT_EQ(stack.getCount(), 1);
    const CAudioFilterStackItem& s = stack[0];
    EXPECT_EQ(s.type, 13);
    EXPECT_EQ(s.gain, 0.5);
    EXPECT_EQ(s.delay, 0);
    ASSERT_EQ(s.a.getCount(), 1);
    ASSERT_EQ(s.b.getCount(), 1);
    // The text's 18 decimals, read to within a unit of the last place.
    EXPECT_DOUBLE_EQ(s.a[0], 0.138024994073021350);
    EXPECT_DOUBLE_EQ(s.b[0], 0.584683257487323190);
    // Unity at 0 Hz, -3 dB at a quarter of the rate, nothing at Nyquist.
    EXPECT_NEAR(std::abs(kortest::stackResponse(stack, 0.0)), 1.0, 1e-15);
    EXPECT_NEAR(kortest::decibels(kortest::stackResponse(stack, M_PI / 2.0)), -3.0103, 1e-4);
    EXPECT_NEAR(std::abs(kortest::stackResponse(stack, M_PI)), 0.0, 1e-15);
}

// Each filter type over 1 to 8 pairs: the section type, the gain, the lists as
// given, and the response of the branches' sum.
TEST(HalfBandGenerator, EveryTypeAndLengthYieldsItsSection) {
    for (int type = 0; type < 3; ++type)
        for (int pairs = 1; pairs <= 8; ++pairs) {
            std::string a, b;
            std::vector<double> av, bv;
            for (int j = 0; j < pairs; ++j) {
                av.push_back(0.03 + 0.9 * j / pairs);
                bv.push_back(0.1 + 0.88 * j / pairs);
                a += (j ? "," : "") + std::to_string(av.back());
                b += (j ? "," : "") + std::to_string(bv.back());
            }
            // Types 1 and 2 take a "b" of any length, here one value short.
            if (type != 0) {
                bv.pop_back();
                b = b.substr(0, b.rfind(','));
                if (pairs == 1)
                    b.clear();
            }
            GeneratorTree tree;
            const std::string typeText = std::to_string(type);
            const auto* gen = tree.make<CAudioFilterHBFGen>(tree.root, "audio:fltgen-hbf", "h",
                                                            {{"type", typeText.c_str()}, {"a", a.c_str()}, {"b", b.c_str()}});
            ASSERT_NE(gen, nullptr) << tree.message();
            CAudioFilterStack stack;
            gen->generate(stack, 44100.0, nullptr, 0);
            ASSERT_EQ(stack.getCount(), 1);
            const CAudioFilterStackItem& s = stack[0];
            EXPECT_EQ(s.type, type == 1 ? 23 : 12 + pairs);
            EXPECT_EQ(s.gain, type == 0 ? 0.5 : 1.0);
            ASSERT_EQ(s.a.getCount(), pairs);
            ASSERT_EQ(s.b.getCount(), static_cast<int>(bv.size()));
            for (int j = 0; j < pairs; ++j)
                EXPECT_NEAR(s.a[j], av[static_cast<size_t>(j)], 1e-6);
            if (type == 0) {
                for (double w : {0.0, 0.5, 1.5, 2.9})
                    EXPECT_LT(std::abs(kortest::stackResponse(stack, w) - kortest::halfBand(av, bv, 0.5, w)), 1e-5);
            }
        }
}

// Every product design declares its delay at low frequencies, rounded, as its
// stack's latency: the phase slope of the branches' sum near 0 Hz (taken from the
// response, not from the generator's formula). The other types declare none.
TEST(HalfBandGenerator, AHalfBandSectionDeclaresItsGroupDelayAsLatency) {
    for (const auto& [name, design] : kortest::productHalfBands()) {
        GeneratorTree tree;
        const auto* gen = tree.make<CAudioFilterHBFGen>(tree.root, "audio:fltgen-hbf", name.c_str(),
                                                        {{"type", "0"}, {"a", design.a}, {"b", design.b}});
        ASSERT_NE(gen, nullptr) << tree.message();
        const std::vector<double> a = kortest::numbers(design.a);
        const std::vector<double> b = kortest::numbers(design.b);
        const double w = 1e-4;
        const double slope = -(std::arg(kortest::halfBand(a, b, 0.5, 2.0 * w)) -
                               std::arg(kortest::halfBand(a, b, 0.5, w))) / w;
        EXPECT_NEAR(gen->getGroupDelay(), slope, 1e-4) << name;
        CAudioFilterStack stack;
        gen->generate(stack, 44100.0, nullptr, 0);
        EXPECT_EQ(stack.chainDelay, std::lround(slope)) << name;
        EXPECT_GT(stack.chainDelay, 0) << name;
    }
    for (const char* type : {"1", "2"}) {
        GeneratorTree tree;
        const auto* gen = tree.make<CAudioFilterHBFGen>(tree.root, "audio:fltgen-hbf", "h",
                                                        {{"type", type}, {"a", "0.1,0.5"}, {"b", "0.3,0.7"}});
        ASSERT_NE(gen, nullptr) << tree.message();
        CAudioFilterStack stack;
        gen->generate(stack, 44100.0, nullptr, 0);
        EXPECT_EQ(stack.chainDelay, 0) << type;
    }
}

TEST(HalfBandGenerator, InitRefusesBrokenDescriptions) {
    struct Case {
        const char* type; // null: missing
        const char* a;
        const char* b;
        const char* message;
    };
    const Case cases[] = {
        {"3", "0.1", "0.2", "Invalid filter type '3' specified."},
        {"-1", "0.1", "0.2", "Invalid filter type '-1' specified."},
        {"0", "", "0.2", "Not enough 'a' coefficients defined."},
        {"2", ",,", "", "Not enough 'a' coefficients defined."},
        {"0", "0.1", "", "Not enough 'b' coefficients defined."},
        {"0", "0.1,0.2,0.3", "0.1,0.2", "Coefficient count should match in 'a' and 'b' coefficient lists."},
        {"0", "1,2,3,4,5,6,7,8,9", "1,2,3,4,5,6,7,8,9", "9 'a' coefficients defined; at most 8 are allowed."},
        {"1", "1,2,3,4,5,6,7,8,9", "", "9 'a' coefficients defined; at most 8 are allowed."},
    };
    for (const Case& c : cases) {
        GeneratorTree tree;
        const auto* gen =
            tree.make<CAudioFilterHBFGen>(tree.root, "audio:fltgen-hbf", "h", {{"type", c.type}, {"a", c.a}, {"b", c.b}});
        EXPECT_EQ(gen, nullptr) << c.a;
        EXPECT_EQ(tree.message(), c.message) << c.type << " " << c.a;
        ASSERT_GE(tree.errors.size(), 2u);
        EXPECT_NE(tree.errors[1].find("Sources/Audio/Filters/CAudioFilterHBFGen"), std::string::npos);
    }
}

TEST(HalfBandGenerator, ListsAreReadPieceByPiece) {
    GeneratorTree tree;
    kortest::RecordingConsole log;
    // "type" missing: type 0. Empty pieces are dropped; a piece that is not a
    // plain decimal (an exponent, a plus sign) reads as 0.
    const auto* gen = tree.make<CAudioFilterHBFGen>(tree.root, "audio:fltgen-hbf", "h",
                                                    {{"a", "0.25,,1e-3,"}, {"b", "+0.5,0.75,-0,5"}});
    EXPECT_EQ(gen, nullptr);
    EXPECT_EQ(tree.message(), "Coefficient count should match in 'a' and 'b' coefficient lists.");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"attr not found: type (int) // h"});

    const auto* good = tree.make<CAudioFilterHBFGen>(tree.root, "audio:fltgen-hbf", "g",
                                                     {{"a", "0.25,,1e-3,"}, {"b", "+0.5,0.75"}});
    ASSERT_NE(good, nullptr) << tree.message();
    EXPECT_EQ(good->filterType, 0);
    ASSERT_EQ(good->a.getCount(), 2);
    EXPECT_EQ(good->a[0], 0.25);
    EXPECT_EQ(good->a[1], 0.0);
    ASSERT_EQ(good->b.getCount(), 2);
    EXPECT_EQ(good->b[0], 0.0);
    EXPECT_EQ(good->b[1], 0.75);
}

// An all-pass chain or half-band section with fewer coefficients than its
// kernels read initialises, and the filter stack refuses its block, so the
// filter runs without it.
TEST(HalfBandGenerator, ShortListsAreRefusedWhenTheBlockIsPrepared) {
    GeneratorTree tree;
    const auto* chain = tree.make<CAudioFilterHBFGen>(tree.root, "audio:fltgen-hbf", "c", {{"type", "1"}, {"a", "0.1,0.2"}, {"b", ""}});
    const auto* band = tree.make<CAudioFilterHBFGen>(tree.root, "audio:fltgen-hbf", "b", {{"type", "2"}, {"a", "0.1,0.2,0.3"}, {"b", "0.4"}});
    ASSERT_NE(chain, nullptr) << tree.message();
    ASSERT_NE(band, nullptr) << tree.message();
    auto context = std::make_unique<CNUVAKContext>();
    for (const CAudioFilterHBFGen* gen : {chain, band}) {
        CAudioFilterStack stack;
        gen->generate(stack, 48000.0, nullptr, 0);
        ASSERT_EQ(stack.getCount(), 1);
        int32_t ref = 0, length = 0;
        const std::vector<std::string> lines = kortest::takeChain(stack[0].acquireCoefficientBlock(*context, ref, length));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("coefficients; it needs"), std::string::npos) << lines[0];
        EXPECT_EQ(ref, -1);
    }
}

} // namespace
