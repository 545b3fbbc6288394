/*
 * Drives the product's Audio Unit in-process the way a host would. ProductEffect opens the
 * component from its entry point, and configure() sets matching float formats, the slice size and
 * an input callback before initialising. render() exposes the caller's input to pullInput only for
 * the duration of one AudioUnitRender call and advances its own sample clock. The remaining
 * methods wrap parameter, preset and state properties. The free functions take apart the state
 * dictionary so that tests can read or replace its "KorPluginState" data without touching the
 * other keys.
 */
#include "Support/ProductEffect.h"

#include <cstring>

#include "Core/Services/CApplication.h"
#include "Plugins/DeepThump/Application.h"
#include "Support/ProductStartUp.h"

namespace kortest {

bool startUpProduct(const TempFolder& folder) {
    // Preferences are pointed at the folder before start-up, so the application reads and writes
    // there.
    usePreferencesIn(folder);
    kor::startUpApplication();
    return kor::Application != nullptr;
}

bool startUpProductOnce() {
    // The function-local static runs start-up once per process, and later calls return the first
    // result. The folder is never destroyed, so it remains for the rest of the process.
    static const bool started = startUpProduct(*new TempFolder);
    return started;
}

std::vector<unsigned char> statePayload(CFPropertyListRef state) {
    // A null state, a non-dictionary, a missing key or a non-data value all give an empty vector.
    if (state == nullptr || CFGetTypeID(state) != CFDictionaryGetTypeID())
        return {};
    const void* value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), CFSTR("KorPluginState"));
    if (value == nullptr || CFGetTypeID(value) != CFDataGetTypeID())
        return {};
    const auto data = static_cast<CFDataRef>(value);
    return std::vector<unsigned char>(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
}

CFMutableDictionaryRef stateCopy(CFPropertyListRef state) {
    if (state == nullptr || CFGetTypeID(state) != CFDictionaryGetTypeID())
        return nullptr;
    const auto dictionary = static_cast<CFDictionaryRef>(state);
    // The CFType callbacks retain every key and value, so the copy is shallow but keeps its
    // entries alive. The caller owns the copy.
    CFMutableDictionaryRef copy = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    const CFIndex count = CFDictionaryGetCount(dictionary);
    std::vector<const void*> keys(static_cast<size_t>(count));
    std::vector<const void*> items(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), items.data());
    for (CFIndex i = 0; i < count; ++i)
        CFDictionarySetValue(copy, keys[static_cast<size_t>(i)], items[static_cast<size_t>(i)]);
    return copy;
}

CFPropertyListRef stateWithPayload(CFPropertyListRef state, const std::vector<unsigned char>& payload) {
    CFMutableDictionaryRef copy = stateCopy(state);
    if (copy == nullptr)
        return nullptr;
    // The dictionary retains the data when it is set, so the local reference is released at once.
    // Every other key of the original is kept.
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, payload.data(), static_cast<CFIndex>(payload.size()));
    CFDictionarySetValue(copy, CFSTR("KorPluginState"), data);
    CFRelease(data);
    return copy;
}

ProductEffect::ProductEffect() {
    openResult = OpenComponentFromEntry(&CAudioWrapperAUEntry, nullptr, &component);
    // On failure the component stays null, so every later call returns kAudioUnitErr_Uninitialized
    // and the destructor does nothing.
    if (openResult == noErr)
        wrapper = static_cast<CAudioWrapperAU*>(GetComponentInstanceStorage(component));
    else
        component = nullptr;
    // Sized for a buffer list of kMaxChannels buffers, so render() can fill it for any accepted
    // channel count without reallocating.
    outputStorage.assign(AudioBufferListSize(kMaxChannels), 0);
}

ProductEffect::~ProductEffect() { close(); }

void ProductEffect::close() {
    if (component != nullptr) {
        AudioUnitUninitialize(component);
        CloseComponent(component);
    }
    // Clearing both pointers makes a second close, including the one the destructor makes, do
    // nothing.
    component = nullptr;
    wrapper = nullptr;
}

