// The filter designs of the product's shared description: after start-up every
// index of the eight generator arrays selects the generator the product means,
// and that generator yields the sections and the response of its design
// (Support/FilterDesigns.h keeps the product's table with its own copy of every
// constant). Start-up runs in a child process of its own (Support/ChildProcess.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Core/Objects/CObject.h"
#include "Support/FilterDesigns.h"
#include "Support/ProductStartUp.h"

using namespace kor;
using kortest::ChildReport;
using kortest::RecordingConsole;

namespace {

struct ArrayTable {
    const char* name;
    std::vector<const char*> generators; // by index
};

const ArrayTable kArrays[] = {
    {"std", {"bypass", "peak_magnusB", "ls_rbj", "hs_rbj", "lp2_rbj", "hp2_rbj"}},
    {"lp1", {"bypass", "lp1", "lp1b", "lp1c", "lp1d"}},
    {"hp1", {"bypass", "hp1", "hp1b", "hp1c", "hp1d"}},
    {"lriley", {"lp4_lr", "hp4_lr"}},
    {"lriley12", {"lp2_rbj_q", "hp2_rbj_qi"}},
    {"hbf-steep5", {"hbf212t20", "hbf186t20", "hbf159t20", "hbf133t20", "hbf106t20", "hbf80t20", "hbf53t20"}},
    {"hbf-soft", {"hbf225t4", "hbf171t4", "hbf116t4", "hbf62t4"}},
    {"dcfilters",
     {"hp1", "hp2_bessel", "hp2_bworth", "hp3_bessel", "hp3_bworth", "hp4_bessel", "hp4_bworth", "hp5_bessel",
      "hp5_bworth", "hp6_bessel", "hp6_bworth"}},
};

// Filter settings the generators are run with: rate, frequency, linear gain, bandwidth.
struct Setting {
    double rate;
    std::vector<double> params;
};
const Setting kSettings[] = {
    {48000.0, {1000.0, 1.4125375446227544, 0.7071}},
    {44100.0, {90.0, 0.5, 2.0}},
    {96000.0, {5000.0, 2.0, 0.5}},
    {48000.0, {20.0, 1.0, 1.0}},
};

std::string describeTypes(const CAudioFilterStack& stack) {
    std::string text;
    for (int i = 0; i < stack.getCount(); ++i)
        text += (i ? "," : "") + std::to_string(stack[i].type);
    return text;
}

// What differs between one array slot and the product's design; "" when nothing.
std::string checkSlot(const CAudioFilterGenArray* array, int index, const std::string& name) {
    const CAudioFilterGen* gen = array->getFilterGenerator(index);
    const CObject* named = CObject::SharedObject->findObjectInternal(CString(("audio.flt." + name).c_str()));
    if (gen == nullptr || named == nullptr || gen != named)
        return "does not select audio.flt." + name + "\n";
    std::string failures;
    std::string wantTypes;
    for (int t : kortest::productDesignSections(name))
        wantTypes += (wantTypes.empty() ? "" : ",") + std::to_string(t);
    for (const Setting& setting : kSettings) {
        CAudioFilterStack stack;
        gen->generate(stack, setting.rate, setting.params.data(), static_cast<int>(setting.params.size()));
        if (describeTypes(stack) != wantTypes)
            failures += name + ": sections " + describeTypes(stack) + ", want " + wantTypes + "\n";
        // 0 Hz, then from about 1e-3 of the Nyquist frequency up to it, in steps of
        // two thirds of an octave.
        for (int k = 0; k <= 16; ++k) {
            const double w = k == 0 ? 0.0 : M_PI * std::pow(2.0, (k - 16) / 1.5);
            const kortest::Complex got = kortest::stackResponse(stack, w);
            const kortest::Complex want = kortest::productDesignResponse(name, setting.rate, setting.params, w);
            if (!(std::abs(got - want) <= 1e-8 * std::max(1.0, std::abs(want)))) {
                char line[200];
                std::snprintf(line, sizeof line, "%s at %g Hz, w %.6g: %.12g%+.12gi, want %.12g%+.12gi\n", name.c_str(),
                              setting.rate, w, got.real(), got.imag(), want.real(), want.imag());
                failures += line;
            }
        }
    }
    return failures;
}

TEST(ProductFilterDesigns, EveryArrayIndexSelectsAndYieldsItsDesign) {
    const auto child = kortest::withProductLog([&](ChildReport& report, RecordingConsole& console) {
        // Every generator and array initialised with every attribute given.
        std::string log;
        for (const std::string& line : console.lines())
            if (line.find("audio.flt") != std::string::npos)
                log += line + "\n";
        report["log"] = log;
        std::string failures;
        const CObject* flt = CObject::SharedObject ? CObject::SharedObject->findObjectInternal("audio.flt") : nullptr;
        const CObject* arrays = CObject::SharedObject ? CObject::SharedObject->findObjectInternal("audio.fltarray") : nullptr;
        report["generators"] = std::to_string(flt ? flt->getChildCount() : -1);
        report["arrays"] = std::to_string(arrays ? arrays->getChildCount() : -1);
        int slots = 0;
        for (const ArrayTable& table : kArrays) {
            const auto* array = dynamic_cast<const CAudioFilterGenArray*>(
                CObject::SharedObject->findObjectInternal(CString((std::string("audio.fltarray.") + table.name).c_str())));
            if (array == nullptr) {
                failures += std::string(table.name) + ": no array\n";
                continue;
            }
            if (array->getCount() != static_cast<int>(table.generators.size()))
                failures += std::string(table.name) + ": " + std::to_string(array->getCount()) + " slots\n";
            for (size_t i = 0; i < table.generators.size(); ++i, ++slots) {
                const std::string failure = checkSlot(array, static_cast<int>(i), table.generators[i]);
                if (!failure.empty())
                    failures += std::string(table.name) + "[" + std::to_string(i) + "] " + failure;
            }
            if (array->getFilterGenerator(static_cast<int>(table.generators.size())) != nullptr)
                failures += std::string(table.name) + ": a generator past the end\n";
        }
        report["slots"] = std::to_string(slots);
        report["failures"] = failures;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
    EXPECT_EQ(child.report.at("log"), "");
    EXPECT_EQ(child.report.at("generators"), "40");
    EXPECT_EQ(child.report.at("arrays"), "8");
    EXPECT_EQ(child.report.at("slots"), "42");
}

// Properties of the product's designs that hold whatever their formulas: the
// half-band filters' attenuation as their names state it, the Butterworth and
// Bessel DC filters' -3 dB point, the Linkwitz-Riley pairs summing flat, the
// thump filter's boost, and "hbf62t4" as one halved section of one pair.
TEST(ProductFilterDesigns, DesignsKeepTheirPromises) {
    const auto child = kortest::withProductLog([&](ChildReport& report, RecordingConsole&) {
        std::string failures;
        auto gen = [](const std::string& name) {
            return dynamic_cast<const CAudioFilterGen*>(
                CObject::SharedObject->findObjectInternal(CString(("audio.flt." + name).c_str())));
        };
        auto note = [&](const std::string& what, double got, double want, double tolerance) {
            if (!(std::fabs(got - want) <= tolerance)) {
                char line[200];
                std::snprintf(line, sizeof line, "%s: %.6g, want %.6g\n", what.c_str(), got, want);
                failures += line;
            }
        };
        auto dB = [&](const CAudioFilterStack& stack, double w) { return kortest::decibels(kortest::stackResponse(stack, w)); };

        for (const auto& [name, design] : kortest::productHalfBands()) {
            CAudioFilterStack stack;
            gen(name)->generate(stack, 48000.0, nullptr, 0);
            note(name + " at a quarter of the rate", dB(stack, M_PI / 2.0), -3.0103, 1e-3);
            double worst = 0.0;
            for (double f = design.stopStart; f <= 0.5; f += 0.0005)
                worst = std::max(worst, dB(stack, 2.0 * M_PI * f));
            note(name + " stop band", std::min(worst, -static_cast<double>(design.attenuation)),
                 -static_cast<double>(design.attenuation), 0.0);
        }
        {
            CAudioFilterStack stack;
            gen("hbf62t4")->generate(stack, 44100.0, nullptr, 0);
            report["hbf62t4"] = describeTypes(stack) + " gain " + std::to_string(stack.getCount() ? stack[0].gain : -1.0) +
                                " pairs " + std::to_string(stack.getCount() ? stack[0].a.getCount() : -1);
        }

        // DC filters at their default Q of 0.7071: -3 dB at the frequency (the
        // one-pole stage of the odd orders is not exactly bilinear, so a little off).
        for (const char* name : {"hp2_bworth", "hp3_bworth", "hp4_bworth", "hp5_bworth", "hp6_bworth", "hp2_bessel",
                                 "hp3_bessel", "hp4_bessel", "hp5_bessel", "hp6_bessel"}) {
            CAudioFilterStack stack;
            const double p[3] = {25.0, 1.0, 0.7071};
            gen(name)->generate(stack, 48000.0, p, 3);
            note(std::string(name) + " at 25 Hz", dB(stack, 2.0 * M_PI * 25.0 / 48000.0), -3.0103, 0.05);
        }

        // Linkwitz-Riley pairs: each half -6 dB at the crossover, the sum flat.
        struct Pair {
            const char* low;
            const char* high;
            double q;
        };
        for (const Pair& pair : {Pair{"lp4_lr", "hp4_lr", 0.7071067811865476}, Pair{"lp2_rbj_q", "hp2_rbj_qi", 0.5}}) {
            CAudioFilterStack low, high;
            const double p[3] = {700.0, 1.0, pair.q};
            gen(pair.low)->generate(low, 48000.0, p, 3);
            gen(pair.high)->generate(high, 48000.0, p, 3);
            const double w0 = 2.0 * M_PI * 700.0 / 48000.0;
            note(std::string(pair.low) + " at the crossover", dB(low, w0), -6.0206, 1e-3);
            note(std::string(pair.high) + " at the crossover", dB(high, w0), -6.0206, 1e-3);
            for (double w : {0.001, 0.05, w0, 0.3, 1.0, 3.0})
                note(std::string(pair.low) + " + " + pair.high,
                     std::abs(kortest::stackResponse(low, w) + kortest::stackResponse(high, w)), 1.0, 1e-9);
        }

        // The thump filter: +6 dB over two octaves at 100 Hz.
        {
            CAudioFilterStack stack;
            const double p[3] = {100.0, std::pow(10.0, 0.3), 2.0};
            gen("peak_magnusB")->generate(stack, 44100.0, p, 3);
            note("peak_magnusB at 100 Hz", dB(stack, 2.0 * M_PI * 100.0 / 44100.0), 6.0, 0.005);
            note("peak_magnusB at 50 Hz", dB(stack, 2.0 * M_PI * 50.0 / 44100.0), 3.3, 0.05);
            note("peak_magnusB at Nyquist", dB(stack, M_PI), 0.0, 0.005);
        }
        report["failures"] = failures;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
    EXPECT_EQ(child.report.at("hbf62t4"), "13 gain 0.500000 pairs 1");
}

} // namespace
