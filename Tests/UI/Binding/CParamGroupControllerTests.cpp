// The parameter group controller over bridges on the loopback engine end: copy
// and reset of the active group as one named undo step each, read on the wire
// and in the engine's values and history; the bridges named by the children,
// directly or through another controller; the active group from the selector.
#include "UI/Binding/CParamGroupController.h"

#include "UI/Binding/UIParamFixture.h"

namespace kortest {
namespace {

using kor::CParamBridgeAudio;
using kor::CParamGroupController;
using kor::CString;

typedef std::vector<std::string> Texts;

class GroupController : public UIParamFixture {
protected:
    GroupController() {
        registerClass<CParamGroupController>("ui:param-group-controller");
        mix = activeBridge("mix-bridge", "plugin.modMain.mix");
        pair = activeBridge("pair-bridge", "plugin.modMain.pair");
    }

    // A controller under "ui" made as the loader makes it: its children ("item",
    // each with its attributes) exist before its own initialisation runs.
    CParamGroupController* controller(const char* name, const AttributeList& attributes,
                                      const std::vector<AttributeList>& items, Lines* errors = nullptr) {
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(ui->addChild(made, CString("ui:param-group-controller"), CString(name), true)), Lines{});
        for (const auto& [key, value] : attributes)
            EXPECT_EQ(takeChain(made->setAttribute(CString(key), value, false)), Lines{});
        for (const AttributeList& item : items) {
            kor::CObject* child = nullptr;
            EXPECT_EQ(takeChain(made->addChild(child, CString("core:object"), CString("item"), true)), Lines{});
            for (const auto& [key, value] : item)
                EXPECT_EQ(takeChain(child->setAttribute(CString(key), value, false)), Lines{});
        }
        unsigned long error = made->init();
        if (error == 0)
            error = made->initAttrs();
        if (error == 0)
            error = made->initChilds();
        const Lines lines = takeChain(error);
        if (errors != nullptr)
            *errors = lines;
        else
            EXPECT_EQ(lines, Lines{});
        return dynamic_cast<CParamGroupController*>(made);
    }
    // The product's shape: the client, the selector, undo on.
    CParamGroupController* standard(const char* name, const std::vector<AttributeList>& items,
                                    const char* title = nullptr) {
        AttributeList attributes = {{"interface-client", "ui.interface-client"},
                                    {"group-selector", "ui.groupsel"},
                                    {"is-undo-disabled", "false"}};
        if (title != nullptr)
            attributes.push_back({"title", title});
        return controller(name, attributes, items);
    }
    static void copy(kor::CObject* target, const char* text) {
        kor::CMap<CString, kor::CAttribute> args;
        args.insertNode("text")->value.setString(text);
        EXPECT_EQ(takeChain(target->runEvent(CString("copy-group"), args)), Lines{});
    }
    static void reset(kor::CObject* target) {
        EXPECT_EQ(takeChain(target->runEvent(CString("reset-group"))), Lines{});
    }
    // Sets mix and pair of a group to values of its own.
    void fill(int group, double value) {
        const double pairValues[2] = {value / 10.0, value / 100.0};
        mix->setRealValue(group, 0, &value);
        pair->setRealValue(group, 0, pairValues);
        pump();
    }
    std::vector<std::string> history() {
        kor::CStructArray<CString, 32> labels;
        int position = 0;
        base->getUndoHistory(labels, position);
        std::vector<std::string> out;
        for (int i = 0; i < labels.getCount(); ++i)
            out.push_back(str(labels[i]));
        return out;
    }

