// Framebuffers to and from PNG files, damaged files refused, and the comparison
// of pictures with a per-channel tolerance that golden-picture tests use.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <random>

#include "Platform/CoreGraphics.h"
#include "Platform/Framebuffer.h"
#include "Support/GoldenImages.h"
#include "Support/TempFolder.h"

namespace {

using kortest::comparePictures;

// Builds a w×h picture of bytes drawn from a seeded generator, so the same seed always gives the
// same picture. Byte 0 of each four-byte pixel is kept at 0, because the loader is expected to
// leave that byte at zero (see the grey test); without this a save-and-load round trip could not
// compare equal byte for byte.
Framebuffer randomPicture(int w, int h, unsigned seed) {
    Framebuffer picture(w, h);
    std::mt19937 random(seed);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = i % 4 == 0 ? 0 : static_cast<uint8_t>(random());
    return picture;
}

TEST(Framebuffer, SavingAndLoadingAPngReproducesThePicture) {
    kortest::TempFolder folder;
    const std::string path = folder.path() + "/picture.png";
    // Odd sizes such as 37×23 catch any row-length or padding mistakes that square or even sizes
    // might hide.
    const Framebuffer saved = randomPicture(37, 23, 7);
    ASSERT_EQ(SaveFramebufferPNG(saved, path), noErr);
    Framebuffer loaded;
    ASSERT_EQ(LoadFramebufferPNG(path, &loaded), noErr);
    EXPECT_EQ(loaded.width, 37);
    EXPECT_EQ(loaded.height, 23);
    EXPECT_EQ(loaded.pixels, saved.pixels);

    // Saving again replaces the file.
    const Framebuffer second = randomPicture(5, 4, 8);
    ASSERT_EQ(SaveFramebufferPNG(second, path), noErr);
    // The same Framebuffer object is loaded into again, so its size and pixels must be fully
    // replaced by the smaller 5×4 picture.
    ASSERT_EQ(LoadFramebufferPNG(path, &loaded), noErr);
    EXPECT_EQ(loaded.pixels, second.pixels);
}

TEST(Framebuffer, DamagedMissingAndOversizedFilesAreRefusedWithAMessage) {
    kortest::TempFolder folder;
    const std::string good = folder.path() + "/good.png";
    ASSERT_EQ(SaveFramebufferPNG(randomPicture(64, 64, 3), good), noErr);
    const std::string bytes = kortest::readFile(good);

    const std::string truncated = folder.path() + "/truncated.png";
    kortest::writeFile(truncated, bytes.substr(0, bytes.size() / 2));
    const std::string notPng = folder.path() + "/text.png";
    kortest::writeFile(notPng, "this is no picture at all");
    const std::string empty = folder.path() + "/empty.png";
    kortest::writeFile(empty, "");
    // A valid PNG one pixel wider than a side may be.
    const std::string wide = folder.path() + "/wide.png";
    {
        // One row of kMaxSide+1 RGB pixels at 3 bytes each, all set to 90.
        std::vector<uint8_t> row((Framebuffer::kMaxSide + 1) * 3, 90);
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = Framebuffer::kMaxSide + 1;
        image.height = 1;
        image.format = PNG_FORMAT_RGB;
        // A row stride of 0 tells libpng to work out the row length from the width and format.
        ASSERT_TRUE(png_image_write_to_file(&image, wide.c_str(), 0, row.data(), 0, nullptr));
    }

    const struct {
        std::string path;
        OSStatus result;
    } cases[] = {
        {folder.path() + "/missing.png", fnfErr},
        {truncated, ioErr},
        {notPng, ioErr},
        {empty, ioErr},
        {wide, paramErr},
    };
    for (const auto& c : cases) {
        // Each case starts from a filled 2×2 picture and expects the refused load to leave those
        // pixels exactly as they were, along with a non-empty message.
        Framebuffer kept(2, 2);
        kept.fill(1, 2, 3);
        const Framebuffer before = kept;
        std::string message;
        EXPECT_EQ(LoadFramebufferPNG(c.path, &kept, &message), c.result) << c.path;
        EXPECT_FALSE(message.empty()) << c.path;
        EXPECT_EQ(kept.pixels, before.pixels) << "a refused file leaves the picture alone: " << c.path;
    }
}

TEST(Framebuffer, GreyPngsLoadAsRgb) {
    kortest::TempFolder folder;
    const std::string path = folder.path() + "/grey.png";
    const uint8_t grey[6] = {0, 100, 255, 7, 8, 9};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_GRAY;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, grey, 0, nullptr));
    Framebuffer loaded;
    ASSERT_EQ(LoadFramebufferPNG(path, &loaded), noErr);
    ASSERT_EQ(loaded.width, 3);
    // Pixel (1,0) comes from the second grey sample, 100; it loads as R, G and B all equal to 100,
    // with byte 0 at 0.
    const uint8_t* p = loaded.pixel(1, 0);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[2], 100);
    EXPECT_EQ(p[3], 100);
}

