#pragma once
// The Audio Unit interface: types, constants and the host's calls, in the form the
// system's code names them. One header serves the plug-in module and the host, so
// both sides always agree on every number.
//
// The host opens an instance from a module's entry function (Components.h), then
// configures its buses with properties, initialises it, renders, sets parameters
// (also scheduled at frames of the next render call), listens to properties and
// parameter events, and closes it. Each call goes through the instance's entry
// function with the selector and argument record below; the plug-in side answers
// through its base classes (AUBase.h and the classes built on it).
//
// Byte order: standard property data and streams are in the processor's order
// (kAudioFormatFlagsNativeEndian is 0 here); kAudioFormatFlagIsBigEndian marks the
// foreign order.
#include "Platform/AudioUnit/Components.h"
#include "Platform/CoreFoundation.h"
#include "Platform/MacControls.h"
#include "Platform/MacTypes.h"
#include "Platform/MacWindows.h"

#include <cstddef>

typedef ComponentInstance AudioUnit;
typedef ComponentInstance AudioUnitCarbonView;
typedef UInt32 AudioUnitPropertyID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitParameterID;
typedef Float32 AudioUnitParameterValue;
typedef UInt32 AudioUnitRenderActionFlags;
typedef UInt32 AudioUnitParameterUnit;
typedef UInt32 AudioUnitParameterOptions;
typedef UInt32 AudioUnitEventType;
typedef UInt32 AUParameterEventType;
typedef UInt32 AudioFormatID;
typedef UInt32 AudioFormatFlags;
typedef UInt32 AudioChannelLayoutTag;
typedef UInt32 AudioChannelLabel;
typedef UInt32 AudioChannelBitmap;
typedef UInt32 AudioChannelFlags;

// ---- Component types ----

constexpr OSType kAudioUnitType_Effect = OSTypeCode("aufx");
constexpr OSType kAudioUnitType_MusicEffect = OSTypeCode("aumf");
constexpr OSType kAudioUnitCarbonViewComponentType = OSTypeCode("auvw");

// ---- Scopes ----

enum : AudioUnitScope {
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2,
};

// ---- Properties (data in the processor's byte order) ----

enum : AudioUnitPropertyID {
    // CFPropertyListRef: get gives a new class-info dictionary (the caller releases
    // it); set restores one.
    kAudioUnitProperty_ClassInfo = 0,
    // AudioUnitConnection, set on an input bus: its source.
    kAudioUnitProperty_MakeConnection = 1,
    // Float64, input or output bus.
    kAudioUnitProperty_SampleRate = 2,
    // AudioUnitParameterID[], per scope.
    kAudioUnitProperty_ParameterList = 3,
    // AudioUnitParameterInfo, scope with the parameter id as element.
    kAudioUnitProperty_ParameterInfo = 4,
    // AudioStreamBasicDescription, input or output bus.
    kAudioUnitProperty_StreamFormat = 8,
    // UInt32, per scope.
    kAudioUnitProperty_ElementCount = 11,
    // Float64 seconds, global.
    kAudioUnitProperty_Latency = 12,
    // AUChannelInfo[], global.
    kAudioUnitProperty_SupportedNumChannels = 13,
    // UInt32, global.
    kAudioUnitProperty_MaximumFramesPerSlice = 14,
    // ComponentDescription[], global: the view components.
    kAudioUnitProperty_GetUIComponentList = 18,
    // AudioChannelLayout (12 + 20 x descriptions bytes), input or output bus; set with
    // no data removes it.
    kAudioUnitProperty_AudioChannelLayout = 19,
    // Float64 seconds, global.
    kAudioUnitProperty_TailTime = 20,
    // UInt32, global: non-zero bypasses the effect.
    kAudioUnitProperty_BypassEffect = 21,
    // AURenderCallbackStruct, set on an input bus.
    kAudioUnitProperty_SetRenderCallback = 23,
    // CFArrayRef of AUPreset*, global: get gives a new array (the caller releases it;
    // the records stay the unit's).
    kAudioUnitProperty_FactoryPresets = 24,
    // HostCallbackInfo, global.
    kAudioUnitProperty_HostCallbacks = 27,
    // UInt32, global: non-zero lets input and output share their buffers.
    kAudioUnitProperty_InPlaceProcessing = 29,
    // AudioChannelLayoutTag[], input or output bus.
    kAudioUnitProperty_SupportedChannelLayoutTags = 32,
    // AudioUnitParameterStringFromValue, global.
    kAudioUnitProperty_ParameterStringFromValue = 33,
    // AUPreset, global: get gives the present preset with its name retained (the
    // caller releases it); set chooses a factory preset (number >= 0) or names the
    // present state (number < 0).
    kAudioUnitProperty_PresentPreset = 36,
    // UInt32, global: non-zero while the host renders offline.
    kAudioUnitProperty_OfflineRender = 37,
    // AudioUnitParameterValueFromString, global.
    kAudioUnitProperty_ParameterValueFromString = 38,
};

