// Meter data from the product's own meters: one effect opened as a host opens it
// (Support/ProductEffect.h), rendering a test signal, and an editor description
// (Tests/Data/Descriptions/EditorMeters.xml) whose visualisation exchange polls
// the engine through the link and feeds a level-meter base with a listener on the
// output meter and one on the output-against-input meter. What the meters show is
// compared with the levels of the rendered output itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Core/Services/CApplication.h"
#include "Core/Streams/CResourceReader.h"
#include "EditorMetersResources.h"
#include "EditorRoot.h"
#include "Platform/EventLoop.h"
#include "Support/ChildProcess.h"
#include "Support/ErrorChain.h"
#include "Support/LinkTimer.h"
#include "Support/ProductEffect.h"
#include "Support/ProductStartUp.h"
#include "UI/Binding/CLevelMeterListener.h"
#include "UI/Binding/CVizExchange.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "UI/Text/CValueList.h"

using namespace kor;
using kortest::ChildReport;

namespace {

using kortest::kOneTick;
constexpr double kMeterRate = 48000.0;
constexpr UInt32 kSlice = 512;

std::string meterNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Renders `frames` of a 1 kHz sine of the amplitude on the left input and silence
// on the right; returns the output's RMS level of each channel over the last 20 ms,
// in dB (-inf for silence), or an empty list when a render fails.
std::vector<double> renderSine(kortest::ProductEffect& effect, double amplitude, int frames, long& phase) {
    std::vector<float> in[2], out[2];
    for (auto& channel : in)
        channel.assign(kSlice, 0.0f);
    for (auto& channel : out)
        channel.assign(static_cast<size_t>(frames), 0.0f);
    for (int f = 0; f < frames; f += static_cast<int>(kSlice)) {
        const UInt32 n = std::min<UInt32>(kSlice, static_cast<UInt32>(frames - f));
        for (UInt32 i = 0; i < n; ++i)
            in[0][i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(phase++) / kMeterRate));
        const float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {out[0].data() + f, out[1].data() + f};
        if (effect.render(inputs, outputs, n) != noErr)
            return {};
    }
    std::vector<double> levels;
    const int window = static_cast<int>(kMeterRate * 0.02);
    for (const auto& channel : out) {
        double energy = 0.0;
        for (int f = frames - window; f < frames; ++f)
            energy += static_cast<double>(channel[static_cast<size_t>(f)]) * channel[static_cast<size_t>(f)];
        const double rms = std::sqrt(energy / window);
        levels.push_back(rms > 0.0 ? 20.0 * std::log10(rms) : -INFINITY);
    }
    return levels;
}

std::string texts(const CValueList* list) {
    std::string joined;
    for (int i = 0; i < list->values.getCount(); ++i)
        joined += (i ? "|" : "") + kortest::str(list->values[i]);
    return joined;
}

