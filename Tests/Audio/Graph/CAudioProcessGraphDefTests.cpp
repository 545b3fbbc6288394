// Graph definitions, link definitions and bypass-state definitions: attributes,
// their faults and messages, and how a graph definition sorts its children.
#include "Support/CompositeFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kor::CAudioProcessBypassStateDef;
using kor::CAudioProcessLinkDef;
using kortest::Attrs;

// Adds helpers that initialise one link or bypass state and report only the first error line.
class GraphDefs : public kortest::CompositeTest {
protected:
    // Initialises one link with the given attributes; the first error line, or "".
    std::string linkError(Attrs attributes, CAudioProcessLinkDef** out = nullptr) {
        // Each call adds a new child to the root and initialises only that child's subtree.
        auto* l = static_cast<CAudioProcessLinkDef*>(add(root, "audio:process-link", "l", attributes));
        if (out != nullptr)
            *out = l;
        const std::vector<std::string> lines = initTree(l);
        return lines.empty() ? "" : lines[0];
    }
    std::string bypassError(Attrs attributes, CAudioProcessBypassStateDef** out = nullptr) {
        auto* b = static_cast<CAudioProcessBypassStateDef*>(add(root, "audio:process-bypass-state", "b", attributes));
        if (out != nullptr)
            *out = b;
        const std::vector<std::string> lines = initTree(b);
        return lines.empty() ? "" : lines[0];
    }
};

// A missing port gives 0, * stays as the name, and port numbers read 0x10 as hex 16 and 010 as
// octal 8; the state identifier defaults to -1.
TEST_F(GraphDefs, LinkEndsNamesAndPorts) {
    struct Case {
        const char* src;
        const char* dst;
        const char* srcName;
        int srcPort;
        const char* dstName;
        int dstPort;
    };
    for (const Case& c : {Case{"*", "modThumperMix/1", "*", 0, "modThumperMix", 1},
                          Case{"modLPFilter", "modThumperMix", "modLPFilter", 0, "modThumperMix", 0},
                          Case{"a/0x10", "*", "a", 16, "*", 0}, Case{"a/010", "b/3", "a", 8, "b", 3}}) {
        CAudioProcessLinkDef* l = nullptr;
        EXPECT_EQ(linkError({{"src", c.src}, {"dst", c.dst}}, &l), "") << c.src << " " << c.dst;
        EXPECT_EQ(kortest::str(l->srcName), c.srcName);
        EXPECT_EQ(l->srcPort, c.srcPort);
        EXPECT_EQ(kortest::str(l->dstName), c.dstName);
        EXPECT_EQ(l->dstPort, c.dstPort);
        EXPECT_EQ(l->stateId, -1);
    }
}

// Checks come in order: src presence, dst presence, src port, src process, dst port, dst process,
// then state identifier, so an earlier fault hides a later one (the -2 state in the sixth case is
// not reported).
TEST_F(GraphDefs, LinkFaultsGiveTheirMessagesInOrder) {
    struct Case {
        Attrs attributes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{{"dst", "b"}}, "No 'src' attribute defined."},
        {{{"src", "a"}}, "No 'dst' attribute defined."},
        {{{"src", "a/x"}, {"dst", "b/"}}, "Invalid port in the 'src' attribute value 'a/x' specified."},
        {{{"src", "/2"}, {"dst", "b/"}}, "Invalid process in the 'src' attribute value '/2' specified."},
        {{{"src", "a"}, {"dst", "modThumperMix/"}}, "Invalid port in the 'dst' attribute value 'modThumperMix/' specified."},
        {{{"src", "a"}, {"dst", "/1"}, {"state-id", "-2"}}, "Invalid process in the 'dst' attribute value '/1' specified."},
        {{{"src", "a"}, {"dst", "b"}, {"state-id", "-2"}}, "Invalid state identifier '-2' specified."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linkError(c.attributes), c.message);
}