// ---- Result codes ----

enum : OSStatus {
    kAudio_ParamError = -50,
    kAudio_MemFullError = -108,
    kAudioUnitErr_InvalidProperty = -10879,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_InvalidElement = -10877,
    kAudioUnitErr_NoConnection = -10876,
    kAudioUnitErr_FailedInitialization = -10875,
    kAudioUnitErr_TooManyFramesToProcess = -10874,
    kAudioUnitErr_FormatNotSupported = -10868,
    kAudioUnitErr_Uninitialized = -10867,
    kAudioUnitErr_InvalidScope = -10866,
    kAudioUnitErr_PropertyNotWritable = -10865,
    kAudioUnitErr_CannotDoInCurrentContext = -10863,
    kAudioUnitErr_InvalidPropertyValue = -10851,
    kAudioUnitErr_Initialized = -10849,
};

// ---- Stream formats ----

constexpr AudioFormatID kAudioFormatLinearPCM = OSTypeCode("lpcm");

enum : AudioFormatFlags {
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsBigEndian = 1u << 1,
    kAudioFormatFlagIsSignedInteger = 1u << 2,
    kAudioFormatFlagIsPacked = 1u << 3,
    kAudioFormatFlagIsNonInterleaved = 1u << 5,
    // This processor's order: little-endian, so no flag.
    kAudioFormatFlagsNativeEndian = 0,
    kAudioFormatFlagsNativeFloatPacked = kAudioFormatFlagIsFloat | kAudioFormatFlagsNativeEndian |
                                         kAudioFormatFlagIsPacked,
};

struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    AudioFormatID mFormatID;
    AudioFormatFlags mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};

// The canonical format of an effect's bus: 32-bit float, native order, packed,
// one buffer per channel.
AudioStreamBasicDescription AudioStreamFormatFloat32NonInterleaved(Float64 sampleRate, UInt32 channels);
// Whether two formats are the same in every field.
bool AudioStreamFormatsEqual(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b);

// ---- Buffers and time ----

struct AudioBuffer {
    UInt32 mNumberChannels;
    UInt32 mDataByteSize;
    void* mData;
};

// A list of mNumberBuffers buffers, allocated with room for all of them
// (AudioBufferListSize).
struct AudioBufferList {
    UInt32 mNumberBuffers;
    AudioBuffer mBuffers[1];
};
constexpr size_t AudioBufferListSize(UInt32 numberBuffers) {
    return offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * (numberBuffers > 0 ? numberBuffers : 1);
}

enum : UInt32 {
    kAudioTimeStampSampleTimeValid = 1u << 0,
    kAudioTimeStampHostTimeValid = 1u << 1,
};

struct AudioTimeStamp {
    Float64 mSampleTime;
    UInt64 mHostTime;
    Float64 mRateScalar;
    UInt32 mFlags;
    UInt32 mReserved;
};

enum : AudioUnitRenderActionFlags {
    kAudioUnitRenderAction_PreRender = 1u << 2,
    kAudioUnitRenderAction_PostRender = 1u << 3,
    // The buffers hold silence (set by whoever filled them).
    kAudioUnitRenderAction_OutputIsSilence = 1u << 4,
};

// Fills ioData for an input bus: frames of the bus's format.
typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber, UInt32 inNumberFrames,
                                     AudioBufferList* ioData);

struct AURenderCallbackStruct {
    AURenderCallback inputProc;
    void* inputProcRefCon;
};

struct AudioUnitConnection {
    AudioUnit sourceAudioUnit;
    UInt32 sourceOutputNumber;
    UInt32 destInputNumber;
};

