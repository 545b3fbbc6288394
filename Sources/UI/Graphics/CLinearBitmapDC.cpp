/*
 * Ties a linear bitmap's pixel block to a CoreGraphics image. resize makes the block first, then
 * the colour space, the data provider and the image over it, and deinitBitmapDC releases them in
 * the reverse order. blit draws the image. The provider is given no release callback, so the block
 * stays the bitmap's and releasePixels frees it.
 */
#include "UI/Graphics/CLinearBitmapDC.h"

namespace kor {

CLinearBitmapDC::~CLinearBitmapDC() { deinitBitmapDC(); }

void CLinearBitmapDC::deinitBitmapDC() {
    // The image first: it holds the provider, which reads the pixels.
    CGImageRelease(image);
    image = nullptr;
    CGDataProviderRelease(dataProvider);
    dataProvider = nullptr;
    CGColorSpaceRelease(colorSpace);
    colorSpace = nullptr;
    releasePixels();
}

// Unlike the base resize, a size with a zero side, such as resize(0, 50), returns right after the
// teardown, leaving no block and no image, so blit draws nothing.
unsigned long CLinearBitmapDC::resize(int newWidth, int newHeight) {
    if (newWidth < 0 || newHeight < 0 || newWidth > kMaxSide || newHeight > kMaxSide)
        newWidth = newHeight = 0;
    if (newWidth == width && newHeight == height)
        return 0;
    deinitBitmapDC();
    if (newWidth == 0 || newHeight == 0)
        return 0;
    allocatePixels(newWidth, newHeight);
    colorSpace = CGColorSpaceCreateDeviceRGB();
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    dataProvider = CGDataProviderCreateWithData(nullptr, pixels, bytes, nullptr);
    image = CGImageCreate(static_cast<size_t>(width), static_cast<size_t>(height), 8, 32, static_cast<size_t>(stride),
                          colorSpace, kCGImageAlphaNoneSkipFirst, dataProvider, nullptr, false,
                          kCGRenderingIntentDefault);
    return 0;
}

// The image is made only once a block exists, so a null image means an empty bitmap.
void CLinearBitmapDC::blit(CGContextRef context, int x, int y) const {
    if (image == nullptr)
        return;
    const HIRect rect = CGRectMake(static_cast<CGFloat>(x), static_cast<CGFloat>(y), static_cast<CGFloat>(width),
                                   static_cast<CGFloat>(height));
    HIViewDrawCGImage(context, &rect, image);
}

} // namespace kor