TEST(Framebuffer, NothingIsWrittenForAnEmptyPictureOrIntoAMissingFolder) {
    kortest::TempFolder folder;
    // A default-built Framebuffer holds no pixels, so saving it is refused with paramErr.
    EXPECT_EQ(SaveFramebufferPNG(Framebuffer(), folder.path() + "/empty.png"), paramErr);
    std::string message;
    // A path whose folders do not exist gives ioErr with a message, rather than creating those
    // folders.
    EXPECT_EQ(SaveFramebufferPNG(randomPicture(2, 2, 1), folder.path() + "/no/such/folder/x.png", &message),
              ioErr);
    EXPECT_FALSE(message.empty());
}

TEST(PictureComparison, FailsOneStepBeyondItsTolerance) {
    const Framebuffer expected = randomPicture(16, 16, 11);
    for (int tolerance : {0, 1, 3, 8}) {
        for (int channel = 1; channel <= 3; ++channel) {
            Framebuffer actual = expected;
            uint8_t* p = actual.pixel(9, 4);
            // The step points away from the nearer end of the byte range so the change cannot
            // wrap; for example, 200 with tolerance 3 becomes 197, which is within, and then 196,
            // which is 4 away and beyond.
            const int direction = p[channel] >= 128 ? -1 : 1;
            p[channel] = static_cast<uint8_t>(p[channel] + direction * tolerance);
            EXPECT_TRUE(comparePictures(actual, expected, tolerance).within())
                << tolerance << " in " << channel;
            p[channel] = static_cast<uint8_t>(p[channel] + direction);
            const auto beyond = comparePictures(actual, expected, tolerance);
            EXPECT_FALSE(beyond.within()) << tolerance << " in " << channel;
            // Only the one changed pixel should be reported, with its step of tolerance+1 and its
            // position (9,4).
            EXPECT_EQ(beyond.pixelsBeyond, 1u);
            EXPECT_EQ(beyond.largestStep, tolerance + 1);
            EXPECT_EQ(beyond.firstX, 9);
            EXPECT_EQ(beyond.firstY, 4);
        }
    }
    Framebuffer byteZero = expected;
    byteZero.pixel(0, 0)[0] = 255;
    // Byte 0 is ignored even at tolerance 0.
    EXPECT_TRUE(comparePictures(byteZero, expected, 0).within()) << "byte 0 is not part of the picture";
    // Seed 11 gives the same bytes, so only the different height can make this fail, and even the
    // widest tolerance of 255 does not save it.
    EXPECT_FALSE(comparePictures(randomPicture(16, 15, 11), expected, 255).within()) << "another size";
}

// A picture drawn through the image path, kept as a golden file.
TEST(PictureComparison, GoldenBlitOfTwoImagesThroughAClip) {
    Framebuffer window(96, 64);
    window.fill(20, 30, 40);
    // A 48×48 source with four bytes per pixel and byte 0 left at 0, matching
    // kCGImageAlphaNoneSkipFirst; channels 1 and 2 ramp with x and y in steps of 5 (at most 47×5 =
    // 235), and channel 3 is a checkerboard of 8-pixel squares.
    std::vector<uint8_t> pixels(48 * 48 * 4);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            uint8_t* p = &pixels[(y * 48 + x) * 4];
            p[1] = static_cast<uint8_t>(x * 5);
            p[2] = static_cast<uint8_t>(y * 5);
            p[3] = static_cast<uint8_t>(((x / 8) ^ (y / 8)) & 1 ? 220 : 60);
        }
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels.data(), pixels.size(), nullptr);
    CGImageRef image = CGImageCreate(48, 48, 8, 32, 48 * 4, space, kCGImageAlphaNoneSkipFirst, provider,
                                     nullptr, false, kCGRenderingIntentDefault);
    // The clip is the union of the two rects, so only the parts of each image inside one of them
    // reach the window.
    PixelRegion clip(PixelRect{0, 0, 96, 40});
    clip.add(PixelRect{60, 40, 96, 64});
    CGContextRef context = CGContextCreateOverPixels(nullptr, window.pixels.data(), 96, 64, window.stride(),
                                                     CGAffineTransform{1, 0, 0, 1, 0, 0}, clip);
    // The first image covers x 4 to 52 and the second x 44 to 92, so they overlap 8 pixels wide
    // and the second one is drawn over the first there.
    const HIRect first = CGRectMake(4, 8, 48, 48);
    const HIRect second = CGRectMake(44, 12, 48, 48);
    HIViewDrawCGImage(context, &first, image);
    HIViewDrawCGImage(context, &second, image);
    // Everything is released only after both draws have finished.
    CGContextRelease(context);
    CGImageRelease(image);
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(space);
    // Tolerance 0 requires an exact match with the stored golden picture.
    EXPECT_TRUE(kortest::matchesGolden(window, "Platform/BlitThroughClip", 0));
}

} // namespace
