// Typed values with the product's module, run as a child process: per kind of
// parameter (switch, choice, decibels, frequency, percent) a table of texts as a
// user types them, each checked by the value the plug-in holds afterwards, which
// dthost reads back and shows; parameters by full name and id; texts it cannot
// place are errors that name the parameter, the text and what it takes; the
// listing shows states, full names, units, ranges and the automation range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Host/HostTestSupport.h"

#ifdef KOR_HAS_PRODUCT_MODULE

namespace {

using namespace kortest;

// Pairs a --set argument with the line dthost prints for it once the plug-in has taken the value.
struct Typed {
    const char* setting;
    const char* readBack; // "NAME = TEXT UNIT", as dthost shows what the plug-in holds
};

// All settings go to one dthost run, so a parameter set several times ends with its last value.
// Each read-back line must come right after the one before it.
TEST(DthostValues, TypedValuesOfEveryKindReadBackAsMeant) {
    // The cases show which inputs are accepted. A comma can be the decimal mark ("-6,5" reads back
    // as -6.5 dB). A bare number for SatLPF is read as Hz (2000 reads back as 2.00k Hz).
    // "Oversmp=4" matches the name 4x rather than a state number.
    const Typed cases[] = {
        // A switch: its states in any case, the words of other programs, its numbers.
        {"SubEnab=On", "SubEnab = On"},
        {"SubEnab=on", "SubEnab = On"},
        {"SubEnab=TRUE", "SubEnab = On"},
        {"SubEnab=1", "SubEnab = On"},
        {"SubEnab=off", "SubEnab = Off"},
        {"SubEnab=no", "SubEnab = Off"},
        {"SubEnab=0", "SubEnab = Off"},
        // Choices: names, unambiguous starts.
        {"Oversmp=2x", "Oversmp = 2x"},
        {"Oversmp=4", "Oversmp = 4x"},
        {"Oversmp=AUTO", "Oversmp = Auto"},
        {"SatMode=Pumping", "SatMode = Pumping"},
        {"SatMode=pump", "SatMode = Pumping"},
        {"SatMode=n", "SatMode = Normal"},
        {"DCType=-24stp", "DCType = -24stp"},
        {"DCType=-36SFT", "DCType = -36sft"},
        {"DCType=-6", "DCType = -6"},
        // Decibels.
        {"LFGain=-6 dB", "LFGain = -6.0 dB"},
        {"LFGain=-6dB", "LFGain = -6.0 dB"},
        {"LFGain=-6", "LFGain = -6.0 dB"},
        {"LFGain=+3", "LFGain = 3.0 dB"},
        {"LFGain=-6,5", "LFGain = -6.5 dB"},
        {"LFGain=-24", "LFGain = -24.0 dB"},
        // Frequencies, in Hz or kHz.
        {"XOverFr=120 Hz", "XOverFr = 120 Hz"},
        {"XOverFr=80hz", "XOverFr = 80.0 Hz"},
        {"XOverFr=0.15 kHz", "XOverFr = 150 Hz"},
        {"SatLPF=1.2k", "SatLPF = 1.20k Hz"},
        {"SatLPF=2000", "SatLPF = 2.00k Hz"},
        // Percent.
        {"DryMix=50%", "DryMix = 50.0 %"},
        {"DryMix=12.5 %", "DryMix = 12.5 %"},
        {"DryMix=0", "DryMix = 0.0 %"},
        // By full name, the end of one, and id.
        {"modDeepThump.lf-gain=-3", "LFGain = -3.0 dB"},
        {"xover-freq=90", "XOverFr = 90.0 Hz"},
        {"plugin.modMain.oversampling=8x", "Oversmp = 8x"},
        {"dcfilter-params.freq=10", "DCFreq = 10.0 Hz"},
        {"23=-1.5", "OutGain = -1.5 dB"},
        {"lfgain=1", "LFGain = 1.0 dB"},
    };
    TempFolder folder;
    std::vector<std::string> arguments;
    // Each case becomes "--set" plus its text, keeping the table's order, which the read-back
    // check below relies on.
    for (const Typed& c : cases)
        arguments.insert(arguments.end(), {"--set", c.setting});
    // The state file's path lies in the temporary folder, so whatever is written there is removed
    // with the folder.
    arguments.insert(arguments.end(), {"--save-state", folder.path("state")});
    const ToolResult result = runProductHost(arguments);
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    // A setting that dthost accepts but warns about fails here, even when its read-back is right.
    EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
    // One line per setting, in their order.
    size_t at = 0;
    for (const Typed& c : cases) {
        const std::string line = std::string("dthost: ") + c.readBack + "\n";
        // The search starts at the end of the previous match. Requiring found == at means nothing
        // may be printed between two read-back lines. For example, the first line "dthost: SubEnab
        // = On\n" must start at offset 0.
        const size_t found = result.err.find(line, at);
        EXPECT_EQ(found, at) << c.setting << " should read back as \"" << c.readBack << "\"\n" << result.err;
        // Without this stop, every later case would fail against npos and hide the first mismatch.
        if (found == std::string::npos)
            break;
        // The next search starts after this line's newline.
        at = found + line.size();
    }
}

TEST(DthostValues, ATextThatCannotBePlacedIsAnError) {
    const struct {
        const char* setting;
        const char* message;
    } cases[] = {
        {"SubEnab=maybe", "--set SubEnab \"maybe\" is none of its states (Off, On; a state's name, its start or its "
                          "number)"},
        {"DCType=-24", "--set DCType \"-24\" is ambiguous: -24sft or -24stp"},
        {"Oversmp=9", "--set Oversmp \"9\" is not the number of one of its states (Auto, 1x, 2x, 4x, 8x)"},
        {"LFGain=30", "--set LFGain \"30\" lies outside the range; it takes a number from -24.0 to 24.0 dB"},
        {"LFGain=-6 Hz", "--set LFGain \"-6 Hz\" is not a value; it takes a number from -24.0 to 24.0 dB"},
        {"DryMix=150%", "--set DryMix \"150%\" lies outside the range; it takes a number from 0.0 to 100.0 %"},
        {"lf=3", "unknown parameter \"lf\" (--list-params shows the names)"},
    };
    // Each case runs on its own. The trailing --list-presets shows that a refused setting ends the
    // run before anything is listed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const ToolResult result = runProductHost({"--set", c.setting, "--list-presets"});
        EXPECT_EQ(result.exitCode, 1) << describe(result);
        // The whole standard error must be this one line, so no other diagnostics may come with
        // it.
        EXPECT_EQ(result.err, std::string("dthost: ") + c.message + "\n");
        EXPECT_EQ(result.out, "") << "nothing is listed after a failed setting";
    }
}

