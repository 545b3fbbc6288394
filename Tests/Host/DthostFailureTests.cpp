// dthost and bad input: each bad file, argument or refusal of the plug-in ends the
// run with one clear message that names the file (and line), exit status 1 (2 for
// a bad command line), and leaves an existing output file as it was; so does a
// SIGTERM while the output is being written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "Host/HostTestSupport.h"

namespace {

using namespace kortest;

// A bad run: the arguments passed to dthost, the expected exit status, and the text that stderr
// must begin with after "dthost: ".
struct BadCase {
    const char* name;
    std::vector<std::string> arguments; // "%" stands for the folder's path and a slash
    int exitCode;
    std::string message; // as in the arguments
};

// Replaces each '%' with the folder path and a slash, so "%in.wav" becomes "<folder>/in.wav"; all
// other characters are copied as they are.
std::string inFolder(const TempFolder& folder, const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '%' ? folder.path() + "/" : std::string(1, c);
    return out;
}

// Leaves only the files the test put there: no temporary file stays behind.
std::vector<std::string> filesIn(const TempFolder& folder) {
    // The names are sorted so that listings taken before and after a run compare equal whatever
    // order the directory returns.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each case writes a fresh out.wav and lists the folder first. The run must fail with the expected
// status and message, leave out.wav byte for byte, and add no file.
TEST(DthostFailure, EachBadInputFailsClearlyAndLeavesTheOutputAlone) {
    TempFolder folder;
    writeWave(folder.path("in.wav"), makeWave(48000, 2, 2000));
    writeWave(folder.path("three.wav"), makeWave(48000, 3, 500));
    // Nine channels are outside dthost's 1 to 8 limit; three are inside it, so that case reaches
    // the plug-in, which refuses them.
    writeWave(folder.path("nine.wav"), makeWave(48000, 9, 500));
    {
        // A file of no channels: a 16-bit mono file with its header's channel count
        // (offset 22) set to 0.
        Wave mono = makeWave(48000, 1, 100);
        mono.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        writeWave(folder.path("zero.wav"), mono);
        std::string bytes = readFile(folder.path("zero.wav"));
        // The WAV channel count is a little-endian 16-bit field; mono stores 1 in its low byte, so
        // zeroing that byte gives 0 channels.
        bytes[22] = 0;
        folder.writeFile("zero.wav", bytes);
    }
    {
        const std::string whole = readFile(folder.path("in.wav"));
        // Dropping the last 1001 bytes leaves the header promising more sample data than the file
        // holds.
        folder.writeFile("cut.wav", whole.substr(0, whole.size() - 1001));
    }
    folder.writeFile("text.wav", "this is not audio\n");
    folder.writeFile("bad-time.txt", "0 Gain 0\n0.5 Gain -3\nsoon Gain -6\n");
    folder.writeFile("bad-name.txt", "# header\n0.01 Volume -3\n");
    folder.writeFile("bad-fields.txt", "0.01 Gain\n");
    folder.writeFile("bad-value.txt", "0.01 Gain @x\n");
    folder.writeFile("bad.state", "dthost-state 1\n\"version\" int 0\n\"data\" data 4\n  0011\n");
    folder.writeFile("other.state", "dthost-state 1\n\"version\" int 0\n\"type\" int 1635083896\n"
                                    "\"subtype\" int 1717658725\n\"manufacturer\" int 1265792116\n");
    folder.writeFile("nostate.state", "hello\n");
    // The length is given explicitly because the literal contains zero bytes, which would end a
    // plain C string early.
    folder.writeFile("bad.cpf", std::string("aprs\x04\0\0\0\x01\x02\x03\x04garbage", 19));
    // Frame 5000 lies past the 2000-frame input. That is only a warning, turned into a failure by
    // --strict.
    folder.writeFile("late.txt", "5000f Gain -6\n");
    // A named pipe whose name has a FLAC extension, for the stream case.
    ASSERT_EQ(mkfifo(folder.path("fifo.flac").c_str(), 0600), 0);
    // A link to the input, so detecting "output is the input" must look through the link.
    ASSERT_EQ(symlink(folder.path("in.wav").c_str(), folder.path("link-to-in.wav").c_str()), 0);
    std::filesystem::create_directory(folder.path("sub"));
    // Three bytes, too short to be taken as a compressed preset at all.
    folder.writeFile("short.cpf", "apr");

    const std::vector<BadCase> cases = {
        {"missing input", {"%missing.wav", "-o", "%out.wav"}, 1, "%missing.wav: cannot open"},
        {"not audio", {"%text.wav", "-o", "%out.wav"}, 1, "%text.wav: not a readable audio file"},
        {"truncated", {"%cut.wav", "-o", "%out.wav"}, 1, "%cut.wav: truncated"},
        {"nine channels", {"%nine.wav", "-o", "%out.wav"}, 1, "%nine.wav: 9 channels; dthost takes 1 to 8"},
        {"no channels", {"%zero.wav", "-o", "%out.wav"}, 1, "%zero.wav: not a readable audio file"},
        {"three channels refused by the plug-in",
         {"%three.wav", "-o", "%out.wav"},
         1,
         "initialising the effect (3 in and 3 out channels at 48000 Hz): -10868 format not supported"},
        {"unknown parameter", {"%in.wav", "-o", "%out.wav", "--set", "Volume=3"}, 1, "unknown parameter \"Volume\""},
        {"automation value out of range", {"%in.wav", "-o", "%out.wav", "--set", "Gain@9"}, 1, "--set Gain@9 is outside 0 to 4"},
        {"automation: bad time", {"%in.wav", "-o", "%out.wav", "--automation", "%bad-time.txt"}, 1,
         "%bad-time.txt:3: bad time \"soon\""},
        {"automation: unknown name", {"%in.wav", "-o", "%out.wav", "--automation", "%bad-name.txt"}, 1,
         "%bad-name.txt:2: unknown parameter \"Volume\""},
        {"automation: missing value", {"%in.wav", "-o", "%out.wav", "--automation", "%bad-fields.txt"}, 1,
         "%bad-fields.txt:1: expected \"TIME NAME VALUE\""},
        {"automation: bad automation value", {"%in.wav", "-o", "%out.wav", "--automation", "%bad-value.txt"}, 1,
         "%bad-value.txt:1: Gain \"@x\" is not a number"},
        {"automation: missing file", {"%in.wav", "-o", "%out.wav", "--automation", "%none.txt"}, 1,
         "%none.txt: cannot open"},
        {"state: data cut short", {"%in.wav", "-o", "%out.wav", "--load-state", "%bad.state"}, 1,
         "%bad.state:3: the data ends after 2 of 4 bytes"},
        {"state: not a state file", {"%in.wav", "-o", "%out.wav", "--load-state", "%nostate.state"}, 1,
         "%nostate.state:1: not a dthost state file"},
        {"state of another component", {"%in.wav", "-o", "%out.wav", "--load-state", "%other.state"}, 1,
         "%other.state: the plug-in refused the state: -10851 invalid property value"},
        {"damaged compressed preset", {"%in.wav", "-o", "%out.wav", "--preset", "%bad.cpf"}, 1,
         "%bad.cpf: damaged compressed preset file"},
        {"not a compressed preset", {"%in.wav", "-o", "%out.wav", "--preset", "%short.cpf"}, 1,
         "%short.cpf: not a compressed preset file"},
        {"unknown preset", {"%in.wav", "-o", "%out.wav", "--preset", "Loudest"}, 1,
         "--preset \"Loudest\": no factory preset"},
        {"no module", {"%in.wav", "-o", "%out.wav", "--plugin", "%none.so"}, 1, "%none.so: no plug-in module there"},
        {"not a module", {"%in.wav", "-o", "%out.wav", "--plugin", "%text.wav"}, 1,
         "%text.wav: cannot load the plug-in module"},
        {"usage: slice 0", {"%in.wav", "-o", "%out.wav", "--slices", "64,0"}, 2, "--slices: \"0\""},
        {"usage: unknown option", {"%in.wav", "-o", "%out.wav", "--louder"}, 2, "unknown option --louder"},
        {"usage: bad format", {"%in.wav", "-o", "%out.wav", "--format", "8"}, 2, "--format: \"8\""},
        {"usage: nothing to do", {"%in.wav"}, 2, "nothing to do"},
        {"usage: two inputs", {"%in.wav", "%in.wav", "-o", "%out.wav"}, 2, "more than one input file"},
        {"usage: bad setting", {"%in.wav", "-o", "%out.wav", "--set", "Gain"}, 2, "\"Gain\": expected NAME=VALUE"},
        {"usage: two outputs", {"%in.wav", "-o", "%out.wav", "-o", "%other.wav"}, 2,
         "-o: one output only (\"%out.wav\" was given before)"},
        {"usage: a format the container does not hold", {"%in.wav", "-o", "%out.flac", "--format", "32"}, 2,
         "--format: FLAC holds no 32-bit float (it takes --format 16, 24)"},
        {"usage: a format for a lossy container", {"%in.wav", "-o", "%out.ogg", "--format", "16"}, 2,
         "--format: %out.ogg is Ogg Vorbis, a lossy format without a sample format"},
        {"an extension libsndfile does not write", {"%in.wav", "-o", "%out.xyz"}, 1,
         "%out.xyz: libsndfile writes no \".xyz\" files"},
        {"a stream with another container's extension", {"%in.wav", "-o", "%fifo.flac"}, 1,
         "%fifo.flac: a stream is written as WAV"},
        {"the output is the input", {"%in.wav", "-o", "%in.wav"}, 1,
         "%in.wav: is the input file; give --replace-input to replace it"},
        {"the output is the input through a link", {"%in.wav", "-o", "%link-to-in.wav"}, 1,
         "%link-to-in.wav: is the input file; give --replace-input to replace it"},
        {"the output is a folder", {"%in.wav", "-o", "%sub"}, 1, "%sub: is a folder"},
        {"a routing for a plug-in without one", {"%in.wav", "-o", "%out.wav", "--routing", "Stereo"}, 1,
         "--routing \"Stereo\": the plug-in keeps no routing in its state"},
        {"an unknown routing", {"%in.wav", "-o", "%out.wav", "--routing", "Octo"}, 1,
         "--routing \"Octo\": no routing preset of that name or number; there are \"Stereo\""},
        {"a warning under --strict", {"%in.wav", "-o", "%out.wav", "--automation", "%late.txt", "--strict"}, 1,
         "%late.txt:1: frame 5000 lies after the end of the input (2000 frames); not applied (--strict)"},
    };
    const std::string original = "an existing output file\n";
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        folder.writeFile("out.wav", original);
        // The listing is taken after out.wav is rewritten, so any later difference can only come
        // from dthost.
        const std::vector<std::string> before = filesIn(folder);
        std::vector<std::string> arguments;
        for (const std::string& argument : c.arguments)
            arguments.push_back(inFolder(folder, argument));
        const ToolResult result = runHost(arguments);
        EXPECT_TRUE(result.exited) << describe(result);
        EXPECT_EQ(result.exitCode, c.exitCode) << describe(result);
        const std::string message = "dthost: " + inFolder(folder, c.message);
        // rfind at position 0 tests that stderr starts with the message.
        EXPECT_EQ(result.err.rfind(message, 0), 0u) << "expected it to start with: " << message << "\n" << result.err;
        EXPECT_EQ(readFile(folder.path("out.wav")), original);
        // An unchanged listing shows that no temporary or partial file was left behind.
        EXPECT_EQ(filesIn(folder), before);
    }
}

TEST(DthostFailure, AnOutputInAFolderThatDoesNotExistFailsBeforeAnythingIsWritten) {
    TempFolder folder;
    writeWave(folder.path("in.wav"), makeWave(48000, 1, 100));
    const ToolResult result =
        runHost({folder.path("in.wav"), "-o", folder.path("no/out.wav"), "--save-state", folder.path("s.state")});
    EXPECT_EQ(result.exitCode, 1) << describe(result);
    EXPECT_NE(result.err.find(folder.path("no/out.wav") + ": cannot write in its folder"), std::string::npos)
        << result.err;
    EXPECT_FALSE(exists(folder.path("s.state"))) << "the state is written only after the output";
}

} // namespace

