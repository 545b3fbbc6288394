/*
 * Reference-counted colour spaces, data providers, images and drawing contexts over caller-owned
 * XRGB pixel blocks, with nearest-neighbour image drawing. An image holds one reference each to
 * its colour space and provider, and reads the provider's bytes only when it is drawn. A context
 * holds a current State (transform, clip region of device pixels, antialias flag) and a stack that
 * Save pushes copies onto and Restore pops. Drawing maps each covered device pixel's centre back
 * through the inverted transform into the target rectangle and copies bytes 1 to 3 of the image
 * pixel found there. HIViewDrawCGImage first tries a row-copying path for unscaled images at whole
 * pixels and falls back to the per-pixel one when that path declines.
 */
#include "Platform/CoreGraphics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The transform in double precision: every translation a window makes stays exact.
struct Affine {
    // Identity by default; apply maps (x, y) to (a x + c y + tx, b x + d y + ty).
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    void apply(double x, double y, double& outX, double& outY) const {
        outX = a * x + c * y + tx;
        outY = b * x + d * y + ty;
    }
};

// Pixel coordinates far beyond any block, kept well inside int.
constexpr double kCoordinateLimit = 1 << 30;

// Turns an edge into the first pixel whose centre is at or past it, so a rectangle's pixels are
// those with centres in [min, max). Example: min 0.2 gives ceil(-0.3) = 0 and max 2.5 gives
// ceil(2.0) = 2, so pixels 0 and 1 (centres 0.5 and 1.5) are in and pixel 2 (centre 2.5) is out.
// Clamping keeps the cast to int in range.
int pixelEdge(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::ceil(std::clamp(v, -kCoordinateLimit, kCoordinateLimit) - 0.5));
}

// The count starts at 1, so the object a Create function returns already carries the caller's
// reference.
template <typename T> struct RefCounted { std::atomic<int> references{1}; };

// Null passes through unchanged; adding a reference needs no ordering with other memory, hence
// relaxed.
template <typename T> T* retain(T* object) {
    if (object)
        object->references.fetch_add(1, std::memory_order_relaxed);
    return object;
}

// True only for the call that takes the count from 1 to 0, which must then free the object;
// acq_rel makes earlier writes by other holders visible to that thread. Null gives false.
template <typename T> bool dropReference(T* object) {
    return object && object->references.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

} // namespace

struct CGColorSpace : RefCounted<CGColorSpace> {};

// Borrows the caller's bytes; releaseData, if set, gets info, data and size back at the last
// release.
struct CGDataProvider : RefCounted<CGDataProvider> {
    void* info = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    CGDataProviderReleaseDataCallback releaseData = nullptr;
};

// shouldInterpolate and intent are stored and not read by any drawing code in this file.
struct CGImage : RefCounted<CGImage> {
    size_t width = 0;
    size_t height = 0;
    size_t bytesPerRow = 0;
    CGColorSpaceRef space = nullptr;
    CGDataProviderRef provider = nullptr;
    bool shouldInterpolate = false;
    CGColorRenderingIntent intent = kCGRenderingIntentDefault;
};

// keepAlive owns the pixel block for contexts made by CGContextCreateOverPixels and is empty for
// bitmap contexts, whose block the caller keeps alive. saved is the stack of whole States that
// Save and Restore use.
struct CGContext : RefCounted<CGContext> {
    struct State {
        Affine ctm;
        PixelRegion clip;
        bool antialias = true;
    };

    std::shared_ptr<void> keepAlive;
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    size_t bytesPerRow = 0;
    State state;
    std::vector<State> saved;

    // The whole block in device pixels; makeContext cuts the starting clip to it.
    PixelRect device() const { return {0, 0, width, height}; }
};

// ---- Colour spaces, providers, images ----

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
    // Each call makes a distinct object with one reference.
    return new CGColorSpace;
}
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space) {
    return retain(space);
}
void CGColorSpaceRelease(CGColorSpaceRef space) {
    if (dropReference(space))
        delete space;
}

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData) {
    // Empty data gives no provider, which CGImageCreate then rejects.
    if (!data || size == 0)
        return nullptr;
    auto* provider = new CGDataProvider;
    provider->info = info;
    provider->data = static_cast<const uint8_t*>(data);
    provider->size = size;
    provider->releaseData = releaseData;
    return provider;
}

CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider) {
    return retain(provider);
}

void CGDataProviderRelease(CGDataProviderRef provider) {
    if (!dropReference(provider))
        return;
    // The callback runs once, before the provider is freed, and only on the last release.
    if (provider->releaseData)
        provider->releaseData(provider->info, provider->data, provider->size);
    delete provider;
}

namespace {

// Accepts one exact bitmapInfo: alpha NoneSkipFirst, default byte order and no other bits.
// Example: 6 passes; 6 | 0x2000 fails on the byte-order mask.
bool isXRGB(size_t bitsPerComponent, size_t bitsPerPixel, CGBitmapInfo info) {
    return bitsPerComponent == 8 && bitsPerPixel == 32 &&
           (info & kCGBitmapAlphaInfoMask) == kCGImageAlphaNoneSkipFirst &&
           (info & kCGBitmapByteOrderMask) == kCGBitmapByteOrderDefault &&
           (info & ~(kCGBitmapAlphaInfoMask | kCGBitmapByteOrderMask)) == 0;
}

} // namespace

CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
                         CGColorRenderingIntent intent) {
    // Sides up to 2^24 keep width * 4 from overflowing and the later casts to int exact. The
    // provider check below is (height - 1) * bytesPerRow + width * 4 <= size, divided through to
    // avoid overflow. Example: width 2, height 3, bytesPerRow 8 needs 24 bytes; size 24 gives (24
    // - 8) / 2 = 8 and passes, size 23 gives 7 and fails.
    if (width == 0 || height == 0 || width > (1u << 24) || height > (1u << 24) || !space || !provider ||
        decode || !isXRGB(bitsPerComponent, bitsPerPixel, bitmapInfo) || bytesPerRow < width * 4)
        return nullptr;
    // Every row the image reads must lie inside the provider's bytes.
    if (provider->size < width * 4 ||
        (height > 1 && bytesPerRow > (provider->size - width * 4) / (height - 1)))
        return nullptr;
    auto* image = new CGImage;
    image->width = width;
    image->height = height;
    image->bytesPerRow = bytesPerRow;
    // Both are retained, so the caller may release its own references as soon as this returns.
    image->space = CGColorSpaceRetain(space);
    image->provider = CGDataProviderRetain(provider);
    image->shouldInterpolate = shouldInterpolate;
    image->intent = intent;
    return image;
}

CGImageRef CGImageRetain(CGImageRef image) {
    return retain(image);
}

void CGImageRelease(CGImageRef image) {
    if (!dropReference(image))
        return;
    // The image's references to provider and space are dropped only with its own last reference.
    CGDataProviderRelease(image->provider);
    CGColorSpaceRelease(image->space);
    delete image;
}

size_t CGImageGetWidth(CGImageRef image) {
    // Null gives 0, as for the other getters.
    return image ? image->width : 0;
}
size_t CGImageGetHeight(CGImageRef image) {
    return image ? image->height : 0;
}
size_t CGImageGetBytesPerRow(CGImageRef image) {
    return image ? image->bytesPerRow : 0;
}

// ---- Contexts ----

namespace {

CGContextRef makeContext(std::shared_ptr<void> keepAlive, uint8_t* pixels, int width, int height,
                         size_t bytesPerRow, const Affine& ctm, const PixelRegion& clip) {
    auto* context = new CGContext;
    context->keepAlive = std::move(keepAlive);
    context->pixels = pixels;
    context->width = width;
    context->height = height;
    context->bytesPerRow = bytesPerRow;
    context->state.ctm = ctm;
    context->state.clip = clip;
    // Cuts any clip handed in to the block, so the clip never names pixels outside it.
    context->state.clip.intersect(context->device());
    return context;
}

} // namespace

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo) {
    if (!data || width == 0 || height == 0 || width > (1u << 24) || height > (1u << 24) || !space ||
        !isXRGB(bitsPerComponent, 32, bitmapInfo) || bytesPerRow < width * 4)
        return nullptr;
    Affine upwards;
    upwards.d = -1;
    // user (x, y) maps to device (x, height - y). Example: height 100 sends user y 0 to device
    // 100, the bottom edge, and user y 100 to device 0.
    upwards.ty = static_cast<double>(height);
    const PixelRect all{0, 0, static_cast<int>(width), static_cast<int>(height)};
    return makeContext(nullptr, static_cast<uint8_t*>(data), all.right, all.bottom, bytesPerRow, upwards,
                       PixelRegion(all));
}

