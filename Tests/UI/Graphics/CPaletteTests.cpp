// Palettes: the stream form, lookups with variant families and the default colour,
// refusals of damaged streams, and the palette object's "file" loads.
#include "UI/Graphics/CPalette.h"
#include "UI/Graphics/CPaletteObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Support/EditorTree.h"
#include "Support/ErrorChain.h"
#include "Support/GraphicsFixtures.h"
#include "Support/RecordingConsole.h"
#include "Support/TempFolder.h"
#include "Support/TestStreams.h"

namespace {

using namespace kor;
using kortest::takeChain;
using Bytes = std::vector<uint8_t>;

// Writes v as four bytes, least significant first, so 2 becomes 02 00 00 00; the tests build their
// streams by hand with this and the next helper.
void palettePutU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// A string is its byte length as a four-byte count followed by the raw bytes with no terminator,
// so "Knob" takes 4 + 4 = 8 bytes.
void palettePutString(Bytes& out, const std::string& text) {
    palettePutU32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}
// Appends the colour's own stream form, captured through a collecting output; a nonzero result
// from writeToStream fails the test, but the collected bytes are still appended.
void putColor(Bytes& out, const CColor& color) {
    kortest::CollectingOutput collected;
    EXPECT_EQ(color.writeToStream(collected), 0u);
    out.insert(out.end(), collected.bytes.begin(), collected.bytes.end());
}
// Only r, g, b and opacity vary between test colours; the other two arguments to assign are fixed
// at 0.5 and 0.0.
CColor shade(int r, int g, int b, double opacity = 1.0) {
    CColor color;
    color.assign(r, g, b, 0.5, opacity, 0.0);
    return color;
}
// Compares the whole object byte for byte, so every field counts; a null pointer never matches.
bool sameColor(const CColor* a, const CColor& b) {
    return a != nullptr && std::memcmp(static_cast<const void*>(a), static_cast<const void*>(&b), sizeof(CColor)) == 0;
}

class PaletteTest : public ::testing::Test {
protected:
    // Stores the fixture palette and loads those bytes into palette; the load must leave an empty
    // error chain, so every test starts from a round-tripped copy it can compare with source.
    void SetUp() override {
        kortest::buildFixturePalette(source);
        bytes = kortest::storeToBytes(source);
        ASSERT_FALSE(bytes.empty());
        ASSERT_EQ(takeChain(kortest::loadFromBytes(palette, bytes)), std::vector<std::string>{});
    }
    CPalette source;
    CPalette palette;
    Bytes bytes;
};

TEST_F(PaletteTest, PlainColoursAndFamilyMembersAreFound) {
    kortest::RecordingConsole console;
    EXPECT_TRUE(sameColor(palette.findColor("Knob", 0.0), *source.findColor("Knob", 0.0)));
    // A family member is named "family|index"; a family lookup picks the member lround(level × 31)
    // in this fixture, so level 0 gives member 0.
    EXPECT_EQ(palette.findColor("Alarm", 0.0), palette.findColor("Alarm|0", 0.0));
    EXPECT_EQ(palette.findColor("Alarm", 0.5), palette.findColor("Alarm|16", 0.0)); // lround(15.5)
    EXPECT_EQ(palette.findColor("Alarm", 1.0), palette.findColor("Alarm|31", 0.0));
    // A plain colour ignores the level.
    EXPECT_EQ(palette.findColor("Alarm|3", 0.7), palette.findColor("Alarm|3", 0.0));
    // Lookups that find an entry write nothing to the console.
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(PaletteTest, AMissingNameLogsItAndGivesTheDefault) {
    kortest::RecordingConsole console;
    // The default is a separate copy of the "Default" entry, so its pointer differs from the
    // entry's while its bytes match.
    const CColor* fallback = palette.getDefaultColor();
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(sameColor(fallback, *source.findColor("Default", 0.0)));
    EXPECT_NE(fallback, palette.findColor("Default", 0.0)); // a copy, not the entry
    // Out-of-range levels still build a member name and log it when it is missing: 2.0 × 31 gives
    // 'Alarm|62' and -1.0 gives 'Alarm|-31'.
    EXPECT_EQ(palette.findColor("Alarm", 2.0), fallback);
    EXPECT_EQ(palette.findColor("Alarm", -1.0), fallback);
    EXPECT_EQ(palette.findColor("Nothing", 0.0), fallback);
    // A level whose member number is not a number in the int range names the family.
    EXPECT_EQ(palette.findColor("Alarm", std::numeric_limits<double>::quiet_NaN()), fallback);
    EXPECT_EQ(palette.findColor("Alarm", 1e300), fallback);
    // One line per failed lookup, in call order; the NaN and 1e300 levels log the bare family
    // name.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"Color not found: 'Alarm|62'", "Color not found: 'Alarm|-31'",
                                                         "Color not found: 'Nothing'", "Color not found: 'Alarm'",
                                                         "Color not found: 'Alarm'"}));
}

