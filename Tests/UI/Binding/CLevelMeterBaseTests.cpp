// The level-meter base view: per-channel texts, the combined peak and level, the
// freeze and its release, the correlation channel count, the missing listener,
// and formats taken from the description (the accepted ones and the refused).
#include <gtest/gtest.h>

#include <cmath>

#include "MeterFixture.h"
#include "Support/RecordingConsole.h"
#include "UI/Binding/CValueFormat.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CViewBaseState.h"
#include "UI/Views/CWindowSharedData.h"
#include "UI/Views/ViewFixture.h"

namespace kortest {
namespace {

using kor::CLevelMeterBase;
using kor::CString;
using kor::CValueFormat;

// Name of the visualisation that the listener child subscribes to ("viz-name") and that send()
// files its records under, so the two must match.
const char* const kName = "plugin.modMain.modMeterIODiff";

class LevelMeterBaseTest : public MeterFixture {
protected:
    LevelMeterBaseTest() {
        registerClass<CLevelMeterBase>("ui:level-meter-base");
        registerClass<kor::CLevelMeterListener>("ui:level-meter-listener");
        registerClass<kor::CValueList>("ui:value-list-manual");
        registerClass<kor::CWindowSharedData>("ui:window-shared-data");
        registerClass<kor::CPaletteObject>("palette");
        // Initialising a function-local static from a lambda runs it on the first construction
        // only, so the palette file is registered once per process however many tests build the
        // fixture.
        static const bool registered = [] {
            registerEmbedded("../../../Gfx/Palettes/ViewDefault.pal", paletteBytes(false));
            return true;
        }();
        (void)registered;
        kor::CObject* made = nullptr;
        kor::CObject* pal = nullptr;
        // Each test builds a fresh "pal" container holding the "Default" palette; the base's
        // "palette" attribute names it, and the destructor releases it.
        EXPECT_EQ(addChild(kor::CObject::SharedObject, pal, "core:object", "pal", {}), Lines{});
        EXPECT_EQ(addChild(pal, made, "palette", "Default", {{"file", "../../../Gfx/Palettes/ViewDefault.pal"}}),
                  Lines{});
        palettes = pal;
        EXPECT_EQ(addChild(ui, made, "ui:window-shared-data", "window-shared-data", {}), Lines{});
        EXPECT_EQ(addChild(ui, made, "ui:value-list-manual", "texts", {}), Lines{});
        texts = dynamic_cast<kor::CValueList*>(made);
        EXPECT_EQ(addChild(ui, made, "test:answer-listener", "recorder", {}), Lines{});
        recorder = dynamic_cast<CAnswerListener*>(made);
        // The recorder hears each "values-changed" of the text list, so tests can count
        // announcements, including one for an empty list.
        recorder->listenObject(texts->getFullName(), CString("values-changed"), CString("on-answer"));
        exchange = makeExchange();
        // A fixed clock: the listener's 0.25 inactive timeout is measured from this time, and
        // tests move it forward explicitly.
        kor::CViewBaseState::Time = 10.0;
    }

    // The base "ui.meter" with a listener child; extra attributes for the base.
    CLevelMeterBase* make(AttributeList more = {}, bool withListener = true, Lines* failure = nullptr) {
        // Defaults for every meter; extra attributes are appended after them rather than replacing
        // entries.
        AttributeList attributes = {{"is-root-view", "true"}, {"palette", "Default"}, {"band-combo-mode", "sum"}, {"out-format", "%0.1f"}, {"out-value-list", "ui.texts"}};
        for (auto& a : more)
            attributes.push_back(a);
        // The listener is a child in the description: made through a template-free
        // two-step, the base first without initChilds, as the loader would.
        kor::CObject* made = nullptr;
        CMapAttributes values;
        for (const auto& [key, value] : attributes)
            values.insertNode(CString(key))->value.setString(value);
        made = nullptr;
        // Passing true adds "meter" without initialising it; attributes are set and init/initAttrs
        // run before the listener child exists, and initChilds only runs afterwards so the base
        // finds its listener.
        unsigned long err = ui->addChild(made, CString("ui:level-meter-base"), CString("meter"), true);
        EXPECT_EQ(err, 0u);
        EXPECT_EQ(made->setAttributes(values, false), 0u);
        err = made->init();
        if (!err)
            err = made->initAttrs();
        // Each later step runs only while err is still zero; withListener false skips the child so
        // initChilds reports the missing listener.
        if (!err && withListener) {
            kor::CObject* child = nullptr;
            EXPECT_EQ(addChild(made, child, "ui:level-meter-listener", "listener",
                               {{"viz-name", kName}, {"group-selector", "ui.groupsel"}, {"inactive-timeout", "0.25"}}),
                      Lines{});
        }
        if (!err)
            err = made->initChilds();
        // takeChain turns the error chain into lines: a caller passing `failure` inspects them,
        // otherwise they must be empty.
        const Lines lines = takeChain(err);
        if (failure != nullptr)
            *failure = lines;
        else
            EXPECT_EQ(lines, Lines{});
        return dynamic_cast<CLevelMeterBase*>(made);
    }
    // One message stamped 1.0, holding the given records in the group of kName.
    void send(const std::vector<Meter>& records) {
        EXPECT_EQ(feed(exchange, VizMessage(1.0).group(kName, records).end()), Lines{});
    }
    // The current strings of "ui.texts", one per channel in channel order.
    std::vector<std::string> values() const {
        std::vector<std::string> out;
        for (int i = 0; i < texts->values.getCount(); ++i)
            out.push_back(str(texts->values[i]));
        return out;
    }
    // The "?" default tells a missing attribute apart from an empty text.
    static std::string attr(CLevelMeterBase* meter, const char* name) {
        return str(meter->getStringAttribute(CString(name), CString("?")));
    }
    typedef kor::CMap<CString, kor::CAttribute> CMapAttributes;

