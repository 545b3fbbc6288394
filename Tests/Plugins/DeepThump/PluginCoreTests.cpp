// The plug-in core (kor::CAudioWrapper) as the effect builds it: the instance
// from the "plugin" template, the project identity and counts with their
// failures, the global parameters, the processing life cycle and the latency
// hand-shake. The fixture is PluginFixture.h.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Audio/Presets/CAudioExtParam.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Graph/CAudioBlock.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "PluginFixture.h"
#include "Support/RecordingConsole.h"

using namespace kor;
using kortest::ChildReport;
using pluginfixture::Instance;
using pluginfixture::number;

namespace {

// The value of group 0, element 0 of a parameter ("none" without values).
std::string firstValue(CAudioWrapper& core, const char* name) {
    // Finds the parameter by its full dotted name and reads from its value storage, where values
    // are kept per group and per element.
    CAudioParam* param = core.paramCollector->getParam(CString(name));
    const CAudioParamStorage& values = param->values;
    // The checks run in this order so group 0's element count is only asked for when the group
    // exists, and getGroupValues(0)[0] is only read when there is at least one element. An
    // unassigned parameter gives "none" whatever its storage holds.
    if (!param->isAssigned() || values.getGroupCount() < 1 || values.getElementCount(0) < 1)
        return "none";
    return number(values.getGroupValues(0)[0]);
}

// Sets group 0, element 0 of a real parameter as an editor's change would.
void setFirstValue(CAudioWrapper& core, const char* name, double value, const void* source) {
    // Builds a one-element change and passes it to the parameter's own setElements, the path an
    // editor's edit takes. This lets later tests watch such a change reach another instance and
    // the stored item.
    CAudioParam* param = core.paramCollector->getParam(CString(name));
    // The scope holds the parameter's lock until this function returns, and setElements runs
    // inside it.
    CAudioParamSync scope(nullptr, param->lock);
    CAudioParamChangeData change;
    change.count = 1;
    // The caller's source travels with the change: nullptr in most tests, or a pointer the test
    // owns to stand for an outside editor.
    change.source = source;
    change.setInfo(param->values.info);
    // Points at the argument itself, so the pointer is only valid until this function returns.
    change.values = &value;
    // The change writes into the parameter's own data array, laid out by the info set above.
    change.items = &param->values.data;
    param->setElements(change, &scope, CAudioParamDist());
}

// The message line of the first logged chain ("" when nothing was logged).
std::string firstMessage(const std::vector<std::string>& lines) {
    // Skips lines containing "( " and lines starting with "attr not found" or "Creating CObject"
    // (rfind at position 0 tests only the start). For example, from "Creating CObject x" followed
    // by "Vendor name is empty." it returns the second line.
    for (const std::string& line : lines)
        if (line.find("( ") == std::string::npos && line.rfind("attr not found", 0) != 0 &&
            line.rfind("Creating CObject", 0) != 0)
            return line;
    return "";
}

// One project attribute override and the outcome openWith must give for it.
struct ProjectCase {
    const char* attribute;
    const char* value;
    // "ok" plus what the case shows, or the message of the failure.
    const char* expected;
};

// What an instance reports after opening with the case applied.
std::string openWith(const ProjectCase& c, kortest::RecordingConsole& console) {
    // The attribute stays set after the case, so every later case sees it. The console is cleared
    // so firstMessage only sees what this open logs.
    pluginfixture::setProjectAttribute(c.attribute, c.value);
    console.clear();
    Instance instance;
    std::string outcome;
    // There are three outcomes: a failed component open gives "open" and its status, an opened but
    // non-operational instance gives its first logged message, and a working one gives the detail
    // string.
    if (instance.openResult != noErr)
        outcome = "open " + std::to_string(instance.openResult);
    else if (!instance.effect->isOperational())
        outcome = firstMessage(console.lines());
    else {
        CAudioWrapperAU& e = *instance.effect;
        char detail[128];
        // The component version packs major, minor and revision one per byte. For example, 2.0.10
        // gives 0x2000A and 1.255.255 gives 0x1FFFF, so minor and revision must each fit in 8
        // bits.
        std::snprintf(detail, sizeof detail, "ok %d.%d.%d %08X %d/%d v%X", e.versionMajor, e.versionMinor,
                      e.versionRevision, e.pluginCode, e.intChannelCount, e.groupCount,
                      static_cast<unsigned>(GetComponentVersion(instance.component)));
        outcome = detail;
    }
    // Closed before returning, so each case starts from a fresh instance.
    instance.close();
    return outcome;
}

// The expectations show that an empty plug-in name is reported even while the vendor is still
// empty. They also show that codes need exactly four characters, internal channel counts run from
// 1 to 32 and group counts from 1 to 8.
TEST(PluginCore, ProjectIdentityAndCountsOpenOrFailWithTheirMessage) {
    const std::string version = "Invalid version specification in string ";
    // Order matters because attributes persist. Each family of cases ends on a valid value ("1.2",
    // "9qkx", "8", "Deep Thump") so the next family starts from a good project. Version parts read
    // like the oversampling levels below: "0x1F" is 31, "#A" is 10 and "01" is 1, while "08" is
    // refused. Empty parts between dots drop out, so "1..2" gives 1.2.0, but "..." fails.
    const std::vector<ProjectCase> cases = {
        {"app-version", "1.2", "ok 1.2.0 39716B78 8/8 v10200"},
        {"app-version", "1.2.3", "ok 1.2.3 39716B78 8/8 v10203"},
        {"app-version", "2.0.10", "ok 2.0.10 39716B78 8/8 v2000A"},
        {"app-version", "1..2", "ok 1.2.0 39716B78 8/8 v10200"},
        {"app-version", ".1.2", "ok 1.2.0 39716B78 8/8 v10200"},
        {"app-version", "1.2.", "ok 1.2.0 39716B78 8/8 v10200"},
        {"app-version", "01.02", "ok 1.2.0 39716B78 8/8 v10200"},
        {"app-version", "1.0x1F", "ok 1.31.0 39716B78 8/8 v11F00"},
        {"app-version", "1.#A", "ok 1.10.0 39716B78 8/8 v10A00"},
        {"app-version", "1.255.255", "ok 1.255.255 39716B78 8/8 v1FFFF"},
        {"app-version", "1", "Invalid version specification in string '1'."},
        {"app-version", "1.2.3.4", "Invalid version specification in string '1.2.3.4'."},
        {"app-version", "...", "Invalid version specification in string '...'."},
        {"app-version", "", "Invalid version specification in string ''."},
        {"app-version", "1.x", "Invalid version specification in string '1.x'."},
        {"app-version", "1.-2", "Invalid version specification in string '1.-2'."},
        {"app-version", "x1.2", "Invalid version specification in string 'x1.2'."},
        {"app-version", "1.08", "Invalid version specification in string '1.08'."},
        // Minor and revision are packed into 8 bits each.
        {"app-version", "1.300", "Invalid version specification in string '1.300'."},
        {"app-version", "1.2.256", "Invalid version specification in string '1.2.256'."},
        {"app-version", "1.2", "ok 1.2.0 39716B78 8/8 v10200"},
        {"plugin-code", "", "Invalid plug-in code in string ''."},
        {"plugin-code", "9qk", "Invalid plug-in code in string '9qk'."},
        {"plugin-code", "9qkxx", "Invalid plug-in code in string '9qkxx'."},
        {"plugin-code", "9qkx", "ok 1.2.0 39716B78 8/8 v10200"},
        {"plugin-intchannel-count", "0", "Invalid 'plugin-intchannel-count' attribute value."},
        {"plugin-intchannel-count", "33", "Invalid 'plugin-intchannel-count' attribute value."},
        {"plugin-intchannel-count", "1", "ok 1.2.0 39716B78 1/8 v10200"},
        {"plugin-intchannel-count", "32", "ok 1.2.0 39716B78 32/8 v10200"},
        {"plugin-intchannel-count", "8", "ok 1.2.0 39716B78 8/8 v10200"},
        {"plugin-group-count", "0", "Invalid 'plugin-group-count' attribute value."},
        {"plugin-group-count", "9", "Invalid 'plugin-group-count' attribute value."},
        {"plugin-group-count", "1", "ok 1.2.0 39716B78 8/1 v10200"},
        {"plugin-group-count", "8", "ok 1.2.0 39716B78 8/8 v10200"},
        {"app-vendor", "", "Vendor name is empty."},
        {"app-name", "", "Plug-in name is empty."},
        {"app-vendor", "Korvalo", "Plug-in name is empty."},
        {"app-name", "Deep Thump", "ok 1.2.0 39716B78 8/8 v10200"},
    };
    // Each outcome is stored under its case index, since results come back from withPluginCore
    // only as report strings.
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        kortest::RecordingConsole console;
        // One console records every open; openWith clears it per case.
        for (size_t i = 0; i < cases.size(); ++i)
            report[std::to_string(i)] = openWith(cases[i], console);
    });
    // A failed child status stops the test before any report key is read.
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(child.report.at(std::to_string(i)), cases[i].expected)
            << cases[i].attribute << " = '" << cases[i].value << "'";
}

