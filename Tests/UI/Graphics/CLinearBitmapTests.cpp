// The linear bitmap's primitives: the stated cases, and byte-exact comparisons with
// the plain references (Support/BitmapReference.h) over random rectangles, clips,
// opacities and layers; nothing outside a clip or the bitmap ever changes.
#include "UI/Graphics/CLinearBitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Support/BitmapReference.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Graphics/CImageLayer.h"

namespace {

using namespace kor;
using kortest::Picture;

CColor bitmapColor(int r, int g, int b, double opacity) {
    CColor color;
    color.assign(r, g, b, 0.5, opacity, 0.0);
    return color;
}

Picture randomLinearPicture(std::mt19937& random, int w, int h) {
    Picture p(w, h);
    for (auto& b : p.bytes)
        b = static_cast<uint8_t>(random());
    return p;
}

CRectangleInt randomRect(std::mt19937& random, int w, int h) {
    // Positions run from -20 to 10 past the larger side, and sizes from -3, so rectangles can be
    // negative, empty, partly or wholly outside the bitmap.
    std::uniform_int_distribution<int> pos(-20, std::max(w, h) + 10), size(-3, std::max(w, h) + 20);
    return CRectangleInt{pos(random), pos(random), size(random), size(random)};
}

double randomOpacity(std::mt19937& random) {
    // Exact 0 and 1, the 0.9961 opaque threshold of LayerCases, values above 1 and below 0, and
    // NaN are each drawn in about a third of the calls. Otherwise a uniform value in [0, 1) is
    // used.
    const double specials[] = {0.0, 1.0, 0.5, 0.9961, 1.5, -0.2, std::numeric_limits<double>::quiet_NaN()};
    return random() % 3 == 0 ? specials[random() % 7] : std::uniform_real_distribution<double>(0.0, 1.0)(random);
}

class BitmapTest : public ::testing::Test {
protected:
    // DrawLoad is static and shared, so it is reset before every test.
    void SetUp() override { CLinearBitmap::DrawLoad = 0; }
    CLinearBitmap bitmap;
};

TEST_F(BitmapTest, ANewBlockIsClearAndBadSizesMakeItEmpty) {
    ASSERT_EQ(bitmap.resize(7, 5), 0u);
    // Four bytes a pixel with no row padding: 7 × 4 = 28. A new block starts all zero.
    EXPECT_EQ(bitmap.stride, 28);
    EXPECT_EQ(Picture(bitmap).bytes, std::vector<uint8_t>(7 * 5 * 4, 0));
    bitmap.pixels[9] = 77;
    EXPECT_EQ(bitmap.resize(7, 5), 0u);
    EXPECT_EQ(bitmap.pixels[9], 77); // the same size keeps the pixels
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{-1, 5}, {5, -1}, {0, 5}, {100000, 2}}) {
        // A negative or zero side, or a width of 100000, leaves the bitmap empty with a null pixel
        // block, yet resize still returns 0.
        EXPECT_EQ(bitmap.resize(w, h), 0u);
        EXPECT_EQ(bitmap.pixels, nullptr);
        EXPECT_EQ(bitmap.width, 0);
        EXPECT_EQ(bitmap.height, 0);
    }
}

