// The image sets the product embeds (drawn at build time by gfxgen from
// DeepThump/Gfx/Imagesets): each read through the product's resource table with
// the system's own reader at the three stored scales and held to its row of the
// sets' table; the geometry the views rely on (knob frames and their indicator,
// the control surface's sizes, the ruler's ticks, frames that tile); a golden
// contact sheet of every set; and the real start-up, which loads them all into
// the shared tree at each user-interface scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Core/Objects/CObject.h"
#include "Core/Services/CApplication.h"
#include "Core/Services/CLocalSettings.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CResourceReader.h"
#include "Plugins/DeepThump/Application.h"
#include "Plugins/DeepThump/ApplicationTables.h"
#include "Plugins/DeepThump/EmbeddedData.h"
#include "Support/BuildPaths.h"
#include "Support/ChildProcess.h"
#include "Support/ErrorChain.h"
#include "Support/GoldenImages.h"
#include "Support/ProductStartUp.h"
#include "Support/RecordingConsole.h"
#include "Support/ScopedUIScale.h"
#include "Support/TempFolder.h"
#include "UI/Graphics/CColor.h"
#include "UI/Graphics/CImage.h"
#include "UI/Graphics/CImageLayer.h"
#include "UI/Graphics/CImageSet.h"
#include "UI/Graphics/CImageSetObject.h"
#include "UI/Graphics/CLinearBitmapDC.h"
#include "UI/Graphics/CPalette.h"

using namespace kor;
using kortest::colour;
using kortest::loadPalette;
using kortest::registerProductResources;
using kortest::resourceBytes;

