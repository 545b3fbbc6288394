// Images over a caller's pixels drawn into contexts over XRGB blocks: what lands
// where, byte 0 ignored, pixels read at draw time, the drawing state's transform
// and clip, and the fast 1:1 copy against the plain per-pixel form.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Platform/CoreGraphics.h"
#include "Platform/Framebuffer.h"

namespace {

// An XRGB pixel block with an image over it, as a bitmap that the editor draws
// into and blits.
struct Picture {
    // Size in pixels. The pixels vector holds width*height*4 bytes with a row stride of width*4,
    // each pixel stored as X, R, G, B in the order set() writes them.
    int width;
    int height;
    // The provider and image both point into this vector, so it must not be resized while they
    // live, or the image would read freed bytes.
    std::vector<uint8_t> pixels;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGDataProviderRef provider = nullptr;
    CGImageRef image = nullptr;

    // The size_t cast keeps w*h*4 out of int arithmetic; a 128x128 picture, for example, gives
    // 65536 bytes. The provider gets no info and no release callback, so the vector stays owned by
    // the Picture. The image is 8 bits per component and 32 per pixel, with byte 0 skipped.
    Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {
        provider = CGDataProviderCreateWithData(nullptr, pixels.data(), pixels.size(), nullptr);
        image = CGImageCreate(w, h, 8, 32, w * 4, space, kCGImageAlphaNoneSkipFirst, provider, nullptr, false,
                              kCGRenderingIntentDefault);
    }
    // The image is released here, before the vector member is destroyed after this body, so the
    // image never outlives the bytes it reads.
    ~Picture() {
        CGImageRelease(image);
        CGDataProviderRelease(provider);
        CGColorSpaceRelease(space);
    }
    // A copy would hold the same provider and image, which point at the original's vector, and
    // both destructors would release them.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // The byte offset is (y*width + x)*4 in size_t; for example, (3,5) in an 8-wide picture is
    // byte (5*8 + 3)*4 = 172. The caller must keep x and y inside the picture.
    uint8_t* at(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
    // Byte 0 gets x0, which is nonzero by default, so a target whose byte 0 is still 0 after a
    // draw shows that byte 0 was not copied. Bytes 1..3 are red, green and blue.
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t x0 = 0xAB) {
        uint8_t* p = at(x, y);
        p[0] = x0;
        p[1] = r;
        p[2] = g;
        p[3] = b;
    }
    // Every pixel a colour of its own position.
    void pattern() {
        // Red is x, green is y and blue is x^y, each cut to 8 bits. Pixel (3,5), for example, is
        // (3,5,6), so for pictures up to 256 wide and high the red and green give the position
        // back.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                set(x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x ^ y));
    }
};

// A context as a view's draw gets it: y downwards from the top-left corner.
CGContextRef flippedContextOver(Framebuffer& target) {
    // The transform is the identity and the clip is the whole target, so device rows run top-down
    // as in a view. The owner is nullptr, so the caller must keep the target alive while the
    // context is used.
    return CGContextCreateOverPixels(nullptr, target.pixels.data(), target.width, target.height,
                                     target.stride(), CGAffineTransform{1, 0, 0, 1, 0, 0},
                                     PixelRegion(PixelRect{0, 0, target.width, target.height}));
}

TEST(CoreGraphics, ImagesAreMadeOnlyInTheXRGBLayoutOverEnoughBytes) {
    std::vector<uint8_t> bytes(16 * 16 * 4);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
    const CGFloat decode[6] = {0, 1, 0, 1, 0, 1};
    // Each case differs from the first in one field. The withSpace, withProvider and withDecode
    // flags swap in nullptr for the shared space, provider or decode array.
    struct Case {
        const char* what;
        size_t width, height, bpc, bpp, stride;
        CGBitmapInfo info;
        bool withSpace, withProvider, withDecode;
        bool made;
    } cases[] = {
        {"the XRGB layout", 16, 16, 8, 32, 64, kCGImageAlphaNoneSkipFirst, true, true, false, true},
        {"fewer rows than the bytes hold", 16, 8, 8, 32, 64, kCGImageAlphaNoneSkipFirst, true, true, false,
         true},
        {"a row longer than the bytes", 16, 16, 8, 32, 68, kCGImageAlphaNoneSkipFirst, true, true, false,
         false},
        {"a row shorter than the width", 16, 16, 8, 32, 60, kCGImageAlphaNoneSkipFirst, true, true, false,
         false},
        {"16 bits per component", 16, 16, 16, 64, 128, kCGImageAlphaNoneSkipFirst, true, true, false, false},
        {"24 bits per pixel", 16, 16, 8, 24, 48, kCGImageAlphaNone, true, true, false, false},
        {"alpha first", 16, 16, 8, 32, 64, kCGImageAlphaPremultipliedFirst, true, true, false, false},
        {"skip last", 16, 16, 8, 32, 64, kCGImageAlphaNoneSkipLast, true, true, false, false},
        {"another byte order", 16, 16, 8, 32, 64, kCGImageAlphaNoneSkipFirst | 0x2000, true, true, false,
         false},
        {"no colour space", 16, 16, 8, 32, 64, kCGImageAlphaNoneSkipFirst, false, true, false, false},
        {"no provider", 16, 16, 8, 32, 64, kCGImageAlphaNoneSkipFirst, true, false, false, false},
        {"a decode array", 16, 16, 8, 32, 64, kCGImageAlphaNoneSkipFirst, true, true, true, false},
        {"no width", 0, 16, 8, 32, 64, kCGImageAlphaNoneSkipFirst, true, true, false, false},
    };
    // The bytes hold 16*16*4 = 1024. A 68-byte row needs 68*16 = 1088 and is refused, a 60-byte
    // row is under 16*4 and is refused, and 8 rows of 64 bytes use only 512 and are allowed.
    for (const Case& c : cases) {
        CGImageRef image =
            CGImageCreate(c.width, c.height, c.bpc, c.bpp, c.stride, c.withSpace ? space : nullptr, c.info,
                          c.withProvider ? provider : nullptr, c.withDecode ? decode : nullptr, false,
                          kCGRenderingIntentDefault);
        EXPECT_EQ(image != nullptr, c.made) << c.what;
        if (image) {
            EXPECT_EQ(CGImageGetWidth(image), c.width);
            EXPECT_EQ(CGImageGetHeight(image), c.height);
            EXPECT_EQ(CGImageGetBytesPerRow(image), c.stride);
        }
        CGImageRelease(image);
    }
    // A provider needs both data and a nonzero size; either one missing gives nullptr.
    EXPECT_EQ(CGDataProviderCreateWithData(nullptr, nullptr, 16, nullptr), nullptr);
    EXPECT_EQ(CGDataProviderCreateWithData(nullptr, bytes.data(), 0, nullptr), nullptr);
    // Every case shares this provider and space, so they are released only after the loop; each
    // image made in the loop was released in its own round.
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(space);
}

TEST(CoreGraphics, TheProviderCallsItsReleaseOnceWithItsLastReference) {
    struct Released {
        int calls = 0;
        const void* data = nullptr;
        size_t size = 0;
    } released;
    std::vector<uint8_t> bytes(4 * 4 * 4);
    // The info pointer is &released, and the callback records how often it ran and with which
    // pointer and size.
    CGDataProviderRef provider = CGDataProviderCreateWithData(&released, bytes.data(), bytes.size(),
                                                              [](void* info, const void* data, size_t size) {
                                                                  auto* r = static_cast<Released*>(info);
                                                                  ++r->calls;
                                                                  r->data = data;
                                                                  r->size = size;
                                                              });
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGImageRef image = CGImageCreate(4, 4, 8, 32, 16, space, kCGImageAlphaNoneSkipFirst, provider, nullptr,
                                     false, kCGRenderingIntentDefault);
    ASSERT_NE(image, nullptr);
    // The creator's references are dropped first, so only the image's hold on the provider can
    // keep the callback from running yet.
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(space);
    EXPECT_EQ(released.calls, 0) << "the image still holds the provider";
    // This drops the last reference, so the callback runs once and gets back the same pointer and
    // size passed at creation.
    CGImageRelease(image);
    EXPECT_EQ(released.calls, 1);
    EXPECT_EQ(released.data, bytes.data());
    EXPECT_EQ(released.size, bytes.size());
}

TEST(CoreGraphics, AnImageBlittedAtAPointLandsThereWithByteZeroIgnored) {
    // The 128x128 pattern goes into a 384x160 window at x 128..255, y 0..127. The test expects a
    // new Framebuffer to be all zero, so everything else must stay zero.
    Picture sector(128, 128);
    sector.pattern();
    Framebuffer window(384, 160);
    CGContextRef context = flippedContextOver(window);
    const HIRect where = CGRectMake(128, 0, 128, 128);
    ASSERT_EQ(HIViewDrawCGImage(context, &where, sector.image), noErr);
    CGContextRelease(context);

    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const uint8_t* p = window.pixel(x, y);
            ASSERT_EQ(p[0], 0) << "byte 0 is never written (" << x << ", " << y << ")";
            const bool inside = x >= 128 && x < 256 && y < 128;
            if (inside) {
                const uint8_t* s = sector.at(x - 128, y);
                // Only bytes 1..3 are compared. Window (x,y) maps to sector (x-128, y) because the
                // image sits 128 pixels to the right at the top.
                ASSERT_EQ(std::memcmp(p + 1, s + 1, 3), 0) << x << ", " << y;
            } else {
                ASSERT_TRUE(p[1] == 0 && p[2] == 0 && p[3] == 0) << "outside the image " << x << ", " << y;
            }
        }
    }
}

