/*
 * Checks how findObjectChecked and findObjectByAttr turn a path into a typed pointer relative to
 * the calling object, where the path is either written directly or stored in an attribute. The
 * fixture hangs a plain ui object under the root, with a test:widget named knob and a test:meter
 * named meter beneath it. A zero result means success; otherwise takeChain splits the returned
 * error chain into lines, and the first line names the path as written and its expansion. A
 * missing object leaves the result pointer as it was, while an object of the wrong class sets it
 * to null.
 */
#include "Support/ObjectClasses.h"

namespace kortest {
namespace {

class CObjectLookups : public ::testing::Test {
protected:
    // Registration must come first: without it the test tags would create plain CObjects, as
    // unknown tags do, and the typed lookups would fail.
    void SetUp() override {
        registerTestClasses();
        ui = addObject(root.root, "core:object", "ui");
        widget = addObject(ui, "test:widget", "knob");
        meter = addObject(ui, "test:meter", "meter");
    }

    // Declared before the root scope, so it is built first and torn down last, after the tree.
    SharedRootScope shared;
    RootScope root;
    CObject* ui = nullptr;
    CObject* widget = nullptr;
    CObject* meter = nullptr;
};

TEST_F(CObjectLookups, FindObjectChecked) {
    cptr<CTestWidget*> found;
    // From meter, "^" steps up to ui and "knob" then picks ui's child.
    ASSERT_EQ(meter->findObjectChecked(found, "^knob"), 0u);
    EXPECT_EQ(found.get(), widget);

    // Nothing found: the result is left as it was; the message shows the path as
    // written and the full name it spells from the caller.
    auto lines = takeChain(meter->findObjectChecked(found, "^missing"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Unable to find object '^missing' ('ui.missing')");
    EXPECT_NE(lines[1].find(" // ui.meter"), std::string::npos);
    EXPECT_EQ(found.get(), widget);

    // Another class: the result becomes null.
    lines = takeChain(meter->findObjectChecked(found, "ui"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Incompatible type of object 'ui' ('ui')");
    EXPECT_EQ(found.get(), nullptr);

    // Any object qualifies as a CObject.
    cptr<CObject*> any;
    EXPECT_EQ(meter->findObjectChecked(any, "."), 0u);
    EXPECT_EQ(any.get(), meter);
    // An empty path resolves to nothing and also expands to an empty name.
    lines = takeChain(meter->findObjectChecked(any, ""));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Unable to find object '' ('')");
}

TEST_F(CObjectLookups, ConstOverloadsAndCrossCasts) {
    const CObject* caller = meter;
    cptr<const CTestWidget*> constFound;
    ASSERT_EQ(caller->findObjectChecked(constFound, "ui.knob"), 0u);
    EXPECT_EQ(constFound.get(), widget);

    // A second base of the object's class, reached by a cross cast.
    cptr<CTestListenerOwner*> owner;
    ASSERT_EQ(widget->findObjectChecked(owner, "^meter"), 0u);
    ASSERT_NE(owner.get(), nullptr);
    // Reading the marker shows the pointer addresses the listener-owner part of meter rather than
    // its CObject part.
    EXPECT_EQ(owner->listenerMarker, 7);
    EXPECT_EQ(dynamic_cast<CObject*>(owner.get()), meter);
}

TEST_F(CObjectLookups, FindObjectByAttr) {
    ASSERT_EQ(meter->setAttribute("target", "^knob", false), 0u);
    cptr<CTestWidget*> found;
    ASSERT_EQ(meter->findObjectByAttr(found, "target", true), 0u);
    EXPECT_EQ(found.get(), widget);

    const CObject* caller = meter;
    cptr<const CTestWidget*> constFound;
    ASSERT_EQ(caller->findObjectByAttr(constFound, "target", true), 0u);
    EXPECT_EQ(constFound.get(), widget);

    // Absent attribute: logged, null, and an error only when a value is required.
    {
        RecordingConsole log;
        // Seeded with a non-null value so that the null afterwards shows the call cleared it.
        found = static_cast<CTestWidget*>(widget);
        EXPECT_EQ(meter->findObjectByAttr(found, "absent", false), 0u);
        EXPECT_EQ(found.get(), nullptr);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"attr not found: absent (string) // ui.meter"});
    }
    auto lines = takeChain(meter->findObjectByAttr(found, "absent", true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Object name attribute 'absent' cannot be empty.");

    ASSERT_EQ(meter->setAttribute("target", "^nothing", false), 0u);
    // Seeded again so the check below can tell a result left alone from one that was cleared.
    found = static_cast<CTestWidget*>(widget);
    lines = takeChain(meter->findObjectByAttr(found, "target", false));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Name attribute 'target' refers to a non-existent object '^nothing' ('ui.nothing')");
    EXPECT_EQ(found.get(), widget);

    ASSERT_EQ(meter->setAttribute("target", "ui", false), 0u);
    lines = takeChain(meter->findObjectByAttr(found, "target", false));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Name attribute 'target' refers to object 'ui' ('ui') of incompatible type.");
    EXPECT_EQ(found.get(), nullptr);
}

} // namespace
} // namespace kortest
