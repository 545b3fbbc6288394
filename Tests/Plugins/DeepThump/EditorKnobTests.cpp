// A knob over the engine end: the product started up with its tables, one effect
// opened as a host opens it, and an editor description holding the link, the
// crossover frequency's bridge and a knob on it with its scale labels and read-out
// (Tests/Data/Descriptions/EditorKnobs.xml) attached to it. The test plays the
// window: it moves the mouse record the knob's drag reads (never so far that the
// drag would put the cursor back: no window does that here) and sends the knob its
// mouse events; the controller hands the values over on its timer (10 per second),
// which runs on the event loop stand-in with the connector's poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Core/Services/CApplication.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Streams/CResourceReader.h"
#include "EditorKnobsResources.h"
#include "EditorRoot.h"
#include "Platform/EventLoop.h"
#include "Support/ChildProcess.h"
#include "Support/EditorTree.h"
#include "Support/ErrorChain.h"
#include "Support/HostEvents.h"
#include "Support/LinkTimer.h"
#include "Support/ProductEffect.h"
#include "Support/ProductStartUp.h"
#include "UI/Binding/CParamBridgeAudio.h"
#include "UI/Binding/CUIParamController.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Text/CTextEditor.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CWindowSharedData.h"

using namespace kor;
using kortest::ChildReport;

namespace {

using kortest::kOneTick;

std::string knobNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string knobUndoNames(const CAudioInterfaceClient* client) {
    std::string text = std::to_string(client->getUndoPosition());
    for (const CString& name : client->getUndoNames())
        text += "|" + kortest::str(name);
    return text;
}

double engineXover(kortest::ProductEffect& effect) {
    const CAudioParam* param =
        effect.effect()->paramCollector->getParam(CString("plugin.modMain.modDeepThump.xover-freq"));
    const double* values = param != nullptr ? param->values.getGroupValues(0) : nullptr;
    return values != nullptr ? values[0] : -1.0;
}

std::string bridgeText(CParamBridgeAudio* bridge) {
    CString text;
    bridge->getStringValue(0, 0, 0, text);
    return kortest::str(text);
}

// The window's part: the mouse record and the knob's mouse events.
struct Hand {
    CWindowSharedData* shared;
    CKnob* knob;
    double y = 300.0;

