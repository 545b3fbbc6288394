// The factory bank and the two default bank lists as the product embeds them: their
// blocks and records, the first factory preset item by item, every preset activated
// in the registry it belongs to (on a fixture instance whose parameters carry the
// product's definitions) reading back what it stores, and the embedded bytes being
// what the preset compiler makes of the sources now.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Audio/Presets/CAudioPresetBankCache.h"
#include "Audio/Presets/CAudioPreset.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Objects/CObject.h"
#include "Core/Services/CApplication.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Streams/CResourceReader.h"
#include "Plugins/DeepThump/ApplicationTables.h"
#include "Plugins/DeepThump/EmbeddedData.h"
#include "Support/BuildPaths.h"
#include "Support/ErrorChain.h"
#include "Support/PresetBlocks.h"
#include "Support/ProductStartUp.h"
#include "Support/TempFolder.h"
#include "Support/ToolProcess.h"

using namespace kor;
using kortest::ChildReport;
using kortest::DecodedItem;
using kortest::registerProductResources;
using kortest::resourceBytes;
using kortest::str;

namespace {

// The thirteen preset names of the factory bank, in bank order. Each carries the master registry's
// id "9qkx" and a colon. activateAll drops everything up to the first colon before it compares a
// name with the preset-name parameter.
const std::vector<std::string> kFactoryNames = {
    "9qkx:Default",          "9qkx:Tight Kick",   "9qkx:Sub Octave Bass", "9qkx:Warm Saturation",
    "9qkx:Pumping Drive",    "9qkx:Mono Low End", "9qkx:Deep Boom",       "9qkx:Bass Guitar Glue",
    "9qkx:Gentle Lift",      "9qkx:Rumble Cut",   "9qkx:Dub Weight",      "9qkx:Mix Bus Weight",
    "9qkx:Parallel Thump"};

// The item keys of the first factory preset, in the order the preset's items iterate. The list
// also has to stay in std::sort byte order, because the first activation test sorts the storable
// definitions' names and compares them, one per line, with this list. That holds because '-' sorts
// before 'i' and 'D' before 'O'.
const std::vector<std::string> kDefaultItems = {
    "io-params.group-names", "io-params.grouping", "io-params.in-channel-names", "io-params.in-routing",
    "io-params.ms-pairs", "io-params.out-routing", "modDeepThump.comp-drive", "modDeepThump.comp-enable",
    "modDeepThump.dcfilter-params.enable", "modDeepThump.dcfilter-params.freq", "modDeepThump.dcfilter-params.name",
    "modDeepThump.dcfilter-params.type", "modDeepThump.drymix", "modDeepThump.lf-enable", "modDeepThump.lf-gain",
    "modDeepThump.lf-mon", "modDeepThump.mix-gain", "modDeepThump.mono-enable", "modDeepThump.sat-drive",
    "modDeepThump.sat-enable", "modDeepThump.sat-gain", "modDeepThump.sat-hpf", "modDeepThump.sat-lpf",
    "modDeepThump.sat-mode", "modDeepThump.sub-enable", "modDeepThump.sub-gain", "modDeepThump.thump-enable",
    "modDeepThump.thump-gain", "modDeepThump.xover-freq", "modDeepThump.xover-type", "modOutGain.gain",
    "modOutGain.mute", "modOutGain.phaseinvert", "oversampling"};

// The routing presets in bank order. The tests below reach mid/side by index 5 and 5.1 by index 8,
// so the order matters as well as the names.
const std::vector<std::string> kRoutingNames = {"KRIO:Stereo",  "KRIO:Mono",     "KRIO:Left only",
                                                "KRIO:Right only", "KRIO:Swapped", "KRIO:Mid/side",
                                                "KRIO:Dual mono", "KRIO:Quad",     "KRIO:5.1"};

// An older item key. It appears in 11 of the 13 factory presets instead of "oversampling", and
// activateAll maps it to "oversampling" under the master hierarchy.
const char* const kOldOversampling = "io-params.oversampling";

// The keys in the order preset.items iterates them, so a comparison with kDefaultItems checks
// order as well as membership.
std::vector<std::string> itemNames(const CAudioPreset& preset) {
    std::vector<std::string> names;
    for (const auto& node : preset.items)
        names.push_back(str(node.key));
    return names;
}

// A missing key gives a default-constructed DecodedItem instead of a null dereference, so the
// caller's expectations on its fields report the absence.
DecodedItem itemOf(const CAudioPreset& preset, const char* name) {
    const auto* node = preset.items.findNode(CString(name));
    return node != nullptr ? kortest::decodeItem(node->value) : DecodedItem();
}

// A bank list resource read as the preset views read it; the list must end where the
// payload ends.
void loadList(const char* name, CAudioPresetBankList& list) {
    // blockPayload fills error instead of throwing. An ASSERT here only returns from loadList, so
    // the calling test goes on with the list as it was left.
    std::string error;
    // The resource must be a block tagged "alst". Its payload is what importData reads as records.
    const std::vector<uint8_t> payload = kortest::blockPayload(resourceBytes(name), tag("alst"), error);
    ASSERT_EQ(error, "");
    CMemoryReader reader(payload.data(), static_cast<int>(payload.size()));
    // takeChain turns the returned error code into its chain of messages, so an empty vector means
    // the import succeeded.
    ASSERT_EQ(kortest::takeChain(list.importData(reader)), std::vector<std::string>{});
    // The reader's position after the import must equal the payload size. Bytes left over, such as
    // a second list, would fail this check.
    long long end = 0;
    reader.getPosition(end);
    EXPECT_EQ(end, static_cast<long long>(payload.size()));
}

// Checks the factory block's raw layout by hand with zlib, without the product's reader: a tag, a
// size, a checksum and then a compressed stream.
TEST(FactoryBank, TheBlockIsOneBankRecordUnderItsTagAndChecksum) {
    const std::vector<uint8_t> block = resourceBytes("FactoryROM.cbf");
    // The header is 12 bytes: a 4-byte tag, a 4-byte size and a 4-byte checksum. A compressed
    // stream must follow, so the block must be longer than that.
    ASSERT_GT(block.size(), 12u);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "abnk");
    // The size is little-endian. The top byte is cast to uint32_t so that shifting it by 24 cannot
    // reach an int's sign bit. For example, bytes 10 02 00 00 give 0x210 = 528.
    const uint32_t size = block[4] | block[5] << 8 | block[6] << 16 | static_cast<uint32_t>(block[7]) << 24;
    const uint32_t check = block[8] | block[9] << 8 | block[10] << 16 | static_cast<uint32_t>(block[11]) << 24;
    // The checksum covers only the four size bytes. adler32(0, Z_NULL, 0) yields Adler-32's
    // starting value, so this is a fresh checksum over bytes 4 to 7.
    EXPECT_EQ(check, adler32(adler32(0, Z_NULL, 0), block.data() + 4, 4));
    // The zlib stream after the header inflates to exactly the declared size.
    std::vector<uint8_t> payload(size + 16);
    // The buffer has 16 bytes of slack beyond the declared size. A stream that inflates a little
    // larger then still returns Z_OK and fails on the size comparison below, instead of failing as
    // a buffer error.
    uLongf inflated = static_cast<uLongf>(payload.size());
    // The compressed stream starts right after the 12-byte header and runs to the end of the
    // block.
    ASSERT_EQ(uncompress(payload.data(), &inflated, block.data() + 12, static_cast<uLong>(block.size() - 12)), Z_OK);
    ASSERT_EQ(inflated, size);
    // Drops the slack so the reader below sees exactly the declared payload.
    payload.resize(size);
    // Exactly one bank record.
    CMemoryReader reader(payload.data(), static_cast<int>(payload.size()));
    CAudioPresetBank bank;
    // The payload must parse as a single bank record with an empty error chain.
    ASSERT_EQ(kortest::takeChain(bank.importData(reader)), std::vector<std::string>{});
    long long end = 0;
    // Ending exactly at the declared size means nothing follows the one bank record.
    reader.getPosition(end);
    EXPECT_EQ(end, static_cast<long long>(size));
}

