#pragma once
// kor::CLinearBitmapDC: a linear bitmap whose pixel block is also the backing store
// of a CoreGraphics image (device RGB, 8 bits a component, 32 a pixel, the stride
// of the block, kCGImageAlphaNoneSkipFirst: X, R, G, B with byte 0 ignored), so a
// finished picture reaches the screen with one image draw and no copy. The image
// reads the block when it is drawn: drawing into the bitmap changes what the next
// blit shows. The window keeps one per 128 × 128 sector and blits each at its place.
#include "Platform/CoreGraphics.h"
#include "UI/Graphics/CLinearBitmap.h"

namespace kor {

class CLinearBitmapDC : public CLinearBitmap {
public:
    CLinearBitmapDC() = default;
    ~CLinearBitmapDC() override;

    // A new size makes a new pixel block (cleared) and new colour space, data
    // provider and image over it; the same size keeps everything. Always 0.
    unsigned long resize(int newWidth, int newHeight) override;
    // Draws the image into the context with its top-left corner at (x, y), at its
    // own size; nothing while there is no image.
    void blit(CGContextRef context, int x, int y) const;
    // Releases the image, the provider, the colour space and the pixels.
    void deinitBitmapDC();

    CGImageRef getImage() const { return image; }

    CGColorSpaceRef colorSpace = nullptr;
    CGDataProviderRef dataProvider = nullptr;
    CGImageRef image = nullptr;
};

} // namespace kor
