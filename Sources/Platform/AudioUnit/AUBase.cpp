/*
 * Implements the base of an audio unit: it answers the component calls a host makes (life cycle,
 * properties, parameters, scheduled parameter events and rendering) and keeps the unit's scopes,
 * buses, preset name and saved state. ComponentEntryDispatch is the single entry: it checks the
 * argument block, calls the matching Do… or virtual method, and turns any OSStatus thrown by scope
 * or element lookups into the call's result. Property reads go through GetPropertyInfo for size
 * and scope checks before GetProperty writes the value. A BusyGuard shared through mBusy,
 * mBusyThread, mBusyRendering and mBusyDepth keeps reconfiguring calls (initialise, uninitialise,
 * reset, format and frame-limit changes) from running at the same time as a render call. Events
 * scheduled by DoScheduleParameters are kept sorted for the next DoRender and dropped when it
 * returns.
 */
#include "Platform/AudioUnit/AUBase.h"

#include "Platform/AudioUnit/CAAudioChannelLayout.h"
#include "Platform/AudioUnit/ComponentInstanceRecord.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Shared by every unit in the process: when set, ValidFormat also admits 64-bit samples and
// interleaved layouts.
std::atomic<bool> WideFormatsForTesting{false};

// The class-info dictionary's format version.
constexpr SInt32 kClassInfoVersion = 0;
// The "data" entry: uint32 count, then per parameter uint32 id and the value's
// float32 bits, all little-endian.
constexpr CFIndex kMaxSavedParameters = 65536;

// Returns kAudioUnitErr_InvalidScope unless scope equals wanted; callers assign the result and
// return it when it is not noErr.
OSStatus requireScope(AudioUnitScope scope, AudioUnitScope wanted) {
    if (scope != wanted)
        return kAudioUnitErr_InvalidScope;
    return noErr;
}

// Input and output are the only scopes that hold buses.
OSStatus requireBus(AudioUnitScope scope) {
    if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
        return kAudioUnitErr_InvalidScope;
    return noErr;
}

// Copies through memcpy so host data needs no particular alignment and no pointer cast to T is
// dereferenced.
template <typename T> T readValue(const void* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

template <typename T> void writeValue(void* data, const T& value) { std::memcpy(data, &value, sizeof value); }

// Appends the low byte first, so 0x01020304 becomes 04 03 02 01 whatever the host's byte order.
void putLE32(std::vector<UInt8>& bytes, UInt32 value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<UInt8>(value >> (8 * i)));
}

// Inverse of putLE32: bytes 04 03 02 01 give 0x01020304.
UInt32 getLE32(const UInt8* bytes) {
    return static_cast<UInt32>(bytes[0]) | static_cast<UInt32>(bytes[1]) << 8 | static_cast<UInt32>(bytes[2]) << 16 |
           static_cast<UInt32>(bytes[3]) << 24;
}

// The dictionary retains the number, so the reference from CFNumberCreate is released here.
void setNumber(CFMutableDictionaryRef dictionary, CFStringRef key, SInt32 value) {
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
    CFDictionarySetValue(dictionary, key, number);
    CFRelease(number);
}

// The 32-bit number under key, exactly; false when it is missing, not a number or
// not a 32-bit integer.
bool getNumber(CFDictionaryRef dictionary, CFStringRef key, SInt32& value) {
    // A missing key yields null; a value of another type is rejected before it is read as a
    // number.
    const void* item = CFDictionaryGetValue(dictionary, key);
    if (item == nullptr || CFGetTypeID(item) != CFNumberGetTypeID())
        return false;
    return CFNumberGetValue(static_cast<CFNumberRef>(item), kCFNumberSInt32Type, &value);
}

// Zeroes each buffer over its stated byte size; buffers with no data pointer are skipped rather
// than written.
void silence(AudioBufferList& list) {
    for (UInt32 i = 0; i < list.mNumberBuffers; ++i)
        if (list.mBuffers[i].mData != nullptr)
            std::memset(list.mBuffers[i].mData, 0, list.mBuffers[i].mDataByteSize);
}

} // namespace

// Holds the unit for a render call (never waiting) or for a reconfiguration
// (waiting for a render call to end). Re-entrant for a reconfiguration on the
// thread that holds it; a render call nested in the unit's own call, and a
// reconfiguration from inside a render call, are refused.
class AUBase::BusyGuard {
public:
    // kRender tries once and gives up; kReconfigure waits until the unit is free.
    enum Kind { kRender, kReconfigure };