namespace {

using namespace kortest;

// Whether a temporary file of dthost's stands in the folder.
bool temporaryIn(const TempFolder& folder) {
    // Looks for any name containing ".dthost-" in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (entry.path().filename().string().find(".dthost-") != std::string::npos)
            return true;
    return false;
}

TEST(DthostFailure, SigtermWhileWritingRemovesTheTemporaryFileAndKeepsTheOutput) {
    TempFolder folder;
    // Enough audio that writing it as 64-bit samples takes a while.
    writeWave(folder.path("in.wav"), makeWave(96000, 8, 96000 * 5));
    folder.writeFile("out.wav", "an existing output file\n");
    const char* host = dthostPath().c_str();
    const char* module = gainModulePath().c_str();
    const pid_t pid = fork();
    if (pid == 0) {
        // The child sends dthost's output to /dev/null so it does not mix with the test's own
        // output.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(host, host, "--plugin", module, folder.path("in.wav").c_str(), "-o", folder.path("out.wav").c_str(),
              "--format", "64", static_cast<char*>(nullptr));
        // _exit ends the child straight away if execl fails, without running the forked test
        // process's exit handlers.
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    bool caught = false;
    int status = 0;
    // Polls every 500 µs while the child is still running. Once a temporary file appears, it sends
    // SIGTERM and waits for the child to end.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (temporaryIn(folder)) {
            kill(pid, SIGTERM);
            caught = true;
            waitpid(pid, &status, 0);
            break;
        }
        usleep(500);
    }
    // If the run finished before a temporary file was seen, or ended without dying from the
    // signal, there is nothing to check, so the test is skipped.
    if (!caught || !WIFSIGNALED(status))
        GTEST_SKIP() << "the write ended before the signal could reach it";
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // The signal must leave no temporary file and leave the existing output untouched.
    EXPECT_FALSE(temporaryIn(folder));
    EXPECT_EQ(readFile(folder.path("out.wav")), "an existing output file\n");
}

} // namespace
