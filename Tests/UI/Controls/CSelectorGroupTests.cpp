// The channel-group selector and the parameter group selector in step both ways,
// titles that carry no group number, and the right-button coupling to an
// opposite selector, driven through the buttons' mouse events; golden pictures of
// two coupled rows with their titles in the product's font.
#include "UI/Controls/CSelectorGroup.h"

#include "Support/GoldenImages.h"
#include "Support/RecordingConsole.h"
#include "Support/ScopedUIScale.h"
#include "UI/Controls/SelectorFixture.h"
#include "UI/Graphics/GeneratedGraphics.h"

using namespace kortest;

namespace {

typedef std::vector<std::string> Lines;
typedef std::vector<int> Heard;

class SelectorGroup : public SelectorTest {
protected:
    // A channel-group selector with the product's settings on a title list.
    kor::CSelectorGroup* make(const char* name, const char* list, const TextAttributes& more = {}) {
        TextAttributes attributes = {{"button-title-list", list},
                                     {"separator-char", ";"},
                                     {"group-selector", "ui.groupsel"},
                                     {"group-selector-opposite", ""}};
        attributes.insert(attributes.end(), more.begin(), more.end());
        return selector<kor::CSelectorGroup>("ui:selector-group", name, attributes);
    }
};

// The current group's button after initAttrs; a click sets the group once and the
// "group-change" that comes back changes nothing; a "group-change" selects its
// button without setting the group back; an unknown group leaves the choice;
// clicking the active button sets nothing.
TEST_F(SelectorGroup, ButtonsAndTheGroupSelectorStayInStep) {
    titles("titles", {"Kick;1", "Bass;2", "Synth;3"});
    kor::CParamGroupSelector* groups = groupSelector(1);
    kor::CSelectorGroup* s = make("sel", "ui.titles");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(shownTitles(s), "Kick|Bass|Synth");
    EXPECT_EQ(actives(s), "010");
    EXPECT_EQ(groupsHeard->take(), Heard{});

    EXPECT_EQ(clickButton(s, 2), Lines{});
    EXPECT_EQ(groups->getGroupIndex(), 2);
    EXPECT_EQ(groupsHeard->take(), Heard{2});
    EXPECT_EQ(actives(s), "001");
    EXPECT_EQ(s->activeButton, 2);

    EXPECT_EQ(clickButton(s, 2), Lines{});
    EXPECT_EQ(groupsHeard->take(), Heard{});

    // The group selector stays at 2: a group set back would move it and be heard.
    const struct {
        int index;
        const char* actives;
    } changes[] = {{0, "100"}, {7, "100"}, {-1, "100"}, {1, "010"}, {2147483647, "010"}, {-2147483647 - 1, "010"}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.index);
        EXPECT_EQ(send(s, "group-change", change.index), Lines{});
        EXPECT_EQ(actives(s), change.actives);
        EXPECT_EQ(groups->getGroupIndex(), 2);
        EXPECT_EQ(groupsHeard->take(), Heard{});
    }
    // A change of the group selector itself reaches the buttons.
    EXPECT_EQ(takeChain(groups->setGroupIndex(0)), Lines{});
    EXPECT_EQ(groupsHeard->take(), Heard{0});
    EXPECT_EQ(actives(s), "100");
}

// A reorder of the titles while the group stays: that group's button becomes
// active at its new place, and no group is set.
TEST_F(SelectorGroup, AReorderKeepsTheGroupsButton) {
    CProducerList* list = titles("titles", {"Kick;1", "Bass;2", "Synth;3"});
    kor::CParamGroupSelector* groups = groupSelector(2);
    kor::CSelectorGroup* s = make("sel", "ui.titles");
    EXPECT_EQ(actives(s), "001");
    refill(list, {"Synth;3", "Kick;1", "Bass;2"});
    EXPECT_EQ(actives(s), "100");
    EXPECT_EQ(shownTitles(s), "Synth|Kick|Bass");
    EXPECT_EQ(groups->getGroupIndex(), 2);
    EXPECT_EQ(groupsHeard->take(), Heard{});
    // The current group gone and another at its old place: the first button, as a
    // user's choice, and its group becomes the current one.
    refill(list, {"Bass;2", "Kick;1"});
    EXPECT_EQ(actives(s), "10");
    EXPECT_EQ(groups->getGroupIndex(), 1);
    EXPECT_EQ(groupsHeard->take(), Heard{1});
}

