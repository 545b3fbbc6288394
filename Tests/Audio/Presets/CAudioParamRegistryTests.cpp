// The preset registries on a fixture shaped like the product's parameters: a master
// registry "9qkx" over "plugin.modMain" with a factory bank of 13 presets (most of
// them storing the oversampling setting under its old name), a DC filter registry
// "9qkxA", the preset-name and group-names parameters, and an undo history.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "Support/ParamTestSupport.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Audio/Presets/CAudioPresetBankCache.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Streams/CResourceReader.h"
#include "Support/ClassRegistration.h"
#include "Support/TempFolder.h"
#include "Support/TemporaryPreferences.h"
#include "Support/TestStreams.h"
#include "Support/Watchdog.h"

using namespace kor;
using namespace kortest;

namespace {

typedef std::vector<unsigned char> ByteVec;

// Serialises any record with an exportData method into a fresh buffer, expects error code 0 and
// returns the bytes written, so two records can be compared byte for byte.
template <class R>
ByteVec exportedRecord(const R& record) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(0u, record.exportData(out));
    return writtenBytes(out);
}

// Undo history with a create function that allocates the object and attaches the handlers it is
// given before returning it as a CObject; the instance adds it under the name "interface-base".
class UndoHistory : public CAudioParamUndo {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        UndoHistory* object = new UndoHistory;
        object->setHandlers(handlers);
        return object;
    }
};

// The parameters of one plug-in instance and its registries.
struct Instance {
    // Builds one plug-in object under tree.instance with an audio env, a parameter collector, a
    // 32-step undo history, descriptions for nine parameters, the master registry "9qkx", the DC
    // filter registry "9qkxA" and, if enumStore is given, the enumerated registry "9qkxV". The
    // registries are added only after the parameters they cover have their descriptions, and
    // enableRegistries is called last.
    Instance(ParamTree& tree, const char* name, const std::string& factoryFile, const char* enumStore = nullptr)
        : tree(tree) {
        kortest::registerClass<CAudioParamRegistry>("audio:param-registry");
        kortest::registerClass<UndoHistory>("test:undo-history");
        kortest::registerClass<CAudioEnv>("audio:audio-env");
        kortest::registerClass<CAudioParamCollector>("audio:param-collector");
        CObject* made = nullptr;
        // addChild stores the created object in its second argument; an empty Lines result means
        // it reported no error.
        EXPECT_EQ(addChild(tree.instance, plugin, "core:object", name, {}), Lines{});
        EXPECT_EQ(addChild(plugin, made, "audio:audio-env", "audio-env", {}), Lines{});
        // The "env" attribute points the collector at the "audio-env" sibling added just above, so
        // that sibling must exist first.
        EXPECT_EQ(addChild(plugin, made, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}),
                  Lines{});
        collector = dynamic_cast<CAudioParamCollector*>(made);
        EXPECT_EQ(addChild(plugin, made, "test:undo-history", "interface-base", {{"undo-count-max", "32"}}),
                  Lines{});
        undo = dynamic_cast<UndoHistory*>(made);
        // The undo history gets the collector before any registry that names it as "param-undo" is
        // added.
        undo->setParamCollector(collector);
        // Each instance path starts with "plugin" and its description lives under "audio";
        // "plugin.modMain.voicing" is not in this list and gets its description only with an
        // enumerated registry.
        for (const char* full : {"plugin.modMain.oversampling", "plugin.modMain.preset-name",
                                 "plugin.modMain.instance-name", "plugin.modMain.io-params.group-names",
                                 "plugin.modMain.io-params.ms-pairs", "plugin.modMain.modDeepThump.drymix",
                                 "plugin.modMain.modDeepThump.lf-gain",
                                 "plugin.modMain.modDeepThump.dcfilter-params.freq",
                                 "plugin.modMain.modDeepThump.dcfilter-params.name"}) {
            // Replaces the six characters of "plugin" with "audio", e.g.
            // "plugin.modMain.oversampling" becomes "audio.modMain.oversampling", the path the
            // fixture defined it under.
            const std::string path = std::string(full).replace(0, 6, "audio");
            CAudioParamDef* def = dynamic_cast<CAudioParamDef*>(tree.shared->findObjectInternal(CString(path.c_str())));
            EXPECT_NE(nullptr, def) << path;
            CAudioParam* p = collector->getParam(CString(full));
            p->assignParamInfo(def->info, nullptr, CAudioParamDist());
        }
        // Attributes shared by the master and DC filter registries: the collector and undo history
        // by name, and the group-names parameter that supplies group labels for undo entries.
        const AttributeList common = {{"param-collector", "^param-collector"},
                                      {"param-undo", "^interface-base"},
                                      {"group-names-param", "plugin.modMain.io-params.group-names"}};
        // The master registry covers all of plugin.modMain and reads its factory bank from
        // factoryFile; an empty file name leaves it with the single program "9qkx:Default".
        AttributeList master = common;
        master.insert(master.end(), {{"id", "9qkx"},
                                     {"hierarchy", "plugin.modMain"},
                                     {"is-master", "true"},
                                     {"file", factoryFile.c_str()},
                                     {"preset-name-param", "plugin.modMain.preset-name"},
                                     {"preset-naming", "Master preset"}});
        EXPECT_EQ(addChild(plugin, made, "audio:param-registry", "param-registry", master), Lines{});
        registry = dynamic_cast<CAudioParamRegistry*>(made);
        // The DC filter registry covers only the dcfilter-params subtree and has no file, so it
        // starts with zero programs.
        AttributeList dc = common;
        dc.insert(dc.end(), {{"id", "9qkxA"},
                             {"hierarchy", "plugin.modMain.modDeepThump.dcfilter-params"},
                             {"preset-name-param", "plugin.modMain.modDeepThump.dcfilter-params.name"},
                             {"preset-naming", "DC filter preset"}});
        EXPECT_EQ(addChild(plugin, made, "audio:param-registry", "param-registry-dcfilter", dc), Lines{});
        dcRegistry = dynamic_cast<CAudioParamRegistry*>(made);
        // This registry has no param-undo, group-names-param or preset-name-param, and reads its
        // presets from the "alst" list stored under enumStore.
        if (enumStore != nullptr) {
            // An enumerated registry over the DeepThump module's parameters whose presets
            // are chosen by "plugin.modMain.voicing" (its description names the registry).
            EXPECT_EQ(addChild(plugin, made, "audio:param-registry", "param-registry-voicing",
                               {{"param-collector", "^param-collector"},
                                {"id", "9qkxV"},
                                {"hierarchy", "plugin.modMain.modDeepThump"},
                                {"is-enumerated", "true"},
                                {"store-name", enumStore}}),
                      Lines{});
            enumRegistry = dynamic_cast<CAudioParamRegistry*>(made);
            CAudioParamDef* def =
                dynamic_cast<CAudioParamDef*>(tree.shared->findObjectInternal(CString("audio.modMain.voicing")));
            EXPECT_NE(nullptr, def);
            collector->getParam(CString("plugin.modMain.voicing"))->assignParamInfo(def->info, nullptr, CAudioParamDist());
        }
        // Called once all registries exist.
        collector->enableRegistries();
    }
    // Releasing the plugin object ends this instance.
    ~Instance() { plugin->release(); }

    CAudioParam* param(const char* relative) {
        return collector->getParam(CString("plugin.modMain.") + relative);
    }
    // Returns element 0 of one group; at(0) throws std::out_of_range when the group holds no
    // values of its own, as happens after an empty preset clears groups above 0.
    double value(const char* relative, int group = 0) {
        return groupValues(param(relative)->values, group).at(0);
    }
    // Sets element 0 of one group to v through realChange and setElements; passing an undo record
    // makes the change part of that record, and a null record attaches none.
    void set(const char* relative, int group, double v, CAudioParamUndoData* record = nullptr) {
        CAudioParam* p = param(relative);
        CAudioParamDist dist;
        dist.undo = record;
        const std::vector<double> values{v};
        p->setElements(realChange(*p, group, 0, values), nullptr, dist);
    }
    std::string presetName() { return kortest::str(param("preset-name")->getStringElement(0, 0)); }
    // getUndoHistory fills the labels oldest first and writes the current history position into
    // pos.
    std::vector<std::string> undoLabels(int& pos) {
        CStructArray<CString, 32> labels;
        undo->getUndoHistory(labels, pos);
        std::vector<std::string> out;
        for (int i = 0; i < labels.getCount(); ++i)
            out.push_back(kortest::str(labels[i]));
        return out;
    }
    // Acquires the current state as a master preset (index -1 by default) and returns its bytes;
    // acquiring also stores the state into the current program, as the shared-bank test relies on.
    ByteVec acquire(int index = -1) {
        CMemoryWriteBuffer out;
        EXPECT_EQ(0u, registry->acquirePreset(false, index, -1, out, false));
        return writtenBytes(out);
    }
    // Activates a serialised preset into target; group -1 applies all groups, any other value only
    // that group. Returns the error code, 0 on success.
    unsigned long activate(CAudioParamRegistry* target, const ByteVec& bytes, int group = -1) {
        CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
        return target->activatePreset(in, false, group);
    }

    ParamTree& tree;
    CObject* plugin = nullptr;
    CAudioParamCollector* collector = nullptr;
    UndoHistory* undo = nullptr;
    CAudioParamRegistry* registry = nullptr;
    CAudioParamRegistry* dcRegistry = nullptr;
    CAudioParamRegistry* enumRegistry = nullptr;
};

