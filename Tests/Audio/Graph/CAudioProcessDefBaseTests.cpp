// Process definitions: their attributes and defaults, the stack index shift
// check, and the expansion of parameter names relative to a process.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Core/Objects/CObject.h"
#include "Support/ClassRegistration.h"
#include "Support/ErrorChain.h"
#include "Support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kor::CAttribute;
using kor::CAudioProcessDefBase;
using kor::CMap;
using kor::CObject;
using kor::CString;
using kortest::takeChain;

// A minimal concrete definition whose processes are plain CAudioProcessBase objects, used to test
// the base class's attribute reading, name expansion and kept searches.
struct PlainDefinition : CAudioProcessDefBase {
    // The factory registered for the tag; it only sets the handlers on the new object.
    static CObject* create(const kor::CObjectHandlers* handlers) {
        auto* d = new PlainDefinition;
        d->setHandlers(handlers);
        return d;
    }
    kor::CAudioProcessBase* createProcessObject() const override { return new kor::CAudioProcessBase; }
};

class ProcessDefinition : public ::testing::Test {
protected:
    // The class is registered before the root is made, so createChild can find the tag in every
    // test.
    void SetUp() override {
        kortest::registerClass<PlainDefinition>("test:plain-process-def");
        root = new CObject;
        root->initRoot();
    }
    // Releasing the root frees the tree, definitions included.
    void TearDown() override { root->release(); }

    // Creates a child named def from the given attributes and returns the error chain, where 0
    // means no error.
    unsigned long make(PlainDefinition*& def, std::initializer_list<std::pair<const char*, const char*>> attributes) {
        CMap<CString, CAttribute> values;
        for (const auto& a : attributes)
            values.insertNode(a.first)->value = CAttribute(a.second);
        return root->createChild(def, "test:plain-process-def", "def", false, nullptr, &values);
    }

    CObject* root = nullptr;
};

// A definition that gives none of its attributes takes every default, and each
// read notes its missing attribute, in the order of the reads, with its kind and
// the definition's path.
TEST_F(ProcessDefinition, WithoutAttributesEveryFlagTakesItsDefault) {
    PlainDefinition* def = nullptr;
    // Records the lines written to the console while it lives, so the missing-attribute notes can
    // be compared.
    kortest::RecordingConsole log;
    ASSERT_EQ(takeChain(make(def, {})), std::vector<std::string>{});
    ASSERT_NE(def, nullptr);
    std::vector<std::string> expected;
    for (const char* read :
         {"multiband-freq-param (string)", "multiband-count-param (string)", "stack-param (string)",
          "is-stacked (bool)", "is-smooth-update (bool)", "stack-index-shift (int)", "is-multiband (bool)",
          "is-whole (bool)", "is-terminal-whole (bool)", "is-grouped (bool)", "is-prototype (bool)",
          "is-outoforder (bool)", "is-group0 (bool)", "is-element0 (bool)", "bypass-state-id (int)",
          "use-all-param-groups (bool)", "use-all-param-elements (bool)", "use-time-shift (bool)",
          "is-weighted-input (bool)"})
        expected.push_back(std::string("attr not found: ") + read + " // def");
    // The notes come in the order the attributes are read, each with its kind and the definition's
    // path.
    EXPECT_EQ(log.lines(), expected);
    for (int32_t flag : {def->isStacked, def->isSmoothUpdate, def->isMultiband, def->isWhole, def->isTerminalWhole,
                         def->isGrouped, def->isPrototype, def->isOutOfOrder, def->isGroup0, def->isElement0,
                         def->useAllParamGroups, def->useAllParamElements, def->isWeightedInput})
        EXPECT_EQ(flag, 0);
    // useTimeShift is the only flag that defaults to 1; the bypass state identifier defaults to
    // -1.
    EXPECT_EQ(def->useTimeShift, 1);
    EXPECT_EQ(def->stackIndexShift, 0);
    EXPECT_EQ(def->bypassStateId, -1);
    EXPECT_TRUE(def->stackParam.empty());
}

