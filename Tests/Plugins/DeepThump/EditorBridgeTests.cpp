// Parameter bridges on the product's own parameters: the product started up with
// its tables, one effect opened as a host opens it (Support/ProductEffect.h), and
// an editor description holding the link and a few of the product's bridges
// (Tests/Data/Descriptions/EditorBridges.xml) attached to it as the editor view
// attaches one (EditorLinkTests.cpp). The engine's answers come back when the
// connector's timer polls on the event loop stand-in.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Core/Services/CApplication.h"
#include "Core/Streams/CResourceReader.h"
#include "EditorBridgesResources.h"
#include "EditorRoot.h"
#include "Platform/EventLoop.h"
#include "Support/ChildProcess.h"
#include "Support/EditorTree.h"
#include "Support/LinkTimer.h"
#include "Support/ProductEffect.h"
#include "Support/ProductStartUp.h"
#include "UI/Binding/CParamBridgeAudio.h"

using namespace kor;
using kortest::ChildReport;

namespace {

using kortest::kOneTick;

std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : "|") + item;
    return text;
}

// The "param-change" events the recorder heard, as "group offset+count r<flag>".
std::string heard(kortest::CAnswerListener* recorder) {
    std::vector<std::string> lines;
    for (const auto& answer : recorder->answers) {
        std::string line = answer.at("group") + " " + answer.at("element-offset") + "+" + answer.at("element-count");
        if (answer.count("is-replacing"))
            line += " r" + answer.at("is-replacing");
        lines.push_back(line);
    }
    recorder->answers.clear();
    return joined(lines);
}

std::string undoNames(const CAudioInterfaceClient* client) {
    std::vector<std::string> names;
    for (const CString& name : client->getUndoNames())
        names.push_back(kortest::str(name));
    return std::to_string(client->getUndoPosition()) + " " + joined(names);
}

double engineValue(kortest::ProductEffect& effect, const char* path, int group) {
    const CAudioParam* param = effect.effect()->paramCollector->getParam(CString(path));
    const double* values = param->values.getGroupValues(group);
    return values != nullptr && param->values.getElementCount(group) > 0 ? values[0] : -1.0;
}

