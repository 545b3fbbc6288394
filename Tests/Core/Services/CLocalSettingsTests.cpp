// The local settings: the user-interface scale read from the product's store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Core/Services/CApplicationData.h"
#include "Core/Services/CLocalSettings.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Foundation/KorTag.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

using namespace kor;

namespace {

// One stored-scale case: the text saved under "ui-scale" (or no item at all) and the scale init()
// must yield.
struct ScaleCase {
    const char* stored; // null: no item
    double scale;
};

class LocalSettingsTest : public ::testing::TestWithParam<ScaleCase> {
protected:
    // Points the global LocalData at this test's own store and puts the previous one back in the
    // destructor, so no test touches a real user's settings.
    LocalSettingsTest() {
        m_previous = LocalData;
        LocalData = &m_store;
    }
    ~LocalSettingsTest() override {
        LocalData = m_previous;
    }

    // Serialises the text with writeString and saves those bytes under "ui-scale" with the "dstr"
    // tag, the form CLocalSettings reads.
    void store(const char* text) {
        CMemoryWriteBuffer out;
        ASSERT_EQ(out.writeString(CString(text)), 0u);
        CByteBuffer bytes;
        out.exportToBuffer(bytes);
        m_store.setData(CString("ui-scale"), bytes, nullptr, tag("dstr"));
    }

    kortest::TempFolder m_folder;
    // Declared after m_folder and before m_store, so the variable is set to the temporary folder
    // before the store is constructed and is restored after it is destroyed.
    kortest::ScopedEnvironment m_config{"XDG_CONFIG_HOME", m_folder.path()};
    CLocalData m_store{"Korvalo", "Audio Plug-Ins", "Deep Thump"};
    CLocalData* m_previous = nullptr;
};

TEST_P(LocalSettingsTest, ScaleIsAFiniteNumberFromHalfToFourElseOne) {
    if (GetParam().stored != nullptr)
        store(GetParam().stored);
    CLocalSettings settings;
    settings.init();
    // Exact equality holds because a value is either the parsed number or exactly 1.0.
    EXPECT_EQ(settings.getScale(), GetParam().scale);
}

INSTANTIATE_TEST_SUITE_P(Scales, LocalSettingsTest,
                         ::testing::Values(ScaleCase{nullptr, 1.0}, ScaleCase{"1.5", 1.5}, ScaleCase{"1,25", 1.25},
                                           ScaleCase{"0.5", 0.5}, ScaleCase{"4", 4.0}, ScaleCase{"2.0", 2.0},
                                           ScaleCase{"0.49", 1.0}, ScaleCase{"4.01", 1.0}, ScaleCase{"-2", 1.0},
                                           ScaleCase{"", 1.0}, ScaleCase{"abc", 1.0}, ScaleCase{"1e3", 1.0},
                                           ScaleCase{"99999999999999999999999999999999999999999999999999999999"
                                                     "9999999999999999999999999999999999999999999999999999999999"
                                                     "9999999999999999999999999999999999999999999999999999999999"
                                                     "9999999999999999999999999999999999999999999999999999999999"
                                                     "9999999999999999999999999999999999999999999999999999999999"
                                                     "9999999999999999999999999999999999999999999999999999999999",
                                                     1.0}));

TEST(LocalSettings, WithoutAStoreTheScaleIsOne) {
    CLocalData* previous = LocalData;
    // With no store at all, init() must still give the default of 1.0; the previous store is
    // restored afterwards.
    LocalData = nullptr;
    CLocalSettings settings;
    settings.init();
    EXPECT_EQ(settings.getScale(), 1.0);
    LocalData = previous;
}

} // namespace
