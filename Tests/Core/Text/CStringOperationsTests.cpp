// Text operations of the string value: split, trim, replace, message arguments,
// number parsing and number text, wildcard matching.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Core/Foundation/CArray.h"
#include "Core/Text/CRectangle.h"
#include "Core/Text/CString.h"
#include "Support/WideText.h"

using kor::CString;
using kortest::wide;
using kortest::wideOf;

namespace {

// Keeps only the low byte of each character so results can be compared with std::string; a wide
// character such as 0x20AC comes out as 0xAC.
std::string narrowText(const CString& s) {
    std::string out;
    for (int i = 0; i < s.length(); ++i)
        out += static_cast<char>(s.charAt(i) & 0xFF);
    return out;
}

std::vector<std::string> pieces(const kor::CStructArray<CString, 32>& array) {
    std::vector<std::string> out;
    for (int i = 0; i < array.getCount(); ++i)
        out.push_back(narrowText(array[i]));
    return out;
}

// All strings are built before any address is taken, so the vector never reallocates while the
// list holds pointers into it; both live until substArgs has returned.
CString subst(const char* pattern, std::initializer_list<const char*> args) {
    std::vector<CString> strings;
    for (const char* a : args)
        strings.emplace_back(a);
    kor::CArray<const CString*, 32> list;
    for (const CString& s : strings)
        list.add(&s);
    return CString(pattern).substArgs(list);
}

} // namespace

TEST(CStringSplit, Table) {
    struct Case {
        const char* text;
        int separator;
        bool skipEmpty;
        std::vector<std::string> expected;
    };
    // An empty piece at the very end is dropped even without skipEmpty: "a," gives one piece and
    // "a,," gives "a" and "". An empty text gives no pieces.
    const std::vector<Case> cases = {
        {"a,,b", ',', false, {"a", "", "b"}},
        {"a,,b", ',', true, {"a", "b"}},
        {",a", ',', false, {"", "a"}},
        {",a", ',', true, {"a"}},
        {"a,", ',', false, {"a"}},
        {"a,", ',', true, {"a"}},
        {",", ',', false, {""}},
        {",", ',', true, {}},
        {"", ',', false, {}},
        {"one two  three", ' ', true, {"one", "two", "three"}},
        {"k=v", '=', true, {"k", "v"}},
        {"no separator", ';', true, {"no separator"}},
        {"a,,", ',', false, {"a", ""}},
    };
    kor::CStructArray<CString, 32> array;
    for (const Case& c : cases) {
        // The leftover entry checks that split clears the array before it adds pieces.
        array.add(CString("left over from before"));
        CString(c.text).split(array, c.separator, c.skipEmpty);
        EXPECT_EQ(pieces(array), c.expected) << "'" << c.text << "' skip " << c.skipEmpty;
    }
}

TEST(CStringSplit, StopsLookingAtAZeroCharacterAndKeepsWidth) {
    CString withZero;
    // The length 6 keeps the embedded zero and the characters after it in the string.
    withZero.assign("a,b\0,c", 6);
    kor::CStructArray<CString, 32> array;
    withZero.split(array, ',', true);
    ASSERT_EQ(array.getCount(), 2);
    EXPECT_EQ(array[1].length(), 4); // "b", zero, ",", "c": the rest, taken whole

    CString w = wide({'x', 0x20AC, '|', 'y'});
    w.split(array, '|', true);
    ASSERT_EQ(array.getCount(), 2);
    EXPECT_TRUE(array[0].isWide());
    EXPECT_EQ(array[0].charAt(1), 0x20AC);
    EXPECT_TRUE(array[1].isWide());
    // Passing 0xE9 as an int matches the byte \xE9 only because bytes are compared unsigned; the
    // empty first piece stays because skipEmpty is false.
    CString("\xE9;x").split(array, 0xE9, false); // separator compared as an unsigned byte
    EXPECT_EQ(pieces(array), (std::vector<std::string>{"", ";x"}));
}

