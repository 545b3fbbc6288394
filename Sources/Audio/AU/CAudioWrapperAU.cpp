// The Audio Unit effect: construction from the core, buses and channel layouts,
// initialise and reset, the informational calls, the properties it answers and
// the core's host notices; and the component entry point.
#include "Audio/AU/CAudioWrapperAU.h"

#include "Audio/AU/CAudioInterfaceBaseConnectorAU.h"
#include "Audio/AU/CAudioWrapperAUElements.h"
#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Presets/CAudioExtParam.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/Objects/CObject.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"
#include "Platform/AudioUnit/CAAudioChannelLayout.h"
#include "Platform/SpinLock.h"

#include <cstring>
#include <new>

using kor::CString;

namespace {

// Reads four bytes least significant first; writeLE32 below writes the same order, so ids and
// sizes round-trip between editor and engine.
uint32_t readLE32(const void* data) {
    const auto* b = static_cast<const unsigned char*>(data);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

void writeLE32(void* data, uint32_t value) {
    auto* b = static_cast<unsigned char*>(data);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The four characters of a text as a type code, first in the most significant byte.
OSType typeCodeOf(const CString& text) {
    // Example: the text "abcd" gives 'a' << 24 | 'b' << 16 | 'c' << 8 | 'd'; only the low eight
    // bits of each character count.
    OSType code = 0;
    for (int i = 0; i < 4; ++i)
        code = code << 8 | (static_cast<OSType>(text.charAt(i)) & 0xFFu);
    return code;
}

bool isLinkProperty(AudioUnitPropertyID id) {
    // Attach and detach, plus every id from kPropertyTransfer upward, which covers the transfer,
    // fetch and pending-size ranges.
    return id == CAudioWrapperAU::kPropertyAttachClient || id == CAudioWrapperAU::kPropertyDetachClient ||
           id >= CAudioWrapperAU::kPropertyTransfer;
}

} // namespace

CAudioWrapperAU::CAudioWrapperAU(ComponentInstance instance) : AUMIDIEffectBase(instance, false) {
    // A failed init leaves operational false, so every host call below that checks it answers as
    // an effect that is not ready.
    if (unsigned long err = init()) {
        kor::CSystem::echoErrorCodeInfo(err);
        return;
    }
    // The link properties need the AU base connector; without one they answer
    // kAudioUnitErr_InvalidProperty.
    baseConnectorAU = dynamic_cast<kor::CAudioInterfaceBaseConnectorAU*>(getBaseConnector());
    if (baseConnectorAU == nullptr) {
        kor::CConsole::writeToLog(CString("AUBaseConnector is NULL!"));
        return;
    }
    // Only from here on does the connector queue data for editors; sends before this are dropped.
    baseConnectorAU->setReady(instance);

    const CString& tail = projectObject->getStringAttribute(CString("plugin-tail"));
    // An empty "plugin-tail" means no tail; otherwise its number is the tail time, with 0.5 as
    // getDouble's default.
    supportsTail = !tail.empty();
    tailTime = supportsTail ? tail.getDouble(0.5) : 0.5;
    const CString& vendor = projectObject->getStringAttribute(CString("vendor-code"));
    // Any length other than four characters falls back to kDefaultVendorCode.
    vendorCode = vendor.length() == 4 ? typeCodeOf(vendor) : kDefaultVendorCode;

    kor::CStructArray<CString, 32> names;
    int current = -1;
    paramRegistry->getPresetNames(true, names, current);
    // Preset numbers follow the registry's order, so preset i here is the one NewFactoryPresetSet
    // activates for number i.
    for (int i = 0; i < names.getCount(); ++i) {
        CString id;
        CString name;
        kor::CAudioParamRegistry::separateIdAndName(names[i], id, name);
        const CString ascii = name.convertToASCII();
        AUPreset preset;
        preset.presetNumber = i;
        // The ASCII copy keeps the byte count equal to the character count; each name created here
        // is released in the destructor.
        preset.presetName =
            CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(ascii.c_str()),
                                    ascii.length(), kCFStringEncodingASCII, false);
        factoryPresets.add(preset);
    }

    // Every in/out pair from 1 to intChannelCount channels is offered: with 2 that is (1,1),
    // (1,2), (2,1) and (2,2).
    for (int in = 1; in <= intChannelCount; ++in)
        for (int out = 1; out <= intChannelCount; ++out)
            channelInfos.add(AUChannelInfo{static_cast<SInt16>(in), static_cast<SInt16>(out)});

    CreateElements();
    // One indexed global parameter per external parameter, so parameter ids are indices into
    // extParamList.
    Globals()->UseIndexedParameters(extParamList->getCount());
    // The second input bus is the side chain that readSideChain reads.
    if (sideChain)
        Inputs().SetNumberOfElements(2);

    // notifyHost copies this template and fills in only the event type and the parameter id.
    hostEvent.mArgument.mParameter.mAudioUnit = instance;
    hostEvent.mArgument.mParameter.mScope = kAudioUnitScope_Global;
    hostEvent.mArgument.mParameter.mElement = 0;

    // Hosts and the class info read the effect's identity from its description.
    const ComponentDescription description{kAudioUnitType_Effect, pluginCode, vendorCode, 0, 0};
    // Skipped for a null instance.
    if (instance != nullptr)
        SetComponentInstanceDescription(instance, &description);

    postInit();
    // Set last, so that until here every host call that checks operational treats the effect as
    // not ready.
    operational = true;
}

CAudioWrapperAU::~CAudioWrapperAU() {
    // Releases the names created in the constructor.
    for (int i = 0; i < factoryPresets.getCount(); ++i)
        if (factoryPresets[i].presetName != nullptr)
            CFRelease(factoryPresets[i].presetName);
}

// ---- Information ----

ComponentResult CAudioWrapperAU::Version() {
    // Any negative part, or a minor or revision above kMaxVersionPart, reports version 0 instead
    // of a packed value.
    if (versionMajor < 0 || versionMinor < 0 || versionMinor > kMaxVersionPart || versionRevision < 0 ||
        versionRevision > kMaxVersionPart)
        return 0;
    return static_cast<ComponentResult>(getPackedVersion());
}

bool CAudioWrapperAU::SupportsTail() { return supportsTail; }

// One custom view, described by GetUIComponentDescs.
int CAudioWrapperAU::GetNumCustomUIComponents() { return 1; }

void CAudioWrapperAU::GetUIComponentDescs(ComponentDescription* inDescArray) {
    if (inDescArray != nullptr)
        inDescArray[0] = ComponentDescription{kAudioUnitCarbonViewComponentType, pluginCode, vendorCode, 0, 0};
}

Float64 CAudioWrapperAU::GetTailTime() { return tailTime; }

Float64 CAudioWrapperAU::GetLatency() {
    // Before construction has finished no latency is reported.
    if (!operational)
        return 0.0;
    markLatencyChange();
    // Samples become seconds: 512 samples at 44100 Hz is about 11.6 ms.
    return static_cast<Float64>(getLatencySamples()) / GetSampleRate();
}

UInt32 CAudioWrapperAU::SupportedNumChannels(const AUChannelInfo** outInfo) {
    const int count = channelInfos.getCount();
    if (outInfo != nullptr)
        *outInfo = count > 0 ? &channelInfos[0] : nullptr;
    return static_cast<UInt32>(count);
}

// ---- Buses and channel layouts ----

AUElement* CAudioWrapperAU::CreateElement(AudioUnitScope scope, AudioUnitElement element) {
    // Both buses get the plug-in's own elements, sized for intChannelCount.
    if (scope == kAudioUnitScope_Input)
        return new CAudioWrapperAUInputElement(this, intChannelCount);
    if (scope == kAudioUnitScope_Output)
        return new CAudioWrapperAUOutputElement(this, intChannelCount);
    return AUMIDIEffectBase::CreateElement(scope, element);
}

OSStatus CAudioWrapperAU::SetAudioChannelLayout(AudioUnitScope scope, AudioUnitElement element,
                                                const AudioChannelLayout* inLayout) {
    if (inLayout == nullptr)
        return kAudio_ParamError;
    // The descriptions are counted before anything reads them.
    if (inLayout->mNumberChannelDescriptions > static_cast<UInt32>(kMaxIntChannelCount) ||
        CAAudioChannelLayout::NumberChannels(*inLayout) > static_cast<UInt32>(intChannelCount))
        return kAudioUnitErr_InvalidPropertyValue;
    // The base class stores the layout for every bus; only main input bus 0 goes on to feed the
    // channel labels.
    const OSStatus result = AUMIDIEffectBase::SetAudioChannelLayout(scope, element, inLayout);
    if (result != noErr || scope != kAudioUnitScope_Input || element != 0)
        return result;
    // channelLabels is rebuilt under its lock, so readers never see a half-filled list.
    kor::CSyncObjectLock lock(channelLabelsLock);
    channelLabels.setItemCount(0);
    const AudioChannelLayoutTag tag = inLayout->mChannelLayoutTag;
    // A tag of 0 leaves the labels empty. Otherwise each table row with the tag adds its label, in
    // table order, until the row with a null label ends the table.
    if (tag != 0)
        for (const CAudioWrapperAULayoutChannel* row = LayoutChannels; row->label != nullptr; ++row)
            if (row->tag == tag)
                channelLabels.add(CString(row->label));
    return result;
}

// ---- Initialise and reset ----

bool CAudioWrapperAU::readFormat(const AudioStreamBasicDescription& format, bool& is64Bit, bool& interleaved) {
    // Only native-endian floating-point linear PCM is accepted, at 32 or 64 bits; integer or
    // big-endian streams are refused.
    if (format.mFormatID != kAudioFormatLinearPCM || (format.mFormatFlags & kAudioFormatFlagIsFloat) == 0 ||
        (format.mFormatFlags & kAudioFormatFlagIsBigEndian) != 0)
        return false;
    if (format.mBitsPerChannel != 32 && format.mBitsPerChannel != 64)
        return false;
    is64Bit = format.mBitsPerChannel == 64;
    // The host's flag marks non-interleaved streams, so when it is absent the stream is
    // interleaved.
    interleaved = (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
    return true;
}

void CAudioWrapperAU::readSideChain() {
    AUInputElement* input = GetInput(0);
    int32_t sideChannels = 0;
    bool side64 = false;
    bool sideInterleaved = false;
    // Without a side chain, or when bus 1 is missing or its format is refused, the side chain
    // counts 0 channels and both flags stay false.
    if (sideChain) {
        AUInputElement* side = GetInput(1);
        if (HasInput(1) && readFormat(side->GetStreamFormat(), side64, sideInterleaved)) {
            // Bounded by the internal channel count and by the main input's queues.
            const auto mainChannels = static_cast<int32_t>(input->NumberChannels());
            sideChannels = static_cast<int32_t>(side->NumberChannels());
            // Example of the clamps: if intChannelCount is 8 and the main input has
            // kMaxHostBuffers - 2 channels, a 4-channel side chain is cut to 2.
            if (sideChannels > intChannelCount)
                sideChannels = intChannelCount;
            if (sideChannels > kMaxHostBuffers - mainChannels)
                sideChannels = kMaxHostBuffers - mainChannels;
            // The count goes negative when the main input alone has more than kMaxHostBuffers
            // channels.
            if (sideChannels < 0)
                sideChannels = 0;
        } else {
            side64 = false;
            sideInterleaved = false;
        }
    }
    sideChain64Bit = side64;
    sideChainInterleaved = sideInterleaved;
    const int32_t inputs = static_cast<int32_t>(input->NumberChannels()) + sideChannels;
    // The counts change only with the render spin lock held and together with reinitPending, so
    // the render side never sees new counts without the restart flag.
    if (inputs != inputChannelCount || sideChannels != sideChainChannelCount) {
        OSSpinLockLock(&audioEnv->spinLock);
        inputChannelCount = inputs;
        sideChainChannelCount = sideChannels;
        reinitPending.store(1);
        OSSpinLockUnlock(&audioEnv->spinLock);
    }
}

OSStatus CAudioWrapperAU::Initialize() {
    // A failed construction refuses initialisation.
    if (!operational)
        return kAudioUnitErr_FailedInitialization;
    if (const OSStatus result = AUMIDIEffectBase::Initialize())
        return result;
    // Processing stops before formats and counts are read, and restarts only once all of them are
    // set.
    finishProcessing();
    AUInputElement* input = GetInput(0);
    AUOutputElement* output = GetOutput(0);
    bool in64 = false;
    bool inInterleaved = false;
    bool out64 = false;
    bool outInterleaved = false;
    // Both buses must carry formats that readFormat accepts.
    if (!readFormat(input->GetStreamFormat(), in64, inInterleaved) ||
        !readFormat(output->GetStreamFormat(), out64, outInterleaved) ||
        input->GetStreamFormat().mFormatID != output->GetStreamFormat().mFormatID)
        return kAudioUnitErr_FormatNotSupported;
    audioEnv->maxFrames = static_cast<int32_t>(GetMaxFramesPerSlice());
    updateSampleRate(GetSampleRate());
    // offlineRender holds the last value SetProperty stored.
    updateHostOversamplingMode(offlineRender);

    mainInput64Bit = in64;
    mainInputInterleaved = inInterleaved;
    readSideChain();
    output64Bit = out64;
    outputInterleaved = outInterleaved;
    const int32_t outputs = static_cast<int32_t>(output->NumberChannels());
    if (outputs != outputChannelCount) {
        OSSpinLockLock(&audioEnv->spinLock);
        outputChannelCount = outputs;
        reinitPending.store(1);
        OSSpinLockUnlock(&audioEnv->spinLock);
    }
    // The output module takes the sample size, interleaving and channel count of the host's output
    // from these fields.
    outputModule->hostOutput64Bit = out64 ? 1 : 0;
    outputModule->hostOutputInterleaved = outInterleaved ? 1 : 0;
    outputModule->hostOutputChannelCount = outputs;
    startProcessing();
    return noErr;
}

OSStatus CAudioWrapperAU::Reset(AudioUnitScope scope, AudioUnitElement element) {
    if (operational && scope == kAudioUnitScope_Global) {
        finishProcessing();
        // A global reset restarts processing; a reset of a single bus goes only to the base class.
        startProcessing();
    }
    return AUMIDIEffectBase::Reset(scope, element);
}

namespace {

// The data pointers of a host buffer list for a stream of the given channels:
// one per buffer the stream has (one for an interleaved stream, one per channel
// otherwise, at most CAudioWrapper::kMaxHostBuffers), null for a missing buffer
// or one too small for the call's frames. The entries after those are left
// as they are: the render call reads none of them.
template <typename Pointer>
void hostPointers(const AudioBufferList& list, int channels, bool is64, bool interleaved, UInt32 frames,
                  Pointer* pointers) {
    // Example: two 32-bit non-interleaved channels at 512 frames need two buffers of at least 2048
    // bytes each; interleaved they need one buffer of at least 4096 bytes.
    constexpr int kMax = kor::CAudioWrapper::kMaxHostBuffers;
    const UInt64 sampleBytes = is64 ? 8 : 4;
    // Non-interleaved streams are capped at kMax buffers, so pointers never receives more than
    // kMax entries.
    const int buffers = interleaved ? (channels > 0 ? 1 : 0) : channels < kMax ? channels : kMax;
    const UInt64 needed = static_cast<UInt64>(frames) * sampleBytes * (interleaved ? channels : 1);
    const int listed = static_cast<int>(list.mNumberBuffers);
    for (int i = 0; i < buffers; ++i)
        pointers[i] = i < listed && list.mBuffers[i].mDataByteSize >= needed
                          ? static_cast<Pointer>(list.mBuffers[i].mData)
                          : nullptr;
}

} // namespace

OSStatus CAudioWrapperAU::Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                                 UInt32 nFrames) {
    // The host's values applied at the slices (on this thread) and the core's
    // render take the pool blocks the render reserve set aside for this thread.
    renderThreadMark.markCallingThread();
    // The host's tempo is followed only when useHostBPM is set; a failing host call keeps the
    // previous tempo.
    if (operational && useHostBPM) {
        Float64 beat = 0.0;
        Float64 tempo = 0.0;
        if (CallHostBeatAndTempo(&beat, &tempo) == noErr)
            updateHostBPM(tempo);
    }
    // ProcessBufferLists runs inside the base Render and uses this stamp to pull the side chain;
    // the pointer is valid only for this call.
    renderTimeStamp = &inTimeStamp;
    const OSStatus result = AUMIDIEffectBase::Render(ioActionFlags, inTimeStamp, nFrames);
    renderTimeStamp = nullptr;
    return result;
}

OSStatus CAudioWrapperAU::ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList& inBuffer,
                                             AudioBufferList& outBuffer, UInt32 inFramesToProcess) {
    // Until the core is set up and processing, every output buffer is filled with silence.
    if (!operational || mainInputConfig == nullptr || audioEnv->isProcessing == 0) {
        for (UInt32 i = 0; i < outBuffer.mNumberBuffers; ++i)
            if (outBuffer.mBuffers[i].mData != nullptr)
                std::memset(outBuffer.mBuffers[i].mData, 0, outBuffer.mBuffers[i].mDataByteSize);
        return noErr;
    }
    void* sidePointers[kMaxHostBuffers];
    bool sideRead = false;
    if (sideChain) {
        // The side-chain format can change between slices; a change restarts processing before
        // this slice renders.
        readSideChain();
        if (reinitPending.load() != 0) {
            finishProcessing();
            startProcessing();
        }
        if (sideChainChannelCount > 0) {
            AUInputElement* side = GetInput(1);
            AudioUnitRenderActionFlags sideFlags = 0;
            // Outside Render a zero time stamp is used.
            const AudioTimeStamp noTime = {};
            const AudioTimeStamp& stamp = renderTimeStamp != nullptr ? *renderTimeStamp : noTime;
            // A failing pull ends the slice with the host's error and leaves the output buffers as
            // the host gave them.
            if (const OSStatus result = side->PullInput(sideFlags, stamp, 1, inFramesToProcess))
                return result;
            hostPointers(side->GetBufferList(), sideChainChannelCount, sideChain64Bit, sideChainInterleaved,
                         inFramesToProcess, sidePointers);
            sideRead = true;
        }
    }
    const void* inputs[kMaxHostBuffers];
    void* outputs[kMaxHostBuffers];
    // The main input holds what remains of inputChannelCount after the side chain.
    hostPointers(inBuffer, inputChannelCount - sideChainChannelCount, mainInput64Bit, mainInputInterleaved,
                 inFramesToProcess, inputs);
    hostPointers(outBuffer, outputModule->hostOutputChannelCount, output64Bit, outputInterleaved,
                 inFramesToProcess, outputs);
    // sideChainBuffers points at this stack array only for the render call and is cleared right
    // after it.
    sideChainBuffers = sideRead ? sidePointers : nullptr;
    render(inputs, outputs, static_cast<int>(inFramesToProcess));
    sideChainBuffers = nullptr;
    // The host's listeners run here and read the new value through GetLatency.
    if (latencyChangePending.exchange(0) != 0)
        PropertyChanged(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0);
    return noErr;
}

