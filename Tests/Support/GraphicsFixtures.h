#pragma once
// Helpers for the graphics resource tests, fuzz targets and benchmarks: data sets
// turned into bytes and back, bytes registered as an embedded resource, the fixture
// sets the tests build with the writers (compile, then storeSetToStream) and a walk
// over a layer's coded block. No GoogleTest here: the benchmarks and fuzz targets
// use it too.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "Core/Services/CDataSet.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kortest {

// Runs f with the process's standard output sent nowhere (brush compiles print a
// progress line per row of masks).
template <class F>
void withoutStandardOutput(F&& f) {
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0)
        dup2(null, 1);
    f();
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
    }
    if (null >= 0)
        close(null);
}

// The stream form of a data set (empty when the store fails).
inline std::vector<uint8_t> storeToBytes(kor::CDataSet& set) {
    kor::CMemoryWriteBuffer out;
    if (unsigned long err = set.storeSetToStream(&out)) {
        kor::CErrorCodeInfo::release(err);
        return {};
    }
    kor::CBuffer<unsigned char, 32, int, kor::CBufferDefaultAllocator> bytes;
    out.exportToBuffer(bytes);
    const unsigned char* p = bytes.getData();
    return p ? std::vector<uint8_t>(p, p + bytes.getCapacity()) : std::vector<uint8_t>();
}

// Loads a data set from bytes through a memory reader (which is not an embedded
// resource: readers copy what they keep). Returns the error code.
inline unsigned long loadFromBytes(kor::CDataSet& set, const std::vector<uint8_t>& bytes) {
    kor::CMemoryReader reader(bytes.data(), static_cast<int>(bytes.size()));
    return set.loadSetFromStream(&reader);
}

// Registers bytes as an embedded resource of that name for the rest of the
// process (the block is kept alive here), as the build embeds the product's.
inline void registerEmbedded(const std::string& name, const std::vector<uint8_t>& bytes) {
    static std::deque<std::vector<uint8_t>> blocks;
    static std::deque<std::string> names;
    std::vector<uint8_t> block(4);
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i)
        block[i] = static_cast<uint8_t>(size >> (8 * i));
    block.insert(block.end(), bytes.begin(), bytes.end());
    blocks.push_back(std::move(block));
    names.push_back(name);
    const kor::CResourceReader::CResourceEntry table[] = {{blocks.back().data(), names.back().c_str()},
                                                          {nullptr, nullptr}};
    kor::CResourceReader::registerResources(table);
}

} // namespace kortest

#include "UI/Graphics/CPalette.h"

namespace kortest {

// A colour whose shade i is (r, g, b) × i / 255 (rounded), at the opacity.
inline kor::CColor plainColor(int r, int g, int b, double opacity = 1.0) {
    kor::CColor c;
    c.opacity = opacity;
    for (int i = 0; i < 256; ++i) {
        c.rampR[i] = static_cast<uint8_t>(std::lround(r * i / 255.0));
        c.rampG[i] = static_cast<uint8_t>(std::lround(g * i / 255.0));
        c.rampB[i] = static_cast<uint8_t>(std::lround(b * i / 255.0));
    }
    return c;
}

// A small palette: "Default" (a mid grey), "Knob" (orange), "Alarm" as a family of
// 32 members darkening from red, and "Alarm|3" among them.
inline void buildFixturePalette(kor::CPalette& palette) {
    kor::CColor color;
    color.assign(128, 128, 128, 0.5, 1.0, 0.0);
    palette.setColor("Default", color);
    color.assign(255, 140, 0, 0.5, 1.0, 0.0);
    palette.setColor("Knob", color);
    for (int k = 0; k < 32; ++k) {
        const int red = 255 - k * 8;
        color.assign(red, 0, 0, 0.5, 1.0, 0.0);
        palette.setColor(kor::CString("Alarm|") + kor::itos(k), color);
    }
    palette.setFamily("Alarm", 32);
}

// A palette shaped as the shipped ones: 591 colours, 192 of them the members of six
// families of 32, the rest role names with their "_Hover" twins.
inline void buildProductSizedPalette(kor::CPalette& palette) {
    kor::CColor color;
    const char* families[] = {"Alarm", "Alarm_Active", "Alarm_ActiveHover", "Alarm_Hover", "Bypass_Active",
                              "Bypass_ActiveHover"};
    for (const char* family : families) {
        for (int k = 0; k < 32; ++k) {
            color.assign(255 - 8 * k, 64, 32, 0.5, 1.0, 0.0);
            palette.setColor(kor::CString(family) + "|" + kor::itos(k), color);
        }
        palette.setFamily(family, 32);
    }
    palette.setColor("Default", color);
    for (int i = 0; palette.getColors().getCount() < 591; ++i) {
        color.assign((i * 37) % 256, (i * 91) % 256, (i * 53) % 256, 0.5, 1.0, 0.0);
        palette.setColor(kor::CString("Role") + kor::itos(i), color);
        if (palette.getColors().getCount() < 591) {
            color.assign((i * 37) % 256, (i * 91) % 256, (i * 53) % 256, 0.5, 1.0, 10.0);
            palette.setColor(kor::CString("Role") + kor::itos(i) + "_Hover", color);
        }
    }
}

} // namespace kortest