TEST_F(PaletteTest, ALongMissingNameIsCutInTheLogLine) {
    kortest::RecordingConsole console;
    // A 5000-character missing name makes one log line cut to 1023 characters that still begins
    // with the usual prefix.
    palette.findColor(CString(std::string(5000, 'x').c_str()), 0.0);
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0].size(), 1023u);
    EXPECT_EQ(console.lines()[0].rfind("Color not found: 'xxx", 0), 0u);
}

TEST_F(PaletteTest, StoreLoadStoreIsIdenticalWithNamesInUnsignedOrder) {
    CPalette named;
    // Bytes above 127 must sort after ASCII letters under unsigned order, so this name comes last.
    named.setColor(CString("\xC3\xA9t\xC3\xA9"), shade(1, 2, 3)); // stored as 8-bit characters above 127
    named.setColor("Zebra", shade(4, 5, 6, 0.25));
    named.setColor("apple", shade(7, 8, 9));
    named.setFamily("b", 2);
    named.setFamily("A", 3);
    const Bytes first = kortest::storeToBytes(named);
    CPalette loaded;
    ASSERT_EQ(takeChain(kortest::loadFromBytes(loaded, first)), std::vector<std::string>{});
    EXPECT_EQ(kortest::storeToBytes(loaded), first);
    std::vector<std::string> names;
    for (const auto& node : loaded.getColors())
        names.push_back(kortest::str(node.key));
    // Unsigned byte order puts 'Z' (0x5A) before 'a' (0x61), and both before the 0xC3 name,
    // whatever order setColor was called in.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Zebra");
    EXPECT_EQ(names[1], "apple");
    // The fixture also re-stores to exactly the bytes it was loaded from.
    EXPECT_EQ(kortest::storeToBytes(palette), bytes);
}

TEST(Palette, VersionTwoLoadsEmptyWithSuccess) {
    Bytes stream;
    palettePutU32(stream, 2);
    palettePutU32(stream, 1); // never read
    CPalette palette;
    palette.setColor("Old", shade(1, 1, 1));
    EXPECT_EQ(takeChain(kortest::loadFromBytes(palette, stream)), std::vector<std::string>{});
    // A version-2 stream loads with success but clears what the palette held before.
    EXPECT_EQ(palette.getColors().getCount(), 0);
    kortest::RecordingConsole console;
    // "Old" went with the clear, so the lookup falls back to the default.
    EXPECT_EQ(palette.findColor("Old", 0.0), palette.getDefaultColor());
}

TEST(Palette, TheLaterOfTwoEntriesOfOneNameWins) {
    Bytes stream;
    palettePutU32(stream, 1);
    palettePutU32(stream, 2);
    palettePutString(stream, "Knob");
    putColor(stream, shade(10, 20, 30));
    palettePutString(stream, "Knob");
    putColor(stream, shade(200, 100, 50));
    // A family count of zero ends the stream after the two colour entries.
    palettePutU32(stream, 0);
    CPalette palette;
    kortest::RecordingConsole console;
    ASSERT_EQ(takeChain(kortest::loadFromBytes(palette, stream)), std::vector<std::string>{});
    // Both entries share one key, so one entry remains and it holds the later colour.
    EXPECT_EQ(palette.getColors().getCount(), 1);
    EXPECT_TRUE(sameColor(palette.findColor("Knob", 0.0), shade(200, 100, 50)));
}