TEST(CoreGraphics, AnImageReadsItsPixelsWhenItIsDrawn) {
    Picture bitmap(8, 8);
    bitmap.pattern();
    Framebuffer window(8, 8);
    CGContextRef context = flippedContextOver(window);
    const HIRect all = CGRectMake(0, 0, 8, 8);
    HIViewDrawCGImage(context, &all, bitmap.image);
    // The pattern gives red 3 at (3,5).
    EXPECT_EQ(window.pixel(3, 5)[1], 3);
    // Drawing into the bitmap after the image was made shows at the next blit.
    bitmap.set(3, 5, 200, 201, 202);
    // This draws the same image object again. The new red 200 and blue 202 can show only if the
    // image reads the vector at draw time rather than a snapshot taken when it was made.
    HIViewDrawCGImage(context, &all, bitmap.image);
    EXPECT_EQ(window.pixel(3, 5)[1], 200);
    EXPECT_EQ(window.pixel(3, 5)[3], 202);
    CGContextRelease(context);
}

TEST(CoreGraphics, ABitmapContextStartsUpwardsAndTheDrawEventsFlipMakesItTopDown) {
    Picture image(4, 3);
    image.pattern();
    const HIRect at = CGRectMake(2, 1, 4, 3);

    // Upwards, an image drawn for a flipped view comes out upside down.
    Framebuffer upwards(10, 6);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(upwards.pixels.data(), 10, 6, 8, upwards.stride(), space,
                                                 kCGImageAlphaNoneSkipFirst);
    ASSERT_NE(context, nullptr);
    // A fresh bitmap context maps user y to device 6 - y for this 6-row target, so the user origin
    // is at the bottom-left.
    const CGAffineTransform start = CGContextGetCTM(context);
    EXPECT_EQ(start.d, -1);
    EXPECT_EQ(start.ty, 6);
    HIViewDrawCGImage(context, &at, image.image);
    // User y 1..3 is device rows 5..3: image row 0 at device row 4.
    EXPECT_EQ(upwards.pixel(2, 4)[2], 0);
    // Green is the image row, so row 2 landing on device row 2 confirms the upside-down order.
    EXPECT_EQ(upwards.pixel(2, 2)[2], 2);

    // The window's draw routine: translate by the port height, scale y by -1.
    Framebuffer flipped(10, 6);
    CGContextRef port = CGBitmapContextCreate(flipped.pixels.data(), 10, 6, 8, flipped.stride(), space,
                                              kCGImageAlphaNoneSkipFirst);
    // The state is saved before the change, so restoring brings back both the upward transform and
    // antialiasing, which are checked after the draw.
    CGContextSaveGState(port);
    // Starting from y' = 6 - y, translating by 6 gives y' = 6 - (y + 6) = -y, and scaling y by -1
    // then gives y' = y: the identity checked below.
    CGContextTranslateCTM(port, 0, 6);
    CGContextSetShouldAntialias(port, false);
    CGContextScaleCTM(port, 1, -1);
    const CGAffineTransform ctm = CGContextGetCTM(port);
    EXPECT_TRUE(ctm.a == 1 && ctm.b == 0 && ctm.c == 0 && ctm.d == 1 && ctm.tx == 0 && ctm.ty == 0);
    EXPECT_FALSE(CGContextGetShouldAntialiasForTesting(port));
    HIViewDrawCGImage(port, &at, image.image);
    // With the identity transform, image pixel (x,y) lands at device (2+x, 1+y), right way up.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(std::memcmp(flipped.pixel(2 + x, 1 + y) + 1, image.at(x, y) + 1, 3), 0)
                << x << ", " << y;
    // Restoring brings back d = -1 and antialiasing on.
    CGContextRestoreGState(port);
    EXPECT_TRUE(CGContextGetShouldAntialiasForTesting(port)) << "restored";
    EXPECT_EQ(CGContextGetCTM(port).d, -1);
    CGContextRelease(port);
    CGContextRelease(context);
    CGColorSpaceRelease(space);
}

