// The live parameter: descriptions and their revisions, the bounds of changes, resets,
// string elements, preset-name marking, the write lock, deferred host notifications
// and the exported form.
#include "Support/ParamTestSupport.h"

#include "Audio/Params/CAudioParamFilter.h"

using namespace kor;
using namespace kortest;

namespace {

class AudioParam : public ::testing::Test {
protected:
    // Defaults "1,2,3;4" give two groups, {1, 2, 3} and {4}: semicolons separate groups and commas
    // separate elements, as the first assignment's values show. The range is 0 to 10.
    AudioParam() {
        gainDef = tree.define("gain", {{"converter", "real"},
                                       {"min-values", "0"},
                                       {"max-values", "10"},
                                       {"def-values", "1,2,3;4"},
                                       {"is-storable", "true"}});
        param = tree.collector->getParam("plugin.modMain.modDeepThump.gain");
    }

    // No scope is passed, so each assignment is its own root; events, when given, collects the
    // records the assignment queues.
    void assign(const CAudioParamInfo& description, CAudioEventList* events = nullptr) {
        CAudioParamDist dist;
        dist.eventList = events;
        param->assignParamInfo(description, nullptr, dist);
    }

    void set(int group, int first, const std::vector<double>& values, CAudioParamUndoData* undo = nullptr,
             bool replace = false, CAudioEventList* events = nullptr) {
        CAudioParamDist dist;
        dist.undo = undo;
        dist.eventList = events;
        // realChange builds a real-valued change for one group starting at element first; with no
        // caller's scope, host notifications run before set returns.
        param->setElements(realChange(*param, group, first, values, replace), nullptr, dist);
    }

