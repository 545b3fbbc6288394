/*
 * Holds each element's parameter values, and keeps the sample buffers of the input and output
 * buses. A bus allocates its buffers once for a format and a frame limit through AUBufferList.
 * PrepareBuffer then points the list at that memory for each render call, and PullInput may swap
 * those pointers for an output's before handing the list to the bus's source. A scope owns its
 * elements, which the unit's CreateElement makes.
 */
#include "Platform/AudioUnit/AUScopeElement.h"

#include "Platform/AudioUnit/AUBase.h"

#include <algorithm>
#include <cstring>
#include <new>

// ---- AUElement ----

AUElement::AUElement(AUBase* audioUnit) : mAudioUnit(audioUnit) {}

AUElement::~AUElement() = default;

void AUElement::UseIndexedParameters(int numberOfParameters) {
    // A negative count counts as zero.
    const UInt32 count = numberOfParameters > 0 ? static_cast<UInt32>(numberOfParameters) : 0;
    std::unique_ptr<std::atomic<AudioUnitParameterValue>[]> values;
    if (count > 0) {
        // Growing from 3 to 5 parameters keeps the values of ids 0 to 2 and sets ids 3 and 4 to
        // 0.0.
        values.reset(new std::atomic<AudioUnitParameterValue>[count]);
        for (UInt32 i = 0; i < count; ++i)
            values[i].store(i < mParameterCount ? mParameters[i].load() : 0.0f);
    }
    // With a count of 0 the array becomes null, and GetParameter and SetParameter then reject
    // every id.
    mParameters = std::move(values);
    mParameterCount = count;
}

AudioUnitParameterValue AUElement::GetParameter(AudioUnitParameterID id) const {
    if (id >= mParameterCount)
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidParameter);
    // Relaxed order: each value is read or written whole, with no ordering against other memory.
    return mParameters[id].load(std::memory_order_relaxed);
}

void AUElement::SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
    if (id >= mParameterCount)
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidParameter);
    mParameters[id].store(value, std::memory_order_relaxed);
}

// ---- AUBufferList ----

void AUBufferList::Allocate(UInt32 numberBuffers, UInt32 channelsPerBuffer, size_t bytesPerBuffer) {
    // Buffers start on 16-byte boundaries within one block of doubles.
    const size_t stride = (bytesPerBuffer + 15) / 16 * 16;
    // For 1000 bytes per buffer the stride is 1008 bytes, which is 126 doubles. Two buffers then
    // take a vector of 252 doubles. Zero bytes gives an empty vector.
    std::vector<double> memory(stride / sizeof(double) * numberBuffers);
    std::unique_ptr<AudioBufferList, Free> list(
        static_cast<AudioBufferList*>(::operator new(AudioBufferListSize(numberBuffers))));
    list->mNumberBuffers = numberBuffers;
    for (UInt32 i = 0; i < numberBuffers; ++i)
        list->mBuffers[i] = AudioBuffer{channelsPerBuffer, 0, nullptr};
    mMemory = std::move(memory);
    mList = std::move(list);
    mNumberBuffers = numberBuffers;
    // The stride is stored rather than the requested size, because PointAtOwnMemory steps through
    // the memory by it.
    mBytesPerBuffer = stride;
}

AudioBufferList& AUBufferList::PointAtOwnMemory(UInt32 bytes) {
    auto* base = reinterpret_cast<UInt8*>(mMemory.data());
    for (UInt32 i = 0; i < mNumberBuffers; ++i) {
        // A list without memory of its own gets null pointers, but still the byte count given.
        mList->mBuffers[i].mData = mMemory.empty() ? nullptr : base + i * mBytesPerBuffer;
        mList->mBuffers[i].mDataByteSize = bytes;
    }
    return *mList;
}

// ---- AUIOElement ----

AUIOElement::AUIOElement(AUBase* audioUnit)
    : AUElement(audioUnit), mStreamFormat(AudioStreamFormatFloat32NonInterleaved(44100.0, 2)) {}

OSStatus AUIOElement::SetStreamFormat(const AudioStreamBasicDescription& format) {
    mStreamFormat = format;
    return noErr;
}

bool AUIOElement::NeedsBufferSpace() const { return true; }

UInt32 AUIOElement::GetChannelLayoutTags(AudioChannelLayoutTag*) { return 0; }

UInt32 AUIOElement::GetAudioChannelLayout(AudioChannelLayout* outLayout, Boolean& outWritable) {
    outWritable = true;
    // outLayout may be null, which asks only for the size. The size is 0 when no layout is stored.
    if (outLayout != nullptr && !mLayout.empty())
        std::memcpy(outLayout, mLayout.data(), mLayout.size());
    return static_cast<UInt32>(mLayout.size());
}

OSStatus AUIOElement::SetAudioChannelLayout(const AudioChannelLayout& layout) {
    // The whole header and mNumberChannelDescriptions descriptions are copied, so the caller's
    // layout must be that long.
    const UInt32 size = AudioChannelLayoutSize(layout.mNumberChannelDescriptions);
    mLayout.assign(reinterpret_cast<const UInt8*>(&layout), reinterpret_cast<const UInt8*>(&layout) + size);
    return noErr;
}

OSStatus AUIOElement::RemoveAudioChannelLayout() {
    mLayout.clear();
    return noErr;
}

