// The examples that dthost --help and Host/README.md show run as written, with the
// product's module, in a folder holding the files they name (short ones); each
// command once (the editor's on the desktop without a display, below).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Host/HostTestSupport.h"

#ifdef KOR_HAS_PRODUCT_MODULE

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

// Runs one example in the folder with bash, dthost standing for the built one. An
// example that shows the editor on the desktop runs without a display: all but the
// window itself is done (the module, the input, the settings), then it ends with
// "No display for the editor".
void runExample(const TempFolder& folder, const std::string& command) {
    SCOPED_TRACE(command);
    const bool showsEditor = (command + " ").find(" --editor ") != std::string::npos;
    const std::string line = std::string(showsEditor ? "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " : "") +
                             "'" + dthostPath() + "'" + command.substr(command.find(' '));
    const ToolResult result = runTool("/bin/bash", {"-o", "pipefail", "-c", "cd '" + folder.path() + "' && " + line});
    if (showsEditor) {
        EXPECT_EQ(result.exitCode, 1) << describe(result);
        EXPECT_NE(result.err.find("No display for the editor"), std::string::npos) << result.err;
    } else {
        EXPECT_EQ(result.exitCode, 0) << describe(result);
    }
    EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
}

TEST(DthostExamples, TheExamplesOfTheHelpAndTheReadmeRun) {
    TempFolder folder;
    const ScopedEnvironment plugin("DTHOST_PLUGIN", productModulePath());
    const ScopedEnvironment config("XDG_CONFIG_HOME", folder.path("config"));
    const ScopedEnvironment data("XDG_DATA_HOME", folder.path("data"));
    Wave mix = makeWave(48000, 2, 4800);
    writeWave(folder.path("mix.wav"), mix);
    mix.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    writeWave(folder.path("mix.flac"), mix);
    writeWave(folder.path("surround.wav"), makeWave(48000, 6, 4800));
    folder.writeFile("moves.txt", "# time name value\n0.05 LFGain -6 dB\n2400f SatEnab on\n");

    const ToolResult help = runTool(dthostPath(), {"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const std::vector<std::string> fromHelp = linesStartingWith(help.out, "dthost ");
    const std::vector<std::string> fromReadme =
        linesStartingWith(readFile(buildPath("KOR_HOST_README")), "build/release/Host/dthost ");
    ASSERT_GE(fromHelp.size(), 5u) << help.out;
    ASSERT_GE(fromReadme.size(), 5u);
    // Each command once: the README's often repeat the help's.
    std::vector<std::string> commands;
    for (const std::vector<std::string>* list : {&fromHelp, &fromReadme})
        for (const std::string& example : *list) {
            std::string command = example.substr(example.find(' '));
            command = command.substr(0, command.find('#'));
            command.erase(command.find_last_not_of(' ') + 1);
            if (std::find(commands.begin(), commands.end(), command) == commands.end()) {
                commands.push_back(command);
                runExample(folder, example);
            }
        }
}

} // namespace

#endif
