// Bitmap drawing: filled rectangles of 128 x 128 (opaque and at opacity 0.5;
// "per_pixel" is the time of one pixel), a knob frame of three 70 x 74 layers read
// at the user-interface scales 0.8, 1.0 and 1.25, an anti-aliased polyline of 100
// pixels with brushes 1 and 2, merging one 128 x 128 bitmap over another, and
// blitting a window's sectors (device-context bitmaps) at the editor's three sizes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Core/System/CErrorCodeInfo.h"
#include "Platform/Framebuffer.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Graphics/CBrushSet.h"
#include "UI/Graphics/CImageScaler.h"
#include "UI/Graphics/CImageLayer.h"
#include "UI/Graphics/CLinearBitmapDC.h"
#include "UI/Graphics/CLinearBitmap.h"

namespace {

using namespace kor;

CColor benchColor(double opacity) {
    CColor color;
    color.assign(200, 150, 90, 0.5, opacity, 0.0);
    return color;
}

void BM_FilledRect128(benchmark::State& state) {
    const double opacity = state.range(0) / 100.0;
    CLinearBitmap bitmap;
    bitmap.resize(128, 128);
    const CColor color = benchColor(opacity);
    int i = 0;
    for (auto _ : state) {
        bitmap.drawFilledRect(CRectangleInt{0, 0, 128, 128}, &color, i);
        i = (i + 1) & 255;
        benchmark::DoNotOptimize(bitmap.pixels[4]);
    }
    CLinearBitmap::DrawLoad = 0;
    state.counters["per_pixel"] =
        benchmark::Counter(128.0 * 128.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FilledRect128)->ArgName("opacity_pct")->Arg(100)->Arg(50);

void BM_KnobFrameThreeLayers(benchmark::State& state) {
    // The layers as a read at that user-interface scale keeps them: the 70 x 74
    // picture (drawn at 1.25) coded at the scale's size.
    const double scale = state.range(0) / 100.0;
    const int w = static_cast<int>(std::lround(70 * scale / 1.25)), h = static_cast<int>(std::lround(74 * scale / 1.25));
    CImageLayer layers[3];
    for (int k = 0; k < 3; ++k) {
        const std::vector<uint8_t> picture = kortest::discPicture(w, h, k);
        layers[k].compile(1.0, k, picture.data(), w, h, 32, -k, -k, 0, 0, 0.0, 2, false);
    }
    CLinearBitmap bitmap;
    bitmap.resize(128, 128);
    const CColor colors[3] = {benchColor(1.0), benchColor(0.8), benchColor(1.0)};
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k)
            bitmap.drawImageLayer(&layers[k], 20, 20, CRectangleInt{0, 0, 128, 128}, &colors[k], 1.0);
        benchmark::DoNotOptimize(bitmap.pixels[4]);
    }
    CLinearBitmap::DrawLoad = 0;
    state.counters["coded_width"] = w;
}
BENCHMARK(BM_KnobFrameThreeLayers)->ArgName("ui_scale_pct")->Arg(80)->Arg(100)->Arg(125);

void BM_PolyLine100(benchmark::State& state) {
    static CBrushSet* brushes = [] {
        CImageScaler scaler;
        CBrushSet source;
        kortest::withoutStandardOutput([&] {
            for (double width : {0.0, 1.48, 2.96})
                source.addBrush().compile(&scaler, width, 8, 4);
        });
        auto* read = new CBrushSet;
        CErrorCodeInfo::release(kortest::loadFromBytes(*read, kortest::storeToBytes(source)));
        return read;
    }();
    CBrush* brush = brushes->getBrush(static_cast<int>(state.range(0)));
    CLinearBitmap bitmap;
    bitmap.resize(128, 128);
    const CColor color = benchColor(1.0);
    CInitArray<CPoint, 32> points;
    points.add(CPoint{10.3, 20.1});
    points.add(CPoint{70.9, 100.2}); // 100.6 pixels long
    for (auto _ : state) {
        bitmap.drawPolyLine(points, 0, 0, brush, CRectangleInt{0, 0, 128, 128}, &color, 255, 1.0);
        benchmark::DoNotOptimize(bitmap.pixels[4]);
    }
    CLinearBitmap::DrawLoad = 0;
}
BENCHMARK(BM_PolyLine100)->ArgName("brush")->Arg(1)->Arg(2);

void BM_MergeFrom128(benchmark::State& state) {
    CLinearBitmap bitmap, source;
    bitmap.resize(128, 128);
    source.resize(128, 128);
    for (int k = 0; k < 128 * 128 * 4; ++k)
        source.pixels[k] = static_cast<uint8_t>(k * 7);
    for (auto _ : state) {
        bitmap.mergeFrom(source, 0.37);
        benchmark::DoNotOptimize(bitmap.pixels[4]);
    }
}
BENCHMARK(BM_MergeFrom128)->Unit(benchmark::kMicrosecond);

// Every sector of a window, each a device-context bitmap of 128 x 128 (the last
// row and column cut to the window), blitted into a context over the window's
// framebuffer, as a full paint does.
void BM_BlitWindowSectors(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    std::vector<std::unique_ptr<CLinearBitmapDC>> sectors;
    for (int y = 0; y < height; y += 128)
        for (int x = 0; x < width; x += 128) {
            sectors.push_back(std::make_unique<CLinearBitmapDC>());
            sectors.back()->resize(std::min(128, width - x), std::min(128, height - y));
        }
    Framebuffer window(width, height);
    CGContextRef context = CGContextCreateOverPixels(nullptr, window.pixels.data(), width, height, window.stride(),
                                                     CGAffineTransform{1, 0, 0, 1, 0, 0},
                                                     PixelRegion(PixelRect{0, 0, width, height}));
    for (auto _ : state) {
        size_t i = 0;
        for (int y = 0; y < height; y += 128)
            for (int x = 0; x < width; x += 128)
                sectors[i++]->blit(context, x, y);
        benchmark::DoNotOptimize(window.pixels.data());
    }
    CGContextRelease(context);
    state.counters["sectors"] = static_cast<double>(sectors.size());
}
BENCHMARK(BM_BlitWindowSectors)->Args({432, 298})->Args({540, 373})->Args({675, 466})->Unit(benchmark::kMicrosecond);

} // namespace
