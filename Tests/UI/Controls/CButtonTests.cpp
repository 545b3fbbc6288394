// The general button on the text views' window with the product's template: the
// active flag and its activity parameter (one change per user toggle, none for
// the engine's changes), inverse and temporary pushes, the disabled and
// undefined states, item-list popups and two-item stepping, the mouse's states,
// picture mode's compact size, and golden pictures of a button in each state with
// its title in the product's font.
#include "UI/Controls/CButton.h"

#include "Support/GoldenImages.h"
#include "Support/ScopedUIScale.h"
#include "UI/Controls/ButtonFixture.h"
#include "UI/Graphics/GeneratedGraphics.h"

using namespace kortest;

namespace {

typedef std::vector<std::string> Lines;

// The buttons of the golden pictures are drawn by the same code; only rounding in
// the merges may differ between compilers.
constexpr int kButtonTolerance = 2;

class ButtonStates : public ButtonTest {
protected:
    // A toggle button over the activity parameter, as the product's switches are.
    kor::CButton* toggle(const char* name, const TextAttributes& attributes = {}) {
        kor::CButton* b = button(name, attributes);
        command(b, {{"on-event", "mouse-release"}, {"toggle-attr", "is-active"}});
        activityParam(b);
        activity->take();
        return b;
    }
    static std::vector<std::string> set(kor::CObject* b, const char* name, const char* value) {
        return takeChain(b->setAttribute(kor::CString(name), kor::CString(value), true));
    }
};

// The cases of the active flag, each on a fresh button and parameter.
TEST_F(ButtonStates, ActiveFlagAndActivityParameterTable) {
    struct Case {
        const char* name;
        TextAttributes attributes;
        std::function<void(kor::CButton*)> run;
    };
    const Case cases[] = {
        {"the same is-active writes nothing and changes no state",
         {},
         [this](kor::CButton* b) {
             EXPECT_EQ(set(b, "is-active", "false"), Lines{});
             EXPECT_EQ(activity->take(), Lines{});
             EXPECT_EQ(states(b), "");
             EXPECT_EQ(set(b, "is-active", "true"), Lines{});
             EXPECT_EQ(activity->take(), (Lines{"start 0 0 -1", "set 0 0 1", "finish"}));
             EXPECT_EQ(states(b), "active");
             EXPECT_EQ(set(b, "is-active", "true"), Lines{});
             EXPECT_EQ(activity->take(), Lines{});
             EXPECT_EQ(states(b), "active");
         }},
        {"a click toggles the parameter, one change each way",
         {},
         [this](kor::CButton* b) {
             EXPECT_EQ(pressAndRelease(b), Lines{});
             EXPECT_TRUE(b->isActive);
             EXPECT_EQ(activity->take(), (Lines{"start 0 0 -1", "set 0 0 1", "finish"}));
             // The engine's echo of the write changes nothing more.
             activity->engineSets(1.0);
             EXPECT_EQ(activity->take(), Lines{});
             EXPECT_EQ(pressAndRelease(b), Lines{});
             EXPECT_FALSE(b->isActive);
             EXPECT_EQ(activity->take(), (Lines{"start 0 0 -1", "set 0 0 0", "finish"}));
             EXPECT_EQ(b->activityParam->changeDepth, 0);
         }},
        {"is-inverse shows active while the flag is clear",
         {{"is-inverse", "true"}},
         [this](kor::CButton* b) {
             // The flag starts clear; the state follows its first change.
             EXPECT_EQ(set(b, "is-active", "true"), Lines{});
             EXPECT_EQ(states(b), "");
             EXPECT_EQ(set(b, "is-active", "false"), Lines{});
             EXPECT_EQ(states(b), "active");
             EXPECT_EQ(activity->take(), (Lines{"start 0 0 -1", "set 0 0 1", "finish", "start 0 0 -1",
                                                  "set 0 0 0", "finish"}));
         }},
        {"an engine change sets active without a write back or a gesture",
         {},
         [this](kor::CButton* b) {
             activity->engineSets(1.0);
             EXPECT_TRUE(b->isActive);
             EXPECT_TRUE(b->getBoolAttribute("is-active", false));
             EXPECT_EQ(states(b), "active");
             // Values round to the nearest integer.
             activity->engineSets(0.4);
             EXPECT_FALSE(b->isActive);
             EXPECT_FALSE(b->getBoolAttribute("is-active", true));
             activity->engineSets(0.6);
             EXPECT_TRUE(b->isActive);
             EXPECT_EQ(activity->take(), Lines{});
         }},
        {"is-undo-disabled writes without a gesture",
         {{"is-undo-disabled", "true"}},
         [this](kor::CButton* b) {
             EXPECT_EQ(pressAndRelease(b), Lines{});
             EXPECT_EQ(activity->take(), Lines{"set 0 0 1"});
             EXPECT_EQ(pressAndRelease(b), Lines{});
             EXPECT_EQ(activity->take(), Lines{"set 0 0 0"});
         }},
        {"an inactive activity parameter disables and counts as 0",
         {},
         [this](kor::CButton* b) {
             activity->engineSets(1.0);
             EXPECT_TRUE(b->isActive);
             activity->active = false;
             activity->notify();
             EXPECT_TRUE(b->getIsDisabled());
             EXPECT_FALSE(b->isActive);
             // Nothing is written to an inactive parameter, and no gesture is left open.
             EXPECT_EQ(set(b, "is-active", "true"), Lines{});
             EXPECT_EQ(activity->take(), Lines{});
             EXPECT_EQ(b->activityParam->changeDepth, 0);
             activity->active = true;
             activity->notify();
             EXPECT_FALSE(b->getIsDisabled());
             EXPECT_TRUE(b->isActive);
         }},
        {"is-temp-pushed shows temp-pushed, only on a change",
         {},
         [this](kor::CButton* b) {
             EXPECT_EQ(set(b, "is-temp-pushed", "true"), Lines{});
             EXPECT_EQ(states(b), "temp-pushed");
             EXPECT_EQ(str(b->morph.from.imageSetRange), "Pushed");
             EXPECT_EQ(set(b, "is-temp-pushed", "false"), Lines{});
             EXPECT_EQ(states(b), "");
             EXPECT_EQ(activity->take(), Lines{});
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kor::CButton* b = toggle(("toggle" + std::to_string(n++)).c_str(), c.attributes);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->activityParam.get(), nullptr);
        EXPECT_FALSE(b->isActive);
        c.run(b);
        b->release();
        activity->value = 0.0;
        activity->active = true;
        activity->take();
    }
}

// A ui-param of another name is no activity parameter.
TEST_F(ButtonStates, OnlyTheParameterNamedUiParamActivityDrivesTheButton) {
    kor::CButton* b = button("other");
    kor::CObject* made = nullptr;
    kor::CMap<kor::CString, kor::CAttribute> map;
    map.insertNode("bridge")->value.setString("ui.activity-bridge");
    EXPECT_EQ(takeChain(b->createChild(made, "ui:ui-param", "ui-param", false, nullptr, &map)), Lines{});
    EXPECT_EQ(b->activityParam.get(), nullptr);
    activity->engineSets(1.0);
    EXPECT_FALSE(b->isActive);
    EXPECT_EQ(set(b, "is-active", "true"), Lines{});
    EXPECT_EQ(activity->take(), Lines{});
    EXPECT_EQ(states(b), "active");
    // A released activity parameter is forgotten.
    kor::CUIParam* param = activityParam(b);
    EXPECT_EQ(b->activityParam.get(), param);
    param->release();
    EXPECT_EQ(b->activityParam.get(), nullptr);
    EXPECT_EQ(set(b, "is-active", "false"), Lines{});
}

// The undefined value and the disabled state from the title and the item list.
TEST_F(ButtonStates, TitlesAndItemListsTable) {
    struct Case {
        const char* title;
        std::vector<std::string> items; // "none": no item list
        bool undefined, listEmpty, disabled;
    };
    const Case cases[] = {
        {"Stereo", {"none"}, false, false, false},
        {"---", {"none"}, true, false, false},
        {"?", {"none"}, true, false, false},
        {"??", {"none"}, false, false, false},
        {"Stereo", {}, true, true, true},
        {"Stereo", {"One;0"}, true, true, true},
        {"Stereo", {"One;0", "Two;1"}, false, false, false},
        {"---", {"One;0", "Two;1", "Three;2"}, true, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "b" + std::to_string(n++);
        SCOPED_TRACE(name + " " + c.title);
        TextAttributes attributes = {{"title", c.title}};
        if (c.items != std::vector<std::string>{"none"}) {
            valueList((name + "-items").c_str(), c.items);
            attributes.push_back({"item-list", "ui." + name + "-items"});
        }
        kor::CButton* b = button(name.c_str(), attributes);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getBoolAttribute("is-value-undefined", !c.undefined), c.undefined);
        EXPECT_EQ(b->getBoolAttribute("is-item-list-empty", !c.listEmpty), c.listEmpty);
        EXPECT_EQ(b->getIsDisabled(), c.disabled);
    }
}

// The list and the title are followed: a list grown to two items enables the
// button, a title of "?" marks the value undefined.
TEST_F(ButtonStates, ChangesOfTheListAndTheTitleAreFollowed) {
    kor::CValueList* list = valueList("items", {"One;0"});
    kor::CButton* b = button("popup", {{"item-list", "ui.items"}, {"title", "One"}});
    EXPECT_TRUE(b->getIsDisabled());
    setValues(list, {"One;0", "Two;1"});
    EXPECT_EQ(takeChain(list->sendValuesChanged()), Lines{});
    EXPECT_FALSE(b->getIsDisabled());
    EXPECT_FALSE(b->getBoolAttribute("is-value-undefined", true));
    EXPECT_EQ(set(b, "title", "?"), Lines{});
    EXPECT_TRUE(b->getBoolAttribute("is-value-undefined", false));
    EXPECT_FALSE(b->getIsDisabled());
    // "is-disabled" still counts beside the list.
    EXPECT_EQ(set(b, "is-disabled", "true"), Lines{});
    EXPECT_TRUE(b->getIsDisabled());
    EXPECT_EQ(set(b, "is-disabled", "false"), Lines{});
    EXPECT_FALSE(b->getIsDisabled());
    // A name that finds no list leaves the button without one.
    kor::CButton* none = button("nolist", {{"item-list", "ui.missing"}});
    EXPECT_EQ(none->itemList.get(), nullptr);
    EXPECT_FALSE(none->getIsDisabled());
}

class ButtonPopups : public ButtonStates {
protected:
    // A popup button as the product binds it, over a list of these items.
    kor::CButton* popupButton(const char* name, const std::vector<std::string>& items, int selected) {
        valueList((std::string(name) + "-items").c_str(), items);
        kor::CButton* b = button(name, {{"item-list", "ui." + std::string(name) + "-items"},
                                        {"selected-item", std::to_string(selected)},
                                        {"popup-result-target", "ui.recorder"}});
        add<kor::CObject>(b, "params", {{"popup-tag", "test:button-popup"}}, "core:object");
        command(b, {{"on-event", "mouse-press"}, {"run-event", "popup-toggle-check-press"}, {"run-event-target", "."},
                    {"run-event-params", "^.params"}});
        command(b, {{"on-event", "mouse-release"}, {"run-event", "popup-toggle-check-release"}, {"run-event-target", "."}});
        command(b, {{"on-event", "mouse-cancel"}, {"run-event", "popup-toggle"}, {"run-event-target", "."}});
        return b;
    }
    std::vector<std::string> results() {
        std::vector<std::string> out;
        for (const RecordedEvent& e : recorder->events)
            if (e.name == "popup-result")
                out.push_back(e.params.count("index") ? e.params.at("index") : "none");
        recorder->events.clear();
        return out;
    }
};

TEST_F(ButtonPopups, TwoItemsStepThroughTheListWithoutAPopup) {
    kor::CButton* b = popupButton("two", {"Off;0", "On;1"}, 0);
    EXPECT_EQ(pressAndRelease(b), Lines{});
    EXPECT_EQ(results(), Lines{"1"});
    EXPECT_TRUE(b->popupWindowPath.empty());
    EXPECT_FALSE(b->isActive);
    EXPECT_EQ(set(b, "selected-item", "1"), Lines{});
    EXPECT_EQ(pressAndRelease(b), Lines{});
    EXPECT_EQ(results(), Lines{"0"});
    // A selection beyond the list wraps to the first item too.
    EXPECT_EQ(set(b, "selected-item", "5"), Lines{});
    EXPECT_EQ(pressAndRelease(b), Lines{});
    EXPECT_EQ(results(), Lines{"0"});
    EXPECT_EQ(popupWindow->events, Lines{});
}

TEST_F(ButtonPopups, ThreeItemsOpenThePopupOnThePressAndTheReleaseDoesNothing) {
    kor::CButton* b = popupButton("three", {"A;0", "B;1", "C;2"}, 0);
    EXPECT_EQ(click(b, "mouse-press"), Lines{});
    ASSERT_FALSE(b->popupWindowPath.empty());
    EXPECT_EQ(str(b->popupWindowPath), "ui.popup-window");
    // The open popup shows the button active and not pushed.
    EXPECT_TRUE(b->isActive);
    EXPECT_FALSE(b->isPressed);
    EXPECT_EQ(states(b), "active");
    EXPECT_EQ(click(b, "mouse-release"), Lines{});
    EXPECT_EQ(results(), Lines{});
    EXPECT_EQ(states(b), "active");
    // The popup closes: the button is no longer active.
    EXPECT_EQ(takeChain(b->runEvent(kor::CString("popup-closed"))), Lines{});
    EXPECT_FALSE(b->isActive);
    EXPECT_EQ(states(b), "");
    // The next press closes the popup the button still holds instead of opening another.
    EXPECT_EQ(click(b, "mouse-press"), Lines{});
    EXPECT_EQ(popupWindow->events, Lines{"close-window"});
    EXPECT_TRUE(b->popupWindowPath.empty());
    EXPECT_EQ(click(b, "mouse-release"), Lines{});
    EXPECT_EQ(results(), Lines{});
}

TEST_F(ButtonPopups, WithoutAnItemListThePressTogglesThePopup) {
    kor::CButton* b = button("menu", {{"popup-result-target", "ui.recorder"}});
    kor::CMap<kor::CString, kor::CAttribute> args;
    args.insertNode("popup-tag")->value.setString("test:button-popup");
    EXPECT_EQ(takeChain(b->runEvent(kor::CString("popup-toggle-check-press"), args)), Lines{});
    EXPECT_FALSE(b->popupWindowPath.empty());
    EXPECT_EQ(takeChain(b->runEvent(kor::CString("popup-toggle-check-release"))), Lines{});
    EXPECT_EQ(results(), Lines{});
}

class ButtonMouse : public ButtonStates {};

TEST_F(ButtonMouse, PressReleaseCancelAndLeavingWhilePressed) {
    kor::CButton* b = button("b");
    EXPECT_EQ(click(b, "mouse-enter"), Lines{});
    EXPECT_EQ(states(b), "hover");
    EXPECT_EQ(click(b, "mouse-press"), Lines{});
    EXPECT_TRUE(b->isPressed);
    EXPECT_EQ(states(b), "hover pushed");
    EXPECT_EQ(str(b->morph.from.imageSetRange), "Pushed");
    // Leaving clears the look but keeps the press; coming back shows it again.
    EXPECT_EQ(click(b, "mouse-exit"), Lines{});
    EXPECT_EQ(states(b), "");
    EXPECT_TRUE(b->isPressed);
    EXPECT_EQ(click(b, "mouse-enter"), Lines{});
    EXPECT_EQ(states(b), "hover pushed");
    EXPECT_EQ(click(b, "mouse-release"), Lines{});
    EXPECT_FALSE(b->isPressed);
    EXPECT_EQ(states(b), "hover");
    // A cancel ends the press too.
    EXPECT_EQ(click(b, "mouse-press"), Lines{});
    EXPECT_EQ(click(b, "mouse-cancel"), Lines{});
    EXPECT_FALSE(b->isPressed);
    EXPECT_EQ(states(b), "hover");
    // A disabled button does not hover.
    EXPECT_EQ(click(b, "mouse-exit"), Lines{});
    EXPECT_EQ(set(b, "is-disabled", "true"), Lines{});
    EXPECT_EQ(click(b, "mouse-enter"), Lines{});
    EXPECT_EQ(states(b), "");
}

TEST_F(ButtonMouse, TheRightButtonActsOnlyWhenAllowed) {
    for (const char* allowed : {"false", "true"}) {
        SCOPED_TRACE(allowed);
        const std::string name = std::string("right-") + allowed;
        kor::CButton* b = button(name.c_str(), {{"is-right-click-allowed", allowed}});
        command(b, {{"on-event", "mouse-release-r"}, {"toggle-attr", "is-active"}});
        const bool on = std::string(allowed) == "true";
        EXPECT_EQ(click(b, "mouse-press-r"), Lines{});
        EXPECT_EQ(b->isPressed, on);
        EXPECT_EQ(states(b), on ? "pushed" : "");
        EXPECT_EQ(click(b, "mouse-release-r"), Lines{});
        EXPECT_FALSE(b->isPressed);
        EXPECT_EQ(b->isActive, on);
        EXPECT_EQ(click(b, "mouse-press-r"), Lines{});
        EXPECT_EQ(click(b, "mouse-cancel-r"), Lines{});
        EXPECT_FALSE(b->isPressed);
        EXPECT_EQ(b->isActive, on);
    }
}

// A press whose command cancels it (here by opening a popup) shows no push.
TEST_F(ButtonMouse, APressThatACommandEndsIsNotShownPushed) {
    kor::CButton* b = button("b");
    command(b, {{"on-event", "mouse-press"}, {"run-event", "mouse-cancel"}, {"run-event-target", "."}});
    EXPECT_EQ(click(b, "mouse-press"), Lines{});
    EXPECT_FALSE(b->isPressed);
    EXPECT_EQ(states(b), "");
}

class ButtonPicture : public ButtonStates {};

// In picture mode "image-set-index" picks the image and, at the next delayed
// update, the compact size (the image's size at scale 1); without picture mode it
// changes nothing that shows.
TEST_F(ButtonPicture, ImageSetIndexChangesTheCompactSizeAtTheNextUpdate) {
    for (double scale : {1.0, 1.25}) {
        SCOPED_TRACE(scale);
        ScopedUIScale ui(scale);
        const std::string name = "pic" + std::to_string(static_cast<int>(scale * 100));
        kor::CButton* b = button(name.c_str(), {{"is-picture", "true"}, {"width", "compact"}, {"height", "compact"}});
        ASSERT_NE(b, nullptr);
        // Image 0 of the unnamed range: the bottom edge, 4 x 5.
        EXPECT_DOUBLE_EQ(b->getDoubleAttribute("compact-width", 0.0), 4.0 / scale);
        EXPECT_DOUBLE_EQ(b->getDoubleAttribute("compact-height", 0.0), 5.0 / scale);
        EXPECT_EQ(set(b, "image-set-index", "1"), Lines{});
        EXPECT_EQ(b->imageSetIndex, 1);
        EXPECT_DOUBLE_EQ(b->getDoubleAttribute("compact-width", 0.0), 4.0 / scale);
        layoutNow();
        // Image 1: the left edge, 5 x 4.
        EXPECT_DOUBLE_EQ(b->getDoubleAttribute("compact-width", 0.0), 5.0 / scale);
        EXPECT_DOUBLE_EQ(b->getDoubleAttribute("compact-height", 0.0), 4.0 / scale);
        // An index without an image: 0 by 0.
        EXPECT_EQ(set(b, "image-set-index", "40"), Lines{});
        layoutNow();
        EXPECT_DOUBLE_EQ(b->getDoubleAttribute("compact-width", -1.0), 0.0);
        EXPECT_DOUBLE_EQ(b->getDoubleAttribute("compact-height", -1.0), 0.0);
        b->release();
    }
    kor::CButton* frame = button("frame");
    EXPECT_EQ(set(frame, "image-set-index", "1"), Lines{});
    layoutNow();
    EXPECT_EQ(frame->getAttribute(kor::CString("compact-width")), nullptr);
}

TEST_F(ButtonPicture, ThePictureIsAlignedInTheButton) {
    const struct {
        const char* h;
        const char* v;
        int x, y;
    } cases[] = {{"center", "center", 10 + 38, 10 + 10}, {"right", "bottom", 10 + 76, 10 + 19},
                 {"left", "top", 10, 10},                {"middle", "", 10, 10}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.h) + " " + c.v);
        kor::CButton* b = button(("pic" + std::to_string(n++)).c_str(),
                                 {{"is-picture", "true"}, {"pic-alignment-h", c.h}, {"pic-alignment-v", c.v}});
        EXPECT_EQ(b->picCoords.x, c.x);
        EXPECT_EQ(b->picCoords.y, c.y);
        b->release();
    }
}