    ParamTree tree;
    CAudioParamDef* gainDef = nullptr;
    CAudioParam* param = nullptr;
};

TEST_F(AudioParam, DescriptionsNumberTheirRevisions) {
    CAudioEventList events;
    assign(gainDef->info, &events);
    EXPECT_TRUE(param->isAssigned());
    EXPECT_EQ(param->info.storageInfo.revision, 1);
    EXPECT_EQ(allGroups(param->values), (std::vector<std::vector<double> >{{1, 2, 3}, {4}}));
    // The description record first, then one record per described group.
    ASSERT_EQ(events.getCount(), 3);
    EXPECT_EQ(events.getHead()->event->change.group, CAudioParamChangeData::kResetGroup);
    EXPECT_EQ(events.getHead()->event->change.count, 3);
    // Released before reuse, so the later isEmpty and count checks see only the records of the
    // following assignments.
    events.releaseEvents();

    // The same name, size and type again: nothing changes, nothing is queued,
    // even with other defaults and ranges.
    set(0, 0, {9});
    CAudioParamDef* sameName = tree.define("other", {{"converter", "real"},
                                                     {"min-values", "-5"},
                                                     {"max-values", "5"},
                                                     {"def-values", "0"}});
    // Only the name is taken from gain; range and defaults differ, and the unchanged revision and
    // the kept 9 show that they are not compared.
    sameName->info.name = gainDef->info.name;
    assign(sameName->info, &events);
    EXPECT_EQ(param->info.storageInfo.revision, 1);
    EXPECT_EQ(groupValues(param->values, 0), (std::vector<double>{9, 2, 3}));
    EXPECT_TRUE(events.isEmpty());

    // Another name: revision 2, the defaults again, groups beyond them gone.
    set(2, 0, {7});
    CAudioParamDef* renamed = tree.define("renamed", {{"converter", "real"},
                                                      {"min-values", "0"},
                                                      {"max-values", "10"},
                                                      {"def-values", "5"}});
    assign(renamed->info, &events);
    EXPECT_EQ(param->info.storageInfo.revision, 2);
    // Group 0 goes back to the new single default 5 (the 9 is gone), and group 2, written just
    // before, disappears along with group 1.
    EXPECT_EQ(allGroups(param->values), (std::vector<std::vector<double> >{{5}}));
    // Two records now: the description and its one group.
    ASSERT_EQ(events.getCount(), 2);
    EXPECT_EQ(events.getHead()->event->change.group, CAudioParamChangeData::kResetGroup);
    // The description record carries the new revision 2.
    EXPECT_EQ(events.getHead()->event->change.revision, 2);

    // Records made for the old revision no longer change the values.
    const std::vector<double> eight{8};
    CAudioParamChangeData old = realChange(*param, 0, 0, eight);
    // Stamped with the superseded revision 1 while the parameter is at 2, so values.setElements
    // drops it and group 0 stays {5}.
    old.revision = 1;
    param->values.setElements(old);
    EXPECT_EQ(groupValues(param->values, 0), (std::vector<double>{5}));
}

TEST_F(AudioParam, ChangesMayExtendAGroupButNeverLeaveAGap) {
    assign(gainDef->info);
    UndoRecorder undo;
    CAudioEventList events;
    ListenerDouble listener(tree.collector, param);
    // An element may start at most at the group's current end: group 0 holds three elements, so
    // first 3 appends, while first 5 would leave elements 3 and 4 empty. A group number may skip
    // ahead (4 is accepted while only 0 and 1 exist), but it may not be 4096, negative or
    // kResetGroup.
    struct Case {
        const char* what;
        int group;
        int first;
        bool taken;
    } cases[] = {
        {"append at the group's end", 0, 3, true},
        {"one past the end", 0, 5, false},
        {"new group at element 0", 4, 0, true},
        {"new group at element 1", 6, 1, false},
        {"negative group", -1, 0, false},
        {"group 4096", 4096, 0, false},
        {"the description group", CAudioParamChangeData::kResetGroup, 0, false},
        {"negative first element", 0, -1, false},
    };
    for (const Case& c : cases) {
        // Counts are taken before each case, so the expectations measure only that case's listener
        // call, undo pair and queued record.
        const std::size_t heard = listener.heard.size();
        const std::size_t undone = undo.calls.size();
        const int queued = events.getCount();
        set(c.group, c.first, {6}, &undo, false, &events);
        EXPECT_EQ(listener.heard.size() - heard, c.taken ? 1u : 0u) << c.what;
        // An accepted change records twice: a before state and an after state.
        EXPECT_EQ(undo.calls.size() - undone, c.taken ? 2u : 0u) << c.what;
        EXPECT_EQ(events.getCount() - queued, c.taken ? 1 : 0) << c.what;
    }
    EXPECT_EQ(groupValues(param->values, 0), (std::vector<double>{1, 2, 3, 6}));
    // Writing group 4 raises the group count from 2 to 5; groups 2 and 3 are counted although this
    // test wrote nothing to them.
    EXPECT_EQ(param->values.getGroupCount(), 5);
    EXPECT_EQ(groupValues(param->values, 4), (std::vector<double>{6}));
    EXPECT_EQ(undo.calls[0], "before plugin.modMain.modDeepThump.gain 0 1 2 3");
    // Undo strings give the path, then the group, then the values: before 1 2 3, after 1 2 3 6
    // with the appended element.
    EXPECT_EQ(undo.calls[1], "after plugin.modMain.modDeepThump.gain 0 1 2 3 6");
}

TEST_F(AudioParam, ResetsReturnToResetValuesOrDefaults) {
    assign(gainDef->info);
    set(0, 0, {7, 7, 7, 7, 7}, nullptr, true);
    // Elements 0..2 have defaults of their own; 3 and 4 take the first default.
    for (int e : {1, 4})
        param->resetToDefaults(0, e, nullptr, CAudioParamDist());
    // Trace: five 7s, then element 1 takes its own default 2, and element 4, which has no default
    // of its own, takes the first default 1.
    EXPECT_EQ(groupValues(param->values, 0), (std::vector<double>{7, 2, 7, 7, 1}));
    // resetElement: the reset values hold elements 0..2 of group 0; beyond them
    // the element's default as above.
    param->resetElement(0, 3, nullptr, CAudioParamDist());
    param->resetElement(0, 0, nullptr, CAudioParamDist());
    // Element 3 lies past the three reset values and takes the first default 1; element 0 takes
    // its reset value 1; element 2 keeps its 7.
    EXPECT_EQ(groupValues(param->values, 0), (std::vector<double>{1, 2, 7, 1, 1}));
    param->resetElement(-1, 0, nullptr, CAudioParamDist());
    // Group -1 resets every group from the reset values, which trims group 0 back to three
    // elements and restores group 1's 4.
    EXPECT_EQ(allGroups(param->values), (std::vector<std::vector<double> >{{1, 2, 3}, {4}}));
    param->resetToDefaults(-1, 0, nullptr, CAudioParamDist());
    // With group -1 and element 0, the defaults reset leaves group 0 at its three defaults but
    // empties group 1, unlike resetElement just before.
    EXPECT_EQ(allGroups(param->values), (std::vector<std::vector<double> >{{1, 2, 3}, {}}));

    CAudioParam* bare = tree.collector->getParam("plugin.bare");
    ListenerDouble listener(tree.collector, bare);
    // plugin.bare was never assigned, so it has no groups; both resets do nothing and notify no
    // listener.
    bare->resetToDefaults(-1, -1, nullptr, CAudioParamDist());
    bare->resetElement(-1, -1, nullptr, CAudioParamDist());
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(bare->values.getGroupCount(), 0);
}

TEST_F(AudioParam, StringElementsAndPresetNames) {
    CAudioParamDef* nameDef = tree.define("preset-name", {{"converter", "text"}, {"data-type", "string"},
                                                          {"def-values", "Factory"}});
    CAudioParam* presetName = tree.collector->getParam("plugin.preset-name");
    presetName->assignParamInfo(nameDef->info, nullptr, CAudioParamDist());
    // A string parameter answers its default for any group and element it has not set, even group
    // 3, element 5; a real parameter answers an empty string.
    EXPECT_EQ(kortest::str(presetName->getStringElement(0, 0)), "Factory");
    EXPECT_EQ(kortest::str(presetName->getStringElement(3, 5)), "Factory");
    EXPECT_EQ(kortest::str(param->getStringElement(0, 0)), "");

    assign(gainDef->info);
    param->addPresetNameParam(presetName);
    param->addPresetNameParam(presetName);
    param->addPresetNameParam(param);
    // The repeated add and the parameter itself are both ignored, leaving one entry.
    EXPECT_EQ(param->presetNameParams.getCount(), 1);

    ListenerDouble listener(tree.collector, presetName);
    UndoRecorder undo;
    // Marks the linked preset-name parameter as "User" in group 0, notifies its listener with
    // param as the sender and adds a before/after undo pair.
    param->touchPresetNameParams(0, &undo);
    EXPECT_EQ(kortest::str(presetName->getStringElement(0, 0)), "User");
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].sender, param);
    EXPECT_EQ(undo.calls.size(), 2u);
    // Already "User": nothing more, no undo.
    param->touchPresetNameParams(0, &undo);
    EXPECT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(undo.calls.size(), 2u);

    presetName->setStringElement(1, 0, CString("Mine"), nullptr, nullptr, nullptr);
    EXPECT_EQ(kortest::str(presetName->getStringElement(1, 0)), "Mine");
    // A string write to a real parameter is dropped, so group 0 keeps {1, 2, 3}.
    param->setStringElement(0, 0, CString("ignored"), nullptr, nullptr, nullptr);
    EXPECT_EQ(groupValues(param->values, 0), (std::vector<double>{1, 2, 3}));
}

