// The product's signal path rendered end to end without a host, through the
// signal-path harness after the product's start-up: over tables of rates and
// settings, the null setting (-6 dB crossover, the plain low band at unity,
// everything else off) gives back the input, the monitor leaves the low band, the
// sub path adds the octave below, the 24 dB crossover's bands sum flat, bypass
// gives the time-aligned dry signal, mid/side pairs round-trip, the anti-denormal
// switch counts near 1.0 as on, the published latency is the null setting's delay,
// the widest layout stays inside the kernel engine's pools, no output is NaN,
// infinite or subnormal, and automation renders without a system allocation.
// Each case runs in a child process of its own (Support/ChildProcess.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Audio/Engine/CNUVAKContext.h"
#include "Support/AllocationCounter.h"
#include "Support/GraphTestNodes.h"
#include "Support/ProductStartUp.h"
#include "Support/SignalPathHarness.h"

using kortest::ChildReport;
using kortest::joined;
using kortest::SignalPathHarness;
using kortest::SignalPathSettings;
using kortest::withProduct;

namespace {

const std::string kEffect = "plugin.modMain.modDeepThump.";
const double kPathRates[] = {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};

std::string pathNumber(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// Sets a parameter by full name, noting a failure.
void set(SignalPathHarness& h, const std::string& name, double value, std::string& failures) {
    if (!h.setParam(name, value))
        failures += "cannot set " + name + "\n";
}

// The null setting: the -6 dB crossover, the plain low band at unity and every
// other section off; the bands sum back to the input.
void nullSetting(SignalPathHarness& h, std::string& failures) {
    set(h, kEffect + "xover-type", 0.0, failures);
    set(h, kEffect + "lf-enable", 1.0, failures);
    set(h, kEffect + "lf-gain", 1.0, failures);
    set(h, kEffect + "lf-mon", 0.0, failures);
    for (const char* section : {"thump-enable", "sat-enable", "sub-enable", "comp-enable", "mono-enable",
                                "dcfilter-params.enable"})
        set(h, kEffect + section, 0.0, failures);
    set(h, kEffect + "mix-gain", 1.0, failures);
    set(h, kEffect + "drymix", 0.0, failures);
    set(h, "plugin.modMain.modOutGain.gain", 1.0, failures);
}

// Every section of the low-frequency path on, with half the dry low band.
void everySection(SignalPathHarness& h, std::string& failures) {
    for (const char* section : {"thump-enable", "sat-enable", "sub-enable", "comp-enable", "mono-enable",
                                "dcfilter-params.enable"})
        set(h, kEffect + section, 1.0, failures);
    set(h, kEffect + "drymix", 0.5, failures);
}

// Lets the cross-fades of the changes just made run out (0.1 s of silence), so
// that what follows hears the new settings alone.
void settle(SignalPathHarness& h) { h.renderSilence(static_cast<int>(h.settings().sampleRate / 10)); }

SignalPathSettings settingsAt(double rate, int oversampling = 1, int channels = 2, int block = 512) {
    SignalPathSettings s;
    s.sampleRate = rate;
    s.channels = channels;
    s.groups = 1;
    s.blockFrames = block;
    s.oversampling = oversampling;
    return s;
}

std::vector<double> sine(int n, double frequency, double rate, double amplitude = 0.5) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[i] = amplitude * std::sin(2.0 * M_PI * frequency * i / rate);
    return v;
}

double maxDifference(const std::vector<double>& a, const std::vector<double>& b, size_t from = 0, long shift = 0) {
    double worst = 0.0;
    for (size_t i = from; i < a.size(); ++i) {
        const long j = static_cast<long>(i) - shift;
        const double want = j >= 0 && j < static_cast<long>(b.size()) ? b[static_cast<size_t>(j)] : 0.0;
        worst = std::max(worst, std::fabs(a[i] - want));
    }
    return worst;
}

double rms(const std::vector<double>& v, size_t from) {
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += v[i] * v[i];
    return std::sqrt(sum / static_cast<double>(v.size() - from));
}

// The amplitude of the component at frequency f over the samples from `from` on.
double amplitudeAt(const std::vector<double>& v, double f, double rate, size_t from) {
    std::complex<double> sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += v[i] * std::polar(1.0, -2.0 * M_PI * f * static_cast<double>(i) / rate);
    return 2.0 * std::abs(sum) / static_cast<double>(v.size() - from);
}

// The response of an impulse response at frequency f, and its group delay in samples.
std::complex<double> responseAt(const std::vector<double>& h, double f, double rate) {
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar(1.0, -2.0 * M_PI * f * static_cast<double>(n) / rate);
    return sum;
}
double groupDelay(const std::vector<double>& h, double f, double rate) {
    std::complex<double> sum = 0.0;
    std::complex<double> weighted = 0.0;
    for (size_t n = 0; n < h.size(); ++n) {
        const std::complex<double> e = std::polar(1.0, -2.0 * M_PI * f * static_cast<double>(n) / rate);
        sum += h[n] * e;
        weighted += static_cast<double>(n) * h[n] * e;
    }
    return (weighted / sum).real();
}

// The response of channel 0 to a unit impulse at frame 0 (both channels driven).
std::vector<double> impulseResponse(SignalPathHarness& h, int frames) {
    std::vector<double> impulse(static_cast<size_t>(frames), 0.0);
    impulse[0] = 1.0;
    return h.render({impulse, impulse})[0];
}

// -------------------------------------------------------------------------------

TEST(SignalPathRender, TheNullSettingGivesBackTheInputAndItsDelayIsThePublishedLatency) {
    const auto child = withProduct([](ChildReport& report) {
        std::string failures;
        for (double rate : kPathRates) {
            SignalPathHarness h;
            failures += joined(h.build(settingsAt(rate)));
            nullSetting(h, failures);
            settle(h);
            const std::vector<std::vector<double>> in = {kortest::testSignal(int(rate / 5), 1),
                                                         kortest::testSignal(int(rate / 5), 2)};
            const auto out = h.render(in);
            for (int c = 0; c < 2; ++c) {
                const double d = maxDifference(out[c], in[c]);
                if (!(d <= 1e-9))
                    failures += pathNumber(rate) + " Hz channel " + std::to_string(c) + ": off by " + pathNumber(d) + "\n";
            }
            // The impulse comes out where the published latency says.
            const std::vector<double> ir = impulseResponse(h, 256);
            const long peak = std::max_element(ir.begin(), ir.end(), [](double a, double b) {
                                  return std::fabs(a) < std::fabs(b);
                              }) - ir.begin();
            if (peak != h.latency())
                failures += pathNumber(rate) + " Hz: impulse at " + std::to_string(peak) + ", latency " +
                            std::to_string(h.latency()) + "\n";
        }
        report["failures"] = failures;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
}

// The published latency (whole samples) never exceeds the null setting's delay at
// 100 Hz: the half-band stages of oversampling delay the signal by a few samples
// that no module declares. The default settings' delay at 100 Hz is printed for
// each factor.
TEST(SignalPathRender, ThePublishedLatencyNeverExceedsTheSignalsDelay) {
    const auto child = withProduct([](ChildReport& report) {
        std::string failures;
        std::string delays;
        for (double rate : {44100.0, 48000.0, 96000.0}) {
            for (int factor : {1, 2, 4, 8}) {
                SignalPathHarness null;
                failures += joined(null.build(settingsAt(rate, factor)));
                nullSetting(null, failures);
                settle(null);
                const std::vector<double> nullIr = impulseResponse(null, 16384);
                const double nullDelay = groupDelay(nullIr, 100.0, rate);
                // The host is never told of more delay than there is; at 1x both are 0.
                const bool good = factor == 1 ? std::fabs(nullDelay) < 1e-3 && null.latency() == 0
                                              : null.latency() >= 0 && null.latency() <= std::ceil(nullDelay);
                if (!good)
                    failures += pathNumber(rate) + " Hz " + std::to_string(factor) + "x: delay " + pathNumber(nullDelay) +
                                ", latency " + std::to_string(null.latency()) + "\n";
                SignalPathHarness preset;
                failures += joined(preset.build(settingsAt(rate, factor)));
                const std::vector<double> ir = impulseResponse(preset, 16384);
                delays += pathNumber(rate) + " Hz " + std::to_string(factor) + "x: latency " +
                          std::to_string(preset.latency()) + ", null delay " + pathNumber(nullDelay) +
                          ", default delay at 100 Hz " + pathNumber(groupDelay(ir, 100.0, rate)) + "\n";
            }
        }
        report["failures"] = failures;
        report["delays"] = delays;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
    std::printf("%s", child.report.at("delays").c_str());
}

// The monitor leaves the low band only: a tone far above the crossover goes, one
// below it stays.
TEST(SignalPathRender, TheMonitorLeavesOnlyTheLowBand) {
    const auto child = withProduct([](ChildReport& report) {
        std::string failures;
        for (double rate : kPathRates) {
            for (bool monitor : {false, true}) {
                SignalPathHarness h;
                failures += joined(h.build(settingsAt(rate)));
                set(h, kEffect + "lf-mon", monitor ? 1.0 : 0.0, failures);
                settle(h);
                const int n = int(rate / 2);
                for (double f : {30.0, 3000.0}) {
                    const std::vector<double> x = sine(n, f, rate);
                    const double ratio = rms(h.render({x, x})[0], n / 2) / rms(x, n / 2);
                    const bool low = f < 100.0;
                    const bool good = low || !monitor ? ratio > 0.9 && ratio < 1.1 : ratio < 1e-3;
                    if (!good)
                        failures += pathNumber(rate) + " Hz, monitor " + std::to_string(monitor) + ", " + pathNumber(f) +
                                    " Hz tone: ratio " + pathNumber(ratio) + "\n";
                }
            }
        }
        report["failures"] = failures;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
}

TEST(SignalPathRender, TheSubPathAddsTheOctaveBelowA110HzTone) {
    const auto child = withProduct([](ChildReport& report) {
        std::string failures;
        std::string levels;
        for (double rate : kPathRates) {
            double at55[2] = {};
            for (int sub : {0, 1}) {
                SignalPathHarness h;
                failures += joined(h.build(settingsAt(rate)));
                set(h, kEffect + "sub-enable", sub, failures);
                // The tone well inside the low band.
                set(h, kEffect + "xover-freq", 300.0, failures);
                settle(h);
                // Two seconds, the second one measured: whole periods of 55 Hz.
                const int n = int(2 * rate);
                const std::vector<double> x = sine(n, 110.0, rate);
                // The octave-down path works in grains, which spread its output over
                // the band around 55 Hz: the band's level, from its 1 Hz bins.
                const std::vector<double> y = h.render({x, x})[0];
                double power = 0.0;
                for (double f = 40.0; f <= 70.0; f += 1.0)
                    power += std::pow(amplitudeAt(y, f, rate, n / 2), 2.0);
                at55[sub] = std::sqrt(power);
            }
            levels += pathNumber(rate) + ": " + pathNumber(at55[0]) + " -> " + pathNumber(at55[1]) + "\n";
            if (!(at55[1] > 0.01 && at55[1] > 100.0 * at55[0]))
                failures += pathNumber(rate) + " Hz: 55 Hz at " + pathNumber(at55[0]) + " without, " + pathNumber(at55[1]) +
                            " with the sub path\n";
        }
        report["failures"] = failures;
        report["levels"] = levels;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "") << child.report.at("levels");
}

// The 24 dB crossover's two bands (the default) sum to a flat magnitude.
TEST(SignalPathRender, TheDefaultCrossoverBandsSumFlat) {
    const auto child = withProduct([](ChildReport& report) {
        std::string failures;
        for (double rate : kPathRates) {
            for (double crossover : {20.0, 100.0, 300.0}) {
                SignalPathHarness h;
                failures += joined(h.build(settingsAt(rate)));
                nullSetting(h, failures);
                set(h, kEffect + "xover-type", 2.0, failures);
                set(h, kEffect + "xover-freq", crossover, failures);
                settle(h);
                const std::vector<double> ir = impulseResponse(h, int(rate));
                for (double f = 10.0; f < 0.45 * rate; f *= 1.25) {
                    const double db = 20.0 * std::log10(std::abs(responseAt(ir, f, rate)));
                    if (!(std::fabs(db) <= 0.01)) {
                        failures += pathNumber(rate) + " Hz, crossover " + pathNumber(crossover) + ": " + pathNumber(db) +
                                    " dB at " + pathNumber(f) + " Hz\n";
                        break;
                    }
                }
            }
        }
        report["failures"] = failures;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
}

// Bypass gives the dry signal aligned with the processed one: at 1x the input, and
// at every factor what the null setting gives, while the processed output differs.
TEST(SignalPathRender, BypassGivesTheTimeAlignedDrySignal) {
    const auto child = withProduct([](ChildReport& report) {
        std::string failures;
        for (double rate : {44100.0, 96000.0, 192000.0}) {
            for (int factor : {1, 2, 4}) {
                const int n = int(rate / 5);
                const std::vector<std::vector<double>> in = {kortest::testSignal(n, 5), kortest::testSignal(n, 6)};
                SignalPathHarness dry;
                failures += joined(dry.build(settingsAt(rate, factor)));
                nullSetting(dry, failures);
                settle(dry);
                const auto reference = dry.render(in);
                SignalPathHarness wet;
                failures += joined(wet.build(settingsAt(rate, factor)));
                everySection(wet, failures);
                settle(wet);
                const auto processed = wet.render(in);
                SignalPathHarness bypassed;
                failures += joined(bypassed.build(settingsAt(rate, factor)));
                everySection(bypassed, failures);
                set(bypassed, "plugin.modMain.modBypass.enable", 1.0, failures);
                settle(bypassed);
                const auto out = bypassed.render(in);
                const std::string where = pathNumber(rate) + " Hz " + std::to_string(factor) + "x";
                if (bypassed.latency() != dry.latency())
                    failures += where + ": latency " + std::to_string(bypassed.latency()) + " bypassed, " +
                                std::to_string(dry.latency()) + " null\n";
                for (int c = 0; c < 2; ++c) {
                    const double d = maxDifference(out[c], reference[c]);
                    if (!(d <= 1e-9))
                        failures += where + " channel " + std::to_string(c) + ": off the dry path by " + pathNumber(d) + "\n";
                    if (factor == 1 && !(maxDifference(out[c], in[c]) <= 1e-9))
                        failures += where + ": not the input\n";
                    if (!(maxDifference(processed[c], reference[c]) > 1e-3))
                        failures += where + ": the processed output is the dry one\n";
                }
            }
        }
        report["failures"] = failures;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
}

// A mid/side pair (in groups of their own, as the routing preset sets it) comes
// back as left and right.
TEST(SignalPathRender, MidSidePairsRoundTrip) {
    const auto child = withProduct([](ChildReport& report) {
        std::string failures;
        for (double rate : kPathRates) {
            for (int groups : {1, 2}) {
                SignalPathSettings s = settingsAt(rate, 1, 4);
                s.groups = groups;
                SignalPathHarness h;
                failures += joined(h.build(s));
                nullSetting(h, failures);
                if (!h.setParamValues("plugin.modMain.io-params.ms-pairs", {1, 1, 2, 2, 0, 0, 0, 0}))
                    failures += "cannot set ms-pairs\n";
                settle(h);
                const int n = int(rate / 10);
                std::vector<std::vector<double>> in;
                for (int c = 0; c < 4; ++c)
                    in.push_back(kortest::testSignal(n, 20 + c));
                const auto out = h.render(in);
                for (int c = 0; c < 4; ++c) {
                    const double d = maxDifference(out[c], in[c]);
                    if (!(d <= 1e-9))
                        failures += pathNumber(rate) + " Hz, " + std::to_string(groups) + " groups, channel " +
                                    std::to_string(c) + ": off by " + pathNumber(d) + "\n";
                }
            }
        }
        report["failures"] = failures;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
}

// The anti-denormal noise runs while "denorm-enable" lies within 0.1 of 1.0.
TEST(SignalPathRender, DenormEnableNearOneCountsAsOn) {
    const auto child = withProduct([](ChildReport& report) {
        std::string levels;
        for (double value : {1.0, 0.95, 0.91, 0.89, 0.5, 0.0}) {
            SignalPathHarness h;
            std::string failures;
            levels += joined(h.build(settingsAt(48000.0)));
            nullSetting(h, failures);
            set(h, "plugin.modMain.denorm-enable", value, failures);
            settle(h);
            levels += failures;
            const std::vector<double> silence(4800, 0.0);
            const auto out = h.render({silence, silence});
            levels += pathNumber(value) + ": " + pathNumber(rms(out[0], 0)) + "\n";
        }
        report["levels"] = levels;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    const std::string& levels = child.report.at("levels");
    // The noise of amplitude 1e-11 while on; while off only what other modules
    // add for silence (far less).
    auto level = [&](const char* value) {
        const size_t at = levels.find(std::string(value) + ": ");
        return at == std::string::npos ? -1.0 : std::atof(levels.c_str() + at + std::strlen(value) + 2);
    };
    for (const char* on : {"1", "0.95", "0.91"})
        for (const char* off : {"0.89", "0.5", "0"})
            EXPECT_GT(level(on), 10.0 * level(off)) << on << " against " << off << "\n" << levels;
}

// Eight channels in eight groups at 8x: every acquire and schedule is served.
TEST(SignalPathRender, EightChannelsInEightGroupsAt8xStayInsideTheEnginePools) {
    const auto child = withProduct([](ChildReport& report) {
        std::string failures;
        SignalPathSettings s = settingsAt(48000.0, 8, 8);
        s.groups = 8;
        SignalPathHarness h;
        failures += joined(h.build(s));
        everySection(h, failures);
        std::vector<std::vector<double>> in;
        for (int c = 0; c < 8; ++c)
            in.push_back(kortest::testSignal(9600, 30 + c));
        const auto out = h.render(in);
        for (int c = 0; c < 8; ++c)
            if (!(rms(out[c], 4800) > 0.01))
                failures += "channel " + std::to_string(c) + " is silent\n";
        report["failures"] = failures;
        report["blocks"] = std::to_string(h.peakBlocks());
        report["schedules"] = std::to_string(h.peakSchedules());
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
    EXPECT_LT(std::stoi(child.report.at("blocks")), CNUVAKContext::kBlockCount);
    EXPECT_LT(std::stoi(child.report.at("schedules")), CNUVAKContext::kScheduleCount);
    std::printf("peak blocks %s of 2048, peak schedules %s of 512\n", child.report.at("blocks").c_str(),
                child.report.at("schedules").c_str());
}

// Noise, silence and full-scale sines through every section at the common rates
// and block sizes give no NaN, infinity or subnormal number.
TEST(SignalPathRender, NoNanInfinityOrSubnormalOutput) {
    const auto child = withProduct([](ChildReport& report) {
        std::string failures;
        for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
            for (int block : {1, 64, 137, 512, 4096}) {
                SignalPathHarness h;
                failures += joined(h.build(settingsAt(rate, 1, 2, block)));
                everySection(h, failures);
                const int n = int(rate / 20);
                const std::vector<std::vector<double>> signals[] = {
                    {kortest::testSignal(n, 7), kortest::testSignal(n, 8)},
                    {std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)},
                    {sine(n, 50.0, rate, 1.0), sine(n, 5000.0, rate, 1.0)}};
                for (const auto& in : signals) {
                    const auto out = h.render(in);
                    for (const auto& channel : out)
                        for (double v : channel)
                            if (!std::isfinite(v) || std::fpclassify(v) == FP_SUBNORMAL) {
                                failures += pathNumber(rate) + " Hz, block " + std::to_string(block) + ": " + pathNumber(v) +
                                            "\n";
                                goto next;
                            }
                }
            next:;
            }
        }
        report["failures"] = failures;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
}

// Automation of every continuous parameter, after a warm-up that made each
// change in both directions, renders without a system allocation.
TEST(SignalPathRender, AutomationRendersWithoutSystemAllocation) {
    // The kernel engine's blocks grow when a use needs more than they hold, and
    // which block serves which use moves with every change (the free list hands
    // back the block freed last): one round of changes leaves some 70 growths for
    // the next rounds, eight rounds still 8; after sixteen the blocks in rotation
    // are all grown.
    const int kWarmUpRounds = 16;
    const auto child = withProduct([=](ChildReport& report) {
        std::string failures;
        SignalPathHarness h;
        failures += joined(h.build(settingsAt(48000.0, 2)));
        everySection(h, failures);
        struct Automated {
            std::string name;
            double a;
            double b;
        };
        const std::vector<Automated> automated = {
            {kEffect + "xover-freq", 90.0, 110.0},  {kEffect + "lf-gain", 0.9, 1.1},
            {kEffect + "thump-gain", 0.9, 1.1},     {kEffect + "sat-drive", 1.5, 2.0},
            {kEffect + "sat-hpf", 12.0, 15.0},      {kEffect + "sat-lpf", 900.0, 1100.0},
            {kEffect + "sat-gain", 0.9, 1.1},       {kEffect + "sub-gain", 0.9, 1.1},
            {kEffect + "comp-drive", 1.5, 2.0},     {kEffect + "mix-gain", 0.9, 1.1},
            {kEffect + "drymix", 0.3, 0.4},         {kEffect + "dcfilter-params.freq", 3.0, 5.0},
            {"plugin.modMain.modOutGain.gain", 0.9, 1.1}};
        const std::vector<double> left = kortest::testSignal(512, 1);
        const std::vector<double> right = kortest::testSignal(512, 2);
        std::vector<double> outLeft(512);
        std::vector<double> outRight(512);
        const double* in[2] = {left.data(), right.data()};
        double* out[2] = {outLeft.data(), outRight.data()};
        // Warm-up: every change made once (and back), each in a call of its own.
        for (int round = 0; round < kWarmUpRounds; ++round)
            for (const Automated& p : automated) {
                set(h, p.name, round % 2 == 0 ? p.b : p.a, failures);
                for (int i = 0; i < 4; ++i)
                    h.renderCall(in, out, 512);
            }
        long allocations = 0;
        std::string where;
        for (int round = 0; round < 8; ++round)
            for (const Automated& p : automated) {
                set(h, p.name, round % 2 == 0 ? p.b : p.a, failures);
                long counted = 0;
                {
                    kortest::AllocationCounter counter;
                    for (int i = 0; i < 4; ++i)
                        h.renderCall(in, out, 512);
                    counted = counter.total();
                }
                allocations += counted;
                if (counted != 0)
                    where += p.name + ": " + std::to_string(counted) + "\n";
            }
        report["where"] = where;
        report["failures"] = failures;
        report["allocations"] = std::to_string(allocations);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
    EXPECT_EQ(child.report.at("allocations"), "0") << child.report.at("where");
}

} // namespace
