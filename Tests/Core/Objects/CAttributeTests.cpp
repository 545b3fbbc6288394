/*
 * Tests CAttribute, a value that holds one kind (string, int, double, bool or pointer) and
 * converts on demand to the others. Each getter reports whether its conversion works, and the
 * tests check that a failed getter leaves its output as it was. Each successful conversion adds a
 * bit to the valid mask. Setting a new value clears those bits, and a copy keeps the numeric ones
 * but not the cached text. The tables pin the rules for rounding, saturation, number syntax and
 * four-decimal text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Core/Objects/CAttribute.h"

namespace kor {
namespace {

// Returns the attribute's text as std::string, or "<fails>" when getString returns null, as it
// does for a pointer.
std::string text(const CAttribute& value) {
    const CString* s = value.getString();
    return s ? std::string(s->convertToASCII().c_str()) : std::string("<fails>");
}

// A default value is an empty string. Empty text converts to 0.0 but not to int or bool, matching
// the "" row of the syntax table.
TEST(CAttribute, NewValueIsEmptyTextThatReadsAsZeroDoubleButNotIntOrBool) {
    const CAttribute value;
    EXPECT_EQ(value.getKind(), CAttribute::kString);
    EXPECT_EQ(value.getValidMask(), CAttribute::kStringBit);
    EXPECT_EQ(text(value), "");
    double d = 5.0;
    EXPECT_TRUE(value.getDouble(d));
    EXPECT_EQ(d, 0.0);
    int i = 5;
    EXPECT_FALSE(value.getInt(i));
    EXPECT_EQ(i, 5);
    bool b = true;
    EXPECT_FALSE(value.getBool(b));
}

TEST(CAttribute, IntReadsAsDoubleTextAndBool) {
    CAttribute seven(7);
    double d = 0;
    bool b = false;
    EXPECT_TRUE(seven.getDouble(d));
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(text(seven), "7");
    EXPECT_TRUE(seven.getBool(b));
    EXPECT_TRUE(b);
    // Every getter above succeeded and each success set its bit, so the mask now covers four
    // kinds; pointer is never among them.
    EXPECT_EQ(seven.getValidMask(),
              CAttribute::kIntBit | CAttribute::kDoubleBit | CAttribute::kStringBit | CAttribute::kBoolBit);
    CAttribute minus(-3);
    // Any nonzero int reads as true, negative ones included; only 0 reads as false.
    EXPECT_TRUE(minus.getBool(b));
    EXPECT_TRUE(b);
    CAttribute zero(0);
    EXPECT_TRUE(zero.getBool(b));
    EXPECT_FALSE(b);
    void* p = nullptr;
    EXPECT_FALSE(seven.getPointer(p));
}

TEST(CAttribute, DoubleRoundsHalvesAwayFromZeroAndWritesFourDecimals) {
    struct Case {
        double value;
        int asInt;
        const char* asText;
    } cases[] = {{2.5, 3, "2.5000"},        {-2.5, -3, "-2.5000"}, {0.5, 1, "0.5000"},     {2.0, 2, "2.0000"},
                 {-1.23456, -1, "-1.2346"}, {0.05, 0, "0.0500"},   {-0.00004, 0, "0.0000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CAttribute value(c.value);
        int i = 99;
        EXPECT_TRUE(value.getInt(i));
        EXPECT_EQ(i, c.asInt);
        EXPECT_EQ(text(value), c.asText);
        bool b = false;
        // No double in the table converts to bool, not even 0.5 or 2.0.
        EXPECT_FALSE(value.getBool(b));
    }
}

TEST(CAttribute, DoubleBeyondIntRangeSaturates) {
    int i = 0;
    // 1e12 is beyond the int32 range. getInt still succeeds and clamps to INT32_MAX or INT32_MIN
    // instead of failing.
    EXPECT_TRUE(CAttribute(1e12).getInt(i));
    EXPECT_EQ(i, INT32_MAX);
    EXPECT_TRUE(CAttribute(-1e12).getInt(i));
    EXPECT_EQ(i, INT32_MIN);
}

TEST(CAttribute, BoolReadsAsIntAndTextButNotDouble) {
    CAttribute yes(true);
    int i = 0;
    EXPECT_TRUE(yes.getInt(i));
    EXPECT_EQ(i, 1);
    EXPECT_EQ(text(yes), "true");
    EXPECT_EQ(text(CAttribute(false)), "false");
    double d = 4.0;
    EXPECT_FALSE(yes.getDouble(d));
    EXPECT_EQ(d, 4.0);
}

TEST(CAttribute, TextConversionsFollowTheNumberSyntax) {
    struct Case {
        const char* text;
        bool intOk;
        int asInt;
        bool doubleOk;
        double asDouble;
        int boolState; // -1 fails, 0 false, 1 true
    } cases[] = {
        {"true", false, 0, false, 0, 1},    {"false", false, 0, false, 0, 0},
        {"0", true, 0, true, 0, 0},         {"1", true, 1, true, 1, 1},
        {"0x1F", true, 31, false, 0, -1},   {"#ff", true, 255, false, 0, -1},
        {"017", true, 15, true, 17, -1},    {"08", false, 0, true, 8, -1},
        {"-0x10", true, -16, false, 0, -1}, {"1,5", false, 0, true, 1.5, -1},
        {"1.5", false, 0, true, 1.5, -1},   {"1e3", false, 0, false, 0, -1},
        {"True", false, 0, false, 0, -1},   {" 1", false, 0, false, 0, -1},
        {"", false, 0, true, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CAttribute value(c.text);
        int i = 1234;
        EXPECT_EQ(value.getInt(i), c.intOk);
        if (c.intOk) {
            EXPECT_EQ(i, c.asInt);
        }
        double d = 1234.0;
        EXPECT_EQ(value.getDouble(d), c.doubleOk);
        if (c.doubleOk) {
            EXPECT_EQ(d, c.asDouble);
        }
        bool b = false;
        EXPECT_EQ(value.getBool(b), c.boolState >= 0);
        if (c.boolState >= 0) {
            EXPECT_EQ(b, c.boolState == 1);
        }
    }
}

TEST(CAttribute, WideTextComparesByCharacterCode) {
    CString wide;
    const wchar_t chars[] = {L't', L'r', L'u', L'e'};
    wide.assign(chars, 4);
    // Text built from wide characters still matches "true", because the comparison goes by
    // character code.
    CAttribute value(wide);
    bool b = false;
    EXPECT_TRUE(value.getBool(b));
    EXPECT_TRUE(b);
}

TEST(CAttribute, SettingAValueDropsCachedConversions) {
    // Reading "12" as int sets the int bit. setString then leaves only the string bit, so "x" is
    // parsed afresh and fails.
    CAttribute value("12");
    int i = 0;
    ASSERT_TRUE(value.getInt(i));
    EXPECT_EQ(i, 12);
    value.setString("x");
    EXPECT_EQ(value.getValidMask(), CAttribute::kStringBit);
    EXPECT_FALSE(value.getInt(i));
    value.setDouble(1.25);
    EXPECT_EQ(value.getKind(), CAttribute::kDouble);
    EXPECT_EQ(text(value), "1.2500");
}

// A pointer converts to no other kind and getString gives null for it; text such as "12" does not
// convert to a pointer either.
TEST(CAttribute, PointerConvertsToNothing) {
    int target = 0;
    CAttribute value(static_cast<void*>(&target));
    void* p = nullptr;
    EXPECT_TRUE(value.getPointer(p));
    EXPECT_EQ(p, &target);
    EXPECT_EQ(value.getString(), nullptr);
    int i = 0;
    bool b = false;
    double d = 0;
    EXPECT_FALSE(value.getInt(i));
    EXPECT_FALSE(value.getBool(b));
    EXPECT_FALSE(value.getDouble(d));
    EXPECT_FALSE(CAttribute("12").getPointer(p));
}

TEST(CAttribute, CopyKeepsNumbersButNeverACachedText) {
    CAttribute source(42);
    ASSERT_NE(source.getString(), nullptr); // caches the text
    double d = 0;
    ASSERT_TRUE(source.getDouble(d));
    // The copy keeps the int and double bits but drops the cached string, so its text is rebuilt
    // on request. Assignment replaces the kind as well as the value.
    CAttribute copy(source);
    EXPECT_EQ(copy.getKind(), CAttribute::kInt);
    EXPECT_EQ(copy.getValidMask(), CAttribute::kIntBit | CAttribute::kDoubleBit);
    EXPECT_EQ(text(copy), "42");

    CAttribute textual("abc");
    CAttribute assigned(3.0);
    assigned = textual;
    EXPECT_EQ(assigned.getKind(), CAttribute::kString);
    EXPECT_EQ(text(assigned), "abc");
}

TEST(CAttribute, ConverterTableHasANullDiagonal) {
    // Converters is a kKindCount square table. Cells where both indices are the same kind are
    // null, and every other cell holds a function, even for pairs whose conversion fails, such as
    // pointer and int.
    for (int k = 0; k < CAttribute::kKindCount; ++k) {
        EXPECT_EQ(CAttribute::Converters[k][k], nullptr);
        for (int j = 0; j < CAttribute::kKindCount; ++j)
            if (j != k) {
                EXPECT_NE(CAttribute::Converters[k][j], nullptr);
            }
    }
}

} // namespace
} // namespace kor