TEST_F(AudioParam, AWriteLockedParameterIgnoresChanges) {
    assign(gainDef->info);
    // While locked, set, reset and import all leave the values alone; the import returns no error
    // chain, and no listener hears anything.
    param->lockWrites();
    ListenerDouble listener(tree.collector, param);
    set(0, 0, {9});
    param->resetToDefaults(-1, -1, nullptr, CAudioParamDist());
    CAudioParam::CByteBuffer exported;
    param->exportStorage(exported, nullptr, -1);
    EXPECT_EQ(param->importStorage(exported, nullptr, false, CAudioParamDist(), -1, -1), 0u);
    EXPECT_TRUE(listener.heard.empty());
    param->unlockWrites();
    set(0, 0, {9});
    // After unlocking, writes land again: 9 replaces the first default, and 2 and 3 remain.
    EXPECT_EQ(groupValues(param->values, 0), (std::vector<double>{9, 2, 3}));
}

TEST_F(AudioParam, DeferredHostValuesRunOnceWithTheLaterValueAfterTheLock) {
    assign(gainDef->info);
    HostBridgeDouble host;
    // Links param to host at index 7; the host's calls are then read as (index, value) pairs.
    HostParamDouble hostParam(tree.collector, param, &host, 7);
    {
        CAudioParamSync root(nullptr, param->lock);
        // Both changes defer into root's list under the same bridge and index, so 5 replaces 3 and
        // the host hears nothing until root ends.
        param->setElements(realChange(*param, 0, 0, {3}), &root, CAudioParamDist());
        param->setElements(realChange(*param, 0, 0, {5}), &root, CAudioParamDist());
        EXPECT_TRUE(host.calls.empty());
    }
    EXPECT_EQ(host.calls, (std::vector<std::pair<int, double> >{{7, 5.0}}));
    // Without a caller's scope each change is its own root.
    set(0, 0, {6});
    EXPECT_EQ(host.calls.back(), (std::pair<int, double>{7, 6.0}));
}