CGContextRef CGContextCreateOverPixels(std::shared_ptr<void> keepAlive, uint8_t* pixels, int width,
                                       int height, size_t bytesPerRow, const CGAffineTransform& ctm,
                                       const PixelRegion& clip) {
    if (!pixels || width <= 0 || height <= 0 || bytesPerRow < static_cast<size_t>(width) * 4)
        return nullptr;
    // The single-precision transform is widened to double, in which later translations add without
    // further rounding.
    const Affine m{ctm.a, ctm.b, ctm.c, ctm.d, ctm.tx, ctm.ty};
    return makeContext(std::move(keepAlive), pixels, width, height, bytesPerRow, m, clip);
}

CGContextRef CGContextRetain(CGContextRef context) {
    return retain(context);
}

void CGContextRelease(CGContextRef context) {
    // Deleting the context drops keepAlive, which may free the pixel block it owns.
    if (dropReference(context))
        delete context;
}

void CGContextSaveGState(CGContextRef context) {
    // The copy includes the clip region, so a later Restore brings back a larger clip.
    if (context)
        context->saved.push_back(context->state);
}

void CGContextRestoreGState(CGContextRef context) {
    if (!context || context->saved.empty())
        return;
    // An empty stack leaves the state unchanged (checked above).
    context->state = std::move(context->saved.back());
    context->saved.pop_back();
}

void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty) {
    if (!context)
        return;
    Affine& m = context->state.ctm;
    // Translates in user space: the new origin is where the old transform sends (tx, ty). Example:
    // a bitmap context of height 100 (d = -1, ty = 100) translated by (0, 10) gets ty = 100 - 10 =
    // 90.
    m.tx += m.a * tx + m.c * ty;
    m.ty += m.b * tx + m.d * ty;
}

void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy) {
    if (!context)
        return;
    Affine& m = context->state.ctm;
    // Scales the user axes; the translation stays where it was. Example: scale (2, 2) on that
    // context gives a = 2, d = -2.
    m.a *= sx;
    m.b *= sx;
    m.c *= sy;
    m.d *= sy;
}

CGAffineTransform CGContextGetCTM(CGContextRef context) {
    // Null gives the identity. The double values are narrowed to CGFloat, so the result can round.
    if (!context)
        return CGAffineTransform{1, 0, 0, 1, 0, 0};
    const Affine& m = context->state.ctm;
    return CGAffineTransform{static_cast<CGFloat>(m.a),  static_cast<CGFloat>(m.b),
                             static_cast<CGFloat>(m.c),  static_cast<CGFloat>(m.d),
                             static_cast<CGFloat>(m.tx), static_cast<CGFloat>(m.ty)};
}

namespace {

// The device pixels whose centres lie inside the bounds of the rectangle's image.
PixelRect devicePixelsOf(const Affine& m, double x, double y, double w, double h) {
    // All four corners are mapped because a transform with b or c set can make any of them the
    // extreme.
    double xs[4], ys[4];
    m.apply(x, y, xs[0], ys[0]);
    m.apply(x + w, y, xs[1], ys[1]);
    m.apply(x, y + h, xs[2], ys[2]);
    m.apply(x + w, y + h, xs[3], ys[3]);
    // A non-finite corner gives PixelRect{} instead of a bounds computed from it.
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            return {};
    const auto [minX, maxX] = std::minmax_element(xs, xs + 4);
    const auto [minY, maxY] = std::minmax_element(ys, ys + 4);
    const PixelRect r{pixelEdge(*minX), pixelEdge(*minY), pixelEdge(*maxX), pixelEdge(*maxY)};
    return r.empty() ? PixelRect{} : r;
}

// A zero or non-finite determinant has no usable inverse; callers then draw nothing or report a
// zero box. Example: the bitmap context's transform (d = -1, ty = 100) has det -1 and is its own
// inverse.
bool invert(const Affine& m, Affine& inverse) {
    const double det = m.a * m.d - m.b * m.c;
    if (det == 0 || !std::isfinite(det))
        return false;
    inverse.a = m.d / det;
    inverse.b = -m.b / det;
    inverse.c = -m.c / det;
    inverse.d = m.a / det;
    // The inverse translation is the inverted linear part applied to the negated translation.
    inverse.tx = -(inverse.a * m.tx + inverse.c * m.ty);
    inverse.ty = -(inverse.b * m.tx + inverse.d * m.ty);
    return true;
}

} // namespace