namespace {

std::string resourceName(const std::string& set) { return "../../../Gfx/Imagesets/" + set + ".is"; }

// A set loaded through the resource table as the image-set object loads it, at the
// user-interface scale in force.
std::unique_ptr<CImageSet> loadSet(const std::string& set) {
    registerProductResources();
    auto loaded = std::make_unique<CImageSet>();
    if (unsigned long code = loaded->loadSet(CString(resourceName(set).c_str())))
        ADD_FAILURE() << set << ": " << kortest::takeErrorText(code);
    return loaded;
}

const double kUIScales[] = {0.8, 1.0, 1.25};

// ---- The sets' table ----

struct Range {
    const char* name;
    int first, last;
};

struct SetRow {
    const char* set;
    std::vector<std::pair<int, int>> numbers; // the images, as runs first-last
    std::map<int, std::vector<int>> slots;    // images of more than one layer: their layers' slots
    std::vector<Range> ranges;
    int bytesPerPixel = 2;
};

std::vector<Range> frameRange() { return {{"", 1, 8}}; }

const std::vector<SetRow>& setRows() {
    static const std::vector<SetRow> rows = [] {
        std::vector<SetRow> r;
        r.push_back({"autoscroll", {{1, 2}}, {}, {{"Left", 1, 1}, {"Right", 2, 2}}});
        r.push_back({"button",
                     {{1, 8}, {11, 18}, {21, 28}, {30, 37}, {40, 44}, {50, 51}, {60, 60}, {70, 70}, {80, 80}},
                     {{30, {0, 1}}, {31, {0, 1}}, {40, {0, 1}}, {42, {0, 1}}, {80, {0, 1}}},
                     {{"", 1, 8},          {"Active", 21, 28},   {"Arrow", 32, 32},   {"ArrowLeft", 37, 37},
                      {"ArrowRight", 36, 36}, {"ArrowSm", 33, 33}, {"ArrowUp", 34, 34}, {"ArrowUpDn", 35, 35},
                      {"Color", 80, 80},   {"DynListArrow", 70, 70}, {"HR", 60, 60}, {"IconCMD", 51, 51},
                      {"IconCTRL", 50, 50}, {"IconLMB", 40, 40}, {"IconLMBD", 41, 41}, {"IconRMB", 42, 42},
                      {"IconRMBD", 43, 43}, {"IconWheel", 44, 44}, {"Lamp", 30, 30},  {"LampOff", 31, 31},
                      {"Pushed", 11, 18}}});
        r.push_back({"buttonab",
                     {{1, 3}},
                     {{1, {0, 1}}, {2, {0, 1}}},
                     {{"", 1, 1}, {"Active", 3, 3}, {"B", 2, 2}, {"Pushed", 3, 3}}});
        r.push_back({"checkbox", {{1, 3}}, {}, {{"", 1, 1}, {"Active", 1, 1}, {"Pushed", 3, 3}, {"Tick", 2, 2}}});
        r.push_back({"close", {{1, 2}}, {}, {{"", 1, 1}, {"Pushed", 2, 2}}});
        {
            // The surface's images are tinted through its slot 2, its base colour.
            SetRow surface{"csurface",
                           {{0, 3}, {10, 13}, {20, 23}, {30, 33}, {40, 43}, {50, 53}, {60, 63}, {100, 104}, {200, 204}},
                           {},
                           {}};
            for (const auto& [first, last] : surface.numbers)
                for (int k = first; k <= last; ++k)
                    surface.slots[k] = {2};
            r.push_back(surface);
        }
        r.push_back({"editbox", {{1, 8}}, {}, frameRange()});
        r.push_back({"frame", {{1, 8}}, {}, frameRange()});
        r.push_back({"groupcaption", {{4, 4}, {7, 8}}, {}, {{"", 1, 8}, {"Pushed", 1, 8}}});
        r.push_back({"history", {{1, 6}}, {}, {{"", 1, 3}, {"Active", 4, 6}, {"Pushed", 4, 6}}});
        r.push_back({"instancename", {{1, 8}}, {}, frameRange()});
        {
            SetRow knob{"knob", {{0, 84}, {100, 100}}, {}, {{"", 0, 84}, {"LabelBG", 100, 100}}};
            for (int k = 0; k <= 84; ++k)
                knob.slots[k] = {0, 1, 2};
            r.push_back(knob);
        }
        r.push_back({"levelmeter", {{1, 8}}, {}, frameRange()});
        r.push_back({"listoutline", {{10, 10}}, {}, {{"Arrow", 10, 10}}});
        r.push_back({"palicon", {{0, 1}}, {{0, {0, 1, 2, 3}}, {1, {0, 1, 2, 3}}}, {{"", 0, 0}, {"Active", 1, 1}, {"Pushed", 1, 1}}});
        r.push_back({"popup", {{1, 8}}, {}, frameRange()});
        r.push_back({"popup2", {{1, 8}}, {}, frameRange()});
        r.push_back({"ruler", {{0, 23}}, {}, {{"", 0, 23}}});
        r.push_back({"scroller",
                     {{0, 21}},
                     {},
                     {{"HBar", 11, 15},
                      {"HBase", 10, 10},
                      {"HButtonNext", 16, 16},
                      {"HButtonNextPushed", 18, 18},
                      {"HButtonPrev", 17, 17},
                      {"HButtonPrevPushed", 19, 19},
                      {"Pan", 20, 20},
                      {"PanPushed", 21, 21},
                      {"VBar", 1, 5},
                      {"VBase", 0, 0},
                      {"VButtonNext", 6, 6},
                      {"VButtonNextPushed", 8, 8},
                      {"VButtonPrev", 7, 7},
                      {"VButtonPrevPushed", 9, 9}}});
        r.push_back({"statusbar", {{1, 8}}, {}, frameRange()});
        r.push_back({"texture", {{0, 0}}, {}, {}});
        r.push_back({"korvalo", {{0, 0}}, {}, {}, 4});
        return r;
    }();
    return rows;
}

// The sets the product embeds so far, in the resource table's order.
std::vector<std::string> embeddedSets() {
    std::vector<std::string> sets;
    for (const CApplication::CResourceEntry* row = ProductResources; row->block != nullptr; ++row) {
        const std::string name = row->name;
        const std::string folder = "../../../Gfx/Imagesets/";
        if (name.rfind(folder, 0) == 0)
            sets.push_back(name.substr(folder.size(), name.size() - folder.size() - 3));
    }
    return sets;
}

const SetRow& rowOf(const std::string& set) {
    for (const SetRow& row : setRows())
        if (set == row.set)
            return row;
    static const SetRow none{};
    ADD_FAILURE() << set << " is not in the sets' table";
    return none;
}

std::vector<int> numbersOf(const SetRow& row) {
    std::vector<int> numbers;
    for (const auto& [first, last] : row.numbers)
        for (int n = first; n <= last; ++n)
            numbers.push_back(n);
    return numbers;
}

// The layers of a set's stream, in stream order: slot, bytes per pixel and the
// stored scales of each, without the pictures.
struct StoredLayer {
    int number = 0;
    int slot = 0, bytesPerPixel = 0;
    std::vector<double> scales;
};

std::vector<StoredLayer> storedLayers(const std::vector<uint8_t>& bytes, int& rangeCount) {
    std::vector<StoredLayer> layers;
    CMemoryReader reader(bytes.data(), static_cast<int>(bytes.size()));
    int32_t version = 0, count = 0;
    EXPECT_EQ(reader.readInt32(version), 0u);
    EXPECT_EQ(version, 1);
    reader.readInt32(count);
    rangeCount = count;
    for (int i = 0; i < count; ++i) {
        CString name;
        int32_t a = 0, b = 0;
        reader.readString(name);
        reader.readInt32(a);
        reader.readInt32(b);
    }
    int32_t images = 0;
    reader.readInt32(images);
    for (int i = 0; i < images; ++i) {
        int32_t number = 0, layerCount = 0;
        reader.readInt32(number);
        reader.readInt32(layerCount);
        for (int l = 0; l < layerCount; ++l) {
            StoredLayer layer;
            layer.number = number;
            int32_t slot = 0, bpp = 0, scales = 0;
            reader.readInt32(slot);
            reader.readInt32(bpp);
            reader.readInt32(scales);
            layer.slot = slot;
            layer.bytesPerPixel = bpp;
            for (int s = 0; s < scales; ++s) {
                double scale = 0.0;
                reader.read(&scale, 8);
                layer.scales.push_back(scale);
            }
            for (int s = 0; s < scales; ++s) {
                // width, height, advance, left, top, coded width, coded height, block size, block
                EXPECT_EQ(reader.consume(4 + 4 + 8 + 4 + 4 + 4 + 4), 0u);
                uint32_t size = 0;
                reader.read(&size, 4);
                EXPECT_EQ(reader.consume(static_cast<int>(size)), 0u);
            }
            layers.push_back(layer);
        }
    }
    long long position = 0;
    reader.getPosition(position);
    EXPECT_EQ(position, static_cast<long long>(bytes.size())) << "bytes after the last image";
    return layers;
}

class EmbeddedImageSet : public ::testing::TestWithParam<std::string> {};

// Images, layers, slots, bytes per pixel and ranges exactly as the set's row; every
// layer stored at 0.8, 1.0 and 1.25 and read at each, sharing the resource's bytes.
TEST_P(EmbeddedImageSet, LoadsExactlyAsItsTableRow) {
    const SetRow& row = rowOf(GetParam());
    const std::vector<int> numbers = numbersOf(row);
    const std::vector<uint8_t> bytes = resourceBytes(resourceName(row.set));
    int rangeCount = 0;
    const std::vector<StoredLayer> stored = storedLayers(bytes, rangeCount);
    EXPECT_EQ(rangeCount, static_cast<int>(row.ranges.size()));
    std::vector<StoredLayer> expected;
    for (int n : numbers) {
        const auto multi = row.slots.find(n);
        for (int slot : multi == row.slots.end() ? std::vector<int>{0} : multi->second)
            expected.push_back(StoredLayer{n, slot, row.bytesPerPixel, {0.8, 1.0, 1.25}});
    }
    ASSERT_EQ(stored.size(), expected.size());
    for (size_t k = 0; k < stored.size(); ++k) {
        EXPECT_EQ(stored[k].number, expected[k].number) << k;
        EXPECT_EQ(stored[k].slot, expected[k].slot) << "image " << stored[k].number;
        EXPECT_EQ(stored[k].bytesPerPixel, expected[k].bytesPerPixel) << "image " << stored[k].number;
        EXPECT_EQ(stored[k].scales, expected[k].scales) << "image " << stored[k].number;
    }

    for (double s : kUIScales) {
        kortest::ScopedUIScale scale(s);
        const auto set = loadSet(row.set);
        EXPECT_EQ(set->getImageCount(), numbers.back() + 1);
        const std::set<int> held(numbers.begin(), numbers.end());
        for (int n = 0; n < set->getImageCount(); ++n) {
            const CImage* image = set->getImage(n);
            ASSERT_EQ(image != nullptr, held.count(n) == 1) << row.set << " image " << n;
            for (int l = 0; image != nullptr && l < image->getLayerCount(); ++l) {
                const CImageLayer* layer = image->getLayer(l);
                EXPECT_NE(layer->sharedData, nullptr) << row.set << " image " << n;
                EXPECT_EQ(layer->codedData.getCapacity(), 0) << row.set << " image " << n;
                EXPECT_GT(layer->width, 0) << row.set << " image " << n;
                EXPECT_GT(layer->height, 0) << row.set << " image " << n;
            }
        }
        EXPECT_EQ(set->getRanges().getCount(), static_cast<int>(row.ranges.size()));
        for (const Range& r : row.ranges) {
            const auto* node = set->getRanges().findNode(CString(r.name));
            ASSERT_NE(node, nullptr) << row.set << " range '" << r.name << "'";
            EXPECT_EQ(node->value.first, r.first) << r.name;
            EXPECT_EQ(node->value.last, r.last) << r.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Imagesets, EmbeddedImageSet, ::testing::ValuesIn(embeddedSets()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// ---- Decoding ----

// A layer decoded into its coded rectangle: intensity (or blue) and alpha per pixel.
struct Decoded {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<int> value, alpha;
    int alphaAt(int x, int y) const {
        x -= left, y -= top;
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : alpha[static_cast<size_t>(y) * width + x];
    }
    int valueAt(int x, int y) const {
        x -= left, y -= top;
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : value[static_cast<size_t>(y) * width + x];
    }
};

Decoded decode(const CImageLayer& layer) {
    Decoded d;
    d.left = layer.left, d.top = layer.top, d.width = layer.codedWidth, d.height = layer.codedHeight;
    d.value.assign(static_cast<size_t>(d.width) * d.height, 0);
    d.alpha.assign(d.value.size(), 0);
    if (layer.getBlock() == nullptr)
        return d;
    CImageLayerWalker walker(layer.getBlock(), layer.bytesPerPixel);
    for (int y = 0; y < d.height; ++y) {
        if (!walker.beginRow(y))
            continue;
        for (int x = 0; x < d.width;) {
            int runClass, count, bytes;
            const unsigned char* payload;
            walker.nextRun(runClass, count, payload, bytes);
            for (int i = 0; i < count; ++i) {
                const size_t at = static_cast<size_t>(y) * d.width + x + i;
                if (runClass == 1) {
                    d.value[at] = layer.bytesPerPixel == 1 ? 255 : payload[i * bytes];
                    d.alpha[at] = payload[i * bytes + bytes - 1];
                } else if (runClass == 2) {
                    d.value[at] = layer.bytesPerPixel == 1 ? 255 : payload[i * bytes];
                    d.alpha[at] = 255;
                }
            }
            x += count;
        }
    }
    return d;
}

struct SetInkBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0; }
};

SetInkBox inkOf(const Decoded& d) {
    SetInkBox box{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            if (d.alpha[static_cast<size_t>(y) * d.width + x] > 0) {
                box.x0 = std::min(box.x0, d.left + x);
                box.x1 = std::max(box.x1, d.left + x);
                box.y0 = std::min(box.y0, d.top + y);
                box.y1 = std::max(box.y1, d.top + y);
            }
    return box.x1 < box.x0 ? SetInkBox{} : box;
}

// The alpha-weighted centre of a layer's ink (pixel centres), in the layer's
// coordinates.
void inkCentre(const Decoded& d, double& cx, double& cy) {
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const double a = d.alpha[static_cast<size_t>(y) * d.width + x];
            sum += a;
            sx += a * (d.left + x + 0.5);
            sy += a * (d.top + y + 0.5);
        }
    cx = sum > 0 ? sx / sum : 0;
    cy = sum > 0 ? sy / sum : 0;
}

bool embedded(const std::string& set) {
    const std::vector<std::string> sets = embeddedSets();
    return std::find(sets.begin(), sets.end(), set) != sets.end();
}

#define REQUIRE_SET(name)                                                                                             \
    if (!embedded(name))                                                                                             \
    GTEST_SKIP() << name << " is not embedded yet"

// ---- The knob ----

// The radial rule of the knob with the product's zones: the value of a turn position.
double knobValue(double p) {
    const double zs = 0.89, ze = 0.60;
    if (ze < p && p < zs)
        return p > (zs + ze) * 0.5 ? 0.0 : 1.0;
    if (p < ze)
        return (1 - zs + p) / (1 - zs + ze);
    return (p - zs) / (1 - zs + ze);
}

TEST(EmbeddedKnob, EveryFramePointsAtItsValue) {
    REQUIRE_SET("knob");
    kortest::ScopedUIScale scale(1.0);
    const auto set = loadSet("knob");
    const double cx = 0.5 * 70, cy = 0.45 * 74;
    for (int k = 0; k <= 84; ++k) {
        const CImage* frame = set->getImage(k);
        ASSERT_NE(frame, nullptr) << k;
        ASSERT_EQ(frame->getLayerCount(), 3);
        for (int l = 0; l < 3; ++l) {
            EXPECT_EQ(frame->getLayer(l)->width, 70) << k;
            EXPECT_EQ(frame->getLayer(l)->height, 74) << k;
        }
        double x = 0, y = 0;
        const Decoded indicator = decode(*frame->getLayer(1));
        inkCentre(indicator, x, y);
        const double p = std::atan2(y - cy, x - cx) * 0.15915494309189535 + 0.5;
        EXPECT_NEAR(knobValue(p), k / 84.0, 0.5 / 84.0) << "frame " << k;
        // The indicator stays in the ring the knob turns by.
        const SetInkBox ink = inkOf(indicator);
        for (int yy = ink.y0; yy <= ink.y1; ++yy)
            for (int xx = ink.x0; xx <= ink.x1; ++xx)
                if (indicator.alphaAt(xx, yy) > 128) {
                    const double r = std::hypot(xx + 0.5 - cx, yy + 0.5 - cy);
                    EXPECT_GE(r, 18.9 - 1.0) << k;
                    EXPECT_LE(r, 30.8 + 1.0) << k;
                }
    }
    // The value arc grows with the value: none at 0, the whole travel at 84.
    const auto arcInk = [&](int k) {
        const Decoded arc = decode(*set->getImage(k)->getLayer(2));
        long sum = 0;
        for (int a : arc.alpha)
            sum += a;
        return sum;
    };
    EXPECT_EQ(arcInk(0), 0);
    for (int k = 1; k <= 84; ++k)
        EXPECT_GT(arcInk(k), arcInk(k - 1)) << k;
}

// ---- Frames ----

struct FrameCase {
    const char* set;
    int first;       // the first image of the range
    bool bottomRows; // the range has bottom and side pieces (a caption tab has not)
    int inside;      // the inside's intensity, as the set's source draws it
};

const FrameCase kFrames[] = {{"popup", 1, true, 230},      {"popup2", 1, true, 235},    {"editbox", 1, true, 215},
                             {"frame", 1, true, 200},      {"statusbar", 1, true, 180}, {"instancename", 1, true, 205},
                             {"levelmeter", 1, true, 90},  {"button", 1, true, 220},    {"button", 11, true, 195},
                             {"button", 21, true, 240},    {"groupcaption", 1, false, -1}};

// A frame W × H drawn from a range as the frame view lays it out: corners once,
// edges repeated along their cells, the centre filled in the fill colour at the
// bottom-right corner's intensity. Intensity only (the shade index drawn).
struct FramePicture {
    int width = 0, height = 0;
    int left = 0, right = 0, top = 0, bottom = 0;
    std::vector<int> value, alpha;
    int fill = -1;
    int valueAt(int x, int y) const { return value[static_cast<size_t>(y) * width + x]; }
};

FramePicture drawFrame(const CImageSet& set, int first, int W, int H) {
    FramePicture f;
    f.width = W, f.height = H;
    f.value.assign(static_cast<size_t>(W) * H, 0);
    f.alpha.assign(f.value.size(), 0);
    const auto image = [&](int i) { return set.getImage(first + i); };
    const auto size = [&](int i, bool wide) {
        const CImage* im = image(i);
        return im == nullptr ? 0 : (wide ? im->getLayer(0)->width : im->getLayer(0)->height);
    };
    f.left = std::max(size(6, true), size(4, true));
    f.right = std::max(size(5, true), size(7, true));
    f.top = std::max(size(6, false), size(7, false));
    f.bottom = std::max(size(5, false), size(4, false));
    const int xs[3] = {0, f.left, W - f.right}, ws[3] = {f.left, W - f.left - f.right, f.right};
    const int ys[3] = {0, f.top, H - f.bottom}, hs[3] = {f.top, H - f.top - f.bottom, f.bottom};
    // BorderIndices, row by row.
    const int indices[3][3] = {{6, 3, 7}, {1, -1, 2}, {4, 0, 5}};
    if (const CImage* corner = image(5)) {
        f.fill = corner->getLayer(0)->getPixelIntensity();
        for (int y = ys[1]; y < ys[1] + hs[1]; ++y)
            for (int x = xs[1]; x < xs[1] + ws[1]; ++x) {
                f.value[static_cast<size_t>(y) * W + x] = f.fill;
                f.alpha[static_cast<size_t>(y) * W + x] = 255;
            }
    }
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const int index = indices[row][col];
            if (index < 0 || image(index) == nullptr || ws[col] <= 0 || hs[row] <= 0)
                continue;
            const CImageLayer& layer = *image(index)->getLayer(0);
            const Decoded d = decode(layer);
            // Left and middle columns align left, the right one right; rows alike.
            const int px = col == 2 ? xs[col] + ws[col] - layer.width : xs[col];
            const int py = row == 2 ? ys[row] + hs[row] - layer.height : ys[row];
            const bool repeatX = col == 1, repeatY = row == 1;
            for (int y = ys[row]; y < ys[row] + hs[row]; ++y)
                for (int x = xs[col]; x < xs[col] + ws[col]; ++x) {
                    int lx = x - px, ly = y - py;
                    if (repeatX)
                        lx = ((lx % layer.width) + layer.width) % layer.width;
                    if (repeatY)
                        ly = ((ly % layer.height) + layer.height) % layer.height;
                    const int a = d.alphaAt(lx, ly);
                    if (a == 0)
                        continue;
                    int& v = f.value[static_cast<size_t>(y) * W + x];
                    int& under = f.alpha[static_cast<size_t>(y) * W + x];
                    v = (d.valueAt(lx, ly) * a + v * (255 - a)) / 255;
                    under = std::min(255, a + under * (255 - a) / 255);
                }
        }
    return f;
}

class EmbeddedFrame : public ::testing::TestWithParam<FrameCase> {};

// A 137 × 53 frame: its edges tile without a seam (every column of the top and
// bottom bands alike, every row of the side bands alike, within the coder's
// dithering), the corners meet the edges, and the fill is the inside's intensity.
TEST_P(EmbeddedFrame, TilesWithoutASeamAroundTheInsideIntensity) {
    const FrameCase& c = GetParam();
    REQUIRE_SET(c.set);
    kortest::ScopedUIScale scale(1.0);
    const auto set = loadSet(c.set);
    const FramePicture f = drawFrame(*set, c.first, 137, 53);
    ASSERT_GT(f.left, 0);
    ASSERT_GT(f.top, 0);
    constexpr int kDither = 2;
    const auto bandAlongX = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = f.left - 1; x <= f.width - f.right; ++x)
                EXPECT_LE(std::abs(f.valueAt(x, y) - f.valueAt(f.left, y)), kDither)
                    << c.set << " " << c.first << " at " << x << ", " << y;
    };
    const auto bandAlongY = [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = f.top - 1; y <= f.height - f.bottom; ++y)
                EXPECT_LE(std::abs(f.valueAt(x, y) - f.valueAt(x, f.top)), kDither)
                    << c.set << " " << c.first << " at " << x << ", " << y;
    };
    bandAlongX(0, f.top);
    if (!c.bottomRows)
        return;
    ASSERT_GT(f.right, 0);
    ASSERT_GT(f.bottom, 0);
    bandAlongX(f.height - f.bottom, f.height);
    bandAlongY(0, f.left);
    bandAlongY(f.width - f.right, f.width);
    // The fill is the inside's intensity and continues the inside of the edges.
    EXPECT_EQ(f.fill, c.inside);
    EXPECT_LE(std::abs(f.valueAt(f.left - 1, f.height / 2) - f.fill), kDither);
    EXPECT_LE(std::abs(f.valueAt(f.width - f.right, f.height / 2) - f.fill), kDither);
    EXPECT_LE(std::abs(f.valueAt(f.width / 2, f.top - 1) - f.fill), kDither);
    EXPECT_LE(std::abs(f.valueAt(f.width / 2, f.height - f.bottom) - f.fill), kDither);
    // The bottom-right corner begins row 0 with two opaque pixels of the fill.
    const Decoded corner = decode(*set->getImage(c.first + 5)->getLayer(0));
    EXPECT_EQ(corner.alphaAt(0, 0), 255);
    EXPECT_EQ(corner.alphaAt(1, 0), 255);
    EXPECT_EQ(corner.valueAt(0, 0), f.fill);
    EXPECT_EQ(corner.valueAt(1, 0), f.fill);
}

