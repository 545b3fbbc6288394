// The drawn level meter: the mapping of a level onto its bar, the lamp levels and
// the density data, the layout and lamp images, and the drawing of lamps, zones and
// peaks, fed meter records through its listener on the view tests' window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Audio/Graph/CAudioVizData.h"
#include "RulerFixture.h"
#include "Support/GoldenImages.h"
#include "Support/ScopedUIScale.h"
#include "UI/Binding/CLevelMeterListener.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Binding/CVizExchange.h"
#include "UI/Controls/CLevelMeter.h"

namespace kortest {
namespace {

using kor::CLevelMeter;
using kor::CString;
using Lines = std::vector<std::string>;

// The exchange and the group selector without a link: the listener registers with
// the one and follows group 0 of the other; records are handed to it directly.
class CLinklessExchange : public kor::CVizExchange {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CLinklessExchange;
        object->setHandlers(handlers);
        return object;
    }
    unsigned long init() override { return kor::CObject::init(); }
};
class CLinklessGroupSelector : public kor::CParamGroupSelector {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CLinklessGroupSelector;
        object->setHandlers(handlers);
        return object;
    }
    unsigned long init() override { return kor::CObject::init(); }
};
struct ExchangeClass {
    static kor::CObject* create(const kor::CObjectHandlers* h) { return CLinklessExchange::create(h); }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }
};
struct SelectorClass {
    static kor::CObject* create(const kor::CObjectHandlers* h) { return CLinklessGroupSelector::create(h); }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }
};

// A parameter of one element whose real value and activity a test sets; a test
// announces a change with its "param-change", as a bridge does.
class CZoneBridge : public kor::CParamBridge {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CZoneBridge;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }
    bool isActive() const override { return active; }
    int getElementCount(int) override { return 1; }
    void getRealValue(int, int, double* out) override { out[0] = value; }
    unsigned long changed() {
        kor::CMap<kor::CString, kor::CAttribute> args;
        args.insertNode("group")->value.setInt(0);
        args.insertNode("element-offset")->value.setInt(0);
        args.insertNode("element-count")->value.setInt(1);
        return sendEvent(kor::CString("param-change"), args, false);
    }
    double value = 0.0;
    bool active = true;

protected:
    CZoneBridge() = default;
};

// The meter's palette: the window's back and the meter's zone colours.
const std::map<std::string, RGB>& meterColors() {
    static const std::map<std::string, RGB> colors = {
        {"Default", {128, 128, 128}},       {"Back", {0, 0, 0}},
        {"LevelMeterZone1_0", {0, 200, 0}}, {"LevelMeterZone1_1", {0, 150, 0}},
        {"LevelMeterZone1_2", {0, 100, 0}}, {"LevelMeterZone1_3", {0, 50, 0}},
        {"LevelMeterZone2_0", {200, 200, 0}}, {"LevelMeterZone3_0", {200, 0, 0}},
        {"LevelMeterPeak", {0, 0, 250}}};
    return colors;
}

