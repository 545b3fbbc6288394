// The process switch ("audio:modProcessSwitch"): the grammar of "process-list",
// its four messages, and the child it builds, wires and replaces.
#include "Support/RoutingFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kor::CModProcessSwitch;
using kor::CModProcessSwitchDef;
using kortest::GainNode;

class ProcessSwitch : public kortest::RoutingTest {
protected:
    // A switch definition with three alternatives a, b and c (gains 2, 3 and 4)
    // and the index parameter (0..10, default given).
    CModProcessSwitchDef* switchDef(const char* list, const char* defChildName, const char* defIndex = "0",
                                    kortest::Lines* lines = nullptr, const char* indexDefault = "0") {
        const std::string defName = "switch" + std::to_string(defCount++);
        return dynamic_cast<CModProcessSwitchDef*>(defineModule(
            "audio:modProcessSwitch", defName.c_str(),
            {{"def-child-name", defChildName}, {"def-index", defIndex}},
            join({param("slot0", "0", "index", "-100", "100", indexDefault),
                  {{"test:fixed-gain", "a", {{"gain", "2"}}},
                   {"test:fixed-gain", "b", {{"gain", "3"}}},
                   {"test:fixed-gain", "c", {{"gain", "4"}}}}}),
            lines, {{"process-list", list}}));
    }
    static std::vector<int> indexes(const CModProcessSwitchDef* def) {
        std::vector<int> out;
        for (auto* n = def->alternatives.getFirstNode(); n != def->alternatives.getEnd();
             n = def->alternatives.getNextNode(n))
            out.push_back(n->key);
        return out;
    }
    std::string childNameOf(const CModProcessSwitchDef* def, int index) {
        const auto* n = def->alternatives.findNode(index);
        return n != nullptr ? n->value.name.c_str() : "";
    }
    // The gain of the switch's child (0 without one).
    static double childGain(const CModProcessSwitch* s) {
        auto* g = dynamic_cast<GainNode*>(s->child.get());
        return g != nullptr ? g->gain : 0.0;
    }
    int defCount = 0;
};

struct ListCase {
    const char* list;
    std::vector<int> indexes;
};

TEST_F(ProcessSwitch, ValidListsGiveTheirIndexes) {
    const std::vector<ListCase> cases = {
        {"0:.a;1:.b;2:.c", {0, 1, 2}},
        {"0:.a;;1:.b;", {0, 1}},
        {"0x1F:.a", {31}},
        {"0X1f:.a", {31}},
        {"#10:.a", {16}},
        {"$a:.a", {10}},
        {"010:.a", {8}},
        {"-0:.a", {0}},
        {"0:.a", {0}},
        {"2147483647:.a", {2147483647}},
        {"", {}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.list);
        CModProcessSwitchDef* def = switchDef(c.list, "mod");
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(indexes(def), c.indexes);
    }
}

TEST_F(ProcessSwitch, EachAlternativeNamesItsDefinitionAndChildName) {
    CModProcessSwitchDef* def = switchDef("0:.a;1:.b;2:.c=out", "mod");
    EXPECT_EQ(childNameOf(def, 0), "mod");
    EXPECT_EQ(childNameOf(def, 1), "mod");
    EXPECT_EQ(childNameOf(def, 2), "out");
    EXPECT_EQ(def->alternatives.findNode(1)->value.def, def->findObjectInternal(".b"));
    EXPECT_EQ(def->defIndex, 0);
}

struct ErrorCase {
    const char* list;
    const char* defChildName;
    std::string message;
};

// The first faulty item ends the list with its message (the lines a chain
// carries are checked for the message text).
TEST_F(ProcessSwitch, FaultyListsFailWithTheirMessage) {
    const std::vector<ErrorCase> cases = {
        {" 0:.a", "mod", "Invalid index value ' 0' in item #0."},
        {"08:.a", "mod", "Invalid index value '08' in item #0."},
        {"-1:.a", "mod", "Invalid index value '-1' in item #0."},
        {"0:.a;x:.a", "mod", "Invalid index value 'x' in item #1."},
        {":.a", "mod", "Invalid index value '' in item #0."},
        {"0x:.a", "mod", "Invalid index value '0x' in item #0."},
        {"4294967296:.a", "mod", "Invalid index value '4294967296' in item #0."},
        {"2147483648:.a", "mod", "Invalid index value '2147483648' in item #0."},
        {"1:.a;1:.b", "mod", "Duplicate index value '1' used in item #1."},
        {".a", "mod", "No index delimiter ':' found in item #0."},
        {"0:.a;.b", "mod", "No index delimiter ':' found in item #1."},
        {"3:.a", "", "Process's name for index 3 is empty while default name is not provided."},
        {"0:.missing", "mod", "Unable to find object '.missing'"},
        {"0:.slot0", "mod", "Incompatible type of object '.slot0'"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.list);
        kortest::Lines lines;
        switchDef(c.list, c.defChildName, "0", &lines);
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        EXPECT_NE(all.find(c.message), std::string::npos) << all;
    }
}

