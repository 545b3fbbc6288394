// The Audio Unit effect (CAudioWrapperAU) through its entry point: channel
// configurations, tail and vendor code, initialise with its format rules,
// reset, channel layouts and labels, the properties it answers, the link
// transport, and an instance whose core failed. The fixture is PluginFixture.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Audio/AU/CAudioInterfaceBaseConnectorAU.h"
#include "Audio/AU/CAudioWrapperAUElements.h"
#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Graph/CAudioBlock.h"
#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Link/CAudioInterfaceMessage.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Processes/CModOutput.h"
#include "PluginFixture.h"
#include "Support/RecordingConsole.h"

using namespace kor;
using kortest::ChildReport;
using pluginfixture::Instance;
using pluginfixture::number;
using pluginfixture::setFormat;
using pluginfixture::streamFormat;

namespace {

// Joins the effect's channel labels with single spaces and no space at either end, so labels L and
// R give "L R" and an effect without labels gives an empty string.
std::string labelsOf(CAudioWrapperAU& effect) {
    std::string text;
    for (int i = 0; i < effect.channelLabels.getCount(); ++i)
        text += std::string(i > 0 ? " " : "") + effect.channelLabels[i].c_str();
    return text;
}

// A layout with a tag and n zeroed channel descriptions, as its bytes.
std::vector<unsigned char> layoutBytes(AudioChannelLayoutTag tag, UInt32 descriptions) {
    // The buffer is zero-filled, so the channel bitmap and every description stay zero and only
    // the tag and count are set; the expectations below show one description taking 32 bytes and
    // two taking 52.
    std::vector<unsigned char> bytes(AudioChannelLayoutSize(descriptions), 0);
    // The header fields are written straight into the vector's storage, which stays the owner of
    // the bytes returned by value.
    auto* layout = reinterpret_cast<AudioChannelLayout*>(bytes.data());
    layout->mChannelLayoutTag = tag;
    layout->mNumberChannelDescriptions = descriptions;
    return bytes;
}

// Sends the bytes as the channel layout of element 0 in the given scope and hands back the
// platform's status, so callers can compare it with noErr or an error code.
OSStatus setLayout(ComponentInstance unit, AudioUnitScope scope, const std::vector<unsigned char>& bytes) {
    return AudioUnitSetProperty(unit, kAudioUnitProperty_AudioChannelLayout, scope, 0, bytes.data(),
                                static_cast<UInt32>(bytes.size()));
}

// Reads the channel table once, checks that a one-in, two-out pair initialises, then builds one
// instance per attribute case and reports tail support, tail time and vendor code.
TEST(AudioWrapperAU, OffersEveryChannelPairTailAndVendorCode) {
    // The tail text, the vendor text (nullptr is sent as an empty attribute) and the expected
    // "supportsTail tailTime code" line.
    struct Case {
        const char* tail;
        const char* vendor;
        const char* expected;
    };
    // "1,25" is expected to read as 1.25; the unreadable "long" keeps the tail at the 0.5 default;
    // an empty tail turns tail support off but still reports 0.5; only a four-character vendor
    // code replaces Krvl.
    const std::vector<Case> cases = {{"0.5", nullptr, "1 0.5 Krvl"},  {"1,25", nullptr, "1 1.25 Krvl"},
                                     {"long", nullptr, "1 0.5 Krvl"}, {"", nullptr, "0 0.5 Krvl"},
                                     {"0.5", "Abcd", "1 0.5 Abcd"},   {"0.5", "Abc", "1 0.5 Krvl"},
                                     {"0.5", "Abcde", "1 0.5 Krvl"}};
    // The body runs with the plugin core loaded and writes its findings into the report; the
    // checks after it read the returned status and report entries.
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        {
            // This instance lives only in the inner block, so it is gone before the attribute
            // cases each build their own.
            Instance instance;
            const AUChannelInfo* infos = nullptr;
            // The call points infos at the effect's table and returns its entry count, expected to
            // be 64.
            const UInt32 count = instance.effect->SupportedNumChannels(&infos);
            report["count"] = std::to_string(count);
            std::string pairs;
            // The samples fit a table ordered by input count, then output count: entry (in-1)*8 +
            // (out-1), so entry 8 is 2,1 and entry 63 is 8,8.
            for (UInt32 i : {0u, 1u, 7u, 8u, 63u})
                pairs += std::to_string(infos[i].inChannels) + "," + std::to_string(infos[i].outChannels) + " ";
            report["pairs"] = pairs;
            // The platform's initialisation admits unequal pairs from the table.
            setFormat(instance.component, kAudioUnitScope_Input, AudioStreamFormatFloat32NonInterleaved(44100.0, 1));
            setFormat(instance.component, kAudioUnitScope_Output, AudioStreamFormatFloat32NonInterleaved(44100.0, 2));
            // The status of Initialize with one input and two output channels, expected to be 0.
            report["one-to-two"] = std::to_string(AudioUnitInitialize(instance.component));
        }
        for (size_t i = 0; i < cases.size(); ++i) {
            // The attributes are set before the instance is made, so each case's instance is built
            // with them.
            pluginfixture::setProjectAttribute("plugin-tail", cases[i].tail);
            pluginfixture::setProjectAttribute("vendor-code", cases[i].vendor != nullptr ? cases[i].vendor : "");
            Instance instance;
            CAudioWrapperAU& e = *instance.effect;
            // Unpacks the four-character code from its most significant byte down, with a
            // terminator, so a vendor code of 'Abcd' prints as "Abcd".
            char code[5] = {static_cast<char>(e.vendorCode >> 24), static_cast<char>(e.vendorCode >> 16),
                            static_cast<char>(e.vendorCode >> 8), static_cast<char>(e.vendorCode), 0};
            // SupportsTail prints as 0 or 1, so the first case yields "1 0.5 Krvl".
            report["case" + std::to_string(i)] =
                std::to_string(e.SupportsTail()) + " " + number(e.GetTailTime()) + " " + code;
        }
    });
    // The child's status must be 0 before any report entry is trusted.
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("count"), "64");
    EXPECT_EQ(child.report.at("pairs"), "1,1 1,2 1,8 2,1 8,8 ");
    EXPECT_EQ(child.report.at("one-to-two"), "0");
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(child.report.at("case" + std::to_string(i)), cases[i].expected) << cases[i].tail;
}