#include "UI/Graphics/CFont.h"
#include "UI/Graphics/CImageSet.h"

namespace kortest {

// A w x h picture of 32-bit pixels (bytes 0-2 the colour, byte 3 the alpha): an
// opaque disc of intensity that grows to the right, a translucent ring around it,
// transparent corners. seed varies the intensities.
inline std::vector<uint8_t> discPicture(int w, int h, int seed) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    const double cx = (w - 1) * 0.5, cy = (h - 1) * 0.5, r = (w < h ? w : h) * 0.45;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            p[0] = static_cast<uint8_t>((x * 255 / (w > 1 ? w - 1 : 1) + seed * 31) & 255);
            p[1] = static_cast<uint8_t>((y * 7 + seed) & 255);
            p[2] = static_cast<uint8_t>((x * y + seed * 3) & 255);
            p[3] = d < r - 1.5 ? 255 : (d < r + 1.5 ? static_cast<uint8_t>(128 + seed % 64) : 0);
        }
    return pixels;
}

// An image of `layers` layers (colour slots 0, 1, 2 ...), each a disc picture coded at
// the three stored scales as drawn at scale 1.25 (w x h pixels at that scale).
inline kor::CImage* buildImage(int layers, int w, int h, int seed, int bytesPerPixel = 2) {
    auto* image = new kor::CImage;
    for (int k = 0; k < layers; ++k) {
        auto* layer = new kor::CImageLayer;
        const std::vector<uint8_t> picture = discPicture(w, h, seed + k);
        for (double s : kor::CImageLayer::kStoredScales) {
            const int sw = static_cast<int>(std::lround(w * s / 1.25)), sh = static_cast<int>(std::lround(h * s / 1.25));
            const std::vector<uint8_t> scaled = discPicture(sw, sh, seed + k);
            layer->compile(s, k, scaled.data(), sw, sh, 32, -k, -k, 2 * k, k, 0.0, bytesPerPixel, true);
        }
        image->layers.add(layer);
    }
    return image;
}

// An image of one layer of w x h pixels at one intensity (`level`), drawn through
// colour slot 0.
inline kor::CImage* levelImage(int w, int h, int level) {
    auto* image = new kor::CImage;
    auto* layer = new kor::CImageLayer;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 255);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = static_cast<uint8_t>(level);
    layer->compile(1.0, 0, pixels.data(), w, h, 32, 0, 0, 0, 0, w, 2, true);
    image->layers.add(layer);
    return image;
}

struct FixtureRange {
    const char* name;
    int first, last;
};

// The stream form of an image set with the given image numbers (one layer each
// unless layers says more) and ranges.
inline std::vector<uint8_t> buildImageSetBytes(const std::vector<int>& numbers, const std::vector<FixtureRange>& ranges,
                                               int layers = 1, int w = 10, int h = 8) {
    kor::CImageSet set;
    for (int n : numbers)
        set.setImage(n, buildImage(layers, w, h, n));
    for (const FixtureRange& r : ranges)
        set.setRange(r.name, r.first, r.last);
    return storeToBytes(set);
}

