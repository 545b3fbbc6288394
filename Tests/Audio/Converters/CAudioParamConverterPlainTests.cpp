// The percent, real, bandwidth, text and time converters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Support/ConverterTree.h"

namespace kor {
namespace {

using kortest::str;
// Holds expected message and console lines for one-step comparison.
typedef std::vector<std::string> Lines;
using kortest::kNaN;

// Pairs a value with its expected full (form 0) and brief (form 1) texts.
struct TextCase {
    double value;
    const char* full;
    const char* brief;
};

// Checks both forms of each case. Failure output names the converter by its full name and value.
void expectTexts(const CAudioParamConverter* converter, const CAudioParamInfo* info,
                 std::initializer_list<TextCase> cases) {
    for (const TextCase& c : cases) {
        EXPECT_EQ(str(converter->convertRealToString(info, 0, c.value, nullptr, 0)), c.full)
            << converter->getFullName().c_str() << " " << c.value;
        EXPECT_EQ(str(converter->convertRealToString(info, 0, c.value, nullptr, 1)), c.brief)
            << converter->getFullName().c_str() << " " << c.value;
    }
}

// Each test builds its converters through the type string and uses them only through the base
// class interface.
class PlainConverters : public ::testing::Test {
protected:
    kortest::ConverterTree tree;
};

TEST_F(PlainConverters, Percent) {
    auto* percent = tree.make<CAudioParamConverter>("audio:cvt-percent", "percent", {{"label", "%"}});
    CAudioParamInfo info;
    // The "100.0" definition is stored as 1.0, so values are fractions shown multiplied by 100.
    kortest::makeInfo(info, "percent", "0.0", "100.0");
    EXPECT_EQ(info.maxValues[0], 1.0);
    // 0.0049 shows as 0.49, which rounds to "0.5" at one decimal and to "0" in brief. A small
    // negative shows no sign.
    expectTexts(percent, &info, {{0.5, "50.0", "50"}, {0.0049, "0.5", "0"}, {-0.0004, "0.0", "0"}, {kNaN, "nan", "nan"}});
    bool ok = false;
    EXPECT_EQ(percent->convertStringToReal(&info, 0, "50", &ok), 0.5);
    EXPECT_TRUE(ok);
    // "150" is clamped to the maximum, 1.0. A "%" sign is refused, which gives the minimum 0.0.
    EXPECT_EQ(percent->convertStringToReal(&info, 0, "150", &ok), 1.0);
    EXPECT_EQ(percent->convertStringToReal(&info, 0, "50%", &ok), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(percent->convertStringToRealInit(&info, 0, "100.0", &ok), 1.0);
    EXPECT_EQ(percent->convertStringToRealInit(&info, 0, "x", &ok), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(percent->convertAutomationToReal(&info, 0, 0.25), 0.25);
}

TEST_F(PlainConverters, Real) {
    auto* real = tree.make<CAudioParamConverter>("audio:cvt-real", "real", {{"decimals", "2"}, {"label", ""}});
    CAudioParamInfo info;
    kortest::makeInfo(info, "real", "0", "300");
    // With two decimals, halves round away from zero, so ±0.005 give "±0.01". Values of ±0.004
    // round to "0.00" without a sign. The brief form has no decimals, so -0.6 gives "-1".
    expectTexts(real, &info,
                {{140, "140.00", "140"}, {0.005, "0.01", "0"}, {-0.005, "-0.01", "0"}, {0.004, "0.00", "0"},
                 {-0.004, "0.00", "0"}, {-0.6, "-0.60", "-1"}});
    bool ok = false;
    EXPECT_EQ(real->convertStringToReal(&info, 0, "120,5", &ok), 120.5);
    // The definition form does not clamp to the range, so -7 passes below the minimum 0.
    EXPECT_EQ(real->convertStringToRealInit(&info, 0, "-7", &ok), -7.0);
    EXPECT_EQ(real->convertStringToRealInit(&info, 0, "x", &ok), 0.0);
    EXPECT_FALSE(ok);

    // The decimals attribute is required and must lie within 0..10. An empty value is rejected
    // like one out of range.
    for (const char* bad : {"11", "-1", ""}) {
        CObject* object = nullptr;
        const Lines lines = tree.add(object, "audio:cvt-real", (std::string("r") + bad).c_str(), {{"decimals", bad}});
        ASSERT_GE(lines.size(), 2u) << bad;
        EXPECT_EQ(lines[0], "Invalid decimals " + std::string(bad) + " specified.");
        EXPECT_EQ(lines[1].rfind("Sources/Audio/Converters/CAudioParamConverterReal( ", 0), 0u);
    }
}

TEST_F(PlainConverters, Bandwidth) {
    auto* bw = tree.make<CAudioParamConverter>("audio:cvt-bw", "bw", {{"label", "Oct"}});
    CAudioParamInfo info;
    kortest::makeInfo(info, "bw", "0.01", "7.0");
    // Forms 0, 1 and 2 all show two decimals.
    expectTexts(bw, &info, {{0.7071, "0.71", "0.71"}, {3.0, "3.00", "3.00"}});
    EXPECT_EQ(str(bw->convertRealToString(&info, 0, 0.7071, nullptr, 2)), "0.71");
    bool ok = true;
    // A refused definition text gives 0.001, not the range minimum 0.01. A typed 9 is clamped to
    // 7.
    EXPECT_EQ(bw->convertStringToRealInit(&info, 0, "x", &ok), 0.001);
    EXPECT_FALSE(ok);
    EXPECT_EQ(bw->convertStringToReal(&info, 0, "9", &ok), 7.0);
    EXPECT_EQ(bw->convertAutomationToReal(&info, 0, 0.0), 0.01);
    EXPECT_EQ(bw->convertAutomationToReal(&info, 0, 1.0), 7.0);
    // The automation mapping is quadratic: min + a^2 * (max - min). For example, 0.5 gives 0.01 +
    // 0.25 * 6.99 = 1.7575.
    EXPECT_EQ(bw->convertAutomationToReal(&info, 0, 0.5), 1.7575);
    EXPECT_EQ(bw->convertRealToAutomation(&info, 0, 1.7575), 0.5);
    // Below the minimum: the same as the mirror image above it.
    EXPECT_EQ(bw->convertRealToAutomation(&info, 0, 0.01 - 1.0), bw->convertRealToAutomation(&info, 0, 0.01 + 1.0));
}

TEST_F(PlainConverters, TextShowsItems) {
    auto* text = tree.make<CAudioParamConverter>("audio:cvt-text", "text", {{"label", ""}});
    CAudioParamInfo info;
    // The extra arguments give the info's defData a single item, "Left".
    kortest::makeInfo(info, "text", "", "", "Left", 1);
    CAudioParamData items;
    items.addString("one");
    items.addString("two");
    items.addString("three");
    // The value picks an item counting from 1. So 1.0 gives "one", and 2.5 rounds to 3, which
    // gives "three". Values outside 1..3, NaN and a null item list all give an empty text.
    EXPECT_EQ(str(text->convertRealToString(&info, 0, 2.5, &items, 0)), "three");
    EXPECT_EQ(str(text->convertRealToString(&info, 0, 1.0, &items, 1)), "one");
    for (double none : {0.0, 7.0, -1.0, 1e300, kNaN})
        EXPECT_EQ(str(text->convertRealToString(&info, 0, none, &items, 0)), "") << none;
    EXPECT_EQ(str(text->convertRealToString(&info, 0, 1.0, nullptr, 0)), "");
    EXPECT_EQ(str(text->convertRealToString(&info, 0, 1.0, &info.defData, 0)), "Left");
    bool ok = false;
    // Any typed or definition text is accepted and gives 0.0.
    EXPECT_EQ(text->convertStringToReal(&info, 0, "anything", &ok), 0.0);
    EXPECT_TRUE(ok);
    ok = false;
    EXPECT_EQ(text->convertStringToRealInit(&info, 0, "anything", &ok), 0.0);
    EXPECT_TRUE(ok);
}

class TimeConverter : public ::testing::Test {
protected:
    // Four time converters share the 1..100 ms range: linear, logarithmic, exact with precise, and
    // precise alone with its other attributes left out.
    TimeConverter() {
        time = tree.make<CAudioParamConverterTime>(
            "audio:cvt-time", "time",
            {{"is-log", "false"}, {"scale", "0.001"}, {"is-exact", "false"}, {"is-precise", "false"}, {"label", "ms"}});
        timelog = tree.make<CAudioParamConverterTime>(
            "audio:cvt-time", "timelog",
            {{"scale", "0.001"}, {"is-exact", "false"}, {"is-precise", "false"}, {"label", "ms"}, {"is-log", "true"}});
        exact = tree.make<CAudioParamConverterTime>(
            "audio:cvt-time", "time-exact",
            {{"is-log", "false"}, {"scale", "0.001"}, {"label", "ms"}, {"is-exact", "true"}, {"is-precise", "true"}});
        precise = tree.make<CAudioParamConverterTime>("audio:cvt-time", "time-precise",
                                                      {{"is-precise", "true"}, {"label", "ms"}});
        // Definitions are in milliseconds and stored in seconds, so the minimum is 0.001.
        kortest::makeInfo(range, "time", "1", "100");
    }
    kortest::ConverterTree tree;
    CAudioParamConverterTime* time = nullptr;
    CAudioParamConverterTime* timelog = nullptr;
    CAudioParamConverterTime* exact = nullptr;
    CAudioParamConverterTime* precise = nullptr;
    CAudioParamInfo range;
};

// Shown text is value / scale in milliseconds. Up to 9.49 ms it shows two decimals, from 9.5 one,
// and from 99.5 none. From 99.5 ms the brief form switches to seconds with one decimal and a "*"
// mark.
TEST_F(TimeConverter, TextInMillisecondsWithShrinkingDecimals) {
    expectTexts(time, &range,
                {{0.0005, "0.50", "0.5"}, {0.0025, "2.50", "2.5"}, {0.00949, "9.49", "9.5"}, {0.0095, "9.5", "10"},
                 {0.025, "25.0", "25"}, {0.0995, "100", "0.1*"}, {0.15, "150", "0.2*"}, {1.5, "1500", "1.5*"},
                 {-0.025, "-25.0", "-25"}, {-1.5, "-1500", "-1.5*"}, {kNaN, "nan", "nan"}});
    // The exact variant always shows three decimals. The precise variant shows one more decimal
    // than the plain one in each band.
    expectTexts(exact, &range, {{0.025, "25.000", "25"}, {1.5, "1500.000", "1.5*"}, {0.0025, "2.500", "2.5"}});
    expectTexts(precise, &range, {{0.025, "25.00", "25"}, {1.5, "1500.0", "1.5*"}, {0.0025, "2.500", "2.5"}});
}

TEST_F(TimeConverter, TypedAndDefinitionTexts) {
    bool ok = false;
    // Typed milliseconds are multiplied by the scale, so 25 becomes 0.025 s. 5000 ms is clamped to
    // the 4 s maximum.
    EXPECT_EQ(time->convertStringToReal(&range, 0, "25", &ok), 0.025);
    EXPECT_TRUE(ok);
    CAudioParamInfo wide;
    kortest::makeInfo(wide, "time", "1", "4000");
    EXPECT_EQ(time->convertStringToReal(&wide, 0, "5000", &ok), 4.0);
    // Unit text is refused, which gives the minimum 0.001 s.
    for (const char* refused : {"25ms", "25 ms"}) {
        EXPECT_EQ(time->convertStringToReal(&range, 0, refused, &ok), 0.001) << refused;
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(time->convertStringToRealInit(&range, 0, "0.5", &ok), 0.0005);
    // A refused definition text gives 0.0 with ok false.
    EXPECT_EQ(time->convertStringToRealInit(&range, 0, "x", &ok), 0.0);
    EXPECT_FALSE(ok);
}

TEST_F(TimeConverter, AutomationMappingFollowsTheFlags) {
    // The plain linear form is quadratic: 0.001 + 0.5^2 * 0.099 = 0.02575. The log form gives the
    // geometric midpoint, sqrt(1 * 100) = 10 ms. The exact forms give the straight midpoint,
    // 0.0505.
    EXPECT_NEAR(time->convertAutomationToReal(&range, 0, 0.5), 0.02575, 1e-17);
    EXPECT_NEAR(time->convertRealToAutomation(&range, 0, 0.02575), 0.5, 1e-15);
    EXPECT_NEAR(timelog->convertAutomationToReal(&range, 0, 0.5), 0.01, 1e-17);
    EXPECT_NEAR(exact->convertAutomationToReal(&range, 0, 0.5), 0.0505, 1e-17);
    EXPECT_NEAR(exact->convertRealToAutomation(&range, 0, 0.0505), 0.5, 1e-15);
    // Linear with "is-exact" even without "is-precise".
    auto* linear = tree.make<CAudioParamConverterTime>("audio:cvt-time", "linear",
                                                       {{"is-log", "false"}, {"is-exact", "true"}, {"label", "ms"}});
    EXPECT_NEAR(linear->convertAutomationToReal(&range, 0, 0.5), 0.0505, 1e-17);
    // The meters' release times start at 0 ms: the logarithmic form falls back to linear there.
    CAudioParamInfo fromZero;
    kortest::makeInfo(fromZero, "time", "0", "100");
    EXPECT_EQ(timelog->convertAutomationToReal(&fromZero, 0, 0.5), 0.05);
}

TEST_F(TimeConverter, DefaultsAndOddScales) {
    kortest::RecordingConsole log;
    // With no attributes at all, the defaults are a scale of 0.001 and all flags false. One lookup
    // failure per attribute is logged, in the order is-log, scale, is-exact, is-precise, label.
    auto* bare = tree.make<CAudioParamConverterTime>("audio:cvt-time", "bare", {});
    EXPECT_EQ(bare->getScale(), 0.001);
    EXPECT_FALSE(bare->isLog());
    EXPECT_FALSE(bare->isExact());
    EXPECT_FALSE(bare->isPrecise());
    EXPECT_EQ(log.lines(), (Lines{"attr not found: is-log (bool) // audio.paramcvt.bare",
                                "attr not found: scale (double) // audio.paramcvt.bare",
                                "attr not found: is-exact (bool) // audio.paramcvt.bare",
                                "attr not found: is-precise (bool) // audio.paramcvt.bare",
                                "attr not found: label (string) // audio.paramcvt.bare"}));
    auto* seconds = tree.make<CAudioParamConverterTime>("audio:cvt-time", "seconds", {{"scale", "1"}, {"label", "s"}});
    // With scale 1, 2.5 is shown as "2.50".
    EXPECT_EQ(str(seconds->convertRealToString(&range, 0, 2.5, nullptr, 0)), "2.50");
    auto* zero = tree.make<CAudioParamConverterTime>("audio:cvt-time", "zero", {{"scale", "0"}, {"label", ""}});
    // With scale 0, value / scale gives inf, -inf, and nan for 0 / 0.
    EXPECT_EQ(str(zero->convertRealToString(&range, 0, 1.0, nullptr, 0)), "inf");
    EXPECT_EQ(str(zero->convertRealToString(&range, 0, -1.0, nullptr, 1)), "-inf");
    EXPECT_EQ(str(zero->convertRealToString(&range, 0, 0.0, nullptr, 0)), "nan");
    auto* junk = tree.make<CAudioParamConverterTime>("audio:cvt-time", "junk", {{"scale", "abc"}, {"label", ""}});
    // A non-numeric scale falls back to 0.001.
    EXPECT_EQ(junk->getScale(), 0.001);
}

} // namespace
} // namespace kor