OSStatus ProductEffect::configure(double sampleRate, int channels, UInt32 maxFrames) {
    if (component == nullptr)
        return kAudioUnitErr_Uninitialized;
    if (channels < 1 || channels > kMaxChannels)
        return kAudio_ParamError;
    // The unit must be uninitialised before its formats change. An early return below leaves it
    // uninitialised, with channelCount unchanged.
    AudioUnitUninitialize(component);
    const AudioStreamBasicDescription format =
        AudioStreamFormatFloat32NonInterleaved(sampleRate, static_cast<UInt32>(channels));
    // Input and output get the same non-interleaved float format.
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        if (const OSStatus result =
                AudioUnitSetProperty(component, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format))
            return result;
    if (const OSStatus result = AudioUnitSetProperty(component, kAudioUnitProperty_MaximumFramesPerSlice,
                                                     kAudioUnitScope_Global, 0, &maxFrames, sizeof maxFrames))
        return result;
    // Passing `this` makes pullInput read this object's pendingInput, so the object must not move
    // while the unit is configured.
    const AURenderCallbackStruct callback{&ProductEffect::pullInput, this};
    if (const OSStatus result = AudioUnitSetProperty(component, kAudioUnitProperty_SetRenderCallback,
                                                     kAudioUnitScope_Input, 0, &callback, sizeof callback))
        return result;
    // The channel count is recorded only after every property has been accepted.
    channelCount = channels;
    return AudioUnitInitialize(component);
}

OSStatus ProductEffect::pullInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                                  UInt32 frames, AudioBufferList* data) {
    const auto* self = static_cast<const ProductEffect*>(refCon);
    // Input exists only while render() is inside AudioUnitRender. At any other time the pull
    // reports no connection.
    if (self->pendingInput == nullptr)
        return kAudioUnitErr_NoConnection;
    // Copies at most as many channels as both sides have. For example, 2 buffers requested with 1
    // configured channel copies only channel 0.
    const UInt32 buffers = data->mNumberBuffers < static_cast<UInt32>(self->channelCount)
                               ? data->mNumberBuffers
                               : static_cast<UInt32>(self->channelCount);
    for (UInt32 c = 0; c < buffers; ++c) {
        AudioBuffer& buffer = data->mBuffers[c];
        // A buffer that already points at the caller's input is left as it is. A null buffer is
        // skipped.
        if (buffer.mData != nullptr && buffer.mData != self->pendingInput[c])
            std::memmove(buffer.mData, self->pendingInput[c], frames * sizeof(Float32));
    }
    return noErr;
}

OSStatus ProductEffect::render(const float* const* input, float* const* output, UInt32 frames) {
    if (component == nullptr || channelCount == 0)
        return kAudioUnitErr_Uninitialized;
    auto* list = reinterpret_cast<AudioBufferList*>(outputStorage.data());
    list->mNumberBuffers = static_cast<UInt32>(channelCount);
    // Each output buffer is mono and points at the caller's channel so that the effect can render
    // in place.
    for (int c = 0; c < channelCount; ++c)
        list->mBuffers[c] = AudioBuffer{1, static_cast<UInt32>(frames * sizeof(Float32)), output[c]};
    AudioUnitRenderActionFlags flags = 0;
    // The timestamp carries only a valid sample time, starting at sampleTime.
    const AudioTimeStamp time{sampleTime, 0, 1.0, kAudioTimeStampSampleTimeValid, 0};
    pendingInput = input;
    const OSStatus result = AudioUnitRender(component, &flags, &time, 0, frames, list);
    pendingInput = nullptr;
    // The clock advances even when rendering fails. Two calls of 512 frames are stamped 0 and then
    // 512.
    sampleTime += frames;
    // The effect may hand back its own buffers; the caller's receive the output.
    for (int c = 0; c < channelCount; ++c)
        if (list->mBuffers[c].mData != output[c] && list->mBuffers[c].mData != nullptr)
            std::memcpy(output[c], list->mBuffers[c].mData, frames * sizeof(Float32));
    return result;
}

OSStatus ProductEffect::reset() {
    if (component == nullptr)
        return kAudioUnitErr_Uninitialized;
    return AudioUnitReset(component, kAudioUnitScope_Global, 0);
}

OSStatus ProductEffect::setBypass(bool on) {
    if (component == nullptr)
        return kAudioUnitErr_Uninitialized;
    const UInt32 value = on ? 1 : 0;
    return AudioUnitSetProperty(component, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &value,
                                sizeof value);
}

OSStatus ProductEffect::setParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
    if (component == nullptr)
        return kAudioUnitErr_Uninitialized;
    return AudioUnitSetParameter(component, id, kAudioUnitScope_Global, 0, value, 0);
}

OSStatus ProductEffect::scheduleParameter(AudioUnitParameterID id, AudioUnitParameterValue value, UInt32 frame) {
    if (component == nullptr)
        return kAudioUnitErr_Uninitialized;
    AudioUnitParameterEvent event = {};
    event.scope = kAudioUnitScope_Global;
    event.element = 0;
    event.parameter = id;
    event.eventType = kParameterEvent_Immediate;
    event.eventValues.immediate.bufferOffset = frame;
    event.eventValues.immediate.value = value;
    return AudioUnitScheduleParameters(component, &event, 1);
}

