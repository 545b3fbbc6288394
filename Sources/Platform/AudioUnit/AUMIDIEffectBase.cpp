/*
 * Turns a MIDI event sent by the host into a call of HandleMidiEvent. The entry function answers
 * the MIDI selector itself and passes every other selector to AUBase's dispatch. The default
 * HandleMidiEvent accepts each event and does nothing with it.
 */
#include "Platform/AudioUnit/AUMIDIEffectBase.h"

AUMIDIBase::AUMIDIBase(AUBase* base) : mAUBaseInstance(base) {}

AUMIDIBase::~AUMIDIBase() = default;

OSStatus AUMIDIBase::HandleMidiEvent(UInt8, UInt8, UInt8, UInt8, UInt32) { return noErr; }

OSStatus AUMIDIBase::MIDIEvent(UInt32 inStatus, UInt32 inData1, UInt32 inData2, UInt32 inOffsetSampleFrame) {
    if (inStatus < 0x80 || inStatus > 0xFF)
        return kAudio_ParamError;
    // For example, status 0x93 with data 0xC5 and 0x20 reaches HandleMidiEvent as status 0x90,
    // channel 3, data 0x45 and 0x20.
    return HandleMidiEvent(static_cast<UInt8>(inStatus & 0xF0), static_cast<UInt8>(inStatus & 0x0F),
                           static_cast<UInt8>(inData1 & 0x7F), static_cast<UInt8>(inData2 & 0x7F),
                           inOffsetSampleFrame);
}

AUMIDIEffectBase::AUMIDIEffectBase(ComponentInstance instance, bool inProcessesInPlace)
    : AUEffectBase(instance, inProcessesInPlace), AUMIDIBase(this) {}

OSStatus AUMIDIEffectBase::ComponentEntryDispatch(ComponentParameters* params, AUMIDIEffectBase* This) {
    if (params != nullptr && This != nullptr && params->what == kMusicDeviceMIDIEventSelect) {
        const auto* args = static_cast<const MusicDeviceMIDIEventArgs*>(params->args);
        if (args == nullptr)
            return kAudio_ParamError;
        // Anything the handler throws, such as an OSStatus, is turned into the call's result by
        // ComponentResultOfCurrentException, so it never leaves the component's entry function.
        try {
            return This->MIDIEvent(args->status, args->data1, args->data2, args->offsetSampleFrame);
        } catch (...) {
            return ComponentResultOfCurrentException();
        }
    }
    // A null params or This also comes here.
    return AUBase::ComponentEntryDispatch(params, This);
}