    CParamBridgeAudio* mix = nullptr;
    CParamBridgeAudio* pair = nullptr;
};

// "label;3" copies every listed bridge from group 0 to group 2 as one step
// "Group 1 to 3 copy": one record, the bridges' changes in it in list order.
TEST_F(GroupController, CopyIsOneNamedStep) {
    CParamGroupController* c = standard("param-group-controller", {{{"bridge", "ui.mix-bridge"}},
                                                                   {{"bridge", "ui.pair-bridge"}}});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->bridges.getCount(), 2);
    fill(0, 40.0);
    const size_t steps = history().size();
    const size_t from = mark();
    copy(c, "Group 1;3");
    const Texts wire = sent(from);
    ASSERT_EQ(wire.size(), 4u);
    EXPECT_EQ(wire[0], "0 #1 Group 1 to 3 copy 0 -1");
    EXPECT_EQ(wire[1].substr(0, 11), "7 #1 2:0+1r");
    EXPECT_EQ(wire[2].substr(0, 11), "7 #1 2:0+2r");
    EXPECT_EQ(wire[3], "2 #1 ");
    EXPECT_EQ(engineValues("mix", 2), std::vector<double>{40.0});
    EXPECT_EQ(history().size(), steps + 1);
    EXPECT_EQ(history().back(), "Group 1 to 3 copy");
    // A text holding only the number does the same; the title follows the groups.
    c->setAttribute(CString("title"), "DC filter", false);
    const size_t again = mark();
    copy(c, "4");
    EXPECT_EQ(sent(again).front(), "0 #2 Group 1 to 4 copy (DC filter) 0 -1");
    EXPECT_EQ(engineValues("mix", 3), std::vector<double>{40.0});
}

// Texts that name no usable group do nothing: no record, no change.
TEST_F(GroupController, CopyTextsThatDoNothing) {
    CParamGroupController* c = standard("param-group-controller", {{{"bridge", "ui.mix-bridge"}}});
    ASSERT_TRUE(takeChain(selector->setGroupIndex(2)).empty());
    EXPECT_EQ(c->currentGroup, 2);
    const char* texts[] = {"Group 3;3", "3", "0", "x;0", "-2", "", "Group", "Group;", "3a",
                           "-2147483648", "9", "255", "Group;0x10"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const size_t from = mark();
        copy(c, text);
        EXPECT_EQ(sent(from), Texts{});
    }
    // A map without "text" is the empty text.
    kor::CMap<CString, kor::CAttribute> none;
    const size_t from = mark();
    EXPECT_EQ(takeChain(c->runEvent(CString("copy-group"), none)), Lines{});
    EXPECT_EQ(sent(from), Texts{});
}

// The last group the engine has is a target; one beyond it is not.
TEST_F(GroupController, CopyStopsAtTheEnginesGroupCount) {
    CParamGroupController* c = standard("param-group-controller", {{{"bridge", "ui.mix-bridge"}}});
    editor->client->updateGroupCount(4);
    size_t from = mark();
    copy(c, "5");
    EXPECT_EQ(sent(from), Texts{});
    copy(c, "4");
    EXPECT_EQ(sent(from).size(), 3u);
    // A count from the link beyond the groups a description has is held to them.
    editor->client->updateGroupCount(255);
    from = mark();
    copy(c, "9");
    EXPECT_EQ(sent(from), Texts{});
    copy(c, "8");
    EXPECT_EQ(sent(from).size(), 3u);
    editor->client->updateGroupCount(-3);
    from = mark();
    copy(c, "2");
    EXPECT_EQ(sent(from), Texts{});
}

// Reset of the active group: one step "Group A reset", or with a title
// "T (A) reset"; the bridges reset every element of that group in it.
TEST_F(GroupController, ResetIsOneNamedStepOfTheActiveGroup) {
    CParamGroupController* c = standard("param-group-controller", {{{"bridge", "ui.mix-bridge"}},
                                                                   {{"bridge", "ui.pair-bridge"}}});
    CParamGroupController* dc = standard("dcfilter-param-group-controller", {{{"bridge", "ui.pair-bridge"}}},
                                         "DC filter");
    fill(1, 70.0);
    ASSERT_TRUE(takeChain(selector->setGroupIndex(1)).empty());
    EXPECT_EQ(c->currentGroup, 1);
    size_t from = mark();
    reset(c);
    EXPECT_EQ(sent(from), (Texts{"0 #1 Group 2 reset 0 -1", "8 1 -1 #1", "8 1 -1 #1", "2 #1 "}));
    EXPECT_EQ(engineValues("mix", 1), std::vector<double>{0.0});
    EXPECT_EQ(history().back(), "Group 2 reset");
    from = mark();
    reset(dc);
    EXPECT_EQ(sent(from), (Texts{"0 #2 DC filter (2) reset 0 -1", "8 1 -1 #2", "2 #2 "}));
}