// Loads the bank by resource name through the product's own loader, which needs the resource table
// registered first.
TEST(FactoryBank, LoadsAsFactoryRomWithThirteenPresetsTheFirstTheDefaults) {
    registerProductResources();
    CAudioPresetBank bank;
    ASSERT_EQ(kortest::takeChain(bank.load(CString("FactoryROM.cbf"))), std::vector<std::string>{});
    EXPECT_EQ(str(bank.name), "Factory ROM");
    std::vector<std::string> names;
    for (int i = 0; i < bank.getCount(); ++i)
        names.push_back(str(bank.getPreset(i).name));
    EXPECT_EQ(names, kFactoryNames);

    // The first preset is checked item by item. It has 34 items, more than the 28 to 32 the other
    // presets carry.
    const CAudioPreset& first = bank.getPreset(0);
    EXPECT_EQ(itemNames(first), kDefaultItems);
    // drymix is stored as one group-set of 8 groups of single-element numeric values (data type
    // 0).
    const DecodedItem drymix = itemOf(first, "modDeepThump.drymix");
    ASSERT_TRUE(drymix.ok);
    EXPECT_EQ(drymix.path, "audio.modMain.modDeepThump.drymix");
    EXPECT_EQ(drymix.version, 1);
    EXPECT_EQ(drymix.elementSize, 1);
    EXPECT_EQ(drymix.dataType, 0);
    EXPECT_EQ(drymix.groupCount, 8);
    // The group names are string data (data type 1) in one group holding the eight labels "1" to
    // "8".
    const DecodedItem groupNames = itemOf(first, "io-params.group-names");
    ASSERT_TRUE(groupNames.ok);
    EXPECT_EQ(groupNames.dataType, 1);
    EXPECT_EQ(groupNames.groupCount, 1);
    EXPECT_EQ(groupNames.texts, (std::vector<std::vector<std::string>>{{"1", "2", "3", "4", "5", "6", "7", "8"}}));
    // Every item of every preset reads whole and names its own definition; the older
    // oversampling name keeps the path it had.
    int oldNames = 0;
    for (int i = 0; i < bank.getCount(); ++i) {
        const CAudioPreset& preset = bank.getPreset(i);
        // The first preset is skipped here because its exact item list was compared above.
        if (i > 0) {
            EXPECT_GE(preset.items.getCount(), 28) << names[i];
            EXPECT_LE(preset.items.getCount(), 32) << names[i];
        }
        // oldNames counts the presets that still carry the older key.
        const bool old = preset.items.findNode(CString(kOldOversampling)) != nullptr;
        oldNames += old ? 1 : 0;
        // Comparing the two booleans with EXPECT_NE makes the check an exclusive or: each preset
        // must carry exactly one of the two oversampling keys, never both and never neither.
        EXPECT_NE(old, preset.items.findNode(CString("oversampling")) != nullptr) << names[i];
        for (const auto& node : preset.items) {
            const DecodedItem item = kortest::decodeItem(node.value);
            EXPECT_TRUE(item.ok) << names[i] << " " << str(node.key);
            // The stored path is "audio.modMain." plus the item key. This holds for the old key
            // too, whose path keeps the "io-params." segment.
            EXPECT_EQ(item.path, "audio.modMain." + str(node.key)) << names[i];
        }
    }
    // 11 of 13 presets use the old key, so exactly two use "oversampling", and the first preset,
    // by kDefaultItems, is one of them.
    EXPECT_EQ(oldNames, 11);
}

