/*
 * Picks an output format and writes blocks of float samples, either through libsndfile into a file
 * or as a WAV byte stream built here. chooseOutputFormat maps the target's extension to a
 * container, WAV when there is none, then settles the sample format from the asked or the input
 * format, stepping down to one the container holds. checkOutputLength refuses WAV outputs too
 * large for 32-bit sizes. AudioWriter::open then makes a FileWriter for files or a WavStreamWriter
 * for streams. Both interleave each call's channels in blocks of kBlockFrames, pass integer
 * formats through a Quantizer, and need finish after the last write to close the output and, for a
 * file, commit it.
 */
#include "Host/AudioWriter.h"

#include "Host/HostError.h"
#include "Host/SafeFile.h"

#include <sndfile.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace dthost {

namespace {

// Frames converted and handed on per call.
constexpr size_t kBlockFrames = 4096;
// The most samples a RIFF chunk size can count, in bytes.
constexpr uint64_t kMaxRiffBytes = 0xffffffffull;

std::string lowerCase(std::string text) {
    // Goes through unsigned char, so bytes above 127 never reach tolower as negative values.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The extension of the last part of a path, without the dot; empty when none.
std::string extensionOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // Refuses a dot before the last slash, a trailing dot, and a dot that starts the last part:
    // "a.b/c", "song." and "dir/.hidden" give empty, while "Take.WAV" gives "wav".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size() ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return {};
    return lowerCase(path.substr(dot + 1));
}

// What containerOfExtension finds: the major format for the file, a codec subtype only for lossy
// containers, and a short name used in messages and notes.
struct Container {
    int major = 0;
    // A lossy codec's subtype (the container then takes no sample format).
    int codec = 0;
    std::string name;
};

// The container libsndfile writes for an extension; false when none.
bool containerOfExtension(const std::string& extension, Container& container) {
    // The usual names of containers libsndfile lists under another extension.
    struct Alias {
        const char* extension;
        int major;
        int codec;
        const char* name;
    };
    // Checked before libsndfile's own list, so these entries win even for extensions libsndfile
    // also lists.
    static const Alias aliases[] = {
        {"wav", SF_FORMAT_WAV, 0, "WAV"},
        {"aif", SF_FORMAT_AIFF, 0, "AIFF"},
        {"aifc", SF_FORMAT_AIFF, 0, "AIFF"},
        {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS, "Ogg Vorbis"},
        {"oga", SF_FORMAT_OGG, SF_FORMAT_VORBIS, "Ogg Vorbis"},
        {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS, "Ogg Opus"},
        {"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, "MP3"},
    };
    for (const Alias& alias : aliases)
        if (extension == alias.extension) {
            container = Container{alias.major, alias.codec, alias.name};
            return true;
        }
    int count = 0;
    // libsndfile reports how many major formats it knows; each one is then fetched by index.
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info;
        std::memset(&info, 0, sizeof info);
        info.format = i;
        // A format whose description cannot be fetched, or that has no extension, is skipped.
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || info.extension == nullptr)
            continue;
        if (extension == lowerCase(info.extension)) {
            // "FLAC (Free Lossless Audio Codec)": the name before the explanation.
            std::string name = info.name != nullptr ? info.name : extension;
            name = name.substr(0, name.find(" ("));
            // Only the type bits of the format are kept, with no codec, so the sample format is
            // chosen later.
            container = Container{info.format & SF_FORMAT_TYPEMASK, 0, name};
            return true;
        }
    }
    return false;
}

int subtypeOf(SampleFormat format) {
    switch (format) {
    case SampleFormat::Pcm16:
        return SF_FORMAT_PCM_16;
    case SampleFormat::Pcm24:
        return SF_FORMAT_PCM_24;
    case SampleFormat::Float32:
        return SF_FORMAT_FLOAT;
    case SampleFormat::Float64:
        return SF_FORMAT_DOUBLE;
    case SampleFormat::Encoded:
        break;
    }
    // 0 (no subtype) for Encoded, whose subtype comes from the container's codec instead.
    return 0;
}