TEST(PluginCore, OpensOnTheFirstSessionPresetWithOneSilentFrameAndStopped) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        kortest::RecordingConsole console;
        // The console is already recording, so its lines cover the whole open.
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        report["operational"] = e.isOperational() ? "yes" : "no";
        report["log"] = kortest::joined(console.lines());
        report["initialised"] = e.initialised ? "yes" : "no";
        CStructArray<CString, 32> names;
        int current = -1;
        // Fills the names and the current program's index; an index of -1 or one past the list
        // reports "none".
        e.paramRegistry->getPresetNames(false, names, current);
        report["current"] = current >= 0 && current < names.getCount() ? names[current].c_str() : "none";
        report["factory-presets"] = std::to_string(e.factoryPresets.getCount());
        report["processing"] = std::to_string(e.audioEnv->isProcessing);
        // Clock time scaled to frames at 44.1 kHz: the expected "1" is the single silent frame the
        // open ran.
        report["time"] = number(e.audioEnv->getTime() * 44100.0);
        report["reinit"] = std::to_string(e.reinitPending.load());
        // Reported as input/output/side-chain channel counts.
        report["counts"] = std::to_string(e.inputChannelCount) + "/" + std::to_string(e.outputChannelCount) + "/" +
                           std::to_string(e.sideChainChannelCount);
        // -1 marks a missing main input configuration.
        report["input-queues"] = std::to_string(e.mainInputConfig != nullptr ? e.mainInputConfig->queueCount : -1);
        // Both pointers must name the same output object.
        report["output-is-module"] = e.outputModule == static_cast<CModOutput*>(e.outputProcess.get()) ? "yes" : "no";
        report["oversampling-level"] = std::to_string(e.oversamplingLevel);
        // Host parameters: the core is their bridge and knows their ids; two host
        // parameters on the same element leave the later one in the index.
        std::string hosts;
        // Each host parameter's index, followed by "+" when its bridge is this core; three bridged
        // parameters give "0+1+2+".
        for (int i = 0; i < e.extParamList->getCount(); ++i) {
            CAudioExtParam* p = e.extParamList->getParam(i);
            hosts += std::to_string(p->hostIndex) + (p->hostBridge == &e ? "+" : "-");
        }
        report["host-params"] = hosts;
        CAudioParam* gain = e.paramCollector->getParam(CString("plugin.modMain.gain"));
        // The index maps a parameter to a map from element to host index, so gain element 0 takes
        // two lookups. A missing node at either step gives "none".
        const auto* node = e.hostParamIndex.findNode(gain);
        const auto* index = node != nullptr ? node->value.findNode(0) : nullptr;
        report["gain-index"] = index != nullptr ? std::to_string(index->value) : "none";
        // Counts parameters, not host parameters: three host parameters on two parameters give 2.
        report["index-entries"] = std::to_string(e.hostParamIndex.getCount());
        // Zero-initialised, then filled from the open component; each code prints as eight hex
        // digits.
        ComponentDescription description{};
        GetComponentInstanceDescription(instance.component, &description);
        char text[64];
        std::snprintf(text, sizeof text, "%08X %08X %08X", description.componentType, description.componentSubType,
                      description.componentManufacturer);
        report["description"] = text;
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("operational"), "yes") << child.report.at("log");
    EXPECT_EQ(child.report.at("initialised"), "yes");
    // No factory bank is embedded in the fixture: the session bank's one program.
    EXPECT_EQ(child.report.at("current"), "9qkx:Default");
    EXPECT_EQ(child.report.at("factory-presets"), "0");
    EXPECT_EQ(child.report.at("processing"), "0");
    EXPECT_EQ(child.report.at("time"), "1");
    EXPECT_EQ(child.report.at("reinit"), "0");
    // One input and one output channel, and no side chain.
    EXPECT_EQ(child.report.at("counts"), "1/1/0");
    EXPECT_EQ(child.report.at("input-queues"), "1");
    EXPECT_EQ(child.report.at("output-is-module"), "yes");
    EXPECT_EQ(child.report.at("oversampling-level"), "1");
    EXPECT_EQ(child.report.at("host-params"), "0+1+2+");
    // Gain element 0 holds index 2, the later of its two host parameters.
    EXPECT_EQ(child.report.at("gain-index"), "2");
    EXPECT_EQ(child.report.at("index-entries"), "2");
    // 'aufx', '9qkx', 'Krvl'.
    EXPECT_EQ(child.report.at("description"), "61756678 39716B78 4B72766C");
}