// Initialises a stereo 48 kHz effect, reads back what it recorded, initialises it again unchanged,
// then tries a 16-bit integer input and a 64-bit interleaved input.
TEST(AudioWrapperAU, InitializeRecordsFormatsCountsAndRateAndRefusesOtherFormats) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        ComponentInstance unit = instance.component;
        setFormat(unit, kAudioUnitScope_Input, AudioStreamFormatFloat32NonInterleaved(48000.0, 2));
        setFormat(unit, kAudioUnitScope_Output, AudioStreamFormatFloat32NonInterleaved(48000.0, 2));
        // Engine time before Initialize, so the frames it runs can be counted.
        const double before = e.audioEnv->getTime();
        report["init"] = std::to_string(AudioUnitInitialize(unit));
        report["counts"] = std::to_string(e.inputChannelCount) + "/" + std::to_string(e.outputChannelCount);
        // Four flags in a row: input 64-bit, input interleaved, output 64-bit, output interleaved;
        // 32-bit non-interleaved float on both sides gives "0000".
        report["formats"] = std::to_string(e.mainInput64Bit) + std::to_string(e.mainInputInterleaved) +
                            std::to_string(e.output64Bit) + std::to_string(e.outputInterleaved);
        // The output module's host channel count followed by its 64-bit and interleaved flags,
        // expected "200" for the stereo float output.
        report["output-module"] = std::to_string(e.outputModule->hostOutputChannelCount) +
                                  std::to_string(e.outputModule->hostOutput64Bit) +
                                  std::to_string(e.outputModule->hostOutputInterleaved);
        report["rate"] = number(e.audioEnv->sampleRate);
        // Expected to be 1024, though this test never sets a frame limit.
        report["max-frames"] = std::to_string(e.audioEnv->maxFrames);
        report["reinit"] = std::to_string(e.reinitPending.load());
        // The main input configuration is expected to hold 2 queues for this stereo input.
        report["queues"] = std::to_string(e.mainInputConfig->queueCount);
        report["processing"] = std::to_string(e.audioEnv->isProcessing);
        // Time elapsed multiplied by the rate gives frames: one frame at 48000 Hz, about 20.8
        // microseconds, reports as 1.
        report["frames"] = number((e.audioEnv->getTime() - before) * 48000.0);
        // Again with nothing changed: the same configuration, one more silent frame.
        CAudioConfig* config = e.mainInputConfig;
        AudioUnitUninitialize(unit);
        report["again"] = std::to_string(AudioUnitInitialize(unit));
        // The configuration object is compared by address; "yes" means the second Initialize kept
        // it rather than making a new one.
        report["same-config"] = e.mainInputConfig == config ? "yes" : "no";
        report["reinit-again"] = std::to_string(e.reinitPending.load());
        // Still measured from the first start, so the extra silent frame brings the count to 2.
        report["frames-again"] = number((e.audioEnv->getTime() - before) * 48000.0);
        AudioUnitUninitialize(unit);
        // A 16-bit integer stream: the platform refuses it as a format, and the
        // effect refuses it when a bus holds it.
        AudioStreamBasicDescription integer = AudioStreamFormatFloat32NonInterleaved(48000.0, 2);
        // Signed 16-bit samples with non-interleaved channels, so each buffer holds one channel
        // and a frame in it takes 2 bytes.
        integer.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsNonInterleaved;
        integer.mBitsPerChannel = 16;
        integer.mBytesPerFrame = integer.mBytesPerPacket = 2;
        // The property path refuses the integer format with kAudioUnitErr_FormatNotSupported.
        report["integer-property"] = std::to_string(setFormat(unit, kAudioUnitScope_Input, integer));
        // Setting the element's format directly skips the property check, so Initialize itself has
        // to find and refuse the integer format.
        e.GetInput(0)->SetStreamFormat(integer);
        report["integer-init"] = std::to_string(AudioUnitInitialize(unit));
        report["integer-processing"] = std::to_string(e.audioEnv->isProcessing);
        // After the refused Initialize the counts still read 2/2, the values recorded by the
        // earlier successful one, and processing is off.
        report["integer-counts"] = std::to_string(e.inputChannelCount) + "/" + std::to_string(e.outputChannelCount);
        // Input and output may differ in sample size and arrangement.
        AUBase::SetWideFormatsForTesting(true);
        // The expected "1100" shows this input arriving as 64-bit interleaved while the output
        // stays 32-bit non-interleaved.
        const AudioStreamBasicDescription wide = streamFormat(2, 64, true, 48000.0);
        report["wide-in"] = std::to_string(setFormat(unit, kAudioUnitScope_Input, wide));
        report["wide-init"] = std::to_string(AudioUnitInitialize(unit));
        report["wide-formats"] = std::to_string(e.mainInput64Bit) + std::to_string(e.mainInputInterleaved) +
                                 std::to_string(e.output64Bit) + std::to_string(e.outputInterleaved);
        AUBase::SetWideFormatsForTesting(false);
        // The instance is closed inside the body, before the report is checked.
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("init"), "0");
    EXPECT_EQ(child.report.at("counts"), "2/2");
    EXPECT_EQ(child.report.at("formats"), "0000");
    EXPECT_EQ(child.report.at("output-module"), "200");
    EXPECT_EQ(child.report.at("rate"), "48000");
    EXPECT_EQ(child.report.at("max-frames"), "1024");
    EXPECT_EQ(child.report.at("reinit"), "0");
    EXPECT_EQ(child.report.at("queues"), "2");
    EXPECT_EQ(child.report.at("processing"), "1");
    EXPECT_EQ(child.report.at("frames"), "1");
    EXPECT_EQ(child.report.at("again"), "0");
    EXPECT_EQ(child.report.at("same-config"), "yes");
    EXPECT_EQ(child.report.at("reinit-again"), "0");
    EXPECT_EQ(child.report.at("frames-again"), "2");
    EXPECT_EQ(child.report.at("integer-property"), std::to_string(kAudioUnitErr_FormatNotSupported));
    EXPECT_EQ(child.report.at("integer-init"), std::to_string(kAudioUnitErr_FormatNotSupported));
    EXPECT_EQ(child.report.at("integer-processing"), "0");
    EXPECT_EQ(child.report.at("integer-counts"), "2/2");
    EXPECT_EQ(child.report.at("wide-in"), "0");
    EXPECT_EQ(child.report.at("wide-init"), "0");
    EXPECT_EQ(child.report.at("wide-formats"), "1100");
}

