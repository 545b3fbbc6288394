/*
 * Tests how CObject reads, stores and expands attributes, using a fixture tree of the root, a
 * "core:object" named "ui" and a "test:widget" named "timer" whose full name is "ui.timer". Reads
 * of absent attributes return the caller's default and log one line, or, with no console or log
 * file set up, format and allocate nothing. Writes made with false queue handlers that updateState
 * later runs; handlerCalls records each call. Other tests cover "{...}" reference expansion and
 * its length bound, "/^" values resolved from ancestors, and setting many attributes at once.
 */
#include "Support/AllocationCounter.h"
#include "Support/ObjectClasses.h"

#include <cstring>
#include <string>
#include <vector>

namespace kortest {
namespace {

class CObjectAttributes : public ::testing::Test {
protected:
    // The handler record is cleared before the objects are added, so each test sees only the calls
    // it causes.
    void SetUp() override {
        registerTestClasses();
        handlerCalls().clear();
        parent = addObject(root.root, "core:object", "ui");
        widget = addObject(parent, "test:widget", "timer");
    }

    // As members, both scopes are built before SetUp runs and are destroyed after each test ends.
    SharedRootScope shared;
    RootScope root;
    CObject* parent = nullptr;
    CObject* widget = nullptr;
};

TEST_F(CObjectAttributes, MissingAttributesGiveTheDefaultAndALogLine) {
    RecordingConsole log;
    // Each failed read logs "attr not found: <name> (<kind>)", followed by " // " and the object's
    // full name.
    EXPECT_EQ(widget->getIntAttribute("x", 5), 5);
    EXPECT_EQ(widget->getDoubleAttribute("fps", 2.5), 2.5);
    EXPECT_EQ(widget->getBoolAttribute("on", true), true);
    EXPECT_EQ(str(widget->getStringAttribute("s", "dflt")), "dflt");
    // Without a default, the result is a reference to the shared CString::EmptyString, so the test
    // compares addresses.
    EXPECT_EQ(&widget->getStringAttribute("s"), &CString::EmptyString);
    int target = 0;
    EXPECT_EQ(widget->getPointerAttribute("p", &target), &target);
    // The root's line has no " // " context part.
    EXPECT_EQ(root->getIntAttribute("x", 1), 1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "attr not found: x (int) // ui.timer",
                             "attr not found: fps (double) // ui.timer",
                             "attr not found: on (bool) // ui.timer",
                             "attr not found: s (string) // ui.timer",
                             "attr not found: s (string) // ui.timer",
                             "attr not found: p (pointer) // ui.timer",
                             "attr not found: x (int)",
                         }));
}

