// Border lists and size values of the layout attributes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/RecordingConsole.h"
#include "Support/ScopedUIScale.h"
#include "UI/Views/CLayoutValues.h"

using namespace kor;

namespace {

// The text, the four values it should give, and whether one log line is expected.
struct BorderCase {
    const char* text;
    double left, top, right, bottom;
    bool logged;
};

// gtest names a failing case by its text alone.
void PrintTo(const BorderCase& c, std::ostream* os) {
    *os << "'" << c.text << "'";
}

class BorderListTest : public ::testing::TestWithParam<BorderCase> {};

TEST_P(BorderListTest, GivesItsFourValues) {
    kortest::RecordingConsole console;
    // Seeding 99 shows that every side is written, even for empty text, which gives all zeros.
    double left = 99, top = 99, right = 99, bottom = 99;
    // The two flags turn on rounding and UI scaling, as the scale test below shows.
    CLayoutValues::convertStringToBorders(CString(GetParam().text), left, top, right, bottom, true, true);
    EXPECT_EQ(left, GetParam().left);
    EXPECT_EQ(top, GetParam().top);
    EXPECT_EQ(right, GetParam().right);
    EXPECT_EQ(bottom, GetParam().bottom);
    if (GetParam().logged) {
        ASSERT_EQ(console.lines().size(), 1u);
        EXPECT_EQ(console.lines()[0], std::string("Invalid border syntax: '") + GetParam().text + "' (2)");
    } else {
        EXPECT_TRUE(console.lines().empty());
    }
}

// A bare number sets all four sides, letters pick the sides a number sets, a later token overrides
// an earlier one and * adds to the current value: in 3 B4 LR0 *LT1 *RB-1, 3, B4 and LR0 give 0 3 0
// 4, and the added terms give 1 4 -1 3. A number that does not parse, such as 3-2, 1.2.3 or L-,
// reads as 0 silently, while X, an exponent, a comma or ++ logs; rounding sends 5.4 to 5 and
// halves away from zero.
INSTANTIATE_TEST_SUITE_P(
    Lists, BorderListTest,
    ::testing::Values(
        // The lists of the product.
        BorderCase{"", 0, 0, 0, 0, false}, BorderCase{"3 B4", 3, 3, 3, 4, false},
        BorderCase{"3 B4 LR0", 0, 3, 0, 4, false}, BorderCase{"3 B4 LR0 *LT1 *RB-1", 1, 4, -1, 3, false},
        BorderCase{"LR3 *LT1 *RB-1", 4, 1, 2, -1, false}, BorderCase{"L5.4 R5", 5, 0, 5, 0, false},
        BorderCase{"TBR5 L4", 4, 5, 5, 5, false}, BorderCase{"B-3", 0, 0, 0, -3, false},
        // Edge cases.
        BorderCase{"   ", 0, 0, 0, 0, false}, BorderCase{"*3", 3, 3, 3, 3, false},
        BorderCase{"3 *3", 6, 6, 6, 6, false}, BorderCase{"L", 0, 0, 0, 0, false},
        BorderCase{"LT", 0, 0, 0, 0, false}, BorderCase{"L LT 2", 2, 2, 2, 2, false},
        BorderCase{"l4 r4", 4, 0, 4, 0, false}, BorderCase{"LR4", 4, 0, 4, 0, false},
        BorderCase{"  L4   R4 ", 4, 0, 4, 0, false}, BorderCase{"LLL7", 7, 0, 0, 0, false},
        BorderCase{"4 X2", 4, 4, 4, 4, true}, BorderCase{"4 2e1", 4, 4, 4, 4, true},
        BorderCase{"4 L2,5", 4, 4, 4, 4, true}, BorderCase{"L++4", 0, 0, 0, 0, true},
        BorderCase{"L+4", 4, 0, 0, 0, false}, BorderCase{"L+", 0, 0, 0, 0, false},
        BorderCase{"3-2 T1", 0, 1, 0, 0, false}, BorderCase{"1.2.3", 0, 0, 0, 0, false},
        BorderCase{"2.5", 3, 3, 3, 3, false}, BorderCase{"-2.5", -3, -3, -3, -3, false},
        BorderCase{"T1 *", 0, 1, 0, 0, false}, BorderCase{"2 L-", 0, 2, 2, 2, false}));

TEST(BorderList, ScaleAndRoundingFollowTheFlags) {
    kortest::ScopedUIScale ui(1.25);
    double l, t, r, b;
    CLayoutValues::convertStringToBorders(CString("L3"), l, t, r, b, true, true);
    // At a scale of 1.25, 3 becomes 3.75, rounded to 4 when the fifth argument is true; -3.75
    // rounds to -4.
    EXPECT_EQ(l, 4.0);
    CLayoutValues::convertStringToBorders(CString("L-3"), l, t, r, b, true, true);
    EXPECT_EQ(l, -4.0);
    CLayoutValues::convertStringToBorders(CString("L3"), l, t, r, b, false, true);
    EXPECT_EQ(l, 3.75);
    CLayoutValues::convertStringToBorders(CString("L3"), l, t, r, b, false, false);
    // With both flags false the value is taken as written.
    EXPECT_EQ(l, 3.0);
    CLayoutValues::convertStringToBorders(CString("TL1 BR-1"), l, t, r, b, false, true);
    EXPECT_EQ(l, 1.25);
    EXPECT_EQ(t, 1.25);
    EXPECT_EQ(r, -1.25);
    EXPECT_EQ(b, -1.25);
    // Unrounded, 2.8 scales to 3.5, 2.5 to 3.125 and 2 to 2.5; fractions are kept.
    CLayoutValues::convertStringToBorders(CString("LT2.8 R2.5 B2"), l, t, r, b, false, true);
    EXPECT_DOUBLE_EQ(l, 3.5);
    EXPECT_DOUBLE_EQ(t, 3.5);
    EXPECT_DOUBLE_EQ(r, 3.125);
    EXPECT_DOUBLE_EQ(b, 2.5);
}

TEST(BorderList, TheLogLineNamesTheWholeTextAndTheView) {
    kortest::RecordingConsole console;
    double l, t, r, b;
    CString wide;
    const wchar_t text[] = L"LR3 T\u00e92";
    // 7 characters: the array without its terminator.
    wide.assign(text, 7);
    // é is no border character: LR3 still applies, T stays 0, and the log line quotes the whole
    // text and appends the view name after //.
    CLayoutValues::convertStringToBorders(wide, l, t, r, b, true, true, CString("editor.panel"));
    EXPECT_EQ(l, 3.0);
    EXPECT_EQ(t, 0.0);
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0], "Invalid border syntax: 'LR3 T\xe9" "2' (2) // editor.panel");
}

