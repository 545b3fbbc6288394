/*
 * Covers scheme links: an attribute whose value holds "{*...}" follows an attribute of another
 * object, and processSchemeAttribute links a whole list of attributes at once. The scheme object
 * records its followers in getSchemeUsers, and the follower records its sources in
 * getSchemesFollowed. A change on the scheme is copied into each follower during the scheme's own
 * setAttribute call, which runs the follower's handler, and an error from a follower comes back
 * from that call. Links to self, to nothing, in a circle or to a read-only scheme are not made,
 * and releasing either end clears the link from the other's list.
 */
#include "Support/ObjectClasses.h"

namespace kortest {
namespace {

class CObjectSchemes : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestClasses();
        parent = addObject(root.root, "core:object", "window");
        child = addObject(parent, "test:widget", "view");
        // Clearing the recorded handler calls leaves only what the test itself triggers.
        handlerCalls().clear();
    }

    static std::string text(const CObject* object, const char* attribute) {
        const CAttribute* value = object->getAttribute(attribute);
        // Tells an absent attribute apart from one holding a non-text value, so the checks can
        // separate "not linked" from "linked but empty".
        return value == nullptr ? "<missing>" : value->getString() ? str(*value->getString()) : "<not text>";
    }

    SharedRootScope shared;
    RootScope root;
    CObject* parent = nullptr;
    CObject* child = nullptr;
};

TEST_F(CObjectSchemes, FollowersReceiveEveryChangeAtOnce) {
    ASSERT_EQ(parent->setAttribute("title", "OK", false), 0u);
    ASSERT_EQ(child->setAttribute("a", "Preset Manager - {*/^ title}", false), 0u);
    // On the first read, the referenced value is spliced into the surrounding text.
    EXPECT_EQ(text(child, "a"), "Preset Manager - OK");
    EXPECT_TRUE(handlerCalls().empty());
    // The parent's setter defers its own handler, but the follower's runs now, and
    // the follower takes the value whole.
    ASSERT_EQ(parent->setAttribute("title", "Changed", false), 0u);
    EXPECT_EQ(text(child, "a"), "Changed");
    // Each entry reads full name, attribute and new value; here the view's handler for "a" ran
    // exactly once.
    EXPECT_EQ(handlerCalls(), std::vector<std::string>{"window.view:a=Changed"});
    // The forwarded value keeps its kind.
    ASSERT_EQ(parent->setAttribute("title", 3, false), 0u);
    EXPECT_EQ(child->getAttribute("a")->getKind(), CAttribute::kInt);
}

TEST_F(CObjectSchemes, AttachingToAMissingAttributeStillFollowsIt) {
    ASSERT_EQ(child->setAttribute("b", "{*/^ later}", false), 0u);
    // The window has no "later" yet, so the follower reads empty, but the link is still made.
    EXPECT_EQ(text(child, "b"), "");
    ASSERT_EQ(parent->setAttribute("later", "now", true), 0u);
    EXPECT_EQ(text(child, "b"), "now");
}

TEST_F(CObjectSchemes, MalformedOrForbiddenReferencesAttachNothing) {
    ASSERT_EQ(parent->setAttribute("title", "T", false), 0u);
    ASSERT_EQ(child->setAttribute("x", "{*/^}", false), 0u);
    // A reference without an attribute name reads empty and links nothing.
    EXPECT_EQ(text(child, "x"), "");
    ASSERT_EQ(child->setAttribute("y", "{*/nowhere title}", false), 0u);
    ASSERT_EQ(child->setAttribute("z", "{*/. title}", false), 0u); // itself
    // Neither the bad path of y nor the self reference of z left a link on either side.
    EXPECT_TRUE(parent->getSchemeUsers().getCount() == 0);
    EXPECT_EQ(child->getSchemesFollowed().getCount(), 0);
    // "scheme" reads empty but attaches.
    ASSERT_EQ(parent->setAttribute("scheme", "S", false), 0u);
    ASSERT_EQ(child->setAttribute("s", "{*/^ scheme}", false), 0u);
    EXPECT_EQ(text(child, "s"), "");
    ASSERT_EQ(parent->setAttribute("scheme", "S2", false), 0u);
    EXPECT_EQ(text(child, "s"), "S2");
}

