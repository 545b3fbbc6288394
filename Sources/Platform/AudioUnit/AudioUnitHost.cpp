// The host's calls of the Audio Unit interface: each becomes one call of the
// instance's entry function with its selector and argument record. Property
// listeners live in the instance's record, so they need no call into the module.
#include "Platform/AudioUnit/AudioUnit.h"

#include "Platform/AudioUnit/ComponentInstanceRecord.h"

#include <thread>

namespace {

// The hubs whose notifications run on this thread, innermost last: a listener that
// removes a listener from inside a notification must not wait for itself.
constexpr int kMaxNotificationDepth = 32;
// Entries below NotificationDepth are valid and form a stack; later entries are stale and never
// read. notify refuses to start once the depth reaches kMaxNotificationDepth, so a push never runs
// past the array's end.
thread_local const PropertyListenerHub* NotifyingHubs[kMaxNotificationDepth];
// Each thread keeps its own count, so a notification on one thread never counts as running on
// another.
thread_local int NotificationDepth = 0;

// Counts this thread's active notifications of hub, which can appear more than once when a
// listener makes the same unit notify again. For example, the stack [A, B, A] gives 2 for A and 1
// for B.
int notificationsOnThisThread(const PropertyListenerHub* hub) {
    int count = 0;
    for (int i = 0; i < NotificationDepth; ++i)
        if (NotifyingHubs[i] == hub)
            ++count;
    return count;
}

} // namespace

// The same id, proc and refCon added twice return noErr and keep one entry. A different refCon or
// id makes a separate entry. Once 64 entries are held, any new triple returns kAudio_MemFullError
// and the list is left unchanged.
OSStatus PropertyListenerHub::add(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon) {
    if (proc == nullptr)
        return kAudio_ParamError;
    OSStatus result = noErr;
    OSSpinLockLock(&lock_);
    bool present = false;
    for (UInt32 i = 0; i < count_; ++i)
        if (entries_[i].id == id && entries_[i].proc == proc && entries_[i].refCon == refCon)
            present = true;
    if (!present) {
        if (count_ < kAudioUnitMaxPropertyListeners)
            entries_[count_++] = Entry{id, proc, refCon};
        else
            result = kAudio_MemFullError;
    }
    OSSpinLockUnlock(&lock_);
    return result;
}

// Removes every entry matching the triple, keeping the others in their registration order. An
// unknown triple still returns noErr.
OSStatus PropertyListenerHub::remove(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon) {
    OSSpinLockLock(&lock_);
    // i does not advance after a removal, because the next entry has just shifted into slot i.
    for (UInt32 i = 0; i < count_;) {
        if (entries_[i].id == id && entries_[i].proc == proc && entries_[i].refCon == refCon) {
            for (UInt32 k = i + 1; k < count_; ++k)
                entries_[k - 1] = entries_[k];
            --count_;
        } else {
            ++i;
        }
    }
    OSSpinLockUnlock(&lock_);
    // A notification on another thread may hold a copy of the removed listener: let
    // it finish. Our own notifications (we are inside one) are the caller's.
    const int own = notificationsOnThisThread(this);
    // running_ counts the notifications, on any thread, that copied entries and have not finished.
    // This thread's own ones are subtracted. For example, if this thread is inside one
    // notification of this hub and another thread runs one, running_ is 2 and own is 1, so the
    // loop yields until the other one ends. It waits for every such notification, not only those
    // that copied the removed listener.
    while (running_.load() > own)
        std::this_thread::yield();
    return noErr;
}

// Listeners are copied under the spin lock and called after it is released, so a listener may add,
// remove or notify without spinning on a lock its own thread holds.
void PropertyListenerHub::notify(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element) {
    // Listeners that change properties of the unit notifying them could recurse
    // without end; past this depth the notification is dropped.
    if (NotificationDepth >= kMaxNotificationDepth)
        return;
    // Sized to the cap that add enforces, so the copy cannot overflow.
    Entry matching[kAudioUnitMaxPropertyListeners];
    UInt32 count = 0;
    OSSpinLockLock(&lock_);
    for (UInt32 i = 0; i < count_; ++i)
        if (entries_[i].id == id)
            matching[count++] = entries_[i];
    // The count goes up before the lock is released, so a remove that takes the lock next already
    // sees this notification and waits for it. If the count rose after the unlock, remove could
    // return while this copy still held the removed listener.
    if (count > 0)
        running_.fetch_add(1);
    OSSpinLockUnlock(&lock_);
    if (count == 0)
        return;
    // Pushes this hub on the thread's stack. On scope exit, including unwinding out of a listener,
    // it pops the hub and drops running_.
    struct Running {
        PropertyListenerHub* hub;
        explicit Running(PropertyListenerHub* h) : hub(h) { NotifyingHubs[NotificationDepth++] = h; }
        ~Running() {
            --NotificationDepth;
            hub->running_.fetch_sub(1);
        }
    } running(this);
    for (UInt32 i = 0; i < count; ++i)
        matching[i].proc(matching[i].refCon, unit, id, scope, element);
}

