// The host's reset brings the product's effect back to the state of a fresh
// instance with the same settings: every factory preset at every oversampling
// factor renders a kick and a bass line, is reset (as a host does at every stop
// and seek), and renders the same input again as a fresh instance renders it;
// the same when the host bypasses the effect for a while and then switches it
// back on, and a state saved from an instance and restored into a fresh one
// renders as the instance it came from after a reset. Each comparison allows a
// difference of -120 dBFS: every instance starts its anti-denormal noise from
// the same seeds, but the renders before a reset have moved it on. Everything
// runs in one child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Audio/Engine/CAudioEnv.h"
#include "Support/ProductEffect.h"
#include "Support/ProductStartUp.h"

using kortest::ChildReport;
using kortest::ProductEffect;

namespace {

constexpr double kResetRate = 44100.0;
constexpr int kResetPresets = 13;
// A render: the kick's first 93 ms with the bass under it.
constexpr int kResetFrames = 4096;
constexpr int kResetCall = 512;
// Largest difference allowed: -120 dBFS.
constexpr double kResetTolerance = 1e-6;

using Channels = std::vector<std::vector<float>>;

// A kick (a 150 Hz to 50 Hz sweep decaying over 0.15 s) on both channels, and a
// bass line (55 Hz with its octave) a little louder on the second.
Channels kickAndBass(int frames) {
    Channels out(2, std::vector<float>(static_cast<size_t>(frames)));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i) {
            const double t = i / kResetRate;
            const double kick =
                0.6 * std::exp(-t / 0.15) * std::sin(2.0 * M_PI * (50.0 * t + 3.0 * (1.0 - std::exp(-t / 0.03))));
            const double bass =
                (0.25 + 0.05 * c) * (std::sin(2.0 * M_PI * 55.0 * t) + 0.3 * std::sin(2.0 * M_PI * 110.0 * t));
            out[static_cast<size_t>(c)][static_cast<size_t>(i)] = static_cast<float>(kick + bass);
        }
    return out;
}

// The whole input through the effect in calls of kResetCall frames; false when a call fails.
bool renderAll(ProductEffect& effect, const Channels& input, Channels& out) {
    const int frames = static_cast<int>(input[0].size());
    out.assign(2, std::vector<float>(static_cast<size_t>(frames)));
    for (int offset = 0; offset < frames; offset += kResetCall) {
        const int n = std::min(kResetCall, frames - offset);
        const float* in[2] = {input[0].data() + offset, input[1].data() + offset};
        float* o[2] = {out[0].data() + offset, out[1].data() + offset};
        if (effect.render(in, o, static_cast<UInt32>(n)) != noErr)
            return false;
    }
    return true;
}

// The largest difference of two renders, in dBFS (-inf when equal).
double differenceDb(const Channels& a, const Channels& b) {
    double peak = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            peak = std::max(peak, std::fabs(static_cast<double>(a[c][i]) - static_cast<double>(b[c][i])));
    return 20.0 * std::log10(peak);
}

// "" when two renders match within kResetTolerance; otherwise what was
// compared and by how much they differ.
std::string compared(const Channels& render, const Channels& reference, const std::string& what) {
    const double db = differenceDb(render, reference);
    if (db <= 20.0 * std::log10(kResetTolerance))
        return "";
    char text[160];
    std::snprintf(text, sizeof text, "%s: %.1f dBFS apart", what.c_str(), db);
    return text;
}

// An instance at 44.1 kHz stereo on factory preset p at the factor the
// "Oversmp" choice picks (0.25, 0.5, 0.75, 1.0: 1x to 8x), both chosen before
// the host initialises it, so that its first render starts from its settings
// (a change after that cross-fades from the default's); "" or what failed.
std::string openAt(ProductEffect& effect, int p, float factorChoice) {
    const int id = effect.parameterId("Oversmp");
    if (effect.selectFactoryPreset(p) != noErr || id < 0 ||
        effect.setParameter(static_cast<AudioUnitParameterID>(id), factorChoice) != noErr ||
        effect.configure(kResetRate, 2, 4096) != noErr)
        return "cannot set the effect up";
    return "";
}

// What an instance does between its first render and the render compared with
// a fresh instance's; "" or what failed.
using Step = std::string (*)(ProductEffect& effect, const Channels& input);

std::string resetOnly(ProductEffect& effect, const Channels&) {
    return effect.reset() == noErr ? "" : "the reset fails";
}

