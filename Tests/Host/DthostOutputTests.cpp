// What dthost writes, through the gain effect module, run as a child process: -o
// through a link replaces the link's target and keeps the link; a FIFO, the
// standard output and a character device get a WAV stream straight through; the
// input file is replaced only when asked; the container follows the extension
// (FLAC, AIFF and Ogg round trips); the sample format follows the input; 16 bits
// are dithered unless asked not to be; a float WAV carries the extensible format
// chunk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

#include "Host/HostTestSupport.h"

namespace {

using namespace kortest;

// Builds the value from four bytes, least significant first; the unsigned char casts keep bytes
// above 0x7f from sign-extending. For example, the bytes 10 00 00 00 give 16. Callers must keep at
// + 4 within the string.
uint32_t readLE32(const std::string& bytes, size_t at) {
    return uint32_t(static_cast<unsigned char>(bytes[at])) | uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           uint32_t(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// The bytes of a RIFF file's chunk of that id (without its head); empty if none.
std::string chunkOf(const std::string& riff, const std::string& id) {
    // Starts at 12 to skip the "RIFF" id, the size field and the "WAVE" id. The loop stops once
    // fewer than 8 bytes remain for a chunk head.
    for (size_t at = 12; at + 8 <= riff.size();) {
        const uint32_t size = readLE32(riff, at + 4);
        // substr clamps a size that runs past the end, so a truncated chunk yields its bytes that
        // are present.
        if (riff.compare(at, 4, id) == 0)
            return riff.substr(at + 8, size);
        // Chunks of odd size are followed by a pad byte. A chunk of size 3 advances 8 + 3 + 1 =
        // 12.
        at += 8 + size + (size & 1);
    }
    return {};
}

// Whether a folder holds one of dthost's temporary files.
bool temporaryIn(const std::string& folder) {
    // Any entry whose name contains ".dthost-" counts, whether it is a file or a folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(".dthost-") != std::string::npos)
            return true;
    return false;
}

// The comparison is exact. Because the ASSERTs sit in a void helper, a failure ends only this
// helper; the calling test continues.
void expectSameSamples(const Wave& a, const Wave& b) {
    ASSERT_EQ(a.channels.size(), b.channels.size());
    ASSERT_EQ(a.frames(), b.frames());
    for (size_t c = 0; c < a.channels.size(); ++c)
        for (size_t f = 0; f < a.frames(); ++f)
            ASSERT_EQ(a.channels[c][f], b.channels[c][f]) << "channel " << c << " frame " << f;
}

// Runs two links through the same render: an absolute link to an existing file, and a relative
// link whose target does not exist yet. The relative one resolves against the link's own folder,
// so "target/new.wav" must appear beside "target/real.wav".
TEST(DthostOutput, ALinkIsFollowedItsTargetReplacedAndTheLinkKept) {
    TempFolder folder;
    const Wave in = makeWave(48000, 2, 2000);
    writeWave(folder.path("in.wav"), in);
    folder.makeFolder("target");
    folder.writeFile("target/real.wav", "the old contents\n");
    // The odd mode 0640 is set so that the check below can tell whether the replacement kept the
    // old file's permissions.
    ASSERT_EQ(chmod(folder.path("target/real.wav").c_str(), 0640), 0);
    ASSERT_EQ(symlink(folder.path("target/real.wav").c_str(), folder.path("out.wav").c_str()), 0);
    // A relative link to a file that does not exist yet.
    ASSERT_EQ(symlink("target/new.wav", folder.path("new-link.wav").c_str()), 0);

    for (const char* link : {"out.wav", "new-link.wav"}) {
        SCOPED_TRACE(link);
        const ToolResult result = runHost({folder.path("in.wav"), "-o", folder.path(link), "--set", "Gain=-6"});
        ASSERT_EQ(result.exitCode, 0) << describe(result);
        struct stat info;
        // lstat looks at the link itself rather than its target, so S_ISLNK fails if dthost put a
        // regular file where the link was.
        ASSERT_EQ(lstat(folder.path(link).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
    }
    // The absolute link must still point at the same target after dthost wrote through it.
    EXPECT_EQ(std::filesystem::read_symlink(folder.path("out.wav")).string(), folder.path("target/real.wav"));
    for (const char* written : {"target/real.wav", "target/new.wav"}) {
        SCOPED_TRACE(written);
        const Wave out = readWave(folder.path(written));
        ASSERT_EQ(out.frames(), in.frames());
        // Frame 100 of channel 1 is compared exactly, so the written value must be the input times
        // the gain with no further rounding.
        EXPECT_EQ(out.channels[1][100], in.channels[1][100] * gainOfDecibels(-6.0));
    }
    struct stat info;
    ASSERT_EQ(stat(folder.path("target/real.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the replaced file's permissions";
    // Checks both the target's folder and the link's folder, since a temporary could be left in
    // either one; temporaryIn scans only the folder's direct entries.
    EXPECT_FALSE(temporaryIn(folder.path("target")));
    EXPECT_FALSE(temporaryIn(folder.path()));
}

TEST(DthostOutput, APipeTheStandardOutputAndADeviceGetTheWavStraightThrough) {
    TempFolder folder;
    const Wave in = makeWave(44100, 2, 3001);
    writeWave(folder.path("in.wav"), in);
    // Fixing the format at 16 bits makes every destination below produce the same bytes, so the
    // outputs can be compared whole.
    const std::vector<std::string> render = {folder.path("in.wav"), "--format", "16", "--set", "Gain=-3"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = render;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    // The regular file is the reference that the stream's samples must match.
    ToolResult result = runHost(with({"-o", folder.path("file.wav")}));
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const Wave file = readWave(folder.path("file.wav"));

    // The standard output: the WAV and nothing else; reports go to standard error.
    result = runHost(with({"-o", "-", "--latency"}));
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const std::string stream = result.out;
    // 44 bytes is a minimal WAV header, so anything longer carries data.
    ASSERT_GT(stream.size(), 44u);
    EXPECT_EQ(stream.substr(0, 4), "RIFF");
    // The RIFF size counts everything after the "RIFF" id and the size field. It must be right
    // even though the standard output cannot be seeked back to patch it.
    EXPECT_EQ(readLE32(stream, 4), stream.size() - 8) << "the header holds the final sizes";
    // 3001 frames × 2 channels × 2 bytes = 12004.
    EXPECT_EQ(chunkOf(stream, "data").size(), 3001u * 2 * 2);
    // The --latency report must appear on standard error; anywhere in the output it would corrupt
    // the stream.
    EXPECT_NE(result.err.find("latency: 0 samples"), std::string::npos) << result.err;
    const Wave fromStream = readWaveBytes(stream);
    EXPECT_EQ(fromStream.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    expectSameSamples(fromStream, file);

    // The standard output by its name: the same stream, and the name stays a link.
    result = runHost(with({"-o", "/dev/stdout"}));
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_TRUE(result.out == stream) << "/dev/stdout got other bytes than -";
    struct stat info;
    // Here /dev/stdout is expected to be a link, and writing to it must leave it one.
    ASSERT_EQ(lstat("/dev/stdout", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "/dev/stdout was replaced";

    // A FIFO, read by another thread as dthost writes it.
    ASSERT_EQ(mkfifo(folder.path("fifo").c_str(), 0600), 0);
    std::string piped;
    // The reader starts before dthost runs, because opening a FIFO for writing blocks until some
    // process opens it for reading.
    std::thread reader([&] { piped = readFile(folder.path("fifo")); });
    result = runHost(with({"-o", folder.path("fifo")}));
    // Joining before the comparison ensures piped is complete and no longer touched by the thread.
    reader.join();
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_TRUE(piped == stream) << "the FIFO got other bytes than the standard output";
    ASSERT_EQ(lstat(folder.path("fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";

    // A character device stays what it is.
    result = runHost(with({"-o", "/dev/null"}));
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));

    // 24-bit mono of an odd frame count: the data chunk ends with its pad byte.
    Wave mono = makeWave(48000, 1, 1001);
    // 1001 mono frames × 3 bytes = 3003, an odd data size, so a pad byte must follow. The file
    // length stays even and the RIFF size still covers it.
    mono.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    writeWave(folder.path("mono.wav"), mono);
    result = runHost({folder.path("mono.wav"), "-o", "-"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(result.out.size() % 2, 0u);
    EXPECT_EQ(readLE32(result.out, 4), result.out.size() - 8);
    const Wave monoOut = readWaveBytes(result.out);
    // As in the format table below, 24-bit output comes back as WAVEX.
    EXPECT_EQ(monoOut.format, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24);
    expectSameSamples(monoOut, readWave(folder.path("mono.wav")));
}

TEST(DthostOutput, TheInputIsReplacedOnlyWhenAsked) {
    TempFolder folder;
    const Wave in = makeWave(48000, 2, 2000);
    writeWave(folder.path("in.wav"), in);
    const std::string original = readFile(folder.path("in.wav"));
    ToolResult result = runHost({folder.path("in.wav"), "-o", folder.path("in.wav"), "--set", "Gain=-6"});
    // Without --replace-input dthost exits with 1 and this exact message, and the input's bytes
    // stay untouched.
    EXPECT_EQ(result.exitCode, 1) << describe(result);
    EXPECT_EQ(result.err, "dthost: " + folder.path("in.wav") + ": is the input file; give --replace-input to replace it\n");
    EXPECT_TRUE(readFile(folder.path("in.wav")) == original);

    result = runHost({folder.path("in.wav"), "-o", folder.path("in.wav"), "--set", "Gain=-6", "--replace-input"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const Wave out = readWave(folder.path("in.wav"));
    ASSERT_EQ(out.frames(), in.frames());
    for (size_t f = 0; f < in.frames(); ++f)
        ASSERT_EQ(out.channels[0][f], in.channels[0][f] * gainOfDecibels(-6.0)) << f;
}

TEST(DthostOutput, TheContainerFollowsTheExtensionAndReadsBack) {
    TempFolder folder;
    Wave in = makeWave(44100, 2, 4410);
    in.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    writeWave(folder.path("in.wav"), in);
    // The 24-bit input is read back so that comparisons use its quantized samples, not the float
    // values makeWave produced.
    const Wave exact = readWave(folder.path("in.wav"));
    struct Case {
        const char* name;
        int format;
        bool lossless;
    };
    // "out.AIF" shows that the extension is matched regardless of case.
    const Case cases[] = {{"out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, true},
                          {"out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, true},
                          {"out.AIF", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, true},
                          {"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolResult result = runHost({folder.path("in.wav"), "-o", folder.path(c.name)});
        ASSERT_EQ(result.exitCode, 0) << describe(result);
        const Wave written = readWave(folder.path(c.name));
        EXPECT_EQ(written.format, c.format);
        // dthost reads what it wrote: the round trip back to WAV.
        result = runHost({folder.path(c.name), "-o", folder.path("back.wav")});
        ASSERT_EQ(result.exitCode, 0) << describe(result);
        const Wave back = readWave(folder.path("back.wav"));
        ASSERT_EQ(back.frames(), exact.frames());
        ASSERT_EQ(back.channels.size(), 2u);
        if (c.lossless) {
            // A lossless container comes back as 24-bit WAVEX, matching the input's sample format.
            EXPECT_EQ(back.format, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24);
            expectSameSamples(back, exact);
            continue;
        }
        // Lossy: the same signal, 20 dB above the coding error.
        EXPECT_EQ(back.format, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT);
        for (size_t ch = 0; ch < 2; ++ch) {
            std::vector<float> error(exact.frames());
            for (size_t f = 0; f < exact.frames(); ++f)
                error[f] = back.channels[ch][f] - exact.channels[ch][f];
            // The ratio of signal RMS to error RMS, in decibels. Above 20 dB means the error's RMS
            // is under a tenth of the signal's.
            EXPECT_GT(20.0 * std::log10(rms(exact.channels[ch]) / rms(error)), 20.0) << "channel " << ch;
        }
    }
}

// Each case gives an input format, extra arguments, an output name and the format dthost should
// write. A 32-bit PCM input yields float output.
TEST(DthostOutput, TheSampleFormatFollowsTheInputUnlessGiven) {
    TempFolder folder;
    struct Case {
        int input;
        std::vector<std::string> more;
        const char* output;
        int format;
    };
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, {}, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, {}, "out.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_32, {}, "out.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
        {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, {}, "out.wav", SF_FORMAT_WAVEX | SF_FORMAT_DOUBLE},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {}, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"--format", "24"}, "out.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, {"--format", "32"}, "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        // FLAC holds no float: the nearest it holds.
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, {}, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        // No extension: WAV.
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, {}, "out", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " from input format " + std::to_string(c.input));
        Wave in = makeWave(48000, 2, 1000);
        in.format = c.input;
        // FLAC inputs get a .flac name; every other case writes in.wav.
        const std::string input = (c.input & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ? "in.flac" : "in.wav";
        writeWave(folder.path(input), in);
        std::vector<std::string> arguments = {folder.path(input), "-o", folder.path(c.output)};
        arguments.insert(arguments.end(), c.more.begin(), c.more.end());
        const ToolResult result = runHost(arguments);
        ASSERT_EQ(result.exitCode, 0) << describe(result);
        EXPECT_EQ(readWave(folder.path(c.output)).format, c.format);
        // Only the float-to-FLAC case expects this message, as it is the only case with FLAC
        // output.
        if ((c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
            EXPECT_NE(result.err.find("FLAC holds no 32-bit float: writing 24-bit PCM"), std::string::npos)
                << result.err;
        }
    }
}

TEST(DthostOutput, SixteenBitsAreDitheredUnlessAsked) {
    TempFolder folder;
    // A level of a quarter step, which plain rounding turns into silence; and a
    // level beyond full scale, which clips.
    Wave in;
    // 0.25 / 32768 is a quarter of one 16-bit step. Channel 1 is then overwritten with 1.5, half
    // again beyond full scale.
    in.channels.assign(2, std::vector<float>(48000, 0.25f / 32768.0f));
    std::fill(in.channels[1].begin(), in.channels[1].end(), 1.5f);
    writeWave(folder.path("in.wav"), in);
    // Scales each sample by 32768, so the values count 16-bit steps and must be whole numbers.
    auto steps = [&](const std::vector<std::string>& more) {
        std::vector<std::string> arguments = {folder.path("in.wav"), "-o", folder.path("out.wav"), "--format", "16"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const ToolResult result = runHost(arguments);
        EXPECT_EQ(result.exitCode, 0) << describe(result);
        Wave out = readWave(folder.path("out.wav"));
        EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(out.frames(), 48000u);
        for (auto& channel : out.channels)
            for (float& x : channel)
                x *= 32768.0f;
        return out;
    };
    // Without dither, 0.25 of a step rounds to 0 in every frame.
    const Wave plain = steps({"--no-dither"});
    for (float x : plain.channels[0])
        ASSERT_EQ(x, 0.0f);
    const Wave dithered = steps({});
    double sum = 0.0;
    float low = 0.0f, high = 0.0f;
    for (float x : dithered.channels[0]) {
        ASSERT_EQ(x, std::round(x));
        sum += x;
        low = std::min(low, x);
        high = std::max(high, x);
    }
    // The dither keeps the level on average, within a step either way.
    EXPECT_NEAR(sum / 48000.0, 0.25, 0.02);
    // The dithered samples reach exactly one step below zero and one above, no further.
    EXPECT_EQ(low, -1.0f);
    EXPECT_EQ(high, 1.0f);
    // Both renders must clip 1.5 to 32767, the largest positive 16-bit value.
    for (const Wave* out : {&plain, &dithered})
        for (float x : out->channels[1])
            ASSERT_EQ(x, 32767.0f) << "clipped at full scale";
    // The same render gives the same dither.
    const Wave again = steps({});
    expectSameSamples(again, dithered);
}

TEST(DthostOutput, AFloatWavCarriesTheExtensibleFormatChunk) {
    TempFolder folder;
    writeWave(folder.path("in.wav"), makeWave(48000, 2, 1000));
    const ToolResult result = runHost({folder.path("in.wav"), "-o", folder.path("out.wav")});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const std::string bytes = readFile(folder.path("out.wav"));
    const std::string format = chunkOf(bytes, "fmt ");
    // 40 bytes = 16 for the base format, 2 for the extension size, and 22 for the extension.
    ASSERT_EQ(format.size(), 40u);
    // The format tag is the first two bytes of the chunk, hence the mask to 16 bits.
    EXPECT_EQ(readLE32(format, 0) & 0xffff, 0xfffeu) << "WAVE_FORMAT_EXTENSIBLE";
    // Bits per sample sit at offset 14; 32 means single-precision float here.
    EXPECT_EQ(readLE32(format, 14) & 0xffff, 32u) << "bits per sample";
    // The extension size sits at offset 16 and must equal the 22 bytes that follow it.
    EXPECT_EQ(readLE32(format, 16) & 0xffff, 22u) << "the extension's size";
    // The sub-format: IEEE float, 00000003-0000-0010-8000-00aa00389b71.
    EXPECT_EQ(format.substr(24), std::string("\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16));
    // The fact chunk holds one 32-bit count, which must equal the 1000 frames written.
    EXPECT_EQ(chunkOf(bytes, "fact").size(), 4u);
    EXPECT_EQ(readLE32(chunkOf(bytes, "fact"), 0), 1000u);
    EXPECT_TRUE(chunkOf(bytes, "PEAK").empty()) << "a PEAK chunk holds the time of writing";
}

} // namespace