// ---- Properties ----

kor::CAudioExtParam* CAudioWrapperAU::hostParam(AudioUnitParameterID id) const {
    // Ids at or past the parameter count, and every id before construction has finished, have no
    // parameter.
    if (!operational || id >= static_cast<AudioUnitParameterID>(extParamList->getCount()))
        return nullptr;
    return extParamList->getParam(static_cast<int>(id));
}

OSStatus CAudioWrapperAU::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                          UInt32& outDataSize, Boolean& outWritable) {
    if (scope != kAudioUnitScope_Global)
        return AUMIDIEffectBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
    // The records' own sizes (a smaller buffer would be written past its end).
    if (id == kAudioUnitProperty_ParameterStringFromValue || id == kAudioUnitProperty_ParameterValueFromString) {
        outDataSize = id == kAudioUnitProperty_ParameterStringFromValue
                          ? static_cast<UInt32>(sizeof(AudioUnitParameterStringFromValue))
                          : static_cast<UInt32>(sizeof(AudioUnitParameterValueFromString));
        outWritable = false;
        return noErr;
    }
    if (!isLinkProperty(id))
        return AUMIDIEffectBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
    if (baseConnectorAU == nullptr)
        return kAudioUnitErr_InvalidProperty;
    // The ranges are tested from the highest down: 75000 and up is the pending size, 70000 and up
    // the fetch, 65000 and up the transfer, so client 12 uses 75012, 70012 and 65012.
    if (id >= kPropertyPendingSize) {
        outDataSize = 4;
        outWritable = false;
    } else if (id >= kPropertyFetch) {
        // For fetch and transfer the caller puts the byte count in element, and that count is the
        // size reported.
        outDataSize = element;
        outWritable = false;
    } else if (id >= kPropertyTransfer) {
        outDataSize = element;
        outWritable = true;
    } else {
        outDataSize = 4;
        // Attach and detach take 4 bytes; only detach can be written, because attach answers by
        // being read.
        outWritable = id == kPropertyDetachClient;
    }
    return noErr;
}

