// Selectors over the engine end: the product started up with its tables, one
// effect opened as a host opens it, and an editor description holding the link,
// the routing bridges, the group selector, the channel-group selector with the
// group label, and the settings' selectors (Tests/Data/Descriptions/
// EditorSelectors.xml) attached to it. The channel-group buttons are the engine's
// active groups and choose the group whose routing the label shows; the settings'
// selectors follow and store the product's settings; a palette choice recolours
// both windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Services/CApplication.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Services/CLocalSettings.h"
#include "Core/Streams/CResourceReader.h"
#include "EditorRoot.h"
#include "EditorSelectorsResources.h"
#include "Platform/EventLoop.h"
#include "Support/ChildProcess.h"
#include "Support/ErrorChain.h"
#include "Support/LinkTimer.h"
#include "Support/ProductEffect.h"
#include "Support/ProductStartUp.h"
#include "UI/Binding/CParamBridgeAudio.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CGroupLabel.h"
#include "UI/Controls/CSelectorGroup.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewColors.h"

using namespace kor;
using kortest::ChildReport;

namespace {

using kortest::kOneTick;

unsigned long selectorClick(CObject* button) {
    CMap<CString, CAttribute> args;
    if (unsigned long error = button->runEvent(CString("mouse-press"), args))
        return error;
    return button->runEvent(CString("mouse-release"), args);
}

// "title|title|..." and the active flags of a selector's buttons.
std::string row(const CSelector* s, const char* attribute) {
    std::string text;
    for (int i = 0; i < s->getButtonCount(); ++i)
        text += (i == 0 ? "" : "|") + kortest::str(s->getButton(i)->getStringAttribute(CString(attribute), CString()));
    return text;
}
std::string actives(const CSelector* s) {
    std::string text;
    for (int i = 0; i < s->getButtonCount(); ++i) {
        auto* button = dynamic_cast<CButton*>(s->getButton(i));
        text += button == nullptr ? "-" : button->isActive ? "1" : "0";
    }
    return text;
}
// The base colour of a root view at full intensity, "r,g,b".
std::string baseColor(CView* view) {
    const CColor* color = view->colors != nullptr ? view->colors->getColor(0) : nullptr;
    if (color == nullptr)
        return "none";
    return std::to_string(color->rampR[255]) + "," + std::to_string(color->rampG[255]) + "," +
           std::to_string(color->rampB[255]);
}

TEST(EditorSelectors, GroupButtonsLabelAndSettingsOverTheEngineEnd) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        if (report["start"] != "ok")
            return;
        CResourceReader::registerResources(embedded::EditorSelectorsResources::Table);
        {
            kortest::ProductEffect effect;
            report["configure"] = std::to_string(effect.configure(48000.0, 2));
            AudioUnit unit = effect.unit();
            CObject* editor = nullptr;
            const std::string load =
                kortest::takeErrorText(kortest::loadEditorRoot(unit, "EditorSelectors.xml", editor));
            report["load"] = load.empty() ? "0" : load;
            auto find = [&](const char* path) { return editor->findObjectInternal(CString(path)); };
            auto* groups = dynamic_cast<CSelectorGroup*>(find("ui.main.group-sel-view.selector"));
            auto* label = dynamic_cast<CGroupLabel*>(find("ui.main.group-sel-view.label"));
            auto* groupsel = dynamic_cast<CParamGroupSelector*>(find("ui.groupsel"));
            auto* routing = dynamic_cast<CParamBridgeAudio*>(find("ui.in-routing-bridge"));
            auto* oversampling = dynamic_cast<CSelector*>(find("ui.settings.oversampling"));
            auto* palette = dynamic_cast<CSelector*>(find("ui.settings.palette"));
            auto* scale = dynamic_cast<CSelector*>(find("ui.settings.scale"));
            auto* main = dynamic_cast<CView*>(find("ui.main"));
            auto* settings = dynamic_cast<CView*>(find("ui.settings"));
            if (!groups || !label || !groupsel || !routing || !oversampling || !palette || !scale || !main ||
                !settings) {
                report["objects"] = "missing";
                editor->release();
                return;
            }
            report["objects"] = "found";
            for (int i = 0; i < 3; ++i)
                GetMainEventLoop()->advance(kOneTick);

            // The engine's active groups and the routing of group 0.
            report["group-titles"] = row(groups, "title") + " / " + row(groups, "real-title");
            report["group-actives"] = actives(groups);
            report["label-0"] = kortest::str(label->getStringAttribute(CString("title")));
            report["click-group"] = kortest::takeErrorText(selectorClick(groups->getButton(1)));
            GetMainEventLoop()->advance(kOneTick);
            report["group-1"] = std::to_string(groupsel->getGroupIndex()) + " " + actives(groups);
            report["label-1"] = kortest::str(label->getStringAttribute(CString("title")));
            // Input R to channel C, the first channel of group 1.
            const double routed[2] = {1.0, 3.0};
            routing->setElements(0, 0, 2, routed, true);
            for (int i = 0; i < 3; ++i)
                GetMainEventLoop()->advance(kOneTick);
            report["label-1-routed"] = kortest::str(label->getStringAttribute(CString("title")));
            report["group-after-routing"] = std::to_string(groupsel->getGroupIndex()) + " " + actives(groups);

            // The settings: what the defaults choose, then one click on each.
            report["palette-colors"] = row(palette, "color");
            report["defaults"] = actives(oversampling) + " " + actives(palette) + " " + actives(scale);
            report["scale-titles"] = row(scale, "title");
            report["colors-before"] = baseColor(main) + " " + baseColor(settings);
            const double runningScale = LocalSettings.getScale();
            report["clicks"] = kortest::takeErrorText(selectorClick(oversampling->getButton(0))) +
                               kortest::takeErrorText(selectorClick(palette->getButton(2))) +
                               kortest::takeErrorText(selectorClick(scale->getButton(2)));
            GetMainEventLoop()->advance(0);
            report["stored"] = kortest::str(GlobalData->getString(CString("oversampling-level"), CString("-"))) +
                               " " + kortest::str(LocalData->getString(CString("ui-color-scheme"), CString("-"))) +
                               " " + kortest::str(LocalData->getString(CString("ui-scale"), CString("-")));
            report["after"] = actives(oversampling) + " " + actives(palette) + " " + actives(scale);
            report["palettes-after"] = kortest::str(main->getStringAttribute(CString("palette"))) + " " +
                                       kortest::str(settings->getStringAttribute(CString("palette")));
            report["colors-after"] = baseColor(main) + " " + baseColor(settings);
            report["scale-kept"] = LocalSettings.getScale() == runningScale ? "yes" : "no";
            editor->release();
        }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.at("start"), "ok");
    EXPECT_EQ(child.report.at("configure"), "0");
    EXPECT_EQ(child.report.at("load"), "0");
    ASSERT_EQ(child.report.at("objects"), "found");
    // One button per group in use ("1" to "4" by default: channels A to H in pairs),
    // the current group 0's chosen; the label shows its inputs with their marks.
    EXPECT_EQ(child.report.at("group-titles"), "1|2|3|4 / 1;1|2;2|3;3|4;4");
    EXPECT_EQ(child.report.at("group-actives"), "1000");
    EXPECT_EQ(child.report.at("label-0"), "L[SUP]A[/SUP], R[SUP]B[/SUP]");
    // The second button chooses group 1, to which no input is routed yet.
    EXPECT_EQ(child.report.at("click-group"), "");
    EXPECT_EQ(child.report.at("group-1"), "1 0100");
    EXPECT_EQ(child.report.at("label-1"), "No active channels");
    // Input R routed to channel C: the label of group 1 follows; the group stays.
    EXPECT_EQ(child.report.at("label-1-routed"), "R[SUP]C[/SUP]");
    EXPECT_EQ(child.report.at("group-after-routing"), "1 0100");

    // The five palettes in the shared description's order; by default 4X, the
    // palette "Default" and 100%.
    EXPECT_EQ(child.report.at("palette-colors"), "PalIconDefault|PalIconMilitary|PalIconRed|PalIconBlue|PalIconGreen");
    EXPECT_EQ(child.report.at("defaults"), "010 10000 010");
    EXPECT_EQ(child.report.at("scale-titles"), "80%|100%|125%");
    EXPECT_EQ(child.report.at("clicks"), "");
    EXPECT_EQ(child.report.at("stored"), "0 Red 1.2500");
    EXPECT_EQ(child.report.at("after"), "100 00100 001");
    // Both windows follow the stored palette: their colours change.
    EXPECT_EQ(child.report.at("palettes-after"), "Red Red");
    const std::string before = child.report.at("colors-before"), after = child.report.at("colors-after");
    EXPECT_EQ(before.substr(0, before.find(' ')), before.substr(before.find(' ') + 1));
    EXPECT_EQ(after.substr(0, after.find(' ')), after.substr(after.find(' ') + 1));
    EXPECT_NE(before, after);
    // The running editor keeps its scale until the component is loaded again.
    EXPECT_EQ(child.report.at("scale-kept"), "yes");
}

} // namespace
