// The enumeration and ratio converters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterRatio.h"
#include "Support/ConverterTree.h"

namespace kor {
namespace {

using kortest::str;
// Holds whole expected name lists, and the message lines that tree.add and takeChain return, so
// each can be compared in a single EXPECT_EQ.
typedef std::vector<std::string> Lines;
using kortest::kNaN;

// Asks for the long or short name of each state index from 0 up to getStateCount() - 1. The result
// is in index order, so it can be compared directly with an expected list.
std::vector<std::string> names(const CAudioParamConverterEnum* e, bool brief) {
    std::vector<std::string> result;
    for (int i = 0; i < e->getStateCount(); ++i)
        result.push_back(str(brief ? e->getShortName(i) : e->getLongName(i)));
    return result;
}

class EnumConverter : public ::testing::Test {
protected:
    // Creates an enum converter in the shared tree with the given state list and an empty label.
    // StateNames gives each case its own name, e0, e1 and so on, from a running index.
    CAudioParamConverterEnum* make(const char* name, const char* states) {
        return tree.make<CAudioParamConverterEnum>("audio:cvt-enum", name, {{"state-names", states}, {"label", ""}});
    }
    kortest::ConverterTree tree;
};

// The state list is split on ';' and empty entries are dropped, so ";a;;b;" gives two states.
// Within an entry, the text before the first '|' is the long name and the text after it is the
// short name; anything after a second '|' is ignored. "x|" keeps "x|" whole as both names. A short
// name longer than 7 characters is cut to 7, as in "Gaussian" to "Gaussia" and "Abbreviated" to
// "Abbrevi".
TEST_F(EnumConverter, StateNames) {
    struct Case {
        const char* states;
        Lines longNames;
        Lines shortNames;
    } cases[] = {
        {"Off;On", {"Off", "On"}, {"Off", "On"}},
        {";a;;b;", {"a", "b"}, {"a", "b"}},
        {"x|", {"x|"}, {"x|"}},
        {"Lo-shelf|Lo|extra", {"Lo-shelf"}, {"Lo"}},
        {"Lo-shelf|Lo-shlf;Gaussian", {"Lo-shelf", "Gaussian"}, {"Lo-shlf", "Gaussia"}},
        {"-6 dB/oct|-6;-12 soft|-12sft", {"-6 dB/oct", "-12 soft"}, {"-6", "-12sft"}},
        {"Long|Abbreviated", {"Long"}, {"Abbrevi"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        const CAudioParamConverterEnum* e = make(("e" + std::to_string(index++)).c_str(), c.states);
        EXPECT_EQ(names(e, false), c.longNames) << c.states;
        EXPECT_EQ(names(e, true), c.shortNames) << c.states;
    }
    // Setting the attribute again rebuilds the lists.
    CAudioParamConverterEnum* e = make("again", "A;B;C");
    // Setting the attribute again with the final argument true yields no messages. It replaces all
    // three earlier states with the single state "X" / "x".
    EXPECT_EQ(kortest::takeChain(e->setAttribute(CString("state-names"), "X|x", true)), Lines{});
    EXPECT_EQ(names(e, false), Lines{"X"});
    EXPECT_EQ(names(e, true), Lines{"x"});
}

TEST_F(EnumConverter, TextOfStates) {
    const CAudioParamConverterEnum* onOff = make("enum-enable", "Off;On");
    CAudioParamInfo info;
    kortest::makeInfo(info, "enum-enable", "0", "1");
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0, "Off"}, {1, "On"}, {0.4, "Off"}, {0.5, "On"}, {-0.4, "Off"}, {-0.5, "Reserve"},
                 {2, "Reserve"}, {-1, "Reserve"}, {1e300, "Reserve"}, {kNaN, "Reserve"}};
    for (const Case& c : cases)
        EXPECT_EQ(str(onOff->convertRealToString(&info, 0, c.value, nullptr, 0)), c.text) << c.value;

    // With the range starting at 1, the index is the value minus the minimum. A value of 1
    // therefore reads state 0 ("Off"), and 0 gives index -1, which reads "Reserve".
    CAudioParamInfo fromOne;
    kortest::makeInfo(fromOne, "enum-enable", "1", "2");
    EXPECT_EQ(str(onOff->convertRealToString(&fromOne, 0, 1.0, nullptr, 0)), "Off");
    EXPECT_EQ(str(onOff->convertRealToString(&fromOne, 0, 0.0, nullptr, 0)), "Reserve");

    const CAudioParamConverterEnum* dc = make("enum-dcfilter", "-6 dB/oct|-6;-12 soft|-12sft");
    // Form 2 picks the short name; forms 0 and 1 both show the long name.
    EXPECT_EQ(str(dc->convertRealToString(&info, 0, 0, nullptr, 2)), "-6");
    EXPECT_EQ(str(dc->convertRealToString(&info, 0, 0, nullptr, 0)), "-6 dB/oct");
    EXPECT_EQ(str(dc->convertRealToString(&info, 0, 0, nullptr, 1)), "-6 dB/oct");
    EXPECT_EQ(str(dc->convertRealToString(&info, 0, 1, nullptr, 2)), "-12sft");

    // An empty state list yields zero states, so every value reads "Reserve".
    const CAudioParamConverterEnum* none = make("enum", "");
    EXPECT_EQ(none->getStateCount(), 0);
    EXPECT_EQ(str(none->convertRealToString(&info, 0, 0, nullptr, 0)), "Reserve");
}

TEST_F(EnumConverter, TypedDefinitionAndAutomation) {
    const CAudioParamConverterEnum* onOff = make("enum-enable", "Off;On");
    CAudioParamInfo info;
    kortest::makeInfo(info, "enum-enable", "0", "1");
    bool ok = true;
    // Typed text is read as a number, not as a state name. "On" is refused, and the call returns
    // the range minimum 0.0 with ok false.
    EXPECT_EQ(onOff->convertStringToReal(&info, 0, "On", &ok), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(onOff->convertStringToReal(&info, 0, "1", &ok), 1.0);
    EXPECT_TRUE(ok);
    // An accepted number above the range is clamped: 7 becomes the maximum, 1.
    EXPECT_EQ(onOff->convertStringToReal(&info, 0, "7", &ok), 1.0);
    // The definition form takes "0x10" as 16 and does not clamp it to the range. "08" is refused
    // with 0.0, so a leading 0 is not read as a plain decimal.
    EXPECT_EQ(onOff->convertStringToRealInit(&info, 0, "0x10", &ok), 16.0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(onOff->convertStringToRealInit(&info, 0, "08", &ok), 0.0);
    EXPECT_FALSE(ok);

    CAudioParamInfo fractional;
    kortest::makeInfo(fractional, "enum-enable", "0", "4");
    fractional.minValues[0] = 0.6; // a rejected text gives the rounded minimum
    // The minimum 0.6 rounds to 1.0 rather than being cut to 0.
    EXPECT_EQ(onOff->convertStringToReal(&fractional, 0, "x", &ok), 1.0);

    CAudioParamInfo five;
    kortest::makeInfo(five, "enum-enable", "0", "4");
    // Five states over 0..4: the automation value a maps to round(a * 4). So 0.5 gives 2, 0.6
    // gives 2.4, which rounds to 2, and 0.625 gives 2.5, which rounds to 3. In the other
    // direction, 3 / 4 gives 0.75.
    EXPECT_EQ(onOff->convertAutomationToReal(&five, 0, 0.5), 2.0);
    EXPECT_EQ(onOff->convertAutomationToReal(&five, 0, 0.6), 2.0);
    EXPECT_EQ(onOff->convertAutomationToReal(&five, 0, 0.625), 3.0);
    EXPECT_EQ(onOff->convertRealToAutomation(&five, 0, 3.0), 0.75);
}

class RatioConverter : public ::testing::Test {
protected:
    RatioConverter() {
        ratio = tree.make<CAudioParamConverterRatio>("audio:cvt-ratio", "ratio", {{"decimals", "1"}, {"label", ""}});
        ratio2 = tree.make<CAudioParamConverterRatio>("audio:cvt-ratio", "ratio2", {{"decimals", "2"}, {"label", ""}});
        // 0.05 to 1 ("1:1" itself reads as 0.999).
        kortest::makeInfo(range, "ratio", "20:1", "1:2");
        // Parsed as a ratio, "1:2" would give 2.0. The maximum is then set to exactly 1.0, so
        // clamping in RatioTexts stops at 1 rather than at 0.999.
        range.maxValues[0] = 1.0;
    }
    kortest::ConverterTree tree;
    CAudioParamConverterRatio* ratio = nullptr;
    CAudioParamConverterRatio* ratio2 = nullptr;
    CAudioParamInfo range;
};

// Decimals from 1 to 10 are accepted with no messages. 0, 11 and non-numeric text each produce the
// message, followed by a line that starts with the converter's source name.
TEST_F(RatioConverter, DecimalsFromOneToTen) {
    for (const char* ok : {"1", "10"}) {
        CObject* object = nullptr;
        EXPECT_EQ(tree.add(object, "audio:cvt-ratio", (std::string("r") + ok).c_str(), {{"decimals", ok}}), Lines{});
    }
    for (const char* bad : {"0", "11", "x"}) {
        CObject* object = nullptr;
        const Lines lines = tree.add(object, "audio:cvt-ratio", (std::string("bad") + bad).c_str(), {{"decimals", bad}});
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Invalid decimals " + std::string(bad) + " specified.");
        EXPECT_EQ(lines[1].rfind("Sources/Audio/Converters/CAudioParamConverterRatio( ", 0), 0u);
    }
}

// convertRatio reads "a:b" as b / a, and a bare number as a:1. Blanks around the parts are
// ignored, and a comma is read as a decimal point. A result of 1 is stored as 0.999, and even
// 1000:1001, whose quotient is 1.001, gives 0.999. An empty second part reads as 0, so "4: " gives
// 0.0. A zero first part, a third part, a non-number or a space separator is refused.
TEST_F(RatioConverter, RatioTexts) {
    struct Case {
        const char* text;
        bool accepted;
        double value;
    } cases[] = {
        {"4:1", true, 0.25},  {"4", true, 0.25},    {" 4 : 1 ", true, 0.25}, {"4,0:1", true, 0.25},
        {"1:4", true, 4.0},   {"2:3", true, 1.5},   {"1:1", true, 0.999},    {"1", true, 0.999},
        {"1000:1001", true, 0.999}, {"4: ", true, 0.0}, {"-2:1", true, -0.5}, {"\t8:2\n", true, 0.25},
        {"0:1", false, 0},    {"4:1:1", false, 0},  {"x:1", false, 0},       {":", false, 0},
        {"", false, 0},       {"4:x", false, 0},    {"4 1", false, 0},       {"0.0001:1e3", false, 0},
    };
    for (const Case& c : cases) {
        // 42 is a marker value; it is only checked when the text is accepted.
        double value = 42.0;
        EXPECT_EQ(ratio->convertRatio(c.text, value), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    bool ok = false;
    EXPECT_EQ(ratio->convertStringToReal(&range, 0, "4:1", &ok), 0.25);
    EXPECT_TRUE(ok);
    // Typed text is clamped: 1:4 gives 4.0, which becomes the 1.0 maximum. A refused text gives
    // the minimum, 0.05.
    EXPECT_EQ(ratio->convertStringToReal(&range, 0, "1:4", &ok), 1.0);
    EXPECT_EQ(ratio->convertStringToReal(&range, 0, "abc", &ok), 0.05);
    EXPECT_FALSE(ok);
    // In the definition form a refused text gives 0.5 rather than the range minimum.
    EXPECT_EQ(ratio->convertStringToRealInit(&range, 0, "abc", &ok), 0.5);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ratio->convertStringToRealInit(&range, 0, "2:1", &ok), 0.5);
    EXPECT_TRUE(ok);
}

TEST_F(RatioConverter, TextInEitherForm) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0.25, "4.0:1"}, {0.05, "20:1"}, {0.999, "1.0:1"}, {1.0, "1:1.0"}, {4.0, "1:4.0"},
                 {20.0, "1:20"},  {0.0, "inf:1"}, {kNaN, "nan"},    {-0.5, "1:-0.5"}};
    for (const Case& c : cases)
        EXPECT_EQ(str(ratio->convertRealToString(&range, 0, c.value, nullptr, 0)), c.text) << c.value;
    // With two decimals, form 1 drops to one decimal; forms 0 and 2 keep both.
    EXPECT_EQ(str(ratio2->convertRealToString(&range, 0, 0.25, nullptr, 1)), "4.0:1");
    EXPECT_EQ(str(ratio2->convertRealToString(&range, 0, 0.25, nullptr, 0)), "4.00:1");
    EXPECT_EQ(str(ratio2->convertRealToString(&range, 0, 0.25, nullptr, 2)), "4.00:1");
}

TEST_F(RatioConverter, ArctangentAutomation) {
    CAudioParamInfo symmetric;
    // A bare "10" reads as 10:1, which is 0.1, and "1:10" as 10. This gives a range that is
    // symmetric about a ratio of 1.
    kortest::makeInfo(symmetric, "ratio", "10", "1:10");
    EXPECT_EQ(symmetric.minValues[0], 0.1);
    EXPECT_EQ(symmetric.maxValues[0], 10.0);
    // At the midpoint of this symmetric range, automation 0.5 lands on a ratio of 1. Both ends map
    // exactly onto the range limits, and the loop below checks that the two conversions invert
    // each other.
    EXPECT_NEAR(ratio->convertAutomationToReal(&symmetric, 0, 0.5), 1.0, 2.3e-16);
    EXPECT_NEAR(ratio->convertAutomationToReal(&symmetric, 0, 0.0), 0.1, 1e-15);
    EXPECT_NEAR(ratio->convertAutomationToReal(&symmetric, 0, 1.0), 10.0, 1e-13);
    for (double a : {0.0, 0.2, 0.5, 0.9, 1.0})
        EXPECT_NEAR(ratio->convertRealToAutomation(&symmetric, 0, ratio->convertAutomationToReal(&symmetric, 0, a)), a,
                    1e-14);
}

} // namespace
} // namespace kor
