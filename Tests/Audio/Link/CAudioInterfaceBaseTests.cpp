// The engine end of the link and its connector, driven by two editors over the
// loopback transport: gestures and undo records, listeners, registry requests,
// the connector's failures, detaching editors and the caps on editor input.
#include "Support/LinkFixture.h"

#include "Audio/Params/CAudioParamSync.h"

using namespace kortest::link;

namespace {

// Editors a and b are clients 1 and 2 of one engine. The constructor pumps the engine so both
// editors have their startup messages before a test begins.
class EngineLink : public LinkFixture {
protected:
    EngineLink() : a(engine, 1), b(engine, 2) { engine->pump(); }

    // Builds a real change for the parameter at the relative path, starting at element first of
    // group.
    CAudioParamChangeData change(const char* relative, int group, int first, const std::vector<double>& values) {
        return kortest::realChange(*param(relative), group, first, values);
    }
    // Counts messages of the given type sent to clientId, starting at index from of the engine's
    // sent list. Each match adds 1 through the bool-to-int conversion.
    int count(int clientId, int type, size_t from = 0) const {
        int n = 0;
        for (size_t i = from; i < engine->sent.size(); ++i)
            n += engine->sent[i].clientId == clientId && typeOf(engine->sent[i].bytes) == type;
        return n;
    }

    Editor a;
    Editor b;
};

TEST_F(EngineLink, ADragIsOneGestureAndOneHistoryEntryThatEveryEditorHears) {
    ParamListenerDouble heardA, heardB;
    const int lidA = a.client->listenParam(CString("plugin.modMain.drymix"), &heardA);
    b.client->listenParam(CString("plugin.modMain.drymix"), &heardB);
    engine->pump();
    // Gestures from setup are cleared, and the sent index is marked below, so only this drag is
    // counted.
    core.gestures.clear();
    const size_t from = engine->sent.size();

    // Three moves under one open record must produce one begin and one end gesture, not one pair
    // per move.
    const int undoId = a.client->createUndoData(CString("Gain"), false, -1);
    for (double v : {10.0, 20.0, 30.0})
        a.client->changeParam(lidA, change("drymix", 0, 0, {v}), undoId);
    a.client->submitUndoData(undoId, CString());
    engine->pump();

    EXPECT_EQ(core.gestures, (std::vector<std::string>{"begin plugin.modMain.drymix 0 0", "end plugin.modMain.drymix 0 0"}));
    EXPECT_EQ(30.0, value("drymix"));
    // Position 1 of 2 entries: the initial entry plus "Gain", as the undo names below confirm.
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{1, 2}));
    // The single history message goes to client id -1, while each editor gets each of the three
    // moves.
    EXPECT_EQ(1, count(-1, kLinkUndoHistory, from)) << ::testing::PrintToString(sentSince(from));
    EXPECT_EQ(3, count(1, kLinkParamChange, from));
    EXPECT_EQ(3, count(2, kLinkParamChange, from));
    // What each editor heard after its 8 initial groups: the three moves.
    ASSERT_EQ(11u, heardA.changes.size());
    EXPECT_EQ("0:0+1 30.00", heardA.changes.back());
    EXPECT_EQ(heardA.changes, heardB.changes);
    ASSERT_EQ(2, a.client->getUndoNames().getCount());
    EXPECT_EQ("Gain", kortest::str(a.client->getUndoNames()[1]));
    // Editor b sees the new position too, because the history update is not limited to editor a.
    EXPECT_EQ(1, b.client->getUndoPosition());
}