    ~LevelMeterBaseTest() override {
        editor.reset();
        if (palettes != nullptr)
            palettes->release();
    }

    kor::CObject* palettes = nullptr;
    kor::CVizExchange* exchange = nullptr;
    kor::CValueList* texts = nullptr;
    CAnswerListener* recorder = nullptr;
};

// With levels 0.5 both value and peak read 20·log10(0.5) ≈ −6.02, printed "-6.0" by "%0.1f"; with
// 1.0 and 0.0 the combined −3.0 equals 10·log10((1² + 0²)/2).
TEST_F(LevelMeterBaseTest, CombinedLevelOfTheActiveChannels) {
    CLevelMeterBase* meter = make();
    send({{0, 0, 0, 0.0, -1, 0.5, 0.5}});
    EXPECT_EQ(attr(meter, "sum-value"), "-6.0");
    EXPECT_EQ(attr(meter, "sum-peak"), "-6.0");
    EXPECT_EQ(meter->activeChannelCount, 1);
    // Per channel, 1.0 gives 0.0 dB and 0.0 gives "-inf".
    send({{0, 0, 0, 0.0, -1, 1.0, 1.0}, {1, 0, 0, 0.0, -1, 0.0, 0.0}});
    EXPECT_EQ(attr(meter, "sum-value"), "-3.0");
    EXPECT_EQ(meter->activeChannelCount, 2);
    EXPECT_EQ(values(), (Lines{"0.0", "-inf"}));
}

// Levels 0.5, 0.25 and 0.1 print −6.0, −12.0 and −20.0; once channel 1 is left out past its
// timeout, its text takes channel 0's.
TEST_F(LevelMeterBaseTest, AnInactiveChannelShowsTheLowestActiveOne) {
    CLevelMeterBase* meter = make();
    send({{0, 0, 0, 0.0, -1, 0.5, 0.5}, {1, 0, 0, 0.0, -1, 0.25, 0.25}, {2, 0, 0, 0.0, -1, 0.1, 0.1}});
    EXPECT_EQ(values(), (Lines{"-6.0", "-12.0", "-20.0"}));
    // Channel 1 goes quiet: after its timeout it shows channel 0.
    kor::CViewBaseState::Time = 10.3;
    ASSERT_EQ(meter->listeners.getCount(), 1);
    send({{0, 0, 0, 0.0, -1, 0.5, 0.5}, {2, 0, 0, 0.0, -1, 0.1, 0.1}});
    // The timer is what applies the timeout; the message alone does not change channel 1's text.
    EXPECT_EQ(meter->listeners[0]->onUpdateTimer(), 0u);
    EXPECT_EQ(values(), (Lines{"-6.0", "-6.0", "-20.0"}));
}

// No channels were ever received, so exporting empties the list yet still announces once, and both
// sums read "-inf".
TEST_F(LevelMeterBaseTest, CountZeroEmptiesTheListAndStillAnnouncesIt) {
    CLevelMeterBase* meter = make();
    recorder->answers.clear();
    EXPECT_EQ(meter->exportValues(), 0u);
    EXPECT_TRUE(values().empty());
    EXPECT_EQ(recorder->answers.size(), 1u);
    EXPECT_EQ(attr(meter, "sum-value"), "-inf");
    EXPECT_EQ(attr(meter, "sum-peak"), "-inf");
}

// −300 is the lowest level still printed; anything below it, and NaN, prints "-inf".
TEST_F(LevelMeterBaseTest, LevelsAtAndBelowMinus300) {
    CLevelMeterBase* meter = make();
    EXPECT_EQ(str(meter->formatValue(-300.0)), "-300.0");
    EXPECT_EQ(str(meter->formatValue(-300.0001)), "-inf");
    EXPECT_EQ(str(meter->formatValue(std::nan(""))), "-inf");
    EXPECT_EQ(str(meter->formatValue(-12.34)), "-12.3");
    EXPECT_EQ(str(meter->formatValue(0.0)), "0.0");
}

// The lambda returns the listener's frozen flag after each onFreeze; a call with no "state" is
// also accepted.
TEST_F(LevelMeterBaseTest, FreezeStatesAndTheLastSourceAtRelease) {
    kor::CObject* first = nullptr;
    kor::CObject* second = nullptr;
    ASSERT_EQ(addChild(ui, first, "core:object", "first", {}), Lines{});
    ASSERT_EQ(addChild(ui, second, "core:object", "second", {}), Lines{});
    // Both sources start active, so the release's reset of the last source is visible.
    first->setAttribute(CString("is-active"), 1, false);
    second->setAttribute(CString("is-active"), 1, false);
    CLevelMeterBase* meter = make();
    auto freeze = [&](const char* source, const char* state) {
        CMapAttributes args;
        args.insertNode(CString("source"))->value.setString(source);
        if (state != nullptr)
            args.insertNode(CString("state"))->value.setString(state);
        EXPECT_EQ(meter->onFreeze(args), 0u);
        return meter->listeners[0]->isFrozen();
    };
    EXPECT_FALSE(freeze("ui.first", "true"));
    EXPECT_TRUE(freeze("ui.first", "false"));
    EXPECT_FALSE(freeze("ui.second", "true"));
    EXPECT_TRUE(freeze("ui.second", nullptr));
    meter->release();
    // After release, only the last source that froze ("ui.second") has "is-active" reset to 0; the
    // first keeps 1.
    EXPECT_EQ(first->getIntAttribute(CString("is-active"), -1), 1);
    EXPECT_EQ(second->getIntAttribute(CString("is-active"), -1), 0);
}

TEST_F(LevelMeterBaseTest, NoListenerChildFailsWithItsMessage) {
    Lines failure;
    make({}, false, &failure);
    ASSERT_FALSE(failure.empty());
    EXPECT_NE(failure[0].find("At least one listener object is required."), std::string::npos) << failure[0];
}

// Each refused format logs exactly one line while the meter is made and none while values are
// later formatted; texts come out empty, but NaN still formats as "-inf".
TEST_F(LevelMeterBaseTest, RefusedFormatsGiveEmptyTextsAndOneLogLine) {
    for (const char* format : {"%s", "%n", "%d%d", "%1000f", "%0.1f%0.1f", "%d", "%.123f", "abc", "%"}) {
        SCOPED_TRACE(format);
        // A fresh console per format, so the count covers only this iteration's meter.
        RecordingConsole console;
        auto formatLines = [&] {
            int n = 0;
            for (const std::string& line : console.lines())
                n += line.find("is not one number format") != std::string::npos ? 1 : 0;
            return n;
        };
        CLevelMeterBase* meter = make({{"out-format", format}});
        EXPECT_EQ(formatLines(), 1);
        send({{0, 0, 0, 0.0, -1, 0.5, 0.5}});
        EXPECT_EQ(attr(meter, "sum-value"), "");
        EXPECT_EQ(values(), Lines{""});
        EXPECT_EQ(str(meter->formatValue(std::nan(""))), "-inf");
        EXPECT_EQ(formatLines(), 1);
        meter->release();
    }
}

// A format is accepted only with one floating conversion, flags and widths below 100; a null text
// means only its length is checked.
TEST(ValueFormat, AcceptedFormatsTable) {
    struct Case {
        const char* format;
        bool accepted;
        const char* text; // of -12.345
    };
    const Case cases[] = {
        {"%0.1f", true, "-12.3"},      {"%f dB", true, "-12.345000 dB"}, {"%+08.2f", true, "-0012.35"},
        {"%e", true, "-1.234500e+01"}, {"%G", true, "-12.345"},          {"%g%%", true, "-12.345%"},
        {"%99.99f", true, nullptr},    {"% #-5.0E", true, "-1.E+01"},   {"%100f", false, ""},
        {"%.100f", false, ""},         {"%s", false, ""},                {"%n", false, ""},
        {"%d%d", false, ""},           {"%f%f", false, ""},              {"%%", false, ""},
        {"", false, ""},               {"%lf", false, ""},               {"%*f", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(CValueFormat::isAccepted(CString(c.format)), c.accepted);
        CValueFormat format;
        format.set(CString(c.format), CString("test"), "out-format");
        // The buffer size passed is 32 characters.
        const std::string text = str(format.apply(-12.345, 32));
        if (c.text != nullptr)
            EXPECT_EQ(text, c.text);
        // At most 31 characters fit a 32-character buffer, leaving room for the terminator.
        EXPECT_LE(text.size(), 31u);
    }
    // Truncated into the buffer, never past it.
    CValueFormat wide;
    // "%99.2f" pads to 99 characters, so the result is cut to the buffer size minus one: 31 for
    // 32, 7 for 8.
    wide.set(CString("%99.2f"), CString("test"), "out-format");
    EXPECT_EQ(str(wide.apply(1.0, 32)).size(), 31u);
    EXPECT_EQ(str(wide.apply(1.0, 8)).size(), 7u);
}

} // namespace
} // namespace kortest