TEST(CStringTrim, Table) {
    EXPECT_STREQ(CString("\t text\r\n").trim().c_str(), "text");
    EXPECT_STREQ(CString("  a b  ").trim().c_str(), "a b");
    EXPECT_STREQ(CString("x").trim().c_str(), "x");
    // A text made only of blanks trims to an empty 8-bit string.
    const CString blanks = CString("    ").trim();
    EXPECT_EQ(blanks.length(), 0);
    EXPECT_FALSE(blanks.isWide());
    EXPECT_EQ(CString("").trim().length(), 0);
    // Only space, tab, CR and LF count as white space here, so vertical tab, form feed and 0xA0
    // stay.
    EXPECT_STREQ(CString("\x0B" "a").trim().c_str(), "\x0B" "a"); // vertical tab is not white space
    EXPECT_STREQ(CString("\x0C" "a\xA0").trim().c_str(), "\x0C" "a\xA0");
    const CString w = wideOf("  wide ").trim();
    EXPECT_TRUE(w.isWide());
    EXPECT_EQ(narrowText(w), "wide");
    // A wide text that trims to nothing comes back 8-bit.
    EXPECT_FALSE(wideOf(" \t ").trim().isWide());
}

TEST(CStringReplace, Table) {
    struct Case {
        const char* text;
        const char* what;
        const char* with;
        const char* expected;
    };
    // Inserted text is not searched again: replacing "a" with "aa" in "aaa" gives six a's instead
    // of looping. An empty pattern leaves the text as it is.
    const std::vector<Case> cases = {
        {"a[BR]b[BR]", "[BR]", "\n", "a\nb\n"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"abc", "", "x", "abc"},
        {"", "a", "b", ""},
        {"a b c", " ", "%20", "a%20b%20c"},
        {"x&y", "&", "\\&", "x\\&y"},
        {"abab", "ab", "", ""},
        {"nothing", "zz", "y", "nothing"},
        {"aXa", "a", "a", "aXa"},
    };
    for (const Case& c : cases) {
        CString s(c.text);
        s.replace(c.what, c.with);
        EXPECT_STREQ(s.c_str(), c.expected) << c.text << " / " << c.what;
        EXPECT_FALSE(s.isWide());
    }
    // Replacing in a wide string keeps it wide and shifts the later characters: "a\nb" plus the
    // euro sign gives length 4 with the euro at index 3.
    CString w = wideOf("a[BR]b");
    w.append(wide({0x20AC}));
    w.replace("[BR]", "\n");
    ASSERT_TRUE(w.isWide());
    EXPECT_EQ(w.length(), 4);
    EXPECT_EQ(w.charAt(1), '\n');
    EXPECT_EQ(w.charAt(3), 0x20AC);

    CString own("abcabc");
    // The result "XX" shows that the pattern "abc" is read in full before the buffer it points
    // into is changed.
    own.replace(own.c_str() + 3, "X"); // the pattern points into the string itself
    EXPECT_STREQ(own.c_str(), "XX");
}

TEST(CStringSubstArgs, Table) {
    // "%%" gives one literal percent sign. A reference to a missing argument, "%0", an unknown
    // letter and a lone trailing "%" all produce nothing. Only one digit is read, so "%12" is
    // argument 1 followed by "2".
    EXPECT_STREQ(subst("Value %1 of %2%%", {"x", "y"}).c_str(), "Value x of y%");
    EXPECT_STREQ(subst("A%2B", {"only"}).c_str(), "AB");
    EXPECT_STREQ(subst("A%0B", {"a"}).c_str(), "AB");
    EXPECT_STREQ(subst("A%qB", {"a"}).c_str(), "AB");
    EXPECT_STREQ(subst("50%", {}).c_str(), "50");
    EXPECT_STREQ(subst("%1%1", {"r"}).c_str(), "rr");
    EXPECT_STREQ(subst("%2-%1", {"a", "b"}).c_str(), "b-a");
    EXPECT_STREQ(subst("%12", {"a"}).c_str(), "a2");
    EXPECT_STREQ(subst("%9", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}).c_str(), "nine");
    EXPECT_STREQ(subst("Run-time template '%1' does not exist.", {"x.y"}).c_str(),
                 "Run-time template 'x.y' does not exist.");
}