// With undo disabled the edits go to no record: undo id -1, no 0 and no 2.
TEST_F(GroupController, UndoDisabledSendsWithoutRecords) {
    CParamGroupController* c = controller("param-group-controller",
                                          {{"interface-client", "ui.interface-client"},
                                           {"group-selector", "ui.groupsel"},
                                           {"is-undo-disabled", "true"}},
                                          {{{"bridge", "ui.mix-bridge"}}});
    fill(0, 25.0);
    const size_t from = mark();
    reset(c);
    copy(c, "2");
    const Texts wire = sent(from);
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0], "8 0 -1 #-1");
    EXPECT_EQ(wire[1].substr(0, 12), "7 #-1 1:0+1r");
    // Read once: a later change of the attribute has no effect.
    c->setAttribute(CString("is-undo-disabled"), "false", false);
    const size_t later = mark();
    reset(c);
    EXPECT_EQ(sent(later), Texts{"8 0 -1 #-1"});
}

// Children that name nothing usable add nothing; the edits still make an empty
// step. A controller named through "object" lends its bridges, in order.
TEST_F(GroupController, BridgesFromChildrenAndOtherControllers) {
    CParamGroupController* none = standard("none", {{{"bridge", "ui.no-such-bridge"}},
                                                    {{"bridge", "ui.groupsel"}},
                                                    {{"other", "ui.mix-bridge"}},
                                                    {}});
    EXPECT_EQ(none->bridges.getCount(), 0);
    size_t from = mark();
    reset(none);
    copy(none, "2");
    EXPECT_EQ(sent(from), (Texts{"0 #1 Group 1 reset 0 -1", "2 #1 ", "0 #2 Group 1 to 2 copy 0 -1", "2 #2 "}));

    CParamGroupController* dc = standard("dc", {{{"bridge", "^^pair-bridge"}}});
    ASSERT_EQ(dc->bridges.getCount(), 1);
    EXPECT_EQ(dc->bridges[0], pair);
    CParamGroupController* main = standard("main", {{{"bridge", "ui.mix-bridge"}},
                                                    {{"object", "ui.dc"}},
                                                    {{"object", "ui.none"}},
                                                    {{"object", "ui.mix-bridge"}},
                                                    {{"bridge", "ui.mix-bridge"}}});
    ASSERT_EQ(main->bridges.getCount(), 3);
    EXPECT_EQ(main->bridges[0], mix);
    EXPECT_EQ(main->bridges[1], pair);
    EXPECT_EQ(main->bridges[2], mix);
}

// The active group follows "group-change"; one without "index" makes group 0
// current, and so does one whose index does not convert.
TEST_F(GroupController, GroupChangeFollowsTheSelector) {
    CParamGroupController* c = standard("param-group-controller", {{{"bridge", "ui.mix-bridge"}}});
    ASSERT_TRUE(takeChain(selector->setGroupIndex(3)).empty());
    EXPECT_EQ(c->currentGroup, 3);
    kor::CMap<CString, kor::CAttribute> none;
    EXPECT_EQ(takeChain(c->runEvent(CString("group-change"), none)), Lines{});
    EXPECT_EQ(c->currentGroup, 0);
    c->currentGroup = 5;
    kor::CMap<CString, kor::CAttribute> bad;
    bad.insertNode("index")->value.setString("x");
    EXPECT_EQ(takeChain(c->runEvent(CString("group-change"), bad)), Lines{});
    EXPECT_EQ(c->currentGroup, 0);
}

// The two required links: a missing one fails the initialisation with the object
// model's message and the controller's own line.
TEST_F(GroupController, RequiredLinks) {
    Lines errors;
    controller("no-client", {{"group-selector", "ui.groupsel"}}, {}, &errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("cannot be empty"), std::string::npos);
    controller("bad-selector", {{"interface-client", "ui.interface-client"}, {"group-selector", "ui.mix-bridge"}}, {},
               &errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("incompatible type"), std::string::npos);
    bool named = false;
    for (const std::string& line : errors)
        named = named || line.find("CParamGroupController") != std::string::npos;
    EXPECT_TRUE(named);
}

} // namespace
} // namespace kortest