// A non-numeric state identifier gives -1, and -1 itself is accepted; in the bypass list, the
// non-numeric and negative entries are skipped (2 x -1 7 gives 2 and 7), and a blank or empty list
// gives none.
TEST_F(GraphDefs, LinkStateAndBypassIdentifiers) {
    struct Case {
        const char* stateId;
        const char* bypass;
        int state;
        std::vector<int> ids;
    };
    for (const Case& c : {Case{"abc", "2 x -1 7", -1, {2, 7}}, Case{"3", "0x10", 3, {16}}, Case{"0", "010", 0, {8}},
                          Case{"-1", "   ", -1, {}}, Case{"12", "", 12, {}}}) {
        CAudioProcessLinkDef* l = nullptr;
        EXPECT_EQ(linkError({{"src", "a"}, {"dst", "b"}, {"state-id", c.stateId}, {"bypass-state-id", c.bypass}}, &l),
                  "");
        EXPECT_EQ(l->stateId, c.state) << c.stateId;
        std::vector<int> ids;
        for (int i = 0; i < l->bypassStateIds.getCount(); ++i)
            ids.push_back(l->bypassStateIds[i]);
        EXPECT_EQ(ids, c.ids) << c.bypass;
    }
}

// Only process definitions (a, b) go to subDefs, the plain object is ignored, links are grouped by
// state identifier (-1 holds one, 3 holds two), and bypass and link-state definitions are counted
// apart.
TEST_F(GraphDefs, AGraphDefinitionSortsItsChildrenAndGroupsLinksByState) {
    auto* def = graph();
    leaf(def, "a");
    add(def, "core:object", "other");
    link(def, "a", "*", {{"state-id", "3"}});
    auto* b = leaf(def, "b");
    link(def, "*", "a");
    link(def, "a", "b", {{"state-id", "3"}});
    add(def, "audio:process-bypass-state", "s", {{"id", "2"}, {"param", "p"}});
    add(def, "test:link-state", "ls", {{"param", "q"}});
    ASSERT_EQ(initTree(def), std::vector<std::string>{});
    EXPECT_EQ(def->isAutoLinks, 1);
    ASSERT_EQ(def->subDefs.getCount(), 2);
    EXPECT_EQ(def->subDefs[1], b);
    ASSERT_EQ(def->linkTable.getCount(), 2);
    EXPECT_EQ(def->linkTable.findNode(-1)->value->getCount(), 1);
    EXPECT_EQ(def->linkTable.findNode(3)->value->getCount(), 2);
    EXPECT_EQ(def->bypassStateDefs.getCount(), 1);
    EXPECT_EQ(def->linkStateDefs.getCount(), 1);

    // Auto links default to on and are turned off only by the attribute.
    auto* manual = static_cast<kor::CAudioProcessDef*>(add(root, "audio:process-def", "m", {{"is-auto-links", "false"}}));
    ASSERT_EQ(initTree(manual), std::vector<std::string>{});
    EXPECT_EQ(manual->isAutoLinks, 0);
}

TEST_F(GraphDefs, RangesThatParseAndRangesThatDoNot) {
    // A square bracket includes its bound and a round one excludes it; a blank or * bound is
    // accepted, a comma works as the decimal point, and a third value gives a step.
    for (const char* text : {"[0.5;1]", "(0.5;1]", "[ ;1]", "[1,5;2]", "[*;*]", "(0;*)", "[-10;10;0.5]"}) {
        CAudioProcessBypassStateDef::CRange r;
        EXPECT_TRUE(r.parseRangeStr(text)) << text;
        EXPECT_EQ(r.isValid, 1) << text;
    }
    // Rejected: non-numbers, a missing bracket or semicolon, reversed bounds, a zero or blank
    // step, an empty first two fields, a single value, and this large range with a tiny step.
    for (const char* text : {"[a;2]", "[1;2;x]", "(1;2", "[1 2]", "[2;1]", "[1;2;0]", "[1;2; ]", "[;;1]", "[1]",
                             "[0;1e9;0.0000001]", "1;2]"}) {
        CAudioProcessBypassStateDef::CRange r;
        EXPECT_FALSE(r.parseRangeStr(text)) << text;
        EXPECT_EQ(r.isValid, 0) << text;
    }
}