class LevelMeterTest : public RulerTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        registerClass<kor::CRuler>("ui:ruler");
        registerClass<kor::CMinMax>("ui:min-max");
        registerClass<kor::CValueList>("ui:value-list-manual");
        registerClass<CLevelMeter>("ui:level-meter");
        registerClass<kor::CLevelMeterListener>("ui:level-meter-listener");
        registerClass<ExchangeClass>("test:viz-exchange");
        registerClass<SelectorClass>("test:group-selector");
        registerClass<kor::CUIParam>("ui:ui-param");
        registerClass<CZoneBridge>("test:zone-bridge");
        static const bool registered = [] {
            kor::CPalette palette;
            for (const auto& [name, c] : meterColors())
                palette.setColor(name.c_str(), plainColor(c.r, c.g, c.b));
            registerEmbedded("../../../Gfx/Palettes/ViewMeter.pal", storeToBytes(palette));
            return true;
        }();
        (void)registered;
        kor::CObject* pal = kor::CObject::SharedObject->findObjectInternal("pal");
        add<kor::CObject>(pal, "Meter", {{"file", "../../../Gfx/Palettes/ViewMeter.pal"}}, "palette");
        kor::CResourceReader::registerResources(kor::embedded::Description_Meters_xml::Table);
        ASSERT_EQ(takeChain(root->loadXMLData("Meters.xml", true)), std::vector<std::string>{});
        add<kor::CObject>(ui, "viz-exchange", {}, "test:viz-exchange");
        add<kor::CObject>(ui, "groupsel", {}, "test:group-selector");
        makeViewWindow(400, 300, {{"palette", "Meter"}});
        range = add<kor::CMinMax>(ui, "range", {{"min", "-48"}, {"max", "6"}, {"scale-power", "1.0"}}, "ui:min-max");
        // The scale ruler rules no view here: meters are made and released by the
        // tests, and a ruler keeps the view it rules.
        scaleRuler = add<kor::CRuler>(rootPaint, "ruler-scale", {{"placement", "left"}, {"min-max", "ui.range"}},
                                      "ui:ruler");
    }

    // The channel list "ui.channels": A, B, C.
    void addChannelList() {
        auto* list = add<kor::CValueList>(ui, "channels", {}, "ui:value-list-manual");
        for (const char* t : {"A", "B", "C"})
            list->values.add(CString(t));
    }
    // A channel ruler "ruler-channels" at the root's bottom that shows the channel
    // list's titles, labels 13 wide.
    kor::CRuler* addChannelRuler() {
        return add<kor::CRuler>(rootPaint, "ruler-channels",
                                {{"placement", "bottom"}, {"label-tag", "test:ruler-label"},
                                 {"is-labels-linear", "true"}, {"titles", "ui.channels"},
                                 {"is-show-labels", "true"}, {"label-size", "13"}, {"ruler-size", "14"},
                                 {"label-shift", "1"}},
                                "ui:ruler");
    }

    // The meter "ui.main.meter" over the root at (x, y), w × h.
    CLevelMeter* meter(int x, int y, int w, int h, Attributes more = {}) {
        const std::string border = "L" + std::to_string(x) + " T" + std::to_string(y);
        const std::string width = std::to_string(w), height = std::to_string(h);
        kor::CMap<kor::CString, kor::CAttribute> attributes = attributeMap(
            {{"outer-border", border.c_str()}, {"width", width.c_str()}, {"height", height.c_str()},
             {"is-vertical", "true"}, {"lamp-size", "4"}, {"zone-yellow", "-12"}, {"zone-red", "0"},
             {"is-peak-shown", "true"}, {"min-max", "ui.range"}, {"ruler-scale", "ui.main.ruler-scale"}});
        for (const auto& [key, value] : more)
            attributes.insertNode(kor::CString(key))->value.setString(kor::CString(value));
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(rootPaint->createChild(made, "test:level-meter", "meter", true, nullptr, &attributes)),
                  std::vector<std::string>{});
        relayout();
        return dynamic_cast<CLevelMeter*>(made);
    }
    // The meter laid out for channels at the bottom of the scale.
    static void laidOut(CLevelMeter* m, int channels = 1) {
        feed(m, std::vector<double>(static_cast<size_t>(channels), -48.0), {});
        EXPECT_EQ(takeChain(m->updateVisuals()), Lines{});
        m->needsVisualUpdate = false;
    }
    // One record per channel of levels (dB) and peaks (dB) at the time.
    static void feed(CLevelMeter* m, const std::vector<double>& levels, const std::vector<double>& peaks,
                     double time = 0.0) {
        for (size_t c = 0; c < levels.size(); ++c) {
            kor::CAudioVizDataMeter record;
            record.channel = static_cast<int>(c);
            record.time = time;
            record.value1 = std::pow(10.0, levels[c] / 20.0);
            record.value2 = std::pow(10.0, (c < peaks.size() ? peaks[c] : levels[c]) / 20.0);
            m->listeners[0]->onData(CString("test.meter"), &record);
        }
    }
    // Draws the window and returns the pixel.
    RGB pixel(int x, int y) {
        if (!picture.has_value() || stale)
            picture = renderWindow();
        stale = false;
        const uint8_t* p = picture->pixel(x, y);
        return RGB{p[1], p[2], p[3]};
    }
    void redrawn() { stale = true; }
    static RGB shade(const char* name, int grey, double opacity = 1.0) {
        const RGB c = meterColors().at(std::string("LevelMeter") + name);
        auto one = [&](int v) {
            const int s = static_cast<int>(std::lround(v * grey / 255.0));
            return static_cast<int>(std::lround(s * opacity));
        };
        return RGB{one(c.r), one(c.g), one(c.b)};
    }

    kor::CRuler* scaleRuler = nullptr;
    std::optional<Framebuffer> picture;
    bool stale = true;
};

// Pixels compared per channel within 1 (the tint's rounding).
bool near(const RGB& a, const RGB& b) {
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
}

// --- Mapping ---

