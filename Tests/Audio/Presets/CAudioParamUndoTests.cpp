// The undo history: its limits, the redo tail, merging, moving the position, the
// order of loads, string states, copies, and a property test of random edits,
// undos and redos against a model of the states.
#include <random>

#include "Support/ParamTestSupport.h"
#include "Audio/Presets/CAudioParamUndo.h"
#include "Support/ClassRegistration.h"

using namespace kor;
using namespace kortest;

namespace {

// Subclass that counts each call to reportUndoChange, so the tests can check when the history
// reported a change; create is the factory the fixture registers, so that addChild can build this
// type by class name.
class CountingUndo : public CAudioParamUndo {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        CountingUndo* object = new CountingUndo;
        object->setHandlers(handlers);
        return object;
    }
    // Tests compare this count before and after a step; FreshAndEmptyRecords expects 0 after an
    // empty record and 1 after one real edit.
    void reportUndoChange() override { ++reports; }
    int reports = 0;
};

// Fixture with two real parameters "a" and "b" (range -1000..1000, three groups starting at 0), a
// text parameter "label" starting at "Start", and a default history built without a count
// attribute.
class ParamUndo : public ::testing::Test {
protected:
    ParamUndo() {
        // Registration has to come before make, because addChild looks the class up by this name.
        kortest::registerClass<CountingUndo>("test:param-undo");
        for (const char* name : {"a", "b"}) {
            // The def-values "0;0;0" give three groups of one element each at 0, which value(p, g)
            // reads for g from 0 to 2.
            CAudioParamDef* def = tree.define(name, {{"converter", "real"},
                                                     {"min-values", "-1000"},
                                                     {"max-values", "1000"},
                                                     {"def-values", "0;0;0"},
                                                     {"is-storable", "true"}});
            // Fetched by full path in loop order, so params[0] is "a" and params[1] is "b"; edit
            // and value index this vector.
            CAudioParam* p = tree.collector->getParam(CString("plugin.modMain.modDeepThump.") + name);
            p->assignParamInfo(def->info, nullptr, CAudioParamDist());
            params.push_back(p);
        }
        CAudioParamDef* labelDef = tree.define("label", {{"converter", "text"}, {"data-type", "string"},
                                                         {"def-values", "Start"}});
        label = tree.collector->getParam("plugin.modMain.modDeepThump.label");
        label->assignParamInfo(labelDef->info, nullptr, CAudioParamDist());
        // No count attribute here, so MaximumIsNeverBelowFour expects this history to hold 4
        // records.
        undo = make("");
    }

    // Builds a history as a child of the instance and expects addChild to return no lines;
    // undo-count-max is set only when countMax is non-empty, and the child's name is "undo"
    // followed by countMax.
    CountingUndo* make(const char* countMax) {
        CObject* object = nullptr;
        AttributeList attributes;
        if (*countMax)
            attributes.push_back({"undo-count-max", countMax});
        EXPECT_EQ(addChild(tree.instance, object, "test:param-undo", (std::string("undo") + countMax).c_str(),
                           attributes),
                  Lines{});
        CountingUndo* made = dynamic_cast<CountingUndo*>(object);
        // The history reaches the parameters it reloads on position moves through this collector.
        made->setParamCollector(tree.collector);
        return made;
    }

    // One edit: sets each (parameter, group) to its value within one record.
    CAudioParamUndoRecord* edit(const char* text, const std::vector<std::tuple<int, int, double> >& changes,
                                bool combinable = false, int key = -1) {
        // Each change goes through setElements with dist.undo set to this record, so the record
        // gathers the state before and after; the record is returned for the caller to pass to
        // addUndoData.
        CAudioParamUndoRecord* record = new CAudioParamUndoRecord(CString(text), combinable, key);
        for (const auto& [param, group, value] : changes) {
            CAudioParamDist dist;
            dist.undo = record;
            const std::vector<double> values{value};
            // Writes the single value at element 0 of the given group.
            params[param]->setElements(realChange(*params[param], group, 0, values), nullptr, dist);
        }
        return record;
    }