// The peeking core reads drymix group 0 element 0 inside beginParamEdit. A single 0.0 shows the
// begin came before 55 was written, and that the second move under the same record began nothing
// new.
TEST_F(EngineLink, TheGestureBeginsBeforeTheFirstValueIsWritten) {
    ParamListenerDouble heard;
    const int lid = a.client->listenParam(CString("plugin.modMain.drymix"), &heard);
    const int undoId = a.client->createUndoData(CString("Gain"), false, -1);
    CAudioParam* drymix = param("drymix");
    // The core double sees the parameter's value when the gesture begins.
    class PeekingCore : public CoreDouble {
    public:
        explicit PeekingCore(CAudioParam* p) : p(p) {}
        void beginParamEdit(CAudioParam* param, int group, int element) override {
            values.push_back(kortest::groupValues(p->values, 0).at(0));
            CoreDouble::beginParamEdit(param, group, element);
        }
        CAudioParam* p;
        std::vector<double> values;
    } peeking(drymix);
    // The base calls the peeking core until the fixture's core is set back below. The peeking core
    // is a local, and later fixture checks read core.
    base->setWrapper(&peeking);
    a.client->changeParam(lid, change("drymix", 0, 0, {55}), undoId);
    a.client->changeParam(lid, change("drymix", 0, 0, {66}), undoId);
    EXPECT_EQ(peeking.values, std::vector<double>{0.0});
    // A name given at submit replaces "Gain" in the history labels.
    a.client->submitUndoData(undoId, CString("Named at the end"));
    EXPECT_EQ(peeking.gestures.back(), "end plugin.modMain.drymix 0 0");
    base->setWrapper(&core);
    int position = 0;
    CStructArray<CString, 32> labels;
    base->getUndoHistory(labels, position);
    EXPECT_EQ("Named at the end", kortest::str(labels[1]));
}

TEST_F(EngineLink, EditKeysOfThreeElementsInGroupOneBeginAndEndInOrder) {
    ParamListenerDouble heard;
    const int lid = a.client->listenParam(CString("plugin.modMain.bands"), &heard);
    core.gestures.clear();
    const int undoId = a.client->createUndoData(CString("Bands"), false, -1);
    // Three elements of group 1 starting at element 2 each begin their own gesture in element
    // order. Their ends all follow at submit.
    a.client->changeParam(lid, change("bands", 1, 2, {7, 8, 9}), undoId);
    a.client->submitUndoData(undoId, CString());
    EXPECT_EQ(core.gestures,
              (std::vector<std::string>{"begin plugin.modMain.bands 1 2", "begin plugin.modMain.bands 1 3",
                                        "begin plugin.modMain.bands 1 4", "end plugin.modMain.bands 1 2",
                                        "end plugin.modMain.bands 1 3", "end plugin.modMain.bands 1 4"}));
    CPtrKeeper<CAudioParamUndoState*> history;
    // The copied history holds one record with a bands entry and one edit key per changed element.
    base->copyUndoData(history);
    ASSERT_TRUE(history);
    ASSERT_EQ(1, history->getCount());
    auto* entry = history->getRecord(0)->entries.findNode(CString("plugin.modMain.bands"));
    ASSERT_NE(nullptr, entry);
    std::vector<int> keys;
    for (auto* n = entry->value.editItems.getFirstNode(); n != nullptr; n = entry->value.editItems.getNextNode(n))
        keys.push_back(n->key);
    EXPECT_EQ(keys, (std::vector<int>{513, 769, 1025}));
    // Group 1 starts as 1 to 5 (see the reset test), and elements 2 to 4 become 7, 8 and 9.
    EXPECT_EQ(kortest::groupValues(param("bands")->values, 1), (std::vector<double>{1, 2, 7, 8, 9}));
}

TEST_F(EngineLink, RemovingTheRecordEndsTheGestureAndKeepsValuesWithoutHistory) {
    ParamListenerDouble heard;
    const int lid = a.client->listenParam(CString("plugin.modMain.drymix"), &heard);
    core.gestures.clear();
    const size_t from = engine->sent.size();
    const int undoId = a.client->createUndoData(CString("Gain"), false, -1);
    a.client->changeParam(lid, change("drymix", 0, 0, {12}), undoId);
    // Removing the open record ends its gesture and keeps the value 12. It adds no history entry,
    // sends no history message and leaves no record open.
    a.client->removeUndoData(undoId);
    EXPECT_EQ(core.gestures, (std::vector<std::string>{"begin plugin.modMain.drymix 0 0", "end plugin.modMain.drymix 0 0"}));
    EXPECT_EQ(12.0, value("drymix"));
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{0, 1}));
    EXPECT_EQ(0, count(-1, kLinkUndoHistory, from));
    EXPECT_EQ(0, base->getOpenUndoDataCount());
}