// Resets on the input and output buses must leave the engine clock alone, while a global reset
// runs one more frame and leaves processing on.
TEST(AudioWrapperAU, ResetRestartsProcessingOnlyForTheGlobalScope) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        // No format is set here, so the frames below are counted at 44100 Hz.
        AudioUnitInitialize(instance.component);
        const double start = e.audioEnv->getTime();
        AudioUnitReset(instance.component, kAudioUnitScope_Input, 0);
        AudioUnitReset(instance.component, kAudioUnitScope_Output, 0);
        // Time elapsed multiplied by 44100, expected 0 after the two bus resets.
        report["bus-resets"] = number((e.audioEnv->getTime() - start) * 44100.0);
        AudioUnitReset(instance.component, kAudioUnitScope_Global, 0);
        // One frame after the global reset, measured from the same start.
        report["global-reset"] = number((e.audioEnv->getTime() - start) * 44100.0);
        report["processing"] = std::to_string(e.audioEnv->isProcessing);
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("bus-resets"), "0");
    EXPECT_EQ(child.report.at("global-reset"), "1");
    EXPECT_EQ(child.report.at("processing"), "1");
}

// Sets layouts on the input and output buses and checks the input labels, which layouts are
// refused, how a layout given by descriptions is stored, and what removing the layout leaves
// behind.
TEST(AudioWrapperAU, ChannelLayoutsGiveInputLabelsAndAreKeptPerBus) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        ComponentInstance unit = instance.component;
        // The cast reaches the wrapper's input element, whose layout member holds the stored
        // bytes.
        auto* input = static_cast<CAudioWrapperAUInputElement*>(e.GetInput(0));
        Boolean writable = false;
        // A nullptr layout asks only for the size; before any layout is set it is expected to be
        // 0, reported as writable.
        const UInt32 emptySize = input->GetAudioChannelLayout(nullptr, writable);
        report["empty"] = std::to_string(emptySize) + " " + std::to_string(writable);
        // The result of a layout change, then the labels and the stored layout.
        auto step = [&](OSStatus result) { return std::to_string(result) + " " + labelsOf(e); };
        // Adds the stored layout's byte size and whether it is held inline to the result and
        // labels.
        auto stored = [&](OSStatus result) {
            return std::to_string(result) + " [" + labelsOf(e) + "] " + std::to_string(input->layout.layoutSize) +
                   " " + std::to_string(input->layout.isInline());
        };
        // The input is stereo and the output six channels before any layout is set.
        setFormat(unit, kAudioUnitScope_Input, AudioStreamFormatFloat32NonInterleaved(44100.0, 2));
        setFormat(unit, kAudioUnitScope_Output, AudioStreamFormatFloat32NonInterleaved(44100.0, 6));
        // The stereo tag is expected to set the input labels to "L R".
        report["stereo"] = step(setLayout(unit, kAudioUnitScope_Input, layoutBytes(kAudioChannelLayoutTag_Stereo, 0)));
        // Layouts on the output bus leave the labels alone.
        report["output-5.1"] =
            step(setLayout(unit, kAudioUnitScope_Output, layoutBytes(kAudioChannelLayoutTag_MPEG_5_1_A, 0)));
        // The input becomes six channels before the 5.1 layout is set on it.
        setFormat(unit, kAudioUnitScope_Input, AudioStreamFormatFloat32NonInterleaved(44100.0, 6));
        report["input-5.1"] =
            step(setLayout(unit, kAudioUnitScope_Input, layoutBytes(kAudioChannelLayoutTag_MPEG_5_1_A, 0)));
        // Nine channels on an eight-channel effect.
        report["nine"] = step(setLayout(unit, kAudioUnitScope_Input, layoutBytes(AudioChannelLayoutTagMake(200, 9), 0)));
        // More descriptions than the effect takes, before any is read.
        report["33-descriptions"] = std::to_string(setLayout(unit, kAudioUnitScope_Input,
                                                             layoutBytes(kAudioChannelLayoutTag_UseChannelDescriptions, 33)));
        // Given by descriptions: no labels; one description inline, two in a block.
        setFormat(unit, kAudioUnitScope_Input, AudioStreamFormatFloat32NonInterleaved(44100.0, 2));
        // Two descriptions on the stereo input clear the labels and are stored as 52 bytes outside
        // the element, so isInline reports 0.
        report["two-descriptions"] =
            stored(setLayout(unit, kAudioUnitScope_Input, layoutBytes(kAudioChannelLayoutTag_UseChannelDescriptions, 2)));
        // A mono input with the mono tag first sets the single label "M"; one description then
        // clears it again.
        setFormat(unit, kAudioUnitScope_Input, AudioStreamFormatFloat32NonInterleaved(44100.0, 1));
        report["mono"] = step(setLayout(unit, kAudioUnitScope_Input, layoutBytes(kAudioChannelLayoutTag_Mono, 0)));
        // One description is stored as 32 bytes and held inline.
        report["one-description"] =
            stored(setLayout(unit, kAudioUnitScope_Input, layoutBytes(kAudioChannelLayoutTag_UseChannelDescriptions, 1)));
        // The 64-byte buffer is filled with 0xEE so bytes the read does not write remain visible.
        std::vector<unsigned char> back(64, 0xEE);
        UInt32 size = static_cast<UInt32>(back.size());
        AudioUnitGetProperty(unit, kAudioUnitProperty_AudioChannelLayout, kAudioUnitScope_Input, 0, back.data(),
                             &size);
        // Tag 0 is kAudioChannelLayoutTag_UseChannelDescriptions, so the 32 bytes read back are
        // expected to equal a fresh one-description layout.
        report["read-back"] = std::to_string(size) + " " +
                              (std::memcmp(back.data(), layoutBytes(0, 1).data(), 32) == 0 ? "same" : "differs");
        // The mono layout restores the label "M" before the layout is removed.
        setLayout(unit, kAudioUnitScope_Input, layoutBytes(kAudioChannelLayoutTag_Mono, 0));
        // Null data with size 0 removes the input layout.
        AudioUnitSetProperty(unit, kAudioUnitProperty_AudioChannelLayout, kAudioUnitScope_Input, 0, nullptr, 0);
        const UInt32 removedSize = input->GetAudioChannelLayout(nullptr, writable);
        // The stored size is expected to be 0 after removal, while the label "M" remains.
        report["removed"] = std::to_string(removedSize) + " " + labelsOf(e);
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("empty"), "0 1");
    EXPECT_EQ(child.report.at("stereo"), "0 L R");
    EXPECT_EQ(child.report.at("output-5.1"), "0 L R");
    EXPECT_EQ(child.report.at("input-5.1"), "0 L R C LFE Ls Rs");
    EXPECT_EQ(child.report.at("nine"), std::to_string(kAudioUnitErr_InvalidPropertyValue) + " L R C LFE Ls Rs");
    EXPECT_EQ(child.report.at("33-descriptions"), std::to_string(kAudioUnitErr_InvalidPropertyValue));
    EXPECT_EQ(child.report.at("two-descriptions"), "0 [] 52 0");
    EXPECT_EQ(child.report.at("mono"), "0 M");
    EXPECT_EQ(child.report.at("one-description"), "0 [] 32 1");
    EXPECT_EQ(child.report.at("read-back"), "32 same");
    EXPECT_EQ(child.report.at("removed"), "0 M");
}

