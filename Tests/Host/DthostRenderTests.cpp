// dthost renders WAV files through the gain effect module, run as a child process:
// rates, channel counts and slice sizes keep the file's length and rate; slicing
// does not change the output; automation changes it from its frame on; latency
// compensation and the tail; the written sample formats; the benchmark.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Host/HostTestSupport.h"

namespace {

using namespace kortest;

// Every sample of out is the input's times gain (channel c of the input feeds
// output channel c; a mono input feeds every output channel).
void expectScaled(const Wave& in, const Wave& out, float gain, size_t delay = 0) {
    // The length check runs before the per-frame loop, so every index stays inside both buffers;
    // with a delay the output keeps the input's length, so the input's last delay frames never
    // show up.
    ASSERT_EQ(out.frames(), in.frames());
    for (size_t c = 0; c < out.channels.size(); ++c) {
        // Clamping the index maps a mono input's only channel to every output channel; a 2-channel
        // input to 2 outputs maps channel 0 to 0 and 1 to 1.
        const auto& source = in.channels[std::min(c, in.channels.size() - 1)];
        for (size_t f = 0; f < out.frames(); ++f) {
            // The ternary reads source[f - delay] only once f >= delay, so the unsigned
            // subtraction cannot wrap; with delay 100, frame 150 is compared with input frame 50.
            const float expected = f < delay ? 0.0f : source[f - delay] * gain;
            // ASSERT_EQ on floats is an exact comparison: the host must produce the very same
            // product of sample and gain, not just a close one.
            ASSERT_EQ(out.channels[c][f], expected) << "channel " << c << " frame " << f;
        }
    }
}

TEST(Dthost, EveryRateAndChannelCountKeepsLengthRateAndChannels) {
    TempFolder folder;
    const int rates[] = {11025, 44100, 48000, 96000, 192000};
    const int channelCounts[] = {1, 2, 6, 8};
    const char* slices[] = {"64", "137", "512", "4096"};
    int run = 0;
    for (int rate : rates)
        for (int channels : channelCounts) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels");
            // A length that no slice size divides.
            const Wave in = makeWave(rate, channels, static_cast<size_t>(rate / 20 + 77));
            writeWave(folder.path("in.wav"), in);
            // run counts the 20 rate and channel pairs, so each rate meets all four slice sizes
            // across its four channel counts; 44100 Hz mono is run 4 and uses "64".
            const char* slice = slices[run++ % 4];
            const ToolResult result =
                runHost({folder.path("in.wav"), "-o", folder.path("out.wav"), "--slices", slice, "--set", "Gain=-6"});
            ASSERT_EQ(result.exitCode, 0) << describe(result);
            const Wave out = readWave(folder.path("out.wav"));
            EXPECT_EQ(out.rate, rate);
            // Float in, float out, with the extensible format chunk.
            EXPECT_EQ(out.format, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT);
            ASSERT_EQ(out.channels.size(), static_cast<size_t>(channels));
            EXPECT_TRUE(allNormalNumbers(out));
            expectScaled(in, out, gainOfDecibels(-6.0));
        }
}

TEST(Dthost, SliceSizesGiveBitIdenticalOutput) {
    TempFolder folder;
    // Automation steps inside slices, so that the unit slices the calls further.
    folder.writeFile("steps.txt", "0.05 Gain -12\n6000f Gain 1.5\n");
    for (int channels : {2, 8}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        writeWave(folder.path("in.wav"), makeWave(44100, channels, 10007));
        // Declared inside the channel loop, so the first render of each channel count is the
        // reference for the others.
        std::string first;
        // The last entry passes several sizes in one render.
        for (const char* slices : {"64", "137", "512", "4096", "64,137,512,4096"}) {
            SCOPED_TRACE(slices);
            const ToolResult result = runHost({folder.path("in.wav"), "-o", folder.path("out.wav"), "--slices", slices,
                                               "--set", "Gain=3", "--automation", folder.path("steps.txt")});
            ASSERT_EQ(result.exitCode, 0) << describe(result);
            // Comparing the raw file bytes checks the header as well as every sample.
            const std::string bytes = readFile(folder.path("out.wav"));
            if (first.empty())
                first = bytes;
            else
                EXPECT_TRUE(bytes == first) << "the output differs from that of slices of 64";
        }
    }
}

TEST(Dthost, AnAutomationStepChangesTheOutputFromItsFrameOn) {
    TempFolder folder;
    const Wave in = makeWave(48000, 2, 9600);
    writeWave(folder.path("in.wav"), in);
    // 0.1 s at 48000 Hz is frame 4800, so the two steps split the 9600 frames into three blocks of
    // 2400, 2400 and 4800.
    folder.writeFile("auto.txt",
                     "# time name value\n"
                     "\n"
                     "2400f  Gain  -12   # frames\n"
                     "0.1    gain  @2    # seconds, an automation value, the name in any case\n");
    // 2400 is 17 × 137 + 71, so the first step lands 71 frames into a slice.
    const ToolResult result = runHost({folder.path("in.wav"), "-o", folder.path("out.wav"), "--slices", "137",
                                       "--automation", folder.path("auto.txt")});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const Wave out = readWave(folder.path("out.wav"));
    ASSERT_EQ(out.frames(), in.frames());
    const float quarter = gainOfDecibels(-12.0);
    for (size_t c = 0; c < 2; ++c)
        for (size_t f = 0; f < in.frames(); ++f) {
            // No --set is given, so frames 0 to 2399 stay at gain 1; frame 4799 still gets -12 dB,
            // and frame 4800 gets 2.0.
            const float gain = f < 2400 ? 1.0f : f < 4800 ? quarter : 2.0f;
            ASSERT_EQ(out.channels[c][f], in.channels[c][f] * gain) << c << " " << f;
        }
}