// The host's bypass property on for a render (the input copied), off (which
// resets), then a reset as at the host's next start.
std::string bypassPropertyThenReset(ProductEffect& effect, const Channels& input) {
    Channels out;
    if (effect.setBypass(true) != noErr || !renderAll(effect, input, out) || effect.setBypass(false) != noErr)
        return "the bypass property fails";
    return effect.reset() == noErr ? "" : "the reset fails";
}

// The "Bypass" host parameter on for a render, off (a value set while the host
// does not render: the reset's start hands it to the graph), then a reset.
std::string bypassParameterThenReset(ProductEffect& effect, const Channels& input) {
    const int id = effect.parameterId("Bypass");
    Channels out;
    if (id < 0 || effect.setParameter(static_cast<AudioUnitParameterID>(id), 1.0f) != noErr ||
        !renderAll(effect, input, out) || effect.setParameter(static_cast<AudioUnitParameterID>(id), 0.0f) != noErr)
        return "the bypass parameter fails";
    return effect.reset() == noErr ? "" : "the reset fails";
}

} // namespace

// Every factory preset at every oversampling factor, each instance opened with
// the same noise seed and set up before the host initialises it: an instance
// renders a kick and a bass line, goes through one of the steps below, and
// renders the same input again as a fresh instance renders it:
//   reset                 the host's reset;
//   bypass property       the host's bypass on for a render, off, and a reset;
//   bypass parameter      the "Bypass" parameter on for a render, off, and a reset.
// Then the state saved from that instance and restored into a fresh one, before
// the host initialises it or after it and a reset (the host's start), renders as
// the instance it came from renders after a reset.
TEST(ProductEffectReset, EveryPresetAtEveryFactorRendersAfterAResetAsAFreshInstance) {
    const kortest::ChildResult child = kortest::withProduct([](ChildReport& report) {
        const Channels input = kickAndBass(kResetFrames);
        const std::pair<int, float> factors[] = {{1, 0.25f}, {2, 0.5f}, {4, 0.75f}, {8, 1.0f}};
        const std::pair<const char*, Step> steps[] = {{"reset", &resetOnly},
                                                      {"bypass property", &bypassPropertyThenReset},
                                                      {"bypass parameter", &bypassParameterThenReset}};
        for (const auto& [factor, choice] : factors)
            for (int p = 0; p < kResetPresets; ++p) {
                std::string problems;
                const auto note = [&problems](const std::string& problem) {
                    if (!problem.empty())
                        problems += (problems.empty() ? "" : "; ") + problem;
                };
                Channels fresh;
                {
                    kor::CAudioEnv::rndinit.store(20240601);
                    ProductEffect effect;
                    note(openAt(effect, p, choice));
                    if (problems.empty() && !renderAll(effect, input, fresh))
                        note("a fresh render fails");
                }
                kor::CAudioEnv::rndinit.store(20240601);
                ProductEffect effect;
                note(openAt(effect, p, choice));
                Channels render;
                if (problems.empty() && !renderAll(effect, input, render))
                    note("the first render fails");
                for (const auto& [what, step] : steps) {
                    if (!problems.empty())
                        break;
                    note(step(effect, input));
                    if (problems.empty() && !renderAll(effect, input, render))
                        note(std::string(what) + ": the render fails");
                    if (problems.empty())
                        note(compared(render, fresh, std::string(what) + " against a fresh instance"));
                }
                // The state of that instance into fresh ones.
                CFPropertyListRef state = nullptr;
                if (problems.empty() && effect.saveState(state) != noErr)
                    note("the state cannot be saved");
                for (const bool initialised : {false, true}) {
                    if (!problems.empty())
                        break;
                    kor::CAudioEnv::rndinit.store(20240601);
                    ProductEffect restored;
                    Channels restoredRender;
                    const bool set = initialised ? restored.configure(kResetRate, 2, 4096) == noErr &&
                                                       restored.restoreState(state) == noErr &&
                                                       restored.reset() == noErr
                                                 : restored.restoreState(state) == noErr &&
                                                       restored.configure(kResetRate, 2, 4096) == noErr;
                    if (!set || !renderAll(restored, input, restoredRender) || effect.reset() != noErr ||
                        !renderAll(effect, input, render))
                        note("the restore fails");
                    else
                        note(compared(restoredRender, render,
                                      initialised ? "restored after the start and reset against its source"
                                                  : "restored before the start against its source"));
                }
                if (state != nullptr)
                    CFRelease(state);
                report[std::to_string(factor) + "x preset " + std::to_string(p)] = problems;
            }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(kortest::expectEveryPresetCaseClean(child.report), 4 * kResetPresets) << "13 presets at 4 factors";
}
