// The user-interface parameter's binding, activity, events and hold of updates,
// seen from its owner: bridges on the engine end of the loopback link, the channel
// group selector and shared attributes.
#include "UI/Binding/UIParamFixture.h"

#include <algorithm>
#include <functional>

namespace kortest {
namespace {

using kor::CString;
using kor::CUIParam;

typedef std::vector<std::string> Texts;

class UIParam : public UIParamFixture {};

// Binding to a bridge that has no description yet: inactive at init; the
// description's eight full refreshes make it active, and only its own group's
// refresh reaches the owner. A change that the engine makes comes back as the
// element range it changed.
TEST_F(UIParam, BridgeBindingFollowsTheEngine) {
    bridge("mix-bridge", "plugin.modMain.mix");
    CUIParam* p = uiParam({{"bridge", "ui.mix-bridge"}, {"group", "2"}});
    EXPECT_EQ(owner->take(), (Texts{"register", "deactivate", "update 0 0"}));
    EXPECT_EQ(p->group, 2);
    EXPECT_EQ(p->element, 0);
    pump();
    // The description's refresh of group 2, then its values as a replacing change.
    EXPECT_EQ(owner->take(), (Texts{"activate", "update 0 0", "update 0 0"}));
    EXPECT_TRUE(p->checkActiveState());

    const double half = 0.5;
    p->setAutomationValue(0, &half);
    EXPECT_DOUBLE_EQ(p->getRealValue(0), 0.0) << "the bridge keeps its copy until the engine answers";
    pump();
    EXPECT_EQ(owner->take(), (Texts{"update 0 1"}));
    EXPECT_DOUBLE_EQ(p->getRealValue(0), 0.5);
    EXPECT_DOUBLE_EQ(p->getAutomationValue(0), 0.5);
    EXPECT_DOUBLE_EQ(value("mix", 2), 0.5);
}

// A ui-param that names only its bridge reads the rest with their defaults and
// notes each one missing, in the order of the reads: no shared attribute,
// element 0, no group selector, group 0.
TEST_F(UIParam, TheAttributesLeftOutAreNotedInTheOrderOfTheReads) {
    activeBridge("mix-bridge", "plugin.modMain.mix");
    RecordingConsole log;
    CUIParam* p = uiParam({{"bridge", "ui.mix-bridge"}});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->element, 0);
    EXPECT_EQ(p->group, 0);
    EXPECT_EQ(log.lines(), (Lines{"attr not found: shared-attribute (string) // ui.owner.ui-param",
                                  "attr not found: element (int) // ui.owner.ui-param",
                                  "attr not found: group-selector (string) // ui.owner.ui-param",
                                  "attr not found: group (int) // ui.owner.ui-param"}));
}

// What init and initChilds make of the description's attributes.
TEST_F(UIParam, InitFailures) {
    activeBridge("mix-bridge", "plugin.modMain.mix");
    kor::CObject* made = nullptr;
    const struct {
        const char* name;
        AttributeList attributes;
        const char* message;
    } cases[] = {
        {"no bridge", {}, "Object name attribute 'bridge' cannot be empty."},
        {"unknown bridge", {{"bridge", "ui.nothing"}}, "Name attribute 'bridge' refers to a non-existent object"},
        {"not a bridge", {{"bridge", "ui.owner"}}, "Name attribute 'bridge' refers to object"},
        {"not a selector", {{"bridge", "ui.mix-bridge"}, {"group-selector", "ui.owner"}},
         "Name attribute 'group-selector' refers to object"},
        {"not a shared attribute", {{"shared-attribute", "ui.owner"}, {"bridge", "ui.mix-bridge"}},
         "Invalid parameter shared attribute 'ui.owner'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Lines chain = addChild(owner, made, "ui:ui-param", "bad", c.attributes);
        ASSERT_FALSE(chain.empty());
        EXPECT_NE(chain.front().find(c.message), std::string::npos) << chain.front();
        EXPECT_EQ(owner->take(), Texts{}) << "a failed init registers nothing";
    }
    // A parent that owns no ui-params.
    const Lines chain = addChild(ui, made, "ui:ui-param", "orphan", {{"bridge", "ui.mix-bridge"}});
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain.front(), "Parent object does not support ui-param.");
}

// The edge cases of the binding's events and holds, each on a fresh ui-param of
// group 0 that follows the selector, on an active bridge.
TEST_F(UIParam, EventsAndHoldsTable) {
    kor::CParamBridgeAudio* b = activeBridge("mix-bridge", "plugin.modMain.mix");
    const struct {
        const char* name;
        std::function<void(CUIParam*)> run;
        Texts calls;
    } cases[] = {
        {"another group is ignored", [&](CUIParam*) { paramChange(b, 3, 0, 1); }, {}},
        {"a change reaches the owner unchanged", [&](CUIParam*) { paramChange(b, 0, 4, 2); }, {"update 4 2"}},
        {"replacing reaches the owner as (offset, 0)", [&](CUIParam*) { paramChange(b, 0, 2, 5, 1); },
         {"update 2 0"}},
        {"held changes merge into runs",
         [&](CUIParam* p) {
             p->holdUpdates();
             paramChange(b, 0, 7, 1);
             paramChange(b, 0, 2, 2);
             paramChange(b, 0, 3, 2);
             EXPECT_EQ(owner->take(), Texts{});
             EXPECT_EQ(takeChain(p->unholdUpdates()), Lines{});
         },
         {"update 2 3", "update 7 1"}},
        {"held changes and a group change give one full refresh",
         [&](CUIParam* p) {
             p->holdUpdates();
             paramChange(b, 0, 1, 2);
             EXPECT_EQ(takeChain(selector->setGroupIndex(4)), Lines{});
             paramChange(b, 4, 5, 1);
             EXPECT_EQ(takeChain(p->unholdUpdates()), Lines{});
             EXPECT_EQ(p->group, 4);
         },
         {"update 0 0"}},
        {"a held change of count 0 gives a full refresh",
         [&](CUIParam* p) {
             p->holdUpdates();
             paramChange(b, 0, 0, 0);
             EXPECT_EQ(takeChain(p->unholdUpdates()), Lines{});
         },
         {"update 0 0"}},
        {"a held replacing change gives a full refresh",
         [&](CUIParam* p) {
             p->holdUpdates();
             paramChange(b, 0, 3, 9, 1);
             paramChange(b, 0, 6, 1);
             EXPECT_EQ(takeChain(p->unholdUpdates()), Lines{});
         },
         {"update 0 0"}},
        {"a second hold keeps the entries",
         [&](CUIParam* p) {
             p->holdUpdates();
             paramChange(b, 0, 5, 1);
             p->holdUpdates();
             paramChange(b, 0, 6, 1);
             EXPECT_EQ(takeChain(p->unholdUpdates()), Lines{});
             EXPECT_EQ(takeChain(p->unholdUpdates()), Lines{});
         },
         {"update 5 2"}},
        {"unhold while not held calls nothing",
         [&](CUIParam* p) { EXPECT_EQ(takeChain(p->unholdUpdates()), Lines{}); }, {}},
        {"the current group again changes nothing",
         [&](CUIParam*) {
             kor::CMap<CString, kor::CAttribute> args;
             args.insertNode("index")->value.setInt(0);
             EXPECT_EQ(takeChain(selector->sendEvent(CString("group-change"), args, false)), Lines{});
         },
         {}},
        {"a group change without index moves to group -1",
         [&](CUIParam* p) {
             kor::CMap<CString, kor::CAttribute> args;
             EXPECT_EQ(takeChain(selector->sendEvent(CString("group-change"), args, false)), Lines{});
             EXPECT_EQ(p->group, -1);
             paramChange(b, 0, 0, 1);
         },
         {"update 0 0"}},
        {"a shared value change while held gives a full refresh",
         [&](CUIParam* p) {
             p->holdUpdates();
             paramChange(b, 0, 2, 1);
             EXPECT_EQ(takeChain(p->setAttribute(CString("shared-attribute-value"), "1", true)), Lines{});
             EXPECT_EQ(takeChain(p->unholdUpdates()), Lines{});
         },
         {"update 0 0"}},
        {"an element change refreshes even while held",
         [&](CUIParam* p) {
             p->holdUpdates();
             EXPECT_EQ(takeChain(p->setAttribute(CString("element"), 3, true)), Lines{});
             EXPECT_EQ(takeChain(p->setAttribute(CString("element"), 3, true)), Lines{});
             EXPECT_EQ(p->element, 3);
         },
         {"update 0 0"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(takeChain(selector->setGroupIndex(0)), Lines{});
        const std::string name = "p" + std::to_string(n++);
        CUIParam* p = quietUIParam({{"bridge", "ui.mix-bridge"}, {"group-selector", "ui.groupsel"}}, name.c_str());
        c.run(p);
        EXPECT_EQ(owner->take(), c.calls);
        p->release();
    }
}

// A failing refresh stops the walk of the runs: the code is returned with the
// ui-param's line, the later runs stay owed and reach the owner after the next
// hold only if they come again.
TEST_F(UIParam, AFailingRefreshStopsTheWalk) {
    kor::CParamBridgeAudio* b = activeBridge("mix-bridge", "plugin.modMain.mix");
    CUIParam* p = quietUIParam({{"bridge", "ui.mix-bridge"}});
    p->holdUpdates();
    paramChange(b, 0, 1, 1);
    paramChange(b, 0, 4, 1);
    owner->failAfter = 0;
    const Lines chain = takeChain(p->unholdUpdates());
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0], "owner failed");
    EXPECT_NE(chain[2].find("Sources/UI/CUIParam( "), std::string::npos);
    EXPECT_NE(chain[2].find("ui.owner.ui-param"), std::string::npos);
    EXPECT_EQ(owner->take(), Texts{"update 1 1"});
    EXPECT_FALSE(p->held);
    EXPECT_EQ(p->pendingSet.getCount(), 2);
    p->holdUpdates();
    EXPECT_EQ(takeChain(p->unholdUpdates()), Lines{});
    EXPECT_EQ(owner->take(), Texts{});
}

// The group follows the selector from init on; a ui-param without a selector keeps
// its fixed group.
TEST_F(UIParam, GroupFollowsTheSelector) {
    kor::CParamBridgeAudio* b = activeBridge("mix-bridge", "plugin.modMain.mix");
    EXPECT_EQ(takeChain(selector->setGroupIndex(3)), Lines{});
    CUIParam* following = quietUIParam({{"bridge", "ui.mix-bridge"}, {"group-selector", "ui.groupsel"}}, "a");
    CUIParam* fixed = quietUIParam({{"bridge", "ui.mix-bridge"}, {"group", "5"}}, "b");
    owner->withNames = true;
    EXPECT_EQ(following->group, 3);
    EXPECT_EQ(takeChain(selector->setGroupIndex(5)), Lines{});
    EXPECT_EQ(following->group, 5);
    EXPECT_EQ(fixed->group, 5);
    EXPECT_EQ(owner->take(), (Texts{"update 0 0 ui.owner.a"}));
    paramChange(b, 5, 0, 1);
    Texts heard = owner->take();
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (Texts{"update 0 1 ui.owner.a", "update 0 1 ui.owner.b"}));
}