TEST(Palette, WithoutColoursTheDefaultIsTransparentBlackAndOneLineIsLogged) {
    Bytes stream;
    palettePutU32(stream, 1);
    palettePutU32(stream, 0);
    palettePutU32(stream, 0);
    CPalette palette;
    kortest::RecordingConsole console;
    ASSERT_EQ(takeChain(kortest::loadFromBytes(palette, stream)), std::vector<std::string>{});
    // The only line logged is the load's own search for "Default", which is missing here.
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Color not found: 'Default'"});
    // With no "Default" entry the default colour is a default-constructed CColor.
    EXPECT_TRUE(sameColor(palette.getDefaultColor(), CColor()));
    EXPECT_EQ(palette.findColor("Knob", 0.0), palette.getDefaultColor());
}

TEST(Palette, ANewPaletteAlreadyHasADefaultColour) {
    CPalette palette;
    kortest::RecordingConsole console;
    // Even before any load, a missing name gives a colour equal to CColor().
    EXPECT_TRUE(sameColor(palette.findColor("Knob", 0.0), CColor()));
}

// A null message means only the "Invalid variant count " prefix of the first line is checked.
struct Refusal {
    const char* name;
    Bytes stream;
    const char* message;
};

// A version-1 header with a colour count and nothing after it.
Bytes header(uint32_t colours) {
    Bytes b;
    palettePutU32(b, 1);
    palettePutU32(b, colours);
    return b;
}

std::vector<Refusal> refusals() {
    std::vector<Refusal> cases;
    // Two colours need at least 2 × 780 bytes, but none follow the header.
    cases.push_back({"moreColoursThanBytes", header(2), "Invalid colour count 2 (at most 65536, each at least 780 bytes)."});
    // Above the cap, whatever the bytes left.
    cases.push_back({"colourCap", header(65537), "Invalid colour count 65537 (at most 65536, each at least 780 bytes)."});
    // Three families need at least 3 × 8 = 24 bytes, but only one family follows: the string "A"
    // (4 + 1 bytes) plus a count, 9 bytes in all.
    Bytes families = header(0);
    palettePutU32(families, 3);
    palettePutString(families, "A");
    palettePutU32(families, 1);
    cases.push_back({"moreFamiliesThanBytes", families, "Invalid family count 3 (at most 65536, each at least 8 bytes)."});
    // A variant count of 0, one above the 65536 cap, or the largest u32 is each refused; the exact
    // message is not pinned.
    for (uint32_t n : {0u, 65537u, 0xFFFFFFFFu}) {
        Bytes variants = header(0);
        palettePutU32(variants, 1);
        palettePutString(variants, "Alarm");
        palettePutU32(variants, n);
        cases.push_back({"variants", variants, nullptr});
    }
    return cases;
}

TEST(Palette, DamagedCountsAreRefusedWithAMessage) {
    for (const Refusal& c : refusals()) {
        CPalette palette;
        kortest::RecordingConsole console;
        const std::vector<std::string> lines = takeChain(kortest::loadFromBytes(palette, c.stream));
        // Every case must return at least one error line; the first line is the loader's message.
        ASSERT_FALSE(lines.empty()) << c.name;
        if (c.message)
            EXPECT_EQ(lines[0], c.message) << c.name;
        else
            EXPECT_EQ(lines[0].rfind("Invalid variant count ", 0), 0u) << c.name << ": " << lines[0];
    }
}