OSStatus CAudioWrapperAU::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                      void* outData) {
    if (scope != kAudioUnitScope_Global)
        return AUMIDIEffectBase::GetProperty(id, scope, element, outData);
    if (id == kAudioUnitProperty_ParameterValueFromString) {
        auto* record = static_cast<AudioUnitParameterValueFromString*>(outData);
        kor::CAudioExtParam* param = hostParam(record->inParamID);
        // Parameters this effect does not know go to the base class.
        if (param == nullptr)
            return AUMIDIEffectBase::GetProperty(id, scope, element, outData);
        // A text that is not ASCII or longer than 63 characters reads as one the
        // converter cannot read: the default.
        char text[kMaxValueTextLength + 1] = {};
        if (record->inString != nullptr &&
            CFStringGetCString(record->inString, text, sizeof text, kCFStringEncodingASCII))
            record->outValue = static_cast<Float32>(param->getAutomationValueFromString(CString(text)));
        else
            record->outValue = static_cast<Float32>(param->getDefAutomationValue());
        return noErr;
    }
    if (id == kAudioUnitProperty_ParameterStringFromValue) {
        auto* record = static_cast<AudioUnitParameterStringFromValue*>(outData);
        kor::CAudioExtParam* param = hostParam(record->inParamID);
        if (param == nullptr)
            return AUMIDIEffectBase::GetProperty(id, scope, element, outData);
        // Without a value: the current one.
        const double value = record->inValue != nullptr ? static_cast<double>(*record->inValue)
                                                        : static_cast<double>(static_cast<Float32>(param->getAutomationValue()));
        const CString text = param->getParameterReadoutVal(value).convertToASCII();
        record->outString = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.c_str()),
                                                    text.length(), kCFStringEncodingASCII, false);
        return noErr;
    }
    // The detach and transfer ids are write-only, so reading them goes to the base class like any
    // other property.
    if (!isLinkProperty(id) || id == kPropertyDetachClient || (id >= kPropertyTransfer && id < kPropertyFetch))
        return AUMIDIEffectBase::GetProperty(id, scope, element, outData);
    if (baseConnectorAU == nullptr)
        return kAudioUnitErr_InvalidProperty;
    if (id >= kPropertyPendingSize) {
        // The id is the offset into the range: reading 75012 reports the size of client 12's
        // oldest chunk.
        writeLE32(outData, baseConnectorAU->pendingSize(static_cast<int>(id - kPropertyPendingSize)));
        return noErr;
    }
    if (id >= kPropertyFetch) {
        const auto result = baseConnectorAU->fetch(static_cast<int>(id - kPropertyFetch), outData, element);
        // A wrong size is an error for the caller; an empty queue read with size 0 succeeds and
        // writes nothing.
        if (result == kor::CAudioInterfaceBaseConnectorAU::kWrongSize)
            return kAudioUnitErr_InvalidPropertyValue;
        return noErr;
    }
    // Each read of the attach property attaches one more client.
    const int clientId = baseConnectorAU->attachClientConnector();
    // When all 5000 ids are attached the read fails.
    if (clientId < 0)
        return kAudioUnitErr_InvalidPropertyValue;
    writeLE32(outData, static_cast<uint32_t>(clientId));
    return noErr;
}

