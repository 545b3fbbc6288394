// A gain effect and its view, built as a plug-in module on the Audio Unit base
// classes, so that tests reach it only through the entry points as a host does.
#include "Support/GainEffectModule/GainEffectModule.h"

#include "Platform/AudioUnit/AUCarbonViewBase.h"
#include "Platform/AudioUnit/AUMIDIEffectBase.h"
#include "Platform/MacControls.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>

using namespace kortest;

namespace {

std::atomic<int> LiveInstances{0};

// Offers mono and stereo layouts.
class GainInput : public AUInputElement {
public:
    using AUInputElement::AUInputElement;
    UInt32 GetChannelLayoutTags(AudioChannelLayoutTag* outTags) override {
        if (outTags != nullptr) {
            outTags[0] = kAudioChannelLayoutTag_Mono;
            outTags[1] = kAudioChannelLayoutTag_Stereo;
        }
        return 2;
    }
};

// Takes a layout of any tag.
class GainOutput : public AUOutputElement {
public:
    using AUOutputElement::AUOutputElement;
    UInt32 GetChannelLayoutTags(AudioChannelLayoutTag* outTags) override {
        if (outTags != nullptr)
            outTags[0] = kAudioChannelLayoutTag_UseChannelDescriptions;
        return 1;
    }
};

class GainEffect : public AUMIDIEffectBase {
public:
    explicit GainEffect(ComponentInstance instance) : AUMIDIEffectBase(instance, false) {
        ComponentDescription description = GetComponentDescription();
        if (description.componentSubType == kGainThrowOSErrSubType)
            throw static_cast<OSErr>(paramErr);
        if (description.componentSubType == kGainThrowBadAllocSubType)
            throw std::bad_alloc();
        description = ComponentDescription{kGainType, kGainSubType, kGainManufacturer, 0, 0};
        SetComponentInstanceDescription(instance, &description);
        CreateElements();
        Globals()->UseIndexedParameters(1);
        Globals()->SetParameter(kGainParameter, 1.0f);
        ++LiveInstances;
    }
    ~GainEffect() override { --LiveInstances; }

    ComponentResult Version() override { return kGainVersion; }

    AUElement* CreateElement(AudioUnitScope scope, AudioUnitElement element) override {
        if (scope == kAudioUnitScope_Input)
            return new GainInput(this);
        if (scope == kAudioUnitScope_Output)
            return new GainOutput(this);
        return AUMIDIEffectBase::CreateElement(scope, element);
    }

    UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override {
        if (outInfo != nullptr)
            *outInfo = kGainChannelPairs;
        return static_cast<UInt32>(std::size(kGainChannelPairs));
    }

    OSStatus GetParameterInfo(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitParameterInfo& info) override {
        if (scope != kAudioUnitScope_Global || id != kGainParameter)
            return kAudioUnitErr_InvalidParameter;
        std::strcpy(info.name, "Gain");
        info.unit = kAudioUnitParameterUnit_LinearGain;
        info.minValue = 0.0f;
        info.maxValue = 4.0f;
        info.defaultValue = 1.0f;
        info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
        return noErr;
    }

    OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, UInt32 bufferOffset) override {
        if (scope == kAudioUnitScope_Global) {
            switch (id) {
            case kGainThrowFirst:
                throw std::bad_alloc();
            case kGainThrowFirst + 1:
                throw static_cast<OSErr>(paramErr);
            case kGainThrowFirst + 2:
                throw std::runtime_error("not a result code");
            case kGainThrowFirst + 3:
                throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
            default:
                break;
            }
        }
        return AUMIDIEffectBase::SetParameter(id, scope, element, value, bufferOffset);
    }

    Float64 GetLatency() override { return mLatency.load() / GetSampleRate(); }

