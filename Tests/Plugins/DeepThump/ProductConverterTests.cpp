// The value converters of the product's shared description: after start-up every
// one of them exists where definitions look for it, and each answers its table of
// texts, typed values and automation values through a parameter description that
// names it. Start-up runs in a child process of its own (see Support/ProductStartUp.h).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Objects/CObject.h"
#include "Support/ErrorChain.h"
#include "Support/ProductStartUp.h"

using namespace kor;
using kortest::ChildReport;
using kortest::RecordingConsole;

namespace {

// Every digit of a value that must be exact; 12 digits of one that a mapping
// computes through the maths library.
std::string digitsOf(double value, int digits = 17) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

// What a probe finds out about its converter, in this order: its class and label,
// then the rest of the facts as a probe's row expects them.
const char* const kFacts[] = {"class", "label", "full text", "short text", "host text", "typed value",
                              "automation value", "automation value's text", "default value",
                              "text past the end"};
constexpr size_t kFactCount = std::size(kFacts);

// One converter as a definition names it, with the texts of a definition, the
// values and texts to probe, and what it must answer.
struct Probe {
    const char* name;      // as a definition writes it
    const char* tag;       // the class it must be
    const char* label;     // the label it must give
    const char* range[3];  // "min-values", "max-values", "def-values"
    double value;          // shown in the three forms
    const char* typed;     // typed text, converted to a value
    double automation;     // converted to a value, shown in the full form
    // The facts after class and label: the full, short and host text of value;
    // the typed value (every digit); the automation value (12 digits) and its full
    // text; the default value; the full text just past the range's end (the states
    // of an enumeration end there).
    const char* expected[kFactCount - 2];
};

const Probe kProbes[] = {
    {"gain", "audio:cvt-gain", "dB", {"-24", "24", "0"}, 2.0, "6", 0.25,
     {"6.0", "6", "6.0", "1.9952623149688797", "0.251188643151", "-12.0", "1", "24.0"}},
    {"freq", "audio:cvt-freq", "Hz", {"20", "20000", "100"}, 999.5, "1.5k", 0.5,
     {"1.00k", "1000", "1.00k", "1500", "632.455532034", "632", "100", "20.0k"}},
    {"real", "audio:cvt-real", "", {"0", "300", "120"}, 140.0, "77,5", 0.5,
     {"140.00", "140", "140.00", "77.5", "150", "150.00", "120", "300.00"}},
    {"percent", "audio:cvt-percent", "%", {"0", "100", "50"}, 0.5, "150", 0.25,
     {"50.0", "50", "50.0", "1", "0.25", "25.0", "0.5", "100.0"}},
    {"phase", "audio:cvt-real", "", {"-180", "180", "0"}, 12.34, "-90", 0.5,
     {"12.3", "12", "12.3", "-90", "0", "0.0", "0", "180.0"}},
    {"real-threshold", "audio:cvt-real", "", {"0", "1", "0.5"}, 0.25, "2", 0.5,
     {"0.3", "0", "0.3", "1", "0.5", "0.5", "0.5", "1.0"}},
    {"time", "audio:cvt-time", "ms", {"1", "100", "25"}, 0.0995, "25", 0.5,
     {"100", "0.1*", "100", "0.025000000000000001", "0.02575", "25.8", "0.025000000000000001", "100"}},
    {"timelog", "audio:cvt-time", "ms", {"1", "100", "25"}, 1.5, "5000", 0.5,
     {"1500", "1.5*", "1500", "0.10000000000000001", "0.01", "10.0", "0.025000000000000001", "100"}},
    {"time-exact", "audio:cvt-time", "ms", {"1", "100", "25"}, 0.025, "2,5", 0.5,
     {"25.000", "25", "25.000", "0.0025000000000000001", "0.0505", "50.500", "0.025000000000000001",
      "100.000"}},
    {"text", "audio:cvt-text", "", {"", "", "Left"}, 1.0, "Right", 0.0,
     {"Left", "Left", "Left", "0", "0", "", "1", ""}},
    {"bw", "audio:cvt-bw", "Oct", {"0.01", "7.0", "1.0"}, 0.7071, "9", 0.5,
     {"0.71", "0.71", "0.71", "7", "1.7575", "1.76", "1", "7.00"}},
    {"enum", "audio:cvt-enum", "", {"0", "255", "0"}, 0.0, "3", 0.5,
     {"Reserve", "Reserve", "Reserve", "3", "128", "Reserve", "0", "Reserve"}},
    {"enum-enable", "audio:cvt-enum", "", {"0", "1", "1"}, 1.0, "On", 0.5,
     {"On", "On", "On", "0", "1", "On", "1", "Reserve"}},
    {"enum-leveler-mode", "audio:cvt-enum", "", {"0", "1", "0"}, 1.0, "1", 0.4,
     {"Minimum", "Minimum", "Minimum", "1", "0", "Maximum", "0", "Reserve"}},
    {"enum-sensefunc", "audio:cvt-enum", "", {"0", "4", "2"}, 0.0, "4", 0.5,
     {"V.High", "V.High", "V.High", "4", "2", "Medium", "2", "Reserve"}},
    {"enum-satdth", "audio:cvt-enum", "", {"0", "1", "0"}, 1.0, "0", 1.0,
     {"Pumping", "Pumping", "Pumping", "0", "1", "Pumping", "0", "Reserve"}},
    {"enum-filters-std", "audio:cvt-enum", "", {"0", "5", "1"}, 2.0, "0x3", 0.9,
     {"Lo-shelf", "Lo-shelf", "Lo-shlf", "3", "5", "Hi-pass", "1", "Reserve"}},
    {"enum-filters-lp1", "audio:cvt-enum", "", {"0", "4", "0"}, 4.0, "2", 0.25,
     {"LP-24dB", "LP-24dB", "LP-24dB", "2", "1", "LP-6dB", "0", "Reserve"}},
    {"enum-filters-hp1", "audio:cvt-enum", "", {"0", "4", "0"}, 2.0, "2", 0.75,
     {"HP-12dB", "HP-12dB", "HP-12dB", "2", "3", "HP-18dB", "0", "Reserve"}},
    {"enum-filters-hbf-steep5", "audio:cvt-enum", "", {"0", "6", "0"}, 6.0, "1", 0.5,
     {"-53/0.05", "-53/0.05", "-53/0.0", "1", "3", "-133/0.05", "0", "Reserve"}},
    {"enum-filters-hbf-soft", "audio:cvt-enum", "", {"0", "3", "0"}, 3.0, "1", 0.5,
     {"-62/0.25", "-62/0.25", "-62/0.2", "1", "2", "-116/0.25", "0", "Reserve"}},
    {"enum-mscoder", "audio:cvt-enum", "", {"0", "1", "0"}, 1.0, "1", 0.0,
     {"Decoder", "Decoder", "Decoder", "1", "0", "Encoder", "0", "Reserve"}},
    {"enum-mspairs", "audio:cvt-enum", "", {"0", "4", "0"}, 0.0, "010", 1.0,
     {"---", "---", "---", "4", "4", "MS4", "0", "Reserve"}},
    {"enum-crunch-attack", "audio:cvt-enum", "", {"0", "2", "0"}, 2.0, "1", 0.5,
     {"Type 3", "Type 3", "Type 3", "1", "1", "Type 2", "0", "Reserve"}},
    {"enum-dcfilter", "audio:cvt-enum", "", {"0", "10", "0"}, 0.0, "#a", 1.0,
     {"-6 dB/oct", "-6 dB/oct", "-6", "10", "10", "-36 steep", "0", "Reserve"}},
    {"enum-xover", "audio:cvt-enum", "", {"0", "2", "1"}, 1.0, "2", 0.0,
     {"-12", "-12", "-12", "2", "0", "-6", "1", "Reserve"}},
    {"ratio", "audio:cvt-ratio", "", {"20:1", "1:20", "4:1"}, 0.25, "1:4", 0.5,
     {"4.0:1", "4.0:1", "4.0:1", "4", "1", "1:1.0", "0.25", "1:20"}},
    {"ratio2", "audio:cvt-ratio", "", {"20:1", "1:20", "4:1"}, 0.25, "8", 0.5,
     {"4.00:1", "4.0:1", "4.00:1", "0.125", "1", "1:1.00", "0.25", "1:20.0"}},
    {"/audio.pcvt.enum-oversampling", "audio:cvt-enum", "", {"0", "4", "1"}, 1.0, "4", 0.5,
     {"1x", "1x", "1x", "4", "2", "2x", "1", "Reserve"}},
    {"/audio.paramcvt-sat-mode", "audio:cvt-enum", "", {"0", "1", "0"}, 1.0, "1", 0.0,
     {"Pumping", "Pumping", "Pumping", "1", "0", "Normal", "0", "Reserve"}},
};

// The facts of one converter in kFacts order, or none and the first failure on the way.
struct ProbeResult {
    std::string failure;
    std::vector<std::string> facts;
};

ProbeResult runProbe(const Probe& probe) {
    CAudioParamInfo info;
    info.storageInfo.elementSize = 1;
    info.storageInfo.dataType = std::string(probe.tag) == "audio:cvt-text" ? 1 : 0;
    info.converterNames.add(CString(probe.name));
    std::string failure = kortest::takeErrorText(info.parseConverterNames());
    if (failure.empty())
        failure = kortest::takeErrorText(info.parseMinMaxValues(probe.range[0], probe.range[1]));
    if (failure.empty())
        failure = kortest::takeErrorText(info.parseDefValues(probe.range[2]));
    if (!failure.empty())
        return {failure, {}};
    const CAudioParamConverter* c = info.converters[0];
    bool accepted = false;
    const double typed = c->convertStringToReal(&info, 0, probe.typed, &accepted);
    const double automated = c->convertAutomationToReal(&info, 0, probe.automation);
    const double beyond = info.maxValues[0] + (info.maxValues[0] > info.minValues[0] ? 1.0 : -1.0);
    const double lastAtEnd = c->getClassTag() == CString("audio:cvt-enum") ? beyond : info.maxValues[0];
    auto shown = [&](double value, int form) {
        return std::string(c->convertRealToString(&info, 0, value, &info.defData, form).c_str());
    };
    return {"",
            {c->getClassTag().c_str(), c->getLabel().c_str(), shown(probe.value, 0), shown(probe.value, 1),
             shown(probe.value, 2), digitsOf(typed), digitsOf(automated, 12), shown(automated, 0),
             digitsOf(info.defValues[0][0]), shown(lastAtEnd, 0)}};
}

// A probe's report entry for one fact (or "failure").
std::string factKey(const Probe& probe, const char* fact) { return std::string(probe.name) + ": " + fact; }

TEST(ProductConverters, EveryConverterLoadsAndAnswersItsTable) {
    const auto child = kortest::withProductLog([&](ChildReport& report, RecordingConsole& console) {
        // Lines about the converters' objects (other parts of the description log
        // their own, as classes that are not built yet come up as plain objects).
        std::string log;
        for (const std::string& line : console.lines())
            if (line.find("paramcvt") != std::string::npos || line.find("pcvt") != std::string::npos)
                log += line + "\n";
        report["log"] = log;
        const CObject* paramcvt = CObject::SharedObject ? CObject::SharedObject->findObjectInternal("audio.paramcvt")
                                                         : nullptr;
        report["paramcvt-children"] = std::to_string(paramcvt ? paramcvt->getChildCount() : -1);
        for (const Probe& probe : kProbes) {
            const ProbeResult result = runProbe(probe);
            report[factKey(probe, "failure")] = result.failure;
            for (size_t i = 0; i < result.facts.size(); ++i)
                report[factKey(probe, kFacts[i])] = result.facts[i];
        }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    // Every converter initialised, none with an attribute missing.
    EXPECT_EQ(child.report.at("log"), "");
    EXPECT_EQ(child.report.at("paramcvt-children"), "28");
    for (const Probe& probe : kProbes) {
        SCOPED_TRACE(probe.name);
        const auto failure = child.report.find(factKey(probe, "failure"));
        ASSERT_NE(failure, child.report.end());
        EXPECT_EQ(failure->second, "");
        if (!failure->second.empty())
            continue;
        std::vector<std::string> expected = {probe.tag, probe.label};
        expected.insert(expected.end(), std::begin(probe.expected), std::end(probe.expected));
        for (size_t i = 0; i < kFactCount; ++i)
            EXPECT_EQ(child.report.at(factKey(probe, kFacts[i])), expected[i]) << kFacts[i];
    }
}

// --- Round trips over the whole description ---

// Ranges (definition texts) on which the numeric converters are walked; every
// numeric converter of the description needs at least one. Enumerations take the
// range of their states, the text converter that of string items.
struct RoundTripRange {
    const char* name;
    const char* min;
    const char* max;
};
const RoundTripRange kRoundTripRanges[] = {
    {"gain", "-24", "24"},      {"gain", "-96", "12"},         {"freq", "20", "20000"},
    {"freq", "0.1", "300"},     {"real", "0", "300"},          {"real", "-1", "1"},
    {"percent", "0", "100"},    {"percent", "-100", "100"},    {"phase", "-180", "180"},
    {"real-threshold", "0", "1"}, {"time", "1", "100"},        {"time", "0", "4000"},
    {"timelog", "0.5", "400"},  {"time-exact", "1", "100"},    {"time-exact", "0", "2000"},
    {"bw", "0.01", "7.0"},      {"ratio", "20:1", "1:20"},     {"ratio2", "20:1", "1:20"},
    {"ratio", "1:2", "2:1"},
};

// The automation values walked on every range.
const double kAutomations[] = {0.0,  0.001, 0.01, 0.05, 0.1,  0.2,  0.25,  0.3,  1.0 / 3.0, 0.4, 0.5,
                               0.55, 0.6,   2.0 / 3.0, 0.7, 0.75, 0.8, 0.9, 0.95, 0.99, 0.999, 1.0};

// A display text split around its number: "1.00k" is "" + "1.00" + "k", "4.0:1" is
// "" + "4.0" + ":1", "1:4.0" is "1:" + "4.0" + "".
struct TextNumber {
    std::string prefix;
    std::string number;
    std::string suffix;
    int decimals = 0;
};

TextNumber splitText(const std::string& text) {
    TextNumber t;
    t.number = text;
    if (text.rfind("1:", 0) == 0) {
        t.prefix = "1:";
        t.number = text.substr(2);
    } else if (text.size() > 2 && text.compare(text.size() - 2, 2, ":1") == 0) {
        t.suffix = ":1";
        t.number = text.substr(0, text.size() - 2);
    } else if (!text.empty() && text.back() == 'k') {
        t.suffix = "k";
        t.number = text.substr(0, text.size() - 1);
    }
    const size_t dot = t.number.find('.');
    t.decimals = dot == std::string::npos ? 0 : static_cast<int>(t.number.size() - dot - 1);
    return t;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

bool near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// Checks one converter on one description; appends what fails to failures.
void checkRoundTrips(const std::string& label, const CAudioParamInfo& info, std::string& failures) {
    const CAudioParamConverter* c = info.converters[0];
    const std::string tag = c->getClassTag().c_str();
    auto fail = [&](const std::string& what) { failures += label + ": " + what + "\n"; };
    const double min = info.minValues[0];
    const double max = info.maxValues[0];

    if (tag == "audio:cvt-enum") {
        // Every state: value -> automation -> value, and its number typed back.
        for (double v = min; v <= max; v += 1.0) {
            const double back = c->convertAutomationToReal(&info, 0, c->convertRealToAutomation(&info, 0, v));
            if (back != v)
                fail("state " + digitsOf(v) + " automates back to " + digitsOf(back));
            bool ok = false;
            const double typed = c->convertStringToReal(&info, 0, CString(fixed(v, 0).c_str()), &ok);
            if (!ok || typed != v)
                fail("state " + digitsOf(v) + " typed back as " + digitsOf(typed));
        }
        for (double a : kAutomations) {
            const double v = c->convertAutomationToReal(&info, 0, a);
            if (v != std::round(v) || v < min || v > max)
                fail("automation " + digitsOf(a) + " gives " + digitsOf(v));
        }
        return;
    }

    for (double a : kAutomations) {
        const double v = c->convertAutomationToReal(&info, 0, a);
        const double back = c->convertRealToAutomation(&info, 0, v);
        if (!near(back, a, 1e-12))
            fail("automation " + digitsOf(a) + " -> " + digitsOf(v) + " -> " + digitsOf(back));
        if (tag == "audio:cvt-text")
            continue; // its texts are items, typed texts give 0
        for (int form : {CAudioParamConverter::kFormFull, CAudioParamConverter::kFormShort}) {
            const std::string text = c->convertRealToString(&info, 0, v, nullptr, form).c_str();
            if (text.find('*') != std::string::npos)
                continue; // thousands of the display unit: a read-out only
            const TextNumber t = splitText(text);
            const std::string where =
                "value " + digitsOf(v) + " form " + std::to_string(form) + " \"" + text + "\"";
            // The text stands for every value between its number minus and plus half
            // a unit of its last digit; typed back, it must land there, and so must the
            // value it was made from.
            const double centre = std::strtod(t.number.c_str(), nullptr);
            const double half = 0.5 * std::pow(10.0, -t.decimals);
            bool okLow = false;
            bool okHigh = false;
            const double low = c->convertStringToRealInit(
                &info, 0, CString((t.prefix + fixed(centre - half, t.decimals + 1) + t.suffix).c_str()), &okLow);
            const double high = c->convertStringToRealInit(
                &info, 0, CString((t.prefix + fixed(centre + half, t.decimals + 1) + t.suffix).c_str()), &okHigh);
            bool ok = false;
            const double typed = c->convertStringToReal(&info, 0, CString(text.c_str()), &ok);
            if (!ok || !okLow || !okHigh) {
                fail(where + " is not read back");
                continue;
            }
            const double lower = std::fmin(low, high);
            const double upper = std::fmax(low, high);
            const double slack = 1e-12 * std::fmax(std::fabs(lower), std::fabs(upper)) + 1e-300;
            if (v < lower - slack || v > upper + slack)
                fail(where + " does not stand for its value (" + digitsOf(lower) + " to " + digitsOf(upper) +
                     ")");
            if (typed < lower - slack || typed > upper + slack)
                fail(where + " is read back as " + digitsOf(typed) + " (" + digitsOf(lower) + " to " +
                     digitsOf(upper) + ")");
        }
    }
}

// For every converter that the description defines (and those named by path): a
// spread of values over its ranges goes value -> text -> value within the text's
// precision, and automation -> value -> automation (state -> automation -> state
// for the enumerations).
TEST(ProductConverters, EveryConverterRoundTrips) {
    const auto child = kortest::withProductLog([&](ChildReport& report, RecordingConsole&) {
        std::vector<std::string> names;
        const CObject* paramcvt =
            CObject::SharedObject ? CObject::SharedObject->findObjectInternal("audio.paramcvt") : nullptr;
        const std::string prefix = "audio.paramcvt.";
        for (int i = 0; paramcvt != nullptr && i < paramcvt->getChildCount(); ++i)
            names.push_back(std::string(paramcvt->getChild(i)->getFullName().c_str()).substr(prefix.size()));
        names.push_back("/audio.pcvt.enum-oversampling");
        names.push_back("/audio.paramcvt-sat-mode");

        std::string failures;
        int checked = 0;
        for (const std::string& name : names) {
            auto describe = [&](const char* min, const char* max, int dataType, CAudioParamInfo& info) {
                info.storageInfo.elementSize = 1;
                info.storageInfo.dataType = dataType;
                info.converterNames.add(CString(name.c_str()));
                std::string error = kortest::takeErrorText(info.parseConverterNames());
                if (error.empty())
                    error = kortest::takeErrorText(info.parseMinMaxValues(min, max));
                if (!error.empty())
                    failures += name + ": " + error;
                return error.empty();
            };
            CAudioParamInfo probe;
            probe.storageInfo.elementSize = 1;
            probe.converterNames.add(CString(name.c_str()));
            if (const std::string error = kortest::takeErrorText(probe.parseConverterNames()); !error.empty()) {
                failures += name + ": " + error;
                continue;
            }
            const std::string tag = probe.converters[0]->getClassTag().c_str();
            int ranges = 0;
            if (tag == "audio:cvt-enum") {
                const int states = static_cast<const CAudioParamConverterEnum*>(probe.converters[0])->getStateCount();
                CAudioParamInfo info;
                if (describe("0", states > 1 ? std::to_string(states - 1).c_str() : "255", 0, info)) {
                    checkRoundTrips(name, info, failures);
                    ++ranges;
                }
            } else if (tag == "audio:cvt-text") {
                CAudioParamInfo info;
                if (describe("", "", 1, info)) {
                    checkRoundTrips(name, info, failures);
                    ++ranges;
                }
            } else {
                for (const RoundTripRange& range : kRoundTripRanges) {
                    CAudioParamInfo info;
                    if (name == range.name && describe(range.min, range.max, 0, info)) {
                        checkRoundTrips(name + " " + range.min + ".." + range.max, info, failures);
                        ++ranges;
                    }
                }
            }
            if (ranges == 0)
                failures += name + ": no range to walk\n";
            else
                ++checked;
        }
        report["failures"] = failures;
        report["checked"] = std::to_string(checked);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
    EXPECT_EQ(child.report.at("checked"), "30");
}

} // namespace