    // A thread already holding the unit only stacks another reconfiguration, and only when its
    // hold is not for rendering; every other nesting is refused at once without touching the
    // shared state.
    BusyGuard(AUBase& unit, Kind kind) : unit_(unit) {
        const std::thread::id me = std::this_thread::get_id();
        if (unit_.mBusyThread.load() == me) {
            if (kind == kReconfigure && !unit_.mBusyRendering) {
                ++unit_.mBusyDepth;
                acquired_ = true;
            } else {
                result_ = kAudioUnitErr_CannotDoInCurrentContext;
            }
            return;
        }
        // compare_exchange overwrites expected with the current value on failure, so it is reset
        // to false before each retry.
        bool expected = false;
        if (kind == kRender) {
            if (!unit_.mBusy.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
                result_ = kAudioUnitErr_CannotDoInCurrentContext;
                return;
            }
        } else {
            while (!unit_.mBusy.compare_exchange_weak(expected, true, std::memory_order_acquire)) {
                expected = false;
                std::this_thread::yield();
            }
        }
        // The owner, kind and depth are written after the flag is won, so only the holding thread
        // writes them.
        unit_.mBusyThread.store(me);
        unit_.mBusyRendering = kind == kRender;
        unit_.mBusyDepth = 1;
        acquired_ = true;
    }
    // A refused guard leaves the state untouched; an acquired one releases the unit only when the
    // outermost hold ends, clearing the owner before the flag so a new holder never sees a stale
    // owner.
    ~BusyGuard() {
        if (!acquired_)
            return;
        if (--unit_.mBusyDepth == 0) {
            unit_.mBusyThread.store(std::thread::id());
            unit_.mBusy.store(false, std::memory_order_release);
        }
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

    // When false, result() holds the error the caller returns.
    bool acquired() const { return acquired_; }
    OSStatus result() const { return result_; }

private:
    // The unit whose busy state this guard takes and releases.
    AUBase& unit_;
    // Set only once the guard holds the unit, so the destructor releases only what it took.
    bool acquired_ = false;
    // kAudioUnitErr_CannotDoInCurrentContext when refused; noErr otherwise.
    OSStatus result_ = noErr;
};

// The default of 1024 frames per slice holds until a host sets
// kAudioUnitProperty_MaximumFramesPerSlice before initialising.
AUBase::AUBase(ComponentInstance instance, UInt32 numInputElements, UInt32 numOutputElements)
    : ComponentBase(instance), mInitialInputs(numInputElements), mInitialOutputs(numOutputElements),
      mMaxFramesPerSlice(1024) {
    // Each scope starts with no elements; CreateElements gives them their counts.
    mScopes[kAudioUnitScope_Global].Initialize(this, kAudioUnitScope_Global, 0);
    mScopes[kAudioUnitScope_Input].Initialize(this, kAudioUnitScope_Input, 0);
    mScopes[kAudioUnitScope_Output].Initialize(this, kAudioUnitScope_Output, 0);
    // A negative preset number marks a user preset with this name.
    mPresentPreset.presetName = CFSTR("Untitled");
    // Reserving the maximum lets DoScheduleParameters insert up to the limit without reallocating.
    mScheduledEvents.reserve(kAudioUnitMaxScheduledParameters);
}

AUBase::~AUBase() {
    // The preset name is held with a reference that SetAFactoryPresetAsCurrent swaps; the last one
    // is released here.
    if (mPresentPreset.presetName != nullptr)
        CFRelease(mPresentPreset.presetName);
}

// Runs once the object is fully built, so the element counts are set outside the constructor.
void AUBase::PostConstructor() { CreateElements(); }

// A second call returns without changing the scopes.
void AUBase::CreateElements() {
    if (mElementsCreated)
        return;
    // The global scope always holds exactly one element, the one Globals() returns for saved
    // state.
    mScopes[kAudioUnitScope_Global].SetNumberOfElements(1);
    mScopes[kAudioUnitScope_Input].SetNumberOfElements(mInitialInputs);
    mScopes[kAudioUnitScope_Output].SetNumberOfElements(mInitialOutputs);
    mElementsCreated = true;
}

// Input and output scopes get bus elements, which GetIOElement and GetInput rely on; the global
// scope gets a plain element.
AUElement* AUBase::CreateElement(AudioUnitScope scope, AudioUnitElement) {
    switch (scope) {
    case kAudioUnitScope_Input:
        return new AUInputElement(this);
    case kAudioUnitScope_Output:
        return new AUOutputElement(this);
    default:
        return new AUElement(this);
    }
}

// ---- Life cycle ----

OSStatus AUBase::Initialize() { return noErr; }

// Does nothing here; DoUninitialize calls it only when the unit was initialised.
void AUBase::Cleanup() {}

// Does nothing here; the dispatcher calls it under a reconfigure guard.
OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement) { return noErr; }

// Holds the unit against render calls so no render sees buffers being allocated.
OSStatus AUBase::DoInitialize() {
    BusyGuard guard(*this, BusyGuard::kReconfigure);
    if (!guard.acquired())
        return guard.result();
    // Initialising an initialised unit succeeds without reallocating or calling Initialize again.
    if (IsInitialized())
        return noErr;
    // The buses' buffers first: a unit that initialises can render.
    for (AUScope* scope : {&Inputs(), &Outputs()})
        for (UInt32 i = 0; i < scope->GetNumberOfElements(); ++i)
            if (auto* bus = dynamic_cast<AUIOElement*>(scope->GetElement(i)))
                bus->AllocateBuffer(GetMaxFramesPerSlice());
    // When Initialize fails its error is returned and the unit stays uninitialised.
    const OSStatus result = Initialize();
    if (result != noErr)
        return result;
    // Set last, after buffers and Initialize, so a render call only proceeds once everything is
    // ready.
    mInitialized.store(true);
    return noErr;
}

// Takes the same guard as DoInitialize, so Cleanup never runs during a render call.
OSStatus AUBase::DoUninitialize() {
    BusyGuard guard(*this, BusyGuard::kReconfigure);
    if (!guard.acquired())
        return guard.result();
    if (IsInitialized()) {
        Cleanup();
        mInitialized.store(false);
    }
    return noErr;
}

// ---- Properties ----

OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 UInt32& outDataSize, Boolean& outWritable) {
    // A subclass that overrides this can add properties and fall back to the standard ones.
    return StandardPropertyInfo(id, scope, element, outDataSize, outWritable);
}

