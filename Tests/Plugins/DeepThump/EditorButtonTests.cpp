// Buttons over the engine end: the product started up with its tables, one effect
// opened as a host opens it, and an editor description holding the link, the
// bridge of the host's "Bypass" and two buttons (Tests/Data/Descriptions/
// EditorButtons.xml) attached to it. A click of the bypass toggle is one step of
// the engine's history and one gesture the host hears on its parameter 0; a
// click of a setting's check box flips the stored setting.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Core/Services/CApplication.h"
#include "Core/Services/CSharedAttribute.h"
#include "Core/Streams/CResourceReader.h"
#include "EditorButtonsResources.h"
#include "EditorRoot.h"
#include "Platform/EventLoop.h"
#include "Support/ChildProcess.h"
#include "Support/EditorTree.h"
#include "Support/ErrorChain.h"
#include "Support/HostEvents.h"
#include "Support/LinkTimer.h"
#include "Support/ProductEffect.h"
#include "Support/ProductStartUp.h"
#include "UI/Controls/CButton.h"

using namespace kor;
using kortest::ChildReport;

namespace {

using kortest::kOneTick;

// Undo position first, then every history name after a "|"; one bypass click turns "0|Undo history
// start" into "1|Undo history start|Bypass change".
std::string undoNameList(const CAudioInterfaceClient* client) {
    std::string text = std::to_string(client->getUndoPosition());
    for (const CString& name : client->getUndoNames())
        text += "|" + kortest::str(name);
    return text;
}

// Reads the engine's own parameter rather than the bridge's copy, so it shows what the engine
// holds at once; gives -1.0 when the parameter or its group 0 values are absent.
double engineBypass(kortest::ProductEffect& effect) {
    const CAudioParam* param = effect.effect()->paramCollector->getParam(CString("plugin.modMain.modBypass.enable"));
    const double* values = param != nullptr ? param->values.getGroupValues(0) : nullptr;
    return values != nullptr ? values[0] : -1.0;
}

// Sends a press and then a release with no arguments; a press error is returned without the
// release, and 0 means both events ran.
unsigned long click(CObject* button) {
    CMap<CString, CAttribute> args;
    if (unsigned long error = button->runEvent(CString("mouse-press"), args))
        return error;
    return button->runEvent(CString("mouse-release"), args);
}

TEST(EditorButtons, TheBypassToggleIsOneStepAndOneHostGestureAndTheCheckBoxFlipsTheSetting) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        // When start-up failed only "start" is reported, and the parent's assertion on it stops
        // the checks.
        if (report["start"] != "ok")
            return;
        // The embedded tables must be registered before the editor description is loaded by name.
        CResourceReader::registerResources(embedded::EditorButtonsResources::Table);
        {
            kortest::ProductEffect effect;
            report["configure"] = std::to_string(effect.configure(48000.0, 2));
            AudioUnit unit = effect.unit();
            CObject* editor = nullptr;
            const std::string load =
                kortest::takeErrorText(kortest::loadEditorRoot(unit, "EditorButtons.xml", editor));
            // An empty error text means success, stored as "0" to match the configure result.
            report["load"] = load.empty() ? "0" : load;
            auto* bypass = dynamic_cast<CButton*>(editor->findObjectInternal(CString("ui.main.bypass")));
            auto* hints = dynamic_cast<CButton*>(editor->findObjectInternal(CString("ui.main.hints")));
            auto* client = dynamic_cast<CAudioInterfaceClient*>(editor->findObjectInternal(CString("ui.interface-client")));
            auto* setting = dynamic_cast<CSharedAttribute*>(editor->findObjectInternal(CString("ui.local-data.show-hints")));
            // On any missing object the editor is still released; the parent's assertion on
            // "objects" then skips every later check.
            if (!bypass || !hints || !client || !setting) {
                report["objects"] = "missing";
                editor->release();
                return;
            }
            report["objects"] = "found";
            report["before-poll"] = std::to_string(bypass->getIsDisabled());
            // One tick lets the connector's timer poll the engine's answer, which enables the
            // toggle.
            GetMainEventLoop()->advance(kOneTick);
            report["after-poll"] = std::to_string(bypass->getIsDisabled()) + " " + std::to_string(bypass->isActive);
            report["history-start"] = undoNameList(client);

            // Host notifications are recorded only from here, so the first poll's traffic is not
            // counted; each take() returns what was heard since the last one.
            kortest::HostEvents heard(unit);
            report["click-on"] = kortest::takeErrorText(click(bypass));
            // Read before any tick: the click's edit is already in the engine, while the host's
            // gesture events only arrive after the next poll.
            report["engine-on"] = std::to_string(engineBypass(effect));
            GetMainEventLoop()->advance(kOneTick);
            report["heard-on"] = heard.take();
            // A depth of 0 shows the gesture was closed by the release.
            report["active-on"] = std::to_string(bypass->isActive) + " depth " +
                                  std::to_string(bypass->activityParam->changeDepth);
            report["history-on"] = undoNameList(client);
            // The second click is a separate step with the same "Bypass change" name, moving the
            // undo position to 2.
            report["click-off"] = kortest::takeErrorText(click(bypass));
            GetMainEventLoop()->advance(kOneTick);
            report["heard-off"] = heard.take();
            report["engine-off"] = std::to_string(engineBypass(effect));
            report["history-off"] = undoNameList(client);

            // The setting is read under its own attribute name, giving text such as "true".
            auto shown = [&] { return kortest::str(setting->getStringAttribute(setting->getAttributeName())); };
            // advance(0) runs queued loop work without letting time pass, so each read sees the
            // state after the preceding click.
            GetMainEventLoop()->advance(0);
            report["setting-start"] = shown();
            report["toggle-1"] = kortest::takeErrorText(click(hints));
            GetMainEventLoop()->advance(0);
            report["setting-1"] = shown();
            // Only the resulting setting matters for the second click, so its error text is
            // dropped.
            kortest::takeErrorText(click(hints));
            GetMainEventLoop()->advance(0);
            report["setting-2"] = shown();
            editor->release();
        }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.at("start"), "ok");
    EXPECT_EQ(child.report.at("configure"), "0");
    EXPECT_EQ(child.report.at("load"), "0");
    ASSERT_EQ(child.report.at("objects"), "found");
    // Disabled until the bridge has the engine's answer.
    EXPECT_EQ(child.report.at("before-poll"), "1");
    EXPECT_EQ(child.report.at("after-poll"), "0 0");
    EXPECT_EQ(child.report.at("history-start"), "0|Undo history start");
    EXPECT_EQ(child.report.at("click-on"), "");
    // std::to_string prints a double with six decimals, so the engine's 1.0 reads "1.000000".
    EXPECT_EQ(child.report.at("engine-on"), "1.000000");
    // One gesture on host parameter 0 with its value between the begin and the end.
    EXPECT_EQ(child.report.at("heard-on"), "1:0 0:0 2:0 ");
    EXPECT_EQ(child.report.at("active-on"), "1 depth 0");
    EXPECT_EQ(child.report.at("history-on"), "1|Undo history start|Bypass change");
    EXPECT_EQ(child.report.at("click-off"), "");
    EXPECT_EQ(child.report.at("heard-off"), "1:0 0:0 2:0 ");
    EXPECT_EQ(child.report.at("engine-off"), "0.000000");
    EXPECT_EQ(child.report.at("history-off"), "2|Undo history start|Bypass change|Bypass change");
    EXPECT_EQ(child.report.at("setting-start"), "true");
    EXPECT_EQ(child.report.at("toggle-1"), "");
    // Each click on the check box flips the stored setting: true, then false, then true again.
    EXPECT_EQ(child.report.at("setting-1"), "false");
    EXPECT_EQ(child.report.at("setting-2"), "true");
}

} // namespace
