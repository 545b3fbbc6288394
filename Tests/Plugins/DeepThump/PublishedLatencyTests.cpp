// The latency the effect publishes to the host, against the delay its output
// really has: with the null setting (the -6 dB crossover, the plain low band at
// unity, every other section off), and with the Bypass parameter on, the
// cross-correlation of white noise in and out peaks within one frame of the
// published latency at every oversampling factor and at 44.1, 96 and 192 kHz.
// A change of the factor while the host renders reaches the host as one latency
// notice. Each rate runs in a child process of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Support/ProductEffect.h"
#include "Support/ProductStartUp.h"

using namespace kor;
using kortest::ChildReport;
using kortest::ProductEffect;

namespace {

constexpr UInt32 kCallFrames = 512;

// "Auto;1x;2x;4x;8x" as host values of "Oversmp" (id 1), by factor.
AudioUnitParameterValue oversamplingValue(int factor) {
    const int state = factor == 1 ? 1 : factor == 2 ? 2 : factor == 4 ? 3 : 4;
    return static_cast<AudioUnitParameterValue>(state / 4.0);
}

// Sets group 0, element 0 of a parameter of the instance by full name.
bool setValue(CAudioWrapperAU& effect, const char* name, double value) {
    CAudioParam* param = effect.paramCollector->getParam(CString(name));
    if (param == nullptr || !param->isAssigned())
        return false;
    CAudioParamChangeData change;
    change.count = 1;
    change.replace = 1;
    change.setInfo(param->values.info);
    change.values = &value;
    param->setElements(change, nullptr, CAudioParamDist());
    return true;
}

// The null setting: the output is the input, delayed.
std::string nullSetting(CAudioWrapperAU& effect) {
    const std::string p = "plugin.modMain.modDeepThump.";
    std::string failures;
    const struct {
        std::string name;
        double value;
    } values[] = {{p + "xover-type", 0.0},     {p + "lf-enable", 1.0},    {p + "lf-gain", 1.0},
                  {p + "lf-mon", 0.0},         {p + "thump-enable", 0.0}, {p + "sat-enable", 0.0},
                  {p + "sub-enable", 0.0},     {p + "comp-enable", 0.0},  {p + "mono-enable", 0.0},
                  {p + "dcfilter-params.enable", 0.0}, {p + "mix-gain", 1.0}, {p + "drymix", 0.0},
                  {"plugin.modMain.modOutGain.gain", 1.0}};
    for (const auto& v : values)
        if (!setValue(effect, v.name.c_str(), v.value))
            failures += "cannot set " + v.name + "; ";
    return failures;
}

std::vector<float> noise(int frames, uint32_t seed) {
    std::vector<float> out(static_cast<size_t>(frames));
    for (float& v : out) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
    }
    return out;
}

// Renders in and returns channel 0 of the output (both channels fed the same).
std::vector<float> renderAll(ProductEffect& effect, const std::vector<float>& in) {
    std::vector<float> out(in.size(), 0.0f);
    std::vector<float> right(kCallFrames);
    for (size_t f = 0; f + kCallFrames <= in.size(); f += kCallFrames) {
        const float* inputs[2] = {in.data() + f, in.data() + f};
        float* outputs[2] = {out.data() + f, right.data()};
        effect.render(inputs, outputs, kCallFrames);
    }
    return out;
}

