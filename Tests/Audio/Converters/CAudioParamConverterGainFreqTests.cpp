// The gain and frequency converters and the note names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CValueConverter.h"
#include "Support/ConverterTree.h"

namespace kor {
namespace {

using kortest::str;
// Holds expected message and console lines for comparison in one EXPECT_EQ.
typedef std::vector<std::string> Lines;
using kortest::kNaN;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Turns decibels into a linear factor, exp(db * kNepersPerDecibel). For example, 6 dB gives about
// 1.995, the same value as the typed "6" in TypedAndDefinitionTexts.
double decibels(double db) { return std::exp(db * CAudioParamConverterGain::kNepersPerDecibel); }

// Shares one gain converter, with one decimal and a "dB" label, and a -24..24 dB range across the
// tests.
class GainConverter : public ::testing::Test {
protected:
    GainConverter() {
        gain = tree.make<CAudioParamConverterGain>("audio:cvt-gain", "gain", {{"decimals", "1"}, {"label", "dB"}});
        kortest::makeInfo(range, "gain", "-24", "24");
    }
    // Form 0 is the full text and form 1 the brief text.
    std::string text(double value, int form) const {
        return str(gain->convertRealToString(&range, 0, value, nullptr, form));
    }
    kortest::ConverterTree tree;
    CAudioParamConverterGain* gain = nullptr;
    CAudioParamInfo range;
};

// Decimals from 0 to 10 are accepted. Out-of-range, negative, non-numeric and missing values are
// each rejected, and the message quotes the raw text. A missing attribute quotes nothing, which
// leaves two spaces in the message.
TEST_F(GainConverter, DecimalsAreRequiredFromZeroToTen) {
    for (const char* ok : {"0", "10"}) {
        CObject* object = nullptr;
        EXPECT_EQ(tree.add(object, "audio:cvt-gain", (std::string("g") + ok).c_str(), {{"decimals", ok}}), Lines{});
    }
    struct Case {
        const char* name;
        kortest::AttributeList attributes;
        const char* message;
    } cases[] = {
        {"eleven", {{"decimals", "11"}}, "Invalid decimals 11 specified."},
        {"negative", {{"decimals", "-1"}}, "Invalid decimals -1 specified."},
        {"word", {{"decimals", "one"}}, "Invalid decimals one specified."},
        {"missing", {}, "Invalid decimals  specified."},
    };
    for (const Case& c : cases) {
        kortest::RecordingConsole log;
        CObject* object = nullptr;
        const Lines lines = tree.add(object, "audio:cvt-gain", c.name, c.attributes);
        ASSERT_GE(lines.size(), 2u) << c.name;
        EXPECT_EQ(lines[0], c.message);
        // The second line names the converter source and ends with the object's path,
        // audio.paramcvt plus the case name.
        EXPECT_EQ(lines[1].rfind("Sources/Audio/Converters/CAudioParamConverterGain( ", 0), 0u);
        EXPECT_NE(lines[1].find(" ) // audio.paramcvt." + std::string(c.name)), std::string::npos) << lines[1];
        // A missing attribute is looked up first as int, then as string, and each failed lookup is
        // written to the console.
        if (c.attributes.empty()) {
            EXPECT_EQ(log.lines(), (Lines{"attr not found: decimals (int) // audio.paramcvt.missing",
                                        "attr not found: decimals (string) // audio.paramcvt.missing"}));
        }
    }
}

// The text is 20 * log10(value) at one decimal: 2 gives 6.0 and 0.5 gives -6.0. -0.25 dB rounds to
// "-0.3" in the full form, but the brief form has no decimals and shows "0" without a sign. Zero
// and negative factors read "-inf".
TEST_F(GainConverter, TextInDecibels) {
    struct Case {
        double value;
        const char* full;
        const char* brief;
    } cases[] = {
        {1.0, "0.0", "0"},
        {2.0, "6.0", "6"},
        {0.5, "-6.0", "-6"},
        {0.999, "0.0", "0"},
        {decibels(-0.25), "-0.3", "0"},
        {decibels(-12.0), "-12.0", "-12"},
        {0.0, "-inf", "-inf"},
        {-1.0, "-inf", "-inf"},
        {kInf, "inf", "inf"},
        {kNaN, "nan", "nan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(c.value, 0), c.full) << c.value;
        EXPECT_EQ(text(c.value, 1), c.brief) << c.value;
    }
    EXPECT_EQ(str(gain->getLabel()), "dB");
}

TEST_F(GainConverter, TypedAndDefinitionTexts) {
    bool ok = false;
    // Typed decibels become the factor 10^(6/20), about 1.9953.
    EXPECT_EQ(gain->convertStringToReal(&range, 0, "6", &ok), 1.9952623149688797);
    EXPECT_TRUE(ok);
    // Accepted values outside the range are clamped to its ends, and ok stays true.
    EXPECT_EQ(gain->convertStringToReal(&range, 0, "-100", &ok), range.minValues[0]);
    EXPECT_TRUE(ok);
    EXPECT_EQ(gain->convertStringToReal(&range, 0, "1000", &ok), range.maxValues[0]);
    // A unit, an explicit plus sign or a word is refused; the call gives the range minimum with ok
    // false.
    for (const char* refused : {"6 dB", "+6", "x"}) {
        EXPECT_EQ(gain->convertStringToReal(&range, 0, refused, &ok), range.minValues[0]) << refused;
        EXPECT_FALSE(ok) << refused;
    }
    // The definition form converts -24 and 24 dB to the factors 0.0631 and 15.849. A refused text
    // gives 1.0, which is 0 dB.
    EXPECT_EQ(gain->convertStringToRealInit(&range, 0, "-24", &ok), 0.06309573444801932);
    EXPECT_EQ(gain->convertStringToRealInit(&range, 0, "24", &ok), 15.848931924611136);
    EXPECT_EQ(gain->convertStringToRealInit(&range, 0, "0", &ok), 1.0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(gain->convertStringToRealInit(&range, 0, "x", &ok), 1.0);
    EXPECT_FALSE(ok);
}

// Automation is linear in decibels across -24..24. For example, 0.25 gives -24 + 0.25 * 48 = -12
// dB, and 0.5 gives 0 dB, a factor of 1.
TEST_F(GainConverter, AutomationIsLinearInDecibels) {
    EXPECT_DOUBLE_EQ(gain->convertAutomationToReal(&range, 0, 0.25), decibels(-12.0));
    EXPECT_EQ(text(gain->convertAutomationToReal(&range, 0, 0.25), 0), "-12.0");
    EXPECT_DOUBLE_EQ(gain->convertAutomationToReal(&range, 0, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(gain->convertAutomationToReal(&range, 0, 0.0), range.minValues[0]);
    EXPECT_DOUBLE_EQ(gain->convertAutomationToReal(&range, 0, 1.0), range.maxValues[0]);
    // The round trip also holds for 1.5, so neither direction clamps automation values above 1.
    for (double a : {0.0, 0.1, 0.25, 0.5, 0.9, 1.0, 1.5})
        EXPECT_NEAR(gain->convertRealToAutomation(&range, 0, gain->convertAutomationToReal(&range, 0, a)), a, 1e-12);
    // 6 dB gives (6 + 24) / 48 = 0.625.
    EXPECT_NEAR(gain->convertRealToAutomation(&range, 0, decibels(6.0)), 0.625, 1e-15);
    // Silence has no logarithm: it maps to the lower end of the range.
    EXPECT_EQ(gain->convertRealToAutomation(&range, 0, 0.0), 0.0);
    EXPECT_EQ(gain->convertRealToAutomation(&range, 0, -2.0), 0.0);
    CAudioParamInfo reversed;
    kortest::makeInfo(reversed, "gain", "24", "-24");
    // With the range reversed, the lower end sits at automation 1, so silence gives 1.0.
    EXPECT_EQ(gain->convertRealToAutomation(&reversed, 0, 0.0), 1.0);
    // A range end of 0 has no logarithm either: the mapping is linear there.
    CAudioParamInfo fromSilence;
    kortest::makeInfo(fromSilence, "gain", "-24", "24");
    fromSilence.minValues[0] = 0.0;
    EXPECT_EQ(gain->convertAutomationToReal(&fromSilence, 0, 0.5), 0.5 * fromSilence.maxValues[0]);
    EXPECT_EQ(gain->convertRealToAutomation(&fromSilence, 0, 0.5 * fromSilence.maxValues[0]), 0.5);
}

class FreqConverter : public ::testing::Test {
protected:
    // "20k" is read as 20000 in the audible range, and the crossover range runs from 20 to 300 Hz.
    FreqConverter() {
        freq = tree.make<CAudioParamConverterFreq>("audio:cvt-freq", "freq", {{"label", "Hz"}});
        kortest::makeInfo(audible, "freq", "20", "20k");
        kortest::makeInfo(crossover, "freq", "20.0", "300.0");
    }
    kortest::ConverterTree tree;
    CAudioParamConverterFreq* freq = nullptr;
    CAudioParamInfo audible;
    CAudioParamInfo crossover;
};

TEST_F(FreqConverter, TextInHertzAndThousands) {
    struct Case {
        double value;
        const char* full;
        const char* brief;
    } cases[] = {
        {20, "20.0", "20"},         {99.94, "99.9", "100"},      {99.95, "100", "100"},
        {999.4, "999", "999"},      {999.5, "1.00k", "1000"},    {999.94, "1.00k", "1000"},
        {999.95, "1.00k", "1.0k"},  {1000, "1.00k", "1.0k"},     {2500, "2.50k", "2.5k"},
        {9994, "9.99k", "10.0k"},   {9995, "10.0k", "10.0k"},    {9999.94, "10.0k", "10.0k"},
        {9999.95, "10.0k", "10k"},  {20000, "20.0k", "20k"},     {0.04, "0.0", "0"},
        {-0.04, "0.0", "0"},        {-5, "-5.0", "-5"},          {1e300, nullptr, nullptr},
        {kNaN, "nan", "nan"},       {kInf, "inf", "inf"},        {-kInf, "-inf", "-inf"},
    };
    for (const Case& c : cases) {
        const std::string full = str(freq->convertRealToString(&audible, 0, c.value, nullptr, 0));
        const std::string brief = str(freq->convertRealToString(&audible, 0, c.value, nullptr, 1));
        if (c.full == nullptr) {
            // Far beyond any integer range: still a plain, defined text.
            EXPECT_EQ(full.back(), 'k');
            EXPECT_EQ(full.rfind("1000000", 0), 0u);
            continue;
        }
        EXPECT_EQ(full, c.full) << c.value;
        EXPECT_EQ(brief, c.brief) << c.value;
        // The static form gives the same text as the full form of the instance.
        EXPECT_EQ(str(CAudioParamConverterFreq::convertRealToStringS(c.value, 0)), c.full);
    }
    CString wide = CAudioParamConverterFreq::convertRealToStringS(2500, 0);
    // The static form returns a narrow string for a plain number.
    EXPECT_FALSE(wide.isWide());
}

// A trailing "k" or "K" multiplies by 1000, and a comma is read as a decimal point. "k" alone and
// the empty text are accepted as 0, and like "5" and "-1k" they are clamped up to 20. A blank
// before the suffix, a digit after it, or a unit is refused, which gives the minimum 20.
TEST_F(FreqConverter, TypedTextWithThousandsSuffix) {
    struct Case {
        const char* text;
        bool accepted;
        double value; // typed on 20 Hz to 20 kHz
    } cases[] = {
        {"1.5k", true, 1500}, {"1,5K", true, 1500}, {"2k", true, 2000},     {"440", true, 440},
        {"k", true, 20},      {"", true, 20},       {"5", true, 20},        {"50k", true, 20000},
        {"1.5 k", false, 20}, {"1k5", false, 20},   {"1.5kHz", false, 20},  {"100Hz", false, 20},
        {"kk", false, 20},    {"-1k", true, 20},
    };
    for (const Case& c : cases) {
        // ok starts as the opposite of the expected result, so each case proves the call wrote it.
        bool ok = !c.accepted;
        EXPECT_EQ(freq->convertStringToReal(&audible, 0, c.text, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.accepted) << c.text;
    }
    // The value is clamped to the crossover maximum of 300. This call passes a null ok pointer.
    EXPECT_EQ(freq->convertStringToReal(&crossover, 0, "1.5k", nullptr), 300.0);
    bool ok = false;
    // The definition form does not clamp, so 21000 passes above the 20000 maximum. A refused text
    // gives 0.0.
    EXPECT_EQ(freq->convertStringToRealInit(&audible, 0, "21k", &ok), 21000.0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(freq->convertStringToRealInit(&audible, 0, "21 k", &ok), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(audible.maxValues[0], 20000.0);
}

// Automation is geometric, 20 * 1000^a. So 0.5 gives 20 * sqrt(1000) = 632.46, and 200 Hz gives
// log(10) / log(1000) = 1/3. Zero, negative and NaN inputs give 0.
TEST_F(FreqConverter, AutomationIsEvenInOctaves) {
    EXPECT_NEAR(freq->convertAutomationToReal(&audible, 0, 0.5), 632.4555320336759, 1e-9);
    EXPECT_NEAR(freq->convertAutomationToReal(&audible, 0, 0.0), 20.0, 1e-12);
    EXPECT_NEAR(freq->convertAutomationToReal(&audible, 0, 1.0), 20000.0, 1e-9);
    EXPECT_NEAR(freq->convertRealToAutomation(&audible, 0, 632.4555320336759), 0.5, 1e-15);
    EXPECT_NEAR(freq->convertRealToAutomation(&audible, 0, 200.0), 1.0 / 3.0, 1e-15);
    EXPECT_EQ(freq->convertRealToAutomation(&audible, 0, 0.0), 0.0);
    EXPECT_EQ(freq->convertRealToAutomation(&audible, 0, -440.0), 0.0);
    EXPECT_EQ(freq->convertRealToAutomation(&audible, 0, kNaN), 0.0);
}

// Each case gives the nearest equal-tempered note, with A4 at 440 Hz, and the offset in cents,
// rounded. The offset is both returned and written out. For example, 450 Hz is 1200 * log2(450 /
// 440) = 38.9, which rounds to +39. The 479.82 / 479.83 pair lies on the half-step boundary
// between A#4 +50 and B4 -50. Zero, negative, NaN and infinite inputs overwrite "old" and 99 with
// an empty name and 0.
TEST(NoteNames, NearestNoteAndCents) {
    struct Case {
        double frequency;
        const char* name;
        int cents;
    } cases[] = {
        {440, "A4", 0},          {261.6255653005986, "C4", 0}, {466.1637615180899, "A#4", 0},
        {415.3, "G#4", 0},       {27.5, "A0", 0},              {450, "A4", 39},
        {1000, "B5", 21},        {20, "D#0", 49},              {8, "C-1", -38},
        {452.8931, "A#4", -50},  {479.82, "A#4", 50},          {479.83, "B4", -50},
        {0, "", 0},              {-20, "", 0},                 {kNaN, "", 0},
        {kInf, "", 0},
    };
    for (const Case& c : cases) {
        CString name("old");
        int cents = 99;
        EXPECT_EQ(CValueConverter::convertFreqToNote(c.frequency, name, cents), c.cents) << c.frequency;
        EXPECT_EQ(cents, c.cents) << c.frequency;
        EXPECT_EQ(str(name), c.name) << c.frequency;
    }
    // A string forced wide before the call stays wide after the note name is written into it.
    CString wide;
    wide.forceUnicodeNoCheck();
    int cents = 0;
    CValueConverter::convertFreqToNote(466.1637615180899, wide, cents);
    EXPECT_TRUE(wide.isWide());
    EXPECT_EQ(str(wide), "A#4");
}

} // namespace
} // namespace kor
