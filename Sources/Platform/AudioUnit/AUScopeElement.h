#pragma once
// The scopes and elements of an Audio Unit: the global element with its parameters,
// the input and output buses with their stream formats, channel layouts and
// buffers, and a scope as the list of its elements.
//
// A missing element is reported by throwing kAudioUnitErr_InvalidElement (an
// OSStatus), a missing parameter by throwing kAudioUnitErr_InvalidParameter; the
// component's entry function turns them into results.
#include "Platform/AudioUnit/AudioUnit.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

class AUBase;

// The most channels a bus takes, and the most frames a render call may ask for.
constexpr UInt32 kAudioUnitMaxChannelsPerBus = 64;
constexpr UInt32 kAudioUnitMaxFramesPerSliceLimit = 65536;

class AUInputElement;
class AUOutputElement;

// An element: its parameters. Values may be read on the render thread while
// another thread sets them.
class AUElement {
public:
    explicit AUElement(AUBase* audioUnit);
    virtual ~AUElement();
    AUElement(const AUElement&) = delete;
    AUElement& operator=(const AUElement&) = delete;

    // Gives the element the parameters 0 to numberOfParameters - 1, each 0.0 (the
    // values of parameters that remain are kept).
    virtual void UseIndexedParameters(int numberOfParameters);
    UInt32 GetNumberOfParameters() const { return mParameterCount; }
    bool HasParameterID(AudioUnitParameterID id) const { return id < mParameterCount; }
    // Throw kAudioUnitErr_InvalidParameter for an id the element does not have.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID id) const;
    void SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value);

    AUBase* GetAudioUnit() const { return mAudioUnit; }

    // The element as an input or an output bus, null when it is not one (a
    // virtual call: the render call asks for its buses several times per call,
    // where a dynamic cast would walk the element's class hierarchy each time).
    virtual AUInputElement* AsInputElement() { return nullptr; }
    virtual AUOutputElement* AsOutputElement() { return nullptr; }

private:
    AUBase* mAudioUnit;
    std::unique_ptr<std::atomic<AudioUnitParameterValue>[]> mParameters;
    UInt32 mParameterCount = 0;
};

// A buffer list with room for its buffers' pointers, and optionally the sample
// memory the buffers point at.
class AUBufferList {
public:
    // Room for numberBuffers buffers of bytesPerBuffer bytes each (0: no memory of its own).
    void Allocate(UInt32 numberBuffers, UInt32 channelsPerBuffer, size_t bytesPerBuffer);
    bool IsAllocated() const { return mList != nullptr; }
    UInt32 NumberBuffers() const { return mNumberBuffers; }
    AudioBufferList& List() { return *mList; }
    // Points every buffer at its own memory, with the byte count given.
    AudioBufferList& PointAtOwnMemory(UInt32 bytes);

private:
    struct Free {
        void operator()(AudioBufferList* list) const { ::operator delete(static_cast<void*>(list)); }
    };
    std::unique_ptr<AudioBufferList, Free> mList;
    UInt32 mNumberBuffers = 0;
    size_t mBytesPerBuffer = 0;
    std::vector<double> mMemory;
};

// An input or output bus: its stream format, channel layout and buffers.
class AUIOElement : public AUElement {
public:
    explicit AUIOElement(AUBase* audioUnit);

    const AudioStreamBasicDescription& GetStreamFormat() const { return mStreamFormat; }
    // Takes the format (the unit has checked it with ValidFormat).
    virtual OSStatus SetStreamFormat(const AudioStreamBasicDescription& format);
    // Whether the element gets buffers of its own when the unit initialises.
    virtual bool NeedsBufferSpace() const;

    // Channel layouts. The element offers no layout tags by default (then the unit
    // refuses layouts); what it is given it keeps as a copy of 12 + 20 x n bytes.
    virtual UInt32 GetChannelLayoutTags(AudioChannelLayoutTag* outTags);
    virtual UInt32 GetAudioChannelLayout(AudioChannelLayout* outLayout, Boolean& outWritable);
    virtual OSStatus SetAudioChannelLayout(const AudioChannelLayout& layout);
    virtual OSStatus RemoveAudioChannelLayout();

