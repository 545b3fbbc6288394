/*
 * Tests how objects are built into trees and taken down again. Children are named from their
 * requested name plus a per-name "#n" counter, and full names join the names of all ancestors
 * below the root with dots. Classes are created through tags registered with registerCreator, and
 * unknown tags fall back to plain CObjects; each class fills a handler table whose attribute and
 * event entries the tests inspect. Further tests cover the init steps and their states, read-only
 * objects, release order, descendsFrom, the lines that handler failures add to an error chain, and
 * how a root's notify server numbers the objects beneath it.
 */
#include "Core/Objects/CNotifyServer.h"
#include "Support/ObjectClasses.h"

namespace kortest {
namespace {

class CObjectTree : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestClasses();
        handlerCalls().clear();
    }

    SharedRootScope shared;
    RootScope root;
};

TEST_F(CObjectTree, SiblingsOfOneNameAreNumbered) {
    CObject* panel = addObject(root.root, "core:object", "panel");
    const char* expected[] = {"label", "label#1", "label#2"};
    for (const char* name : expected) {
        CObject* label = addObject(panel, "core:object", "label");
        // The "name" attribute holds the numbered name and "full-name" holds the dotted path,
        // matching getFullName.
        EXPECT_EQ(str(label->getStringAttribute("name")), name);
        EXPECT_EQ(str(label->getFullName()), std::string("panel.") + name);
        EXPECT_EQ(str(label->getStringAttribute("full-name")), std::string("panel.") + name);
    }
    EXPECT_EQ(str(panel->getFullName()), "panel");
    EXPECT_EQ(panel->getRoot(), root.root);
    EXPECT_EQ(panel->getParent(), root.root);
    EXPECT_EQ(panel->getChildCount(), 3);
}

TEST_F(CObjectTree, AnExplicitIndexMovesTheCounter) {
    EXPECT_EQ(str(addObject(root.root, "core:object", "x#5")->getFullName()), "x#5");
    // Index 0 is still free, so the plain name is taken as is.
    EXPECT_EQ(str(addObject(root.root, "core:object", "x")->getFullName()), "x");
    // With index 0 in use, the counter continues after the explicit 5.
    EXPECT_EQ(str(addObject(root.root, "core:object", "x")->getFullName()), "x#6");
    // A selector that is not a number is index 0.
    EXPECT_EQ(str(addObject(root.root, "core:object", "y#abc")->getFullName()), "y");
}

TEST_F(CObjectTree, EmptyNamesAreNumberedToo) {
    CObject* panel = addObject(root.root, "core:object", "panel");
    EXPECT_EQ(str(addObject(panel, "core:object", "")->getFullName()), "panel.");
    EXPECT_EQ(str(addObject(panel, "core:object", "")->getFullName()), "panel.#1");
    // At the root level nothing is prefixed, so an empty name there has an empty full name and its
    // sibling is just "#1".
    EXPECT_EQ(str(addObject(root.root, "core:object", "")->getFullName()), "");
    EXPECT_EQ(str(addObject(root.root, "core:object", "")->getFullName()), "#1");
}

TEST_F(CObjectTree, CountersOnlyGrowWhileFreedIndexesAreReused) {
    CObject* knob = addObject(root.root, "core:object", "knob");
    CObject* knob1 = addObject(root.root, "core:object", "knob");
    EXPECT_EQ(str(knob1->getFullName()), "knob#1");
    // Trace: after knob and knob#1 the counter stands at 2. Freeing knob frees index 0, which the
    // next knob takes. Freeing knob#1 does not lower the counter, so the one after that is knob#2.
    knob->release();
    EXPECT_EQ(str(addObject(root.root, "core:object", "knob")->getFullName()), "knob");
    knob1->release();
    EXPECT_EQ(str(addObject(root.root, "core:object", "knob")->getFullName()), "knob#2");
}

TEST_F(CObjectTree, ReleaseRemovesChildrenLastFirst) {
    // A local class cannot capture locals, so the override reaches the vector through this static
    // pointer.
    static std::vector<std::string>* removed = nullptr;
    struct CRecordingRoot : CObject {
        void performRemoveChild(CObject* child) override { removed->push_back(str(child->getFullName())); }
    };
    std::vector<std::string> order;
    removed = &order;
    CObject* recording = new CRecordingRoot;
    recording->initRoot();
    CObject* a = addObject(recording, "core:object", "a");
    addObject(recording, "core:object", "b");
    addObject(recording, "core:object", "c");
    addObject(a, "core:object", "inner");
    recording->release();
    // Only the recording root's own children are listed, newest first; "inner" belongs to a, a
    // plain CObject, so its removal is not recorded.
    EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a"}));

    // Each child leaves its parent's children and named children before it goes.
    CObject* holder = addObject(root.root, "core:object", "holder");
    CObject* x = addObject(holder, "core:object", "x");
    addObject(holder, "core:object", "y");
    x->release();
    EXPECT_EQ(holder->getChildCount(), 1);
    EXPECT_EQ(holder->getNamedChild("x"), nullptr);
    EXPECT_EQ(str(holder->getChild(0)->getFullName()), "holder.y");
}

