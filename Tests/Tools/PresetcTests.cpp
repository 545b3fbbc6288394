// The preset compiler, run as the build runs it, on a small description of its own:
// items made through the definitions (paths, layouts, groups, values read from the
// parameters' own texts, the older stored name), banks and bank lists in their
// blocks, and every refusal naming the source file and line.
#include "Audio/Presets/CAudioPreset.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Streams/CMemoryReader.h"
#include "Support/BuildPaths.h"
#include "Support/ErrorChain.h"
#include "Support/PresetBlocks.h"
#include "Support/ToolProcess.h"
#include "Tools/ToolPaths.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kortest;

namespace {

// Resolved once for the whole test binary from the build's paths; every test here runs the preset
// compiler through this path.
const std::string kPresetc = kortest::buildPath("KOR_PRESETC_PATH");

const char* const kHeader = "format bank\nregistry 9qkx\ndefinitions audio.modMain\n";

// Each test gets a fresh TempFolder. SetUp compiles the parameters fixture into params.bin before
// any test body, because compile passes that file to the preset compiler as its first argument.
class Presetc : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed description compile stops the test here, so later refusals cannot come from a
        // missing params.bin.
        ASSERT_EQ(
            runTool(xmlcPath(), {fixturePath("Presets/Parameters.xml"), folder.path("params.bin")}).exitCode,
            0);
    }

    // Each call overwrites the same presets.txt and targets the same out.bin. The refusal tests
    // rely on that fixed path appearing in the compiler's messages.
    ToolResult compile(const std::string& source) {
        writeFile(folder.path("presets.txt"), source);
        return runTool(kPresetc, {folder.path("params.bin"), folder.path("presets.txt"), folder.path("out.bin")});
    }

    // The output read as the bank loader reads it.
    void readBank(kor::CAudioPresetBank& bank) {
        std::string error;
        // Only the payload of the block tagged "abnk" is read; the error text must stay empty for
        // the block to count as found.
        const std::vector<uint8_t> payload = blockPayload(readBytes(folder.path("out.bin")), kor::tag("abnk"), error);
        ASSERT_EQ(error, "");
        kor::CMemoryReader reader(payload.data(), static_cast<int>(payload.size()));
        // The import's result is turned into its message lines; an empty list means the bank
        // loaded.
        ASSERT_EQ(takeChain(bank.importData(reader)), std::vector<std::string>{});
        long long end = 0;
        // The reader must stop exactly at the payload's end, so bytes the importer left unread
        // fail the test.
        reader.getPosition(end);
        EXPECT_EQ(end, static_cast<long long>(payload.size()));
    }

    TempFolder folder;
};

// Keys come in the preset's own iteration order. The expectations list them sorted by name, not in
// source order.
std::vector<std::string> itemNames(const kor::CAudioPreset& preset) {
    std::vector<std::string> names;
    for (const auto& node : preset.items)
        names.push_back(str(node.key));
    return names;
}

// A missing item yields a default-constructed DecodedItem instead of failing here, so tests that
// need the item assert ok before reading its fields.
DecodedItem item(const kor::CAudioPreset& preset, const char* name) {
    const auto* node = preset.items.findNode(kor::CString(name));
    return node != nullptr ? decodeItem(node->value) : DecodedItem();
}