// Reports size and writability only; the size found here is the one DoGetProperty checks the
// caller's buffer against and returns.
OSStatus AUBase::StandardPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                      UInt32& outDataSize, Boolean& outWritable) {
    OSStatus result = noErr;
    // Cleared first so every early return reports the property as read-only.
    outWritable = false;
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        if ((result = requireScope(scope, kAudioUnitScope_Global)) != noErr)
            return result;
        // The value is a reference to the class-info dictionary, not the dictionary itself.
        outDataSize = sizeof(CFPropertyListRef);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_MakeConnection:
        if ((result = requireScope(scope, kAudioUnitScope_Input)) != noErr)
            return result;
        // The result is unused: the lookup resolves the element before a size is reported.
        GetInput(element);
        outDataSize = sizeof(AudioUnitConnection);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_SampleRate:
        if ((result = requireBus(scope)) != noErr)
            return result;
        GetIOElement(scope, element);
        outDataSize = sizeof(Float64);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_ParameterList: {
        const AUElement* holder = GetScope(scope).GetElement(element);
        // An element the scope lacks reports a size of zero; three parameters give 3 *
        // sizeof(AudioUnitParameterID).
        outDataSize = (holder != nullptr ? holder->GetNumberOfParameters() : 0) * sizeof(AudioUnitParameterID);
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo:
        // Only the scope is looked up here; the element, which names the parameter, is checked
        // when the info is read.
        GetScope(scope);
        outDataSize = sizeof(AudioUnitParameterInfo);
        return noErr;
    case kAudioUnitProperty_StreamFormat:
        if ((result = requireBus(scope)) != noErr)
            return result;
        GetIOElement(scope, element);
        outDataSize = sizeof(AudioStreamBasicDescription);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_ElementCount:
        GetScope(scope);
        outDataSize = sizeof(UInt32);
        return noErr;
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_TailTime:
        if ((result = requireScope(scope, kAudioUnitScope_Global)) != noErr)
            return result;
        // Tail time exists only when SupportsTail() says so; latency is always offered.
        if (id == kAudioUnitProperty_TailTime && !SupportsTail())
            return kAudioUnitErr_InvalidProperty;
        outDataSize = sizeof(Float64);
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
        if ((result = requireScope(scope, kAudioUnitScope_Global)) != noErr)
            return result;
        // Called with null to get the count alone; zero means the unit publishes no channel
        // configurations.
        const UInt32 count = SupportedNumChannels(nullptr);
        if (count == 0)
            return kAudioUnitErr_InvalidProperty;
        outDataSize = count * sizeof(AUChannelInfo);
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        if ((result = requireScope(scope, kAudioUnitScope_Global)) != noErr)
            return result;
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_GetUIComponentList: {
        if ((result = requireScope(scope, kAudioUnitScope_Global)) != noErr)
            return result;
        // A count of zero or below means the unit offers no custom UI, so the property does not
        // exist.
        const int count = GetNumCustomUIComponents();
        if (count <= 0)
            return kAudioUnitErr_InvalidProperty;
        outDataSize = static_cast<UInt32>(count) * sizeof(ComponentDescription);
        return noErr;
    }
    case kAudioUnitProperty_AudioChannelLayout:
        if ((result = requireBus(scope)) != noErr)
            return result;
        // A bus offering no layout tags has no layout property; otherwise the layout's own size,
        // and writability, come from the bus.
        if (GetChannelLayoutTags(scope, element, nullptr) == 0)
            return kAudioUnitErr_InvalidProperty;
        outDataSize = GetAudioChannelLayout(scope, element, nullptr, outWritable);
        return noErr;
    case kAudioUnitProperty_SupportedChannelLayoutTags: {
        if ((result = requireBus(scope)) != noErr)
            return result;
        const UInt32 count = GetChannelLayoutTags(scope, element, nullptr);
        if (count == 0)
            return kAudioUnitErr_InvalidProperty;
        outDataSize = count * sizeof(AudioChannelLayoutTag);
        return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback:
        if ((result = requireScope(scope, kAudioUnitScope_Input)) != noErr)
            return result;
        GetInput(element);
        outDataSize = sizeof(AURenderCallbackStruct);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_FactoryPresets:
        if ((result = requireScope(scope, kAudioUnitScope_Global)) != noErr)
            return result;
        // Asked with null; any error means the unit has no factory presets.
        if (GetPresets(nullptr) != noErr)
            return kAudioUnitErr_InvalidProperty;
        outDataSize = sizeof(CFArrayRef);
        return noErr;
    case kAudioUnitProperty_HostCallbacks:
        if ((result = requireScope(scope, kAudioUnitScope_Global)) != noErr)
            return result;
        outDataSize = sizeof(HostCallbackInfo);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_PresentPreset:
        if ((result = requireScope(scope, kAudioUnitScope_Global)) != noErr)
            return result;
        outDataSize = sizeof(AUPreset);
        outWritable = true;
        return noErr;
    // Unknown ids fail here, and DoGetProperty returns that failure before any data is written.
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

// Writes the value into outData; DoGetProperty has already checked that outData holds the size
// GetPropertyInfo reported.
OSStatus AUBase::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             void* outData) {
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        // SaveState creates the dictionary, and the caller receives the only reference to it.
        return SaveState(static_cast<CFPropertyListRef*>(outData));
    case kAudioUnitProperty_MakeConnection:
        writeValue(outData, GetInput(element)->GetConnection());
        return noErr;
    case kAudioUnitProperty_SampleRate:
        writeValue(outData, GetIOElement(scope, element)->GetStreamFormat().mSampleRate);
        return noErr;
    case kAudioUnitProperty_ParameterList: {
        const AUElement* holder = GetScope(scope).GetElement(element);
        const UInt32 count = holder != nullptr ? holder->GetNumberOfParameters() : 0;
        auto* ids = static_cast<UInt8*>(outData);
        for (UInt32 i = 0; i < count; ++i)
            writeValue(ids + i * sizeof(AudioUnitParameterID), static_cast<AudioUnitParameterID>(i));
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo: {
        AudioUnitParameterInfo info;
        // Zeroed so fields a GetParameterInfo override leaves unset read as zero.
        std::memset(&info, 0, sizeof info);
        // The element names the parameter.
        const OSStatus result = GetParameterInfo(element, scope, info);
        // outData is written only on success.
        if (result == noErr)
            writeValue(outData, info);
        return result;
    }
    case kAudioUnitProperty_StreamFormat:
        writeValue(outData, GetIOElement(scope, element)->GetStreamFormat());
        return noErr;
    case kAudioUnitProperty_ElementCount:
        writeValue(outData, GetScope(scope).GetNumberOfElements());
        return noErr;
    case kAudioUnitProperty_Latency:
        writeValue(outData, GetLatency());
        return noErr;
    case kAudioUnitProperty_TailTime:
        writeValue(outData, GetTailTime());
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
        const AUChannelInfo* infos = nullptr;
        const UInt32 count = SupportedNumChannels(&infos);
        // The pointer is checked as well as the count, since the memcpy reads through it.
        if (count == 0 || infos == nullptr)
            return kAudioUnitErr_InvalidProperty;
        std::memcpy(outData, infos, count * sizeof(AUChannelInfo));
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        writeValue(outData, GetMaxFramesPerSlice());
        return noErr;
    case kAudioUnitProperty_GetUIComponentList:
        // The size came from GetNumCustomUIComponents, so the descriptions written must match that
        // count.
        GetUIComponentDescs(static_cast<ComponentDescription*>(outData));
        return noErr;
    case kAudioUnitProperty_AudioChannelLayout: {
        Boolean writable = false;
        // Writability is already reported by GetPropertyInfo; only the layout is wanted here.
        GetAudioChannelLayout(scope, element, static_cast<AudioChannelLayout*>(outData), writable);
        return noErr;
    }
    case kAudioUnitProperty_SupportedChannelLayoutTags:
        GetChannelLayoutTags(scope, element, static_cast<AudioChannelLayoutTag*>(outData));
        return noErr;
    case kAudioUnitProperty_SetRenderCallback:
        writeValue(outData, GetInput(element)->GetInputCallback());
        return noErr;
    case kAudioUnitProperty_FactoryPresets:
        // Errors from GetPresets are returned as they are.
        return GetPresets(static_cast<CFArrayRef*>(outData));
    case kAudioUnitProperty_HostCallbacks:
        writeValue(outData, mHostCallbacks);
        return noErr;
    case kAudioUnitProperty_PresentPreset:
        // GetPresentPreset adds a reference to the name, which the caller now owns.
        writeValue(outData, GetPresentPreset());
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

// Checks scope, data size and value before changing any state; formats and the frame limit change
// only while uninitialised.
OSStatus AUBase::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             const void* inData, UInt32 inDataSize) {
    OSStatus result = noErr;
    switch (id) {
    case kAudioUnitProperty_ClassInfo: {
        if ((result = requireScope(scope, kAudioUnitScope_Global)) != noErr)
            return result;
        // The value is a pointer to a property list; RestoreState checks its type and contents.
        if (inDataSize != sizeof(CFPropertyListRef))
            return kAudio_ParamError;
        return RestoreState(readValue<CFPropertyListRef>(inData));
    }
    case kAudioUnitProperty_MakeConnection: {
        if ((result = requireScope(scope, kAudioUnitScope_Input)) != noErr)
            return result;
        if (inDataSize < sizeof(AudioUnitConnection))
            return kAudio_ParamError;
        const auto connection = readValue<AudioUnitConnection>(inData);
        AUInputElement* input = GetInput(element);
        // A unit fed from its own output would pull itself without end.
        if (connection.sourceAudioUnit != nullptr && connection.sourceAudioUnit == GetComponentInstance())
            return kAudioUnitErr_InvalidPropertyValue;
        input->SetConnection(connection);
        return noErr;
    }
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat: {
        if ((result = requireBus(scope)) != noErr)
            return result;
        AUIOElement* bus = GetIOElement(scope, element);
        AudioStreamBasicDescription format = bus->GetStreamFormat();
        // A sample-rate set changes only mSampleRate in the bus's current format; the whole result
        // is then validated like a full format.
        if (id == kAudioUnitProperty_SampleRate) {
            if (inDataSize != sizeof(Float64))
                return kAudio_ParamError;
            format.mSampleRate = readValue<Float64>(inData);
        } else {
            if (inDataSize < sizeof(AudioStreamBasicDescription))
                return kAudio_ParamError;
            format = readValue<AudioStreamBasicDescription>(inData);
        }
        // The buffers are sized for the format: it changes only while not initialised.
        if (IsInitialized())
            return kAudioUnitErr_Initialized;
        if (!ValidFormat(scope, element, format))
            return kAudioUnitErr_FormatNotSupported;
        return bus->SetStreamFormat(format);
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        if ((result = requireScope(scope, kAudioUnitScope_Global)) != noErr)
            return result;
        if (inDataSize != sizeof(UInt32))
            return kAudio_ParamError;
        // DoInitialize sizes the bus buffers from this value, so it may change only while
        // uninitialised.
        const auto frames = readValue<UInt32>(inData);
        if (IsInitialized())
            return kAudioUnitErr_Initialized;
        // Accepts 1 to kAudioUnitMaxFramesPerSliceLimit; zero would give empty buffers.
        if (frames == 0 || frames > kAudioUnitMaxFramesPerSliceLimit)
            return kAudioUnitErr_InvalidPropertyValue;
        mMaxFramesPerSlice.store(frames);
        return noErr;
    }
    case kAudioUnitProperty_AudioChannelLayout: {
        if ((result = requireBus(scope)) != noErr)
            return result;
        // Null data removes the bus's layout instead of setting one.
        if (inData == nullptr)
            return RemoveAudioChannelLayout(scope, element);
        // Guarantees the header can be read and keeps the subtraction below from going negative.
        if (inDataSize < kAudioChannelLayoutHeaderSize)
            return kAudio_ParamError;
        const auto* layout = static_cast<const AudioChannelLayout*>(inData);
        // The descriptions the layout names must lie inside the data given.
        if (layout->mNumberChannelDescriptions >
            (inDataSize - kAudioChannelLayoutHeaderSize) / sizeof(AudioChannelDescription))
            return kAudioUnitErr_InvalidPropertyValue;
        return SetAudioChannelLayout(scope, element, layout);
    }
    case kAudioUnitProperty_SetRenderCallback: {
        if ((result = requireScope(scope, kAudioUnitScope_Input)) != noErr)
            return result;
        if (inDataSize < sizeof(AURenderCallbackStruct))
            return kAudio_ParamError;
        const auto callback = readValue<AURenderCallbackStruct>(inData);
        // Only the procedure and its context are passed; the bus keeps its own copy.
        GetInput(element)->SetInputCallback(callback.inputProc, callback.inputProcRefCon);
        return noErr;
    }
    case kAudioUnitProperty_HostCallbacks:
        if ((result = requireScope(scope, kAudioUnitScope_Global)) != noErr)
            return result;
        if (inDataSize < sizeof(HostCallbackInfo))
            return kAudio_ParamError;
        // Copied whole, so later changes to the host's struct have no effect until it is set
        // again.
        mHostCallbacks = readValue<HostCallbackInfo>(inData);
        return noErr;
    case kAudioUnitProperty_PresentPreset: {
        if ((result = requireScope(scope, kAudioUnitScope_Global)) != noErr)
            return result;
        if (inDataSize != sizeof(AUPreset))
            return kAudio_ParamError;
        const auto preset = readValue<AUPreset>(inData);
        // A number of zero or more selects a factory preset; a negative one is a user preset that
        // must carry a string name.
        if (preset.presetNumber >= 0)
            return NewFactoryPresetSet(preset);
        if (preset.presetName == nullptr || CFGetTypeID(preset.presetName) != CFStringGetTypeID())
            return kAudioUnitErr_InvalidPropertyValue;
        return SetAFactoryPresetAsCurrent(preset);
    }
    // Readable properties that cannot be set report not writable rather than unknown.
    case kAudioUnitProperty_ParameterList:
    case kAudioUnitProperty_ParameterInfo:
    case kAudioUnitProperty_ElementCount:
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_SupportedNumChannels:
    case kAudioUnitProperty_GetUIComponentList:
    case kAudioUnitProperty_TailTime:
    case kAudioUnitProperty_FactoryPresets:
    case kAudioUnitProperty_SupportedChannelLayoutTags:
        return kAudioUnitErr_PropertyNotWritable;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

// With null outData only the size is reported, so a host can ask for the size, allocate and call
// again.
OSStatus AUBase::DoGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                               void* outData, UInt32& ioDataSize) {
    UInt32 size = 0;
    Boolean writable = false;
    OSStatus result = GetPropertyInfo(id, scope, element, size, writable);
    if (result != noErr)
        return result;
    if (outData == nullptr) {
        ioDataSize = size;
        return noErr;
    }
    // A buffer smaller than the reported size is refused before GetProperty writes anything.
    if (ioDataSize < size)
        return kAudio_ParamError;
    result = GetProperty(id, scope, element, outData);
    // On success ioDataSize holds the bytes written, which may be fewer than the buffer the caller
    // gave.
    if (result == noErr)
        ioDataSize = size;
    return result;
}

OSStatus AUBase::DoSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                               const void* inData, UInt32 inDataSize) {
    // Null data with zero size passes, which the channel-layout property uses to remove a layout.
    if (inData == nullptr && inDataSize > 0)
        return kAudio_ParamError;
    // These change what a render call relies on (or reset the unit).
    if (id == kAudioUnitProperty_StreamFormat || id == kAudioUnitProperty_SampleRate ||
        id == kAudioUnitProperty_MaximumFramesPerSlice || id == kAudioUnitProperty_BypassEffect) {
        // Taken from inside a render call this guard is refused, and the set fails with
        // kAudioUnitErr_CannotDoInCurrentContext.
        BusyGuard guard(*this, BusyGuard::kReconfigure);
        if (!guard.acquired())
            return guard.result();
        return SetProperty(id, scope, element, inData, inDataSize);
    }
    return SetProperty(id, scope, element, inData, inDataSize);
}

// Listeners are reached through the component instance record; a unit without one notifies no one.
void AUBase::PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
    if (mComponentInstance != nullptr)
        mComponentInstance->propertyListeners->notify(mComponentInstance, id, scope, element);
}

// ---- Parameters ----

OSStatus AUBase::GetParameterInfo(AudioUnitParameterID, AudioUnitScope, AudioUnitParameterInfo&) {
    // Here every parameter is unknown; a unit with parameters overrides this.
    return kAudioUnitErr_InvalidParameter;
}

// GetElement throws for a scope out of range; the dispatcher turns that into the call's result.
OSStatus AUBase::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue& outValue) {
    outValue = GetElement(scope, element)->GetParameter(id);
    return noErr;
}

// The buffer offset is ignored: the value takes effect at once.
OSStatus AUBase::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue value, UInt32) {
    GetElement(scope, element)->SetParameter(id, value);
    return noErr;
}

