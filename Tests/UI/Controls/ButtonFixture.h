#pragma once
// Buttons on the text view tests' window (Tests/UI/Text/TextViewFixture.h: the
// root view "ui.main", 400 x 300, the fixture fonts and palette) with the
// templates of Tests/Data/UI/Buttons.xml ("ui:button-base", the A/B button
// "test:button-ab", the popup stand-in "test:button-popup") and two small image
// sets in place of the product's:
// - "is.button": three ranges of the eight frame images (0 bottom edge, 1 left,
//   2 right, 3 top, 4 bottom-left, 5 bottom-right, 6 top-left, 7 top-right), the
//   unnamed one (0-7), "Active" (8-15) and "Pushed" (16-23); corners 5 x 5, the
//   top and bottom edges 4 x 5 tiles, the left and right edges 5 x 4; each range draws its corners, edges and fill (image 5's level)
//   at its own levels, so that a picture tells the ranges apart;
// - "is.buttonab": one 40 x 20 picture per range: unnamed (0), "Active" (1), "B"
//   (2), "Pushed" (3), each at its own level.
// CActivityBridge ("test:activity-bridge") is a parameter bridge double that
// records what a button writes through its activity parameter and answers a value
// a test sets; "param-change" sent on it plays a change coming from the engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Description_Buttons_xml.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Binding/CDynListValueList.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Text/TextViewFixture.h"

namespace kortest {

class CActivityBridge : public kor::CParamBridge {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CActivityBridge;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }
    bool isActive() const override { return active; }
    int getElementCount(int) override { return 1; }
    void getRealValue(int, int, double* out) override { out[0] = value; }
    double getDefRealValue(int) override { return 0.0; }
    void setRealValue(int group, int element, const double* values) override {
        char line[64];
        std::snprintf(line, sizeof line, "set %d %d %g", group, element, values[0]);
        log.push_back(line);
    }
    void startParamChange(int group, bool combinable, int combineId) override {
        log.push_back("start " + std::to_string(group) + " " + std::to_string(combinable) + " " +
                      std::to_string(combineId));
    }
    void finishParamChange() override { log.push_back("finish"); }

    // The engine's value changes: the bridge's copy, then its "param-change".
    void engineSets(double newValue) {
        value = newValue;
        notify();
    }
    void notify() {
        kor::CMap<kor::CString, kor::CAttribute> args;
        args.insertNode("group")->value.setInt(0);
        args.insertNode("element-offset")->value.setInt(0);
        args.insertNode("element-count")->value.setInt(1);
        EXPECT_EQ(takeChain(sendEvent(kor::CString("param-change"), args, false)), std::vector<std::string>{});
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    bool active = true;
    double value = 0.0;
    std::vector<std::string> log;

protected:
    CActivityBridge() = default;
};

// The levels of one frame range: corners, edges, and image 5 (the fill's level).
struct FrameLevels {
    int corner, edge, fill;
};
inline const FrameLevels kFrameLevels[3] = {{255, 170, 60}, {255, 220, 140}, {120, 90, 30}};
constexpr int kFrameCorner = 5;

inline std::vector<uint8_t> buttonSetBytes() {
    kor::CImageSet set;
    const char* names[3] = {nullptr, "Active", "Pushed"};
    for (int r = 0; r < 3; ++r) {
        const FrameLevels& l = kFrameLevels[r];
        for (int i = 0; i < 8; ++i) {
            const bool corner = i >= 4;
            const int level = i == 5 ? l.fill : (corner ? l.corner : l.edge);
            const bool horizontal = i == 0 || i == 3;
            const int w = corner || !horizontal ? kFrameCorner : kFrameCorner - 1;
            const int h = corner || horizontal ? kFrameCorner : kFrameCorner - 1;
            set.setImage(r * 8 + i, levelImage(w, h, level));
        }
        if (names[r] != nullptr)
            set.setRange(names[r], r * 8, r * 8 + 7);
    }
    return storeToBytes(set);
}

inline const int kABLevels[4] = {90, 160, 200, 255};
inline std::vector<uint8_t> buttonABSetBytes() {
    kor::CImageSet set;
    const char* names[4] = {nullptr, "Active", "B", "Pushed"};
    for (int r = 0; r < 4; ++r) {
        set.setImage(r, levelImage(40, 20, kABLevels[r]));
        if (names[r] != nullptr)
            set.setRange(names[r], r, r);
    }
    return storeToBytes(set);
}

struct ButtonClass {
    static kor::CObject* create(const kor::CObjectHandlers* handlers) { return kor::CButton::create(handlers); }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CButton::registerHandlers(table); }
};
struct ButtonABClass {
    static kor::CObject* create(const kor::CObjectHandlers* handlers) { return kor::CButtonAB::create(handlers); }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CButtonAB::registerHandlers(table); }
};

