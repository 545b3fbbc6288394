#pragma once
// What the tests and the gain effect module agree on: the module's exported names,
// its codes and the private properties through which a test looks inside it.
//
// The module is a plug-in module built like the product's: a gain effect and its
// view, on the Audio Unit base classes, linked against the platform library only,
// exporting its entry points and nothing of its insides.
#include "Platform/AudioUnit/AudioUnit.h"

namespace kortest {

// Exported names.
constexpr const char* kGainEffectEntryName = "GainEffectEntry";
constexpr const char* kGainViewEntryName = "GainViewEntry";
// int (): the number of gain effects alive in the process.
constexpr const char* kGainLiveInstancesName = "GainEffectLiveInstances";

// The description the effect gives itself when it opens.
constexpr OSType kGainType = kAudioUnitType_Effect;
constexpr OSType kGainSubType = OSTypeCode("gain");
constexpr OSType kGainManufacturer = OSTypeCode("Krtt");
// Opened with one of these subtypes, the constructor throws: an OSErr -50, or
// std::bad_alloc.
constexpr OSType kGainThrowOSErrSubType = OSTypeCode("thro");
constexpr OSType kGainThrowBadAllocSubType = OSTypeCode("thrm");
constexpr ComponentResult kGainVersion = 0x00010203;

// Global parameters: 0 the gain (linear, 0 to 4, default 1). Setting the global
// parameters 900 to 903 throws, in that order: std::bad_alloc, an OSErr -50, an
// std::runtime_error, the OSStatus kAudioUnitErr_InvalidElement.
constexpr AudioUnitParameterID kGainParameter = 0;
constexpr AudioUnitParameterID kGainThrowFirst = 900;

// The channel pairs the effect takes.
constexpr AUChannelInfo kGainChannelPairs[] = {{1, 1}, {1, 2}, {2, 2}, {6, 6}, {8, 8}};

// The text of a gain value (properties 33 and 38) is its level in decibels with one
// decimal ("-6.0"; "-inf" for 0); a text that is no number reads as the default gain.
// Factory presets, numbered from 0: "Unity" (1), "Half" (0.5), "Double" (2).
constexpr const char* kGainFactoryPresetNames[] = {"Unity", "Half", "Double"};
constexpr Float32 kGainFactoryPresetGains[] = {1.0f, 0.5f, 2.0f};
// The tail the effect reports (seconds).
constexpr Float64 kGainTailSeconds = 0.1;
// With this environment variable set to a frame count when an instance opens, the
// instance delays its output by that many frames and reports them as its latency.
constexpr const char* kGainDelayVariable = "KOR_GAIN_DELAY_FRAMES";
// With this one set to "FRAME:SAMPLES" when an instance opens, the render call that
// processes frame FRAME (counted over all calls) takes on a reported latency of
// SAMPLES more, and announces it as a latency change does (no delay is added).
constexpr const char* kGainLatencyChangeVariable = "KOR_GAIN_LATENCY_CHANGE";
// The class-info state also holds the gain under "KorPluginState", as a compressed
// chunk: "aprs", the uint32 byte count of the record, the Adler-32 of those 4 bytes,
// then the zlib stream of the record, which is the gain as a little-endian float.
// Restoring applies it after the base's values; a damaged one is ignored.

// The view: a user pane of this size at the location the host gives, inside its
// control, drawn in one grey shade; a timer on the main event loop steps the
// shade every kGainViewTickSeconds and asks for a redraw.
constexpr int kGainViewWidth = 100;
constexpr int kGainViewHeight = 20;
constexpr double kGainViewTickSeconds = 0.1;
constexpr UInt8 GainViewShade(int ticks) { return static_cast<UInt8>(40 + 20 * (ticks % 10)); }

// Private properties (global scope).
enum : AudioUnitPropertyID {
    // UInt32, set: the latency in samples that the next render call takes on; it
    // tells the host through the latency property's listeners.
    kGainProperty_Latency = 64100,
    // GainRenderRecord, get: what the last render call did.
    kGainProperty_LastRender = 64101,
    // UInt32 event type, set: the effect sends that parameter event for its gain
    // parameter through AUEventListenerNotify.
    kGainProperty_Notify = 64102,
};

// What one render call did: its ProcessBufferLists slices (the first 16), the gain
// each slice applied, and whether input and output shared their buffers.
struct GainRenderRecord {
    UInt32 slices;
    UInt32 frames[16];
    Float32 gains[16];
    UInt32 inPlace;
};

} // namespace kortest