OSStatus AUBase::DoScheduleParameters(const AudioUnitParameterEvent* events, UInt32 count) {
    // Reject if the batch would overflow the reserved space: with a limit of 8 and 5 kept, only up
    // to 3 more are accepted. The subtraction cannot wrap, since no insert ever exceeds the limit.
    if (count > kAudioUnitMaxScheduledParameters - mScheduledEvents.size())
        return kAudio_ParamError;
    // All or nothing: every event is checked before any is kept.
    for (UInt32 i = 0; i < count; ++i) {
        const AudioUnitParameterEvent& event = events[i];
        // Only immediate events are kept; ramped events are refused.
        if (event.eventType != kParameterEvent_Immediate)
            return kAudio_ParamError;
        const AUElement* holder = GetElement(event.scope, event.element);
        // Every event must name a parameter its element has.
        if (!holder->HasParameterID(event.parameter))
            return kAudioUnitErr_InvalidParameter;
    }
    for (UInt32 i = 0; i < count; ++i) {
        // Kept in frame order; events of the same frame in the order scheduled.
        auto at = mScheduledEvents.end();
        // Walks back from the end past later events only, so an event joins after those at the
        // same offset: offsets 0, 64, 64 plus a new 64 give 0, 64, 64, 64 with the new one last.
        while (at != mScheduledEvents.begin() &&
               (at - 1)->eventValues.immediate.bufferOffset > events[i].eventValues.immediate.bufferOffset)
            --at;
        mScheduledEvents.insert(at, events[i]);
    }
    return noErr;
}