TEST(CoreGraphics, TheClipLimitsDrawingAndIsSavedAndRestored) {
    Picture image(20, 20);
    image.pattern();
    Framebuffer window(20, 20);
    CGContextRef context = flippedContextOver(window);
    CGContextSaveGState(context);
    // The translation is applied before the clip, so the clip rectangle is read in the translated
    // user space.
    CGContextTranslateCTM(context, 2, 3);
    CGContextClipToRect(context, CGRectMake(1, 1, 4, 5)); // device 3..7 x 4..9
    // The bounding box comes back in user space as (1,1,4,5), not in device pixels.
    const CGRect box = CGContextGetClipBoundingBox(context);
    EXPECT_EQ(box.origin.x, 1);
    EXPECT_EQ(box.origin.y, 1);
    EXPECT_EQ(box.size.width, 4);
    EXPECT_EQ(box.size.height, 5);
    // The region is in device pixels as left, top, right, bottom: 1+2 = 3, 1+3 = 4, 3+4 = 7, 4+5 =
    // 9.
    EXPECT_EQ(CGContextGetClipRegionForTesting(context).bounds(), (PixelRect{3, 4, 7, 9}));
    // User (-2,-3) is device (0,0) after the translation, so the 20x20 image covers the whole
    // window and only the clip limits it.
    const HIRect all = CGRectMake(-2, -3, 20, 20);
    HIViewDrawCGImage(context, &all, image.image);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // The pattern has nonzero red or green everywhere except image (0,0), which lies
            // outside the clip, so a nonzero pixel means drawn.
            const bool inside = x >= 3 && x < 7 && y >= 4 && y < 9;
            EXPECT_EQ(window.pixel(x, y)[1] != 0 || window.pixel(x, y)[2] != 0, inside) << x << ", " << y;
        }
    CGContextRestoreGState(context);
    EXPECT_EQ(CGContextGetClipRegionForTesting(context).bounds(), (PixelRect{0, 0, 20, 20}));
    CGContextRestoreGState(context); // nothing saved: nothing happens
    // tx is back at 0, so the first restore undid the translation and the extra restore changed
    // nothing.
    EXPECT_EQ(CGContextGetCTM(context).tx, 0);
    CGContextRelease(context);
}

