// The examples that dthost --help and Host/README.md show run as written, with the
// product's module, in a folder holding the files they name (short ones).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Host/HostTestSupport.h"

#if defined(KOR_PRODUCT_MODULE_PATH) && defined(KOR_HOST_README)

namespace {

using namespace kortest;

// The lines of text that start with lead (after blanks), lead included.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& lead) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, lead.size(), lead) == 0)
            lines.push_back(line.substr(first));
        start = end + 1;
    }
    return lines;
}

// Runs one example in the folder with bash, dthost standing for the built one.
void runExample(const TempFolder& folder, std::string command, const std::string& lead) {
    SCOPED_TRACE(command);
    command.replace(0, lead.size(), std::string("'") + KOR_DTHOST_PATH + "'");
    const ToolResult result = runTool("/bin/bash", {"-o", "pipefail", "-c", "cd '" + folder.path() + "' && " + command});
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
}

class DthostExamples : public ::testing::Test {
protected:
    void SetUp() override {
        Wave mix = makeWave(48000, 2, 9600);
        writeWave(folder_.path("mix.wav"), mix);
        mix.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        writeWave(folder_.path("mix.flac"), mix);
        writeWave(folder_.path("surround.wav"), makeWave(48000, 6, 9600));
        folder_.writeFile("moves.txt", "# time name value\n0.05 LFGain -6 dB\n4800f SatEnab on\n");
    }

    TempFolder folder_;
    ScopedEnvironment plugin_{"DTHOST_PLUGIN", KOR_PRODUCT_MODULE_PATH};
    ScopedEnvironment config_{"XDG_CONFIG_HOME", folder_.path("config")};
    ScopedEnvironment data_{"XDG_DATA_HOME", folder_.path("data")};
};

TEST_F(DthostExamples, TheHelpsExamplesRun) {
    const ToolResult help = runTool(KOR_DTHOST_PATH, {"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const std::vector<std::string> examples = linesStartingWith(help.out, "dthost ");
    ASSERT_GE(examples.size(), 5u) << help.out;
    for (const std::string& example : examples)
        runExample(folder_, example, "dthost");
}

TEST_F(DthostExamples, TheReadmesExamplesRun) {
    const std::string lead = "build/release/Host/dthost";
    const std::vector<std::string> examples = linesStartingWith(readFile(KOR_HOST_README), lead + " ");
    ASSERT_GE(examples.size(), 5u);
    for (const std::string& example : examples)
        runExample(folder_, example, lead);
}

} // namespace

#endif