// ---- Rendering ----

OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32) { return noErr; }

// Accepts only native-endian float linear PCM with one frame per packet, a finite positive rate
// and 1 to kAudioUnitMaxChannelsPerBus channels. Without the test switch it requires 32-bit
// non-interleaved samples.
bool AUBase::ValidFormat(AudioUnitScope, AudioUnitElement, const AudioStreamBasicDescription& format) {
    const bool wide = WideFormatsForTesting.load();
    if (!std::isfinite(format.mSampleRate) || format.mSampleRate <= 0.0)
        return false;
    if (format.mFormatID != kAudioFormatLinearPCM || format.mFramesPerPacket != 1)
        return false;
    if (format.mChannelsPerFrame == 0 || format.mChannelsPerFrame > kAudioUnitMaxChannelsPerBus)
        return false;
    if ((format.mFormatFlags & kAudioFormatFlagIsFloat) == 0 || (format.mFormatFlags & kAudioFormatFlagIsBigEndian))
        return false;
    if (format.mBitsPerChannel != 32 && !(wide && format.mBitsPerChannel == 64))
        return false;
    const bool nonInterleaved = (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0;
    if (!nonInterleaved && !wide)
        return false;
    // Non-interleaved buffers hold one channel each, so a frame is one sample: 32-bit stereo
    // non-interleaved needs 4 bytes per frame, interleaved (test only) needs 8.
    const UInt32 sampleBytes = format.mBitsPerChannel / 8;
    const UInt32 frameBytes = nonInterleaved ? sampleBytes : sampleBytes * format.mChannelsPerFrame;
    return format.mBytesPerFrame == frameBytes && format.mBytesPerPacket == frameBytes;
}

// Changes the check for every unit in the process, not just this one.
void AUBase::SetWideFormatsForTesting(bool admit) { WideFormatsForTesting.store(admit); }

OSStatus AUBase::CallHostBeatAndTempo(Float64* outCurrentBeat, Float64* outCurrentTempo) {
    // Copied once so the null test and the call use the same procedure and context.
    const HostCallbackInfo callbacks = mHostCallbacks;
    if (callbacks.beatAndTempoProc == nullptr)
        return kAudioUnitErr_CannotDoInCurrentContext;
    return callbacks.beatAndTempoProc(callbacks.hostUserData, outCurrentBeat, outCurrentTempo);
}

// Refuses nested or concurrent renders by returning silence instead of an error, then checks the
// host's buffer list against the output bus before calling Render with that list in place.
OSStatus AUBase::DoRender(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                          UInt32 inBusNumber, UInt32 nFrames, AudioBufferList& ioData) {
    // The events were for this call, whatever becomes of it.
    struct ClearEvents {
        std::vector<AudioUnitParameterEvent>& events;
        // Runs on every return, including a refused or failing call, so scheduled events never
        // carry over to a later render.
        ~ClearEvents() { events.clear(); }
    } clearEvents{mScheduledEvents};
    BusyGuard guard(*this, BusyGuard::kRender);
    if (!guard.acquired()) {
        // A render that cannot take the unit, while another call holds it, outputs zeros and says
        // so in the flags.
        silence(ioData);
        ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
        return noErr;
    }
    if (!IsInitialized())
        return kAudioUnitErr_Uninitialized;
    if (nFrames > GetMaxFramesPerSlice())
        return kAudioUnitErr_TooManyFramesToProcess;
    // Only output bus 0 is rendered.
    if (inBusNumber != 0)
        return kAudioUnitErr_InvalidElement;
    AUOutputElement* output = GetOutput(0);
    // The host's list must match the bus's format and hold the frames.
    const UInt32 bytes = output->BufferBytes(nFrames);
    if (ioData.mNumberBuffers != output->NumberBuffers())
        return kAudio_ParamError;
    bool missing = false;
    // Null data pointers are allowed and noted; a present buffer that is too small fails the call.
    for (UInt32 i = 0; i < ioData.mNumberBuffers; ++i) {
        if (ioData.mBuffers[i].mData == nullptr)
            missing = true;
        else if (ioData.mBuffers[i].mDataByteSize < bytes)
            return kAudio_ParamError;
    }
    // The bus's own buffers stand in for those the host left out (and are
    // checked for the frames every call, whether the host's list needs them).
    AudioBufferList& own = output->PrepareBuffer(nFrames, missing);
    for (UInt32 i = 0; i < ioData.mNumberBuffers; ++i) {
        if (ioData.mBuffers[i].mData == nullptr)
            ioData.mBuffers[i].mData = own.mBuffers[i].mData;
        // Every buffer's size is set to exactly the bytes for nFrames, even when the host gave
        // more.
        ioData.mBuffers[i].mDataByteSize = bytes;
    }
    struct UseHostList {
        AUOutputElement* bus;
        // The bus sees the host's list only during Render; the destructor clears it on every
        // return.
        explicit UseHostList(AUOutputElement* b, AudioBufferList& list) : bus(b) { bus->SetBufferList(&list); }
        ~UseHostList() { bus->SetBufferList(nullptr); }
    } useHostList(output, ioData);
    return Render(ioActionFlags, inTimeStamp, nFrames);
}

// ---- Information ----

Float64 AUBase::GetLatency() { return 0.0; }

Float64 AUBase::GetTailTime() { return 0.0; }

bool AUBase::SupportsTail() { return false; }

// The base publishes no channel configurations: the pointer, when given, is set to null and the
// count is zero.
UInt32 AUBase::SupportedNumChannels(const AUChannelInfo** outInfo) {
    if (outInfo != nullptr)
        *outInfo = nullptr;
    return 0;
}

// Zero means GetPropertyInfo reports the UI list property as absent.
int AUBase::GetNumCustomUIComponents() { return 0; }

void AUBase::GetUIComponentDescs(ComponentDescription*) {}

// ---- State and presets ----

OSStatus AUBase::SaveState(CFPropertyListRef* outData) {
    // The dictionary records format version, component identity, global parameter values and the
    // present preset's name.
    if (outData == nullptr)
        return kAudio_ParamError;
    const ComponentDescription description = GetComponentDescription();
    CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks);
    setNumber(dictionary, CFSTR("version"), kClassInfoVersion);
    setNumber(dictionary, CFSTR("type"), static_cast<SInt32>(description.componentType));
    setNumber(dictionary, CFSTR("subtype"), static_cast<SInt32>(description.componentSubType));
    setNumber(dictionary, CFSTR("manufacturer"), static_cast<SInt32>(description.componentManufacturer));
    std::vector<UInt8> bytes;
    const AUElement* globals = Globals();
    const UInt32 count = globals->GetNumberOfParameters();
    putLE32(bytes, count);
    // Parameters are read by ids 0 to count−1 of the global element, and each value is stored as
    // its float32 bit pattern.
    for (UInt32 id = 0; id < count; ++id) {
        const AudioUnitParameterValue value = globals->GetParameter(id);
        UInt32 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        putLE32(bytes, id);
        putLE32(bytes, bits);
    }
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(bytes.size()));
    CFDictionarySetValue(dictionary, CFSTR("data"), data);
    CFRelease(data);
    // GetPresentPreset adds a reference; the dictionary retains the name, so that reference is
    // released here.
    const AUPreset preset = GetPresentPreset();
    if (preset.presetName != nullptr) {
        CFDictionarySetValue(dictionary, CFSTR("name"), preset.presetName);
        CFRelease(preset.presetName);
    }
    *outData = dictionary;
    return noErr;
}