class ButtonTest : public TextViewTest {
protected:
    void SetUp() override {
        TextViewTest::SetUp();
        registerClass<ButtonClass>("ui:button-base");
        registerClass<ButtonABClass>("ui:button-ab");
        registerClass<kor::CDynListValueList>("ui:dynlist-value-list");
        registerClass<kor::CUIParam>("ui:ui-param");
        registerClass<CActivityBridge>("test:activity-bridge");
        static const bool registered = [] {
            registerEmbedded("Fixture/button-frames.is", buttonSetBytes());
            registerEmbedded("Fixture/button-ab.is", buttonABSetBytes());
            return true;
        }();
        (void)registered;
        // The text fixture's inline-image set gives way to the frames.
        kor::CObject* is = kor::CObject::SharedObject->findObjectInternal("is");
        ASSERT_NE(is, nullptr);
        if (kor::CObject* inline_ = is->findObjectInternal(".button"))
            inline_->release();
        add<kor::CObject>(is, "button", {{"file", "Fixture/button-frames.is"}}, "imageset");
        add<kor::CObject>(is, "buttonab", {{"file", "Fixture/button-ab.is"}}, "imageset");
        kor::CResourceReader::registerResources(kor::embedded::Description_Buttons_xml::Table);
        ASSERT_EQ(takeChain(root->loadXMLData("Buttons.xml", true)), std::vector<std::string>{});
        activity = add<CActivityBridge>(ui, "activity-bridge", {}, "test:activity-bridge");
        popupWindow = add<CTestViewWindow>(ui, "popup-window", {}, "test:view-window");
    }

    // A button from the template under the root view, 80 x 24 at (10, 10) unless
    // the attributes say otherwise (they override the template's), laid out.
    kor::CButton* button(const char* name, const TextAttributes& attributes = {}, const char* tag = "ui:button-base") {
        std::map<std::string, std::string> all = {
            {"placement", "overlay"}, {"outer-border", "L10 T10"}, {"width", "80"}};
        for (const auto& [key, value] : attributes)
            all[key] = value;
        kor::CMap<kor::CString, kor::CAttribute> map;
        for (const auto& [key, value] : all)
            map.insertNode(kor::CString(key.c_str()))->value.setString(kor::CString(value.c_str()));
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(rootPaint->createChild(made, tag, name, false, &map, nullptr)), std::vector<std::string>{})
            << name;
        layoutNow();
        return dynamic_cast<kor::CButton*>(made);
    }
    // The button's activity parameter on the bridge double.
    kor::CUIParam* activityParam(kor::CButton* b, const TextAttributes& more = {}) {
        kor::CMap<kor::CString, kor::CAttribute> map;
        map.insertNode("bridge")->value.setString("ui.activity-bridge");
        for (const auto& [key, value] : more)
            map.insertNode(kor::CString(key.c_str()))->value.setString(kor::CString(value.c_str()));
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(b->createChild(made, "ui:ui-param", "ui-param-activity", false, nullptr, &map)),
                  std::vector<std::string>{});
        return dynamic_cast<kor::CUIParam*>(made);
    }
    // A view command of the button.
    void command(kor::CObject* b, const TextAttributes& attributes) {
        kor::CMap<kor::CString, kor::CAttribute> map;
        for (const auto& [key, value] : attributes)
            map.insertNode(kor::CString(key.c_str()))->value.setString(kor::CString(value.c_str()));
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(b->createChild(made, "ui:view-command", "command", false, nullptr, &map)),
                  std::vector<std::string>{});
    }
    // A mouse event as the window sends it.
    static std::vector<std::string> click(kor::CObject* b, const char* event) {
        kor::CMap<kor::CString, kor::CAttribute> args;
        args.insertNode("x")->value.setDouble(5.0);
        args.insertNode("y")->value.setDouble(5.0);
        return takeChain(b->runEvent(kor::CString(event), args));
    }
    static std::vector<std::string> pressAndRelease(kor::CObject* b) {
        std::vector<std::string> lines = click(b, "mouse-press");
        for (const std::string& line : click(b, "mouse-release"))
            lines.push_back(line);
        return lines;
    }
    // The view's active states, joined by blanks in name order.
    static std::string states(kor::CButton* b) {
        std::string text;
        for (const auto* n = b->activeStates.getFirstNode(); n != b->activeStates.getEnd();
             n = b->activeStates.getNextNode(n))
            text += (text.empty() ? "" : " ") + str(n->key);
        return text;
    }

    CActivityBridge* activity = nullptr;
    CTestViewWindow* popupWindow = nullptr;
};

} // namespace kortest
