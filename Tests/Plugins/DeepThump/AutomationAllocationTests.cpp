// Render calls under host automation allocate nothing on the render thread from
// the first call after the host initialises: on every factory preset, with the
// continuous parameters set before every call and scheduled every 32 frames, and
// with the switches (on/off and the other enumerations) toggled before calls and
// scheduled inside them. The allocation counter wraps the host's calls of each
// render call (the values, the scheduled events and the render). Each preset
// runs in a child process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Plugin/CAudioHostValueSchedule.h"
#include "Audio/Presets/CAudioExtParam.h"
#include "Support/AllocationCounter.h"
#include "Support/ProductEffect.h"
#include "Support/ProductStartUp.h"
#include "Support/TestRandom.h"
#include "Support/Watchdog.h"

using kortest::ChildReport;
using kortest::ProductEffect;
using kortest::Random;

namespace {

constexpr int kFactoryPresets = 13;
// "Dub Weight": the sub section on, at 2x.
constexpr int kSubOctaveOversampledPreset = 10;
constexpr double kRate = 44100.0;
constexpr UInt32 kCall = 512;
constexpr UInt32 kEventSpacing = 32;

// Host parameter ids: the switches (on/off and enumerations, "SubEnab" (14)
// among them) and the continuous parameters. "Oversmp" (1) has a test of its own
// below.
const AudioUnitParameterID kSwitches[] = {0, 3, 4, 6, 8, 10, 14, 16, 19, 22};
const AudioUnitParameterID kContinuous[] = {2, 5, 7, 9, 11, 12, 13, 15, 17, 18, 20, 21, 23};
constexpr int kSwitchCount = static_cast<int>(sizeof kSwitches / sizeof kSwitches[0]);
constexpr int kContinuousCount = static_cast<int>(sizeof kContinuous / sizeof kContinuous[0]);

// Full-scale noise, then a 55 Hz sine with a kick-like burst every 4096 frames.
std::vector<float> signal(int channel, int frames) {
    std::vector<float> out(static_cast<size_t>(frames));
    Random r{314u + 7u * static_cast<uint32_t>(channel)};
    for (int i = 0; i < frames; ++i) {
        const double burst = (i % 4096) < 400 ? std::exp(-(i % 4096) / 80.0) : 0.0;
        out[static_cast<size_t>(i)] = static_cast<float>(0.3 * (r.unit() - 0.5) +
                                                         0.5 * std::sin(2.0 * M_PI * 55.0 * i / kRate) +
                                                         0.4 * burst);
    }
    return out;
}

// A switch's next host value: on/off switches flip; the enumerations take a
// random state.
float switchValue(AudioUnitParameterID id, float now, Random& r) {
    if (id == 10 || id == 22)
        return r.unit();
    return now >= 0.5f ? 0.0f : 1.0f;
}

TEST(ProductEffect, HostAutomationOfEveryParameterAllocatesNothingOnEveryPresetFromTheFirstCall) {
    const int calls = 3 * kSwitchCount;
    for (int preset = 0; preset < kFactoryPresets; ++preset) {
        const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
            std::string allocating;
            long failed = 0;
            {
                ProductEffect effect;
                std::vector<std::pair<int, std::string>> names;
                effect.factoryPresets(names);
                report["name"] = preset < static_cast<int>(names.size()) ? names[preset].second : "?";
                report["select"] = std::to_string(effect.selectFactoryPreset(preset));
                report["configure"] = std::to_string(effect.configure(kRate, 2, kCall));
                const int frames = calls * static_cast<int>(kCall);
                const std::vector<std::vector<float>> in = {signal(0, frames), signal(1, frames)};
                std::vector<std::vector<float>> out(2, std::vector<float>(kCall));
                float switches[kSwitchCount];
                for (int s = 0; s < kSwitchCount; ++s)
                    effect.getParameter(kSwitches[s], switches[s]);
                Random r{1000u + static_cast<uint32_t>(preset)};
                for (int call = 0; call < calls; ++call) {
                    const size_t at = static_cast<size_t>(call) * kCall;
                    const float* inputs[2] = {in[0].data() + at, in[1].data() + at};
                    float* outputs[2] = {out[0].data(), out[1].data()};
                    long allocations = 0;
                    {
                        kortest::AllocationCounter counter;
                        // Every continuous parameter before the call; one switch in
                        // turn (each switch flips three times over the walk).
                        for (AudioUnitParameterID id : kContinuous)
                            effect.setParameter(id, r.unit());
                        const int s = call % kSwitchCount;
                        switches[s] = switchValue(kSwitches[s], switches[s], r);
                        effect.setParameter(kSwitches[s], switches[s]);
                        // Inside the call: a continuous value every 32 frames, and
                        // from the second pass on a random switch every 128 frames.
                        for (UInt32 f = kEventSpacing; f < kCall; f += kEventSpacing) {
                            effect.scheduleParameter(kContinuous[r.below(kContinuousCount)], r.unit(), f);
                            if (call >= kSwitchCount && f % 128 == 0) {
                                const int k = r.below(kSwitchCount);
                                switches[k] = switchValue(kSwitches[k], switches[k], r);
                                effect.scheduleParameter(kSwitches[k], switches[k], f);
                            }
                        }
                        failed += effect.render(inputs, outputs, kCall) != noErr ? 1 : 0;
                        allocations = counter.total();
                    }
                    if (allocations != 0)
                        allocating += "call " + std::to_string(call) + ": " + std::to_string(allocations) + "; ";
                }
            }
            report["allocating"] = allocating;
            report["failed"] = std::to_string(failed);
        });
        const std::string which = "preset " + std::to_string(preset);
        ASSERT_EQ(child.status, 0) << which << ": " << child.describeStatus();
        EXPECT_EQ(child.report.at("start"), "ok") << which;
        EXPECT_EQ(child.report.at("select"), "0") << which;
        EXPECT_EQ(child.report.at("configure"), "0") << which;
        EXPECT_EQ(child.report.at("failed"), "0") << which;
        if (kortest::AllocationCounter::countsMalloc()) {
            EXPECT_EQ(child.report.at("allocating"), "") << which << " (" << child.report.at("name") << ")";
        }
    }
}