// Nothing is changed until the version, identity, data and name have all been read and found
// valid.
OSStatus AUBase::RestoreState(CFPropertyListRef inData) {
    // The dictionary comes from a saved project: check every value before using any.
    if (inData == nullptr || CFGetTypeID(inData) != CFDictionaryGetTypeID())
        return kAudioUnitErr_InvalidPropertyValue;
    const auto dictionary = static_cast<CFDictionaryRef>(inData);
    SInt32 version = 0;
    SInt32 type = 0;
    SInt32 subtype = 0;
    SInt32 manufacturer = 0;
    // Only version kClassInfoVersion is read; any other version, or a missing one, is refused.
    if (!getNumber(dictionary, CFSTR("version"), version) || version != kClassInfoVersion)
        return kAudioUnitErr_InvalidPropertyValue;
    const ComponentDescription description = GetComponentDescription();
    // State saved by a different component type, subtype or manufacturer is refused.
    if (!getNumber(dictionary, CFSTR("type"), type) || !getNumber(dictionary, CFSTR("subtype"), subtype) ||
        !getNumber(dictionary, CFSTR("manufacturer"), manufacturer) ||
        static_cast<OSType>(type) != description.componentType ||
        static_cast<OSType>(subtype) != description.componentSubType ||
        static_cast<OSType>(manufacturer) != description.componentManufacturer)
        return kAudioUnitErr_InvalidPropertyValue;

    std::vector<std::pair<AudioUnitParameterID, AudioUnitParameterValue>> values;
    // The data entry is optional; without it no parameter changes.
    if (const void* item = CFDictionaryGetValue(dictionary, CFSTR("data"))) {
        if (CFGetTypeID(item) != CFDataGetTypeID())
            return kAudioUnitErr_InvalidPropertyValue;
        const auto data = static_cast<CFDataRef>(item);
        const CFIndex length = CFDataGetLength(data);
        const UInt8* bytes = CFDataGetBytePtr(data);
        if (length < 4)
            return kAudioUnitErr_InvalidPropertyValue;
        const UInt32 count = getLE32(bytes);
        // The length must be exactly 4 + 8 × count: 20 bytes hold 2 entries, 4 bytes hold none,
        // and 21 bytes or a count of 3 in 20 bytes are refused. Counts above kMaxSavedParameters
        // are refused before reserving.
        if (count > kMaxSavedParameters || static_cast<CFIndex>(count) != (length - 4) / 8 || (length - 4) % 8 != 0)
            return kAudioUnitErr_InvalidPropertyValue;
        values.reserve(count);
        for (UInt32 i = 0; i < count; ++i) {
            const UInt8* entry = bytes + 4 + 8 * static_cast<size_t>(i);
            const UInt32 bits = getLE32(entry + 4);
            AudioUnitParameterValue value = 0.0f;
            std::memcpy(&value, &bits, sizeof value);
            // A NaN or infinite value refuses the whole restore.
            if (!std::isfinite(value))
                return kAudioUnitErr_InvalidPropertyValue;
            values.emplace_back(getLE32(entry), value);
        }
    }
    CFStringRef name = nullptr;
    // The name is optional but must be a string when present.
    if (const void* item = CFDictionaryGetValue(dictionary, CFSTR("name"))) {
        if (CFGetTypeID(item) != CFStringGetTypeID())
            return kAudioUnitErr_InvalidPropertyValue;
        name = static_cast<CFStringRef>(item);
    }

    // The values go into the global element as they are; ids it lacks are skipped.
    AUElement* globals = Globals();
    for (const auto& [id, value] : values)
        if (globals->HasParameterID(id))
            globals->SetParameter(id, value);
    if (name != nullptr)
        SetAFactoryPresetAsCurrent(AUPreset{-1, name});
    return noErr;
}

