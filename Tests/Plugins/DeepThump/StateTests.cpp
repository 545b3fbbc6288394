// The effect's saved state and presets on the fixture description: the
// "KorPluginState" payload, its round trip through a fresh instance, the
// refused forms (bank, foreign, damaged, not data) that leave the instance as
// it was, the header form, the factory preset calls and MIDI. The fixture is
// PluginFixture.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Audio/Params/CAudioParam.h"
#include "Audio/Presets/CAudioExtParam.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "PluginFixture.h"
#include "Support/ProductEffect.h"

using namespace kor;
using kortest::ChildReport;
using pluginfixture::Instance;
using pluginfixture::number;
using pluginfixture::valueAt;

namespace {

using Bytes = std::vector<unsigned char>;

// Reads the state through the class-info property into a property list; it stays null if the call
// fails. The caller releases the returned dictionary, as the tests do after each save. `result` is
// optional, so callers that only need the state can omit it.
CFDictionaryRef saveState(ComponentInstance unit, OSStatus* result = nullptr) {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    const OSStatus r = AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                                            &size);
    if (result != nullptr)
        *result = r;
    return static_cast<CFDictionaryRef>(state);
}

// The property value is the dictionary reference itself, so the address of `state` and the size of
// a pointer are passed, mirroring `saveState`.
OSStatus restoreState(ComponentInstance unit, CFPropertyListRef state) {
    return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                                sizeof state);
}

Bytes payloadOf(CFDictionaryRef state) { return kortest::statePayload(state); }

// A copy of the state with another payload (a CFData, or any value).
CFDictionaryRef withPayload(CFDictionaryRef state, CFTypeRef payload) {
    // The copy is a new dictionary the caller releases. Setting the key replaces the existing
    // payload, so every other entry of the saved state is kept.
    CFMutableDictionaryRef copy = kortest::stateCopy(state);
    CFDictionarySetValue(copy, CFSTR("KorPluginState"), payload);
    return copy;
}

CFDictionaryRef withBytes(CFDictionaryRef state, const Bytes& bytes) {
    return static_cast<CFDictionaryRef>(kortest::stateWithPayload(state, bytes));
}

// Adler-32 over `size` bytes: `a` starts at 1 and sums the bytes, `b` sums the running `a`, both
// modulo 65521, and `b` goes in the high half. For example, one byte 0x01 gives a=2, b=2, result
// 0x00020002; no bytes give 1.
uint32_t adler32(const unsigned char* data, size_t size) {
    uint32_t a = 1;
    uint32_t b = 0;
    for (size_t i = 0; i < size; ++i) {
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// Little-endian 32-bit word at `at`; bytes 01 00 00 01 give 0x01000001 = 16777217. The caller must
// ensure at+3 is inside `bytes`.
uint32_t le32(const Bytes& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Gain (group 0 and 1) and bypass, as the instance holds them.
std::string values(CAudioWrapperAU& e) {
    // Parameter 0 is read as bypass and parameter 1 as gain; gain is read in groups 0 and 1.
    const CAudioParam* bypass = e.extParamList->getParam(0)->getParam();
    const CAudioParam* gain = e.extParamList->getParam(1)->getParam();
    return valueAt(bypass, 0) + " " + valueAt(gain, 0) + " " + valueAt(gain, 1);
}

// The payload's record with every "9qkx" turned into "abcd", compressed again.
Bytes foreignPayload(const Bytes& payload) {
    CMemoryReader reader(payload.data(), static_cast<int>(payload.size()));
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> record;
    // A record that does not read under the tag gives an empty payload, which the refusal test
    // then also sends.
    if (reader.readCompressedData(record, tag("aprs")) != 0)
        return {};
    // The record's capacity is taken as its length, both here and for the result below.
    Bytes bytes(record.getData(), record.getData() + record.getCapacity());
    // Matches are tested at every offset, so overlapping and repeated occurrences are all
    // replaced. The length never changes.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (bytes[i] == '9' && bytes[i + 1] == 'q' && bytes[i + 2] == 'k' && bytes[i + 3] == 'x')
            bytes[i] = 'a', bytes[i + 1] = 'b', bytes[i + 2] = 'c', bytes[i + 3] = 'd';
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> changed;
    changed.realloc(static_cast<int>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), changed.getData());
    CMemoryWriteBuffer out;
    // Written back under the same tag, so only the record's content differs from a valid payload.
    out.writeCompressedData(changed, tag("aprs"));
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> result;
    out.exportToBuffer(result);
    return Bytes(result.getData(), result.getData() + result.getCapacity());
}

TEST(AudioWrapperAUState, PayloadRoundTripsBitIdenticallyThroughAFreshInstance) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        // A fixed seed makes the random parameter values the same in every run.
        std::mt19937 random(25);
        std::uniform_real_distribution<float> unit01(0.0f, 1.0f);
        std::string mismatched;
        for (int round = 0; round < 6; ++round) {
            Instance first;
            // Round 0 keeps the defaults; rounds 1 to 5 set parameters 0 and 1 to random values in
            // [0, 1).
            for (AudioUnitParameterID id : {0u, 1u})
                if (round > 0)
                    AudioUnitSetParameter(first.component, id, kAudioUnitScope_Global, 0, unit01(random), 0);
            const std::string valuesSaved = values(*first.effect);
            CFDictionaryRef state = saveState(first.component);
            const Bytes payload = payloadOf(state);
            // Only the first payload's header is recorded: its first four bytes, and whether the
            // Adler-32 of bytes 4..7 equals the little-endian word at 8.
            if (round == 0) {
                char head[32];
                std::snprintf(head, sizeof head, "%02x %02x %02x %02x", payload[0], payload[1], payload[2],
                              payload[3]);
                report["head"] = head;
                report["adler"] = adler32(payload.data() + 4, 4) == le32(payload, 8) ? "checks" : "differs";
            }
            // The first instance is closed before the second opens, so the restore can rely only
            // on the saved dictionary.
            first.close();
            Instance second;
            const OSStatus restored = restoreState(second.component, state);
            CFDictionaryRef againState = saveState(second.component);
            const Bytes again = payloadOf(againState);
            if (againState != nullptr)
                CFRelease(againState);
            // A round counts as mismatched if the restore fails, the re-saved payload differs by
            // any byte, or the values read back differ. The round and its status are recorded.
            if (restored != noErr || again != payload || values(*second.effect) != valuesSaved)
                mismatched += std::to_string(round) + ":" + std::to_string(restored) + " ";
            CFRelease(state);
        }
        report["mismatched"] = mismatched;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("head"), "61 70 72 73");
    EXPECT_EQ(child.report.at("adler"), "checks");
    EXPECT_EQ(child.report.at("mismatched"), "");
}