TEST_F(AudioParam, AFilterOnAParameterWithoutGroupsIsNotCalled) {
    struct CountingFilter : CAudioParamFilter {
        int calls = 0;
        void onSourceChange(CAudioParam*, const CAudioParamChangeData&, const CAudioParamDist&) override { ++calls; }
    } filter;
    // param is unassigned in this test, so it has no groups; attaching registers the filter
    // without calling onSourceChange.
    param->attachParamFilter(&filter, 0.0);
    EXPECT_EQ(filter.calls, 0);
    EXPECT_EQ(param->filters.getCount(), 1);
    param->detachParamFilter(&filter);
    EXPECT_EQ(param->filters.getCount(), 0);
}

// --- Exported form ---

TEST_F(AudioParam, ExportThenImportOfAllGroupsRoundTrips) {
    assign(gainDef->info);
    set(1, 0, {8, 9}, nullptr, true);
    CAudioParam::CByteBuffer exported;
    // Group -1 exports every group.
    param->exportStorage(exported, nullptr, -1);
    const auto before = allGroups(param->values);
    ListenerDouble listener(tree.collector, param);
    ASSERT_EQ(kortest::takeChain(param->importStorage(exported, nullptr, false, CAudioParamDist(), -1, -1)),
              Lines{});
    EXPECT_EQ(allGroups(param->values), before);
    // One notification per imported group; the second carries group 1's {8, 9}.
    ASSERT_EQ(listener.heard.size(), 2u);
    EXPECT_EQ(listener.heard[1].values, (std::vector<double>{8, 9}));
}

