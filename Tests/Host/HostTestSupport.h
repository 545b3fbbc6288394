#pragma once
// What the host's end-to-end tests share: running dthost with the gain effect
// module (or the product's module) as its plug-in, and writing and reading the WAV
// files it works on.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Support/BuildPaths.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"
#include "Support/ToolProcess.h"

namespace kortest {

struct Wave {
    int rate = 48000;
    int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<std::vector<float>> channels;
    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// A test input: a different low sine per channel plus a little deterministic
// noise, peak about 0.8.
inline Wave makeWave(int rate, int channelCount, size_t frames) {
    Wave wave;
    wave.rate = rate;
    wave.channels.assign(static_cast<size_t>(channelCount), std::vector<float>(frames));
    uint32_t seed = 12345;
    for (int c = 0; c < channelCount; ++c)
        for (size_t f = 0; f < frames; ++f) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.1;
            wave.channels[static_cast<size_t>(c)][f] = static_cast<float>(
                0.7 * std::sin(2.0 * M_PI * (40.0 + 10.0 * c) * static_cast<double>(f) / rate) + noise);
        }
    return wave;
}

inline void writeWave(const std::string& path, const Wave& wave) {
    SF_INFO info{};
    info.samplerate = wave.rate;
    info.channels = static_cast<int>(wave.channels.size());
    info.format = wave.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> interleaved(wave.frames() * wave.channels.size());
    for (size_t f = 0; f < wave.frames(); ++f)
        for (size_t c = 0; c < wave.channels.size(); ++c)
            interleaved[f * wave.channels.size() + c] = wave.channels[c][f];
    EXPECT_EQ(sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(wave.frames())),
              static_cast<sf_count_t>(wave.frames()));
    sf_close(file);
}

// The file as floats; no channels when it cannot be read.
inline Wave readWave(const std::string& path) {
    Wave wave;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return wave;
    wave.rate = info.samplerate;
    wave.format = info.format;
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    wave.channels.assign(static_cast<size_t>(info.channels),
                         std::vector<float>(static_cast<size_t>(info.frames)));
    for (size_t f = 0; f < static_cast<size_t>(info.frames); ++f)
        for (size_t c = 0; c < wave.channels.size(); ++c)
            wave.channels[c][f] = interleaved[f * wave.channels.size() + c];
    return wave;
}

// A WAV (or any audio file) held in memory, as floats.
inline Wave readWaveBytes(const std::string& bytes) {
    TempFolder folder;
    writeFile(folder.path("audio"), bytes);
    return readWave(folder.path("audio"));
}

// The root mean square of a channel from a frame on.
inline double rms(const std::vector<float>& channel, size_t from = 0) {
    double sum = 0.0;
    for (size_t f = from; f < channel.size(); ++f)
        sum += static_cast<double>(channel[f]) * channel[f];
    return channel.size() > from ? std::sqrt(sum / static_cast<double>(channel.size() - from)) : 0.0;
}

// No NaN, infinity or subnormal number in any channel.
inline bool allNormalNumbers(const Wave& wave) {
    for (const auto& channel : wave.channels)
        for (float x : channel)
            if (!std::isfinite(x) || std::fpclassify(x) == FP_SUBNORMAL)
                return false;
    return true;
}

// The built dthost, the gain effect module and (KOR_HAS_PRODUCT_MODULE) the
// product's module.
inline const std::string& dthostPath() {
    static const std::string path = buildPath("KOR_DTHOST_PATH");
    return path;
}
inline const std::string& gainModulePath() {
    static const std::string path = buildPath("KOR_GAIN_MODULE_PATH");
    return path;
}

// dthost with the gain module as its plug-in (unless the arguments name another).
inline ToolResult runHost(std::vector<std::string> arguments, bool withPlugin = true) {
    if (withPlugin)
        arguments.insert(arguments.begin(), {"--plugin", gainModulePath()});
    return runTool(dthostPath(), arguments);
}

#ifdef KOR_HAS_PRODUCT_MODULE
inline const std::string& productModulePath() {
    static const std::string path = buildPath("KOR_PRODUCT_MODULE_PATH");
    return path;
}

// dthost with the product's module as its plug-in.
inline ToolResult runProductHost(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--plugin", productModulePath()});
    return runTool(dthostPath(), arguments);
}
#endif

inline std::string describe(const ToolResult& result) {
    return "exit " + std::to_string(result.exitCode) + " signal " + std::to_string(result.signal) +
           "\nstdout:\n" + result.out + "\nstderr:\n" + result.err;
}

// The gain module's factor for a level in decibels, as it computes it.
inline float gainOfDecibels(double decibels) {
    return static_cast<float>(std::clamp(std::pow(10.0, decibels / 20.0), 0.0, 4.0));
}

} // namespace kortest