OSStatus CAudioWrapperAU::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                      const void* inData, UInt32 inDataSize) {
    if (scope != kAudioUnitScope_Global)
        return AUMIDIEffectBase::SetProperty(id, scope, element, inData, inDataSize);
    if (id == kAudioUnitProperty_OfflineRender && operational) {
        // The flag must be exactly one UInt32.
        if (inDataSize != sizeof(UInt32))
            return kAudio_ParamError;
        UInt32 flag = 0;
        std::memcpy(&flag, inData, sizeof flag);
        const bool offline = flag != 0;
        // Oversampling is updated only when the mode actually changes.
        if (offline != offlineRender) {
            offlineRender = offline;
            updateHostOversamplingMode(offline);
        }
        return noErr;
    }
    if (!isLinkProperty(id))
        return AUMIDIEffectBase::SetProperty(id, scope, element, inData, inDataSize);
    // Attach is read-only for the link; writing it is left to the base class.
    if (id == kPropertyAttachClient)
        return AUMIDIEffectBase::SetProperty(id, scope, element, inData, inDataSize);
    if (baseConnectorAU == nullptr)
        return kAudioUnitErr_InvalidProperty;
    if (id == kPropertyDetachClient) {
        if (inDataSize != 4)
            return kAudioUnitErr_InvalidPropertyValue;
        // An unknown id is ignored and still answers noErr.
        baseConnectorAU->detachClientConnector(static_cast<int>(readLE32(inData)));
        return noErr;
    }
    // The transfer's size travels twice, as element and as data size; a mismatch is refused before
    // any byte is read. Example: a 120-byte write to 65012 needs element 120.
    if (element != inDataSize)
        return kAudioUnitErr_InvalidPropertyValue;
    kor::CMemoryReader reader(static_cast<const unsigned char*>(inData), static_cast<int>(inDataSize));
    // The error object is released here because only a status code goes back to the host.
    if (unsigned long err = baseConnectorAU->processClientData(reader)) {
        kor::CErrorCodeInfo::release(err);
        return kAudioUnitErr_InvalidPropertyValue;
    }
    return noErr;
}