// Adds the oversampling converter and every parameter description to the shared tree before
// writing the 13-preset factory bank, so each Instance built later finds its definitions and file.
// Commas separate a group's elements and semicolons separate groups: drymix and lf-gain default to
// eight groups of one element, ms-pairs to one group of four.
class ParamRegistry : public ::testing::Test {
protected:
    ParamRegistry() {
        CObject* paramcvt = tree.shared->findObjectInternal(CString("audio.paramcvt"));
        CObject* made = nullptr;
        // Five states, so the oversampling parameter's range 0..4 indexes them and its default 1
        // picks the second.
        EXPECT_EQ(addChild(paramcvt, made, "audio:cvt-enum", "oversampling", {{"state-names", "1x;2x;4x;8x;16x"}}),
                  Lines{});
        CObject* modMain = tree.shared->findObjectInternal(CString("audio.modMain"));
        CObject* ioParams = nullptr;
        CObject* dcParams = nullptr;
        EXPECT_EQ(addChild(modMain, ioParams, "core:object", "io-params", {}), Lines{});
        EXPECT_EQ(addChild(tree.definitions, dcParams, "core:object", "dcfilter-params", {}), Lines{});
        define(modMain, "oversampling", {{"converter", "oversampling"}, {"min-values", "0"}, {"max-values", "4"},
                                         {"def-values", "1"}, {"is-storable", "true"}});
        define(modMain, "preset-name", {{"converter", "text"}, {"data-type", "string"}, {"def-values", "Default"}});
        // The only persistent parameter here; acquirePresetData includes it only when its
        // persistent flag is true.
        define(modMain, "instance-name", {{"converter", "text"}, {"data-type", "string"}, {"def-values", "Deep"},
                                          {"is-persistent", "true"}});
        // One group of eight labels, so group g is labelled by element g: group 2 reads "3" in the
        // undo label "Master preset activate (3)".
        define(ioParams, "group-names", {{"converter", "text"}, {"data-type", "string"},
                                         {"def-values", "1,2,3,4,5,6,7,8"}, {"is-storable", "true"}});
        define(ioParams, "ms-pairs", {{"converter", "real"}, {"min-values", "0"}, {"max-values", "1"},
                                      {"def-values", "0,0,0,0"}, {"is-storable", "true"}});
        define(tree.definitions, "drymix", {{"converter", "real"}, {"min-values", "0"}, {"max-values", "100"},
                                            {"def-values", "0;0;0;0;0;0;0;0"}, {"is-storable", "true"}});
        define(tree.definitions, "lf-gain", {{"converter", "real"}, {"min-values", "-24"}, {"max-values", "24"},
                                             {"def-values", "0;0;0;0;0;0;0;0"}, {"is-storable", "true"}});
        define(dcParams, "freq", {{"converter", "real"}, {"min-values", "1"}, {"max-values", "100"},
                                  {"def-values", "3"}, {"is-storable", "true"}});
        define(dcParams, "name", {{"converter", "text"}, {"data-type", "string"}, {"def-values", "Default"}});
        // Links the voicing parameter to the enumerated registry by its name
        // "param-registry-voicing".
        define(modMain, "voicing", {{"converter", "real"}, {"min-values", "-10"}, {"max-values", "10"},
                                    {"def-values", "0;0;0;0;0;0;0;0"}, {"param-registry", "^param-registry-voicing"}});
        factoryFile = writeFactoryBank(13, "FactoryROM.cbf");
    }

    void define(CObject* parent, const char* name, const AttributeList& attributes) {
        CObject* made = nullptr;
        EXPECT_EQ(addChild(parent, made, "audio:param", name, attributes), Lines{}) << name;
    }

    // 13 factory presets; preset k stores drymix k, lf-gain -k and the oversampling
    // setting k % 5 (preset 0 under "oversampling", the others under the old name).
    std::string writeFactoryBank(int count, const char* fileName) {
        Instance scratch(tree, "scratch", "");
        CAudioPresetBank bank;
        bank.name = "Factory ROM";
        bank.resize(count);
        for (int k = 0; k < count; ++k) {
            scratch.set("modDeepThump.drymix", 0, k);
            scratch.set("modDeepThump.lf-gain", 0, -k);
            scratch.set("oversampling", 0, k % 5);
            CAudioPreset& preset = bank.getPreset(k);
            // The stored name is the registry id, a colon, then the visible name;
            // separateIdAndName splits it at the first colon.
            preset.name = ("9qkx:Factory " + std::to_string(k)).c_str();
            for (const char* key : {"modDeepThump.drymix", "modDeepThump.lf-gain", "io-params.group-names"})
                scratch.param(key)->exportStorage(preset.items.insertNode(CString(key))->value.data, nullptr, -1);
            scratch.param("oversampling")
                ->exportStorage(preset.items.insertNode(CString(k == 0 ? "oversampling" : "io-params.oversampling"))
                                    ->value.data,
                                nullptr, -1);
        }
        // exportToBuffer may leave the buffer larger than what was written, so realloc trims it to
        // the record size before compression.
        CByteBuffer payload;
        CMemoryWriteBuffer record;
        EXPECT_EQ(0u, bank.exportData(record));
        record.exportToBuffer(payload);
        payload.realloc(record.getSize());
        CMemoryWriteBuffer block;
        // The record is written as a compressed block tagged "abnk", which the registry's "file"
        // attribute reads back.
        EXPECT_EQ(0u, block.writeCompressedData(payload, tag("abnk")));
        const ByteVec bytes = writtenBytes(block);
        const std::string file = preferences_folder.path(fileName);
        kortest::writeFile(file, std::string(bytes.begin(), bytes.end()));
        return file;
    }

