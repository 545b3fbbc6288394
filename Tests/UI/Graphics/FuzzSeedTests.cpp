// The seed streams of the graphics fuzz targets (Fuzz/graphics_seeds.py) read
// without error, so that fuzzing starts from valid sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Support/ErrorChain.h"
#include "Support/GraphicsFixtures.h"
#include "Support/TempFolder.h"
#include "UI/Graphics/CBrushSet.h"
#include "UI/Graphics/CFont.h"
#include "UI/Graphics/CImageSet.h"
#include "UI/Graphics/CPalette.h"

namespace {

// Reads the seed corpus from Fuzz/corpus, two folders above the KOR_TEST_DATA folder, with one
// subfolder per fuzz target.
TEST(GraphicsFuzzSeeds, EverySeedReads) {
    const char* data = std::getenv("KOR_TEST_DATA");
    ASSERT_NE(data, nullptr);
    const std::filesystem::path corpus = std::filesystem::path(data) / ".." / ".." / "Fuzz" / "corpus";
    int seeds = 0;
    for (const char* target : {"palette_reads", "brushset_reads", "imageset_reads", "font_reads"}) {
        for (const auto& entry : std::filesystem::directory_iterator(corpus / target)) {
            const std::string bytes = kortest::readFile(entry.path().string());
            std::unique_ptr<kor::CDataSet> set;
            // The target's first letter picks the data set type, and anything not starting with p,
            // b or i loads as a font.
            switch (target[0]) {
            case 'p': set = std::make_unique<kor::CPalette>(); break;
            case 'b': set = std::make_unique<kor::CBrushSet>(); break;
            case 'i': set = std::make_unique<kor::CImageSet>(); break;
            default: set = std::make_unique<kor::CFont>(); break;
            }
            // Every seed must load with an empty error chain, and a failure reports the seed's
            // path.
            EXPECT_EQ(kortest::takeChain(kortest::loadFromBytes(*set, std::vector<uint8_t>(bytes.begin(), bytes.end()))),
                      std::vector<std::string>{})
                << entry.path();
            ++seeds;
        }
    }
    // Requires at least 13 seeds in all, so empty corpus folders cannot pass unnoticed.
    EXPECT_GE(seeds, 13);
}

} // namespace
