#pragma once
// An effect that also takes MIDI events (MusicDeviceMIDIEvent): AUMIDIBase splits
// the status byte into status and channel and hands the event to HandleMidiEvent.
#include "Platform/AudioUnit/AUEffectBase.h"

class AUMIDIBase {
public:
    explicit AUMIDIBase(AUBase* base);
    virtual ~AUMIDIBase();
    AUMIDIBase(const AUMIDIBase&) = delete;
    AUMIDIBase& operator=(const AUMIDIBase&) = delete;

    // status: the upper four bits of the status byte; channel: the lower four.
    virtual OSStatus HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2, UInt32 inStartFrame);
    // One event as the host sends it: kAudio_ParamError for a status below 0x80 or
    // above 0xFF; data bytes keep their low seven bits.
    OSStatus MIDIEvent(UInt32 inStatus, UInt32 inData1, UInt32 inData2, UInt32 inOffsetSampleFrame);

protected:
    AUBase* mAUBaseInstance;
};

class AUMIDIEffectBase : public AUEffectBase, public AUMIDIBase {
public:
    explicit AUMIDIEffectBase(ComponentInstance instance, bool inProcessesInPlace = false);

    // The MIDI selector, then everything AUBase::ComponentEntryDispatch answers.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUMIDIEffectBase* This);
};