    // Members are built in declaration order, so the temporary preferences and folder exist before
    // the tree and the factory file, and are torn down after them.
    kortest::TemporaryPreferences preferences;
    kortest::TempFolder preferences_folder;
    ParamTree tree;
    std::string factoryFile;
};

// Preset 0 is the only factory preset that stores oversampling under its current name, with value
// 0 % 5 = 0. The DC filter registry has no file and so no programs.
TEST_F(ParamRegistry, StartsOnTheFirstFactoryPresetWithItsBanks) {
    Instance a(tree, "a", factoryFile);
    EXPECT_EQ(13, a.registry->getProgramCount());
    EXPECT_EQ("Factory ROM", kortest::str(a.registry->getFactoryBank()->name));
    EXPECT_EQ("9qkx:Factory 0", kortest::str(a.registry->getCurrentProgramName()));
    EXPECT_EQ(0, a.value("oversampling"));
    EXPECT_EQ(0, a.registry->getCurrentProgram());
    EXPECT_EQ(0, a.dcRegistry->getProgramCount());
    // No parameter of the old name joined the instance.
    EXPECT_EQ(nullptr, a.collector->params.findNode(CString(CAudioParamRegistry::RemappedOldParamName)));
}

// With no file the registry has one program; index 1 is out of range and gives an empty name.
TEST_F(ParamRegistry, WithoutAFactoryBankOneDefaultProgram) {
    Instance a(tree, "a", "");
    EXPECT_EQ(1, a.registry->getProgramCount());
    EXPECT_EQ("9qkx:Default", kortest::str(a.registry->getProgramName(0)));
    EXPECT_EQ("", kortest::str(a.registry->getProgramName(1)));
}

// The scratch instance is released at the end of its block, after its acquired preset is stored in
// LocalData as "default-preset" with tag "aprs". The next instance opens on that preset (drymix 42
// in group 0, lf-gain 7 in group 1), and activateDefaultPreset returns to it under the undo label
// "Master reset".
TEST_F(ParamRegistry, StoredDefaultPresetIsProgramZeroAndTheResetTarget) {
    {
        Instance scratch(tree, "scratch2", factoryFile);
        scratch.set("modDeepThump.drymix", 0, 42);
        scratch.set("modDeepThump.lf-gain", 1, 7);
        CMemoryWriteBuffer out;
        ASSERT_EQ(0u, scratch.registry->acquirePreset(false, -1, -1, out, false));
        CByteBuffer record;
        out.exportToBuffer(record);
        record.realloc(out.getSize());
        LocalData->setData(CString("default-preset"), record, nullptr, tag("aprs"));
    }
    Instance a(tree, "a", factoryFile);
    EXPECT_EQ(42, a.value("modDeepThump.drymix"));
    EXPECT_EQ(7, a.value("modDeepThump.lf-gain", 1));
    a.set("modDeepThump.drymix", 0, 3);
    a.registry->activateDefaultPreset();
    EXPECT_EQ(42, a.value("modDeepThump.drymix"));
    int pos = 0;
    EXPECT_EQ("Master reset", a.undoLabels(pos).back());
    EXPECT_EQ("Default", a.presetName());
}

// A master reset returns the preset-name parameter to "Default" but leaves the
// name of the current program in the session bank as it was.
TEST_F(ParamRegistry, MasterResetKeepsTheCurrentProgramsName) {
    Instance a(tree, "a", factoryFile);
    a.registry->activateFactoryPreset(12);
    ASSERT_EQ("9qkx:Factory 12", kortest::str(a.registry->getProgramName(0)));
    a.registry->activateDefaultPreset();
    EXPECT_EQ("Default", a.presetName());
    EXPECT_EQ("9qkx:Factory 12", kortest::str(a.registry->getProgramName(0)));
    EXPECT_EQ("9qkx:Factory 12", kortest::str(a.registry->getCurrentProgramName()));
    // A later rename of the preset-name parameter by someone else still renames it.
    a.param("preset-name")->setStringElement(0, 0, CString("Renamed"), nullptr, nullptr, nullptr);
    EXPECT_EQ("9qkx:Renamed", kortest::str(a.registry->getProgramName(0)));
}

// Factory preset 3 has oversampling 3 % 5 = 3 under the old name only; that item feeds the current
// parameter, and no parameter under RemappedOldParamName is created in the collector.
TEST_F(ParamRegistry, OldOversamplingItemFeedsTheCurrentParameterOnly) {
    Instance a(tree, "a", factoryFile);
    a.registry->activateFactoryPreset(3);
    EXPECT_EQ(3, a.value("oversampling"));
    EXPECT_EQ(3, a.value("modDeepThump.drymix"));
    EXPECT_EQ("9qkx:Factory 3", kortest::str(a.registry->getCurrentProgramName()));
    EXPECT_EQ("Factory 3", a.presetName());
    int pos = 0;
    EXPECT_EQ("ROM preset activate", a.undoLabels(pos).back());
    EXPECT_EQ(nullptr, a.collector->params.findNode(CString(CAudioParamRegistry::RemappedOldParamName)));

    // Both names: the current one wins.
    CAudioPreset both;
    // Starts from preset 4, whose old-name item holds 4, then adds a current-name item holding 2;
    // after activation oversampling reads 2, not 4.
    both.copy(a.registry->getFactoryBank()->getPreset(4)); // old name, value 4
    both.name = "9qkx:Both";
    a.set("oversampling", 0, 2);
    a.param("oversampling")->exportStorage(both.items.insertNode(CString("oversampling"))->value.data, nullptr, -1);
    EXPECT_EQ(0u, a.activate(a.registry, exportedRecord(both)));
    EXPECT_EQ(2, a.value("oversampling"));
}

// Factory preset 2 leaves oversampling at 2; an empty preset returns drymix and the DC filter
// frequency to their defaults (0 and 3), clears lf-gain group 5, keeps oversampling at 2 and takes
// "Empty" as the preset name.
TEST_F(ParamRegistry, EmptyPresetResetsAllButOversampling) {
    Instance a(tree, "a", factoryFile);
    a.registry->activateFactoryPreset(2);
    a.set("modDeepThump.lf-gain", 5, 9);
    CAudioPreset empty;
    empty.name = "9qkx:Empty";
    EXPECT_EQ(0u, a.activate(a.registry, exportedRecord(empty)));
    EXPECT_EQ(0, a.value("modDeepThump.drymix"));
    // Groups above 0 go back to reading the defaults.
    EXPECT_TRUE(groupValues(a.param("modDeepThump.lf-gain")->values, 5).empty());
    EXPECT_EQ(3, a.value("modDeepThump.dcfilter-params.freq"));
    EXPECT_EQ(2, a.value("oversampling"));
    EXPECT_EQ("Empty", a.presetName());
}

