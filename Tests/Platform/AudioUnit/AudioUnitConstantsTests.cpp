// Every number of the Audio Unit interface that a plug-in and a host must agree on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Platform/AudioUnit/AudioUnit.h"

namespace {

// Each row holds the name as written, the constant's value and the number the interface expects,
// both numbers widened to unsigned long long.
struct Constant {
    const char* name;
    unsigned long long value;
    unsigned long long expected;
};

// Stringizes the argument for the failure message and passes both sides through UInt32, so
// negative result codes compare as 32-bit patterns: -108 becomes 0xFFFFFF94 on each side.
#define KOR_CONSTANT(name, expected)                                                                                  \
    Constant { #name, static_cast<unsigned long long>(static_cast<UInt32>(name)), static_cast<UInt32>(expected) }

TEST(AudioUnitConstants, EveryConstantHasItsNumber) {
    // Both memory-full names must be -108, the same number ComponentResultOfCurrentException gives
    // for bad_alloc. Each channel layout tag puts a layout number in its high 16 bits and its
    // channel count in its low 16. sizeof(AudioChannelLayout) is 32 because the struct holds the
    // 12-byte header plus one 20-byte description inline.
    const Constant constants[] = {
        // Scopes.
        KOR_CONSTANT(kAudioUnitScope_Global, 0),
        KOR_CONSTANT(kAudioUnitScope_Input, 1),
        KOR_CONSTANT(kAudioUnitScope_Output, 2),
        // Properties.
        KOR_CONSTANT(kAudioUnitProperty_ClassInfo, 0),
        KOR_CONSTANT(kAudioUnitProperty_SampleRate, 2),
        KOR_CONSTANT(kAudioUnitProperty_StreamFormat, 8),
        KOR_CONSTANT(kAudioUnitProperty_Latency, 12),
        KOR_CONSTANT(kAudioUnitProperty_MaximumFramesPerSlice, 14),
        KOR_CONSTANT(kAudioUnitProperty_BypassEffect, 21),
        KOR_CONSTANT(kAudioUnitProperty_SetRenderCallback, 23),
        KOR_CONSTANT(kAudioUnitProperty_FactoryPresets, 24),
        KOR_CONSTANT(kAudioUnitProperty_InPlaceProcessing, 29),
        KOR_CONSTANT(kAudioUnitProperty_ParameterStringFromValue, 33),
        KOR_CONSTANT(kAudioUnitProperty_PresentPreset, 36),
        KOR_CONSTANT(kAudioUnitProperty_OfflineRender, 37),
        KOR_CONSTANT(kAudioUnitProperty_ParameterValueFromString, 38),
        // Result codes.
        KOR_CONSTANT(kAudioUnitErr_InvalidScope, -10866),
        KOR_CONSTANT(kAudioUnitErr_Uninitialized, -10867),
        KOR_CONSTANT(kAudioUnitErr_FormatNotSupported, -10868),
        KOR_CONSTANT(kAudioUnitErr_TooManyFramesToProcess, -10874),
        KOR_CONSTANT(kAudioUnitErr_FailedInitialization, -10875),
        KOR_CONSTANT(kAudioUnitErr_NoConnection, -10876),
        KOR_CONSTANT(kAudioUnitErr_InvalidElement, -10877),
        KOR_CONSTANT(kAudioUnitErr_InvalidParameter, -10878),
        KOR_CONSTANT(kAudioUnitErr_InvalidProperty, -10879),
        KOR_CONSTANT(kAudioUnitErr_InvalidPropertyValue, -10851),
        KOR_CONSTANT(kAudio_MemFullError, -108),
        KOR_CONSTANT(memFullErr, -108),
        // Formats.
        KOR_CONSTANT(kAudioFormatLinearPCM, 0x6C70636D),
        KOR_CONSTANT(kAudioFormatFlagIsFloat, 1),
        KOR_CONSTANT(kAudioFormatFlagIsBigEndian, 2),
        KOR_CONSTANT(kAudioFormatFlagIsPacked, 8),
        KOR_CONSTANT(kAudioFormatFlagIsNonInterleaved, 32),
        KOR_CONSTANT(kAudioFormatFlagsNativeEndian, 0),
        // Parameters.
        KOR_CONSTANT(kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_IsReadable |
                         kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_ValuesHaveStrings |
                         kAudioUnitParameterFlag_CFNameRelease,
                     0xC8200010),
        KOR_CONSTANT(kAudioUnitParameterUnit_CustomUnit, 26),
        // Listener events.
        KOR_CONSTANT(kAudioUnitEvent_ParameterValueChange, 0),
        KOR_CONSTANT(kAudioUnitEvent_BeginParameterChangeGesture, 1),
        KOR_CONSTANT(kAudioUnitEvent_EndParameterChangeGesture, 2),
        // Channel layout tags.
        KOR_CONSTANT(kAudioChannelLayoutTag_UseChannelDescriptions, 0),
        KOR_CONSTANT(kAudioChannelLayoutTag_UseChannelBitmap, 1 << 16),
        KOR_CONSTANT(kAudioChannelLayoutTag_Mono, 100 << 16 | 1),
        KOR_CONSTANT(kAudioChannelLayoutTag_Stereo, 101 << 16 | 2),
        KOR_CONSTANT(kAudioChannelLayoutTag_Binaural, 106 << 16 | 2),
        KOR_CONSTANT(kAudioChannelLayoutTag_Ambisonic_B_Format, 107 << 16 | 4),
        KOR_CONSTANT(kAudioChannelLayoutTag_Quadraphonic, 108 << 16 | 4),
        KOR_CONSTANT(kAudioChannelLayoutTag_Pentagonal, 109 << 16 | 5),
        KOR_CONSTANT(kAudioChannelLayoutTag_Hexagonal, 110 << 16 | 6),
        KOR_CONSTANT(kAudioChannelLayoutTag_Octagonal, 111 << 16 | 8),
        KOR_CONSTANT(kAudioChannelLayoutTag_MPEG_5_0_B, 118 << 16 | 5),
        KOR_CONSTANT(kAudioChannelLayoutTag_AudioUnit_6_0, 139 << 16 | 6),
        KOR_CONSTANT(kAudioChannelLayoutTag_AudioUnit_7_0, 140 << 16 | 7),
        KOR_CONSTANT(kAudioChannelLayoutTag_AudioUnit_7_0_Front, 148 << 16 | 7),
        KOR_CONSTANT(kAudioChannelLayoutTag_MPEG_5_1_A, 121 << 16 | 6),
        KOR_CONSTANT(kAudioChannelLayoutTag_MPEG_6_1_A, 125 << 16 | 7),
        KOR_CONSTANT(kAudioChannelLayoutTag_MPEG_7_1_C, 128 << 16 | 8),
        KOR_CONSTANT(kAudioChannelLayoutTag_MPEG_7_1_A, 126 << 16 | 8),
        // Type codes: the first character in the most significant byte.
        KOR_CONSTANT(kAudioUnitType_Effect, 0x61756678),
        KOR_CONSTANT(kAudioUnitCarbonViewComponentType, 0x61757677),
        KOR_CONSTANT(OSTypeCode("Krvl"), 0x4B72766C),
        KOR_CONSTANT(OSTypeCode("9qkx"), 0x39716B78),
        // Component selectors.
        KOR_CONSTANT(kComponentOpenSelect, -1),
        KOR_CONSTANT(kComponentCloseSelect, -2),
        // Layout sizes: a 12-byte header and 20 bytes per channel description.
        KOR_CONSTANT(AudioChannelLayoutSize(0), 12),
        KOR_CONSTANT(AudioChannelLayoutSize(1), 32),
        KOR_CONSTANT(AudioChannelLayoutSize(2), 52),
        KOR_CONSTANT(sizeof(AudioChannelLayout), 32),
    };
    // Every row is checked on its own, and a failure names the row. For the combined
    // parameter-flags row, that name is the whole OR expression.
    for (const Constant& c : constants)
        EXPECT_EQ(c.value, c.expected) << c.name;
}

TEST(AudioUnitConstants, PropertyIdsAndResultCodesAreDistinct) {
    // Lists every property id, including ones the number table does not pin, such as
    // MakeConnection and TailTime.
    const AudioUnitPropertyID properties[] = {
        kAudioUnitProperty_ClassInfo,
        kAudioUnitProperty_MakeConnection,
        kAudioUnitProperty_SampleRate,
        kAudioUnitProperty_ParameterList,
        kAudioUnitProperty_ParameterInfo,
        kAudioUnitProperty_StreamFormat,
        kAudioUnitProperty_ElementCount,
        kAudioUnitProperty_Latency,
        kAudioUnitProperty_SupportedNumChannels,
        kAudioUnitProperty_MaximumFramesPerSlice,
        kAudioUnitProperty_GetUIComponentList,
        kAudioUnitProperty_AudioChannelLayout,
        kAudioUnitProperty_TailTime,
        kAudioUnitProperty_BypassEffect,
        kAudioUnitProperty_SetRenderCallback,
        kAudioUnitProperty_FactoryPresets,
        kAudioUnitProperty_HostCallbacks,
        kAudioUnitProperty_InPlaceProcessing,
        kAudioUnitProperty_SupportedChannelLayoutTags,
        kAudioUnitProperty_ParameterStringFromValue,
        kAudioUnitProperty_PresentPreset,
        kAudioUnitProperty_OfflineRender,
        kAudioUnitProperty_ParameterValueFromString,
    };
    // A set drops duplicates, so equal sizes mean no two property ids share a number.
    EXPECT_EQ(std::set<AudioUnitPropertyID>(std::begin(properties), std::end(properties)).size(),
              std::size(properties));
    // Includes PropertyNotWritable, CannotDoInCurrentContext and Initialized, whose numbers the
    // table does not pin, so they are at least kept from colliding with the other result codes.
    const OSStatus results[] = {
        kAudio_ParamError,
        kAudio_MemFullError,
        kAudioUnitErr_InvalidProperty,
        kAudioUnitErr_InvalidParameter,
        kAudioUnitErr_InvalidElement,
        kAudioUnitErr_NoConnection,
        kAudioUnitErr_FailedInitialization,
        kAudioUnitErr_TooManyFramesToProcess,
        kAudioUnitErr_FormatNotSupported,
        kAudioUnitErr_Uninitialized,
        kAudioUnitErr_InvalidScope,
        kAudioUnitErr_PropertyNotWritable,
        kAudioUnitErr_CannotDoInCurrentContext,
        kAudioUnitErr_InvalidPropertyValue,
        kAudioUnitErr_Initialized,
    };
    // As with the properties, a smaller set would mean two result codes share a number.
    EXPECT_EQ(std::set<OSStatus>(std::begin(results), std::end(results)).size(), std::size(results));
}

} // namespace