TEST(AudioWrapperAUState, RefusedPayloadsAreReportedAndLeaveTheInstanceUnchanged) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        ComponentInstance unit = instance.component;
        // The state is saved at gain 0.25, then gain moves to 0.75. A refused payload must leave
        // 0.75, and the good one at the end must bring the saved value back.
        AudioUnitSetParameter(unit, 1, kAudioUnitScope_Global, 0, 0.25f, 0);
        CFDictionaryRef state = saveState(unit);
        const Bytes payload = payloadOf(state);
        AudioUnitSetParameter(unit, 1, kAudioUnitScope_Global, 0, 0.75f, 0);
        const std::string before = values(e);
        CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> bank;
        // The bank form of the preset data (first argument false), sent as a state payload to test
        // its refusal.
        e.storePresetData(bank, false, 0);
        // The first half of the payload, truncated.
        Bytes cut(payload.begin(), payload.begin() + static_cast<long>(payload.size() / 2));
        Bytes changed = payload;
        // A byte three from the end is flipped, so the header stays intact and only the body is
        // damaged.
        changed[changed.size() - 3] ^= 0x55;
        Bytes big = payload;
        // Bytes 4..7 become 0x01000001 = 16777217 little-endian. The Adler-32 at 8..11 is
        // recomputed below so the header check still passes and only the size is out of range.
        big[4] = 0x01, big[5] = 0x00, big[6] = 0x00, big[7] = 0x01; // 16 MiB + 1
        const uint32_t check = adler32(big.data() + 4, 4);
        for (int i = 0; i < 4; ++i)
            big[8 + i] = static_cast<unsigned char>(check >> (8 * i));
        const std::vector<std::pair<std::string, Bytes>> cases = {
            {"bank", Bytes(bank.getData(), bank.getData() + bank.getCapacity())},
            {"foreign", foreignPayload(payload)},
            {"cut", cut},
            {"changed", changed},
            {"oversized", big},
            {"empty", Bytes()}};
        for (const auto& [name, bytes] : cases) {
            CFDictionaryRef bad = withBytes(state, bytes);
            const OSStatus result = restoreState(unit, bad);
            // Records the status, and either "unchanged" or the values that changed.
            report[name] = std::to_string(result) + " " + (values(e) == before ? "unchanged" : values(e));
            CFRelease(bad);
        }
        // A CFString in place of data under the plug-in's key.
        CFDictionaryRef notData = withPayload(state, CFSTR("aprs"));
        {
            const auto status = restoreState(unit, notData);
            report["not-data"] = std::to_string(status) + " " +
                             (values(e) == before ? "unchanged" : values(e));
        }
        CFRelease(notData);
        // Without the plug-in's entry nothing of the plug-in is restored.
        CFMutableDictionaryRef without = kortest::stateCopy(state);
        // Removing the key is accepted with status 0, as the assertions below require, yet nothing
        // of the plug-in changes.
        CFDictionaryRemoveValue(without, CFSTR("KorPluginState"));
        {
            const auto status = restoreState(unit, without);
            report["without"] = std::to_string(status) + " " +
                            (values(e) == before ? "unchanged" : values(e));
        }
        CFRelease(without);
        // The good payload still loads afterwards.
        {
            // The refusals above must not have left the instance unable to take a valid state.
            const auto status = restoreState(unit, state);
            report["good"] = std::to_string(status) + " " + values(e);
        }
        CFRelease(state);
        // The header form: 16 bytes hold nothing; a header before a block loads.
        const unsigned char zeros[16] = {};
        // Header form with 16 zero bytes: accepted with status 0 and nothing applied.
        report["header-16"] = std::to_string(e.loadPresetData(zeros, 16, true, true));
        CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> headed;
        // Stores the header form of the current values, which the load below must restore after
        // gain is moved.
        report["header-store"] = std::to_string(e.storePresetData(headed, true, 1));
        AudioUnitSetParameter(unit, 1, kAudioUnitScope_Global, 0, 0.5f, 0);
        {
            const auto status = e.loadPresetData(headed.getData(), headed.getCapacity(), true, true);
            report["header-load"] = std::to_string(status) +
                                " " + values(e);
        }
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    // Every refused form must give this status and leave the values as they were.
    const std::string refused = std::to_string(kAudioUnitErr_InvalidPropertyValue) + " unchanged";
    for (const char* name : {"bank", "foreign", "cut", "changed", "oversized", "empty", "not-data"})
        EXPECT_EQ(child.report.at(name), refused) << name;
    EXPECT_EQ(child.report.at("without"), "0 unchanged");
    EXPECT_EQ(child.report.at("good"), "0 0 0.5 -");
    EXPECT_EQ(child.report.at("header-16"), "0");
    EXPECT_EQ(child.report.at("header-store"), "0");
    EXPECT_EQ(child.report.at("header-load"), "0 0 0.5 -");
}