TEST_F(GraphDefs, RangeMembershipOnItsGrid) {
    struct Case {
        const char* range;
        double v;
        bool in;
    };
    // A blank lower bound keeps -0.01 out, * bounds take any value, and with a step of 0.5 the
    // value 2.2 counts as within an upper bound of 2 while 2.3 does not; without a step 1.004
    // counts as 1 and 1.006 does not.
    for (const Case& c : {Case{"[0.5;1]", 0.5, true}, Case{"[0.5;1]", 1.0, true}, Case{"[0.5;1]", 0.49, false},
                          Case{"[0.5;1]", 1.01, false}, Case{"(0.5;1]", 0.5, false}, Case{"[ ;1]", 0.0, true},
                          Case{"[ ;1]", -0.01, false}, Case{"[1,5;2]", 1.49, false}, Case{"[1,5;2]", 1.5, true},
                          Case{"[*;2;0.5]", 2.2, true}, Case{"[*;2;0.5]", 2.3, false}, Case{"[1;1]", 1.004, true},
                          Case{"[1;1]", 1.006, false}, Case{"[*;*]", 1e300, true}, Case{"[0;1]", 1e300, false},
                          Case{"[0;1]", -1e300, false}}) {
        CAudioProcessBypassStateDef::CRange r;
        ASSERT_TRUE(r.parseRangeStr(c.range));
        EXPECT_EQ(r.contains(c.v), c.in) << c.range << " " << c.v;
    }
}

TEST_F(GraphDefs, BypassStateDefinitionAttributesAndFaults) {
    CAudioProcessBypassStateDef* b = nullptr;
    // The value defaults to 1.0, isAndGroup0 follows is-group0, and the range stays invalid when
    // none is given.
    EXPECT_EQ(bypassError({{"id", "11"}, {"param", "denorm-enable"}, {"is-inverted", "true"}, {"is-group0", "true"}}, &b),
              "");
    EXPECT_EQ(b->id, 11);
    EXPECT_EQ(b->value, 1.0);
    EXPECT_EQ(b->isInverted, 1);
    EXPECT_EQ(b->isGroup0, 1);
    EXPECT_EQ(b->isAndGroup0, 1); // follows is-group0
    EXPECT_EQ(b->range.isValid, 0);

    struct Case {
        Attrs attributes;
        const char* message;
    };
    // A missing id shows as an empty value; with and-param, both range and and-range are needed,
    // and the missing one is named with an empty value.
    const std::vector<Case> cases = {
        {{{"param", "p"}}, "Invalid identifier '' specified."},
        {{{"id", "-1"}, {"param", "p"}}, "Invalid identifier '-1' specified."},
        {{{"id", "1"}}, "Invalid parameter name specified."},
        {{{"id", "1"}, {"param", "p"}, {"range", "[a;2]"}}, "Invalid 'range' attribute value '[a;2]' specified."},
        {{{"id", "1"}, {"param", "p"}, {"and-range", "(1;2"}}, "Invalid 'and-range' attribute value '(1;2' specified."},
        {{{"id", "1"}, {"param", "p"}, {"and-param", "q"}, {"range", "[0;1]"}},
         "Invalid 'and-range' attribute value '' specified."},
        {{{"id", "1"}, {"param", "p"}, {"and-param", "q"}, {"and-range", "[0;1]"}},
         "Invalid 'range' attribute value '' specified."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bypassError(c.attributes), c.message);
    EXPECT_EQ(bypassError({{"id", "1"}, {"param", "p"}, {"and-param", "q"}, {"range", "[0;1]"}, {"and-range", "[0;1]"}}),
              "");
}

TEST_F(GraphDefs, ValueMatchingWithinATenth) {
    EXPECT_TRUE(CAudioProcessBypassStateDef::matchesValue(0.95, 1.0));
    EXPECT_TRUE(CAudioProcessBypassStateDef::matchesValue(1.05, 1.0));
    EXPECT_FALSE(CAudioProcessBypassStateDef::matchesValue(0.5, 1.0));
    EXPECT_FALSE(CAudioProcessBypassStateDef::matchesValue(1.2, 1.0));
    // Values within a tenth of the target match, and NaN matches as well.
    EXPECT_TRUE(CAudioProcessBypassStateDef::matchesValue(std::nan(""), 1.0));
}

} // namespace