TEST_F(LevelMeterTest, LevelsMapOntoTheBar) {
    CLevelMeter* m = meter(100, 0, 10, 203);
    laidOut(m);
    struct Case {
        double value;
        bool inverted, nudge;
        double position;
        bool inside;
    };
    const Case cases[] = {{-48, false, false, 0, true},     {-48.5, false, false, 0, false},
                          {6, false, false, 1, true},       {10, false, false, 1, true},
                          {-21, false, false, 0.5, true},   {6, true, false, 0, true},
                          {-48, true, false, 1, true},      {10, true, false, 0, false},
                          {-21, false, true, 0.505, true},  {-48, false, true, 0, true},
                          {6, false, true, 1, true},        {-21, true, true, 0.505, true},
                          {NAN, false, false, 0, false},    {-INFINITY, false, true, 0, false}};
    ASSERT_EQ(m->lampCount, 50);
    ASSERT_EQ(m->lampHeight, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << (c.inverted ? " inverted" : "") << (c.nudge ? " nudged" : ""));
        m->isInverted = c.inverted;
        double out = -1.0;
        EXPECT_EQ(m->normalizeValue(c.value, c.nudge, out), c.inside);
        EXPECT_NEAR(out, c.position, 1e-12);
    }
    // An empty scale: everything at 0, before the start.
    EXPECT_EQ(takeChain(range->setAttribute(CString("max"), -48.0, true)), Lines{});
    for (bool inverted : {false, true}) {
        m->isInverted = inverted;
        double out = -1.0;
        EXPECT_FALSE(m->normalizeValue(-10.0, true, out));
        EXPECT_EQ(out, 0.0);
    }
}

// --- Lamp levels and density ---

TEST_F(LevelMeterTest, LampLevelsFillUpToThePosition) {
    CLevelMeter* m = meter(100, 0, 10, 40);
    laidOut(m);
    ASSERT_EQ(m->lampCount, 10);
    EXPECT_EQ(takeChain(range->setAttribute(CString("min"), 0.0, true)), Lines{});
    EXPECT_EQ(takeChain(range->setAttribute(CString("max"), 1.0, true)), Lines{});
    // 0.345 nudged by a pixel of the 40 is at 0.37.
    m->updateDensityValues(0, 0.345);
    std::vector<double> levels;
    for (int k = 0; k < m->lampLevels[0].getCount(); ++k)
        levels.push_back(std::round(m->lampLevels[0][k] * 1e9) / 1e9);
    EXPECT_EQ(levels, (std::vector<double>{1, 1, 1, 0.7, 0, 0, 0, 0, 0, 0}));
    m->updateDensityValues(0, 1.0);
    EXPECT_EQ(m->lampLevels[0][9], 1.0);
}

TEST_F(LevelMeterTest, ACorrelationMeterLightsFromTheCentre) {
    CLevelMeter* m = meter(100, 0, 10, 40, {{"is-corr", "true"}});
    // A correlation meter's channels are set by its owner, not by the data.
    m->listeners[0]->setChannelCount(1, 1);
    EXPECT_EQ(takeChain(m->updateVisuals()), Lines{});
    ASSERT_EQ(m->lampCount, 10);
    EXPECT_EQ(takeChain(range->setAttribute(CString("min"), -1.0, true)), Lines{});
    EXPECT_EQ(takeChain(range->setAttribute(CString("max"), 1.0, true)), Lines{});
    auto levels = [&](double value) {
        m->updateDensityValues(0, value);
        std::vector<double> out;
        for (int k = 0; k < m->lampLevels[0].getCount(); ++k)
            out.push_back(std::round(m->lampLevels[0][k] * 1e9) / 1e9);
        return out;
    };
    EXPECT_EQ(levels(0.5), (std::vector<double>{0, 0, 0, 0, 0, 1, 1, 0.75, 0, 0}));
    EXPECT_EQ(levels(-0.5), (std::vector<double>{0, 0, 0.25, 1, 1, 0, 0, 0, 0, 0}));
}

