// The product driven on two threads as a host drives it: the render thread
// renders with host automation (values before each call and scheduled inside
// it) while the host's main thread saves and restores the state, chooses
// factory presets and sets parameters, or while the product's editor, open on
// the main thread, asks for meter data, has its knobs dragged and chooses
// factory presets. Everything must go through and the output stay finite;
// under ThreadSanitizer (CI builds this file into kor_product_thread_tests) any
// data race or lock-order inversion fails the run. Each case runs in a child
// process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Platform/CarbonEvents.h"
#include "Platform/EventLoop.h"
#include "Platform/InputInjection.h"
#include "Support/ErrorChain.h"
#include "Support/LinkTimer.h"
#include "Support/ProductEditor.h"
#include "Support/ProductEffect.h"
#include "Support/ProductStartUp.h"
#include "Support/TestRandom.h"
#include "Support/Watchdog.h"
#include "UI/Binding/CLevelMeterListener.h"
#include "UI/Binding/CParamBridgeAudio.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CKnob.h"
#include "UI/Views/CViewArea.h"
#include "UI/Window/CWindow.h"

using kortest::ChildReport;
using kortest::ProductEffect;

namespace {

constexpr UInt32 kTwoThreadCall = 256;

TEST(ProductEffect, RendersWithAutomationWhileAnotherThreadSavesRestoresAndSetsParameters) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        {
            kortest::Watchdog watchdog("two threads on one instance", std::chrono::seconds(240));
            ProductEffect effect;
            report["configure"] = std::to_string(effect.configure(48000.0, 2, kTwoThreadCall));
            std::vector<unsigned char> saved;
            report["save"] = std::to_string(effect.savePayload(saved));
            // The threads' flags and counts are relaxed: they order nothing between
            // the threads, so that ThreadSanitizer sees the effect's own
            // synchronisation only (an acquire here would hide a race of what the
            // host wrote before it).
            std::atomic<bool> rendering{true};
            std::atomic<long> hostFailures{0};
            std::atomic<long> hostRounds{0};
            // The host's main thread: state out and in, presets, parameter values.
            std::thread host([&] {
                kortest::Random r{77u};
                for (int round = 0; rendering.load(std::memory_order_relaxed); ++round) {
                    long failures = 0;
                    std::vector<unsigned char> state;
                    failures += effect.savePayload(state) != noErr ? 1 : 0;
                    failures += effect.restorePayload(round % 2 == 0 ? state : saved) != noErr ? 1 : 0;
                    failures += effect.selectFactoryPreset(round % 13) != noErr ? 1 : 0;
                    for (AudioUnitParameterID id = 0; id < 24; ++id)
                        if (id != 1) // the factor stays: a change allocates, it is not the point here
                            failures += effect.setParameter(id, r.unit()) != noErr ? 1 : 0;
                    hostFailures.fetch_add(failures, std::memory_order_relaxed);
                    hostRounds.fetch_add(1, std::memory_order_relaxed);
                }
            });
            // The render thread (this one): automation of the crossover, the
            // low-band gain, the sub switch and the output gain.
            kortest::Random r{5u};
            std::vector<float> in(kTwoThreadCall);
            std::vector<float> left(kTwoThreadCall);
            std::vector<float> right(kTwoThreadCall);
            long renderFailures = 0;
            long notFinite = 0;
            int calls = 0;
            for (; calls < 400 || hostRounds.load(std::memory_order_relaxed) < 8; ++calls) {
                for (float& v : in)
                    v = r.unit() - 0.5f;
                effect.setParameter(2, r.unit());
                effect.setParameter(5, r.unit());
                for (UInt32 f = 32; f < kTwoThreadCall; f += 32)
                    effect.scheduleParameter(f % 64 == 0 ? 14 : 23, r.unit(), f);
                const float* inputs[2] = {in.data(), in.data()};
                float* outputs[2] = {left.data(), right.data()};
                renderFailures += effect.render(inputs, outputs, kTwoThreadCall) != noErr ? 1 : 0;
                for (size_t i = 0; i < kTwoThreadCall; ++i)
                    notFinite += std::isfinite(left[i]) && std::isfinite(right[i]) ? 0 : 1;
                if (calls > 100000)
                    break;
            }
            rendering.store(false, std::memory_order_relaxed);
            host.join();
            report["render failures"] = std::to_string(renderFailures);
            report["not finite"] = std::to_string(notFinite);
            report["host failures"] = std::to_string(hostFailures.load());
            report["host rounds"] = hostRounds.load() >= 8 ? "enough" : std::to_string(hostRounds.load());
        }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("start"), "ok");
    EXPECT_EQ(child.report.at("configure"), "0");
    EXPECT_EQ(child.report.at("save"), "0");
    EXPECT_EQ(child.report.at("render failures"), "0");
    EXPECT_EQ(child.report.at("not finite"), "0");
    EXPECT_EQ(child.report.at("host failures"), "0");
    EXPECT_EQ(child.report.at("host rounds"), "enough");
}