TEST_F(BitmapTest, FilledRectangleCasesAndItsLoad) {
    bitmap.resize(4, 4);
    CColor white = bitmapColor(255, 255, 255, 0.5);
    bitmap.drawFilledRect(CRectangleInt{0, 0, 2, 2}, &white, 255);
    EXPECT_EQ(bitmap.pixelAt(1, 1)[1], 127); // (255 × 128) >> 8
    // Byte 0 is never written by a fill.
    EXPECT_EQ(bitmap.pixelAt(1, 1)[0], 0);
    EXPECT_EQ(bitmap.pixelAt(2, 2)[1], 0);
    // 201 is the call's 200 plus 1 for the filled area.
    EXPECT_EQ(CLinearBitmap::DrawLoad, 200 + 1);

    CLinearBitmap::DrawLoad = 0;
    const Picture before(bitmap);
    white.opacity = 0.0;
    // At opacity 0 no pixel changes, but the call still costs its 200.
    bitmap.drawFilledRect(CRectangleInt{0, 0, 4, 4}, &white, 255);
    EXPECT_EQ(Picture(bitmap).bytes, before.bytes);
    EXPECT_EQ(CLinearBitmap::DrawLoad, 200);

    CLinearBitmap::DrawLoad = 0;
    bitmap.drawFilledRect(CRectangleInt{1, 1, 0, 3}, &white, 255);
    bitmap.drawFilledRect(CRectangleInt{1, 1, 2, 2}, nullptr, 255);
    // A zero-width rectangle and a null colour return before any load is counted.
    EXPECT_EQ(CLinearBitmap::DrawLoad, 0);

    // An opacity above 1 counts as 1, a shade index outside the ramp as white.
    white = bitmapColor(0, 0, 0, 1.5);
    bitmap.drawFilledRect(CRectangleInt{0, 0, 1, 1}, &white, 256);
    // Black at index 256 still writes 255, so the out-of-range index picks white.
    EXPECT_EQ(bitmap.pixelAt(0, 0)[2], 255);
}

TEST_F(BitmapTest, FilledRectanglesMatchTheReference) {
    std::mt19937 random(111);
    for (int n = 0; n < 300; ++n) {
        const int w = 1 + random() % 40, h = 1 + random() % 30;
        Picture p = randomLinearPicture(random, w, h);
        p.copyInto(bitmap);
        const CColor color =
            bitmapColor(random() % 256, random() % 256, random() % 256, randomOpacity(random));
        const CRectangleInt r = randomRect(random, w, h);
        // Indices from -20 to 279 cover both sides of the 0–255 ramp.
        const int index = static_cast<int>(random() % 300) - 20;
        bitmap.drawFilledRect(r, &color, index);
        kortest::plainFilledRect(p, r, color, index);
        ASSERT_EQ(Picture(bitmap).bytes, p.bytes) << "case " << n;
    }
}

TEST_F(BitmapTest, MergesMatchTheReferenceAndNeedTheSameSize) {
    std::mt19937 random(112);
    for (int n = 0; n < 200; ++n) {
        const int w = 1 + random() % 30, h = 1 + random() % 30;
        Picture p = randomLinearPicture(random, w, h);
        const Picture s = randomLinearPicture(random, w, h);
        p.copyInto(bitmap);
        CLinearBitmap source;
        s.copyInto(source);
        const double opacity = randomOpacity(random);
        const CRectangleInt r = n % 4 == 0 ? CRectangleInt{0, 0, w, h} : randomRect(random, w, h);
        // Every fourth case merges the whole bitmap through mergeFrom with a full rectangle; the
        // others go through mergeFromArea. Both are checked against plainMergeArea.
        if (n % 4 == 0)
            bitmap.mergeFrom(source, opacity);
        else
            bitmap.mergeFromArea(source, opacity, r);
        kortest::plainMergeArea(p, s, opacity, r);
        ASSERT_EQ(Picture(bitmap).bytes, p.bytes) << "case " << n;
    }
    Picture p = randomLinearPicture(random, 5, 5);
    p.copyInto(bitmap);
    CLinearBitmap source;
    randomLinearPicture(random, 5, 5).copyInto(source);
    bitmap.mergeFrom(source, 1.0);
    // At opacity 1 the merge copies all four bytes, byte 0 included.
    EXPECT_EQ(Picture(bitmap).bytes, Picture(source).bytes); // all four bytes
    CLinearBitmap other;
    other.resize(5, 4);
    const Picture kept(bitmap);
    // A 5 × 4 source into a 5 × 5 bitmap is ignored and leaves every byte as it was.
    bitmap.mergeFrom(other, 1.0);
    EXPECT_EQ(Picture(bitmap).bytes, kept.bytes);
}