TEST(AudioWrapperAUState, FactoryPresetCallsFollowTheListAndMidiIsIgnored) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        ComponentInstance unit = instance.component;
        CFArrayRef presets = nullptr;
        UInt32 size = sizeof presets;
        const OSStatus listed =
            AudioUnitGetProperty(unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &presets, &size);
        report["list"] = std::to_string(listed) + " " +
                         std::to_string(presets != nullptr ? CFArrayGetCount(presets) : -1) + " of " +
                         std::to_string(e.factoryPresets.getCount());
        if (presets != nullptr)
            CFRelease(presets);
        // A preset number equal to the count is one past the last, so it must be refused even when
        // the list is empty.
        const AUPreset outside{e.factoryPresets.getCount(), nullptr};
        report["outside"] = std::to_string(e.NewFactoryPresetSet(outside));
        const AUPreset negative{-1, nullptr};
        report["negative"] = std::to_string(e.NewFactoryPresetSet(negative));
        const std::string before = values(e);
        {
            // A control-change message, controller 7 with value 100, is accepted with status 0 but
            // must change no parameter.
            const auto status = MusicDeviceMIDIEvent(unit, 0xB0, 7, 100, 0);
            report["midi"] = std::to_string(status) + " " +
                         (values(e) == before ? "unchanged" : "changed");
        }
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    // The listed array and the effect's own list must agree; both are empty here.
    EXPECT_EQ(child.report.at("list"), "0 0 of 0");
    EXPECT_EQ(child.report.at("outside"), std::to_string(kAudioUnitErr_InvalidParameter));
    EXPECT_EQ(child.report.at("negative"), std::to_string(kAudioUnitErr_InvalidParameter));
    EXPECT_EQ(child.report.at("midi"), "0 unchanged");
}

} // namespace