TEST_F(AudioParam, ImportOfFewerGroupsAnnouncesTheVanishedOnes) {
    assign(gainDef->info);
    CAudioParam::CByteBuffer oneGroup;
    // Only group 0 is exported, before group 2 is written, so the record holds {1, 2, 3} alone.
    param->exportStorage(oneGroup, nullptr, 0);
    set(2, 0, {5});
    RegistryDouble registry("plugin.reg", "plugin", true);
    param->registry = &registry;
    ListenerDouble listener(tree.collector, param);
    UndoRecorder undo;
    CAudioParamDist dist;
    dist.undo = &undo;
    // Importing all groups from a one-group record drops groups 1 and 2: each is announced with a
    // count of 0 and no values, and its after undo entry reads absent.
    ASSERT_EQ(kortest::takeChain(param->importStorage(oneGroup, nullptr, false, dist, -1, -1)), Lines{});
    EXPECT_EQ(allGroups(param->values), (std::vector<std::vector<double> >{{1, 2, 3}}));
    ASSERT_EQ(listener.heard.size(), 3u);
    EXPECT_EQ(listener.heard[1].group, 1);
    EXPECT_EQ(listener.heard[1].count, 0);
    EXPECT_TRUE(listener.heard[1].values.empty());
    EXPECT_EQ(listener.heard[2].group, 2);
    EXPECT_EQ(registry.enumChanges, (std::vector<int>{0}));
    const std::string name = " plugin.modMain.modDeepThump.gain ";
    EXPECT_EQ(undo.calls, (Lines{"before" + name + "0 1 2 3", "before" + name + "1 4", "before" + name + "2 5",
                                 "after" + name + "0 1 2 3", "after" + name + "1 absent",
                                 "after" + name + "2 absent"}));
    // registry is local to this test while param belongs to the fixture, so the pointer is cleared
    // before the registry is destroyed.
    param->registry = nullptr;
}

TEST_F(AudioParam, ImportOfOneGroupSetsOrResetsIt) {
    assign(gainDef->info);
    set(1, 0, {8, 9}, nullptr, true);
    CAudioParam::CByteBuffer group1;
    param->exportStorage(group1, nullptr, 1);
    // The stored group 1, {8, 9}, goes into group 0 from element 1, so element 0 keeps its 1 and
    // the result is {1, 8, 9}.
    ASSERT_EQ(kortest::takeChain(param->importStorage(group1, nullptr, false, CAudioParamDist(), 0, 1)), Lines{});
    EXPECT_EQ(groupValues(param->values, 0), (std::vector<double>{1, 8, 9}));
    // Element -1 replaces the whole group, leaving {8, 9}.
    ASSERT_EQ(kortest::takeChain(param->importStorage(group1, nullptr, false, CAudioParamDist(), 0, -1)), Lines{});
    EXPECT_EQ(groupValues(param->values, 0), (std::vector<double>{8, 9}));
    // A record without elements resets the group instead.
    set(3, 0, {});
    CAudioParam::CByteBuffer empty;
    // Group 3 was written with no elements, so the exported record carries none.
    param->exportStorage(empty, nullptr, 3);
    // Importing it into group 0 resets that group to its defaults {1, 2, 3}.
    ASSERT_EQ(kortest::takeChain(param->importStorage(empty, nullptr, false, CAudioParamDist(), 0, -1)), Lines{});
    EXPECT_EQ(groupValues(param->values, 0), (std::vector<double>{1, 2, 3}));
}

TEST_F(AudioParam, ImportIntoResetValuesIsSilentAndLaterResetsUseIt) {
    assign(gainDef->info);
    set(0, 0, {9, 9, 9}, nullptr, true);
    CAudioParam::CByteBuffer exported;
    param->exportStorage(exported, nullptr, -1);
    set(0, 0, {1, 1, 1}, nullptr, true);
    ListenerDouble listener(tree.collector, param);
    // Importing into the reset values changes no live values and notifies nobody; the next reset
    // of group 0 then yields the imported 9s.
    ASSERT_EQ(kortest::takeChain(param->importStorage(exported, nullptr, true, CAudioParamDist(), -1, -1)), Lines{});
    EXPECT_TRUE(listener.heard.empty());
    param->resetElement(0, -1, nullptr, CAudioParamDist());
    EXPECT_EQ(groupValues(param->values, 0), (std::vector<double>{9, 9, 9}));
}

