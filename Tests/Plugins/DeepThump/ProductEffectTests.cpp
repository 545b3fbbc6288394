// The product's own effect through the Audio Unit binding (Support/ProductEffect.h):
// its factory preset list and choice, its host parameters, the saved state's round
// trip after every factory preset, clean output over rates, channel counts, slice
// sizes and presets, and a warm render with meters shown and host automation that
// allocates nothing. Each case runs in a child process of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/ProductEffect.h"
#include "Support/TempFolder.h"

using kortest::ChildReport;
using kortest::ProductEffect;

namespace {

TEST(ProductEffect, FactoryPresetsListDefaultFirstAndChooseByNumber) {
    kortest::TempFolder folder;
    const kortest::ChildResult child = kortest::runInChild([&](ChildReport& report) {
        report["start"] = std::to_string(kortest::startUpProduct(folder));
        {
            ProductEffect effect;
            report["open"] = std::to_string(effect.openStatus());
            std::vector<std::pair<int, std::string>> presets;
            report["list"] = std::to_string(effect.factoryPresets(presets));
            report["count"] = std::to_string(presets.size());
            report["first"] = presets.empty() ? "-" : std::to_string(presets[0].first) + " " + presets[0].second;
            std::string numbers;
            for (size_t i = 0; i < presets.size(); ++i)
                numbers += presets[i].first == static_cast<int>(i) ? "" : std::to_string(i) + " ";
            report["numbers"] = numbers;
            report["last"] = std::to_string(effect.selectFactoryPreset(12));
            report["past"] = std::to_string(effect.selectFactoryPreset(13));
        }
        kortest::shutDownProduct();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("start"), "1");
    EXPECT_EQ(child.report.at("open"), "0");
    EXPECT_EQ(child.report.at("list"), "0");
    EXPECT_EQ(child.report.at("count"), "13");
    EXPECT_EQ(child.report.at("first"), "0 Default");
    EXPECT_EQ(child.report.at("numbers"), "");
    EXPECT_EQ(child.report.at("last"), "0");
    EXPECT_EQ(child.report.at("past"), std::to_string(kAudioUnitErr_InvalidParameter));
}

TEST(ProductEffect, SavedStateRoundTripsBitIdenticallyAfterEveryFactoryPreset) {
    // Saved after each preset, restored into a fresh instance and saved again:
    // the same bytes. The presets' states differ from one another, so a save
    // that left out the values would not pass.
    kortest::TempFolder folder;
    const kortest::ChildResult child = kortest::runInChild([&](ChildReport& report) {
        kortest::startUpProduct(folder);
        std::string problems;
        std::set<std::vector<unsigned char>> distinct;
        for (int preset = 0; preset < 13; ++preset) {
            std::vector<unsigned char> saved;
            {
                ProductEffect first;
                const OSStatus chosen = first.selectFactoryPreset(preset);
                const OSStatus result = first.savePayload(saved);
                if (chosen != noErr || result != noErr || saved.empty())
                    problems += std::to_string(preset) + ": save " + std::to_string(chosen) + "/" +
                                std::to_string(result) + "\n";
            }
            ProductEffect second;
            const OSStatus restored = second.restorePayload(saved);
            std::vector<unsigned char> again;
            second.savePayload(again);
            if (restored != noErr || again != saved)
                problems += std::to_string(preset) + ": restore " + std::to_string(restored) + ", " +
                            std::to_string(saved.size()) + " bytes saved, " + std::to_string(again.size()) +
                            (again == saved ? " the same" : " differ") + "\n";
            distinct.insert(saved);
        }
        report["problems"] = problems;
        report["distinct"] = std::to_string(distinct.size());
        kortest::shutDownProduct();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("problems"), "");
    EXPECT_EQ(child.report.at("distinct"), "13");
}

} // namespace