// Titles that carry no group number stand for group -1, which the group selector
// takes as 0; a bad "group-index" is held by the group selector; neither crashes.
TEST_F(SelectorGroup, TitlesWithoutNumbersAndBadGroupIndices) {
    const struct {
        const char* title;
        long long number;
    } numbers[] = {{"A;x", 0},  {"B", 0},       {"C;0", 0},        {"D;", 0},
                   {"E;12", 12}, {"F;0x10", 16}, {"G;2147483648", -2147483648LL}, {"H;-3", -3}};
    for (const auto& n : numbers)
        EXPECT_EQ(kor::CSelectorGroup::groupNumberOf(kor::CString(n.title)), n.number) << n.title;

    titles("titles", {"A;x", "B", "Main;1"});
    kor::CParamGroupSelector* groups = groupSelector(-5);
    EXPECT_EQ(groups->getGroupIndex(), 0);
    kor::CSelectorGroup* s = make("sel", "ui.titles");
    EXPECT_EQ(actives(s), "001");
    EXPECT_EQ(takeChain(groups->setGroupIndex(3)), Lines{});
    groupsHeard->take();
    EXPECT_EQ(actives(s), "001");
    // Choosing "B" asks for group -1: the group selector takes 0, whose button then
    // becomes active.
    EXPECT_EQ(clickButton(s, 1), Lines{});
    EXPECT_EQ(groups->getGroupIndex(), 0);
    EXPECT_EQ(groupsHeard->take(), Heard{0});
    EXPECT_EQ(actives(s), "001");
    EXPECT_EQ(send(s, "group-change", -5), Lines{});
    EXPECT_EQ(actives(s), "001");
}

// Without a group selector the buttons switch on clicks and nothing else happens;
// a group selector that is none fails initAttrs.
TEST_F(SelectorGroup, WithoutAGroupSelector) {
    titles("titles", {"Kick;1", "Bass;2"});
    kor::CParamGroupSelector* groups = groupSelector(1);
    kor::CSelectorGroup* s = make("sel", "ui.titles", {{"group-selector", ""}});
    EXPECT_EQ(actives(s), "00");
    EXPECT_EQ(clickButton(s, 0), Lines{});
    EXPECT_EQ(actives(s), "10");
    EXPECT_EQ(groups->getGroupIndex(), 1);
    EXPECT_EQ(takeChain(groups->setGroupIndex(0)), Lines{});
    EXPECT_EQ(takeChain(groups->setGroupIndex(1)), Lines{});
    EXPECT_EQ(actives(s), "10");
    Lines failure;
    selector<kor::CSelectorGroup>("ui:selector-group", "bad",
                                  {{"button-title-list", "ui.titles"}, {"group-selector", "ui.titles"}}, &failure);
    ASSERT_FALSE(failure.empty());
    EXPECT_NE(failure.front().find("incompatible type"), std::string::npos) << failure.front();
}

class SelectorGroupCoupling : public SelectorGroup {
protected:
    void SetUp() override {
        SelectorGroup::SetUp();
        if (HasFatalFailure())
            return;
        titles("titles", {"Kick;1", "Bass;2", "Synth;3"});
        groupSelector(0);
        opposite = selector<kor::CSelectorGroup>(
            "ui:selector-group", "opposite",
            {{"button-title-list", "ui.titles"}, {"separator-char", ";"}, {"group-selector", "ui.groupsel"},
             {"outer-border", "L10 T50"}});
        groupsHeard->take();
    }
    static std::string tempPushed(const kor::CSelector* s) {
        std::string text;
        for (int i = 0; i < s->getButtonCount(); ++i)
            text += dynamic_cast<kor::CButton*>(s->getButton(i))->isTempPushed ? "1" : "0";
        return text;
    }
    kor::CSelectorGroup* opposite = nullptr;
};

// A right press shows "temp-pushed" on the opposite's button; leaving and entering
// that button takes it away and back, other buttons change nothing; the release
// selects there and sets its group; a cancel selects nothing.
TEST_F(SelectorGroupCoupling, RightButtonShowsAndSelectsOnTheOpposite) {
    kor::CSelectorGroup* s = make("sel", "ui.titles",
                                  {{"group-selector", ""}, {"group-selector-opposite", "ui.main.opposite"},
                                   {"is-right-click-allowed", "true"}});
    kor::CObject* b1 = s->getButton(1);
    kor::CObject* b2 = s->getButton(2);
    EXPECT_EQ(opposite->activeButton, 0);
    const struct {
        kor::CObject* button;
        const char* event;
        const char* pushed;
        int rightPressed;
    } steps[] = {{b2, "mouse-press-r", "001", 2}, {b2, "mouse-exit", "000", 2},  {b1, "mouse-enter", "000", 2},
                 {b1, "mouse-exit", "000", 2},    {b2, "mouse-enter", "001", 2}, {b2, "mouse-release-r", "000", -1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.event);
        EXPECT_EQ(ButtonTest::click(step.button, step.event), Lines{});
        EXPECT_EQ(tempPushed(opposite), step.pushed);
        EXPECT_EQ(s->rightPressedIndex, step.rightPressed);
    }
    EXPECT_EQ(actives(opposite), "001");
    EXPECT_EQ(groupsHeard->take(), Heard{2});
    EXPECT_EQ(actives(s), "000");

    EXPECT_EQ(ButtonTest::click(b1, "mouse-press-r"), Lines{});
    EXPECT_EQ(tempPushed(opposite), "010");
    EXPECT_EQ(ButtonTest::click(b1, "mouse-cancel-r"), Lines{});
    EXPECT_EQ(tempPushed(opposite), "000");
    EXPECT_EQ(s->rightPressedIndex, -1);
    EXPECT_EQ(actives(opposite), "001");
    EXPECT_EQ(groupsHeard->take(), Heard{});
}

