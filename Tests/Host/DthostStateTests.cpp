// dthost's presets and states with the gain effect module: factory presets by
// name in any case and by number, user presets saved and chosen again, state files that round-trip byte for
// byte, and compressed preset files handed to the plug-in as its own state.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "Host/HostTestSupport.h"

namespace {

using namespace kortest;

// Renders a constant input of 0.5 and gives the gain the output shows.
float renderedGain(const TempFolder& folder, std::vector<std::string> arguments) {
    Wave in;
    in.channels.assign(1, std::vector<float>(256, 0.5f));
    writeWave(folder.path("half.wav"), in);
    arguments.insert(arguments.begin(), {folder.path("half.wav"), "-o", folder.path("gain.wav")});
    const ToolResult result = runHost(arguments);
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    const Wave out = readWave(folder.path("gain.wav"));
    if (out.frames() != 256)
        return -1.0f;
    return out.channels[0][255] / 0.5f;
}

// A compressed preset chunk of the gain module: its record is the gain as a float.
std::string compressedPreset(float gain) {
    unsigned char record[4];
    std::memcpy(record, &gain, 4);
    std::string chunk = "aprs";
    const unsigned char size[4] = {4, 0, 0, 0};
    chunk.append(reinterpret_cast<const char*>(size), 4);
    const uLong check = adler32(adler32(0, nullptr, 0), size, 4);
    for (int i = 0; i < 4; ++i)
        chunk += static_cast<char>(check >> (8 * i));
    unsigned char packed[64];
    uLongf packedSize = sizeof packed;
    compress(packed, &packedSize, record, 4);
    chunk.append(reinterpret_cast<const char*>(packed), packedSize);
    return chunk;
}

TEST(DthostState, EveryFactoryPresetByNameInAnyCaseAndByNumber) {
    TempFolder folder;
    const std::pair<const char*, float> presets[] = {{"Unity", 1.0f}, {"Half", 0.5f}, {"Double", 2.0f},
                                                     {"half", 0.5f},  {"DOUBLE", 2.0f}, {"2", 2.0f},
                                                     {"1", 0.5f}};
    for (const auto& [name, gain] : presets) {
        SCOPED_TRACE(name);
        EXPECT_EQ(renderedGain(folder, {"--preset", name}), gain);
        // --set applies after the preset, wherever it stands on the command line.
        EXPECT_EQ(renderedGain(folder, {"--set", "Gain@0.25", "--preset", name}), 0.25f);
    }
}

TEST(DthostState, SavedStatesRoundTripByteForByte) {
    TempFolder folder;
    ToolResult result = runHost({"--set", "Gain@0.75", "--save-state", folder.path("a.state")});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    result = runHost({"--load-state", folder.path("a.state"), "--save-state", folder.path("b.state")});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const std::string first = readFile(folder.path("a.state"));
    EXPECT_EQ(first.rfind("dthost-state 1\n", 0), 0u) << first;
    EXPECT_NE(first.find("\"KorPluginState\" data"), std::string::npos) << first;
    EXPECT_EQ(readFile(folder.path("b.state")), first);
    // The state restores the value.
    EXPECT_EQ(renderedGain(folder, {"--load-state", folder.path("a.state")}), 0.75f);
    // Saving while rendering saves the state before the render.
    EXPECT_EQ(renderedGain(folder, {"--load-state", folder.path("a.state"), "--save-state", folder.path("c.state")}),
              0.75f);
    EXPECT_EQ(readFile(folder.path("c.state")), first);
}

TEST(DthostState, UserPresetsAreSavedAndChosenByName) {
    TempFolder folder;
    const ScopedEnvironment data("XDG_DATA_HOME", folder.path("data"));
    ToolResult result = runHost({"--set", "Gain@1.5", "--save-preset", "Mine"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_TRUE(exists(folder.path("data/dthost/presets/Mine.dtstate")));
    EXPECT_NE(readFile(folder.path("data/dthost/presets/Mine.dtstate")).find("\"name\" string \"Mine\""),
              std::string::npos);
    result = runHost({"--list-presets"});
    EXPECT_NE(result.out.find("user         Mine"), std::string::npos) << result.out;
    EXPECT_EQ(renderedGain(folder, {"--preset", "Mine"}), 1.5f);
    EXPECT_EQ(renderedGain(folder, {"--preset", "mINE"}), 1.5f);
    // A factory preset of the same name would come first; this one has none.
    EXPECT_EQ(renderedGain(folder, {"--preset", "Half"}), 0.5f);
}

TEST(DthostState, ACompressedPresetFileApplies) {
    TempFolder folder;
    folder.writeFile("quarter.cpf", compressedPreset(0.25f));
    EXPECT_EQ(renderedGain(folder, {"--preset", folder.path("quarter.cpf")}), 0.25f);
}

} // namespace