// A negative element offset: the first check asks the bridge alone, so the
// ui-param is announced active at init and inactive at the next check.
TEST_F(UIParam, NegativeElementIsActiveOnlyAtInit) {
    activeBridge("mix-bridge", "plugin.modMain.mix");
    CUIParam* p = uiParam({{"bridge", "ui.mix-bridge"}, {"element", "-1"}});
    EXPECT_EQ(owner->take(), (Texts{"register", "activate", "update 0 0"}));
    EXPECT_FALSE(p->checkActiveState());
    EXPECT_EQ(owner->take(), Texts{"deactivate"});
    EXPECT_FALSE(p->checkActiveState());
    EXPECT_EQ(owner->take(), Texts{});
    EXPECT_DOUBLE_EQ(p->getRealValue(1), 0.0) << "an inactive ui-param reads 0";
}

// A ui-param on a shared attribute is always active; its text reaches the owner as
// a full refresh and reads as a decimal number.
TEST_F(UIParam, SharedAttributeBinding) {
    sharedAttribute("drag-precision", "0,8");
    CUIParam* p = uiParam({{"shared-attribute", "ui.global-data.drag-precision"},
                           {"shared-attribute-value", "{*/ui.global-data.drag-precision drag-precision}"}});
    EXPECT_EQ(owner->take(), (Texts{"register", "activate", "update 0 0", "update 0 0"}));
    EXPECT_TRUE(p->checkActiveState());
    EXPECT_EQ(str(p->sharedValueText), "0,8");
    const struct {
        const char* text;
        double value;
    } reads[] = {{"0,8", 0.8}, {"", 0.0}, {"-2.25", -2.25}, {"3 dB", 0.0}, {"1.2.3", 0.0}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(takeChain(p->setAttribute(CString("shared-attribute-value"), r.text, true)), Lines{});
        EXPECT_EQ(owner->take(), Texts{"update 0 0"});
        EXPECT_DOUBLE_EQ(p->getRealValue(0), r.value);
        EXPECT_DOUBLE_EQ(p->getAutomationValue(5), r.value);
        CString text;
        p->getStringValue(0, text, 0);
        EXPECT_EQ(str(text), r.text);
    }
}

} // namespace
} // namespace kortest