// Converts parameter values to text and back through the properties, sets and reads a parameter
// from the host side, and switches offline rendering on and off.
TEST(AudioWrapperAU, ValueTextPropertiesAndOfflineRender) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        ComponentInstance unit = instance.component;
        // Fills a string-from-value record; a nullptr value asks for the parameter's current
        // value. The returned string is copied into a 64-byte ASCII buffer and released.
        auto text = [&](AudioUnitParameterID id, const Float32* value) {
            AudioUnitParameterStringFromValue record{id, value, nullptr};
            UInt32 size = sizeof record;
            const OSStatus result = AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterStringFromValue,
                                                         kAudioUnitScope_Global, 0, &record, &size);
            std::string out = std::to_string(result);
            if (record.outString != nullptr) {
                char buffer[64] = {};
                CFStringGetCString(record.outString, buffer, sizeof buffer, kCFStringEncodingASCII);
                out += std::string(" ") + buffer;
                CFRelease(record.outString);
            }
            return out;
        };
        // Parses text through the value-from-string property; outValue starts at -1 so a record
        // left untouched shows as -1.
        auto value = [&](AudioUnitParameterID id, const char* input) {
            CFStringRef string = input != nullptr
                                     ? CFStringCreateWithCString(kCFAllocatorDefault, input, kCFStringEncodingUTF8)
                                     : nullptr;
            AudioUnitParameterValueFromString record{id, string, -1.0f};
            UInt32 size = sizeof record;
            const OSStatus result = AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueFromString,
                                                         kAudioUnitScope_Global, 0, &record, &size);
            if (string != nullptr)
                CFRelease(string);
            return std::to_string(result) + " " + number(record.outValue);
        };
        const Float32 half = 0.5f;
        // Parameter 0 is expected to read "On" at 0.5 and "Off" at its current value.
        report["text-on"] = text(0, &half);
        report["text-current"] = text(0, nullptr);
        // Id 7 is refused with kAudioUnitErr_InvalidProperty and returns no string.
        report["text-unknown"] = text(7, &half);
        // "1.5" on the gain, whose range is 0 to 2, gives the host value 1.5 / 2 = 0.75.
        report["value-gain"] = value(1, "1.5");
        report["value-unreadable"] = value(1, "loud");
        // Sixty-four digits and a comma with a non-ASCII letter both fall back to the default 0.5.
        report["value-long"] = value(1, std::string(64, '1').c_str());
        report["value-not-ascii"] = value(1, "1,5\xC3\xA9");
        // Id 9 is refused and the value stays at -1.
        report["value-unknown"] = value(9, "1");
        UInt32 size = 0;
        Boolean writable = true;
        // The property info is expected to report the record's size and that it is not writable,
        // read as "10".
        AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0, &size,
                                 &writable);
        // Host values reach the parameter and read back; unknown ids read 0.0.
        const OSStatus setGain = AudioUnitSetParameter(unit, 1, kAudioUnitScope_Global, 0, 0.25f, 0);
        // Starts at -1 so a read that writes nothing would show.
        AudioUnitParameterValue gainValue = -1.0f;
        AudioUnitGetParameter(unit, 1, kAudioUnitScope_Global, 0, &gainValue);
        AudioUnitParameterValue unknownValue = -1.0f;
        AudioUnitGetParameter(unit, 99, kAudioUnitScope_Global, 0, &unknownValue);
        // Finds the gain by its path to compare its stored value with the host value.
        CAudioParam* gain = e.paramCollector->getParam(CString("plugin.modMain.gain"));
        report["host-gain"] = std::to_string(setGain) + " " + number(gainValue) + " " +
                              number(gain->values.getGroupValues(0)[0]) + " " + number(unknownValue);
        report["info-33"] = std::to_string(size == sizeof(AudioUnitParameterStringFromValue)) + std::to_string(writable);
        // Offline rendering: taken once per change, answered with success.
        const UInt32 on = 1;
        const UInt32 off = 0;
        // Turning offline rendering on succeeds and is expected to set the host oversampling mode
        // to 2.
        report["offline-set"] = std::to_string(AudioUnitSetProperty(unit, kAudioUnitProperty_OfflineRender,
                                                                    kAudioUnitScope_Global, 0, &on, sizeof on));
        CAudioParam* mode = e.paramCollector->getParam(CString("plugin.modMain.host-oversampling-mode"));
        report["mode"] = number(mode->values.getGroupValues(0)[0]);
        // The same value a second time still returns success.
        report["offline-again"] = std::to_string(AudioUnitSetProperty(unit, kAudioUnitProperty_OfflineRender,
                                                                      kAudioUnitScope_Global, 0, &on, sizeof on));
        // Turning it off is expected to return the mode to 0 and clear the offlineRender flag.
        const OSStatus offResult =
            AudioUnitSetProperty(unit, kAudioUnitProperty_OfflineRender, kAudioUnitScope_Global, 0, &off, sizeof off);
        report["offline-off"] = std::to_string(offResult) + " " + number(mode->values.getGroupValues(0)[0]) + " " +
                                std::to_string(e.offlineRender);
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("text-on"), "0 On");
    EXPECT_EQ(child.report.at("text-current"), "0 Off");
    EXPECT_EQ(child.report.at("text-unknown"), std::to_string(kAudioUnitErr_InvalidProperty));
    EXPECT_EQ(child.report.at("value-gain"), "0 0.75");
    // Texts the converter cannot read give the default (gain 1 of 0 to 2).
    EXPECT_EQ(child.report.at("value-unreadable"), "0 0.5");
    EXPECT_EQ(child.report.at("value-long"), "0 0.5");
    EXPECT_EQ(child.report.at("value-not-ascii"), "0 0.5");
    EXPECT_EQ(child.report.at("value-unknown"), std::to_string(kAudioUnitErr_InvalidProperty) + " -1");
    EXPECT_EQ(child.report.at("info-33"), "10");
    EXPECT_EQ(child.report.at("host-gain"), "0 0.25 0.5 0");
    EXPECT_EQ(child.report.at("offline-set"), "0");
    EXPECT_EQ(child.report.at("mode"), "2");
    EXPECT_EQ(child.report.at("offline-again"), "0");
    EXPECT_EQ(child.report.at("offline-off"), "0 0 0");
}