// Group index 2 is labelled by element 2 of group-names, "3"; an all-groups activation has no
// suffix.
TEST_F(ParamRegistry, GroupActivationIsLabelledWithTheGroupName) {
    Instance a(tree, "a", factoryFile);
    const ByteVec preset = a.acquire();
    EXPECT_EQ(0u, a.activate(a.registry, preset, 2));
    int pos = 0;
    EXPECT_EQ("Master preset activate (3)", a.undoLabels(pos).back());
    EXPECT_EQ(0u, a.activate(a.registry, preset, -1));
    EXPECT_EQ("Master preset activate", a.undoLabels(pos).back());
}

// A "9qkxA" preset is refused by the master registry with an error starting "Incompatible
// preset.\n" (21 characters), and neither the value nor the undo history changes. The DC registry
// accepts the same bytes, because its item key "freq" is relative to its own hierarchy, and sets
// its name parameter to "Gentle".
TEST_F(ParamRegistry, ForeignIdsAndBadIndexes) {
    Instance a(tree, "a", factoryFile);
    CAudioPreset dc;
    dc.name = "9qkxA:Gentle";
    a.set("modDeepThump.dcfilter-params.freq", 0, 20);
    a.param("modDeepThump.dcfilter-params.freq")
        ->exportStorage(dc.items.insertNode(CString("freq"))->value.data, nullptr, -1);
    a.set("modDeepThump.dcfilter-params.freq", 0, 5);
    int pos = 0;
    const size_t before = a.undoLabels(pos).size();
    EXPECT_EQ("Incompatible preset.\n",
              kortest::takeErrorText(a.activate(a.registry, exportedRecord(dc))).substr(0, 21));
    EXPECT_EQ(5, a.value("modDeepThump.dcfilter-params.freq"));
    EXPECT_EQ(before, a.undoLabels(pos).size());
    EXPECT_EQ(0u, a.activate(a.dcRegistry, exportedRecord(dc)));
    EXPECT_EQ(20, a.value("modDeepThump.dcfilter-params.freq"));
    EXPECT_EQ("Gentle", kortest::str(a.param("modDeepThump.dcfilter-params.name")->getStringElement(0, 0)));
    // A name with no colon has an empty id, which does not match "9qkx", so activation reports an
    // error.
    CAudioPreset noColon;
    noColon.name = "Plain";
    EXPECT_NE(0u, kortest::takeChain(a.activate(a.registry, exportedRecord(noColon))).size());

    CMemoryWriteBuffer out;
    // With the first flag true, index -1 is refused; with false, index 13 is refused because the
    // programs run 0..12.
    const auto lines = kortest::takeChain(a.registry->acquirePreset(true, -1, -1, out, false));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Invalid preset index -1 specified.", lines[0]);
    EXPECT_EQ("Invalid preset index 13 specified.",
              kortest::takeChain(a.registry->acquirePreset(false, 13, -1, out, false)).at(0));
    EXPECT_EQ("Acquiring bank in a non-master registry is an error.",
              kortest::takeChain(a.dcRegistry->acquireBank(false, out, false)).at(0));
}

// The damaged "oversampling" item is shrunk by three bytes so it no longer reads back. The failed
// activation must leave every value (lf-gain 1, drymix 11), the undo labels and the program name
// exactly as they were.
TEST_F(ParamRegistry, ADamagedItemChangesNothing) {
    Instance a(tree, "a", factoryFile);
    a.set("modDeepThump.drymix", 0, 11);
    CAudioPreset preset;
    preset.name = "9qkx:Broken";
    a.set("modDeepThump.lf-gain", 0, 5);
    a.param("modDeepThump.lf-gain")
        ->exportStorage(preset.items.insertNode(CString("modDeepThump.lf-gain"))->value.data, nullptr, -1);
    a.set("modDeepThump.lf-gain", 0, 1);
    // "oversampling" comes after "modDeepThump.lf-gain": a half-applying activation
    // would already have changed lf-gain.
    CAudioPresetItem& bad = preset.items.insertNode(CString("oversampling"))->value;
    a.param("oversampling")->exportStorage(bad.data, nullptr, -1);
    bad.data.realloc(bad.data.getCapacity() - 3);
    int pos = 0;
    const std::vector<std::string> labels = a.undoLabels(pos);
    const std::string name = kortest::str(a.registry->getCurrentProgramName());
    EXPECT_NE(0u, kortest::takeChain(a.activate(a.registry, exportedRecord(preset))).size());
    EXPECT_EQ(1, a.value("modDeepThump.lf-gain"));
    EXPECT_EQ(11, a.value("modDeepThump.drymix"));
    EXPECT_EQ(labels, a.undoLabels(pos));
    EXPECT_EQ(name, kortest::str(a.registry->getCurrentProgramName()));
}

// An instance opens on its first program with the values and the reset values of
// one reading of each item: the program whole when every item is sound, nothing of
// it when one item is damaged (the instance opens on the descriptions' defaults).
TEST_F(ParamRegistry, FirstProgramOpensWholeOrNotAtAll) {
    // Runs once with a sound stored default preset and once with a damaged one, storing it through
    // a scratch instance before opening a fresh instance on it.
    for (const bool damaged : {false, true}) {
        {
            Instance scratch(tree, damaged ? "scratch2" : "scratch3", factoryFile);
            CAudioPreset preset;
            preset.name = "9qkx:Stored";
            scratch.set("modDeepThump.lf-gain", 0, 5);
            scratch.param("modDeepThump.lf-gain")
                ->exportStorage(preset.items.insertNode(CString("modDeepThump.lf-gain"))->value.data, nullptr, -1);
            // After lf-gain in the items' order.
            scratch.set("oversampling", 0, 3);
            CAudioPresetItem& last = preset.items.insertNode(CString("oversampling"))->value;
            scratch.param("oversampling")->exportStorage(last.data, nullptr, -1);
            if (damaged)
                last.data.realloc(last.data.getCapacity() - 3);
            const ByteVec bytes = exportedRecord(preset);
            CByteBuffer record;
            // Copies the exported bytes into a CByteBuffer of exactly that size, because LocalData
            // takes the record as a buffer.
            record.realloc(static_cast<int>(bytes.size()));
            std::copy(bytes.begin(), bytes.end(), record.getData());
            LocalData->setData(CString("default-preset"), record, nullptr, tag("aprs"));
        }
        Instance a(tree, damaged ? "a" : "b", factoryFile);
        // The program name comes from the stored record in both runs, even when its items are
        // refused.
        EXPECT_EQ("9qkx:Stored", kortest::str(a.registry->getCurrentProgramName()));
        // The stored record holds group 0 only; the defaults have every group.
        const std::vector<std::vector<double>> lfGain =
            damaged ? std::vector<std::vector<double>>{{0}, {0}, {0}, {0}, {0}, {0}, {0}, {0}}
                    : std::vector<std::vector<double>>{{5}, {}, {}, {}, {}, {}, {}, {}};
        EXPECT_EQ(lfGain, allGroups(a.param("modDeepThump.lf-gain")->values)) << damaged;
        EXPECT_EQ(lfGain, allGroups(a.param("modDeepThump.lf-gain")->resetValues)) << damaged;
        // The damaged run falls back to the description's default 1; the sound run reads 3 from
        // the record.
        const std::vector<std::vector<double>> oversampling = {{damaged ? 1.0 : 3.0}};
        EXPECT_EQ(oversampling, allGroups(a.param("oversampling")->values)) << damaged;
        EXPECT_EQ(oversampling, allGroups(a.param("oversampling")->resetValues)) << damaged;
        int pos = 0;
        // Opening on the first program leaves only the start entry in the undo history.
        EXPECT_EQ(std::vector<std::string>{"Undo history start"}, a.undoLabels(pos)) << damaged;
    }
}