TEST_F(CObjectTree, UnknownTagsGivePlainObjectsAndOneLogLine) {
    RecordingConsole log;
    CObject* panel = addObject(root.root, "core:object", "panel");
    CObject* unknown = addObject(panel, "ui:unknown-thing", "thing");
    EXPECT_EQ(str(unknown->getClassTag()), "ui:unknown-thing");
    // typeid on the dereferenced object gives its dynamic type, showing that no subclass was
    // created for the unknown tag.
    EXPECT_EQ(typeid(*unknown), typeid(CObject));
    addObject(panel, "template", "t");
    addObject(panel, "content", "c");
    // "template" and "content" are accepted without a log line, so only the unknown tag was
    // logged.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "Creating CObject \"thing\" (tag \"ui:unknown-thing\") // panel");
    addObject(root.root, "other:thing", "x");
    ASSERT_EQ(log.lines().size(), 2u);
    // The first line ended with the parent panel's full name; a child of the root gets no such
    // suffix.
    EXPECT_EQ(log.lines()[1], "Creating CObject \"x\" (tag \"other:thing\")");
}

TEST_F(CObjectTree, RegisteringATagTwiceKeepsTheFirstRow) {
    const auto lines = takeChain(CObject::registerCreator("test:widget", &CTestOther::create, nullptr));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Creator for 'test:widget' has already been registered.");
    CObject* widget = addObject(root.root, "test:widget", "w");
    // The refused registration left the first creator in place, so the tag still yields a
    // CTestWidget.
    EXPECT_NE(dynamic_cast<CTestWidget*>(widget), nullptr);
}

TEST_F(CObjectTree, ReadOnlyObjectsRefuseChildren) {
    // An object initialised while no shared root exists becomes read-only.
    CObject* saved = CObject::SharedObject;
    CObject::SharedObject = nullptr;
    CObject* frozen = addObject(root.root, "core:object", "frozen");
    // The three steps run while no shared root exists, which is what leaves the object read-only.
    frozen->init();
    frozen->initAttrs();
    frozen->initChilds();
    CObject::SharedObject = saved;
    EXPECT_TRUE(frozen->isReadOnly());
    EXPECT_EQ(frozen->getState(), CObject::StateChildsDone);

    CObject* child = reinterpret_cast<CObject*>(1);
    const auto lines = takeChain(frozen->addChild(child, "core:object", "x", false));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Error adding child to read-only object.");
    // The second line carries the object's full name after " // ".
    EXPECT_NE(lines[1].find(" // frozen"), std::string::npos);
    EXPECT_EQ(frozen->getChildCount(), 0);
    // Attribute changes are ignored, with success.
    EXPECT_EQ(frozen->setAttribute("x", 5, true), 0u);
    EXPECT_EQ(frozen->getAttribute("x"), nullptr);
}

TEST_F(CObjectTree, InitialisationStepsSetStates) {
    CObject* object = addObject(root.root, "core:object", "o");
    // A new object starts at StateNew; each of the three steps below moves it on by one state.
    EXPECT_EQ(object->getState(), CObject::StateNew);
    EXPECT_EQ(object->init(), 0u);
    EXPECT_EQ(object->getState(), CObject::StateInitDone);
    EXPECT_EQ(object->initAttrs(), 0u);
    EXPECT_EQ(object->getState(), CObject::StateAttrsDone);
    EXPECT_EQ(object->initChilds(), 0u);
    EXPECT_EQ(object->getState(), CObject::StateChildsDone);
    EXPECT_FALSE(object->isReadOnly());
}

TEST_F(CObjectTree, DescendsFromComparesWholeNames) {
    CObject* a = addObject(root.root, "core:object", "a");
    CObject* b = addObject(a, "core:object", "b");
    CObject* c = addObject(b, "core:object", "c");
    CObject* bc = addObject(a, "core:object", "bc");
    // An empty name counts as an ancestor of every object here.
    EXPECT_TRUE(c->descendsFrom(""));
    EXPECT_TRUE(c->descendsFrom("a.b"));
    // "a.bc" starts with the text "a.b" but is no descendant, because whole name segments are
    // compared.
    EXPECT_FALSE(bc->descendsFrom("a.b"));
    // An object does not descend from itself; only the OrEqual form accepts that case.
    EXPECT_FALSE(b->descendsFrom("a.b"));
    EXPECT_TRUE(b->descendsFromOrEqual("a.b"));
    EXPECT_FALSE(bc->descendsFromOrEqual("a.b"));
}

TEST_F(CObjectTree, PlainObjectsHandleOnlyTheReleaseEvent) {
    CObject* plain = addObject(root.root, "core:object", "p");
    EXPECT_EQ(plain->getPendingFlagCount(), 0);
    const auto& events = plain->getEventHandlers();
    // A plain object registers exactly one event entry, the release handler, stored as kind 1.
    ASSERT_EQ(events.getCount(), 1);
    EXPECT_EQ(str(events.getFirstNode()->key), "release-child-bridged");
    EXPECT_EQ(events.getFirstNode()->value.kind, 1);
    // With no attribute handlers, setting a value with true still succeeds.
    EXPECT_EQ(plain->setAttribute("a", "1", true), 0u);
}