// ---- Channels and layouts ----

// A channel configuration of an effect: input and output channel counts.
struct AUChannelInfo {
    SInt16 inChannels;
    SInt16 outChannels;
};

enum : AudioChannelLabel {
    kAudioChannelLabel_Unused = 0,
    kAudioChannelLabel_Left = 1,
    kAudioChannelLabel_Right = 2,
    kAudioChannelLabel_Unknown = 0xFFFFFFFFu,
};

struct AudioChannelDescription {
    AudioChannelLabel mChannelLabel;
    AudioChannelFlags mChannelFlags;
    Float32 mCoordinates[3];
};

// A layout: a tag whose low 16 bits count its channels, or a bitmap, or a list of
// channel descriptions. Its size is 12 + 20 x mNumberChannelDescriptions bytes.
struct AudioChannelLayout {
    AudioChannelLayoutTag mChannelLayoutTag;
    AudioChannelBitmap mChannelBitmap;
    UInt32 mNumberChannelDescriptions;
    AudioChannelDescription mChannelDescriptions[1];
};
constexpr UInt32 kAudioChannelLayoutHeaderSize = 12;
constexpr UInt32 AudioChannelLayoutSize(UInt32 numberDescriptions) {
    return kAudioChannelLayoutHeaderSize + static_cast<UInt32>(sizeof(AudioChannelDescription)) * numberDescriptions;
}
static_assert(sizeof(AudioChannelDescription) == 20);
static_assert(offsetof(AudioChannelLayout, mChannelDescriptions) == kAudioChannelLayoutHeaderSize);

constexpr AudioChannelLayoutTag AudioChannelLayoutTagMake(UInt32 number, UInt32 channels) {
    return number << 16 | channels;
}
enum : AudioChannelLayoutTag {
    kAudioChannelLayoutTag_UseChannelDescriptions = AudioChannelLayoutTagMake(0, 0),
    kAudioChannelLayoutTag_UseChannelBitmap = AudioChannelLayoutTagMake(1, 0),
    kAudioChannelLayoutTag_Mono = AudioChannelLayoutTagMake(100, 1),
    kAudioChannelLayoutTag_Stereo = AudioChannelLayoutTagMake(101, 2),
    kAudioChannelLayoutTag_Binaural = AudioChannelLayoutTagMake(106, 2),
    kAudioChannelLayoutTag_Ambisonic_B_Format = AudioChannelLayoutTagMake(107, 4),
    kAudioChannelLayoutTag_Quadraphonic = AudioChannelLayoutTagMake(108, 4),
    kAudioChannelLayoutTag_Pentagonal = AudioChannelLayoutTagMake(109, 5),
    kAudioChannelLayoutTag_Hexagonal = AudioChannelLayoutTagMake(110, 6),
    kAudioChannelLayoutTag_Octagonal = AudioChannelLayoutTagMake(111, 8),
    kAudioChannelLayoutTag_MPEG_5_0_B = AudioChannelLayoutTagMake(118, 5),
    kAudioChannelLayoutTag_MPEG_5_1_A = AudioChannelLayoutTagMake(121, 6),
    kAudioChannelLayoutTag_MPEG_6_1_A = AudioChannelLayoutTagMake(125, 7),
    kAudioChannelLayoutTag_MPEG_7_1_A = AudioChannelLayoutTagMake(126, 8),
    kAudioChannelLayoutTag_MPEG_7_1_C = AudioChannelLayoutTagMake(128, 8),
    kAudioChannelLayoutTag_AudioUnit_6_0 = AudioChannelLayoutTagMake(139, 6),
    kAudioChannelLayoutTag_AudioUnit_7_0 = AudioChannelLayoutTagMake(140, 7),
    kAudioChannelLayoutTag_AudioUnit_7_0_Front = AudioChannelLayoutTagMake(148, 7),
};

// ---- Parameters ----

enum : AudioUnitParameterUnit {
    kAudioUnitParameterUnit_Generic = 0,
    kAudioUnitParameterUnit_Decibels = 13,
    kAudioUnitParameterUnit_LinearGain = 14,
    kAudioUnitParameterUnit_CustomUnit = 26,
};