// The sub section's pitch shifters hold delay lines many times the size of a
// sample block, which the start of processing sets aside. The first render call
// of "Dub Weight" (the section on at 2x) and switching "SubEnab" while the host
// renders (before calls and at frames inside them), on the default preset (off
// at 1x) and on "Dub Weight", then allocate nothing. A second instance renders
// the same input with the section as the preset has it: the outputs differ while
// the switched one has it the other way, so the switch took effect.
TEST(ProductEffect, SwitchingTheSubSectionAndDubWeightsFirstCallAllocateNothingWhileRendering) {
    constexpr AudioUnitParameterID kSubEnab = 14;
    constexpr int kCalls = 13;
    // Per call: 1 to switch the section the other way from the preset's, 0 to
    // switch it back, -1 for no change: before the call, and at a frame inside
    // it. Switched from call 1 to call 4's frame 200, back until call 6, switched
    // at call 6's frame 96 and back at call 7's 448, then switched and back
    // before calls 8 and 9; calls 10 to 12 as the preset has it.
    struct Step {
        int before;
        int inside;
        UInt32 frame;
    };
    const Step steps[kCalls] = {{-1, -1, 0},  {1, -1, 0},  {-1, -1, 0}, {-1, -1, 0}, {-1, 0, 200}, {-1, -1, 0},
                                {-1, 1, 96},  {-1, 0, 448}, {1, -1, 0}, {0, -1, 0},  {-1, -1, 0},  {-1, -1, 0},
                                {-1, -1, 0}};
    for (int preset : {0, kSubOctaveOversampledPreset}) {
        const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
            std::string allocating;
            std::string differing;
            long failed = 0;
            {
                ProductEffect effect;
                ProductEffect reference;
                for (ProductEffect* e : {&effect, &reference}) {
                    failed += e->selectFactoryPreset(preset) != noErr ? 1 : 0;
                    failed += e->configure(kRate, 2, kCall) != noErr ? 1 : 0;
                }
                float asPreset = 0.0f;
                failed += effect.getParameter(kSubEnab, asPreset) != noErr ? 1 : 0;
                report["preset state"] = asPreset >= 0.5f ? "on" : "off";
                const auto value = [&](int switched) { return switched != 0 ? 1.0f - asPreset : asPreset; };
                const int frames = kCalls * static_cast<int>(kCall);
                const std::vector<std::vector<float>> in = {signal(0, frames), signal(1, frames)};
                std::vector<std::vector<float>> out(2, std::vector<float>(kCall));
                std::vector<std::vector<float>> ref(2, std::vector<float>(kCall));
                for (int call = 0; call < kCalls; ++call) {
                    const size_t at = static_cast<size_t>(call) * kCall;
                    const float* inputs[2] = {in[0].data() + at, in[1].data() + at};
                    float* outputs[2] = {out[0].data(), out[1].data()};
                    float* refOutputs[2] = {ref[0].data(), ref[1].data()};
                    long allocations = 0;
                    {
                        kortest::AllocationCounter counter;
                        if (steps[call].before >= 0)
                            failed += effect.setParameter(kSubEnab, value(steps[call].before)) != noErr ? 1 : 0;
                        if (steps[call].inside >= 0)
                            failed += effect.scheduleParameter(kSubEnab, value(steps[call].inside),
                                                               steps[call].frame) != noErr
                                          ? 1
                                          : 0;
                        failed += effect.render(inputs, outputs, kCall) != noErr ? 1 : 0;
                        allocations = counter.total();
                    }
                    failed += reference.render(inputs, refOutputs, kCall) != noErr ? 1 : 0;
                    if (allocations != 0)
                        allocating += "call " + std::to_string(call) + ": " + std::to_string(allocations) + "; ";
                    double difference = 0.0;
                    for (int c = 0; c < 2; ++c)
                        for (UInt32 i = 0; i < kCall; ++i)
                            difference = std::max(difference, std::fabs(static_cast<double>(out[c][i]) - ref[c][i]));
                    differing += difference > 1e-3 ? "1" : "0";
                }
            }
            report["allocating"] = allocating;
            report["differing"] = differing;
            report["failed"] = std::to_string(failed);
        });
        const std::string which = "preset " + std::to_string(preset);
        ASSERT_EQ(child.status, 0) << which << ": " << child.describeStatus();
        EXPECT_EQ(child.report.at("start"), "ok") << which;
        EXPECT_EQ(child.report.at("failed"), "0") << which;
        EXPECT_EQ(child.report.at("preset state"), preset == 0 ? "off" : "on") << which;
        // The section is the other way for the whole of calls 1 to 3 and over
        // most of 6 to 8; call 0 runs as the preset has it. Once the default
        // preset's section is out again (calls 11 and 12) the outputs match; a
        // section switched back in starts from a cleared delay line and keeps a
        // window phase of its own, so "Dub Weight" differs on.
        const std::string differing = child.report.at("differing");
        ASSERT_EQ(differing.size(), static_cast<size_t>(kCalls)) << which;
        EXPECT_EQ(differing.substr(0, 4), "0111") << which;
        EXPECT_EQ(differing.substr(6, 3), "111") << which;
        if (preset == 0) {
            EXPECT_EQ(differing.substr(11), "00") << which;
        }
        if (kortest::AllocationCounter::countsMalloc()) {
            EXPECT_EQ(child.report.at("allocating"), "") << which;
        }
    }
}

// The host binding cuts a render call at every frame that the host schedules
// parameter values for, and runs the core once per piece with the values set
// before it, so that the core's chunks carry no event time inside them. A host
// that schedules values at as many frames as one call takes (1024 at most):
// calls of the largest slice (4096 frames) with a continuous value at every 4th
// frame, and calls of 512 with one at every frame and a switch at every 16th,
// allocate nothing from the first call, on the default preset, on "Dub Weight"
// (2x, the sub section on) and on "Parallel Thump" (every section).
TEST(ProductEffect, HostValuesScheduledAtManyFramesOfOneCallAllocateNothing) {
    constexpr UInt32 kSlice = 4096;
    for (int preset : {0, kSubOctaveOversampledPreset, 12}) {
        const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
            std::string allocating;
            long failed = 0;
            long scheduled = 0;
            {
                ProductEffect effect;
                failed += effect.selectFactoryPreset(preset) != noErr ? 1 : 0;
                failed += effect.configure(kRate, 2, kSlice) != noErr ? 1 : 0;
                const int calls = 6;
                const int frames = calls * static_cast<int>(kSlice);
                const std::vector<std::vector<float>> in = {signal(0, frames), signal(1, frames)};
                std::vector<std::vector<float>> out(2, std::vector<float>(kSlice));
                Random r{77u + static_cast<uint32_t>(preset)};
                float switchState = 0.0f;
                failed += effect.getParameter(kSwitches[1], switchState) != noErr ? 1 : 0;
                int at = 0;
                for (int call = 0; call < calls; ++call) {
                    const UInt32 length = call % 2 == 0 ? kSlice : kCall;
                    const UInt32 spacing = length == kSlice ? 4 : 1;
                    const float* inputs[2] = {in[0].data() + at, in[1].data() + at};
                    float* outputs[2] = {out[0].data(), out[1].data()};
                    long allocations = 0;
                    {
                        kortest::AllocationCounter counter;
                        for (UInt32 f = spacing; f < length; f += spacing) {
                            failed += effect.scheduleParameter(kContinuous[f % kContinuousCount], r.unit(), f) !=
                                              noErr
                                          ? 1
                                          : 0;
                            ++scheduled;
                            if (length == kCall && f % 16 == 0) {
                                switchState = switchState >= 0.5f ? 0.0f : 1.0f;
                                failed += effect.scheduleParameter(kSwitches[1], switchState, f) != noErr ? 1 : 0;
                                ++scheduled;
                            }
                        }
                        failed += effect.render(inputs, outputs, length) != noErr ? 1 : 0;
                        allocations = counter.total();
                    }
                    at += static_cast<int>(length);
                    if (allocations != 0)
                        allocating += "call " + std::to_string(call) + ": " + std::to_string(allocations) + "; ";
                }
            }
            report["allocating"] = allocating;
            report["failed"] = std::to_string(failed);
            report["scheduled"] = std::to_string(scheduled);
        });
        const std::string which = "preset " + std::to_string(preset);
        ASSERT_EQ(child.status, 0) << which << ": " << child.describeStatus();
        EXPECT_EQ(child.report.at("start"), "ok") << which;
        EXPECT_EQ(child.report.at("failed"), "0") << which;
        // Three calls of 1023 values, three of 511 and 31 switches.
        EXPECT_EQ(child.report.at("scheduled"), std::to_string(3 * 1023 + 3 * (511 + 31))) << which;
        if (kortest::AllocationCounter::countsMalloc()) {
            EXPECT_EQ(child.report.at("allocating"), "") << which;
        }
    }
}

