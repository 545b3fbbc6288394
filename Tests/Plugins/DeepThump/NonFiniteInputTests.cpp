// One NaN or infinite sample in the host's input, through the host render call:
// the input stage takes it as 0.0, so the output stays finite in that call and
// every later one (the recursive filters never take it into their state), and
// the effect goes on rendering the signal. At 1x and 4x, the bad sample first, in
// the middle or last in its call. Each factor runs in a child process of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Support/ProductEffect.h"
#include "Support/ProductStartUp.h"

using kortest::ChildReport;
using kortest::ProductEffect;

namespace {

constexpr double kNonFiniteRate = 44100.0;
constexpr UInt32 kNonFiniteCall = 512;

// Full-scale noise and a 60 Hz sine, different per channel.
std::vector<float> nonFiniteSignal(int channel, int frames) {
    std::vector<float> out(static_cast<size_t>(frames));
    uint32_t seed = 4242u + 17u * static_cast<uint32_t>(channel);
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
        out[static_cast<size_t>(i)] = static_cast<float>(0.5 * noise + 0.4 * std::sin(2.0 * M_PI * 60.0 * i / kNonFiniteRate));
    }
    return out;
}

TEST(ProductEffect, ANonFiniteInputSampleLeavesTheOutputFiniteAndTheEffectRendering) {
    struct Bad {
        const char* name;
        float value;
    };
    const Bad bads[] = {{"NaN", std::numeric_limits<float>::quiet_NaN()},
                        {"+Inf", std::numeric_limits<float>::infinity()},
                        {"-Inf", -std::numeric_limits<float>::infinity()}};
    const UInt32 positions[] = {0, kNonFiniteCall / 2, kNonFiniteCall - 1};
    // "Auto;1x;2x;4x;8x" as host values.
    const struct {
        const char* name;
        AudioUnitParameterValue hostValue;
    } factors[] = {{"1x", 0.25f}, {"4x", 0.75f}};
    // The bad call, then a second of audio.
    const int callsAfter = static_cast<int>(kNonFiniteRate / kNonFiniteCall) + 1;
    for (const auto& factor : factors) {
        const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
            std::string problems;
            {
                ProductEffect effect;
                effect.setParameter(1, factor.hostValue);
                report["configure"] = std::to_string(effect.configure(kNonFiniteRate, 2, kNonFiniteCall));
                const int frames = (callsAfter + 1) * static_cast<int>(kNonFiniteCall);
                const std::vector<std::vector<float>> clean = {nonFiniteSignal(0, frames), nonFiniteSignal(1, frames)};
                std::vector<std::vector<float>> out(2, std::vector<float>(kNonFiniteCall));
                for (const Bad& bad : bads)
                    for (UInt32 position : positions) {
                        const std::string where =
                            std::string(bad.name) + " at " + std::to_string(position) + ": ";
                        std::vector<std::vector<float>> in = clean;
                        in[0][position] = bad.value;
                        long notFinite = 0;
                        double energyAfter = 0.0;
                        for (int call = 0; call <= callsAfter; ++call) {
                            const size_t at = static_cast<size_t>(call) * kNonFiniteCall;
                            const float* inputs[2] = {in[0].data() + at, in[1].data() + at};
                            float* outputs[2] = {out[0].data(), out[1].data()};
                            if (const OSStatus result = effect.render(inputs, outputs, kNonFiniteCall)) {
                                problems += where + "render " + std::to_string(result) + "\n";
                                break;
                            }
                            for (const std::vector<float>& channel : out)
                                for (float v : channel) {
                                    notFinite += std::isfinite(v) ? 0 : 1;
                                    energyAfter += call == callsAfter && std::isfinite(v) ? double(v) * v : 0.0;
                                }
                        }
                        if (notFinite != 0)
                            problems += where + std::to_string(notFinite) + " output samples not finite\n";
                        // The last call still carries the signal on both channels.
                        if (!(energyAfter / (2.0 * kNonFiniteCall) > 0.01))
                            problems += where + "silent afterwards\n";
                    }
            }
            report["problems"] = problems;
        });
        ASSERT_EQ(child.status, 0) << factor.name << ": " << child.describeStatus();
        EXPECT_EQ(child.report.at("start"), "ok") << factor.name;
        EXPECT_EQ(child.report.at("configure"), "0") << factor.name;
        EXPECT_EQ(child.report.at("problems"), "") << factor.name;
    }
}

} // namespace