INSTANTIATE_TEST_SUITE_P(Frames, EmbeddedFrame, ::testing::ValuesIn(kFrames),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                             return std::string(info.param.set) + "_" + std::to_string(info.param.first);
                         });

// ---- The control surface ----

// Where an image lies about its drawing position.
enum class Anchor {
    Centred,  // centred (or half a pixel beside, for the variants)
    Start,    // starts at its position (the rubber band's strips)
    Body,     // a slider bar's body: starts at its position along the bar, centred across it
    NearCap,  // a bar's near cap: centred across, its ink running on from the position along the bar
    FarCap,   // a bar's far cap: centred across, its ink ending at the position
};

struct SurfaceSize {
    int first, last;
    int width, height;
    Anchor anchor;
    double shiftX = 0.0, shiftY = 0.0; // the ink's centre from the drawing position (centred images)
};

TEST(EmbeddedSurface, ImagesHaveTheSurfaceSizesAtEveryScale) {
    REQUIRE_SET("csurface");
    std::vector<SurfaceSize> sizes;
    for (int base : {0, 10, 20, 30, 40}) {
        const int s = base < 30 ? 20 : 30;
        sizes.push_back({base, base, s, s, Anchor::Centred, 0.0, 0.0});
        sizes.push_back({base + 1, base + 1, s + 1, s, Anchor::Centred, 0.5, 0.0});
        sizes.push_back({base + 2, base + 2, s, s + 1, Anchor::Centred, 0.0, 0.5});
        sizes.push_back({base + 3, base + 3, s + 1, s + 1, Anchor::Centred, 0.5, 0.5});
    }
    sizes.push_back({50, 53, 53, 2, Anchor::Start});
    sizes.push_back({60, 63, 2, 53, Anchor::Start});
    for (int group : {100, 200}) {
        const bool vertical = group == 100;
        const int w = vertical ? 25 : 40, h = vertical ? 40 : 25;
        sizes.push_back({group, group + 1, w, h, Anchor::Centred});
        sizes.push_back({group + 2, group + 2, w, h, Anchor::NearCap});
        sizes.push_back({group + 3, group + 3, vertical ? 25 : 480, vertical ? 480 : 25, Anchor::Body});
        sizes.push_back({group + 4, group + 4, w, h, Anchor::FarCap});
    }
    for (double s : kUIScales) {
        kortest::ScopedUIScale scale(s);
        const auto set = loadSet("csurface");
        for (const SurfaceSize& z : sizes)
            for (int n = z.first; n <= z.last; ++n) {
                const CImage* image = set->getImage(n);
                ASSERT_NE(image, nullptr) << n;
                const CImageLayer& layer = *image->getLayer(0);
                EXPECT_EQ(layer.width, static_cast<int>(std::ceil(z.width * s - 1e-9))) << n << " at " << s;
                EXPECT_EQ(layer.height, static_cast<int>(std::ceil(z.height * s - 1e-9))) << n << " at " << s;
                if (s != 1.0)
                    continue;
                const Decoded d = decode(layer);
                const SetInkBox ink = inkOf(d);
                ASSERT_FALSE(ink.empty()) << n;
                double cx = 0, cy = 0;
                inkCentre(d, cx, cy);
                const bool vertical = n >= 100 && n < 200;
                // Across a slider's bar (x for a vertical group, y for a horizontal one)
                // and along it.
                const double across = vertical ? cx : cy, along = vertical ? cy : cx;
                const int alongFirst = vertical ? ink.y0 : ink.x0, alongLast = vertical ? ink.y1 : ink.x1;
                switch (z.anchor) {
                case Anchor::Centred:
                    EXPECT_NEAR((ink.x0 + ink.x1 + 1) / 2.0, z.shiftX, 0.5) << n;
                    EXPECT_NEAR((ink.y0 + ink.y1 + 1) / 2.0, z.shiftY, 0.5) << n;
                    EXPECT_NEAR(cx, z.shiftX, 0.3) << n;
                    EXPECT_NEAR(cy, z.shiftY, 0.3) << n;
                    break;
                case Anchor::Start:
                    EXPECT_GE(ink.x0, 0) << n;
                    EXPECT_GE(ink.y0, 0) << n;
                    EXPECT_EQ(ink.x1 - ink.x0 + 1, z.width) << n;
                    EXPECT_EQ(ink.y1 - ink.y0 + 1, z.height) << n;
                    break;
                case Anchor::Body:
                    EXPECT_NEAR(across, 0.0, 0.3) << n;
                    EXPECT_EQ(alongFirst, 0) << n;
                    EXPECT_EQ(alongLast, 479) << n;
                    break;
                case Anchor::NearCap:
                    EXPECT_NEAR(across, 0.0, 0.3) << n;
                    EXPECT_GT(along, 0.0) << n;
                    EXPECT_GE(alongFirst, -4) << n;
                    break;
                case Anchor::FarCap:
                    EXPECT_NEAR(across, 0.0, 0.3) << n;
                    EXPECT_LT(along, 0.0) << n;
                    EXPECT_LE(alongLast, 3) << n;
                    break;
                }
            }
    }
}