// An invalid group count makes the core fail while the instance still opens; work that needs the
// core is refused, and reset, parameter and latency calls answer with 0.
TEST(AudioWrapperAU, FailedCoreOpensButRefusesItsWork) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        // Nine groups are expected to be rejected, with the log line checked at the end.
        pluginfixture::setProjectAttribute("plugin-group-count", "9");
        // Log lines are captured from here on, so they include the ones written while the instance
        // is built.
        kortest::RecordingConsole console;
        Instance instance;
        report["open"] = std::to_string(instance.openResult);
        CAudioWrapperAU& e = *instance.effect;
        ComponentInstance unit = instance.component;
        // Opening returns 0 even though the effect reports itself as not operational.
        report["operational"] = e.isOperational() ? "yes" : "no";
        report["init"] = std::to_string(AudioUnitInitialize(unit));
        // With a nullptr table the failed effect reports 0 channel configurations.
        report["channels"] = std::to_string(e.SupportedNumChannels(nullptr));
        const Float32 half = 0.5f;
        AudioUnitParameterStringFromValue record{0, &half, nullptr};
        UInt32 size = sizeof record;
        report["text"] = std::to_string(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterStringFromValue,
                                                             kAudioUnitScope_Global, 0, &record, &size));
        const UInt32 on = 1;
        report["offline"] = std::to_string(AudioUnitSetProperty(unit, kAudioUnitProperty_OfflineRender,
                                                                kAudioUnitScope_Global, 0, &on, sizeof on));
        UInt32 id = 0;
        size = sizeof id;
        report["attach"] = std::to_string(AudioUnitGetProperty(unit, CAudioWrapperAU::kPropertyAttachClient,
                                                               kAudioUnitScope_Global, 0, &id, &size));
        // Reset still succeeds on the failed effect.
        report["reset"] = std::to_string(AudioUnitReset(unit, kAudioUnitScope_Global, 0));
        AudioUnitParameterValue parameter = -1.0f;
        // Reading parameter 0 succeeds with the value 0, and setting it also returns 0.
        const OSStatus getResult = AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, &parameter);
        const OSStatus setResult = AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, 1.0f, 0);
        report["parameter"] = std::to_string(getResult) + " " + number(parameter) + " " + std::to_string(setResult);
        Float64 latency = -1.0;
        size = sizeof latency;
        // Latency starts at -1 so the expected 0 shows that the property wrote it.
        AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &latency, &size);
        report["latency"] = number(latency);
        report["log"] = kortest::joined(console.lines());
        instance.close();
        // Restores the group count to 8 after the instance is closed.
        pluginfixture::setProjectAttribute("plugin-group-count", "8");
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("open"), "0");
    EXPECT_EQ(child.report.at("operational"), "no");
    EXPECT_EQ(child.report.at("init"), std::to_string(kAudioUnitErr_FailedInitialization));
    EXPECT_EQ(child.report.at("channels"), "0");
    EXPECT_EQ(child.report.at("text"), std::to_string(kAudioUnitErr_InvalidProperty));
    EXPECT_EQ(child.report.at("offline"), std::to_string(kAudioUnitErr_InvalidProperty));
    EXPECT_EQ(child.report.at("attach"), std::to_string(kAudioUnitErr_InvalidProperty));
    EXPECT_EQ(child.report.at("reset"), "0");
    EXPECT_EQ(child.report.at("parameter"), "0 0 0");
    EXPECT_EQ(child.report.at("latency"), "0");
    EXPECT_NE(child.report.at("log").find("Invalid 'plugin-group-count' attribute value."), std::string::npos)
        << child.report.at("log");
}

