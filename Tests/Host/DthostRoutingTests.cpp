// dthost and the product's channel routing, run as a child process with the
// product's module: a 6-channel file keeps every channel under the "5.1" routing
// and is warned about without it (--strict: exit 1, nothing written); a mono input
// rendered to two outputs and more outputs than the routing fills are warned
// about; the routing presets are listed, by name in any case and by number, the
// user's own (a stored list in the product's shared data folder) first.
//
// Bypass at 1x passes every routed channel through unchanged (aligned with
// --compensate), so each output channel's level is its input channel's.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Host/HostTestSupport.h"

#ifdef KOR_HAS_PRODUCT_MODULE

namespace {

using namespace kortest;

// An input whose channels differ in level (channel c at 1 - 0.1 c of the first).
Wave levelledWave(int channels, size_t frames) {
    Wave wave = makeWave(48000, channels, frames);
    for (int c = 0; c < channels; ++c)
        for (float& x : wave.channels[static_cast<size_t>(c)])
            x *= static_cast<float>(1.0 - 0.1 * c);
    return wave;
}

double decibels(double ratio) { return 20.0 * std::log10(ratio); }

// Each output channel at its input channel's level (within 0.1 dB); the rest silent.
void expectChannelsKept(const Wave& in, const Wave& out, int kept) {
    ASSERT_EQ(out.channels.size(), in.channels.size());
    ASSERT_EQ(out.frames(), in.frames());
    for (size_t c = 0; c < out.channels.size(); ++c) {
        SCOPED_TRACE("channel " + std::to_string(c + 1));
        if (static_cast<int>(c) < kept)
            EXPECT_NEAR(decibels(rms(out.channels[c]) / rms(in.channels[c])), 0.0, 0.1);
        else
            EXPECT_LT(rms(out.channels[c]), 1e-6) << "not silent";
    }
}

const std::vector<std::string> kPassThrough = {"--set", "Bypass=On", "--set", "Oversmp=1x", "--compensate"};

ToolResult render(const std::string& in, const std::string& out, std::vector<std::string> more) {
    std::vector<std::string> arguments = {in, "-o", out};
    arguments.insert(arguments.end(), kPassThrough.begin(), kPassThrough.end());
    arguments.insert(arguments.end(), more.begin(), more.end());
    return runProductHost(arguments);
}

// The warnings in standard error, without dthost's notes.
std::string warnings(const std::string& err) {
    std::string found;
    size_t start = 0;
    while (start < err.size()) {
        const size_t end = err.find('\n', start);
        const std::string line = err.substr(start, end - start);
        if (line.rfind("dthost: warning: ", 0) == 0)
            found += line + "\n";
        start = end == std::string::npos ? err.size() : end + 1;
    }
    return found;
}

void appendLE32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

void appendString(std::string& out, const std::string& text) {
    appendLE32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// The stored values of a routing list, as the product stores them.
std::string routingItem(const std::string& name, const std::vector<double>& values) {
    std::string item;
    appendString(item, "audio.modMain.io-params." + name);
    for (uint32_t field : {1u, 1u, 0u, 1u, static_cast<uint32_t>(values.size())})
        appendLE32(item, field);
    for (double value : values) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, 8);
        for (int i = 0; i < 8; ++i)
            item += static_cast<char>((bits >> (8 * i)) & 0xff);
    }
    return item;
}