// A host binding that hands the core sample-accurate automation
// (CAudioWrapper::handleAutomationEvent with a time offset inside the coming
// call) may time a value at many frames of one call. Were each event time to
// cut every node's sub-blocks inside a chunk, the nodes' queues would hold a
// sample block per sub-block, and the queued events would outgrow the reserve.
// Render calls of 512 frames with a continuous value at every 8th frame, every
// 4th, then every frame, allocate nothing from the first call, on the default
// preset and on the presets that oversample or run the most sections.
TEST(ProductEffect, AnAutomationEventAtEveryFrameOfACallAllocatesNothing) {
    // Default; "Dub Weight" (2x, sub section); "Parallel Thump" (every section).
    for (int preset : {0, kSubOctaveOversampledPreset, 12}) {
        const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
            std::string allocating;
            long failed = 0;
            {
                ProductEffect effect;
                failed += effect.selectFactoryPreset(preset) != noErr ? 1 : 0;
                failed += effect.configure(kRate, 2, kCall) != noErr ? 1 : 0;
                const UInt32 spacings[] = {8, 4, 1, 1};
                const int calls = static_cast<int>(sizeof spacings / sizeof spacings[0]);
                const int frames = calls * static_cast<int>(kCall);
                const std::vector<std::vector<float>> in = {signal(0, frames), signal(1, frames)};
                std::vector<std::vector<float>> out(2, std::vector<float>(kCall));
                Random r{77u + static_cast<uint32_t>(preset)};
                for (int call = 0; call < calls; ++call) {
                    const size_t at = static_cast<size_t>(call) * kCall;
                    const float* inputs[2] = {in[0].data() + at, in[1].data() + at};
                    float* outputs[2] = {out[0].data(), out[1].data()};
                    long allocations = 0;
                    {
                        kortest::AllocationCounter counter;
                        for (UInt32 f = spacings[call]; f < kCall; f += spacings[call])
                            effect.effect()->handleAutomationEvent(static_cast<int>(kContinuous[f % kContinuousCount]),
                                                                   r.unit(), f / kRate);
                        failed += effect.render(inputs, outputs, kCall) != noErr ? 1 : 0;
                        allocations = counter.total();
                    }
                    if (allocations != 0)
                        allocating += "call " + std::to_string(call) + ": " + std::to_string(allocations) + "; ";
                }
            }
            report["allocating"] = allocating;
            report["failed"] = std::to_string(failed);
        });
        const std::string which = "preset " + std::to_string(preset);
        ASSERT_EQ(child.status, 0) << which << ": " << child.describeStatus();
        EXPECT_EQ(child.report.at("start"), "ok") << which;
        EXPECT_EQ(child.report.at("failed"), "0") << which;
        if (kortest::AllocationCounter::countsMalloc()) {
            EXPECT_EQ(child.report.at("allocating"), "") << which;
        }
    }
}

// Sets every element of group 0 of a list parameter of the main process, as an
// editor does (queued for the next render call).
bool setListParam(ProductEffect& effect, const char* name, const std::vector<double>& values) {
    kor::CAudioParam* param = effect.effect()->paramCollector->getParam(kor::CString(name));
    if (param == nullptr || !param->isAssigned() || param->values.info.elementSize != 1)
        return false;
    kor::CAudioParamChangeData change;
    change.group = 0;
    change.firstElement = 0;
    change.count = static_cast<int>(values.size());
    change.setInfo(param->values.info);
    change.values = values.data();
    param->setElements(change, nullptr, kor::CAudioParamDist());
    return true;
}