// No factory presets here, so GetPropertyInfo reports the property absent.
OSStatus AUBase::GetPresets(CFArrayRef*) const { return kAudioUnitErr_InvalidProperty; }

// Selecting a factory preset by number fails unless a subclass supplies presets.
OSStatus AUBase::NewFactoryPresetSet(const AUPreset&) { return kAudioUnitErr_InvalidProperty; }

// Takes its own reference to the new name before locking and releases the old one after, so no
// CFRelease runs under the lock; the caller keeps its own reference.
OSStatus AUBase::SetAFactoryPresetAsCurrent(const AUPreset& inPreset) {
    if (inPreset.presetName != nullptr)
        CFRetain(inPreset.presetName);
    CFStringRef old = nullptr;
    {
        std::lock_guard<std::mutex> guard(mPresetLock);
        old = mPresentPreset.presetName;
        mPresentPreset = inPreset;
    }
    if (old != nullptr)
        CFRelease(old);
    return noErr;
}

// Returns the preset with an extra reference to its name, taken under the lock so a concurrent
// replacement cannot release it first; the caller must release it.
AUPreset AUBase::GetPresentPreset() const {
    std::lock_guard<std::mutex> guard(mPresetLock);
    if (mPresentPreset.presetName != nullptr)
        CFRetain(mPresentPreset.presetName);
    return mPresentPreset;
}

// ---- Channel layouts ----

UInt32 AUBase::GetChannelLayoutTags(AudioUnitScope scope, AudioUnitElement element,
                                    AudioChannelLayoutTag* outLayoutTags) {
    // Passes a null pointer to get only the count; GetIOElement throws for a non-bus scope.
    return GetIOElement(scope, element)->GetChannelLayoutTags(outLayoutTags);
}

UInt32 AUBase::GetAudioChannelLayout(AudioUnitScope scope, AudioUnitElement element,
                                     AudioChannelLayout* outLayoutPtr, Boolean& outWritable) {
    return GetIOElement(scope, element)->GetAudioChannelLayout(outLayoutPtr, outWritable);
}

