// The device-context bitmap: its image over the pixel block, resizing, and blits
// into a context over a window's framebuffer; and the golden picture of the
// drawing primitives, blitted as a window shows a sector.
#include "UI/Graphics/CLinearBitmapDC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/Framebuffer.h"
#include "Support/BitmapReference.h"
#include "Support/GoldenImages.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Graphics/CBrushSet.h"
#include "UI/Graphics/CImageScaler.h"
#include "UI/Graphics/CImageSet.h"
#include "UI/Graphics/CWaveform.h"

namespace {

using namespace kor;

// A context over the whole framebuffer, y downwards as a view's drawing context.
CGContextRef contextOver(Framebuffer& window) {
    return CGContextCreateOverPixels(nullptr, window.pixels.data(), window.width, window.height, window.stride(),
                                     CGAffineTransform{1, 0, 0, 1, 0, 0},
                                     PixelRegion(PixelRect{0, 0, window.width, window.height}));
}

void fill(CLinearBitmap& bitmap, uint8_t x, uint8_t r, uint8_t g, uint8_t b) {
    for (int k = 0; k < bitmap.width * bitmap.height; ++k) {
        bitmap.pixels[k * 4] = x;
        bitmap.pixels[k * 4 + 1] = r;
        bitmap.pixels[k * 4 + 2] = g;
        bitmap.pixels[k * 4 + 3] = b;
    }
}

TEST(BitmapDC, TheImageLivesOverThePixelsAndFollowsTheSize) {
    CLinearBitmapDC bitmap;
    EXPECT_EQ(bitmap.getImage(), nullptr);
    ASSERT_EQ(bitmap.resize(10, 7), 0u);
    ASSERT_NE(bitmap.getImage(), nullptr);
    EXPECT_EQ(CGImageGetWidth(bitmap.getImage()), 10u);
    EXPECT_EQ(CGImageGetHeight(bitmap.getImage()), 7u);
    EXPECT_EQ(CGImageGetBytesPerRow(bitmap.getImage()), 40u);
    bitmap.pixels[5] = 99;
    const CGImageRef image = bitmap.getImage();
    EXPECT_EQ(bitmap.resize(10, 7), 0u);
    EXPECT_EQ(bitmap.getImage(), image); // the same size keeps pixels and image
    EXPECT_EQ(bitmap.pixels[5], 99);
    EXPECT_EQ(bitmap.resize(0, 0), 0u);
    EXPECT_EQ(bitmap.getImage(), nullptr);
    EXPECT_EQ(bitmap.dataProvider, nullptr);
    EXPECT_EQ(bitmap.colorSpace, nullptr);
    EXPECT_EQ(bitmap.pixels, nullptr);

    // A copy into a device-context bitmap resizes it through its own resize.
    CLinearBitmap source;
    source.resize(12, 3);
    bitmap.copyFrom(source);
    ASSERT_NE(bitmap.getImage(), nullptr);
    EXPECT_EQ(CGImageGetWidth(bitmap.getImage()), 12u);
}

TEST(BitmapDC, ABlitCoversExactlyItsRectangleAndShowsLaterDrawing) {
    Framebuffer window(64, 48);
    CGContextRef context = contextOver(window);
    CLinearBitmapDC bitmap;
    bitmap.resize(10, 7);
    fill(bitmap, 0xEE, 10, 20, 30);
    bitmap.blit(context, 5, 9);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 9 && y < 16;
            const uint8_t* p = window.pixel(x, y);
            ASSERT_EQ(p[0], 0) << x << "," << y; // byte 0 is not copied
            ASSERT_EQ(p[1], inside ? 10 : 0) << x << "," << y;
            ASSERT_EQ(p[3], inside ? 30 : 0) << x << "," << y;
        }
    // Drawing into the bitmap after a blit shows at the next one: no copy was taken.
    fill(bitmap, 0, 200, 100, 50);
    bitmap.blit(context, 5, 9);
    EXPECT_EQ(window.pixel(14, 15)[1], 200);
    // An empty bitmap blits nothing; nor does a 0 x 0 one.
    const std::vector<uint8_t> before = window.pixels;
    CLinearBitmapDC empty;
    empty.blit(context, 0, 0);
    bitmap.resize(0, 0);
    bitmap.blit(context, 0, 0);
    EXPECT_EQ(window.pixels, before);
    CGContextRelease(context);
}