// Each buffer holds one channel, so a packet and a frame are one Float32 (4 bytes) whatever the
// channel count. For example, 44100 Hz stereo gives mChannelsPerFrame 2 and mBytesPerFrame 4.
AudioStreamBasicDescription AudioStreamFormatFloat32NonInterleaved(Float64 sampleRate, UInt32 channels) {
    AudioStreamBasicDescription format{};
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagsNativeFloatPacked | kAudioFormatFlagIsNonInterleaved;
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    return format;
}

// mReserved is not compared. Sample rates must match exactly as Float64 values.
bool AudioStreamFormatsEqual(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b) {
    return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID && a.mFormatFlags == b.mFormatFlags &&
           a.mBytesPerPacket == b.mBytesPerPacket && a.mFramesPerPacket == b.mFramesPerPacket &&
           a.mBytesPerFrame == b.mBytesPerFrame && a.mChannelsPerFrame == b.mChannelsPerFrame &&
           a.mBitsPerChannel == b.mBitsPerChannel;
}

// Initialize and uninitialize carry no argument record; the entry function receives null.
OSStatus AudioUnitInitialize(AudioUnit unit) { return CallComponentDispatch(unit, kAudioUnitInitializeSelect, nullptr); }

OSStatus AudioUnitUninitialize(AudioUnit unit) {
    return CallComponentDispatch(unit, kAudioUnitUninitializeSelect, nullptr);
}

OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, UInt32* outDataSize, Boolean* outWritable) {
    AudioUnitGetPropertyInfoArgs args{id, scope, element, outDataSize, outWritable};
    return CallComponentDispatch(unit, kAudioUnitGetPropertyInfoSelect, &args);
}

// ioDataSize is required even when only the size is asked. A null outData is passed through for
// the module to answer with the size.
OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* outData, UInt32* ioDataSize) {
    if (ioDataSize == nullptr)
        return kAudio_ParamError;
    AudioUnitGetPropertyArgs args{id, scope, element, outData, ioDataSize};
    return CallComponentDispatch(unit, kAudioUnitGetPropertySelect, &args);
}

OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* inData, UInt32 inDataSize) {
    AudioUnitSetPropertyArgs args{id, scope, element, inData, inDataSize};
    return CallComponentDispatch(unit, kAudioUnitSetPropertySelect, &args);
}

// Listener calls never reach the module's entry function. When openInstance finds no record for
// the handle, they return badComponentInstance.
OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                      void* refCon) {
    ComponentInstanceRecord* record = openInstance(unit);
    if (record == nullptr)
        return badComponentInstance;
    return record->propertyListeners->add(id, proc, refCon);
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                     AudioUnitPropertyListenerProc proc, void* refCon) {
    ComponentInstanceRecord* record = openInstance(unit);
    if (record == nullptr)
        return badComponentInstance;
    return record->propertyListeners->remove(id, proc, refCon);
}

// A null outValue is refused here, before the module sees the call.
OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue) {
    if (outValue == nullptr)
        return kAudio_ParamError;
    AudioUnitGetParameterArgs args{id, scope, element, outValue};
    return CallComponentDispatch(unit, kAudioUnitGetParameterSelect, &args);
}

OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value, UInt32 bufferOffset) {
    AudioUnitSetParameterArgs args{id, scope, element, value, bufferOffset};
    return CallComponentDispatch(unit, kAudioUnitSetParameterSelect, &args);
}

// A null events pointer is accepted only with a count of 0, and that empty call is still
// dispatched.
OSStatus AudioUnitScheduleParameters(AudioUnit unit, const AudioUnitParameterEvent* events, UInt32 count) {
    if (events == nullptr && count > 0)
        return kAudio_ParamError;
    AudioUnitScheduleParametersArgs args{events, count};
    return CallComponentDispatch(unit, kAudioUnitScheduleParametersSelect, &args);
}

OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element) {
    AudioUnitResetArgs args{scope, element};
    return CallComponentDispatch(unit, kAudioUnitResetSelect, &args);
}

OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                         AudioBufferList* ioData) {
    // Only the three pointers are checked here. The bus number, a zero frame count and the buffer
    // sizes are left to the plug-in.
    if (ioActionFlags == nullptr || inTimeStamp == nullptr || ioData == nullptr)
        return kAudio_ParamError;
    AudioUnitRenderArgs args{ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData};
    return CallComponentDispatch(unit, kAudioUnitRenderSelect, &args);
}

OSStatus MusicDeviceMIDIEvent(AudioUnit unit, UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                              UInt32 inOffsetSampleFrame) {
    MusicDeviceMIDIEventArgs args{inStatus, inData1, inData2, inOffsetSampleFrame};
    return CallComponentDispatch(unit, kMusicDeviceMIDIEventSelect, &args);
}

// Dispatched to the view component, not to the unit; the unit travels inside the record. window
// and parentControl are passed on unchecked.
OSStatus AudioUnitCarbonViewCreate(AudioUnitCarbonView view, AudioUnit unit, WindowRef window,
                                   ControlRef parentControl, const Float32Point* location,
                                   const Float32Point* size, ControlRef* outControl) {
    if (location == nullptr || size == nullptr || outControl == nullptr)
        return kAudio_ParamError;
    AudioUnitCarbonViewCreateArgs args{unit, window, parentControl, location, size, outControl};
    return CallComponentDispatch(view, kAudioUnitCarbonViewCreateSelect, &args);
}
