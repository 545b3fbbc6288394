#pragma once
// The base of an Audio Unit: it answers every selector of the interface (except
// open, which the component's entry function handles), keeps the global, input and
// output scopes with their elements, the standard properties, the parameters of its
// elements, the present preset and the class-info state, and calls the virtual
// operations below, which a unit overrides where it answers for itself.
//
// Threads: the host may call from any thread. A render call never waits: while
// Initialize, Uninitialize, Reset or a change of the stream format, sample rate,
// maximum frames or bypass runs on another thread, it outputs silence instead.
// Those calls wait for a render call in progress to end.
#include "Platform/AudioUnit/AUScopeElement.h"
#include "Platform/AudioUnit/AudioUnit.h"
#include "Platform/AudioUnit/ComponentBase.h"
#include "Platform/CoreFoundation.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class AUBase : public ComponentBase {
public:
    // A unit with one global element and the given numbers of input and output buses;
    // the elements are made by CreateElements (at the latest by PostConstructor).
    AUBase(ComponentInstance instance, UInt32 numInputElements, UInt32 numOutputElements);
    ~AUBase() override;

    // Makes the elements if that has not happened yet.
    void PostConstructor() override;
    // Fills the three scopes through CreateElement, once.
    void CreateElements();
    // A new element for the scope: AUElement, AUInputElement or AUOutputElement.
    virtual AUElement* CreateElement(AudioUnitScope scope, AudioUnitElement element);

    // ---- Life cycle ----
    virtual OSStatus Initialize();
    virtual void Cleanup();
    virtual OSStatus Reset(AudioUnitScope scope, AudioUnitElement element);
    bool IsInitialized() const { return mInitialized.load(); }

    // ---- Properties ----
    // Each answers the standard properties this base knows (see AudioUnit.h);
    // others give kAudioUnitErr_InvalidProperty. A wrong scope gives
    // kAudioUnitErr_InvalidScope, a missing bus throws kAudioUnitErr_InvalidElement.
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     UInt32& outDataSize, Boolean& outWritable);
    // outData holds at least the size GetPropertyInfo gave.
    virtual OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 void* outData);
    virtual OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 const void* inData, UInt32 inDataSize);
    // Calls the host's listeners of the property, on this thread.
    void PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);

    // ---- Parameters ----
    // The parameter first, then its scope (property 4 asks with the id as element);
    // the info arrives zeroed.
    virtual OSStatus GetParameterInfo(AudioUnitParameterID id, AudioUnitScope scope,
                                      AudioUnitParameterInfo& outInfo);
    // The value held by the element.
    virtual OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue& outValue);
    virtual OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue value, UInt32 bufferOffset);

    // ---- Rendering ----
    // Renders output bus 0 into its buffer list (GetOutput(0)->GetBufferList()).
    virtual OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                            UInt32 nFrames);
    // Whether a stream format may be set on a bus: 32-bit float linear PCM in the
    // processor's order, one frame per packet, one buffer per channel, 1 to
    // kAudioUnitMaxChannelsPerBus channels, a positive sample rate.
    virtual bool ValidFormat(AudioUnitScope scope, AudioUnitElement element,
                             const AudioStreamBasicDescription& format);
    // For tests of the wider sample paths: ValidFormat also admits 64-bit float and
    // interleaved streams while this is on (process-wide).
    static void SetWideFormatsForTesting(bool admit);
    UInt32 GetMaxFramesPerSlice() const { return mMaxFramesPerSlice.load(); }
    // The host's beat and tempo; kAudioUnitErr_CannotDoInCurrentContext without the callback.
    OSStatus CallHostBeatAndTempo(Float64* outCurrentBeat, Float64* outCurrentTempo);

    // ---- Information ----
    virtual Float64 GetLatency();
    virtual Float64 GetTailTime();
    virtual bool SupportsTail();
    // The channel configurations; 0 entries: input and output must have as many channels.
    virtual UInt32 SupportedNumChannels(const AUChannelInfo** outInfo);
    virtual int GetNumCustomUIComponents();
    virtual void GetUIComponentDescs(ComponentDescription* inDescArray);

    // ---- State and presets ----
    // A new class-info dictionary: "version" (0), "type", "subtype", "manufacturer"
    // (the instance's description), "data" (the global element's parameter values) and
    // "name" (the present preset's name).
    virtual OSStatus SaveState(CFPropertyListRef* outData);
    // Reads a class-info dictionary; one that is not one, of another version or of
    // another component, or with a value of the wrong type, gives
    // kAudioUnitErr_InvalidPropertyValue and changes nothing.
    virtual OSStatus RestoreState(CFPropertyListRef inData);
    // The factory presets (an array of AUPreset*); null asks only whether there are any.
    virtual OSStatus GetPresets(CFArrayRef* outData) const;
    virtual OSStatus NewFactoryPresetSet(const AUPreset& inNewFactoryPreset);
    // Records the preset as the present one (the name is retained).
    OSStatus SetAFactoryPresetAsCurrent(const AUPreset& inPreset);
    // The present preset, its name retained for the caller.
    AUPreset GetPresentPreset() const;

    // ---- Channel layouts of the buses ----
    virtual UInt32 GetChannelLayoutTags(AudioUnitScope scope, AudioUnitElement element,
                                        AudioChannelLayoutTag* outLayoutTags);
    virtual UInt32 GetAudioChannelLayout(AudioUnitScope scope, AudioUnitElement element,
                                         AudioChannelLayout* outLayoutPtr, Boolean& outWritable);
    // Checks the layout against the bus (kAudioUnitErr_InvalidProperty when it offers
    // no tags; kAudioUnitErr_InvalidPropertyValue when the channel count differs from
    // its stream's or the tag is not offered, unless the bus offers
    // kAudioChannelLayoutTag_UseChannelDescriptions), then stores it in the bus.
    virtual OSStatus SetAudioChannelLayout(AudioUnitScope scope, AudioUnitElement element,
                                           const AudioChannelLayout* inLayout);
    virtual OSStatus RemoveAudioChannelLayout(AudioUnitScope scope, AudioUnitElement element);

    // ---- Scopes and elements ----
    // Throws kAudioUnitErr_InvalidScope for a scope that does not exist.
    AUScope& GetScope(AudioUnitScope scope);
    // Throw kAudioUnitErr_InvalidScope or kAudioUnitErr_InvalidElement.
    AUElement* GetElement(AudioUnitScope scope, AudioUnitElement element);
    AUIOElement* GetIOElement(AudioUnitScope scope, AudioUnitElement element);
    AUElement* Globals() { return mScopes[kAudioUnitScope_Global].SafeGetElement(0); }
    AUScope& Inputs() { return mScopes[kAudioUnitScope_Input]; }
    AUScope& Outputs() { return mScopes[kAudioUnitScope_Output]; }
    // Throw kAudioUnitErr_InvalidElement. Inline, as the lookups below: the
    // render call asks for its buses several times per call.
    AUInputElement* GetInput(AudioUnitElement element) {
        AUElement* found = Inputs().GetElement(element);
        AUInputElement* input = found != nullptr ? found->AsInputElement() : nullptr;
        if (input == nullptr)
            throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
        return input;
    }
    AUOutputElement* GetOutput(AudioUnitElement element) {
        AUElement* found = Outputs().GetElement(element);
        AUOutputElement* output = found != nullptr ? found->AsOutputElement() : nullptr;
        if (output == nullptr)
            throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
        return output;
    }
    // Whether the input bus has a connection or a render callback.
    bool HasInput(AudioUnitElement element) {
        AUElement* found = Inputs().GetElement(element);
        AUInputElement* input = found != nullptr ? found->AsInputElement() : nullptr;
        return input != nullptr && input->IsActive();
    }

    // Answers one call of the component's entry function (every selector but open);
    // close deletes the unit. Exceptions become the call's result.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUBase* This);