// The shared attribute named by "shared-attribute" must be one.
TEST_F(ButtonStates, ASharedAttributeNameThatFindsNoSharedAttributeFailsInit) {
    const Lines missing = addFailing(rootPaint, "bad", {{"shared-attribute", "ui.nothing"}}, "ui:button-base");
    ASSERT_FALSE(missing.empty());
    EXPECT_NE(missing.front().find("non-existent object 'ui.nothing'"), std::string::npos) << missing.front();
    const Lines wrong = addFailing(rootPaint, "bad", {{"shared-attribute", "ui.recorder"}}, "ui:button-base");
    ASSERT_FALSE(wrong.empty());
    EXPECT_NE(wrong.front().find("incompatible type"), std::string::npos) << wrong.front();
    // Without a shared attribute the toggle does nothing.
    kor::CButton* b = button("plain");
    EXPECT_EQ(takeChain(b->runEvent(kor::CString("shared-attr-toggle"))), Lines{});
}

class ButtonGolden : public ButtonStates {
protected:
    // Six buttons in a column, their titles in the product's small font (built at
    // the scale in force): plain, hovered, pushed, temporarily pushed, active,
    // disabled.
    Framebuffer drawStates() {
        if (!productFonts.build()) {
            ADD_FAILURE() << "the product's generated fonts are not there";
            return Framebuffer();
        }
        const char* titles[] = {"Plain", "Hover", "Pushed", "Temp", "Active", "Off"};
        kor::CButton* b[6];
        for (int i = 0; i < 6; ++i) {
            const std::string border = "L10 T" + std::to_string(10 + 34 * i);
            b[i] = button(("state" + std::to_string(i)).c_str(), {{"outer-border", border},
                                                                   {"width", "90"},
                                                                   {"title", titles[i]},
                                                                   {"font-name", "shared::font.small"}});
        }
        EXPECT_EQ(click(b[1], "mouse-enter"), Lines{});
        EXPECT_EQ(click(b[2], "mouse-enter"), Lines{});
        EXPECT_EQ(click(b[2], "mouse-press"), Lines{});
        EXPECT_EQ(set(b[3], "is-temp-pushed", "true"), Lines{});
        EXPECT_EQ(set(b[4], "is-active", "true"), Lines{});
        EXPECT_EQ(set(b[5], "is-disabled", "true"), Lines{});
        layoutNow();
        return renderWindow();
    }

    // Released after the editor tree, whose labels hold them.
    ProductFonts productFonts;
};

TEST_F(ButtonGolden, GoldenButtonStatesAtScale1) {
    EXPECT_TRUE(matchesGolden(drawStates(), "UI/Controls/ButtonStates100", kButtonTolerance));
}

TEST_F(ButtonGolden, GoldenButtonStatesAtScale125) {
    ScopedUIScale ui(1.25);
    EXPECT_TRUE(matchesGolden(drawStates(), "UI/Controls/ButtonStates125", kButtonTolerance));
}

} // namespace