// The lag (0 to maxLag) at which the cross-correlation of in and out peaks.
int correlationPeak(const std::vector<float>& in, const std::vector<float>& out, int maxLag) {
    int best = 0;
    double bestValue = -1.0;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double sum = 0.0;
        for (size_t i = static_cast<size_t>(maxLag); i < in.size(); ++i)
            sum += static_cast<double>(in[i - static_cast<size_t>(lag)]) * out[i];
        if (sum > bestValue) {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

double publishedLatency(ProductEffect& effect, double rate) {
    Float64 seconds = -1.0;
    UInt32 size = sizeof seconds;
    AudioUnitGetProperty(effect.unit(), kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds, &size);
    return seconds * rate;
}

void countNotice(void* refCon, AudioUnit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement) {
    if (id == kAudioUnitProperty_Latency && scope == kAudioUnitScope_Global)
        ++*static_cast<int*>(refCon);
}

std::string fixed3(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

TEST(ProductEffect, TheCrossCorrelationPeakOfNoiseLiesWithinAFrameOfThePublishedLatency) {
    const double rates[] = {44100.0, 96000.0, 192000.0};
    const int factors[] = {1, 2, 4, 8};
    for (double rate : rates) {
        const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
            std::string problems;
            std::string seen;
            for (int factor : factors)
                for (bool bypass : {false, true}) {
                    const std::string where =
                        std::to_string(factor) + "x" + (bypass ? " bypassed" : "") + ": ";
                    ProductEffect effect;
                    problems += nullSetting(*effect.effect());
                    effect.setParameter(1, oversamplingValue(factor));
                    effect.setParameter(0, bypass ? 1.0f : 0.0f);
                    if (const OSStatus result = effect.configure(rate, 2, kCallFrames)) {
                        problems += where + "configure " + std::to_string(result) + "\n";
                        continue;
                    }
                    // A tenth of a second to let the settings' cross-fades end.
                    renderAll(effect,
                              std::vector<float>(
                                  static_cast<size_t>(rate / 10 / kCallFrames + 1) * kCallFrames, 0.0f));
                    const std::vector<float> in = noise(16 * static_cast<int>(kCallFrames), 99u + factor);
                    const std::vector<float> out = renderAll(effect, in);
                    const double latency = publishedLatency(effect, rate);
                    const int peak = correlationPeak(in, out, 64);
                    seen += where + "latency " + fixed3(latency) + ", peak " + std::to_string(peak) + "\n";
                    if (std::fabs(latency - std::lround(latency)) > 1e-6 || std::abs(peak - std::lround(latency)) > 1)
                        problems += where + "published " + fixed3(latency) + ", peak at " +
                                    std::to_string(peak) + "\n";
                    if (factor == 1 && std::lround(latency) != 0)
                        problems += where + "latency at 1x\n";
                }
            report["problems"] = problems;
            report["seen"] = seen;
        });
        ASSERT_EQ(child.status, 0) << rate << ": " << child.describeStatus();
        EXPECT_EQ(child.report.at("start"), "ok");
        EXPECT_EQ(child.report.at("problems"), "") << rate << " Hz\n" << child.report.at("seen");
    }
}

TEST(ProductEffect, ChangingTheFactorWhileRenderingSendsOneLatencyNotice) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        {
            const double rate = 48000.0;
            ProductEffect effect;
            report["configure"] = std::to_string(effect.configure(rate, 2, kCallFrames));
            const std::vector<float> silence(4 * kCallFrames, 0.0f);
            // A new instance's pending notice goes out with its first call.
            renderAll(effect, silence);
            int notices = 0;
            AudioUnitAddPropertyListener(effect.unit(), kAudioUnitProperty_Latency, &countNotice, &notices);
            std::string steps;
            for (int factor : {1, 2, 8, 4, 1}) {
                effect.setParameter(1, oversamplingValue(factor));
                renderAll(effect, silence);
                steps += std::to_string(factor) + "x: " + std::to_string(notices) + " " +
                         std::to_string(std::lround(publishedLatency(effect, rate))) + "; ";
                notices = 0;
            }
            report["steps"] = steps;
            AudioUnitRemovePropertyListenerWithUserData(effect.unit(), kAudioUnitProperty_Latency, &countNotice,
                                                        &notices);
        }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("start"), "ok");
    EXPECT_EQ(child.report.at("configure"), "0");
    // The default is 1x: no change and no notice; each later factor one notice
    // and its latency (the resampling stages' declared delays).
    EXPECT_EQ(child.report.at("steps"), "1x: 0 0; 2x: 1 4; 8x: 1 7; 4x: 1 6; 1x: 1 0; ");
}

} // namespace