void AUIOElement::AllocateBuffer(UInt32 maxFrames) {
    const UInt32 buffers = NumberBuffers();
    const UInt32 channelsPerBuffer = IsInterleaved() ? NumberChannels() : 1;
    // When the buffer count, frame limit, channels per buffer and byte size all match, the
    // existing memory is kept.
    if (mBuffers.IsAllocated() && mBuffers.NumberBuffers() == buffers && mAllocatedFrames == maxFrames &&
        mBuffers.List().mBuffers[0].mNumberChannels == channelsPerBuffer && mAllocatedBytes == BufferBytes(maxFrames))
        return;
    mBuffers.Allocate(buffers, channelsPerBuffer, NeedsBufferSpace() ? BufferBytes(maxFrames) : 0);
    mAllocatedFrames = maxFrames;
    // The format's full size is recorded even when no memory was allocated, so the check above
    // matches on the next call.
    mAllocatedBytes = BufferBytes(maxFrames);
}

AudioBufferList& AUIOElement::PrepareBuffer(UInt32 nFrames, bool pointAtOwn) {
    // Throws when AllocateBuffer never ran, when the buffer count changed with the format, or when
    // more frames are asked for than were allocated. For example, a bus allocated for 512 frames
    // throws for a 1024-frame call.
    if (!mBuffers.IsAllocated() || mBuffers.NumberBuffers() != NumberBuffers() || nFrames > mAllocatedFrames)
        throw static_cast<OSStatus>(-1);
    return pointAtOwn ? mBuffers.PointAtOwnMemory(BufferBytes(nFrames)) : mBuffers.List();
}

AudioBufferList& AUIOElement::GetBufferList() {
    // A list set with SetBufferList comes first, and it is not checked against the format.
    if (mHostList != nullptr)
        return *mHostList;
    if (!mBuffers.IsAllocated() || mBuffers.NumberBuffers() != NumberBuffers())
        throw static_cast<OSStatus>(-1);
    return mBuffers.List();
}

// ---- AUInputElement ----

AUInputElement::AUInputElement(AUBase* audioUnit) : AUIOElement(audioUnit) {}

void AUInputElement::SetConnection(const AudioUnitConnection& connection) {
    mConnection = connection;
    // A connection and a callback exclude each other: a non-null source clears the callback. A
    // null source leaves the callback as it is.
    if (connection.sourceAudioUnit != nullptr)
        mCallback = AURenderCallbackStruct{};
}

void AUInputElement::SetInputCallback(AURenderCallback proc, void* refCon) {
    mCallback = AURenderCallbackStruct{proc, refCon};
    if (proc != nullptr)
        mConnection = AudioUnitConnection{};
}

OSStatus AUInputElement::PullInput(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                                   AudioUnitElement inElement, UInt32 nFrames) {
    if (!IsActive())
        return kAudioUnitErr_NoConnection;
    // PrepareBuffer first points the list back at the element's own memory, so a target from an
    // earlier pull does not carry over.
    AudioBufferList& list = PrepareBuffer(nFrames);
    if (mInPlaceTarget != nullptr) {
        // Only the pointers are taken, up to the smaller buffer count. The byte counts stay the
        // element's own.
        const UInt32 n = std::min(list.mNumberBuffers, mInPlaceTarget->mNumberBuffers);
        for (UInt32 i = 0; i < n; ++i)
            list.mBuffers[i].mData = mInPlaceTarget->mBuffers[i].mData;
    }
    if (mCallback.inputProc != nullptr)
        return mCallback.inputProc(mCallback.inputProcRefCon, &ioActionFlags, &inTimeStamp, inElement, nFrames,
                                   &list);
    return AudioUnitRender(mConnection.sourceAudioUnit, &ioActionFlags, &inTimeStamp, mConnection.sourceOutputNumber,
                           nFrames, &list);
}

// ---- AUOutputElement ----

AUOutputElement::AUOutputElement(AUBase* audioUnit) : AUIOElement(audioUnit) {}

// ---- AUScope ----

AUScope::~AUScope() {
    for (AUElement* element : mElements)
        delete element;
}

void AUScope::Initialize(AUBase* creator, AudioUnitScope scope, UInt32 numberOfElements) {
    mCreator = creator;
    mScope = scope;
    SetNumberOfElements(numberOfElements);
}

void AUScope::SetNumberOfElements(UInt32 numberOfElements) {
    // Shrinking deletes from the end, so the remaining elements keep their indices.
    while (mElements.size() > numberOfElements) {
        delete mElements.back();
        mElements.pop_back();
    }
    mElements.reserve(numberOfElements);
    while (mElements.size() < numberOfElements) {
        // Each new element is made for its own index: growing from 2 to 4 asks for 2, then 3.
        // Initialize must have set mCreator first.
        AUElement* element = mCreator->CreateElement(mScope, static_cast<AudioUnitElement>(mElements.size()));
        mElements.push_back(element);
    }
}

AUElement* AUScope::SafeGetElement(UInt32 index) const {
    AUElement* element = GetElement(index);
    if (element == nullptr)
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
    return element;
}

AUIOElement* AUScope::GetIOElement(UInt32 index) const {
    // An element that is not a bus fails the cast and throws, the same as a missing one.
    auto* element = dynamic_cast<AUIOElement*>(GetElement(index));
    if (element == nullptr)
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
    return element;
}