// A default preset the user stored is the program an instance opens on, still
// under the name "9qkx:Default".
TEST(PluginCore, OpensOnTheStoredDefaultPresetWhenThereIsOne) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        // Each call opens a fresh instance, reads its current program and gain, and lets the
        // instance go on return.
        auto opened = [&] {
            Instance instance;
            CAudioWrapperAU& e = *instance.effect;
            CStructArray<CString, 32> names;
            int current = -1;
            e.paramRegistry->getPresetNames(false, names, current);
            return std::string(current >= 0 && current < names.getCount() ? names[current].c_str() : "none") +
                   " gain " + firstValue(e, "plugin.modMain.gain");
        };
        // With nothing stored, the session default gives gain 1.
        report["nothing-stored"] = opened();
        {
            Instance instance;
            CAudioWrapperAU& e = *instance.effect;
            // Changed like an editor would, so the stored preset differs from the default only in
            // gain.
            setFirstValue(e, "plugin.modMain.gain", 1.75, nullptr);
            CMemoryWriteBuffer out;
            // Writes the current state as a preset into the buffer; the returned error info is
            // released, not checked.
            CErrorCodeInfo::release(e.paramRegistry->acquirePreset(false, -1, -1, out, false));
            CByteBuffer record;
            out.exportToBuffer(record);
            // Sized to the bytes written before it is stored.
            record.realloc(out.getSize());
            // Stored under the registry's default-preset item with the "aprs" tag. The instance
            // goes at the end of the block, before the next open.
            LocalData->setData(CString(CAudioParamRegistry::DefPresetItemName), record, nullptr, tag("aprs"));
        }
        // The next open reads the stored record: the same program name, but gain 1.75.
        report["stored"] = opened();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("nothing-stored"), "9qkx:Default gain 1");
    EXPECT_EQ(child.report.at("stored"), "9qkx:Default gain 1.75");
}

