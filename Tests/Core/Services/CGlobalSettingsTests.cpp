// The global settings object: fields converted from its attributes.
#include "Support/ObjectEvents.h"

#include "Core/Services/CGlobalSettings.h"

namespace kortest {
namespace {

// Builds a root with a "ui" object under it. settings() then creates a CGlobalSettings named
// "global-settings" under ui from the given attributes, so each test starts from a fresh object.
class GlobalSettingsTest : public ObjectTreeTest {
protected:
    void SetUp() override {
        ObjectTreeTest::SetUp();
        root = makeRoot();
        ui = make(root, "core:object", "ui");
    }
    CGlobalSettings* settings(std::initializer_list<std::pair<const char*, const char*>> values) {
        const CMap<CString, CAttribute> map = attrs(values);
        return make<CGlobalSettings>(ui, "core:global-settings", "global-settings", &map);
    }

    CObject* root = nullptr;
    CObject* ui = nullptr;
};

TEST_F(GlobalSettingsTest, BeforeAnyAttributeLabelsAndKeyboardAreOnAndEverythingElseOff) {
    CGlobalSettings* s = settings({});
    // With no attribute, the factors stay at 0.0 rather than dragFactor(0.0), which is 0.05. The
    // handlers run only when an attribute is present.
    EXPECT_EQ(s->m_dragFactor, 0.0);
    EXPECT_EQ(s->m_mouseWheelFactor, 0.0);
    EXPECT_EQ(s->m_shiftKeyFactor, 0.0);
    EXPECT_TRUE(s->m_showKnobLabels);
    EXPECT_TRUE(s->m_showVirtualKeyboard);
    EXPECT_FALSE(s->m_builtinRefresh);
    EXPECT_FALSE(s->m_radialKnobMode);
    EXPECT_FALSE(s->m_tabletMode);
    EXPECT_EQ(s->m_oversamplingLevel, 0);
}

TEST_F(GlobalSettingsTest, PrecisionFactorsMoveGeometricallyBetweenTheirEnds) {
    struct Case {
        double x, drag, wheel, shift;
    };
    // Each factor runs geometrically from its value at 0 to its value at 1: start × (end/start)^x.
    // For example, drag at 0.5 is sqrt(0.05 × 0.001) ≈ 0.0070711, and at x = 2 it extrapolates to
    // 0.05 × 0.02² = 0.00002.
    const Case cases[] = {
        {0.0, 0.05, 0.2, 2.0 / 3.0},         {1.0, 0.001, 0.005, 0.1},
        {0.5, 0.0070711, 0.031623, 0.25820}, {0.8, 0.0021867, 0.010456, 0.14614},
        {2.0, 0.00002, 0.000125, 0.015},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // The tolerance is relative, one part in 10⁴ of the expected value.
        EXPECT_NEAR(CGlobalSettings::dragFactor(c.x), c.drag, c.drag * 1e-4);
        EXPECT_NEAR(CGlobalSettings::mouseWheelFactor(c.x), c.wheel, c.wheel * 1e-4);
        EXPECT_NEAR(CGlobalSettings::shiftKeyFactor(c.x), c.shift, c.shift * 1e-4);
    }
}

TEST_F(GlobalSettingsTest, HandlersStoreTheConvertedValues) {
    // "0,5" with a comma decimal converts like 0.5, giving the same 0.031623 wheel factor. Both
    // "true" and "1" count as true for booleans.
    CGlobalSettings* s = settings({{"drag-precision", "0.8"},
                                   {"mouse-wheel-precision", "0,5"},
                                   {"shift-key-precision", "0.5"},
                                   {"builtin-refresh", "true"},
                                   {"radial-knob-mode", "1"},
                                   {"tablet-mode", "true"},
                                   {"show-knob-labels", "0"},
                                   {"show-virtual-keyboard", "0"},
                                   {"oversampling-level", "3"}});
    EXPECT_NEAR(s->m_dragFactor, 0.0021867, 1e-7);
    EXPECT_NEAR(s->m_mouseWheelFactor, 0.031623, 1e-6);
    // 0.5 through the shift curve: sqrt((2/3) × 0.1) ≈ 0.25820.
    EXPECT_NEAR(s->m_shiftKeyFactor, 0.25820, 1e-5);
    EXPECT_TRUE(s->m_builtinRefresh);
    EXPECT_TRUE(s->m_radialKnobMode);
    EXPECT_TRUE(s->m_tabletMode);
    EXPECT_FALSE(s->m_showKnobLabels);
    EXPECT_FALSE(s->m_showVirtualKeyboard);
    EXPECT_EQ(s->m_oversamplingLevel, 3);
}

TEST_F(GlobalSettingsTest, ValuesThatDoNotConvertCountAsZeroOrFalse) {
    CGlobalSettings* s =
        settings({{"drag-precision", "fine"}, {"show-knob-labels", "yes"}, {"oversampling-level", "2.5"}});
    // "fine" does not convert, so x is taken as 0 and the handler stores dragFactor(0.0), not the
    // untouched 0.0.
    EXPECT_DOUBLE_EQ(s->m_dragFactor, CGlobalSettings::dragFactor(0.0));
    // Only forms such as "true" or "1" count as true; "yes" gives false.
    EXPECT_FALSE(s->m_showKnobLabels);
    // A non-integer level is not truncated to 2; it gives 0.
    EXPECT_EQ(s->m_oversamplingLevel, 0);
}

TEST_F(GlobalSettingsTest, FollowsAStoredPreferenceThroughASchemeReference) {
    CObject* data = make(ui, "core:object", "global-data");
    const CMap<CString, CAttribute> pref = attrs({{"show-knob-labels", "true"}});
    CObject* labels = make(data, "core:object", "show-knob-labels", &pref);
    CGlobalSettings* s =
        settings({{"show-knob-labels", "{*/ui.global-data.show-knob-labels show-knob-labels}"}});
    EXPECT_TRUE(s->m_showKnobLabels);
    // Changing the referenced attribute with the third argument true updates m_showKnobLabels
    // without touching the settings object.
    EXPECT_EQ(labels->setAttribute("show-knob-labels", "false", true), 0u);
    EXPECT_FALSE(s->m_showKnobLabels);
    EXPECT_EQ(labels->setAttribute("show-knob-labels", "true", true), 0u);
    EXPECT_TRUE(s->m_showKnobLabels);
}

TEST_F(GlobalSettingsTest, IsFoundByTypedLookupAtItsPath) {
    settings({});
    cptr<CGlobalSettings*> found;
    // An empty error chain means the typed lookup succeeded and found the object as a
    // CGlobalSettings.
    EXPECT_EQ(takeChain(ui->findObjectChecked(found, "ui.global-settings")), std::vector<std::string>{});
    EXPECT_NE(found.get(), nullptr);
}

} // namespace
} // namespace kortest