// The editor's exchange subscribes both meters at its start; the engine measures
// them while it renders, the exchange's poll brings the records back as message 40,
// and the base shows the output meter's per-channel levels and their combination.
// The signal on the left gives the output's level there; the silent right channel
// stays at the bottom; silence on both lets the levels fall.
TEST(EditorMeters, ProductMeterRecordsReachTheListenersAndTheBaseThroughTheLink) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        if (report["start"] != "ok")
            return;
        CResourceReader::registerResources(embedded::EditorMetersResources::Table);
        kortest::ProductEffect effect;
        report["configure"] = std::to_string(effect.configure(kMeterRate, 2));
        AudioUnit unit = effect.unit();
        CObject* editor = nullptr;
        report["load"] = std::to_string(kortest::loadEditorRoot(unit, "EditorMeters.xml", editor));
        auto* meter = dynamic_cast<CLevelMeterBase*>(editor->findObjectInternal(CString("ui.meter")));
        auto* shown = dynamic_cast<CValueList*>(editor->findObjectInternal(CString("ui.texts")));
        auto* exchange = dynamic_cast<CVizExchange*>(editor->findObjectInternal(CString("ui.viz-exchange")));
        if (meter == nullptr || shown == nullptr || exchange == nullptr || meter->listeners.getCount() != 2) {
            report["objects"] = "missing";
            if (editor != nullptr)
                editor->release();
            return;
        }
        report["objects"] = "found";
        CLevelMeterListener* out = meter->listeners[0];
        CLevelMeterListener* diff = meter->listeners[1];
        // The subscriptions reach the engine, which turns the meters on.
        GetMainEventLoop()->advance(kOneTick);
        GetMainEventLoop()->advance(kOneTick);
        report["before"] = std::to_string(out->getChannelCount()) + " " + texts(shown);

        long phase = 0;
        const std::vector<double> loud = renderSine(effect, 0.5, static_cast<int>(kMeterRate / 2), phase);
        GetMainEventLoop()->advance(kOneTick);
        GetMainEventLoop()->advance(kOneTick);
        if (loud.size() == 2)
            report["output"] = meterNumber(loud[0]) + " " + meterNumber(loud[1]);
        report["channels"] = std::to_string(out->getChannelCount()) + " " + std::to_string(diff->getChannelCount());
        report["active"] = std::to_string(out->isChannelActive(0)) + std::to_string(out->isChannelActive(1));
        const double left = out->getChannelValue(0, false).value;
        const double right = out->getChannelValue(1, false).value;
        report["level"] = meterNumber(left) + " " + meterNumber(right);
        report["peak"] = meterNumber(out->getChannelValue(0, true).value);
        report["diff"] = meterNumber(diff->getChannelValue(0, false).value);
        report["texts"] = texts(shown);
        report["expected-texts"] = kortest::str(meter->formatValue(left)) + "|" + kortest::str(meter->formatValue(right));
        // Both channels active: the combined level is the mean of their powers.
        report["sum-value"] = kortest::str(meter->getStringAttribute(CString("sum-value"), CString("?")));
        report["expected-sum"] = kortest::str(
            meter->formatValue(10.0 * std::log10((std::pow(10.0, left / 10.0) + std::pow(10.0, right / 10.0)) / 2.0)));

        renderSine(effect, 0.0, static_cast<int>(kMeterRate), phase);
        GetMainEventLoop()->advance(kOneTick);
        GetMainEventLoop()->advance(kOneTick);
        const double fallen = out->getChannelValue(0, false).value;
        report["fallen"] = meterNumber(fallen);
        report["fallen-texts"] = texts(shown) + " " + kortest::str(meter->formatValue(fallen));
        editor->release();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.at("start"), "ok");
    EXPECT_EQ(child.report.at("configure"), "0");
    EXPECT_EQ(child.report.at("load"), "0");
    ASSERT_EQ(child.report.at("objects"), "found");
    // Nothing rendered yet: no records, no channels, no texts.
    EXPECT_EQ(child.report.at("before"), "0 ");
    EXPECT_EQ(child.report.at("channels"), "2 2");
    EXPECT_EQ(child.report.at("active"), "11");
    double output[2] = {0.0, 0.0}, level[2] = {0.0, 0.0};
    ASSERT_EQ(std::sscanf(child.report.at("output").c_str(), "%lf %lf", &output[0], &output[1]), 2);
    ASSERT_EQ(std::sscanf(child.report.at("level").c_str(), "%lf %lf", &level[0], &level[1]), 2);
    // A 0.5 sine is -9.03 dB RMS: the meter agrees with the rendered output.
    EXPECT_NEAR(output[0], -9.03, 0.1);
    EXPECT_NEAR(level[0], output[0], 0.5);
    EXPECT_LT(level[1], -200.0);
    EXPECT_GE(std::stod(child.report.at("peak")), level[0]);
    // The output against the input: the 1 kHz tone passes unchanged.
    EXPECT_NEAR(std::stod(child.report.at("diff")), 0.0, 0.1);
    EXPECT_EQ(child.report.at("texts"), child.report.at("expected-texts"));
    EXPECT_EQ(child.report.at("sum-value"), child.report.at("expected-sum"));
    // A second of silence: the level falls, and the texts follow it.
    EXPECT_LT(std::stod(child.report.at("fallen")), level[0] - 20.0);
    const std::string fallen = child.report.at("fallen-texts");
    const std::string shownLeft = fallen.substr(0, fallen.find('|'));
    EXPECT_EQ(shownLeft, fallen.substr(fallen.rfind(' ') + 1));
}

} // namespace