// A steady level every 1/30 s at position 0.455: lamps 4 and 3 gain 0.55 and 0.45
// per value and settle where the gain matches the decay to a tenth per second.
TEST_F(LevelMeterTest, DensitySettlesAtItsSteadyStateAndTheFirstValuesAreUndecayed) {
    CLevelMeter* m = meter(100, 0, 10, 40);
    laidOut(m);
    ASSERT_EQ(m->lampCount, 10);
    EXPECT_EQ(takeChain(m->setAttribute(CString("is-density-mode"), true, true)), Lines{});
    ASSERT_TRUE(m->isDensityMode);
    EXPECT_EQ(m->lampLevels.getCount(), 0);
    // Position 0.43 on -48..6, nudged by 1/40.
    const double level = -48.0 + 0.43 * 54.0;
    feed(m, {level}, {}, 0.0);
    EXPECT_NEAR(m->lampLevels[0][4], 0.55, 1e-9);
    feed(m, {level}, {}, 0.5);
    // The second value: still no decay (its elapsed time is that of the first, 0).
    EXPECT_NEAR(m->lampLevels[0][4], 1.1, 1e-9);
    feed(m, {level}, {}, 0.6);
    // The third decays by the interval between the first two (0.5 s).
    EXPECT_NEAR(m->lampLevels[0][4], 1.1 * std::pow(0.1, 0.5) + 0.55, 1e-9);
    for (int i = 1; i <= 600; ++i)
        feed(m, {level}, {}, 0.6 + i / 30.0);
    EXPECT_NEAR(m->lampLevels[0][4], 7.44, 0.01);
    EXPECT_NEAR(m->lampLevels[0][3], 6.09, 0.01);
    m->updateDensityMax();
    EXPECT_NEAR(m->densityMax, 7.44, 0.01);
    // Density mode turned on again empties the data.
    EXPECT_EQ(takeChain(m->setAttribute(CString("is-density-mode"), true, true)), Lines{});
    EXPECT_EQ(m->lampLevels.getCount(), 0);
}

// --- Layout and lamp images ---

TEST_F(LevelMeterTest, BarsTakeTheExtraPixelsInBothOrientations) {
    struct Case {
        int channels, extent;
        bool vertical;
        int thickness;
        std::vector<int> flags;
    };
    const Case cases[] = {{2, 15, true, 7, {1, 0}},  {3, 20, true, 6, {1, 0, 1}}, {2, 15, false, 7, {1, 0}},
                          {3, 20, false, 6, {1, 0, 1}}, {1, 15, true, 15, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " at " << c.extent << (c.vertical ? " vertical" : ""));
        CLevelMeter* m = c.vertical ? meter(100, 0, c.extent, 100)
                                    : meter(100, 0, 100, c.extent, {{"is-vertical", "false"}});
        laidOut(m, c.channels);
        EXPECT_EQ(c.vertical ? m->lampWidth : m->lampHeight, c.thickness);
        std::vector<int> flags;
        for (int i = 0; i < m->barExtraPixel.getCount(); ++i)
            flags.push_back(m->barExtraPixel[i]);
        EXPECT_EQ(flags, c.flags);
        m->release();
    }
}

// At UI scale 1 a meter 203 pixels high has 50 lamps of 4 from y + 202 up, and the
// scale ruler runs from 3 to 202; at other scales the lamp length follows the
// scale and the ruler's range is lowered by half a pixel.
TEST_F(LevelMeterTest, LampLengthCountBasePointAndScaleRulerFollowTheUIScale) {
    {
        CLevelMeter* m = meter(100, 10, 10, 203);
        laidOut(m);
        EXPECT_EQ(m->lampHeight, 4);
        EXPECT_EQ(m->lampCount, 50);
        EXPECT_EQ(m->basePoint.x, 100);
        EXPECT_EQ(m->basePoint.y, 10 + 202);
        EXPECT_EQ(scaleRuler->rangeStart, 3.0);
        EXPECT_EQ(scaleRuler->rangeEnd, 202.0);
        EXPECT_TRUE(scaleRuler->isRangeManual);
        m->release();
    }
    for (const auto& [scale, length] : {std::pair{1.25, 5}, std::pair{0.8, 3}}) {
        SCOPED_TRACE(scale);
        ScopedUIScale scoped(scale);
        CLevelMeter* m = meter(100, 10, 10, 203);
        laidOut(m);
        const double h = m->viewArea->totalRect.height;
        EXPECT_EQ(m->lampHeight, length);
        EXPECT_EQ(m->lampCount, static_cast<int>(std::floor(h)) / length);
        EXPECT_EQ(scaleRuler->rangeStart, h - m->lampCount * length - 0.5);
        EXPECT_EQ(scaleRuler->rangeEnd, h - 1.5);
        m->release();
    }
}

// --- Drawing ---

