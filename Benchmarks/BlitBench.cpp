// The image blit that shows every redrawn sector of a window: one 128 x 128
// image copied 1:1 into a window's framebuffer, fast and per pixel, and a whole
// window's sectors at the editor's three sizes.
#include <benchmark/benchmark.h>

#include <vector>

#include "Platform/CoreGraphics.h"
#include "Platform/Framebuffer.h"

namespace {

// One 128 x 128 source image of 4-byte pixels, all bytes 0x5A. The members are built in
// declaration order, so the pixel vector and the colour space exist before the data provider and
// the image that use them.
struct Sector {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(128 * 128 * 4, 0x5A);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels.data(), pixels.size(), nullptr);
    // 8 bits per component and 32 per pixel give 512 bytes per row (128 x 4); with
    // kCGImageAlphaNoneSkipFirst the first byte of each pixel is ignored.
    CGImageRef image = CGImageCreate(128, 128, 8, 32, 512, space, kCGImageAlphaNoneSkipFirst, provider,
                                     nullptr, false, kCGRenderingIntentDefault);
    // Releases in the reverse order of creation: the image first, then the provider and colour
    // space it refers to.
    ~Sector() {
        CGImageRelease(image);
        CGDataProviderRelease(provider);
        CGColorSpaceRelease(space);
    }
};

// A context that draws straight into the framebuffer's pixels, with an identity transform and a
// region covering the whole window.
CGContextRef contextOver(Framebuffer& window) {
    return CGContextCreateOverPixels(nullptr, window.pixels.data(), window.width, window.height,
                                     window.stride(), CGAffineTransform{1, 0, 0, 1, 0, 0},
                                     PixelRegion(PixelRect{0, 0, window.width, window.height}));
}

// The blit routine is a template argument, so the fast and per-pixel variants share the same setup
// and timing.
template <OSStatus (*Draw)(CGContextRef, const HIRect*, CGImageRef)>
void BM_BlitSector(benchmark::State& state) {
    Sector sector;
    Framebuffer window(540, 373);
    CGContextRef context = contextOver(window);
    // Lies wholly inside the 540 x 373 window (128 + 128 = 256 rows of 373), so every pixel of the
    // sector is copied.
    const HIRect at = CGRectMake(128, 128, 128, 128);
    for (auto _ : state) {
        Draw(context, &at, sector.image);
        benchmark::DoNotOptimize(window.pixels.data());
    }
    // Counts copied pixels: 16384 per iteration.
    state.SetItemsProcessed(state.iterations() * 128 * 128);
    CGContextRelease(context);
}
BENCHMARK(BM_BlitSector<HIViewDrawCGImage>)->Name("BM_BlitSector128/fast");
BENCHMARK(BM_BlitSector<HIViewDrawCGImageReference>)->Name("BM_BlitSector128/perPixel");

// Every sector of a window of the given size, as a full paint does.
void BM_BlitWindow(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    Sector sector;
    Framebuffer window(width, height);
    CGContextRef context = contextOver(window);
    for (auto _ : state) {
        // Sectors start every 128 pixels; at 432 x 298 that is x = 0..384 and y = 0..256, 4 x 3 =
        // 12 draws, and the last column and row reach past the window's region.
        for (int x = 0; x < width; x += 128)
            for (int y = 0; y < height; y += 128) {
                const HIRect at = CGRectMake(static_cast<CGFloat>(x), static_cast<CGFloat>(y), 128, 128);
                HIViewDrawCGImage(context, &at, sector.image);
            }
        benchmark::DoNotOptimize(window.pixels.data());
    }
    CGContextRelease(context);
}
BENCHMARK(BM_BlitWindow)->Args({432, 298})->Args({540, 373})->Args({675, 466})->Unit(benchmark::kMicrosecond);

} // namespace
