#pragma once
// Audio as the host streams it: sources that hand out blocks of 32-bit float
// samples per channel (an audio file read through libsndfile, or samples held in
// memory), and sinks that take such blocks (the output file). Nothing here holds
// more than a block of a file, so memory stays flat whatever the file's length.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dthost {

constexpr int kMaxChannels = 8;

// The sample formats of a written file. Encoded: a lossy codec (Vorbis, Opus,
// MPEG) that takes float samples and has no sample format of its own.
enum class SampleFormat { Pcm16, Pcm24, Float32, Float64, Encoded };

// "16-bit PCM", "32-bit float", ...
const char* sampleFormatName(SampleFormat format);

class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual int channels() const = 0;
    virtual double sampleRate() const = 0;
    virtual int64_t frames() const = 0;
    // The format that the output follows by default (the input's).
    virtual SampleFormat format() const = 0;
    // Fills up to count frames from the present position into one buffer per
    // channel; fewer only at the end. Throws HostError when the source fails.
    virtual size_t read(float* const* channels, size_t count) = 0;
    // Back to the first frame.
    virtual void rewind() = 0;
};

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // Takes count frames, one buffer per channel. Throws HostError.
    virtual void write(const float* const* channels, size_t count) = 0;
};

// Opens an audio file (any libsndfile reads; 1 to kMaxChannels channels) and
// checks its header; a missing, unreadable, non-audio or truncated file throws
// HostError naming it. Frames are read as they are asked for.
std::unique_ptr<AudioSource> openAudioFile(const std::string& path);

// Samples held in memory (the built-in test signal).
class MemorySource : public AudioSource {
public:
    MemorySource(double sampleRate, std::vector<std::vector<float>> channels);
    int channels() const override { return static_cast<int>(channels_.size()); }
    double sampleRate() const override { return sampleRate_; }
    int64_t frames() const override { return channels_.empty() ? 0 : static_cast<int64_t>(channels_[0].size()); }
    SampleFormat format() const override { return SampleFormat::Float32; }
    size_t read(float* const* channels, size_t count) override;
    void rewind() override { position_ = 0; }

private:
    double sampleRate_;
    std::vector<std::vector<float>> channels_;
    size_t position_ = 0;
};

} // namespace dthost