// An editor's routing sends the host's channels to other internal channels and
// channel groups while the host renders. Each group of channels runs a stack of
// processes of its own, which the render thread builds in the call after the
// change: the start reserves for as many groups as the host has channels. On the
// preset that runs every section and the one that oversamples, a stereo host and
// an eight-channel host walk through routings (internal channels beyond the
// host's count, every channel in a group of its own, groups reversed, all in one)
// under host automation: no call allocates, the first after each change included.
TEST(ProductEffect, RoutingTheHostChannelsIntoOtherGroupsAllocatesNothing) {
    struct Routing {
        std::vector<double> in;
        std::vector<double> out;
        std::vector<double> grouping;
    };
    const std::vector<double> defaultGroups = {0, 0, 1, 1, 2, 2, 3, 3};
    const std::vector<double> ownGroups = {0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<double> reversedGroups = {7, 6, 5, 4, 3, 2, 1, 0};
    const std::vector<double> oneGroup = {0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<Routing> stereo = {{{8, 5, 0, 0, 0, 0, 0, 0}, {8, 5, 0, 0, 0, 0, 0, 0}, defaultGroups},
                                         {{1, 3, 0, 0, 0, 0, 0, 0}, {1, 3, 0, 0, 0, 0, 0, 0}, defaultGroups},
                                         {{1, 2, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, reversedGroups},
                                         {{2, 1, 0, 0, 0, 0, 0, 0}, {2, 1, 0, 0, 0, 0, 0, 0}, oneGroup}};
    const std::vector<double> all = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<Routing> eight = {{all, all, ownGroups}, {all, all, reversedGroups},
                                        {all, all, oneGroup},  {all, all, defaultGroups},
                                        {{8, 7, 6, 5, 4, 3, 2, 1}, all, ownGroups}};
    for (int channels : {2, 8}) {
        for (int preset : {12, kSubOctaveOversampledPreset}) {
            const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
                std::string allocating;
                long failed = 0;
                {
                    ProductEffect effect;
                    failed += effect.selectFactoryPreset(preset) != noErr ? 1 : 0;
                    failed += effect.configure(kRate, channels, kCall) != noErr ? 1 : 0;
                    const std::vector<Routing>& routings = channels == 2 ? stereo : eight;
                    const int callsPerRouting = 3;
                    const int calls = static_cast<int>(routings.size()) * callsPerRouting;
                    const int frames = calls * static_cast<int>(kCall);
                    std::vector<std::vector<float>> in;
                    for (int c = 0; c < channels; ++c)
                        in.push_back(signal(c, frames));
                    std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(kCall));
                    Random r{55u + static_cast<uint32_t>(preset)};
                    for (int call = 0; call < calls; ++call) {
                        if (call % callsPerRouting == 0) {
                            const Routing& routing = routings[static_cast<size_t>(call / callsPerRouting)];
                            failed += setListParam(effect, "plugin.modMain.io-params.in-routing", routing.in) ? 0 : 1;
                            failed += setListParam(effect, "plugin.modMain.io-params.out-routing", routing.out) ? 0 : 1;
                            failed += setListParam(effect, "plugin.modMain.io-params.grouping", routing.grouping) ? 0 : 1;
                        }
                        const size_t at = static_cast<size_t>(call) * kCall;
                        const float* inputs[8] = {};
                        float* outputs[8] = {};
                        for (int c = 0; c < channels; ++c) {
                            inputs[c] = in[static_cast<size_t>(c)].data() + at;
                            outputs[c] = out[static_cast<size_t>(c)].data();
                        }
                        long allocations = 0;
                        {
                            kortest::AllocationCounter counter;
                            for (AudioUnitParameterID id : kContinuous)
                                effect.setParameter(id, r.unit());
                            for (UInt32 f = kEventSpacing; f < kCall; f += kEventSpacing)
                                effect.scheduleParameter(kContinuous[r.below(kContinuousCount)], r.unit(), f);
                            failed += effect.render(inputs, outputs, kCall) != noErr ? 1 : 0;
                            allocations = counter.total();
                        }
                        if (allocations != 0)
                            allocating += "call " + std::to_string(call) + ": " + std::to_string(allocations) + "; ";
                    }
                }
                report["allocating"] = allocating;
                report["failed"] = std::to_string(failed);
            });
            const std::string which = std::to_string(channels) + " channels, preset " + std::to_string(preset);
            ASSERT_EQ(child.status, 0) << which << ": " << child.describeStatus();
            EXPECT_EQ(child.report.at("failed"), "0") << which;
            if (kortest::AllocationCounter::countsMalloc()) {
                EXPECT_EQ(child.report.at("allocating"), "") << which;
            }
        }
    }
}

// Host values timed inside render calls through the plug-in core
// (CAudioWrapper::handleAutomationEvent with a time offset from the start of the
// coming call) take effect at their frame, as the same values a binding
// schedules at those frames, in the first call and in every later one; a value
// timed beyond the call waits for the next; more values than the core keeps per
// call end at each parameter's last value without allocating; values left when
// the processing stops are not lost.

constexpr int kTimedCalls = 8;

// FNV-1a over the bytes of a call's output.
std::string timedDigest(const std::vector<std::vector<float>>& out) {
    uint64_t h = 1469598103934665603ull;
    for (const std::vector<float>& channel : out)
        for (float sample : channel) {
            unsigned char bytes[sizeof sample];
            std::memcpy(bytes, &sample, sizeof sample);
            for (unsigned char b : bytes)
                h = (h ^ b) * 1099511628211ull;
        }
    return std::to_string(h);
}

// How a test hands the host values of one call. HandedDuringAHeldLock: the
// values of call n (n >= 1) are handed in before call n - 1 (at frame 0 at once,
// as a host sets a value; else timed inside the coming call), and call n - 1
// renders while the audio environment's spin lock is held, as by another thread
// that queues a change meanwhile. TimedWhileTheParameterIsHeld and
// ScheduledWhileTheParameterIsHeld: timed inside their call (through the core,
// or scheduled through the binding), which renders while another thread holds
// the lock of each of their parameters, as an editor's change of that parameter
// does while its listeners run.
enum class TimedWay {
    None,
    Scheduled,
    Timed,
    TimedACallAhead,
    HandedDuringAHeldLock,
    TimedWhileTheParameterIsHeld,
    ScheduledWhileTheParameterIsHeld
};