    UInt32 NumberChannels() const { return mStreamFormat.mChannelsPerFrame; }
    bool IsInterleaved() const { return (mStreamFormat.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0; }
    // One buffer per channel, or one for an interleaved format.
    UInt32 NumberBuffers() const { return IsInterleaved() ? 1 : NumberChannels(); }
    // The bytes of one buffer for so many frames.
    UInt32 BufferBytes(UInt32 frames) const { return frames * mStreamFormat.mBytesPerFrame; }

    // Buffers of the element's own for maxFrames frames of the present format.
    void AllocateBuffer(UInt32 maxFrames);
    // Points the buffer list at the element's own buffers for nFrames frames
    // (pointAtOwn false: only checks that they have room for them). Throws -1
    // when they have not.
    AudioBufferList& PrepareBuffer(UInt32 nFrames, bool pointAtOwn = true);
    // The list the element's audio is in: the one set with SetBufferList during a
    // render call, else its own. Throws -1 while it has no list for its format.
    AudioBufferList& GetBufferList();
    void SetBufferList(AudioBufferList* list) { mHostList = list; }

protected:
    AudioStreamBasicDescription mStreamFormat;

private:
    AUBufferList mBuffers;
    UInt32 mAllocatedFrames = 0;
    UInt32 mAllocatedBytes = 0;
    AudioBufferList* mHostList = nullptr;
    std::vector<UInt8> mLayout;
};

// An input bus: where its audio comes from (a connection to another unit's output,
// or the host's render callback) and how it is pulled.
class AUInputElement : public AUIOElement {
public:
    explicit AUInputElement(AUBase* audioUnit);
    AUInputElement* AsInputElement() override { return this; }

    // A null source disconnects.
    void SetConnection(const AudioUnitConnection& connection);
    // A null function removes the callback.
    void SetInputCallback(AURenderCallback proc, void* refCon);
    const AudioUnitConnection& GetConnection() const { return mConnection; }
    const AURenderCallbackStruct& GetInputCallback() const { return mCallback; }
    bool HasConnection() const { return mConnection.sourceAudioUnit != nullptr; }
    // Whether the bus has a source to pull from.
    bool IsActive() const { return HasConnection() || mCallback.inputProc != nullptr; }

    // For the next pull only: fill these buffers (an output's, for processing in
    // place) instead of the element's own; null returns to its own.
    void SetInPlaceTarget(AudioBufferList* target) { mInPlaceTarget = target; }
    // Fills the bus's buffer list with nFrames frames from its source: the source's
    // result; kAudioUnitErr_NoConnection without a source.
    OSStatus PullInput(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                       AudioUnitElement inElement, UInt32 nFrames);

private:
    AudioUnitConnection mConnection = {};
    AURenderCallbackStruct mCallback = {};
    AudioBufferList* mInPlaceTarget = nullptr;
};

class AUOutputElement : public AUIOElement {
public:
    explicit AUOutputElement(AUBase* audioUnit);
    AUOutputElement* AsOutputElement() override { return this; }
};

// A scope: its elements, made by the unit's CreateElement and owned here.
class AUScope {
public:
    AUScope() = default;
    ~AUScope();
    AUScope(const AUScope&) = delete;
    AUScope& operator=(const AUScope&) = delete;

    void Initialize(AUBase* creator, AudioUnitScope scope, UInt32 numberOfElements);
    AudioUnitScope GetScope() const { return mScope; }
    UInt32 GetNumberOfElements() const { return static_cast<UInt32>(mElements.size()); }
    // Makes the new elements, deletes those beyond the new count.
    void SetNumberOfElements(UInt32 numberOfElements);
    // Null when there is no such element. Inline: the render call asks for its
    // buses several times per call.
    AUElement* GetElement(UInt32 index) const { return index < mElements.size() ? mElements[index] : nullptr; }
    // Throws kAudioUnitErr_InvalidElement when there is no such element.
    AUElement* SafeGetElement(UInt32 index) const;
    // The same for a bus; a non-bus element counts as missing.
    AUIOElement* GetIOElement(UInt32 index) const;

private:
    AUBase* mCreator = nullptr;
    AudioUnitScope mScope = kAudioUnitScope_Global;
    std::vector<AUElement*> mElements;
};