TEST_F(ProcessSwitch, AnItemWithANameDoesNotNeedTheDefault) {
    kortest::Lines lines;
    CModProcessSwitchDef* def = switchDef("3:.a=out", "", "0", &lines);
    EXPECT_EQ(lines, kortest::Lines{});
    EXPECT_EQ(childNameOf(def, 3), "out");
}

// The first block builds the child of the current index under the switch's
// name; the input runs through it to the switch's consumers.
TEST_F(ProcessSwitch, TheChildRunsBetweenTheInputAndTheConsumers) {
    CModProcessSwitchDef* def = switchDef("0:.a;1:.b;2:.c", "mod", "0", nullptr, "1");
    auto* sw = makeModule<CModProcessSwitch>(def, "plugin.xover", {{0, 0}, {1, 1}});
    EXPECT_EQ(sw->child.get(), nullptr);
    EXPECT_EQ(sw->activeIndex, CModProcessSwitch::kNoIndex);
    const std::vector<std::vector<double>> data{kortest::testSignal(64, 1), kortest::testSignal(64, 2)};
    renderData(sw, data);
    ASSERT_NE(sw->child.get(), nullptr);
    EXPECT_EQ(std::string(sw->child.get()->name->c_str()), "plugin.xover.mod");
    EXPECT_EQ(childGain(sw), 3.0);
    EXPECT_EQ(sw->activeIndex, 1);
    EXPECT_EQ(refSink->layout(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}}));
    for (int k = 0; k < 2; ++k) {
        const std::vector<double> out = received(k, 64);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(out[i], data[k][i] * 3.0);
    }
    EXPECT_NEAR(sw->time, 64 / 44100.0, 1e-15);
}

struct IndexCase {
    double value;
    int active;
    double gain;
};

// Rounding halves away from zero; an index without an alternative takes
// "def-index"'s; every change of the rounded value builds a fresh child.
TEST_F(ProcessSwitch, TheRoundedIndexSelectsOrFallsBack) {
    CModProcessSwitchDef* def = switchDef("0:.a;1:.b;2:.c", "mod", "0");
    auto* sw = makeModule<CModProcessSwitch>(def, "plugin.xover", {{0, 0}});
    renderData(sw, {kortest::testSignal(16, 1)});
    EXPECT_EQ(childGain(sw), 2.0);
    const std::vector<IndexCase> cases = {
        {1.49, 1, 3.0}, {2.5, 3, 2.0}, {5.0, 5, 2.0}, {6.0, 6, 2.0}, {1.5, 2, 4.0}, {-0.5, -1, 2.0}};
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.value);
        setValues("plugin.xover.index", {c.value});
        renderData(sw, {kortest::testSignal(16, 2)});
        EXPECT_EQ(sw->activeIndex, c.active);
        EXPECT_EQ(childGain(sw), c.gain);
        // A fresh child, also for 5 to 6: it has run this block only.
        EXPECT_EQ(dynamic_cast<GainNode*>(sw->child.get())->subBlocks.size(), 1u);
        EXPECT_EQ(received(0, 16)[3], kortest::testSignal(16, 2)[3] * c.gain);
    }
    // A value that rounds to the active index keeps the child.
    setValues("plugin.xover.index", {-1.4});
    renderData(sw, {kortest::testSignal(16, 3)});
    EXPECT_EQ(dynamic_cast<GainNode*>(sw->child.get())->subBlocks.size(), 2u);
}

// Without an alternative for the index or "def-index", and with an empty
// list, the switch passes its input through unchanged.
TEST_F(ProcessSwitch, WithoutAChildTheInputPassesThrough) {
    for (const char* list : {"", "1:.b"}) {
        SCOPED_TRACE(list);
        CModProcessSwitchDef* def = switchDef(list, "mod", "7");
        auto* sw = makeModule<CModProcessSwitch>(def, "plugin.xover", {{0, 0}, {1, 0}});
        const std::vector<std::vector<double>> data{kortest::testSignal(32, 5), kortest::testSignal(32, 6)};
        renderData(sw, data);
        EXPECT_EQ(sw->child.get(), nullptr);
        EXPECT_EQ(received(0, 32), data[0]);
        EXPECT_EQ(received(1, 32), data[1]);
        keepers.back()->get()->disconnect();
        keepers.back()->reset();
    }
}

// After a switch from a child back to none, the consumers are fed from the
// input again.
TEST_F(ProcessSwitch, LosingTheChildRestoresThePassThrough) {
    CModProcessSwitchDef* def = switchDef("0:.a", "mod", "9");
    auto* sw = makeModule<CModProcessSwitch>(def, "plugin.xover", {{0, 0}});
    renderData(sw, {{1.0, 2.0}});
    EXPECT_EQ(received(0, 2), (std::vector<double>{2.0, 4.0}));
    setValues("plugin.xover.index", {4});
    renderData(sw, {{1.0, 2.0}});
    EXPECT_EQ(sw->child.get(), nullptr);
    EXPECT_EQ(received(0, 2), (std::vector<double>{1.0, 2.0}));
    setValues("plugin.xover.index", {0});
    renderData(sw, {{1.0, 2.0}});
    EXPECT_EQ(received(0, 2), (std::vector<double>{2.0, 4.0}));
}

} // namespace