void CGContextClipToRect(CGContextRef context, CGRect rect) {
    if (!context)
        return;
    // Intersection only shrinks the clip; only RestoreGState gives back a larger one.
    context->state.clip.intersect(
        devicePixelsOf(context->state.ctm, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height));
}

CGRect CGContextGetClipBoundingBox(CGContextRef context) {
    if (!context || context->state.clip.empty())
        return CGRectMake(0, 0, 0, 0);
    // The clip's bounds in device pixels are mapped back through the inverse and boxed. Example:
    // height 100 and bounds left 10, top 20, right 30, bottom 40 give user y 80 and 60, so (10,
    // 60, 20, 20).
    const PixelRect bounds = context->state.clip.bounds();
    Affine inverse;
    if (!invert(context->state.ctm, inverse))
        return CGRectMake(0, 0, 0, 0);
    double xs[4], ys[4];
    inverse.apply(bounds.left, bounds.top, xs[0], ys[0]);
    inverse.apply(bounds.right, bounds.top, xs[1], ys[1]);
    inverse.apply(bounds.left, bounds.bottom, xs[2], ys[2]);
    inverse.apply(bounds.right, bounds.bottom, xs[3], ys[3]);
    const auto [minX, maxX] = std::minmax_element(xs, xs + 4);
    const auto [minY, maxY] = std::minmax_element(ys, ys + 4);
    return CGRectMake(static_cast<CGFloat>(*minX), static_cast<CGFloat>(*minY),
                      static_cast<CGFloat>(*maxX - *minX), static_cast<CGFloat>(*maxY - *minY));
}

void CGContextSetShouldAntialias(CGContextRef context, bool shouldAntialias) {
    // Stored and restored with the state; no drawing code in this file reads it.
    if (context)
        context->state.antialias = shouldAntialias;
}

bool CGContextGetShouldAntialiasForTesting(CGContextRef context) {
    return context && context->state.antialias;
}

PixelRegion CGContextGetClipRegionForTesting(CGContextRef context) {
    return context ? context->state.clip : PixelRegion();
}

// ---- Drawing images ----

namespace {

bool drawableRect(const HIRect& rect) {
    // Non-finite values and non-positive sizes are refused, so drawPerPixel divides only by finite
    // positive widths and heights.
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width) &&
           std::isfinite(rect.size.height) && rect.size.width > 0 && rect.size.height > 0;
}

// Bytes 1 to 3 of the source pixel over those of the target; byte 0 of neither is touched.
inline void copyColour(uint8_t* target, const uint8_t* source) {
    target[1] = source[1];
    target[2] = source[2];
    target[3] = source[3];
}

void drawPerPixel(CGContextRef context, const HIRect& rect, CGImageRef image) {
    const Affine& m = context->state.ctm;
    Affine inverse;
    // A singular transform draws nothing.
    if (!invert(m, inverse))
        return;
    const double rx = rect.origin.x, ry = rect.origin.y, rw = rect.size.width, rh = rect.size.height;
    // Only pixels inside both the rectangle's device bounds and the block are visited; the clip is
    // tested per pixel below.
    const PixelRect covered = devicePixelsOf(m, rx, ry, rw, rh).intersection(context->device());
    const uint8_t* source = image->provider->data;
    for (int py = covered.top; py < covered.bottom; ++py) {
        for (int px = covered.left; px < covered.right; ++px) {
            if (!context->state.clip.contains(px, py))
                continue;
            double ux, uy;
            inverse.apply(px + 0.5, py + 0.5, ux, uy);
            // Scales the centre's offset in the rectangle to image columns. Example: rect width
            // 20, image width 10 and offset 7.5 give floor(7.5 * 10 / 20) = 3. Rows count from the
            // smallest user y, so the image's first row lands there.
            const double col = std::floor((ux - rx) * static_cast<double>(image->width) / rw);
            const double row = std::floor((uy - ry) * static_cast<double>(image->height) / rh);
            // The bounds of a turned rectangle hold centres that fall outside it; those, and
            // centres on the far edge, are skipped.
            if (col < 0 || row < 0 || col >= static_cast<double>(image->width) ||
                row >= static_cast<double>(image->height))
                continue;
            copyColour(context->pixels + static_cast<size_t>(py) * context->bytesPerRow +
                           static_cast<size_t>(px) * 4,
                       source + static_cast<size_t>(row) * image->bytesPerRow + static_cast<size_t>(col) * 4);
        }
    }
}