TEST_F(LevelMeterTest, ZoneWeightsRiseAndFade) {
    // The product's zones on -48..6: yellow at 2/3, red at 8/9.
    const double t[4] = {0.0, 36.0 / 54.0, 48.0 / 54.0, 1.0};
    struct Case {
        double p, w0, w1, w2;
    };
    const Case cases[] = {{0.0, 1.0, 0.0, 0.0},
                          {0.5, 0.7071, 0.5625, 0.0},
                          {0.8, 0.0, 0.7953, 0.36},
                          {0.88, 0.0, 0.4472, 0.9216},
                          {48.0 / 54.0, 0.0, 0.0, 1.0},
                          {0.95, 0.0, 0.0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        double w[3];
        CLevelMeter::zoneWeights(c.p, t, w);
        EXPECT_NEAR(w[0], c.w0, 1e-4);
        EXPECT_NEAR(w[1], c.w1, 1e-4);
        EXPECT_NEAR(w[2], c.w2, 1e-4);
    }
}

// A full lamp at the start of the bar shows the lamp image in the low zone's
// colour: rows 255, 224, 192 and a grey 160 border (a 7 × 4 lamp); lamp 0 on rows
// 198-201 of a 203-pixel meter, lamp 49 on rows 2-5.
TEST_F(LevelMeterTest, LampsAreDrawnFromTheBottomWithTheShadedImage) {
    CLevelMeter* m = meter(100, 0, 7, 203, {{"is-peak-shown", "false"}});
    feed(m, {-47.0}, {});
    redrawn();
    // Lamp 0 fully lit: its rows from the top 198, 199, 200 and the border 201.
    EXPECT_PRED2(near, pixel(103, 198), shade("Zone1_0", 255));
    EXPECT_PRED2(near, pixel(103, 199), shade("Zone1_0", 224));
    EXPECT_PRED2(near, pixel(103, 200), shade("Zone1_0", 192));
    EXPECT_PRED2(near, pixel(103, 201), shade("Zone1_0", 160));
    EXPECT_PRED2(near, pixel(100, 199), shade("Zone1_0", 160));
    EXPECT_PRED2(near, pixel(106, 199), shade("Zone1_0", 160));
    // Below the lamps and beside the meter: the window's back.
    EXPECT_EQ(pixel(103, 202), (RGB{0, 0, 0}));
    EXPECT_EQ(pixel(107, 199), (RGB{0, 0, 0}));
    // The full scale: lamp 49 (red zone, full weight) on rows 2-5, nothing above.
    feed(m, {6.0}, {});
    redrawn();
    EXPECT_PRED2(near, pixel(103, 2), shade("Zone3_0", 255));
    EXPECT_PRED2(near, pixel(103, 5), shade("Zone3_0", 160));
    EXPECT_EQ(pixel(103, 1), (RGB{0, 0, 0}));
    // Unlit lamps still show at a tenth.
    feed(m, {-48.0}, {});
    redrawn();
    EXPECT_PRED2(near, pixel(103, 198), shade("Zone1_0", 255, 0.1));
}

// The peak marker, one lamp long, centred on its position: at the top of the scale
// at y 0; at the bottom outside the area and not drawn; at "zone-red" red, just
// below it in the peak colour.
TEST_F(LevelMeterTest, PeaksAreMarkedInTheirColourWithinTheArea) {
    CLevelMeter* m = meter(100, 0, 7, 203);
    feed(m, {-48.0}, {6.0});
    redrawn();
    EXPECT_PRED2(near, pixel(103, 0), shade("Zone3_0", 255));
    EXPECT_PRED2(near, pixel(103, 3), shade("Zone3_0", 160));
    feed(m, {-48.0}, {0.0});
    redrawn();
    // 0 dB is at 48/54 of 200 pixels: y = 202 - lround(177.78 + 2) = 22.
    EXPECT_PRED2(near, pixel(103, 22), shade("Zone3_0", 255));
    feed(m, {-48.0}, {-0.01});
    redrawn();
    EXPECT_PRED2(near, pixel(103, 22), shade("Peak", 255));
    // A peak at the bottom lies below the lamps: not drawn, the unlit lamp shows.
    feed(m, {-48.0}, {-48.0});
    redrawn();
    EXPECT_PRED2(near, pixel(103, 199), shade("Zone1_0", 224, 0.1));
}

// Two channels of which only channel 1 is active: both bars show channel 1; with no
// channel active both show the rest level and no peak.
TEST_F(LevelMeterTest, InactiveChannelsShowTheLowestActiveOne) {
    CLevelMeter* m = meter(100, 0, 14, 203);
    feed(m, {-48.0, -48.0}, {});
    m->listeners[0]->onClear();
    kor::CAudioVizDataMeter record;
    record.channel = 1;
    record.value1 = 1.0;
    record.value2 = 1.0;
    m->listeners[0]->onData(CString("test.meter"), &record);
    ASSERT_FALSE(m->listeners[0]->isChannelActive(0));
    ASSERT_TRUE(m->listeners[0]->isChannelActive(1));
    redrawn();
    // 0 dB lights lamp 0 of both bars fully, and the peak marks both at y 22.
    EXPECT_PRED2(near, pixel(103, 198), shade("Zone1_0", 255));
    EXPECT_PRED2(near, pixel(110, 198), shade("Zone1_0", 255));
    EXPECT_PRED2(near, pixel(103, 22), shade("Zone3_0", 255));
    EXPECT_PRED2(near, pixel(110, 22), shade("Zone3_0", 255));
    m->listeners[0]->onClear();
    redrawn();
    EXPECT_PRED2(near, pixel(103, 198), shade("Zone1_0", 255, 0.1));
    EXPECT_PRED2(near, pixel(110, 198), shade("Zone1_0", 255, 0.1));
    EXPECT_FALSE(near(pixel(103, 22), shade("Zone3_0", 255)));
    EXPECT_FALSE(near(pixel(110, 22), shade("Zone3_0", 255)));
}

// A minimal meter: one bar across the whole width showing the combined level and
// peak of the active channels (the mean of their powers), the channel ruler hidden
// and its range left alone; with no channel active, the rest level and no peak.
TEST_F(LevelMeterTest, AMinimalMeterShowsTheCombinedLevelOnOneBar) {
    auto* channels = add<kor::CRuler>(rootPaint, "ruler-channels", {{"placement", "bottom"}}, "ui:ruler");
    CLevelMeter* m = meter(100, 0, 14, 203, {{"is-minimal", "true"}, {"ruler-channels", "ui.main.ruler-channels"}});
    feed(m, {-6.0, -30.0}, {0.0, -20.0});
    redrawn();
    pixel(0, 0);
    ASSERT_EQ(m->barExtraPixel.getCount(), 1);
    EXPECT_EQ(m->lampWidth, 14);
    EXPECT_EQ(m->lampCount, 50);
    EXPECT_TRUE(channels->getBoolAttribute(CString("is-hidden"), false));
    EXPECT_FALSE(channels->isRangeManual);
    // The bar's lamps are those of the combined level, nudged by a pixel of 200.
    const double combined = 10.0 * std::log10((std::pow(10.0, -0.6) + std::pow(10.0, -3.0)) / 2.0);
    EXPECT_NEAR(m->sumValue.value, combined, 1e-9);
    const double lit = 50.0 * ((combined + 48.0) / 54.0 + 1.0 / 200.0);
    ASSERT_EQ(m->lampLevels.getCount(), 1);
    ASSERT_EQ(m->lampLevels[0].getCount(), 50);
    for (int k = 0; k < 50; ++k)
        EXPECT_NEAR(m->lampLevels[0][k], std::clamp(lit - k, 0.0, 1.0), 1e-9) << k;
    // One bar: columns 106 and 107, the borders of two 7-pixel bars, are inside it.
    EXPECT_PRED2(near, pixel(106, 199), shade("Zone1_0", 224));
    EXPECT_PRED2(near, pixel(107, 199), shade("Zone1_0", 224));
    EXPECT_PRED2(near, pixel(113, 199), shade("Zone1_0", 160));
    // The combined peak (of 0 and -20 dB: -2.97 dB, below the red zone) across the
    // whole bar: y = 202 - lround(200 × 45.03 / 54 + 2) = 33.
    EXPECT_NEAR(m->sumPeak.value, 10.0 * std::log10((1.0 + 0.01) / 2.0), 1e-9);
    EXPECT_PRED2(near, pixel(103, 33), shade("Peak", 255));
    EXPECT_PRED2(near, pixel(110, 33), shade("Peak", 255));
    m->listeners[0]->onClear();
    redrawn();
    EXPECT_PRED2(near, pixel(106, 198), shade("Zone1_0", 255, 0.1));
    EXPECT_FALSE(near(pixel(110, 33), shade("Peak", 255)));
    for (int k = 0; k < 50; ++k)
        EXPECT_EQ(m->lampLevels[0][k], 0.0) << k;
}

// The channel ruler gets the bar centres as its range, the bar spacing as its
// label size and the listener's channel list as its titles, so its labels stand
// under the bars; the correlation-frequency ruler gets the same range one pixel
// longer. Three bars over 20 pixels: spacing 6.667, centres 3.333 and 16.667.
TEST_F(LevelMeterTest, TheChannelAndFrequencyRulersFollowTheBars) {
    addChannelList();
    kor::CRuler* channels = addChannelRuler();
    auto* freqs = add<kor::CRuler>(rootPaint, "ruler-freqs", {{"placement", "top"}}, "ui:ruler");
    // Without a channel list the channel ruler's range is left alone; the frequency
    // ruler follows the bars (one here, of the listener's one channel).
    CLevelMeter* plain = meter(100, 10, 20, 203,
                               {{"ruler-channels", "ui.main.ruler-channels"}, {"ruler-corr-freqs", "ui.main.ruler-freqs"}});
    laidOut(plain);
    EXPECT_FALSE(channels->isRangeManual);
    EXPECT_TRUE(freqs->isRangeManual);
    EXPECT_DOUBLE_EQ(freqs->rangeStart, 10.0);
    EXPECT_DOUBLE_EQ(freqs->rangeEnd, 11.0);
    EXPECT_EQ(freqs->labelSize, 20.0);
    plain->release();
    relayout();

    CLevelMeter* m = meter(100, 10, 20, 203,
                           {{"audio-channels-list", "ui.channels"}, {"ruler-channels", "ui.main.ruler-channels"},
                            {"ruler-corr-freqs", "ui.main.ruler-freqs"}});
    ASSERT_EQ(m->listeners[0]->getChannelCount(), 3);
    EXPECT_EQ(takeChain(m->updateVisuals()), Lines{});
    EXPECT_TRUE(channels->isRangeManual);
    EXPECT_DOUBLE_EQ(channels->rangeStart, 20.0 / 6.0);
    EXPECT_DOUBLE_EQ(channels->rangeEnd, 100.0 / 6.0);
    EXPECT_EQ(channels->labelSize, 7.0);
    EXPECT_EQ(str(channels->getStringAttribute(CString("titles"))), "ui.channels");
    EXPECT_FALSE(channels->getBoolAttribute(CString("is-hidden"), true));
    EXPECT_TRUE(freqs->isRangeManual);
    EXPECT_DOUBLE_EQ(freqs->rangeStart, 20.0 / 6.0);
    EXPECT_DOUBLE_EQ(freqs->rangeEnd, 100.0 / 6.0 + 1.0);
    EXPECT_EQ(freqs->labelSize, 7.0);
    // The channel ruler laid out under the meter: each label 7 wide, centred on its
    // bar's centre rounded (103, 110, 117), a pixel below the meter.
    EXPECT_EQ(takeChain(channels->setAttribute(CString("ruled-view"), CString("ui.main.meter"), true)), Lines{});
    channels->viewArea->addToUpdateList();
    relayout();
    std::vector<std::string> shown;
    for (int i = 0; i < channels->labels.getCount(); ++i) {
        const kor::CRectangle& r = channels->labels[i]->viewArea->totalRect;
        char text[64];
        std::snprintf(text, sizeof text, "%s@%g,%g %gx%g",
                      str(channels->labels[i]->getStringAttribute(CString("title"))).c_str(), r.x, r.y, r.width,
                      r.height);
        shown.push_back(text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"A@99.5,214 7x14", "B@106.5,214 7x14", "C@113.5,214 7x14"}));
}