// With neither a console nor a log file, which is the product's case, the line of
// a missing attribute goes nowhere: the reads (which may run on the render thread)
// format nothing into the echo buffers and take nothing from the heap, however
// long the name; with a console the same reads write their lines.
TEST_F(CObjectAttributes, AMissingAttributeWithNothingConfiguredFormatsAndAllocatesNothing) {
    // Both preconditions are needed, or the test would measure the console path instead of the
    // silent one.
    ASSERT_EQ(CConsole::Console, nullptr);
    ASSERT_FALSE(CConsole::isConfigured());
    // Longer than the largest pool block: a line made of it would be a heap block.
    const CString name(std::string(5000, 'n').c_str());
    const CString fallback("dflt");
    const std::string longText(3000, 't');
    const CString longContext(std::string(3000, 'c').c_str());
    // Fill each echo buffer with '#' and end it with a terminator, so any formatting into it shows
    // up as a changed string afterwards.
    std::memset(EchoStrBuf1, '#', sizeof EchoStrBuf1 - 1);
    EchoStrBuf1[sizeof EchoStrBuf1 - 1] = 0;
    std::memset(EchoStrBuf2, '#', sizeof EchoStrBuf2 - 1);
    EchoStrBuf2[sizeof EchoStrBuf2 - 1] = 0;
    const std::string untouched1(EchoStrBuf1), untouched2(EchoStrBuf2);
    int target = 0;
    cptr<CObject*> found;
    long allocations = -1;
    {
        // The names and texts are built before the counter exists, so only allocations made by the
        // reads below are counted.
        AllocationCounter counter;
        EXPECT_EQ(&widget->getStringAttribute(name), &CString::EmptyString);
        EXPECT_EQ(widget->getStringAttribute(name, fallback), fallback);
        EXPECT_EQ(widget->getIntAttribute(name, 5), 5);
        EXPECT_EQ(widget->getBoolAttribute(name, true), true);
        EXPECT_EQ(widget->getDoubleAttribute(name, 2.5), 2.5);
        EXPECT_EQ(widget->getPointerAttribute(name, &target), &target);
        // A failed search by attribute name also stays silent and still returns 0.
        EXPECT_EQ(widget->findObjectByAttr(found, name, false), 0u);
        echoText(longText.c_str(), longContext);
        // Read the total inside the block, while the counter is still alive.
        allocations = counter.total();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(std::string(EchoStrBuf1), untouched1) << "nothing formatted";
    EXPECT_EQ(std::string(EchoStrBuf2), untouched2) << "nothing formatted";

    // With a console present, the same read writes its line.
    RecordingConsole log;
    EXPECT_EQ(widget->getIntAttribute(name, 5), 5);
    const std::string line = "attr not found: " + std::string(5000, 'n');
    // The message is cut to kEchoStrBuf1Size - 1 characters, one slot is left for the terminator,
    // and " // ui.timer" is then appended.
    EXPECT_EQ(log.lines(), std::vector<std::string>{line.substr(0, kEchoStrBuf1Size - 1) + " // ui.timer"});
}

TEST_F(CObjectAttributes, PresentButUnconvertibleValuesGiveTheDefaultSilently) {
    RecordingConsole log;
    ASSERT_EQ(widget->setAttribute("empty", "", false), 0u);
    // An empty text reads as the double 0.0 rather than the default, while the int and bool reads
    // below fall back to their defaults.
    EXPECT_EQ(widget->getDoubleAttribute("empty", 5.0), 0.0);
    EXPECT_EQ(widget->getIntAttribute("empty", 5), 5);
    EXPECT_EQ(widget->getBoolAttribute("empty", true), true);
    int target = 0;
    ASSERT_EQ(widget->setAttribute("ptr", static_cast<void*>(&target), false), 0u);
    // A pointer attribute read as a string gives "" and not the default.
    EXPECT_EQ(str(widget->getStringAttribute("ptr", "dflt")), "");
    EXPECT_EQ(widget->getPointerAttribute("ptr", nullptr), &target);
    ASSERT_EQ(widget->setAttribute("n", 7, false), 0u);
    EXPECT_EQ(str(widget->getStringAttribute("n")), "7");
    ASSERT_EQ(widget->setAttribute("d", 0.25, false), 0u);
    // Doubles convert to text with four decimals: 0.25 becomes "0.2500".
    EXPECT_EQ(str(widget->getStringAttribute("d")), "0.2500");
    // The attributes exist, so no read here logs anything.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(CObjectAttributes, DeferredHandlersRunOnceInRegistrationOrder) {
    // "b" is set twice before the update, yet its handler runs only once, with the last value "3",
    // and after "a" despite being set first.
    ASSERT_EQ(widget->setAttribute("b", "2", false), 0u);
    ASSERT_EQ(widget->setAttribute("a", "1", false), 0u);
    ASSERT_EQ(widget->setAttribute("b", "3", false), 0u);
    EXPECT_TRUE(handlerCalls().empty());
    ASSERT_EQ(widget->updateState(), 0u);
    EXPECT_EQ(handlerCalls(), (std::vector<std::string>{"ui.timer:a=1", "ui.timer:b=3"}));
    handlerCalls().clear();
    // Handlers that ran are no longer due, so a second update calls nothing.
    ASSERT_EQ(widget->updateState(), 0u);
    EXPECT_TRUE(handlerCalls().empty());
    // Setting the same value again runs the handler again.
    ASSERT_EQ(widget->setAttribute("a", "1", true), 0u);
    EXPECT_EQ(handlerCalls(), std::vector<std::string>{"ui.timer:a=1"});
}

TEST_F(CObjectAttributes, AFailingHandlerLeavesTheLaterOnesDue) {
    // "fail" is due here, but "a" and "b" still run before the failure is reported.
    ASSERT_EQ(widget->setAttribute("fail", "yes", false), 0u);
    ASSERT_EQ(widget->setAttribute("b", "x", false), 0u);
    ASSERT_EQ(widget->setAttribute("a", "y", false), 0u);
    const auto lines = takeChain(widget->updateState());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Handler failed.");
    EXPECT_EQ(handlerCalls(),
              (std::vector<std::string>{"ui.timer:a=y", "ui.timer:b=x", "ui.timer:fail=yes"}));

    // "fail" is registered last, so nothing was left; make it fail first.
    CObject* special = addObject(parent, "test:special-widget", "s");
    handlerCalls().clear();
    ASSERT_EQ(special->setAttribute("fail", "yes", false), 0u);
    ASSERT_EQ(special->setAttribute("c", "1", false), 0u);
    EXPECT_FALSE(takeChain(special->updateState()).empty());
    // The handler after the failing one is still pending once the update returns an error.
    EXPECT_TRUE(special->isHandlerPending(4));
    ASSERT_EQ(special->setAttribute("fail", "no", false), 0u);
    handlerCalls().clear();
    ASSERT_EQ(special->updateState(), 0u);
    // Once "fail" succeeds, the handler left over from the failed update runs after it.
    EXPECT_EQ(handlerCalls(), (std::vector<std::string>{"ui.s:fail=no", "ui.s:other"}));
}

TEST_F(CObjectAttributes, ReferencesExpandRightToLeft) {
    ASSERT_EQ(parent->setAttribute("b", "2", false), 0u);
    ASSERT_EQ(parent->setAttribute("path", "^", false), 0u);
    ASSERT_EQ(parent->setAttribute("title", "Main", false), 0u);
    ASSERT_EQ(widget->setAttribute("a", "1", false), 0u);
    ASSERT_EQ(root->setAttribute("font-name", "Sans", false), 0u);
    struct Case {
        const char* given;
        const char* stored;
    } cases[] = {
        {"{a}-{b}", "1-2"},
        {"{a} {", "{a} {"},
        {"{?12}", "12"},
        {"{}", ""},
        {"x{full-name}y", "xui.timery"},
        {"{/^ title}", "Main"},
        {"{/^ missing}", ""},
        {"{/nowhere title}", ""},
        {"{/^}", ""},
        {"v{/ui title}", "vMain"},
        {"{font-name}", "Sans"},
        {"{/{path} title}", "Main"},
        {"{{a}", "{1"},
        {"}{a}", "}1"},
    };
    // Unmatched "{" or "}" stays literal; "{?12}" falls back to 12; "{/^ title}" reads the
    // parent's "title"; and "{/{path} title}" expands the inner "{path}" to "^" before the outer
    // reference is resolved.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // A fresh name each time: "{}" and "{?...}" look for the attribute being set.
        const CString name = CString("value") + itos(index++);
        ASSERT_EQ(widget->setAttribute(name, c.given, false), 0u);
        EXPECT_EQ(str(widget->getStringAttribute(name)), c.stored);
    }
    // "{?x}" takes the same attribute from an ancestor when one has it.
    ASSERT_EQ(parent->setAttribute("inherited", "up", false), 0u);
    // The parent holds "inherited", so its "up" replaces the fallback "-1".
    ASSERT_EQ(widget->setAttribute("inherited", "{?-1}", false), 0u);
    EXPECT_EQ(str(widget->getStringAttribute("inherited")), "up");
    // A pointer attribute substitutes as the empty text.
    ASSERT_EQ(parent->setAttribute("ptr", static_cast<void*>(this), false), 0u);
    ASSERT_EQ(widget->setAttribute("value", "[{ptr}]", false), 0u);
    EXPECT_EQ(str(widget->getStringAttribute("value")), "[]");
}