// Both lists are read through loadList. Each must hold a single bank whose name is empty.
TEST(FactoryBankLists, EachListIsOneUnnamedBank) {
    CAudioPresetBankList routing;
    loadList("AppDataGlobal_routing-presets", routing);
    ASSERT_EQ(routing.banks.getCount(), 1);
    EXPECT_EQ(str(routing.banks[0].name), "");
    std::vector<std::string> names;
    for (int i = 0; i < routing.banks[0].getCount(); ++i)
        names.push_back(str(routing.banks[0].getPreset(i).name));
    EXPECT_EQ(names, kRoutingNames);

    CAudioPresetBankList dcfilter;
    loadList("AppDataLocal_dcfilter-presets", dcfilter);
    ASSERT_EQ(dcfilter.banks.getCount(), 1);
    EXPECT_EQ(str(dcfilter.banks[0].name), "");
    // The DC filter list has eight presets. The first, "Off", stores enable 0 and the other seven
    // store enable 1.
    ASSERT_EQ(dcfilter.banks[0].getCount(), 8);
    EXPECT_EQ(str(dcfilter.banks[0].getPreset(0).name), "9qkxA:Off");
    EXPECT_EQ(itemOf(dcfilter.banks[0].getPreset(0), "enable").reals, (std::vector<std::vector<double>>{{0.0}}));
    for (int i = 1; i < 8; ++i) {
        const CAudioPreset& preset = dcfilter.banks[0].getPreset(i);
        // rfind with position 0 only looks for a match at the start, so this tests that the name
        // begins with the registry id "9qkxA:".
        EXPECT_EQ(str(preset.name).rfind("9qkxA:", 0), 0u);
        EXPECT_EQ(itemOf(preset, "enable").reals, (std::vector<std::vector<double>>{{1.0}})) << str(preset.name);
    }
}