TEST(DthostValues, AutomationLinesTakeTypedValuesToo) {
    TempFolder folder;
    writeWave(folder.path("in.wav"), makeWave(48000, 2, 4800));
    // The first two lines use a unit and a choice's start. Only the third line's "-24" matches two
    // states.
    folder.writeFile("moves.txt", "0.01 xover-freq 120 Hz\n0.02 SatMode pump\n0.03 DCType -24\n");
    const ToolResult result = runProductHost(
        {folder.path("in.wav"), "-o", folder.path("out.wav"), "--automation", folder.path("moves.txt")});
    EXPECT_EQ(result.exitCode, 1) << describe(result);
    // The error names the file and the 1-based number of the refused line, here 3.
    EXPECT_EQ(result.err, "dthost: " + folder.path("moves.txt") + ":3: DCType \"-24\" is ambiguous: -24sft or -24stp\n");
    // The same automation file and output path are reused. With the choice made exact, the render
    // must succeed.
    folder.writeFile("moves.txt", "0.01 xover-freq 120 Hz\n0.02 SatMode pump\n0.03 DCType -24stp\n");
    const ToolResult fine = runProductHost(
        {folder.path("in.wav"), "-o", folder.path("out.wav"), "--automation", folder.path("moves.txt")});
    EXPECT_EQ(fine.exitCode, 0) << describe(fine);
    EXPECT_EQ(fine.err.find("warning"), std::string::npos) << fine.err;
}

TEST(DthostValues, TheListingShowsNamesUnitsRangesStatesAndTheAutomationRange) {
    const ToolResult result = runProductHost({"--list-params"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const std::string& out = result.out;
    // Returns the text from the first match of start up to its newline, or an empty string if
    // there is no match. On a last line without a newline, find gives npos and substr takes the
    // rest.
    auto line = [&](const std::string& start) {
        const size_t at = out.find(start);
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    EXPECT_EQ(line(" id"), " id  name     full name                          unit  default  automation  range or states");
    // The automation column shows 0 .. 1 in every row checked here. The last column gives the
    // parameter's own range or its states.
    EXPECT_EQ(line("  0  Bypass"),
              "  0  Bypass   -                                  -     Off      0 .. 1      Off | On");
    EXPECT_EQ(line("  1  Oversmp"),
              "  1  Oversmp  oversampling                       -     1x       0 .. 1      Auto | 1x | 2x | 4x | 8x");
    EXPECT_EQ(line("  2  XOverFr"),
              "  2  XOverFr  modDeepThump.xover-freq            Hz    100      0 .. 1      20.0 .. 300");
    EXPECT_EQ(line(" 20  DryMix"),
              " 20  DryMix   modDeepThump.drymix                %     0.0      0 .. 1      0.0 .. 100.0");
    // DCType's states come in sft/stp pairs. This is why "-24" alone is ambiguous in the error
    // tests.
    EXPECT_EQ(line(" 22  DCType"), " 22  DCType   modDeepThump.dcfilter-params.type  -     -6       0 .. 1      -6 | "
                                   "-12sft | -12stp | -18sft | -18stp | -24sft | -24stp | -30sft | -30stp | -36sft | "
                                   "-36stp");
    size_t rows = 0;
    for (char c : out)
        rows += c == '\n';
    // 25 newlines means the header and the 24 parameter rows are the only lines, with no blank or
    // summary line.
    EXPECT_EQ(rows, 25u) << "a header and 24 parameters";
}

} // namespace

#endif