// A stored routing preset list of one bank with one preset routing all 8
// channels straight through, as the product's editor stores one.
std::string userRoutingList() {
    std::string list;
    appendLE32(list, 1);
    appendString(list, "Mine");
    appendLE32(list, 1);
    appendString(list, "KRIO:All eight");
    appendLE32(list, 2);
    for (const char* name : {"in-routing", "out-routing"}) {
        appendString(list, name);
        const std::string item = routingItem(name, {1, 2, 3, 4, 5, 6, 7, 8});
        appendLE32(list, static_cast<uint32_t>(item.size()));
        list += item;
    }
    std::string size;
    appendLE32(size, static_cast<uint32_t>(list.size()));
    std::string chunk = "alst" + size;
    appendLE32(chunk, static_cast<uint32_t>(adler32(adler32(0, nullptr, 0),
                                                    reinterpret_cast<const Bytef*>(size.data()), 4)));
    std::vector<unsigned char> packed(compressBound(static_cast<uLong>(list.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(list.data()), static_cast<uLong>(list.size()));
    chunk.append(reinterpret_cast<const char*>(packed.data()), packedSize);
    return chunk;
}

TEST(DthostRouting, SixChannelsKeepEveryChannelUnderTheRoutingAndAreWarnedAboutWithout) {
    TempFolder folder;
    const ScopedEnvironment config("XDG_CONFIG_HOME", folder.path("config"));
    const Wave in = levelledWave(6, 4800);
    writeWave(folder.path("in.wav"), in);

    ToolResult result = render(folder.path("in.wav"), folder.path("routed.wav"), {"--routing", "5.1", "--strict"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(warnings(result.err), "");
    expectChannelsKept(in, readWave(folder.path("routed.wav")), 6);

    result = render(folder.path("in.wav"), folder.path("plain.wav"), {});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(warnings(result.err),
              "dthost: warning: the routing \"Stereo\" leaves out input channels 3 to 6 and leaves output channels 3 "
              "to 6 silent; --routing \"5.1\" routes every channel (6 in, 6 out)\n");
    expectChannelsKept(in, readWave(folder.path("plain.wav")), 2);

    result = render(folder.path("in.wav"), folder.path("strict.wav"), {"--strict"});
    EXPECT_EQ(result.exitCode, 1) << describe(result);
    EXPECT_NE(result.err.find("dthost: the routing \"Stereo\" leaves out input channels 3 to 6"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("(--strict)\n"), std::string::npos) << result.err;
    EXPECT_FALSE(exists(folder.path("strict.wav")));
}

TEST(DthostRouting, AMonoInputToTwoOutputsAndMoreOutputsThanTheRoutingFillsAreWarnedAbout) {
    TempFolder folder;
    const ScopedEnvironment config("XDG_CONFIG_HOME", folder.path("config"));
    const Wave mono = levelledWave(1, 4800);
    writeWave(folder.path("mono.wav"), mono);
    ToolResult result = render(folder.path("mono.wav"), folder.path("out.wav"), {"--out-channels", "2"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(warnings(result.err), "dthost: warning: the routing \"Stereo\" leaves output channel 2 silent; --routing "
                                    "\"Mono\" or \"Left only\" routes every channel (1 in, 2 out)\n");
    // By name in any case: both outputs carry the input.
    result = render(folder.path("mono.wav"), folder.path("out.wav"), {"--out-channels", "2", "--routing", "MONO"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(warnings(result.err), "");
    const Wave both = readWave(folder.path("out.wav"));
    ASSERT_EQ(both.channels.size(), 2u);
    for (size_t c = 0; c < 2; ++c)
        EXPECT_NEAR(decibels(rms(both.channels[c]) / rms(mono.channels[0])), 0.0, 0.1) << "channel " << c + 1;

    writeWave(folder.path("stereo.wav"), levelledWave(2, 4800));
    result = render(folder.path("stereo.wav"), folder.path("out.wav"), {"--out-channels", "4"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(warnings(result.err), "dthost: warning: the routing \"Stereo\" leaves output channels 3 and 4 silent; no "
                                    "routing preset routes every channel (2 in, 4 out); --list-routings lists them\n");
}

TEST(DthostRouting, TheRoutingsAreListedAndTheUsersOwnComeFirst) {
    TempFolder folder;
    const ScopedEnvironment config("XDG_CONFIG_HOME", folder.path("config"));
    ToolResult result = runProductHost({"--list-routings"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const char* builtIn[] = {"Stereo", "Mono", "Left only", "Right only", "Swapped",
                             "Mid/side", "Dual mono", "Quad", "5.1"};
    for (const char* name : builtIn)
        EXPECT_NE(result.out.find("\"" + std::string(name) + "\"  "), std::string::npos) << name << "\n" << result.out;
    EXPECT_NE(result.out.find("routing  1  \"Stereo\"      built-in  in 1,2              out 1,2  (in effect)\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("routing  9  \"5.1\"         built-in  in 1,2,3,4,5,6      out 1,2,3,4,5,6\n"),
              std::string::npos)
        << result.out;
    // By number, the state the routing leaves behind: "5.1" is in effect.
    result = runProductHost({"--routing", "9", "--list-routings"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_NE(result.out.find("\"5.1\"         built-in  in 1,2,3,4,5,6      out 1,2,3,4,5,6  (in effect)"),
              std::string::npos)
        << result.out;

    // Eight channels: no built-in routing takes them all.
    const Wave in = levelledWave(8, 4800);
    writeWave(folder.path("in.wav"), in);
    result = render(folder.path("in.wav"), folder.path("out.wav"), {});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_NE(warnings(result.err).find("no routing preset routes every channel (8 in, 8 out)"), std::string::npos)
        << result.err;

    // A user's stored list, where the product keeps it, comes first.
    folder.makeFolder("config/Korvalo/Audio Plug-Ins");
    folder.writeFile("config/Korvalo/Audio Plug-Ins/routing-presets", userRoutingList());
    result = runProductHost({"--list-routings"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(result.out.rfind("routing  1  \"All eight\"   user      in 1,2,3,4,5,6,7,8  out 1,2,3,4,5,6,7,8\n", 0),
              0u)
        << result.out;
    EXPECT_NE(result.out.find("routing 10  \"5.1\""), std::string::npos) << result.out;
    result = render(folder.path("in.wav"), folder.path("out.wav"), {});
    EXPECT_NE(warnings(result.err).find("--routing \"All eight\" routes every channel (8 in, 8 out)"),
              std::string::npos)
        << result.err;
    result = render(folder.path("in.wav"), folder.path("out.wav"), {"--routing", "all eight", "--strict"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    expectChannelsKept(in, readWave(folder.path("out.wav")), 8);

    // A damaged list is left out with a warning; the built-in routings stay.
    folder.writeFile("config/Korvalo/Audio Plug-Ins/routing-presets", "alst and then nothing sensible");
    result = runProductHost({"--list-routings"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_NE(result.err.find("dthost: warning: " + folder.path("config/Korvalo/Audio Plug-Ins/routing-presets") +
                              ": damaged routing preset list"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.rfind("routing  1  \"Stereo\"", 0), 0u) << result.out;

    result = runProductHost({"--routing", "Octo", "--list-routings"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind("dthost: warning: ", 0), 0u) << "the damaged list";
    EXPECT_NE(result.err.find("dthost: --routing \"Octo\": no routing preset of that name or number; there are "
                              "\"Stereo\", \"Mono\""),
              std::string::npos)
        << result.err;
}

} // namespace

#endif