// Checks routing compatibility and the mid/side and 5.1 channel layouts across every routing
// preset.
TEST(FactoryBankLists, OnlyTheMidSidePresetUsesPairsAndNoneASideChain) {
    CAudioPresetBankList routing;
    loadList("AppDataGlobal_routing-presets", routing);
    ASSERT_EQ(routing.banks.getCount(), 1);
    for (int i = 0; i < routing.banks[0].getCount(); ++i) {
        const CAudioPreset& preset = routing.banks[0].getPreset(i);
        const bool midSide = str(preset.name) == "KRIO:Mid/side";
        // Every routing preset must store ms-pairs, because the compatibility checks below read
        // it.
        const auto* pairs = preset.items.findNode(CString("ms-pairs"));
        ASSERT_NE(pairs, nullptr) << str(preset.name);
        // Feature 0 of the ms-pairs data must read as used for the mid/side preset and unused for
        // every other preset.
        EXPECT_EQ(CAudioParamRegistry::isPresetFeatureUsed(pairs->value.data, 0), midSide) << str(preset.name);
        // Listed by the product's editor (mid/side yes, side chain no) and by one
        // without mid/side exactly when it needs no pairs; a side chain is never used.
        EXPECT_TRUE(CAudioParamRegistry::isRoutingPresetCompatible(preset.items, true, false)) << str(preset.name);
        // With mid/side support off, only the presets that need no pairs stay compatible. For the
        // 9 presets that means 8 pass and mid/side alone fails.
        EXPECT_EQ(CAudioParamRegistry::isRoutingPresetCompatible(preset.items, false, false), !midSide);
        EXPECT_TRUE(CAudioParamRegistry::isRoutingPresetCompatible(preset.items, true, true));
    }
    // Index 5 is "KRIO:Mid/side" in kRoutingNames. Its pairs mark the first two channels as a pair
    // (1, 1) and the other six as unpaired.
    const DecodedItem pairs = itemOf(routing.banks[0].getPreset(5), "ms-pairs");
    EXPECT_EQ(pairs.reals, (std::vector<std::vector<double>>{{1, 1, 0, 0, 0, 0, 0, 0}}));
    // Only the first two grouping entries are checked: the two channels of the pair are in groups
    // 0 and 1.
    const DecodedItem grouping = itemOf(routing.banks[0].getPreset(5), "grouping");
    ASSERT_EQ(grouping.reals.size(), 1u);
    EXPECT_EQ(std::vector<double>(grouping.reals[0].begin(), grouping.reals[0].begin() + 2),
              (std::vector<double>{0, 1}));
    // 5.1: the LFE (internal channel 3) alone in its group.
    const DecodedItem surround = itemOf(routing.banks[0].getPreset(8), "grouping");
    ASSERT_EQ(surround.reals.size(), 1u);
    // Counts the entries equal to channel 3's group number. A count of 1 means no other channel
    // shares its group. For example, in {0, 0, 1, 2, 3, 3} the value at index 3 is 2, and it
    // appears once.
    EXPECT_EQ(std::count(surround.reals[0].begin(), surround.reals[0].end(), surround.reals[0][3]), 1);
}

// --- Activation in the registries ---

// What a parameter holds, against an item's decoded values: "" when they agree.
std::string differences(const CAudioParamStorage& values, const DecodedItem& item) {
    // The group count is compared first, so a layout mismatch is reported before any values are
    // read.
    if (values.getGroupCount() != item.groupCount)
        return std::to_string(values.getGroupCount()) + " groups, stored " + std::to_string(item.groupCount);
    for (int g = 0; g < item.groupCount; ++g) {
        // A group's flat value count is its element count times the element size. For example, 8
        // elements of size 1 give 8 values. It must equal the decoded item's real count for that
        // group.
        const int count = values.getElementCount(g) * values.info.elementSize;
        if (count != static_cast<int>(item.reals[g].size()))
            return "group " + std::to_string(g) + " holds another count";
        const double* read = values.getGroupValues(g);
        for (int v = 0; v < count; ++v) {
            // String parameters hold a handle in each double slot, and getString turns it back
            // into text. Those are compared with the decoded texts, while numeric data is compared
            // for exact equality.
            const bool same = values.isStringData() ? str(values.getString(read[v])) == item.texts[g][v]
                                                    : read[v] == item.reals[g][v];
            // Only the first difference is reported. The returned string names its group and value
            // index.
            if (!same)
                return "group " + std::to_string(g) + " value " + std::to_string(v) + " differs";
        }
    }
    return "";
}

// A parameter the collector did not return is reported as its own difference.
std::string differences(CAudioParam* param, const DecodedItem& item) {
    return param != nullptr ? differences(param->values, item) : "no parameter";
}

// Each attribute becomes a string attribute keyed by its name. createChild's error, if any, is
// appended to log as text, so an empty log means every child was made. The returned pointer is
// whatever createChild left in child, which starts as nullptr.
CObject* addChild(CObject* parent, const char* tag, const char* name,
                  const std::vector<std::pair<const char*, const char*>>& attributes, std::string& log) {
    CMap<CString, CAttribute> values;
    for (const auto& [key, value] : attributes)
        values.insertNode(CString(key))->value.setString(value);
    CObject* child = nullptr;
    log += kortest::takeErrorText(parent->createChild(child, tag, name, false, nullptr, &values));
    return child;
}

// Every storable parameter definition below a shared object, and "preset-name".
void collectDefinitions(const CObject* object, std::vector<const CAudioParamDef*>& out) {
    // Walks depth-first through every child, including the children of definitions. Storable
    // definitions are collected, plus the preset-name definition even though it is not storable,
    // so that it also gets its description.
    for (int i = 0; i < object->getChildCount(); ++i) {
        const CObject* child = object->getChild(i);
        if (const auto* def = dynamic_cast<const CAudioParamDef*>(child))
            if (def->info.isStorable || str(def->info.name) == "audio.modMain.preset-name")
                out.push_back(def);
        collectDefinitions(child, out);
    }
}

