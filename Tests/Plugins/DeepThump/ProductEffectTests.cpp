// The product's own effect through the Audio Unit binding (Support/ProductEffect.h):
// its factory preset list and choice, its host parameters (info, values, notices
// and an editor's gestures through the link), the saved state's round trip after
// every factory preset, clean output over rates, channel counts, slice sizes and
// presets, and render calls under host automation that allocate nothing: warm
// with both meters shown, from the first call after the host initialises, from
// the first call after an editor shows or hides the meters while rendering, and
// over a walk of presets, factors, section switches and an editor's routings
// with an editor's thread taking pool blocks beside the render thread.
// Each case runs in a child process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Link/CAudioInterfaceMessage.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Presets/CAudioExtParam.h"
#include "Audio/Presets/CAudioPresetBankCache.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Support/AllocationCounter.h"
#include "Support/HostEvents.h"
#include "Support/ProductEffect.h"
#include "Support/ProductStartUp.h"
#include "Support/VizPayload.h"

using namespace kor;
using kortest::ChildReport;
using kortest::ProductEffect;

namespace {

constexpr int kProductFactoryPresets = 13;

std::string effectNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The words of a text, sorted, each followed by a space.
std::string sortedWords(const std::string& text) {
    std::multiset<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.insert(word);
    std::string out;
    for (const std::string& word : words)
        out += word + " ";
    return out;
}

// ---- An editor on the link: attach, messages in, messages out ----

uint32_t le32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// A new editor's client id (negative: the attach's failure).
int attachEditor(ComponentInstance unit) {
    unsigned char bytes[4] = {};
    UInt32 size = 4;
    const OSStatus result =
        AudioUnitGetProperty(unit, CAudioWrapperAU::kPropertyAttachClient, kAudioUnitScope_Global, 0, bytes, &size);
    return result == noErr ? static_cast<int>(le32(bytes)) : -1;
}

OSStatus sendToEngine(ComponentInstance unit, const CAudioInterfaceMessage& message) {
    CAudioInterfaceMessage::CByteBuffer bytes;
    message.exportTo(bytes);
    const auto size = static_cast<UInt32>(bytes.getCapacity());
    return AudioUnitSetProperty(unit, CAudioWrapperAU::kPropertyTransfer, kAudioUnitScope_Global, size,
                                bytes.getData(), size);
}

// Every message queued for the editor, in order.
std::vector<std::vector<unsigned char>> fetchMessages(ComponentInstance unit, int clientId) {
    std::vector<std::vector<unsigned char>> messages;
    for (;;) {
        unsigned char sizeBytes[4] = {};
        UInt32 size = 4;
        if (AudioUnitGetProperty(unit, CAudioWrapperAU::kPropertyPendingSize + clientId, kAudioUnitScope_Global, 0,
                                 sizeBytes, &size) != noErr)
            break;
        const UInt32 n = le32(sizeBytes);
        if (n == 0)
            break;
        std::vector<unsigned char> bytes(n, 0);
        UInt32 got = n;
        if (AudioUnitGetProperty(unit, CAudioWrapperAU::kPropertyFetch + clientId, kAudioUnitScope_Global, n,
                                 bytes.data(), &got) != noErr)
            break;
        messages.push_back(std::move(bytes));
    }
    return messages;
}

// An editor's id of a kind: client id x 65536 + a serial.
int editorId(int clientId, int serial) { return clientId * 65536 + serial; }

OSStatus listenParam(ComponentInstance unit, const char* name, int listenerId) {
    CAudioInterfaceMessage message(kLinkRegisterParamListener);
    message.writeString(CString(name));
    message.writeInt32(listenerId);
    return sendToEngine(unit, message);
}

OSStatus listenViz(ComponentInstance unit, const char* name, int listenerId) {
    CAudioInterfaceMessage message(kLinkRegisterVizListener);
    message.writeInt32(-1);
    message.writeString(CString(name));
    message.writeInt32(listenerId);
    return sendToEngine(unit, message);
}

// An editor's change of elements first.. of a group (undoId 0: no undo record).
OSStatus changeParam(ComponentInstance unit, const CAudioParam* param, int listenerId, int group,
                     const std::vector<double>& values, int undoId = 0) {
    CAudioParamChangeData change;
    change.group = group;
    change.firstElement = 0;
    change.count = static_cast<int32_t>(values.size());
    change.setInfo(param->values.info);
    change.values = values.data();
    CAudioInterfaceMessage message(kLinkChangeParam);
    message.writeInt32(listenerId);
    message.writeInt32(undoId);
    message.check(change.store(message.stream()));
    return sendToEngine(unit, message);
}

OSStatus unlistenViz(ComponentInstance unit, int listenerId) {
    CAudioInterfaceMessage message(kLinkUnregisterVizListener);
    message.writeInt32(listenerId);
    return sendToEngine(unit, message);
}

// The editor asks for the visualisation data: each delivered group's name, in
// name order, with " some" or " none" for its records, and a payload's error.
std::string requestVizNames(ComponentInstance unit, int clientId) {
    CAudioInterfaceMessage request(kLinkRequestVizData);
    request.writeInt32(clientId);
    sendToEngine(unit, request);
    std::set<std::string> delivered;
    for (const auto& message : fetchMessages(unit, clientId)) {
        if (message.size() < 4 || le32(message.data()) != kLinkVizData)
            continue;
        const kortest::VizPayload payload =
            kortest::readVizPayload(std::vector<unsigned char>(message.begin() + 4, message.end()));
        for (const kortest::VizGroup& group : payload.groups)
            delivered.insert(group.name + (group.records.empty() ? " none" : " some"));
        if (!payload.error.empty())
            delivered.insert(payload.error);
    }
    std::string names;
    for (const std::string& name : delivered)
        names += name + "; ";
    return names;
}

// ---- Parameters ----

CAudioParam* productParam(CAudioWrapperAU& e, const char* name) {
    return e.paramCollector != nullptr ? e.paramCollector->getParam(CString(name)) : nullptr;
}

// Element 0 of each group of a parameter ("-" for a group without values).
std::string groupValues(const CAudioParam* param, int groups) {
    std::string text;
    for (int g = 0; g < groups; ++g) {
        const double* values = param->values.getGroupValues(g);
        text += (g > 0 ? " " : "") +
                (values != nullptr && param->values.getElementCount(g) > 0 ? effectNumber(values[0]) : std::string("-"));
    }
    return text;
}

TEST(ProductEffect, FactoryPresetsListDefaultFirstAndChooseByNumber) {
    const kortest::ChildResult child = kortest::withProduct([](ChildReport& report) {
        ProductEffect effect;
        report["open"] = std::to_string(effect.openStatus());
        std::vector<std::pair<int, std::string>> presets;
        report["list"] = std::to_string(effect.factoryPresets(presets));
        report["count"] = std::to_string(presets.size());
        report["first"] = presets.empty() ? "-" : std::to_string(presets[0].first) + " " + presets[0].second;
        std::string numbers;
        for (size_t i = 0; i < presets.size(); ++i)
            numbers += presets[i].first == static_cast<int>(i) ? "" : std::to_string(i) + " ";
        report["numbers"] = numbers;
        // The last one becomes the present preset; the one past it is refused and
        // leaves the present preset as it was.
        auto present = [&] {
            AUPreset preset{-1, nullptr};
            UInt32 size = sizeof preset;
            AudioUnitGetProperty(effect.unit(), kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset,
                                 &size);
            char name[128] = {};
            if (preset.presetName != nullptr) {
                CFStringGetCString(preset.presetName, name, sizeof name, kCFStringEncodingUTF8);
                CFRelease(preset.presetName);
            }
            return std::to_string(preset.presetNumber) + " " + name;
        };
        // The values the preset changes reach the host as value notices, one per
        // host parameter whose value changed (the instance is built by now).
        std::vector<AudioUnitParameterValue> before(24, -1.0f);
        for (AudioUnitParameterID id = 0; id < 24; ++id)
            effect.getParameter(id, before[id]);
        kortest::HostEvents heard(effect.unit());
        const OSStatus last = effect.selectFactoryPreset(kProductFactoryPresets - 1);
        report["last"] = std::to_string(last) + " " + present();
        std::string changed;
        for (AudioUnitParameterID id = 0; id < 24; ++id) {
            AudioUnitParameterValue now = -1.0f;
            effect.getParameter(id, now);
            changed += now != before[id] ? "0:" + std::to_string(id) + " " : "";
        }
        // Both sorted: the notices come in the preset's item order.
        report["notices"] = sortedWords(heard.take());
        report["changed"] = sortedWords(changed);
        report["last-name"] = presets.size() == kProductFactoryPresets ? presets.back().second : "-";
        const OSStatus past = effect.selectFactoryPreset(kProductFactoryPresets);
        report["past"] = std::to_string(past) + " " + present();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("start"), "ok");
    EXPECT_EQ(child.report.at("open"), "0");
    EXPECT_EQ(child.report.at("list"), "0");
    EXPECT_EQ(child.report.at("count"), std::to_string(kProductFactoryPresets));
    EXPECT_EQ(child.report.at("first"), "0 Default");
    EXPECT_EQ(child.report.at("numbers"), "");
    EXPECT_EQ(child.report.at("last"), "0 12 " + child.report.at("last-name"));
    EXPECT_NE(child.report.at("changed"), "");
    EXPECT_EQ(child.report.at("notices"), child.report.at("changed"));
    EXPECT_EQ(child.report.at("past"), std::to_string(kAudioUnitErr_InvalidParameter) + " 12 " +
                                           child.report.at("last-name"));
}

// Every instance after the first copies the factory bank the first one decoded:
// the second lists the same presets, and each preset gives it the same host
// values it gives the first.
TEST(ProductEffect, ASecondInstanceHasTheFactoryPresetsOfTheFirst) {
    const kortest::ChildResult child = kortest::withProduct([](ChildReport& report) {
        const auto describe = [](ProductEffect& effect) {
            std::vector<std::pair<int, std::string>> presets;
            std::string text = std::to_string(effect.openStatus()) + " " + std::to_string(effect.factoryPresets(presets));
            for (const auto& preset : presets) {
                text += "\n" + std::to_string(preset.first) + " " + preset.second + ":";
                effect.selectFactoryPreset(preset.first);
                for (AudioUnitParameterID id = 0; id < 24; ++id) {
                    AudioUnitParameterValue value = -1.0f;
                    effect.getParameter(id, value);
                    text += " " + effectNumber(value);
                }
            }
            return text;
        };
        ProductEffect first;
        report["first"] = describe(first);
        report["kept"] = std::to_string(CAudioPresetBankCache::getCount());
        ProductEffect second;
        report["second"] = describe(second);
        report["kept-after"] = std::to_string(CAudioPresetBankCache::getCount());
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("start"), "ok");
    const std::string& first = child.report.at("first");
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), kProductFactoryPresets) << first;
    EXPECT_EQ(first.rfind("0 0\n0 Default:", 0), 0u) << first;
    EXPECT_EQ(child.report.at("second"), first);
    EXPECT_EQ(child.report.at("kept"), "1");
    EXPECT_EQ(child.report.at("kept-after"), "1");
}

TEST(ProductEffect, ParameterInfoOfTheHostParametersAndRefusedIdsAndScopes) {
    struct Case {
        AudioUnitParameterID id;
        AudioUnitScope scope;
        const char* expected;
    };
    const std::string refused = std::to_string(kAudioUnitErr_InvalidParameter) + " untouched";
    const std::vector<Case> cases = {
        {5, kAudioUnitScope_Global, "0 C8200010 unit 26 [] LFGain 0..1 def 0.5 clump 0"},
        {0, kAudioUnitScope_Global, "0 C8200010 unit 26 [] Bypass 0..1 def 0 clump 0"},
        {23, kAudioUnitScope_Global, "0 C8200010 unit 26 [] OutGain 0..1 def 0.5 clump 0"},
        {24, kAudioUnitScope_Global, refused.c_str()},
        {0, kAudioUnitScope_Input, refused.c_str()},
    };
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        ProductEffect effect;
        for (size_t i = 0; i < cases.size(); ++i) {
            AudioUnitParameterInfo info = {};
            info.minValue = -7.0f;
            std::string name;
            std::string unitName;
            const OSStatus result = effect.parameterInfo(cases[i].id, cases[i].scope, info, name, unitName);
            char flags[16];
            std::snprintf(flags, sizeof flags, "%08X", static_cast<unsigned>(info.flags));
            report[std::to_string(i)] =
                result != noErr ? std::to_string(result) + (info.minValue == -7.0f ? " untouched" : " filled")
                                : std::to_string(result) + " " + flags + " unit " + std::to_string(info.unit) +
                                      " [" + info.name + "] " + name + " " + effectNumber(info.minValue) + ".." +
                                      effectNumber(info.maxValue) + " def " + effectNumber(info.defaultValue) + " clump " +
                                      std::to_string(info.clumpID);
        }
        AudioUnitParameterValue value = -1.0f;
        const OSStatus result = effect.getParameter(99, value);
        report["get-99"] = std::to_string(result) + " " + effectNumber(value);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(child.report.at(std::to_string(i)), cases[i].expected) << "id " << cases[i].id;
    EXPECT_EQ(child.report.at("get-99"), "0 0");
}

TEST(ProductEffect, HostValuesChangeGroupZeroOnlyAndAreNotAnnouncedBack) {
    // "lf-mon" (id 3) holds one group; "lf-gain" (id 5, stored as a factor: 0.75
    // is +12 dB) one per channel group, of which the host reaches group 0 only.
    struct Case {
        AudioUnitParameterID id;
        const char* param;
        int groups;
        AudioUnitParameterValue value;
        const char* before;
        const char* after;
        // After group 0 was set to 0.5 by hand and the host sent the same value again.
        const char* again;
    };
    const std::vector<Case> cases = {
        {3, "plugin.modMain.modDeepThump.lf-mon", 2, 1.0f, "0 -", "1 -", "0.5 -"},
        {5, "plugin.modMain.modDeepThump.lf-gain", 3, 0.75f, "1 1 1", "3.98107171 1 1", "0.5 1 1"},
    };
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        ProductEffect effect;
        effect.configure(48000.0, 2);
        kortest::HostEvents heard(effect.unit());
        for (const Case& c : cases) {
            const CAudioParam* param = productParam(*effect.effect(), c.param);
            if (param == nullptr)
                continue;
            const std::string key = std::to_string(c.id);
            report[key + "-before"] = groupValues(param, c.groups);
            const OSStatus result = effect.setParameter(c.id, c.value);
            AudioUnitParameterValue readBack = -1.0f;
            effect.getParameter(c.id, readBack);
            report[key + "-set"] = std::to_string(result) + " " + groupValues(param, c.groups) + " read " +
                                   effectNumber(readBack) + " [" + heard.take() + "]";
            // The same value again: the parameter's group 0 as changed aside by
            // hand stays as it is (nothing is set).
            const_cast<CAudioParam*>(param)->values.values[0][0] = 0.5;
            const OSStatus again = effect.setParameter(c.id, c.value);
            report[key + "-again"] =
                std::to_string(again) + " " + groupValues(param, c.groups) + " [" + heard.take() + "]";
        }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    for (const Case& c : cases) {
        const std::string key = std::to_string(c.id);
        EXPECT_EQ(child.report.at(key + "-before"), c.before) << c.param;
        EXPECT_EQ(child.report.at(key + "-set"), std::string("0 ") + c.after + " read " + effectNumber(c.value) + " []")
            << c.param;
        EXPECT_EQ(child.report.at(key + "-again"), std::string("0 ") + c.again + " []") << c.param;
    }
}

TEST(ProductEffect, AnEditorDragOnTheCrossoverInGroupZeroIsOneHostGesture) {
    const kortest::ChildResult child = kortest::withProduct([](ChildReport& report) {
        ProductEffect effect;
        effect.configure(48000.0, 2);
        ComponentInstance unit = effect.unit();
        const char* name = "plugin.modMain.modDeepThump.xover-freq";
        const CAudioParam* param = productParam(*effect.effect(), name);
        const int client = attachEditor(unit);
        const int listener = editorId(client, 1);
        report["listen"] = std::to_string(listenParam(unit, name, listener));
        kortest::HostEvents heard(unit);
        // One drag: an undo record, three changes of one element, the record submitted.
        auto drag = [&](int group, int undoSerial) {
            const int undoId = editorId(client, undoSerial);
            CAudioInterfaceMessage open(kLinkCreateUndoData);
            open.writeInt32(undoId);
            open.writeString(CString("Crossover"));
            open.writeBool(false);
            open.writeInt32(0);
            std::string results = std::to_string(sendToEngine(unit, open));
            for (double hz : {120.0, 140.0, 160.0})
                results += " " + std::to_string(changeParam(unit, param, listener, group, {hz}, undoId));
            CAudioInterfaceMessage submit(kLinkSubmitUndoData);
            submit.writeInt32(undoId);
            submit.writeString(CString());
            results += " " + std::to_string(sendToEngine(unit, submit));
            return results;
        };
        const std::string sent0 = drag(0, 1);
        report["group-0"] = sent0 + " " + groupValues(param, 1) + " [" + heard.take() + "]";
        const std::string sent1 = drag(1, 2);
        report["group-1"] = sent1 + " " + groupValues(param, 1) + " [" + heard.take() + "]";
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("listen"), "0");
    // The begin at the first change, a value notice per change, the end with the record.
    EXPECT_EQ(child.report.at("group-0"), "0 0 0 0 0 160 [1:2 0:2 0:2 0:2 2:2 ]");
    EXPECT_EQ(child.report.at("group-1"), "0 0 0 0 0 160 []");
}

TEST(ProductEffect, SavedStateRoundTripsBitIdenticallyAfterEveryFactoryPresetAndRandomHostValues) {
    // Saved after each preset (and, in three more rounds, after a preset and
    // random values of every host parameter), restored into a fresh instance and
    // saved again: the same bytes. The rounds' states differ from one another, so
    // a save that left out the values would not pass.
    const int randomRounds = 3;
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        std::string problems;
        std::set<std::vector<unsigned char>> distinct;
        uint32_t seed = 25u;
        for (int round = 0; round < kProductFactoryPresets + randomRounds; ++round) {
            const int preset = round < kProductFactoryPresets ? round : (round - kProductFactoryPresets) * 5;
            std::vector<unsigned char> saved;
            {
                ProductEffect first;
                const OSStatus chosen = first.selectFactoryPreset(preset);
                for (AudioUnitParameterID id = 0; id < 24 && round >= kProductFactoryPresets; ++id) {
                    seed = seed * 1664525u + 1013904223u;
                    first.setParameter(id, static_cast<AudioUnitParameterValue>((seed >> 8) / 16777216.0));
                }
                const OSStatus result = first.savePayload(saved);
                if (chosen != noErr || result != noErr || saved.empty())
                    problems += std::to_string(round) + ": save " + std::to_string(chosen) + "/" +
                                std::to_string(result) + "\n";
            }
            ProductEffect second;
            const OSStatus restored = second.restorePayload(saved);
            std::vector<unsigned char> again;
            second.savePayload(again);
            if (restored != noErr || again != saved)
                problems += std::to_string(round) + ": restore " + std::to_string(restored) + ", " +
                            std::to_string(saved.size()) + " bytes saved, " + std::to_string(again.size()) +
                            (again == saved ? " the same" : " differ") + "\n";
            distinct.insert(saved);
        }
        report["problems"] = problems;
        report["distinct"] = std::to_string(distinct.size());
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("problems"), "");
    EXPECT_EQ(child.report.at("distinct"), std::to_string(kProductFactoryPresets + randomRounds));
}

// ---- Rendering ----

// One host channel's test signal: full-scale white noise, silence, full-scale
// sines at 50 Hz and 3 kHz, silence again (what the filters and the dynamics
// leave when the signal stops), each segment frames long.
std::vector<float> testSignal(int channel, double rate, int segmentFrames) {
    std::vector<float> out(static_cast<size_t>(5 * segmentFrames), 0.0f);
    uint32_t seed = 977u + 131u * static_cast<uint32_t>(channel);
    for (int i = 0; i < segmentFrames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[static_cast<size_t>(i)] = static_cast<float>(static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
        const double t = i / rate;
        const double phase = 0.7 * channel;
        out[static_cast<size_t>(2 * segmentFrames + i)] = static_cast<float>(std::sin(2.0 * M_PI * 50.0 * t + phase));
        out[static_cast<size_t>(3 * segmentFrames + i)] = static_cast<float>(std::sin(2.0 * M_PI * 3000.0 * t + phase));
    }
    return out;
}

// Samples that are not finite or subnormal.
bool unclean(float v) { return !std::isfinite(v) || std::fpclassify(v) == FP_SUBNORMAL; }

TEST(ProductEffect, EveryPresetRendersCleanAtEveryRateChannelCountAndSliceSize) {
    // Per rate and channel count one instance renders every factory preset in turn
    // (chosen while it runs, as a host does); the slice size cycles through the
    // five sizes across the whole signal, so every size meets every segment.
    const double rates[] = {44100.0, 48000.0, 96000.0, 192000.0};
    const int channelCounts[] = {1, 2, 8};
    const UInt32 slices[] = {1, 64, 137, 512, 4096};
    const int segmentFrames = 2 * 4850; // two cycles of the slice sizes
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        std::string problems;
        long rendered = 0;
        for (double rate : rates)
            for (int channels : channelCounts) {
                const std::string where = effectNumber(rate) + " Hz " + std::to_string(channels) + " ch";
                ProductEffect effect;
                if (const OSStatus result = effect.configure(rate, channels)) {
                    problems += where + ": configure " + std::to_string(result) + "\n";
                    continue;
                }
                std::vector<std::vector<float>> in;
                std::vector<std::vector<float>> out;
                for (int c = 0; c < channels; ++c) {
                    in.push_back(testSignal(c, rate, segmentFrames));
                    out.emplace_back(in.back().size(), 0.0f);
                }
                const int frames = static_cast<int>(in[0].size());
                size_t slice = 0;
                // The presets route two channels; for more, an editor routes host
                // channel c to internal channel c, in and out (the presets' grouping stays).
                const char* const routings[] = {"plugin.modMain.io-params.in-routing",
                                                "plugin.modMain.io-params.out-routing"};
                const int client = attachEditor(effect.unit());
                std::vector<double> routing(8, 0.0);
                for (int c = 0; c < channels; ++c)
                    routing[static_cast<size_t>(c)] = c + 1;
                for (int r = 0; r < 2; ++r)
                    listenParam(effect.unit(), routings[r], editorId(client, r + 1));
                for (int preset = 0; preset < kProductFactoryPresets; ++preset) {
                    const std::string at = where + " preset " + std::to_string(preset);
                    if (const OSStatus result = effect.selectFactoryPreset(preset)) {
                        problems += at + ": select " + std::to_string(result) + "\n";
                        continue;
                    }
                    for (int r = 0; r < 2 && channels > 2; ++r) {
                        const CAudioParam* param = productParam(*effect.effect(), routings[r]);
                        if (param == nullptr || changeParam(effect.unit(), param, editorId(client, r + 1), 0, routing))
                            problems += at + ": cannot route " + routings[r] + "\n";
                    }
                    for (int f = 0; f < frames;) {
                        const UInt32 n = std::min<UInt32>(slices[slice++ % 5], static_cast<UInt32>(frames - f));
                        const float* inputs[ProductEffect::kMaxChannels];
                        float* outputs[ProductEffect::kMaxChannels];
                        for (int c = 0; c < channels; ++c) {
                            inputs[c] = in[c].data() + f;
                            outputs[c] = out[c].data() + f;
                        }
                        if (const OSStatus result = effect.render(inputs, outputs, n)) {
                            problems += at + ": render " + std::to_string(result) + "\n";
                            break;
                        }
                        f += static_cast<int>(n);
                    }
                    rendered += frames;
                    for (int c = 0; c < channels; ++c) {
                        int bad = 0;
                        int first = -1;
                        double energy = 0.0;
                        for (int f = 0; f < frames; ++f) {
                            const float v = out[c][static_cast<size_t>(f)];
                            if (unclean(v)) {
                                first = first < 0 ? f : first;
                                ++bad;
                            } else {
                                energy += static_cast<double>(v) * v;
                            }
                        }
                        // Silence would pass the check above: the effect must have rendered.
                        if (std::sqrt(energy / frames) < 0.01)
                            problems += at + " channel " + std::to_string(c) + ": silent\n";
                        if (bad > 0)
                            problems += at + " channel " + std::to_string(c) + ": " + std::to_string(bad) +
                                        " samples not finite or subnormal, the first at " + std::to_string(first) +
                                        " (" + effectNumber(out[c][static_cast<size_t>(first)]) + ")\n";
                    }
                }
            }
        report["problems"] = problems;
        report["rendered"] = std::to_string(rendered);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("start"), "ok");
    EXPECT_EQ(child.report.at("problems"), "");
    EXPECT_EQ(child.report.at("rendered"), std::to_string(4 * 3 * kProductFactoryPresets * 5 * segmentFrames));
}

// The render reserve of the two processes' definitions is summed once per
// channel count and kept: for every count, in any order and past the counts
// kept, the kept sum is the walk's. When the host initialises again with more
// channels, the start of processing makes the new count's sum available in the
// pools (it asks for more than the two-channel one in some classes).
TEST(ProductEffect, TheRenderReserveFollowsTheHostsChannelCount) {
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        ProductEffect effect;
        const CAudioProcessDefBase* defs[] = {effect.effect()->mainProcessDef.get(),
                                              effect.effect()->outputProcessDef.get()};
        if (defs[0] == nullptr || defs[1] == nullptr) {
            report["definitions"] = "missing";
            return;
        }
        const auto counts = [](const CMemoryBlockReserve& reserve) {
            std::vector<int32_t> perClass;
            for (std::size_t size = 16; size <= CMemoryBlockPoolAllocator::kMaxPoolSize; size += 16)
                perClass.push_back(reserve.countOf(size));
            return perClass;
        };
        std::string differing;
        for (int channels : {2, 8, 2, 1, 3, 4, 5, 6, 7, 9, 10, 11, 8, 1, 11}) {
            for (int d = 0; d < 2; ++d) {
                CMemoryBlockReserve walked;
                CMemoryBlockReserve kept;
                defs[d]->addRenderReserve(walked, 1, channels);
                defs[d]->addKeptRenderReserve(kept, channels);
                if (counts(walked) != counts(kept))
                    differing += std::to_string(channels) + " channels, definition " + std::to_string(d) + "; ";
            }
        }
        report["differing"] = differing;

        report["configure"] = std::to_string(effect.configure(48000.0, 2)) + " " +
                              std::to_string(effect.configure(48000.0, 8));
        CMemoryBlockReserve two;
        CMemoryBlockReserve eight;
        for (const CAudioProcessDefBase* def : defs) {
            def->addRenderReserve(two, 1, 2);
            def->addRenderReserve(eight, 1, 8);
        }
        int larger = 0;
        std::string short_;
        for (std::size_t size = 16; size <= CMemoryBlockPoolAllocator::kMaxPoolSize; size += 16) {
            const int32_t need = eight.countOf(size);
            larger += need > two.countOf(size) + two.countOf(size) / 4 + 8 ? 1 : 0;
            const int32_t available = CMemoryBlockPoolAllocator::availableBlocks(size);
            if (available < need)
                short_ += std::to_string(size) + ": " + std::to_string(available) + " of " + std::to_string(need) + "; ";
        }
        report["larger"] = std::to_string(larger);
        report["short"] = short_;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.count("definitions"), 0u);
    EXPECT_EQ(child.report.at("differing"), "");
    EXPECT_EQ(child.report.at("configure"), "0 0");
    EXPECT_NE(child.report.at("larger"), "0");
#if !(defined(KOR_POOL_SYSTEM_HEAP) && KOR_POOL_SYSTEM_HEAP)
    EXPECT_EQ(child.report.at("short"), "");
#endif
}

