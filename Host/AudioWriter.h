#pragma once
// The output file, written as the render goes.
//
// The container follows the output's extension: every format libsndfile writes
// (.wav, .flac, .aiff/.aif, .ogg (Vorbis), .opus, .mp3, .caf, .w64, .rf64, .au,
// ...); no extension writes WAV, an extension libsndfile cannot write is refused.
// A stream (a pipe, a character device, the standard output) is written as WAV
// with its final sizes in the header, which dthost knows before it renders.
//
// The sample format is the one asked for, else the input's, else the nearest the
// container holds (FLAC has no float: 24-bit). Integer formats are rounded, with
// TPDF dither of one step peak at 16 bits (unless turned off), and clip at full
// scale. A WAV file of float samples, of more than two channels or of more than
// 16 bits carries the extensible format chunk, as its readers expect; WAV files
// carry no PEAK chunk (it holds the time of writing, and equal renders should
// give equal files).
#include "Host/AudioFile.h"
#include "Host/OutputTarget.h"

#include <memory>
#include <optional>
#include <string>

namespace dthost {

struct OutputFormat {
    // libsndfile's major format and subtype.
    int major = 0;
    int subtype = 0;
    SampleFormat sample = SampleFormat::Float32;
    bool dither = false;
    // "WAV", "FLAC", ... and why the sample format differs from the one followed,
    // if it does (a note for the user).
    std::string container;
    std::string note;
};

// The container and sample format of the output. asked: --format (none: follow
// the input's format). Throws HostError naming the output for what cannot be
// written, and a usage error for a --format the container does not take.
OutputFormat chooseOutputFormat(const OutputTarget& target, std::optional<SampleFormat> asked,
                                SampleFormat inputFormat, bool dither, int channels, double sampleRate);

// Throws HostError when the frames do not fit the container (a WAV holds at most
// 4 GiB of samples).
void checkOutputLength(const OutputTarget& target, const OutputFormat& format, int channels, int64_t frames);

class AudioWriter : public AudioSink {
public:
    // Opens the output (for a file, the temporary file beside it). frames: the
    // frames that will be written (the stream header announces them).
    static std::unique_ptr<AudioWriter> open(const OutputTarget& target, const OutputFormat& format, int channels,
                                             double sampleRate, int64_t frames);
    // Completes the output: the file replaces its target. Without this the
    // temporary file goes again.
    virtual void finish() = 0;
};

// Rounds samples to integers of that many bits (as int32 values at full 32-bit
// scale, as libsndfile takes them), adding TPDF dither when it is on; one
// instance per output, so the dither's sequence runs on across blocks.
class Quantizer {
public:
    Quantizer(int bits, bool dither) : bits_(bits), dither_(dither) {}
    // in: frames x channels interleaved, out: the same count.
    void run(const float* in, int32_t* out, size_t count);

private:
    float nextDither();

    int bits_;
    bool dither_;
    uint32_t state_ = 0x2545f491u;
};

} // namespace dthost