// ---- Host parameters ----

OSStatus CAudioWrapperAU::GetParameterInfo(AudioUnitParameterID id, AudioUnitScope scope,
                                           AudioUnitParameterInfo& outInfo) {
    // Only global parameters known to the registry have info.
    kor::CAudioExtParam* param = scope == kAudioUnitScope_Global ? hostParam(id) : nullptr;
    if (param == nullptr)
        return kAudioUnitErr_InvalidParameter;
    const CString label = param->getLabel().convertToASCII();
    const CString name = param->extName.convertToASCII();
    // Both strings are the host's to release.
    outInfo.flags = kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_IsReadable |
                    kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_ValuesHaveStrings |
                    kAudioUnitParameterFlag_CFNameRelease;
    outInfo.name[0] = 0;
    outInfo.unitName = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(label.c_str()),
                                               label.length(), kCFStringEncodingASCII, false);
    outInfo.clumpID = 0;
    outInfo.cfNameString = CFStringCreateWithBytes(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(name.c_str()), name.length(), kCFStringEncodingASCII, false);
    outInfo.unit = kAudioUnitParameterUnit_CustomUnit;
    // The host sees every parameter in the normalised range 0 to 1 with its automation default;
    // its texts come from the string properties.
    outInfo.minValue = 0.0f;
    outInfo.maxValue = 1.0f;
    outInfo.defaultValue = static_cast<AudioUnitParameterValue>(param->getDefAutomationValue());
    return noErr;
}

