// The attribute doubler: its "value" forwarded to the targets' "attr".
#include "Support/ObjectEvents.h"

#include "Core/Objects/CAttrDoubler.h"

#include <algorithm>

namespace kortest {
namespace {

// The fixture tree has root with children window and other, and view sits under window. From view,
// "^^" reaches window and "/other" reaches root's child, as the first test asserts.
class AttrDoublerTest : public ObjectTreeTest {
protected:
    void SetUp() override {
        ObjectTreeTest::SetUp();
        root = makeRoot();
        window = make(root, "core:object", "window");
        view = make(window, "core:object", "view");
        other = make(root, "core:object", "other");
    }
    // Creates a CAttrDoubler named "doubler" under parent with the given attributes and stores it
    // in doubler. It returns the creation's result code, which every test passes to takeChain and
    // expects as an empty list on success.
    unsigned long makeDoubler(CObject* parent,
                              std::initializer_list<std::pair<const char*, const char*>> values,
                              CAttrDoubler*& doubler) {
        const CMap<CString, CAttribute> map = attrs(values);
        return parent->createChild(doubler, "core:attr-doubler", "doubler", false, &map, nullptr);
    }
    // Reads the attribute as text through str, so a value set as the int 30 compares equal to
    // "30".
    std::string attr(CObject* object, const char* name) { return str(object->getStringAttribute(name)); }

    CObject* root = nullptr;
    CObject* window = nullptr;
    CObject* view = nullptr;
    CObject* other = nullptr;
};

TEST_F(AttrDoublerTest, ForwardsItsValueToEveryTargetAtInitAndOnEachChange) {
    CAttrDoubler* d = nullptr;
    // The target text has blanks at both ends and between the paths. Getting exactly two targets
    // shows the paths are split on whitespace and the blanks ignored.
    ASSERT_EQ(takeChain(makeDoubler(
                  view, {{"value", "12"}, {"target", "  ^^   /other "}, {"attr", "scroller-width"}}, d)),
              std::vector<std::string>{});
    ASSERT_EQ(d->getTargetCount(), 2);
    EXPECT_EQ(d->getTarget(0), window);
    EXPECT_EQ(d->getTarget(1), other);
    // Both targets already hold "12" right after creation, before "value" is ever changed.
    EXPECT_EQ(attr(window, "scroller-width"), "12");
    EXPECT_EQ(attr(other, "scroller-width"), "12");

    EXPECT_EQ(d->setAttribute("value", 30, true), 0u);
    EXPECT_EQ(attr(window, "scroller-width"), "30");
    EXPECT_EQ(attr(other, "scroller-width"), "30");
}

TEST_F(AttrDoublerTest, PassesOnAValueThatArrivesThroughAScheme) {
    EXPECT_EQ(view->setAttribute("width", 100, true), 0u);
    CAttrDoubler* d = nullptr;
    // The braced value is a scheme over view's width. Changing only width later moves the target
    // from 100 to 140, so the doubler follows the scheme's result, not just direct sets of
    // "value".
    ASSERT_EQ(takeChain(makeDoubler(
                  view, {{"value", "{*/^ width}"}, {"target", "^^"}, {"attr", "scroller-width"}}, d)),
              std::vector<std::string>{});
    EXPECT_EQ(attr(window, "scroller-width"), "100");
    EXPECT_EQ(view->setAttribute("width", 140, true), 0u);
    EXPECT_EQ(attr(window, "scroller-width"), "140");
}

TEST_F(AttrDoublerTest, SetsTheTargetsInTheOrderWrittenAndStopsAtARefusal) {
    CObject* first = make(root, "test:recorder", "first");
    CObject* second = make(root, "test:recorder", "second");
    CAttrDoubler* d = nullptr;
    // The targets are written second, then first. getTarget(0) being second and the recorder log
    // order show they are kept and set in the written order.
    ASSERT_EQ(takeChain(makeDoubler(view, {{"target", "/second /first"}, {"attr", "x"}}, d)),
              std::vector<std::string>{});
    ASSERT_EQ(d->getTargetCount(), 2);
    EXPECT_EQ(d->getTarget(0), second);
    CTestRecorder::log().clear();
    EXPECT_EQ(d->setAttribute("value", "v", true), 0u);
    EXPECT_EQ(CTestRecorder::log(), (std::vector<std::string>{"second=v", "first=v"}));

    CTestRecorder::log().clear();
    // A recorder refuses the value "refuse", and the chain's first line is "refused". Only second
    // logged it and first still holds "v", so forwarding stops at the first refusal.
    const auto lines = takeChain(d->setAttribute("value", "refuse", true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "refused");
    EXPECT_EQ(CTestRecorder::log(), std::vector<std::string>{"second=refuse"});
    EXPECT_EQ(attr(first, "x"), "v");
}

TEST_F(AttrDoublerTest, NoTargetIsAnError) {
    // An empty target list and an all-blank one must both give the same error.
    for (const char* target : {"", "   "}) {
        CAttrDoubler* d = nullptr;
        const auto lines = takeChain(makeDoubler(view, {{"target", target}, {"attr", "x"}}, d));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "No target objects specified.");
    }
}

TEST_F(AttrDoublerTest, MissingTargetNamesItsPathAndKeepsTheTargetsFoundBefore) {
    CAttrDoubler* d = nullptr;
    const auto lines = takeChain(makeDoubler(view, {{"target", "^^ nowhere"}, {"attr", "x"}}, d));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Target object 'nowhere' not found.");
    // Creation reported an error, yet the doubler still exists under view. It keeps the window
    // target resolved before the missing path.
    CAttrDoubler* made = dynamic_cast<CAttrDoubler*>(view->findObjectInternal(".doubler"));
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->getTargetCount(), 1);
    EXPECT_EQ(made->getTarget(0), window);
}

TEST_F(AttrDoublerTest, WithoutAttrItLogsOnceAndForwardsNothing) {
    RecordingConsole console;
    CAttrDoubler* d = nullptr;
    ASSERT_EQ(takeChain(makeDoubler(view, {{"value", "5"}, {"target", "^^"}}, d)),
              std::vector<std::string>{});
    // Only lines logged during creation are counted, because the value change comes after this
    // snapshot.
    const std::vector<std::string> lines = console.lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find("attr not found: attr (string)") == 0; }),
        1);
    EXPECT_EQ(d->setAttribute("value", "6", true), 0u);
    // After a change, window has no attribute under an empty name and keeps only its two own
    // attributes, so nothing was forwarded.
    EXPECT_EQ(window->getAttribute(""), nullptr);
    EXPECT_EQ(window->getAttributes().getCount(), 2); // "name" and "full-name" only
}

} // namespace
} // namespace kortest