// The image at whole device pixels, unscaled and upright: whole rows are copied
// per clip rectangle.
bool drawOneToOne(CGContextRef context, const HIRect& rect, CGImageRef image) {
    const Affine& m = context->state.ctm;
    // Declines unless the linear part is the identity and the rectangle has the image's size,
    // leaving the caller to draw per pixel.
    if (m.a != 1 || m.b != 0 || m.c != 0 || m.d != 1 ||
        rect.size.width != static_cast<CGFloat>(image->width) ||
        rect.size.height != static_cast<CGFloat>(image->height))
        return false;
    const double left = m.tx + rect.origin.x;
    const double top = m.ty + rect.origin.y;
    // Whole-pixel offsets put each device pixel centre in exactly one image pixel, as the
    // per-pixel path finds it; the limit keeps x0 + width below INT_MAX (2^30 + 2^24).
    if (left != std::floor(left) || top != std::floor(top) || std::fabs(left) > kCoordinateLimit ||
        std::fabs(top) > kCoordinateLimit)
        return false;
    const int x0 = static_cast<int>(left);
    const int y0 = static_cast<int>(top);
    const PixelRect target =
        PixelRect{x0, y0, x0 + static_cast<int>(image->width), y0 + static_cast<int>(image->height)}
            .intersection(context->device());
    const uint8_t* source = image->provider->data;
    // Byte 0 of the target with bytes 1 to 3 of the source, whatever the byte order.
    static const uint32_t keep = [] {
        // Built from bytes so that the mask's byte 0 in memory is 0xFF on either byte order.
        const uint8_t first[4] = {0xFF, 0, 0, 0};
        uint32_t mask;
        std::memcpy(&mask, first, 4);
        return mask;
    }();
    for (const PixelRect& clip : context->state.clip.rects()) {
        // Writing the same pixel twice leaves the same bytes, so rectangles that shared pixels
        // would change nothing.
        const PixelRect r = target.intersection(clip);
        for (int py = r.top; py < r.bottom; ++py) {
            uint8_t* to = context->pixels + static_cast<size_t>(py) * context->bytesPerRow +
                          static_cast<size_t>(r.left) * 4;
            // r lies inside target, so py - y0 and r.left - x0 index rows and columns inside the
            // image.
            const uint8_t* from = source + static_cast<size_t>(py - y0) * image->bytesPerRow +
                                  static_cast<size_t>(r.left - x0) * 4;
            for (int n = r.width(); n > 0; --n, to += 4, from += 4) {
                uint32_t t, f;
                // memcpy reads and writes the four bytes without assuming the addresses are
                // aligned for uint32_t.
                std::memcpy(&t, to, 4);
                std::memcpy(&f, from, 4);
                t = (t & keep) | (f & ~keep);
                std::memcpy(to, &t, 4);
            }
        }
    }
    return true;
}

} // namespace

OSStatus HIViewDrawCGImageReference(CGContextRef context, const HIRect* rect, CGImageRef image) {
    // A rectangle that cannot be drawn still returns noErr; only missing arguments give paramErr.
    if (!context || !rect || !image)
        return paramErr;
    if (drawableRect(*rect))
        drawPerPixel(context, *rect, image);
    return noErr;
}

OSStatus HIViewDrawCGImage(CGContextRef context, const HIRect* rect, CGImageRef image) {
    if (!context || !rect || !image)
        return paramErr;
    // The per-pixel path runs only when the row-copying one declines.
    if (drawableRect(*rect) && !drawOneToOne(context, *rect, image))
        drawPerPixel(context, *rect, image);
    return noErr;
}