enum : AudioUnitParameterOptions {
    // Whoever receives the info releases cfNameString and unitName (each when not null).
    kAudioUnitParameterFlag_CFNameRelease = 1u << 4,
    kAudioUnitParameterFlag_ValuesHaveStrings = 1u << 21,
    kAudioUnitParameterFlag_HasCFNameString = 1u << 27,
    kAudioUnitParameterFlag_IsReadable = 1u << 30,
    kAudioUnitParameterFlag_IsWritable = 1u << 31,
};

struct AudioUnitParameterInfo {
    char name[52];
    CFStringRef unitName;
    UInt32 clumpID;
    CFStringRef cfNameString;
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    AudioUnitParameterOptions flags;
};

// Property 33: the text of a value (null inValue: the current value); outString is
// the caller's to release.
struct AudioUnitParameterStringFromValue {
    AudioUnitParameterID inParamID;
    const AudioUnitParameterValue* inValue;
    CFStringRef outString;
};

// Property 38: the value of a text.
struct AudioUnitParameterValueFromString {
    AudioUnitParameterID inParamID;
    CFStringRef inString;
    AudioUnitParameterValue outValue;
};

// A parameter change at a frame of the next render call.
enum : AUParameterEventType {
    kParameterEvent_Immediate = 1,
    kParameterEvent_Ramped = 2,
};

struct AudioUnitParameterEvent {
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterID parameter;
    AUParameterEventType eventType;
    union {
        struct {
            SInt32 startBufferOffset;
            UInt32 durationInFrames;
            AudioUnitParameterValue startValue;
            AudioUnitParameterValue endValue;
        } ramp;
        struct {
            UInt32 bufferOffset;
            AudioUnitParameterValue value;
        } immediate;
    } eventValues;
};

// ---- Presets ----

struct AUPreset {
    SInt32 presetNumber;
    CFStringRef presetName;
};

// ---- Host callbacks ----

typedef OSStatus (*HostCallback_GetBeatAndTempo)(void* inHostUserData, Float64* outCurrentBeat,
                                                 Float64* outCurrentTempo);
struct HostCallbackInfo {
    void* hostUserData;
    HostCallback_GetBeatAndTempo beatAndTempoProc;
};

// ---- Events for listeners ----

enum : AudioUnitEventType {
    kAudioUnitEvent_ParameterValueChange = 0,
    kAudioUnitEvent_BeginParameterChangeGesture = 1,
    kAudioUnitEvent_EndParameterChangeGesture = 2,
};

// As a parameter id in a listener's event: every parameter of the unit.
constexpr AudioUnitParameterID kAUParameterListener_AnyParameter = 0xFFFFFFFFu;

struct AudioUnitParameter {
    AudioUnit mAudioUnit;
    AudioUnitParameterID mParameterID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

struct AudioUnitEvent {
    AudioUnitEventType mEventType;
    union {
        AudioUnitParameter mParameter;
    } mArgument;
};

// ---- Selectors and their argument records ----

enum : SInt16 {
    kAudioUnitInitializeSelect = 1,
    kAudioUnitUninitializeSelect = 2,
    kAudioUnitGetPropertyInfoSelect = 3,
    kAudioUnitGetPropertySelect = 4,
    kAudioUnitSetPropertySelect = 5,
    kAudioUnitGetParameterSelect = 6,
    kAudioUnitSetParameterSelect = 7,
    kAudioUnitResetSelect = 9,
    kAudioUnitRenderSelect = 14,
    kAudioUnitScheduleParametersSelect = 17,
    kMusicDeviceMIDIEventSelect = 0x0101,
    // Of a view component.
    kAudioUnitCarbonViewCreateSelect = 1,
};

struct AudioUnitGetPropertyInfoArgs {
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
    UInt32* outDataSize;
    Boolean* outWritable;
};
struct AudioUnitGetPropertyArgs {
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
    void* outData;
    UInt32* ioDataSize;
};
struct AudioUnitSetPropertyArgs {
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
    const void* inData;
    UInt32 inDataSize;
};
struct AudioUnitGetParameterArgs {
    AudioUnitParameterID id;
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterValue* outValue;
};
struct AudioUnitSetParameterArgs {
    AudioUnitParameterID id;
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterValue value;
    UInt32 bufferOffset;
};
struct AudioUnitResetArgs {
    AudioUnitScope scope;
    AudioUnitElement element;
};
struct AudioUnitRenderArgs {
    AudioUnitRenderActionFlags* ioActionFlags;
    const AudioTimeStamp* inTimeStamp;
    UInt32 inOutputBusNumber;
    UInt32 inNumberFrames;
    AudioBufferList* ioData;
};
struct AudioUnitScheduleParametersArgs {
    const AudioUnitParameterEvent* events;
    UInt32 count;
};
struct MusicDeviceMIDIEventArgs {
    UInt32 status;
    UInt32 data1;
    UInt32 data2;
    UInt32 offsetSampleFrame;
};
struct Float32Point {
    Float32 x;
    Float32 y;
};
struct AudioUnitCarbonViewCreateArgs {
    AudioUnit audioUnit;
    WindowRef window;
    ControlRef parentControl;
    const Float32Point* location;
    const Float32Point* size;
    ControlRef* outControl;
};

// ---- The host's calls ----

OSStatus AudioUnitInitialize(AudioUnit unit);
OSStatus AudioUnitUninitialize(AudioUnit unit);
// The size of the property's data and whether it can be set; either output may be null.
OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, UInt32* outDataSize, Boolean* outWritable);
// Copies the property's data into outData, which holds *ioDataSize bytes; a smaller
// buffer than the data needs gives kAudio_ParamError, null outData asks only the size.
// *ioDataSize becomes the data's size.
OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* outData, UInt32* ioDataSize);
OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* inData, UInt32 inDataSize);