TEST(Dthost, CompensationDropsTheLatencyAndTheTailExtendsTheRender) {
    TempFolder folder;
    // The variable is set for this scope and the child process inherits it; the test then expects
    // the module to report a latency of 100 frames.
    const ScopedEnvironment delay("KOR_GAIN_DELAY_FRAMES", "100");
    const Wave in = makeWave(48000, 2, 5000);
    writeWave(folder.path("in.wav"), in);

    // Plain: the output is the input delayed by the reported latency.
    ToolResult result = runHost({folder.path("in.wav"), "-o", folder.path("late.wav"), "--latency"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_NE(result.out.find("latency: 100 samples"), std::string::npos) << result.out;
    // With a delay of 100, the first 100 output frames must be silent and frame 100 holds input
    // frame 0.
    expectScaled(in, readWave(folder.path("late.wav")), 1.0f, 100);

    // Compensated: the input itself, at its length.
    result = runHost({folder.path("in.wav"), "-o", folder.path("aligned.wav"), "--compensate", "--slices", "137"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    expectScaled(in, readWave(folder.path("aligned.wav")), 1.0f);

    // With the tail (0.1 s), compensated: the input, then the tail's frames of silence.
    result = runHost({folder.path("in.wav"), "-o", folder.path("tail.wav"), "--compensate", "--tail"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const Wave tail = readWave(folder.path("tail.wav"));
    // 4800 extra frames are the 0.1 s tail at 48000 Hz.
    ASSERT_EQ(tail.frames(), in.frames() + 4800);
    for (size_t f = 0; f < tail.frames(); ++f)
        ASSERT_EQ(tail.channels[1][f], f < in.frames() ? in.channels[1][f] : 0.0f) << f;
}

TEST(Dthost, LatencyChangesAreReportedWithTheirFrame) {
    TempFolder folder;
    // The value pairs a frame with a latency: at frame 1000 the reported latency becomes 480.
    const ScopedEnvironment change("KOR_GAIN_LATENCY_CHANGE", "1000:480");
    writeWave(folder.path("in.wav"), makeWave(48000, 1, 3000));
    ToolResult result = runHost({folder.path("in.wav"), "-o", folder.path("out.wav"), "--latency", "--slices", "512"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    // Frame 1000 lies in the second call, which ends at frame 1024.
    EXPECT_EQ(result.out, "latency: 0 samples (0.000000 s)\nlatency: 480 samples (0.010000 s) from frame 1024\n");
    // Compensation takes the latency of the start, and says that it changed.
    result = runHost({folder.path("in.wav"), "-o", folder.path("out.wav"), "--compensate"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_NE(result.err.find("warning: the latency changed during the render; --compensate used the first one (0 "
                              "samples)"),
              std::string::npos)
        << result.err;
}

TEST(Dthost, SampleFormatsAndOutChannels) {
    TempFolder folder;
    const Wave in = makeWave(48000, 1, 3000);
    writeWave(folder.path("in.wav"), in);
    struct Case {
        const char* format;
        int container;
        int subtype;
        double tolerance;
    };
    // Without dither the integer formats round to the nearest step.
    const Case cases[] = {{"16", SF_FORMAT_WAV, SF_FORMAT_PCM_16, 0.5 / 32768 + 1e-9},
                          {"24", SF_FORMAT_WAVEX, SF_FORMAT_PCM_24, 0.5 / 8388608 + 1e-12},
                          {"32", SF_FORMAT_WAVEX, SF_FORMAT_FLOAT, 0.0},
                          {"64", SF_FORMAT_WAVEX, SF_FORMAT_DOUBLE, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const ToolResult result = runHost({folder.path("in.wav"), "-o", folder.path("out.wav"), "--format", c.format,
                                           "--no-dither", "--out-channels", "2", "--quiet"});
        ASSERT_EQ(result.exitCode, 0) << describe(result);
        EXPECT_EQ(result.err, "") << "--quiet prints nothing";
        const Wave out = readWave(folder.path("out.wav"));
        EXPECT_EQ(out.format, c.container | c.subtype);
        ASSERT_EQ(out.channels.size(), 2u) << "the mono input feeds both output channels";
        ASSERT_EQ(out.frames(), in.frames());
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t f = 0; f < in.frames(); ++f)
                ASSERT_NEAR(out.channels[ch][f], in.channels[0][f], c.tolerance) << ch << " " << f;
    }
}

TEST(Dthost, TheBuiltInSignalAndTheBenchmark) {
    TempFolder folder;
    // Offline: the module answers the property as "invalid", which is no failure.
    ToolResult result = runHost({"-o", folder.path("signal.wav"), "--offline"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_NE(result.err.find("wrote " + folder.path("signal.wav")), std::string::npos) << result.err;
    const Wave signal = readWave(folder.path("signal.wav"));
    EXPECT_EQ(signal.rate, 48000);
    EXPECT_EQ(signal.channels.size(), 2u);
    EXPECT_EQ(signal.frames(), 4u * 48000);
    float peak = 0.0f;
    for (float x : signal.channels[0])
        peak = std::max(peak, std::fabs(x));
    // Together with the next check, this requires a clearly audible signal whose peak stays below
    // full scale.
    EXPECT_GT(peak, 0.3f);
    EXPECT_LT(peak, 1.0f);

    result = runHost({"--bench", "2", "--slices", "512"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    // 192000 frames is the built-in signal's length, 4 s at 48000 Hz, so the benchmark runs over
    // that signal.
    EXPECT_NE(result.out.find("bench: 2 runs of 192000 frames"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("x realtime"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("ns per frame"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("worst call"), std::string::npos) << result.out;
}

TEST(Dthost, ListsParametersWithTheirTextsAndPresets) {
    const ToolResult result = runHost({"--list-params", "--list-presets"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_NE(result.out.find("Gain"), std::string::npos) << result.out;
    // The range must appear in the parameter's own text form, with -inf as its lower end.
    EXPECT_NE(result.out.find("-inf .. 12.0"), std::string::npos) << "the range as the plug-in's text";
    EXPECT_NE(result.out.find("linear gain"), std::string::npos);
    // The preset lines carry their bank and index, so Unity is number 0 and Double number 2.
    EXPECT_NE(result.out.find("factory   0  Unity"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("factory   2  Double"), std::string::npos) << result.out;
}

TEST(Dthost, AValueThatCannotBePlacedIsAnErrorThatSaysWhatTheParameterTakes) {
    TempFolder folder;
    writeWave(folder.path("in.wav"), makeWave(48000, 1, 1000));
    // A file already at the output path lets the loop below check that a rejected value leaves it
    // untouched.
    folder.writeFile("out.wav", "an existing output file\n");
    const struct {
        const char* setting;
        const char* message;
    } cases[] = {
        {"Gain=loud", "dthost: --set Gain \"loud\" is not a value; it takes a number from -inf to 12.0 linear gain\n"},
        {"Gain=30", "dthost: --set Gain \"30\" lies outside the range; it takes a number from -inf to 12.0 linear gain\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const ToolResult result = runHost({folder.path("in.wav"), "-o", folder.path("out.wav"), "--set", c.setting});
        EXPECT_EQ(result.exitCode, 1) << describe(result);
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(readFile(folder.path("out.wav")), "an existing output file\n");
    }
    // The range's end by its own text, a number read back to its precision, a plus sign.
    for (const char* setting : {"Gain=-inf", "Gain=-6", "Gain=+6.02"}) {
        SCOPED_TRACE(setting);
        const ToolResult result = runHost({folder.path("in.wav"), "-o", folder.path("out.wav"), "--set", setting});
        EXPECT_EQ(result.exitCode, 0) << describe(result);
        // Accepting a value is not enough: standard error must hold no warning either.
        EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
    }
}

TEST(Dthost, AnAutomationEventAfterTheEndOfTheInputWarns) {
    TempFolder folder;
    writeWave(folder.path("in.wav"), makeWave(48000, 1, 2000));
    // With the 0.1 s tail, the render covers 2000 + 4800 = 6800 frames, so 1500 lies in the input,
    // 2100 only in the tail, and 99999 past everything.
    folder.writeFile("late.txt", "1500f Gain -6\n2100f Gain -12\n99999f Gain 0\n");
    // The tail (0.1 s) renders 4800 frames beyond the input's 2000.
    const ToolResult result = runHost({folder.path("in.wav"), "-o", folder.path("out.wav"), "--tail", "--automation",
                                       folder.path("late.txt"), "--quiet"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const std::string file = folder.path("late.txt");
    EXPECT_EQ(result.err, "dthost: warning: " + file +
                              ":2: frame 2100 lies after the end of the input (2000 frames); it applies to the tail "
                              "only\ndthost: warning: " +
                              file + ":3: frame 99999 lies after the end of the input (2000 frames); not applied\n");
}

TEST(Dthost, TheVersionNamesDthostAndLibsndfile) {
    const ToolResult result = runHost({"--version"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    // rfind with start 0 matches only at the front of the output, so it tests a prefix.
    EXPECT_EQ(result.out.rfind("dthost 1.", 0), 0u) << result.out;
    // The library's version must start a later line, hence the leading newline in the search.
    EXPECT_NE(result.out.find("\nlibsndfile-1."), std::string::npos) << result.out;
}

} // namespace
