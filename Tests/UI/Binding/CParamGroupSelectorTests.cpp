// The parameter group selector: the index checked against the active-groups list,
// the fallback to group 0 (also for a negative index), "group-change" only on a
// real change, the re-checks on a new group count and a changed list, and the
// description's "group-index" during construction.
#include "UI/Binding/BridgeFixture.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Text/ValueListTree.h"

namespace kortest {
namespace {

using kor::CParamGroupSelector;
using kor::CString;

typedef std::vector<std::string> Texts;

class GroupSelector : public BridgeFixture {
protected:
    GroupSelector() {
        registerClass<CParamGroupSelector>("ui:param-group-selector");
        registerClass<CProducerList>("test:value-list");
    }

    CProducerList* groups(const Texts& values) {
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(ui, made, "test:value-list", "groups",
                           {{"add-empty-value", "false"}, {"is-add-manual-items", "false"}, {"separator-char", ""}}),
                  Lines{});
        auto* list = dynamic_cast<CProducerList*>(made);
        list->setItems(values);
        EXPECT_EQ(takeChain(list->doUpdateValues()), Texts{});
        return list;
    }
    CParamGroupSelector* selector(const AttributeList& extra) {
        AttributeList attributes = {{"interface-client", "ui.interface-client"}};
        attributes.insert(attributes.end(), extra.begin(), extra.end());
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(ui, made, "ui:param-group-selector", "groupsel", attributes), Lines{});
        auto* sel = dynamic_cast<CParamGroupSelector*>(made);
        recorder->listenObject(sel->getFullName(), CString("group-change"), CString("on-answer"));
        return sel;
    }
    // The "index" of each "group-change" heard since the last call.
    Texts announced() {
        Texts out;
        for (const auto& answer : recorder->answers)
            out.push_back(answer.at("index"));
        recorder->answers.clear();
        return out;
    }
};

// Values ending ";1" and ";3" name groups 0 and 2: a request for 2 is taken, one
// for 1 falls back to 0; the same index again sends nothing; a negative index is
// taken as 0.
TEST_F(GroupSelector, IndexIsCheckedAgainstTheActiveGroups) {
    groups({"Main;1", "Side;3"});
    CParamGroupSelector* sel = selector({{"active-groups-list", "ui.groups"}});
    const struct {
        int request;
        int index;
        Texts heard;
    } steps[] = {{2, 2, {"2"}}, {2, 2, {}}, {1, 0, {"0"}}, {0, 0, {}}, {5, 0, {}},
                 {2, 2, {"2"}}, {-1, 0, {"0"}}, {-1, 0, {}}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.request);
        EXPECT_EQ(takeChain(sel->setGroupIndex(step.request)), Texts{});
        EXPECT_EQ(sel->getGroupIndex(), step.index);
        EXPECT_EQ(announced(), step.heard);
    }
}