// The picture of the golden test: rectangles, tinted layers of the three pixel
// kinds, polylines with both brushes and a waveform in both modes with its grid.
void drawScene(CLinearBitmap& bitmap) {
    const auto color = [](int r, int g, int b, double opacity) {
        CColor c;
        c.assign(r, g, b, 0.5, opacity, 0.0);
        return c;
    };
    const CRectangleInt all{0, 0, 256, 256};
    const CColor panel = color(40, 44, 52, 1.0), warm = color(230, 140, 40, 1.0), glass = color(90, 200, 255, 0.5);
    const CColor white = color(255, 255, 255, 1.0), green = color(60, 220, 90, 1.0), grid = color(90, 90, 110, 1.0);
    bitmap.drawFilledRect(all, &panel, 128);
    bitmap.drawFilledRect(CRectangleInt{8, 8, 100, 40}, &warm, 255);
    bitmap.drawFilledRect(CRectangleInt{8, 8, 100, 40}, &warm, 255);
    bitmap.drawFilledRect(CRectangleInt{60, 24, 80, 50}, &glass, 200);
    bitmap.drawInvertedRect(CRectangleInt{150, 10, 30, 30}, 0, 255, 255, 255);

    // Layers: a disc of intensities (2 bytes a pixel) in two tints, a coverage
    // mask (1) and a full-colour picture (4), one of them clipped.
    static CImageSet* set = [] {
        auto* layers = new CImageSet;
        kor::CImageSet source;
        auto* image = new CImage;
        for (int bytesPerPixel : {2, 1, 4}) {
            auto* layer = new CImageLayer;
            const std::vector<uint8_t> picture = kortest::discPicture(40, 40, bytesPerPixel * 7);
            layer->compile(1.0, 0, picture.data(), 40, 40, 32, 0, 0, 0, 0, 0.0, bytesPerPixel, true);
            image->layers.add(layer);
        }
        source.setImage(0, image);
        EXPECT_EQ(kortest::loadFromBytes(*layers, kortest::storeToBytes(source)), 0u);
        return layers;
    }();
    const CImage* image = set->getImage(0);
    bitmap.drawImageLayer(image->getLayer(0), 10, 70, all, &warm, 1.0);
    bitmap.drawImageLayer(image->getLayer(0), 60, 70, all, &glass, 1.0);
    bitmap.drawImageLayer(image->getLayer(1), 110, 70, all, &green, 0.8);
    bitmap.drawImageLayer(image->getLayer(2), 160, 70, all, &white, 1.0);
    bitmap.drawImageLayer(image->getLayer(2), 205, 70, CRectangleInt{215, 80, 30, 20}, &white, 0.6);

    // Polylines with the two drawing brushes, and an aliased one.
    static CBrushSet* brushes = [] {
        CImageScaler scaler;
        CBrushSet source;
        for (double width : {0.0, 1.48, 2.96})
            source.addBrush().compile(&scaler, width, 16, 4);
        auto* read = new CBrushSet;
        EXPECT_EQ(kortest::loadFromBytes(*read, kortest::storeToBytes(source)), 0u);
        return read;
    }();
    CInitArray<CPoint, 32> curve;
    for (int k = 0; k <= 24; ++k)
        curve.add(CPoint{10 + k * 9.5, 140 + 18 * std::sin(k * 0.45)});
    bitmap.drawPolyLine(curve, 0, 0, brushes->getBrush(1), all, &white, 255, 1.0);
    bitmap.drawPolyLine(curve, 0, 30, brushes->getBrush(2), CRectangleInt{0, 150, 200, 60}, &warm, 220, 0.9);
    bitmap.drawPolyLineFast(curve, 0, 55, all, &green, 255);

    // A waveform of 40 records over 10 time units: bars with grid lines, then a line.
    CWaveform waveform(10.0);
    const CLevelDB on{1, {0, 0}};
    for (int k = 0; k <= 40; ++k)
        waveform.addValue(k * 0.25, on, 0.8 * std::fabs(std::sin(k * 0.3)), on, 0.6 * std::fabs(std::cos(k * 0.2)));
    // Each clipped to its rectangle, as a view clips its drawing.
    bitmap.drawWaveform(CRectangle(8, 218, 120, 32), waveform, 0, 0, CRectangleInt{8, 218, 120, 32}, &glass, 255, &grid,
                        200, true, 10.0, nullptr);
    bitmap.drawWaveform(CRectangle(132, 218, 116, 32), waveform, 0, 0, CRectangleInt{132, 218, 116, 32}, &white, 255,
                        &grid, 200, false, 10.0, brushes->getBrush(1));
}

TEST(BitmapGolden, DrawingPrimitivesMatchTheGoldenPicture) {
    CLinearBitmapDC bitmap;
    bitmap.resize(256, 256);
    drawScene(bitmap);
    Framebuffer window(256, 256);
    CGContextRef context = contextOver(window);
    bitmap.blit(context, 0, 0);
    CGContextRelease(context);
    EXPECT_TRUE(kortest::matchesGolden(window, "UI/Graphics/BitmapDrawing", 2));
}

} // namespace
