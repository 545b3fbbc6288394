// The selector base on the buttons' window: buttons by count or from a title list
// with their parameter object and six commands, shown titles and identities, the
// active button from the attribute, rebuilds that keep or reset the choice, the
// left release as a user's choice, and bounded or failing input.
#include "UI/Controls/CSelector.h"

#include <utility>

#include "Support/RecordingConsole.h"
#include "UI/Controls/SelectorFixture.h"

using namespace kortest;

namespace {

typedef std::vector<std::string> Lines;

// The base class with a tag, recording every setActiveButton call.
class CRecordingSelector : public kor::CSelector {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CRecordingSelector;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CSelector::registerHandlers(table); }
    unsigned long setActiveButton(int index, bool isUser) override {
        calls.push_back(std::to_string(index) + (isUser ? " user" : ""));
        return kor::CSelector::setActiveButton(index, isUser);
    }
    Lines take() {
        Lines out;
        out.swap(calls);
        return out;
    }
    Lines calls;

protected:
    CRecordingSelector() = default;
};

class SelectorBase : public SelectorTest {
protected:
    void SetUp() override {
        SelectorTest::SetUp();
        registerClass<CRecordingSelector>("test:selector");
    }
    CRecordingSelector* make(const TextAttributes& attributes, Lines* failure = nullptr) {
        return selector<CRecordingSelector>("test:selector", "sel", attributes, failure);
    }
};

// Without a list, "button-count" buttons titled "?", side by side from the left;
// each named "button" with its "run-event-params" (its index) and the six
// commands that send the selector's events.
TEST_F(SelectorBase, CountWithoutAListMakesQuestionMarkButtonsWithTheirCommands) {
    CRecordingSelector* s = make({{"button-count", "3"}});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getButtonCount(), 3);
    EXPECT_EQ(shownTitles(s), "?|?|?");
    EXPECT_EQ(shownTitles(s, "real-title"), "?|?|?");
    EXPECT_EQ(actives(s), "000");
    const struct {
        const char* name;
        const char* onEvent;
        const char* runEvent;
    } commands[] = {{"cmd-release", "mouse-release", "button-released"},
                    {"cmd-cancel", "mouse-cancel-r", "button-cancelled-r"},
                    {"cmd-press-r", "mouse-press-r", "button-pressed-r"},
                    {"cmd-release-r", "mouse-release-r", "button-released-r"},
                    {"cmd-enter", "mouse-enter", "button-enter"},
                    {"cmd-exit", "mouse-exit", "button-exit"}};
    double lastLeft = -1.0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* button = dynamic_cast<kor::CButton*>(s->getButton(i));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getParent(), s);
        EXPECT_EQ(attribute(button, "name").substr(0, 6), "button");
        ASSERT_EQ(str(button->getChild(button->getChildCount() - 7)->getFullName()),
                  str(button->getFullName()) + ".run-event-params");
        EXPECT_EQ(attribute(button->getChild(button->getChildCount() - 7), "index"), std::to_string(i));
        for (int c = 0; c < 6; ++c) {
            const kor::CObject* command = button->getChild(button->getChildCount() - 6 + c);
            EXPECT_EQ(attribute(command, "name"), commands[c].name);
            EXPECT_EQ(attribute(command, "on-event"), commands[c].onEvent);
            EXPECT_EQ(attribute(command, "run-event"), commands[c].runEvent);
            EXPECT_EQ(attribute(command, "run-event-target"), "ui.main.sel");
            EXPECT_EQ(attribute(command, "run-event-params"), str(button->getFullName()) + ".run-event-params");
        }
        // Placed "left": each button to the right of the one before.
        EXPECT_GT(button->viewArea->totalRect.x, lastLeft);
        lastLeft = button->viewArea->totalRect.x;
        EXPECT_EQ(attribute(button, "width"), "40");
    }
    // Only "active-button" chose: -1, none.
    EXPECT_EQ(s->activeButton, -1);
    // The first rebuild's refresh (nothing chosen yet), then the attribute's -1.
    EXPECT_EQ(s->take(), (Lines{"-2", "-1"}));
}