TEST_F(CObjectAttributes, SelfReproducingReferencesStop) {
    // The "name" attribute is stored without expansion, so it can hold a reference
    // to itself; expanding it must end.
    CObject* looping = addObject(parent, "core:object", "{name}");
    // The expanded "{name}" is not expanded again, so the stored text stays "{name}" and the
    // expansion ends.
    ASSERT_EQ(looping->setAttribute("x", "{name}", false), 0u);
    EXPECT_EQ(str(looping->getStringAttribute("x")), "{name}");
    CObject* growing = addObject(parent, "core:object", "{name}{name}");
    ASSERT_EQ(growing->setAttribute("x", "{name}", false), 0u);
    // Each expansion doubles the text, so only the kMaxExpandedLength bound stops it.
    EXPECT_LE(growing->getStringAttribute("x").length(), CObject::kMaxExpandedLength);
}

TEST_F(CObjectAttributes, CAttributeSetterExpandsOnlyText) {
    ASSERT_EQ(parent->setAttribute("t", "T", false), 0u);
    // Text inside a CAttribute is expanded, but the double set below keeps its kind.
    ASSERT_EQ(widget->setAttribute("v", CAttribute("<{t}>"), false), 0u);
    EXPECT_EQ(str(widget->getStringAttribute("v")), "<T>");
    ASSERT_EQ(widget->setAttribute("v", CAttribute(3.5), false), 0u);
    EXPECT_EQ(widget->getAttribute("v")->getKind(), CAttribute::kDouble);
    // Copying a value onto itself keeps it.
    ASSERT_EQ(widget->setAttribute("v", *widget->getAttribute("v"), false), 0u);
    EXPECT_EQ(widget->getDoubleAttribute("v", 0), 3.5);
}