TEST(ProductEffect, AWarmRenderWithBothMetersShownAndHostAutomationAllocatesNothing) {
    const char* const meters[] = {"plugin.modMain.modMeterOut", "plugin.modMain.modMeterIODiff"};
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        ProductEffect effect;
        report["configure"] = std::to_string(effect.configure(48000.0, 2));
        ComponentInstance unit = effect.unit();
        // An editor shows both meters.
        const int client = attachEditor(unit);
        report["listen"] = std::to_string(listenViz(unit, meters[0], editorId(client, 1))) + " " +
                           std::to_string(listenViz(unit, meters[1], editorId(client, 2)));
        std::vector<std::vector<float>> in = {testSignal(0, 48000.0, 512), testSignal(1, 48000.0, 512)};
        std::vector<std::vector<float>> out(2, std::vector<float>(in[0].size(), 0.0f));
        const int frames = static_cast<int>(in[0].size());
        // Calls of 32 frames, each after a host value of one of the crossover, the
        // low-band gain and the output gain.
        const AudioUnitParameterID automated[] = {2, 5, 23};
        long failed = 0;
        int step = 0;
        const auto run = [&](int passes) {
            for (int pass = 0; pass < passes; ++pass)
                for (int f = 0; f + 32 <= frames; f += 32, ++step) {
                    effect.setParameter(automated[step % 3], (step / 3) % 2 != 0 ? 0.4f : 0.6f);
                    const float* inputs[2] = {in[0].data() + f, in[1].data() + f};
                    float* outputs[2] = {out[0].data() + f, out[1].data() + f};
                    failed += effect.render(inputs, outputs, 32) != noErr ? 1 : 0;
                }
        };
        // Warm-up, several rounds: the first call after the subscriptions switches
        // the meters on (their links join the graph), and the kernel engine gives a
        // sample block its memory the first time the block is taken for that many
        // bytes; while the automated crossover moves, its filters' serial runs hold
        // a few more blocks at once than the steady state, so the pool reaches its
        // peak over the first calls (about 150 ms of audio here). Ten passes of
        // 53 ms leave a wide margin.
        run(10);
        long allocations = 0;
        {
            kortest::AllocationCounter counter;
            run(10);
            allocations = counter.total();
        }
        report["allocations"] = std::to_string(allocations);
        report["failed"] = std::to_string(failed);
        std::string enabled;
        for (const char* meter : meters) {
            const CAudioParam* enable = productParam(*effect.effect(), (std::string(meter) + "-enable").c_str());
            enabled += enable != nullptr ? groupValues(enable, 1) + " " : "? ";
        }
        report["enabled"] = enabled;
        // The editor asks for the data: both meters delivered records.
        report["delivered"] = requestVizNames(unit, client);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("configure"), "0");
    EXPECT_EQ(child.report.at("listen"), "0 0");
    EXPECT_EQ(child.report.at("failed"), "0");
    EXPECT_EQ(child.report.at("enabled"), "1 1 ");
    // In name order.
    EXPECT_EQ(child.report.at("delivered"), std::string(meters[1]) + " some; " + meters[0] + " some; ");
    EXPECT_EQ(child.report.at("allocations"), "0");
}