OSStatus AUBase::SetAudioChannelLayout(AudioUnitScope scope, AudioUnitElement element,
                                       const AudioChannelLayout* inLayout) {
    // Checks run in order: a bus with no tags has no layout property, the layout's channel count
    // must equal the bus's, and its tag must be one the bus offers.
    if (inLayout == nullptr)
        return kAudio_ParamError;
    AUIOElement* bus = GetIOElement(scope, element);
    const UInt32 count = bus->GetChannelLayoutTags(nullptr);
    if (count == 0)
        return kAudioUnitErr_InvalidProperty;
    if (CAAudioChannelLayout::NumberChannels(*inLayout) != bus->NumberChannels())
        return kAudioUnitErr_InvalidPropertyValue;
    // The first call gave the count, this one fills the tags.
    std::vector<AudioChannelLayoutTag> tags(count);
    bus->GetChannelLayoutTags(tags.data());
    bool offered = false;
    for (AudioChannelLayoutTag tag : tags)
        if (tag == kAudioChannelLayoutTag_UseChannelDescriptions || tag == inLayout->mChannelLayoutTag)
            offered = true;
    if (!offered)
        return kAudioUnitErr_InvalidPropertyValue;
    return bus->SetAudioChannelLayout(*inLayout);
}

OSStatus AUBase::RemoveAudioChannelLayout(AudioUnitScope scope, AudioUnitElement element) {
    // The bus decides what removal means and what it returns.
    return GetIOElement(scope, element)->RemoveAudioChannelLayout();
}

// ---- Scopes and elements ----

AUScope& AUBase::GetScope(AudioUnitScope scope) {
    // Scopes above output are out of range and thrown as an OSStatus, which ComponentEntryDispatch
    // returns as the call's result.
    if (scope > kAudioUnitScope_Output)
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidScope);
    return mScopes[scope];
}

AUElement* AUBase::GetElement(AudioUnitScope scope, AudioUnitElement element) {
    // SafeGetElement's handling of an element the scope lacks decides what callers receive.
    return GetScope(scope).SafeGetElement(element);
}

// Only input and output scopes hold buses; the global scope is refused by throwing.
AUIOElement* AUBase::GetIOElement(AudioUnitScope scope, AudioUnitElement element) {
    if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidScope);
    return mScopes[scope].GetIOElement(element);
}

// ---- Dispatch ----

namespace {

// Reinterprets the argument block as the struct the selector names; the caller checks for null.
template <typename Args> Args* argsOf(ComponentParameters* params) { return static_cast<Args*>(params->args); }

} // namespace

// Checks the block and the instance, then routes by selector; every call runs inside the try so an
// OSStatus thrown by lookups becomes the returned result.
OSStatus AUBase::ComponentEntryDispatch(ComponentParameters* params, AUBase* This) {
    if (params == nullptr)
        return kAudio_ParamError;
    if (This == nullptr)
        return badComponentInstance;
    try {
        switch (params->what) {
        case kComponentCloseSelect:
            // The unit is deleted here and not touched again; the selector returns at once.
            This->PreDestructor();
            delete This;
            return noErr;
        case kComponentVersionSelect:
            return This->Version();
        case kAudioUnitInitializeSelect:
            return This->DoInitialize();
        case kAudioUnitUninitializeSelect:
            return This->DoUninitialize();
        case kAudioUnitGetPropertyInfoSelect: {
            auto* args = argsOf<AudioUnitGetPropertyInfoArgs>(params);
            if (args == nullptr)
                return kAudio_ParamError;
            UInt32 size = 0;
            Boolean writable = false;
            // Outputs the host did not ask for (null pointers) are skipped, and nothing is written
            // on failure.
            const OSStatus result = This->GetPropertyInfo(args->id, args->scope, args->element, size, writable);
            if (result == noErr) {
                if (args->outDataSize != nullptr)
                    *args->outDataSize = size;
                if (args->outWritable != nullptr)
                    *args->outWritable = writable;
            }
            return result;
        }
        case kAudioUnitGetPropertySelect: {
            auto* args = argsOf<AudioUnitGetPropertyArgs>(params);
            // The size pointer is required because DoGetProperty both reads and writes it.
            if (args == nullptr || args->ioDataSize == nullptr)
                return kAudio_ParamError;
            return This->DoGetProperty(args->id, args->scope, args->element, args->outData, *args->ioDataSize);
        }
        case kAudioUnitSetPropertySelect: {
            auto* args = argsOf<AudioUnitSetPropertyArgs>(params);
            if (args == nullptr)
                return kAudio_ParamError;
            return This->DoSetProperty(args->id, args->scope, args->element, args->inData, args->inDataSize);
        }
        case kAudioUnitGetParameterSelect: {
            auto* args = argsOf<AudioUnitGetParameterArgs>(params);
            if (args == nullptr || args->outValue == nullptr)
                return kAudio_ParamError;
            return This->GetParameter(args->id, args->scope, args->element, *args->outValue);
        }
        case kAudioUnitSetParameterSelect: {
            auto* args = argsOf<AudioUnitSetParameterArgs>(params);
            if (args == nullptr)
                return kAudio_ParamError;
            return This->SetParameter(args->id, args->scope, args->element, args->value, args->bufferOffset);
        }
        case kAudioUnitResetSelect: {
            auto* args = argsOf<AudioUnitResetArgs>(params);
            if (args == nullptr)
                return kAudio_ParamError;
            // Reset runs under the reconfigure guard, so it never overlaps a render call.
            BusyGuard guard(*This, BusyGuard::kReconfigure);
            if (!guard.acquired())
                return guard.result();
            return This->Reset(args->scope, args->element);
        }
        case kAudioUnitRenderSelect: {
            auto* args = argsOf<AudioUnitRenderArgs>(params);
            // Every pointer DoRender dereferences is checked here.
            if (args == nullptr || args->ioActionFlags == nullptr || args->inTimeStamp == nullptr ||
                args->ioData == nullptr)
                return kAudio_ParamError;
            return This->DoRender(*args->ioActionFlags, *args->inTimeStamp, args->inOutputBusNumber,
                                  args->inNumberFrames, *args->ioData);
        }
        case kAudioUnitScheduleParametersSelect: {
            auto* args = argsOf<AudioUnitScheduleParametersArgs>(params);
            // A null event list is accepted only with a count of zero.
            if (args == nullptr || (args->events == nullptr && args->count > 0))
                return kAudio_ParamError;
            return This->DoScheduleParameters(args->events, args->count);
        }
        default:
            // Selectors the base does not know are reported as bad, not ignored.
            return badComponentSelector;
        }
    } catch (...) {
        // Catches everything, including thrown OSStatus values from scope and element lookups, so
        // no exception crosses the component boundary.
        return ComponentResultOfCurrentException();
    }
}