TEST(PluginCore, OversamplingLevelFollowsTheIntegerRuleWithOneAsFallBack) {
    // These cases show the integer rule. "0x" and "$" read hex, and a leading 0 reads octal ("010"
    // is 8). Negative numbers and zero pass through unclamped. Text that is not wholly a number
    // ("abc", "", "2x") falls back to 1.
    const std::vector<std::pair<const char*, int>> cases = {
        {"2", 2}, {"0x10", 16}, {"010", 8}, {"-1", -1}, {"0", 0}, {"abc", 1}, {"", 1}, {"2x", 1}, {"$F", 15}};
    for (const auto& [text, level] : cases)
        EXPECT_EQ(CAudioWrapper::parseOversamplingLevel(CString(text)), level) << text;
}

TEST(PluginCore, StoredOversamplingLevelIsReadAtOpen) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        // Stored as a string item in GlobalData before the instance exists, so only the open can
        // have read it; "0x3" follows the same rule as 3.
        CMemoryWriteBuffer out;
        CErrorCodeInfo::release(out.writeString(CString("0x3")));
        CByteBuffer bytes;
        out.exportToBuffer(bytes);
        GlobalData->setData(CString("oversampling-level"), bytes, nullptr, CApplicationData::kStringTag);
        Instance instance;
        report["level"] = std::to_string(instance.effect->oversamplingLevel);
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("level"), "3");
}

