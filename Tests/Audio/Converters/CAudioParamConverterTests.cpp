// The converter base: the shared number syntax, the range clamp of typed text, the
// linear automation mapping, the label, and what every member does with forms.
#include "Audio/Converters/CAudioParamConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Support/ConverterTree.h"

namespace kor {
namespace {

using kortest::str;
// Lets a whole recorded console be compared with a braced list of expected lines in one EXPECT_EQ.
typedef std::vector<std::string> Lines;

TEST(AudioParamConverterNumbers, AcceptedAndRefusedTexts) {
    // One row per input text: whether parseNumber must accept it and, if so, the exact double it
    // must write. The value field is ignored for refused rows. The rows show the grammar: a comma
    // works as the decimal point, an empty text or a lone point reads as 0, and leading zeros are
    // allowed. A plus sign, surrounding spaces, an exponent or a second separator is refused.
    // Extra fraction digits are rounded to the nearest double, but an integer part above the
    // largest signed 64-bit value is refused.
    struct Case {
        const char* text;
        bool accepted;
        double value;
    } cases[] = {
        {"12", true, 12.0},
        {"12.5", true, 12.5},
        {"12,5", true, 12.5},
        {"-0.25", true, -0.25},
        {".5", true, 0.5},
        {"7.", true, 7.0},
        {"", true, 0.0},
        {"0007", true, 7.0},
        {"9223372036854775807", true, 9223372036854775807.0},
        {"1.000000000000000000000001", true, 1.0},
        {"0.1234567890123456789", true, 0.123456789012345678},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1e3", false, 0},
        {"1.2.3", false, 0},
        {"1-", false, 0},
        {"1.x", false, 0},
        {"abc", false, 0},
        {"--1", false, 0},
        {"-1-", false, 0},
        {"1.,", false, 0},
        {".", true, 0.0},
        {"9223372036854775808", false, 0},         // beyond the 64-bit integer part
        {"99999999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        // Seeded with 42.0 so that a refused text which still wrote the output would be caught.
        double value = 42.0;
        EXPECT_EQ(CAudioParamConverter::parseNumber(c.text, value), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << c.text;
        } else {
            EXPECT_EQ(value, 42.0) << c.text;
        }
    }
    // A lone minus sign is accepted and gives negative zero. EXPECT_EQ cannot tell -0.0 from 0.0,
    // so signbit checks the sign.
    double minusZero = 1.0;
    EXPECT_TRUE(CAudioParamConverter::parseNumber("-", minusZero));
    EXPECT_EQ(minusZero, 0.0);
    EXPECT_TRUE(std::signbit(minusZero));

    // The same grammar must hold once the string is forced into its Unicode form: the sign and the
    // comma separator are still recognised.
    CString wide("-12,25");
    wide.forceUnicodeNoCheck();
    double value = 0.0;
    EXPECT_TRUE(CAudioParamConverter::parseNumber(wide, value));
    EXPECT_EQ(value, -12.25);
    // Only the first code unit is replaced, so the text is one non-ASCII character, and
    // parseNumber must refuse it.
    CString wideDigit("1");
    wideDigit.forceUnicodeNoCheck();
    wideDigit.wideData()[0] = 0x661; // an Arabic-Indic digit is no digit here
    EXPECT_FALSE(CAudioParamConverter::parseNumber(wideDigit, value));
}

// Each test gets a fresh ConverterTree, which creates converters from a tag, a name and
// attributes.
class AudioParamConverterBase : public ::testing::Test {
protected:
    kortest::ConverterTree tree;
};

TEST_F(AudioParamConverterBase, TypedTextClampsIntoAReversedRange) {
    CAudioParamConverter* real = tree.make<CAudioParamConverter>("audio:cvt-real", "real", {{"decimals", "2"}});
    CAudioParamInfo info;
    // The stored minimum is 10 and the maximum 0, so the range is reversed. Typed values are still
    // clamped between its two ends.
    kortest::makeInfo(info, "real", "10", "0");
    bool ok = false;
    // 5 lies between the ends and passes unchanged. -3 and 20 fall outside and are pulled to 0 and
    // 10 respectively.
    EXPECT_EQ(real->convertStringToReal(&info, 0, "5", &ok), 5.0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(real->convertStringToReal(&info, 0, "-3", &ok), 0.0);
    EXPECT_EQ(real->convertStringToReal(&info, 0, "20", &ok), 10.0);
    // A rejected text gives the minimum as stored, with or without a flag.
    EXPECT_EQ(real->convertStringToReal(&info, 0, "abc", &ok), 10.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(real->convertStringToReal(&info, 0, "abc", nullptr), 10.0);
}

TEST_F(AudioParamConverterBase, LinearAutomationDoesNotClamp) {
    CAudioParamConverter* percent = tree.make<CAudioParamConverter>("audio:cvt-percent", "percent", {{"label", "%"}});
    CAudioParamInfo info;
    // The expectations treat the stored ends as the reals 0.2 and 0.6. The forward mapping is (v -
    // 0.2) / 0.4, so 0.2 gives 0 and 0.6 gives 1.
    kortest::makeInfo(info, "percent", "20", "60");
    EXPECT_EQ(percent->convertRealToAutomation(&info, 0, 0.2), 0.0);
    EXPECT_EQ(percent->convertRealToAutomation(&info, 0, 0.6), 1.0);
    // The reverse mapping, 0.2 + a * 0.4, is applied without clamping: 2.0 gives 1.0, past the
    // maximum, and -1.0 gives -0.2, below the minimum.
    EXPECT_EQ(percent->convertAutomationToReal(&info, 0, 2.0), 0.2 + 2.0 * (0.6 - 0.2));
    EXPECT_EQ(percent->convertAutomationToReal(&info, 0, -1.0), 0.2 - (0.6 - 0.2));
    EXPECT_EQ(str(percent->getLabel()), "%");
}

TEST_F(AudioParamConverterBase, MissingLabelIsEmptyAndLoggedOnce) {
    // Captures console output for the scope of this test, so that the exact warning can be
    // compared.
    kortest::RecordingConsole log;
    CAudioParamConverter* percent = tree.make<CAudioParamConverter>("audio:cvt-percent", "unlabelled", {});
    EXPECT_TRUE(percent->getLabel().empty());
    // Creating the converter without a label attribute must write exactly this one line. It names
    // the attribute, its type and the converter's path.
    EXPECT_EQ(log.lines(), Lines{"attr not found: label (string) // audio.paramcvt.unlabelled"});
}

TEST_F(AudioParamConverterBase, PositionsOutsideTheDescriptionReadAsZeroRange) {
    CAudioParamConverter* real = tree.make<CAudioParamConverter>("audio:cvt-real", "real", {{"decimals", "2"}});
    CAudioParamInfo info;
    kortest::makeInfo(info, "real", "1", "2");
    // Position 3 lies outside the description built here, and a null description has no positions
    // at all. Both read as a zero range, so even the valid text 7 clamps to 0.
    EXPECT_EQ(real->convertStringToReal(&info, 3, "7", nullptr), 0.0);
    EXPECT_EQ(real->convertStringToReal(nullptr, 0, "x", nullptr), 0.0);
}

// A range whose ends are equal leaves nothing to map: every value is automation 0
// and every automation the minimum, in each mapping (never 0 / 0 or x / 0).
TEST_F(AudioParamConverterBase, RangeOfOneValueMapsToFiniteValues) {
    // Each row pairs a converter tag with the attributes it needs. The trailing comments name the
    // mapping each tag is expected to use.
    struct Member {
        const char* tag;
        kortest::AttributeList attributes;
    } members[] = {
        {"audio:cvt-gain", {{"decimals", "2"}, {"label", "dB"}}},             // logarithmic
        {"audio:cvt-freq", {{"label", "Hz"}}},                                // logarithmic
        {"audio:cvt-percent", {{"label", "%"}}},                              // linear
        {"audio:cvt-real", {{"decimals", "2"}, {"label", ""}}},               // linear
        {"audio:cvt-bw", {{"label", "Oct"}}},                                 // quadratic
        {"audio:cvt-enum", {{"state-names", "a;b;c;d;e;f"}, {"label", ""}}},  // linear, rounded
        {"audio:cvt-ratio", {{"decimals", "1"}, {"label", ""}}},              // arc tangent
        {"audio:cvt-time", {{"is-log", "true"}, {"scale", "0.001"}, {"is-exact", "false"}, {"is-precise", "false"}, {"label", "ms"}}},
        {"audio:cvt-time", {{"is-log", "false"}, {"scale", "0.001"}, {"is-exact", "true"}, {"is-precise", "false"}, {"label", "ms"}}},
        {"audio:cvt-time", {{"is-log", "false"}, {"scale", "0.001"}, {"is-exact", "false"}, {"is-precise", "false"}, {"label", "ms"}}},
    };
    // Each end is used as both the minimum and the maximum: a plain value, a small one, a huge
    // one, a negative one and zero.
    const double ends[] = {5.0, 0.001, 1e300, -2.0, 0.0};
    // Values outside the one-value range, including a tiny negative one, must still map to
    // automation 0.
    const double values[] = {5.0, 0.001, 1e300, -2.0, 0.0, 7.5, -1e-300};
    const double automations[] = {0.0, 0.25, 1.0, 2.0};
    std::vector<CAudioParamConverter*> converters;
    for (const Member& m : members) {
        // The index suffix keeps the names distinct in the tree and identifies the row in failure
        // messages.
        const std::string name = "degenerate" + std::to_string(converters.size());
        converters.push_back(tree.make<CAudioParamConverter>(m.tag, name.c_str(), m.attributes));
        ASSERT_NE(converters.back(), nullptr);
    }
    CAudioParamInfo info;
    // The converter name given here only sets up the description. Only slot 0 of the minimum and
    // maximum is used, and both are overwritten for each end below.
    kortest::makeInfo(info, "degenerate2", "0", "1"); // a range to overwrite
    for (size_t index = 0; index < converters.size(); ++index) {
        const Member& m = members[index];
        const std::string name = "degenerate" + std::to_string(index);
        CAudioParamConverter* converter = converters[index];
        for (double end : ends) {
            info.minValues[0] = end;
            info.maxValues[0] = end;
            for (double value : values)
                EXPECT_EQ(converter->convertRealToAutomation(&info, 0, value), 0.0)
                    << name << " " << m.tag << " range " << end << " value " << value;
            // The enum converter rounds its result, so its expected minimum is the rounded end:
            // 0.001 becomes 0 and -2.0 stays -2.
            const double minimum = std::string(m.tag) == "audio:cvt-enum" ? std::round(end) : end;
            for (double automation : automations)
                EXPECT_EQ(converter->convertAutomationToReal(&info, 0, automation), minimum)
                    << name << " " << m.tag << " range " << end << " automation " << automation;
        }
    }
}

// The members of the numeric family give form 2 (the host's readout), and any
// other form but 1, exactly the full text.
TEST_F(AudioParamConverterBase, OtherFormsAreTheFullForm) {
    struct Member {
        const char* tag;
        kortest::AttributeList attributes;
    } members[] = {
        {"audio:cvt-gain", {{"decimals", "2"}}},
        {"audio:cvt-freq", {}},
        {"audio:cvt-percent", {}},
        {"audio:cvt-real", {{"decimals", "3"}}},
        {"audio:cvt-bw", {}},
        {"audio:cvt-time", {{"is-precise", "true"}}},
    };
    // The values run from fractions of a thousandth to five digits, so the digit count and
    // rounding of the text vary across the cases.
    const double values[] = {0.0004, 0.0123, 0.5, 1.0, 2.5, 99.96, 1234.5, 20000.0};
    int index = 0;
    for (const Member& m : members) {
        const std::string name = "member" + std::to_string(index++);
        CAudioParamConverter* converter = tree.make<CAudioParamConverter>(m.tag, name.c_str(), m.attributes);
        ASSERT_NE(converter, nullptr);
        for (double v : values) {
            // The text of form 0 is taken as the full form. Forms 2, 7 and -1 must equal it
            // exactly, while form 1 is not checked.
            const CString full = converter->convertRealToString(nullptr, 0, v, nullptr, 0);
            EXPECT_EQ(converter->convertRealToString(nullptr, 0, v, nullptr, 2), full) << m.tag << " " << v;
            EXPECT_EQ(converter->convertRealToString(nullptr, 0, v, nullptr, 7), full) << m.tag << " " << v;
            EXPECT_EQ(converter->convertRealToString(nullptr, 0, v, nullptr, -1), full) << m.tag << " " << v;
        }
    }
}

} // namespace
} // namespace kor