// A binding may hand the core timed host values on a thread of its own
// (CAudioWrapper::handleAutomationEvent, any thread) while the host's main
// thread sets the sample rate: the rate the offset is counted in is read under
// the lock that guards its writes (under ThreadSanitizer a read outside it
// fails the run), and the schedule keeps working.
TEST(ProductEffect, TimedHostValuesHandedOnAThreadOfTheirOwnWhileTheHostSetsTheSampleRate) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        kortest::Watchdog watchdog("timed values beside sample rate changes", std::chrono::seconds(240));
        ProductEffect effect;
        report["configure"] = std::to_string(effect.configure(48000.0, 2, kTwoThreadCall));
        constexpr int kRounds = 2000;
        std::thread host([&] {
            for (int round = 0; round < kRounds; ++round)
                effect.effect()->updateSampleRate(round % 2 == 0 ? 44100.0 : 48000.0);
        });
        kortest::Random r{19u};
        for (int round = 0; round < kRounds; ++round)
            effect.effect()->handleAutomationEvent(2, r.unit(), 0.001 * (1 + round % 4));
        host.join();
        // A value timed after all of them: the next start applies the values no
        // call reached, in frame order, and the parameter ends at it.
        const float last = r.unit();
        effect.effect()->handleAutomationEvent(2, last, 0.1);
        report["reconfigure"] = std::to_string(effect.configure(48000.0, 2, kTwoThreadCall));
        float value = -1.0f;
        effect.getParameter(2, value);
        report["last value"] = std::to_string(value == last);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("configure"), "0");
    EXPECT_EQ(child.report.at("reconfigure"), "0");
    EXPECT_EQ(child.report.at("last value"), "1");
}

// The editor's rounds, the render calls of 256 frames each round allows, and
// the rounds that choose a factory preset (every ninth, the last one "Tight
// Kick", number 1, with its crossover at 120 Hz).
constexpr int kEditorRounds = 36;
constexpr int kCallsPerRound = 6;
constexpr int kPresetEvery = 9;