TEST(PluginCore, OfflineOversamplingModeFollowsRateAndLevel) {
    struct Case {
        bool offline;
        double rate;
        int level;
        int mode;
    };
    // The fields are offline, rate, level and expected mode. Below 72000 Hz the level gains one,
    // from 144000 Hz it loses one, and in between it stays. The result is capped at 3 (level 3 at
    // 44100 Hz gives 3). The one realtime case gives 0.
    const std::vector<Case> cases = {
        {true, 44100.0, 1, 2}, {true, 96000.0, 1, 1}, {true, 192000.0, 1, 0}, {true, 44100.0, 3, 3},
        {true, 96000.0, 3, 3}, {true, 192000.0, 3, 2}, {true, 72000.0, 0, 0}, {true, 71999.0, 0, 1},
        {true, 144000.0, 2, 1}, {false, 44100.0, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CAudioWrapper::oversamplingModeFor(c.offline, c.rate, c.level), c.mode)
            << c.offline << " " << c.rate << " " << c.level;
}

TEST(PluginCore, HostDrivenParametersAreSetOncePerChange) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        // Taken before the starts, to measure how far startProcessing moves the clock.
        const double before = e.audioEnv->getTime();
        // Offline at the open's rate with level 1 sets host-offline to 1 and the mode to 2,
        // matching the table's 44100 Hz entry.
        e.updateHostOversamplingMode(true);
        report["offline-on"] = firstValue(e, "plugin.modMain.host-offline") + " " +
                               firstValue(e, "plugin.modMain.host-oversampling-mode");
        // At 192000 Hz the same call gives mode 0, as the table has it.
        e.updateSampleRate(192000.0);
        e.updateHostOversamplingMode(true);
        report["at-192k"] = firstValue(e, "plugin.modMain.host-oversampling-mode");
        // Leaving offline resets both the flag and the mode to 0.
        e.updateHostOversamplingMode(false);
        report["offline-off"] = firstValue(e, "plugin.modMain.host-offline") + " " +
                                firstValue(e, "plugin.modMain.host-oversampling-mode");
        e.updateHostBPM(97.0);
        report["bpm"] = firstValue(e, "plugin.modMain.host-bpm");
        // The same tempo again changes nothing, also not a value set meanwhile.
        setFirstValue(e, "plugin.modMain.host-bpm", 60.0, nullptr);
        // The host sends the same tempo it sent last, so nothing is written and the editor's 60
        // remains.
        e.updateHostBPM(97.0);
        report["bpm-again"] = firstValue(e, "plugin.modMain.host-bpm");
        // Two starts run one silent pass; two finishes stop once.
        e.startProcessing();
        e.startProcessing();
        // Clock gain across both starts, in frames at the new rate: "1" means a single silent
        // frame ran.
        report["frames"] = number((e.audioEnv->getTime() - before) * 192000.0);
        e.finishProcessing();
        e.finishProcessing();
        report["processing"] = std::to_string(e.audioEnv->isProcessing);
        report["reinit-after-rate"] = std::to_string(e.reinitPending.load());
        report["rate"] = number(e.audioEnv->sampleRate);
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("offline-on"), "1 2");
    EXPECT_EQ(child.report.at("at-192k"), "0");
    EXPECT_EQ(child.report.at("offline-off"), "0 0");
    EXPECT_EQ(child.report.at("bpm"), "97");
    EXPECT_EQ(child.report.at("bpm-again"), "60");
    EXPECT_EQ(child.report.at("frames"), "1");
    EXPECT_EQ(child.report.at("processing"), "0");
    // The start after the rate change rebuilt the input configuration.
    EXPECT_EQ(child.report.at("reinit-after-rate"), "0");
    EXPECT_EQ(child.report.at("rate"), "192000");
}

// Bypass from the core: enabling sets the bypass switch and then holds it
// against every other writer (host automation, editors) until disabling lets
// go of it and switches it off.
TEST(PluginCore, BypassIsSwitchedOnAndHeldUntilDisabled) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        const char* bypass = "plugin.modMain.modBypass.enable";
        CAudioParam* param = e.paramCollector->getParam(CString(bypass));
        // The value, then "held" when the parameter is write-locked and "free" when it is not.
        auto state = [&] { return firstValue(e, bypass) + (param->isWriteLocked() ? " held" : " free"); };
        // Host parameter 0 is the bypass switch (automation 0 = off, 1 = on).
        auto hostSets = [&](Float32 value) {
            // Host parameter 0, global scope, element 0, no buffer offset: the route host
            // automation takes.
            AudioUnitSetParameter(instance.component, 0, kAudioUnitScope_Global, 0, value, 0);
            return state();
        };
        report["open"] = state();
        // Disabling while not bypassed changes nothing and takes no hold.
        e.disableBypass();
        report["disable-unbypassed"] = state();
        e.enableBypass();
        report["enable"] = state();
        // The host's 0 is refused while the hold is on.
        report["host-off-while-held"] = hostSets(0.0f);
        setFirstValue(e, bypass, 0.0, nullptr);
        report["editor-off-while-held"] = state();
        // A second enable still leaves one hold, so the single disable below frees it.
        e.enableBypass();
        report["enable-again"] = state();
        e.disableBypass();
        report["disable"] = state();
        // After release the host can switch bypass on, and its write takes no hold.
        report["host-on-after"] = hostSets(1.0f);
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("open"), "0 free");
    EXPECT_EQ(child.report.at("disable-unbypassed"), "0 free");
    EXPECT_EQ(child.report.at("enable"), "1 held");
    EXPECT_EQ(child.report.at("host-off-while-held"), "1 held");
    EXPECT_EQ(child.report.at("editor-off-while-held"), "1 held");
    EXPECT_EQ(child.report.at("enable-again"), "1 held");
    EXPECT_EQ(child.report.at("disable"), "0 free");
    EXPECT_EQ(child.report.at("host-on-after"), "1 free");
}