// A five-preset bank replaces programs 0..4 and leaves programs 5..12 as factory presets; bank
// preset i copies factory preset 8 + i, so program 1 holds factory 9 and reads drymix 9. The
// current program 7 is not rewritten, so its drymix stays as it was.
TEST_F(ParamRegistry, BankOfFiveIntoThirteenPrograms) {
    Instance a(tree, "a", factoryFile);
    CAudioPresetBank bank;
    bank.name = "Five";
    bank.resize(5);
    for (int i = 0; i < 5; ++i) {
        bank.getPreset(i).copy(a.registry->getFactoryBank()->getPreset(8 + i));
        bank.getPreset(i).name = ("9qkx:Bank " + std::to_string(i)).c_str();
    }
    a.registry->setCurrentProgram(7, nullptr);
    const double drymix = a.value("modDeepThump.drymix");
    const ByteVec bytes = exportedRecord(bank);
    CMemoryReader reader(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(0u, a.registry->activateBank(reader, false));
    EXPECT_EQ(drymix, a.value("modDeepThump.drymix")); // current program 7 untouched
    EXPECT_EQ("9qkx:Bank 4", kortest::str(a.registry->getProgramName(4)));
    EXPECT_EQ("9qkx:Factory 5", kortest::str(a.registry->getProgramName(5)));
    a.registry->setCurrentProgram(1, nullptr);
    EXPECT_EQ(9, a.value("modDeepThump.drymix"));

    // One foreign id in the bank refuses it whole, with "Incompatible bank.", and program 0 keeps
    // the name from the bank accepted before.
    bank.getPreset(2).name = "9qkxA:Foreign";
    const ByteVec foreign = exportedRecord(bank);
    CMemoryReader bad(foreign.data(), static_cast<int>(foreign.size()));
    EXPECT_EQ("Incompatible bank.", kortest::takeChain(a.registry->activateBank(bad, false)).at(0));
    EXPECT_EQ("9qkx:Bank 0", kortest::str(a.registry->getProgramName(0)));
}

// Each program keeps its own values and undo history: program 2 edited to 77 and program 5
// untouched, then back to 2 restores 77 and the "knob" history, and one undo step returns it to 2.
TEST_F(ParamRegistry, ProgramSwitchKeepsValuesAndHistoryPerProgram) {
    Instance a(tree, "a", factoryFile);
    a.registry->setCurrentProgram(2, nullptr);
    EXPECT_EQ(2, a.value("modDeepThump.drymix"));
    CAudioParamUndoRecord* record = new CAudioParamUndoRecord(CString("knob"), false, -1);
    a.set("modDeepThump.drymix", 0, 77, record);
    a.undo->addUndoData(record);
    int pos = 0;
    const std::vector<std::string> history = a.undoLabels(pos);
    a.registry->setCurrentProgram(5, nullptr);
    EXPECT_EQ(5, a.value("modDeepThump.drymix"));
    EXPECT_EQ(std::vector<std::string>{"Undo history start"}, a.undoLabels(pos));
    a.registry->setCurrentProgram(2, nullptr);
    EXPECT_EQ(77, a.value("modDeepThump.drymix"));
    EXPECT_EQ(history, a.undoLabels(pos));
    a.undo->setUndoHistoryPos(pos - 1, true);
    EXPECT_EQ(2, a.value("modDeepThump.drymix"));
    // Choosing the current program again, -1 or 13 leaves program 2 current.
    for (int index : {2, -1, 13}) {
        a.registry->setCurrentProgram(index, nullptr);
        EXPECT_EQ(2, a.registry->getCurrentProgram());
    }
}

// updateShadowPreset captures the state at drymix 30 with the "A edit" history; each
// exchangeShadowPreset swaps the live state and history with the shadow, so two exchanges bring
// back 60 and the B history.
TEST_F(ParamRegistry, TwoExchangesRestoreValuesAndHistory) {
    Instance a(tree, "a", factoryFile);
    CAudioParamUndoRecord* record = new CAudioParamUndoRecord(CString("A edit"), false, -1);
    a.set("modDeepThump.drymix", 0, 30, record);
    a.undo->addUndoData(record);
    a.registry->updateShadowPreset();
    record = new CAudioParamUndoRecord(CString("B edit"), false, -1);
    a.set("modDeepThump.drymix", 0, 60, record);
    a.undo->addUndoData(record);
    int pos = 0;
    const std::vector<std::string> bHistory = a.undoLabels(pos);
    a.registry->exchangeShadowPreset();
    EXPECT_EQ(30, a.value("modDeepThump.drymix"));
    EXPECT_EQ((std::vector<std::string>{"Undo history start", "A edit"}), a.undoLabels(pos));
    a.registry->exchangeShadowPreset();
    EXPECT_EQ(60, a.value("modDeepThump.drymix"));
    EXPECT_EQ(bHistory, a.undoLabels(pos));
}

// A preset with a factory base, an lf-gain edit in group 4 and a group renamed "Bass" round-trips
// unchanged: activating it in a second instance and acquiring again gives the same bytes, and the
// same holds for a whole bank in a third instance.
TEST_F(ParamRegistry, AcquireActivateAcquireGivesTheSameBytes) {
    Instance a(tree, "a", factoryFile);
    a.registry->activateFactoryPreset(6);
    a.set("modDeepThump.lf-gain", 4, 12);
    a.param("io-params.group-names")->setStringElement(0, 1, CString("Bass"), nullptr, nullptr, nullptr);
    const ByteVec preset = a.acquire();
    CMemoryWriteBuffer bankOut;
    ASSERT_EQ(0u, a.registry->acquireBank(false, bankOut, false));
    const ByteVec bank = writtenBytes(bankOut);

    Instance b(tree, "b", factoryFile);
    EXPECT_EQ(0u, b.activate(b.registry, preset));
    EXPECT_EQ(preset, b.acquire());
    Instance c(tree, "c", factoryFile);
    CMemoryReader in(bank.data(), static_cast<int>(bank.size()));
    EXPECT_EQ(0u, c.registry->activateBank(in, false));
    CMemoryWriteBuffer again;
    ASSERT_EQ(0u, c.registry->acquireBank(false, again, false));
    EXPECT_EQ(bank, writtenBytes(again));
}

// Instances of an embedded factory bank share its decoded presets, and their
// session banks start as those presets: whatever one instance writes into its
// programs (values stored by a program switch, a save, names, a bank) stays its
// own; the shared bank, the kept copy and every other instance read the bank.
TEST_F(ParamRegistry, ProgramsWrittenInOneInstanceReachNoOtherInstanceNorTheSharedBank) {
    // Registers the factory file as an in-memory resource: a 4-byte little-endian size followed by
    // the file's bytes. For a 500-byte file the prefix is F4 01 00 00. The table ends with a null
    // entry.
    const char* const name = "RegistryTest/FactoryROM.cbf";
    const std::string file = kortest::readFile(factoryFile);
    std::vector<unsigned char> block(4 + file.size());
    for (int i = 0; i < 4; ++i)
        block[static_cast<size_t>(i)] = static_cast<unsigned char>(file.size() >> (8 * i));
    std::copy(file.begin(), file.end(), block.begin() + 4);
    const CResourceReader::CResourceEntry table[] = {{block.data(), name}, {nullptr, nullptr}};
    CResourceReader::registerResources(table);
    // The cache is cleared before and after so that other tests neither supply nor receive this
    // shared bank.
    CAudioPresetBankCache::clear();
    const auto sessionBytes = [](const Instance& instance) {
        return exportedRecord(*instance.registry->getSessionBank());
    };
    {
        Instance a(tree, "a", name);
        Instance b(tree, "b", name);
        // Both instances hold the same factory bank object, not two decoded copies.
        ASSERT_EQ(a.registry->getFactoryBank(), b.registry->getFactoryBank());
        const ByteVec factory = exportedRecord(*a.registry->getFactoryBank());
        const ByteVec session = sessionBytes(b);
        ASSERT_EQ(session, sessionBytes(a));

        // Stores 77 into program 0 by switching to program 3, renames program 5, edits program 3's
        // name and lf-gain, stores that edit by acquiring, then loads a two-preset bank over
        // programs 0 and 1.
        a.set("modDeepThump.drymix", 0, 77);
        a.registry->setCurrentProgram(3, nullptr); // program 0 stores 77
        a.registry->setPresetName(5, CString("Renamed"), nullptr);
        a.param("preset-name")->setStringElement(0, 0, CString("Edited"), nullptr, nullptr, nullptr);
        a.set("modDeepThump.lf-gain", 0, 9);
        a.acquire(); // program 3 stores the edit
        CAudioPresetBank bank;
        bank.name = "Bank";
        bank.resize(2);
        bank.getPreset(0).name = "9qkx:Bank 0";
        bank.getPreset(1).name = "9qkx:Bank 1";
        const ByteVec bankBytes = exportedRecord(bank);
        CMemoryReader in(bankBytes.data(), static_cast<int>(bankBytes.size()));
        ASSERT_EQ(0u, a.registry->activateBank(in, false));

        // The writer sees its own programs.
        EXPECT_NE(session, sessionBytes(a));
        EXPECT_EQ("9qkx:Bank 1", kortest::str(a.registry->getProgramName(1)));
        EXPECT_EQ("9qkx:Renamed", kortest::str(a.registry->getProgramName(5)));
        EXPECT_EQ("9qkx:Edited", kortest::str(a.registry->getProgramName(3)));
        a.registry->setCurrentProgram(4, nullptr);
        // Program 4 still holds factory preset 4, lf-gain -4, while program 3 holds the stored
        // edit 9.
        EXPECT_EQ(-4, a.value("modDeepThump.lf-gain"));
        a.registry->setCurrentProgram(3, nullptr);
        EXPECT_EQ(9, a.value("modDeepThump.lf-gain"));

        // Nobody else does.
        EXPECT_EQ(session, sessionBytes(b));
        EXPECT_EQ(factory, exportedRecord(*a.registry->getFactoryBank()));
        // An instance opened afterwards shares the same factory bank and starts from the unchanged
        // session; program 5 gives factory 5 and drymix 5.
        Instance c(tree, "c", name);
        EXPECT_EQ(a.registry->getFactoryBank(), c.registry->getFactoryBank());
        EXPECT_EQ(session, sessionBytes(c));
        EXPECT_EQ(0, c.value("modDeepThump.drymix"));
        c.registry->setCurrentProgram(5, nullptr);
        EXPECT_EQ("9qkx:Factory 5", kortest::str(c.registry->getCurrentProgramName()));
        EXPECT_EQ(5, c.value("modDeepThump.drymix"));
        unsigned long err = 0;
        // The bank the cache keeps, and a plain load of the same resource given the same name,
        // both export the same bytes as the factory bank.
        const std::shared_ptr<const CAudioPresetBank> kept =
            CAudioPresetBankCache::share(CString(name), CString("Factory ROM"), err);
        ASSERT_EQ(0u, err);
        EXPECT_EQ(factory, exportedRecord(*kept));
        CAudioPresetBank plain;
        ASSERT_EQ(0u, plain.load(CString(name)));
        plain.name = "Factory ROM";
        EXPECT_EQ(factory, exportedRecord(plain));
    }
    // Removes the registered resource once every instance that read it has been released at the
    // end of the block.
    CResourceReader::MemoryResList.remove(CString(name));
    CAudioPresetBankCache::clear();
}

// A preset-name edit renames the current program with the id prefixed. setPresetName on the
// current program 0 also sets the preset-name parameter and adds exactly one undo entry, "Program
// name change".
TEST_F(ParamRegistry, PresetNameEditsRenameTheProgramAndSetPresetNameRecordsUndo) {
    Instance a(tree, "a", factoryFile);
    a.param("preset-name")->setStringElement(0, 0, CString("Mine"), nullptr, nullptr, nullptr);
    EXPECT_EQ("9qkx:Mine", kortest::str(a.registry->getCurrentProgramName()));
    a.registry->setPresetName(3, CString("Other"), nullptr);
    EXPECT_EQ("9qkx:Other", kortest::str(a.registry->getProgramName(3)));
    int pos = 0;
    const size_t before = a.undoLabels(pos).size();
    a.registry->setPresetName(0, CString("Named"), nullptr);
    EXPECT_EQ("Named", a.presetName());
    EXPECT_EQ(before + 1, a.undoLabels(pos).size());
    EXPECT_EQ("Program name change", a.undoLabels(pos).back());
}

// A program keeps reading the shared factory preset while its name is only
// written again as it stands (as the preset-name bridge does at every open); a
// different name gives it a copy of its own under that name.
TEST_F(ParamRegistry, AnUnchangedProgramNameLeavesTheProgramShared) {
    Instance a(tree, "a", factoryFile);
    const CAudioPreset* shared = &a.registry->getFactoryBank()->getPreset(0);
    // Compares addresses: while program 0 is shared, the session bank's preset 0 is the factory
    // bank's preset 0 itself.
    const auto program0 = [&] { return &a.registry->getSessionBank()->getPreset(0); };
    ASSERT_EQ(shared, program0());
    const std::string full = kortest::str(a.registry->getProgramName(0));
    // rfind with position 0 tests that the name starts with "9qkx:"; substr(5) drops those five
    // characters, e.g. "9qkx:Factory 0" gives "Factory 0".
    ASSERT_EQ(0u, full.rfind("9qkx:", 0));
    const std::string name = full.substr(5);
    a.registry->setPresetName(0, CString(name.c_str()), nullptr);
    a.param("preset-name")->setStringElement(0, 0, CString(name.c_str()), nullptr, nullptr, nullptr);
    EXPECT_EQ(shared, program0());
    EXPECT_EQ(name, a.presetName());
    EXPECT_EQ(full, kortest::str(a.registry->getProgramName(0)));

    // One added space is a different name, so program 0 gets its own copy named "9qkx:Factory 0 "
    // while the factory preset keeps its name.
    const std::string longer = name + " ";
    a.registry->setPresetName(0, CString(longer.c_str()), nullptr);
    EXPECT_NE(shared, program0());
    EXPECT_EQ("9qkx:" + longer, kortest::str(a.registry->getProgramName(0)));
    EXPECT_EQ("9qkx:" + name, kortest::str(a.registry->getFactoryBank()->getPreset(0).name));
}

// The split is at the first colon only: "a:b:c" gives id "a" and name "b:c". Without a colon the
// id is empty and the whole string is the name, and ":rest" gives an empty id.
TEST_F(ParamRegistry, SeparateIdAndName) {
    const std::vector<std::tuple<const char*, const char*, const char*> > cases = {
        {"9qkx:Default", "9qkx", "Default"}, {"a:b:c", "a", "b:c"}, {":rest", "", "rest"}, {"none", "", "none"},
        {"", "", ""}};
    for (const auto& [full, idPart, plain] : cases) {
        CString i, p;
        CAudioParamRegistry::separateIdAndName(CString(full), i, p);
        EXPECT_EQ(idPart, kortest::str(i)) << full;
        EXPECT_EQ(plain, kortest::str(p)) << full;
    }
}

// Preset activations on one thread against preset-name edits and undo steps on
// another: both finish (the name bridge never waits for the registry lock).
TEST_F(ParamRegistry, ActivationAgainstNameEditsAndUndoEndsWithoutDeadlock) {
    // The watchdog limits the run to 60 seconds, so a deadlock ends in a reported failure instead
    // of a hung run.
    Instance a(tree, "a", factoryFile);
    kortest::Watchdog watchdog("activation against name edits and undo", std::chrono::seconds(60));
    std::atomic<bool> stop{false};
    // Each round renames through the parameter with an undo record, then moves to history position
    // 0 and back to 1, contending with the registry for the name and the values.
    std::thread editor([&] {
        int n = 0;
        while (!stop.load()) {
            CAudioParamUndoRecord* record = new CAudioParamUndoRecord(CString("rename"), false, -1);
            a.param("preset-name")->setStringElement(0, 0, CString(("Edit " + std::to_string(n++)).c_str()), nullptr,
                                                     record, nullptr);
            a.undo->addUndoData(record);
            a.undo->setUndoHistoryPos(0, true);
            a.undo->setUndoHistoryPos(1, true);
        }
    });
    // 200 activations cycle through all 13 factory presets, i % 13.
    for (int i = 0; i < 200; ++i)
        a.registry->activateFactoryPreset(i % 13);
    stop.store(true);
    editor.join();
    // The last factory activation's name or a later edit: a program name of ours.
    EXPECT_EQ(0u, kortest::str(a.registry->getCurrentProgramName()).find("9qkx:"));
}

} // namespace

