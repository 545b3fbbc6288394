// One instance's parameters end to end, built from a small description: an editor's
// change arrives as a stored change record, is applied with undo, queued, distributed
// to a subscribing process at the next render round, replayed to a late subscriber,
// announced to listeners (a host parameter defers its automation value) and offered
// to a registry; presets export and import every group; a write-locked parameter
// ignores changes.
#include "Support/ParamTestSupport.h"

#include "Audio/Params/CAudioParamFilter.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Streams/CResourceReader.h"
#include "Description_ParamScenario_xml.h"

using namespace kor;
using namespace kortest;

namespace {

const char* const kProcess = "plugin.modMain.modDeepThump";
const char* const kDefinitions = "audio.modMain.modDeepThump";

class ParamScenario : public ::testing::Test {
protected:
    void SetUp() override {
        registerParamClasses();
        static const bool registered = [] {
            CResourceReader::registerResources(embedded::Description_ParamScenario_xml::Table);
            return true;
        }();
        (void)registered;
        previousShared = CObject::SharedObject;
        shared = new CObject;
        CObject::SharedObject = shared;
        shared->initRoot();
        ASSERT_EQ(kortest::takeChain(shared->loadXMLData("ParamScenario.xml", true)), Lines{});
        instance = new CObject;
        instance->initRoot();
        CObject* plugin = nullptr;
        ASSERT_EQ(kortest::takeChain(instance->createChild(plugin, "plugin", "plugin", true, nullptr, nullptr)),
                  Lines{});
        collector = dynamic_cast<CAudioParamCollector*>(instance->findObjectInternal("plugin.param-collector"));
        ASSERT_NE(collector, nullptr);
        env = collector->getAudioEnv();
        ASSERT_NE(env, nullptr);
    }
    void TearDown() override {
        filter.reset();
        instance->release();
        CObject::SharedObject = previousShared;
        shared->release();
    }

    // What creating the process does with its definitions: enter the remaps, then
    // give every global parameter its description directly at the creation time,
    // then make and attach the filters.
    void createProcess(double time) {
        const CObject* definitions = shared->findObjectInternal(kDefinitions);
        ASSERT_NE(definitions, nullptr);
        CAudioParamDist dist;
        dist.direct = 1;
        dist.time = time;
        for (int i = 0; i < definitions->getChildCount(); ++i)
            if (auto* remap = dynamic_cast<const CAudioParamRemapDef*>(definitions->getChild(i)))
                collector->enterRemap(CString(kProcess) + "." + remap->origName,
                                      CString(kProcess) + "." + remap->newName);
        for (int i = 0; i < definitions->getChildCount(); ++i) {
            auto* def = dynamic_cast<const CAudioParamDef*>(definitions->getChild(i));
            if (def == nullptr || !def->info.isGlobal)
                continue;
            const CString name = CString(kProcess) + "." + *def->getAttribute("name")->getString();
            if (!collector->isParamRemapped(name))
                collector->getParam(name)->assignParamInfo(def->info, nullptr, dist);
        }
        auto* filterDef = dynamic_cast<const CAudioParamFilterDef*>(
            shared->findObjectInternal(CString(kDefinitions) + ".paramFilterInvert"));
        ASSERT_NE(filterDef, nullptr);
        CStructArray<CString, 32> src;
        CStructArray<CString, 32> dst;
        src.add(CString(kProcess) + "." + filterDef->sourceNames[0]);
        dst.add(CString(kProcess) + "." + filterDef->destinationNames[0]);
        filter.set(filterDef->createParamFilter());
        ASSERT_EQ(filter->init(filterDef, collector, src, dst), 0u);
        filter->attach(time);
    }

    CAudioParam* param(const char* name) { return collector->getParam(CString(kProcess) + "." + name); }

