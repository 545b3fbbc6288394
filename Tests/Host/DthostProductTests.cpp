// dthost renders through the product's own module, run as a child process: Bypass
// at 1x passes the input through (delayed by the reported latency, or aligned with
// --compensate); the slice size does not change the output; an LFGain step in an
// automation file changes the output from its frame on; every factory preset renders
// clean numbers at 44.1 and 96 kHz; saved states round-trip byte for byte; --quiet
// silences the module's own log lines but not dthost's error.
//
// The effect adds an anti-denormal noise of about 1e-11 to its input, seeded from the
// clock (in seconds) when the module loads, so two runs agree bit for bit only within
// the same second. Outputs of separate runs are compared to 1e-6 here: far above what
// that noise makes of it (below 1e-7), far below any real difference.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Host/HostTestSupport.h"

#ifdef KOR_HAS_PRODUCT_MODULE

namespace {

using namespace kortest;

// The latency dthost --latency printed first ("latency: N samples ..."); -1 if none.
long printedLatency(const std::string& out) {
    const std::string lead = "latency: ";
    const size_t at = out.find(lead);
    if (at == std::string::npos)
        return -1;
    return std::strtol(out.c_str() + at + lead.size(), nullptr, 10);
}

// The factory presets' names as --list-presets prints them ("factory   N  Name").
std::vector<std::string> factoryPresets() {
    const ToolResult result = runProductHost({"--list-presets"});
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    std::vector<std::string> names;
    size_t start = 0;
    while (start < result.out.size()) {
        size_t end = result.out.find('\n', start);
        if (end == std::string::npos)
            end = result.out.size();
        const std::string line = result.out.substr(start, end - start);
        start = end + 1;
        if (line.rfind("factory", 0) != 0)
            continue;
        const size_t number = line.find_first_not_of(' ', 7);
        const size_t gap = line.find(' ', number);
        const size_t name = line.find_first_not_of(' ', gap);
        if (name != std::string::npos)
            names.push_back(line.substr(name));
    }
    return names;
}

// How far two renders of the same input through separate runs may differ.
constexpr double kRunTolerance = 1e-6;

// The largest difference of a and b over the frames from..to (both of one shape).
double largestDifference(const Wave& a, const Wave& b, size_t from, size_t to) {
    double largest = 0.0;
    for (size_t c = 0; c < a.channels.size(); ++c)
        for (size_t f = from; f < to; ++f)
            largest = std::max(largest, std::fabs(static_cast<double>(a.channels[c][f]) - b.channels[c][f]));
    return largest;
}

TEST(DthostProduct, BypassAtOneTimesPassesTheInputDelayedByTheLatency) {
    TempFolder folder;
    const Wave in = makeWave(48000, 2, 4800);
    writeWave(folder.path("in.wav"), in);
    // Host values: Oversmp's 0.25 is 1x (of Auto, 1x, 2x, 4x, 8x), Bypass's 1 is On.
    const std::vector<std::string> bypassed = {
        folder.path("in.wav"), "--set", "Oversmp@0.25", "--set", "Bypass@1", "--slices", "137"};

    std::vector<std::string> arguments = bypassed;
    arguments.insert(arguments.end(), {"-o", folder.path("late.wav"), "--latency"});
    ToolResult result = runProductHost(arguments);
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
    const long latency = printedLatency(result.out);
    ASSERT_GE(latency, 0) << result.out;
    ASSERT_LT(latency, 4800) << result.out;
    const Wave late = readWave(folder.path("late.wav"));
    ASSERT_EQ(late.frames(), in.frames());
    ASSERT_EQ(late.channels.size(), 2u);
    for (size_t c = 0; c < 2; ++c)
        for (size_t f = 0; f < in.frames(); ++f) {
            const float expected = f < static_cast<size_t>(latency) ? 0.0f : in.channels[c][f - latency];
            ASSERT_NEAR(late.channels[c][f], expected, kRunTolerance) << "channel " << c << " frame " << f;
        }

    arguments = bypassed;
    arguments.insert(arguments.end(), {"-o", folder.path("aligned.wav"), "--compensate"});
    result = runProductHost(arguments);
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const Wave aligned = readWave(folder.path("aligned.wav"));
    ASSERT_EQ(aligned.frames(), in.frames());
    for (size_t c = 0; c < 2; ++c)
        for (size_t f = 0; f < in.frames(); ++f)
            ASSERT_NEAR(aligned.channels[c][f], in.channels[c][f], kRunTolerance)
                << "channel " << c << " frame " << f;
}

// Identical but for the clock-seeded noise (see above): within one second the files
// are bit-identical whatever the slicing.
TEST(DthostProduct, SliceSizesGiveTheSameOutput) {
    TempFolder folder;
    // A length that no slice size divides, and an LFGain step inside a call.
    writeWave(folder.path("in.wav"), makeWave(44100, 2, 11100));
    folder.writeFile("step.txt", "5000f LFGain 6\n");
    for (const char* preset : {"Default", "Pumping Drive", "Parallel Thump"}) {
        SCOPED_TRACE(preset);
        Wave first;
        for (const char* slices : {"64", "137", "512", "4096", "64,137,512,4096"}) {
            SCOPED_TRACE(slices);
            const ToolResult result =
                runProductHost({folder.path("in.wav"), "-o", folder.path("out.wav"), "--preset", preset,
                                "--slices", slices, "--automation", folder.path("step.txt")});
            ASSERT_EQ(result.exitCode, 0) << describe(result);
            const Wave out = readWave(folder.path("out.wav"));
            ASSERT_EQ(out.frames(), 11100u);
            ASSERT_EQ(out.channels.size(), 2u);
            if (first.frames() == 0)
                first = out;
            else
                EXPECT_LE(largestDifference(out, first, 0, 11100), kRunTolerance)
                    << "the output differs from that of slices of 64";
        }
    }
}

TEST(DthostProduct, AnLFGainStepChangesTheOutputFromItsFrameOn) {
    TempFolder folder;
    writeWave(folder.path("in.wav"), makeWave(48000, 2, 9600));
    folder.writeFile("step.txt", "# a step of the low-frequency gain\n3000f LFGain 12\n");
    const std::vector<std::string> common = {folder.path("in.wav"), "--set", "Oversmp@0.25", "--slices",
                                             "137"};

    std::vector<std::string> arguments = common;
    arguments.insert(arguments.end(), {"-o", folder.path("plain.wav")});
    ToolResult result = runProductHost(arguments);
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    arguments = common;
    arguments.insert(arguments.end(),
                     {"-o", folder.path("step.wav"), "--automation", folder.path("step.txt")});
    result = runProductHost(arguments);
    ASSERT_EQ(result.exitCode, 0) << describe(result);

    const Wave plain = readWave(folder.path("plain.wav"));
    const Wave step = readWave(folder.path("step.wav"));
    ASSERT_EQ(plain.frames(), 9600u);
    ASSERT_EQ(step.frames(), 9600u);
    ASSERT_EQ(step.channels.size(), 2u);
    // The same up to and including the step's frame, where the gain's ramp starts
    // from the old value; different from the next frame on.
    EXPECT_LE(largestDifference(plain, step, 0, 3001), kRunTolerance);
    EXPECT_GT(largestDifference(plain, step, 3001, 3002), kRunTolerance);
    // The low band ends 12 dB (four times) louder; the test tones lie in it, the
    // little noise above it does not.
    for (size_t c = 0; c < 2; ++c) {
        double plainPower = 0.0;
        double stepPower = 0.0;
        for (size_t f = 6000; f < 9600; ++f) {
            plainPower += plain.channels[c][f] * plain.channels[c][f];
            stepPower += step.channels[c][f] * step.channels[c][f];
        }
        EXPECT_NEAR(std::sqrt(stepPower / plainPower), 3.98, 0.4) << "channel " << c;
    }
}

TEST(DthostProduct, EveryFactoryPresetRendersCleanNumbers) {
    const std::vector<std::string> presets = factoryPresets();
    ASSERT_EQ(presets.size(), 13u);
    EXPECT_EQ(presets.front(), "Default");
    TempFolder folder;
    for (int rate : {44100, 96000}) {
        // About half a second, a length that no slice size divides.
        const Wave in = makeWave(rate, 2, static_cast<size_t>(rate / 2 + 77));
        writeWave(folder.path("in.wav"), in);
        for (const std::string& preset : presets) {
            SCOPED_TRACE(preset + " at " + std::to_string(rate) + " Hz");
            const ToolResult result =
                runProductHost({folder.path("in.wav"), "-o", folder.path("out.wav"), "--preset", preset});
            ASSERT_EQ(result.exitCode, 0) << describe(result);
            const Wave out = readWave(folder.path("out.wav"));
            EXPECT_EQ(out.rate, rate);
            ASSERT_EQ(out.channels.size(), 2u);
            EXPECT_EQ(out.frames(), in.frames());
            EXPECT_TRUE(allNormalNumbers(out));
            float peak = 0.0f;
            for (const auto& channel : out.channels)
                for (float x : channel)
                    peak = std::max(peak, std::fabs(x));
            EXPECT_GT(peak, 0.01f) << "the preset silences the input";
        }
    }
}

TEST(DthostProduct, SavedStatesRoundTripByteForByte) {
    TempFolder folder;
    ToolResult result = runProductHost({"--preset", "Tight Kick", "--set", "LFGain=-6", "--set", "XOverFr=80",
                                        "--save-state", folder.path("a.state")});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
    result = runProductHost({"--load-state", folder.path("a.state"), "--save-state", folder.path("b.state")});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const std::string first = readFile(folder.path("a.state"));
    EXPECT_EQ(first.rfind("dthost-state 1\n", 0), 0u) << first;
    EXPECT_NE(first.find("\"KorPluginState\" data"), std::string::npos) << first;
    EXPECT_TRUE(readFile(folder.path("b.state")) == first)
        << "the state changed on its way through the plug-in";

    // The state restores the settings: the same output as the settings themselves.
    writeWave(folder.path("in.wav"), makeWave(48000, 2, 4000));
    result = runProductHost({folder.path("in.wav"), "-o", folder.path("set.wav"), "--preset", "Tight Kick",
                             "--set", "LFGain=-6", "--set", "XOverFr=80"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    result = runProductHost(
        {folder.path("in.wav"), "-o", folder.path("loaded.wav"), "--load-state", folder.path("a.state")});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const Wave set = readWave(folder.path("set.wav"));
    const Wave loaded = readWave(folder.path("loaded.wav"));
    ASSERT_EQ(set.frames(), 4000u);
    ASSERT_EQ(loaded.frames(), 4000u);
    EXPECT_LE(largestDifference(set, loaded, 0, 4000), kRunTolerance);
    result = runProductHost({folder.path("in.wav"), "-o", folder.path("default.wav")});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const Wave plain = readWave(folder.path("default.wav"));
    ASSERT_EQ(plain.frames(), 4000u);
    EXPECT_GT(largestDifference(set, plain, 0, 4000), 0.01) << "the settings do not show in the output";
}

// A state file whose "KorPluginState" holds a preset the product cannot read: one
// item ("oversampling") of 8 bytes that end inside its stored values.
std::string stateWithABrokenPreset(const std::string& saved) {
    auto le32 = [](uint32_t value) {
        std::string out;
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xff);
        return out;
    };
    const std::string record = le32(11) + "9qkx:Broken" + le32(1) + le32(12) + "oversampling" + le32(8) + le32(4) +
                               le32(1);
    const std::string size = le32(static_cast<uint32_t>(record.size()));
    std::vector<unsigned char> packed(compressBound(static_cast<uLong>(record.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(record.data()),
             static_cast<uLong>(record.size()));
    const std::string chunk =
        "aprs" + size + le32(static_cast<uint32_t>(adler32(adler32(0, nullptr, 0),
                                                           reinterpret_cast<const Bytef*>(size.data()), 4))) +
        std::string(reinterpret_cast<const char*>(packed.data()), packedSize);
    std::string hex;
    for (unsigned char byte : chunk) {
        const char digits[] = "0123456789abcdef";
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    // The entry's line and its lines of hexadecimal digits give way to the new ones.
    const std::string head = "\"KorPluginState\" data ";
    const size_t at = saved.find(head);
    size_t end = saved.find('\n', at) + 1;
    while (end < saved.size() && saved.compare(end, 2, "  ") == 0)
        end = saved.find('\n', end) + 1;
    return saved.substr(0, at) + head + std::to_string(chunk.size()) + "\n  " + hex + "\n" + saved.substr(end);
}

TEST(DthostProduct, QuietSilencesTheModulesLogLinesButNotDthostsError) {
    TempFolder folder;
    ToolResult result = runProductHost({"--save-state", folder.path("saved.state")});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    folder.writeFile("broken.state", stateWithABrokenPreset(readFile(folder.path("saved.state"))));
    const std::string error =
        "dthost: " + folder.path("broken.state") + ": the plug-in refused the state: -10851 invalid property value\n";
    result = runProductHost({"--load-state", folder.path("broken.state"), "--list-presets"});
    EXPECT_EQ(result.exitCode, 1) << describe(result);
    ASSERT_GT(result.err.size(), error.size()) << "the module logs why it refused the state";
    EXPECT_EQ(result.err.substr(result.err.size() - error.size()), error);
    result = runProductHost({"--load-state", folder.path("broken.state"), "--list-presets", "--quiet"});
    EXPECT_EQ(result.exitCode, 1) << describe(result);
    EXPECT_EQ(result.err, error);
}

} // namespace

#endif
