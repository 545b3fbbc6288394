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
constexpr AUChannelInfo kGainChannelPairs[] = {{1, 1}, {1, 2}, {2, 2}};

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