    CObject* previousShared = nullptr;
    CObject* shared = nullptr;
    CObject* instance = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioEnv* env = nullptr;
    CPtrKeeper<CAudioParamFilter*> filter;
};

TEST_F(ParamScenario, AnEditorChangeTravelsToProcessesListenersAndTheHost) {
    RegistryDouble registry("plugin.param-registry", "plugin", false);
    collector->registerRegistry(&registry);
    createProcess(0.0);
    collector->enableRegistries();
    EXPECT_EQ(registry.taken.size(), 4u); // drymix, lf-enable, lf-mute, instance-name
    EXPECT_EQ(registry.enabled, 1);

    CAudioParam* drymix = param("drymix");
    EXPECT_EQ(drymix->info.storageInfo.revision, 1);
    EXPECT_EQ(collector->getParamRemapped(CString(kProcess) + ".modLFGain.mute"), param("lf-mute"));

    ProcessDouble process;
    process.subscribe(collector, drymix, -1, -1, 0.0);
    process.apply();
    EXPECT_EQ(allGroups(process.storage), (std::vector<std::vector<double> >{{0.0}}));

    // Processing starts: the pass without audio distributes what is pending.
    collector->distributeEvents(0.0);
    env->isProcessing = 1;

    ListenerDouble listener(collector, drymix);
    HostBridgeDouble host;
    HostParamDouble hostParam(collector, drymix, &host, 3);

    // The editor's change arrives as a stored change record.
    std::vector<unsigned char> message;
    {
        const double value = 0.25;
        CAudioParamChangeData sent = realChange(*drymix, 0, 0, {value}, false);
        sent.values = &value;
        CMemoryWriteBuffer out;
        ASSERT_EQ(sent.store(out), 0u);
        CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> bytes;
        out.exportToBuffer(bytes);
        message.assign(bytes.getData(), bytes.getData() + out.getSize());
    }
    CAudioParamChangeData::CLoader loader;
    CAudioParamChangeData received;
    CMemoryReader in(message.data(), static_cast<int>(message.size()));
    ASSERT_EQ(loader.load(in, received), 0u);
    UndoRecorder undo;
    {
        CAudioParamSync root(nullptr, drymix->lock);
        drymix->touchPresetNameParams(0, &undo);
        CAudioParamDist dist;
        dist.undo = &undo;
        drymix->setElements(received, &root, dist);
        EXPECT_TRUE(host.calls.empty()); // deferred while the lock is held
    }
    EXPECT_EQ(host.calls, (std::vector<std::pair<int, double> >{{3, 0.25}}));
    EXPECT_EQ(undo.calls, (Lines{"before plugin.modMain.modDeepThump.drymix 0 0",
                                 "after plugin.modMain.modDeepThump.drymix 0 0.25"}));
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_TRUE(listener.heard[0].hadScope);

    // Queued, not yet delivered; the next render round delivers it at its time.
    EXPECT_TRUE(process.pendingLines().empty());
    collector->distributeEvents(0.5);
    EXPECT_EQ(process.pendingLines(), (Lines{"0 0 1 0.5"}));
    process.apply();
    EXPECT_EQ(allGroups(process.storage), (std::vector<std::vector<double> >{{0.25}}));

    // A process created now gets the distributed state and the open round.
    ProcessDouble late;
    late.subscribe(collector, drymix, -1, -1, 1.0);
    EXPECT_EQ(late.pendingLines(), (Lines{"0 0 1 -1", "0 0 1 0.5"}));
    late.apply();
    EXPECT_EQ(allGroups(late.storage), (std::vector<std::vector<double> >{{0.25}}));

    // "lf-mute" follows "lf-enable" inverted in every group, before and after changes.
    CAudioParam* enable = param("lf-enable");
    CAudioParam* mute = param("lf-mute");
    EXPECT_EQ(allGroups(mute->values), (std::vector<std::vector<double> >{{0}, {0}, {1}}));
    UndoRecorder enableUndo;
    CAudioParamDist enableDist;
    enableDist.undo = &enableUndo;
    enable->setElements(realChange(*enable, 1, 0, {0.0}), nullptr, enableDist);
    EXPECT_EQ(allGroups(mute->values), (std::vector<std::vector<double> >{{0}, {1}, {1}}));
    EXPECT_EQ(enableUndo.calls.size(), 2u);
    EXPECT_EQ(enableUndo.calls[0].rfind("before plugin.modMain.modDeepThump.lf-enable 1", 0), 0u);

    // The host's bypass lock: a write-locked parameter ignores every change.
    mute->lockWrites();
    enable->setElements(realChange(*enable, 0, 0, {0.0}), nullptr, CAudioParamDist());
    EXPECT_EQ(groupValues(mute->values, 0), (std::vector<double>{0}));
    mute->unlockWrites();
    collector->unregisterRegistry(&registry);
}

TEST_F(ParamScenario, PresetsExportAndImportEveryGroup) {
    createProcess(0.0);
    CAudioParam* enable = param("lf-enable");
    CAudioParam::CByteBuffer preset;
    enable->exportStorage(preset, nullptr, -1);

    // Round trip: the same values, one announcement per group.
    ListenerDouble listener(collector, enable);
    const auto before = allGroups(enable->values);
    ASSERT_EQ(kortest::takeChain(enable->importStorage(preset, nullptr, false, CAudioParamDist(), -1, -1)), Lines{});
    EXPECT_EQ(allGroups(enable->values), before);
    EXPECT_EQ(listener.heard.size(), 3u);

    // A preset of one group: the vanished groups are announced empty, and the
    // filter follows the import.
    CAudioParam::CByteBuffer oneGroup;
    enable->setElements(realChange(*enable, 0, 0, {0.0}), nullptr, CAudioParamDist());
    enable->exportStorage(oneGroup, nullptr, 0);
    enable->setElements(realChange(*enable, 0, 0, {1.0}), nullptr, CAudioParamDist());
    listener.heard.clear();
    ASSERT_EQ(kortest::takeChain(enable->importStorage(oneGroup, nullptr, false, CAudioParamDist(), -1, -1)),
              Lines{});
    EXPECT_EQ(allGroups(enable->values), (std::vector<std::vector<double> >{{0}}));
    ASSERT_EQ(listener.heard.size(), 3u);
    EXPECT_EQ(listener.heard[1].count, 0);
    EXPECT_EQ(listener.heard[2].count, 0);
    EXPECT_EQ(allGroups(param("lf-mute")->values), (std::vector<std::vector<double> >{{1}, {}, {}}));

    // A parameter made by stored data before any process gets its description by the
    // stored name, then the values.
    CAudioParam* restored = collector->getParam("plugin.restored");
    ASSERT_EQ(kortest::takeChain(restored->importStorage(preset, nullptr, false, CAudioParamDist(), -1, -1)),
              Lines{});
    EXPECT_EQ(restored->info.storageInfo.revision, 1);
    EXPECT_EQ(allGroups(restored->values), before);

    // A persistent (not storable) parameter takes the description but no values.
    CAudioParam* name = param("instance-name");
    name->setStringElement(0, 0, CString("Kick bus"), nullptr, nullptr, nullptr);
    CAudioParam::CByteBuffer stored;
    name->exportStorage(stored, nullptr, -1);
    CAudioParam* other = collector->getParam("plugin.other-name");
    ASSERT_EQ(kortest::takeChain(other->importStorage(stored, nullptr, false, CAudioParamDist(), -1, -1)), Lines{});
    EXPECT_TRUE(other->isAssigned());
    EXPECT_EQ(kortest::str(other->getStringElement(0, 0)), "Unnamed instance");
}

} // namespace