    unsigned long send(const char* event, std::vector<std::pair<const char*, std::string>> args) {
        CMap<CString, CAttribute> map;
        for (const auto& [key, value] : args)
            map.insertNode(CString(key))->value.setString(CString(value.c_str()));
        return knob->runEvent(CString(event), map);
    }
    void place() {
        shared->hidInfo.cursorX = shared->hidInfo.eventCursorX = 200.0;
        shared->hidInfo.cursorY = shared->hidInfo.eventCursorY = y;
    }
    // A press on the knob's centre (inside its inner circle: a linear drag).
    unsigned long press() {
        place();
        return send("mouse-press", {{"x", "35"}, {"y", "33"}});
    }
    // The mouse up by dy pixels, then its event; the loop runs for the time given.
    unsigned long up(double dy, double seconds) {
        y -= dy;
        place();
        const unsigned long error =
            send("mouse-move", {{"x", "35"}, {"y", "33"}, {"button", std::to_string('L')}, {"is-button-l", "true"}});
        GetMainEventLoop()->advance(seconds);
        return error;
    }
};

// A drag of ten moves, a typed value and a drag cancelled half-way: each is one
// step of the engine's history and one gesture on host parameter 2 (its begin, the
// values, its end), and the read-out shows the engine's text once it has replied.
// The scale labels are the parameter's knob-circle texts and stay as they are
// while the value changes.
TEST(EditorKnobs, DragsAndATypedValueOnTheCrossoverAreOneStepAndOneHostGestureEach) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        if (report["start"] != "ok")
            return;
        CResourceReader::registerResources(embedded::EditorKnobsResources::Table);
        {
            kortest::ProductEffect effect;
            report["configure"] = std::to_string(effect.configure(48000.0, 2));
            AudioUnit unit = effect.unit();
            CObject* editor = nullptr;
            const std::string load =
                kortest::takeErrorText(kortest::loadEditorRoot(unit, "EditorKnobs.xml", editor));
            report["load"] = load.empty() ? "0" : load;
            auto* main = dynamic_cast<CView*>(editor->findObjectInternal(CString("ui.main")));
            auto* knob = dynamic_cast<CKnob*>(editor->findObjectInternal(CString("ui.main.xover")));
            auto* readOut = dynamic_cast<CReadOut*>(editor->findObjectInternal(CString("ui.main.xover.readout")));
            auto* bridge = dynamic_cast<CParamBridgeAudio*>(editor->findObjectInternal(CString("ui.xover-freq-bridge")));
            auto* client = dynamic_cast<CAudioInterfaceClient*>(editor->findObjectInternal(CString("ui.interface-client")));
            auto* shared =
                dynamic_cast<CWindowSharedData*>(editor->findObjectInternal(CString("ui.window-shared-data")));
            if (!main || !knob || !readOut || !bridge || !client || !shared || !knob->knobLabels) {
                report["objects"] = "missing";
                editor->release();
                return;
            }
            report["objects"] = "found";
            main->viewArea->addToUpdateList();
            report["layout"] = kortest::takeErrorText(main->viewArea->updateDelayedOperations());
            report["before-poll"] = std::to_string(knob->getIsDisabled());
            report["drag-factor"] = knobNumber(knob->globalSettings->m_dragFactor);
            GetMainEventLoop()->advance(kOneTick);
            report["after-poll"] = std::to_string(knob->getIsDisabled()) + " " + knobNumber(engineXover(effect)) + " " +
                                   knobNumber(knob->shownValue);
            report["readout-start"] = kortest::str(readOut->getStringAttribute(CString("title")));
            report["bridge-start"] = bridgeText(bridge);
            std::string labels, expected;
            for (int i = 0; i < knob->knobLabels->labels.getCount(); ++i)
                labels += (i ? "|" : "") +
                          kortest::str(knob->knobLabels->labels[i]->getStringAttribute(CString("title")));
            for (int i = 0; i < 7; ++i)
                expected += (i ? "|" : "") + kortest::str(bridge->convertAutomationToStringValue(i / 6.0, 0, 1));
            report["labels"] = labels;
            report["expected-labels"] = expected;
            CTextView* firstLabel = knob->knobLabels->labels.getCount() > 0 ? knob->knobLabels->labels[0] : nullptr;

            kortest::HostEvents heard(unit);
            Hand hand{shared, knob};
            std::string errors = kortest::takeErrorText(hand.press());
            for (int i = 0; i < 10; ++i)
                errors += kortest::takeErrorText(hand.up(3.0, 0.05));
            errors += kortest::takeErrorText(hand.send("mouse-release", {}));
            report["drag-errors"] = errors;
            report["drag-gesture"] = std::to_string(knob->controller->gestureActive);
            GetMainEventLoop()->advance(kOneTick);
            GetMainEventLoop()->advance(kOneTick);
            report["drag-heard"] = heard.take();
            report["drag-history"] = knobUndoNames(client);
            report["drag-engine"] = knobNumber(engineXover(effect));
            report["drag-shown"] = knobNumber(knob->shownValue) + " " + knobNumber(bridge->convertAutomationToRealValue(knob->shownValue, 0));
            report["drag-readout"] = kortest::str(readOut->getStringAttribute(CString("title")));
            report["drag-bridge"] = bridgeText(bridge);
            report["labels-kept"] = std::to_string(knob->knobLabels->labels.getCount() > 0 &&
                                                   knob->knobLabels->labels[0] == firstLabel);

            readOut->textEditor->changeParagraph(0, CString("120"));
            report["typed"] = kortest::takeErrorText(readOut->handleTextChange());
            GetMainEventLoop()->advance(kOneTick);
            report["typed-heard"] = heard.take();
            report["typed-history"] = knobUndoNames(client);
            report["typed-engine"] = knobNumber(engineXover(effect));
            report["typed-readout"] = kortest::str(readOut->getStringAttribute(CString("title"))) + " " +
                                      bridgeText(bridge);

            errors = kortest::takeErrorText(hand.press());
            for (int i = 0; i < 3; ++i)
                errors += kortest::takeErrorText(hand.up(3.0, 0.05));
            errors += kortest::takeErrorText(knob->runEvent(CString("mouse-cancel")));
            report["cancel-errors"] = errors;
            report["cancel-gesture"] = std::to_string(knob->controller->gestureActive);
            GetMainEventLoop()->advance(kOneTick);
            GetMainEventLoop()->advance(kOneTick);
            report["cancel-heard"] = heard.take();
            report["cancel-history"] = knobUndoNames(client);
            report["cancel-engine"] = knobNumber(engineXover(effect));
            editor->release();
        }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    const auto& r = child.report;
    ASSERT_EQ(r.at("start"), "ok");
    EXPECT_EQ(r.at("configure"), "0");
    EXPECT_EQ(r.at("load"), "0");
    ASSERT_EQ(r.at("objects"), "found");
    EXPECT_EQ(r.at("layout"), "");
    // Disabled until the bridge has the engine's answer; then 100 Hz on the
    // logarithmic 20..300 Hz.
    EXPECT_EQ(r.at("before-poll"), "1");
    EXPECT_EQ(r.at("after-poll"), "0 100 " + knobNumber(std::log(5.0) / std::log(15.0)));
    EXPECT_EQ(r.at("readout-start"), r.at("bridge-start"));
    // The scale: the converter's knob-circle texts at automation 0, 1/6, ... 1.
    EXPECT_EQ(r.at("labels"), r.at("expected-labels"));
    EXPECT_EQ(r.at("labels"), "20|31|49|77|122|191|300");