// One render call of frames from the segment at frame f of in into out, after a
// host value of one of the crossover, the low-band gain and the output gain
// (chosen by the call's number: moving filters hold more blocks at once than
// steady ones). The allocations of both, counted; failed counts a render error.
long automatedCall(ProductEffect& effect, int call, std::vector<std::vector<float>>& in,
                   std::vector<std::vector<float>>& out, size_t f, UInt32 frames, long& failed) {
    const AudioUnitParameterID automated[] = {2, 5, 23};
    const float* inputs[2] = {in[0].data() + f, in[1].data() + f};
    float* outputs[2] = {out[0].data() + f, out[1].data() + f};
    kortest::AllocationCounter counter;
    effect.setParameter(automated[call % 3], (call / 3) % 2 != 0 ? 0.4f : 0.6f);
    failed += effect.render(inputs, outputs, frames) != noErr ? 1 : 0;
    return counter.total();
}

TEST(ProductEffect, MetersShownWhileTheHostRendersAllocateNothingFromTheFirstCallAfterTheSubscription) {
    // The usual case: the editor opens (or closes and opens again) while the host
    // is already rendering. The first call after a subscription switches the
    // meter on, the first call after the last unsubscription switches it off.
    const char* const meters[] = {"plugin.modMain.modMeterOut", "plugin.modMain.modMeterIODiff"};
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        ProductEffect effect;
        report["configure"] = std::to_string(effect.configure(48000.0, 2, 512));
        ComponentInstance unit = effect.unit();
        std::vector<std::vector<float>> in = {testSignal(0, 48000.0, 512), testSignal(1, 48000.0, 512)};
        std::vector<std::vector<float>> out(2, std::vector<float>(in[0].size(), 0.0f));
        // Calls of 128 frames under host automation; the allocations of each
        // call that made any.
        long failed = 0;
        int call = 0;
        const auto run = [&](int calls) {
            std::string allocating;
            for (int i = 0; i < calls; ++i, ++call) {
                const long allocations =
                    automatedCall(effect, call, in, out, static_cast<size_t>(call % 20) * 128, 128, failed);
                if (allocations != 0)
                    allocating += "call " + std::to_string(i) + ": " + std::to_string(allocations) + "; ";
            }
            return allocating;
        };
        const auto enabled = [&] {
            std::string text;
            for (const char* meter : meters) {
                const CAudioParam* enable = productParam(*effect.effect(), (std::string(meter) + "-enable").c_str());
                text += enable != nullptr && enable->isAssigned() ? groupValues(enable, 1) + " " : "? ";
            }
            return text;
        };
        run(5);
        const int client = attachEditor(unit);
        report["listen"] = std::to_string(listenViz(unit, meters[0], editorId(client, 1))) + " " +
                           std::to_string(listenViz(unit, meters[1], editorId(client, 2)));
        report["allocating on"] = run(20);
        report["enabled on"] = enabled();
        report["delivered on"] = requestVizNames(unit, client);
        report["unlisten"] = std::to_string(unlistenViz(unit, editorId(client, 1))) + " " +
                             std::to_string(unlistenViz(unit, editorId(client, 2)));
        report["allocating off"] = run(20);
        report["enabled off"] = enabled();
        report["listen again"] = std::to_string(listenViz(unit, meters[0], editorId(client, 3))) + " " +
                                 std::to_string(listenViz(unit, meters[1], editorId(client, 4)));
        report["allocating again"] = run(20);
        report["enabled again"] = enabled();
        report["delivered again"] = requestVizNames(unit, client);
        report["failed"] = std::to_string(failed);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("start"), "ok");
    EXPECT_EQ(child.report.at("configure"), "0");
    EXPECT_EQ(child.report.at("listen"), "0 0");
    EXPECT_EQ(child.report.at("unlisten"), "0 0");
    EXPECT_EQ(child.report.at("listen again"), "0 0");
    EXPECT_EQ(child.report.at("failed"), "0");
    EXPECT_EQ(child.report.at("enabled on"), "1 1 ");
    EXPECT_EQ(child.report.at("enabled off"), "0 0 ");
    EXPECT_EQ(child.report.at("enabled again"), "1 1 ");
    // In name order.
    const std::string both = std::string(meters[1]) + " some; " + meters[0] + " some; ";
    EXPECT_EQ(child.report.at("delivered on"), both);
    EXPECT_EQ(child.report.at("delivered again"), both);
    EXPECT_EQ(child.report.at("allocating on"), "");
    EXPECT_EQ(child.report.at("allocating off"), "");
    EXPECT_EQ(child.report.at("allocating again"), "");
}

