#pragma once
// An effect: one input and one output bus. Initialising checks the buses' channel
// pair; rendering pulls input bus 0, then either copies it to the output (while
// bypassed) or hands both lists to ProcessBufferLists, once, or once per slice
// between the frames of the parameter events scheduled for the call, each event
// applied (SetParameter) at the start of its slice.
//
// Processing in place (property 29): when on and both buses have the same format,
// the input is pulled straight into the output's buffers, so ProcessBufferLists gets
// two lists sharing their buffers.
//
// After processing, the output is left as ProcessBufferLists made it, also when the
// pulled input was flagged silent (an effect's latency and tail reach past a silent
// input), and the silence flag is cleared.
#include "Platform/AudioUnit/AUBase.h"

#include <atomic>

class AUEffectBase : public AUBase {
public:
    explicit AUEffectBase(ComponentInstance instance, bool inProcessesInPlace = true);

    // kAudioUnitErr_FormatNotSupported for a channel pair that SupportedNumChannels
    // does not list (with no list: for unequal counts).
    OSStatus Initialize() override;
    // Besides the base's: bypass (21) and processing in place (29), UInt32, global.
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& outDataSize, Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* inData, UInt32 inDataSize) override;

    // kAudioUnitErr_NoConnection when input bus 0 has neither a connection nor a
    // render callback; a failed pull gives its result.
    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                    UInt32 nFrames) override;
    virtual OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags, const AudioBufferList& inBuffer,
                                        AudioBufferList& outBuffer, UInt32 inFramesToProcess) = 0;

    bool ShouldBypassEffect() const { return mBypassEffect.load(); }
    // Setting the bypass property calls it; switching bypass off on an initialised
    // effect resets it (Reset(0, 0)) first.
    virtual void SetBypassEffect(bool flag) { mBypassEffect.store(flag); }
    bool ProcessesInPlace() const { return mProcessesInPlace.load(); }
    void SetProcessesInPlace(bool flag) { mProcessesInPlace.store(flag); }
    // The output bus's sample rate.
    Float64 GetSampleRate();

private:
    OSStatus ProcessScheduledSlices(AudioUnitRenderActionFlags& ioActionFlags, AudioBufferList& inBuffer,
                                    AudioBufferList& outBuffer, UInt32 nFrames);
    void CopyInputToOutput(const AudioBufferList& inBuffer, AudioBufferList& outBuffer, UInt32 nFrames);

    std::atomic<bool> mBypassEffect{false};
    std::atomic<bool> mProcessesInPlace;
    // Lists without memory of their own, pointed into the call's buffers per slice.
    AUBufferList mInputSlice;
    AUBufferList mOutputSlice;
};