// Holds a parameter's lock on a thread of its own from construction to
// destruction.
class ParamLockHolder {
public:
    explicit ParamLockHolder(kor::CAudioParam* param)
        : m_thread([this, param] {
              param->lock.enter();
              std::unique_lock<std::mutex> hold(m_mutex);
              m_held = true;
              m_changed.notify_all();
              m_changed.wait(hold, [this] { return m_released; });
              param->lock.leave();
          }) {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_changed.wait(hold, [this] { return m_held; });
    }
    ~ParamLockHolder() {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    ParamLockHolder(const ParamLockHolder&) = delete;
    ParamLockHolder& operator=(const ParamLockHolder&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
    std::thread m_thread;
};

// One value of a host parameter at a frame of a call.
struct TimedValue {
    int call;
    AudioUnitParameterID id;
    float value;
    UInt32 frame;
};

// The output digest of each of kTimedCalls render calls of the default preset, the
// values handed the given way; the values fromAnotherThread are set at once by
// a thread of their own before their call.
std::vector<std::string> renderTimed(TimedWay way, const std::vector<TimedValue>& values,
                                     const std::vector<TimedValue>& fromAnotherThread = {}) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        ProductEffect effect;
        effect.configure(kRate, 2, kCall);
        const std::vector<std::vector<float>> in = {signal(0, kTimedCalls * static_cast<int>(kCall)), signal(1, kTimedCalls * static_cast<int>(kCall))};
        std::vector<std::vector<float>> out(2, std::vector<float>(kCall));
        for (int call = 0; call < kTimedCalls; ++call) {
            for (const TimedValue& v : fromAnotherThread)
                if (v.call == call)
                    std::thread([&] { effect.setParameter(v.id, v.value); }).join();
            std::vector<std::unique_ptr<ParamLockHolder>> holders;
            std::set<kor::CAudioParam*> heldParams;
            for (const TimedValue& v : values) {
                if ((way == TimedWay::TimedWhileTheParameterIsHeld || way == TimedWay::ScheduledWhileTheParameterIsHeld) &&
                    v.call == call) {
                    if (way == TimedWay::TimedWhileTheParameterIsHeld)
                        effect.effect()->handleAutomationEvent(static_cast<int>(v.id), v.value, v.frame / kRate);
                    else
                        effect.scheduleParameter(v.id, v.value, v.frame);
                    kor::CAudioParam* param = effect.effect()->extParamList->getParam(static_cast<int>(v.id))->getParam();
                    if (heldParams.insert(param).second)
                        holders.push_back(std::make_unique<ParamLockHolder>(param));
                }
                if (way == TimedWay::Scheduled && v.call == call)
                    effect.scheduleParameter(v.id, v.value, v.frame);
                if (way == TimedWay::Timed && v.call == call)
                    effect.effect()->handleAutomationEvent(static_cast<int>(v.id), v.value, v.frame / kRate);
                // A call ahead: the values of call n in call n - 1, a call's
                // length further (those of the first call in it).
                if (way == TimedWay::TimedACallAhead && v.call == call + 1)
                    effect.effect()->handleAutomationEvent(static_cast<int>(v.id), v.value, (kCall + v.frame) / kRate);
                if (way == TimedWay::TimedACallAhead && v.call == 0 && call == 0)
                    effect.effect()->handleAutomationEvent(static_cast<int>(v.id), v.value, v.frame / kRate);
                if (way == TimedWay::HandedDuringAHeldLock && v.call == call + 1) {
                    if (v.frame == 0)
                        effect.setParameter(v.id, v.value);
                    else
                        effect.effect()->handleAutomationEvent(static_cast<int>(v.id), v.value, v.frame / kRate);
                }
            }
            bool held = false;
            for (const TimedValue& v : values)
                held = held || (way == TimedWay::HandedDuringAHeldLock && v.call == call + 1);
            const size_t at = static_cast<size_t>(call) * kCall;
            const float* inputs[2] = {in[0].data() + at, in[1].data() + at};
            float* outputs[2] = {out[0].data(), out[1].data()};
            if (!holders.empty()) {
                // The render thread must not wait for the holders: they hold
                // their locks until the call has returned.
                kortest::Watchdog watchdog("a render call while parameter locks are held", std::chrono::seconds(20));
                report["render"] += std::to_string(effect.render(inputs, outputs, kCall));
                holders.clear();
            } else if (held) {
                // The render thread must not wait for the lock's holder: waiting
                // here would never end, this thread holding it itself.
                kortest::Watchdog watchdog("a render call while the spin lock is held", std::chrono::seconds(20));
                OSSpinLockLock(&effect.effect()->audioEnv->spinLock);
                report["render"] += std::to_string(effect.render(inputs, outputs, kCall));
                OSSpinLockUnlock(&effect.effect()->audioEnv->spinLock);
            } else {
                report["render"] += std::to_string(effect.render(inputs, outputs, kCall));
            }
            report["call " + std::to_string(call)] = timedDigest(out);
        }
    });
    std::vector<std::string> digests;
    if (child.status != 0 || child.report.count("render") == 0 ||
        child.report.at("render") != std::string(kTimedCalls, '0'))
        return digests;
    for (int call = 0; call < kTimedCalls; ++call)
        digests.push_back(child.report.at("call " + std::to_string(call)));
    return digests;
}

TEST(ProductEffect, AValueTimedInsideACallTakesEffectAtItsFrameInEveryCall) {
    // Two parameters, in the first call, the second and a later one; one value
    // at the first frame of a call.
    const std::vector<TimedValue> values = {{0, 2, 0.9f, 100}, {1, 2, 0.1f, 37},  {1, 5, 0.8f, 300},
                                       {5, 2, 0.7f, 0},   {5, 5, 0.2f, 411}, {5, 2, 0.3f, 500}};
    const std::vector<std::string> none = renderTimed(TimedWay::None, values);
    const std::vector<std::string> scheduled = renderTimed(TimedWay::Scheduled, values);
    const std::vector<std::string> timed = renderTimed(TimedWay::Timed, values);
    const std::vector<std::string> ahead = renderTimed(TimedWay::TimedACallAhead, values);
    ASSERT_EQ(none.size(), static_cast<size_t>(kTimedCalls));
    ASSERT_EQ(scheduled.size(), static_cast<size_t>(kTimedCalls));
    ASSERT_EQ(timed.size(), static_cast<size_t>(kTimedCalls));
    ASSERT_EQ(ahead.size(), static_cast<size_t>(kTimedCalls));
    for (int call = 0; call < kTimedCalls; ++call) {
        EXPECT_EQ(timed[static_cast<size_t>(call)], scheduled[static_cast<size_t>(call)]) << "call " << call;
        EXPECT_EQ(ahead[static_cast<size_t>(call)], scheduled[static_cast<size_t>(call)]) << "call " << call;
    }
    // The values change the output.
    EXPECT_NE(scheduled[0], none[0]);
    EXPECT_NE(scheduled[5], none[5]);
}

TEST(ProductEffect, ValuesHandedInWhileAnotherThreadHoldsTheLockReachTheNextCallAtTheirFrames) {
    // A render call that finds the audio environment's spin lock held goes on
    // without the values and queued changes handed in before it; they are not
    // lost: the next call applies them at their frames, as when the binding
    // schedules them in that call. Two calls with values, each after a held one;
    // values at once (frame 0) and timed inside the call.
    const std::vector<TimedValue> values = {{1, 2, 0.9f, 0}, {1, 5, 0.8f, 300}, {4, 2, 0.2f, 0}, {4, 5, 0.1f, 137}};
    const std::vector<std::string> none = renderTimed(TimedWay::None, values);
    const std::vector<std::string> scheduled = renderTimed(TimedWay::Scheduled, values);
    const std::vector<std::string> held = renderTimed(TimedWay::HandedDuringAHeldLock, values);
    ASSERT_EQ(none.size(), static_cast<size_t>(kTimedCalls));
    ASSERT_EQ(scheduled.size(), static_cast<size_t>(kTimedCalls));
    ASSERT_EQ(held.size(), static_cast<size_t>(kTimedCalls));
    for (int call = 0; call < kTimedCalls; ++call)
        EXPECT_EQ(held[static_cast<size_t>(call)], scheduled[static_cast<size_t>(call)]) << "call " << call;
    // The values change the output of their calls.
    EXPECT_NE(scheduled[1], none[1]);
    EXPECT_NE(scheduled[4], none[4]);
}

