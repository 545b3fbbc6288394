// The colour table of a view: names composed of the base colour, a suffix and the
// colour state, resolved lazily in the root table's palette.
#include "UI/Views/CViewColors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/RecordingConsole.h"
#include "UI/Views/ViewFixture.h"

namespace {

using namespace kor;
using kortest::RGB;

// Two palettes loaded from bytes that differ by one flag. The root table is its own root and holds
// the palette; the table under test uses it as root with base colour "Button".
class ViewColorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(kortest::loadFromBytes(palette, kortest::paletteBytes(false)), 0u);
        ASSERT_EQ(kortest::loadFromBytes(other, kortest::paletteBytes(true)), 0u);
        // The root table points at itself before it is given the palette that every table under it
        // reads.
        rootTable.setRootColors(&rootTable);
        rootTable.setPalette(&palette);
        table.setRootColors(&rootTable);
        table.setBaseColor("Button");
    }
    // The colour's RGB is taken from the last entry (255) of each channel ramp.
    static RGB of(const CColor* c) { return RGB{c->rampR[255], c->rampG[255], c->rampB[255]}; }
    // Expected colours come from the first palette only.
    static RGB named(const char* name) { return kortest::paletteColors(false).at(name); }

    CPalette palette;
    CPalette other;
    CViewColors rootTable;
    CViewColors table;
};

// The first use of a colour state appends it and marks a rebuild. After that, switching between ""
// and "Hover" only selects, and the table holds exactly those two states.
TEST_F(ViewColorsTest, ColourStatesSwitchWithoutARebuildOnceUsed) {
    EXPECT_EQ(of(table.getColor(0)), named("Button"));
    table.selectColorState("Hover");
    EXPECT_TRUE(table.isRebuildNeeded) << "a new state is appended";
    EXPECT_EQ(of(table.getColor(0)), named("Button_Hover"));
    table.selectColorState("");
    EXPECT_FALSE(table.isRebuildNeeded) << "both states are in the table already";
    EXPECT_EQ(of(table.getColor(0)), named("Button"));
    table.selectColorState("Hover");
    EXPECT_FALSE(table.isRebuildNeeded);
    EXPECT_EQ(table.colorStates.getCount(), 2);
}

TEST_F(ViewColorsTest, SuffixesAndTheirNames) {
    // Writing entry 4 grows the name list to five entries and leaves the entries between empty.
    table.setColor(1, "Text");
    table.setColor(2, "/HoveredParagraph");
    table.setColor(4, "Outer");
    EXPECT_EQ(table.colorNames.getCount(), 5);
    EXPECT_EQ(kortest::str(table.colorNames[3]), "") << "entries 1 to 3 were made empty";
    EXPECT_EQ(of(table.getColor(1)), named("ButtonText"));
    // A leading "/" drops the base colour, so the name is taken as written.
    EXPECT_EQ(of(table.getColor(2)), named("HoveredParagraph"));
    EXPECT_EQ(of(table.getColor(3)), named("Button")) << "an empty suffix is the base colour";
    EXPECT_EQ(of(table.getColor(4)), named("ButtonOuter"));
    // A name is built as base, then suffix, then "_" and the state: "Button" + "Text" + "_Hover".
    EXPECT_EQ(kortest::str(table.resolveName("Text", "Hover")), "ButtonText_Hover");
    EXPECT_EQ(kortest::str(table.resolveName("/HoveredParagraph", "")), "HoveredParagraph");

    // After update, writing a name equal to the current one does not mark a rebuild.
    table.update();
    table.setColor(1, "Text");
    EXPECT_FALSE(table.isRebuildNeeded) << "the same name marks nothing";
    table.setSlotColor(0, "");
    EXPECT_FALSE(table.isRebuildNeeded);
}

// The gradient position selects an entry of the "Ramp" colour: 0 gives "Ramp|0", 1.0 gives
// "Ramp|3", and 0.5 gives 1.5, which rounds to 2. The disabled colours do not depend on the base
// colour or on the gradient.
TEST_F(ViewColorsTest, RampsFollowTheGradientAndTheDisabledColoursDoNot) {
    table.setBaseColor("Ramp");
    EXPECT_EQ(of(table.getColor(0)), named("Ramp|0"));
    table.setGradientPosition(1.0);
    EXPECT_EQ(of(table.getColor(0)), named("Ramp|3"));
    table.setGradientPosition(0.5);
    EXPECT_EQ(of(table.getColor(0)), named("Ramp|2")) << "1.5 rounds half away from zero";
    EXPECT_EQ(of(table.getDisabledColor()), named("Disabled"));
    EXPECT_EQ(of(table.getDisabledTextColor()), named("DisabledText"));
}

TEST_F(ViewColorsTest, ARootPaletteChangeRebuildsEveryTable) {
    EXPECT_EQ(of(table.getColor(0)), named("Button"));
    // Changing the root's palette reaches the table, whose palette pointer follows it.
    rootTable.setPalette(&other);
    EXPECT_EQ(of(table.getColor(0)), (RGB{11, 12, 13}));
    EXPECT_EQ(table.palette, &other);
}

// Out-of-range numbers return the palette's default colour, log one line each, and do not grow
// either table; both keep one entry.
TEST_F(ViewColorsTest, NumbersOutsideTheTablesAreRefusedAndLogged) {
    kortest::RecordingConsole console;
    const CColor* fallback = palette.getDefaultColor();
    EXPECT_EQ(table.getColor(5), fallback);
    EXPECT_EQ(table.getSlotColor(9), fallback);
    EXPECT_EQ(table.getColor(-1), fallback);
    table.setColor(256, "Text");
    table.setSlotColor(-1, "Text");
    table.setColor(1000000, "Text");
    EXPECT_EQ(table.colorNames.getCount(), 1);
    EXPECT_EQ(table.slotNames.getCount(), 1);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"WRONG COLOR INDEX 5", "WRONG SLOT INDEX 9",
                                                          "WRONG COLOR INDEX -1", "WRONG COLOR INDEX 256",
                                                          "WRONG SLOT INDEX -1", "WRONG COLOR INDEX 1000000"}));
    // Another state's colours are not reached through a number past the entries.
    table.setColor(1, "Text");
    table.selectColorState("Hover");
    // With two names and the "Hover" state selected, number 2 is still past the entries, even
    // though the table holds colours for the added state.
    EXPECT_EQ(table.getColor(2), fallback);
}

// Without a root table, reads give the built-in colour and log "RootColors IS NULL". A root
// without a palette gives the same colour and logs "PALETTE IS NULL".
TEST_F(ViewColorsTest, WithoutAPaletteReadsGiveTheBuiltInColour) {
    kortest::RecordingConsole console;
    CViewColors lonely;
    EXPECT_EQ(lonely.getColor(0), CViewColors::getBuiltInColor());
    CViewColors root;
    root.setRootColors(&root);
    CViewColors child;
    child.setRootColors(&root);
    EXPECT_EQ(child.getColor(0), CViewColors::getBuiltInColor());
    EXPECT_EQ(child.getSlotColor(7), CViewColors::getBuiltInColor());
    EXPECT_EQ(child.getDisabledColor(), CViewColors::getBuiltInColor());
    EXPECT_NE(CViewColors::getBuiltInColor(), nullptr);
    const std::vector<std::string> lines = console.lines();
    EXPECT_EQ(lines.front(), "RootColors IS NULL");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PALETTE IS NULL"), lines.end());
}

} // namespace