TEST_F(Presetc, ItemsAreTheParametersExportsOfTheSourceValues) {
    // The source covers each way of writing a value: default, a state name, a number that is also
    // a state name, a gain, percentages split into groups by ';', quoted texts with commas and
    // '#', and stored-as.
    const ToolResult run = compile(std::string(kHeader) +
                                   "bank \"Factory ROM\"\n"
                                   "preset \"Default\"   # every value its default\n"
                                   "  modDeepThump.drymix = default\n"
                                   "  io-params.group-names = default\n"
                                   "preset \"Other\"\n"
                                   "  modDeepThump.xover-type = -12      # a state name that looks like a number\n"
                                   "  modDeepThump.sat-mode = Pumping\n"
                                   "  modDeepThump.lf-gain = -6.0\n"
                                   "  modDeepThump.drymix = 0; 0; 50; 50.0; 0; 0; 0; 100\n"
                                   "  modDeepThump.xover-freq = 80\n"
                                   "  io-params.group-names = Mid, Side, \"3\", 4, 5, 6, 7, \"eight, # last\"\n"
                                   "  oversampling stored-as io-params.oversampling = 2x\n");
    // Success means exit code 0 and nothing on stderr, so any warning would fail the test.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    kor::CAudioPresetBank bank;
    readBank(bank);
    EXPECT_EQ(str(bank.name), "Factory ROM");
    ASSERT_EQ(bank.getCount(), 2);
    EXPECT_EQ(str(bank.getPreset(0).name), "9qkx:Default");
    EXPECT_EQ(str(bank.getPreset(1).name), "9qkx:Other");
    // Here "Default" holds only the two items its source names, listed in sorted order.
    EXPECT_EQ(itemNames(bank.getPreset(0)),
              (std::vector<std::string>{"io-params.group-names", "modDeepThump.drymix"}));
    EXPECT_EQ(itemNames(bank.getPreset(1)),
              (std::vector<std::string>{"io-params.group-names", "io-params.oversampling", "modDeepThump.drymix",
                                        "modDeepThump.lf-gain", "modDeepThump.sat-mode", "modDeepThump.xover-freq",
                                        "modDeepThump.xover-type"}));

    // A parameter of the channel groups holds the project's eight groups.
    const DecodedItem defaults = item(bank.getPreset(0), "modDeepThump.drymix");
    ASSERT_TRUE(defaults.ok);
    EXPECT_EQ(defaults.path, "audio.modMain.modDeepThump.drymix");
    EXPECT_EQ(defaults.version, 1);
    EXPECT_EQ(defaults.elementSize, 1);
    EXPECT_EQ(defaults.dataType, 0);
    // "default" gives one value for each group: 8 groups of a one-element drymix, all 0.0.
    EXPECT_EQ(defaults.groupCount, 8);
    EXPECT_EQ(defaults.reals, std::vector<std::vector<double>>(8, {0.0}));
    const DecodedItem names = item(bank.getPreset(0), "io-params.group-names");
    ASSERT_TRUE(names.ok);
    EXPECT_EQ(names.dataType, 1);
    EXPECT_EQ(names.groupCount, 1);
    // The default texts are one group of eight names, "1" through "8".
    EXPECT_EQ(names.texts, (std::vector<std::vector<std::string>>{{"1", "2", "3", "4", "5", "6", "7", "8"}}));

    const kor::CAudioPreset& other = bank.getPreset(1);
    // Percentages are stored as fractions: 50 and 50.0 become 0.5 and 100 becomes 1.0. The eight
    // ';'-separated parts map one-to-one onto the eight groups.
    EXPECT_EQ(item(other, "modDeepThump.drymix").reals,
              (std::vector<std::vector<double>>{{0.0}, {0.0}, {0.5}, {0.5}, {0.0}, {0.0}, {0.0}, {1.0}}));
    const DecodedItem gain = item(other, "modDeepThump.lf-gain");
    ASSERT_EQ(gain.groupCount, 8);
    for (const auto& group : gain.reals) {
        ASSERT_EQ(group.size(), 1u);
        // A single -6.0 fills all 8 groups, stored as 10^(-6/20), about 0.501, within 1e-15.
        EXPECT_NEAR(group[0], std::pow(10.0, -6.0 / 20.0), 1e-15);
    }
    // "Pumping" is stored as its state index 1, repeated in every group.
    EXPECT_EQ(item(other, "modDeepThump.sat-mode").reals, std::vector<std::vector<double>>(8, {1.0}));
    // "-12" matches a state name before it could be read as a number, so it is stored as index 1,
    // not -12.
    EXPECT_EQ(item(other, "modDeepThump.xover-type").reals, std::vector<std::vector<double>>(8, {1.0}));
    // xover-freq has a single group, so 80 is stored once.
    EXPECT_EQ(item(other, "modDeepThump.xover-freq").reals, (std::vector<std::vector<double>>{{80.0}}));
    EXPECT_EQ(item(other, "io-params.group-names").texts,
              (std::vector<std::vector<std::string>>{{"Mid", "Side", "3", "4", "5", "6", "7", "eight, # last"}}));
    // The older name: stored under it, with the path its definition had.
    const DecodedItem oversampling = item(other, "io-params.oversampling");
    ASSERT_TRUE(oversampling.ok);
    EXPECT_EQ(oversampling.path, "audio.modMain.io-params.oversampling");
    // "2x" is read through the parameter's own texts and stored as 2.0.
    EXPECT_EQ(oversampling.reals, (std::vector<std::vector<double>>{{2.0}}));
}

