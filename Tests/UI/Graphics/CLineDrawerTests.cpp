// Anti-aliased polylines: stamps and their coverage, the blending of the coverage
// against the plain reference, clipping, wide bitmaps, and brushes without a step.
#include "UI/Graphics/CLineDrawer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Support/BitmapReference.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Graphics/CBrush.h"
#include "UI/Graphics/CBrushSet.h"
#include "UI/Graphics/CImageScaler.h"
#include "UI/Graphics/CLinearBitmap.h"

namespace {

using namespace kor;
using kortest::Picture;

// Brushes as a set read from the writer's stream (V = 8), the masks copied.
const CBrushSet& fixtureBrushes() {
    // Built once on first use and never freed. The brushes are compiled at widths 0, 1.48 and
    // 2.96, then stored to bytes and read into a new set, so tests draw with brushes as they come
    // from a stream; getBrush(k) is the k-th width.
    static CBrushSet* set = [] {
        CImageScaler scaler;
        CBrushSet source;
        for (double width : {0.0, 1.48, 2.96})
            source.addBrush().compile(&scaler, width, 8, 4);
        auto* read = new CBrushSet;
        EXPECT_EQ(kortest::loadFromBytes(*read, kortest::storeToBytes(source)), 0u);
        return read;
    }();
    return *set;
}

// A one-pixel pen of full coverage at every position (B = 0).
CBrush solidDot(double width = 3.0) {
    CBrush brush;
    // Width only sets the stamp step here. The tests read a step of a third of the width: 30 gives
    // 10, 1e-9 about 3e-10.
    brush.width = width;
    brush.subPixelBits = 0;
    brush.maskSize = 1;
    brush.radius = 0.5;
    brush.maskBuffer.realloc(1);
    brush.maskBuffer[0] = 255;
    return brush;
}

CInitArray<CPoint, 32> polyline(std::initializer_list<CPoint> list) {
    CInitArray<CPoint, 32> points;
    for (const CPoint& p : list)
        points.add(p);
    return points;
}

// The coverage map of the drawer's buffer, one byte per bitmap pixel.
std::vector<uint8_t> coverageOf(const CLineDrawer& drawer, int w, int h) {
    // The map covers only the bitmap's w × h pixels. Rows the drawer reports as empty stay zero.
    std::vector<uint8_t> map(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        int start, end;
        const uint8_t* bytes;
        // The drawer's buffer sits 8 pixels in from the bitmap on both axes. Bitmap row y is
        // buffer row y + 8, and the span [start, end) is shifted back by 8 and clamped to [0, w).
        if (!drawer.getRow(y + 8, start, end, bytes))
            continue;
        for (int x = std::max(0, start - 8); x < std::min(w, end - 8); ++x)
            map[static_cast<size_t>(y) * w + x] = bytes[x + 8];
    }
    return map;
}

CColor colorOf(int r, int g, int b, double opacity) {
    CColor color;
    color.assign(r, g, b, 0.5, opacity, 0.0);
    return color;
}

class LineTest : public ::testing::Test {
protected:
    // DrawLoad is a static counter shared by every bitmap, so each test starts it at 0 before any
    // expected load.
    void SetUp() override { CLinearBitmap::DrawLoad = 0; }
    CLinearBitmap bitmap;
};

TEST_F(LineTest, FewerThanTwoPointsOnlyCountTheirLoad) {
    bitmap.resize(16, 16);
    const CColor color = colorOf(255, 255, 255, 1.0);
    CBrush* brush = fixtureBrushes().getBrush(1);
    bitmap.drawPolyLine(polyline({{5, 5}}), 0, 0, brush, CRectangleInt{0, 0, 16, 16}, &color, 255, 1.0);
    // A single point draws nothing, yet the call still adds the 200 every polyline call costs and
    // still creates the line drawer.
    EXPECT_EQ(CLinearBitmap::DrawLoad, 200);
    EXPECT_EQ(Picture(bitmap).bytes, Picture(16, 16).bytes);
    ASSERT_TRUE(bitmap.lineDrawer);
    // A 16-pixel-wide bitmap gets a 32-byte-wide coverage buffer; the 700-wide test below expects
    // 1024.
    EXPECT_EQ(bitmap.lineDrawer->bufferWidth, 32);
}

TEST_F(LineTest, AShortSegmentStampsItsEndOnly) {
    bitmap.resize(16, 16);
    const CColor color = colorOf(255, 255, 255, 1.0);
    CBrush brush = solidDot(30.0); // step 10: a segment of 3 pixels gets no stamp but its end
    bitmap.drawPolyLine(polyline({{2.2, 5.2}, {5.2, 5.2}}), 0, 0, &brush, CRectangleInt{0, 0, 16, 16}, &color, 255, 1.0);
    // 250 is the 200 of the call plus 50 for the one end stamp, the same 50 per stamp the capped
    // test counts.
    EXPECT_EQ(CLinearBitmap::DrawLoad, 200 + 50);
    // The pen centred at (5.2, 5.2) has its one-pixel mask's corner at 4.7: pixel (4, 4).
    const std::vector<uint8_t> map = coverageOf(*bitmap.lineDrawer, 16, 16);
    for (int i = 0; i < 16 * 16; ++i)
        EXPECT_EQ(map[i], i == 4 * 16 + 4 ? 255 : 0) << i;
    // Coverage 255 in C = 255 over 0 gives 254.
    EXPECT_EQ(bitmap.pixelAt(4, 4)[1], 254);
    // Byte 0 of a pixel is never written by the blend.
    EXPECT_EQ(bitmap.pixelAt(4, 4)[0], 0);
}

TEST_F(LineTest, OverlappingStampsKeepTheMaximum) {
    const CBrush* brush = fixtureBrushes().getBrush(2);
    CLineDrawer drawer(5, 5);
    // Each call first passes an empty polyline, which takes the brush and clears the buffer.
    // drawLine then gets the start and a per-step delta in fixed point, scaled by FractBitsMul,
    // for 8 equal steps.
    const auto coverage = [&](std::initializer_list<std::pair<CPoint, CPoint>> segments) {
        drawer.drawPolyLine(polyline({}), 0, 0, brush, CRectangleInt{0, 0, 30, 30}); // takes the brush, clears
        for (const auto& [a, b] : segments)
            drawer.drawLine(static_cast<int64_t>(a.x * CLineDrawer::FractBitsMul), static_cast<int64_t>(a.y * CLineDrawer::FractBitsMul),
                            static_cast<int64_t>((b.x - a.x) / 8 * CLineDrawer::FractBitsMul),
                            static_cast<int64_t>((b.y - a.y) / 8 * CLineDrawer::FractBitsMul), 8);
        return coverageOf(drawer, 30, 30);
    };
    const auto one = coverage({{{10.3, 10.1}, {20.7, 12.4}}});
    const auto two = coverage({{{12.6, 4.2}, {15.1, 20.9}}});
    const auto both = coverage({{{10.3, 10.1}, {20.7, 12.4}}, {{12.6, 4.2}, {15.1, 20.9}}});
    bool crossed = false;
    for (size_t i = 0; i < both.size(); ++i) {
        // Coverage of crossing segments is the per-pixel maximum, not a sum. The crossed flag
        // makes sure the two strokes really share pixels, so the rule is exercised.
        ASSERT_EQ(both[i], std::max(one[i], two[i])) << i;
        crossed |= one[i] > 0 && two[i] > 0;
    }
    EXPECT_TRUE(crossed);
    // The same stamp twice is the stamp once.
    EXPECT_EQ(coverage({{{10.3, 10.1}, {20.7, 12.4}}, {{10.3, 10.1}, {20.7, 12.4}}}), one);
}

// Seeded, so failing cases repeat. The expected picture comes from plainBlendCoverage applied to
// the drawer's own coverage map, which checks the blend and the clip, not the stamping. Opacities
// include 0 and 1.7, the index runs past 255, and clips may start negative.
TEST_F(LineTest, BlendingMatchesTheReferenceAndStaysInTheClip) {
    std::mt19937 random(112);
    for (int n = 0; n < 150; ++n) {
        const int w = 8 + random() % 90, h = 8 + random() % 60;
        Picture p(w, h);
        for (auto& b : p.bytes)
            b = static_cast<uint8_t>(random());
        p.copyInto(bitmap);
        CInitArray<CPoint, 32> points;
        const int count = 2 + random() % 5;
        for (int k = 0; k < count; ++k)
            points.add(CPoint{std::uniform_real_distribution<double>(-10, w + 10)(random),
                              std::uniform_real_distribution<double>(-10, h + 10)(random)});
        const CRectangleInt clip{static_cast<int>(random() % w) - 3, static_cast<int>(random() % h) - 3,
                                 static_cast<int>(random() % (w + 5)), static_cast<int>(random() % (h + 5))};
        const double opacities[] = {1.0, 0.5, 0.0, 0.73, 1.7};
        const CColor color = colorOf(random() % 256, random() % 256, random() % 256, opacities[random() % 5]);
        const double opacity = opacities[random() % 5];
        const int index = static_cast<int>(random() % 280);
        CBrush* brush = fixtureBrushes().getBrush(random() % 3);
        bitmap.drawPolyLine(points, static_cast<int>(random() % 5) - 2, static_cast<int>(random() % 5) - 2, brush, clip,
                            &color, index, opacity);
        CRectangleInt inside;
        // When the clip misses the bitmap, the picture must be untouched and the coverage buffer
        // is not consulted.
        if (!bitmap.clipToBitmap(clip, inside)) {
            ASSERT_EQ(Picture(bitmap).bytes, p.bytes) << "case " << n;
            continue;
        }
        kortest::plainBlendCoverage(p, coverageOf(*bitmap.lineDrawer, w, h), clip, color, index, opacity);
        ASSERT_EQ(Picture(bitmap).bytes, p.bytes) << "case " << n;
    }
}

TEST_F(LineTest, LinesReachBeyondX512OnAWideBitmap) {
    bitmap.resize(700, 20);
    const CColor color = colorOf(255, 255, 255, 1.0);
    bitmap.drawPolyLine(polyline({{520.0, 10.0}, {690.0, 10.0}}), 0, 0, fixtureBrushes().getBrush(1),
                        CRectangleInt{0, 0, 700, 20}, &color, 255, 1.0);
    // The segment runs from 520 to 690, so each sampled pixel lies beyond x = 512, while x = 400,
    // off the line, stays black.
    for (int x : {520, 600, 650, 689})
        EXPECT_GT(bitmap.pixelAt(x, 10)[1], 100) << x;
    EXPECT_EQ(bitmap.pixelAt(400, 10)[1], 0);
    EXPECT_EQ(bitmap.lineDrawer->bufferWidth, 1024);
}

TEST_F(LineTest, AZeroWidthBrushStampsTheEndsAndNonFinitePointsDropTheirSegments) {
    bitmap.resize(40, 20);
    const CColor color = colorOf(255, 255, 255, 1.0);
    CBrush dot = solidDot(0.0);
    // The NaN point spoils both segments that touch it, so only the first segment draws. A
    // zero-width dot places no intermediate stamps, leaving just its end.
    bitmap.drawPolyLine(polyline({{2, 5}, {30, 5}, {std::nan(""), 9}, {10, 15}}), 0, 0, &dot,
                        CRectangleInt{0, 0, 40, 20}, &color, 255, 1.0);
    int lit = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            lit += bitmap.pixelAt(x, y)[1] != 0;
    EXPECT_EQ(lit, 1); // the end of the first segment; the others hold a NaN
    EXPECT_NE(bitmap.pixelAt(29, 4)[1], 0); // the mask's corner at (29.5, 4.5)
}

TEST_F(LineTest, StampsPerSegmentAreCappedByTheSubPixelPositions) {
    bitmap.resize(64, 8);
    const CColor color = colorOf(255, 255, 255, 1.0);
    CBrush thin = solidDot(1e-9); // a step of 3e-10 pixels
    bitmap.drawPolyLine(polyline({{1, 3}, {50, 3}}), 0, 0, &thin, CRectangleInt{0, 0, 64, 8}, &color, 255, 1.0);
    // 49 pixels of length at one position per pixel: 49 stamps and the end.
    EXPECT_EQ(CLinearBitmap::DrawLoad, 200 + 50 * 49 + 50);
}

TEST_F(LineTest, AClippedAwayPolylineChangesNothingButItsCoverageMargin) {
    bitmap.resize(30, 30);
    const CColor color = colorOf(255, 255, 255, 1.0);
    // The clip spans rows 10 to 29 while the line lies on row 1, so nothing is drawn.
    bitmap.drawPolyLine(polyline({{1, 1}, {28, 1}}), 0, 0, fixtureBrushes().getBrush(2), CRectangleInt{0, 10, 30, 20},
                        &color, 255, 1.0);
    EXPECT_EQ(Picture(bitmap).bytes, Picture(30, 30).bytes);
    // A null brush leaves the picture unchanged even with the full clip.
    bitmap.drawPolyLine(polyline({{1, 1}, {28, 1}}), 0, 0, nullptr, CRectangleInt{0, 0, 30, 30}, &color, 255, 1.0);
    EXPECT_EQ(Picture(bitmap).bytes, Picture(30, 30).bytes);
}

} // namespace
