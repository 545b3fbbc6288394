// The signal-path harness on a small stand-in description (Data/Plugins/
// SignalPathFixture.xml: a gain module as the main process, the output module as
// the output process), built after the product's start-up with the product's
// creators: render calls of any size give the same output, parameters set by name
// as values or texts reach the processes at the next call, the output arrives on
// the host channels, and a warm instance renders without a system allocation.
// Each case runs in a child process of its own (Support/ChildProcess.h).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Audio/Engine/CAudioEnv.h"
#include "SignalPathFixtureResources.h"
#include "Support/AllocationCounter.h"
#include "Support/GraphTestNodes.h"
#include "Support/ProductStartUp.h"
#include "Support/SignalPathHarness.h"

using kortest::ChildReport;
using kortest::joined;
using kortest::SignalPathHarness;
using kortest::SignalPathSettings;

namespace {

// Starts the product up on the stand-in description, runs the body, unloads.
kortest::ChildResult withFixture(const std::function<void(ChildReport&)>& body) {
    return kortest::withProduct(kor::embedded::SignalPathFixtureResources::Table, body);
}

SignalPathSettings fixtureSettings(int blockFrames, int channels = 2) {
    SignalPathSettings s;
    s.sampleRate = 44100.0;
    s.channels = channels;
    s.blockFrames = blockFrames;
    s.productSettings = false;
    return s;
}

std::vector<std::vector<double>> stereoInput(int frames) {
    return {kortest::testSignal(frames, 11), kortest::testSignal(frames, 12)};
}

// The first index where a and b differ, -1 when none.
long firstDifference(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return -1;
}

TEST(SignalPathHarness, UnityGainPassesEveryHostChannelUnchangedWithoutLatency) {
    const auto child = withFixture([](ChildReport& report) {
        SignalPathHarness harness;
        report["build"] = joined(harness.build(fixtureSettings(512, 3)));
        const std::vector<std::vector<double>> in = {kortest::testSignal(1500, 1), kortest::testSignal(1500, 2),
                                                     kortest::testSignal(1500, 3)};
        const auto out = harness.render(in);
        for (int c = 0; c < 3; ++c)
            report["diff" + std::to_string(c)] = std::to_string(firstDifference(out[c], in[c]));
        report["latency"] = std::to_string(harness.latency());
        report["time"] = std::to_string(std::lround(harness.audioEnv()->time * 44100.0));
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("build"), "");
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(child.report.at("diff" + std::to_string(c)), "-1") << c;
    EXPECT_EQ(child.report.at("latency"), "0");
    // The start's frame of silence, then the rendered frames.
    EXPECT_EQ(child.report.at("time"), "1501");
}

// The output does not depend on how the host cuts the stream into calls, nor on
// the 512-frame chunks inside a call; a gain set as text and as value alike.
TEST(SignalPathHarness, OutputIsTheSameForEveryCallSizeAndParametersArriveByTextOrValue) {
    const auto child = withFixture([](ChildReport& report) {
        const int frames = 5000;
        const auto in = stereoInput(frames);
        std::vector<std::vector<double>> reference;
        std::string failures;
        for (int block : {1300, 1, 64, 137, 512, 4096}) {
            SignalPathHarness harness;
            const std::string lines = joined(harness.build(fixtureSettings(block)));
            if (!lines.empty()) {
                failures += lines;
                continue;
            }
            const bool set = block % 2 == 0 ? harness.setParamText("plugin.modMain.gain", "-6.0")
                                            : harness.setParam("plugin.modMain.gain", std::pow(10.0, -6.0 / 20.0));
            if (!set)
                failures += "gain not set with block " + std::to_string(block) + "\n";
            const auto out = harness.render(in);
            if (reference.empty()) {
                reference = out;
                // After the change's cross-fade the gain is -6 dB.
                for (int i = 2000; i < frames; ++i)
                    if (std::fabs(out[0][i] - in[0][i] * std::pow(10.0, -6.0 / 20.0)) > 1e-12) {
                        failures += "not -6 dB at " + std::to_string(i) + "\n";
                        break;
                    }
                report["value"] = std::to_string(harness.paramValue("plugin.modMain.gain"));
            } else {
                for (int c = 0; c < 2; ++c) {
                    const long at = firstDifference(out[c], reference[c]);
                    if (at != -1)
                        failures += "block " + std::to_string(block) + " channel " + std::to_string(c) +
                                    " differs at " + std::to_string(at) + "\n";
                }
            }
        }
        report["failures"] = failures;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
    EXPECT_EQ(child.report.at("value"), std::to_string(std::pow(10.0, -6.0 / 20.0)));
}

// A text the converter refuses and a parameter without a description are not
// set; an enumeration takes its value as a number.
TEST(SignalPathHarness, RefusedTextsAndUnknownParametersAreNotSet) {
    const auto child = withFixture([](ChildReport& report) {
        SignalPathHarness harness;
        report["build"] = joined(harness.build(fixtureSettings(512)));
        report["text"] = harness.setParamText("plugin.modMain.gain", "loud") ? "set" : "refused";
        report["unknown"] = harness.setParam("plugin.modMain.nothing", 1.0) ? "set" : "refused";
        report["mute"] = harness.setParamText("plugin.modMain.mute", "1") ? "set" : "refused";
        report["muteValue"] = std::to_string(harness.paramValue("plugin.modMain.mute"));
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("build"), "");
    EXPECT_EQ(child.report.at("text"), "refused");
    EXPECT_EQ(child.report.at("unknown"), "refused");
    EXPECT_EQ(child.report.at("mute"), "set");
    EXPECT_EQ(child.report.at("muteValue"), std::to_string(1.0));
}

TEST(SignalPathHarness, AMissingDefinitionOrProductParametersFailTheBuild) {
    const auto child = withFixture([](ChildReport& report) {
        {
            SignalPathHarness harness;
            report["missing"] = joined(harness.build(fixtureSettings(512), "shared::audio.modNothing"));
        }
        {
            // The stand-in has no routing or oversampling parameters.
            SignalPathSettings s = fixtureSettings(512);
            s.productSettings = true;
            SignalPathHarness harness;
            report["product"] = joined(harness.build(s));
        }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("missing"), "no process definition shared::audio.modNothing\n");
    EXPECT_NE(child.report.at("product").find("cannot set io-params.in-routing"), std::string::npos)
        << child.report.at("product");
}

// After a warm-up that made the change, render calls with a gain change before
// each allocate nothing.
TEST(SignalPathHarness, AWarmInstanceRendersWithoutSystemAllocation) {
    const auto child = withFixture([](ChildReport& report) {
        SignalPathHarness harness;
        report["build"] = joined(harness.build(fixtureSettings(700)));
        const auto in = stereoInput(700);
        std::vector<std::vector<double>> out(2, std::vector<double>(700));
        const double* ins[2] = {in[0].data(), in[1].data()};
        double* outs[2] = {out[0].data(), out[1].data()};
        for (int i = 0; i < 40; ++i) {
            harness.setParam("plugin.modMain.gain", 0.5 + 0.01 * (i % 2));
            harness.renderCall(ins, outs, 700);
        }
        // The change is made on this thread between the calls; only the calls count.
        long count = 0;
        for (int i = 0; i < 40; ++i) {
            harness.setParam("plugin.modMain.gain", 0.5 + 0.01 * (i % 2));
            kortest::AllocationCounter counter;
            harness.renderCall(ins, outs, 700);
            count += counter.total();
        }
        report["allocations"] = std::to_string(count);
        report["peakBlocks"] = std::to_string(harness.peakBlocks());
        report["peakSchedules"] = std::to_string(harness.peakSchedules());
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("build"), "");
    EXPECT_EQ(child.report.at("allocations"), "0");
    // Blocks in use at once: a few per channel, far from the pool's 2048.
    EXPECT_GT(std::stoi(child.report.at("peakBlocks")), 0);
    EXPECT_LT(std::stoi(child.report.at("peakBlocks")), 64);
    EXPECT_GE(std::stoi(child.report.at("peakSchedules")), 1);
}

} // namespace