// Without an opposite selector right-button events only set and clear the index;
// a path that finds none logs each attempt; an opposite that has left the tree is
// not reached.
TEST_F(SelectorGroupCoupling, WithoutAnOppositeOnlyTheIndexChanges) {
    RecordingConsole console;
    const struct {
        const char* path;
        size_t logLines;
    } cases[] = {{"", 0}, {"ui.main.nothing", 3}, {"ui.titles", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        console.clear();
        kor::CSelectorGroup* s = make("sel", "ui.titles",
                                      {{"group-selector-opposite", c.path}, {"is-right-click-allowed", "true"}});
        kor::CObject* b1 = s->getButton(1);
        EXPECT_EQ(ButtonTest::click(b1, "mouse-press-r"), Lines{});
        EXPECT_EQ(s->rightPressedIndex, 1);
        EXPECT_EQ(ButtonTest::click(b1, "mouse-exit"), Lines{});
        EXPECT_EQ(ButtonTest::click(b1, "mouse-release-r"), Lines{});
        EXPECT_EQ(s->rightPressedIndex, -1);
        EXPECT_EQ(actives(s), "100");
        EXPECT_EQ(actives(opposite), "100");
        EXPECT_EQ(tempPushed(opposite), "000");
        size_t notFound = 0;
        for (const std::string& line : console.lines())
            if (line.find("Opposite group selector not found: ") != std::string::npos) {
                ++notFound;
                EXPECT_EQ(line, std::string("Opposite group selector not found: ") + c.path + " // ui.main.sel");
            }
        EXPECT_EQ(notFound, c.logLines);
        s->release();
    }
    kor::CSelectorGroup* s = make("sel", "ui.titles",
                                  {{"group-selector-opposite", "ui.main.opposite"}, {"is-right-click-allowed", "true"}});
    EXPECT_EQ(ButtonTest::click(s->getButton(1), "mouse-press-r"), Lines{});
    EXPECT_EQ(tempPushed(opposite), "010");
    opposite->release();
    opposite = nullptr;
    EXPECT_EQ(ButtonTest::click(s->getButton(1), "mouse-release-r"), Lines{});
    EXPECT_EQ(s->oppositeSelector, nullptr);
}

} // namespace

namespace {

// Two rows of channel-group buttons as a user sees them, their titles in the
// product's small font (built at the scale in force): the upper one with the
// current group's button active, the lower one coupled to it, its third button
// shown pushed while the right button is held on the upper row's third.
class SelectorGroupGolden : public SelectorGroup {
protected:
    Framebuffer drawRows() {
        if (!productFonts.build()) {
            ADD_FAILURE() << "the product's generated fonts are not there";
            return Framebuffer();
        }
        titles("titles", {"Kick;1", "Bass;2", "Synth;3", "Pad;4"});
        groupSelector(1);
        kor::CSelectorGroup* lower = selector<kor::CSelectorGroup>(
            "ui:selector-group", "lower",
            {{"button-title-list", "ui.titles"}, {"separator-char", ";"}, {"group-selector", ""},
             {"button-width", "60"}, {"outer-border", "L10 T60"}, {"font-name", "shared::font.small"}});
        kor::CSelectorGroup* upper =
            make("upper", "ui.titles",
                 {{"button-width", "60"}, {"group-selector-opposite", "ui.main.lower"},
                  {"is-right-click-allowed", "true"}, {"font-name", "shared::font.small"}});
        EXPECT_EQ(ButtonTest::click(upper->getButton(2), "mouse-press-r"), Lines{});
        EXPECT_EQ(actives(upper), "0100");
        EXPECT_EQ(actives(lower), "0000");
        layoutNow();
        return renderWindow();
    }

    // Released after the editor tree, whose labels hold them.
    ProductFonts productFonts;
};

// Only rounding in the merges may differ between compilers.
constexpr int kSelectorTolerance = 2;

TEST_F(SelectorGroupGolden, GoldenRowsAtScale1) {
    EXPECT_TRUE(matchesGolden(drawRows(), "UI/Controls/SelectorRows100", kSelectorTolerance));
}

TEST_F(SelectorGroupGolden, GoldenRowsAtScale125) {
    ScopedUIScale ui(1.25);
    EXPECT_TRUE(matchesGolden(drawRows(), "UI/Controls/SelectorRows125", kSelectorTolerance));
}

} // namespace