TEST(CStringSubstArgs, WidthFollowsTheContent) {
    // A wide pattern of 8-bit content gives an 8-bit result.
    kor::CArray<const CString*, 32> none;
    // The result is wide only if its content needs it, whatever the width of the pattern.
    const CString narrowResult = wideOf("plain %% text").substArgs(none);
    EXPECT_FALSE(narrowResult.isWide());
    EXPECT_STREQ(narrowResult.c_str(), "plain % text");

    CString pattern = wideOf("a");
    pattern.append(wide({0x20AC}));
    const CString widened = pattern.substArgs(none);
    EXPECT_TRUE(widened.isWide());
    EXPECT_EQ(widened.charAt(1), 0x20AC);

    const CString wideArg = wide({0x3A9});
    kor::CArray<const CString*, 32> args;
    args.add(&wideArg);
    const CString withWideArg = CString("x%1y").substArgs(args);
    ASSERT_TRUE(withWideArg.isWide());
    EXPECT_EQ(withWideArg.length(), 3);
    EXPECT_EQ(withWideArg.charAt(1), 0x3A9);

    // A null argument pointer substitutes as empty text.
    kor::CArray<const CString*, 32> nullArg;
    nullArg.add(static_cast<const CString*>(nullptr));
    EXPECT_STREQ(CString("[%1]").substArgs(nullArg).c_str(), "[]");
}

TEST(CStringGetInt, Table) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // 0x, 0X, # and $ start hexadecimal and a leading 0 starts octal, so "08" fails. Values wrap
    // to 32 bits: "4294967295" gives -1 and "0x80000000" gives INT_MIN, while anything needing 33
    // bits is refused. No spaces, no plus sign and no trailing characters are allowed.
    const std::vector<Case> cases = {
        {"42", true, 42},
        {"-42", true, -42},
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"#1f", true, 31},
        {"$1F", true, 31},
        {"-0x10", true, -16},
        {"010", true, 8},
        {"0", true, 0},
        {"-0", true, 0},
        {"00", true, 0},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<int>::min()},
        {"4294967295", true, -1},
        {"#FFFFFFFF", true, -1},
        {"0x80000000", true, std::numeric_limits<int>::min()},
        {"4294967296", false, 0},
        {"99999999999999999999", false, 0},
        {"0x100000000", false, 0},
        {"08", false, 0},
        {"1.5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"+5", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"0x", false, 0},
        {"#", false, 0},
        {"$", false, 0},
        {"12A", false, 0},
        {"--1", false, 0},
        {"1-", false, 0},
        {"0b1", false, 0},
        {"\xB9", false, 0}, // a byte above 127 is never a digit
    };
    for (const Case& c : cases) {
        // ok starts as the opposite of the expected flag, so the test catches a getInt that fails
        // to write it.
        bool ok = !c.ok;
        const int value = CString(c.text).getInt(-7777, &ok);
        EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
        EXPECT_EQ(value, c.ok ? c.value : -7777) << "'" << c.text << "'";
        // The same table must give the same results when the text is stored wide.
        EXPECT_EQ(wideOf(c.text).getInt(-7777), c.ok ? c.value : -7777) << "wide '" << c.text << "'";
    }
    // A 32-bit character whose low byte is a digit is not a digit.
    EXPECT_EQ(wide({'1', 0x132}).getInt(-1), -1);
    CString withZero;
    withZero.assign("1\0" "2", 3);
    // The embedded zero neither ends the number nor counts as a digit, so the text is refused.
    EXPECT_EQ(withZero.getInt(-1), -1);
}