namespace {

// The item of a one-group real parameter of element size 1 holding values.
CAudioPresetItem routingItem(const char* path, const std::vector<double>& values) {
    CMemoryWriteBuffer out;
    out.writeString(CString(path));
    out.writeInt32(1); // version
    out.writeInt32(1); // element size
    out.writeInt32(0); // real values
    out.writeInt32(1); // groups
    out.writeInt32(static_cast<int>(values.size()));
    for (double v : values)
        out.writeDouble(v);
    CAudioPresetItem item;
    out.exportToBuffer(item.data);
    item.data.realloc(out.getSize());
    return item;
}

// Each case gives the expected compatibility for three setups; a preset is compatible when it uses
// no feature that the setup lacks.
TEST(RoutingPresets, CompatibilityWithMidSideAndSidechain) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::vector<double> > > items;
        bool plain;     // is-mid-side false, is-sidechain false
        bool editor;    // is-mid-side true, is-sidechain false
        bool sidechain; // is-mid-side true, is-sidechain true
    };
    // Any nonzero ms-pairs element needs mid-side. Side-chain routing {0,1,2,3} keeps every
    // channel in place and is accepted everywhere, while a swap such as {1,0,2,3} or any
    // side-chain mute needs the side-chain setup.
    const std::vector<Case> cases = {
        {"nothing used", {{"ms-pairs", {0, 0, 0, 0}}}, true, true, true},
        {"mid/side pairs", {{"ms-pairs", {0, 1, 0, 0}}}, false, true, true},
        {"identity side-chain routing", {{"sidechain", {0, 1, 2, 3}}}, true, true, true},
        {"side-chain routing", {{"sidechain", {1, 0, 2, 3}}}, false, false, true},
        {"side-chain mute", {{"sidechain-mute", {0, 1}}}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAudioPresetItems items;
        for (const auto& [name, values] : c.items)
            items.insertNode(CString(name))->value = routingItem("audio.modMain.io-params.x", values);
        EXPECT_EQ(c.plain, CAudioParamRegistry::isRoutingPresetCompatible(items, false, false));
        EXPECT_EQ(c.editor, CAudioParamRegistry::isRoutingPresetCompatible(items, true, false));
        EXPECT_EQ(c.sidechain, CAudioParamRegistry::isRoutingPresetCompatible(items, true, true));
    }
    // Dropping four bytes damages the item's data; the damaged data reads as not using the
    // feature.
    CAudioPresetItem broken = routingItem("x", {1});
    broken.data.realloc(broken.data.getCapacity() - 4);
    EXPECT_FALSE(CAudioParamRegistry::isPresetFeatureUsed(broken.data, 0));
}

