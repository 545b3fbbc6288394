// The product's editor driven as a person drives it: opened through the effect as
// dthost opens it (Support/ProductEditor.h) on the headless window system, every
// action an injected mouse or key event at the global point of a view, every wait
// a step of the main loop's clock. What each action does is read where it lands: the
// effect's parameter values, the notices a host hears, the editor's views and its
// framebuffer. The controls are found in the editor's tree at run time, so a
// control added to the main window later is covered by the same table.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Audio/AU/CAudioWrapperAU.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Platform/CarbonEvents.h"
#include "Platform/AudioUnit/ComponentInstanceRecord.h"
#include "Platform/EventLoop.h"
#include "Platform/Framebuffer.h"
#include "Platform/InputInjection.h"
#include "Plugins/DeepThump/Application.h"
#include "Support/ProductEditor.h"
#include "Host/TestSignal.h"
#include "Support/AllocationCounter.h"
#include "Support/ChildProcess.h"
#include "Support/ErrorChain.h"
#include "Support/HeapInUse.h"
#include "Support/HostEvents.h"
#include "Support/LinkTimer.h"
#include "Support/ProductEffect.h"
#include "Support/HeadlessWindows.h"
#include "Support/RecordingConsole.h"
#include "Support/TempFolder.h"
#include "UI/Binding/CParamBridgeAudio.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Binding/CUIParamController.h"
#include "UI/Binding/CLevelMeterListener.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CLevelMeter.h"
#include "UI/Presets/CQuickPresetSelector.h"
#include "UI/Surface/CControlArray.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CWindowSharedData.h"
#include "UI/Window/CWindow.h"

