// Every factory preset on the product's real signal path (Support/SignalPathHarness.h)
// with the master registry beside it: each activates without an error, every
// parameter it stores reads back its value (the older oversampling name setting
// "plugin.modMain.oversampling"), and it renders noise, a 55 Hz sine and a kick at
// 44.1, 48 and 96 kHz with every output sample a finite normal number or zero. The
// level change, the sub octave and second harmonic it adds to the sine, and the
// latency of each preset are printed for review.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Audio/Presets/CAudioPreset.h"
#include "Core/Objects/CObject.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Support/ErrorChain.h"
#include "Support/PresetBlocks.h"
#include "Support/ProductStartUp.h"
#include "Support/SignalPathHarness.h"

using namespace kor;
using kortest::ChildReport;
using kortest::str;

namespace {

const double kRates[] = {44100.0, 48000.0, 96000.0};
const char* const kSignals[] = {"noise", "sine 55 Hz", "kick"};
const double kSeconds = 0.75;

// Two channels of one test signal: independent white noise at -12 dBFS peak, a
// 55 Hz sine at -6 dBFS, or a kick (a 150 Hz to 50 Hz sweep decaying over a quarter
// second) every half second.
std::vector<std::vector<double>> signal(int which, double rate) {
    const int frames = static_cast<int>(kSeconds * rate);
    std::vector<std::vector<double>> out(2, std::vector<double>(static_cast<size_t>(frames)));
    uint32_t seed = 12345;
    for (int i = 0; i < frames; ++i) {
        const double t = i / rate;
        for (int c = 0; c < 2; ++c) {
            double v = 0.0;
            if (which == 0) {
                seed = seed * 1664525u + 1013904223u;
                v = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.5;
            } else if (which == 1) {
                v = 0.5 * std::sin(2.0 * M_PI * 55.0 * t);
            } else {
                const double onset = std::fmod(t, 0.5);
                const double phase = 2.0 * M_PI * (50.0 * onset + 100.0 * 0.03 * (1.0 - std::exp(-onset / 0.03)));
                v = 0.9 * std::exp(-onset / 0.25) * std::sin(phase);
            }
            out[c][static_cast<size_t>(i)] = v;
        }
    }
    return out;
}

double rms(const std::vector<std::vector<double>>& channels) {
    double sum = 0.0;
    size_t count = 0;
    for (const auto& channel : channels)
        for (double v : channel) {
            sum += v * v;
            ++count;
        }
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

// The amplitude of one frequency in the first channel's second half, past the
// start of every path: one DFT bin under a Hann window (whose gain of one half is
// taken out), so that the neighbouring tones leak little into it.
double amplitudeAt(const std::vector<std::vector<double>>& channels, double frequency, double rate) {
    const std::vector<double>& x = channels[0];
    const size_t start = x.size() / 2;
    const double n = static_cast<double>(x.size() - start);
    const double w = 2.0 * M_PI * frequency / rate;
    double re = 0.0;
    double im = 0.0;
    for (size_t i = start; i < x.size(); ++i) {
        const double k = static_cast<double>(i - start);
        const double v = x[i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * k / n));
        re += v * std::cos(w * k);
        im -= v * std::sin(w * k);
    }
    return 4.0 * std::hypot(re, im) / n;
}

// What a parameter holds against a stored item: "" when they agree.
std::string renderDifferences(CAudioParam* param, const kortest::DecodedItem& item) {
    const CAudioParamStorage& values = param->values;
    if (values.getGroupCount() < item.groupCount)
        return std::to_string(values.getGroupCount()) + " groups, stored " + std::to_string(item.groupCount);
    for (int g = 0; g < item.groupCount; ++g) {
        const int count = values.getElementCount(g) * values.info.elementSize;
        if (count != static_cast<int>(item.reals[g].size()))
            return "group " + std::to_string(g) + " holds another count";
        const double* read = values.getGroupValues(g);
        for (int v = 0; v < count; ++v)
            if (values.isStringData() ? str(values.getString(read[v])) != item.texts[g][v]
                                      : read[v] != item.reals[g][v])
                return "group " + std::to_string(g) + " value " + std::to_string(v) + " differs";
    }
    return "";
}

// One rate: the harness with a master registry, every factory preset activated and
// checked, then rendered with every signal. Problems go to report["problems"], the
// figures to report["table"].
void runRate(double rate, ChildReport& report) {
    kortest::SignalPathHarness harness;
    kortest::SignalPathSettings settings;
    settings.sampleRate = rate;
    settings.productSettings = false;
    std::string& problems = report["problems"];
    for (const std::string& line : harness.build(settings))
        problems += line + "\n";
    if (!problems.empty())
        return;
    CAudioParamRegistry* registry = nullptr;
    for (const std::string& line : harness.masterRegistry(registry))
        problems += line + "\n";
    if (registry == nullptr)
        return;
    const CAudioPresetBank& bank = *registry->getFactoryBank();
    CAudioParam* oversampling = harness.param("plugin.modMain.oversampling");
    for (int p = 0; p < bank.getCount(); ++p) {
        const CAudioPreset& preset = bank.getPreset(p);
        const std::string name = str(preset.name);
        // A choice that no preset makes, so that the stored one must replace it.
        harness.setParam("plugin.modMain.oversampling", 4.0);
        CMemoryWriteBuffer record;
        preset.exportData(record);
        CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> bytes;
        record.exportToBuffer(bytes);
        CMemoryReader reader(bytes.getData(), bytes.getCapacity());
        if (unsigned long code = registry->activatePreset(reader, false, -1)) {
            problems += name + ": " + kortest::takeErrorText(code);
            continue;
        }
        for (const auto& node : preset.items) {
            std::string key = str(node.key);
            if (key == "io-params.oversampling") {
                key = "oversampling";
                report["old-name " + name] = "1";
            }
            const std::string problem =
                renderDifferences(harness.param("plugin.modMain." + key), kortest::decodeItem(node.value));
            if (!problem.empty())
                problems += name + " " + str(node.key) + ": " + problem + "\n";
        }
        if (oversampling == nullptr || oversampling->values.getGroupCount() == 0 ||
            oversampling->values.getGroupValues(0)[0] == 4.0)
            problems += name + ": the oversampling choice was not set\n";

        char row[160];
        std::string line = name.substr(5);
        for (int s = 0; s < 3; ++s) {
            harness.renderSilence(static_cast<int>(0.25 * rate));
            const std::vector<std::vector<double>> in = signal(s, rate);
            const std::vector<std::vector<double>> out = harness.render(in);
            int bad = 0;
            for (const auto& channel : out)
                for (double v : channel)
                    if (!std::isfinite(v) || std::fpclassify(v) == FP_SUBNORMAL)
                        ++bad;
            if (bad > 0)
                problems += name + " " + kSignals[s] + " at " + std::to_string(static_cast<int>(rate)) + " Hz: " +
                            std::to_string(bad) + " samples not finite or subnormal\n";
            const double change = 20.0 * std::log10(std::max(rms(out), 1e-30) / rms(in));
            if (change < -40.0)
                problems += name + " " + kSignals[s] + ": silent\n";
            std::snprintf(row, sizeof row, " | %+6.1f dB", change);
            line += row;
            // For the sine: the sub octave (27.5 Hz) and the second harmonic (110 Hz)
            // against the fundamental, what the sub and the saturation add.
            if (s == 1) {
                const double fundamental = std::max(amplitudeAt(out, 55.0, rate), 1e-30);
                std::snprintf(row, sizeof row, " (sub %+6.1f dB, 2nd %+6.1f dB)",
                              20.0 * std::log10(std::max(amplitudeAt(out, 27.5, rate), 1e-30) / fundamental),
                              20.0 * std::log10(std::max(amplitudeAt(out, 110.0, rate), 1e-30) / fundamental));
                line += row;
            }
        }
        std::snprintf(row, sizeof row, " | %d", harness.latency());
        report["table"] += line + row + "\n";
    }
}

TEST(FactoryPresetRender, EveryPresetActivatesReadsBackAndRendersCleanAtEveryRate) {
    std::string table;
    for (double rate : kRates) {
        const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
            report["problems"] = "";
            runRate(rate, report);
        });
        ASSERT_EQ(child.status, 0) << child.describeStatus();
        EXPECT_EQ(child.report.at("problems"), "") << rate;
        int oldNames = 0;
        for (const auto& [key, value] : child.report)
            oldNames += key.rfind("old-name ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(oldNames, 11) << rate;
        table += "at " + std::to_string(static_cast<int>(rate)) +
                 " Hz: preset | noise | sine 55 Hz (its sub octave and second harmonic against it) | kick"
                 " (level changes) | latency (samples)\n";
        if (child.report.count("table") != 0)
            table += child.report.at("table");
    }
    std::printf("%s", table.c_str());
}

} // namespace