TEST(ProductEffect, RenderAllocatesNothingFromTheFirstCallAfterInitialize) {
    // The default preset at 1x and 4x (the choice set before the host
    // initialises), with and without both meters shown from the start, under
    // host automation: the engine's sample blocks got their room while
    // processing started, so no call grows one on the render thread.
    struct Case {
        int factor;
        double choice; // "Auto;1x;2x;4x;8x"
        bool meters;
    };
    const Case cases[] = {{1, 1.0, false}, {4, 3.0, false}, {1, 1.0, true}, {4, 3.0, true}};
    const char* const meters[] = {"plugin.modMain.modMeterOut", "plugin.modMain.modMeterIODiff"};
    std::map<int, std::set<std::string>> energies; // by factor
    for (const Case& c : cases) {
        const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
            ProductEffect effect;
            ComponentInstance unit = effect.unit();
            CAudioParam* oversampling = productParam(*effect.effect(), "plugin.modMain.oversampling");
            if (oversampling == nullptr) {
                report["oversampling"] = "missing";
                return;
            }
            CAudioParamChangeData change;
            change.count = 1;
            change.replace = 1;
            change.setInfo(oversampling->values.info);
            change.values = &c.choice;
            oversampling->setElements(change, nullptr, CAudioParamDist());
            if (c.meters) {
                const int client = attachEditor(unit);
                report["listen"] = std::to_string(listenViz(unit, meters[0], editorId(client, 1))) + " " +
                                   std::to_string(listenViz(unit, meters[1], editorId(client, 2)));
            }
            report["configure"] = std::to_string(effect.configure(48000.0, 2, 512));
            std::vector<std::vector<float>> in = {testSignal(0, 48000.0, 512), testSignal(1, 48000.0, 512)};
            std::vector<std::vector<float>> out(2, std::vector<float>(in[0].size(), 0.0f));
            // Calls of 512 frames under host automation.
            long failed = 0;
            std::string allocating;
            for (int call = 0; call < 40; ++call) {
                const long allocations =
                    automatedCall(effect, call, in, out, static_cast<size_t>(call % 5) * 512, 512, failed);
                if (allocations != 0)
                    allocating += "call " + std::to_string(call) + ": " + std::to_string(allocations) + "; ";
            }
            report["allocating"] = allocating;
            report["failed"] = std::to_string(failed);
            // The output of the last call: the oversampling's filters shape it.
            double energy = 0.0;
            for (const std::vector<float>& channel : out)
                for (size_t i = 4 * 512; i < channel.size(); ++i)
                    energy += static_cast<double>(channel[i]) * channel[i];
            report["energy"] = effectNumber(energy);
        });
        const std::string name = std::to_string(c.factor) + "x" + (c.meters ? " with meters" : "");
        ASSERT_EQ(child.status, 0) << name << ": " << child.describeStatus();
        ASSERT_EQ(child.report.count("oversampling"), 0u) << name;
        EXPECT_EQ(child.report.at("configure"), "0") << name;
        if (c.meters) {
            EXPECT_EQ(child.report.at("listen"), "0 0") << name;
        }
        EXPECT_EQ(child.report.at("failed"), "0") << name;
        if (kortest::AllocationCounter::countsMalloc()) {
            EXPECT_EQ(child.report.at("allocating"), "") << name;
        }
        energies[c.factor].insert(child.report.at("energy"));
    }
    // The choice took effect: the meters change nothing, the oversampling does.
    ASSERT_EQ(energies[1].size(), 1u);
    ASSERT_EQ(energies[4].size(), 1u);
    EXPECT_NE(*energies[4].begin(), *energies[1].begin());
}

} // namespace