// ---- The ruler ----

TEST(EmbeddedRuler, EachTickInksTheSideItsIndexNames) {
    REQUIRE_SET("ruler");
    kortest::ScopedUIScale scale(1.0);
    const auto set = loadSet("ruler");
    int lengths[3][8] = {};
    for (int i = 0; i < 24; ++i) {
        const int outward = i % 2, side = (i / 2) % 4, level = i / 8;
        const Decoded d = decode(*set->getImage(i)->getLayer(0));
        const SetInkBox ink = inkOf(d);
        ASSERT_FALSE(ink.empty()) << i;
        // Top and bottom ticks stand across a horizontal edge: one pixel wide at
        // their point's column; left and right ticks lie along a row.
        const bool vertical = side < 2;
        if (vertical) {
            EXPECT_EQ(ink.x0, 0) << i;
            EXPECT_EQ(ink.x1, 0) << i;
        } else {
            EXPECT_EQ(ink.y0, 0) << i;
            EXPECT_EQ(ink.y1, 0) << i;
        }
        // Outward ticks ink the side their index names (top: above the point,
        // bottom: below it, left: left of it, right: right of it); inward ones the
        // other side.
        const bool beforePoint = (side == 0 || side == 2) == (outward == 1);
        if (vertical) {
            if (beforePoint)
                EXPECT_LT(ink.y1, 0) << i;
            else
                EXPECT_GE(ink.y0, 0) << i;
        } else {
            if (beforePoint)
                EXPECT_LT(ink.x1, 0) << i;
            else
                EXPECT_GE(ink.x0, 0) << i;
        }
        lengths[level][i % 8] = vertical ? ink.y1 - ink.y0 + 1 : ink.x1 - ink.x0 + 1;
    }
    for (int k = 0; k < 8; ++k) {
        EXPECT_LT(lengths[0][k], lengths[1][k]) << k;
        EXPECT_LT(lengths[1][k], lengths[2][k]) << k;
    }
}