TEST_F(CObjectSchemes, ASchemeAttributeFollowsIntoOneAttributePerFollower) {
    ASSERT_EQ(parent->setAttribute("title", "T", false), 0u);
    ASSERT_EQ(child->setAttribute("first", "{*/^ title}", false), 0u);
    ASSERT_EQ(child->setAttribute("second", "{*/^ title}", false), 0u);
    // Each follower object has one slot per scheme attribute: the link made for "second" replaced
    // the one for "first", so only "second" receives "U" while "first" keeps "T".
    ASSERT_EQ(parent->setAttribute("title", "U", false), 0u);
    EXPECT_EQ(text(child, "first"), "T");
    EXPECT_EQ(text(child, "second"), "U");
}

TEST_F(CObjectSchemes, ChangesForwardThroughEveryLevel) {
    CObject* grandchild = addObject(child, "core:object", "leaf");
    ASSERT_EQ(parent->setAttribute("color", "red", false), 0u);
    ASSERT_EQ(child->setAttribute("color", "{*/^ color}", false), 0u);
    ASSERT_EQ(grandchild->setAttribute("color", "{*/^ color}", false), 0u);
    // The grandchild follows the child, which follows the window, so one change on the window
    // travels across two links.
    EXPECT_EQ(text(grandchild, "color"), "red");
    ASSERT_EQ(parent->setAttribute("color", "blue", false), 0u);
    EXPECT_EQ(text(grandchild, "color"), "blue");
    // A base name instead of a path: the nearest object with children of that name.
    CObject* other = addObject(parent, "core:object", "other");
    ASSERT_EQ(other->setAttribute("c", "{*view color}", false), 0u);
    EXPECT_EQ(text(other, "c"), "blue");
}

TEST_F(CObjectSchemes, ReleasingEitherSideDetaches) {
    ASSERT_EQ(parent->setAttribute("title", "T", false), 0u);
    ASSERT_EQ(child->setAttribute("a", "{*/^ title}", false), 0u);
    child->release();
    // Releasing the follower took it off the scheme's list, so the next change has nowhere to go.
    EXPECT_EQ(parent->getSchemeUsers().getCount(), 0);
    ASSERT_EQ(parent->setAttribute("title", "U", false), 0u); // reaches nothing

    // A scheme released before its follower.
    CObject* scheme = addObject(root.root, "core:object", "scheme");
    CObject* follower = addObject(root.root, "core:object", "follower");
    ASSERT_EQ(follower->setAttribute("v", "{*/scheme v}", false), 0u);
    EXPECT_EQ(follower->getSchemesFollowed().getCount(), 1);
    scheme->release();
    // Releasing the scheme cleared the follower's list even though the follower lives on.
    EXPECT_EQ(follower->getSchemesFollowed().getCount(), 0);
    follower->release();
}

TEST_F(CObjectSchemes, SettingTheFollowerDirectlyDoesNotDetach) {
    ASSERT_EQ(parent->setAttribute("title", "T", false), 0u);
    ASSERT_EQ(child->setAttribute("a", "{*/^ title}", false), 0u);
    // Writing the follower directly changes its value but keeps the link, as the next change on
    // the scheme shows.
    ASSERT_EQ(child->setAttribute("a", "mine", false), 0u);
    EXPECT_EQ(text(child, "a"), "mine");
    ASSERT_EQ(parent->setAttribute("title", "theirs", false), 0u);
    EXPECT_EQ(text(child, "a"), "theirs");
}

TEST_F(CObjectSchemes, AFailingFollowerStopsTheForwarding) {
    ASSERT_EQ(child->setAttribute("fail", "{*/^ mode}", false), 0u);
    // The widget class's handler for "fail" returns an error, which the window's setter passes
    // back while still keeping its own new value.
    const auto lines = takeChain(parent->setAttribute("mode", "yes", false));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Handler failed.");
    EXPECT_EQ(text(parent, "mode"), "yes");
}

