#pragma once
// The product's embedded data sets as their tests read them: the resource table
// registered once for the process, a resource's bytes, a palette loaded as the
// palette object loads it, a drawn sheet compared with its golden picture, and
// the lines of a start-up log that tell of a fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Streams/CResourceReader.h"
#include "Platform/CoreGraphics.h"
#include "Platform/Framebuffer.h"
#include "Plugins/DeepThump/ApplicationTables.h"
#include "Support/ErrorChain.h"
#include "Support/GoldenImages.h"
#include "Support/RecordingConsole.h"
#include "UI/Graphics/CColor.h"
#include "UI/Graphics/CLinearBitmapDC.h"
#include "UI/Graphics/CPalette.h"

namespace kortest {

// Registers the product's resource table, once for the process.
inline void registerProductResources() {
    static const bool done = [] {
        kor::CResourceReader::registerResources(kor::ProductResources);
        return true;
    }();
    (void)done;
}

// The payload of an embedded resource (the bytes after its size word).
inline std::vector<uint8_t> resourceBytes(const std::string& name) {
    registerProductResources();
    kor::CResourceReader reader;
    if (unsigned long code = reader.open(kor::CString(name.c_str()))) {
        ADD_FAILURE() << name << ": " << takeErrorText(code);
        return {};
    }
    long long size = 0;
    reader.getSize(size);
    const unsigned char* data = reader.getDataPtr();
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

inline std::string paletteName(const std::string& palette) {
    return "../../../Gfx/Palettes/" + palette + ".pal";
}

// A palette loaded through the resource table as the palette object loads it.
inline std::unique_ptr<kor::CPalette> loadPalette(const std::string& palette) {
    registerProductResources();
    auto set = std::make_unique<kor::CPalette>();
    if (unsigned long code = set->loadSet(kor::CString(paletteName(palette).c_str())))
        ADD_FAILURE() << palette << ": " << takeErrorText(code);
    return set;
}

// A colour of a palette by name (a failure, and a colour of its own, when missing).
inline const kor::CColor& colour(const kor::CPalette& palette, const std::string& name) {
    const auto* node = palette.getColors().findNode(kor::CString(name.c_str()));
    static const kor::CColor none;
    EXPECT_NE(node, nullptr) << name;
    return node ? *node->value.get() : none;
}

// The bitmap's width x height shown in a window's pixels, y downwards as a view's
// drawing context, and compared with the golden picture within tolerance a channel.
inline ::testing::AssertionResult sheetMatchesGolden(const kor::CLinearBitmapDC& bitmap, int width, int height,
                                                    const std::string& golden, int tolerance) {
    Framebuffer window(width, height);
    CGContextRef context = CGContextCreateOverPixels(nullptr, window.pixels.data(), window.width, window.height,
                                                     window.stride(), CGAffineTransform{1, 0, 0, 1, 0, 0},
                                                     PixelRegion(PixelRect{0, 0, window.width, window.height}));
    bitmap.blit(context, 0, 0);
    CGContextRelease(context);
    return matchesGolden(window, golden, tolerance);
}

// Every line of the product's start-up log but the greeting and the audio
// definitions' optional attributes, which log as they read their defaults: an
// error chain, a missing attribute or a range not found; one a line.
inline std::string startUpFaults(const RecordingConsole& console) {
    std::string faults;
    for (const std::string& line : console.lines())
        if (line != "Initializing application..." &&
            (line.rfind("attr not found: ", 0) != 0 || line.find(" // audio.") == std::string::npos))
            faults += line + "\n";
    return faults;
}

} // namespace kortest