protected:
    // The parameter events scheduled for the render call in progress, in the order
    // they were scheduled.
    const std::vector<AudioUnitParameterEvent>& ScheduledParameterEvents() const { return mScheduledEvents; }

private:
    class BusyGuard;

    OSStatus DoInitialize();
    OSStatus DoUninitialize();
    OSStatus DoGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData,
                           UInt32& ioDataSize);
    OSStatus DoSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                           const void* inData, UInt32 inDataSize);
    OSStatus DoScheduleParameters(const AudioUnitParameterEvent* events, UInt32 count);
    OSStatus DoRender(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                      UInt32 inBusNumber, UInt32 nFrames, AudioBufferList& ioData);
    // The size and writability of a known property, or an error; the scope rules in one place.
    OSStatus StandardPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                  UInt32& outDataSize, Boolean& outWritable);

    UInt32 mInitialInputs;
    UInt32 mInitialOutputs;
    bool mElementsCreated = false;
    AUScope mScopes[3];
    std::atomic<bool> mInitialized{false};
    std::atomic<UInt32> mMaxFramesPerSlice;
    HostCallbackInfo mHostCallbacks = {};
    mutable std::mutex mPresetLock;
    AUPreset mPresentPreset = {-1, nullptr};
    std::vector<AudioUnitParameterEvent> mScheduledEvents;

    // Who runs a render call or a reconfiguration (see the file comment).
    std::atomic<bool> mBusy{false};
    std::atomic<std::thread::id> mBusyThread{};
    bool mBusyRendering = false;
    int mBusyDepth = 0;
};
