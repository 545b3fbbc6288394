// The link's messages: every type 0 to 41 written by its sender and read back by
// its decoder (one table), and the wire format's edge cases.
#include <functional>

#include "Support/LinkFixture.h"

#include "Audio/Presets/CAudioPreset.h"

using namespace kortest::link;

namespace {

// Each test starts with editor client 1 on the fixture's engine, a viz processor double that
// receives viz data and slot names, and a pump so the answers to the editor's start-up requests
// have already arrived.
class LinkMessages : public LinkFixture {
protected:
    LinkMessages() : editor(engine, 1) {
        editor.client->setVizProcessor(&processor);
        engine->pump();
    }
    Editor editor;
    VizProcessorDouble processor;
};

// Each row sends and the engine is pumped; the first message of the row's type written since the
// step began must have an empty result, meaning the engine decoded it without error, and then the
// row's check reads the effect off the engine. Rows pass ids to later rows through the captured
// ints, so their order matters.
TEST_F(LinkMessages, EveryTypeIsWrittenAndReadBack) {
    CAudioInterfaceClient& c = *editor.client;
    ParamListenerDouble heard;
    RegistryListenerDouble registryListener;
    int lid = 0;
    int rid = 0;
    int undoId = 0;
    int vid = 0;
    CAudioPreset preset;
    struct Row {
        int type;
        // Makes the sender write exactly one message of the type (and whatever it
        // triggers); the row's message is the first one written of that type.
        std::function<void()> send;
        // What reading it back did.
        std::function<bool()> check;
    };
    // Position first, then count, as the checks compare them.
    auto history = [&] { return undoPositionAndCount(); };
    const std::vector<Row> rows = {
        {kLinkCreateUndoData, [&] { undoId = c.createUndoData(CString("Gain"), true, 4); },
         [&] { return base->getOpenUndoDataCount() == 1; }},
        {kLinkRegisterParamListener, [&] { lid = c.listenParam(CString("plugin.modMain.drymix"), &heard); },
         [&] { return base->getParamListenerCount() == 2; }},
        {kLinkChangeParam, [&] { c.changeParam(lid, kortest::realChange(*param("drymix"), 0, 0, {25}), undoId); },
         [&] { return value("drymix") == 25.0; }},
        {kLinkResetParam, [&] { c.resetParam(lid, 0, 0, undoId); }, [&] { return value("drymix") == 0.0; }},
        {kLinkSubmitUndoData, [&] { c.submitUndoData(undoId, CString("Done")); },
         [&] { return history() == std::vector<int>{1, 2}; }},
        {kLinkRemoveUndoData,
         [&] {
             // Opens a fresh undo record only to remove it, so only the removal can bring the open
             // count back to 0.
             undoId = c.createUndoData(CString("x"), false, -1);
             c.removeUndoData(undoId);
         },
         [&] { return base->getOpenUndoDataCount() == 0; }},
        {kLinkRequestUndoHistory, [&] { c.requestUndoHistory(); }, [&] { return true; }},
        {kLinkSetUndoHistoryPos, [&] { c.setUndoHistoryPos(0); }, [&] { return history() == std::vector<int>{0, 2}; }},
        {kLinkUnregisterParamListener, [&] { c.unlistenParam(lid); },
         [&] { return base->getParamListenerCount() == 1; }},
        {kLinkRegisterRegistryListener,
         [&] { c.listenRegistry(CString("plugin.param-registry"), &registryListener, rid); },
         [&] { return base->getRegistryListenerCount() == 1; }},
        {kLinkSetCurrentProgram, [&] { c.setCurrentProgram(rid, 0); }, [&] { return registry->getCurrentProgram() == 0; }},
        {kLinkRenamePreset, [&] { c.renamePreset(rid, 0, CString("Named")); },
         [&] { return kortest::str(registry->getProgramName(0)) == "9qkx:Named"; }},
        {kLinkActivateFactoryPreset, [&] { c.activateFactoryPreset(rid, 0); }, [&] { return true; }},
        {kLinkRequestPreset, [&] { c.requestPreset(rid, 11, false, -1, -1); }, [&] { return true; }},
        {kLinkActivatePreset,
         [&] {
             // Copied into preset, which the setDefaultPreset row sends again later.
             preset.copy(registry->getSessionBank()->getPreset(0));
             c.activatePreset(rid, preset, -1);
         },
         [&] { return editor.connector->results.back().empty(); }},
        {kLinkRequestBank, [&] { c.requestBank(rid, 12, false); }, [&] { return true; }},
        {kLinkSetDefaultPreset, [&] { c.setDefaultPreset(rid, preset); }, [&] { return true; }},
        {kLinkActivateDefaultPreset, [&] { c.activateDefaultPreset(rid); }, [&] { return true; }},
        {kLinkExchangeShadowPreset, [&] { c.exchangeShadowPreset(rid); }, [&] { return true; }},
        {kLinkUpdateShadowPreset, [&] { c.updateShadowPreset(rid); }, [&] { return true; }},
        {kLinkUnregisterRegistryListener, [&] { c.unlistenRegistry(rid); },
         [&] { return base->getRegistryListenerCount() == 0; }},
        {kLinkRegisterVizListener, [&] { vid = c.listenViz(-1, CString("plugin.modMain.modMeterOut")); },
         [&] { return base->getVizListenerCount() == 1; }},
        {kLinkRequestVizData, [&] { c.requestVizData(); }, [&] { return true; }},
        {kLinkUnregisterVizListener, [&] { c.unlistenViz(vid); }, [&] { return base->getVizListenerCount() == 0; }},
        {kLinkRequestExportSlotNames, [&] { c.requestExportSlotNames(); }, [&] { return true; }},
        {kLinkRequestInternalChannelCount, [&] { c.requestInternalChannelCount(); }, [&] { return true; }},
        {kLinkRequestGroupCount, [&] { c.requestGroupCount(); }, [&] { return true; }},
        {kLinkRequestIOChannelCounts, [&] { c.requestIOChannelCounts(); }, [&] { return true; }},
        {kLinkRequestSampleRate, [&] { c.requestSampleRate(); }, [&] { return true; }},
        {kLinkImportChannelLabels, [&] { c.importChannelLabels(); }, [&] { return core.channelLabelImports == 1; }},
    };
    // One flag per type 0 to 41, marking which types have a row.
    std::vector<bool> editorTypes(42, false);
    for (const Row& row : rows) {
        const size_t from = editor.connector->sent.size();
        row.send();
        engine->pump();
        bool found = false;
        for (size_t i = from; i < editor.connector->sent.size() && !found; ++i) {
            if (typeOf(editor.connector->sent[i]) != row.type)
                continue;
            found = true;
            EXPECT_EQ(Lines{}, editor.connector->results[i]) << "type " << row.type;
        }
        EXPECT_TRUE(found) << "type " << row.type;
        // Runs after the pump, so the engine has handled everything the step sent.
        EXPECT_TRUE(row.check()) << "type " << row.type;
        editorTypes[row.type] = true;
    }
    for (int type = 0; type <= kLinkLastBaseType; ++type)
        EXPECT_TRUE(editorTypes[type]) << "type " << type << " has no row";

    // Engine to editor: what the engine sent while the rows ran, and a few more,
    // each read back by the editor.
    base->clearClient();
    // Together with the clear above, these engine sends cover types no row triggers; the core's
    // rate changes first, so the editor reading 96000 can only come from this update.
    base->updateExportSlotNames(-1);
    core.sampleRate = 96000.0;
    base->updateSampleRate(1);
    std::vector<bool> engineTypes(42, false);
    // Only messages with client id 1, this editor's, or -1 count toward the coverage of the client
    // types.
    for (const auto& sent : engine->sent)
        if (sent.clientId == 1 || sent.clientId == -1)
            engineTypes[typeOf(sent.bytes)] = true;
    for (int type = kLinkFirstClientType; type <= kLinkLastClientType; ++type)
        EXPECT_TRUE(engineTypes[type]) << "type " << type << " was not sent";
    // Delivers all of it to the editor, whose state the checks below read.
    engine->pump();
    EXPECT_EQ(heard.infos, std::vector<std::string>{"valid"});                    // 31
    EXPECT_FALSE(heard.changes.empty());                                          // 32
    ASSERT_GE(registryListener.lists.size(), 3u);                                // 33
    // The registry lists arrive in send order: the programs at registration with the default
    // preset, a factory list, then the programs after the rename.
    EXPECT_EQ("programs 9qkx 0 [9qkx:Default]", registryListener.lists[0]);
    EXPECT_EQ("factory", registryListener.lists[1].substr(0, 7));
    EXPECT_EQ("programs 9qkx 0 [9qkx:Named]", registryListener.lists[2]);
    // The preset and bank answers carry back the numbers 11 and 12 that requestPreset and
    // requestBank sent.
    EXPECT_EQ(registryListener.data,                                              // 39
              (std::vector<std::string>{"preset 11 9qkx:Named", "bank 12 1"}));
    EXPECT_EQ(1, processor.vizData);                                              // 40
    EXPECT_EQ(2, processor.slotNames);                                            // 41
    EXPECT_EQ(8, editor.client->getInternalChannelCount());                      // 35
    EXPECT_EQ(8, editor.client->getGroupCount());                                // 36
    EXPECT_EQ(1, editor.client->getSideChainChannelCount());                     // 37
    EXPECT_EQ(96000.0, editor.client->getSampleRate());                          // 38
    // The editor's copy of the undo history must match the engine's names and position exactly.
    CStructArray<CString, 32> labels;                                             // 30
    int position = -1;
    base->getUndoHistory(labels, position);
    ASSERT_EQ(labels.getCount(), editor.client->getUndoNames().getCount());
    for (int i = 0; i < labels.getCount(); ++i)
        EXPECT_EQ(kortest::str(labels[i]), kortest::str(editor.client->getUndoNames()[i]));
    EXPECT_EQ(position, editor.client->getUndoPosition());
    EXPECT_NE(editor.events->events.end(),                                        // 34
              std::find(editor.events->events.begin(), editor.events->events.end(), "clear"));
}

// Each case goes straight to the engine: an empty expected line means no error; otherwise the
// first error line must contain the text and the engine must send nothing for that message.
TEST_F(LinkMessages, EngineSideEdgeCases) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string firstLine;
    };
    const std::vector<Case> cases = {
        {"type 29 alone is complete", ByteWriter().i32(29).bytes, ""},
        {"type 3 without its client id", ByteWriter().i32(3).bytes, "Premature end"},
        {"type 28 without its client id", ByteWriter().i32(28).bytes, "Premature end"},
        {"an editor type at the engine", ByteWriter().i32(30).bytes, "Invalid data type 30."},
        {"a negative type", ByteWriter().i32(-1).bytes, "Invalid data type -1."},
        {"three bytes", Bytes{29, 0, 0}, "Premature end"},
        {"a string of 70000 bytes", ByteWriter().i32(5).i32(70000).raw(Bytes(70000, 'a')).i32(65537).bytes,
         "String length 70000 too long"},
        {"a cut change record", ByteWriter().i32(7).i32(65537).i32(0).i32(0).i32(0).bytes, "Premature end"},
    };
    for (const Case& c : cases) {
        const size_t sent = engine->sent.size();
        const std::string first = kortest::takeFirstErrorLine(engine->deliver(c.bytes));
        if (c.firstLine.empty()) {
            EXPECT_EQ("", first) << c.what;
        } else {
            EXPECT_NE(std::string::npos, first.find(c.firstLine)) << c.what << ": " << first;
            EXPECT_EQ(sent, engine->sent.size()) << c.what;
        }
    }
    // Only the lone type-29 case imports channel labels, once.
    EXPECT_EQ(1, core.channelLabelImports);
    // The failed register message with the 70000-byte name added no listener beyond the one the
    // editor already holds.
    EXPECT_EQ(0, base->getParamListenerCount() - 1);

    // A type-1 buffer of 108 bytes removes the record and ignores the stray bytes.
    ByteWriter open;
    // Opens undo record 65600 with name r and the two further fields 0 and -1.
    open.i32(0).i32(65600).str("r").i32(0).i32(-1);
    EXPECT_EQ(Lines{}, kortest::takeChain(engine->deliver(open.bytes)));
    ByteWriter remove;
    // Type, id and 100 stray bytes make 4 + 4 + 100 = 108; the decoder reads the id, removes the
    // record and reports no error for the tail.
    remove.i32(1).i32(65600).raw(Bytes(100, 0xEE));
    ASSERT_EQ(108u, remove.bytes.size());
    EXPECT_EQ(Lines{}, kortest::takeChain(engine->deliver(remove.bytes)));
    EXPECT_EQ(0, base->getOpenUndoDataCount());

    // A string of length -5 reads as empty and decoding goes on at the next field.
    ByteWriter negative;
    // After type 0 and id 65601 the length -5 is read with no string bytes, so 1 and 9 become the
    // next two fields and the record opens.
    negative.i32(0).i32(65601).i32(-5).i32(1).i32(9);
    EXPECT_EQ(Lines{}, kortest::takeChain(engine->deliver(negative.bytes)));
    EXPECT_EQ(1, base->getOpenUndoDataCount());
}

// The 12 bytes are the type 38 as a little-endian int32 followed by the eight bytes of the double
// rate, least significant first, so the byte holding the sign and exponent comes last.
TEST_F(LinkMessages, SampleRateTravelsLittleEndian) {
    const size_t from = engine->sent.size();
    base->updateSampleRate(1);
    ASSERT_EQ(from + 1, engine->sent.size());
    EXPECT_EQ(engine->sent[from].bytes, (Bytes{38, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x80, 0x88, 0xE5, 0x40}));
}

// An engine-side type 0 arriving at the editor is skipped without stopping the batch, and the
// group count 6 after it still applies.
TEST_F(LinkMessages, AnEngineTypeQueuedForAnEditorIsSkipped) {
    editor.receive(ByteWriter().i32(0).i32(1).bytes);
    editor.receive(ByteWriter().i32(kLinkGroupCount).i32(6).bytes);
    EXPECT_EQ(6, editor.client->getGroupCount());
}

} // namespace