// The instance's engine end knows the core once the instance is open, the
// collector receives the processes' visualisation data, and an attached editor
// learns the rate and the counts of Initialize and is told to clear its state
// when processing is finished.
TEST(AudioWrapperAU, EngineEndHasTheCoreAndTellsEditorsRateCountsAndClear) {
    // Checks that the engine side points to this effect and its collector, then attaches a client
    // and reads the messages Initialize and a global reset queue for it.
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        ComponentInstance unit = instance.component;
        // Four pointer comparisons, each printed as 0 or 1: the interface base's wrapper, the
        // process environment's visualisation sink, the base's collector, and the connector found
        // under its object path.
        report["wired"] = std::to_string(e.interfaceBase->getWrapper() == static_cast<CAudioInterfaceCore*>(&e)) +
                          std::to_string(e.processEnv.viz == static_cast<CAudioVizSink*>(e.vizCollector.get())) +
                          std::to_string(e.interfaceBase->getVizCollector() == e.vizCollector.get()) +
                          std::to_string(static_cast<CObject*>(e.getBaseConnector()) ==
                                         e.rootObject->findObjectInternal(CString("plugin.interface-base-connector")));
        // Attaching returns the new client's id as four little-endian bytes.
        unsigned char idBytes[4] = {};
        UInt32 idSize = 4;
        AudioUnitGetProperty(unit, CAudioWrapperAU::kPropertyAttachClient, kAudioUnitScope_Global, 0, idBytes,
                             &idSize);
        // Only the low two bytes of the id are used.
        const int id = idBytes[0] | idBytes[1] << 8;
        setFormat(unit, kAudioUnitScope_Input, AudioStreamFormatFloat32NonInterleaved(48000.0, 2));
        setFormat(unit, kAudioUnitScope_Output, AudioStreamFormatFloat32NonInterleaved(48000.0, 2));
        report["init"] = std::to_string(AudioUnitInitialize(unit));
        // A reset finishes processing (the editors clear) and starts it again.
        AudioUnitReset(unit, kAudioUnitScope_Global, 0);
        // Each chunk is one message; its first int32 is the message type.
        std::string messages;
        // Reads at most 16 messages and stops at the first empty queue.
        for (int i = 0; i < 16; ++i) {
            unsigned char sizeBytes[4] = {};
            UInt32 size = 4;
            AudioUnitGetProperty(unit, CAudioWrapperAU::kPropertyPendingSize + id, kAudioUnitScope_Global, 0,
                                 sizeBytes, &size);
            // The pending size of the oldest chunk, little-endian; only its low three bytes are
            // read here, and 0 means the queue is empty.
            const UInt32 n = sizeBytes[0] | sizeBytes[1] << 8 | sizeBytes[2] << 16;
            if (n == 0)
                break;
            std::vector<unsigned char> bytes(n, 0);
            UInt32 got = n;
            // The element argument carries the byte count to fetch; a failed fetch or a chunk
            // shorter than the 4-byte type ends the loop.
            if (AudioUnitGetProperty(unit, CAudioWrapperAU::kPropertyFetch + id, kAudioUnitScope_Global, n,
                                     bytes.data(), &got) != noErr || n < 4)
                break;
            // The little-endian int32 at the start gives the message type.
            const int type = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
            messages += std::to_string(type);
            // Channel counts follow the type as three int32 values; the low byte of each at
            // offsets 4, 8 and 12 gives "(2,2,0)".
            if (type == kLinkIOChannelCounts && n >= 16)
                messages += "(" + std::to_string(bytes[4]) + "," + std::to_string(bytes[8]) + "," +
                            std::to_string(bytes[12]) + ")";
            // The rate is a double right after the type, so at least 12 bytes are needed.
            if (type == kLinkSampleRate && n >= 12) {
                double rate = 0.0;
                std::memcpy(&rate, bytes.data() + 4, sizeof rate);
                messages += "(" + std::to_string(static_cast<int>(rate)) + ")";
            }
            messages += " ";
        }
        report["messages"] = messages;
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("wired"), "1111");
    EXPECT_EQ(child.report.at("init"), "0");
    // Initialize is expected to send the rate, then the counts, and the reset to send the clear
    // message.
    EXPECT_EQ(child.report.at("messages"), std::to_string(kLinkSampleRate) + "(48000) " +
                                               std::to_string(kLinkIOChannelCounts) + "(2,2,0) " +
                                               std::to_string(kLinkClearClient) + " ");
}

