// The product's whole signal path holds its output bit for bit: every factory
// preset at 1x, 2x, 4x and 8x oversampling renders a fixed stereo signal through
// the signal-path harness (48 kHz, calls of 512 frames, then calls of 40), and a
// digest of every output sample's bits must equal the one recorded in
// Tests/Data/Plugins/FactoryPresetDigests.txt. The faster kernels and the
// cheaper per-call work of the engine must not change a single bit of it.
//
// The anti-denormal noise takes its seeds from the process-wide counter
// kor::CAudioEnv::rndinit: the test sets it before building each instance, so that
// a render repeats bit for bit. Each factor runs in a child process of its own.
//
// The recorded digests come from the tree before the speed work, except those
// the decimator's one-sample-delay fix changed (at 4x and 8x), recorded with it. To record them
// again (only when the output is meant to change), run from the repository
//   KOR_WRITE_PRESET_DIGESTS=$PWD/Tests/Data/Plugins/FactoryPresetDigests.txt
//   build/release/Tests/kor_plugins_tests --gtest_filter='*FactoryPresetDigest*'
// (the variable set for the command) which writes the file instead of comparing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Audio/Engine/CAudioEnv.h"
#include "Plugins/DeepThump/Application.h"
#include "Support/ChildProcess.h"
#include "Support/SignalPathHarness.h"
#include "Support/TempFolder.h"

using kortest::ChildReport;