TEST(CoreGraphics, BadRectanglesDrawNothingAndMissingArgumentsAreRefused) {
    Picture image(4, 4);
    image.pattern();
    Framebuffer window(8, 8);
    CGContextRef context = flippedContextOver(window);
    const float nan = std::nanf("");
    const HIRect bad[] = {CGRectMake(0, 0, 0, 4), CGRectMake(0, 0, 4, -1), CGRectMake(nan, 0, 4, 4),
                          CGRectMake(0, 0, INFINITY, 4)};
    // Each bad rectangle returns noErr from both forms, yet every byte, byte 0 included, must stay
    // zero.
    for (const HIRect& r : bad) {
        EXPECT_EQ(HIViewDrawCGImage(context, &r, image.image), noErr);
        EXPECT_EQ(HIViewDrawCGImageReference(context, &r, image.image), noErr);
    }
    for (uint8_t b : window.pixels)
        ASSERT_EQ(b, 0);
    const HIRect r = CGRectMake(0, 0, 4, 4);
    // Any null context, rectangle or image is refused with paramErr rather than drawn.
    EXPECT_EQ(HIViewDrawCGImage(nullptr, &r, image.image), paramErr);
    EXPECT_EQ(HIViewDrawCGImage(context, nullptr, image.image), paramErr);
    EXPECT_EQ(HIViewDrawCGImage(context, &r, nullptr), paramErr);
    CGContextRelease(context);
}