TEST_F(EngineLink, ChangesWithoutRecordOrWithAForeignLayoutOrListener) {
    ParamListenerDouble heard;
    const int lid = a.client->listenParam(CString("plugin.modMain.drymix"), &heard);
    core.gestures.clear();
    size_t from = engine->sent.size();
    // No open record under id 0: applied and announced, recorded nowhere, no gesture.
    a.client->changeParam(lid, change("drymix", 0, 0, {4}), 0);
    EXPECT_EQ(4.0, value("drymix"));
    EXPECT_EQ(1, count(1, kLinkParamChange, from));
    EXPECT_TRUE(core.gestures.empty());
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{0, 1}));

    // Element size 2 against 1, and an unknown listener: nothing at all.
    from = engine->sent.size();
    const int undoId = a.client->createUndoData(CString("Gain"), false, -1);
    const std::vector<double> pair{5, 6};
    CAudioParamChangeData wide = change("drymix", 0, 0, pair);
    // The change claims an element size of 2 where drymix uses 1, so it must be refused.
    wide.count = 1;
    wide.elementSize = 2;
    a.client->changeParam(lid, wide, undoId);
    // lid + 100 names no listener, so both the change and the reset are ignored.
    a.client->changeParam(lid + 100, change("drymix", 0, 0, {7}), undoId);
    a.client->resetParam(lid + 100, -1, -1, undoId);
    EXPECT_EQ(4.0, value("drymix"));
    EXPECT_TRUE(core.gestures.empty());
    EXPECT_TRUE(sentSince(from).empty());
    // The record stayed empty: submitting it adds nothing and reports nothing.
    a.client->submitUndoData(undoId, CString());
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(sentSince(from).empty());
}

TEST_F(EngineLink, StorableChangeRenamesThePresetUserInTheSameRecord) {
    ParamListenerDouble heard;
    const int lid = a.client->listenParam(CString("plugin.modMain.dc.freq"), &heard);
    const std::string before = kortest::str(param("dc.name")->getStringElement(2, 0));
    const std::vector<double> valuesBefore = kortest::groupValues(param("dc.freq")->values, 2);
    ASSERT_NE("User", before);
    const int undoId = a.client->createUndoData(CString("Freq"), false, -1);
    // A change to storable dc.freq in group 2 sets that group's dc.name to "User" at once.
    a.client->changeParam(lid, change("dc.freq", 2, 0, {42}), undoId);
    EXPECT_EQ("User", kortest::str(param("dc.name")->getStringElement(2, 0)));
    a.client->submitUndoData(undoId, CString());
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{1, 2}));
    // Undoing to position 0 restores both the values and the name, so the rename sits in the same
    // record as the change.
    a.client->setUndoHistoryPos(0);
    EXPECT_EQ(valuesBefore, kortest::groupValues(param("dc.freq")->values, 2));
    EXPECT_EQ(before, kortest::str(param("dc.name")->getStringElement(2, 0)));
}

TEST_F(EngineLink, AParameterThatIsNotStorableLeavesThePresetName) {
    ParamListenerDouble heard;
    // With isStorable cleared, the same kind of change leaves the group 0 name alone.
    param("dc.freq")->info.isStorable = 0;
    const int lid = a.client->listenParam(CString("plugin.modMain.dc.freq"), &heard);
    a.client->changeParam(lid, change("dc.freq", 0, 0, {9}), 0);
    EXPECT_EQ(9.0, value("dc.freq"));
    EXPECT_NE("User", kortest::str(param("dc.name")->getStringElement(0, 0)));
}

TEST_F(EngineLink, ARangeThatSetElementsRefusesStillBeginsAndRecordsAnEmptyEntry) {
    ParamListenerDouble heard;
    const int lid = a.client->listenParam(CString("plugin.modMain.drymix"), &heard);
    core.gestures.clear();
    const int undoId = a.client->createUndoData(CString("Far"), false, -1);
    // Drymix group 0 has one element, so setElements refuses element 5. The begin is still issued,
    // and submitting adds an entry whose undo leaves the value at 0.0.
    a.client->changeParam(lid, change("drymix", 0, 5, {1}), undoId);
    EXPECT_EQ(core.gestures, std::vector<std::string>{"begin plugin.modMain.drymix 0 5"});
    a.client->submitUndoData(undoId, CString());
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{1, 2}));
    a.client->setUndoHistoryPos(0);
    EXPECT_EQ(kortest::groupValues(param("drymix")->values, 0), std::vector<double>{0.0});
}