TEST_F(BitmapTest, CopiesTakeTheSourcesSize) {
    std::mt19937 random(113);
    CLinearBitmap source;
    randomLinearPicture(random, 9, 6).copyInto(source);
    bitmap.copyFrom(source);
    EXPECT_EQ(Picture(bitmap).bytes, Picture(source).bytes);
    CLinearBitmap area;
    // copyFromArea gives the target the source's full 9 × 6 size. Only the 3 × 2 area at (2, 1) is
    // copied, and every other byte is zero.
    area.copyFromArea(source, CRectangleInt{2, 1, 3, 2});
    ASSERT_EQ(area.width, 9);
    ASSERT_EQ(area.height, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(area.pixelAt(x, y)[k], x >= 2 && x < 5 && y >= 1 && y < 3 ? source.pixelAt(x, y)[k] : 0);
    CLinearBitmap empty;
    // Copying from an empty bitmap leaves the target empty too.
    bitmap.copyFrom(empty);
    EXPECT_EQ(bitmap.width, 0);
}

TEST_F(BitmapTest, InvertingTwiceRestores) {
    std::mt19937 random(114);
    Picture p = randomLinearPicture(random, 8, 8);
    p.copyInto(bitmap);
    bitmap.drawInvertedRect(CRectangleInt{-2, 3, 5, 9}, 1, 0xFF, 0x0F, 0x80);
    // The rectangle starts at x = -2 and is 5 wide, so columns 0 to 2 invert: (2, 3) changes and
    // (3, 3) does not. XOR with the same masks twice restores every byte.
    EXPECT_EQ(bitmap.pixelAt(2, 3)[1], p.at(2, 3)[1] ^ 0xFF);
    EXPECT_EQ(bitmap.pixelAt(3, 3)[1], p.at(3, 3)[1]);
    bitmap.drawInvertedRect(CRectangleInt{-2, 3, 5, 9}, 1, 0xFF, 0x0F, 0x80);
    EXPECT_EQ(Picture(bitmap).bytes, p.bytes);
}

TEST_F(BitmapTest, FadeOutLowersEachByteByItsRule) {
    bitmap.resize(1, 1);
    const uint8_t in[4] = {255, 151, 150, 80};
    std::copy(in, in + 4, bitmap.pixels);
    bitmap.fadeOut();
    // Traced: 255 and 151 each lose 4, 150 drops straight to 80, and 80 stays. After 60 more fades
    // no byte is above 80.
    EXPECT_EQ(std::vector<uint8_t>(bitmap.pixels, bitmap.pixels + 4), (std::vector<uint8_t>{251, 147, 80, 80}));
    for (int n = 0; n < 60; ++n)
        bitmap.fadeOut();
    for (int k = 0; k < 4; ++k)
        EXPECT_LE(bitmap.pixels[k], 80);
}

// A layer of random classes and bytes, coded by compile.
std::unique_ptr<CImageLayer> randomLayer(std::mt19937& random, int bytesPerPixel) {
    const int w = 1 + random() % 50, h = 1 + random() % 12;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    const uint8_t alphas[] = {0, 3, 4, 60, 200, 248, 249, 255};
    uint8_t alpha = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // The alpha changes on about one pixel in five, so runs of equal alpha form. The list
        // includes values near 0 and near 255.
        if (random() % 5 == 0)
            alpha = alphas[random() % 8];
        pixels[i] = static_cast<uint8_t>(random());
        pixels[i + 1] = static_cast<uint8_t>(random());
        pixels[i + 2] = static_cast<uint8_t>(random());
        pixels[i + 3] = alpha;
    }
    auto layer = std::make_unique<CImageLayer>();
    // Offsets from -4 to 4 are passed as the layer's origin. The test expects compile to succeed
    // for every random input.
    EXPECT_TRUE(layer->compile(1.0, 0, pixels.data(), w, h, 32, static_cast<int>(random() % 9) - 4,
                               static_cast<int>(random() % 9) - 4, 0, 0, 0.0, bytesPerPixel, false));
    return layer;
}

