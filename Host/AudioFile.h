#pragma once
// Audio files (WAV through libsndfile) as the host holds them: one vector of
// 32-bit float samples per channel, at one sample rate.
#include <string>
#include <vector>

namespace dthost {

constexpr int kMaxChannels = 8;

struct AudioData {
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels;

    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// The sample formats of the written file.
enum class SampleFormat { Pcm16, Pcm24, Float32, Float64 };

// Reads a whole audio file; a missing, unreadable, non-audio or truncated file, or
// one with no channels or more than kMaxChannels, throws HostError naming it.
AudioData readAudioFile(const std::string& path);

// Writes a WAV file of the given sample format through a temporary file in the
// target's folder (nothing is replaced unless the whole file is written). Integer
// formats clip at full scale.
void writeAudioFile(const std::string& path, const AudioData& audio, SampleFormat format);

} // namespace dthost