TEST_F(EngineLink, ResetUnderARecordRestoresDefaultsWithoutGestures) {
    ParamListenerDouble heard;
    const int lid = a.client->listenParam(CString("plugin.modMain.bands"), &heard);
    // Non-default values are written without a record: 9, 9 at group 0 elements 0 and 1, and 9 at
    // group 1 element 4.
    a.client->changeParam(lid, change("bands", 0, 0, {9, 9}), 0);
    a.client->changeParam(lid, change("bands", 1, 4, {9}), 0);
    core.gestures.clear();
    const int undoId = a.client->createUndoData(CString("Reset"), false, -1);
    // A reset with -1, -1 restores every group to its defaults under the record and emits no
    // gestures. Undoing brings group 0's 9, 9 back.
    a.client->resetParam(lid, -1, -1, undoId);
    EXPECT_TRUE(core.gestures.empty());
    EXPECT_EQ(kortest::groupValues(param("bands")->values, 0), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(kortest::groupValues(param("bands")->values, 1), (std::vector<double>{1, 2, 3, 4, 5}));
    a.client->submitUndoData(undoId, CString());
    a.client->setUndoHistoryPos(0);
    EXPECT_EQ(kortest::groupValues(param("bands")->values, 0), (std::vector<double>{9, 9, 3, 4, 5}));
}

TEST_F(EngineLink, ARecordOpenedAgainUnderItsIdEndsTheFirstRecordsGestures) {
    ParamListenerDouble heard;
    const int lid = a.client->listenParam(CString("plugin.modMain.drymix"), &heard);
    core.gestures.clear();
    CAudioInterfaceMessage open(kLinkCreateUndoData);
    // The open message is written by hand: record id, name, bool and -1, the same fields
    // createUndoData takes. The identical bytes are then delivered twice.
    open.writeInt32(65541);
    open.writeString(CString("First"));
    open.writeBool(false);
    open.writeInt32(-1);
    ByteBuffer bytes;
    open.exportTo(bytes);
    ASSERT_EQ(Lines{}, kortest::takeChain(engine->deliver(bytesOf(bytes))));
    a.client->changeParam(lid, change("drymix", 1, 0, {3}), 65541);
    // Opening the same id again ends the first record's gesture and leaves one open record in its
    // place.
    ASSERT_EQ(Lines{}, kortest::takeChain(engine->deliver(bytesOf(bytes))));
    EXPECT_EQ(core.gestures, (std::vector<std::string>{"begin plugin.modMain.drymix 1 0", "end plugin.modMain.drymix 1 0"}));
    EXPECT_EQ(1, base->getOpenUndoDataCount());
    // The second record is empty.
    a.client->submitUndoData(65541, CString());
    // Only the second, empty record is submitted, so the history keeps its single entry.
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{0, 1}));
}

TEST_F(EngineLink, ListeningToEightGroupsGivesOneInfoAndEightChangesToThatEditorAlone) {
    ParamListenerDouble heard;
    for (int g = 0; g < 8; ++g)
        param("drymix")->setElements(change("drymix", g, 0, {static_cast<double>(g)}), nullptr, CAudioParamDist());
    const size_t from = engine->sent.size();
    const int lid = a.client->listenParam(CString("plugin.modMain.drymix"), &heard);
    // Listening sends client 1 one type-31 message and eight type-32 messages, one per group, with
    // nothing sent to client 2.
    EXPECT_EQ(sentSince(from), (std::vector<std::string>{"1:31", "1:32", "1:32", "1:32", "1:32", "1:32", "1:32",
                                                          "1:32", "1:32"}));
    engine->pump();
    EXPECT_EQ(heard.infos, std::vector<std::string>{"valid"});
    EXPECT_EQ(heard.changes, (std::vector<std::string>{"0:0+1r 0.000", "1:0+1r 1.000", "2:0+1r 2.000", "3:0+1r 3.000",
                                                       "4:0+1r 4.000", "5:0+1r 5.000", "6:0+1r 6.000", "7:0+1r 7.000"}));
    // The same id again sends nothing.
    const size_t again = engine->sent.size();
    ByteWriter listen;
    // A raw register message reusing lid.
    listen.i32(kLinkRegisterParamListener).str("plugin.modMain.drymix").i32(lid);
    EXPECT_EQ(Lines{}, kortest::takeChain(engine->deliver(listen.bytes)));
    EXPECT_TRUE(sentSince(again).empty());
}