// Property listeners, kept in the instance's record: the unit calls them, on the
// thread where the property changed (the latency also on the render thread).
typedef void (*AudioUnitPropertyListenerProc)(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement);
// At most kAudioUnitMaxPropertyListeners per instance (more: kAudio_MemFullError);
// the same listener and data twice count once.
constexpr UInt32 kAudioUnitMaxPropertyListeners = 64;
OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                      void* refCon);
OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                     AudioUnitPropertyListenerProc proc, void* refCon);

OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue);
OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value, UInt32 bufferOffset);
// Changes for the next render call: each is applied at its frame, between slices
// (immediate events only; at most kAudioUnitMaxScheduledParameters per render call).
constexpr UInt32 kAudioUnitMaxScheduledParameters = 1024;
OSStatus AudioUnitScheduleParameters(AudioUnit unit, const AudioUnitParameterEvent* events, UInt32 count);
OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element);
// Renders inNumberFrames frames of output bus inOutputBusNumber into ioData, which has
// one buffer per channel (one for an interleaved format) of at least the frames'
// bytes; a buffer with null mData receives the unit's own buffer.
OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                         AudioBufferList* ioData);
OSStatus MusicDeviceMIDIEvent(AudioUnit unit, UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                              UInt32 inOffsetSampleFrame);

// A view component shows itself for the unit inside the host's window and control.
OSStatus AudioUnitCarbonViewCreate(AudioUnitCarbonView view, AudioUnit unit, WindowRef window,
                                   ControlRef parentControl, const Float32Point* location,
                                   const Float32Point* size, ControlRef* outControl);

// ---- Parameter event listeners (process-wide) ----
//
// A listener is a function with its data; the host registers the events it wants
// (event type, unit, parameter, scope, element; kAUParameterListener_AnyParameter
// for all parameters). AUEventListenerNotify delivers an event to every listener
// registered for it, at once, on the calling thread; for a value change the value
// is read back from the unit (AudioUnitGetParameter). It allocates nothing while
// at most 16 registrations take the event (a plug-in notifies from its render
// thread). After
// AUEventListenerDispose returns, the listener is not called again.

typedef struct OpaqueAUEventListener* AUEventListenerRef;
typedef void (*AUEventListenerProc)(void* inCallbackRefCon, void* inObject, const AudioUnitEvent* inEvent,
                                    UInt64 inEventHostTime, AudioUnitParameterValue inParameterValue);

OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* refCon, AUEventListenerRef* outListener);
OSStatus AUEventListenerDispose(AUEventListenerRef listener);
// inObject is handed back to the listener with each event.
OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* inObject, const AudioUnitEvent* inEvent);
OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* inObject, const AudioUnitEvent* inEvent);
// Delivers the event; the sending listener with the sending object (when given) is
// left out.
OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject,
                               const AudioUnitEvent* inEvent);