    // The drag: 30 pixels up at the drag precision 0.8, in half a second; the
    // controller hands a value over at most 10 times a second, so the host hears
    // fewer values than there were moves.
    EXPECT_EQ(r.at("drag-errors"), "");
    EXPECT_EQ(r.at("drag-gesture"), "0");
    const std::regex oneGesture("1:2 (0:2 )+2:2 ");
    const std::string dragHeard = r.at("drag-heard");
    EXPECT_TRUE(std::regex_match(dragHeard, oneGesture)) << dragHeard;
    // Each value notice is "0:2", the only texts holding a 0.
    const auto values = std::count(dragHeard.begin(), dragHeard.end(), '0');
    EXPECT_GE(values, 4) << dragHeard;
    EXPECT_LE(values, 6) << dragHeard;
    EXPECT_EQ(r.at("drag-history"), "1|Undo history start|X-over freq change");
    const double dragged = std::stod(r.at("drag-engine"));
    EXPECT_GT(dragged, 100.0);
    EXPECT_LE(dragged, 300.0);
    const std::string shown = r.at("drag-shown");
    EXPECT_NEAR(std::stod(shown), std::log(5.0) / std::log(15.0) + 30.0 * std::stod(r.at("drag-factor")), 1e-6);
    EXPECT_NEAR(std::stod(shown.substr(shown.find(' ') + 1)), dragged, 1e-5);
    EXPECT_EQ(r.at("drag-readout"), r.at("drag-bridge"));
    EXPECT_NE(r.at("drag-readout"), r.at("readout-start"));
    EXPECT_EQ(r.at("labels-kept"), "1");

    // "120" typed: one step, one gesture, the engine at 120 Hz and its text shown.
    EXPECT_EQ(r.at("typed"), "");
    EXPECT_EQ(r.at("typed-heard"), "1:2 0:2 2:2 ");
    EXPECT_EQ(r.at("typed-history"), "2|Undo history start|X-over freq change|X-over freq change");
    EXPECT_EQ(r.at("typed-engine"), "120");
    const std::string typed = r.at("typed-readout");
    EXPECT_EQ(typed.substr(0, typed.find(' ')), typed.substr(typed.find(' ') + 1));

    // A cancel half-way ends the gesture as a release does: its step is submitted.
    EXPECT_EQ(r.at("cancel-errors"), "");
    EXPECT_EQ(r.at("cancel-gesture"), "0");
    EXPECT_TRUE(std::regex_match(r.at("cancel-heard"), oneGesture)) << r.at("cancel-heard");
    EXPECT_EQ(r.at("cancel-history"),
              "3|Undo history start|X-over freq change|X-over freq change|X-over freq change");
    EXPECT_GT(std::stod(r.at("cancel-engine")), 120.0);
}

} // namespace