// ---- Scroll bars, icons and the texture ----

// The scroll bar's pieces at the sizes its layout counts on: the track 22 across,
// the thumb's body 20 x 40, its caps 20 x 20 and grips 20 x 16 (turned for the
// horizontal bar), the buttons and the pan handle 22 x 22.
TEST(EmbeddedScroller, PiecesHaveTheBarsSizes) {
    REQUIRE_SET("scroller");
    kortest::ScopedUIScale scale(1.0);
    const auto set = loadSet("scroller");
    const struct {
        int number, width, height;
    } sizes[] = {{0, 22, -1},  {1, 20, 40},  {2, 20, 20},  {3, 20, 20},  {4, 20, 16},  {5, 20, 16},
                 {6, 22, 22},  {7, 22, 22},  {8, 22, 22},  {9, 22, 22},  {10, -1, 22}, {11, 40, 20},
                 {12, 20, 20}, {13, 20, 20}, {14, 16, 20}, {15, 16, 20}, {16, 22, 22}, {17, 22, 22},
                 {18, 22, 22}, {19, 22, 22}, {20, 22, 22}, {21, 22, 22}};
    for (const auto& z : sizes) {
        const CImage* image = set->getImage(z.number);
        ASSERT_NE(image, nullptr) << z.number;
        if (z.width >= 0)
            EXPECT_EQ(image->getLayer(0)->width, z.width) << z.number;
        if (z.height >= 0)
            EXPECT_EQ(image->getLayer(0)->height, z.height) << z.number;
    }
}