TEST(CStringGetDouble, Table) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Both '.' and ',' serve as the decimal point, but only once. No exponent, sign other than a
    // leading '-', or spaces are accepted. An empty text, "-", "." and "," all read as zero.
    const std::vector<Case> cases = {
        {"1.5", true, 1.5},
        {"1,5", true, 1.5},
        {"-0.25", true, -0.25},
        {"12.", true, 12.0},
        {"5,", true, 5.0},
        {".5", true, 0.5},
        {"", true, 0.0},
        {"-", true, -0.0},
        {".", true, 0.0},
        {",", true, 0.0},
        {"0.0001", true, 0.0001},
        {"123456789012345678", true, 123456789012345678.0},
        {"1e3", false, 0},
        {"1.2.3", false, 0},
        {"1.2,3", false, 0},
        {"--1", false, 0},
        {"1-", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"+1", false, 0},
        {"1.-2", false, 0},
        {"1.e5", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        const double value = CString(c.text).getDouble(-99.0, &ok);
        EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
        EXPECT_EQ(value, c.ok ? c.value : -99.0) << "'" << c.text << "'";
        EXPECT_EQ(wideOf(c.text).getDouble(-99.0), c.ok ? c.value : -99.0) << "wide '" << c.text << "'";
    }
    // A lone minus gives negative zero.
    EXPECT_TRUE(std::signbit(CString("-").getDouble(1.0)));
    // Eighteen fraction digits still go through the 64-bit accumulators.
    EXPECT_DOUBLE_EQ(CString("0.123456789012345678").getDouble(0), 0.123456789012345678);
    EXPECT_DOUBLE_EQ(CString("-1.000000000000000001").getDouble(0), -1.0);
    // The value follows integer + fraction / 10^k.
    EXPECT_EQ(CString("0.3").getDouble(0), 3.0 / 10.0);
    EXPECT_EQ(CString("2.0500").getDouble(0), 2.0 + 500.0 / 10000.0);
}

TEST(CStringGetDouble, LongDigitRunsStayFiniteAndClose) {
    // Beyond the 64-bit accumulators: the correctly rounded value of the digits.
    EXPECT_DOUBLE_EQ(CString("12345678901234567890123").getDouble(0), 12345678901234567890123.0);
    EXPECT_DOUBLE_EQ(CString("0.1234567890123456789012345").getDouble(0), 0.1234567890123456789012345);
    EXPECT_DOUBLE_EQ(CString("-3.14159265358979323846264338327950288").getDouble(0), -3.14159265358979323846);
    EXPECT_EQ(CString("0.0000000000000000000000000001").getDouble(9), 1e-28);
    EXPECT_EQ(CString("000000000000000000000001.5").getDouble(0), 1.5);
    // Far beyond the range of a double: refused, never infinite.
    bool ok = true;
    // Four hundred nines exceed the double range, so the default 7.0 comes back and ok turns
    // false.
    EXPECT_EQ(CString(std::string(400, '9').c_str()).getDouble(7.0, &ok), 7.0);
    EXPECT_FALSE(ok);
    // Far below its smallest step: zero.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    // A value below the smallest double reads as zero and still counts as accepted.
    EXPECT_EQ(CString(tiny.c_str()).getDouble(7.0, &ok), 0.0);
    EXPECT_TRUE(ok);
}