// The numbers and ranges of the shipped button and scroller sets.
inline std::vector<int> buttonNumbers() {
    std::vector<int> numbers;
    for (int a : {1, 11, 21})
        for (int i = 0; i < 8; ++i)
            numbers.push_back(a + i);
    for (int i = 30; i <= 37; ++i)
        numbers.push_back(i);
    for (int i = 40; i <= 44; ++i)
        numbers.push_back(i);
    for (int i : {50, 51, 60, 70, 80})
        numbers.push_back(i);
    return numbers;
}
inline std::vector<FixtureRange> buttonRanges() {
    return {{"", 1, 8},         {"Active", 21, 28},  {"Arrow", 32, 32},    {"ArrowLeft", 37, 37},
            {"ArrowRight", 36, 36}, {"ArrowSm", 33, 33}, {"ArrowUp", 34, 34}, {"ArrowUpDn", 35, 35},
            {"Color", 80, 80},  {"DynListArrow", 70, 70}, {"HR", 60, 60}, {"IconCMD", 51, 51},
            {"IconCTRL", 50, 50}, {"IconLMB", 40, 40}, {"IconLMBD", 41, 41}, {"IconRMB", 42, 42},
            {"IconRMBD", 43, 43}, {"IconWheel", 44, 44}, {"Lamp", 30, 30}, {"LampOff", 31, 31},
            {"Pushed", 11, 18}};
}
inline std::vector<int> scrollerNumbers() {
    std::vector<int> numbers;
    for (int i = 0; i <= 21; ++i)
        numbers.push_back(i);
    return numbers;
}
inline std::vector<FixtureRange> scrollerRanges() {
    return {{"HBar", 11, 15}, {"HBase", 10, 10}, {"HButtonNext", 16, 16}, {"HButtonNextPushed", 18, 18},
            {"HButtonPrev", 17, 17}, {"HButtonPrevPushed", 19, 19}, {"Pan", 20, 20}, {"PanPushed", 21, 21},
            {"VBar", 1, 5}, {"VBase", 0, 0}, {"VButtonNext", 6, 6}, {"VButtonNextPushed", 8, 8},
            {"VButtonPrev", 7, 7}, {"VButtonPrevPushed", 9, 9}};
}

// The stream form of a font with glyphs for the codes given (1 byte per pixel, the
// advance a whole number of pixels growing with the code) and the metrics.
inline std::vector<uint8_t> buildFontBytes(const std::vector<int>& codes, int ascent, int descent, int leading) {
    kor::CFont font;
    for (int code : codes) {
        auto* image = new kor::CImage;
        auto* layer = new kor::CImageLayer;
        for (double s : kor::CImageLayer::kStoredScales) {
            const int w = static_cast<int>(std::lround(6 * s)), h = static_cast<int>(std::lround(9 * s));
            const std::vector<uint8_t> picture = discPicture(w, h, code);
            layer->compile(s, 0, picture.data(), w, h, 32, 0, -h, 1, 0, s * (4 + code % 5), 1, true);
        }
        image->layers.add(layer);
        font.setImage(code, image);
    }
    font.ascent = ascent;
    font.descent = descent;
    font.internalLeading = leading;
    return storeToBytes(font);
}

} // namespace kortest

namespace kortest {

// Walks every row of a layer's drawing data to its coded width and returns the
// sum of the payload bytes (under the sanitizers, every byte it reads is checked).
inline unsigned walkLayer(const kor::CImageLayer& layer) {
    if (layer.codedWidth == 0 || layer.codedHeight == 0 || layer.getBlock() == nullptr)
        return 0;
    unsigned sum = 0;
    kor::CImageLayerWalker walker(layer.getBlock(), layer.bytesPerPixel);
    for (int y = 0; y < layer.codedHeight; ++y) {
        if (!walker.beginRow(y))
            continue;
        for (int pixels = 0; pixels < layer.codedWidth;) {
            int runClass, count, bytes;
            const unsigned char* payload;
            walker.nextRun(runClass, count, payload, bytes);
            for (int i = 0; i < count * bytes; ++i)
                sum += payload[i];
            pixels += count;
        }
    }
    return sum;
}

} // namespace kortest