TEST(PluginCore, LatencyAnnouncementIsDroppedByTheFirstQueryOnly) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        // Two digits: change pending, then queried.
        auto flags = [&] {
            return std::to_string(e.latencyChangePending.load()) + std::to_string(e.latencyQueried.load());
        };
        // A fresh instance has a change pending and no query yet.
        report["open"] = flags();
        // The first query drops the pending change and marks the instance as queried.
        e.GetLatency();
        report["first-query"] = flags();
        // A new change sets pending again and clears queried.
        e.setLatencyChange();
        report["change"] = flags();
        // markLatencyChange behaves here like a query; a second call changes nothing.
        e.markLatencyChange();
        report["query"] = flags();
        e.markLatencyChange();
        report["second-query"] = flags();
        e.setLatencyChange();
        // Two changes in a row leave the same state as one.
        e.setLatencyChange();
        report["two-changes"] = flags();
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("open"), "10");
    EXPECT_EQ(child.report.at("first-query"), "01");
    EXPECT_EQ(child.report.at("change"), "10");
    EXPECT_EQ(child.report.at("query"), "01");
    EXPECT_EQ(child.report.at("second-query"), "01");
    EXPECT_EQ(child.report.at("two-changes"), "10");
}

// Counts the writes of one data item and who made them.
class ItemWrites : public CApplicationDataBridge<CObject> {
public:
    // Attached with setBridgeBase(store, &name); each write of the item arrives here with its
    // sender. The tests detach with null arguments before the watcher or the name goes away.
    void onEvent(const CBridgeEventData* data) override { senders.push_back(data->sender); }
    std::vector<const void*> senders;
};

// With nothing stored the four global parameters start at their defaults
// (2 ms, 750 ms, 1000 ms, on) and opening writes none of their items.
TEST(PluginCore, GlobalParametersStartAtTheirDefaultsWritingNothing) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        struct Item {
            CApplicationData* store;
            CString name;
        };
        // Three items live in LocalData and denorm-enable in GlobalData, in the same order as the
        // parameters read below.
        Item items[] = {{LocalData, CString("integration-time")},
                        {LocalData, CString("release-time")},
                        {LocalData, CString("peak-level-hold-time")},
                        {GlobalData, CString("denorm-enable")}};
        // Attached before the instance opens, so writes made during the open are counted too.
        std::vector<std::unique_ptr<ItemWrites>> watchers;
        for (Item& item : items) {
            watchers.push_back(std::make_unique<ItemWrites>());
            watchers.back()->setBridgeBase(item.store, &item.name);
        }
        std::string values;
        {
            // Scoped so the instance is gone before writes and files are checked, which also
            // catches writes made on close.
            Instance instance;
            CAudioWrapperAU& e = *instance.effect;
            for (const char* name : {"plugin.modMain.meter-rmstime", "plugin.modMain.meter-releasetime",
                                     "plugin.modMain.meter-peaktime", "plugin.modMain.denorm-enable"})
                values += firstValue(e, name) + " ";
        }
        report["values"] = values;
        std::string writes;
        for (size_t i = 0; i < watchers.size(); ++i) {
            // The write count, plus "f" when the item's user file exists.
            writes += std::to_string(watchers[i]->senders.size()) +
                      (std::filesystem::exists(items[i].store->getUserFilePath(items[i].name).c_str()) ? "f " : " ");
            // Detached while the items and the watchers are still alive.
            watchers[i]->setBridgeBase(nullptr, nullptr);
        }
        report["writes"] = writes;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    // Real values in seconds.
    EXPECT_EQ(child.report.at("values"), "0.002 0.75 1 1 ");
    EXPECT_EQ(child.report.at("writes"), "0 0 0 0 ");
}

