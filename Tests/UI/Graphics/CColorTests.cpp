// Colours: the ramps that assign builds from an sRGB triple, and the 776-byte stream form.
#include "UI/Graphics/CColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "Support/ErrorChain.h"
#include "Support/TestStreams.h"

namespace {

using kor::CColor;
using Shade = std::tuple<int, int, int>;

// Gathers entry i of the three ramps into one tuple, so a single comparison checks and prints the
// whole shade.
Shade entry(const CColor& color, int i) { return {color.rampR[i], color.rampG[i], color.rampB[i]}; }

// Inputs to assign (triple, curve, shift) and the ramp entries expected, as index and shade; the
// opacity is fixed by the test.
struct RampCase {
    const char* name;
    int r, g, b;
    double curve, shift;
    std::vector<std::pair<int, Shade>> entries;
};

class ColorRampTest : public ::testing::TestWithParam<RampCase> {};

TEST_P(ColorRampTest, AssignGivesTheShades) {
    const RampCase& c = GetParam();
    CColor color;
    // Arguments in order: r, g, b, curve, opacity, shift; the opacity of 0.75 is read back
    // unchanged.
    color.assign(c.r, c.g, c.b, c.curve, 0.75, c.shift);
    EXPECT_EQ(color.opacity, 0.75);
    for (const auto& [index, shade] : c.entries)
        EXPECT_EQ(entry(color, index), shade) << "entry " << index;
}

// The name generator labels each instance by its case name. Curve 0.5 with no shift ends at the
// triple itself (cream: 255, 248, 216 at 255, one step lower at 254). Curve 0 falls steeply (grey
// 128 gives 42 at 192 and 12 at 128). A shift of 20 lifts grey's entry 255 from 128 to 181.
INSTANTIATE_TEST_SUITE_P(
    Examples, ColorRampTest,
    ::testing::Values(
        RampCase{"cream",
                 255, 248, 216, 0.5, 0.0,
                 {{0, {11, 1, 0}}, {1, {12, 2, 0}}, {64, {62, 59, 33}}, {128, {122, 117, 89}},
                  {192, {187, 181, 150}}, {254, {254, 247, 215}}, {255, {255, 248, 216}}}},
        RampCase{"greyCurve0",
                 128, 128, 128, 0.0, 0.0,
                 {{0, {0, 0, 0}}, {64, {1, 1, 1}}, {128, {12, 12, 12}}, {192, {42, 42, 42}}, {255, {128, 128, 128}}}},
        RampCase{"greyShifted", 128, 128, 128, 0.5, 20.0, {{0, {0, 0, 0}}, {128, {87, 87, 87}}, {255, {181, 181, 181}}}},
        RampCase{"red", 255, 0, 0, 0.5, 0.0, {{0, {91, 0, 0}}, {128, {167, 0, 0}}, {255, {255, 0, 0}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Color, AnUpwardShiftSaturatesTheStrongestChannelsFirst) {
    CColor color;
    // With shift 8 red, already at 250, reaches 255 while blue, at 100, stays below; a shift of
    // 200 brings all three channels to 255.
    color.assign(250, 240, 100, 0.5, 1.0, 8.0);
    EXPECT_EQ(color.rampR[255], 255);
    EXPECT_LT(color.rampB[255], 255);
    color.assign(250, 240, 100, 0.5, 1.0, 200.0);
    EXPECT_EQ(entry(color, 255), Shade(255, 255, 255));
}

// With curve 1 the ramp is flat: all 256 entries equal entry 255, which is the triple.
TEST(Color, CurveOneMakesEveryShadeTheColourItself) {
    CColor color;
    color.assign(40, 180, 220, 1.0, 1.0, 0.0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(entry(color, i), entry(color, 255)) << "entry " << i;
    EXPECT_EQ(entry(color, 255), Shade(40, 180, 220));
}

TEST(Color, EntryTwoFiftyFiveOfAnUnshiftedRampIsTheTriple) {
    // The fixed seed gives the same 10000 random triples and curves in [0, 1) on every run; with
    // shift 0, entry 255 must equal the triple each time.
    std::mt19937 random(35);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<double> curve(0.0, 1.0);
    CColor color;
    for (int n = 0; n < 10000; ++n) {
        const int r = byte(random), g = byte(random), b = byte(random);
        color.assign(r, g, b, curve(random), 1.0, 0.0);
        ASSERT_EQ(entry(color, 255), Shade(r, g, b)) << r << " " << g << " " << b;
    }
}

TEST(Color, ConversionsRoundTripThroughLab) {
    const CColor::CColorRGB in{12.5, 200.0, 77.0};
    CColor::CColorLab lab;
    CColor::convertRGBtoLAB(in, lab);
    CColor::CColorRGB out;
    CColor::convertLABtoRGB(lab, out);
    // The published matrices carry four digits: the way back is close, not exact.
    EXPECT_NEAR(out.r, in.r, 0.01);
    EXPECT_NEAR(out.g, in.g, 0.01);
    EXPECT_NEAR(out.b, in.b, 0.01);
    // White is the reference white: L 100, no chroma.
    CColor::convertRGBtoLAB(CColor::CColorRGB{255, 255, 255}, lab);
    EXPECT_NEAR(lab.l, 100.0, 1e-3);
    EXPECT_NEAR(lab.a, 0.0, 1e-2);
    EXPECT_NEAR(lab.b, 0.0, 0.02);
}

// Random bits reach the opacity through memcpy, so any double bit pattern is written, NaN and
// infinities included; the checks below use memcmp because NaN never compares equal with ==.
CColor randomColor(std::mt19937& random) {
    CColor color;
    // Two 32-bit draws of mt19937 fill the 64 bits.
    uint64_t bits = (static_cast<uint64_t>(random()) << 32) | random();
    std::memcpy(&color.opacity, &bits, 8); // any bits, NaN payloads included
    for (int i = 0; i < 256; ++i) {
        color.rampR[i] = static_cast<uint8_t>(random());
        color.rampG[i] = static_cast<uint8_t>(random());
        color.rampB[i] = static_cast<uint8_t>(random());
    }
    return color;
}

// The stream holds the opacity's 8 bytes, lowest first, then the red, green and blue ramps at
// offsets 8, 264 and 520: 8 + 3 × 256 = 776 bytes.
TEST(Color, WriteThenReadIsByteIdentical) {
    std::mt19937 random(776);
    for (int n = 0; n < 200; ++n) {
        const CColor color = randomColor(random);
        kortest::CollectingOutput out;
        ASSERT_EQ(color.writeToStream(out), 0u);
        ASSERT_EQ(out.bytes.size(), 776u);
        uint64_t bits = 0;
        std::memcpy(&bits, &color.opacity, 8);
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(out.bytes[i], static_cast<uint8_t>(bits >> (8 * i))) << "opacity byte " << i;
        EXPECT_EQ(std::memcmp(out.bytes.data() + 8, color.rampR, 256), 0);
        EXPECT_EQ(std::memcmp(out.bytes.data() + 264, color.rampG, 256), 0);
        EXPECT_EQ(std::memcmp(out.bytes.data() + 520, color.rampB, 256), 0);
        kortest::ExactInput in(out.bytes);
        CColor back;
        ASSERT_EQ(back.readFromStream(in), 0u);
        EXPECT_EQ(std::memcmp(&back.opacity, &color.opacity, 8), 0);
        EXPECT_EQ(std::memcmp(back.rampR, color.rampR, 768), 0);
    }
}

TEST(Color, AShortStreamFailsEitherRead) {
    std::mt19937 random(1);
    const CColor color = randomColor(random);
    kortest::CollectingOutput out;
    ASSERT_EQ(color.writeToStream(out), 0u);
    // The cuts fall at 0, inside the opacity (7), right after it (8) and one byte short (775).
    // Each read fails with the end-of-stream message first and a source location line last;
    // rfind(prefix, 0) == 0 is a prefix test.
    for (size_t cut : {0u, 7u, 8u, 775u}) {
        kortest::ExactInput in(std::vector<unsigned char>(out.bytes.begin(), out.bytes.begin() + cut));
        CColor back;
        const std::vector<std::string> lines = kortest::takeChain(back.readFromStream(in));
        ASSERT_FALSE(lines.empty()) << cut;
        EXPECT_EQ(lines[0], "read past end");
        EXPECT_EQ(lines.back().rfind("Sources/UI/Graphics/CColor( ", 0), 0u);
    }
}

TEST(Color, AFailedWriteStopsAtOnce) {
    CColor color;
    kortest::CollectingOutput out;
    // The first write call fails, and callSizes then shows that no second call was made after the
    // error.
    out.failOnCall = 1;
    EXPECT_FALSE(kortest::takeChain(color.writeToStream(out)).empty());
    EXPECT_EQ(out.callSizes.size(), 1u);
}

} // namespace