OSStatus CAudioWrapperAU::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                       AudioUnitParameterValue& outValue) {
    if (scope != kAudioUnitScope_Global)
        return AUMIDIEffectBase::GetParameter(id, scope, element, outValue);
    const kor::CAudioExtParam* param = hostParam(id);
    // An unknown id reads 0 and still succeeds.
    outValue = param != nullptr ? static_cast<AudioUnitParameterValue>(param->getAutomationValue()) : 0.0f;
    return noErr;
}

OSStatus CAudioWrapperAU::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                       AudioUnitParameterValue value, UInt32 bufferOffset) {
    if (scope != kAudioUnitScope_Global)
        return AUMIDIEffectBase::SetParameter(id, scope, element, value, bufferOffset);
    // Values for unknown ids are dropped with noErr.
    if (hostParam(id) != nullptr)
        setAutomationValueFromHost(static_cast<int>(id), static_cast<double>(value));
    return noErr;
}

// ---- Saved state and presets ----

OSStatus CAudioWrapperAU::SaveState(CFPropertyListRef* outData) {
    // The host's part comes first; the plug-in's bytes are added to the same dictionary.
    if (const OSStatus result = AUMIDIEffectBase::SaveState(outData))
        return result;
    if (!operational)
        return noErr;
    kor::CBuffer<unsigned char, 32, int, kor::CBufferDefaultAllocator> payload;
    OSStatus failure = noErr;
    if (unsigned long err = storePresetData(payload, true, 0)) {
        // A state without the plug-in's values would lose the project's settings unnoticed.
        kor::CSystem::echoErrorCodeInfo(err);
        failure = kAudioUnitErr_InvalidPropertyValue;
    } else if (payload.getCapacity() > 0) {
        CFDataRef data = CFDataCreate(kCFAllocatorDefault, payload.getData(), payload.getCapacity());
        if (data == nullptr) {
            kor::CConsole::writeToLog(CString("The plug-in state could not be stored."));
            failure = kAudio_MemFullError;
        } else {
            // The payload goes in under "KorPluginState", the key RestoreState reads.
            CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(const_cast<void*>(*outData)),
                                 CFSTR("KorPluginState"), data);
            CFRelease(data);
        }
    }
    if (failure != noErr) {
        // On failure the host gets no state at all rather than one without the plug-in's values.
        CFRelease(*outData);
        *outData = nullptr;
    }
    return failure;
}