TEST_F(BitmapTest, ImageLayersMatchTheReference) {
    std::mt19937 random(115);
    for (int n = 0; n < 600; ++n) {
        // Cases cycle through 1, 2 and 4 bytes a pixel.
        const int bytesPerPixel = (n % 3 == 0) ? 1 : (n % 3 == 1 ? 2 : 4);
        const auto layer = randomLayer(random, bytesPerPixel);
        const int w = 1 + random() % 48, h = 1 + random() % 24;
        Picture p = randomLinearPicture(random, w, h);
        p.copyInto(bitmap);
        const CColor color =
            bitmapColor(random() % 256, random() % 256, random() % 256, randomOpacity(random));
        const double opacity = randomOpacity(random);
        // Positions from -20 and -12 let layers start left of or above the bitmap.
        const int x = static_cast<int>(random() % 70) - 20, y = static_cast<int>(random() % 40) - 12;
        const CRectangleInt clip = randomRect(random, w, h);
        bitmap.drawImageLayer(layer.get(), x, y, clip, &color, opacity);
        kortest::plainDrawLayer(p, *layer, x, y, clip, color, opacity);
        ASSERT_EQ(Picture(bitmap).bytes, p.bytes) << "case " << n << " (" << bytesPerPixel << " bytes a pixel)";
    }
}

TEST_F(BitmapTest, LayerCases) {
    bitmap.resize(40, 10);
    // A row of 30 opaque pixels of intensity 200.
    std::vector<uint8_t> pixels(30 * 4);
    for (int x = 0; x < 30; ++x) {
        pixels[x * 4] = 200;
        pixels[x * 4 + 3] = 255;
    }
    CImageLayer layer;
    ASSERT_TRUE(layer.compile(1.0, 0, pixels.data(), 30, 1, 32, 0, 0, 0, 0, 0.0, 2, false));
    const CColor color = bitmapColor(90, 160, 220, 1.0);

    // Wholly outside the clip: 500 and nothing drawn.
    bitmap.drawImageLayer(&layer, 0, 5, CRectangleInt{0, 0, 40, 3}, &color, 1.0);
    // A layer wholly outside the clip costs 500 and writes nothing.
    EXPECT_EQ(CLinearBitmap::DrawLoad, 500);
    EXPECT_EQ(Picture(bitmap).bytes, Picture(40, 10).bytes);

    // Clipped on the left: drawing starts inside the run, with the load of the
    // visible part measured from the layer's left edge.
    CLinearBitmap::DrawLoad = 0;
    bitmap.drawImageLayer(&layer, 2, 1, CRectangleInt{12, 0, 40, 10}, &color, 1.0);
    // The layer covers x 2 to 31 and the clip starts at 12, so pixels 12 to 31 are drawn. The load
    // still counts all 30 pixels: 500 + 30.
    EXPECT_EQ(CLinearBitmap::DrawLoad, 500 + 30);
    EXPECT_EQ(bitmap.pixelAt(11, 1)[1], 0);
    EXPECT_EQ(bitmap.pixelAt(12, 1)[1], color.rampR[200]);
    EXPECT_EQ(bitmap.pixelAt(31, 1)[1], color.rampR[200]);
    EXPECT_EQ(bitmap.pixelAt(32, 1)[1], 0);

    // A = floor(0.9961 × 32768) = 32640 draws as opaque: stored, not blended.
    bitmap.resize(0, 0);
    // Resizing to 0 first is needed because the same size keeps the old pixels. The detour gives a
    // cleared block.
    bitmap.resize(40, 10);
    const CColor nearly = bitmapColor(90, 160, 220, 0.9961);
    bitmap.drawImageLayer(&layer, 0, 0, CRectangleInt{0, 0, 40, 10}, &nearly, 1.0);
    EXPECT_EQ(bitmap.pixelAt(5, 0)[3], nearly.rampB[200]);
    // One step lower it blends.
    bitmap.resize(0, 0);
    bitmap.resize(40, 10);
    const CColor below = bitmapColor(90, 160, 220, 32639.0 / 32768.0);
    bitmap.drawImageLayer(&layer, 0, 0, CRectangleInt{0, 0, 40, 10}, &below, 1.0);
    // Below the threshold, byte 3 is the ramp value scaled by A and shifted by 15: (32639 ×
    // rampB[200]) >> 15.
    EXPECT_EQ(bitmap.pixelAt(5, 0)[3], (32639 * below.rampB[200]) >> 15);

    // A null layer or colour draws nothing and costs nothing.
    CLinearBitmap::DrawLoad = 0;
    bitmap.drawImageLayer(nullptr, 0, 0, CRectangleInt{0, 0, 40, 10}, &color, 1.0);
    bitmap.drawImageLayer(&layer, 0, 0, CRectangleInt{0, 0, 40, 10}, nullptr, 1.0);
    // Neither null case adds any load, not even the 500.
    EXPECT_EQ(CLinearBitmap::DrawLoad, 0);
}