    void add(CAudioParamUndo* history, const char* text, const std::vector<std::tuple<int, int, double> >& changes,
             bool combinable = false, int key = -1) {
        history->addUndoData(edit(text, changes, combinable, key));
    }

    // Reads element 0 of a group; at() throws if the group has no elements.
    double value(int param, int group) { return groupValues(params[param]->values, group).at(0); }

    // Position 0 is listed as "Undo history start", followed by one label per record, so the list
    // holds the record count plus one.
    std::vector<std::string> labels(CAudioParamUndo* history, int& pos) {
        CStructArray<CString, 32> list;
        history->getUndoHistory(list, pos);
        std::vector<std::string> out;
        for (int i = 0; i < list.getCount(); ++i)
            out.push_back(kortest::str(list[i]));
        return out;
    }

    ParamTree tree;
    std::vector<CAudioParam*> params;
    CAudioParam* label = nullptr;
    CountingUndo* undo = nullptr;
};

typedef std::vector<std::string> Labels;

// Requested counts of 2 and 3 are raised to 4; a request of 32 is kept as given.
TEST_F(ParamUndo, MaximumIsNeverBelowFour) {
    EXPECT_EQ(4, undo->getMaxRecordCount()); // no attribute
    EXPECT_EQ(4, make("2")->getMaxRecordCount());
    EXPECT_EQ(4, make("3")->getMaxRecordCount());
    EXPECT_EQ(32, make("32")->getMaxRecordCount());
}

// A record with no changes adds no entry and reports nothing, whether the history is empty or
// already holds a record.
TEST_F(ParamUndo, FreshAndEmptyRecords) {
    int pos = -1;
    EXPECT_EQ(Labels{"Undo history start"}, labels(undo, pos));
    EXPECT_EQ(0, pos);
    undo->addUndoData(new CAudioParamUndoRecord(CString("nothing"), false, -1));
    EXPECT_EQ(Labels{"Undo history start"}, labels(undo, pos));
    EXPECT_EQ(0, undo->reports);
    add(undo, "one", {{0, 0, 1}});
    undo->addUndoData(new CAudioParamUndoRecord(CString("nothing"), false, -1));
    EXPECT_EQ((Labels{"Undo history start", "one"}), labels(undo, pos));
    EXPECT_EQ(1, pos);
    EXPECT_EQ(1, undo->reports);
}

// With room for 4 records, the fifth pushes out r1; r1's change stays applied, so position 0 gives
// 1, not 0.
TEST_F(ParamUndo, FifthRecordDropsTheOldest) {
    for (int i = 1; i <= 5; ++i)
        add(undo, ("r" + std::to_string(i)).c_str(), {{0, 0, double(i)}});
    int pos = 0;
    EXPECT_EQ((Labels{"Undo history start", "r2", "r3", "r4", "r5"}), labels(undo, pos));
    EXPECT_EQ(4, pos);
    undo->setUndoHistoryPos(0, true);
    EXPECT_EQ(1, value(0, 0)); // the state before r2: r1 stays applied
}

// From position 3 (value 3), adding "new" removes r4 and r5; the history then has 4 records, so
// position 5 is out of range and the value stays 3.
TEST_F(ParamUndo, NewRecordDestroysTheRedoTail) {
    CountingUndo* big = make("32");
    for (int i = 1; i <= 5; ++i)
        add(big, ("r" + std::to_string(i)).c_str(), {{0, 0, double(i)}});
    big->setUndoHistoryPos(3, true);
    EXPECT_EQ(3, value(0, 0));
    add(big, "new", {{1, 1, 7}});
    int pos = 0;
    EXPECT_EQ((Labels{"Undo history start", "r1", "r2", "r3", "new"}), labels(big, pos));
    EXPECT_EQ(4, pos);
    big->setUndoHistoryPos(5, true); // nothing to redo
    EXPECT_EQ(4, pos);
    EXPECT_EQ(3, value(0, 0));
}

