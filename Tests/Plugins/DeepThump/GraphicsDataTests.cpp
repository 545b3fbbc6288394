// The graphics data sets the product embeds (made at build time by gfxgen from
// DeepThump/Gfx): the five palettes, the brush set and the ten fonts, read through
// the product's resource table with the system's own readers; and a golden picture
// of every font's glyphs at the three stored scales. And the real start-up, which
// loads them all into the shared tree at each user-interface scale.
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
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Services/CApplication.h"
#include "Core/Services/CLocalSettings.h"
#include "Plugins/DeepThump/Application.h"
#include "Plugins/DeepThump/ApplicationTables.h"
#include "Plugins/DeepThump/EmbeddedData.h"
#include "Support/ChildProcess.h"
#include "Support/ErrorChain.h"
#include "Support/GoldenImages.h"
#include "Support/GraphicsFixtures.h"
#include "Support/ProductStartUp.h"
#include "Support/RecordingConsole.h"
#include "Support/ScopedUIScale.h"
#include "Support/TempFolder.h"
#include "UI/Graphics/CBrushSet.h"
#include "UI/Graphics/CBrushSetObject.h"
#include "UI/Graphics/CColor.h"
#include "UI/Graphics/CFont.h"
#include "UI/Graphics/CFontObject.h"
#include "UI/Graphics/CImageLayer.h"
#include "UI/Graphics/CImageScaler.h"
#include "UI/Graphics/CLinearBitmapDC.h"
#include "UI/Graphics/CPalette.h"
#include "UI/Graphics/CPaletteObject.h"

using namespace kor;
using kortest::colour;
using kortest::loadPalette;
using kortest::paletteName;
using kortest::registerProductResources;
using kortest::resourceBytes;