TEST_F(PaletteTest, EveryTruncationFailsWithAMessage) {
    kortest::RecordingConsole console;
    // Every cut in the header and the first entries, then one in 61 bytes and the
    // last entries' bytes.
    for (size_t cut = 0; cut < bytes.size(); cut += (cut < 1600 || cut + 40 > bytes.size()) ? 1 : 61) {
        // Every prefix shorter than the full stream, from the empty one up, must fail; steps are
        // single bytes below 1600 and within the last 40 bytes, and 61 bytes in between.
        CPalette cutPalette;
        const Bytes part(bytes.begin(), bytes.begin() + cut);
        const std::vector<std::string> lines = takeChain(kortest::loadFromBytes(cutPalette, part));
        ASSERT_FALSE(lines.empty()) << "cut at " << cut;
        // The chain's last line must begin with the palette source's location prefix.
        EXPECT_EQ(lines.back().rfind("Sources/UI/Graphics/CPalette( ", 0), 0u) << cut;
    }
}

// The palette object in an editor tree, loading from files of a temporary folder.
class PaletteObjectTest : public kortest::EditorTreeTest {
protected:
    // Registers the class under "palette", creates the object "pal" under ui, then writes the
    // stored fixture as Default.pal and its first 100 bytes as Short.pal.
    void SetUp() override {
        EditorTreeTest::SetUp();
        kortest::registerClass<CPaletteObject>("palette");
        object = make<CPaletteObject>(ui, "palette", "pal");
        CPalette fixture;
        kortest::buildFixturePalette(fixture);
        const Bytes stored = kortest::storeToBytes(fixture);
        folder.writeFile("Default.pal", std::string(stored.begin(), stored.end()));
        folder.writeFile("Short.pal", std::string(stored.begin(), stored.begin() + 100));
    }
    // Sets the "file" attribute with true as the last argument; the returned error code becomes
    // chain lines through takeChain.
    unsigned long setFile(const std::string& name) { return object->setAttribute("file", name.c_str(), true); }

    kortest::TempFolder folder;
    CPaletteObject* object = nullptr;
};

TEST_F(PaletteObjectTest, AFileLoadsAndAFailedLoadKeepsThePalette) {
    kortest::RecordingConsole console;
    EXPECT_EQ(object->getPalette(), nullptr);
    ASSERT_EQ(takeChain(setFile(folder.path("Default.pal"))), std::vector<std::string>{});
    CPalette* loaded = object->getPalette();
    ASSERT_NE(loaded, nullptr);
    // The fixture palette holds 34 colours.
    EXPECT_EQ(loaded->getColors().getCount(), 34);

    // A missing file gives at least two lines, one of which names the object as ui.pal.
    std::vector<std::string> lines = takeChain(setFile(folder.path("Missing.pal")));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find(") // ui.pal") != std::string::npos; }),
              lines.end());
    // A failed load leaves the previously loaded palette object in place.
    EXPECT_EQ(object->getPalette(), loaded);

    EXPECT_FALSE(takeChain(setFile(folder.path("Short.pal"))).empty());
    EXPECT_EQ(object->getPalette(), loaded);

    // An empty file name returns no error and keeps the palette.
    EXPECT_EQ(takeChain(setFile("")), std::vector<std::string>{});
    EXPECT_EQ(object->getPalette(), loaded);
}

TEST_F(PaletteObjectTest, AnEmbeddedResourceLoadsByItsName) {
    CPalette fixture;
    kortest::buildFixturePalette(fixture);
    // The bytes are registered in memory under this name, and setFile finds them there rather than
    // in the temporary folder.
    kortest::registerEmbedded("../../../Gfx/Palettes/Fixture.pal", kortest::storeToBytes(fixture));
    ASSERT_EQ(takeChain(setFile("../../../Gfx/Palettes/Fixture.pal")), std::vector<std::string>{});
    ASSERT_NE(object->getPalette(), nullptr);
    // "Knob" resolves to its own entry, not the fallback, so the embedded bytes were really
    // loaded.
    EXPECT_NE(object->getPalette()->findColor("Knob", 0.0), object->getPalette()->getDefaultColor());
}

} // namespace