TEST(PluginCore, GlobalParametersStartAtStoredOrDefaultValuesAndReachOtherInstancesOnce) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        // Watches only the peak-hold item.
        ItemWrites peakWrites;
        CString peakItem("peak-level-hold-time");
        peakWrites.setBridgeBase(LocalData, &peakItem);
        // A stored release time wins over the default; a stored integration time
        // the converter cannot read leaves the default.
        for (const auto& [item, text] : {std::pair<const char*, const char*>{"release-time", "300"},
                                         std::pair<const char*, const char*>{"integration-time", "fast"}}) {
            // Written as string items before any instance opens.
            CMemoryWriteBuffer out;
            CErrorCodeInfo::release(out.writeString(CString(text)));
            CByteBuffer bytes;
            out.exportToBuffer(bytes);
            LocalData->setData(CString(item), bytes, nullptr, CApplicationData::kStringTag);
        }
        // Two instances open on the same stored items.
        Instance first;
        Instance second;
        CAudioWrapperAU& a = *first.effect;
        CAudioWrapperAU& b = *second.effect;
        auto values = [](CAudioWrapper& core) {
            return firstValue(core, "plugin.modMain.meter-rmstime") + " " +
                   firstValue(core, "plugin.modMain.meter-releasetime") + " " +
                   firstValue(core, "plugin.modMain.meter-peaktime") + " " +
                   firstValue(core, "plugin.modMain.denorm-enable");
        };
        // Both read release 0.3 s from the stored "300" ms, and keep the 2 ms default where "fast"
        // was stored.
        report["opened"] = values(a) + " | " + values(b);
        report["writes-at-open"] = std::to_string(peakWrites.senders.size());
        report["peak-file-at-open"] =
            std::filesystem::exists(LocalData->getUserFilePath(peakItem).c_str()) ? "yes" : "no";
        // An editor's change in the first instance.
        setFirstValue(a, "plugin.modMain.meter-peaktime", 2.5, &report);
        report["after-change"] = values(a) + " | " + values(b);
        report["writes-after-change"] = std::to_string(peakWrites.senders.size());
        // There must be exactly one write, and its sender must be the first instance's third
        // global parameter, not the report address given as the editor's source.
        report["writer-is-first"] =
            peakWrites.senders.size() == 1 && peakWrites.senders[0] == a.globalParams[2] ? "yes" : "no";
        report["stored"] = LocalData->getString(peakItem, CString("<none>")).c_str();
        peakWrites.setBridgeBase(nullptr, nullptr);
        first.close();
        second.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    // Real values in seconds (the time converter's texts are milliseconds).
    EXPECT_EQ(child.report.at("opened"), "0.002 0.3 1 1 | 0.002 0.3 1 1");
    EXPECT_EQ(child.report.at("writes-at-open"), "0");
    EXPECT_EQ(child.report.at("peak-file-at-open"), "no");
    EXPECT_EQ(child.report.at("after-change"), "0.002 0.3 2.5 1 | 0.002 0.3 2.5 1");
    EXPECT_EQ(child.report.at("writes-after-change"), "1");
    EXPECT_EQ(child.report.at("writer-is-first"), "yes");
    EXPECT_EQ(child.report.at("stored"), "2500");
}

TEST(PluginCore, ProductTemplateBuildsTheInstanceObjectsInOrder) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        // Builds a root and a "plugin" object under it from the product template, without opening
        // a component.
        CObject* root = nullptr;
        CErrorCodeInfo::release(Application->initRootObject(root, CString()));
        CObject* plugin = nullptr;
        // Reported as "1" when createChild returns 0.
        report["create"] = std::to_string(
            root->createChild(plugin, CString("plugin"), CString("plugin"), true, nullptr, nullptr) == 0);
        std::string children;
        // One class tag per child, in child order.
        for (int i = 0; i < plugin->getChildCount(); ++i)
            children += std::string(plugin->getChild(i)->getClassTag().c_str()) + "\n";
        report["children"] = children;
        // Two digits: use-host-bpm, then sidechain.
        report["flags"] = std::to_string(plugin->getBoolAttribute(CString("use-host-bpm"), true)) +
                          std::to_string(plugin->getBoolAttribute(CString("sidechain"), true));
        // Found by dotted path. If the object is missing or of another type, the cast gives
        // nullptr and nothing is listed.
        auto* list = dynamic_cast<CAudioExtParamList*>(root->findObjectInternal(CString("plugin.ext-param-list")));
        std::string names;
        for (int i = 0; list != nullptr && i < list->getCount(); ++i)
            names += std::string(list->getParam(i)->extName.c_str()) + " ";
        report["host-names"] = names;
        // Releasing the root releases the tree built under it.
        root->release();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("create"), "1");
    EXPECT_EQ(child.report.at("children"),
              "core:object\naudio:nuvak-context\naudio:audio-env\naudio:param-collector\naudio:viz-collector\n"
              "audio:cctable\naudio:interface-base-connector-au\naudio:interface-base\naudio:param-registry\n"
              "audio:param-registry\ncore:object\naudio:param-registry\naudio:ext-param-list\n");
    EXPECT_EQ(child.report.at("flags"), "00");
    EXPECT_EQ(child.report.at("host-names"),
              "Bypass Oversmp XOverFr LFMon LFEnabl LFGain ThpEnab ThpGain SatEnab SatDrv SatMode SatHPF SatLPF "
              "SatGain SubEnab SubGain CmpEnab CmpDrv LFMixG LFMono DryMix DCFreq DCType OutGain ");
}