OSStatus CAudioWrapperAU::RestoreState(CFPropertyListRef inData) {
    // States that are not dictionaries, and any state before construction has finished, go to the
    // base class unchanged.
    if (!operational || inData == nullptr || CFGetTypeID(inData) != CFDictionaryGetTypeID())
        return AUMIDIEffectBase::RestoreState(inData);
    const void* value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(inData), CFSTR("KorPluginState"));
    // An entry of the wrong type refuses the whole state before anything changes.
    if (value != nullptr && CFGetTypeID(value) != CFDataGetTypeID()) {
        kor::CConsole::writeToLog(CString("The plug-in state is not a data entry."));
        return kAudioUnitErr_InvalidPropertyValue;
    }
    // The host's part is taken back when the plug-in's payload fails, so a
    // refused state leaves the instance as it was.
    const AUPreset before = GetPresentPreset();
    OSStatus result = AUMIDIEffectBase::RestoreState(inData);
    // A state without the entry restores only the host's part.
    if (result == noErr && value != nullptr) {
        const auto data = static_cast<CFDataRef>(value);
        if (unsigned long err = loadPresetData(CFDataGetBytePtr(data), static_cast<int>(CFDataGetLength(data)),
                                               true, false)) {
            kor::CSystem::echoErrorCodeInfo(err);
            // Puts back the preset that was current before the restore.
            SetAFactoryPresetAsCurrent(before);
            result = kAudioUnitErr_InvalidPropertyValue;
        }
    }
    if (before.presetName != nullptr)
        CFRelease(before.presetName);
    return result;
}