int bitsOf(SampleFormat format) {
    switch (format) {
    case SampleFormat::Pcm16:
        return 16;
    case SampleFormat::Pcm24:
        return 24;
    case SampleFormat::Float32:
        return 32;
    case SampleFormat::Float64:
        return 64;
    case SampleFormat::Encoded:
        break;
    }
    return 0;
}

bool isFloat(SampleFormat format) { return format == SampleFormat::Float32 || format == SampleFormat::Float64; }

// WAV writes the extensible format chunk for float samples, more than two
// channels or more than 16 bits.
int wavMajor(SampleFormat format, int channels) {
    // 16-bit stereo stays plain WAV, while 16-bit with 6 channels, 24-bit stereo or 32-bit float
    // become WAVEX.
    return isFloat(format) || channels > 2 || bitsOf(format) > 16 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
}

bool writable(int major, int subtype, int channels, double sampleRate) {
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.format = major | subtype;
    info.channels = channels;
    info.samplerate = static_cast<int>(sampleRate);
    // Asks libsndfile whether it would open this combination; the rate is truncated to an integer,
    // as in the real open.
    return sf_format_check(&info) != 0;
}

uint32_t bytesPerSample(SampleFormat format) { return static_cast<uint32_t>(bitsOf(format) / 8); }

void appendLE(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// The speaker masks libsndfile gives its extensible WAV files (0: none).
uint32_t channelMask(int channels) {
    switch (channels) {
    case 1:
        return 0x4;
    case 2:
        return 0x3;
    case 4:
        return 0x33;
    case 6:
        return 0x3f;
    case 8:
        return 0xff;
    default:
        return 0;
    }
}

// The header of a WAV stream of that many frames: format (extensible where a
// file would have it, with its fact chunk), then the data chunk's head.
std::string wavHeader(SampleFormat format, int channels, double sampleRate, int64_t frames) {
    // Bytes per frame: 24-bit stereo gives 3 × 2 = 6.
    const uint32_t blockAlign = bytesPerSample(format) * static_cast<uint32_t>(channels);
    const uint64_t dataBytes = static_cast<uint64_t>(frames) * blockAlign;
    const bool extensible = wavMajor(format, channels) == SF_FORMAT_WAVEX;
    const uint32_t formatBytes = extensible ? 40 : 16;
    // Everything after the RIFF size field: "WAVE", the fmt chunk's 8-byte head and body, the
    // 12-byte fact chunk when extensible, the data chunk's head, the samples, and a pad byte for
    // an odd count. For 1000 frames of 16-bit stereo: 4 + 8 + 16 + 0 + 8 + 4000 = 4036, so the
    // header is 44 bytes long.
    const uint64_t riffBytes = 4 + 8 + formatBytes + (extensible ? 12 : 0) + 8 + dataBytes + (dataBytes & 1);
    const auto rate = static_cast<uint32_t>(sampleRate);
    std::string header = "RIFF";
    appendLE(header, riffBytes, 4);
    header += "WAVEfmt ";
    appendLE(header, formatBytes, 4);
    // The WAV format tag: extensible (0xfffe), else IEEE float (3) or integer PCM (1).
    appendLE(header, extensible ? 0xfffe : isFloat(format) ? 3 : 1, 2);
    appendLE(header, static_cast<uint32_t>(channels), 2);
    appendLE(header, rate, 4);
    // Bytes per second, computed in 64 bits and then cut to the 4-byte field.
    appendLE(header, static_cast<uint64_t>(rate) * blockAlign, 4);
    appendLE(header, blockAlign, 2);
    appendLE(header, static_cast<uint32_t>(bitsOf(format)), 2);
    if (extensible) {
        // Size of the extension that follows: valid bits (2), channel mask (4) and sub-format GUID
        // (16), 22 bytes.
        appendLE(header, 22, 2);
        appendLE(header, static_cast<uint32_t>(bitsOf(format)), 2);
        appendLE(header, channelMask(channels), 4);
        // The sub-format's GUID: 0000000X-0000-0010-8000-00aa00389b71.
        appendLE(header, isFloat(format) ? 3 : 1, 4);
        header += std::string("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12);
        header += "fact";
        appendLE(header, 4, 4);
        // The fact chunk counts frames, one per sample of each channel.
        appendLE(header, static_cast<uint64_t>(frames), 4);
    }
    header += "data";
    // Cut to 4 bytes; checkOutputLength refuses WAV outputs whose size would not fit.
    appendLE(header, dataBytes, 4);
    return header;
}

// Writes all bytes to a descriptor; throws HostError.
void writeAll(int fd, const char* bytes, size_t count, const std::string& name) {
    while (count > 0) {
        // A short write advances the pointer and loops for the rest; a call interrupted before
        // writing anything is retried.
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a failure too, so the loop does not repeat it endlessly.
        if (n <= 0)
            throw HostError(name + ": cannot write (" + std::strerror(errno) + ")");
        bytes += n;
        count -= static_cast<size_t>(n);
    }
}

struct FileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Through libsndfile into the temporary file of a SafeFile.
class FileWriter : public AudioWriter {
public:
    // The quantizer gets the format's bit count, 0 for Encoded, for which integers_ stays empty
    // and the quantizer is never run.
    FileWriter(const OutputTarget& target, const OutputFormat& format, int channels, double sampleRate)
        : target_(target.path, target.name), name_(target.name), format_(format), channels_(channels),
          quantizer_(bitsOf(format.sample), format.dither) {
        SF_INFO info;
        std::memset(&info, 0, sizeof info);
        info.samplerate = static_cast<int>(sampleRate);
        info.channels = channels;
        info.format = format.major | format.subtype;
        // The descriptor stays the SafeFile's, which flushes it to disk before the rename.
        file_.reset(sf_open_fd(target_.descriptor(), SFM_WRITE, &info, SF_FALSE));
        if (!file_)
            throw HostError(name_ + ": cannot write " + format.container + " (" + sf_strerror(nullptr) + ")");
        // libsndfile is told to add no PEAK chunk to the file.
        sf_command(file_.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        interleaved_.resize(kBlockFrames * static_cast<size_t>(channels));
        // bitsOf gives 0 for Encoded, so it is excluded explicitly. 16- and 24-bit samples go
        // through the quantizer as integers, Float64 through doubles, and Float32 and lossy codecs
        // straight from the float buffer; in write, whichever buffer is non-empty picks the path.
        if (bitsOf(format.sample) <= 24 && format.sample != SampleFormat::Encoded)
            integers_.resize(interleaved_.size());
        else if (format.sample == SampleFormat::Float64)
            doubles_.resize(interleaved_.size());
    }

    void write(const float* const* channels, size_t count) override {
        const auto n = static_cast<size_t>(channels_);
        for (size_t done = 0; done < count;) {
            const size_t block = std::min(kBlockFrames, count - done);
            for (size_t f = 0; f < block; ++f)
                for (size_t c = 0; c < n; ++c)
                    interleaved_[f * n + c] = channels[c][done + f];
            sf_count_t written = 0;
            if (!integers_.empty()) {
                quantizer_.run(interleaved_.data(), integers_.data(), block * n);
                // The quantizer leaves each sample in the top bits of a 32-bit integer, the full
                // scale that sf_writef_int works in.
                written = sf_writef_int(file_.get(), integers_.data(), static_cast<sf_count_t>(block));
            } else if (!doubles_.empty()) {
                std::copy_n(interleaved_.data(), block * n, doubles_.data());
                written = sf_writef_double(file_.get(), doubles_.data(), static_cast<sf_count_t>(block));
            } else {
                written = sf_writef_float(file_.get(), interleaved_.data(), static_cast<sf_count_t>(block));
            }
            // Any short count from libsndfile is an error; nothing is retried.
            if (written != static_cast<sf_count_t>(block))
                throw HostError(name_ + ": cannot write (" + sf_strerror(file_.get()) + ")");
            done += block;
        }
    }

    void finish() override {
        // release hands the handle over before closing, so the deleter cannot close it a second
        // time; commit runs only after a successful close.
        if (sf_close(file_.release()) != 0)
            throw HostError(name_ + ": cannot write (closing failed)");
        target_.commit();
    }

private:
    SafeFile target_;
    std::string name_;
    OutputFormat format_;
    int channels_;
    Quantizer quantizer_;
    std::unique_ptr<SNDFILE, FileCloser> file_;
    std::vector<float> interleaved_;
    std::vector<int32_t> integers_;
    std::vector<double> doubles_;
};

// A WAV stream: the header with the final sizes, then the samples as they come.
class WavStreamWriter : public AudioWriter {
public:
    WavStreamWriter(const OutputTarget& target, const OutputFormat& format, int channels, double sampleRate,
                    int64_t frames)
        : name_(target.name), format_(format), channels_(channels), frames_(frames),
          quantizer_(bitsOf(format.sample), format.dither) {
        fd_ = openStream(target);
        // The header holds the final sizes from the start, which is why this writer needs the
        // frame count and finish checks it.
        const std::string header = wavHeader(format.sample, channels, sampleRate, frames);
        writeAll(fd_, header.data(), header.size(), name_);
        interleaved_.resize(kBlockFrames * static_cast<size_t>(channels));
        // Sized for every sample format, though only the integer formats use it.
        integers_.resize(interleaved_.size());
        // The largest block written at once: 4096 frames × channels × bytes per sample.
        bytes_.resize(interleaved_.size() * bytesPerSample(format.sample));
    }
    ~WavStreamWriter() override {
        if (fd_ >= 0)
            close(fd_);
    }

    void write(const float* const* channels, size_t count) override {
        const auto n = static_cast<size_t>(channels_);
        const size_t size = bytesPerSample(format_.sample);
        for (size_t done = 0; done < count;) {
            const size_t block = std::min(kBlockFrames, count - done);
            for (size_t f = 0; f < block; ++f)
                for (size_t c = 0; c < n; ++c)
                    interleaved_[f * n + c] = channels[c][done + f];
            const size_t samples = block * n;
            char* out = bytes_.data();
            if (format_.sample == SampleFormat::Float32) {
                for (size_t i = 0; i < samples; ++i) {
                    uint32_t bits = 0;
                    // The float's bit pattern, written least significant byte first so the stream
                    // is little-endian whatever the machine's byte order.
                    std::memcpy(&bits, &interleaved_[i], 4);
                    for (size_t b = 0; b < 4; ++b)
                        *out++ = static_cast<char>((bits >> (8 * b)) & 0xff);
                }
            } else if (format_.sample == SampleFormat::Float64) {
                for (size_t i = 0; i < samples; ++i) {
                    // Widened from float, so each value is unchanged and only stored in 8 bytes.
                    const double value = interleaved_[i];
                    uint64_t bits = 0;
                    std::memcpy(&bits, &value, 8);
                    for (size_t b = 0; b < 8; ++b)
                        *out++ = static_cast<char>((bits >> (8 * b)) & 0xff);
                }
            } else {
                quantizer_.run(interleaved_.data(), integers_.data(), samples);
                // The integer's top bytes, least significant first.
                for (size_t i = 0; i < samples; ++i) {
                    const auto bits = static_cast<uint32_t>(integers_[i]);
                    // Skips the low 4 − size bytes: for 24-bit (size 3) bytes 1 to 3 of the
                    // integer, for 16-bit bytes 2 and 3, where the quantizer put the value.
                    for (size_t b = 4 - size; b < 4; ++b)
                        *out++ = static_cast<char>((bits >> (8 * b)) & 0xff);
                }
            }
            writeAll(fd_, bytes_.data(), samples * size, name_);
            // Counted in frames, for the check in finish.
            written_ += static_cast<int64_t>(block);
            done += block;
        }
    }

    void finish() override {
        // More or fewer frames than the header announced would leave its sizes wrong, so finish
        // throws instead of closing.
        if (written_ != frames_)
            throw HostError(name_ + ": wrote " + std::to_string(written_) + " frames of the " +
                            std::to_string(frames_) + " the header announced");
        // A data chunk of an odd size ends with a pad byte.
        if ((static_cast<uint64_t>(frames_) * bytesPerSample(format_.sample) * static_cast<uint64_t>(channels_)) & 1)
            writeAll(fd_, "", 1, name_);
        // An interrupted close is not reported as a failure; fd_ becomes -1 on every path, so the
        // destructor never closes the descriptor again.
        if (close(fd_) != 0 && errno != EINTR) {
            fd_ = -1;
            throw HostError(name_ + ": cannot write (" + std::strerror(errno) + ")");
        }
        fd_ = -1;
    }

private:
    std::string name_;
    OutputFormat format_;
    int channels_;
    int64_t frames_;
    int64_t written_ = 0;
    Quantizer quantizer_;
    int fd_ = -1;
    std::vector<float> interleaved_;
    std::vector<int32_t> integers_;
    std::vector<char> bytes_;
};

} // namespace

OutputFormat chooseOutputFormat(const OutputTarget& target, std::optional<SampleFormat> asked,
                                SampleFormat inputFormat, bool dither, int channels, double sampleRate) {
    // A stream has no path to go by, so its extension comes from its name; a file's comes from its
    // path.
    const std::string extension = extensionOf(target.kind == OutputTarget::Kind::Stream ? target.name : target.path);
    Container container{SF_FORMAT_WAV, 0, "WAV"};
    // A stream is always written as WAV here, so any other extension is refused rather than
    // ignored.
    if (target.kind == OutputTarget::Kind::Stream) {
        if (!extension.empty() && extension != "wav")
            throw HostError(target.name + ": a stream is written as WAV; leave out the \"." + extension +
                            "\" or write to a file");
    } else if (!extension.empty() && !containerOfExtension(extension, container)) {
        // An unknown extension is refused, while no extension at all keeps the default WAV.
        throw HostError(target.name + ": libsndfile writes no \"." + extension +
                        "\" files (give .wav, .flac, .aiff, .ogg, .caf, .w64, ...)");
    }
    OutputFormat format;
    format.container = container.name;
    // Lossy containers skip the sample-format search: an asked format is an error, and only the
    // codec combination is checked.
    if (container.codec != 0) {
        if (asked)
            throw usageError("--format: " + target.name + " is " + container.name +
                             ", a lossy format without a sample format");
        format.major = container.major;
        format.subtype = container.codec;
        format.sample = SampleFormat::Encoded;
        if (!writable(format.major, format.subtype, channels, sampleRate))
            throw HostError(target.name + ": libsndfile cannot write " + container.name + " of " +
                            std::to_string(channels) + " channels at " +
                            std::to_string(static_cast<long>(sampleRate)) + " Hz");
        return format;
    }
    // A plain WAV container becomes WAVEX where the sample format calls for it, as in wavMajor.
    auto majorFor = [&](SampleFormat sample) {
        return container.major == SF_FORMAT_WAV ? wavMajor(sample, channels) : container.major;
    };
    auto takes = [&](SampleFormat sample) {
        // A stream needs no libsndfile check, since its header and samples are written by this
        // code.
        return target.kind == OutputTarget::Kind::Stream ||
               writable(majorFor(sample), subtypeOf(sample), channels, sampleRate);
    };
    // A format the user asked for comes before the input's.
    SampleFormat sample = asked ? *asked : inputFormat;
    if (!takes(sample)) {
        std::string taken;
        // Lists, by bit count, every format the container takes, such as "16, 24", for the
        // messages below.
        for (SampleFormat other : {SampleFormat::Pcm16, SampleFormat::Pcm24, SampleFormat::Float32,
                                   SampleFormat::Float64})
            if (takes(other))
                taken += (taken.empty() ? "" : ", ") + std::to_string(bitsOf(other));
        if (taken.empty())
            throw HostError(target.name + ": libsndfile cannot write " + container.name + " of " +
                            std::to_string(channels) + " channels at " +
                            std::to_string(static_cast<long>(sampleRate)) + " Hz");
        // A format the user asked for is never replaced silently; only the input's own format
        // falls back.
        if (asked)
            throw usageError("--format: " + container.name + " holds no " + sampleFormatName(sample) +
                             " (it takes --format " + taken + ")");
        // The nearest the container holds: float becomes 24-bit, 24-bit 16-bit.
        const SampleFormat wanted = sample;
        const SampleFormat order[] = {SampleFormat::Float64, SampleFormat::Float32, SampleFormat::Pcm24,
                                      SampleFormat::Pcm16};
        bool found = false;
        // Takes the largest format with fewer bits than the wanted one that the container holds:
        // for Float32 wanted, Pcm24 if writable, else Pcm16.
        for (SampleFormat other : order)
            if (bitsOf(other) < bitsOf(wanted) && takes(other)) {
                sample = other;
                found = true;
                break;
            }
        // When nothing smaller fits, the smallest writable format of 16, 24 or 32 bits is taken
        // instead.
        if (!found)
            for (SampleFormat other : {SampleFormat::Pcm16, SampleFormat::Pcm24, SampleFormat::Float32})
                if (takes(other)) {
                    sample = other;
                    break;
                }
        // The note tells the caller that the output differs from the wanted format.
        format.note = container.name + " holds no " + sampleFormatName(wanted) + ": writing " +
                      sampleFormatName(sample);
    }
    format.sample = sample;
    format.major = majorFor(sample);
    format.subtype = subtypeOf(sample);
    // Dither is used only for 16-bit output, and only when asked for.
    format.dither = dither && sample == SampleFormat::Pcm16;
    return format;
}

void checkOutputLength(const OutputTarget& target, const OutputFormat& format, int channels, int64_t frames) {
    // Only WAV with PCM or float samples is limited here; other containers and lossy codecs pass
    // unchecked.
    if ((format.major != SF_FORMAT_WAV && format.major != SF_FORMAT_WAVEX) || format.sample == SampleFormat::Encoded)
        return;
    const uint64_t bytes = static_cast<uint64_t>(frames) * bytesPerSample(format.sample) *
                           static_cast<uint64_t>(channels);
    // 1024 bytes are left for the header, so 16-bit stereo allows up to 1,073,741,567 frames.
    if (bytes + 1024 > kMaxRiffBytes)
        throw HostError(target.name + ": " + std::to_string(frames) + " frames make more than the 4 GiB a WAV " +
                        "file holds; write .rf64 or .w64 instead");
}

std::unique_ptr<AudioWriter> AudioWriter::open(const OutputTarget& target, const OutputFormat& format, int channels,
                                               double sampleRate, int64_t frames) {
    // Streams get the WAV writer built here, which needs the frame count for its header; files go
    // through libsndfile, which settles the sizes when the file is closed.
    if (target.kind == OutputTarget::Kind::Stream)
        return std::make_unique<WavStreamWriter>(target, format, channels, sampleRate, frames);
    return std::make_unique<FileWriter>(target, format, channels, sampleRate);
}

float Quantizer::nextDither() {
    // Two uniform values from xorshift32; their difference is triangular over
    // -1 to 1 steps.
    auto uniform = [this] {
        // xorshift32 with shifts 13, 17 and 5; the top 24 bits of the state, scaled by 2^-24, give
        // a value in [0, 1).
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_ >> 8) * (1.0f / 16777216.0f);
    };
    const float a = uniform();
    // The first draw is held in a so that the two calls happen in a fixed order.
    return a - uniform();
}

void Quantizer::run(const float* in, int32_t* out, size_t count) {
    // Full scale in integer steps, 2^15 = 32768 for 16 bits; shift moves the result to the top of
    // 32 bits (16 for 16-bit, 8 for 24-bit).
    const double scale = std::ldexp(1.0, bits_ - 1);
    const int shift = 32 - bits_;
    for (size_t i = 0; i < count; ++i) {
        double value = static_cast<double>(in[i]) * scale;
        // Dither is added in steps of the output's least significant bit, before rounding.
        if (dither_)
            value += nextDither();
        // Not a number counts as silence; everything clips at full scale.
        value = std::isnan(value) ? 0.0 : std::floor(value + 0.5);
        // At 16 bits an input of 1.0 gives 32768, which clips to 32767, while -1.0 keeps -32768.
        value = std::clamp(value, -scale, scale - 1.0);
        // Shifted as unsigned to stay clear of signed overflow, then read back as int32: 32767 at
        // 16 bits becomes 0x7fff0000.
        out[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(value)) << shift);
    }
}

} // namespace dthost