// A DC filter preset comes back with an empty name and its one storable parameter keyed "freq",
// relative to the registry's hierarchy; the name parameter is not stored.
TEST_F(ParamRegistry, NonMasterPresetsHaveNoNameAndOnlyTheirStorableParameters) {
    Instance a(tree, "a", factoryFile);
    a.set("modDeepThump.dcfilter-params.freq", 0, 12);
    CMemoryWriteBuffer out;
    ASSERT_EQ(0u, a.dcRegistry->acquirePreset(false, 5, -1, out, false));
    const ByteVec bytes = writtenBytes(out);
    CAudioPreset preset;
    CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(0u, preset.importData(in));
    EXPECT_EQ("", kortest::str(preset.name));
    ASSERT_EQ(1, preset.items.getCount());
    EXPECT_NE(nullptr, preset.items.findNode(CString("freq")));

    // With a group: only parameters holding that group, only that group.
    CAudioPreset groupThree;
    a.set("modDeepThump.lf-gain", 3, 4);
    a.registry->acquirePresetData(groupThree, false, false, 3);
    EXPECT_NE(nullptr, groupThree.items.findNode(CString("modDeepThump.lf-gain")));
    EXPECT_EQ(nullptr, groupThree.items.findNode(CString("oversampling")));
    // Persistent parameters only with their flag; the preset name never.
    CAudioPreset all;
    a.registry->acquirePresetData(all, false, true, -1);
    EXPECT_NE(nullptr, all.items.findNode(CString("instance-name")));
    EXPECT_EQ(nullptr, all.items.findNode(CString("preset-name")));
    a.registry->acquirePresetData(all, false, false, -1);
    EXPECT_EQ(nullptr, all.items.findNode(CString("instance-name")));
}