// Activates every preset of bank through the registry's preset message form and
// reports what does not read back ("" when everything does).
std::string activateAll(CAudioParamRegistry* registry, CAudioParamCollector* collector, const CAudioPresetBank& bank,
                        bool checkPresetName) {
    // The problems found, one per line. An empty string means every preset read back.
    std::string out;
    // The registry keeps its hierarchy with the "." that item names follow.
    const std::string hierarchy = str(registry->getHierarchy());
    // Fetched by its full name for every registry passed in, not only the master.
    CAudioParam* oversampling = collector->getParam(CString("plugin.modMain.oversampling"));
    for (int i = 0; i < bank.getCount(); ++i) {
        const CAudioPreset& preset = bank.getPreset(i);
        const std::string name = str(preset.name);
        // A value that no preset stores, so that the old name must set it.
        const double outside = 4.0;
        // One element, replacing the current value, with the parameter's own description so the
        // change matches its storage.
        CAudioParamChangeData change;
        change.count = 1;
        change.replace = 1;
        change.setInfo(oversampling->values.info);
        change.values = &outside;
        oversampling->setElements(change, nullptr, CAudioParamDist());

        // The preset is serialised to its record bytes and fed to activatePreset, so the test goes
        // through the same message path a stored preset takes.
        CMemoryWriteBuffer record;
        preset.exportData(record);
        CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> bytes;
        record.exportToBuffer(bytes);
        CMemoryReader reader(bytes.getData(), bytes.getCapacity());
        // A preset that fails to activate is reported with its error text, and its items are not
        // compared.
        if (unsigned long code = registry->activatePreset(reader, false, -1)) {
            out += name + ": " + kortest::takeErrorText(code);
            continue;
        }
        for (const auto& node : preset.items) {
            std::string key = str(node.key);
            // Only the master registry, whose hierarchy is "plugin.modMain.", maps the old key
            // onto the "oversampling" parameter.
            if (key == kOldOversampling && hierarchy == "plugin.modMain.")
                key = "oversampling";
            // The parameter's full name is the hierarchy plus the key. For example,
            // "plugin.modMain.io-params." plus "ms-pairs" gives the io registry's pairs parameter.
            const std::string problem =
                differences(collector->getParam(CString((hierarchy + key).c_str())), kortest::decodeItem(node.value));
            if (!problem.empty())
                out += name + " " + str(node.key) + ": " + problem + "\n";
        }
        if (checkPresetName) {
            // Strips the id and colon, so "9qkx:Tight Kick" becomes "Tight Kick". Without a colon,
            // find gives npos, npos + 1 wraps to 0, and the whole name is kept.
            const std::string plain = name.substr(name.find(':') + 1);
            // The preset-name parameter's first element of group 0 must show the plain name.
            const std::string shown = str(registry->getPresetNameParam()->getStringElement(0, 0));
            if (shown != plain)
                out += name + ": the preset name reads '" + shown + "'\n";
        }
    }
    return out;
}