TEST_F(CObjectAttributes, FixAttributeValueTakesTheNearestResolvedAncestor) {
    CObject* child = addObject(widget, "core:object", "child");
    CString value("/^left");
    // No ancestor holds "align", so the text loses its "/^" and becomes "left".
    child->fixAttributeValue("align", value);
    EXPECT_EQ(str(value), "left");
    ASSERT_EQ(parent->setAttribute("align", "right", false), 0u);
    value = "/^left";
    child->fixAttributeValue("align", value);
    EXPECT_EQ(str(value), "right");
    // An ancestor that itself holds "/^..." is passed over; when none resolves, the
    // highest such text is used without its "/^".
    ASSERT_EQ(parent->setAttribute("align", "/^center", false), 0u);
    value = "/^left";
    child->fixAttributeValue("align", value);
    EXPECT_EQ(str(value), "center");
    value = "/^top";
    // The root has no ancestors, so its own "/^top" becomes "top".
    root->fixAttributeValue("align", value);
    EXPECT_EQ(str(value), "top");
}

TEST_F(CObjectAttributes, SetAttributesRunsHandlersOnRequest) {
    CMap<CString, CAttribute> values;
    values.insertNode("b")->value.setString("B");
    values.insertNode("a")->value.setInt(4);
    // The map gives "a" before "b", the order the handler calls below show.
    ASSERT_EQ(widget->setAttributes(values, false), 0u);
    EXPECT_TRUE(handlerCalls().empty());
    ASSERT_EQ(widget->setAttributes(values, true), 0u);
    EXPECT_EQ(handlerCalls(), (std::vector<std::string>{"ui.timer:a=4", "ui.timer:b=B"}));
    // An empty name returns success but stores nothing.
    EXPECT_EQ(widget->setAttribute("", "x", true), 0u);
    EXPECT_EQ(widget->getAttribute(""), nullptr);
}

} // namespace
} // namespace kortest