TEST(PluginCore, ProductOpensOnTheDefaultPresetAndInitialises) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        kortest::RecordingConsole console;
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        report["operational"] = e.isOperational() ? "yes" : "no";
        report["log"] = kortest::joined(console.lines());
        // Only an operational instance is queried further; otherwise the log explains the failure.
        if (e.isOperational()) {
            CStructArray<CString, 32> names;
            int current = -1;
            e.paramRegistry->getPresetNames(false, names, current);
            report["current"] = current >= 0 && current < names.getCount() ? names[current].c_str() : "none";
            report["version"] = std::to_string(GetComponentVersion(instance.component));
            report["host-params"] = std::to_string(e.extParamList->getCount());
            // Stereo 48 kHz non-interleaved float on both sides, set before AudioUnitInitialize.
            pluginfixture::setFormat(instance.component, kAudioUnitScope_Input,
                                     AudioStreamFormatFloat32NonInterleaved(48000.0, 2));
            pluginfixture::setFormat(instance.component, kAudioUnitScope_Output,
                                     AudioStreamFormatFloat32NonInterleaved(48000.0, 2));
            report["init"] = std::to_string(AudioUnitInitialize(instance.component));
            report["globals"] = firstValue(e, "plugin.modMain.denorm-enable");
        }
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    // An ASSERT, so keys written only for an operational instance are never read when it failed.
    ASSERT_EQ(child.report.at("operational"), "yes") << child.report.at("log");
    EXPECT_EQ(child.report.at("current"), "9qkx:Default");
    // Version 1.2.0 packed one field per byte.
    EXPECT_EQ(child.report.at("version"), std::to_string(0x10200));
    // The 24 names the template test lists.
    EXPECT_EQ(child.report.at("host-params"), "24");
    EXPECT_EQ(child.report.at("init"), "0");
    EXPECT_EQ(child.report.at("globals"), "1");
}

// An effect that counts the program changes shown.
class CountingEffect : public CAudioWrapperAU {
public:
    // Built on the core directly with nullptr and no component; the test deletes it itself.
    CountingEffect() : CAudioWrapperAU(nullptr) {}
    // Counts each display update instead of showing one.
    void updateProgramDisplay() override { ++shown; }
    int shown = 0;
};

TEST(PluginCore, ProgramChangesOfOthersReachTheDisplayOnce) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        auto* effect = new CountingEffect;
        // Program-change events are sent to the registry by hand.
        CBridgeBase* registry = effect->paramRegistry.get();
        CBridgeEventData event;
        // With the effect's own CAudioWrapper address as sender, the change counts as the effect's
        // own, so "own" stays 0.
        event.sender = static_cast<CAudioWrapper*>(effect);
        registry->sendBridgeEvent(&event);
        report["own"] = std::to_string(effect->shown);
        // Any other sender, here the report, is a change made elsewhere and shows once.
        event.sender = &report;
        registry->sendBridgeEvent(&event);
        report["other"] = std::to_string(effect->shown);
        delete effect;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("own"), "0");
    EXPECT_EQ(child.report.at("other"), "1");
}

TEST(PluginCore, HundredProductInstancesOpenAndCloseCompletely) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        int operational = 0;
        const auto start = std::chrono::steady_clock::now();
        // Each instance opens and closes within one pass of the loop.
        for (int i = 0; i < 100; ++i) {
            Instance instance;
            operational += instance.effect != nullptr && instance.effect->isOperational() ? 1 : 0;
        }
        // The mean time per open and close, printed for information and not checked.
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 100.0;
        report["operational"] = std::to_string(operational);
        std::printf("[ info ] open and close of one instance: %.3f ms\n", ms);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("operational"), "100");
}

} // namespace