// Runs in a separate process through withProduct. The child fills a report of strings that the
// parent asserts after the child exits.
TEST(FactoryPresets, EveryPresetActivatesInItsRegistryAndReadsBack) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        std::string log;
        CObject* root = nullptr;
        // initRootObject's error text goes into the log, which must stay empty.
        log += kortest::takeErrorText(Application->initRootObject(root, CString()));
        CObject* plugin = addChild(root, "core:object", "plugin", {}, log);
        addChild(plugin, "audio:audio-env", "audio-env", {}, log);
        auto* collector = dynamic_cast<CAudioParamCollector*>(
            addChild(plugin, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}, log));
        // The parameters as the processes give them their definitions.
        std::vector<const CAudioParamDef*> definitions;
        // Definitions are taken from the shared "audio.modMain" tree.
        collectDefinitions(CObject::SharedObject->findObjectInternal(CString("audio.modMain")), definitions);
        for (const CAudioParamDef* def : definitions) {
            // substr(5) drops "audio", so "audio.modMain.modDeepThump.drymix" becomes
            // "plugin.modMain.modDeepThump.drymix", the instance's parameter name.
            const std::string full = "plugin" + str(def->info.name).substr(5);
            collector->getParam(CString(full.c_str()))->assignParamInfo(def->info, nullptr, CAudioParamDist());
        }
        // The storable ones are exactly the items of the first factory preset.
        std::vector<std::string> storable;
        // Storable names lose the "audio.modMain." prefix and are sorted, so the joined text can
        // equal kDefaultItems one per line.
        for (const CAudioParamDef* def : definitions)
            if (def->info.isStorable)
                storable.push_back(str(def->info.name).substr(std::string("audio.modMain.").size()));
        std::sort(storable.begin(), storable.end());
        std::string joined;
        for (const std::string& name : storable)
            joined += name + "\n";
        report["storable"] = joined;
        // All three registries share this group-names parameter.
        const char* groupNames = "plugin.modMain.io-params.group-names";
        auto* io = dynamic_cast<CAudioParamRegistry*>(addChild(
            plugin, "audio:param-registry", "param-registry-io",
            {{"param-collector", "^param-collector"}, {"id", "KRIO"}, {"hierarchy", "plugin.modMain.io-params"},
             {"preset-naming", "Routing preset"}, {"group-names-param", groupNames}},
            log));
        // The master registry is the only one given a factory bank file and the is-master flag.
        auto* master = dynamic_cast<CAudioParamRegistry*>(addChild(
            plugin, "audio:param-registry", "param-registry",
            {{"param-collector", "^param-collector"}, {"id", "9qkx"}, {"hierarchy", "plugin.modMain"},
             {"is-master", "true"}, {"file", "FactoryROM.cbf"}, {"preset-name-param", "plugin.modMain.preset-name"},
             {"preset-naming", "Master preset"}, {"group-names-param", groupNames}},
            log));
        auto* dcfilter = dynamic_cast<CAudioParamRegistry*>(addChild(
            plugin, "audio:param-registry", "param-registry-dcfilter",
            {{"param-collector", "^param-collector"}, {"id", "9qkxA"},
             {"hierarchy", "plugin.modMain.modDeepThump.dcfilter-params"},
             {"preset-name-param", "plugin.modMain.modDeepThump.dcfilter-params.name"},
             {"preset-naming", "DC filter preset"}, {"group-names-param", groupNames}},
            log));
        report["log"] = log;
        // The registries are only exercised when all four objects were created. Otherwise the
        // missing report keys make the parent's at() calls throw.
        if (collector != nullptr && io != nullptr && master != nullptr && dcfilter != nullptr) {
            // The registries are enabled before the factory bank and the current program name are
            // read.
            collector->enableRegistries();
            // -1 stands for a missing factory bank, so the count check also catches a bank that
            // never loaded.
            report["factory-count"] =
                std::to_string(master->getFactoryBank() != nullptr ? master->getFactoryBank()->getCount() : -1);
            // The instance opens on the first factory preset.
            report["opened-on"] = str(master->getCurrentProgramName());
            if (master->getFactoryBank() != nullptr)
                report["master"] = activateAll(master, collector, *master->getFactoryBank(), true);
            CAudioPresetBankList routing;
            CAudioPresetBankList dc;
            // Each list is read the way the product reads it: the resource is opened, its "alst"
            // block decompressed and its records imported. Each step runs only while no earlier
            // one failed.
            for (auto [list, name] : {std::pair{&routing, "AppDataGlobal_routing-presets"},
                                      std::pair{&dc, "AppDataLocal_dcfilter-presets"}}) {
                CResourceReader reader;
                CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> payload;
                unsigned long code = reader.open(CString(name));
                if (code == 0)
                    code = reader.readCompressedData(payload, tag("alst"));
                CMemoryReader records(payload.getData(), payload.getCapacity());
                if (code == 0)
                    code = list->importData(records);
                // The error text of the first step that failed, or "" when all three succeeded.
                report[std::string("read ") + name] = kortest::takeErrorText(code);
            }
            // The io registry has no preset-name parameter, so its preset names are not checked.
            if (routing.banks.getCount() == 1)
                report["routing"] = activateAll(io, collector, routing.banks[0], false);
            if (dc.banks.getCount() == 1)
                report["dcfilter"] = activateAll(dcfilter, collector, dc.banks[0], true);
        }
        // Releases the whole tree, including the plugin and its registries.
        if (root != nullptr)
            root->release();
    });
    // A non-zero status means the child did not finish normally. The report keys below are only
    // valid after a clean exit.
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("log"), "");
    std::string defaultItems;
    for (const std::string& name : kDefaultItems)
        defaultItems += name + "\n";
    EXPECT_EQ(child.report.at("storable"), defaultItems);
    EXPECT_EQ(child.report.at("factory-count"), "13");
    EXPECT_EQ(child.report.at("opened-on"), "9qkx:Default");
    EXPECT_EQ(child.report.at("master"), "");
    EXPECT_EQ(child.report.at("read AppDataGlobal_routing-presets"), "");
    EXPECT_EQ(child.report.at("read AppDataLocal_dcfilter-presets"), "");
    EXPECT_EQ(child.report.at("routing"), "");
    EXPECT_EQ(child.report.at("dcfilter"), "");
}

// The product's parameter tree of one instance ("plugin" under its own name): the
// collector and the three registries as the description makes them, the parameters
// left without descriptions so that activation gives them theirs from the shared
// tree. The master registry reads the factory bank only when withFactoryBank.
struct RegistryInstance {
    // The instance's top object; releasing it takes the collector and registries with it.
    CObject* plugin = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioParamRegistry* master = nullptr;
};