// Attaches and detaches clients through properties, queues chunks for one client, for all clients
// and for an unknown id, then cycles ids until the range is full.
TEST(AudioWrapperAU, LinkTransportNumbersClientsAndQueuesChunksPerClient) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        ComponentInstance unit = instance.component;
        CAudioInterfaceBaseConnectorAU& connector = *instance.effect->baseConnectorAU;
        // Returns the attached id as a decimal string, or the error status if the attach fails.
        auto attach = [&] {
            unsigned char bytes[4] = {};
            UInt32 size = 4;
            const OSStatus result = AudioUnitGetProperty(unit, CAudioWrapperAU::kPropertyAttachClient,
                                                         kAudioUnitScope_Global, 0, bytes, &size);
            return result != noErr ? std::to_string(result)
                                   : std::to_string(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24);
        };
        // Writes the id into the low two bytes; size can be shortened to test how a short value is
        // refused.
        auto detach = [&](int id, UInt32 size = 4) {
            unsigned char bytes[4] = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8), 0, 0};
            return std::to_string(AudioUnitSetProperty(unit, CAudioWrapperAU::kPropertyDetachClient,
                                                       kAudioUnitScope_Global, 0, bytes, size));
        };
        // The buffer starts at 0xAA so any byte the read leaves alone shows in the hex text.
        auto pending = [&](int id) {
            unsigned char bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
            UInt32 size = 4;
            AudioUnitGetProperty(unit, CAudioWrapperAU::kPropertyPendingSize + id, kAudioUnitScope_Global, 0, bytes,
                                 &size);
            char text[16];
            std::snprintf(text, sizeof text, "%02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3]);
            return std::string(text);
        };
        // Asks for exactly n bytes; the extra zero byte keeps a zero-length fetch from using an
        // empty buffer.
        auto fetch = [&](int id, UInt32 n) {
            std::vector<unsigned char> bytes(n + 1, 0);
            UInt32 size = n;
            const OSStatus result = AudioUnitGetProperty(unit, CAudioWrapperAU::kPropertyFetch + id,
                                                         kAudioUnitScope_Global, n, bytes.data(), &size);
            return std::to_string(result) + (result == noErr ? " " + std::string(bytes.begin(), bytes.begin() + n) : "");
        };
        // Sends the text's bytes without a terminator, so "first" is a 5-byte chunk.
        auto send = [&](int id, const char* text) {
            CAudioInterfaceBaseConnectorAU::CByteBuffer data;
            data.realloc(static_cast<int>(std::strlen(text)));
            std::memcpy(data.getData(), text, std::strlen(text));
            connector.sendDataToClient(id, data);
        };
        // The first three clients get ids 0, 1 and 2.
        const std::string id0 = attach();
        const std::string id1 = attach();
        const std::string id2 = attach();
        report["ids"] = id0 + " " + id1 + " " + id2;
        // Client 1's empty queue reports size 0 in all four bytes.
        report["empty-size"] = pending(1);
        send(1, "first");
        send(1, "second");
        send(-1, "all");
        // Id -1 reaches every attached client and id 7 reaches none, so the counts read 1, 3, 1
        // and 0 for ids 0, 1, 2 and 7.
        send(7, "nobody");
        report["queued"] = std::to_string(connector.queuedChunkCount(0)) + std::to_string(connector.queuedChunkCount(1)) +
                           std::to_string(connector.queuedChunkCount(2)) + std::to_string(connector.queuedChunkCount(7));
        // Size 5 is the length of "first", the oldest chunk for client 1.
        report["size"] = pending(1);
        // Asking for 4 bytes of a 5-byte chunk is refused with kAudioUnitErr_InvalidPropertyValue.
        report["short-fetch"] = fetch(1, 4);
        std::string fetches;
        // Each fetch asks for the head chunk's size: 5 gives "first", 6 "second", 3 "all", and 0
        // on the empty queue returns success with nothing.
        for (UInt32 n : {5u, 6u, 3u, 0u})
            fetches += fetch(1, n) + "|";
        report["fetches"] = fetches;
        // A 3-byte id is refused and all three clients stay attached.
        const std::string shortDetach = detach(0, 3);
        report["detach-3-bytes"] = shortDetach + " " + std::to_string(connector.attachedClientCount());
        // Detaching client 0 leaves two clients and discards its queued "all"; detaching it again
        // is also expected to return 0.
        const std::string detached = detach(0);
        const int remaining = connector.attachedClientCount();
        const int queued = connector.queuedChunkCount(0);
        report["detach"] = detached + " " + std::to_string(remaining) + " " + std::to_string(queued) + " " + detach(0);
        // The detached id reports size 0 and no queued chunks.
        report["not-attached-size"] = pending(0) + " " + std::to_string(connector.queuedChunkCount(0));
        // The rotation goes on past the freed id, wraps after 4999 and skips ids
        // still attached.
        std::string last;
        // Attaches ids 3 to 4999; the freed id 0 is not reused before the rotation passes 4999.
        for (int i = 3; i < 5000; ++i)
            last = attach();
        report["last"] = last;
        // After 4999 the rotation wraps to the free id 0; the next attach finds all 5000 ids from
        // 0 to 4999 taken and is refused.
        report["wrapped"] = attach();
        report["full"] = attach();
        detach(4000);
        // Freeing 4000 makes it the id the next attach receives.
        report["after-full"] = attach();
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("ids"), "0 1 2");
    EXPECT_EQ(child.report.at("empty-size"), "00 00 00 00");
    EXPECT_EQ(child.report.at("queued"), "1310");
    EXPECT_EQ(child.report.at("size"), "05 00 00 00");
    EXPECT_EQ(child.report.at("short-fetch"), std::to_string(kAudioUnitErr_InvalidPropertyValue));
    EXPECT_EQ(child.report.at("fetches"), "0 first|0 second|0 all|0 |");
    EXPECT_EQ(child.report.at("detach-3-bytes"), std::to_string(kAudioUnitErr_InvalidPropertyValue) + " 3");
    EXPECT_EQ(child.report.at("detach"), "0 2 0 0");
    EXPECT_EQ(child.report.at("not-attached-size"), "00 00 00 00 0");
    EXPECT_EQ(child.report.at("last"), "4999");
    EXPECT_EQ(child.report.at("wrapped"), "0");
    EXPECT_EQ(child.report.at("full"), std::to_string(kAudioUnitErr_InvalidPropertyValue));
    EXPECT_EQ(child.report.at("after-full"), "4000");
}