// The two renders compared bit for bit by the tests below: two channels of noise,
// an instance at a factory preset and oversampling factor, the first differing frame.
namespace {

std::vector<std::vector<float>> halfScaleNoise(int frames, uint32_t seed) {
    std::vector<std::vector<float>> input(2, std::vector<float>(static_cast<size_t>(frames)));
    for (auto& channel : input)
        for (float& v : channel) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>((static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.5);
        }
    return input;
}

// Opens preset p at the factor the "Oversmp" host value picks: "" or what failed.
std::string openPresetAtFactor(ProductEffect& effect, int p, float factorChoice) {
    const int id = effect.parameterId("Oversmp");
    if (effect.configure(48000.0, 2, 4096) != noErr || effect.selectFactoryPreset(p) != noErr || id < 0 ||
        effect.setParameter(static_cast<AudioUnitParameterID>(id), factorChoice) != noErr)
        return "cannot set the effect up";
    return "";
}

// "" when the two renders hold the same bits and are not silent; otherwise
// `what` and the first frame where they part, or "silent".
std::string compareRenders(const std::vector<std::vector<float>> (&outs)[2], int frames, const std::string& what) {
    double level = 0.0;
    for (int i = 0; i < frames; ++i)
        for (size_t c = 0; c < 2; ++c) {
            const size_t at = static_cast<size_t>(i);
            level = std::max(level, std::fabs(static_cast<double>(outs[0][c][at])));
            if (std::memcmp(&outs[0][c][at], &outs[1][c][at], sizeof(float)) != 0)
                return what + " from frame " + std::to_string(i);
        }
    return level == 0.0 ? "silent" : "";
}

} // namespace