// Builds the same children as the activation test but assigns no descriptions, so activation has
// to supply them from the shared tree.
RegistryInstance openRegistries(CObject* root, const char* name, bool withFactoryBank, std::string& log) {
    RegistryInstance made;
    made.plugin = addChild(root, "core:object", name, {}, log);
    addChild(made.plugin, "audio:audio-env", "audio-env", {}, log);
    made.collector = dynamic_cast<CAudioParamCollector*>(
        addChild(made.plugin, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}, log));
    const char* groupNames = "plugin.modMain.io-params.group-names";
    addChild(made.plugin, "audio:param-registry", "param-registry-io",
             {{"param-collector", "^param-collector"}, {"id", "KRIO"}, {"hierarchy", "plugin.modMain.io-params"},
              {"preset-naming", "Routing preset"}, {"group-names-param", groupNames}},
             log);
    std::vector<std::pair<const char*, const char*>> master = {
        {"param-collector", "^param-collector"}, {"id", "9qkx"},
        {"hierarchy", "plugin.modMain"},         {"is-master", "true"},
        {"preset-name-param", "plugin.modMain.preset-name"},
        {"preset-naming", "Master preset"},      {"group-names-param", groupNames}};
    // Without the file attribute the master registry gets no factory bank, which gives the
    // stepwise instance an empty start.
    if (withFactoryBank)
        master.push_back({"file", "FactoryROM.cbf"});
    made.master = dynamic_cast<CAudioParamRegistry*>(
        addChild(made.plugin, "audio:param-registry", "param-registry", master, log));
    addChild(made.plugin, "audio:param-registry", "param-registry-dcfilter",
             {{"param-collector", "^param-collector"}, {"id", "9qkxA"},
              {"hierarchy", "plugin.modMain.modDeepThump.dcfilter-params"},
              {"preset-name-param", "plugin.modMain.modDeepThump.dcfilter-params.name"},
              {"preset-naming", "DC filter preset"}, {"group-names-param", groupNames}},
             log);
    return made;
}

// One line per storage: element size, data type, group count, then each group's values in
// brackets.
std::string storageText(const CAudioParamStorage& storage) {
    std::string out = "size " + std::to_string(storage.info.elementSize) + " type " +
                      std::to_string(static_cast<int>(storage.info.dataType)) + " groups " +
                      std::to_string(storage.getGroupCount()) + ":";
    for (int g = 0; g < storage.getGroupCount(); ++g) {
        const int count = storage.getElementCount(g) * storage.info.elementSize;
        const double* values = storage.getGroupValues(g);
        out += " [";
        for (int v = 0; v < count; ++v) {
            char number[40];
            // %.17g prints enough digits to tell any two doubles apart. For example, 0.1 prints as
            // 0.10000000000000001. String data prints its text in quotes instead.
            std::snprintf(number, sizeof number, "%.17g", values[v]);
            out += storage.isStringData() ? "'" + str(storage.getString(values[v])) + "' " : std::string(number) + " ";
        }
        out += "]";
    }
    return out;
}

// Every parameter of a collector: name, description, values and reset values.
std::string parameterState(CAudioParamCollector* collector) {
    // Both instances come from openRegistries and share one parameter tree, so their collectors
    // iterate parameters in a comparable order.
    std::string out;
    for (auto& node : collector->params) {
        CAudioParam& param = node.value;
        out += str(node.key) + (param.isAssigned() ? " assigned" : " unassigned") +
               (param.info.isStorable ? " storable" : "") + "\n  values " + storageText(param.values) +
               "\n  reset " + storageText(param.resetValues) + "\n";
    }
    return out;
}