// The button set's icons stand in a line of text: 11 high at 1.0, the body of the
// base font, and drawn from the line's top.
TEST(EmbeddedButton, IconsAreAsHighAsTheTextBody) {
    REQUIRE_SET("button");
    kortest::ScopedUIScale scale(1.0);
    const auto set = loadSet("button");
    int icons = 0;
    for (int n = 30; n < set->getImageCount(); ++n)
        if (const CImage* image = set->getImage(n)) {
            ++icons;
            for (int l = 0; l < image->getLayerCount(); ++l) {
                EXPECT_EQ(image->getLayer(l)->height, 11) << n;
                const SetInkBox ink = inkOf(decode(*image->getLayer(l)));
                EXPECT_GE(ink.y0, 0) << n;
                EXPECT_LE(ink.y1, 10) << n;
            }
        }
    EXPECT_EQ(icons, 18);
}

// The panels' texture repeats without a seam where the tile size is whole (64 at
// 1.0, 80 at 1.25): across the tile's edges the shade steps no more than it does
// between neighbours inside it.
TEST(EmbeddedTexture, TilesWithoutASeam) {
    REQUIRE_SET("texture");
    for (double s : {1.0, 1.25}) {
        kortest::ScopedUIScale scale(s);
        const auto set = loadSet("texture");
        const CImageLayer& layer = *set->getImage(0)->getLayer(0);
        const int size = static_cast<int>(std::lround(64 * s));
        ASSERT_EQ(layer.width, size);
        ASSERT_EQ(layer.height, size);
        const Decoded d = decode(layer);
        double inside = 0, across = 0;
        for (int a = 0; a < size; ++a) {
            for (int b = 0; b + 1 < size; ++b) {
                EXPECT_EQ(d.alphaAt(b, a), 255) << b << ", " << a;
                inside += std::abs(d.valueAt(b + 1, a) - d.valueAt(b, a)) + std::abs(d.valueAt(a, b + 1) - d.valueAt(a, b));
            }
            across += std::abs(d.valueAt(0, a) - d.valueAt(size - 1, a)) + std::abs(d.valueAt(a, 0) - d.valueAt(a, size - 1));
        }
        inside /= 2.0 * size * (size - 1);
        across /= 2.0 * size;
        EXPECT_GT(inside, 0.2) << "the texture has no grain at " << s;
        EXPECT_LE(across, 1.5 * inside + 0.5) << "a seam at " << s << " (inside " << inside << ")";
    }
}