// The record's id is not checked. setDefaultPreset only stores the reset target and leaves the
// current drymix at 5; activateDefaultPreset then applies 55.
TEST_F(ParamRegistry, DefaultPresetSetsResetValuesOnly) {
    Instance a(tree, "a", factoryFile);
    CAudioPreset preset;
    preset.name = "9qkxA:Other id"; // the id is not checked
    a.set("modDeepThump.drymix", 0, 55);
    a.param("modDeepThump.drymix")
        ->exportStorage(preset.items.insertNode(CString("modDeepThump.drymix"))->value.data, nullptr, -1);
    a.set("modDeepThump.drymix", 0, 5);
    const ByteVec bytes = exportedRecord(preset);
    CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    a.registry->setDefaultPreset(in);
    EXPECT_EQ(5, a.value("modDeepThump.drymix"));
    a.registry->activateDefaultPreset();
    EXPECT_EQ(55, a.value("modDeepThump.drymix"));
}

} // namespace

// A bank longer than the session: only the first min(bank, programs) presets are
// checked for the registry's id and copied, so a foreign sixth preset does not
// matter to a session of five programs, while a foreign fifth one refuses the bank.
TEST_F(ParamRegistry, BankOfSixWithForeignSixthIntoFivePrograms) {
    // A factory bank of five presets gives exactly five programs, drymix 0..4.
    Instance a(tree, "a", writeFactoryBank(5, "FiveROM.cbf"));
    ASSERT_EQ(5, a.registry->getProgramCount());
    CAudioPresetBank bank;
    bank.name = "Six";
    bank.resize(6);
    for (int i = 0; i < 6; ++i) {
        // Bank preset i copies factory preset 4 - i % 5: index 0 gives factory 4, index 3 gives
        // factory 1 and index 5 wraps to factory 4.
        bank.getPreset(i).copy(a.registry->getFactoryBank()->getPreset(4 - i % 5));
        bank.getPreset(i).name = ("9qkx:Bank " + std::to_string(i)).c_str();
    }
    // Index 4 is inside the five checked presets, so the bank is refused and every program name
    // and value stays as the factory left them.
    bank.getPreset(4).name = "9qkxA:Foreign";
    const ByteVec refused = exportedRecord(bank);
    CMemoryReader bad(refused.data(), static_cast<int>(refused.size()));
    EXPECT_EQ("Incompatible bank.", kortest::takeChain(a.registry->activateBank(bad, false)).at(0));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ("9qkx:Factory " + std::to_string(i), kortest::str(a.registry->getProgramName(i)));
    EXPECT_EQ(0, a.value("modDeepThump.drymix"));

    bank.getPreset(4).name = "9qkx:Bank 4";
    // Index 5 lies beyond the five programs and is neither checked nor copied.
    bank.getPreset(5).name = "9qkxA:Foreign";
    const ByteVec accepted = exportedRecord(bank);
    CMemoryReader good(accepted.data(), static_cast<int>(accepted.size()));
    EXPECT_EQ(0u, a.registry->activateBank(good, false));
    EXPECT_EQ(5, a.registry->getProgramCount());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ("9qkx:Bank " + std::to_string(i), kortest::str(a.registry->getProgramName(i)));
    // The current program 0 now holds the bank's first preset (the factory's fifth).
    EXPECT_EQ(4, a.value("modDeepThump.drymix"));
    EXPECT_EQ(-4, a.value("modDeepThump.lf-gain"));
    a.registry->setCurrentProgram(3, nullptr);
    // Program 3 holds factory preset 4 - 3 = 1.
    EXPECT_EQ(1, a.value("modDeepThump.drymix"));
}

// An enumerated registry reads the first bank of its "alst" list; a change of the
// enumerating parameter activates preset round(v) into the changed group only.
TEST_F(ParamRegistry, EnumeratedRegistrySelectsThePresetOfTheParameterValue) {
    // Preset k of the enumerated bank sets drymix 10 (k + 1) and lf-gain -(k + 1) in
    // every group; a second bank in the list must be ignored.
    CMemoryWriteBuffer list;
    // The "alst" list starts with its bank count, 2, followed by each exported bank.
    ASSERT_EQ(0u, list.writeInt32(2));
    {
        Instance scratch(tree, "scratch", "");
        for (int b = 0; b < 2; ++b) {
            CAudioPresetBank bank;
            bank.name = b == 0 ? "Voicings" : "Unused";
            bank.resize(3);
            for (int k = 0; k < 3; ++k) {
                for (int g = 0; g < 8; ++g) {
                    // Bank 0 preset k sets drymix 10 (k + 1) in all eight groups, e.g. 30 for k =
                    // 2; the second bank's 99 would show if it were read.
                    scratch.set("modDeepThump.drymix", g, b == 0 ? 10 * (k + 1) : 99);
                    scratch.set("modDeepThump.lf-gain", g, -(k + 1));
                }
                CAudioPreset& preset = bank.getPreset(k);
                preset.name = ("9qkxV:Voicing " + std::to_string(k)).c_str();
                // Items are keyed relative to the enumerated registry's hierarchy,
                // plugin.modMain.modDeepThump.
                for (const char* key : {"drymix", "lf-gain"})
                    scratch.param((std::string("modDeepThump.") + key).c_str())
                        ->exportStorage(preset.items.insertNode(CString(key))->value.data, nullptr, -1);
            }
            ASSERT_EQ(0u, bank.exportData(list));
        }
    }
    CByteBuffer bytes;
    list.exportToBuffer(bytes);
    bytes.realloc(list.getSize());
    // Stored under "Voicings", the store-name passed to the next instance.
    LocalData->setData(CString("Voicings"), bytes, nullptr, tag("alst"));

    Instance a(tree, "a", factoryFile, "Voicings");
    ASSERT_NE(nullptr, a.enumRegistry);
    EXPECT_TRUE(a.enumRegistry->isEnumerated());
    // Read before any voicing change; other groups must keep this value throughout.
    const double unset = a.value("modDeepThump.drymix", 2);

    struct Case {
        double value;
        int preset; // -1: nothing selected
    };
    // round(v) chooses the preset, with halves rounded away from zero: 1.5 gives 2 and 0.49 gives
    // 0, while 2.5 gives 3 and -0.5 gives -1, both outside 0..2. NaN and ±1e300 select nothing.
    const Case cases[] = {{1, 1}, {-0.4, 0}, {1.5, 2}, {2.5, -1}, {3, -1}, {-0.5, -1}, {-1, -1},
                          {std::nan(""), -1}, {1e300, -1}, {-1e300, -1}, {0.49, 0}};
    // When nothing is selected the group keeps the last chosen preset, so after 1.5 the following
    // cases still expect drymix 30 until 0.49 brings 10.
    double expected = unset;
    for (const Case& c : cases) {
        a.set("voicing", 2, c.value);
        if (c.preset >= 0)
            expected = 10 * (c.preset + 1);
        EXPECT_EQ(expected, a.value("modDeepThump.drymix", 2)) << c.value;
        if (c.preset >= 0) {
            EXPECT_EQ(-(c.preset + 1), a.value("modDeepThump.lf-gain", 2)) << c.value;
        }
        // Only the changed group 2 receives the preset; groups 0 and 5 keep their value.
        EXPECT_EQ(unset, a.value("modDeepThump.drymix", 0)) << c.value; // other groups untouched
        EXPECT_EQ(unset, a.value("modDeepThump.drymix", 5)) << c.value;
    }
}
