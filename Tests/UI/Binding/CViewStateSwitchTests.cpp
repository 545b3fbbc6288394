// The parameter-driven state switch over a ui-param bound to a shared attribute.
#include "UI/Binding/CViewStateSwitch.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Support/RecordingConsole.h"
#include "Support/TemporaryPreferences.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Views/ViewFixture.h"

namespace {

using namespace kor;
using kortest::CPaintView;
using kortest::takeChain;

// A union object that records what its members report.
class CUnionRecorder : public CObject {
public:
    // Factory used by the registered class "test:union"; it only attaches the handler table, so
    // `reports` starts empty.
    static CObject* create(const CObjectHandlers* handlers) {
        auto* object = new CUnionRecorder;
        object->setHandlers(handlers);
        return object;
    }
    // Each of the three view-state-switch events maps to its own `record` instance, and the
    // template index picks the word the report line begins with.
    static void registerHandlers(CObjectHandlers& table) {
        CObject::registerHandlers(table);
        table.regEvent("view-state-switch-register", &record<0>);
        table.regEvent("view-state-switch-update", &record<1>);
        table.regEvent("view-state-switch-unregister", &record<2>);
    }
    // Builds one line per event: the event word, then " key=value" for each of id, state and
    // full-name that the arguments carry, always in that order and skipping absent keys. So a
    // register event with only id 7 and a full name gives "register id=7
    // full-name=ui.main.switch".
    template <int N>
    static unsigned long record(CObject* object, CMap<CString, CAttribute>& args) {
        static const char* const names[] = {"register", "update", "unregister"};
        std::string line = names[N];
        for (const char* key : {"id", "state", "full-name"})
            if (const auto* node = args.findNode(key))
                line += std::string(" ") + key + "=" + kortest::str(*node->value.getString());
        static_cast<CUnionRecorder*>(object)->reports.push_back(line);
        return 0;
    }
    // Lines in arrival order; tests compare the whole vector or only the last line.
    std::vector<std::string> reports;

protected:
    CUnionRecorder() = default;
};

class StateSwitchTest : public kortest::ViewTest {
protected:
    // Classes are registered before anything is added, because `add` and `makeSwitch` create
    // objects by class name. The shared attribute "onoff" (default 1) is reached by ui-params as
    // "ui.local-data.onoff". The two paint views are what "^first" and "^second" name.
    void SetUp() override {
        ViewTest::SetUp();
        kortest::registerClass<CViewStateSwitch>("ui:view-state-switch");
        kortest::registerClass<CUIParam>("ui:ui-param");
        kortest::registerClass<CSharedAttribute>("core:shared-attribute");
        kortest::registerClass<CUnionRecorder>("test:union");
        localData = add<CObject>(ui, "local-data", {}, "core:object");
        shared = add<CSharedAttribute>(localData, "onoff", {{"attribute", "onoff"}, {"def-value", "1"}},
                                       "core:shared-attribute");
        makeViewWindow();
        first = view(rootPaint, "first", {});
        second = view(rootPaint, "second", {});
    }

    // A switch with its ui-param child (when value is given), initialised as the
    // loader does: the switch, its child, then the switch's initChilds.
    CViewStateSwitch* makeSwitch(kortest::Attributes attributes, const char* value = "0") {
        // `lastError` is cleared first so a failure from an earlier switch in the same test cannot
        // be read as this one's. Attributes are set before init, and the ui-param is added between
        // initAttrs and initChilds so that initChilds finds it. Whatever initChilds reports ends
        // in `lastError` for the test to check.
        CObject* made = nullptr;
        const CMap<CString, CAttribute> map = kortest::attributeMap(attributes);
        lastError.clear();
        EXPECT_EQ(takeChain(rootPaint->addChild(made, "ui:view-state-switch", "switch", false)),
                  std::vector<std::string>{});
        made->setAttributes(map, false);
        EXPECT_EQ(takeChain(made->init()), std::vector<std::string>{});
        EXPECT_EQ(takeChain(made->initAttrs()), std::vector<std::string>{});
        auto* stateSwitch = dynamic_cast<CViewStateSwitch*>(made);
        if (value != nullptr)
            param = add<CUIParam>(made, "ui-param", {{"shared-attribute", "ui.local-data.onoff"},
                                                     {"shared-attribute-value", value}}, "ui:ui-param");
        lastError = takeChain(made->initChilds());
        return stateSwitch;
    }
    // Drives the switch: the ui-param's value is rewritten with notification on, and no error may
    // come back.
    void setValue(const char* text) {
        EXPECT_EQ(takeChain(param->setAttribute("shared-attribute-value", CString(text), true)),
                  std::vector<std::string>{});
    }