// The product's editor open on the host's main thread (this one) while the
// render thread renders noise: on every round the editor's loop runs a tick
// (the meter exchange asks the engine for meter data, the link polls, the knobs'
// controllers hand values over), a knob is dragged by injected mouse input, and
// every ninth round a factory preset is chosen from the preset row's list. The
// render thread keeps at most a round's calls ahead of the editor, so that the
// two overlap however slow either is; it never waits on the effect. At the end
// the output meter shows the noise and the crossover is the last preset's.
TEST(ProductEffect, RendersWhileItsEditorOnAnotherThreadReadsMetersDragsKnobsAndChoosesPresets) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        kortest::Watchdog watchdog("render beside an open editor", std::chrono::seconds(240));
        ResetInjectedInput();
        {
            kortest::ProductEditor editor;
            report["create"] = std::to_string(editor.created);
            auto* window = editor.find<kor::CWindow>("ui.main-window.window-renderer");
            auto* presets = editor.find<kor::CButton>("ui.main-window.panel.quick-preset-list");
            auto* xover = editor.find<kor::CParamBridgeAudio>("ui.xover-freq-bridge");
            auto* meter = editor.find<kor::CLevelMeterListener>(
                "ui.main-window.panel.out.meter-out.main-container.level-meter.listener");
            std::vector<kor::CKnob*> knobs;
            if (kor::CObject* root = editor.find("ui.main-window"))
                kortest::walkObjects(root, [&](kor::CObject* object) {
                    if (auto* knob = dynamic_cast<kor::CKnob*>(object))
                        knobs.push_back(knob);
                });
            if (window == nullptr || presets == nullptr || xover == nullptr || meter == nullptr || knobs.empty()) {
                report["views"] = "missing";
                return;
            }
            InjectUserFocus(window->nativeWindow);
            for (int tick = 0; tick < 3; ++tick)
                GetMainEventLoop()->advance(kortest::kOneTick);

            // The editor's rounds done, relaxed like the flags above: the pacing
            // orders nothing between the threads.
            std::atomic<int> editorRound{0};
            long renderFailures = 0;
            long notFinite = 0;
            int calls = 0;
            std::thread render([&] {
                kortest::Random r{31u};
                std::vector<float> in[2], out[2];
                for (int c = 0; c < 2; ++c) {
                    in[c].assign(kTwoThreadCall, 0.0f);
                    out[c].assign(kTwoThreadCall, 0.0f);
                }
                for (; calls < kEditorRounds * kCallsPerRound; ++calls) {
                    while (calls >= (editorRound.load(std::memory_order_relaxed) + 1) * kCallsPerRound)
                        std::this_thread::yield();
                    for (UInt32 f = 0; f < kTwoThreadCall; ++f) {
                        in[0][f] = r.unit() - 0.5f;
                        in[1][f] = r.unit() - 0.5f;
                    }
                    const float* inputs[2] = {in[0].data(), in[1].data()};
                    float* outputs[2] = {out[0].data(), out[1].data()};
                    renderFailures += editor.effect.render(inputs, outputs, kTwoThreadCall) != noErr ? 1 : 0;
                    for (UInt32 f = 0; f < kTwoThreadCall; ++f)
                        notFinite += std::isfinite(out[0][f]) && std::isfinite(out[1][f]) ? 0 : 1;
                }
            });
            kor::CMap<kor::CString, kor::CAttribute> none;
            std::string editorErrors;
            int chosen = 0;
            for (int round = 0; round < kEditorRounds; ++round) {
                // A short drag on a knob: pressed at its centre, up by 8 pixels over a tick.
                kor::CKnob* knob = knobs[static_cast<size_t>(round) % knobs.size()];
                const kor::CRectangle& area = knob->viewArea->totalRect;
                const double x = std::round(window->originX + area.x + knob->centerXPx);
                const double y = std::round(window->originY + area.y + knob->centerYPx);
                InjectMouseMove(x, y);
                InjectMouseDown(x, y, kEventMouseButtonPrimary);
                InjectMouseMove(x, y - 4.0);
                GetMainEventLoop()->advance(kortest::kOneTick);
                InjectMouseMove(x, y - 8.0);
                InjectMouseUp(x, y - 8.0, kEventMouseButtonPrimary);
                if (round % kPresetEvery == kPresetEvery - 1) {
                    const int number = round == kEditorRounds - 1 ? 1 : 4 * (round / kPresetEvery + 1);
                    editorErrors += kortest::takeErrorText(presets->runEvent(kor::CString("mouse-press"), none));
                    GetMainEventLoop()->advance(kortest::kOneTick);
                    kor::CMap<kor::CString, kor::CAttribute> item;
                    item.insertNode("list-id")->value.setInt(2);
                    item.insertNode("index")->value.setInt(number);
                    editorErrors += kortest::takeErrorText(presets->runEvent(kor::CString("popup-result"), item));
                    ++chosen;
                }
                editorRound.store(round + 1, std::memory_order_relaxed);
            }
            render.join();
            for (int tick = 0; tick < 3; ++tick)
                GetMainEventLoop()->advance(kortest::kOneTick);
            double hz = 0.0;
            xover->getRealValue(0, 0, &hz);
            report["render"] = std::to_string(calls) + " calls, " + std::to_string(renderFailures) + " failed, " +
                               std::to_string(notFinite) + " not finite";
            report["editor errors"] = editorErrors;
            report["presets chosen"] = std::to_string(chosen);
            report["crossover"] = std::to_string(static_cast<long>(std::lround(hz)));
            // The engine's history, as the editor shows it: the drags' and the
            // presets' steps (the oldest drop out beyond its length).
            int changes = 0;
            int activations = 0;
            if (auto* client = editor.find<kor::CAudioInterfaceClient>("ui.interface-client"))
                for (const kor::CString& name : client->getUndoNames()) {
                    const std::string text = kortest::str(name);
                    changes += text.find(" change") != std::string::npos ? 1 : 0;
                    activations += text == "ROM preset activate" ? 1 : 0;
                }
            report["history"] = std::to_string(changes) + " changes, " + std::to_string(activations) + " presets";
            report["meter channels"] = std::to_string(meter->getChannelCount());
            report["meter level"] =
                std::to_string(meter->getChannelCount() > 0 ? meter->getChannelValue(0, false).value : -1000.0);
        }
        ResetInjectedInput();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    const auto& r = child.report;
    ASSERT_EQ(r.count("views"), 0u) << r.at("views");
    EXPECT_EQ(r.at("start"), "ok");
    EXPECT_EQ(r.at("create"), "0");
    EXPECT_EQ(r.at("render"), std::to_string(kEditorRounds * kCallsPerRound) + " calls, 0 failed, 0 not finite");
    EXPECT_EQ(r.at("editor errors"), "");
    EXPECT_EQ(r.at("presets chosen"), std::to_string(kEditorRounds / kPresetEvery));
    EXPECT_EQ(r.at("crossover"), "120");
    EXPECT_EQ(r.at("meter channels"), "2");
    // Every drag and every choice is a step; the last 32 steps stay.
    EXPECT_EQ(r.at("history"), std::to_string(32 - kEditorRounds / kPresetEvery) + " changes, " +
                                   std::to_string(kEditorRounds / kPresetEvery) + " presets");
    // Noise of +-0.5 on both inputs: its level lies well inside the meter's range.
    EXPECT_GT(std::stod(r.at("meter level")), -30.0);
    EXPECT_LT(std::stod(r.at("meter level")), 6.0);
}

} // namespace