TEST_F(Presetc, ListFormatWritesEveryBankInOrder) {
    // In list format an empty bank name is accepted and each further bank line starts a new bank.
    // The 'bank' format refuses a second bank (see the last refusal).
    const ToolResult run = compile("format list\nregistry KRIO\ndefinitions audio.modMain.io-params\n"
                                   "bank \"\"\n"
                                   "preset \"Stereo\"\n  in-routing = default\n"
                                   "preset \"Mono\"\n  in-routing = 1,1,0,0,0,0,0,0\n"
                                   "bank \"More\"\n"
                                   "preset \"Swapped\"\n  in-routing = 2,1,0,0,0,0,0,0\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string error;
    // A list is written to an "alst" block rather than "abnk".
    const std::vector<uint8_t> payload = blockPayload(readBytes(folder.path("out.bin")), kor::tag("alst"), error);
    ASSERT_EQ(error, "");
    kor::CMemoryReader reader(payload.data(), static_cast<int>(payload.size()));
    kor::CAudioPresetBankList list;
    ASSERT_EQ(takeChain(list.importData(reader)), std::vector<std::string>{});
    ASSERT_EQ(list.banks.getCount(), 2);
    EXPECT_EQ(str(list.banks[0].name), "");
    ASSERT_EQ(list.banks[0].getCount(), 2);
    EXPECT_EQ(str(list.banks[0].getPreset(1).name), "KRIO:Mono");
    // in-routing is one group of 8 elements, unlike drymix's 8 groups of one element each.
    EXPECT_EQ(item(list.banks[0].getPreset(1), "in-routing").reals,
              (std::vector<std::vector<double>>{{1, 1, 0, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(str(list.banks[1].name), "More");
    EXPECT_EQ(str(list.banks[1].getPreset(0).name), "KRIO:Swapped");
}

// line is the line of presets.txt the error must name; message only has to appear somewhere on
// stderr.
struct Refusal {
    const char* source; // after the header, bank and preset lines (so the first line here is line 6)
    int line;
    const char* message;
};

const Refusal kRefusals[] = {
    {"  modDeepThump.lf-gain = 30.0\n", 6, "'30.0' is outside the range of 'modDeepThump.lf-gain' (-24.0 to 24.0)"},
    {"  modDeepThump.drymix = 0\n  modDeepThump.lf-gain = -6.05\n", 7,
     "'-6.05' does not read back: 'modDeepThump.lf-gain' shows it as '-6.1'"},
    {"  modDeepThump.drymix = 50.05\n", 6, "'50.05' does not read back: 'modDeepThump.drymix' shows it as '50.1'"},
    {"  modDeepThump.xover-type = 3\n", 6, "'3' is outside the range of 'modDeepThump.xover-type'"},
    {"  io-params.in-routing = 17, 0, 0, 0, 0, 0, 0, 0\n", 6, "'17' is outside the range of 'io-params.in-routing'"},
    {"  modDeepThump.sat-mode = Loud\n", 6, "'Loud' is no value of 'modDeepThump.sat-mode'"},
    {"  io-params.in-routing = 1,2\n", 6, "'io-params.in-routing' has 8 elements in group 0, 2 given"},
    {"  modDeepThump.drymix = 1;2\n", 6, "'modDeepThump.drymix' has 8 groups, 2 given"},
    {"  modDeepThump.drymix = 1*2\n", 6, "an element of 'modDeepThump.drymix' has 1 position, 2 given"},
    {"  modDeepThump.lf-mute = Off\n", 6, "'modDeepThump.lf-mute' is not storable"},
    {"  modDeepThump.missing = 1\n", 6, "no parameter definition 'audio.modMain.modDeepThump.missing'"},
    {"  modDeepThump.drymix = 0\n  modDeepThump.drymix = 10\n", 7,
     "the preset already has an item 'modDeepThump.drymix'"},
    {"  io-params.group-names = \"open\n", 6, "a quoted text is not closed"},
    {"  modDeepThump.drymix = 10,\n", 6, "a value is missing"},
    {"  modDeepThump.drymix 10\n", 6, "expected '=' or 'stored-as' after the parameter name"},
    {"\n\nformat list\n", 8, "'format' must come before the first bank"},
    {"  modDeepThump.drymix = 10\nbank \"Second\"\n", 7, "a 'bank' format holds exactly one bank"},
};

TEST_F(Presetc, RefusalsNameTheFileAndLineAndLeaveTheOutputAlone) {
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.source);
        // out.bin is filled with "earlier" beforehand. A refused compile must leave it unchanged
        // and must not leave out.bin.tmp behind.
        writeFile(folder.path("out.bin"), "earlier");
        const ToolResult run = compile(std::string(kHeader) + "bank \"B\"\npreset \"P\"\n" + refusal.source);
        EXPECT_EQ(run.exitCode, 1);
        const std::string prefix = folder.path("presets.txt") + ":" + std::to_string(refusal.line) + ": error: ";
        EXPECT_EQ(run.err.substr(0, prefix.size()), prefix) << run.err;
        EXPECT_NE(run.err.find(refusal.message), std::string::npos) << run.err;
        EXPECT_EQ(readFile(folder.path("out.bin")), "earlier");
        EXPECT_FALSE(exists(folder.path("out.bin.tmp")));
    }
}

// These sources lack part of the header. Each error names the line where the missing directive was
// due: the first bank line (3), or the line after the end of the text (3) when there is no bank.
TEST_F(Presetc, SourcesWithoutTheirDirectivesAreRefused) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"registry 9qkx\ndefinitions audio.modMain\nbank \"B\"\n", ":3: error: 'format' must come before the first bank"},
        {"format bank\ndefinitions audio.modMain\nbank \"B\"\n", ":3: error: 'registry' must come before the first bank"},
        {"format bank\nregistry 9qkx\nbank \"B\"\n", ":3: error: 'definitions' must come before the first bank"},
        {"format bank\nregistry 9qkx\n", ":3: error: the text has no bank"},
        {"format bank\nregistry 9qkx\ndefinitions audio.modMain\n  drymix = 1\n", ":4: error: an item outside a preset"},
        {"format bank\nformat bank\n", ":2: error: 'format' given twice"},
        {"format bundle\n", ":1: error: the format is 'bank' or 'list', not 'bundle'"},
    };
    for (const auto& c : cases) {
        const ToolResult run = compile(c.source);
        EXPECT_EQ(run.exitCode, 1) << c.source;
        // Only the ":line: error: ..." part is matched, since the path in front of it depends on
        // the temporary folder.
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

// Exit code 2 covers bad usage and unreadable inputs, apart from 1 for a refused source. A single
// argument is bad usage.
TEST_F(Presetc, UsageAndUnreadableInputsExitWithTwo) {
    EXPECT_EQ(runTool(kPresetc, {folder.path("params.bin")}).exitCode, 2);
    writeFile(folder.path("presets.txt"), std::string(kHeader) + "bank \"B\"\n");
    const ToolResult noDescription =
        runTool(kPresetc, {folder.path("missing.bin"), folder.path("presets.txt"), folder.path("out.bin")});
    EXPECT_EQ(noDescription.exitCode, 2);
    // A params path that does not exist is reported as a description that does not load.
    EXPECT_NE(noDescription.err.find("the description does not load"), std::string::npos) << noDescription.err;
    // A missing source file also exits with 2.
    EXPECT_EQ(runTool(kPresetc, {folder.path("params.bin"), folder.path("none.txt"), folder.path("out.bin")})
                  .exitCode,
              2);
}

} // namespace