// ---- Contact sheets ----

// How the views colour a set's slots: per slot a palette name, and for some
// images other names.
struct SheetColours {
    const char* set;
    std::vector<std::string> slots;
    std::vector<std::pair<std::pair<int, int>, std::vector<std::string>>> images;
};

const std::vector<SheetColours>& sheetColours() {
    static const std::vector<SheetColours> colours = {
        {"autoscroll", {"Action"}, {}},
        {"button",
         {"Button"},
         {{{21, 28}, {"Button_Active"}}, {{30, 80}, {"ButtonText", "Action"}}}},
        {"buttonab", {"ButtonAB", "ButtonABIndicator"}, {}},
        {"checkbox", {"Checkbox"}, {{{2, 2}, {"CheckboxTick"}}}},
        {"close", {"Action"}, {}},
        {"csurface",
         {"Custom1"},
         {{{10, 63}, {"CSSelectLine"}}, {{102, 104}, {"CSSliderBarPit"}}, {{202, 204}, {"CSSliderBarPit"}}}},
        {"editbox", {"Background"}, {}},
        {"frame", {"Panel"}, {}},
        {"groupcaption", {"Border"}, {}},
        {"history", {"ComplexButton"}, {{{4, 6}, {"ComplexButton_Active"}}}},
        {"instancename", {"WindowTitle"}, {}},
        {"knob", {"Knob", "KnobIndicator", "Custom1"}, {{{100, 100}, {"KnobLabels"}}}},
        {"levelmeter", {"LevelMeter"}, {}},
        {"listoutline", {"Action"}, {}},
        {"palicon", {"PalIconDefault", "PalIconDefaultOuter", "PalIconDefaultInner", "PalIconDefaultText"}, {}},
        {"popup", {"Border"}, {}},
        {"popup2", {"Background"}, {}},
        {"ruler", {"PanelText"}, {}},
        {"scroller", {"ScrollerBar"}, {{{0, 0}, {"ScrollerBarNeutralBG"}}, {{10, 10}, {"ScrollerBarNeutralBG"}},
                                        {{6, 9}, {"ScrollerButton"}}, {{16, 21}, {"ScrollerButton"}}}},
        {"statusbar", {"WindowTitle"}, {}},
        {"texture", {"PanelTexture"}, {}},
        {"korvalo", {"Panel"}, {}},
    };
    return colours;
}

class EmbeddedImageSetGolden : public ::testing::TestWithParam<std::string> {};

// Every image of a set at 1.0, in number order, flowed left to right, each layer
// tinted as its view tints it, on the Default palette's panel: compared with the
// golden picture within 2 a channel.
TEST_P(EmbeddedImageSetGolden, EveryImageMatchesTheGoldenContactSheet) {
    const std::string name = GetParam();
    kortest::ScopedUIScale scale(1.0);
    const auto set = loadSet(name);
    const auto palette = loadPalette("Default");
    const SheetColours* colours = nullptr;
    for (const SheetColours& c : sheetColours())
        if (name == c.set)
            colours = &c;
    ASSERT_NE(colours, nullptr) << name;

    // Each image's box: its frame and its coded pixels, from its drawing position.
    struct Placed {
        int number, x, y;
        SetInkBox box;
    };
    constexpr int kGap = 6, kSheetWidth = 600;
    std::vector<Placed> placed;
    int x = kGap, y = kGap, rowHeight = 0, width = 0;
    for (int n = 0; n < set->getImageCount(); ++n) {
        const CImage* image = set->getImage(n);
        if (image == nullptr)
            continue;
        SetInkBox box{0, 0, 0, 0};
        for (int l = 0; l < image->getLayerCount(); ++l) {
            const CImageLayer& layer = *image->getLayer(l);
            box.x0 = std::min({box.x0, layer.left});
            box.y0 = std::min({box.y0, layer.top});
            box.x1 = std::max({box.x1, layer.width, layer.left + layer.codedWidth});
            box.y1 = std::max({box.y1, layer.height, layer.top + layer.codedHeight});
        }
        const int w = box.x1 - box.x0, h = box.y1 - box.y0;
        if (x > kGap && x + w + kGap > kSheetWidth) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        placed.push_back({n, x - box.x0, y - box.y0, box});
        x += w + kGap;
        rowHeight = std::max(rowHeight, h);
        width = std::max(width, x);
    }
    const int height = y + rowHeight + kGap;
    ASSERT_GT(width, 0);
    CLinearBitmapDC bitmap;
    bitmap.resize(width, height);
    const CRectangleInt all{0, 0, width, height};
    bitmap.drawFilledRect(all, &colour(*palette, "Panel"), 255);
    for (const Placed& p : placed) {
        const CImage* image = set->getImage(p.number);
        std::vector<std::string> slots = colours->slots;
        for (const auto& [numbers, names] : colours->images)
            if (p.number >= numbers.first && p.number <= numbers.second)
                slots = names;
        for (int l = 0; l < image->getLayerCount(); ++l) {
            const CImageLayer* layer = image->getLayer(l);
            const std::string& colourName = slots[std::min<size_t>(layer->colorIndex, slots.size() - 1)];
            bitmap.drawImageLayer(layer, p.x, p.y, all, &colour(*palette, colourName), 1.0);
        }
    }
    EXPECT_TRUE(kortest::sheetMatchesGolden(bitmap, width, height, "Plugins/DeepThump/Imagesets/" + name, 2));
}