// The editor attached to an initialised instance: the bridges fill from the
// engine's answers at the first poll; an edit goes to the engine at once, comes
// back as the parameter's change and only then changes the bridge's copy; one
// gesture is one step of the engine's history, named after the parameter and, for
// a parameter of several groups, the engine's name of the group.
TEST(EditorBridges, ProductBridgesFollowTheEngineAndEditItInNamedSteps) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        if (report["start"] != "ok")
            return;
        CResourceReader::registerResources(embedded::EditorBridgesResources::Table);
        kortest::registerClass<kortest::CAnswerListener>("test:answer-listener");
        {
            kortest::ProductEffect effect;
            report["configure"] = std::to_string(effect.configure(48000.0, 2));
            AudioUnit unit = effect.unit();
            CObject* editor = nullptr;
            report["load"] = std::to_string(kortest::loadEditorRoot(unit, "EditorBridges.xml", editor));
            auto find = [&](const char* name) {
                return dynamic_cast<CParamBridgeAudio*>(editor->findObjectInternal(CString("ui.") + name));
            };
            CParamBridgeAudio* drymix = find("drymix-bridge");
            CParamBridgeAudio* xover = find("xover-freq-bridge");
            CParamBridgeAudio* instance = find("instance-name-bridge");
            CParamBridgeAudio* outgain = find("outgain-bridge");
            auto* client = dynamic_cast<CAudioInterfaceClient*>(editor->findObjectInternal(CString("ui.interface-client")));
            auto* recorder =
                dynamic_cast<kortest::CAnswerListener*>(editor->findObjectInternal(CString("ui.recorder")));
            if (!drymix || !xover || !instance || !outgain || !client || !recorder) {
                report["objects"] = "missing";
                editor->release();
                return;
            }
            report["objects"] = "found";
            report["before-poll"] = std::to_string(drymix->isActive()) + std::to_string(xover->isActive());
            GetMainEventLoop()->advance(kOneTick);
            report["after-poll"] = std::to_string(drymix->isActive()) + std::to_string(xover->isActive()) +
                                   std::to_string(instance->isActive()) + std::to_string(outgain->isActive()) +
                                   " single " + std::to_string(xover->isSingleGroup()) +
                                   std::to_string(drymix->isSingleGroup());
            CString text;
            xover->getStringValue(0, 0, 0, text);
            report["xover"] = kortest::str(text) + " " + number(xover->getMinValue(0)) + ".." +
                              number(xover->getMaxValue(0));
            instance->getStringValue(0, 0, 0, text);
            report["instance"] = kortest::str(text);
            report["history-start"] = undoNames(client);

            // A gesture on the dry mix of group 0.
            recorder->listenObject(drymix->getFullName(), CString("param-change"), CString("on-answer"));
            const double before = engineValue(effect, "plugin.modMain.modDeepThump.drymix", 0);
            const double automation = 0.4;
            drymix->startParamChange(0, false, -1);
            drymix->setAutomationValue(0, 0, &automation);
            double mirrored = -1.0;
            drymix->getRealValue(0, 0, &mirrored);
            report["sent"] = number(before) + " engine " +
                             number(engineValue(effect, "plugin.modMain.modDeepThump.drymix", 0)) + " bridge " +
                             number(mirrored) + " heard [" + heard(recorder) + "]";
            GetMainEventLoop()->advance(kOneTick);
            drymix->getRealValue(0, 0, &mirrored);
            drymix->getStringValue(0, 0, 0, text);
            report["came-back"] = number(mirrored) + " " + kortest::str(text) + " heard [" + heard(recorder) + "]";
            drymix->finishParamChange();
            GetMainEventLoop()->advance(kOneTick);
            report["history-drymix"] = undoNames(client);

            // A gesture of three writes on the single-group crossover frequency.
            xover->startParamChange(0, false, -1);
            for (double hz : {120.0, 140.0, 150.0})
                xover->setRealValue(0, 0, &hz);
            xover->finishParamChange();
            GetMainEventLoop()->advance(kOneTick);
            report["history-xover"] = undoNames(client);
            report["xover-engine"] = number(engineValue(effect, "plugin.modMain.modDeepThump.xover-freq", 0));

            // A reset with a step of its own, and a text edited by name.
            drymix->resetParam(0, -1, -1, true);
            instance->setStringValue(0, 0, 0, CString("Bass bus"));
            GetMainEventLoop()->advance(kOneTick);
            drymix->getRealValue(0, 0, &mirrored);
            instance->getStringValue(0, 0, 0, text);
            report["reset-and-text"] = number(mirrored) + " " + kortest::str(text);
            report["history-end"] = undoNames(client);
            editor->release();
        }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.at("start"), "ok");
    EXPECT_EQ(child.report.at("configure"), "0");
    EXPECT_EQ(child.report.at("load"), "0");
    ASSERT_EQ(child.report.at("objects"), "found");
    EXPECT_EQ(child.report.at("before-poll"), "00");
    EXPECT_EQ(child.report.at("after-poll"), "1111 single 10");
    EXPECT_EQ(child.report.at("xover"), "100 20..300");
    EXPECT_EQ(child.report.at("instance"), "Unnamed instance");
    EXPECT_EQ(child.report.at("sent"), "0 engine 0.4 bridge 0 heard []");
    EXPECT_EQ(child.report.at("came-back"), "0.4 40.0 heard [0 0+1 r0]");
    EXPECT_EQ(child.report.at("history-start"), "0 Undo history start");
    EXPECT_EQ(child.report.at("history-drymix"), "1 Undo history start|Dry mix change (1)");
    EXPECT_EQ(child.report.at("history-xover"), "2 Undo history start|Dry mix change (1)|X-over freq change");
    EXPECT_EQ(child.report.at("xover-engine"), "150");
    EXPECT_EQ(child.report.at("reset-and-text"), "0 Bass bus");
    EXPECT_EQ(child.report.at("history-end"),
              "3 Undo history start|Dry mix change (1)|X-over freq change|Dry mix reset (1)");
}

} // namespace