// An instance opens on its session's first preset: its values, then its reset
// values, each item read once for both. For every factory preset as that first
// preset (the user's stored default preset), an opened instance holds exactly what
// the two activations of the preset, one after the other on an instance opened on
// an empty preset, give: every parameter's description, values and reset values.
TEST(FactoryPresets, OpeningOnEachPresetEqualsItsTwoActivations) {
    // Compares, preset by preset, an instance opened on the preset with one that reaches it
    // through two activations, in a separate process.
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        std::string log;
        CObject* root = nullptr;
        log += kortest::takeErrorText(Application->initRootObject(root, CString()));
        CAudioPresetBank factory;
        // The factory bank is loaded through the bank cache, separately from the registries' own
        // loading.
        log += kortest::takeErrorText(CAudioPresetBankCache::load(CString("FactoryROM.cbf"), factory));
        report["presets"] = std::to_string(factory.getCount());
        std::string differing;
        int compared = 0;
        // The loop does nothing if the root could not be created.
        for (int k = 0; k < factory.getCount() && root != nullptr; ++k) {
            const std::string name = str(factory.getPreset(k).name);
            // Opened on an empty first preset (no bank, no stored default), then the
            // preset's values and reset values activated one after the other.
            LocalData->setData(CString(CAudioParamRegistry::DefPresetItemName), CByteBuffer(), nullptr, tag("aprs"));
            RegistryInstance stepwise = openRegistries(root, "stepwise", false, log);
            // Opened on the preset as the stored default preset.
            CMemoryWriteBuffer record;
            factory.getPreset(k).exportData(record);
            CByteBuffer bytes;
            record.exportToBuffer(bytes);
            // Sizes the buffer to the record's byte count before it is stored.
            bytes.realloc(record.getSize());
            LocalData->setData(CString(CAudioParamRegistry::DefPresetItemName), bytes, nullptr, tag("aprs"));
            RegistryInstance opened = openRegistries(root, "opened", true, log);
            if (stepwise.master != nullptr && opened.master != nullptr) {
                // Activation only runs once the registries are enabled. Values are activated
                // first, then reset values, in that order.
                stepwise.collector->enableRegistries();
                const CAudioPresetItems& items = factory.getPreset(k).items;
                log += kortest::takeErrorText(stepwise.master->activatePresetData(items, false, CAudioParamDist(), false, -1, -1));
                log += kortest::takeErrorText(stepwise.master->activatePresetData(items, true, CAudioParamDist(), false, -1, -1));
                // Enabling the opened instance's registries lets it open on the stored default
                // preset.
                opened.collector->enableRegistries();
                // The opened instance must name the factory preset it opened on.
                if (str(opened.master->getCurrentProgramName()) != name)
                    differing += name + ": opened on " + str(opened.master->getCurrentProgramName()) + "\n";
                const std::string expected = parameterState(stepwise.collector);
                const std::string got = parameterState(opened.collector);
                // Any difference in a parameter's description, values or reset values is reported
                // as the two full texts.
                if (got != expected)
                    differing += name + ":\n" + got + "instead of\n" + expected;
                // And both hold the preset: its items are the values and the reset values.
                for (const auto& node : items) {
                    // The old oversampling item feeds a described parameter only (the
                    // activation test above covers it).
                    const std::string key = str(node.key);
                    if (key == kOldOversampling)
                        continue;
                    // Under the master hierarchy, an item's parameter name is "plugin.modMain."
                    // plus its key.
                    CAudioParam* param = opened.collector->getParam(CString(("plugin.modMain." + key).c_str()));
                    const DecodedItem item = kortest::decodeItem(node.value);
                    const std::string values = differences(param, item);
                    // A missing parameter is already reported through the values side, so the
                    // reset side stays empty for it.
                    const std::string resets = param != nullptr ? differences(param->resetValues, item) : "";
                    if (!values.empty() || !resets.empty())
                        differing += name + " " + key + ": " + values + " / reset values: " + resets + "\n";
                }
                ++compared;
            }
            // Both instances are released each round, before the next round creates children with
            // the same names.
            if (stepwise.plugin != nullptr)
                stepwise.plugin->release();
            if (opened.plugin != nullptr)
                opened.plugin->release();
        }
        // Leaves the stored default preset empty again after the last round.
        LocalData->setData(CString(CAudioParamRegistry::DefPresetItemName), CByteBuffer(), nullptr, tag("aprs"));
        report["compared"] = std::to_string(compared);
        report["differing"] = differing;
        report["log"] = log;
        if (root != nullptr)
            root->release();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("log"), "");
    EXPECT_EQ(child.report.at("presets"), "13");
    EXPECT_EQ(child.report.at("compared"), "13");
    EXPECT_EQ(child.report.at("differing"), "");
}

// --- The build step ---

// The embedded blocks are what the preset compiler makes of the sources as they are
// now: a source changed since the last build would show here as different bytes.
TEST(FactoryData, EmbeddedBlocksAreTheCompiledSourcesOfNow) {
    // The compiler writes each output into this temporary folder.
    kortest::TempFolder folder;
    // Each row pairs a preset source file with the resource its compiled bytes are embedded as.
    const struct {
        const char* source;
        const char* resource;
    } compiled[] = {
        {"DeepThump/FactoryROM.presets", "FactoryROM.cbf"},
        {"DeepThump/dcfilter-presets.presets", "AppDataLocal_dcfilter-presets"},
        {"routing-presets.presets", "AppDataGlobal_routing-presets"},
    };
    for (const auto& c : compiled) {
        // The preset compiler takes the shared description binary, the source file and the output
        // path, all found through the build's path settings.
        const kortest::ToolResult run =
            kortest::runTool(kortest::buildPath("KOR_PRESETC_PATH"), {kortest::buildPath("KOR_SHARED_DESCRIPTION_BIN"),
                                                kortest::buildPath("KOR_PRODUCT_SOURCES_DIR") + "/" + c.source,
                                                folder.path("out.bin")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The same out.bin is rewritten each round and must match the embedded resource byte for
        // byte.
        EXPECT_EQ(kortest::readBytes(folder.path("out.bin")), resourceBytes(c.resource)) << c.source;
    }
}

} // namespace