TEST(ProductEffect, ValuesTimedWhileAnotherThreadChangesTheirParameterReachTheNextCallsFirstFrame) {
    // A render call does not wait for another thread that holds a parameter's
    // lock (an editor's change whose listeners run): its values timed in that
    // call take effect at the next call's first frame, each unless a value set
    // on another thread since then is newer. Call 1: id 2 at frame 300 and id
    // 5 at frames 100 and 400 (the last one is left); before call 2 another
    // thread sets id 5 at once, which holds from call 2 on. Call 5: id 2
    // again, with nothing newer.
    const std::vector<TimedValue> held = {{1, 2, 0.9f, 300}, {1, 5, 0.8f, 100}, {1, 5, 0.6f, 400}, {5, 2, 0.2f, 77}};
    const std::vector<TimedValue> newer = {{2, 5, 0.3f, 0}};
    const std::vector<TimedValue> nextFirstFrames = {{2, 2, 0.9f, 0}, {6, 2, 0.2f, 0}};
    const std::vector<std::string> none = renderTimed(TimedWay::None, {}, newer);
    const std::vector<std::string> expected = renderTimed(TimedWay::Scheduled, nextFirstFrames, newer);
    ASSERT_EQ(none.size(), static_cast<size_t>(kTimedCalls));
    ASSERT_EQ(expected.size(), static_cast<size_t>(kTimedCalls));
    for (const TimedWay way : {TimedWay::TimedWhileTheParameterIsHeld, TimedWay::ScheduledWhileTheParameterIsHeld}) {
        const char* which = way == TimedWay::TimedWhileTheParameterIsHeld ? "timed through the core"
                                                                          : "scheduled through the binding";
        const std::vector<std::string> leftValues = renderTimed(way, held, newer);
        ASSERT_EQ(leftValues.size(), static_cast<size_t>(kTimedCalls)) << which;
        for (int call = 0; call < kTimedCalls; ++call)
            EXPECT_EQ(leftValues[static_cast<size_t>(call)], expected[static_cast<size_t>(call)])
                << which << ", call " << call;
    }
    // The values change the output of the calls after theirs.
    EXPECT_NE(expected[2], none[2]);
    EXPECT_NE(expected[6], none[6]);
}

TEST(ProductEffect, AValueTimedAtTheCallsEndYieldsToOneHandedLaterForTheNextCallsFirstFrame) {
    // A value timed at the end of call 0 (its frame count: the first frame of
    // call 1), then, before call 1, another value of the same parameter at once
    // (the first frame of call 1 too): the one handed later holds from call 1
    // on, as when the binding schedules it alone at that frame.
    const std::vector<std::string> later = renderTimed(TimedWay::Scheduled, {{1, 2, 0.1f, 0}});
    const std::vector<std::string> earlier = renderTimed(TimedWay::Scheduled, {{1, 2, 0.9f, 0}});
    const std::vector<std::string> timed = renderTimed(TimedWay::Timed, {{0, 2, 0.9f, kCall}, {1, 2, 0.1f, 0}});
    ASSERT_EQ(later.size(), static_cast<size_t>(kTimedCalls));
    ASSERT_EQ(earlier.size(), static_cast<size_t>(kTimedCalls));
    ASSERT_EQ(timed.size(), static_cast<size_t>(kTimedCalls));
    // The two values give different output.
    EXPECT_NE(later[1], earlier[1]);
    for (int call = 0; call < kTimedCalls; ++call)
        EXPECT_EQ(timed[static_cast<size_t>(call)], later[static_cast<size_t>(call)]) << "call " << call;
}

// A host listener that counts the value notices it hears (and allocates nothing).
void countNotice(void* refCon, void*, const AudioUnitEvent*, UInt64, AudioUnitParameterValue) {
    ++*static_cast<long*>(refCon);
}

TEST(ProductEffect, ValuesTimedInsideACallNotifyAHostListenerWithoutAllocating) {
    // The core applies values timed inside a call on the render thread, and each
    // is announced to the host's listeners there: with a listener registered for
    // every parameter of the unit, the calls still allocate nothing.
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        long notices = 0;
        AUEventListenerRef listener = nullptr;
        {
            ProductEffect effect;
            report["configure"] = std::to_string(effect.configure(kRate, 2, kCall));
            report["listener"] = std::to_string(AUEventListenerCreate(&countNotice, &notices, &listener));
            AudioUnitEvent event = {};
            event.mEventType = kAudioUnitEvent_ParameterValueChange;
            event.mArgument.mParameter.mAudioUnit = effect.unit();
            event.mArgument.mParameter.mParameterID = kAUParameterListener_AnyParameter;
            event.mArgument.mParameter.mScope = kAudioUnitScope_Global;
            report["listener"] += std::to_string(AUEventListenerAddEventType(listener, nullptr, &event));
            const std::vector<std::vector<float>> in = {signal(0, 3 * static_cast<int>(kCall)),
                                                        signal(1, 3 * static_cast<int>(kCall))};
            std::vector<std::vector<float>> out(2, std::vector<float>(kCall));
            std::string allocating;
            Random r{91u};
            for (int call = 0; call < 3; ++call) {
                const size_t at = static_cast<size_t>(call) * kCall;
                const float* inputs[2] = {in[0].data() + at, in[1].data() + at};
                float* outputs[2] = {out[0].data(), out[1].data()};
                for (UInt32 f = kEventSpacing; f < kCall; f += kEventSpacing)
                    effect.effect()->handleAutomationEvent(static_cast<int>(kContinuous[r.below(kContinuousCount)]),
                                                           r.unit(), f / kRate);
                long allocations = 0;
                OSStatus status = noErr;
                {
                    kortest::AllocationCounter counter;
                    status = effect.render(inputs, outputs, kCall);
                    allocations = counter.total();
                }
                report["render"] += std::to_string(status);
                if (allocations != 0)
                    allocating += "call " + std::to_string(call) + ": " + std::to_string(allocations) + "; ";
            }
            report["allocating"] = allocating;
        }
        report["heard"] = std::to_string(notices > 0);
        AUEventListenerDispose(listener);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("configure"), "0");
    EXPECT_EQ(child.report.at("listener"), "00");
    EXPECT_EQ(child.report.at("render"), "000");
    EXPECT_EQ(child.report.at("heard"), "1");
    if (kortest::AllocationCounter::countsMalloc()) {
        EXPECT_EQ(child.report.at("allocating"), "");
    }
}