TEST_F(CObjectTree, PendingFlagsStayInlineUpToEight) {
    CObject* widget = addObject(root.root, "test:widget", "w");
    EXPECT_EQ(widget->getPendingFlagCount(), 3);
    CObject* special = addObject(root.root, "test:special-widget", "s");
    // The base's three, the override of "a" and six more.
    EXPECT_EQ(special->getPendingFlagCount(), 10);
}

TEST(CObjectHandlers, LaterRegistrationsWin) {
    CObjectHandlers table;
    CTestSpecialWidget::registerHandlers(table);
    // The list keeps all ten entries; the name index holds only the latest entry for each name.
    EXPECT_EQ(table.m_attrHandlers.getCount(), 10);
    // "a" now names the override; the base handler stays at index 0, unreachable.
    EXPECT_EQ(table.m_attrIndex.findNode(CString("a"))->value, 3);
    EXPECT_EQ(table.m_attrHandlers[0], &CTestWidget::_attrA);

    CObjectHandlers events;
    events.regEvent("e", static_cast<CEventHandlerProc>([](CObject*) -> unsigned long { return 0; }));
    // The second registration under "e" replaces the first; as a member-style handler it is stored
    // in procArgs, with kind 1 and a null proc.
    events.regEvent("e", &CObject::_onReleaseChildBridged);
    const CEventHandler& record = events.m_eventHandlers.findNode(CString("e"))->value;
    EXPECT_EQ(record.kind, 1);
    EXPECT_EQ(record.proc, nullptr);
    EXPECT_EQ(record.procArgs, &CObject::_onReleaseChildBridged);
}

TEST_F(CObjectTree, OverriddenHandlerRunsAloneAndTrampolinesAddALine) {
    CObject* special = addObject(root.root, "test:special-widget", "s");
    ASSERT_EQ(special->setAttribute("a", "1", true), 0u);
    // Only the override ran; the base's handler for "a" left no call behind.
    EXPECT_EQ(handlerCalls(), std::vector<std::string>{"s:special-a"});

    CObject* widget = addObject(root.root, "test:widget", "w");
    // The widget class's handler for "fail" returns an error, which builds the chain checked
    // below.
    const auto lines = takeChain(widget->setAttribute("fail", "yes", true));
    // The handler's own two lines, the trampoline's, the setter's handler step and
    // the setter itself.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Handler failed.");
    EXPECT_EQ(lines[1], "TestWidget.cpp( 1 ) // w");
    EXPECT_EQ(lines[2].find("ObjectClasses.cpp( "), 0u);
    // The trampoline's line carries no " // " object suffix, unlike the lines from the handler and
    // the setter.
    EXPECT_EQ(lines[2].find("//"), std::string::npos);
    EXPECT_EQ(lines[3].rfind("Sources/Core/CObjectAttributes( ", 0), 0u);
    EXPECT_NE(lines[3].find(" // w"), std::string::npos);
    // The value stays.
    EXPECT_EQ(str(widget->getStringAttribute("fail")), "yes");
}

TEST_F(CObjectTree, DeletingTheRootDeletesOnlyTheTreeItOwns) {
    // A second root, separate from the fixture's, which owns its own tree.
    CObject* other = new CObject;
    other->initRoot();
    CObject* child = nullptr;
    // addChild writes the new object into child, which starts out null.
    ASSERT_EQ(other->addChild(child, "core:object", "c", false), 0u);
    EXPECT_EQ(child->getRoot(), other);
    other->release(); // the sanitizers see any leak or double free
}

TEST_F(CObjectTree, ChildrenShareTheRootsServerWhichGoesWithTheRoot) {
    CObject* owner = new CObject;
    owner->initRoot();
    CNotifyServer* server = new CNotifyServer;
    const int id = server->getId();
    owner->setNotifyServer(server);
    CObject* a = addObject(owner, "core:object", "a");
    CObject* b = addObject(a, "core:object", "b");
    // Ids follow creation order under the server's root, starting at 0 for the root itself.
    EXPECT_EQ(owner->getObjectId(), 0);
    EXPECT_EQ(a->getObjectId(), 1);
    EXPECT_EQ(b->getNotifyServer(), server);
    EXPECT_EQ(b->getObjectId(), 2);
    // An object under a root with no server gets -1.
    EXPECT_EQ(addObject(root.root, "core:object", "serverless")->getObjectId(), -1);

    a->release(); // an inner object leaves the server alone
    ASSERT_NE(CNotifyServer::NotifyServers.findNode(id), nullptr);
    // Ids are not reused: the freed 1 and 2 are skipped, so the new a gets 3.
    EXPECT_EQ(addObject(owner, "core:object", "a")->getObjectId(), 3);
    owner->release();
    // Releasing the owning root removes its server from the global NotifyServers map.
    EXPECT_EQ(CNotifyServer::NotifyServers.findNode(id), nullptr);
}

} // namespace
} // namespace kortest