// The shown title is the part before the last separator; the whole text stays the
// button's "real-title".
TEST_F(SelectorBase, TitlesShowThePartBeforeTheLastSeparator) {
    const struct {
        const char* separator;
        const char* title;
        const char* shown;
        const char* identity;
    } cases[] = {{";", "Main;1", "Main", "1"},         {";", "Side", "Side", "Side"},
                 {";", "a;b;3", "a;b", "3"},           {";", "trailing;", "trailing", ""},
                 {"", "Main;1", "Main;1", "Main;1"},   {"::", "x::y::z", "x::y", ":z"},
                 {";", "", "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.separator) + " " + c.title);
        titles("list", {c.title});
        CRecordingSelector* s = make({{"button-title-list", "ui.list"}, {"separator-char", c.separator}});
        ASSERT_EQ(s->getButtonCount(), 1);
        EXPECT_EQ(shownTitles(s), c.shown);
        EXPECT_EQ(shownTitles(s, "real-title"), c.title);
        EXPECT_EQ(str(kor::CSelector::identityOf(kor::CString(c.title), kor::CString(c.separator))), c.identity);
        s->release();
        ui->findObjectInternal(kor::CString(".list"))->release();
    }
}

// "active-button" from the description selects after the first rebuild; later
// settings select in the same way; the index already active touches no button;
// -1 or an index at or above the count leaves none.
TEST_F(SelectorBase, ActiveButtonAttributeSelects) {
    CRecordingSelector* s = make({{"button-count", "3"}, {"active-button", "2"}});
    EXPECT_EQ(actives(s), "001");
    EXPECT_EQ(s->take(), (Lines{"-2", "2"}));
    // A button the selector would switch off if it walked the row again.
    auto* first = dynamic_cast<kor::CButton*>(s->getButton(0));
    first->isActive = true;
    EXPECT_EQ(takeChain(s->setAttribute(kor::CString("active-button"), 2, true)), Lines{});
    EXPECT_TRUE(first->isActive) << "the index already active set button attributes";
    first->isActive = false;
    s->take();
    const struct {
        int index;
        const char* actives;
        int active;
    } steps[] = {{0, "100", 0}, {-1, "000", -1}, {1, "010", 1}, {3, "000", -1}, {2, "001", 2}, {99, "000", -1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.index);
        EXPECT_EQ(takeChain(s->setAttribute(kor::CString("active-button"), step.index, true)), Lines{});
        EXPECT_EQ(actives(s), step.actives);
        EXPECT_EQ(s->activeButton, step.active);
        EXPECT_EQ(s->take(), Lines{std::to_string(step.index)});
    }
}

// A refill keeps the choice while the active button's identity stays; another
// identity at the active index, or a list too short for it, moves the choice to
// the first button as a user's choice; an empty list leaves none.
TEST_F(SelectorBase, RefillsKeepOrResetTheChoiceByIdentity) {
    const Lines start = {"Alpha;1", "Beta;2", "Gamma;3"};
    const struct {
        const char* name;
        const char* separator;
        Lines refill;
        const char* actives;
        Lines calls;
    } cases[] = {
        {"the same strings", ";", start, "010", {"1"}},
        {"a new name, the same identity", ";", {"Alpha;1", "Renamed;2", "Gamma;3"}, "010", {"1"}},
        {"another identity", ";", {"Alpha;1", "Beta;5", "Gamma;3"}, "100", {"1", "0 user"}},
        {"a shorter list", ";", {"Alpha;1"}, "1", {"1", "0 user"}},
        {"an empty list", ";", {}, "", {"1", "0 user"}},
        {"no separator: the whole text", "", {"Alpha;1", "Beta;2 ", "Gamma;3"}, "100", {"1", "0 user"}},
        {"no separator, the same text", "", start, "010", {"1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CProducerList* list = titles("list", start);
        CRecordingSelector* s = make({{"button-title-list", "ui.list"}, {"separator-char", c.separator}});
        EXPECT_EQ(clickButton(s, 1), Lines{});
        s->take();
        refill(list, c.refill);
        // The list announces only a change: the same texts are rebuilt on request.
        if (c.refill == start)
            EXPECT_EQ(takeChain(s->runEvent(kor::CString("rebuild-buttons"))), Lines{});
        EXPECT_EQ(actives(s), c.actives);
        EXPECT_EQ(s->activeButton, static_cast<int>(std::string(c.actives).find('1')));
        EXPECT_EQ(s->take(), c.calls);
        // The old buttons leave after the event; the new ones stay.
        runLoop();
        EXPECT_EQ(s->getChildCount(), static_cast<int>(c.refill.size()));
        s->release();
        list->release();
    }
}

// A left release selects as a user's choice; hover and right-button events do
// nothing in the base; an unreadable index leaves no button active.
TEST_F(SelectorBase, LeftReleaseSelectsAndOtherEventsDoNothing) {
    CRecordingSelector* s = make({{"button-count", "3"}, {"is-right-click-allowed", "true"}});
    s->take();
    EXPECT_EQ(clickButton(s, 2), Lines{});
    EXPECT_EQ(actives(s), "001");
    EXPECT_EQ(s->take(), Lines{"2 user"});
    kor::CObject* first = s->getButton(0);
    for (const char* event : {"mouse-enter", "mouse-press-r", "mouse-release-r", "mouse-cancel-r", "mouse-exit"})
        EXPECT_EQ(ButtonTest::click(first, event), Lines{}) << event;
    EXPECT_EQ(actives(s), "001");
    EXPECT_EQ(s->take(), Lines{});
    kor::CMap<kor::CString, kor::CAttribute> args;
    args.insertNode("index")->value.setString("two");
    EXPECT_EQ(takeChain(s->runEvent(kor::CString("button-released"), args)), Lines{});
    EXPECT_EQ(actives(s), "000");
    EXPECT_EQ(s->take(), Lines{"-1 user"});
}

// Counts from outside are bounded: at most 64 buttons with one log line, none
// for a count of zero or less.
TEST_F(SelectorBase, CountsAreBounded) {
    RecordingConsole console;
    const struct {
        const char* count;
        int list;
        int buttons;
        size_t logLines;
    } cases[] = {{"1000000", 0, 64, 1}, {"64", 0, 64, 0}, {"0", 0, 0, 0},     {"-5", 0, 0, 0},
                 {"x", 0, 0, 0},        {"3", 100, 64, 1}, {"2147483647", 0, 64, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        console.clear();
        std::vector<std::string> values;
        for (int i = 0; i < c.list; ++i)
            values.push_back("t" + std::to_string(i));
        CProducerList* list = c.list > 0 ? titles("list", values) : nullptr;
        CRecordingSelector* s =
            make({{"button-count", c.count}, {"button-title-list", list != nullptr ? "ui.list" : ""}});
        EXPECT_EQ(s->getButtonCount(), c.buttons);
        size_t cut = 0;
        for (const std::string& line : console.lines())
            cut += line.find("Selector buttons cut") != std::string::npos;
        EXPECT_EQ(cut, c.logLines);
        s->release();
        if (list != nullptr)
            list->release();
    }
}

// Initialisation fails for a missing button template and for a title list that
// is no value list; a rebuild that fails part-way keeps the buttons it made and
// never touches the released ones again.
TEST_F(SelectorBase, FailuresAndAPartialRebuild) {
    Lines failure;
    make({{"button-count", "2"}, {"button-tag", "test:no-such-template"}}, &failure);
    ASSERT_FALSE(failure.empty());
    EXPECT_NE(failure.front().find("Run-time template 'test:no-such-template' does not exist."), std::string::npos)
        << failure.front();
    make({{"button-title-list", "ui.groups-heard"}}, &failure);
    ASSERT_FALSE(failure.empty());
    EXPECT_NE(failure.front().find("incompatible type"), std::string::npos) << failure.front();
    make({{"button-title-list", "ui.nothing"}}, &failure);
    ASSERT_FALSE(failure.empty());
    EXPECT_NE(failure.front().find("non-existent object"), std::string::npos) << failure.front();

    CProducerList* list = titles("list", {"a", "b", "c"});
    CRecordingSelector* s = make({{"button-title-list", "ui.list"}, {"button-tag", "test:failing-button"}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(clickButton(s, 2), Lines{});
    list->setItems({"x", "fail", "z"});
    EXPECT_FALSE(takeChain(list->doUpdateValues()).empty());
    ASSERT_EQ(s->getButtonCount(), 1);
    EXPECT_EQ(shownTitles(s, "real-title"), "x");
    runLoop();
    // The old row and the failed button are gone; the one made stays.
    ASSERT_EQ(s->getChildCount(), 1);
    EXPECT_EQ(s->getChild(0), s->getButton(0));
    EXPECT_EQ(takeChain(s->setAttribute(kor::CString("active-button"), 0, true)), Lines{});
    EXPECT_EQ(actives(s), "1");
}

// A button that leaves the tree by other means is forgotten, not left dangling.
TEST_F(SelectorBase, AButtonReleasedFromOutsideIsForgotten) {
    CRecordingSelector* s = make({{"button-count", "3"}});
    s->getButton(1)->release();
    EXPECT_EQ(s->getButton(1), nullptr);
    EXPECT_EQ(takeChain(s->setAttribute(kor::CString("active-button"), 2, true)), Lines{});
    EXPECT_EQ(actives(s), "0-1");
    EXPECT_EQ(takeChain(s->runEvent(kor::CString("rebuild-buttons"))), Lines{});
    runLoop();
    EXPECT_EQ(s->getChildCount(), 3);
}

} // namespace