// The fast 1:1 copy against the per-pixel form on random images, positions, clips
// and transforms (whole and fractional translations, scales and flips, which the
// fast form hands to the per-pixel one).
TEST(CoreGraphics, TheFastBlitMatchesThePerPixelFormOnRandomCases) {
    // The seed is fixed so a failing round repeats, and the failure message names the round and
    // kind.
    std::mt19937 random(20240531);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 400; ++round) {
        Picture image(between(1, 40), between(1, 40));
        for (uint8_t& b : image.pixels)
            b = static_cast<uint8_t>(between(0, 255));
        // Both targets start from the same random bytes, so a pixel written by only one form shows
        // up in the comparison.
        Framebuffer fast(between(1, 64), between(1, 64));
        for (uint8_t& b : fast.pixels)
            b = static_cast<uint8_t>(between(0, 255));
        Framebuffer plain = fast;

        PixelRegion clip;
        // One to three rectangles, which may be empty or partly off the target, exercise clipping
        // at the edges and unions of pieces.
        for (int n = between(1, 3); n > 0; --n) {
            const int x = between(-10, 60), y = between(-10, 60);
            clip.add(PixelRect{x, y, x + between(0, 50), y + between(0, 50)});
        }
        CGAffineTransform ctm{
            1, 0, 0, 1, static_cast<CGFloat>(between(-20, 20)), static_cast<CGFloat>(between(-20, 20))};
        // Kinds 0 and 5 keep a whole-pixel translation with a 1:1 rectangle. Kind 1 adds a
        // quarter-pixel shift, 2 scales by 2, 3 flips y about 60 plus ty, and 4 widens the
        // rectangle beyond the image.
        const int kind = between(0, 5);
        if (kind == 1)
            ctm.tx += 0.25f;
        if (kind == 2)
            ctm.a = ctm.d = 2;
        if (kind == 3)
            ctm.d = -1, ctm.ty += 60;
        HIRect where =
            CGRectMake(static_cast<CGFloat>(between(-30, 50)), static_cast<CGFloat>(between(-30, 50)),
                       static_cast<CGFloat>(image.width), static_cast<CGFloat>(image.height));
        if (kind == 4)
            where.size.width += static_cast<CGFloat>(between(1, 9));

        // Both contexts get the same transform and clip. a draws with HIViewDrawCGImage and b with
        // the per-pixel reference.
        CGContextRef a = CGContextCreateOverPixels(nullptr, fast.pixels.data(), fast.width, fast.height,
                                                   fast.stride(), ctm, clip);
        CGContextRef b = CGContextCreateOverPixels(nullptr, plain.pixels.data(), plain.width, plain.height,
                                                   plain.stride(), ctm, clip);
        HIViewDrawCGImage(a, &where, image.image);
        HIViewDrawCGImageReference(b, &where, image.image);
        CGContextRelease(a);
        CGContextRelease(b);
        // The whole buffers are compared, so both the drawn area and every untouched byte must
        // agree.
        ASSERT_EQ(fast.pixels, plain.pixels) << "round " << round << ", kind " << kind;
    }
}

TEST(CoreGraphics, AContextKeepsItsOwnersPixelsAlive) {
    auto owner = std::make_shared<Framebuffer>(4, 4);
    std::weak_ptr<Framebuffer> watch = owner;
    // The shared_ptr is passed as the owner, so the context holds a reference to the framebuffer
    // its pixels belong to.
    CGContextRef context =
        CGContextCreateOverPixels(owner, owner->pixels.data(), 4, 4, owner->stride(),
                                  CGAffineTransform{1, 0, 0, 1, 0, 0}, PixelRegion(PixelRect{0, 0, 4, 4}));
    owner.reset();
    // The context's reference keeps the framebuffer alive after the test's own reference is
    // dropped.
    EXPECT_FALSE(watch.expired());
    Picture image(4, 4);
    image.pattern();
    const HIRect all = CGRectMake(0, 0, 4, 4);
    // Drawing after the reset still writes into live pixels.
    EXPECT_EQ(HIViewDrawCGImage(context, &all, image.image), noErr);
    CGContextRelease(context);
    // Releasing the context drops the last reference, and the framebuffer is freed.
    EXPECT_TRUE(watch.expired());
}

} // namespace