namespace kortest {
namespace {

std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The Mac virtual key code of a character of a US keyboard (the letters, digits
// and signs a value is typed with).
UInt32 macKey(char c) {
    static const std::string order = "asdfhgzxcv?bqweryt123465=97-80]ou[ip?lj'k;\\,/nm.";
    return static_cast<UInt32>(order.find(c));
}

// The editor opened on the headless window system, and the hand that works it.
struct Desk {
    ProductEditor editor;
    kor::CWindow* window = nullptr;
    kor::CView* root = nullptr;

    Desk() {
        ResetInjectedInput();
        window = editor.find<kor::CWindow>("ui.main-window.window-renderer");
        root = editor.find<kor::CView>("ui.main-window");
        if (window != nullptr)
            InjectUserFocus(window->nativeWindow);
        settle(1.0);
    }
    ~Desk() { ResetInjectedInput(); }

    // The loop's clock moves on by seconds, in steps of a tick.
    static void settle(double seconds) {
        for (double t = 0.0; t < seconds; t += kOneTick)
            GetMainEventLoop()->advance(kOneTick);
    }
    // The global point at (fx, fy) of the view's area (fractions of its size).
    void pointAt(const kor::CView* view, double fx, double fy, double& x, double& y) const {
        const kor::CRectangle& area = view->viewArea->totalRect;
        x = window->originX + area.x + area.width * fx;
        y = window->originY + area.y + area.height * fy;
    }
    // The mouse moved by (dx, dy) from where it is, as a hand moves it: after the
    // editor has put the pointer back (a knob's drag holds it near the press),
    // the next move starts from there.
    static void moveBy(double dx, double dy) {
        Point now = {0, 0};
        GetGlobalMouse(&now);
        InjectMouseMove(now.h + dx, now.v + dy);
    }
    void click(double x, double y) {
        InjectMouseMove(x, y);
        InjectMouseDown(x, y, kEventMouseButtonPrimary);
        InjectMouseUp(x, y, kEventMouseButtonPrimary);
    }
    // A click at the centre of the view a second after any earlier one (so that
    // it makes no double click), and the loop a fifth of a second on.
    void clickCentre(const kor::CView* view) {
        double x = 0, y = 0;
        pointAt(view, 0.5, 0.5, x, y);
        GetMainEventLoop()->advance(1.0);
        click(x, y);
        settle(0.2);
    }
    // The pointer to a corner of the window where no control lies (the title's
    // left end), so that no control stays lit.
    void away() {
        double x = 0, y = 0;
        pointAt(root, 0.01, 0.99, x, y);
        InjectMouseMove(x, y);
    }
    void type(const std::string& text) {
        for (char c : text) {
            const char32_t code[2] = {static_cast<char32_t>(c), 0};
            InjectKeyDown(macKey(c), code);
        }
    }
    void key(UInt32 virtualKey, const char32_t* text) { InjectKeyDown(virtualKey, text); }
    Framebuffer picture() const {
        Framebuffer shot;
        CopyWindowFramebuffer(editor.window, &shot);
        return shot;
    }
};

// The view's pixels (window coordinates of its area, the top `part` of it).
std::vector<uint8_t> region(const Framebuffer& shot, const kor::CView* view, double part = 1.0) {
    const kor::CRectangle& area = view->viewArea->totalRect;
    std::vector<uint8_t> pixels;
    const int x0 = static_cast<int>(area.x), y0 = static_cast<int>(area.y);
    const int x1 = static_cast<int>(area.x + area.width), y1 = static_cast<int>(area.y + area.height * part);
    for (int y = std::max(0, y0); y < std::min(y1, shot.height); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, shot.width); ++x)
            for (int b = 0; b < 4; ++b)
                pixels.push_back(shot.pixels[static_cast<size_t>(y) * shot.stride() + static_cast<size_t>(x) * 4 + b]);
    return pixels;
}

// The console of the child that withDesk runs.
RecordingConsole* deskConsole = nullptr;

// The product in a child with its settings in the folder and its editor open.
ChildResult withDesk(const std::function<void(ChildReport&, Desk&)>& body) {
    TempFolder folder;
    return runInChild([&](ChildReport& report) {
        RecordingConsole console;
        deskConsole = &console;
        if (!startUpProduct(folder)) {
            report["started"] = "no";
            return;
        }
        const size_t startUpLines = console.lines().size();
        {
            Desk desk;
            if (desk.window == nullptr || desk.root == nullptr)
                report["views"] = "no main window";
            else
                body(report, desk);
        }
        std::string logged;
        const std::vector<std::string> lines = console.lines();
        // The object model notes each attribute left to its default: no errors.
        for (size_t i = startUpLines; i < lines.size(); ++i)
            if (lines[i].rfind("attr not found: ", 0) != 0)
                logged += lines[i] + "\n";
        report["logged"] = logged;
        kor::unloadApplication();
    });
}

void expectRan(const ChildResult& child) {
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.count("started"), 0u);
    ASSERT_EQ(child.report.count("views"), 0u) << child.report.at("views");
}

// The parameter a control's bridge mirrors, and the host's id of its element 0 (-1: none).
struct Bound {
    kor::CParamBridgeAudio* bridge = nullptr;
    kor::CAudioParam* param = nullptr;
    int hostId = -1;
};

Bound boundTo(ProductEditor& editor, kor::CParamBridge* bridge) {
    Bound bound;
    bound.bridge = dynamic_cast<kor::CParamBridgeAudio*>(bridge);
    if (bound.bridge == nullptr)
        return bound;
    const kor::CString path = bound.bridge->getStringAttribute(kor::CString("param"));
    CAudioWrapperAU* effect = editor.effect.effect();
    bound.param = effect->paramCollector->getParam(path);
    if (const auto* node = effect->hostParamIndex.findNode(bound.param))
        if (const auto* index = node->value.findNode(0))
            bound.hostId = index->value;
    return bound;
}

double engineValue(const Bound& bound) {
    const double* values = bound.param != nullptr ? bound.param->values.getGroupValues(0) : nullptr;
    return values != nullptr ? values[0] : NAN;
}

// The part of a knob's area above its read-out: the knob's own picture.
constexpr double kKnobPart = 0.8;

std::string gestureOf(int id) {
    const std::string h = std::to_string(id);
    return "1:" + h + " (0:" + h + " )+2:" + h + " ";
}

// Every knob of the main window, found in the editor's tree: a drag up, a step of
// the wheel, a double click and a value typed into its read-out's edit box each
// move its parameter in the effect (two wheel steps quicker than the engine's echo
// move it two steps), and the host hears a host parameter's drag, each wheel step
// and the typed value as one gesture each (its begin, its values, its end);
// the double click's reset to the default is a value without a gesture, as the
// engine resets. The knob's picture follows the value: it changes with the drag
// and is the first picture again once the double click has reset the value.
TEST(ProductEditorInput, EveryKnobIsDraggedWheeledResetAndTypedIntoAndTheHostHearsEachGesture) {
    const ChildResult child = withDesk([&](ChildReport& report, Desk& desk) {
        std::vector<kor::CKnob*> knobs;
        walkObjects(desk.root, [&](kor::CObject* object) {
            if (auto* knob = dynamic_cast<kor::CKnob*>(object))
                knobs.push_back(knob);
        });
        report["knobs"] = std::to_string(knobs.size());
        HostEvents heard(desk.editor.effect.unit());
        std::string names;
        for (kor::CKnob* knob : knobs) {
            const std::string name = str(knob->getFullName());
            names += name + ";";
            const Bound bound = boundTo(desk.editor, knob->uiParam ? knob->uiParam->bridge : nullptr);
            auto* readout = dynamic_cast<kor::CView*>(knob->findObjectInternal(kor::CString(".readout")));
            if (bound.param == nullptr || readout == nullptr) {
                report[name + " bound"] = "no";
                continue;
            }
            report[name + " host"] = std::to_string(bound.hostId);
            const std::string gesture = gestureOf(bound.hostId);
            const std::string value = "0:" + std::to_string(bound.hostId) + " ";
            double x = 0, y = 0;
            desk.pointAt(knob, knob->centerXPx / knob->viewArea->totalRect.width,
                         knob->centerYPx / knob->viewArea->totalRect.height, x, y);
            desk.away();
            Desk::settle(0.5);
            heard.take();
            // A fresh instance holds the defaults.
            const double start = engineValue(bound);
            const std::vector<uint8_t> before = region(desk.picture(), knob, kKnobPart);
            std::string failed;
            auto expect = [&](bool ok, const std::string& what) {
                if (!ok)
                    failed += what + "; ";
            };

            // A drag up, 60 pixels in ten moves: past the knob's top, which it holds
            // the mouse beyond, and past the distance at which it puts the pointer back.
            const double shownStart = knob->shownValue;
            x = std::round(x);
            y = std::round(y);
            InjectMouseMove(x, y);
            InjectMouseDown(x, y, kEventMouseButtonPrimary);
            for (int i = 1; i <= 10; ++i) {
                Desk::moveBy(0, -6);
                GetMainEventLoop()->advance(0.05);
            }
            Desk::moveBy(0, 0);
            Point at = {0, 0};
            GetGlobalMouse(&at);
            InjectMouseUp(at.h, at.v, kEventMouseButtonPrimary);
            desk.away();
            Desk::settle(0.5);
            const double dragged = engineValue(bound);
            expect(dragged > start, "drag " + number(start) + " to " + number(dragged));
            const double travel = std::min(1.0, shownStart + 60 * knob->globalSettings->m_dragFactor);
            expect(std::fabs(knob->shownValue - travel) < 1e-6,
                   "drag shows " + number(knob->shownValue) + " for " + number(travel));
            std::string text = heard.take();
            expect(std::regex_match(text, std::regex(gesture)), "drag heard " + text);
            expect(region(desk.picture(), knob, kKnobPart) != before, "drag left the picture");

            // One step of the wheel down, then two up quicker than the engine's echo
            // (within one tick of the link): each step moves the knob by the wheel's
            // factor, and each is a gesture of its own.
            const double step = knob->globalSettings->m_mouseWheelFactor;
            const double shownDragged = knob->shownValue;
            InjectMouseMove(x, y);
            InjectMouseWheel(x, y, -1);
            Desk::settle(0.5);
            const double wheeled = engineValue(bound);
            expect(wheeled < dragged, "wheel " + number(dragged) + " to " + number(wheeled));
            expect(std::fabs(shownDragged - knob->shownValue - step) < 1e-6,
                   "wheel shows " + number(knob->shownValue) + " from " + number(shownDragged));
            text = heard.take();
            expect(std::regex_match(text, std::regex(gesture)), "wheel heard " + text);
            InjectMouseWheel(x, y, 1);
            InjectMouseWheel(x, y, 1);
            Desk::settle(0.5);
            expect(std::fabs(knob->shownValue - shownDragged - step) < 1e-6,
                   "two quick steps up show " + number(knob->shownValue) + " from " + number(shownDragged - step));
            text = heard.take();
            expect(std::regex_match(text, std::regex("(" + gesture + "){2}")), "two quick steps heard " + text);

            // A double click: the default, a value without a gesture.
            GetMainEventLoop()->advance(1.0); // no click counts on from an earlier one
            desk.click(x, y);
            desk.click(x, y);
            desk.away();
            Desk::settle(0.5);
            expect(engineValue(bound) == start, "reset to " + number(engineValue(bound)));
            text = heard.take();
            expect(text == value, "reset heard " + text);
            expect(region(desk.picture(), knob, kKnobPart) == before, "reset picture differs from the first");

            // The text of the value a quarter up the range typed into the read-out's
            // edit box (the characters it accepts), after a click at its right end.
            const std::string wanted = str(bound.bridge->convertAutomationToStringValue(0.25, 0));
            GetMainEventLoop()->advance(1.0);
            double rx = 0, ry = 0;
            desk.pointAt(readout, 0.5, 0.5, rx, ry);
            desk.click(rx, ry);
            Desk::settle(0.2);
            auto* box = desk.editor.find<kor::CView>((str(readout->getFullName()) + ".temp-editbox.readout").c_str());
            expect(box != nullptr, "no edit box");
            if (box != nullptr) {
                desk.pointAt(box, 0.97, 0.5, rx, ry);
                desk.click(rx, ry);
                Desk::settle(0.2);
            }
            for (int i = 0; i < 16; ++i)
                desk.key(0x33, U"\b"); // Backspace
            desk.type(wanted);
            desk.key(0x24, U"\r");
            desk.away();
            Desk::settle(0.5);
            const std::string typed = str(bound.bridge->convertRealToStringValue(engineValue(bound), 0));
            expect(typed == wanted, "typed '" + wanted + "', the engine holds '" + typed + "'");
            text = heard.take();
            expect(std::regex_match(text, std::regex(gesture)), "typed heard " + text);
            expect(desk.editor.find((str(readout->getFullName()) + ".temp-editbox").c_str()) == nullptr,
                   "the edit box stayed");
            report[name] = failed;
        }
        report["names"] = names;
    });
    expectRan(child);
    const auto& r = child.report;
    EXPECT_EQ(r.at("logged"), "");
    // The twelve knobs of the main window at least (the settings' knobs are in other windows).
    EXPECT_GE(std::stoi(r.at("knobs")), 12);
    std::string names = r.at("names");
    for (size_t at = 0, next; (next = names.find(';', at)) != std::string::npos; at = next + 1) {
        const std::string name = names.substr(at, next - at);
        SCOPED_TRACE(name);
        ASSERT_EQ(r.count(name + " bound"), 0u);
        EXPECT_GE(std::stoi(r.at(name + " host")), 0);
        EXPECT_EQ(r.at(name), "");
    }
}

// The popup list open now: its window and its list; null when none is shown.
struct OpenPopup {
    kor::CWindow* window = nullptr;
    kor::CTextView* list = nullptr;
};

OpenPopup openPopup(Desk& desk) {
    OpenPopup popup;
    auto* shared = desk.editor.find<kor::CWindowSharedData>("ui.window-shared-data");
    popup.window = shared != nullptr ? dynamic_cast<kor::CWindow*>(shared->getPopupWindow()) : nullptr;
    if (popup.window != nullptr && popup.window->getParent() != nullptr)
        popup.list = dynamic_cast<kor::CTextView*>(popup.window->getParent()->findObjectInternal(kor::CString(".list")));
    return popup;
}

// A click on the paragraph of the open popup list; its text, "" when there is none.
std::string choose(Desk& desk, const OpenPopup& popup, int paragraph) {
    if (popup.list == nullptr || paragraph >= popup.list->textEditor->getParagraphCount())
        return "";
    const kor::CTextWrapper::CParagraph* item = popup.list->textEditor->getParagraph(paragraph);
    const kor::CRectangle& area = popup.list->viewArea->totalRect;
    const double x = popup.window->originX + area.x + area.width / 2;
    const double y = popup.window->originY + area.y + item->y + item->height / 2;
    const std::string text = str(item->text);
    desk.click(x, y);
    return text;
}

// A click on a knob's read-out opens its edit box ready for typing: the keys
// typed at once, with no second click inside the box, replace the value's text.
// Enter sets the parameter in the effect to the typed value; Escape closes the box
// and leaves the parameter as it was. Either way the box goes. The cases run in
// turn from the default, 100 Hz.
TEST(ProductEditorInput, AClickOnAReadOutLetsTheUserTypeAValueAtOnce) {
    struct Case {
        const char* typed;
        UInt32 endKey; // Mac virtual key code
        const char32_t* endText;
        const char* value; // the crossover frequency in the effect afterwards (Hz)
    };
    const Case cases[] = {
        {"120", 0x35, U"\x1b", "100"}, // Escape: the default stays
        {"120", 0x24, U"\r", "120"},
        {"85", 0x24, U"\r", "85"},
    };
    const ChildResult child = withDesk([&](ChildReport& report, Desk& desk) {
        auto* knob = desk.editor.find<kor::CKnob>("ui.main-window.panel.xover.freq");
        auto* readout = desk.editor.find<kor::CView>("ui.main-window.panel.xover.freq.readout");
        if (knob == nullptr || readout == nullptr || knob->uiParam == nullptr) {
            report["views"] = "no crossover knob or read-out";
            return;
        }
        const Bound bound = boundTo(desk.editor, knob->uiParam->bridge);
        const std::string box = str(readout->getFullName()) + ".temp-editbox";
        for (const Case& c : cases) {
            desk.clickCentre(readout);
            std::string text = desk.editor.find(box.c_str()) != nullptr ? "" : "no box; ";
            desk.type(c.typed);
            desk.key(c.endKey, c.endText);
            desk.away();
            Desk::settle(0.5);
            text += number(engineValue(bound));
            if (desk.editor.find(box.c_str()) != nullptr)
                text += "; the box stayed";
            report[std::string(c.typed) + (c.endKey == 0x35 ? " escape" : " enter")] = text;
        }
    });
    expectRan(child);
    EXPECT_EQ(child.report.at("logged"), "");
    for (const Case& c : cases)
        EXPECT_EQ(child.report.at(std::string(c.typed) + (c.endKey == 0x35 ? " escape" : " enter")), c.value)
            << c.typed;
}

// The instance's name in the title bar, renamed through its edit box: a click
// opens the box with the name selected, the keys typed replace it and Enter
// stores it. The box takes 18 characters, so the 19th typed is dropped; a name
// deleted to nothing is stored as "Unnamed instance". The cases run in turn, the
// second from the name the first stored.
TEST(ProductEditorInput, TheInstanceNameKeepsEighteenCharactersAndAnEmptiedNameIsUnnamed) {
    struct Case {
        const char* typed; // "" : Backspace alone, on the whole name selected
        const char* name;  // the read-out's text and the engine's value afterwards
    };
    const Case cases[] = {
        {"abcdefghijklmnopqrs", "abcdefghijklmnopqr"},
        {"", "Unnamed instance"},
    };
    const ChildResult child = withDesk([&](ChildReport& report, Desk& desk) {
        auto* readout = desk.editor.find<kor::CTextView>("ui.main-window.panel.instance-name.readout");
        CAudioWrapperAU* effect = desk.editor.effect.effect();
        kor::CAudioParam* param = effect->paramCollector->getParam(kor::CString("plugin.modMain.instance-name"));
        if (readout == nullptr || param == nullptr) {
            report["views"] = "no instance name read-out or parameter";
            return;
        }
        const std::string box = str(readout->getFullName()) + ".temp-editbox";
        for (const Case& c : cases) {
            desk.clickCentre(readout);
            std::string text = desk.editor.find(box.c_str()) != nullptr ? "" : "no box; ";
            if (*c.typed == 0)
                desk.key(0x33, U"\b"); // Backspace
            desk.type(c.typed);
            desk.key(0x24, U"\r");
            desk.away();
            Desk::settle(0.5);
            text += "shows '" + str(readout->textEditor->getParagraph(0)->text) + "', holds '" +
                    str(param->getStringElement(0, 0)) + "'";
            if (desk.editor.find(box.c_str()) != nullptr)
                text += "; the box stayed";
            report[c.typed] = text;
        }
    });
    expectRan(child);
    EXPECT_EQ(child.report.at("logged"), "");
    for (const Case& c : cases)
        EXPECT_EQ(child.report.at(c.typed), std::string("shows '") + c.name + "', holds '" + c.name + "'") << c.typed;
}

// Every button of the main window that switches a parameter ("ui-param-activity"):
// a click switches its parameter in the effect, the host hearing a gesture on a
// host parameter, and a second click switches it back. Every control array and
// quick selector: a press opens its popup list, a click on another item of it
// sets the parameter (the engine's value and the control's title follow).
TEST(ProductEditorInput, EveryButtonSwitchesItsParameterAndEverySelectorSetsTheChosenItem) {
    const ChildResult child = withDesk([&](ChildReport& report, Desk& desk) {
        std::vector<std::pair<kor::CView*, kor::CUIParam*>> buttons;
        std::vector<kor::CControlArray*> arrays;
        std::vector<kor::CQuickPresetSelector*> quick;
        walkObjects(desk.root, [&](kor::CObject* object) {
            if (auto* array = dynamic_cast<kor::CControlArray*>(object))
                arrays.push_back(array);
            else if (auto* selector = dynamic_cast<kor::CQuickPresetSelector*>(object))
                quick.push_back(selector);
            else if (auto* view = dynamic_cast<kor::CView*>(object))
                if (auto* param = dynamic_cast<kor::CUIParam*>(view->findObjectInternal(kor::CString(".ui-param-activity"))))
                    buttons.emplace_back(view, param);
        });
        report["counts"] = std::to_string(buttons.size()) + " " + std::to_string(arrays.size()) + " " +
                           std::to_string(quick.size());
        HostEvents heard(desk.editor.effect.unit());
        std::string results;
        for (const auto& [button, param] : buttons) {
            const std::string name = str(button->getFullName());
            const Bound bound = boundTo(desk.editor, param->bridge);
            std::string line = name + ":";
            if (bound.param == nullptr) {
                results += line + " no parameter\n";
                continue;
            }
            double x = 0, y = 0;
            desk.pointAt(button, 0.5, 0.5, x, y);
            heard.take();
            const double start = engineValue(bound);
            GetMainEventLoop()->advance(1.0);
            desk.click(x, y);
            desk.away();
            Desk::settle(0.3);
            const double switched = engineValue(bound);
            const std::string text = heard.take();
            if (switched == start)
                line += " stays at " + number(start);
            if (bound.hostId >= 0 && !std::regex_match(text, std::regex(gestureOf(bound.hostId))))
                line += " heard '" + text + "'";
            GetMainEventLoop()->advance(1.0);
            desk.click(x, y);
            desk.away();
            Desk::settle(0.3);
            if (engineValue(bound) != start)
                line += " not back: " + number(engineValue(bound));
            heard.take();
            results += line + "\n";
        }
        // A press on the opener: its popup list opens and a click chooses the first
        // item that the control does not show; a control of two items switches to the
        // other one at the press instead (no popup). Either way the control then shows
        // another item, and no popup stays open.
        auto chooseOther = [&](kor::CView* opener, kor::CView* titled, std::string& line) {
            auto* label = dynamic_cast<kor::CTextView*>(titled->findObjectInternal(kor::CString(".label")));
            auto shown = [&] { return label != nullptr ? str(label->textEditor->getParagraph(0)->text) : "(no label)"; };
            const std::string before = shown();
            desk.clickCentre(opener);
            const OpenPopup popup = openPopup(desk);
            std::string chosen;
            if (popup.list != nullptr) {
                int other = 0;
                while (other < popup.list->textEditor->getParagraphCount() &&
                       str(popup.list->textEditor->getParagraph(other)->text) == before)
                    ++other;
                chosen = choose(desk, popup, other);
                if (chosen.empty())
                    line += " no other item in the popup";
            }
            desk.away();
            Desk::settle(0.3);
            if (openPopup(desk).window != nullptr)
                line += " the popup stayed";
            if (shown() == before || (!chosen.empty() && shown() != chosen))
                line += " shows '" + shown() + "' (before '" + before + "', chosen '" + chosen + "')";
        };
        for (kor::CControlArray* array : arrays) {
            std::string line = str(array->getFullName()) + ":";
            auto* values = dynamic_cast<kor::CUIParam*>(array->findObjectInternal(kor::CString(".ui-param-values")));
            const Bound bound = boundTo(desk.editor, values != nullptr ? values->bridge : nullptr);
            kor::CView* button = nullptr;
            walkObjects(array, [&](kor::CObject* object) {
                if (button == nullptr && str(object->getStringAttribute(kor::CString("name"))) == "button")
                    button = dynamic_cast<kor::CView*>(object);
            });
            if (bound.param == nullptr || button == nullptr) {
                results += line + " no parameter or item\n";
                continue;
            }
            const double start = engineValue(bound);
            heard.take();
            chooseOther(button, button, line);
            if (engineValue(bound) == start)
                line += " stays at " + number(start);
            const std::string text = heard.take();
            if (bound.hostId >= 0 && !std::regex_match(text, std::regex(gestureOf(bound.hostId))))
                line += " heard '" + text + "'";
            results += line + "\n";
        }
        for (kor::CQuickPresetSelector* selector : quick) {
            std::string line = str(selector->getFullName()) + ":";
            const std::string before = str(selector->getStringAttribute(kor::CString("title")));
            chooseOther(selector, selector, line);
            if (str(selector->getStringAttribute(kor::CString("title"))) == before)
                line += " title stays '" + before + "'";
            results += line + "\n";
        }
        report["results"] = results;
    });
    expectRan(child);
    const auto& r = child.report;
    EXPECT_EQ(r.at("logged"), "");
    // The main window's ten switches, three control arrays (quality, saturation mode,
    // crossover type) and the DC filter's mode at least.
    int buttons = 0, arrays = 0, quick = 0;
    ASSERT_EQ(std::sscanf(r.at("counts").c_str(), "%d %d %d", &buttons, &arrays, &quick), 3);
    EXPECT_GE(buttons, 10);
    EXPECT_GE(arrays, 3);
    EXPECT_GE(quick, 1);
    // One line per control, naming the control and nothing else.
    const std::regex clean("([a-z0-9.-]+:\n)+");
    EXPECT_TRUE(std::regex_match(r.at("results"), clean)) << r.at("results");
}

// A drag of the knob up by the pixels, in moves of 6.
void dragUp(Desk& desk, kor::CKnob* knob, int pixels) {
    double x = 0, y = 0;
    desk.pointAt(knob, knob->centerXPx / knob->viewArea->totalRect.width,
                 knob->centerYPx / knob->viewArea->totalRect.height, x, y);
    GetMainEventLoop()->advance(1.0);
    InjectMouseMove(std::round(x), std::round(y));
    InjectMouseDown(std::round(x), std::round(y), kEventMouseButtonPrimary);
    for (int moved = 6; moved <= pixels; moved += 6) {
        Desk::moveBy(0, -6);
        GetMainEventLoop()->advance(0.05);
    }
    Point at = {0, 0};
    GetGlobalMouse(&at);
    InjectMouseUp(at.h, at.v, kEventMouseButtonPrimary);
    desk.away();
    Desk::settle(0.3);
}

void clickView(Desk& desk, const char* path) {
    auto* view = desk.editor.find<kor::CView>(path);
    if (view == nullptr)
        return;
    double x = 0, y = 0;
    desk.pointAt(view, 0.5, 0.5, x, y);
    GetMainEventLoop()->advance(1.0);
    desk.click(x, y);
    desk.away();
    Desk::settle(0.3);
}

// The state buttons of the preset row and the history, clicked: A/B swaps the
// effect between two states (a change in A is not in B, and comes back with A),
// copy puts the current state into the other one, reset sets the defaults; the
// history's undo and redo buttons step the last changes back and forth.
TEST(ProductEditorInput, ABCopyResetAndTheHistorysUndoAndRedoChangeTheEffectsState) {
    const ChildResult child = withDesk([&](ChildReport& report, Desk& desk) {
        auto* knob = desk.editor.find<kor::CKnob>("ui.main-window.panel.xover.freq");
        auto* gain = desk.editor.find<kor::CKnob>("ui.main-window.panel.out.gain");
        if (knob == nullptr || gain == nullptr) {
            report["views"] = "no crossover or output knob";
            return;
        }
        const Bound xover = boundTo(desk.editor, knob->uiParam->bridge);
        const Bound out = boundTo(desk.editor, gain->uiParam->bridge);
        auto values = [&] { return number(engineValue(xover)) + " " + number(engineValue(out)); };
        report["start"] = number(engineValue(xover)) + " " + number(engineValue(out));
        std::string steps = values();
        dragUp(desk, knob, 30);
        report["xover"] = number(engineValue(xover));
        steps += " | drag " + values();
        clickView(desk, "ui.main-window.panel.ab");
        steps += " | B " + values();
        dragUp(desk, gain, 30);
        report["gain"] = number(engineValue(out));
        steps += " | B drag " + values();
        clickView(desk, "ui.main-window.panel.ab");
        steps += " | A " + values();
        clickView(desk, "ui.main-window.panel.copy");
        steps += " | copy " + values();
        clickView(desk, "ui.main-window.panel.ab");
        steps += " | B " + values();
        clickView(desk, "ui.main-window.panel.reset");
        steps += " | reset " + values();
        clickView(desk, "ui.main-window.panel.history.button-undo");
        steps += " | undo " + values();
        clickView(desk, "ui.main-window.panel.history.button-undo");
        steps += " | undo " + values();
        clickView(desk, "ui.main-window.panel.history.button-redo");
        steps += " | redo " + values();
        report["steps"] = steps;
    });
    expectRan(child);
    const auto& r = child.report;
    EXPECT_EQ(r.at("logged"), "");
    // A fresh instance: the crossover at 100 Hz, the output gain at 1 (0 dB).
    ASSERT_EQ(r.at("start"), "100 1");
    const std::string x = r.at("xover"), g = r.at("gain");
    EXPECT_NE(x, "100");
    EXPECT_NE(g, "1");
    // B starts as a copy of A; a change in B stays in B; copy makes B what A is;
    // reset sets the defaults; undo takes back the reset, then the crossover's drag
    // (B's history is A's, copied at the first swap), and redo does it again.
    EXPECT_EQ(r.at("steps"), "100 1 | drag " + x + " 1 | B " + x + " 1 | B drag " + x + " " + g + " | A " + x +
                                 " 1 | copy " + x + " 1 | B " + x + " 1 | reset 100 1 | undo " + x +
                                 " 1 | undo 100 1 | redo " + x + " 1");
}

// The built-in test signal rendered through the effect on a thread of its own, as
// a host's audio thread renders, while the editor stays open and idle: every render
// call counted for allocations on that thread, the first after the editor has asked
// for the meters' data (which makes their modules there) among them. The main thread's clock runs the
// exchange's ticks meanwhile; once the signal has been rendered and the clock has
// moved on a few ticks, the output meter shows the level (its listener holds it,
// and its lamps are drawn where the silent meter's were dark).
TEST(ProductEditorInput, TheBuiltInSignalLightsTheMeterAndNoRenderCallAllocatesWithTheEditorOpen) {
    const ChildResult child = withDesk([&](ChildReport& report, Desk& desk) {
        auto* meter = desk.editor.find<kor::CLevelMeter>("ui.main-window.panel.out.meter-out.main-container.level-meter");
        auto* listener = desk.editor.find<kor::CLevelMeterListener>(
            "ui.main-window.panel.out.meter-out.main-container.level-meter.listener");
        if (meter == nullptr || listener == nullptr) {
            report["views"] = "no output meter";
            return;
        }
        Desk::settle(0.5);
        const std::vector<uint8_t> silent = region(desk.picture(), meter);
        report["silent channels"] = std::to_string(listener->getChannelCount());

        dthost::MemorySource signal = dthost::makeTestSignal();
        constexpr UInt32 kSlice = 512;
        std::atomic<bool> done{false};
        long allocations = -1;
        OSStatus failed = noErr;
        int calls = 0;
        const size_t linesBefore = deskConsole->lines().size();
        std::thread audio([&] {
            std::vector<float> in[2], out[2];
            for (int c = 0; c < 2; ++c) {
                in[c].assign(kSlice, 0.0f);
                out[c].assign(kSlice, 0.0f);
            }
            float* reads[2] = {in[0].data(), in[1].data()};
            const float* inputs[2] = {in[0].data(), in[1].data()};
            float* outputs[2] = {out[0].data(), out[1].data()};
            // One second of the signal: the kick and the bass line.
            AllocationCounter counter;
            for (int slice = 0; slice < 48000 / static_cast<int>(kSlice); ++slice) {
                signal.read(reads, kSlice);
                const OSStatus status = desk.editor.effect.render(inputs, outputs, kSlice);
                if (status != noErr && failed == noErr)
                    failed = status;
                ++calls;
            }
            allocations = counter.total();
            done = true;
        });
        // The editor's loop runs on while the audio thread renders (a bounded number of
        // ticks, the clock never waited for).
        for (int tick = 0; tick < 30 && !done; ++tick)
            GetMainEventLoop()->advance(kOneTick);
        audio.join();
        // Nothing is written from the audio thread (nor from the idle editor meanwhile).
        std::string written;
        const std::vector<std::string> lines = deskConsole->lines();
        for (size_t i = linesBefore; i < lines.size(); ++i)
            written += lines[i] + "\n";
        report["written while rendering"] = written;
        report["render"] = std::to_string(failed) + " " + std::to_string(calls);
        report["allocations"] = std::to_string(allocations);
        // The exchange's first ticks after the signal.
        for (int tick = 0; tick < 3; ++tick)
            GetMainEventLoop()->advance(kOneTick);
        report["channels"] = std::to_string(listener->getChannelCount());
        report["level"] = number(listener->getChannelCount() > 0 ? listener->getChannelValue(0, false).value : -1000.0);
        report["lamps"] = region(desk.picture(), meter) == silent ? "dark" : "lit";
    });
    expectRan(child);
    const auto& r = child.report;
    EXPECT_EQ(r.at("logged"), "");
    EXPECT_EQ(r.at("render"), "0 93");
    EXPECT_EQ(r.at("written while rendering"), "");
    EXPECT_EQ(r.at("allocations"), "0");
    EXPECT_EQ(r.at("channels"), "2");
    // The signal peaks near -5 dB: its RMS level lies well inside the meter's range.
    EXPECT_GT(std::stod(r.at("level")), -30.0);
    EXPECT_LT(std::stod(r.at("level")), 6.0);
    EXPECT_EQ(r.at("lamps"), "lit");
}

// Twenty opens and closes of the editor on one effect give back everything they
// take: no window stays, and the heap holds what it held after the first two but
// for the closed instances' records that the component layer keeps (with the
// system heap under every pool, the sanitizer build, within the growth of their
// list). The sanitizer build's leak checker checks the child's exit as well.
TEST(ProductEditorInput, TwentyOpensAndClosesOfTheEditorLeaveNothingBehind) {
    TempFolder folder;
    const ChildResult child = runInChild([&](ChildReport& report) {
        if (!startUpProduct(folder)) {
            report["started"] = "no";
            return;
        }
        {
            ProductEffect effect;
            effect.configure(48000.0, 2, 512);
            const int windows = GetLiveWindowCount();
            auto cycle = [&] {
                AudioUnitCarbonView view = nullptr;
                OpenComponentFromEntry(&CAudioWrapperAUViewEntry, nullptr, &view);
                const Rect bounds{100, 100, 473, 640};
                WindowRef window = nullptr;
                CreateNewWindow(kDocumentWindowClass, kWindowCompositingAttribute | kWindowStandardHandlerAttribute,
                                &bounds, &window);
                const Rect local{0, 0, 373, 540};
                ControlRef control = nullptr;
                CreateUserPaneControl(window, &local, kControlSupportsEmbedding, &control);
                const Float32Point origin{0.0f, 0.0f};
                ControlRef pane = nullptr;
                const OSStatus created =
                    AudioUnitCarbonViewCreate(view, effect.unit(), window, control, &origin, &origin, &pane);
                ShowWindow(window);
                for (int tick = 0; tick < 10; ++tick)
                    GetMainEventLoop()->advance(kOneTick);
                CloseComponent(view);
                GetMainEventLoop()->advance(0);
                DisposeControl(control);
                DisposeWindow(window);
                GetMainEventLoop()->advance(kOneTick);
                return created;
            };
            OSStatus first = cycle();
            cycle();
            const std::size_t afterFirst = heapBytesInUse();
            OSStatus worst = first;
            for (int i = 0; i < 20; ++i)
                if (OSStatus s = cycle(); s != noErr)
                    worst = s;
            report["created"] = std::to_string(worst);
            report["windows"] = std::to_string(GetLiveWindowCount() - windows);
            const long grown = static_cast<long>(heapBytesInUse()) - static_cast<long>(afterFirst);
            report["grown"] = std::to_string(grown);
        }
        kor::unloadApplication();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.count("started"), 0u);
    EXPECT_EQ(child.report.at("created"), "0");
    EXPECT_EQ(child.report.at("windows"), "0");
    // What stays by design: the record of each closed view instance, which answers
    // a stale handle for the rest of the process, and the list of them (grown by
    // doubling).
    const long kept = 20 * static_cast<long>(sizeof(ComponentInstanceRecord));
#if defined(KOR_POOL_SYSTEM_HEAP)
    EXPECT_LE(std::stol(child.report.at("grown")), kept + 512);
#else
    // The pools keep their chunks for the next open: no more than a little growth.
    EXPECT_LT(std::stol(child.report.at("grown")), kept + 16 * 1024);
#endif
}

double engineValue(const Bound& bound, int group) {
    const double* values = bound.param != nullptr ? bound.param->values.getGroupValues(group) : nullptr;
    return values != nullptr ? values[0] : NAN;
}

// The group bar's selector, one button per channel group in use: a click on the
// second group's button makes the knobs show and edit that group (the crossover
// knob shows its value, a drag changes it alone), and a click on the first shows
// the first group's value again.
TEST(ProductEditorInput, AGroupChangeSwitchesWhatTheKnobsShowAndEdit) {
    const ChildResult child = withDesk([&](ChildReport& report, Desk& desk) {
        auto* selector = desk.editor.find<kor::CView>("ui.main-window.panel.group-bar.group-sel-view.selector");
        auto* knob = desk.editor.find<kor::CKnob>("ui.main-window.panel.xover.freq");
        if (selector == nullptr || knob == nullptr) {
            report["views"] = "no group selector or crossover knob";
            return;
        }
        std::vector<kor::CButton*> buttons;
        for (int i = 0; i < selector->getChildCount(); ++i)
            if (auto* button = dynamic_cast<kor::CButton*>(selector->getChild(i)))
                buttons.push_back(button);
        report["buttons"] = std::to_string(buttons.size());
        if (buttons.size() < 2)
            return;
        const Bound xover = boundTo(desk.editor, knob->uiParam->bridge);
        // What the knob shows, and the effect's crossover in the first two groups.
        auto shown = [&] {
            const double second = engineValue(xover, 1);
            return number(knob->shownValue) + " " + number(engineValue(xover, 0)) + " " +
                   (std::isnan(second) ? std::string("default") : number(second));
        };
        auto pick = [&](kor::CButton* button) {
            double x = 0, y = 0;
            desk.pointAt(button, 0.5, 0.5, x, y);
            GetMainEventLoop()->advance(1.0);
            desk.click(x, y);
            desk.away();
            Desk::settle(0.3);
        };
        report["start"] = shown();
        dragUp(desk, knob, 30);
        report["first drag"] = shown();
        pick(buttons[1]);
        report["second"] = shown();
        dragUp(desk, knob, 60);
        report["second drag"] = shown();
        pick(buttons[0]);
        report["first"] = shown();
    });
    expectRan(child);
    const auto& r = child.report;
    EXPECT_EQ(r.at("logged"), "");
    ASSERT_GE(std::stoi(r.at("buttons")), 2);
    auto part = [](const std::string& text, int index) {
        std::istringstream in(text);
        std::string word;
        for (int i = 0; i <= index; ++i)
            in >> word;
        return word;
    };
    // The first group: 100 Hz, then dragged; the second at its default.
    EXPECT_EQ(part(r.at("start"), 1), "100");
    EXPECT_EQ(part(r.at("start"), 2), "default");
    const std::string first = part(r.at("first drag"), 1);
    EXPECT_NE(first, "100");
    EXPECT_EQ(part(r.at("first drag"), 2), "default");
    // The second group shown: the knob shows its default; a drag changes it alone.
    EXPECT_EQ(part(r.at("second"), 0), part(r.at("start"), 0));
    EXPECT_EQ(part(r.at("second drag"), 1), first);
    EXPECT_NE(part(r.at("second drag"), 2), "default");
    EXPECT_NE(part(r.at("second drag"), 2), first);
    EXPECT_NE(part(r.at("second drag"), 0), part(r.at("first drag"), 0));
    // The first group shown again: its value.
    EXPECT_EQ(r.at("first"), part(r.at("first drag"), 0) + " " + first + " " + part(r.at("second drag"), 2));
}

} // namespace
} // namespace kortest