namespace {

constexpr double kDigestRate = 48000.0;
// Frames in calls of 512 (the last one short), then frames in calls of 40.
constexpr int kLongCallFrames = 10000;
constexpr int kShortCallFrames = 2000;
constexpr int kShortCall = 40;
constexpr int32_t kNoiseSeed = 20240601;

const char* const kDigestFile = "Plugins/FactoryPresetDigests.txt";

// Two different channels: noise at -12 dBFS peak and a kick (a 150 Hz to 50 Hz
// sweep decaying over a quarter second) every quarter second, the second
// channel's kick late by 7 ms.
std::vector<std::vector<double>> testSignal(int frames) {
    std::vector<std::vector<double>> out(2, std::vector<double>(static_cast<size_t>(frames)));
    uint32_t seed = 777u;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.5;
            const double onset = std::fmod(i / kDigestRate + 0.25 - 0.007 * c, 0.25);
            const double phase = 2.0 * M_PI * (50.0 * onset + 100.0 * 0.03 * (1.0 - std::exp(-onset / 0.03)));
            out[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                noise + 0.7 * std::exp(-onset / 0.25) * std::sin(phase);
        }
    return out;
}

// FNV-1a over the bytes of every sample, channel by channel.
uint64_t digestOf(const std::vector<std::vector<double>>& channels) {
    uint64_t h = 14695981039346656037ull;
    for (const auto& channel : channels)
        for (double v : channel) {
            uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            for (int b = 0; b < 8; ++b) {
                h ^= (bits >> (8 * b)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

// The oversampling choice's value of a factor ("Auto;1x;2x;4x;8x").
double choiceOf(int factor) { return factor == 8 ? 4.0 : factor == 4 ? 3.0 : factor == 2 ? 2.0 : 1.0; }

// Every preset at one factor: report["<factor>x <preset name>"] = digest in hex.
void renderPresets(int factor, ChildReport& report) {
    const std::vector<std::vector<double>> input = testSignal(kLongCallFrames + kShortCallFrames);
    int count = 0;
    for (int p = 0; p == 0 || p < count; ++p) {
        kor::CAudioEnv::rndinit.store(kNoiseSeed);
        kortest::SignalPathHarness harness;
        kortest::SignalPathSettings settings;
        settings.sampleRate = kDigestRate;
        settings.channels = 2;
        settings.blockFrames = 512;
        std::vector<std::string> lines = harness.build(settings);
        std::string name;
        if (lines.empty()) {
            count = harness.factoryPresetCount();
            lines = harness.activateFactoryPreset(p, &name);
        }
        if (lines.empty() && !harness.setParam("plugin.modMain.oversampling", choiceOf(factor)))
            lines.push_back("cannot set the oversampling choice");
        if (!lines.empty()) {
            for (const std::string& line : lines)
                report["problems"] += line + "\n";
            return;
        }
        std::vector<std::vector<double>> out(2, std::vector<double>(input[0].size()));
        for (int offset = 0; offset < static_cast<int>(input[0].size());) {
            const int n = offset < kLongCallFrames ? std::min(512, kLongCallFrames - offset) : kShortCall;
            const double* in[2] = {input[0].data() + offset, input[1].data() + offset};
            double* outs[2] = {out[0].data() + offset, out[1].data() + offset};
            harness.renderCall(in, outs, n);
            offset += n;
        }
        char hex[32];
        std::snprintf(hex, sizeof hex, "%016" PRIx64, digestOf(out));
        report[std::to_string(factor) + "x " + name] = hex;
    }
}

// The recorded digests: lines "<factor>x <preset name>\t<digest>", # comments.
std::map<std::string, std::string> recordedDigests(std::string& problem) {
    std::map<std::string, std::string> digests;
    const char* data = std::getenv("KOR_TEST_DATA");
    if (data == nullptr) {
        problem = "KOR_TEST_DATA is not set";
        return digests;
    }
    std::ifstream file(std::string(data) + "/" + kDigestFile);
    if (!file) {
        problem = std::string("cannot read ") + kDigestFile;
        return digests;
    }
    std::string line;
    while (std::getline(file, line)) {
        const size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos)
            continue;
        digests[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return digests;
}

class FactoryPresetDigest : public testing::TestWithParam<int> {};

TEST_P(FactoryPresetDigest, EveryPresetRendersBitForBitAsRecorded) {
    const int factor = GetParam();
    kortest::TempFolder folder;
    const kortest::ChildResult child = kortest::runInChild([&](ChildReport& report) {
        setenv("XDG_CONFIG_HOME", folder.path("user").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", folder.path("machine").c_str(), 1);
        kor::startUpApplication();
        report["problems"] = "";
        renderPresets(factor, report);
        kor::unloadApplication();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.at("problems"), "");
    std::map<std::string, std::string> rendered = child.report;
    rendered.erase("problems");
    ASSERT_EQ(rendered.size(), 13u) << "every factory preset renders";

    if (const char* path = std::getenv("KOR_WRITE_PRESET_DIGESTS")) {
        // Recording: this factor's lines replace the ones the file held.
        std::map<std::string, std::string> all;
        std::ifstream existing(path);
        for (std::string line; std::getline(existing, line);) {
            const size_t tab = line.find('\t');
            if (!line.empty() && line[0] != '#' && tab != std::string::npos)
                all[line.substr(0, tab)] = line.substr(tab + 1);
        }
        for (const auto& [key, digest] : rendered)
            all[key] = digest;
        std::ofstream out(path);
        out << "# FNV-1a digests of the output of every factory preset at every oversampling factor\n"
               "# (Tests/Plugins/DeepThump/FactoryPresetDigestTests.cpp): key, a tab, the digest.\n";
        for (const auto& [key, digest] : all)
            out << key << '\t' << digest << '\n';
        ASSERT_TRUE(out.good()) << path;
        GTEST_SKIP() << "digests written to " << path;
    }

    std::string problem;
    const std::map<std::string, std::string> recorded = recordedDigests(problem);
    ASSERT_EQ(problem, "");
    for (const auto& [key, digest] : rendered) {
        const auto found = recorded.find(key);
        ASSERT_NE(found, recorded.end()) << "no recorded digest for " << key;
        EXPECT_EQ(digest, found->second) << key << " renders other bits than recorded";
    }
}

INSTANTIATE_TEST_SUITE_P(Factors, FactoryPresetDigest, testing::Values(1, 2, 4, 8),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "x"; });

} // namespace