// A client's queue keeps the newest 4096 chunks and at most 16 MiB: the oldest
// go, with one log line until the client has drained its queue.
TEST(AudioWrapperAU, LinkQueueKeepsTheNewestChunksWithinItsBounds) {
    // The two clients attached here get ids 0 and 1, matching client 0 in the expected log line.
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        ComponentInstance unit = instance.component;
        CAudioInterfaceBaseConnectorAU& connector = *instance.effect->baseConnectorAU;
        const int a = connector.attachClientConnector();
        const int b = connector.attachClientConnector();
        auto send = [&](int id, const std::string& text) {
            CAudioInterfaceBaseConnectorAU::CByteBuffer data;
            data.realloc(static_cast<int>(text.size()));
            std::memcpy(data.getData(), text.data(), text.size());
            connector.sendDataToClient(id, data);
        };
        // Reads the head chunk's full 4-byte size, then fetches exactly that many bytes.
        auto fetchOne = [&](int id) {
            unsigned char count[4] = {};
            UInt32 size = 4;
            AudioUnitGetProperty(unit, CAudioWrapperAU::kPropertyPendingSize + id, kAudioUnitScope_Global, 0, count,
                                 &size);
            const UInt32 n = count[0] | count[1] << 8 | count[2] << 16 | static_cast<UInt32>(count[3]) << 24;
            std::vector<unsigned char> bytes(n, 0);
            UInt32 got = n;
            AudioUnitGetProperty(unit, CAudioWrapperAU::kPropertyFetch + id, kAudioUnitScope_Global, n, bytes.data(),
                                 &got);
            return std::string(bytes.begin(), bytes.end());
        };
        // The console starts recording after the instance is made, so only queue messages are
        // counted.
        kortest::RecordingConsole console;
        // 4099 chunks into a queue of 4096: c0, c1 and c2 are dropped, the oldest left is c3, and
        // one log line is written.
        for (int i = 0; i < 4099; ++i)
            send(a, "c" + std::to_string(i));
        // The count is read before the fetch that removes c3.
        const int held = connector.queuedChunkCount(a);
        const std::string oldest = fetchOne(a);
        report["count-bound"] = std::to_string(held) + " first " + oldest + " log " +
                                std::to_string(console.lines().size());
        // The fetch left 4095 chunks, so two more sends fill the queue and drop one; no new line
        // is logged because the queue was not drained.
        send(a, "more");
        send(a, "more");
        report["still-full"] = std::to_string(connector.queuedChunkCount(a)) + " log " +
                               std::to_string(console.lines().size());
        // Draining client a's queue completely allows the next overflow to log again.
        while (connector.queuedChunkCount(a) > 0)
            fetchOne(a);
        // 4097 chunks into the emptied queue drop one and write the second log line.
        for (int i = 0; i < 4097; ++i)
            send(a, "d" + std::to_string(i));
        report["after-drain"] = std::to_string(connector.queuedChunkCount(a)) + " log " +
                                std::to_string(console.lines().size());
        // Seventeen chunks of 1 MiB: sixteen stay, the first is gone.
        const std::string mib(1 << 20, 'x');
        for (int i = 0; i < 17; ++i)
            send(b, std::to_string(i % 10) + mib.substr(1));
        const std::string first = fetchOne(b);
        // One is added back for the chunk just fetched, giving the 16 held; the first is chunk 1
        // because chunk 0 was dropped.
        report["byte-bound"] = std::to_string(connector.queuedChunkCount(b) + 1) + " first " + first.substr(0, 1) +
                               " size " + std::to_string(first.size());
        // The first logged line names client 0, the client a attached above.
        report["log"] = console.lines().empty() ? "" : console.lines().front();
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("count-bound"), "4096 first c3 log 1");
    EXPECT_EQ(child.report.at("still-full"), "4096 log 1");
    EXPECT_EQ(child.report.at("after-drain"), "4096 log 2");
    EXPECT_EQ(child.report.at("byte-bound"), "16 first 1 size 1048576");
    EXPECT_EQ(child.report.at("log"), "Link queue of client 0 is full: the oldest data was dropped.");
}

} // namespace