TEST_F(AudioParam, ImportClampsToTheRange) {
    assign(gainDef->info);
    set(0, 0, {-4, 5, 40}, nullptr, true);
    CAudioParam::CByteBuffer exported;
    param->exportStorage(exported, nullptr, -1);
    ASSERT_EQ(kortest::takeChain(param->importStorage(exported, nullptr, false, CAudioParamDist(), -1, -1)),
              Lines{});
    // The stored -4 and 40 clamp to the range ends 0 and 10; 5 passes unchanged.
    EXPECT_EQ(groupValues(param->values, 0), (std::vector<double>{0, 5, 10}));
}

TEST_F(AudioParam, AnUnassignedParameterTakesTheStoredDefinitionFirst) {
    assign(gainDef->info);
    set(0, 0, {6});
    CAudioParam::CByteBuffer exported;
    param->exportStorage(exported, nullptr, -1);

    CAudioParam* fresh = tree.collector->getParam("plugin.elsewhere.gain");
    UndoRecorder undo;
    CAudioParamDist dist;
    dist.undo = &undo;
    // fresh has no description, so the import first takes one from the stored name and then the
    // values, giving {{6, 2, 3}, {4}} at revision 1; this import adds no undo entries.
    ASSERT_EQ(kortest::takeChain(fresh->importStorage(exported, nullptr, false, dist, -1, -1)), Lines{});
    EXPECT_TRUE(fresh->isAssigned());
    EXPECT_EQ(fresh->info.storageInfo.revision, 1);
    EXPECT_EQ(allGroups(fresh->values), (std::vector<std::vector<double> >{{6, 2, 3}, {4}}));
    EXPECT_TRUE(undo.calls.empty());

    // A stored name that finds no definition imports nothing, without error.
    CAudioParam* unknown = tree.collector->getParam("plugin.unknown");
    CAudioParam::CByteBuffer renamed;
    {
        CAudioParam* other = tree.collector->getParam("plugin.other");
        CAudioParamInfo description;
        description.copyFrom(gainDef->info);
        // No definition carries this name, so the exported record names a description that cannot
        // be found.
        description.name = "audio.nowhere";
        other->assignParamInfo(description, nullptr, CAudioParamDist());
        other->exportStorage(renamed, nullptr, -1);
    }
    // The import returns no error chain, yet unknown stays unassigned.
    EXPECT_EQ(unknown->importStorage(renamed, nullptr, false, CAudioParamDist(), -1, -1), 0u);
    EXPECT_FALSE(unknown->isAssigned());
}

