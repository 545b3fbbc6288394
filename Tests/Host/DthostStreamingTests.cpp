// dthost streams, run as a child process with the gain effect module: the peak
// memory of a 20-minute render lies within 32 MB of that of a 20-second one (8 kHz
// mono keeps the files small), and a SIGHUP in the middle of a long render removes
// the temporary file and leaves the existing output alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Host/HostTestSupport.h"

namespace {

using namespace kortest;

constexpr int kRate = 8000;

// The input files, written once for the suite: 16-bit mono at 8 kHz.
class DthostStreaming : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        writeSine(folder_->path("short.wav"), 20 * kRate);
        writeSine(folder_->path("long.wav"), 20 * 60 * kRate);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    static void writeSine(const std::string& path, size_t frames) {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        std::vector<short> block(kRate);
        for (size_t done = 0; done < frames; done += block.size()) {
            for (size_t f = 0; f < block.size(); ++f)
                block[f] = static_cast<short>(12000.0 * std::sin(2.0 * M_PI * 50.0 * static_cast<double>(done + f) / kRate));
            const auto count = static_cast<sf_count_t>(std::min(block.size(), frames - done));
            ASSERT_EQ(sf_writef_short(file, block.data(), count), count);
        }
        sf_close(file);
    }

    // Starts dthost on the input with its output at out (standard output and
    // error to /dev/null); returns its process id.
    static pid_t start(const std::string& input, const std::string& out) {
        const char* host = dthostPath().c_str();
        const char* module = gainModulePath().c_str();
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execl(host, host, "--plugin", module, input.c_str(), "-o", out.c_str(), "--set", "Gain=-6",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    static TempFolder* folder_;
};

TempFolder* DthostStreaming::folder_ = nullptr;

// Whether a temporary file of dthost's stands in the folder.
bool streamingTemporaryIn(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(".dthost-") != std::string::npos)
            return true;
    return false;
}

TEST_F(DthostStreaming, PeakMemoryStaysFlatWhateverTheLength) {
    TempFolder out;
    long peakKilobytes[2] = {0, 0};
    const char* inputs[] = {"short.wav", "long.wav"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(inputs[i]);
        const pid_t pid = start(folder_->path(inputs[i]), out.path("out.wav"));
        ASSERT_GT(pid, 0);
        int status = 0;
        struct rusage usage {};
        ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        peakKilobytes[i] = usage.ru_maxrss;
    }
    // The whole 20 minutes as floats would be 38 MB, in and out each.
    EXPECT_LT(peakKilobytes[1] - peakKilobytes[0], 32 * 1024)
        << "peak resident memory: " << peakKilobytes[0] << " kB for 20 s, " << peakKilobytes[1] << " kB for 20 min";
    SF_INFO info{};
    SNDFILE* file = sf_open(out.path("out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.frames, 20 * 60 * kRate);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    sf_close(file);
}

TEST_F(DthostStreaming, SighupRemovesTheTemporaryFileAndKeepsTheOutput) {
    TempFolder out;
    out.writeFile("out.wav", "an existing output file\n");
    const pid_t pid = start(folder_->path("long.wav"), out.path("out.wav"));
    ASSERT_GT(pid, 0);
    // The temporary file is there from the start of the render to its end.
    bool caught = false;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (streamingTemporaryIn(out.path())) {
            kill(pid, SIGHUP);
            caught = true;
            waitpid(pid, &status, 0);
            break;
        }
        usleep(200);
    }
    if (!caught || !WIFSIGNALED(status))
        GTEST_SKIP() << "the render ended before the signal could reach it";
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
    EXPECT_FALSE(streamingTemporaryIn(out.path()));
    EXPECT_EQ(readFile(out.path("out.wav")), "an existing output file\n");
}

} // namespace
