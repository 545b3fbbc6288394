// The ruler's scale: tick lines by level and the labels chosen along a linear,
// logarithmic, mirrored or titled range; label texts; bounded walks on bad steps;
// and the spacing rules over random linear ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "RulerFixture.h"

namespace kortest {
namespace {

using kor::CRuler;
using kor::CString;

class RulerScaleTest : public RulerTest {
protected:
    void SetUp() override {
        RulerTest::SetUp();
        r = scaleOnly();
        setLinear(0.0, 150.0, -48.0, 6.0);
    }
    void setLinear(double a, double b, double min, double max) {
        r->rangeStart = a;
        r->rangeEnd = b;
        r->minValue = min;
        r->maxValue = max;
        r->stepMajor = 6.0;
        r->stepMinor = 3.0;
        r->labelSize = 12.5;
        r->isIntegerLabels = true;
        setFormat(r, "%.0f");
    }
    void calc(bool vertical = true) { r->calcPositions(vertical, lines, pairs); }

    CRuler* r = nullptr;
    CRuler::CLines lines;
    CRuler::CLabelPairs pairs;
};

using Positions = std::vector<double>;
using Labels = std::vector<Label>;

// The worked dB scale: ends and zero on level 2 with labels, majors every 6 dB
// labelled, minors every 3 dB unlabelled and dropped within a pixel of a major.
TEST_F(RulerScaleTest, DecibelScaleOfTheOutputMeter) {
    calc();
    EXPECT_EQ(level(lines, 2), (Positions{0, 150, 16.67}));
    EXPECT_EQ(level(lines, 1), (Positions{33.33, 50, 66.67, 83.33, 100, 116.67, 133.33}));
    EXPECT_EQ(level(lines, 0), (Positions{8.33, 25, 41.67, 58.33, 75, 91.67, 108.33, 125, 141.67}));
    EXPECT_EQ(labelsOf(pairs), (Labels{{0, "6"},
                                       {150, "-48"},
                                       {16.67, "0"},
                                       {33.33, "-6"},
                                       {50, "-12"},
                                       {66.67, "-18"},
                                       {83.33, "-24"},
                                       {100, "-30"},
                                       {116.67, "-36"},
                                       {133.33, "-42"}}));
}

TEST_F(RulerScaleTest, AnEmptyPixelRangeGivesOnePair) {
    setLinear(40.0, 40.0, -48.0, 6.0);
    calc();
    EXPECT_EQ(lines.getCount(), 0);
    EXPECT_EQ(labelsOf(pairs), (Labels{{40, "6"}}));
}

TEST_F(RulerScaleTest, LinearTitlesAreSpreadEvenlyInListOrder) {
    setLinear(10.0, 70.0, 0.0, 1.0);
    r->isLabelsLinear = true;
    calc();
    EXPECT_EQ(labelsOf(pairs), Labels{});
    auto* list = add<kor::CValueList>(ui, "titles", {}, "ui:value-list-manual");
    for (const char* t : {"L", "R", "C", "LFE"})
        list->values.add(CString(t));
    r->titles = list;
    calc();
    EXPECT_EQ(lines.getCount(), 0);
    EXPECT_EQ(labelsOf(pairs), (Labels{{10, "L"}, {30, "R"}, {50, "C"}, {70, "LFE"}}));
    // Without "is-labels-linear" a value's text is the item at its place in the range.
    EXPECT_EQ(str(r->convertValueToTitle(0.0)), "L");
    EXPECT_EQ(str(r->convertValueToTitle(0.4)), "R");
    EXPECT_EQ(str(r->convertValueToTitle(1.0)), "LFE");
    EXPECT_EQ(str(r->convertValueToTitle(7.0)), "LFE");
}

TEST_F(RulerScaleTest, StepsOfZero) {
    r->stepMinor = 0.0;
    calc();
    EXPECT_EQ(level(lines, 2), (Positions{0, 150, 16.67}));
    EXPECT_EQ(level(lines, 1), Positions{});
    EXPECT_EQ(level(lines, 0), Positions{});
    EXPECT_EQ(pairs.getCount(), 3);
    // No major step: no majors, the minor pass still runs (and labels where it may).
    r->stepMinor = 3.0;
    r->stepMajor = 0.0;
    calc();
    EXPECT_EQ(level(lines, 1), Positions{});
    EXPECT_EQ(level(lines, 0).size(), 16u);
    EXPECT_GT(pairs.getCount(), 3);
}

TEST_F(RulerScaleTest, LabelTexts) {
    EXPECT_EQ(str(r->convertValueToTitle(-0.4)), "0");
    EXPECT_EQ(str(r->convertValueToTitle(-1.0)), "-1");
    setFormat(r, "%.1f");
    r->isLog = true;
    EXPECT_EQ(str(r->convertValueToTitle(1500.0)), "1.5k");
    EXPECT_EQ(str(r->convertValueToTitle(999.9)), "999.9");
    // Refused formats give empty texts; nothing is read or written past them.
    for (const char* format : {"%s", "%n", "%.500f", "%d%d"}) {
        setFormat(r, format);
        EXPECT_EQ(str(r->convertValueToTitle(1.0)), "") << format;
    }
}

// Whole-number labels that print alike keep one: the one whose value is nearest to
// the text's number ("1": 0.7 is nearer than 1.4), in the place of the first; a
// text that a fixed label shows ("4" of 3.5, like the maximum) is dropped.
TEST_F(RulerScaleTest, WholeNumberLabelsThatPrintAlikeKeepTheNearest) {
    setLinear(0.0, 1000.0, 0.0, 4.0);
    r->stepMajor = 0.7;
    r->stepMinor = 100.0;
    r->labelSize = 10.0;
    calc();
    EXPECT_EQ(labelsOf(pairs), (Labels{{0, "4"}, {1000, "0"}, {300, "3"}, {475, "2"}, {825, "1"}}));
}

// A mirrored scale: every tick and label after the fixed ones twice, about the
// middle, where the minimum lies.
TEST_F(RulerScaleTest, WaveformScaleIsMirroredAboutTheMiddle) {
    setLinear(0.0, 200.0, -1.0, 1.0);
    r->isWaveform = true;
    r->stepMajor = 0.5;
    r->stepMinor = 0.25;
    r->labelSize = 10.0;
    setFormat(r, "%.2f");
    r->isIntegerLabels = false;
    calc();
    EXPECT_EQ(level(lines, 2), (Positions{0, 200, 100, 50, 150}));
    EXPECT_EQ(level(lines, 1), (Positions{25, 175, 75, 125}));
    EXPECT_EQ(level(lines, 0), (Positions{12.5, 187.5, 37.5, 162.5, 62.5, 137.5, 87.5, 112.5}));
    EXPECT_EQ(labelsOf(pairs), (Labels{{0, "1.00"},
                                       {200, "1.00"},
                                       {100, "-1.00"},
                                       {50, "0.00"},
                                       {25, "0.50"},
                                       {75, "-0.50"},
                                       {12.5, "0.75"},
                                       {37.5, "0.25"},
                                       {62.5, "-0.25"},
                                       {87.5, "-0.75"},
                                       {175, "0.50"},
                                       {125, "-0.50"},
                                       {187.5, "0.75"},
                                       {162.5, "0.25"},
                                       {137.5, "-0.25"},
                                       {112.5, "-0.75"}}));
}

// The walk goes one step below the minimum: a vertical ruler drops a line beyond
// A + L, a horizontal one keeps it.
TEST_F(RulerScaleTest, AVerticalRulerDropsLinesBeyondTheMinimum) {
    setLinear(0.0, 150.0, -46.0, 6.0);
    calc(true);
    for (double p : level(lines, 1))
        EXPECT_LE(p, 150.0);
    calc(false);
    EXPECT_EQ(level(lines, 1).back(), 155.77);
}

TEST_F(RulerScaleTest, LogarithmicScaleWalksDecadesWithinBounds) {
    setLinear(0.0, 300.0, 20.0, 20000.0);
    r->isLog = true;
    setFormat(r, "%.0f");
    r->labelSize = 20.0;
    calc();
    // Every line on level 0, the ends first.
    EXPECT_EQ(lines.findNode(1), nullptr);
    EXPECT_EQ(lines.findNode(2), nullptr);
    const std::vector<double> ticks = level(lines, 0);
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_EQ(ticks[0], 0.0);
    EXPECT_EQ(ticks[1], 300.0);
    ASSERT_GE(pairs.getCount(), 4);
    EXPECT_EQ(str(pairs[0].second), "20k");
    EXPECT_EQ(str(pairs[1].second), "20");
    // Each later label shows the value at its place on the logarithmic scale: a
    // candidate of the decades (10000, 9000 .. 2), its thousands with a "k".
    for (int i = 2; i < pairs.getCount(); ++i) {
        const double value = 20.0 * std::pow(1000.0, 1.0 - pairs[i].first / 300.0);
        const double candidate = std::pow(10.0, std::floor(std::log10(value) + 1e-9));
        const double nearest = std::round(value / candidate) * candidate;
        EXPECT_NEAR(value, nearest, nearest * 1e-9) << i;
        EXPECT_EQ(str(pairs[i].second), str(r->convertValueToTitle(nearest)));
        EXPECT_GE(std::fabs(pairs[i].first - pairs[i - 1].first), 20.0);
    }
    EXPECT_EQ(str(pairs[2].second), "10k");
}

// Outside input as steps and ranges: each case ends at once and leaves no position
// that is not a number.
TEST_F(RulerScaleTest, BadStepsAndRangesFinishWithoutNaNPositions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double major, minor, min, max;
        bool log;
    };
    const Case cases[] = {{"tiny steps", 1e-12, 1e-12, -48, 6, false}, {"negative", -3, -3, -48, 6, false},
                          {"not a number", nan, nan, -48, 6, false},   {"infinite", INFINITY, 3, -48, 6, false},
                          {"log below 0", 6, 3, -1, 100, true},        {"log from 0", 6, 3, 0, 100, true},
                          {"range NaN", 6, 3, nan, 6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setLinear(0.0, 150.0, c.min, c.max);
        r->stepMajor = c.major;
        r->stepMinor = c.minor;
        r->isLog = c.log;
        calc();
        int count = 0;
        for (auto* node = lines.getFirstNode(); node != nullptr; node = lines.getNextNode(node))
            for (int i = 0; i < node->value.getCount(); ++i, ++count)
                EXPECT_FALSE(std::isnan(node->value[i]));
        EXPECT_LE(count, 2 * CRuler::kMaxCandidates + 4);
        for (int i = 0; i < pairs.getCount(); ++i)
            EXPECT_FALSE(std::isnan(pairs[i].first));
    }
}

// Random linear ranges, steps and sizes: ticks of one pass keep more than 2 px
// apart, labels after the fixed ones keep labelSize from every other label, and
// every label's value lies in the range.
TEST_F(RulerScaleTest, SpacingRulesHoldOverRandomLinearScales) {
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    r->isIntegerLabels = false;
    setFormat(r, "%.3f");
    for (int round = 0; round < 400; ++round) {
        const double min = -100.0 + 150.0 * unit(random);
        const double max = min + 0.5 + 200.0 * unit(random);
        const double a = 200.0 * unit(random);
        const double b = a + (unit(random) < 0.5 ? -1.0 : 1.0) * (20.0 + 400.0 * unit(random));
        r->rangeStart = a;
        r->rangeEnd = b;
        r->minValue = min;
        r->maxValue = max;
        r->stepMajor = (max - min) * (0.02 + 0.5 * unit(random));
        r->stepMinor = r->stepMajor * (0.1 + 0.9 * unit(random));
        r->labelSize = 5.0 + 20.0 * unit(random);
        const bool vertical = unit(random) < 0.5;
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << min << ".." << max << " at " << a << ".."
                                        << b << " steps " << r->stepMajor << "/" << r->stepMinor << " label "
                                        << r->labelSize);
        r->calcPositions(vertical, lines, pairs);
        for (int lvl : {0, 1}) {
            const auto* node = lines.findNode(lvl);
            for (int i = 1; node != nullptr && i < node->value.getCount(); ++i)
                EXPECT_GT(std::fabs(node->value[i] - node->value[i - 1]), 2.0) << "level " << lvl;
        }
        const double L = b - a;
        const bool zeroInside = min < 0.0 && max > 0.0;
        const int fixed = 2 + (zeroInside ? 1 : 0);
        ASSERT_GE(pairs.getCount(), 2);
        for (int i = fixed; i < pairs.getCount(); ++i) {
            for (int j = 0; j < pairs.getCount(); ++j)
                if (j != i)
                    EXPECT_GE(std::fabs(pairs[i].first - pairs[j].first), r->labelSize - 1e-9) << i << " " << j;
            const double value = min + (1.0 - (pairs[i].first - a) / L) * (max - min);
            EXPECT_GE(value, min - 1e-9);
            EXPECT_LE(value, max + 1e-9);
        }
    }
}

} // namespace
} // namespace kortest