// The bar spacing the meter hands its channel ruler is in pixels: at every
// interface scale each label is as wide as one bar (rounded), centred under its
// bar, while the ruler's own "label-size" from a description is scaled. Three
// bars over the meter's width.
TEST_F(LevelMeterTest, TheChannelRulersLabelsAreAsWideAsABarAtEveryScale) {
    addChannelList();
    for (const double scale : {1.0, 1.25}) {
        SCOPED_TRACE(scale);
        ScopedUIScale scoped(scale);
        kor::CRuler* channels = addChannelRuler();
        EXPECT_EQ(channels->labelSize, std::round(13.0 * scale));
        CLevelMeter* m = meter(100, 10, 30, 203,
                               {{"audio-channels-list", "ui.channels"}, {"ruler-channels", "ui.main.ruler-channels"}});
        ASSERT_EQ(m->listeners[0]->getChannelCount(), 3);
        EXPECT_EQ(takeChain(m->updateVisuals()), Lines{});
        const kor::CRectangle& bars = m->viewArea->totalRect;
        const double spacing = bars.width / 3.0;
        EXPECT_EQ(channels->labelSize, std::round(spacing));
        EXPECT_EQ(takeChain(channels->setAttribute(CString("ruled-view"), CString("ui.main.meter"), true)), Lines{});
        channels->viewArea->addToUpdateList();
        relayout();
        ASSERT_EQ(channels->labels.getCount(), 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const kor::CRectangle& r = channels->labels[i]->viewArea->totalRect;
            EXPECT_EQ(r.width, std::round(spacing));
            EXPECT_NEAR(r.x + r.width / 2.0, std::round(bars.x) + std::round(spacing * (i + 0.5)), 0.5);
        }
        channels->release();
        m->release();
    }
}