    int GetNumCustomUIComponents() override { return 1; }
    void GetUIComponentDescs(ComponentDescription* descriptions) override {
        descriptions[0] = ComponentDescription{kAudioUnitCarbonViewComponentType, kGainSubType, kGainManufacturer, 0, 0};
    }

    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& outDataSize, Boolean& outWritable) override {
        if (scope == kAudioUnitScope_Global) {
            switch (id) {
            case kGainProperty_Latency:
            case kGainProperty_Notify:
                outDataSize = sizeof(UInt32);
                outWritable = true;
                return noErr;
            case kGainProperty_LastRender:
                outDataSize = sizeof(GainRenderRecord);
                outWritable = false;
                return noErr;
            default:
                break;
            }
        }
        return AUMIDIEffectBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
    }

    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* outData) override {
        if (scope == kAudioUnitScope_Global && id == kGainProperty_LastRender) {
            std::memcpy(outData, &mRecord, sizeof mRecord);
            return noErr;
        }
        return AUMIDIEffectBase::GetProperty(id, scope, element, outData);
    }

    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* inData, UInt32 inDataSize) override {
        if (scope == kAudioUnitScope_Global && (id == kGainProperty_Latency || id == kGainProperty_Notify)) {
            if (inDataSize != sizeof(UInt32))
                return kAudio_ParamError;
            UInt32 value = 0;
            std::memcpy(&value, inData, sizeof value);
            if (id == kGainProperty_Latency) {
                mRequestedLatency.store(value);
                return noErr;
            }
            AudioUnitEvent event{};
            event.mEventType = value;
            event.mArgument.mParameter = AudioUnitParameter{GetComponentInstance(), kGainParameter,
                                                            kAudioUnitScope_Global, 0};
            return AUEventListenerNotify(nullptr, nullptr, &event);
        }
        return AUMIDIEffectBase::SetProperty(id, scope, element, inData, inDataSize);
    }

    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                    UInt32 nFrames) override {
        mRecord = GainRenderRecord{};
        return AUMIDIEffectBase::Render(ioActionFlags, inTimeStamp, nFrames);
    }

    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList& inBuffer,
                                AudioBufferList& outBuffer, UInt32 frames) override {
        const Float32 gain = Globals()->GetParameter(kGainParameter);
        if (mRecord.slices < 16) {
            mRecord.frames[mRecord.slices] = frames;
            mRecord.gains[mRecord.slices] = gain;
        }
        ++mRecord.slices;
        mRecord.inPlace = inBuffer.mBuffers[0].mData == outBuffer.mBuffers[0].mData;
        // A mono input feeds every output channel.
        for (UInt32 c = 0; c < outBuffer.mNumberBuffers; ++c) {
            const auto* in =
                static_cast<const Float32*>(inBuffer.mBuffers[std::min(c, inBuffer.mNumberBuffers - 1)].mData);
            auto* out = static_cast<Float32*>(outBuffer.mBuffers[c].mData);
            for (UInt32 f = 0; f < frames; ++f)
                out[f] = in[f] * gain;
        }
        // A new latency is taken on here and announced on this thread, as an
        // effect whose latency follows its settings does.
        const UInt32 requested = mRequestedLatency.load();
        if (requested != mLatency.load()) {
            mLatency.store(requested);
            PropertyChanged(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0);
        }
        return noErr;
    }

private:
    GainRenderRecord mRecord{};
    std::atomic<UInt32> mLatency{0};
    std::atomic<UInt32> mRequestedLatency{0};
};

// The view shows one static text control in the host's window.
class GainView : public AUCarbonViewBase {
public:
    explicit GainView(ComponentInstance instance) : AUCarbonViewBase(instance) {}
    ~GainView() override {
        if (mCarbonPane != nullptr)
            DisposeControl(mCarbonPane);
    }

    OSStatus CreateUI(Float32 x, Float32 y) override {
        const Rect bounds{static_cast<SInt16>(y), static_cast<SInt16>(x), static_cast<SInt16>(y + 20),
                          static_cast<SInt16>(x + 100)};
        CFStringRef text = CFSTR("Gain");
        return CreateStaticTextControl(mCarbonWindow, &bounds, text, nullptr, &mCarbonPane);
    }
};

} // namespace

extern "C" {

__attribute__((visibility("default"))) ComponentResult GainEffectEntry(ComponentParameters* params,
                                                                         GainEffect* effect) {
    try {
        if (params->what == kComponentOpenSelect) {
            GainEffect* created = new GainEffect(params->instance);
            try {
                created->PostConstructor();
            } catch (...) {
                delete created;
                throw;
            }
            SetComponentInstanceStorage(params->instance, created);
            return noErr;
        }
        return AUMIDIEffectBase::ComponentEntryDispatch(params, effect);
    } catch (...) {
        return ComponentResultOfCurrentException();
    }
}

__attribute__((visibility("default"))) ComponentResult GainViewEntry(ComponentParameters* params, GainView* view) {
    try {
        if (params->what == kComponentOpenSelect) {
            GainView* created = new GainView(params->instance);
            created->PostConstructor();
            SetComponentInstanceStorage(params->instance, created);
            return noErr;
        }
        return AUCarbonViewBase::ComponentEntryDispatch(params, view);
    } catch (...) {
        return ComponentResultOfCurrentException();
    }
}

__attribute__((visibility("default"))) int GainEffectLiveInstances() { return LiveInstances.load(); }

} // extern "C"