INSTANTIATE_TEST_SUITE_P(Imagesets, EmbeddedImageSetGolden, ::testing::ValuesIn(embeddedSets()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// ---- Embedding ----

// The embedder writes each block as string literals; every graphics resource (all
// byte values, megabytes of them) reads back exactly as gfxgen wrote its file.
TEST(EmbeddedGraphics, EveryGraphicsResourceHoldsItsGeneratedFileByteForByte) {
    const std::string folder = kortest::buildPath("KOR_GFX_FOLDER");
    const std::string prefix = "../../../Gfx/";
    int rows = 0;
    for (const CApplication::CResourceEntry* row = ProductResources; row->block != nullptr; ++row) {
        const std::string name = row->name;
        if (name.rfind(prefix, 0) != 0)
            continue;
        ++rows;
        const std::string path = folder + "/" + name.substr(prefix.size());
        const std::string file = kortest::readFile(path);
        ASSERT_FALSE(file.empty()) << path;
        const std::vector<uint8_t> embedded = resourceBytes(name);
        ASSERT_EQ(embedded.size(), file.size()) << name;
        EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), reinterpret_cast<const uint8_t*>(file.data())))
            << name;
    }
    EXPECT_GE(rows, 16);
}

// ---- The start-up ----

struct ImageStartUpCase {
    const char* scale;
    double u;
};

class ImageSetStartUp : public ::testing::TestWithParam<ImageStartUpCase> {};

// The product's own start-up, with the scale stored: the 22 image-set objects under
// "shared::is", each with its set loaded at that scale, every layer pointing into
// the embedded resource (no coded block of its own); no error or not-found line in
// the log; and the text layout's lookups by set path and range name.
TEST_P(ImageSetStartUp, LoadsEveryImageSetIntoTheSharedTree) {
    const ImageStartUpCase& c = GetParam();
    kortest::TempFolder folder;
    kortest::storeUIScale(folder, c.scale);
    const kortest::ChildResult child = kortest::runInChild([&](kortest::ChildReport& report) {
        kortest::usePreferencesIn(folder);
        kortest::RecordingConsole console;
        startUpApplication();
        report["application"] = Application != nullptr ? "set" : "null";
        report["bad-log"] = kortest::startUpFaults(console);
        if (Application == nullptr) {
            unloadApplication();
            return;
        }
        // Each set: its name, images, layers, and whether every layer shares the
        // resource's bytes.
        std::string sets;
        long layers = 0, ownBlocks = 0;
        const CObject* is = CObject::SharedObject ? CObject::SharedObject->findObjectInternal(CString("is")) : nullptr;
        for (int i = 0; is != nullptr && i < is->getChildCount(); ++i) {
            const auto* object = dynamic_cast<const CImageSetObject*>(is->getChild(i));
            const std::string full = object ? std::string(object->getFullName().convertToASCII().c_str()) : "?";
            sets += full.substr(full.rfind('.') + 1);
            const CImageSet* set = object ? object->getImageSet() : nullptr;
            int images = 0;
            for (int n = 0; set != nullptr && n < set->getImageCount(); ++n)
                if (const CImage* image = set->getImage(n)) {
                    ++images;
                    for (int l = 0; l < image->getLayerCount(); ++l) {
                        ++layers;
                        if (image->getLayer(l)->sharedData == nullptr || image->getLayer(l)->codedData.getCapacity() != 0)
                            ++ownBlocks;
                    }
                }
            sets += "=" + std::to_string(images) + " ";
        }
        report["sets"] = sets;
        report["layers"] = std::to_string(layers);
        report["own-blocks"] = std::to_string(ownBlocks);
        const CImage* knob = CImageSetObject::findImage(CString("is.knob"), CString(""), false);
        report["knob-frame"] = knob ? std::to_string(knob->getLayer(0)->width) + "x" +
                                          std::to_string(knob->getLayer(0)->height)
                                    : "none";

        // The lookups of the text layout, and what they log.
        const auto number = [](const char* path, const CImage* image) {
            const CObject* object = CObject::SharedObject->findObjectInternal(CString(path));
            const auto* sets = dynamic_cast<const CImageSetObject*>(object);
            for (int n = 0; image != nullptr && sets != nullptr && n < sets->getImageSet()->getImageCount(); ++n)
                if (sets->getImageSet()->getImage(n) == image)
                    return std::to_string(n);
            return std::string("none");
        };
        const size_t before = console.lines().size();
        report["IconLMB"] = number("is.button", CImageSetObject::findImage(CString("is.button"), CString("IconLMB"), false));
        report["Pushed"] = number("is.button", CImageSetObject::findImage(CString("is.button"), CString("Pushed"), false));
        report["scroller"] = number("is.scroller", CImageSetObject::findImage(CString("is.scroller"), CString(""), false));
        report["arrow"] =
            number("is.listoutline", CImageSetObject::findImage(CString("is.listoutline"), CString("Arrow"), false));
        report["lookup-log"] = std::to_string(console.lines().size() - before);
        unloadApplication();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    const kortest::ChildReport& report = child.report;
    EXPECT_EQ(report.at("application"), "set");
    EXPECT_EQ(report.at("bad-log"), "");
    EXPECT_EQ(report.at("sets"), "autoscroll=2 button=42 buttonab=3 checkbox=3 close=2 csurface=38 editbox=8 frame=8 "
                                 "groupcaption=3 history=6 instancename=8 knob=86 levelmeter=8 listoutline=1 "
                                 "palicon=2 popup=8 popup2=8 ruler=24 scroller=22 statusbar=8 texture=1 korvalo=1 ");
    EXPECT_EQ(report.at("layers"), "475");
    EXPECT_EQ(report.at("own-blocks"), "0");
    EXPECT_EQ(report.at("knob-frame"), std::to_string(static_cast<int>(std::ceil(70 * c.u - 1e-9))) + "x" +
                                           std::to_string(static_cast<int>(std::ceil(74 * c.u - 1e-9))));
    EXPECT_EQ(report.at("IconLMB"), "40");
    EXPECT_EQ(report.at("Pushed"), "11");
    EXPECT_EQ(report.at("scroller"), "0");
    EXPECT_EQ(report.at("arrow"), "10");
    EXPECT_EQ(report.at("lookup-log"), "0");
}

INSTANTIATE_TEST_SUITE_P(Scales, ImageSetStartUp,
                         ::testing::Values(ImageStartUpCase{"0.8", 0.8}, ImageStartUpCase{"1.0", 1.0},
                                           ImageStartUpCase{"1.25", 1.25}));

} // namespace