// The zones from two ui-params: each follows its parameter's real value as it
// changes (0 while the parameter is inactive), and the drawing colours the peak by
// the zone it then lies in.
TEST_F(LevelMeterTest, ZonesFollowTheirUIParams) {
    auto* red = add<CZoneBridge>(ui, "zone-red", {}, "test:zone-bridge");
    auto* yellow = add<CZoneBridge>(ui, "zone-yellow", {}, "test:zone-bridge");
    red->value = 3.0;
    yellow->value = -30.0;
    CLevelMeter* m = meter(100, 0, 7, 203);
    EXPECT_EQ(m->zoneRed, 0.0);
    auto* redParam = add<kor::CUIParam>(m, "ui-param-zone-red", {{"bridge", "ui.zone-red"}}, "ui:ui-param");
    auto* yellowParam = add<kor::CUIParam>(m, "ui-param-zone-yellow", {{"bridge", "ui.zone-yellow"}}, "ui:ui-param");
    EXPECT_EQ(m->uiParamZoneRed, redParam);
    EXPECT_EQ(m->uiParamZoneYellow, yellowParam);
    EXPECT_EQ(m->zoneRed, 3.0);
    EXPECT_EQ(m->zoneYellow, -30.0);
    // A 0 dB peak lies below the red zone's start at +3.
    feed(m, {-48.0}, {0.0});
    redrawn();
    EXPECT_PRED2(near, pixel(103, 22), shade("Peak", 255));
    red->value = -3.0;
    EXPECT_EQ(takeChain(red->changed()), Lines{});
    EXPECT_EQ(m->zoneRed, -3.0);
    EXPECT_EQ(m->zoneYellow, -30.0);
    redrawn();
    EXPECT_PRED2(near, pixel(103, 22), shade("Zone3_0", 255));
    // Inactive: the zone starts at 0, where the 0 dB peak is red and one just below is not.
    red->active = false;
    EXPECT_EQ(takeChain(red->changed()), Lines{});
    EXPECT_EQ(m->zoneRed, 0.0);
    redrawn();
    EXPECT_PRED2(near, pixel(103, 22), shade("Zone3_0", 255));
    feed(m, {-48.0}, {-0.01});
    redrawn();
    EXPECT_PRED2(near, pixel(103, 22), shade("Peak", 255));
}