TEST_F(ProcessDefinition, AttributesAreRead) {
    PlainDefinition* def = nullptr;
    // Both true and 1 read as a set flag, and false reads as 0.
    ASSERT_EQ(takeChain(make(def, {{"is-stacked", "true"},
                                   {"stack-index-shift", "2"},
                                   {"stack-param", "group-count"},
                                   {"is-weighted-input", "1"},
                                   {"use-time-shift", "false"},
                                   {"bypass-state-id", "3"},
                                   {"is-outoforder", "true"}})),
              std::vector<std::string>{});
    EXPECT_EQ(def->isStacked, 1);
    EXPECT_EQ(def->stackIndexShift, 2);
    EXPECT_EQ(kortest::str(def->stackParam), "group-count");
    EXPECT_EQ(def->isWeightedInput, 1);
    EXPECT_EQ(def->useTimeShift, 0);
    EXPECT_EQ(def->bypassStateId, 3);
    EXPECT_EQ(def->isOutOfOrder, 1);
}

TEST_F(ProcessDefinition, ANegativeStackIndexShiftFails) {
    PlainDefinition* def = nullptr;
    // A shift of -1 is rejected with this message, while 0 is accepted below, so 0 is the smallest
    // allowed value.
    const auto lines = takeChain(make(def, {{"stack-index-shift", "-1"}}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Invalid stack index shift value '-1' specified.");
    def = nullptr;
    EXPECT_EQ(takeChain(make(def, {{"stack-index-shift", "0"}})), std::vector<std::string>{});
}

TEST_F(ProcessDefinition, ParameterNamesExpandRelativeToTheProcess) {
    PlainDefinition* def = nullptr;
    ASSERT_EQ(make(def, {}), 0u);
    // Each row is base, name, result. A bare name is appended to the base after a dot; each
    // leading ^ drops one segment of the base (a.b.c with ^^x drops c and b, giving a.x); a
    // leading dot after the carets is not doubled (^.x gives a.b.x); carets beyond the segments
    // leave an empty base (^^^^y on a.b gives .y); a leading / takes the rest as it stands, carets
    // included; an empty name gives the base.
    const char* const cases[][3] = {
        {"plugin.modMain.modInRouter", "^io-params.in-routing", "plugin.modMain.io-params.in-routing"},
        {"plugin.modMain.modUpsampler", "^oversampling", "plugin.modMain.oversampling"},
        {"plugin.modMain.modDeepThump", "modPShiftGain.gain", "plugin.modMain.modDeepThump.modPShiftGain.gain"},
        {"plugin.modMain.modDeepThump", "sub-gain", "plugin.modMain.modDeepThump.sub-gain"},
        {"plugin.modMain", "/plugin.modMain.meter-rmstime", "plugin.modMain.meter-rmstime"},
        {"plugin.modMain", "modMeterOut.rms-time", "plugin.modMain.modMeterOut.rms-time"},
        {"a.b.c", "^^x", "a.x"},
        {"a.b.c", "^.x", "a.b.x"},
        {"a.b.c", "^", "a.b"},
        {"a.b.c", "", "a.b.c"},
        {"abc", "^x", ".x"},
        {"a.b", "/^x", "^x"},
        {"a.b", "^^^^y", ".y"},
        {"a", "/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kortest::str(def->expandParamName(c[1], c[0])), c[2]) << c[0] << " " << c[1];
        // Strings of 32-bit characters expand alike.
        CString wideName(c[1]);
        CString wideBase(c[0]);
        // Both strings are switched to 32-bit characters, and the result is compared with the
        // narrow expected string.
        wideName.forceUnicodeNoCheck();
        wideBase.forceUnicodeNoCheck();
        const CString wide = def->expandParamName(wideName, wideBase);
        EXPECT_TRUE(wide == CString(c[2])) << c[0] << " " << c[1];
    }
}

} // namespace

namespace {

// Matches each object that is a PlainDefinition.
bool isPlainDefinition(const CObject& object) { return dynamic_cast<const PlainDefinition*>(&object) != nullptr; }
// Whether the last segment of the object's full name starts with "b".
bool isNamedB(const CObject& object) {
    const std::string name = kortest::str(object.getFullName());
    // With no dot, rfind gives npos and npos + 1 wraps to 0, so the whole name's first character
    // is checked.
    return name.compare(name.rfind('.') + 1, 1, "b") == 0;
}

// The objects a walk of the tree finds, depth first.
void walk(const CObject& object, bool (*match)(const CObject&), std::vector<const CObject*>& found) {
    if (match(object))
        found.push_back(&object);
    for (int i = 0; i < object.getChildCount(); ++i)
        walk(*object.getChild(i), match, found);
}

// Copies a CObjectList into a vector so whole lists can be compared.
std::vector<const CObject*> listed(const CAudioProcessDefBase::CObjectList& list) {
    std::vector<const CObject*> out;
    for (int i = 0; i < list.getCount(); ++i)
        out.push_back(list[i]);
    return out;
}

} // namespace

// Each N gives a distinct function pointer, which matches definitions for even N and names
// starting with b for odd N.
template <int N>
bool everyOther(const CObject& object) {
    return N % 2 == 0 ? isPlainDefinition(object) : isNamedB(object);
}

// Runs the searches for N up to End - 1 in turn, each twice, so the second run of each uses what
// the first kept.
template <int N, int End>
void checkSearches(const CAudioProcessDefBase& def, const std::vector<const CObject*>& even,
                   const std::vector<const CObject*>& odd) {
    // Stops the compile-time recursion at End.
    if constexpr (N < End) {
        for (int round = 0; round < 2; ++round) {
            CAudioProcessDefBase::CObjectList found;
            def.findKept(&everyOther<N>, found);
            EXPECT_EQ(listed(found), N % 2 == 0 ? even : odd) << "search " << N;
        }
        checkSearches<N + 1, End>(def, even, odd);
    }
}

// The kept lists are what a walk of the tree finds, in its order, however
// often and in whichever order the searches come, also for more searches than
// the definition keeps.
TEST_F(ProcessDefinition, KeptSearchesGiveWhatAWalkOfTheTreeFinds) {
    // A tree built as the loader builds it, before it is initialised.
    const auto add = [](CObject* parent, const char* tag, const char* name) {
        CObject* child = nullptr;
        EXPECT_EQ(takeChain(parent->addChild(child, tag, name, false)), std::vector<std::string>{}) << name;
        return child;
    };
    // The tree is def with children b1 (definition) and b2 (plain object), and b2 holds a and b3
    // (definitions); definitions are def, b1, a and b3, while b names are b1, b2 and b3.
    auto* def = static_cast<PlainDefinition*>(add(root, "test:plain-process-def", "def"));
    add(def, "test:plain-process-def", "b1");
    CObject* plain = add(def, "core:object", "b2");
    add(plain, "test:plain-process-def", "a");
    add(plain, "test:plain-process-def", "b3");
    std::vector<const CObject*> definitions;
    std::vector<const CObject*> named;
    walk(*def, &isPlainDefinition, definitions);
    walk(*def, &isNamedB, named);
    // The walks give the expected lists: four definitions and three b names.
    ASSERT_EQ(definitions.size(), 4u);
    ASSERT_EQ(named.size(), 3u);

    // Alternating the two searches over three rounds gives the same lists each time.
    for (int round = 0; round < 3; ++round) {
        CAudioProcessDefBase::CObjectList found;
        found.add(def); // replaced, not added to
        def->findKept(&isPlainDefinition, found);
        EXPECT_EQ(listed(found), definitions) << "round " << round;
        def->findKept(&isNamedB, found);
        EXPECT_EQ(listed(found), named) << "round " << round;
    }
    // A kept list is not walked for again.
    static int calls = 0;
    struct Counting {
        static bool match(const CObject& object) {
            ++calls;
            return isNamedB(object);
        }
    };
    CAudioProcessDefBase::CObjectList found;
    def->findKept(&Counting::match, found);
    EXPECT_EQ(listed(found), named);
    EXPECT_EQ(calls, 5); // the five objects of the tree
    def->findKept(&Counting::match, found);
    EXPECT_EQ(listed(found), named);
    // The second search reuses the kept list without calling the function again.
    EXPECT_EQ(calls, 5);
    // More search functions than the definition keeps still find theirs.
    checkSearches<0, 12>(*def, definitions, named);
}