TEST_F(EngineLink, AParameterWithoutDescriptionGetsAnEmptyInfoAndLaterTheFullOne) {
    ParamListenerDouble heard;
    const size_t from = engine->sent.size();
    // A parameter with no description yet gets one info message right away, which the listener
    // reads as "none".
    a.client->listenParam(CString("plugin.modMain.later"), &heard);
    EXPECT_EQ(sentSince(from), std::vector<std::string>{"1:31"});
    CAudioParamDef* def =
        dynamic_cast<CAudioParamDef*>(tree.shared->findObjectInternal(CString("audio.modMain.drymix")));
    // Giving it drymix's description makes the next pump deliver a "valid" info.
    param("later")->assignParamInfo(def->info, nullptr, CAudioParamDist());
    engine->pump();
    ASSERT_GE(heard.infos.size(), 2u);
    EXPECT_EQ("none", heard.infos[0]);
    EXPECT_EQ("valid", heard.infos[1]);
}

TEST_F(EngineLink, RegistryListsProgramsThenFactoryAndUnknownIdsFail) {
    RegistryListenerDouble listener;
    int lid = 0;
    const size_t from = engine->sent.size();
    a.client->listenRegistry(CString("plugin.param-registry"), &listener, lid);
    EXPECT_EQ(1, listener.attached);
    EXPECT_EQ(sentSince(from), (std::vector<std::string>{"1:33", "1:33"}));
    // The field at byte offset 8 is 0 in the first type-33 message and 1 in the second. This
    // matches the programs list arriving before the factory list.
    EXPECT_EQ(0, int32At(engine->sent[from].bytes, 8));
    EXPECT_EQ(1, int32At(engine->sent[from + 1].bytes, 8));
    engine->pump();
    ASSERT_EQ(2u, listener.lists.size());
    EXPECT_EQ("programs 9qkx 0 [9qkx:Default]", listener.lists[0]);
    EXPECT_EQ("factory 9qkx -1", listener.lists[1].substr(0, 15));

    // A rename: the program list again, no factory list.
    a.client->renamePreset(lid, 0, CString("Mine"));
    engine->pump();
    ASSERT_EQ(3u, listener.lists.size());
    EXPECT_EQ("programs 9qkx 0 [9qkx:Mine]", listener.lists[2]);

    // A name that names no registry: no message; its registry messages fail.
    RegistryListenerDouble none;
    int unknown = 0;
    const size_t before = engine->sent.size();
    // An unknown registry name sends nothing. The id it hands back then fails every registry
    // request, and the error text carries that id.
    a.client->listenRegistry(CString("plugin.no-registry"), &none, unknown);
    EXPECT_TRUE(sentSince(before).empty());
    a.client->activateFactoryPreset(unknown, 0);
    EXPECT_EQ("No param registry object '" + std::to_string(unknown) + "' found.",
              a.connector->results.back().at(0));
    // Type 11 without its program index: the registry error, not the reader's.
    ByteWriter cut;
    cut.i32(kLinkSetCurrentProgram).i32(unknown);
    EXPECT_EQ("No param registry object '" + std::to_string(unknown) + "' found.",
              kortest::takeFirstErrorLine(engine->deliver(cut.bytes)));
    // Type 15 with too few fields: the reader's error first.
    ByteWriter shortRequest;
    shortRequest.i32(kLinkRequestPreset).i32(unknown).i32(7);
    EXPECT_NE(std::string::npos,
              kortest::takeFirstErrorLine(engine->deliver(shortRequest.bytes)).find("Premature end"));
}