TEST(CStringParsers, RandomInputNeverMisbehaves) {
    // Random texts over an alphabet rich in the parsers' own characters; the
    // sanitizer build catches any overflow or out-of-range access.
    std::mt19937 random(20240601);
    // Digits appear several times in the alphabet to weight them; the last two characters are
    // bytes above 127.
    const char alphabet[] = "0123456789012345678901234567890123456789-.,xX#$aAfFgG +e\t\xE9\x80";
    // sizeof counts the terminating zero, so minus 2 gives the last real index.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof alphabet) - 2);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> longLength(0, 400);
    for (int n = 0; n < 4000; ++n) {
        std::string text;
        // Every third input is well formed. Even n adds a minus sign, multiples of 5 get no
        // fraction and multiples of 7 use a comma as the point.
        const bool wellFormed = n % 3 == 0;
        if (wellFormed) {
            // A number the parsers accept, with digit runs of up to 60 digits.
            if (n % 2 == 0)
                text += '-';
            // Two draws give runs of up to 40 + 20 = 60 digits.
            const int integerDigits = length(random) + length(random) / 2;
            for (int k = 0; k < integerDigits; ++k)
                text += static_cast<char>('0' + pick(random) % 10);
            if (n % 5 != 0) {
                text += n % 7 == 0 ? ',' : '.';
                const int fractionDigits = length(random) + length(random) / 2;
                for (int k = 0; k < fractionDigits; ++k)
                    text += static_cast<char>('0' + pick(random) % 10);
            }
        } else {
            // For n ending in 1 the random text runs up to 400 characters.
            const int count = n % 10 == 1 ? longLength(random) : length(random);
            for (int k = 0; k < count; ++k)
                text += alphabet[pick(random)];
        }
        const CString s(text.c_str());
        bool ok = false;
        const int i = s.getInt(-5, &ok);
        if (!ok) {
            EXPECT_EQ(i, -5);
        }
        // ok is reused; getDouble overwrites the value left by getInt.
        const double d = s.getDouble(-5.0, &ok);
        if (wellFormed) {
            EXPECT_TRUE(ok) << text;
        }
        if (ok) {
            EXPECT_TRUE(std::isfinite(d)) << text;
        } else {
            EXPECT_EQ(d, -5.0);
        }
        const size_t firstDigit = text[0] == '-' ? 1 : 0;
        // The check is limited to texts under 10 characters without a leading zero, because getInt
        // reads a leading zero as octal and longer digit runs can leave the int range. text.size()
        // > firstDigit makes sure at least one digit follows the sign.
        if (wellFormed && text.find_first_of(".,") == std::string::npos && text.size() < 10 &&
            text.size() > firstDigit && text[firstDigit] != '0') {
            // Short decimal integers (no octal "0" prefix) read the same by both parsers.
            EXPECT_EQ(s.getInt(0, &ok), static_cast<int>(d)) << text;
        }
        // Every accepted value writes out as text without trouble.
        EXPECT_GT(kor::ftos(d, n % 21).length(), 0);
        EXPECT_GT(kor::itos(i, n % 60, 2 + n % 35).length(), 0);
        // The text operations on the same input.
        kor::CStructArray<CString, 32> array;
        s.split(array, ',', n % 2 == 0);
        CString r(s);
        r.replace("0", "00");
        (void)s.trim();
        (void)s.doPatternMatch(CString("*1*?0*"));
    }
}

TEST(NumberText, Itos) {
    EXPECT_STREQ(kor::itos(0, 0, 10).c_str(), "0");
    EXPECT_STREQ(kor::itos(-5, 3, 10).c_str(), "-005");
    EXPECT_STREQ(kor::itos(255, 0, 16).c_str(), "FF");
    EXPECT_STREQ(kor::itos(std::numeric_limits<int>::min(), 0, 10).c_str(), "-2147483648");
    EXPECT_STREQ(kor::itos(2147483647, 0, 10).c_str(), "2147483647");
    EXPECT_STREQ(kor::itos(5, 4, 2).c_str(), "0101");
    EXPECT_STREQ(kor::itos(35, 0, 36).c_str(), "Z");
    // Negative numbers are written as a sign and a magnitude, not as two's complement bits.
    EXPECT_STREQ(kor::itos(-1, 0, 2).c_str(), "-1");
    EXPECT_STREQ(kor::itos(std::numeric_limits<int>::min(), 0, 2).c_str(),
                 "-10000000000000000000000000000000");
    EXPECT_STREQ(kor::itos(123).c_str(), "123");
    // Limits callers must respect are enforced: the text never exceeds 55 characters.
    EXPECT_EQ(kor::itos(-1, 1000, 10).length(), 55);
    // A radix of 99 gives the decimal text.
    EXPECT_STREQ(kor::itos(42, 0, 99).c_str(), "42");
}