TEST_F(BitmapTest, FastPolylinesClipAndUseTheirShade) {
    bitmap.resize(20, 20);
    const CColor color = bitmapColor(10, 200, 30, 0.3); // the opacity is not used
    CInitArray<CPoint, 32> points;
    points.add(CPoint{2.5, 3.2});
    points.add(CPoint{12.9, 3.2});
    bitmap.drawPolyLineFast(points, 0, 0, CRectangleInt{0, 0, 20, 20}, &color, 255);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(bitmap.pixelAt(x, 3)[2], x >= 2 && x <= 12 ? 200 : 0) << x;
    // Index 256 draws white.
    bitmap.drawPolyLineFast(points, 0, 5, CRectangleInt{0, 0, 20, 20}, &color, 256);
    // The y offset of 5 moves the line to row 8.
    EXPECT_EQ(bitmap.pixelAt(5, 8)[1], 255);
    // A segment entirely left of the clip, and one passing outside a clip corner, draw nothing.
    const Picture before(bitmap);
    CInitArray<CPoint, 32> outside;
    outside.add(CPoint{-5, 1});
    outside.add(CPoint{-1, 19});
    outside.add(CPoint{8, 19}); // from (-1, 19) to (8, 19): outside the bottom-left corner of the clip
    bitmap.drawPolyLineFast(outside, 0, 0, CRectangleInt{2, 2, 10, 10}, &color, 255);
    CInitArray<CPoint, 32> corner;
    corner.add(CPoint{-3.0, 6.0});
    corner.add(CPoint{6.0, -3.0}); // passes outside the top-left corner (2, 2)
    bitmap.drawPolyLineFast(corner, 0, 0, CRectangleInt{2, 2, 10, 10}, &color, 255);
    CInitArray<CPoint, 32> broken;
    broken.add(CPoint{std::nan(""), 5});
    broken.add(CPoint{5, 5});
    // A NaN point drops its segment, as with anti-aliased lines.
    bitmap.drawPolyLineFast(broken, 0, 0, CRectangleInt{0, 0, 20, 20}, &color, 255);
    EXPECT_EQ(Picture(bitmap).bytes, before.bytes);
    // Clipped to the clip, never beyond it.
    CInitArray<CPoint, 32> across;
    across.add(CPoint{-40, 10.5});
    across.add(CPoint{60, 10.5});
    // The clip spans x 4 to 9, so only those six pixels of the long row are lit.
    bitmap.drawPolyLineFast(across, 0, 0, CRectangleInt{4, 0, 6, 20}, &color, 255);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(bitmap.pixelAt(x, 10)[2], x >= 4 && x < 10 ? 200 : 0) << x;
}

TEST_F(BitmapTest, LinesSkipPixelsOutsideTheBitmap) {
    bitmap.resize(5, 5);
    // Only the five diagonal pixels inside the bitmap are set, and the last colour argument lands
    // in byte 3.
    bitmap.drawLineFast(-3, -3, 7, 7, 1, 2, 3);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bitmap.pixelAt(i, i)[3], 3);
    // A zero-length line still sets its one pixel.
    bitmap.drawLineFast(2, 2, 2, 2, 9, 9, 9);
    EXPECT_EQ(bitmap.pixelAt(2, 2)[1], 9);
    // Steep line: one pixel per row.
    bitmap.resize(0, 0);
    bitmap.resize(5, 5);
    bitmap.drawLineFast(0, 0, 2, 4, 50, 50, 50);
    int lit = 0;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            lit += bitmap.pixelAt(x, y)[1] == 50;
    // With dy 4 over dx 2, the line sets exactly one pixel in each of the 5 rows.
    EXPECT_EQ(lit, 5);
}

} // namespace
