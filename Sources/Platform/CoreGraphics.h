#pragma once
// The CoreGraphics subset that the editor's code calls, headless: geometry, the
// device RGB colour space, data providers over a caller's bytes, images over a
// data provider, and drawing contexts over a block of XRGB pixels with a drawing
// state (transform, clip, antialiasing) that is saved and restored as a stack.
//
// - Pixels are 4 bytes, X R G B in memory order (8 bits per component, 32 per
//   pixel, kCGImageAlphaNoneSkipFirst with the default byte order). That is the
//   only layout here: creating an image or a context of another gives null.
//   Drawing reads and writes bytes 1 to 3 only; byte 0 is ignored both ways.
// - An image keeps its provider's address and reads the bytes each time it is
//   drawn, never at creation: drawing into the block changes what the next draw
//   of the image shows. The provider's release callback runs with its last
//   reference; the bytes stay the caller's.
// - Device space is the pixel block: pixel (px, py) covers [px, px + 1) x
//   [py, py + 1), rows from the top. The transform (CTM) maps user space to it. A
//   bitmap context starts as CoreGraphics does, y upwards from the bottom-left
//   corner; the contexts that the window system hands to a view's draw are
//   flipped already (y downwards from the view's top-left corner, as HIView
//   coordinates are).
// - A pixel is drawn when its centre lies inside the clip; the clip is a region
//   of whole device pixels, intersected by CGContextClipToRect with the device
//   pixels whose centres lie inside the transformed rectangle's bounds.
// - Objects are reference-counted: Create gives a reference, Retain adds one,
//   Release drops one (null is allowed). A context is used on one thread at a time.
#include "Platform/MacTypes.h"
#include "Platform/PixelRegion.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// 32-bit platform: CoreGraphics coordinates are single precision.
typedef float CGFloat;

struct CGPoint {
    CGFloat x;
    CGFloat y;
};
struct CGSize {
    CGFloat width;
    CGFloat height;
};
struct CGRect {
    CGPoint origin;
    CGSize size;
};
// x' = a x + c y + tx, y' = b x + d y + ty.
struct CGAffineTransform {
    CGFloat a, b, c, d, tx, ty;
};

inline CGPoint CGPointMake(CGFloat x, CGFloat y) {
    return CGPoint{x, y};
}
inline CGSize CGSizeMake(CGFloat width, CGFloat height) {
    return CGSize{width, height};
}
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
    return CGRect{{x, y}, {width, height}};
}

// HIToolbox's names for the same geometry.
typedef CGPoint HIPoint;
typedef CGSize HISize;
typedef CGRect HIRect;

typedef struct CGColorSpace* CGColorSpaceRef;
typedef struct CGDataProvider* CGDataProviderRef;
typedef struct CGImage* CGImageRef;
typedef struct CGContext* CGContextRef;

typedef uint32_t CGBitmapInfo;
enum CGImageAlphaInfo : uint32_t {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
    kCGImageAlphaOnly = 7,
};
enum : CGBitmapInfo {
    kCGBitmapAlphaInfoMask = 0x1F,
    kCGBitmapByteOrderMask = 0x7000,
    kCGBitmapByteOrderDefault = 0,
};
enum CGColorRenderingIntent : int32_t {
    kCGRenderingIntentDefault = 0,
    kCGRenderingIntentAbsoluteColorimetric = 1,
    kCGRenderingIntentRelativeColorimetric = 2,
    kCGRenderingIntentPerceptual = 3,
    kCGRenderingIntentSaturation = 4,
};

// Colour spaces (device RGB only).
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
void CGColorSpaceRelease(CGColorSpaceRef space);

// Data providers over a caller's bytes.
typedef void (*CGDataProviderReleaseDataCallback)(void* info, const void* data, size_t size);
// Null for null data or a size of 0.
CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData);
CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider);
void CGDataProviderRelease(CGDataProviderRef provider);

// Images. Null unless: sides above 0, 8 bits per component, 32 per pixel, the
// XRGB layout above, a colour space, a provider whose bytes hold every row
// (bytesPerRow at least width × 4). Decode arrays are not supported (null only);
// interpolation and intent are kept and not used (images are drawn 1:1).
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
                         CGColorRenderingIntent intent);
CGImageRef CGImageRetain(CGImageRef image);
void CGImageRelease(CGImageRef image);
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);
size_t CGImageGetBytesPerRow(CGImageRef image);

// A context over a caller's pixel block (which must outlive it), in the XRGB
// layout above; null for any other layout, no data or a side of 0. It starts
// with y upwards: user (x, y) is device (x, height - y).
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo);
CGContextRef CGContextRetain(CGContextRef context);
void CGContextRelease(CGContextRef context);

// Drawing state. Restoring with nothing saved does nothing.
void CGContextSaveGState(CGContextRef context);
void CGContextRestoreGState(CGContextRef context);
void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy);
CGAffineTransform CGContextGetCTM(CGContextRef context);
void CGContextClipToRect(CGContextRef context, CGRect rect);
// The bounds of the clip in user space; a zero rectangle when nothing is left.
CGRect CGContextGetClipBoundingBox(CGContextRef context);
void CGContextSetShouldAntialias(CGContextRef context, bool shouldAntialias);

// HIToolbox's image draw for the flipped contexts of views: the image's first row
// goes to the rectangle's smallest user y, so the picture is upright in a context
// whose y runs downwards. Each device pixel inside the clip whose centre maps
// into the rectangle takes bytes 1 to 3 of the image pixel there (nearest
// neighbour; a rectangle of the image's size at whole device pixels copies it
// 1:1). paramErr without a context, a rectangle or an image; a rectangle that is
// not finite or not positive in size draws nothing.
OSStatus HIViewDrawCGImage(CGContextRef context, const HIRect* rect, CGImageRef image);

// ---- Of this stand-in ----

// The plain per-pixel form of HIViewDrawCGImage, which the fast one must match.
OSStatus HIViewDrawCGImageReference(CGContextRef context, const HIRect* rect, CGImageRef image);
bool CGContextGetShouldAntialiasForTesting(CGContextRef context);
// The device pixels the clip holds.
PixelRegion CGContextGetClipRegionForTesting(CGContextRef context);

// A context over pixels that `keepAlive` owns (the context holds it until its last
// release), starting with the transform `ctm` and the clip `clip` (device pixels,
// cut to the block). The window system makes its drawing contexts with it.
CGContextRef CGContextCreateOverPixels(std::shared_ptr<void> keepAlive, uint8_t* pixels, int width,
                                       int height, size_t bytesPerRow, const CGAffineTransform& ctm,
                                       const PixelRegion& clip);
