// Waveforms: the history's pruning, replacement and restarts, the value search,
// and drawing as bars, as a line and with grid lines.
#include "UI/Graphics/CWaveform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Support/BitmapReference.h"
#include "UI/Graphics/CBrush.h"
#include "UI/Graphics/CLinearBitmap.h"

namespace {

using namespace kor;
using kortest::Picture;

const CLevelDB kOn{1, {0, 0}};
const CLevelDB kOff{0, {0, 0}};

std::vector<double> times(const CWaveform& w) {
    std::vector<double> t;
    for (int k = 0; k < w.getCount(); ++k)
        t.push_back(w.getRecord(k).time);
    return t;
}

TEST(Waveform, PruningKeepsTheFirstRecordOlderThanTheSpan) {
    CWaveform w(10.0);
    for (double t : {0.0, 5.0, 12.0, 20.0})
        w.addValue(t, kOn, 0.1, kOn, 0.2);
    EXPECT_EQ(times(w), (std::vector<double>{20, 12, 5}));
    EXPECT_EQ(w.dirty, 1);
}

TEST(Waveform, TheSameTimeReplacesAndAnEarlierOneRestarts) {
    CWaveform w(10.0);
    w.addValue(1.0, kOn, 0.1, kOn, 0.2);
    w.addValue(2.0, kOn, 0.3, kOn, 0.4);
    w.addValue(2.0, kOn, 0.5, kOn, 0.6);
    ASSERT_EQ(times(w), (std::vector<double>{2, 1}));
    EXPECT_EQ(w.getRecord(0).valueA, 0.5);
    w.addValue(1.5, kOn, 0.7, kOn, 0.8);
    EXPECT_EQ(times(w), (std::vector<double>{1.5}));
    w.addValue(std::nan(""), kOn, 0.7, kOn, 0.8);
    w.addValue(INFINITY, kOn, 0.7, kOn, 0.8);
    EXPECT_EQ(times(w), (std::vector<double>{1.5}));
}

TEST(Waveform, AnUnusableSpanKeepsNothing) {
    for (double span : {0.0, -1.0, std::nan(""), static_cast<double>(INFINITY)}) {
        CWaveform w(span);
        w.addValue(1.0, kOn, 0.1, kOn, 0.2);
        EXPECT_EQ(w.getCount(), 0) << span;
    }
}

TEST(Waveform, FindingValues) {
    CWaveform w(10.0);
    double a = 7, b = 7;
    EXPECT_FALSE(w.findValueAtPosition(0, 1, 0, a, b));
    EXPECT_EQ(a, 7);
    w.addValue(5.0, kOn, 0.5, kOn, 0.5);
    EXPECT_FALSE(w.findValueAtPosition(0, 1, 5, a, b)); // the newest record is not visited
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    w.addValue(6.0, kOn, 0.1, kOn, 0.1);
    w.addValue(7.0, kOn, -0.9, kOff, 0.4);
    w.addValue(8.0, kOn, 0.2, kOn, 0.2);
    // The slice 0.1 to 0.15 back from 8 holds time 7: its values, B negated by its flag.
    ASSERT_TRUE(w.findValueAtPosition(0.1, 0.15, 8.0, a, b));
    EXPECT_EQ(a, -0.9);
    EXPECT_EQ(b, -0.4);
    // Reaching back to time 6 too: each value replaces a smaller one of its own sign
    // or any of the other sign that lies above (0.1 above −0.9), as stated.
    ASSERT_TRUE(w.findValueAtPosition(0.1, 0.2, 8.0, a, b));
    EXPECT_EQ(a, 0.1);
    EXPECT_EQ(b, 0.1);
    // A slice with no record takes the newest one before it.
    ASSERT_TRUE(w.findValueAtPosition(0.0, 0.05, 8.3, a, b));
    EXPECT_EQ(a, -0.9);
}

TEST(Waveform, DrawDataIsCachedUntilSomethingChanges) {
    CWaveform w(10.0);
    w.addValue(10.0, kOn, 0.0, kOn, 0.5);
    w.addValue(15.0, kOn, 0.0, kOn, -1.0);
    w.updateDrawData(CRectangle(10, 20, 100, 50), 15.0);
    ASSERT_EQ(w.drawPoints.getCount(), 2);
    EXPECT_EQ(w.drawPoints[0].x, 110.0);
    EXPECT_EQ(w.drawPoints[0].y, 20.0);
    EXPECT_EQ(w.drawPoints[1].x, 60.0);
    EXPECT_EQ(w.drawPoints[1].y, 45.0);
    w.drawPoints[0].x = -1;
    w.updateDrawData(CRectangle(10, 20, 100, 50), 15.0);
    EXPECT_EQ(w.drawPoints[0].x, -1); // nothing changed: not recomputed
    w.updateDrawData(CRectangle(10, 20, 100, 50), 15.5);
    EXPECT_EQ(w.drawPoints[0].x, 105.0);
}

class WaveformDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        bitmap.resize(40, 20);
        bar.assign(255, 0, 0, 0.5, 1.0, 0.0);
        grid.assign(0, 0, 255, 0.5, 1.0, 0.0);
    }
    std::vector<int> columnsIn(int channel, uint8_t value) {
        std::vector<int> columns;
        for (int x = 0; x < 40; ++x)
            for (int y = 0; y < 20; ++y)
                if (bitmap.pixelAt(x, y)[channel] == value) {
                    columns.push_back(x);
                    break;
                }
        return columns;
    }
    CLinearBitmap bitmap;
    CColor bar, grid;
};