TEST(ProductEffect, MoreValuesInOneCallThanTheCoreKeepsEndAtEachParametersLastValueAndAllocateNothing) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        static_assert(3000 > 2 * kor::CAudioHostValueSchedule::kMaxValues, "beyond the room of a call");
        ProductEffect effect;
        const UInt32 frames = 4096;
        report["configure"] = std::to_string(effect.configure(kRate, 2, frames));
        const std::vector<std::vector<float>> in = {signal(0, 3 * static_cast<int>(frames)), signal(1, 3 * static_cast<int>(frames))};
        std::vector<std::vector<float>> out(2, std::vector<float>(frames));
        std::string allocating;
        std::string values;
        for (int call = 0; call < 3; ++call) {
            const size_t at = static_cast<size_t>(call) * frames;
            const float* inputs[2] = {in[0].data() + at, in[1].data() + at};
            float* outputs[2] = {out[0].data(), out[1].data()};
            long allocations = 0;
            OSStatus status = noErr;
            float last2 = 0.0f;
            {
                kortest::AllocationCounter counter;
                // Three values of parameter 2 from each frame over 3000 frames,
                // timed at it and the next two (9000 values, out of frame order
                // by up to two frames; the last is the latest), then one of
                // parameter 5 and one of 7.
                for (UInt32 f = 1; f <= 3000; ++f)
                    for (int k = 0; k < 3; ++k) {
                        last2 = static_cast<float>((f * 3 + k + call * 7) % 1000) / 1000.0f;
                        effect.effect()->handleAutomationEvent(2, last2, (f + k) / kRate);
                    }
                effect.effect()->handleAutomationEvent(5, 0.25f + 0.25f * call, 3500 / kRate);
                effect.effect()->handleAutomationEvent(7, 0.125f * call, 3600 / kRate);
                status = effect.render(inputs, outputs, frames);
                allocations = counter.total();
            }
            report["render"] += std::to_string(status);
            if (allocations != 0)
                allocating += "call " + std::to_string(call) + ": " + std::to_string(allocations) + "; ";
            float v2 = -1.0f;
            float v5 = -1.0f;
            float v7 = -1.0f;
            effect.getParameter(2, v2);
            effect.getParameter(5, v5);
            effect.getParameter(7, v7);
            values += std::to_string(v2 == last2) + std::to_string(v5 == 0.25f + 0.25f * call) +
                      std::to_string(v7 == 0.125f * call) + " ";
            bool finite = true;
            for (const std::vector<float>& channel : out)
                for (float sample : channel)
                    finite = finite && std::isfinite(sample);
            report["finite"] += finite ? "1" : "0";
        }
        report["allocating"] = allocating;
        report["values"] = values;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("configure"), "0");
    EXPECT_EQ(child.report.at("render"), "000");
    EXPECT_EQ(child.report.at("finite"), "111");
    EXPECT_EQ(child.report.at("values"), "111 111 111 ");
    if (kortest::AllocationCounter::countsMalloc()) {
        EXPECT_EQ(child.report.at("allocating"), "");
    }
}

// The first of kTimedCalls render calls of the default preset whose output
// differs from the same calls without the host's change: the host switches to
// offline rendering (which raises the oversampling) before call `at`, or never
// (-1: the digests of the calls are reported as they are).
std::vector<std::string> renderOffline(int at) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        ProductEffect effect;
        // "Auto": the oversampling follows the host's offline flag.
        effect.setParameter(static_cast<AudioUnitParameterID>(effect.parameterId("Oversmp")), 0.0f);
        effect.configure(kRate, 2, kCall);
        const std::vector<std::vector<float>> in = {signal(0, kTimedCalls * static_cast<int>(kCall)),
                                                    signal(1, kTimedCalls * static_cast<int>(kCall))};
        std::vector<std::vector<float>> out(2, std::vector<float>(kCall));
        for (int call = 0; call < kTimedCalls; ++call) {
            if (call == at) {
                const UInt32 offline = 1;
                report["offline"] = std::to_string(AudioUnitSetProperty(effect.unit(), kAudioUnitProperty_OfflineRender,
                                                                        kAudioUnitScope_Global, 0, &offline,
                                                                        sizeof offline));
            }
            const size_t offset = static_cast<size_t>(call) * kCall;
            const float* inputs[2] = {in[0].data() + offset, in[1].data() + offset};
            float* outputs[2] = {out[0].data(), out[1].data()};
            effect.render(inputs, outputs, kCall);
            report["call " + std::to_string(call)] = timedDigest(out);
        }
    });
    std::vector<std::string> digests;
    if (child.status != 0 || (at >= 0 && (child.report.count("offline") == 0 || child.report.at("offline") != "0")))
        return digests;
    for (int call = 0; call < kTimedCalls; ++call)
        digests.push_back(child.report.at("call " + std::to_string(call)));
    return digests;
}

TEST(ProductEffect, AHostChangeBetweenCallsTakesEffectInTheNextCallHoweverLongTheHostHasRendered) {
    // The core queues the host's offline flag (as the oversampling mode) for the
    // next call: its output changes from that call on, in the first call and
    // after five.
    const std::vector<std::string> never = renderOffline(-1);
    ASSERT_EQ(never.size(), static_cast<size_t>(kTimedCalls));
    for (int at : {0, 5}) {
        const std::vector<std::string> offline = renderOffline(at);
        ASSERT_EQ(offline.size(), static_cast<size_t>(kTimedCalls)) << "at " << at;
        int first = -1;
        for (int call = 0; call < kTimedCalls && first < 0; ++call)
            if (offline[static_cast<size_t>(call)] != never[static_cast<size_t>(call)])
                first = call;
        EXPECT_EQ(first, at);
    }
}

TEST(ProductEffect, ValuesTimedInsideACallWaitForItAndAreNotLostWhenTheProcessingStops) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        ProductEffect effect;
        effect.configure(kRate, 2, kCall);
        float before = -1.0f;
        float secondBefore = -1.0f;
        effect.getParameter(2, before);
        effect.getParameter(5, secondBefore);
        const float value = before < 0.5f ? 0.75f : 0.25f;
        const float secondValue = secondBefore < 0.5f ? 0.75f : 0.25f;
        effect.effect()->handleAutomationEvent(2, value, 200 / kRate);
        effect.effect()->handleAutomationEvent(5, secondValue, (3 * kCall) / kRate);
        float waiting = -1.0f;
        effect.getParameter(2, waiting);
        report["waiting"] = std::to_string(waiting == before);
        // One call reaches the first value; the second waits beyond it.
        const std::vector<std::vector<float>> in = {signal(0, static_cast<int>(kCall)), signal(1, static_cast<int>(kCall))};
        std::vector<std::vector<float>> out(2, std::vector<float>(kCall));
        const float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {out[0].data(), out[1].data()};
        effect.render(inputs, outputs, kCall);
        float after = -1.0f;
        float second = -1.0f;
        effect.getParameter(2, after);
        effect.getParameter(5, second);
        report["after"] = std::to_string(after == value) + std::to_string(second == secondBefore);
        // The processing stops before a call reaches the second: it takes it then.
        effect.effect()->finishProcessing();
        effect.getParameter(5, second);
        report["stopped"] = std::to_string(second == secondValue);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("waiting"), "1");
    EXPECT_EQ(child.report.at("after"), "11");
    EXPECT_EQ(child.report.at("stopped"), "1");
}

} // namespace

