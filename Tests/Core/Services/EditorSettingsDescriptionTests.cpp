// The classes of this group built from a text description compiled at build time,
// as an editor builds them: events, timers, shared preferences and the settings
// that follow them.
#include "Support/TemporaryPreferences.h"
#include "Support/ObjectEvents.h"

#include "Core/Objects/CAttrDoubler.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Services/CSharedAttribute.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CTimer.h"
#include "Description_EditorSettings_xml.h"

namespace kortest {
namespace {

// SetUp registers the embedded description table, so loadXMLData can find "EditorSettings.xml". It
// then requires the load to give an empty error chain and a "ui" object.
class EditorSettingsDescriptionTest : public ObjectTreeTest {
protected:
    void SetUp() override {
        ObjectTreeTest::SetUp();
        CResourceReader::registerResources(embedded::Description_EditorSettings_xml::Table);
        root = makeRoot();
        ASSERT_EQ(takeChain(root->loadXMLData("EditorSettings.xml", false)), std::vector<std::string>{});
        ui = root->findObjectInternal("ui");
        ASSERT_NE(ui, nullptr);
    }
    template <class T> T* find(const char* path) {
        cptr<T*> found;
        // findObjectChecked looks up the path and gives a typed result. Any error line fails the
        // expectation, and the chain is freed by takeChain.
        EXPECT_EQ(takeChain(root->findObjectChecked(found, path)), std::vector<std::string>{});
        return found;
    }

    TemporaryPreferences prefs;
    CObject* root = nullptr;
    CObject* ui = nullptr;
};

TEST_F(EditorSettingsDescriptionTest, SettingsStartFromThePreferenceDefaults) {
    CGlobalSettings* settings = find<CGlobalSettings>("ui.global-settings");
    ASSERT_NE(settings, nullptr);
    // These are the values the description sets up before any preference is written: a drag factor
    // near 0.0021867, labels shown, and a scale of "1.0".
    EXPECT_NEAR(settings->m_dragFactor, 0.0021867, 1e-7);
    EXPECT_TRUE(settings->m_showKnobLabels);
    EXPECT_EQ(str(find<CSharedAttribute>("ui.local-data.ui-scale")->getStringAttribute("scale")), "1.0");
}

TEST_F(EditorSettingsDescriptionTest, FalseWrittenInTheDescriptionLeavesTheLabelsOn) {
    CGlobalSettings* settings = find<CGlobalSettings>("ui.written-false");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->m_showKnobLabels);
    // The "written-false" object reads 0 for show-knob-labels, yet m_showKnobLabels stays true.
    EXPECT_EQ(settings->getIntAttribute("show-knob-labels", -1), 0);
}

TEST_F(EditorSettingsDescriptionTest, AStoredPreferenceReachesTheSettingsThroughTheScheme) {
    CGlobalSettings* settings = find<CGlobalSettings>("ui.global-settings");
    CSharedAttribute* labels = find<CSharedAttribute>("ui.global-data.show-knob-labels");
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->setValue("false"), 0u);
    // The stored value reaches the settings only when the loop runs the update, so the field is
    // still true right after setValue.
    EXPECT_TRUE(settings->m_showKnobLabels);
    runLoop();
    EXPECT_FALSE(settings->m_showKnobLabels);
    EXPECT_EQ(labels->setValue("true"), 0u);
    runLoop();
    EXPECT_TRUE(settings->m_showKnobLabels);

    // Setting drag-precision to "0.5" moves the drag factor from about 0.0021867 to about
    // 0.0070711 once the loop has run.
    EXPECT_EQ(find<CSharedAttribute>("ui.global-data.drag-precision")->setValue("0.5"), 0u);
    runLoop();
    EXPECT_NEAR(settings->m_dragFactor, 0.0070711, 1e-7);
}

TEST_F(EditorSettingsDescriptionTest, PollingTimerTicksAndTheTemplateTimerWaitsForARate) {
    CTimer* poll = find<CTimer>("ui.poll");
    ASSERT_NE(poll, nullptr);
    CTestListener* listener = make<CTestListener>(ui, "test:listener", "listener");
    listener->listenObject(poll->getFullName(), "tick", "on-ping");

    CTimer* idle = nullptr;
    // A timer created from the template with no rate is made without error but is never installed.
    ASSERT_EQ(takeChain(ui->createChild(idle, "core:timer", "idle", true, nullptr, nullptr)),
              std::vector<std::string>{});
    EXPECT_FALSE(idle->isInstalled());

    const CMap<CString, CAttribute> rate = attrs({{"fps", "10"}});
    CTimer* given = nullptr;
    ASSERT_EQ(takeChain(ui->createChild(given, "core:timer", "given", true, &rate, nullptr)),
              std::vector<std::string>{});
    // The same template given fps 10 gets an interval of 1 / 10 = 0.1 s.
    EXPECT_DOUBLE_EQ(given->getInterval(), 0.1);

    GetMainEventLoop()->advance(1.01);
    // Only the poll timer has a listener, and 1.01 s gives it 30 ticks.
    EXPECT_EQ(listener->calls.size(), 30u);
}

TEST_F(EditorSettingsDescriptionTest, DoublerPassesTheViewsWidthToItsGrandparent) {
    // Before any change, ui's scroller-width is "120". After the view's width is set to 96, it
    // reads "96".
    EXPECT_EQ(str(ui->getStringAttribute("scroller-width")), "120");
    CObject* view = root->findObjectInternal("ui.view");
    EXPECT_EQ(view->setAttribute("width", 96, true), 0u);
    EXPECT_EQ(str(ui->getStringAttribute("scroller-width")), "96");
}

} // namespace
} // namespace kortest