// A form read once imports into values, reset values, one group or one element as
// importing its bytes does, reused across imports and across a parameter that takes
// its description from the stored name on the first one.
TEST_F(AudioParam, AFormReadOnceImportsAsItsBytesDo) {
    assign(gainDef->info);
    set(0, 0, {6, 7, 8}, nullptr, true);
    set(1, 0, {8, 9}, nullptr, true);
    CAudioParam::CByteBuffer exported;
    param->exportStorage(exported, nullptr, -1);
    // The exported bytes are read once, and this one form is reused by every case below.
    CAudioParamReadForm form(exported);
    CAudioParam* byBytes = tree.collector->getParam("plugin.bytes.gain");
    CAudioParam* byForm = tree.collector->getParam("plugin.form.gain");
    // An import into reset values that may take the form's values gives what a
    // copy gives, and the form reads them again for the next import.
    const struct {
        bool intoResetValues;
        int group;
        int element;
        bool take;
    } cases[] = {{false, -1, -1, false}, {true, -1, -1, false}, {true, -1, -1, true}, {false, -1, -1, false},
                 {false, 2, 1, false},   {true, -1, -1, true},   {false, 0, -1, true}, {true, -1, -1, false}};
    // Case order matters: each case imports again into the same two parameters, and the first
    // import gives each of them its description from the stored name.
    for (const auto& c : cases) {
        // After a taking import the form reads its values again, so the next case still sees them.
        if (c.take)
            form.letImportTakeValues();
        // Fresh listeners and recorders for each case, so the counts compare only that case.
        ListenerDouble heardBytes(tree.collector, byBytes);
        ListenerDouble heardForm(tree.collector, byForm);
        UndoRecorder undoBytes;
        UndoRecorder undoForm;
        CAudioParamDist distBytes;
        distBytes.undo = &undoBytes;
        CAudioParamDist distForm;
        distForm.undo = &undoForm;
        // The byte import is the reference; the form import must match its values, reset values,
        // notifications and undo count.
        ASSERT_EQ(kortest::takeChain(
                      byBytes->importStorage(exported, nullptr, c.intoResetValues, distBytes, c.group, c.element)),
                  Lines{});
        ASSERT_EQ(kortest::takeChain(
                      byForm->importReadForm(form, nullptr, c.intoResetValues, distForm, c.group, c.element)),
                  Lines{});
        EXPECT_EQ(allGroups(byForm->values), allGroups(byBytes->values)) << c.group;
        EXPECT_EQ(allGroups(byForm->resetValues), allGroups(byBytes->resetValues)) << c.group;
        ASSERT_EQ(heardForm.heard.size(), heardBytes.heard.size()) << c.group;
        for (std::size_t i = 0; i < heardForm.heard.size(); ++i) {
            EXPECT_EQ(heardForm.heard[i].group, heardBytes.heard[i].group);
            EXPECT_EQ(heardForm.heard[i].first, heardBytes.heard[i].first);
            EXPECT_EQ(heardForm.heard[i].values, heardBytes.heard[i].values);
        }
        EXPECT_EQ(undoForm.calls.size(), undoBytes.calls.size()) << c.group;
    }
    // After all cases, the form-fed parameter holds the exported values.
    EXPECT_EQ(allGroups(byForm->values), (std::vector<std::vector<double> >{{6, 7, 8}, {8, 9}}));
}

TEST_F(AudioParam, ABadRecordChangesNothingAndReachesNoUndo) {
    assign(gainDef->info);
    set(0, 0, {6});
    CAudioParam::CByteBuffer exported;
    param->exportStorage(exported, nullptr, -1);
    const auto before = allGroups(param->values);
    ListenerDouble listener(tree.collector, param);
    CAudioParam* fresh = tree.collector->getParam("plugin.fresh.gain");
    // Every cut of the record fails cleanly, for the values, one group and the
    // reset values alike, and for a parameter still without description.
    for (int length = 0; length < exported.getCapacity(); ++length) {
        CAudioParam::CByteBuffer cut;
        cut.realloc(length);
        // Copies the first length bytes of the record.
        for (int i = 0; i < length; ++i)
            cut[i] = exported[i];
        for (int group : {-1, 0}) {
            UndoRecorder undo;
            CAudioParamDist dist;
            dist.undo = &undo;
            const Lines chain = kortest::takeChain(param->importStorage(cut, nullptr, false, dist, group, -1));
            ASSERT_FALSE(chain.empty()) << length;
            // rfind from position 0 is a prefix test: the last link of the error chain must begin
            // with the CAudioParam source location.
            EXPECT_EQ(chain.back().rfind("Sources/Audio/CAudioParam(", 0), 0u) << chain.back();
            // A failed import records no undo entry, neither before nor after.
            EXPECT_TRUE(undo.calls.empty()) << length;
        }
        EXPECT_FALSE(kortest::takeChain(param->importStorage(cut, nullptr, true, CAudioParamDist(), -1, -1)).empty());
        EXPECT_FALSE(kortest::takeChain(fresh->importStorage(cut, nullptr, false, CAudioParamDist(), -1, -1)).empty());
        // Failing to read the record leaves the fresh parameter without a description.
        EXPECT_FALSE(fresh->isAssigned()) << length;
    }
    // After every failed import, the values are as before and the listener has heard nothing.
    EXPECT_EQ(allGroups(param->values), before);
    EXPECT_TRUE(listener.heard.empty());
}

} // namespace