namespace {

// Choosing each factory preset, then each oversampling factor, while the host
// renders: the render calls after each choice allocate nothing (the start gave
// the sample blocks and the pitch shifters' delay lines the room of the largest
// factor, and the choice reserved what the rebuilt graph takes from the memory
// pools). The choice itself is made on the host's thread and not counted.
TEST(ProductEffect, PresetAndFactorChangesWhileRenderingAllocateNothing) {
    // Factory presets at 1x with the sub section off.
    const std::set<int> plain = {0, 1, 5, 8, 9};
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        {
            ProductEffect effect;
            report["configure"] = std::to_string(effect.configure(kRate, 2, kCall));
            const std::vector<std::vector<float>> in = {signal(0, 4 * kCall), signal(1, 4 * kCall)};
            std::vector<std::vector<float>> out(2, std::vector<float>(kCall));
            long chunks = 0; // new pool chunks over the calls of the last run
            const auto run = [&] {
                long allocations = 0;
                chunks = 0;
                for (int call = 0; call < 4; ++call) {
                    const size_t at = static_cast<size_t>(call) * kCall;
                    const float* inputs[2] = {in[0].data() + at, in[1].data() + at};
                    float* outputs[2] = {out[0].data(), out[1].data()};
                    kortest::AllocationCounter counter;
                    effect.render(inputs, outputs, kCall);
                    allocations += counter.total();
                    chunks += counter.alignedCount();
                }
                return allocations;
            };
            run();
            std::string plainPresets;
            std::string others;
            std::string chunkTaking;
            for (int preset = 0; preset < kFactoryPresets; ++preset) {
                effect.selectFactoryPreset(preset);
                const long n = run();
                std::string& into = plain.count(preset) != 0 ? plainPresets : others;
                into += n != 0 ? std::to_string(preset) + ": " + std::to_string(n) + "; " : "";
                chunkTaking += chunks != 0 ? std::to_string(preset) + ": " + std::to_string(chunks) + "; " : "";
            }
            report["plain presets"] = plainPresets;
            report["other presets"] = others;
            report["pool chunks"] = chunkTaking;
            effect.selectFactoryPreset(0);
            run();
            std::string factors;
            for (int state : {2, 3, 4, 3, 2, 1}) // 2x, 4x, 8x, 4x, 2x, 1x
            {
                effect.setParameter(1, static_cast<AudioUnitParameterValue>(state / 4.0));
                factors += std::to_string(run()) + " ";
            }
            report["factors"] = factors;
        }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("start"), "ok");
    EXPECT_EQ(child.report.at("configure"), "0");
    if (kortest::AllocationCounter::countsMalloc()) {
        EXPECT_EQ(child.report.at("plain presets"), "");
        EXPECT_EQ(child.report.at("pool chunks"), "");
        // The start gave the sample blocks and the delay lines the room of the
        // largest factor: neither a preset that oversamples or runs the sub
        // section nor a higher factor makes the render thread grow one.
        EXPECT_EQ(child.report.at("other presets"), "");
        EXPECT_EQ(child.report.at("factors"), "0 0 0 0 0 0 ");
    }
}

// Host automation of "Oversmp" inside render calls (the binding sets it on the
// render thread at the frame): the factor walks 2x, 4x, 8x, 4x, 1x, 8x at frames
// inside 512-frame calls while the continuous parameters move, on the default
// preset and on "Dub Weight" (the sub section's pitch shifters then run at each
// factor). No call allocates, and the output differs from an instance left at
// the preset's factor once the factor has changed, so the changes took effect.
TEST(ProductEffect, OversamplingAutomatedInsideRenderCallsAllocatesNothing) {
    constexpr AudioUnitParameterID kOversmp = 1;
    // Host values of the states 2x, 4x, 8x, 4x, 1x, 8x ("Auto;1x;2x;4x;8x").
    const float factors[] = {0.5f, 0.75f, 1.0f, 0.75f, 0.25f, 1.0f};
    constexpr int kFactorCount = static_cast<int>(sizeof factors / sizeof factors[0]);
    constexpr int kCalls = 2 * kFactorCount + 2;
    for (int preset : {0, kSubOctaveOversampledPreset}) {
        const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
            std::string allocating;
            long failed = 0;
            double difference = 0.0;
            {
                ProductEffect effect;
                ProductEffect reference;
                for (ProductEffect* e : {&effect, &reference}) {
                    failed += e->selectFactoryPreset(preset) != noErr ? 1 : 0;
                    failed += e->configure(kRate, 2, kCall) != noErr ? 1 : 0;
                }
                const int frames = kCalls * static_cast<int>(kCall);
                const std::vector<std::vector<float>> in = {signal(0, frames), signal(1, frames)};
                std::vector<std::vector<float>> out(2, std::vector<float>(kCall));
                std::vector<std::vector<float>> ref(2, std::vector<float>(kCall));
                Random r{500u + static_cast<uint32_t>(preset)};
                for (int call = 0; call < kCalls; ++call) {
                    const size_t at = static_cast<size_t>(call) * kCall;
                    const float* inputs[2] = {in[0].data() + at, in[1].data() + at};
                    float* outputs[2] = {out[0].data(), out[1].data()};
                    float* refOutputs[2] = {ref[0].data(), ref[1].data()};
                    long allocations = 0;
                    {
                        kortest::AllocationCounter counter;
                        // Every second call from the second on changes the
                        // factor at a frame inside it.
                        if (call % 2 == 1 && call / 2 < kFactorCount)
                            failed += effect.scheduleParameter(kOversmp, factors[call / 2],
                                                               64 + 32 * static_cast<UInt32>(call)) != noErr
                                          ? 1
                                          : 0;
                        for (UInt32 f = kEventSpacing; f < kCall; f += kEventSpacing)
                            failed += effect.scheduleParameter(kContinuous[r.below(kContinuousCount)], r.unit(),
                                                               f) != noErr
                                          ? 1
                                          : 0;
                        failed += effect.render(inputs, outputs, kCall) != noErr ? 1 : 0;
                        allocations = counter.total();
                    }
                    failed += reference.render(inputs, refOutputs, kCall) != noErr ? 1 : 0;
                    if (allocations != 0)
                        allocating += "call " + std::to_string(call) + ": " + std::to_string(allocations) + "; ";
                    if (call >= 2)
                        for (int c = 0; c < 2; ++c)
                            for (UInt32 i = 0; i < kCall; ++i)
                                difference =
                                    std::max(difference, std::fabs(static_cast<double>(out[c][i]) - ref[c][i]));
                }
                float last = 0.0f;
                failed += effect.getParameter(kOversmp, last) != noErr ? 1 : 0;
                report["last factor"] = std::to_string(last);
            }
            report["allocating"] = allocating;
            report["failed"] = std::to_string(failed);
            report["differs"] = difference > 1e-6 ? "yes" : "no";
        });
        const std::string which = "preset " + std::to_string(preset);
        ASSERT_EQ(child.status, 0) << which << ": " << child.describeStatus();
        EXPECT_EQ(child.report.at("start"), "ok") << which;
        EXPECT_EQ(child.report.at("failed"), "0") << which;
        EXPECT_EQ(child.report.at("last factor"), std::to_string(1.0f)) << which;
        EXPECT_EQ(child.report.at("differs"), "yes") << which;
        if (kortest::AllocationCounter::countsMalloc()) {
            EXPECT_EQ(child.report.at("allocating"), "") << which;
        }
    }
}

} // namespace