OSStatus ProductEffect::getParameter(AudioUnitParameterID id, AudioUnitParameterValue& value) const {
    if (component == nullptr)
        return kAudioUnitErr_Uninitialized;
    return AudioUnitGetParameter(component, id, kAudioUnitScope_Global, 0, &value);
}

namespace {

// The text of a string the host owns, released.
std::string takeText(CFStringRef text) {
    if (text == nullptr)
        return "";
    char buffer[256] = {};
    CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
    CFRelease(text);
    return buffer;
}

} // namespace

OSStatus ProductEffect::parameterInfo(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitParameterInfo& info,
                                      std::string& name, std::string& unitName) const {
    if (component == nullptr)
        return kAudioUnitErr_Uninitialized;
    UInt32 size = sizeof info;
    const OSStatus result = AudioUnitGetProperty(component, kAudioUnitProperty_ParameterInfo, scope, id, &info, &size);
    // Names are taken only when the flag says the caller owns them. Otherwise both strings are
    // returned empty.
    const bool owned = result == noErr && (info.flags & kAudioUnitParameterFlag_CFNameRelease) != 0;
    name = owned ? takeText(info.cfNameString) : "";
    unitName = owned ? takeText(info.unitName) : "";
    if (owned) {
        // The released references are cleared so the caller cannot use them.
        info.cfNameString = nullptr;
        info.unitName = nullptr;
    }
    return result;
}

int ProductEffect::parameterId(const std::string& wanted) const {
    // Ids are tried from 0 upward, and the first id whose info lookup fails ends the search with
    // -1. With ids 0 to 9 and no match, the search stops at id 10.
    for (AudioUnitParameterID id = 0;; ++id) {
        AudioUnitParameterInfo info = {};
        std::string name;
        std::string unitName;
        if (parameterInfo(id, kAudioUnitScope_Global, info, name, unitName) != noErr)
            return -1;
        if (name == wanted)
            return static_cast<int>(id);
    }
}

OSStatus ProductEffect::saveState(CFPropertyListRef& state) const {
    // The state is cleared first, so on an uninitialised unit the caller sees null. On success the
    // caller must release the returned property list.
    state = nullptr;
    if (component == nullptr)
        return kAudioUnitErr_Uninitialized;
    UInt32 size = sizeof state;
    return AudioUnitGetProperty(component, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size);
}

OSStatus ProductEffect::restoreState(CFPropertyListRef state) {
    if (component == nullptr)
        return kAudioUnitErr_Uninitialized;
    // The property takes the address of the reference, not the list itself.
    return AudioUnitSetProperty(component, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                                sizeof state);
}

OSStatus ProductEffect::savePayload(std::vector<unsigned char>& payload) const {
    CFPropertyListRef state = nullptr;
    const OSStatus result = saveState(state);
    // A missing or malformed state gives an empty payload. The saved list is released either way.
    payload = statePayload(state);
    if (state != nullptr)
        CFRelease(state);
    return result;
}

OSStatus ProductEffect::restorePayload(const std::vector<unsigned char>& payload) {
    CFPropertyListRef own = nullptr;
    // The current state is fetched first so that the restored one keeps all of its other keys and
    // changes only the payload.
    if (const OSStatus result = saveState(own)) {
        if (own != nullptr)
            CFRelease(own);
        return result;
    }
    CFPropertyListRef state = stateWithPayload(own, payload);
    CFRelease(own);
    const OSStatus result = restoreState(state);
    if (state != nullptr)
        CFRelease(state);
    return result;
}

OSStatus ProductEffect::factoryPresets(std::vector<std::pair<int, std::string>>& presets) const {
    presets.clear();
    if (component == nullptr)
        return kAudioUnitErr_Uninitialized;
    CFArrayRef list = nullptr;
    UInt32 size = sizeof list;
    const OSStatus result =
        AudioUnitGetProperty(component, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &list, &size);
    // With no array, the status is returned and presets stays empty.
    if (list == nullptr)
        return result;
    for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
        const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(list, i));
        char name[256] = {};
        // A preset without a name is listed with an empty text. Longer names must fit into 255
        // bytes.
        if (preset->presetName != nullptr)
            CFStringGetCString(preset->presetName, name, sizeof name, kCFStringEncodingUTF8);
        presets.emplace_back(static_cast<int>(preset->presetNumber), name);
    }
    CFRelease(list);
    return result;
}

OSStatus ProductEffect::selectFactoryPreset(int number) {
    if (component == nullptr)
        return kAudioUnitErr_Uninitialized;
    // Selecting by number alone, with a null name.
    const AUPreset preset{number, nullptr};
    return AudioUnitSetProperty(component, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset,
                                sizeof preset);
}

} // namespace kortest