namespace {

std::string str(const CString& s) { return std::string(s.convertToASCII().c_str()); }

// Converts through the ASCII form so names can be compared, sorted and written into gtest failure
// messages as std::string.
const char* const kPalettes[] = {"Blue", "Default", "Green", "Military", "Red"};

// Two colours count as the same when all 256 entries of each of the three channel ramps match;
// opacity is not compared here.
bool sameRamps(const CColor& a, const CColor& b) {
    return std::equal(a.rampR, a.rampR + 256, b.rampR) && std::equal(a.rampG, a.rampG + 256, b.rampG) &&
           std::equal(a.rampB, a.rampB + 256, b.rampB);
}

bool endsWith(const std::string& s, const std::string& tail) {
    // Checking the size first keeps the compare offset from underflowing when tail is longer than
    // s.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The caller must pass a name that ends in "Hover". Cutting those five letters, and then one
// trailing underscore, gives the base: "Knob_Hover" becomes "Knob", and "Alarm_ActiveHover"
// becomes "Alarm_Active".
std::string hoverBase(const std::string& name) {
    std::string base = name.substr(0, name.size() - 5);
    if (!base.empty() && base.back() == '_')
        base.pop_back();
    return base;
}

// WCAG relative luminance of an sRGB colour, and the contrast ratio of two.
double luminance(int r, int g, int b) {
    // Maps one 0–255 channel to linear light. Values up to 0.04045 of full scale take the straight
    // segment and the rest take the 2.4 power curve, so black gives 0.0 and white gives 1.0.
    const auto lin = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so luminance runs from 0 for black to 1 for white.
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// Each colour is read from entry 255 of its ramps, which the ramp check below treats as the colour
// that assign was given. The ratio runs from 1 for equal colours to 21 for white on black: 1.05 /
// 0.05.
double contrast(const CColor& a, const CColor& b) {
    const double la = luminance(a.rampR[255], a.rampG[255], a.rampB[255]);
    const double lb = luminance(b.rampR[255], b.rampG[255], b.rampB[255]);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

CColor::CColorLab lab(const CColor& c) {
    CColor::CColorLab out;
    // The ramp tops are passed to the class's own converter as 0–255 doubles.
    CColor::convertRGBtoLAB(CColor::CColorRGB{double(c.rampR[255]), double(c.rampG[255]), double(c.rampB[255])}, out);
    return out;
}

double hueDegrees(const CColor& c) {
    const CColor::CColorLab l = lab(c);
    // The hue is the angle of (a*, b*) in degrees, folded into [0, 360), so −30 becomes 330.
    const double h = std::atan2(l.b, l.a) * 180.0 / 3.14159265358979323846;
    return h < 0 ? h + 360.0 : h;
}

// ---- Palettes ----

struct PaletteCase {
    // The palette's resource name, which also names the test instance.
    const char* palette;
    // The opacity expected for PanelGradient and its hover twin in this palette.
    double panelGradient;
    // The opacity expected for PanelTexture and its hover twin.
    double panelTexture;
    // How many colours have ramps unlike the same-named colour in Default; this is 0 for Default
    // itself.
    int rampsDifferingFromDefault;
};

class EmbeddedPalette : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(EmbeddedPalette, HoldsTheNamesAndFamiliesInOrderAndStoresBackToTheSameBytes) {
    const PaletteCase& c = GetParam();
    const std::vector<uint8_t> bytes = resourceBytes(paletteName(c.palette));
    // The exact size of the stored stream, the same for all five palettes.
    ASSERT_EQ(bytes.size(), 471140u);
    // The first four bytes, read little-endian, hold the stream's version, which must be 1.
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24, 1);
    const auto palette = loadPalette(c.palette);
    const auto& colours = palette->getColors();
    ASSERT_EQ(colours.getCount(), 591);
    // The stream lists the names ascending, each once; 10,024 name bytes in all.
    CMemoryReader reader(bytes.data(), static_cast<int>(bytes.size()));
    int32_t version = 0, count = 0;
    reader.readInt32(version);
    reader.readInt32(count);
    ASSERT_EQ(count, 591);
    std::string previous;
    size_t nameBytes = 0;
    for (int i = 0; i < count; ++i) {
        CString name;
        // readString returns 0 on success; a failure stops the walk before the offsets go astray.
        ASSERT_EQ(reader.readString(name), 0u);
        const std::string n = str(name);
        if (i > 0) {
            // A strictly increasing order proves both that the names are sorted and that no name
            // appears twice.
            EXPECT_LT(previous, n);
        }
        previous = n;
        nameBytes += n.size();
        // Each name is followed by a fixed-size colour record, which is skipped here.
        ASSERT_EQ(reader.consume(CColor::kStreamSize), 0u);
    }
    EXPECT_EQ(nameBytes, 10024u);
    // Exactly six families, each with 32 members whose keys are the family name, "|" and an index
    // from 0 to 31.
    ASSERT_EQ(palette->getFamilies().getCount(), 6);
    for (const char* family :
         {"Alarm", "Alarm_Active", "Alarm_ActiveHover", "Alarm_Hover", "Bypass_Active", "Bypass_ActiveHover"}) {
        const auto* node = palette->getFamilies().findNode(CString(family));
        ASSERT_NE(node, nullptr) << family;
        EXPECT_EQ(node->value, 32) << family;
        for (int k = 0; k < 32; ++k)
            EXPECT_NE(colours.findNode(CString((std::string(family) + "|" + std::to_string(k)).c_str())), nullptr);
    }
    // Storing the loaded palette again must give the embedded bytes back exactly.
    EXPECT_EQ(kortest::storeToBytes(*palette), bytes);
}

TEST_P(EmbeddedPalette, OpacitiesAreTheListedOnesAndHoverTwinsTakeTheirBase) {
    const PaletteCase& c = GetParam();
    const auto palette = loadPalette(c.palette);
    // Colours not listed here must have opacity 1.0.
    std::map<std::string, double> expected = {
        {"ButtonABTextInactive", 0.5}, {"CSSelectBG", 0.25},         {"CSSliderBarUnderlay", 0.7},
        {"GraphWeightedLines", 0.5},   {"HoveredParagraph", 0.7},    {"LevelMeterWaveform2", 0.75},
        {"WindowBlocker", 0.5},        {"PanelGradient", c.panelGradient}, {"PanelTexture", c.panelTexture}};
    // The loop iterates a copy because the "_Hover" keys it inserts sort after their bases;
    // walking the live map would reach them and add "_Hover_Hover" keys.
    for (const auto& [base, opacity] : std::map<std::string, double>(expected))
        expected[base + "_Hover"] = opacity;
    const auto& colours = palette->getColors();
    for (const auto& entry : colours) {
        const auto* node = &entry;
        const std::string name = str(node->key);
        const auto it = expected.find(name);
        EXPECT_EQ(node->value.get()->opacity, it == expected.end() ? 1.0 : it->second) << name;
    }
}

// Plain colours and family members are assign of their own colour; a hover colour
// is its base's colour 10 units of lightness brighter; families darken to black,
// or to (27, 27, 27) when their name ends in "Hover".
TEST_P(EmbeddedPalette, EveryRampIsTheOneAssignBuilds) {
    // assign is given the top RGB, 0.5, the opacity, and a lightness offset: 10 for hover colours
    // and 0 otherwise.
    const auto palette = loadPalette(GetParam().palette);
    const auto& colours = palette->getColors();
    for (const auto& entry : colours) {
        const auto* node = &entry;
        const std::string name = str(node->key);
        const CColor& stored = *node->value.get();
        CColor rebuilt;
        // A family member's key such as "Alarm_Hover|3" ends in a digit, so it takes the plain
        // branch even when its family is a hover one.
        if (endsWith(name, "Hover")) {
            const CColor& base = colour(*palette, hoverBase(name));
            // A hover colour is rebuilt from its base colour's values, so this also proves the
            // hover colour's top is derived from the base.
            rebuilt.assign(base.rampR[255], base.rampG[255], base.rampB[255], 0.5, base.opacity, 10.0);
        } else
            rebuilt.assign(stored.rampR[255], stored.rampG[255], stored.rampB[255], 0.5, stored.opacity, 0.0);
        EXPECT_TRUE(sameRamps(stored, rebuilt)) << name;
        EXPECT_EQ(rebuilt.opacity, stored.opacity) << name;
    }
    for (const auto& entry : palette->getFamilies()) {
        const std::string family = str(entry.key);
        // A family whose name ends in "Hover" ends at (27, 27, 27); every other family ends at
        // black.
        const int end = endsWith(family, "Hover") ? 27 : 0;
        const CColor& last = colour(*palette, family + "|31");
        EXPECT_EQ(last.rampR[255], end) << family;
        EXPECT_EQ(last.rampG[255], end) << family;
        EXPECT_EQ(last.rampB[255], end) << family;
        // The check starts above the largest possible luminance of 1.0, so member 0 always passes
        // and each later member must be no brighter than the one before.
        double previous = 2.0;
        for (int k = 0; k < 32; ++k) {
            const CColor& m = colour(*palette, family + "|" + std::to_string(k));
            const double y = luminance(m.rampR[255], m.rampG[255], m.rampB[255]);
            EXPECT_LE(y, previous) << family << "|" << k;
            previous = y;
        }
    }
}

TEST_P(EmbeddedPalette, DiffersFromDefaultInTheRampsOfTheThemedColoursOnly) {
    const PaletteCase& c = GetParam();
    const auto palette = loadPalette(c.palette);
    const auto reference = loadPalette("Default");
    int differing = 0;
    const auto& colours = palette->getColors();
    for (const auto& entry : colours) {
        const auto* node = &entry;
        // Looks up each colour by the same name in Default; colour() is assumed to find it in both
        // palettes.
        if (!sameRamps(*node->value.get(), colour(*reference, str(node->key))))
            ++differing;
    }
    EXPECT_EQ(differing, c.rampsDifferingFromDefault);
}

TEST_P(EmbeddedPalette, TextIsReadableOnItsBackground) {
    const auto palette = loadPalette(GetParam().palette);
    const auto& colours = palette->getColors();
    int pairs = 0;
    for (const auto& entry : colours) {
        const std::string name = str(entry.key);
        // Only the first "Text" counts: "PanelText" pairs with "Panel" and "ButtonABTextInactive"
        // with "ButtonABInactive". A name whose counterpart is missing is skipped.
        const size_t at = name.find("Text");
        if (at == std::string::npos)
            continue;
        const std::string background = name.substr(0, at) + name.substr(at + 4);
        if (colours.findNode(CString(background.c_str())) == nullptr)
            continue;
        ++pairs;
        // 4.5:1 is the WCAG AA minimum contrast for normal-size text.
        EXPECT_GE(contrast(colour(*palette, name), colour(*palette, background)), 4.5) << name << " on " << background;
    }
    // The pair count guards against renamed colours silently dropping out of the check.
    EXPECT_EQ(pairs, 116);
}

TEST_P(EmbeddedPalette, KeepsTheColoursThatCarryMeaning) {
    const auto palette = loadPalette(GetParam().palette);
    // Thirteen custom colours, told apart at a glance.
    for (int a = 1; a <= 13; ++a)
        for (int b = a + 1; b <= 13; ++b) {
            // Checks 78 pairs in all, 13 choose 2. The distance is the plain Euclidean ΔE in
            // L*a*b*, which must be at least 15.
            const CColor::CColorLab x = lab(colour(*palette, "Custom" + std::to_string(a)));
            const CColor::CColorLab y = lab(colour(*palette, "Custom" + std::to_string(b)));
            EXPECT_GE(std::sqrt((x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b)),
                      15.0)
                << "Custom" << a << " and Custom" << b;
        }
    // Meter zones green, yellow, red; the alarm red (hues in CIE L*C*h).
    struct Hue {
        const char* name;
        double low, high;
    };
    // The bands are green 110–160°, yellow 75–105° and red 15–50°. Both the first and fourth steps
    // of zone 1 must be green.
    for (const Hue& h : {Hue{"LevelMeterZone1_0", 110, 160}, Hue{"LevelMeterZone1_3", 110, 160},
                         Hue{"LevelMeterZone2_0", 75, 105}, Hue{"LevelMeterZone3_0", 15, 50},
                         Hue{"Alarm|0", 15, 50}, Hue{"Alarm_Active|0", 15, 50}}) {
        const double hue = hueDegrees(colour(*palette, h.name));
        EXPECT_GE(hue, h.low) << h.name;
        EXPECT_LE(hue, h.high) << h.name;
    }
    // A member of a family is picked by its level.
    EXPECT_EQ(palette->findColor(CString("Alarm"), 0.5), &colour(*palette, "Alarm|16"));
    EXPECT_EQ(palette->findColor(CString("Knob"), 0.0), &colour(*palette, "Knob"));
}

// Each instance lists its palette, the two panel opacities and the expected count of differing
// ramps; the palette name doubles as the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Palettes, EmbeddedPalette,
                         ::testing::Values(PaletteCase{"Default", 0.7, 0.5, 0}, PaletteCase{"Blue", 0.6, 0.1, 107},
                                           PaletteCase{"Green", 0.6, 0.1, 107}, PaletteCase{"Military", 1.0, 0.5, 85},
                                           PaletteCase{"Red", 1.0, 0.5, 107}),
                         [](const auto& info) { return std::string(info.param.palette); });

// The previews of the palette selector show each palette's own colours, the same
// in all five palettes.
TEST(EmbeddedPalettes, PalettePreviewsShowEachPaletteAndAgreeEverywhere) {
    // All five palettes are loaded once, so every preview can be looked up in every palette.
    std::map<std::string, std::unique_ptr<CPalette>> all;
    for (const char* p : kPalettes)
        all[p] = loadPalette(p);
    for (const char* p : kPalettes) {
        const CPalette& own = *all[p];
        const std::string icon = std::string("PalIcon") + p;
        // An empty part is the icon's main fill, which shows the palette's Action colour. Inner,
        // Outer and Text show Panel, Border and PanelText.
        for (const auto& [part, role] : std::map<std::string, std::string>{
                 {"", "Action"}, {"Inner", "Panel"}, {"Outer", "Border"}, {"Text", "PanelText"}})
            for (const char* q : kPalettes) {
                // Palette q's copy of palette p's preview must equal p's own role colour, so the
                // selector looks the same whichever palette is active.
                EXPECT_TRUE(sameRamps(colour(*all[q], icon + part), colour(own, role))) << icon << part << " in " << q;
                // The hover variants are not tied to a role; they only have to agree across all
                // five palettes.
                EXPECT_TRUE(sameRamps(colour(*all[q], icon + part + "_Hover"), colour(*all[p], icon + part + "_Hover")));
            }
    }
}

// ---- The brush set ----

const char* const kBrushes = "../../../Gfx/Brushes/brushes.bs";

// The product's resources are registered before the set is loaded by its source path. A load error
// is recorded without stopping, and the set is returned anyway so later assertions can report.
std::unique_ptr<CBrushSet> loadBrushes() {
    registerProductResources();
    auto set = std::make_unique<CBrushSet>();
    if (unsigned long code = set->loadSet(CString(kBrushes)))
        ADD_FAILURE() << kortest::takeErrorText(code);
    return set;
}

struct BrushScaleCase {
    // The user-interface scale in force while the set loads.
    double scale;
    // The mask side in pixels of each of the three brushes at this scale.
    int sizes[3];
    // The radius of each brush at this scale.
    double radii[3];
};

class EmbeddedBrushes : public ::testing::TestWithParam<BrushScaleCase> {};

TEST_P(EmbeddedBrushes, HoldTheTableSizesAndRadiiAndRoundPens) {
    const BrushScaleCase& c = GetParam();
    // The scale applies to everything loaded inside this scope.
    kortest::ScopedUIScale scale(c.scale);
    // The stored resource is the same size whatever the scale in force.
    EXPECT_EQ(resourceBytes(kBrushes).size(), 37648u);
    const auto set = loadBrushes();
    ASSERT_EQ(set->getCount(), 3);
    const double widths[3] = {0.0, 1.48, 2.96};
    for (int b = 0; b < 3; ++b) {
        const CBrush& brush = *set->getBrush(b);
        EXPECT_EQ(brush.width, widths[b]);
        // Four sub-pixel bits give 16 positions per axis, hence the 256 masks walked below.
        EXPECT_EQ(brush.subPixelBits, 4u);
        EXPECT_EQ(brush.maskSize, c.sizes[b]) << b;
        EXPECT_NEAR(brush.radius, c.radii[b], 1e-12) << b;
        // Brush 0 has width 0 and no pen area, so only its size and radius are checked.
        if (b == 0)
            continue;
        // The masks cover the pen's area, each moved by (i, j) / 16 pixel from mask 0.
        // On average within 5 %; a single mask of the thin pen (16 pixels rounded
        // after error diffusion) strays up to 5.8 %, so each is held to 6 %.
        const int n = brush.maskSize;
        // At full coverage a pixel counts 255. At scale 1.0 the 1.48 pen has radius 0.74, so the
        // expected sum is 255 × π × 0.5476 ≈ 438.7.
        const double area = 255.0 * 3.14159265358979323846 * std::pow(c.scale * brush.width / 2.0, 2.0);
        double cx0 = 0.0, cy0 = 0.0, total = 0.0;
        for (int m = 0; m < 256; ++m) {
            // The masks lie back to back, n × n bytes each, so mask m starts at m·n².
            const unsigned char* mask = brush.getMasks() + m * n * n;
            double sum = 0.0, sx = 0.0, sy = 0.0;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    sum += mask[y * n + x];
                    sx += mask[y * n + x] * x;
                    sy += mask[y * n + x] * y;
                }
            EXPECT_NEAR(sum, area, 0.06 * area) << "brush " << b << " mask " << m;
            total += sum;
            if (m == 0) {
                // Mask 0's centroid is the reference; every other mask's centroid is measured from
                // it.
                cx0 = sx / sum;
                cy0 = sy / sum;
            }
            // Mask m should sit (m mod 16)/16 pixel right and (m div 16)/16 pixel down of mask 0,
            // within a tenth of a pixel; mask 17 sits 1/16 right and 1/16 down.
            EXPECT_NEAR(sx / sum - cx0, (m % 16) / 16.0, 0.1) << "brush " << b << " mask " << m;
            EXPECT_NEAR(sy / sum - cy0, (m / 16) / 16.0, 0.1) << "brush " << b << " mask " << m;
        }
        // The mean over all 256 masks is held to the tighter 5 %.
        EXPECT_NEAR(total / 256.0, area, 0.05 * area) << "brush " << b;
    }
}

// Each table radius is 0.5 plus half the scaled width: at 0.8 the 2.96 pen gives 0.5 + 1.184 =
// 1.684. Mask sides grow only at 1.25.
INSTANTIATE_TEST_SUITE_P(Scales, EmbeddedBrushes,
                         ::testing::Values(BrushScaleCase{0.8, {2, 4, 5}, {0.5, 1.092, 1.684}},
                                           BrushScaleCase{1.0, {2, 4, 5}, {0.5, 1.24, 1.98}},
                                           BrushScaleCase{1.25, {2, 4, 6}, {0.5, 1.425, 2.35}}));

TEST(EmbeddedBrushSet, PenOfWidth148IsTheDescribedOneAndWhatCompileMakesNow) {
    kortest::ScopedUIScale scale(1.0);
    const auto set = loadBrushes();
    ASSERT_EQ(set->getCount(), 3);
    const unsigned char* masks = set->getBrush(1)->getMasks();
    // At scale 1.0 the 1.48 pen's masks are 4 × 4, so these 16 values are mask 0 row by row. Mask
    // 8 is shifted half a pixel right, and its rows mirror mask 0's.
    const int mask0[16] = {33, 92, 2, 0, 94, 207, 8, 0, 2, 7, 0, 0, 0, 0, 0, 0};
    const int mask8[16] = {2, 93, 32, 0, 8, 208, 92, 0, 0, 8, 2, 0, 0, 0, 0, 0};
    for (int k = 0; k < 16; ++k) {
        // Each byte may differ from the listed value by at most 2.
        EXPECT_NEAR(masks[k], mask0[k], 2) << k;
        EXPECT_NEAR(masks[8 * 16 + k], mask8[k], 2) << k;
    }
    // The embedded brush is compile's brush of that width now (the source's B and V).
    CBrushSet made;
    CImageScaler scaler;
    // The brush is compiled with standard output silenced, so its printing does not clutter the
    // test log.
    kortest::withoutStandardOutput([&] { made.addBrush().compile(&scaler, 1.48, 64, 4); });
    std::vector<uint8_t> brushBytes = kortest::storeToBytes(made);
    // Dropping the first 8 stored bytes leaves only the brush record for the comparison.
    brushBytes.erase(brushBytes.begin(), brushBytes.begin() + 8);
    const std::vector<uint8_t> embedded = resourceBytes(kBrushes);
    // The embedded set is taken to hold the 1.48 brush at 8 + brush0, past the first 8 bytes and
    // the 0-width brush's record.
    const size_t brush0 = 16 + 24 + 3 * (16 + 1024);
    // The size check keeps the comparison from reading past the end of the resource.
    ASSERT_GE(embedded.size(), 8 + brush0 + brushBytes.size());
    EXPECT_TRUE(std::equal(brushBytes.begin(), brushBytes.end(), embedded.begin() + 8 + brush0));
}

// ---- The fonts ----

struct FontCase {
    // The resource file name under Gfx/Fonts.
    const char* file;
    // Line metrics at scale 1.0; ascent plus descent is the glyph frame height.
    int ascent, descent, internalLeading;
    int smallest, largest, space; // advances at scale 1.0
};

// Each regular font has a bold twin. The twins share advances, but small_b and title_b differ from
// their regular fonts in some metrics.
const FontCase kFonts[] = {
    {"base.fnt", 14, 3, 3, 3, 15, 4},     {"base_b.fnt", 14, 3, 3, 3, 15, 4},
    {"micro.fnt", 14, 3, 2, 2, 10, 3},    {"micro_b.fnt", 14, 3, 2, 2, 10, 3},
    {"micro-sm.fnt", 11, 3, 2, 2, 8, 2},  {"micro-sm_b.fnt", 11, 3, 2, 2, 8, 2},
    {"small.fnt", 10, 3, 3, 2, 11, 3},    {"small_b.fnt", 10, 3, 3, 3, 11, 3},
    {"title.fnt", 16, 5, 4, 5, 18, 5},    {"title_b.fnt", 17, 5, 5, 5, 18, 5},
};

// The three user-interface scales the fonts are checked and drawn at, in drawing order from top to
// bottom.
const double kScales[] = {0.8, 1.0, 1.25};

// The path the resource table knows each font by.
std::string fontName(const FontCase& c) { return std::string("../../../Gfx/Fonts/") + c.file; }

// The 188 character codes every font has a glyph for.
std::vector<int> glyphCodes() {
    // The inclusive ranges 32–126 alone give 95 codes; all of them together give 188, which is
    // asserted below.
    const int ranges[][2] = {{32, 126},  {161, 161}, {170, 170}, {181, 181}, {183, 183}, {186, 186}, {191, 214},
                             {216, 246}, {248, 255}, {305, 305}, {321, 322}, {338, 339}, {352, 353}, {376, 376},
                             {381, 382}, {402, 402}, {731, 731}, {915, 915}, {920, 920}, {931, 931}, {934, 934},
                             {937, 937}, {945, 945}, {948, 949}, {956, 956}, {960, 960}, {963, 964}, {966, 966}};
    std::vector<int> codes;
    for (const auto& r : ranges)
        for (int c = r[0]; c <= r[1]; ++c)
            codes.push_back(c);
    return codes;
}

// A font read through the resource table at the user-interface scale in force.
std::unique_ptr<CFont> loadFont(const FontCase& c) {
    // Resources are registered before loading. A failed load is recorded, and the font is still
    // returned so the caller's assertions report what is missing.
    registerProductResources();
    auto font = std::make_unique<CFont>();
    if (unsigned long code = font->loadSet(CString(fontName(c).c_str())))
        ADD_FAILURE() << c.file << ": " << kortest::takeErrorText(code);
    return font;
}

int32_t int32At(const std::vector<uint8_t>& bytes, size_t at) {
    // Returns −1 when fewer than four bytes remain, so a short stream fails the equality checks
    // instead of reading out of range. The top byte is widened to unsigned before shifting by 24
    // so the shift cannot overflow an int.
    return at + 4 > bytes.size() ? -1
                                 : static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                                        static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// The box of a layer's drawn pixels (translucent or opaque runs) in the layer's
// coordinates (the coded rectangle moved by left, top); empty: x1 < x0.
struct InkBox {
    // The default value is the empty box, with x1 < x0.
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

InkBox inkOf(const CImageLayer& layer) {
    // The box starts inverted at ±2²⁰ so that the first drawn run sets all four edges.
    InkBox box{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    if (layer.getBlock() != nullptr) {
        CImageLayerWalker walker(layer.getBlock(), layer.bytesPerPixel);
        for (int y = 0; y < layer.codedHeight; ++y) {
            // A row with no data is skipped and adds nothing to the box.
            if (!walker.beginRow(y))
                continue;
            for (int x = 0; x < layer.codedWidth;) {
                int runClass, count, bytes;
                const unsigned char* payload;
                walker.nextRun(runClass, count, payload, bytes);
                // Run class 0 draws nothing; any other class with pixels widens the box, shifted
                // into layer coordinates by left and top.
                if (runClass != 0 && count > 0) {
                    box.x0 = std::min(box.x0, layer.left + x);
                    box.x1 = std::max(box.x1, layer.left + x + count - 1);
                    box.y0 = std::min(box.y0, layer.top + y);
                    box.y1 = std::max(box.y1, layer.top + y);
                }
                x += count;
            }
        }
    }
    // If no run was drawn the sentinels are still inverted, and the empty default box is returned.
    return box.x1 < box.x0 ? InkBox{} : box;
}

class EmbeddedFont : public ::testing::TestWithParam<FontCase> {};

TEST_P(EmbeddedFont, HoldsTheGlyphCodesAndTheLineMetrics) {
    const FontCase& c = GetParam();
    // The stream: font version 1, image-set version 1, no ranges, 188 images.
    const std::vector<uint8_t> bytes = resourceBytes(fontName(c));
    // The four header words in order: font version 1, image-set version 1, no ranges, 188 images.
    EXPECT_EQ(int32At(bytes, 0), 1);
    EXPECT_EQ(int32At(bytes, 4), 1);
    EXPECT_EQ(int32At(bytes, 8), 0);
    EXPECT_EQ(int32At(bytes, 12), 188);

    kortest::ScopedUIScale scale(1.0);
    const auto font = loadFont(c);
    // The image table spans 967 codes, but only the 188 listed codes hold glyphs.
    EXPECT_EQ(font->getImageCount(), 967);
    EXPECT_EQ(font->getRanges().getCount(), 0);
    EXPECT_EQ(font->ascent, c.ascent);
    EXPECT_EQ(font->descent, c.descent);
    EXPECT_EQ(font->internalLeading, c.internalLeading);
    const std::vector<int> codes = glyphCodes();
    ASSERT_EQ(codes.size(), 188u);
    const std::set<int> held(codes.begin(), codes.end());
    // Each code up to 967 must have a glyph exactly when it is one of the 188 listed codes.
    for (int code = 0; code <= 967; ++code) {
        const CImage* glyph = font->getGlyph(code);
        ASSERT_EQ(glyph != nullptr, held.count(code) == 1) << c.file << " code " << code;
        if (glyph == nullptr)
            continue;
        ASSERT_EQ(glyph->getLayerCount(), 1) << code;
        EXPECT_EQ(glyph->getLayer(0)->bytesPerPixel, 1) << code;
        // Every glyph is a single 1-byte-per-pixel layer drawn in colour index 0, which is why
        // text can be tinted with any palette colour.
        EXPECT_EQ(glyph->getLayer(0)->colorIndex, 0) << code;
    }
}

// Read at each stored scale: the advances (the table's range and space at 1.0,
// rounded products at the others), ink within a pixel of the line, every glyph
// but the space inked, the frame as wide as the ink's right edge and as high as
// the line.
TEST_P(EmbeddedFont, AdvancesAndInkFollowTheLineAtEveryScale) {
    const FontCase& c = GetParam();
    const std::vector<int> codes = glyphCodes();
    std::map<int, double> advance1;
    // Scale 1.0 must come first, so its advances are recorded before 0.8 and 1.25 are compared
    // with them.
    for (double s : {1.0, 0.8, 1.25}) {
        kortest::ScopedUIScale scale(s);
        const auto font = loadFont(c);
        double smallest = 1e9, largest = -1e9;
        for (int code : codes) {
            const CImage* glyph = font->getGlyph(code);
            ASSERT_NE(glyph, nullptr) << code;
            const CImageLayer& layer = *glyph->getLayer(0);
            if (s == 1.0) {
                advance1[code] = layer.advance;
                if (code != 32) {
                    smallest = std::min(smallest, layer.advance);
                    largest = std::max(largest, layer.advance);
                }
            } else
                EXPECT_EQ(layer.advance, std::lround(advance1[code] * s)) << c.file << " code " << code << " at " << s;
            const InkBox ink = inkOf(layer);
            const bool inked = ink.x1 >= ink.x0;
            // Only the space (code 32) may have no ink.
            EXPECT_EQ(inked, code != 32) << c.file << " code " << code << " at " << s;
            // The frame height is the rounded scaled line: base at 0.8 gives lround(17 × 0.8) =
            // lround(13.6) = 14.
            EXPECT_EQ(layer.height, std::lround((c.ascent + c.descent) * s)) << code;
            // The ink box is in layer coordinates, so the frame width is its right edge plus one;
            // an uninked glyph has width 0.
            EXPECT_EQ(layer.width, inked ? std::max(0, ink.x1 + 1) : 0) << c.file << " code " << code << " at " << s;
            if (!inked)
                continue;
            // y is measured from the baseline, negative above it, so ink may rise at most one
            // pixel above the scaled ascent: −18.5 for base at 1.25.
            EXPECT_GE(ink.y0, -c.ascent * s - 1.0) << c.file << " code " << code << " at " << s;
            EXPECT_LE(ink.y1 + 1, c.descent * s + 1.0) << c.file << " code " << code << " at " << s;
        }
        if (s == 1.0) {
            EXPECT_EQ(smallest, c.smallest) << c.file;
            EXPECT_EQ(largest, c.largest) << c.file;
            EXPECT_EQ(advance1[32], c.space) << c.file;
        }
    }
}

// Code 96 (the preset managers' delete buttons' title) is the delete symbol, a
// bar in the glyph colour: at each stored scale as wide as the plus of the add
// buttons beside them (within a pixel at either end), at most a third as high as
// it is wide, and within the plus's height, as a minus sign is.
TEST_P(EmbeddedFont, TheGraveAccentCodeIsABarAsWideAsThePlus) {
    // Each font is reloaded at each stored scale, so the bar and the plus are compared at the same
    // scale.
    const FontCase& c = GetParam();
    for (double s : kScales) {
        kortest::ScopedUIScale scale(s);
        const auto font = loadFont(c);
        const CImage* bar = font->getGlyph(96);
        const CImage* plus = font->getGlyph('+');
        ASSERT_TRUE(bar != nullptr && plus != nullptr) << c.file;
        const InkBox b = inkOf(*bar->getLayer(0)), p = inkOf(*plus->getLayer(0));
        // Width and height are taken from the bar's ink box; the ASSERT below guards against an
        // empty box.
        const int width = b.x1 - b.x0 + 1, height = b.y1 - b.y0 + 1;
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(s) + ": bar x " + std::to_string(b.x0) + ".." +
                     std::to_string(b.x1) + " y " + std::to_string(b.y0) + ".." + std::to_string(b.y1) +
                     ", plus x " + std::to_string(p.x0) + ".." + std::to_string(p.x1) + " y " +
                     std::to_string(p.y0) + ".." + std::to_string(p.y1));
        ASSERT_GE(b.x1, b.x0);
        // Both ends of the bar may differ from the plus's ends by at most one pixel.
        EXPECT_LE(std::abs(b.x0 - p.x0), 1);
        EXPECT_LE(std::abs(b.x1 - p.x1), 1);
        // The bar must be at least three times as wide as it is high, for example a bar 9 pixels
        // wide may be at most 3 high.
        EXPECT_LE(3 * height, width);
        // The bar must lie inside the plus's vertical extent.
        EXPECT_GE(b.y0, p.y0);
        EXPECT_LE(b.y1, p.y1);
    }
}

// gtest test names allow only letters, digits and underscores, so ".fnt" is dropped and dashes
// become underscores: "micro-sm.fnt" becomes "micro_sm".
INSTANTIATE_TEST_SUITE_P(Fonts, EmbeddedFont, ::testing::ValuesIn(kFonts),
                         [](const ::testing::TestParamInfo<FontCase>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.size() - 4);
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

// Every glyph of a font at 0.8, 1.0 and 1.25 (top to bottom), 24 to a line set
// with the glyphs' advances, in the Default palette's panel text on its panel:
// what an editor shows, compared with the golden picture within 2 a channel.
class EmbeddedFontGolden : public ::testing::TestWithParam<FontCase> {};

TEST_P(EmbeddedFontGolden, EveryGlyphAtTheThreeScalesMatchesTheGoldenPicture) {
    const FontCase& c = GetParam();
    // 188 codes at 24 to a line make 8 lines per scale, 7 full and one of 20.
    constexpr int kPerLine = 24, kMargin = 4;
    const std::vector<int> codes = glyphCodes();
    // Each font is kept after its scale's scope ends, so the drawing pass can use glyphs loaded at
    // that scale.
    std::unique_ptr<CFont> fonts[3];
    // The first pass only measures the sheet: the widest line plus the margins, and per scale
    // eight line heights plus a margin.
    int width = 0, height = kMargin;
    for (int k = 0; k < 3; ++k) {
        kortest::ScopedUIScale scale(kScales[k]);
        fonts[k] = loadFont(c);
        const int lineHeight = static_cast<int>(std::lround((c.ascent + c.descent) * kScales[k]));
        for (size_t first = 0; first < codes.size(); first += kPerLine) {
            int pen = kMargin;
            for (size_t i = first; i < std::min(codes.size(), first + kPerLine); ++i)
                pen += static_cast<int>(fonts[k]->getGlyph(codes[i])->getLayer(0)->advance);
            // The width is set by the widest line at any of the three scales.
            width = std::max(width, pen + kMargin);
            height += lineHeight;
        }
        height += kMargin;
    }
    const auto palette = loadPalette("Default");
    const CColor& panel = colour(*palette, "Panel");
    const CColor& text = colour(*palette, "PanelText");
    CLinearBitmapDC bitmap;
    bitmap.resize(width, height);
    const CRectangleInt all{0, 0, width, height};
    // The whole sheet is first filled with the Default palette's panel colour.
    bitmap.drawFilledRect(all, &panel, 255);
    int y = kMargin;
    for (int k = 0; k < 3; ++k) {
        const int lineHeight = static_cast<int>(std::lround((c.ascent + c.descent) * kScales[k]));
        // The glyph's ink is placed relative to the baseline, so each glyph is drawn at the line
        // top plus the rounded scaled ascent.
        const int baseline = static_cast<int>(std::lround(c.ascent * kScales[k]));
        for (size_t first = 0; first < codes.size(); first += kPerLine) {
            int pen = kMargin;
            for (size_t i = first; i < std::min(codes.size(), first + kPerLine); ++i) {
                const CImageLayer* layer = fonts[k]->getGlyph(codes[i])->getLayer(0);
                // Each glyph is drawn clipped to the whole sheet, tinted with PanelText, and the
                // pen moves on by its advance, the same steps the measuring pass used.
                bitmap.drawImageLayer(layer, pen, y + baseline, all, &text, 1.0);
                pen += static_cast<int>(layer->advance);
            }
            y += lineHeight;
        }
        y += kMargin;
    }
    std::string name = c.file;
    // The golden picture is named after the font file without ".fnt", and each channel may differ
    // by at most 2.
    EXPECT_TRUE(kortest::sheetMatchesGolden(bitmap, width, height,
                                            "Plugins/DeepThump/Fonts/" + name.substr(0, name.size() - 4), 2));
}

// The golden test instances are named the same way as the font tests.
INSTANTIATE_TEST_SUITE_P(Fonts, EmbeddedFontGolden, ::testing::ValuesIn(kFonts),
                         [](const ::testing::TestParamInfo<FontCase>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.size() - 4);
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

// ---- The start-up ----

// The last part of an object's full name.
std::string leafName(const CObject* object) {
    // If the name has no dot, rfind gives npos and npos + 1 wraps to 0, so the whole name is
    // returned.
    const std::string full = str(object->getFullName());
    return full.substr(full.rfind('.') + 1);
}

struct StartUpCase {
    // The scale text written to the stored preferences.
    const char* scale;
    // The scale the application must report, and the scale the expected numbers are computed at.
    double u;
    int brushMask2;                         // the mask size of the 2.96 pen at u
    int baseAscent, baseDescent, baseBody;  // the base font object's line at u
};

class GraphicsStartUp : public ::testing::TestWithParam<StartUpCase> {};

// The product's own start-up, with the scale stored: every palette, the brush set
// and every font load into the shared tree without an error or a not-found line,
// the paths that views name resolve, and what was loaded is at that scale.
TEST_P(GraphicsStartUp, LoadsEveryGraphicsSetIntoTheSharedTree) {
    // The start-up runs in a child process, so the application's global state never reaches the
    // other tests. The child passes back only report strings and its exit status.
    const StartUpCase& c = GetParam();
    kortest::TempFolder folder;
    // The scale is written to the stored preferences in a temporary folder before the child
    // starts, so the start-up reads it.
    kortest::storeUIScale(folder, c.scale);
    const kortest::ChildResult child = kortest::runInChild([&](kortest::ChildReport& report) {
        kortest::usePreferencesIn(folder);
        // The console records what the start-up logs, so startUpFaults can report any error or
        // not-found lines.
        kortest::RecordingConsole console;
        startUpApplication();
        report["application"] = Application != nullptr ? "set" : "null";
        report["scale"] = std::to_string(LocalSettings.getScale());
        report["bad-log"] = kortest::startUpFaults(console);
        CObject* root = nullptr;
        if (Application != nullptr)
            Application->initRootObject(root, CString::EmptyString);
        // Without a root object the application is unloaded and the child stops, leaving the later
        // report keys unset.
        if (root == nullptr) {
            unloadApplication();
            return;
        }

        // The palettes in the selector's order, each loaded.
        std::string palettes;
        const CObject* pal = root->findObjectInternal(CString("shared::pal"));
        for (int i = 0; pal != nullptr && i < pal->getChildCount(); ++i) {
            const auto* object = dynamic_cast<const CPaletteObject*>(pal->getChild(i));
            // Each child is written as its leaf name followed by its colour count, or "=none" when
            // no palette is loaded, in the tree's order.
            palettes += leafName(pal->getChild(i)) +
                        (object && object->getPalette() ? "=" + std::to_string(object->getPalette()->getColors().getCount())
                                                        : "=none") +
                        " ";
        }
        report["palettes"] = palettes;
        cptr<CPaletteObject*> military;
        report["military"] = root->findObjectChecked(military, CString("shared::pal.Military")) == 0 &&
                                     military->getPalette() != nullptr
                                 ? "ok"
                                 : "missing";
        cptr<CBrushSetObject*> brushes;
        // The mask side of brush 2 is recorded only when the set resolves and holds three brushes;
        // the parent asserts whether the key is present.
        if (root->findObjectChecked(brushes, CString("shared::bs.brushes")) == 0 && brushes->getBrushSet() &&
            brushes->getBrushSet()->getCount() == 3)
            report["brushes"] = std::to_string(brushes->getBrushSet()->getBrush(2)->maskSize);

        // Each font object's styles (bold, bold-italic, italic, regular, superscript).
        std::string styles;
        const CObject* fonts = root->findObjectInternal(CString("shared::font"));
        for (int i = 0; fonts != nullptr && i < fonts->getChildCount(); ++i) {
            const auto* object = dynamic_cast<const CFontObject*>(fonts->getChild(i));
            styles += leafName(fonts->getChild(i)) + ":";
            // One character per style: F for a loaded font with 967 images, "-" for an absent
            // style, "?" for a font of another size.
            for (int k = 0; object != nullptr && k < CFontObject::kStyleCount; ++k) {
                const CFont* font = object->getStyle(k);
                styles += font == nullptr ? "-" : (font->getImageCount() == 967 ? "F" : "?");
            }
            styles += " ";
        }
        report["styles"] = styles;
        cptr<CFontObject*> title;
        if (root->findObjectChecked(title, CString("shared::font.title")) == 0 &&
            title->getStyle(CFontObject::StyleRegular) != nullptr) {
            // The height of 'A''s layer is the title font's frame height at this scale.
            const CImage* glyph = title->getStyle(CFontObject::StyleRegular)->getGlyph('A');
            report["title-line"] = glyph ? std::to_string(glyph->getLayer(0)->height) : "none";
        }
        // The line the text layout takes from the base object: the largest ascent,
        // descent and body height of its styles (regular standing in for the
        // styles it lacks), each scaled and rounded.
        cptr<CFontObject*> base;
        if (root->findObjectChecked(base, CString("shared::font.base")) == 0) {
            long ascent = 0, descent = 0, body = 0;
            for (int k = 0; k < CFontObject::kStyleCount; ++k) {
                // A missing style counts as the regular font. A style that is still missing is
                // skipped.
                const CFont* font = base->getStyle(k) ? base->getStyle(k) : base->getStyle(CFontObject::StyleRegular);
                if (font == nullptr)
                    continue;
                const long a = std::lround(font->ascent * c.u);
                ascent = std::max(ascent, a);
                descent = std::max(descent, std::lround(font->descent * c.u));
                // The body is the scaled ascent less the scaled internal leading, each rounded
                // before subtracting.
                body = std::max(body, a - std::lround(font->internalLeading * c.u));
            }
            report["base-line"] = std::to_string(ascent) + "," + std::to_string(descent) + "," + std::to_string(body);
        }
        root->release();
        unloadApplication();
    });
    // A nonzero status means the child crashed or exited abnormally, and the report cannot be
    // trusted.
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    const kortest::ChildReport& report = child.report;
    EXPECT_EQ(report.at("application"), "set");
    EXPECT_EQ(std::stod(report.at("scale")), c.u);
    EXPECT_EQ(report.at("bad-log"), "");
    // The tree holds the palettes in the selector's order, not the alphabetical order of
    // kPalettes.
    EXPECT_EQ(report.at("palettes"), "Default=591 Military=591 Red=591 Blue=591 Green=591 ");
    EXPECT_EQ(report.at("military"), "ok");
    ASSERT_EQ(report.count("brushes"), 1u) << "shared::bs.brushes does not resolve to a loaded brush set";
    EXPECT_EQ(report.at("brushes"), std::to_string(c.brushMask2));
    // The style order is bold, bold-italic, italic, regular, superscript: only base has a
    // superscript, and no font has italics.
    EXPECT_EQ(report.at("styles"), "base:F--FF micro:F--F- micro-sm:F--F- small:F--F- title:F--F- ");
    ASSERT_EQ(report.count("title-line"), 1u) << "shared::font.title does not resolve";
    // 21 is title.fnt's ascent plus descent (16 + 5), so 1.25 expects lround(26.25) = 26.
    EXPECT_EQ(report.at("title-line"), std::to_string(std::lround(21 * c.u)));
    EXPECT_EQ(report.at("base-line"), std::to_string(c.baseAscent) + "," + std::to_string(c.baseDescent) + "," +
                                          std::to_string(c.baseBody));
}

// base at 0.8 gives lround(11.2) = 11 ascent, lround(2.4) = 2 descent and 11 − lround(2.4) = 9
// body. At 1.25 it gives 18, 4 and 18 − 4 = 14. The brush mask sides match the 2.96 pen in the
// brush table.
INSTANTIATE_TEST_SUITE_P(Scales, GraphicsStartUp,
                         ::testing::Values(StartUpCase{"0.8", 0.8, 5, 11, 2, 9},
                                           StartUpCase{"1.0", 1.0, 5, 14, 3, 11},
                                           StartUpCase{"1.25", 1.25, 6, 18, 4, 14}));

} // namespace