TEST_F(WaveformDrawTest, GridLinesEveryHalfUnitFromTheNewestTime) {
    CWaveform w(10.0); // W = 40 columns for 10 units: a half unit is 2 columns
    w.addValue(3.0, kOn, 0.0, kOn, 0.0);
    bitmap.drawWaveform(CRectangle(0, 0, 40, 20), w, 0, 0, CRectangleInt{0, 0, 40, 20}, &bar, 255, &grid, 255, true,
                        3.0, nullptr);
    // g = floor(3.51) = 3: lines at o = 0, 2, 4, ..., x = 39, 37, ..., 1.
    std::vector<int> expected;
    for (int x = 1; x <= 39; x += 2)
        expected.push_back(x);
    EXPECT_EQ(columnsIn(3, 255), expected);
}

TEST_F(WaveformDrawTest, AnEmptyWaveformsGridStartsFromMinusOne) {
    const auto gridOf = [&](double newest) {
        CWaveform w(13.0);
        if (!std::isnan(newest))
            w.addValue(newest, kOn, 0.0, kOn, 0.0);
        bitmap.resize(0, 0);
        bitmap.resize(40, 20);
        bitmap.drawWaveform(CRectangle(0, 0, 40, 20), w, 0, 0, CRectangleInt{0, 0, 40, 20}, &bar, 255, &grid, 255,
                            true, 0.0, nullptr);
        return columnsIn(3, 255);
    };
    const std::vector<int> empty = gridOf(std::nan(""));
    EXPECT_FALSE(empty.empty());
    EXPECT_EQ(empty, gridOf(-1.0));
    EXPECT_NE(empty, gridOf(-0.75));
    // A rectangle narrower than a pixel draws nothing, not even the grid.
    CWaveform w(13.0);
    CLinearBitmap other;
    other.resize(10, 10);
    other.drawWaveform(CRectangle(0, 0, 0.9, 10), w, 0, 0, CRectangleInt{0, 0, 10, 10}, &bar, 255, &grid, 255, true,
                       0.0, nullptr);
    EXPECT_EQ(Picture(other).bytes, Picture(10, 10).bytes);
}

TEST_F(WaveformDrawTest, ManyHalfUnitsInOneColumnStopAtWPlusOneLines) {
    CWaveform w(1e300);
    w.addValue(1e20, kOn, 0.0, kOn, 0.0);
    bitmap.drawWaveform(CRectangle(0, 0, 40, 20), w, 0, 0, CRectangleInt{0, 0, 40, 20}, &bar, 255, &grid, 255, true,
                        1e20, nullptr);
    EXPECT_EQ(columnsIn(3, 255), std::vector<int>{39});
}

TEST_F(WaveformDrawTest, BarsSpanTheExtremesAndAnEmptySliceShowsTheOlderRecord) {
    CWaveform w(40.0); // one column a time unit
    w.addValue(30.0, kOn, 0.5, kOn, 0.5);
    w.addValue(35.0, kOn, 1.0, kOn, 0.0);
    w.addValue(40.0, kOn, 0.0, kOn, 0.0);
    bitmap.drawWaveform(CRectangle(0, 0, 40, 20), w, 0, 0, CRectangleInt{0, 0, 40, 20}, &bar, 255, nullptr, 0, true,
                        40.0, nullptr);
    // Column 39 − u shows the records of (40 − u − 1, 40 − u]; u from 1 to 4 find no
    // record in their slice and show the one of time 35: from the top (outA 1) to the centre.
    for (int x : {38, 37, 36, 35}) {
        EXPECT_EQ(bitmap.pixelAt(x, 0)[1], 255) << x;
        EXPECT_EQ(bitmap.pixelAt(x, 10)[1], 255) << x;
        EXPECT_EQ(bitmap.pixelAt(x, 11)[1], 0) << x;
    }
    // Older columns show the record of time 30: a quarter up and down from the centre.
    EXPECT_EQ(bitmap.pixelAt(30, 5)[1], 255);
    EXPECT_EQ(bitmap.pixelAt(30, 4)[1], 0);
    EXPECT_EQ(bitmap.pixelAt(30, 15)[1], 255);
    EXPECT_EQ(bitmap.pixelAt(30, 16)[1], 0);
}

TEST_F(WaveformDrawTest, TheLineModeStampsThroughTheSecondValues) {
    CBrush dot;
    dot.width = 3.0;
    dot.maskSize = 1;
    dot.radius = 0.5;
    dot.maskBuffer.realloc(1);
    dot.maskBuffer[0] = 255;
    CWaveform w(40.0);
    w.addValue(20.0, kOn, 0.0, kOn, 0.5);
    w.addValue(40.0, kOn, 0.0, kOn, 0.5);
    bitmap.drawWaveform(CRectangle(0, 0, 40, 20), w, 0, 0, CRectangleInt{0, 0, 40, 20}, &bar, 255, nullptr, 0, false,
                        40.0, &dot);
    // The pen at y = (1 − 0.5) × 20 = 10 has its one-pixel mask's corner at 9.5: row 9.
    EXPECT_EQ(bitmap.pixelAt(30, 9)[1], 254);
    EXPECT_EQ(bitmap.pixelAt(30, 10)[1], 0);
    EXPECT_EQ(w.dirty, 0);
}

} // namespace