TEST(NumberText, ConvertIntToString) {
    EXPECT_STREQ(kor::convertIntToString(0).c_str(), "0");
    EXPECT_STREQ(kor::convertIntToString(-17).c_str(), "-17");
    EXPECT_STREQ(kor::convertIntToString(1234567890123LL).c_str(), "1234567890123");
    EXPECT_STREQ(kor::convertIntToString(std::numeric_limits<long long>::min()).c_str(), "-9223372036854775808");
    EXPECT_STREQ(kor::convertIntToString(std::numeric_limits<long long>::max()).c_str(), "9223372036854775807");
}

TEST(NumberText, ConvertIntToStringDec) {
    // The point is placed that many digits from the right, with zeros padded in front when the
    // digits run out, as in 5 with 4 decimals giving "0.0005".
    EXPECT_STREQ(kor::convertIntToStringDec(12345, 2).c_str(), "123.45");
    EXPECT_STREQ(kor::convertIntToStringDec(5, 4).c_str(), "0.0005");
    EXPECT_STREQ(kor::convertIntToStringDec(-5, 1).c_str(), "-0.5");
    EXPECT_STREQ(kor::convertIntToStringDec(0, 3).c_str(), "0.000");
    EXPECT_STREQ(kor::convertIntToStringDec(1000, 3).c_str(), "1.000");
    EXPECT_STREQ(kor::convertIntToStringDec(100, 2).c_str(), "1.00");
    EXPECT_STREQ(kor::convertIntToStringDec(std::numeric_limits<long long>::min(), 20).c_str(),
                 "-0.09223372036854775808");
}