TEST_F(EngineLink, PresetAndBankRepliesCarryTagAndKindToTheIdsClient) {
    RegistryListenerDouble listener;
    int lid = 0;
    a.client->listenRegistry(CString("plugin.param-registry"), &listener, lid);
    size_t from = engine->sent.size();
    a.client->requestPreset(lid, 7, false, -1, -1);
    // A preset request sends one type-39 message holding the index 7 at offset 8 and 1 at offset
    // 12. A bank request puts 0 at offset 12 instead.
    ASSERT_EQ(sentSince(from), std::vector<std::string>{"1:39"});
    EXPECT_EQ(7, int32At(engine->sent[from].bytes, 8));
    EXPECT_EQ(1, int32At(engine->sent[from].bytes, 12));
    from = engine->sent.size();
    a.client->requestBank(lid, 7, false);
    ASSERT_EQ(sentSince(from), std::vector<std::string>{"1:39"});
    EXPECT_EQ(0, int32At(engine->sent[from].bytes, 12));
    engine->pump();
    // After the pump the listener gets the preset reply, then the bank reply.
    EXPECT_EQ(listener.data, (std::vector<std::string>{"preset 7 9qkx:Default", "bank 7 1"}));

    // A preset the registry refuses: no message 39, the property set fails.
    from = engine->sent.size();
    // Index 99 is refused: nothing is sent and the connector records a nonempty result.
    a.client->requestPreset(lid, 8, false, 99, -1);
    EXPECT_TRUE(sentSince(from).empty());
    EXPECT_FALSE(a.connector->results.back().empty());

    // Registry listener id 5 x 65536 + 3 is answered to client 5.
    Editor e(engine, 5);
    int id = 0;
    // The third registration by client 5 yields 5 * 65536 + 3 = 327683.
    for (int k = 0; k < 3; ++k)
        e.client->listenRegistry(CString("plugin.param-registry"), &listener, id);
    EXPECT_EQ(5 * 65536 + 3, id);
    from = engine->sent.size();
    e.client->requestBank(id, 1, false);
    ASSERT_EQ(sentSince(from), std::vector<std::string>{"5:39"});
}

TEST_F(EngineLink, NoBaseObjectBeforeTheCoreLinksItAndAfterRelease) {
    CObject* made = nullptr;
    // A second connector and base are built in the tree, sharing the collectors but with no core
    // wrapper yet.
    ASSERT_EQ(kortest::addChild(plugin, made, "test:interface-base-connector", "second-connector", {}), Lines{});
    LoopbackBaseConnector* second = dynamic_cast<LoopbackBaseConnector*>(made);
    ASSERT_EQ(kortest::addChild(plugin, made, "audio:interface-base", "second-base",
                                  {{"base-connector", "^second-connector"},
                                   {"param-collector", "^param-collector"},
                                   {"viz-collector", "^viz-collector"}}),
              Lines{});
    CAudioInterfaceBase* secondBase = dynamic_cast<CAudioInterfaceBase*>(made);
    ByteWriter history;
    history.i32(kLinkRequestUndoHistory).i32(1);
    // Without a wrapper the history request fails and the second connector sends nothing. After
    // setWrapper one reply goes out, and after release the failure returns.
    EXPECT_EQ("No base object defined.", kortest::takeFirstErrorLine(second->deliver(history.bytes)));
    EXPECT_TRUE(second->sent.empty());
    secondBase->setWrapper(&core);
    EXPECT_EQ(Lines{}, kortest::takeChain(second->deliver(history.bytes)));
    EXPECT_EQ(1u, second->sent.size());
    secondBase->release();
    EXPECT_EQ("No base object defined.", kortest::takeFirstErrorLine(second->deliver(history.bytes)));
}

TEST_F(EngineLink, AfterReleaseAChangeReachesNoEditor) {
    ParamListenerDouble heard;
    a.client->listenParam(CString("plugin.modMain.drymix"), &heard);
    // Once the bridges are released, a parameter change reaches no editor and link requests fail.
    base->releaseBridges();
    const size_t from = engine->sent.size();
    std::vector<double> v{3};
    param("drymix")->setElements(change("drymix", 0, 0, v), nullptr, CAudioParamDist());
    EXPECT_TRUE(sentSince(from).empty());
    ByteWriter history;
    history.i32(kLinkRequestUndoHistory).i32(1);
    EXPECT_EQ("No base object defined.", kortest::takeFirstErrorLine(engine->deliver(history.bytes)));
}

