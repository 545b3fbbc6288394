/*
 * Builds a one-in, one-out effect on AUBase. Initialize checks the bus channel counts against
 * SupportedNumChannels and shapes two slice buffer lists. The property methods add bypass and
 * in-place processing in the global scope. Render pulls input bus 0, then either copies it through
 * when bypassed or passes it to ProcessBufferLists. When parameter events are scheduled for the
 * call, ProcessScheduledSlices splits the call at each event's buffer offset, so each slice is
 * processed with the values due at its start; mInputSlice and mOutputSlice serve as windows into
 * the whole buffers.
 */
#include "Platform/AudioUnit/AUEffectBase.h"

#include <algorithm>
#include <cstring>

namespace {

UInt32 eventFrame(const AudioUnitParameterEvent& event) { return event.eventValues.immediate.bufferOffset; }

// Points slice at frames [start, start + frames) of whole.
AudioBufferList& sliceOf(AUBufferList& slice, const AudioBufferList& whole, UInt32 start, UInt32 frames,
                         UInt32 bytesPerFrame) {
    AudioBufferList& list = slice.List();
    list.mNumberBuffers = std::min(whole.mNumberBuffers, slice.NumberBuffers());
    for (UInt32 i = 0; i < list.mNumberBuffers; ++i) {
        auto* data = static_cast<UInt8*>(whole.mBuffers[i].mData);
        list.mBuffers[i].mNumberChannels = whole.mBuffers[i].mNumberChannels;
        // A null buffer stays null instead of being offset. Example: start 64, frames 128 and 4
        // bytes per frame give a data pointer 256 bytes in and mDataByteSize 512.
        list.mBuffers[i].mData = data != nullptr ? data + static_cast<size_t>(start) * bytesPerFrame : nullptr;
        list.mBuffers[i].mDataByteSize = frames * bytesPerFrame;
    }
    return list;
}

} // namespace

AUEffectBase::AUEffectBase(ComponentInstance instance, bool inProcessesInPlace)
    : AUBase(instance, 1, 1), mProcessesInPlace(inProcessesInPlace) {}

OSStatus AUEffectBase::Initialize() {
    AUInputElement* input = GetInput(0);
    AUOutputElement* output = GetOutput(0);
    const auto inChannels = static_cast<SInt32>(input->NumberChannels());
    const auto outChannels = static_cast<SInt32>(output->NumberChannels());
    const AUChannelInfo* infos = nullptr;
    const UInt32 count = SupportedNumChannels(&infos);
    // A non-empty list must contain the exact input and output pair; with no list, the counts only
    // have to match. Example: 2 in and 1 out passes only if some entry lists inChannels 2 and
    // outChannels 1.
    if (count > 0 && infos != nullptr) {
        bool listed = false;
        for (UInt32 i = 0; i < count && !listed; ++i)
            listed = infos[i].inChannels == inChannels && infos[i].outChannels == outChannels;
        if (!listed)
            return kAudioUnitErr_FormatNotSupported;
    } else if (inChannels != outChannels) {
        return kAudioUnitErr_FormatNotSupported;
    }
    // The slices take the shape of the buses, one buffer per bus buffer, with all channels in each
    // buffer when the bus is interleaved; sliceOf later points them into each call's data.
    mInputSlice.Allocate(input->NumberBuffers(), input->IsInterleaved() ? input->NumberChannels() : 1, 0);
    mOutputSlice.Allocate(output->NumberBuffers(), output->IsInterleaved() ? output->NumberChannels() : 1, 0);
    return noErr;
}

OSStatus AUEffectBase::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                       UInt32& outDataSize, Boolean& outWritable) {
    if (id == kAudioUnitProperty_BypassEffect || id == kAudioUnitProperty_InPlaceProcessing) {
        if (scope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    }
    return AUBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
}

OSStatus AUEffectBase::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   void* outData) {
    if (id == kAudioUnitProperty_BypassEffect || id == kAudioUnitProperty_InPlaceProcessing) {
        if (scope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        const UInt32 value = id == kAudioUnitProperty_BypassEffect ? ShouldBypassEffect() : ProcessesInPlace();
        std::memcpy(outData, &value, sizeof value);
        return noErr;
    }
    return AUBase::GetProperty(id, scope, element, outData);
}

OSStatus AUEffectBase::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   const void* inData, UInt32 inDataSize) {
    if (id == kAudioUnitProperty_BypassEffect || id == kAudioUnitProperty_InPlaceProcessing) {
        if (scope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        // Exactly one UInt32 is accepted, and any nonzero value turns the flag on.
        if (inDataSize != sizeof(UInt32))
            return kAudio_ParamError;
        UInt32 value = 0;
        std::memcpy(&value, inData, sizeof value);
        if (id == kAudioUnitProperty_InPlaceProcessing) {
            SetProcessesInPlace(value != 0);
            return noErr;
        }
        const bool bypass = value != 0;
        // Coming out of bypass the effect starts clean, not from where it stopped.
        if (!bypass && ShouldBypassEffect() && IsInitialized())
            Reset(kAudioUnitScope_Global, 0);
        SetBypassEffect(bypass);
        return noErr;
    }
    return AUBase::SetProperty(id, scope, element, inData, inDataSize);
}

Float64 AUEffectBase::GetSampleRate() { return GetOutput(0)->GetStreamFormat().mSampleRate; }

OSStatus AUEffectBase::Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                              UInt32 nFrames) {
    if (!HasInput(0))
        return kAudioUnitErr_NoConnection;
    AUInputElement* input = GetInput(0);
    AUOutputElement* output = GetOutput(0);
    AudioBufferList& outBuffer = output->GetBufferList();
    // Input renders straight into the output buffer only when the unit processes in place and both
    // buses have equal formats; otherwise the input keeps its own buffer.
    const bool inPlace =
        ProcessesInPlace() && AudioStreamFormatsEqual(input->GetStreamFormat(), output->GetStreamFormat());
    // The guard clears the in-place target on every exit, including a failed pull or an exception,
    // so the input never keeps pointing at the output buffer after this call.
    struct InPlaceTarget {
        AUInputElement* input;
        ~InPlaceTarget() { input->SetInPlaceTarget(nullptr); }
    } target{input};
    if (inPlace)
        input->SetInPlaceTarget(&outBuffer);
    OSStatus result = input->PullInput(ioActionFlags, inTimeStamp, 0, nFrames);
    if (result != noErr)
        return result;
    AudioBufferList& inBuffer = input->GetBufferList();
    if (ShouldBypassEffect()) {
        // The dry input, silence flag and all.
        CopyInputToOutput(inBuffer, outBuffer, nFrames);
        return noErr;
    }
    result = ProcessScheduledSlices(ioActionFlags, inBuffer, outBuffer, nFrames);
    // Processed output is never marked silent, even when the pulled input was; only the bypass
    // path keeps the input's flag.
    ioActionFlags &= ~kAudioUnitRenderAction_OutputIsSilence;
    return result;
}

