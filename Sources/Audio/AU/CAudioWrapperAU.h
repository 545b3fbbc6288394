#pragma once
// CAudioWrapperAU, the Audio Unit effect that a host holds for one open
// instance: the platform's effect base on one side, the plug-in core on the
// other. The binding translates: it builds the core at open, reads the
// project's tail, vendor code, factory presets and channel table, makes the
// buses, and answers initialise, reset, the informational calls, the channel
// layouts, the properties it owns (value texts, offline rendering, the link
// transport) and the core's host notices.
//
// An instance whose core failed to build, or that found no link connector,
// still opens (the failure is logged), but refuses to initialise
// (kAudioUnitErr_FailedInitialization), answers property and parameter calls as
// for unknown ids and touches none of the core's missing objects.
#include "Audio/Plugin/CAudioWrapper.h"
#include "Core/Foundation/CArray.h"
#include "Platform/AudioUnit/AUMIDIEffectBase.h"

namespace kor {
class CAudioExtParam;
class CAudioInterfaceBaseConnectorAU;
} // namespace kor

class CAudioWrapperAU : public AUMIDIEffectBase, public kor::CAudioWrapper {
public:
    // Private link properties.
    static constexpr AudioUnitPropertyID kPropertyAttachClient = 64000;
    static constexpr AudioUnitPropertyID kPropertyDetachClient = 64001;
    static constexpr AudioUnitPropertyID kPropertyTransfer = 65000;
    static constexpr AudioUnitPropertyID kPropertyFetch = 70000;
    static constexpr AudioUnitPropertyID kPropertyPendingSize = 75000;
    // The vendor code when the project gives none of four characters.
    static constexpr OSType kDefaultVendorCode = OSTypeCode("Krvl");
    // The longest text property 38 converts (characters, without the zero).
    static constexpr int kMaxValueTextLength = 63;

    explicit CAudioWrapperAU(ComponentInstance instance);
    ~CAudioWrapperAU() override;

    // Whether the core was built and linked (else the instance refuses its work).
    bool isOperational() const { return operational; }

    // --- The platform's effect ---
    ComponentResult Version() override;
    OSStatus Initialize() override;
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& outDataSize, Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* inData, UInt32 inDataSize) override;
    OSStatus GetParameterInfo(AudioUnitParameterID id, AudioUnitScope scope,
                              AudioUnitParameterInfo& outInfo) override;
    // Global scope: the host parameters' automation values; other ids read 0.0
    // and ignore what is set (also on an instance that is not operational).
    OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue& outValue) override;
    OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, UInt32 bufferOffset) override;
    OSStatus SaveState(CFPropertyListRef* outData) override;
    OSStatus RestoreState(CFPropertyListRef inData) override;
    OSStatus GetPresets(CFArrayRef* outData) const override;
    OSStatus NewFactoryPresetSet(const AUPreset& inNewFactoryPreset) override;
    OSStatus HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2, UInt32 inStartFrame) override;
    // The editor: one view component, of the plug-in's code and vendor.
    int GetNumCustomUIComponents() override;
    void GetUIComponentDescs(ComponentDescription* inDescArray) override;
    Float64 GetLatency() override;
    Float64 GetTailTime() override;
    bool SupportsTail() override;
    UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override;
    AUElement* CreateElement(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus SetAudioChannelLayout(AudioUnitScope scope, AudioUnitElement element,
                                   const AudioChannelLayout* inLayout) override;
    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                    UInt32 nFrames) override;
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags, const AudioBufferList& inBuffer,
                                AudioBufferList& outBuffer, UInt32 inFramesToProcess) override;

    // --- The core's host side ---
    void setAutomationValue(int index, double value) override;
    void updateProgramDisplay() override {}
    void performBeginParamEdit(int index) override;
    void performEndParamEdit(int index) override;

    kor::CArray<AUPreset, 32> factoryPresets;
    kor::CAudioInterfaceBaseConnectorAU* baseConnectorAU = nullptr;
    bool offlineRender = false;
    bool supportsTail = false;
    Float64 tailTime = 0.5;
    OSType vendorCode = kDefaultVendorCode;
    kor::CArray<AUChannelInfo, 32> channelInfos;
    // The parameter part every host notice starts from (each notice fills a copy
    // of its own: notices come from several threads at once).
    AudioUnitEvent hostEvent = {};
    const AudioTimeStamp* renderTimeStamp = nullptr;

private:
    // The host parameter of a global-scope id, or null.
    kor::CAudioExtParam* hostParam(AudioUnitParameterID id) const;
    // Reads one stream's sample size and arrangement; false when the core cannot
    // take it (not linear PCM float of 32 or 64 bits in the processor's order).
    static bool readFormat(const AudioStreamBasicDescription& format, bool& is64Bit, bool& interleaved);
    // Reads the side-chain bus's format and channel count (bounded by the
    // internal channel count and the main input's room) and records the input
    // counts, marking a change for the next start.
    void readSideChain();
    // Announces a host event for a host parameter.
    void notifyHost(AudioUnitEventType type, int index);

    bool operational = false;
};

// The effect's component entry point (exported by the product's module).
extern "C" ComponentResult CAudioWrapperAUEntry(ComponentParameters* params, void* storage);