// How the host cuts the stream into render calls changes no bit of the output:
// every factory preset at every oversampling factor renders the same samples in
// calls of 512 frames as in calls of mixed lengths (single frames and odd lengths
// among them, and one longer than the engine's 512-frame chunks), each from a
// fresh instance with the same noise seed.
TEST(ProductEffect, EveryPresetAtEveryFactorRendersTheSameBitsWhateverTheCallLengths) {
    const kortest::ChildResult child = kortest::withProduct([](ChildReport& report) {
        const int frames = 6000;
        const std::vector<std::vector<float>> input = halfScaleNoise(frames, 777u);
        const int mixed[] = {1, 7, 40, 1, 1, 377, 3, 600, 64, 2, 1, 129};
        const std::pair<int, float> factors[] = {{1, 0.25f}, {2, 0.5f}, {4, 0.75f}, {8, 1.0f}};
        for (const auto& [factor, choice] : factors)
            for (int p = 0; p < 13; ++p) {
                std::vector<std::vector<float>> outs[2];
                std::string problem;
                for (int pass = 0; pass < 2; ++pass) {
                    kor::CAudioEnv::rndinit.store(20240601);
                    ProductEffect effect;
                    if (const std::string failed = openPresetAtFactor(effect, p, choice); !failed.empty())
                        problem = failed;
                    std::vector<std::vector<float>>& out = outs[pass];
                    out.assign(2, std::vector<float>(frames));
                    for (int offset = 0, call = 0; offset < frames && problem.empty(); ++call) {
                        const int n = std::min(pass == 0 ? 512 : mixed[call % std::size(mixed)], frames - offset);
                        const float* in[2] = {input[0].data() + offset, input[1].data() + offset};
                        float* o[2] = {out[0].data() + offset, out[1].data() + offset};
                        if (effect.render(in, o, static_cast<UInt32>(n)) != noErr)
                            problem = "a render call fails";
                        offset += n;
                    }
                }
                if (problem.empty())
                    problem = compareRenders(outs, frames, "the cuts differ");
                report[std::to_string(factor) + "x preset " + std::to_string(p)] = problem;
            }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    const int compared = kortest::expectEveryPresetCaseClean(child.report);
    EXPECT_EQ(compared, 52) << "13 presets at 4 factors";
}

// The per-block input steps that each node runs inline in the common sub-block
// (no configuration switch, event or delay line; CAudioProcessBase::acquireSteady
// and closeSteady) give the bits of the out-of-line steps they stand for, and
// hand every other sub-block to those: every preset at 1x and 4x, in calls of
// mixed lengths, with every host parameter in turn automated at a frame inside a
// call (events, sections switched in and out, which rebuilds links and routes,
// cross-fades, the oversampling factor, which switches the queues' configuration
// and rate), once with the inline steps and once with the plain ones only. The
// graph's counts show that the plain pass did send the sub-blocks that the
// inline steps take through the out-of-line ones (a switch that is ignored
// renders the same bits twice).
TEST(ProductEffect, InlineInputStepsGiveTheBitsOfThePlainOnesUnderAutomation) {
    const kortest::ChildResult child = kortest::withProduct([](ChildReport& report) {
        const int frames = 30000;
        const std::vector<std::vector<float>> input = halfScaleNoise(frames, 4242u);
        const int lengths[] = {512, 1, 7, 40, 377, 3, 600, 64, 129};
        const std::pair<int, float> factors[] = {{1, 0.25f}, {4, 0.75f}};
        int automated = 0;
        size_t parameterCount = 0;
        for (const auto& [factor, choice] : factors)
            for (int p = 0; p < 13; ++p) {
                std::vector<std::vector<float>> outs[2];
                std::string problem;
                // The sub-blocks each pass sent through the out-of-line steps in
                // place of the inline ones (acquires, closes) and its render calls.
                int64_t plainSteps[2][2] = {};
                int calls[2] = {};
                for (int pass = 0; pass < 2; ++pass) {
                    kor::CAudioEnv::rndinit.store(20240601);
                    CAudioProcessBase::plainInputSteps = pass;
                    const int64_t acquiresBefore = CAudioProcessBase::plainSteadyAcquires.load();
                    const int64_t closesBefore = CAudioProcessBase::plainSteadyCloses.load();
                    ProductEffect effect;
                    if (const std::string failed = openPresetAtFactor(effect, p, choice); !failed.empty())
                        problem = failed;
                    // The host parameters and their ranges.
                    std::vector<std::pair<float, float>> ranges;
                    for (AudioUnitParameterID pid = 0;; ++pid) {
                        AudioUnitParameterInfo info = {};
                        std::string name;
                        std::string unitName;
                        if (effect.parameterInfo(pid, kAudioUnitScope_Global, info, name, unitName) != noErr)
                            break;
                        ranges.emplace_back(info.minValue, info.maxValue);
                    }
                    if (ranges.empty())
                        problem = "no host parameters";
                    parameterCount = ranges.size();
                    std::vector<std::vector<float>>& out = outs[pass];
                    out.assign(2, std::vector<float>(frames));
                    for (int offset = 0, call = 0; offset < frames && problem.empty(); ++call) {
                        const int n = std::min(lengths[call % std::size(lengths)], frames - offset);
                        if (call % 2 == 1) {
                            // Parameter call / 2 of the list, to a point of its range that moves on each turn.
                            const int which = (call / 2) % static_cast<int>(ranges.size());
                            const auto [low, high] = ranges[static_cast<size_t>(which)];
                            const float fraction = static_cast<float>((call / 2 / ranges.size()) % 3) * 0.4f + 0.1f;
                            if (effect.scheduleParameter(static_cast<AudioUnitParameterID>(which),
                                                         low + (high - low) * fraction,
                                                         static_cast<UInt32>(n / 2)) == noErr &&
                                pass == 0)
                                ++automated;
                        }
                        const float* in[2] = {input[0].data() + offset, input[1].data() + offset};
                        float* o[2] = {out[0].data() + offset, out[1].data() + offset};
                        if (effect.render(in, o, static_cast<UInt32>(n)) != noErr)
                            problem = "a render call fails";
                        offset += n;
                        ++calls[pass];
                    }
                    plainSteps[pass][0] = CAudioProcessBase::plainSteadyAcquires.load() - acquiresBefore;
                    plainSteps[pass][1] = CAudioProcessBase::plainSteadyCloses.load() - closesBefore;
                }
                CAudioProcessBase::plainInputSteps = 0;
                // The plain pass ran the out-of-line steps for the sub-blocks the
                // inline ones take (at least one per render call: every node
                // runs in each), the inline pass never.
                if (problem.empty() && (plainSteps[0][0] != 0 || plainSteps[0][1] != 0))
                    problem = "the inline pass counted plain steps";
                if (problem.empty() && (plainSteps[1][0] < calls[1] || plainSteps[1][1] < calls[1]))
                    problem = "the plain pass took the inline steps (" + std::to_string(plainSteps[1][0]) +
                              " acquires, " + std::to_string(plainSteps[1][1]) + " closes counted in " +
                              std::to_string(calls[1]) + " calls)";
                if (problem.empty())
                    problem = compareRenders(outs, frames, "the plain steps differ");
                report[std::to_string(factor) + "x preset " + std::to_string(p)] = problem;
            }
        report["automated"] = std::to_string(automated);
        report["parameters"] = std::to_string(parameterCount);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    const int compared = kortest::expectEveryPresetCaseClean(child.report);
    EXPECT_EQ(compared, 26) << "13 presets at 2 factors";
    // Each host parameter at three points of its range in every case.
    const int parameters = std::stoi(child.report.at("parameters"));
    EXPECT_GE(parameters, 10);
    EXPECT_GE(std::stoi(child.report.at("automated")), 26 * 3 * parameters) << "values scheduled inside calls";
}

// The render thread allocates nothing under the actions a host and an editor
// take between its calls. One instance, 48 kHz stereo in calls of 512 frames,
// with an editor attached through the link that shows both meters and asks for
// their data after every call, walks every factory preset (chosen as a host
// chooses it); on each preset the oversampling factor steps 1x, 8x, 2x, 4x
// through the host parameter, and at each factor a section switch flips (the
// next one each time) and the editor routes and groups the host channels anew
// (the next routing each time), a render call after each action. Every render
// call, the first after each action included, takes nothing from the system
// heap (a memory pool's new chunk counts).
TEST(ProductEffect, RenderCallsAllocateNothingOverPresetsFactorsSectionsAndRoutingsWithAnEditorAttached) {
    constexpr AudioUnitParameterID kOversmp = 1;
    // Host values of 1x, 8x, 2x, 4x ("Auto;1x;2x;4x;8x").
    const float factors[] = {0.25f, 1.0f, 0.5f, 0.75f};
    // The on/off section switches.
    const AudioUnitParameterID switches[] = {0, 3, 4, 6, 8, 14, 16, 19};
    const char* const routingNames[] = {"plugin.modMain.io-params.in-routing", "plugin.modMain.io-params.out-routing",
                                        "plugin.modMain.io-params.grouping"};
    // In-routing, out-routing and grouping: internal channels beyond the host's,
    // swapped, groups reversed, all in one group, and back to the default's.
    const std::vector<double> routings[][3] = {
        {{8, 5, 0, 0, 0, 0, 0, 0}, {8, 5, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {{2, 1, 0, 0, 0, 0, 0, 0}, {2, 1, 0, 0, 0, 0, 0, 0}, {7, 6, 5, 4, 3, 2, 1, 0}},
        {{1, 3, 0, 0, 0, 0, 0, 0}, {1, 3, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {{1, 2, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3}}};
    const char* const meters[] = {"plugin.modMain.modMeterOut", "plugin.modMain.modMeterIODiff"};
    const kortest::ChildResult child = kortest::withProduct([&](ChildReport& report) {
        std::string allocating;
        std::string problems;
        long calls = 0;
        {
            ProductEffect effect;
            report["configure"] = std::to_string(effect.configure(48000.0, 2, 512));
            ComponentInstance unit = effect.unit();
            const int client = attachEditor(unit);
            for (int m = 0; m < 2; ++m)
                if (listenViz(unit, meters[m], editorId(client, m + 1)) != noErr)
                    problems += std::string("listen ") + meters[m] + "; ";
            for (int r = 0; r < 3; ++r)
                if (listenParam(unit, routingNames[r], editorId(client, 10 + r)) != noErr)
                    problems += std::string("listen ") + routingNames[r] + "; ";
            const std::vector<std::vector<float>> in = {testSignal(0, 48000.0, 512), testSignal(1, 48000.0, 512)};
            std::vector<std::vector<float>> out(2, std::vector<float>(512, 0.0f));
            size_t at = 0;
            // The editor's own thread, which runs beside the render thread, may
            // take as many blocks of every size class as the render reserve has
            // set aside just before a render call: a burst taken on a thread of
            // its own, held over the call.
            std::vector<void*> burst;
            size_t smallestBurst = SIZE_MAX;
            const auto takeBurst = [&] {
                std::thread([&] {
                    for (unsigned long size = 16; size <= CMemoryBlockPoolAllocator::kMaxPoolSize; size += 16)
                        for (int32_t n = CMemoryBlockPoolAllocator::reservedBlocks(size); n > 0; --n)
                            burst.push_back(CMemoryBlockPoolAllocator::allocmem(size));
                }).join();
                smallestBurst = std::min(smallestBurst, burst.size());
            };
            const auto giveBurstBack = [&] {
                for (void* block : burst)
                    CMemoryBlockPoolAllocator::freemem(block);
                burst.clear();
            };
            // One counted call of 512 frames while the editor holds a burst; then
            // it gives the burst back and asks for the meters' data.
            const auto call = [&](const std::string& after) {
                takeBurst();
                if (at + 512 > in[0].size())
                    at = 0;
                const float* inputs[2] = {in[0].data() + at, in[1].data() + at};
                float* outputs[2] = {out[0].data(), out[1].data()};
                at += 512;
                long allocations = 0;
                OSStatus status = noErr;
                {
                    kortest::AllocationCounter counter;
                    status = effect.render(inputs, outputs, 512);
                    allocations = counter.total();
                }
                ++calls;
                if (status != noErr)
                    problems += after + ": render " + std::to_string(status) + "; ";
                if (allocations != 0)
                    allocating += after + ": " + std::to_string(allocations) + "; ";
                giveBurstBack();
                requestVizNames(unit, client);
            };
            int flip = 0;
            int routing = 0;
            for (int preset = 0; preset < kProductFactoryPresets; ++preset) {
                const std::string p = "preset " + std::to_string(preset);
                if (effect.selectFactoryPreset(preset) != noErr)
                    problems += p + ": select; ";
                for (float factor : factors) {
                    const std::string f = p + " factor " + effectNumber(factor);
                    effect.setParameter(kOversmp, factor);
                    call(f);
                    const AudioUnitParameterID s = switches[flip++ % 8];
                    float value = 0.0f;
                    effect.getParameter(s, value);
                    effect.setParameter(s, value >= 0.5f ? 0.0f : 1.0f);
                    call(f + " switch " + std::to_string(s));
                    const std::vector<double>* r = routings[routing++ % 4];
                    for (int k = 0; k < 3; ++k) {
                        const CAudioParam* param = productParam(*effect.effect(), routingNames[k]);
                        if (param == nullptr || changeParam(unit, param, editorId(client, 10 + k), 0, r[k]) != noErr)
                            problems += f + ": cannot change " + routingNames[k] + "; ";
                    }
                    call(f + " routing " + std::to_string((routing - 1) % 4));
                }
            }
            report["smallest burst"] = std::to_string(smallestBurst);
        }
        report["allocating"] = allocating;
        report["problems"] = problems;
        report["calls"] = std::to_string(calls);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("configure"), "0");
    EXPECT_EQ(child.report.at("problems"), "");
    EXPECT_EQ(child.report.at("calls"), std::to_string(kProductFactoryPresets * 4 * 3));
    // Every burst took blocks (thousands: the reserve covers every section).
    EXPECT_GE(std::stol(child.report.at("smallest burst")), 1000);
    EXPECT_EQ(child.report.at("allocating"), "");
}
