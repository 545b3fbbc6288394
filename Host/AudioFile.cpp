#include "Host/AudioFile.h"

#include "Host/HostError.h"
#include "Host/SafeFile.h"

#include <sndfile.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace dthost {

namespace {

struct FileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, FileCloser>;

// Frames read or written per call.
constexpr sf_count_t kBlockFrames = 4096;
// Longer files than this (frames) are refused before anything is allocated.
constexpr sf_count_t kMaxFrames = sf_count_t(1) << 31;

// libsndfile takes a WAV file whose data chunk reaches past the file's end and
// notes the shortfall in its log ("data : 4000 (should be 2999)").
bool dataChunkCutShort(SNDFILE* file) {
    char log[8192] = "";
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    for (const char* line = log; line != nullptr && *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        const std::string text(line, end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line));
        if (text.rfind("data :", 0) == 0 && text.find("should be") != std::string::npos)
            return true;
        line = end != nullptr ? end + 1 : nullptr;
    }
    return false;
}

} // namespace

AudioData readAudioFile(const std::string& path) {
    // libsndfile's own message for a file that cannot be opened is vague: say why first.
    if (access(path.c_str(), R_OK) != 0)
        throw HostError(path + ": cannot open (" + std::strerror(errno) + ")");
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SoundFile file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file)
        throw HostError(path + ": not a readable audio file (" + sf_strerror(nullptr) + ")");
    if (info.channels < 1 || info.channels > kMaxChannels)
        throw HostError(path + ": " + std::to_string(info.channels) + " channels; dthost takes 1 to " +
                        std::to_string(kMaxChannels));
    if (info.samplerate <= 0)
        throw HostError(path + ": no sample rate");
    if (info.frames < 0 || info.frames > kMaxFrames)
        throw HostError(path + ": too long");
    if (dataChunkCutShort(file.get()))
        throw HostError(path + ": truncated (the file holds less audio than its header announces)");
    AudioData audio;
    audio.sampleRate = info.samplerate;
    const auto channels = static_cast<size_t>(info.channels);
    audio.channels.assign(channels, std::vector<float>(static_cast<size_t>(info.frames)));
    std::vector<float> block(static_cast<size_t>(kBlockFrames) * channels);
    sf_count_t done = 0;
    while (done < info.frames) {
        const sf_count_t want = std::min(kBlockFrames, info.frames - done);
        const sf_count_t got = sf_readf_float(file.get(), block.data(), want);
        if (got <= 0)
            throw HostError(path + ": truncated (" + std::to_string(done) + " of " + std::to_string(info.frames) +
                            " frames readable)");
        for (sf_count_t f = 0; f < got; ++f)
            for (size_t c = 0; c < channels; ++c)
                audio.channels[c][static_cast<size_t>(done + f)] = block[static_cast<size_t>(f) * channels + c];
        done += got;
    }
    return audio;
}

void writeAudioFile(const std::string& path, const AudioData& audio, SampleFormat format) {
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = static_cast<int>(audio.sampleRate);
    info.channels = static_cast<int>(audio.channels.size());
    switch (format) {
    case SampleFormat::Pcm16:
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        break;
    case SampleFormat::Pcm24:
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        break;
    case SampleFormat::Float32:
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        break;
    case SampleFormat::Float64:
        info.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
        break;
    }
    SafeFile target(path);
    SoundFile file(sf_open_fd(target.descriptor(), SFM_WRITE, &info, SF_TRUE));
    if (!file)
        throw HostError(path + ": cannot write (" + sf_strerror(nullptr) + ")");
    target.releaseDescriptor();
    // Integer samples clip at full scale instead of wrapping round.
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // No PEAK chunk: it carries the time of writing, and the same render must give
    // the same file.
    sf_command(file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const size_t channels = audio.channels.size();
    const size_t frames = audio.frames();
    std::vector<double> block(static_cast<size_t>(kBlockFrames) * channels);
    for (size_t done = 0; done < frames;) {
        const size_t count = std::min(static_cast<size_t>(kBlockFrames), frames - done);
        for (size_t f = 0; f < count; ++f)
            for (size_t c = 0; c < channels; ++c)
                block[f * channels + c] = audio.channels[c][done + f];
        if (sf_writef_double(file.get(), block.data(), static_cast<sf_count_t>(count)) !=
            static_cast<sf_count_t>(count))
            throw HostError(path + ": cannot write (" + sf_strerror(file.get()) + ")");
        done += count;
    }
    if (sf_close(file.release()) != 0)
        throw HostError(path + ": cannot write (closing failed)");
    target.commit();
}

} // namespace dthost