OSStatus AUEffectBase::ProcessScheduledSlices(AudioUnitRenderActionFlags& ioActionFlags, AudioBufferList& inBuffer,
                                              AudioBufferList& outBuffer, UInt32 nFrames) {
    const std::vector<AudioUnitParameterEvent>& events = ScheduledParameterEvents();
    if (events.empty())
        return ProcessBufferLists(ioActionFlags, inBuffer, outBuffer, nFrames);
    const UInt32 inFrameBytes = GetInput(0)->GetStreamFormat().mBytesPerFrame;
    const UInt32 outFrameBytes = GetOutput(0)->GetStreamFormat().mBytesPerFrame;
    size_t next = 0;
    // Applies every event due at or before frame.
    const auto applyUpTo = [&](UInt32 frame) {
        // next only moves forward, so each event is applied once, and the scan stops at the first
        // event later than frame.
        for (; next < events.size() && eventFrame(events[next]) <= frame; ++next) {
            const AudioUnitParameterEvent& event = events[next];
            SetParameter(event.parameter, event.scope, event.element, event.eventValues.immediate.value,
                         eventFrame(event));
        }
    };
    UInt32 start = 0;
    do {
        applyUpTo(start);
        UInt32 end = nFrames;
        // Example: 512 frames with events at 0 and 200 apply the first event, process frames 0 to
        // 199, then apply the second and process frames 200 to 511; an event at 600 never splits
        // the call.
        if (next < events.size() && eventFrame(events[next]) < nFrames)
            end = eventFrame(events[next]);
        // end is always past start, because every event at or before start was just applied, so no
        // slice is empty; with nFrames 0 the loop still runs once, over zero frames.
        const UInt32 frames = end - start;
        OSStatus result = noErr;
        // Slices are used only when some event falls strictly inside the call; otherwise the whole
        // lists pass unchanged.
        if (start == 0 && end == nFrames)
            result = ProcessBufferLists(ioActionFlags, inBuffer, outBuffer, frames);
        else
            result = ProcessBufferLists(ioActionFlags, sliceOf(mInputSlice, inBuffer, start, frames, inFrameBytes),
                                        sliceOf(mOutputSlice, outBuffer, start, frames, outFrameBytes), frames);
        if (result != noErr)
            return result;
        start = end;
    } while (start < nFrames);
    // Events at or past the end of the call hold from the next one.
    applyUpTo(UINT32_MAX);
    return noErr;
}

void AUEffectBase::CopyInputToOutput(const AudioBufferList& inBuffer, AudioBufferList& outBuffer, UInt32 nFrames) {
    const bool sameFormat = AudioStreamFormatsEqual(GetInput(0)->GetStreamFormat(), GetOutput(0)->GetStreamFormat());
    const size_t bytes = static_cast<size_t>(GetOutput(0)->BufferBytes(nFrames));
    for (UInt32 i = 0; i < outBuffer.mNumberBuffers; ++i) {
        auto* out = static_cast<UInt8*>(outBuffer.mBuffers[i].mData);
        if (out == nullptr)
            continue;
        // Each output buffer receives at most BufferBytes(nFrames) bytes, clipped to its own size.
        // Example: 256 frames at 4 bytes give 1024; a 512-byte input buffer fills 512 of them, and
        // the remaining 512 are zeroed.
        const size_t room = std::min<size_t>(bytes, outBuffer.mBuffers[i].mDataByteSize);
        const UInt8* in = nullptr;
        size_t available = 0;
        if (sameFormat && i < inBuffer.mNumberBuffers && inBuffer.mBuffers[i].mData != nullptr) {
            in = static_cast<const UInt8*>(inBuffer.mBuffers[i].mData);
            available = std::min<size_t>(room, inBuffer.mBuffers[i].mDataByteSize);
        }
        // memmove, because input and output may overlap; when processing in place they are the
        // same buffer and nothing needs copying.
        if (in != nullptr && in != out)
            std::memmove(out, in, available);
        // What the input lacks (a missing or short buffer, another format) is silence.
        if (in == nullptr)
            available = 0;
        std::memset(out + available, 0, room - available);
    }
}