OSStatus CAudioWrapperAU::GetPresets(CFArrayRef* outData) const {
    if (outData == nullptr)
        return noErr;
    const int count = factoryPresets.getCount();
    // The array has no callbacks, so it holds pointers into factoryPresets without retaining the
    // names; they stay valid only as long as this effect lives.
    CFMutableArrayRef array = CFArrayCreateMutable(kCFAllocatorDefault, count, nullptr);
    for (int i = 0; i < count; ++i)
        CFArrayAppendValue(array, &factoryPresets[i]);
    *outData = array;
    return noErr;
}

OSStatus CAudioWrapperAU::NewFactoryPresetSet(const AUPreset& inNewFactoryPreset) {
    const SInt32 number = inNewFactoryPreset.presetNumber;
    // A number outside the list is refused before the registry changes.
    if (!operational || number < 0 || number >= factoryPresets.getCount())
        return kAudioUnitErr_InvalidParameter;
    paramRegistry->activateFactoryPreset(number);
    SetAFactoryPresetAsCurrent(factoryPresets[number]);
    return noErr;
}

OSStatus CAudioWrapperAU::HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2,
                                          UInt32 inStartFrame) {
    // The frame offset becomes a time by dividing it by the sample rate.
    if (operational)
        handleMIDIEvent(status, channel, data1, data2, inStartFrame / audioEnv->sampleRate);
    return noErr;
}

// ---- Host notices ----

void CAudioWrapperAU::notifyHost(AudioUnitEventType type, int index) {
    // Each notice starts from the template set up in the constructor.
    AudioUnitEvent event = hostEvent;
    event.mEventType = type;
    event.mArgument.mParameter.mParameterID = static_cast<AudioUnitParameterID>(index);
    AUEventListenerNotify(nullptr, nullptr, &event);
}

void CAudioWrapperAU::setAutomationValue(int index, double) {
    // Nothing reaches the host while initialised is false; the value itself is not used here.
    if (!initialised)
        return;
    notifyHost(kAudioUnitEvent_ParameterValueChange, index);
}

void CAudioWrapperAU::performBeginParamEdit(int index) { notifyHost(kAudioUnitEvent_BeginParameterChangeGesture, index); }

void CAudioWrapperAU::performEndParamEdit(int index) { notifyHost(kAudioUnitEvent_EndParameterChangeGesture, index); }

// ---- Entry point ----

extern "C" ComponentResult CAudioWrapperAUEntry(ComponentParameters* params, void* storage) {
    if (params == nullptr)
        return kAudio_ParamError;
    try {
        if (params->what == kComponentOpenSelect) {
            ComponentInstance instance = params->instance;
            // The effect is built before the instance storage is set, so a throw leaves the host
            // without a half-built instance.
            auto* effect = new CAudioWrapperAU(instance);
            try {
                effect->PostConstructor();
            } catch (...) {
                // A throwing PostConstructor frees the effect, and the outer handler then turns
                // the exception into a result.
                delete effect;
                throw;
            }
            SetComponentInstanceStorage(instance, effect);
            return noErr;
        }
        // Every other call is dispatched to the effect stored at open.
        return AUMIDIEffectBase::ComponentEntryDispatch(params, static_cast<CAudioWrapperAU*>(storage));
    } catch (...) {
        // No exception leaves the entry point; each one becomes a component result.
        return ComponentResultOfCurrentException();
    }
}