    CObject* localData = nullptr;
    CSharedAttribute* shared = nullptr;
    CPaintView* first = nullptr;
    CPaintView* second = nullptr;
    CUIParam* param = nullptr;
    std::vector<std::string> lastError;
    // Held for the whole test.
    kortest::TemporaryPreferences preferences;
};

// The switch value "0" is active while the parameter reads 0, so the initial parameter "0"
// disables both targets.
TEST_F(StateSwitchTest, TheRoundedValueDisablesOrEnables) {
    makeSwitch({{"value", "0"}, {"target", "^first ^second"}, {"active-attrs", "is-disabled=true"},
                {"inactive-attrs", "is-disabled=false"}});
    ASSERT_EQ(lastError, std::vector<std::string>{});
    EXPECT_TRUE(first->isDisabled);
    EXPECT_TRUE(second->isDisabled);
    struct Case {
        const char* value;
        bool disabled;
    };
    // The parameter is rounded before the compare: 0.4 and -0.4 give 0 (active, disabled), while
    // 0.5 gives 1 and -0.5 gives -1 (inactive, enabled). "0,2" and "abc" land on active, and 2 is
    // inactive.
    const Case cases[] = {{"1", false}, {"0.4", true}, {"0.5", false}, {"-0.5", false}, {"-0.4", true},
                          {"0,2", true}, {"abc", true}, {"2", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        setValue(c.value);
        EXPECT_EQ(first->isDisabled != 0, c.disabled);
        EXPECT_EQ(second->isDisabled != 0, c.disabled);
    }
}

TEST_F(StateSwitchTest, TheValueList) {
    struct Case {
        const char* values;
        std::map<std::string, bool> active; // parameter value -> active
    };
    // Per case, the parameter values that must switch the target on. "0x10 #11" matches 16 and 17
    // but not 10. "  -2   010 " skips the spaces and matches -2 and 8, so the leading 0 reads
    // octal. An empty list never matches. With "1.5 12a", 0 is active and 1 is not.
    const Case cases[] = {{"1 3", {{"0", false}, {"1", true}, {"2", false}, {"3", true}}},
                          {"", {{"0", false}, {"1", false}}},
                          {"0x10 #11", {{"16", true}, {"17", true}, {"10", false}}},
                          {"1.5 12a", {{"0", true}, {"1", false}}},
                          {"  -2   010 ", {{"-2", true}, {"8", true}, {"10", false}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        CViewStateSwitch* s = makeSwitch({{"value", c.values}, {"target", "^first"},
                                          {"active-attrs", "title=on"}, {"inactive-attrs", "title=off"}});
        for (const auto& [value, active] : c.active) {
            setValue(value.c_str());
            EXPECT_EQ(kortest::str(first->getStringAttribute("title")), active ? "on" : "off") << value;
        }
        // Each case builds another switch named "switch" over the same target, so the previous one
        // is released first.
        s->release();
    }
}

TEST_F(StateSwitchTest, PairsAreReadLooselyAndAppliedByName) {
    kortest::RecordingConsole console;
    // The switch value "1" and the parameter "1" match, so the active pairs apply. The doubled
    // space is tolerated, while "bad" and "a=b=c" each log one syntax line, hence the count of 2.
    // The valid pairs still apply, and is-hidden shows as an invisible view area.
    makeSwitch({{"value", "1"}, {"target", "^first"}, {"active-attrs", "is-hidden=true  is-disabled=true bad a=b=c"},
                {"inactive-attrs", "title=x"}},
               "1");
    ASSERT_EQ(lastError, std::vector<std::string>{});
    EXPECT_TRUE(first->isDisabled);
    EXPECT_FALSE(first->viewArea->visible);
    const std::vector<std::string> lines = console.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Invalid active-attrs syntax. // ui.main.switch"), 2);
}

TEST_F(StateSwitchTest, WithoutAParameterNothingChanges) {
    // With no ui-param child, initialisation reports nothing and no attributes are applied.
    makeSwitch({{"value", "0"}, {"target", "^first"}, {"active-attrs", "is-disabled=true"}}, nullptr);
    EXPECT_EQ(lastError, std::vector<std::string>{});
    EXPECT_FALSE(first->isDisabled);
}

TEST_F(StateSwitchTest, TemplateModeLaysOneChildIntoEachTarget) {
    // With tag1 the switch places a "view-state-switch-object" child in each target instead of
    // applying attribute pairs. Repeating the active value leaves exactly one child. With no tag0,
    // the inactive value leaves the target empty.
    makeSwitch({{"value", "1"}, {"target", "^first ^second"}, {"tag1", "test:switch-marker"},
                {"active-attrs", "is-disabled=true"}},
               "1");
    ASSERT_EQ(lastError, std::vector<std::string>{});
    CObject* marker = first->findObjectInternal(".view-state-switch-object");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(kortest::str(marker->getStringAttribute("marker")), "on");
    EXPECT_NE(second->findObjectInternal(".view-state-switch-object"), nullptr);
    EXPECT_FALSE(first->isDisabled) << "the attribute maps are not used with templates";
    setValue("1");
    EXPECT_EQ(first->getChildCount(), 1) << "released and made again, never two";
    setValue("0");
    EXPECT_EQ(first->findObjectInternal(".view-state-switch-object"), nullptr);
    EXPECT_EQ(first->getChildCount(), 0);
}

TEST_F(StateSwitchTest, InitialisationFailures) {
    struct Case {
        kortest::Attributes attributes;
        const char* message;
    };
    // "^later" fails because that view is only made after the loop. A union id of 0 is rejected
    // even when the union object exists.
    const Case cases[] = {
        {{{"value", "0"}}, "No target views specified."},
        {{{"target", "^first ^missing"}}, "Unable to locate target view."},
        {{{"target", "^later"}}, "Unable to locate target view."},
        {{{"target", "^first"}, {"union", "ui.nothing"}, {"union-id", "1"}},
         "View disabler union object not found."},
        {{{"target", "^first"}, {"union", "ui"}, {"union-id", "0"}}, "Invalid ID of view disabler."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CViewStateSwitch* s = makeSwitch(c.attributes);
        ASSERT_FALSE(lastError.empty());
        EXPECT_EQ(lastError.front(), c.message);
        s->release();
    }
    // Exists only after every case has run, so no switch above could locate it.
    view(rootPaint, "later", {});
}

// Each attribute a switch reads and lacks is noted once, in the order of the
// reads (the value, the union and its id, the targets, the attribute lists, the
// templates), with the switch's path.
TEST_F(StateSwitchTest, EachMissingAttributeIsNotedOnceInTheOrderOfTheReads) {
    struct Case {
        kortest::Attributes attributes;
        std::vector<std::string> missing; // the attributes noted, in order
    };
    const std::vector<std::string> lists = {"active-attrs (string)", "inactive-attrs (string)",
                                            "tag1 (string)", "tag0 (string)"};
    // Appends the four reads that follow once the value, union and targets are settled.
    const auto then = [&lists](std::vector<std::string> first) {
        first.insert(first.end(), lists.begin(), lists.end());
        return first;
    };
    const Case cases[] = {
        {{{"value", "0"}, {"target", "^first"}}, then({"union (string)"})},
        {{{"target", "^first"}}, then({"value (string)", "union (string)"})},
        // Without targets or a union id (0) the switch fails there and reads no further.
        {{{"value", "0"}}, {"union (string)", "target (string)"}},
        {{{"value", "0"}, {"target", "^first"}, {"union", "ui"}}, {"union-id (int)"}},
    };
    for (const Case& c : cases) {
        kortest::RecordingConsole console;
        CViewStateSwitch* s = makeSwitch(c.attributes);
        std::vector<std::string> missing;
        for (const std::string& line : console.lines()) {
            // Every counted line is this prefix, the attribute with its type, and the switch's
            // path; the middle part is what gets compared.
            const std::string prefix = "attr not found: ";
            const std::string context = " // ui.main.switch";
            // rfind at position 0 matches only lines that start with the prefix.
            if (line.rfind(prefix, 0) != 0)
                continue;
            EXPECT_EQ(line.substr(line.size() - context.size()), context) << line;
            missing.push_back(line.substr(prefix.size(), line.size() - prefix.size() - context.size()));
        }
        EXPECT_EQ(missing, c.missing);
        s->release();
    }
}

TEST_F(StateSwitchTest, AUnionDecidesWhatIsApplied) {
    auto* recorder = add<CUnionRecorder>(ui, "union", {}, "test:union");
    // A switch with a union reports to it instead of applying pairs itself: register carries the
    // id and full name, and each parameter change sends an update with the state. Only the union's
    // "union-update" reply applies the pairs; here state 0 applies the active pairs and disables
    // the view. Release sends unregister.
    CViewStateSwitch* s = makeSwitch({{"value", "0"}, {"target", "^first"}, {"union", "ui.union"}, {"union-id", "7"},
                                      {"active-attrs", "is-disabled=true"}});
    ASSERT_EQ(lastError, std::vector<std::string>{});
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"register id=7 full-name=ui.main.switch",
                                                           "update id=7 state=0"}));
    EXPECT_FALSE(first->isDisabled) << "nothing applied before the union answers";
    setValue("1");
    EXPECT_EQ(recorder->reports.back(), "update id=7 state=1");
    CMap<CString, CAttribute> active;
    active.insertNode("state")->value.setInt(0);
    EXPECT_EQ(takeChain(s->runEvent("union-update", active)), std::vector<std::string>{});
    EXPECT_TRUE(first->isDisabled);
    s->release();
    EXPECT_EQ(recorder->reports.back(), "unregister id=7 full-name=ui.main.switch");
}

// After "first" is released, parameter changes still reach "second": "1" is inactive and gives
// "off", "0" gives "on".
TEST_F(StateSwitchTest, AReleasedTargetIsSkipped) {
    makeSwitch({{"value", "0"}, {"target", "^first ^second"}, {"active-attrs", "title=on"},
                {"inactive-attrs", "title=off"}});
    first->release();
    first = nullptr;
    setValue("1");
    EXPECT_EQ(kortest::str(second->getStringAttribute("title")), "off");
    setValue("0");
    EXPECT_EQ(kortest::str(second->getStringAttribute("title")), "on");
}

TEST_F(StateSwitchTest, TheParameterNeedsAnOwnerAndASharedAttribute) {
    // A ui-param under a plain object fails because its parent is not a switch; under a switch it
    // still needs a shared attribute that resolves.
    EXPECT_EQ(addFailing(ui, "ui-param", {{"shared-attribute", "ui.local-data.onoff"}}, "ui:ui-param").front(),
              "Parent object does not support ui-param.");
    CViewStateSwitch* s = makeSwitch({{"target", "^first"}}, nullptr);
    EXPECT_EQ(addFailing(s, "ui-param", {{"shared-attribute", "ui.nothing"}}, "ui:ui-param").front(),
              "Invalid parameter shared attribute 'ui.nothing'.");
}

} // namespace