TEST_F(CObjectSchemes, CyclesAreRefused) {
    CObject* a = addObject(root.root, "core:object", "a");
    CObject* b = addObject(root.root, "core:object", "b");
    ASSERT_EQ(a->setAttribute("x", "{*/b x}", false), 0u);
    // b.x following a.x would forward one change round for ever.
    ASSERT_EQ(b->setAttribute("x", "{*/a x}", false), 0u);
    // a keeps its one link and b gets none; the refused link is not reported, since setAttribute
    // still returned 0.
    EXPECT_EQ(a->getSchemesFollowed().getCount(), 1);
    EXPECT_EQ(b->getSchemesFollowed().getCount(), 0);
    ASSERT_EQ(b->setAttribute("x", "1", false), 0u);
    EXPECT_EQ(text(a, "x"), "1");
    // Other attributes between the same objects are no cycle.
    ASSERT_EQ(b->setAttribute("y", "{*/a y}", false), 0u);
    EXPECT_EQ(b->getSchemesFollowed().getCount(), 1);

    // Following all of a's attributes would take in x again, so the list form reports the cycle as
    // an error instead.
    const auto lines = takeChain(b->processSchemeAttribute("/a", false));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Circular scheme '/a' reference.");
}

TEST_F(CObjectSchemes, ProcessSchemeAttribute) {
    CObject* scheme = addObject(root.root, "core:object", "palette");
    ASSERT_EQ(scheme->setAttribute("bg", "black", false), 0u);
    ASSERT_EQ(scheme->setAttribute("fg", "white", false), 0u);
    ASSERT_EQ(scheme->setAttribute("scheme", "x", false), 0u);

    CObject* listed = addObject(root.root, "core:object", "listed");
    // "bg=back" copies bg under the local name back, "fg" keeps its name, and "scheme" is listed
    // but never copied.
    ASSERT_EQ(listed->processSchemeAttribute("/palette bg=back fg scheme", false), 0u);
    EXPECT_EQ(text(listed, "back"), "black");
    EXPECT_EQ(text(listed, "fg"), "white");
    EXPECT_EQ(text(listed, "scheme"), "<missing>");
    ASSERT_EQ(scheme->setAttribute("bg", "grey", false), 0u);
    EXPECT_EQ(text(listed, "back"), "grey");

    CObject* all = addObject(root.root, "core:object", "all");
    // With no list, every attribute follows, including ones the scheme gains later.
    ASSERT_EQ(all->processSchemeAttribute("/palette", false), 0u);
    EXPECT_EQ(text(all, "bg"), "grey");
    ASSERT_EQ(scheme->setAttribute("new", "n", false), 0u);
    EXPECT_EQ(text(all, "new"), "n");

    // A scheme path that finds nothing and an empty value both succeed without linking anything.
    EXPECT_EQ(all->processSchemeAttribute("/nothing", false), 0u);
    EXPECT_EQ(all->processSchemeAttribute("", false), 0u);
    auto lines = takeChain(all->processSchemeAttribute("/all", false));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Circular scheme '/all' reference.");

    // A scheme that turned read-only refuses followers.
    CObject* saved = CObject::SharedObject;
    // Clearing the shared root while frozen runs initChilds makes it read-only; the root is put
    // back before anything else is built.
    CObject::SharedObject = nullptr;
    CObject* frozen = addObject(root.root, "core:object", "frozen");
    frozen->initChilds();
    CObject::SharedObject = saved;
    lines = takeChain(all->processSchemeAttribute("/frozen", false));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Attaching to read-only scheme '/frozen' is an error.");
    // The brace form meets the same refusal quietly: it returns success and leaves an empty value.
    ASSERT_EQ(all->setAttribute("v", "{*/frozen name}", false), 0u);
    EXPECT_EQ(text(all, "v"), "");
}

} // namespace
} // namespace kortest