TEST(NumberText, Ftos) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // Halves round away from zero (2.5 gives "3", -2.5 gives "-3"). A negative value that rounds
    // to zero, like -0.00004 to four places, loses its sign. The 1e300 entry is checked separately
    // below.
    const std::vector<Case> cases = {
        {0.5, 4, "0.5000"},
        {0.05, 4, "0.0500"},
        {-1.23456, 4, "-1.2346"},
        {-0.00004, 4, "0.0000"},
        {-0.005, 2, "-0.01"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {1234567.891, 2, "1234567.89"},
        {0.125, 2, "0.13"},
        {0.0, 0, "0"},
        {-0.0, 4, "0.0000"},
        {1.0, 1, "1.0"},
        {12.5, 20, "12.50000000000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), 4, "nan"},
        {std::numeric_limits<double>::infinity(), 2, "inf"},
        {-std::numeric_limits<double>::infinity(), 0, "-inf"},
        {1e300, 0, nullptr},
        {9.3e18, 0, "9300000000000000000"},
        {-1e15, 4, "-1000000000000000.0000"},
    };
    for (const Case& c : cases) {
        const CString text = kor::ftos(c.value, c.decimals);
        EXPECT_FALSE(text.isWide());
        if (c.expected != nullptr) {
            EXPECT_STREQ(text.c_str(), c.expected) << c.value << " / " << c.decimals;
        }
    }
    // Far beyond the 64-bit range: the plain digits, read back as the same value.
    const CString huge = kor::ftos(1e300, 0);
    // Three hundred zeros after the 1 give 301 characters.
    EXPECT_EQ(huge.length(), 301);
    EXPECT_EQ(huge.getDouble(0), 1e300);
    // Decimals outside 0 to 20 are held to that range.
    EXPECT_STREQ(kor::ftos(1.5, -3).c_str(), "2");
    EXPECT_EQ(kor::ftos(1.5, 99).length(), 22);
}

TEST(NumberText, FtosReadsBackWithFourDecimals) {
    for (double v : {0.0, 1.0, -1.5, 0.1234, 1000.0001, -73.25, 20000.0}) {
        const CString text = kor::ftos(v, 4);
        // The tolerance 5e-5 is half a step of the fourth decimal.
        EXPECT_NEAR(text.getDouble(1e9), v, 5e-5) << text.c_str();
    }
}

TEST(NumberText, BtosAndRectangle) {
    EXPECT_STREQ(kor::btos(true).c_str(), "true");
    EXPECT_STREQ(kor::btos(false).c_str(), "false");
    // Converting a rectangle to text gives "(x y; width x height)" with two decimals each.
    const CString text = kor::CRectangle(10.0, 20.5, 300.0, 40.0);
    EXPECT_STREQ(text.c_str(), "(10.00 20.50; 300.00 x 40.00)");
    EXPECT_STREQ(CString(kor::CRectangle(-1.005, 0, 0.125, 1e3)).c_str(), "(-1.00 0.00; 0.13 x 1000.00)");
}

TEST(NumberText, HexDigitValueKnowsOnlyHexadecimalDigits) {
    // Only 0-9, A-F and a-f have values; the characters just outside those ranges, zero, negative
    // codes and wide codes give -1.
    const std::pair<int32_t, int> cases[] = {
        {'0', 0},  {'9', 9},  {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15}, {'/', -1}, {':', -1},
        {'@', -1}, {'G', -1}, {'`', -1}, {'g', -1}, {'z', -1}, {0, -1},   {-1, -1},  {0xFF21, -1},
    };
    for (const auto& [c, value] : cases)
        EXPECT_EQ(kor::hexDigitValue(c), value) << c;
}

TEST(CStringEqualsText, WholeTextByCodeInEitherWidth) {
    struct Case {
        CString text;
        const char* word;
        bool equal;
    };
    CString withZero;
    // The length 8 keeps "\0x" after "scheme", so the text is longer than the word.
    withZero.assign("scheme\0x", 8);
    const Case cases[] = {
        {CString("scheme"), "scheme", true},
        {CString(""), "", true},
        {CString("schem"), "scheme", false},  // a prefix of the word
        {CString("schemes"), "scheme", false}, // the word is a prefix
        {CString("Scheme"), "scheme", false},  // case counts
        {wideOf("scheme"), "scheme", true},
        {wide({L's', 0x163, L'x'}), "s\x63x", false}, // by the whole code, not its low byte
        {CString("\xE9t\xE9"), "\xE9t\xE9", true}, // bytes above 127
        {withZero, "scheme", false},           // a zero character does not end the text
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text.equalsText(c.word), c.equal) << narrowText(c.text) << " / " << c.word;
}

TEST(PatternMatch, Table) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    // '*' matches any run, including an empty one, and '?' matches exactly one character. Every
    // other character, '%', '[', ']' and backslash included, matches only itself, with case
    // counted.
    const std::vector<Case> cases = {
        {"", "", true},
        {"a", "", false},
        {"", "*", true},
        {"anything", "*", true},
        {"", "?", false},
        {"", "**", true},
        {"abc", "abc", true},
        {"abc", "a*", true},
        {"abc", "*c", true},
        {"abc", "a?c", true},
        {"abc", "*b*", true},
        {"abc", "**c", true},
        {"abc", "abc**", true},
        {"abc", "a*?", true},
        {"abc", "?*", true},
        {"abc", "a?", false},
        {"abc", "ab", false},
        {"abc", "abcd", false},
        {"abc", "*d*", false},
        {"abc", "abc*d", false},
        {"abc", "ABC", false},
        {"ab", "a*?", true},
        {"a", "a*?", false},
        {"aXbXc", "a*b*c", true},
        {"aXbXcX", "a*b*c", false},
        {"abcabc", "*bc", true},
        {"abcabd", "*bc", false},
        {"50%", "*%", true},
        {"50", "*%", false},
        {"IMG=x.png", "IMG=*", true},
        {"%.1f", "*.*", true},
        {"%.0f", "*.0f", true},
        {"a*c", "a?c", true},
        {"a[b]c", "a[b]c", true},
        {"abc", "a[b]c", false},
        {"a\\c", "a\\c", true},
        {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*iss*ppx", false},
        {"aaaa", "*a*a*a*a", true},
        {"aaa", "*a*a*a*a", false},
        {"abcbcd", "a*bcd", true},
    };
    for (const Case& c : cases) {
        // The two zeros are the start positions in the text and in the pattern; the other calls
        // use the default starts.
        EXPECT_EQ(CString(c.text).doPatternMatch(CString(c.pattern), 0, 0), c.match)
            << "'" << c.text << "' ~ '" << c.pattern << "'";
        EXPECT_EQ(wideOf(c.text).doPatternMatch(CString(c.pattern)), c.match) << "wide text '" << c.text << "'";
        EXPECT_EQ(CString(c.text).doPatternMatch(wideOf(c.pattern)), c.match) << "wide pattern '" << c.pattern << "'";
    }
}

TEST(PatternMatch, WidthsAndStartPositions) {
    EXPECT_TRUE(wide({0x61, 0x20AC, 0x63}).doPatternMatch(CString("a?c")));
    // A wide character whose low byte is 0xAC does not match the byte 0xAC.
    EXPECT_FALSE(wide({0x61, 0x20AC, 0x63}).doPatternMatch(CString("a\xAC" "c"))); // no cut to 8 bits
    EXPECT_TRUE(CString("xxabc").doPatternMatch(CString("abc"), 2, 0));
    // Starting the pattern at index 2 skips its "zz".
    EXPECT_TRUE(CString("abc").doPatternMatch(CString("zzabc"), 0, 2));
    EXPECT_FALSE(CString("abc").doPatternMatch(CString("abc"), 1, 0));
    EXPECT_TRUE(CString("abc").doPatternMatch(CString("*"), 3, 0));
    // A start past the end is held to the text's length, where "*" still matches the empty rest.
    EXPECT_TRUE(CString("abc").doPatternMatch(CString("*"), 9, 0)); // held to the end of the text
}

TEST(PatternMatch, ManyStarGroupsOnALongTextFinishQuickly) {
    // A pattern of many "*" groups that fails only at its very end: each attempt
    // must not fan out into nested retries of earlier groups.
    const std::string text(20000, 'a');
    std::string pattern;
    // There are 200 star groups against 20000 characters, with the failing 'b' last, so a matcher
    // that retried earlier groups would not finish in any useful time.
    for (int k = 0; k < 200; ++k)
        pattern += "*a";
    pattern += "b";
    EXPECT_FALSE(CString(text.c_str()).doPatternMatch(CString(pattern.c_str())));
    EXPECT_TRUE(CString((text + "b").c_str()).doPatternMatch(CString(pattern.c_str())));
}

TEST(NumberText, IntegerTextsInEveryRadix) {
    struct Case {
        const char* text;
        bool accepted;
        int value;
    } cases[] = {
        {"2", true, 2},          {"-1", true, -1},          {"010", true, 8},          {"0x1F", true, 31},
        {"0X1f", true, 31},      {"#ff", true, 255},        {"$10", true, 16},         {"0", true, 0},
        {"-0x10", true, -16},    {"2147483647", true, 2147483647},                     {"-2147483648", true, INT32_MIN},
        {"On", false, 0},        {"1.0", false, 0},         {" 1", false, 0},          {"08", false, 0},
        {"0x", false, 0},        {"", false, 0},            {"-", false, 0},           {"+1", false, 0},
        {"1-", false, 0},        {"#", false, 0},           {"0xG", false, 0},         {"2147483648", false, 0},
        {"-2147483649", false, 0}, {"0xFFFFFFFF", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        // The value 12345 shows that a refused text leaves the output variable untouched.
        int value = 12345;
        EXPECT_EQ(kor::parseIntegerText(kor::CString(c.text), value), c.accepted) << c.text;
        EXPECT_EQ(value, c.accepted ? c.value : 12345) << c.text;
    }
}