struct SizeValueCase {
    const char* text;
    CSizeAttribute attribute;
    CSizeValue::Kind kind;
    double value;
};

void PrintTo(const SizeValueCase& c, std::ostream* os) {
    *os << "'" << c.text << "' attribute " << static_cast<int>(c.attribute);
}

class SizeValueTest : public ::testing::TestWithParam<SizeValueCase> {};

TEST_P(SizeValueTest, ReadsAsItsAttributeSays) {
    // At scale 1.5 a length is multiplied by 1.5 and a percentage is not.
    kortest::ScopedUIScale ui(1.5);
    const CSizeValue v = CLayoutValues::convertSizeValue(CString(GetParam().text), GetParam().attribute);
    EXPECT_EQ(v.kind, GetParam().kind);
    EXPECT_DOUBLE_EQ(v.value, GetParam().value);
}

constexpr CSizeAttribute Size = CSizeAttribute::Size;
constexpr CSizeAttribute Min = CSizeAttribute::MinSize;
constexpr CSizeAttribute Compact = CSizeAttribute::CompactSize;

// Keywords match case-sensitively and only for the attributes that accept them: full only for
// Size, auto only for CompactSize, compact and balanced for Size and MinSize; other text reads as
// a Length. A comma works as a decimal point, 12,5 giving 12.5 × 1.5 = 18.75, CompactSize takes no
// percentage, and text that does not parse, like 1.2.5, gives 0.
INSTANTIATE_TEST_SUITE_P(
    Values, SizeValueTest,
    ::testing::Values(SizeValueCase{"full", Size, CSizeValue::Full, 0},
                      SizeValueCase{"balanced", Size, CSizeValue::Balanced, 0},
                      SizeValueCase{"compact", Size, CSizeValue::Compact, 0},
                      SizeValueCase{"Compact", Size, CSizeValue::Length, 0},
                      SizeValueCase{"auto", Size, CSizeValue::Length, 0},
                      SizeValueCase{"100%", Size, CSizeValue::Fraction, 1},
                      SizeValueCase{"41%", Size, CSizeValue::Fraction, 0.41},
                      SizeValueCase{"50%", Size, CSizeValue::Fraction, 0.5},
                      SizeValueCase{"%", Size, CSizeValue::Fraction, 0},
                      SizeValueCase{"12,5%", Size, CSizeValue::Fraction, 0.125},
                      SizeValueCase{"26", Size, CSizeValue::Length, 39},
                      SizeValueCase{"12,5", Size, CSizeValue::Length, 18.75},
                      SizeValueCase{"1.2.5", Size, CSizeValue::Length, 0},
                      SizeValueCase{"-10", Size, CSizeValue::Length, -15},
                      SizeValueCase{"", Size, CSizeValue::Length, 0},
                      SizeValueCase{"0", Size, CSizeValue::Length, 0},
                      SizeValueCase{"full", Min, CSizeValue::Length, 0},
                      SizeValueCase{"compact", Min, CSizeValue::Compact, 0},
                      SizeValueCase{"balanced", Min, CSizeValue::Balanced, 0},
                      SizeValueCase{"100%", Min, CSizeValue::Fraction, 1},
                      SizeValueCase{"auto", Compact, CSizeValue::Auto, 0},
                      SizeValueCase{"compact", Compact, CSizeValue::Length, 0},
                      SizeValueCase{"50%", Compact, CSizeValue::Length, 0},
                      SizeValueCase{"20", Compact, CSizeValue::Length, 30}));

TEST(SizeValue, APercentageIsNotScaledALengthIs) {
    kortest::ScopedUIScale ui(1.25);
    // At 1.25, 50% stays 0.5 while 26 becomes 32.5.
    EXPECT_EQ(CLayoutValues::convertSizeValue(CString("50%"), CSizeAttribute::Size).value, 0.5);
    EXPECT_EQ(CLayoutValues::convertSizeValue(CString("26"), CSizeAttribute::Size).value, 32.5);
}

} // namespace