// --- The golden pictures ---

// Two channels (-6 dB with its peak at -2, -20 dB with its peak at -9) on the
// product's scale and zones, with a dB ruler at its right whose ticks are solid
// lines (minor 6, major 10, ends and zero 14 pixels long), at UI scale 1 and 1.25.
class LevelMeterGoldenTest : public LevelMeterTest, public ::testing::WithParamInterface<double> {
protected:
    ScopedUIScale scale{GetParam()};
    std::unique_ptr<kor::CImageSet> ticks;
};

TEST_P(LevelMeterGoldenTest, MeterAndRulerMatchTheGoldenPicture) {
    // The right-hand ruler stands at x 370 (scaled with the window); the meter ends there.
    ticks.reset(solidImageSet({{7, {{6, 1, 0}}}, {15, {{10, 1, 0}}}, {23, {{14, 1, 0}}}}));
    auto* right = add<kor::CRuler>(rootPaint, "ruler-right",
                                   {{"placement", "right"}, {"height", "100%"}, {"ruled-view", "ui.main.meter"}, {"min-max", "ui.range"},
                                    {"ruler-size", "30"}, {"is-show-hairlines", "true"}, {"step-major", "6"},
                                    {"step-minor", "3"}, {"color", "LevelMeterZone2_0"}},
                                   "ui:ruler");
    right->imageSet = ticks.get();
    CLevelMeter* m = meter(350, 10, 20, 203, {{"ruler-scale", "ui.main.ruler-right"}});
    feed(m, {-6.0, -20.0}, {-2.0, -9.0});
    // The meter's layout sets the ruler's range; the ruler's layout follows.
    renderWindow();
    relayout();
    const Framebuffer picture = renderWindow();
    EXPECT_TRUE(matchesGolden(picture,
                              GetParam() == 1.0 ? "UI/Controls/LevelMeter_1_00" : "UI/Controls/LevelMeter_1_25", 1));
}

INSTANTIATE_TEST_SUITE_P(Scales, LevelMeterGoldenTest, ::testing::Values(1.0, 1.25));

} // namespace
} // namespace kortest