TEST_F(EngineLink, ADetachedEditorLeavesNoListenerNoRecordAndNoOpenGesture) {
    ParamListenerDouble heardA, heardB;
    RegistryListenerDouble listenerA;
    const int lidA = a.client->listenParam(CString("plugin.modMain.drymix"), &heardA);
    b.client->listenParam(CString("plugin.modMain.drymix"), &heardB);
    int rid = 0;
    a.client->listenRegistry(CString("plugin.param-registry"), &listenerA, rid);
    a.client->listenViz(-1, CString("plugin.modMain.modMeterOut"));
    const int undoId = a.client->createUndoData(CString("Gain"), false, -1);
    core.gestures.clear();
    // The gesture stays open because the record is never submitted.
    a.client->changeParam(lidA, change("drymix", 0, 0, {8}), undoId);
    // b's group-names listener and drymix listener, a's two parameter listeners.
    EXPECT_EQ(4, base->getParamListenerCount());

    // Detaching client 1 ends its open gesture and drops its record. It also removes its two
    // parameter listeners and its registry and viz listeners.
    engine->detachClient(1);
    EXPECT_EQ(core.gestures, (std::vector<std::string>{"begin plugin.modMain.drymix 0 0", "end plugin.modMain.drymix 0 0"}));
    EXPECT_EQ(2, base->getParamListenerCount());
    EXPECT_EQ(0, base->getRegistryListenerCount());
    EXPECT_EQ(0, base->getVizListenerCount());
    EXPECT_EQ(0, base->getOpenUndoDataCount());
    const size_t from = engine->sent.size();
    // A later change now goes to client 2 alone.
    param("drymix")->setElements(change("drymix", 0, 0, {9}), nullptr, CAudioParamDist());
    EXPECT_EQ(sentSince(from), std::vector<std::string>{"2:32"});
}

TEST_F(EngineLink, AtMost4096ListenersOfAKind) {
    for (int k = 1; k <= CAudioInterfaceBase::kMaxListeners + 1; ++k) {
        ByteWriter listen;
        // Each registration uses a distinct id, 3 * 65536 + k, while the names cycle over three
        // values. No registration reports an error, and the count stops at kMaxListeners.
        listen.i32(kLinkRegisterVizListener).i32(-1).str("viz" + std::to_string(k % 3)).i32(3 * 65536 + k);
        ASSERT_EQ(Lines{}, kortest::takeChain(engine->deliver(listen.bytes)));
    }
    EXPECT_EQ(CAudioInterfaceBase::kMaxListeners, base->getVizListenerCount());
}

TEST_F(EngineLink, CountsAndRateAnswerTheAskingEditor) {
    engine->pump();
    EXPECT_EQ(8, a.client->getInternalChannelCount());
    EXPECT_EQ(8, a.client->getGroupCount());
    EXPECT_EQ(3, a.client->getInputChannelCount());
    EXPECT_EQ(2, a.client->getOutputChannelCount());
    EXPECT_EQ(1, a.client->getSideChainChannelCount());
    EXPECT_EQ(44100.0, a.client->getSampleRate());
    core.sampleRate = 48000.0;
    const size_t from = engine->sent.size();
    // Updates addressed to -1 send types 38, 37 and 34 in call order. After the pump both editors
    // hold the same events, ending in "clear", and b has the new rate.
    base->updateSampleRate(-1);
    base->updateIOChannelCounts(-1);
    base->clearClient();
    EXPECT_EQ(sentSince(from), (std::vector<std::string>{"-1:38", "-1:37", "-1:34"}));
    engine->pump();
    EXPECT_EQ(48000.0, b.client->getSampleRate());
    EXPECT_EQ(b.events->events, a.events->events);
    EXPECT_EQ("clear", b.events->events.back());
}

} // namespace
