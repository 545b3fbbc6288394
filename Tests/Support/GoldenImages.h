#pragma once
// Pictures compared by what a user would see: two framebuffers match when they
// have the same size and no colour channel (bytes 1 to 3; byte 0 is ignored)
// differs by more than the tolerance. Golden pictures are PNG files under
// Tests/Data/Golden, named by the test; a test never writes one unless asked to
// with KOR_REGENERATE_GOLDEN=1 (Tests/regenerate-goldens does that for the tests
// whose names contain "Golden"). A mismatch writes what was drawn to a temporary
// folder and names the file in the failure, for review.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Framebuffer.h"

namespace kortest {

struct PictureDifference {
    bool sameSize = true;
    int largestStep = 0;          // the largest difference of one channel
    size_t pixelsBeyond = 0;      // pixels with a channel beyond the tolerance
    int firstX = -1, firstY = -1; // the first such pixel, in reading order

    bool within() const { return sameSize && pixelsBeyond == 0; }
};

inline PictureDifference comparePictures(const Framebuffer& actual, const Framebuffer& expected,
                                         int tolerance) {
    PictureDifference d;
    if (actual.width != expected.width || actual.height != expected.height) {
        d.sameSize = false;
        return d;
    }
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const uint8_t* a = actual.pixel(x, y);
            const uint8_t* e = expected.pixel(x, y);
            int step = 0;
            for (int c = 1; c <= 3; ++c)
                step = std::max(step, std::abs(static_cast<int>(a[c]) - static_cast<int>(e[c])));
            d.largestStep = std::max(d.largestStep, step);
            if (step > tolerance) {
                if (d.pixelsBeyond++ == 0) {
                    d.firstX = x;
                    d.firstY = y;
                }
            }
        }
    }
    return d;
}

inline std::string describe(const PictureDifference& d, int tolerance) {
    if (!d.sameSize)
        return "the sizes differ";
    return std::to_string(d.pixelsBeyond) + " pixels differ by more than " + std::to_string(tolerance) +
           " (largest step " + std::to_string(d.largestStep) + ", first at " + std::to_string(d.firstX) +
           ", " + std::to_string(d.firstY) + ")";
}

inline std::filesystem::path goldenPath(const std::string& name) {
    const char* data = std::getenv("KOR_TEST_DATA");
    return std::filesystem::path(data ? data : "Tests/Data") / "Golden" / (name + ".png");
}

inline bool regeneratingGoldens() {
    const char* flag = std::getenv("KOR_REGENERATE_GOLDEN");
    return flag && std::string(flag) == "1";
}

// Compares the picture with the golden file `name` (a relative path without
// ".png"), or rewrites that file when regeneration was asked for.
inline ::testing::AssertionResult matchesGolden(const Framebuffer& actual, const std::string& name,
                                                int tolerance) {
    const std::filesystem::path golden = goldenPath(name);
    std::string message;
    if (regeneratingGoldens()) {
        std::filesystem::create_directories(golden.parent_path());
        if (SaveFramebufferPNG(actual, golden.string(), &message) != noErr)
            return ::testing::AssertionFailure() << "cannot rewrite " << golden << ": " << message;
        return ::testing::AssertionSuccess() << "rewrote " << golden;
    }
    Framebuffer expected;
    if (LoadFramebufferPNG(golden.string(), &expected, &message) != noErr)
        return ::testing::AssertionFailure() << message << " (Tests/regenerate-goldens makes golden files)";
    const PictureDifference d = comparePictures(actual, expected, tolerance);
    if (d.within())
        return ::testing::AssertionSuccess();
    const std::filesystem::path drawn =
        std::filesystem::temp_directory_path() / "kor-golden-actual" / (name + ".png");
    std::filesystem::create_directories(drawn.parent_path());
    SaveFramebufferPNG(actual, drawn.string());
    return ::testing::AssertionFailure()
           << name << ": " << describe(d, tolerance) << "; drawn picture in " << drawn;
}

} // namespace kortest
