/*
 * Reads audio files through libsndfile as AudioSources, and serves samples held in memory the same
 * way. FileSource checks a file in its constructor: a readable path, a header libsndfile accepts,
 * the channel count, the sample rate, the length, and a data chunk that is not cut short. So
 * openAudioFile either returns a ready source or throws HostError. After that, read pulls at most
 * kBlockFrames interleaved frames per libsndfile call into block_, spreads them over the caller's
 * per-channel buffers, and counts position_ against the header's frame count; rewind seeks back
 * and resets that count.
 */
#include "Host/AudioFile.h"

#include "Host/HostError.h"

#include <sndfile.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dthost {

namespace {

struct FileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, FileCloser>;

// Frames read per libsndfile call.
constexpr size_t kBlockFrames = 4096;
// Longer files than this (frames) are refused.
constexpr sf_count_t kMaxFrames = sf_count_t(1) << 40;

// libsndfile takes a WAV file whose data chunk reaches past the file's end and
// notes the shortfall in its log ("data : 4000 (should be 2999)").
bool dataChunkCutShort(SNDFILE* file) {
    // Starts empty, so a log the command leaves untouched yields no lines at all.
    char log[8192] = "";
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    // Walks the log one line at a time; the last line may lack a newline, and then end is null and
    // the loop stops after it.
    for (const char* line = log; line != nullptr && *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        const std::string text(line, end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line));
        // A line must start with "data :" and also contain "should be": "data : 4000 (should be
        // 2999)" matches, a plain "data : 4000" does not.
        if (text.rfind("data :", 0) == 0 && text.find("should be") != std::string::npos)
            return true;
        line = end != nullptr ? end + 1 : nullptr;
    }
    return false;
}

// The format an output follows for an input of that libsndfile subtype: the
// same sample size where there is one, else float.
SampleFormat formatOfSubtype(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
    case SF_FORMAT_DWVW_12:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DPCM_8:
    case SF_FORMAT_DPCM_16:
    case SF_FORMAT_ALAC_16:
        // Every subtype of at most 16 bits per sample, including the ADPCM and telephony codecs,
        // leads to 16-bit output.
        return SampleFormat::Pcm16;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
        return SampleFormat::Pcm24;
    case SF_FORMAT_DOUBLE:
        return SampleFormat::Float64;
    default:
        // 32-bit PCM, float, and the lossy codecs decoded to float.
        return SampleFormat::Float32;
    }
}

class FileSource : public AudioSource {
public:
    // Every check throws before the source is handed out, so a constructed FileSource has 1 to
    // kMaxChannels channels, a positive rate and 0 to kMaxFrames frames.
    explicit FileSource(const std::string& path) : path_(path) {
        // libsndfile's own message for a file that cannot be opened is vague: say why first.
        if (access(path.c_str(), R_OK) != 0)
            throw HostError(path + ": cannot open (" + std::strerror(errno) + ")");
        // In read mode libsndfile fills this struct from the file and expects it zeroed
        // beforehand.
        std::memset(&info_, 0, sizeof info_);
        file_.reset(sf_open(path.c_str(), SFM_READ, &info_));
        // With no handle yet, sf_strerror(nullptr) reports the error of the failed open.
        if (!file_)
            throw HostError(path + ": not a readable audio file (" + sf_strerror(nullptr) + ")");
        if (info_.channels < 1 || info_.channels > kMaxChannels)
            throw HostError(path + ": " + std::to_string(info_.channels) + " channels; dthost takes 1 to " +
                            std::to_string(kMaxChannels));
        if (info_.samplerate <= 0)
            throw HostError(path + ": no sample rate");
        // Refuses a negative count and anything past 2^40 frames, which keeps the frame arithmetic
        // in read well inside int64_t.
        if (info_.frames < 0 || info_.frames > kMaxFrames)
            throw HostError(path + ": too long, or of unknown length");
        if (dataChunkCutShort(file_.get()))
            throw HostError(path + ": truncated (the file holds less audio than its header announces)");
        // One block of interleaved samples, reused by every read: for stereo, 4096 × 2 = 8192
        // floats.
        block_.resize(kBlockFrames * static_cast<size_t>(info_.channels));
    }

    int channels() const override { return info_.channels; }
    double sampleRate() const override { return info_.samplerate; }
    int64_t frames() const override { return info_.frames; }
    SampleFormat format() const override { return formatOfSubtype(info_.format & SF_FORMAT_SUBMASK); }

    size_t read(float* const* channels, size_t count) override {
        const auto channelCount = static_cast<size_t>(info_.channels);
        // Never asks for more than the header's frames left, so a file holding fewer frames than
        // announced shows up below as a failed read rather than a short one; at the end count
        // becomes 0 and read returns 0.
        count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), info_.frames - position_));
        size_t done = 0;
        while (done < count) {
            const size_t want = std::min(kBlockFrames, count - done);
            const sf_count_t got = sf_readf_float(file_.get(), block_.data(), static_cast<sf_count_t>(want));
            // Zero or less means libsndfile ran out, or failed, before the announced length.
            if (got <= 0)
                throw HostError(path_ + ": truncated (" + std::to_string(position_) + " of " +
                                std::to_string(info_.frames) + " frames readable)");
            // De-interleaves: frame f of the block lands at offset done + f in each channel, so
            // block_ L0 R0 L1 R1 becomes L0 L1 in channels[0] and R0 R1 in channels[1].
            for (size_t f = 0; f < static_cast<size_t>(got); ++f)
                for (size_t c = 0; c < channelCount; ++c)
                    channels[c][done + f] = block_[f * channelCount + c];
            done += static_cast<size_t>(got);
            position_ += got;
        }
        return done;
    }

    void rewind() override {
        // position_ is reset only after a successful seek, so a failed rewind leaves it matching
        // the file.
        if (sf_seek(file_.get(), 0, SEEK_SET) != 0)
            throw HostError(path_ + ": cannot read it again (" + sf_strerror(file_.get()) + ")");
        position_ = 0;
    }

private:
    std::string path_;
    SF_INFO info_;
    SoundFile file_;
    std::vector<float> block_;
    int64_t position_ = 0;
};

} // namespace

const char* sampleFormatName(SampleFormat format) {
    switch (format) {
    case SampleFormat::Pcm16:
        return "16-bit PCM";
    case SampleFormat::Pcm24:
        return "24-bit PCM";
    case SampleFormat::Float32:
        return "32-bit float";
    case SampleFormat::Float64:
        return "64-bit float";
    case SampleFormat::Encoded:
        // Encoded breaks out to the shared return, which also covers any value outside the enum.
        break;
    }
    return "encoded";
}

// Any HostError from the constructor's checks reaches the caller unchanged.
std::unique_ptr<AudioSource> openAudioFile(const std::string& path) { return std::make_unique<FileSource>(path); }

MemorySource::MemorySource(double sampleRate, std::vector<std::vector<float>> channels)
    : sampleRate_(sampleRate), channels_(std::move(channels)) {}

size_t MemorySource::read(float* const* channels, size_t count) {
    const size_t total = static_cast<size_t>(frames());
    // position_ never passes total, so the subtraction cannot wrap, and at the end count becomes
    // 0; the first channel's length stands for every channel's.
    count = std::min(count, total - position_);
    for (size_t c = 0; c < channels_.size(); ++c)
        std::copy_n(channels_[c].data() + position_, count, channels[c]);
    position_ += count;
    return count;
}

} // namespace dthost
