// The editor end of the link and its connector: ids, registries and requests as
// bytes, batches of received messages, the updates from the engine and the
// group-names mirror.
#include "Support/LinkFixture.h"

#include "Audio/Presets/CAudioPreset.h"
#include "Core/Streams/CMemoryWriteBuffer.h"

using namespace kortest::link;

namespace {

// Fixture for the editor end; its one helper turns the raw messages a connector logged into their
// type numbers, so a test can compare whole send sequences.
class EditorLink : public LinkFixture {
protected:
    // Reads the type of each message from index from to the end; a test passes the size it saved
    // before a step to see only that step's messages, and a from at or past the end gives an empty
    // list.
    static std::vector<int> types(const std::vector<Bytes>& messages, size_t from = 0) {
        std::vector<int> out;
        for (size_t i = from; i < messages.size(); ++i)
            out.push_back(typeOf(messages[i]));
        return out;
    }
};

// An id is client * 65536 + serial, and parameter listeners, viz listeners and undo records each
// count their serials from 1 on their own: client 2 gets 131073 and 131074 for two parameter
// listeners, then 131073 again for its first viz listener and again for its first undo record.
TEST_F(EditorLink, IdsAreTheClientsUpperHalfAndACounterPerKind) {
    Editor e(engine, 2, false);
    ParamListenerDouble p;
    EXPECT_EQ(2 * 65536 + 1, e.client->listenParam(CString("plugin.modMain.drymix"), &p));
    EXPECT_EQ(2 * 65536 + 2, e.client->listenParam(CString("plugin.modMain.bands"), &p));
    EXPECT_EQ(2 * 65536 + 1, e.client->listenViz(-1, CString("plugin.modMain.modMeterOut")));
    EXPECT_EQ(2 * 65536 + 1, e.client->createUndoData(CString("x"), false, -1));
    // Client 3: its first ids are 196609, and the engine answers them to client 3.
    Editor three(engine, 3, false);
    RegistryListenerDouble r;
    int rid = 0;
    // Saved so the check below looks only at what the engine sent after client 3 started asking,
    // not at the answers to client 2.
    const size_t from = engine->sent.size();
    three.client->listenRegistry(CString("plugin.param-registry"), &r, rid);
    EXPECT_EQ(196609, rid);
    EXPECT_EQ(196609, three.client->listenParam(CString("plugin.modMain.drymix"), &p));
    EXPECT_EQ(196609, three.client->createUndoData(CString("x"), false, -1));
    // Each logged line starts with the id of the client it was addressed to and a colon, so every
    // answer here went to client 3.
    for (const std::string& line : sentSince(from))
        EXPECT_EQ("3:", line.substr(0, 2));
}

// With no engine, client 7 uses up the viz serials, and the last one is 7 * 65536 + 65535 =
// 524287; the next call wraps, finds serial 1 still registered and takes the freed serial 2.
TEST_F(EditorLink, CountersWrapToOneSkippingIdsStillRegistered) {
    Editor e(nullptr, 7, false);
    int last = 0;
    for (int k = 0; k < CAudioInterfaceClient::kMaxSerial; ++k)
        last = e.client->listenViz(-1, CString("v"));
    EXPECT_EQ(7 * 65536 + 65535, last);
    e.client->unlistenViz(7 * 65536 + 2);
    EXPECT_EQ(7 * 65536 + 2, e.client->listenViz(-1, CString("v")));
    // Undo records are counted apart: after 65535 the next undo id is serial 1 again, which this
    // test expects nothing to hold.
    for (int k = 0; k < CAudioInterfaceClient::kMaxSerial; ++k)
        last = e.client->createUndoData(CString("u"), false, -1);
    EXPECT_EQ(7 * 65536 + 65535, last);
    EXPECT_EQ(7 * 65536 + 1, e.client->createUndoData(CString("u"), false, -1));
}

// The editor's constructor sends five requests in a fixed order; a true third argument adds a
// type-5 message, the type listenParam sends, while with false the client holds no parameter
// listener.
TEST_F(EditorLink, InitAsksForCountsRateAndHistoryWithoutGroupNamesParameter) {
    Editor e(engine, 4, false);
    EXPECT_EQ(types(e.connector->sent), (std::vector<int>{25, 26, 27, 28, 3}));
    EXPECT_TRUE(e.client->getParamListeners().getCount() == 0);
    Editor f(engine, 5, true);
    EXPECT_EQ(types(f.connector->sent), (std::vector<int>{25, 26, 27, 28, 3, 5}));
}

// listenRegistry sends its type-9 message before it calls onRegistryAttach, so a request made from
// inside the attach (type 15, from requestPreset) lands after it.
TEST_F(EditorLink, RegistryListenSendsBeforeAttachAndRequestsFromAttachFollow) {
    Editor e(engine, 2, false);
    class Requesting : public RegistryListenerDouble {
    public:
        void onRegistryAttach() override {
            RegistryListenerDouble::onRegistryAttach();
            // Exactly one message more than from at this point shows the registration went out
            // before the callback ran.
            sentAtAttach = connector->sent.size();
            // Reads the id through the pointer, so listenRegistry has to store rid before it calls
            // the listener.
            client->requestPreset(*id, 1, false, -1, -1);
        }
        LoopbackClientConnector* connector = nullptr;
        CAudioInterfaceClient* client = nullptr;
        int* id = nullptr;
        size_t sentAtAttach = 0;
    } listener;
    int id = 0;
    listener.connector = e.connector;
    listener.client = e.client;
    listener.id = &id;
    const size_t from = e.connector->sent.size();
    e.client->listenRegistry(CString("plugin.param-registry"), &listener, id);
    EXPECT_EQ(from + 1, listener.sentAtAttach);
    EXPECT_EQ(types(e.connector->sent, from), (std::vector<int>{9, 15}));
    // The engine's result for the last message, the preset request, holds no error lines.
    EXPECT_EQ(Lines{}, e.connector->results.back());
}

// unregisterAllListeners only sends: one type-6 message per parameter listener, with its id at
// byte 4 after the type, and one type-10 per registry listener, yet both maps keep their entries;
// unlistenParam both sends and removes.
TEST_F(EditorLink, UnlistenAndUnregisterAllSendWhatTheMapsHold) {
    Editor e(nullptr, 2, false);
    ParamListenerDouble p;
    RegistryListenerDouble r;
    const int p1 = e.client->listenParam(CString("plugin.modMain.drymix"), &p);
    const int p2 = e.client->listenParam(CString("plugin.modMain.bands"), &p);
    int rid = 0;
    e.client->listenRegistry(CString("plugin.param-registry"), &r, rid);
    size_t from = e.connector->sent.size();
    // An id the viz map does not hold sends nothing.
    e.client->unlistenViz(12345);
    EXPECT_EQ(from, e.connector->sent.size());
    e.client->unregisterAllListeners();
    ASSERT_EQ(types(e.connector->sent, from), (std::vector<int>{6, 6, 10}));
    EXPECT_EQ(p1, int32At(e.connector->sent[from], 4));
    EXPECT_EQ(p2, int32At(e.connector->sent[from + 1], 4));
    EXPECT_EQ(2, e.client->getParamListeners().getCount());
    EXPECT_EQ(1, e.client->getRegistryListeners().getCount());
    from = e.connector->sent.size();
    e.client->unlistenParam(p1);
    EXPECT_EQ(types(e.connector->sent, from), std::vector<int>{6});
    EXPECT_EQ(1, e.client->getParamListeners().getCount());
}

// Each request is its type as an int32 followed by its fields: for changeParam type 7, the
// listener id, the undo id 7 and the change record exactly as store writes it; for activatePreset
// type 14, the id, the last argument -1 and the preset as exportData writes it;
// importChannelLabels is the bare type 29.
TEST_F(EditorLink, RequestsAsBytes) {
    Editor e(nullptr, 2, false);
    const std::vector<double> values{3.5};
    const CAudioParamChangeData change = kortest::realChange(*param("drymix"), 1, 0, values);
    e.client->changeParam(131073, change, 7);
    CMemoryWriteBuffer record;
    ASSERT_EQ(0u, change.store(record));
    ByteBuffer stored;
    record.exportToBuffer(stored);
    EXPECT_EQ(e.connector->sent.back(), ByteWriter().i32(7).i32(131073).i32(7).raw(bytesOf(stored)).bytes);

    CAudioPreset preset;
    preset.name = "9qkx:P";
    e.client->activatePreset(131073, preset, -1);
    CMemoryWriteBuffer presetRecord;
    ASSERT_EQ(0u, preset.exportData(presetRecord));
    ByteBuffer presetBytes;
    presetRecord.exportToBuffer(presetBytes);
    EXPECT_EQ(e.connector->sent.back(), ByteWriter().i32(14).i32(131073).i32(-1).raw(bytesOf(presetBytes)).bytes);

    e.client->importChannelLabels();
    EXPECT_EQ(e.connector->sent.back(), ByteWriter().i32(29).bytes);
}

// A preset request reports whether the engine end took it: a preset of another
// registry is refused by the registry, and without a connector nothing is sent.
TEST_F(EditorLink, PresetRequestsReportWhetherTheEngineTookThem) {
    Editor e(engine, 2, false);
    RegistryListenerDouble r;
    int rid = 0;
    e.client->listenRegistry(CString("plugin.param-registry"), &r, rid);
    CAudioPreset own;
    own.name = "9qkx:Mine";
    CAudioPreset foreign;
    foreign.name = "KRIO:Routing";
    EXPECT_TRUE(e.client->activatePreset(rid, own, -1));
    // Same registry id, but the part of the name before the colon differs from the one in own, and
    // activatePreset returns false.
    EXPECT_FALSE(e.client->activatePreset(rid, foreign, -1));
    EXPECT_TRUE(e.client->requestPreset(rid, 0, false, -1, -1));
    EXPECT_TRUE(e.client->activatePreset(rid, own, -1)); // each request on its own
    // This editor has no engine and its connector refuses all sends, so setCurrentProgram returns
    // false even with the other editor's registry id.
    Editor detached(nullptr, 3, false);
    detached.connector->refuseAll = true;
    EXPECT_FALSE(detached.client->setCurrentProgram(rid, 0));
}

// With the fourth argument false, received messages wait in the connector's queue until
// onProcessBaseData decodes them in arrival order: the engine-type register message is skipped and
// the last group count, 5, wins; a second call on the empty queue returns 0.
TEST_F(EditorLink, ABatchDecodesInOrderSkipsForeignTypesAndEndsAtACutMessage) {
    Editor e(engine, 2, false, false);
    e.receive(ByteWriter().i32(kLinkGroupCount).i32(3).bytes);
    e.receive(ByteWriter().i32(kLinkRegisterParamListener).str("x").i32(1).bytes);
    e.receive(ByteWriter().i32(kLinkGroupCount).i32(5).bytes);
    e.receive(ByteWriter().i32(kLinkVizData).bytes);
    EXPECT_EQ(4, e.connector->getQueuedCount());
    EXPECT_EQ(Lines{}, kortest::takeChain(e.connector->onProcessBaseData()));
    EXPECT_EQ(5, e.client->getGroupCount());
    EXPECT_EQ(0u, e.connector->onProcessBaseData());

    // The IO-counts message carries two ints, fewer than its decoder reads, so the batch stops
    // with Premature end: the internal count 6 before it is kept, the input count keeps its
    // earlier 2, and the group count 7 after it is dropped with the rest of the queue.
    e.receive(ByteWriter().i32(kLinkInternalChannelCount).i32(6).bytes);
    e.receive(ByteWriter().i32(kLinkIOChannelCounts).i32(4).i32(4).bytes);
    e.receive(ByteWriter().i32(kLinkGroupCount).i32(7).bytes);
    EXPECT_NE(std::string::npos, kortest::takeFirstErrorLine(e.connector->onProcessBaseData()).find("Premature end"));
    EXPECT_EQ(6, e.client->getInternalChannelCount());
    EXPECT_EQ(2, e.client->getInputChannelCount());
    EXPECT_EQ(5, e.client->getGroupCount());
    EXPECT_EQ(0, e.connector->getQueuedCount());

    // After releaseBridges the connector has no client to hand the message to, so it reports an
    // error and the group count stays 5.
    e.client->releaseBridges();
    e.receive(ByteWriter().i32(kLinkGroupCount).i32(8).bytes);
    EXPECT_EQ("No client object defined.", kortest::takeFirstErrorLine(e.connector->onProcessBaseData()));
    EXPECT_EQ(5, e.client->getGroupCount());
}

// processBaseData takes the buffer's storage and leaves it with capacity 0, both for a 20-byte
// buffer held inline and for a 200-byte one that is not.
TEST_F(EditorLink, ReceivedBuffersAreMovedIntoTheQueue) {
    Editor e(engine, 2, false, false);
    for (int size : {20, 200}) {
        ByteBuffer buffer;
        buffer.realloc(size);
        std::fill(buffer.getData(), buffer.getData() + size, 0);
        // Only the first byte is set; the zeros complete the type and fill the rest of the buffer.
        buffer[0] = kLinkClearClient;
        const bool wasInline = buffer.isInline();
        e.connector->processBaseData(buffer);
        EXPECT_EQ(0, buffer.getCapacity()) << size;
        EXPECT_EQ(size == 200, !wasInline);
    }
    EXPECT_EQ(2, e.connector->getQueuedCount());
    // Both queued messages decode with no error chain, so the call returns 0.
    EXPECT_EQ(0u, e.connector->onProcessBaseData());
}

// Delivery goes through the client's listener maps: the info for an id already removed by
// unlistenParam reaches no one, while both registry changes for rid reach r, the second int
// choosing which list the double records.
TEST_F(EditorLink, UpdatesReachOnlyListenersStillRegistered) {
    Editor e(engine, 2, false);
    ParamListenerDouble p;
    RegistryListenerDouble r;
    const int lid = e.client->listenParam(CString("plugin.modMain.drymix"), &p);
    e.client->unlistenParam(lid);
    e.receive(ByteWriter().i32(kLinkParamInfo).i32(lid).i32(0).bytes);
    EXPECT_TRUE(p.infos.empty());

    int rid = 0;
    e.client->listenRegistry(CString("plugin.no-registry"), &r, rid);
    e.receive(ByteWriter().i32(kLinkRegistryChange).i32(rid).i32(0).str("9qkx").i32(3).i32(0).bytes);
    // Fields after the id: 7, the prefix, the index -1, a name count of 1 and the name A, which
    // the double records as factory 9qkx -1 [A].
    e.receive(ByteWriter().i32(kLinkRegistryChange).i32(rid).i32(7).str("9qkx").i32(-1).i32(1).str("A").bytes);
    EXPECT_EQ(r.lists, (std::vector<std::string>{"programs 9qkx 3", "factory 9qkx -1 [A]"}));
    // A preset record that ends early reaches no listener.
    CAudioPreset preset;
    preset.name = "9qkx:P";
    CMemoryWriteBuffer record;
    ASSERT_EQ(0u, preset.exportData(record));
    ByteBuffer bytes;
    record.exportToBuffer(bytes);
    Bytes cut = bytesOf(bytes);
    // Drops the last two bytes, so the record's decoder runs out of data.
    cut.resize(cut.size() - 2);
    e.receive(ByteWriter().i32(kLinkRegistryData).i32(rid).i32(4).i32(1).raw(cut).bytes);
    EXPECT_TRUE(r.data.empty());
    e.receive(ByteWriter().i32(kLinkRegistryData).i32(rid).i32(4).i32(1).raw(bytesOf(bytes)).bytes);
    // The whole record delivers one preset entry with the number 4 from the message and the
    // preset's name.
    EXPECT_EQ(r.data, std::vector<std::string>{"preset 4 9qkx:P"});
}

TEST_F(EditorLink, UndoHistoryMessagesWholeAndShort) {
    Editor e(engine, 2, false);
    // Delivers the engine's answers to the constructor's requests first, so the cleared list
    // afterwards holds only events from the messages below.
    engine->pump();
    e.events->events.clear();
    // Fields: position 2, count 3, then that many names.
    e.receive(ByteWriter().i32(kLinkUndoHistory).i32(2).i32(3).str("a").str("b").str("c").bytes);
    ASSERT_EQ(3, e.client->getUndoNames().getCount());
    EXPECT_EQ("c", kortest::str(e.client->getUndoNames()[2]));
    EXPECT_EQ(2, e.client->getUndoPosition());
    EXPECT_EQ(e.events->events, std::vector<std::string>{"undo-history-changed"});
    // A count of 3 with one name: that name, the failed one, one empty name, position 0.
    e.receive(ByteWriter().i32(kLinkUndoHistory).i32(2).i32(3).str("only").bytes);
    ASSERT_EQ(3, e.client->getUndoNames().getCount());
    EXPECT_EQ("only", kortest::str(e.client->getUndoNames()[0]));
    EXPECT_EQ("", kortest::str(e.client->getUndoNames()[2]));
    EXPECT_EQ(0, e.client->getUndoPosition());
    // The short message still raises the history event, the second one in the list.
    EXPECT_EQ(2u, e.events->events.size());
    // A huge count allocates no more than the message holds.
    e.receive(ByteWriter().i32(kLinkUndoHistory).i32(0).i32(0x7fffffff).str("x").bytes);
    EXPECT_EQ(3, e.client->getUndoNames().getCount());
    // The same group count again raises its event again.
    e.receive(ByteWriter().i32(kLinkGroupCount).i32(2).bytes);
    e.receive(ByteWriter().i32(kLinkGroupCount).i32(2).bytes);
    EXPECT_EQ(2, std::count(e.events->events.begin(), e.events->events.end(), "update-group-count"));
}

// Without the mirror, getGroupName falls back to the index plus one as text: 1, 12 and 10 here.
TEST_F(EditorLink, GroupNamesFollowTheMirror) {
    Editor bare(engine, 3, false);
    EXPECT_EQ("1", kortest::str(bare.client->getGroupName(0)));
    EXPECT_EQ("12", kortest::str(bare.client->getGroupName(11)));
    EXPECT_EQ("10", kortest::str(bare.client->getGroupName(9)));

    // The description alone (8 defaults, no values yet): group 9 takes the first.
    Editor mirrored(engine, 4, true);
    // Pumping lets the engine answer the parameter listener that the true flag registered.
    engine->pump();
    EXPECT_EQ("1", kortest::str(mirrored.client->getGroupName(0)));
    EXPECT_EQ("3", kortest::str(mirrored.client->getGroupName(2)));
    EXPECT_EQ("1", kortest::str(mirrored.client->getGroupName(9)));

    // Values from the engine: a new name for group 2.
    Editor writer(engine, 5, false);
    ParamListenerDouble heard;
    // A third editor listens to the group-names parameter itself, so it has a listener id to send
    // a change with.
    const int lid = writer.client->listenParam(CString("plugin.modMain.io-params.group-names"), &heard);
    CAudioParamData items;
    // The string goes into items, and the change's value is the id that addString returns for it.
    const double id = items.addString(CString("Bass"));
    CAudioParamChangeData rename;
    rename.group = 0;
    rename.firstElement = 2;
    rename.count = 1;
    rename.setInfo(param("io-params.group-names")->values.info);
    rename.values = &id;
    rename.items = &items;
    writer.client->changeParam(lid, rename, 0);
    // The engine passes the change on to the mirrored editor's listener, which now names group 2
    // Bass.
    engine->pump();
    EXPECT_EQ("Bass", kortest::str(mirrored.client->getGroupName(2)));

    // A change of another layout leaves the mirror as it is.
    const int mirrorId = mirrored.client->getParamListeners().getFirstNode()->key;
    CAudioParamChangeData foreign = rename;
    // Only the revision differs from the change the mirror took, and that alone keeps group 2 at
    // Bass.
    foreign.revision += 1;
    CMemoryWriteBuffer record;
    ASSERT_EQ(0u, foreign.store(record));
    ByteBuffer recordBytes;
    record.exportToBuffer(recordBytes);
    mirrored.receive(ByteWriter().i32(kLinkParamChange).i32(mirrorId).raw(bytesOf(recordBytes)).bytes);
    EXPECT_EQ("Bass", kortest::str(mirrored.client->getGroupName(2)));
}

} // namespace