// Three changes to one group inside a single record: undo restores 0, the value before the first
// change, and redo restores 9, the last one.
TEST_F(ParamUndo, ADragKeepsTheFirstOriginalAndTheLastValue) {
    add(undo, "drag", {{0, 2, 1}, {0, 2, 5}, {0, 2, 9}});
    EXPECT_EQ(9, value(0, 2));
    undo->setUndoHistoryPos(0, true);
    EXPECT_EQ(0, value(0, 2));
    undo->setUndoHistoryPos(1, true);
    EXPECT_EQ(9, value(0, 2));
}

// The merge rules: which following records merge into the one below the position.
TEST_F(ParamUndo, MergeOrAppendTable) {
    // The first record always uses key 7. A merge is expected only when both records are
    // combinable, the keys match, and the second record changes exactly the same parameter and
    // group.
    struct Case {
        const char* what;
        bool firstCombinable;
        bool secondCombinable;
        int secondKey;
        std::vector<std::tuple<int, int, double> > second;
        bool merges;
    };
    const std::vector<Case> cases = {
        {"same parameter, group, key", true, true, 7, {{0, 0, 20}}, true},
        {"another key", true, true, 8, {{0, 0, 20}}, false},
        {"the earlier one is not combinable", false, true, 7, {{0, 0, 20}}, false},
        {"the later one is not combinable", true, false, 7, {{0, 0, 20}}, false},
        {"one more parameter", true, true, 7, {{0, 0, 20}, {1, 0, 3}}, false},
        {"another group", true, true, 7, {{0, 1, 20}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingUndo* history = make("32");
        // Read for each case, because every case edits the same parameters.
        const double start = value(0, 0);
        add(history, "first", {{0, 0, start + 1}}, c.firstCombinable, 7);
        add(history, "second", c.second, c.secondCombinable, c.secondKey);
        int pos = 0;
        const Labels got = labels(history, pos);
        if (c.merges) {
            EXPECT_EQ((Labels{"Undo history start", "first"}), got);
            EXPECT_EQ(1, pos);
            // Position 0 gives back start and position 1 gives 20, so the merged record keeps the
            // first record's original and the second record's new value.
            history->setUndoHistoryPos(0, true);
            EXPECT_EQ(start, value(0, 0));
            history->setUndoHistoryPos(1, true);
            EXPECT_EQ(20, value(0, 0));
        } else {
            EXPECT_EQ((Labels{"Undo history start", "first", "second"}), got);
            EXPECT_EQ(2, pos);
        }
        // Going back to position 0 before the release returns the parameters to start for the next
        // case.
        history->setUndoHistoryPos(0, false);
        history->release();
    }
}

// Same key, both combinable, same parameter and group, but two elements instead of one, so the
// second record is appended rather than merged.
TEST_F(ParamUndo, AnotherElementCountIsAppended) {
    add(undo, "first", {{0, 0, 1}}, true, 3);
    CAudioParamUndoRecord* longer = new CAudioParamUndoRecord(CString("second"), true, 3);
    CAudioParamDist dist;
    dist.undo = longer;
    const std::vector<double> two{4, 5};
    params[0]->setElements(realChange(*params[0], 0, 0, two), nullptr, dist);
    undo->addUndoData(longer);
    int pos = 0;
    EXPECT_EQ((Labels{"Undo history start", "first", "second"}), labels(undo, pos));
}

// At position 1, with r1 and r2 as the redo tail, "merged" matches r0's key and parameter, so it
// merges into r0 and the tail is kept; redoing to 3 then gives 11 from the merged record, plus
// r1's and r2's values.
TEST_F(ParamUndo, MergeBelowThePositionKeepsTheRedoTail) {
    add(undo, "r0", {{0, 0, 1}}, true, 5);
    add(undo, "r1", {{1, 0, 2}});
    add(undo, "r2", {{1, 1, 3}});
    undo->setUndoHistoryPos(1, true);
    add(undo, "merged", {{0, 0, 11}}, true, 5);
    int pos = 0;
    EXPECT_EQ((Labels{"Undo history start", "r0", "r1", "r2"}), labels(undo, pos));
    EXPECT_EQ(1, pos);
    undo->setUndoHistoryPos(3, true);
    EXPECT_EQ(11, value(0, 0));
    EXPECT_EQ(2, value(1, 0));
    EXPECT_EQ(3, value(1, 1));
}

// With two records, positions 0 to 2 exist: -1 and 3 are outside, and 2 is the current position,
// so none of them changes the value or the report count.
TEST_F(ParamUndo, PositionsOutOfRangeChangeNothing) {
    add(undo, "r0", {{0, 0, 1}});
    add(undo, "r1", {{0, 0, 2}});
    const int reports = undo->reports;
    for (int pos : {-1, 3, 2}) {
        undo->setUndoHistoryPos(pos, true);
        EXPECT_EQ(2, value(0, 0)) << pos;
    }
    EXPECT_EQ(reports, undo->reports);
    // A move made with false adds no report; the move with true just after it adds exactly one.
    undo->setUndoHistoryPos(1, false);
    EXPECT_EQ(reports, undo->reports);
    undo->setUndoHistoryPos(0, true);
    EXPECT_EQ(reports + 1, undo->reports);
}

TEST_F(ParamUndo, LoadsRunNewestFirstOnUndoAndOldestFirstOnRedo) {
    // Each record moves the same value on by one: only loads in the right order end
    // on the state at the target position.
    for (int i = 0; i < 3; ++i)
        add(undo, "step", {{0, 0, double(i + 1)}});
    undo->setUndoHistoryPos(0, true); // originals of records 2, 1, 0
    EXPECT_EQ(0, value(0, 0));
    undo->setUndoHistoryPos(3, true); // new states of records 0, 1, 2
    EXPECT_EQ(3, value(0, 0));
    // Moving from 3 to 1 undoes records 2 and 1, leaving record 0's value of 1.
    undo->setUndoHistoryPos(1, true);
    EXPECT_EQ(1, value(0, 0));
}

// One record gathers two changes to group 0 and one to group 2, which had no elements; undo
// restores "Start" and empties group 2, and redo restores the last string and the new group.
TEST_F(ParamUndo, StringStatesAndGroupsThatAppear) {
    CAudioParamUndoRecord* record = new CAudioParamUndoRecord(CString("rename"), false, -1);
    label->setStringElement(0, 0, CString("First"), nullptr, record, nullptr);
    label->setStringElement(0, 0, CString("Second"), nullptr, record, nullptr);
    label->setStringElement(2, 0, CString("Other"), nullptr, record, nullptr); // a new group
    undo->addUndoData(record);
    EXPECT_EQ("Second", kortest::str(label->getStringElement(0, 0)));
    undo->setUndoHistoryPos(0, true);
    EXPECT_EQ("Start", kortest::str(label->getStringElement(0, 0)));
    EXPECT_EQ(0, label->values.getElementCount(2)); // the group was empty before
    undo->setUndoHistoryPos(1, true);
    EXPECT_EQ("Second", kortest::str(label->getStringElement(0, 0)));
    EXPECT_EQ("Other", kortest::str(label->getStringElement(2, 0)));
}

// An empty history copies to null. The copy is taken at position 1 over r0 and r1; adding "later"
// at position 1 cuts r1, so after the exchange the copy holds r0 and "later".
TEST_F(ParamUndo, CopyAndExchangeOfTheHistory) {
    CPtrKeeper<CAudioParamUndoState*> copy;
    undo->copyUndoData(copy);
    EXPECT_EQ(nullptr, copy.get());
    add(undo, "r0", {{0, 0, 1}});
    add(undo, "r1", {{0, 0, 2}});
    undo->setUndoHistoryPos(1, true);
    undo->copyUndoData(copy);
    ASSERT_NE(nullptr, copy.get());
    add(undo, "later", {{1, 0, 5}});
    undo->exchangeUndoState(copy);
    int pos = 0;
    EXPECT_EQ((Labels{"Undo history start", "r0", "r1"}), labels(undo, pos));
    EXPECT_EQ(1, pos);
    // Redoing to 2 loads r1 from the exchanged state, so the value becomes 2.
    undo->setUndoHistoryPos(2, true); // the copy redoes on its own
    EXPECT_EQ(2, value(0, 0));
    EXPECT_EQ(2, copy->getCount());
    EXPECT_EQ("later", kortest::str(copy->getRecord(1)->label));
}

// Random edits, undos, redos and empty records, checked after each step against a
// model: the list of states and the position.
TEST_F(ParamUndo, RandomHistoryFollowsAModelOfStates) {
    // Six values: parameter a, then b, each with groups 0, 1 and 2.
    typedef std::vector<double> State; // a/b x groups 0..2
    auto live = [&] {
        State s;
        for (int p = 0; p < 2; ++p)
            for (int g = 0; g < 3; ++g)
                s.push_back(value(p, g));
        return s;
    };
    // A fixed seed makes any failure repeat on every run.
    std::mt19937 random(20261213);
    for (int round = 0; round < 4; ++round) {
        // Odd rounds ask for 6 records and even rounds use the default of 4.
        CountingUndo* history = make(round % 2 ? "6" : "");
        const int maximum = history->getMaxRecordCount();
        std::vector<State> states{live()};
        int pos = 0;
        for (int step = 0; step < 300; ++step) {
            // Ops 0 to 4 edit, 5 to 8 move the position, and 9 adds an empty record.
            const int op = std::uniform_int_distribution<int>(0, 9)(random);
            if (op < 5) {
                std::vector<std::tuple<int, int, double> > changes;
                const int n = std::uniform_int_distribution<int>(1, 3)(random);
                for (int k = 0; k < n; ++k)
                    changes.push_back({std::uniform_int_distribution<int>(0, 1)(random),
                                       std::uniform_int_distribution<int>(0, 2)(random),
                                       double(std::uniform_int_distribution<int>(-50, 50)(random))});
                add(history, "edit", changes);
                // Model of an add: cut the states after pos, append the new state, and drop the
                // oldest once the records exceed maximum. With maximum 4 and pos 4 of 5 states,
                // this goes to 6 states, drops one back to 5, and pos becomes 4.
                states.resize(pos + 1);
                states.push_back(live());
                if (static_cast<int>(states.size()) - 1 > maximum)
                    states.erase(states.begin());
                pos = static_cast<int>(states.size()) - 1;
            } else if (op < 9) {
                // The target can be drawn from -1 up to states.size(), so both out-of-range ends
                // occur; for those, the model keeps pos.
                const int target = std::uniform_int_distribution<int>(-1, static_cast<int>(states.size()))(random);
                history->setUndoHistoryPos(target, true);
                if (target >= 0 && target < static_cast<int>(states.size()))
                    pos = target;
            } else {
                // An empty record changes neither the model nor the history.
                history->addUndoData(new CAudioParamUndoRecord(CString("empty"), false, -1));
            }
            int got = -1;
            const Labels list = labels(history, got);
            // After every step, the history's position, its entry count and the live values must
            // all match the model.
            ASSERT_EQ(pos, got) << "step " << step;
            ASSERT_EQ(states.size(), list.size()) << "step " << step;
            ASSERT_EQ(states[pos], live()) << "step " << step;
        }
        // The next round's model starts from whatever live() reads at that point.
        history->setUndoHistoryPos(0, false);
        history->release();
    }
}

} // namespace