// Which values name a group: the number behind the last ";" counted from 1, in any
// of getInt's forms; a value without ";", "0", or no number names none.
TEST_F(GroupSelector, ValuesThatNameAGroup) {
    const struct {
        const char* value;
        int request;
        int index;
    } cases[] = {{"a;b;3", 2, 2},       {"hex;0x3", 2, 2},        {"octal;010", 7, 7},   {"no separator 3", 2, 0},
                 {"zero;0", 2, 0},      {"zero;0", 0, 0},         {"empty;", 2, 0},      {"word;three", 2, 0},
                 {"low;-2147483648", 2, 0}, {"high;2147483648", 2, 0}, {"one;1", 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CProducerList* list = groups({c.value});
        CParamGroupSelector* sel = selector({{"active-groups-list", list->getFullName().c_str()}});
        EXPECT_EQ(takeChain(sel->setGroupIndex(c.request)), Texts{});
        EXPECT_EQ(sel->getGroupIndex(), c.index);
        sel->release();
        list->release();
    }
}

// An empty list turns every index into 0; without a list every index of 0 or more
// is taken as it is.
TEST_F(GroupSelector, EmptyListGivesZeroAndNoListTakesAnyIndex) {
    groups({});
    CParamGroupSelector* sel = selector({{"active-groups-list", "ui.groups"}});
    EXPECT_EQ(takeChain(sel->setGroupIndex(3)), Texts{});
    EXPECT_EQ(sel->getGroupIndex(), 0);
    sel->release();
    announced();

    CParamGroupSelector* free = selector({});
    EXPECT_EQ(free->activeGroupsList, nullptr);
    EXPECT_EQ(takeChain(free->setGroupIndex(12)), Texts{});
    EXPECT_EQ(free->getGroupIndex(), 12);
    EXPECT_EQ(announced(), Texts{"12"});
}

// "group-index" sets the index (unchecked while the list is not known yet) and is
// an input only: a later index is not written back into it.
TEST_F(GroupSelector, GroupIndexAttributeIsAnInputOnly) {
    CProducerList* list = groups({"A;1", "B;2"});
    CParamGroupSelector* sel = selector({{"active-groups-list", "ui.groups"}, {"group-index", "3"}});
    // Taken during construction, before the list was looked up.
    EXPECT_EQ(sel->getGroupIndex(), 3);
    EXPECT_EQ(takeChain(sel->setGroupIndex(0)), Texts{});
    EXPECT_EQ(str(sel->getStringAttribute(CString("group-index"))), "3");
    // Set again, the attribute is checked against the list.
    EXPECT_EQ(takeChain(sel->setAttribute(CString("group-index"), 1, true)), Texts{});
    EXPECT_EQ(sel->getGroupIndex(), 1);
    EXPECT_EQ(takeChain(sel->setAttribute(CString("group-index"), 2, true)), Texts{});
    EXPECT_EQ(sel->getGroupIndex(), 0);
    EXPECT_EQ(list->values.getCount(), 2);
}

// The description's index is checked at the next change of the list or of the
// group count: a group the list no longer names falls back to 0, announced once; a
// group still named announces nothing.
TEST_F(GroupSelector, NewGroupCountOrChangedListChecksTheIndexAgain) {
    CProducerList* list = groups({"A;1", "B;2", "C;3"});
    CParamGroupSelector* sel = selector({{"active-groups-list", "ui.groups"}});
    EXPECT_EQ(takeChain(sel->setGroupIndex(2)), Texts{});
    announced();
    editor->client->updateGroupCount(3);
    EXPECT_EQ(announced(), Texts{});
    list->setItems({"A;1", "B;2"});
    EXPECT_EQ(takeChain(list->doUpdateValues()), Texts{});
    EXPECT_EQ(sel->getGroupIndex(), 0);
    EXPECT_EQ(announced(), Texts{"0"});
    EXPECT_EQ(takeChain(sel->setGroupIndex(1)), Texts{});
    EXPECT_EQ(announced(), Texts{"1"});
    // The list's values change without an announcement; the engine's report of a
    // group count, over the link, finds group 1 no longer named.
    list->values.setItemCount(1);
    editor->client->requestGroupCount();
    EXPECT_EQ(announced(), Texts{});
    pump();
    EXPECT_EQ(announced(), Texts{"0"});
    EXPECT_EQ(editor->client->getGroupCount(), 8);
}

// The description's own index other than 0 is announced while the selector is made.
TEST_F(GroupSelector, DescriptionIndexIsAnnouncedDuringConstruction) {
    recorder->listenObject(CString("ui.groupsel"), CString("group-change"), CString("on-answer"));
    kor::CObject* made = nullptr;
    EXPECT_EQ(addChild(ui, made, "ui:param-group-selector", "groupsel",
                       {{"interface-client", "ui.interface-client"}, {"group-index", "2"}}),
              Lines{});
    EXPECT_EQ(announced(), Texts{"2"});
}

// Required client and optional list: what a bad description gets.
TEST_F(GroupSelector, BadPathsFailWithTheObjectModelsMessages) {
    registerClass<CAnswerListener>("test:answer-listener");
    const struct {
        AttributeList attributes;
        const char* message;
    } cases[] = {
        {{}, "Object name attribute 'interface-client' cannot be empty."},
        {{{"interface-client", "ui.recorder"}}, "of incompatible type."},
        {{{"interface-client", "ui.interface-client"}, {"active-groups-list", "ui.nothing"}},
         "refers to a non-existent object 'ui.nothing'"},
        {{{"interface-client", "ui.interface-client"}, {"active-groups-list", "ui.interface-client"}},
         "of incompatible type."},
    };
    for (const auto& c : cases) {
        kor::CObject* made = nullptr;
        const Lines lines = addChild(ui, made, "ui:param-group-selector", "bad", c.attributes);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        bool located = false;
        for (const std::string& line : lines)
            located = located || line.rfind("Sources/UI/CParamGroupSelector( ", 0) == 0;
        EXPECT_TRUE(located);
        if (made != nullptr)
            made->release();
    }
}

} // namespace
} // namespace kortest
