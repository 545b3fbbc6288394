// The product driven on two threads as a host drives it: the render thread
// renders with host automation (values before each call and scheduled inside
// it) while the host's main thread saves and restores the state, chooses
// factory presets and sets parameters. Everything must go through and the
// output stay finite; under ThreadSanitizer (CI builds this file into
// kor_product_thread_tests) any data race or lock-order inversion fails the run.
// The case runs in a child process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "Support/ProductEffect.h"
#include "Support/ProductStartUp.h"
#include "Support/Watchdog.h"

using kortest::ChildReport;
using kortest::ProductEffect;

namespace {

constexpr UInt32 kTwoThreadCall = 256;

struct TwoThreadRandom {
    uint32_t seed;
    float unit() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>((seed >> 8) / 16777216.0);
    }
};

TEST(ProductEffect, RendersWithAutomationWhileAnotherThreadSavesRestoresAndSetsParameters) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        {
            kortest::Watchdog watchdog("two threads on one instance", std::chrono::seconds(240));
            ProductEffect effect;
            report["configure"] = std::to_string(effect.configure(48000.0, 2, kTwoThreadCall));
            std::vector<unsigned char> saved;
            report["save"] = std::to_string(effect.savePayload(saved));
            std::atomic<bool> rendering{true};
            std::atomic<long> hostFailures{0};
            std::atomic<long> hostRounds{0};
            // The host's main thread: state out and in, presets, parameter values.
            std::thread host([&] {
                TwoThreadRandom r{77u};
                for (int round = 0; rendering.load(); ++round) {
                    long failures = 0;
                    std::vector<unsigned char> state;
                    failures += effect.savePayload(state) != noErr ? 1 : 0;
                    failures += effect.restorePayload(round % 2 == 0 ? state : saved) != noErr ? 1 : 0;
                    failures += effect.selectFactoryPreset(round % 13) != noErr ? 1 : 0;
                    for (AudioUnitParameterID id = 0; id < 24; ++id)
                        if (id != 1) // the factor stays: a change allocates, it is not the point here
                            failures += effect.setParameter(id, r.unit()) != noErr ? 1 : 0;
                    hostFailures += failures;
                    ++hostRounds;
                }
            });
            // The render thread (this one): automation of the crossover, the
            // low-band gain, the sub switch and the output gain.
            TwoThreadRandom r{5u};
            std::vector<float> in(kTwoThreadCall);
            std::vector<float> left(kTwoThreadCall);
            std::vector<float> right(kTwoThreadCall);
            long renderFailures = 0;
            long notFinite = 0;
            int calls = 0;
            for (; calls < 400 || hostRounds.load() < 8; ++calls) {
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
            rendering.store(false);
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
        TwoThreadRandom r{19u};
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

} // namespace
