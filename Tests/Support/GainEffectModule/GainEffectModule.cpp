// A gain effect and its view, built as a plug-in module on the Audio Unit base
// classes, so that tests reach it only through the entry points as a host does.
#include "Support/GainEffectModule/GainEffectModule.h"

#include "Platform/AudioUnit/AUCarbonViewBase.h"
#include "Platform/AudioUnit/AUMIDIEffectBase.h"
#include "Platform/CoreGraphics.h"
#include "Platform/EventLoop.h"
#include "Platform/MacControls.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

using namespace kortest;

namespace {

// Raised at the end of each GainEffect constructor and lowered in its destructor, so it counts
// only effects that were fully built. It is exported through GainEffectLiveInstances.
std::atomic<int> LiveInstances{0};

// Little-endian: the bytes 04 00 00 00 give 4.
UInt32 readLE32(const UInt8* bytes) {
    return UInt32(bytes[0]) | UInt32(bytes[1]) << 8 | UInt32(bytes[2]) << 16 | UInt32(bytes[3]) << 24;
}

// The gain of a "KorPluginState" chunk; false for anything else.
bool gainOfChunk(CFTypeRef item, Float32& outGain) {
    // A chunk is a four-byte tag, a little-endian size that must be 4, the Adler-32 of those four
    // size bytes, then the zlib-compressed four-byte record. Anything shorter than 12 bytes, or
    // anything other than CFData, is rejected.
    if (item == nullptr || CFGetTypeID(item) != CFDataGetTypeID())
        return false;
    const auto data = static_cast<CFDataRef>(item);
    const UInt8* bytes = CFDataGetBytePtr(data);
    const CFIndex length = CFDataGetLength(data);
    if (length < 12 || std::memcmp(bytes, "aprs", 4) != 0 || readLE32(bytes + 4) != 4 ||
        readLE32(bytes + 8) != adler32(adler32(0, nullptr, 0), bytes + 4, 4))
        return false;
    // The buffer holds exactly four bytes, so a payload that inflates to more is not Z_OK and is
    // rejected. A shorter one fails the size check.
    UInt8 record[4] = {};
    uLongf size = sizeof record;
    if (uncompress(record, &size, bytes + 12, static_cast<uLong>(length - 12)) != Z_OK || size != 4)
        return false;
    // The record holds the float's bit pattern in little-endian order, which is how chunkOfGain
    // writes it. A value outside 0..4 or not finite is refused, matching the parameter's range.
    const UInt32 bits = readLE32(record);
    std::memcpy(&outGain, &bits, sizeof outGain);
    return std::isfinite(outGain) && outGain >= 0.0f && outGain <= 4.0f;
}

// Writes the layout that gainOfChunk reads. The buffer leaves room for compressBound(4) bytes, and
// the data is cut to 12 plus the size compress actually wrote. The caller owns the returned data,
// and SaveState releases it once it is stored.
CFDataRef chunkOfGain(Float32 gain) {
    UInt8 record[4];
    UInt32 bits = 0;
    std::memcpy(&bits, &gain, sizeof bits);
    for (int i = 0; i < 4; ++i)
        record[i] = static_cast<UInt8>(bits >> (8 * i));
    std::vector<UInt8> chunk(12 + compressBound(4));
    std::memcpy(chunk.data(), "aprs", 4);
    const UInt8 size[4] = {4, 0, 0, 0};
    std::memcpy(chunk.data() + 4, size, 4);
    // The checksum covers only the size field, which is the same four bytes the reader checks it
    // against.
    const uLong check = adler32(adler32(0, nullptr, 0), size, 4);
    for (int i = 0; i < 4; ++i)
        chunk[8 + i] = static_cast<UInt8>(check >> (8 * i));
    uLongf packed = static_cast<uLongf>(chunk.size() - 12);
    compress(chunk.data() + 12, &packed, record, 4);
    return CFDataCreate(kCFAllocatorDefault, chunk.data(), static_cast<CFIndex>(12 + packed));
}

// Offers mono and stereo layouts.
class GainInput : public AUInputElement {
public:
    using AUInputElement::AUInputElement;
    // Always reports two tags, and writes them only when given a buffer, so a caller can pass null
    // first to learn the count.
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
    // The single tag lets the output take channel descriptions of any layout.
    UInt32 GetChannelLayoutTags(AudioChannelLayoutTag* outTags) override {
        if (outTags != nullptr)
            outTags[0] = kAudioChannelLayoutTag_UseChannelDescriptions;
        return 1;
    }
};

class GainEffect : public AUMIDIEffectBase {
public:
    // The two test subtypes throw before anything is built, to exercise how the entry turns
    // exceptions into results. Every other instance then reports the plain gain description.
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
        for (UInt32 i = 0; i < std::size(kGainFactoryPresetNames); ++i)
            mFactoryPresets[i] = AUPreset{static_cast<SInt32>(i),
                                          CFStringCreateWithCString(kCFAllocatorDefault, kGainFactoryPresetNames[i],
                                                                    kCFStringEncodingASCII)};
        // A value that is not a number parses as 0, which means no delay. Larger values are capped
        // at 1 << 20 = 1048576 samples.
        if (const char* delay = std::getenv(kGainDelayVariable))
            mDelay = static_cast<UInt32>(std::min(std::strtoul(delay, nullptr, 10), 1ul << 20));
        // The format is "<frame>" or "<frame>:<samples>". Without the colon the sample count stays
        // 0 and latency never changes. "4096:128" adds 128 samples to the requested latency in the
        // slice that contains frame 4096.
        if (const char* change = std::getenv(kGainLatencyChangeVariable)) {
            char* end = nullptr;
            mLatencyChangeFrame = std::strtoull(change, &end, 10);
            if (*end == ':')
                mLatencyChangeSamples = static_cast<UInt32>(std::min(std::strtoul(end + 1, nullptr, 10), 1ul << 20));
        }
        // Eight rings of mDelay + 1 samples each; channels from the ninth on skip the delay in
        // ProcessBufferLists.
        mDelayLines.assign(8, std::vector<Float32>(mDelay + 1, 0.0f));
        ++LiveInstances;
    }
    ~GainEffect() override {
        for (AUPreset& preset : mFactoryPresets)
            CFRelease(preset.presetName);
        --LiveInstances;
    }

    bool SupportsTail() override { return true; }
    Float64 GetTailTime() override { return kGainTailSeconds; }

    // Clears the delay history and restarts the ring, so no audio from before the reset comes out
    // after it.
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override {
        for (auto& line : mDelayLines)
            std::fill(line.begin(), line.end(), 0.0f);
        mDelayPosition = 0;
        return AUMIDIEffectBase::Reset(scope, element);
    }

    // A null outData still returns noErr. The array is made without callbacks, so it stores
    // pointers to this effect's own AUPreset members without retaining them, and they are valid
    // only while the effect lives.
    OSStatus GetPresets(CFArrayRef* outData) const override {
        if (outData == nullptr)
            return noErr;
        CFMutableArrayRef presets =
            CFArrayCreateMutable(kCFAllocatorDefault, static_cast<CFIndex>(std::size(mFactoryPresets)), nullptr);
        for (const AUPreset& preset : mFactoryPresets)
            CFArrayAppendValue(presets, &preset);
        *outData = presets;
        return noErr;
    }

    // Numbers outside the preset table are rejected. Otherwise the gain is set from the matching
    // gain table entry and that preset becomes current.
    OSStatus NewFactoryPresetSet(const AUPreset& preset) override {
        if (preset.presetNumber < 0 || preset.presetNumber >= static_cast<SInt32>(std::size(mFactoryPresets)))
            return kAudioUnitErr_InvalidParameter;
        Globals()->SetParameter(kGainParameter, kGainFactoryPresetGains[preset.presetNumber]);
        return SetAFactoryPresetAsCurrent(mFactoryPresets[preset.presetNumber]);
    }

    // The base state is saved first and the gain chunk is added to it. This relies on the base
    // producing a mutable dictionary.
    OSStatus SaveState(CFPropertyListRef* outData) override {
        const OSStatus result = AUMIDIEffectBase::SaveState(outData);
        if (result != noErr)
            return result;
        CFDataRef chunk = chunkOfGain(Globals()->GetParameter(kGainParameter));
        CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(const_cast<void*>(*outData)), CFSTR("KorPluginState"),
                             chunk);
        CFRelease(chunk);
        return noErr;
    }

    // When the chunk is missing or invalid, the gain stays as the base state left it and the
    // result is still noErr.
    OSStatus RestoreState(CFPropertyListRef inData) override {
        const OSStatus result = AUMIDIEffectBase::RestoreState(inData);
        if (result != noErr)
            return result;
        Float32 gain = 0.0f;
        if (gainOfChunk(CFDictionaryGetValue(static_cast<CFDictionaryRef>(inData), CFSTR("KorPluginState")), gain))
            Globals()->SetParameter(kGainParameter, gain);
        return noErr;
    }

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

    // Only the global gain parameter is described: linear gain from 0 to 4, with a default of 1.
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

    // Four global IDs from kGainThrowFirst on each throw a different kind of exception (bad_alloc,
    // OSErr, a non-result exception, OSStatus). This lets tests see how each kind is turned into a
    // result. Every other ID goes to the base.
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

    // Seconds equal current extra latency plus the fixed delay, divided by the sample rate: a
    // delay of 441 with no extra latency at 44100 Hz gives 0.01 s.
    Float64 GetLatency() override { return (mLatency.load() + mDelay) / GetSampleRate(); }

    int GetNumCustomUIComponents() override { return 1; }
    void GetUIComponentDescs(ComponentDescription* descriptions) override {
        descriptions[0] = ComponentDescription{kAudioUnitCarbonViewComponentType, kGainSubType, kGainManufacturer, 0, 0};
    }

    // Latency and notify are writable four-byte values, and the last-render record is read-only at
    // its struct size. Both conversion properties are read-only, and each is answered through
    // GetProperty with the request struct as its buffer.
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
            case kAudioUnitProperty_ParameterStringFromValue:
                outDataSize = sizeof(AudioUnitParameterStringFromValue);
                outWritable = false;
                return noErr;
            case kAudioUnitProperty_ParameterValueFromString:
                outDataSize = sizeof(AudioUnitParameterValueFromString);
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
        // Copies the whole record, so outData must hold at least sizeof(GainRenderRecord).
        if (scope == kAudioUnitScope_Global && id == kGainProperty_LastRender) {
            std::memcpy(outData, &mRecord, sizeof mRecord);
            return noErr;
        }
        // The text is 20·log10 of the gain to one decimal, so 2.0 shows "6.0", and 0 shows "-inf".
        // A null inValue uses the current gain. The caller owns the created string.
        if (scope == kAudioUnitScope_Global && id == kAudioUnitProperty_ParameterStringFromValue) {
            auto* request = static_cast<AudioUnitParameterStringFromValue*>(outData);
            if (request->inParamID != kGainParameter)
                return kAudioUnitErr_InvalidParameter;
            const Float32 value =
                request->inValue != nullptr ? *request->inValue : Globals()->GetParameter(kGainParameter);
            char text[32] = "-inf";
            if (value > 0.0f)
                std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(static_cast<double>(value)));
            request->outString = CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingASCII);
            return noErr;
        }
        // "-inf" gives 0, and text that parses fully as a finite number gives 10^(dB/20) clamped
        // to 0..4: "6.0" gives about 1.995 and "20" gives 4. Null, non-ASCII, over-long or partly
        // numeric text gives 1.
        if (scope == kAudioUnitScope_Global && id == kAudioUnitProperty_ParameterValueFromString) {
            auto* request = static_cast<AudioUnitParameterValueFromString*>(outData);
            if (request->inParamID != kGainParameter)
                return kAudioUnitErr_InvalidParameter;
            char text[64] = "";
            Float32 value = 1.0f;
            if (request->inString != nullptr &&
                CFStringGetCString(request->inString, text, sizeof text, kCFStringEncodingASCII)) {
                char* end = nullptr;
                const double decibels = std::strtod(text, &end);
                if (std::strcmp(text, "-inf") == 0)
                    value = 0.0f;
                else if (end != text && *end == '\0' && std::isfinite(decibels))
                    value = static_cast<Float32>(std::clamp(std::pow(10.0, decibels / 20.0), 0.0, 4.0));
            }
            request->outValue = value;
            return noErr;
        }
        return AUMIDIEffectBase::GetProperty(id, scope, element, outData);
    }

    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* inData, UInt32 inDataSize) override {
        // Both properties must be exactly four bytes. A latency request is only stored and takes
        // effect at the end of the next ProcessBufferLists. Notify sends an event of the given
        // type about the gain parameter.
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
        // Cleared at every render, so the last-render record shows only the calls made during the
        // most recent render.
        mRecord = GainRenderRecord{};
        return AUMIDIEffectBase::Render(ioActionFlags, inTimeStamp, nFrames);
    }

    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList& inBuffer,
                                AudioBufferList& outBuffer, UInt32 frames) override {
        // Only the first 16 calls are stored, but slices keeps counting, so a count above 16 means
        // entries were dropped. inPlace compares only the first buffers.
        const Float32 gain = Globals()->GetParameter(kGainParameter);
        if (mRecord.slices < 16) {
            mRecord.frames[mRecord.slices] = frames;
            mRecord.gains[mRecord.slices] = gain;
        }
        ++mRecord.slices;
        mRecord.inPlace = inBuffer.mBuffers[0].mData == outBuffer.mBuffers[0].mData;
        // A mono input feeds every output channel.
        for (UInt32 c = 0; c < outBuffer.mNumberBuffers; ++c) {
            // The input index is capped at the last input buffer: mono input feeds every output,
            // and stereo maps channel to channel.
            const auto* in =
                static_cast<const Float32*>(inBuffer.mBuffers[std::min(c, inBuffer.mNumberBuffers - 1)].mData);
            auto* out = static_cast<Float32*>(outBuffer.mBuffers[c].mData);
            // Without a delay, or past the eighth channel, each sample is only scaled by the gain.
            if (mDelay == 0 || c >= mDelayLines.size()) {
                for (UInt32 f = 0; f < frames; ++f)
                    out[f] = in[f] * gain;
                continue;
            }
            // A ring of mDelay + 1 samples: each frame is read before its slot is written,
            // so the lists may share their buffers.
            std::vector<Float32>& line = mDelayLines[c];
            // Every channel starts at the same shared position, which is advanced once after all
            // channels. With mDelay 2 the ring has 3 slots: x0 goes in slot 0 and slot 1 (still 0)
            // is output. x1 goes in slot 1 and slot 2 (0) is output. x2 goes in slot 2 and slot 0,
            // holding x0, is output, so output lags by 2 samples.
            UInt32 position = mDelayPosition;
            for (UInt32 f = 0; f < frames; ++f) {
                line[position] = in[f] * gain;
                position = position == mDelay ? 0 : position + 1;
                out[f] = line[position];
            }
        }
        // Matches the per-channel loop's end: with mDelay 2, 5 frames from position 0 end at 5 mod
        // 3 = 2.
        if (mDelay > 0)
            mDelayPosition = static_cast<UInt32>((mDelayPosition + frames) % (mDelay + 1));
        // Fires only in the slice whose frames [mProcessed, mProcessed + frames) contain the
        // change frame. With 512-frame slices, frame 1000 falls in the second slice.
        if (mLatencyChangeSamples > 0 && mProcessed <= mLatencyChangeFrame && mLatencyChangeFrame < mProcessed + frames)
            mRequestedLatency.store(mRequestedLatency.load() + mLatencyChangeSamples);
        mProcessed += frames;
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
    // Written only while rendering and read by GetLatency; the requested value below is also
    // written by SetProperty.
    std::atomic<UInt32> mLatency{0};
    std::atomic<UInt32> mRequestedLatency{0};
    AUPreset mFactoryPresets[std::size(kGainFactoryPresetNames)];
    // Fixed at construction; it sets both the ring length and part of the reported latency.
    UInt32 mDelay = 0;
    UInt64 mProcessed = 0;
    UInt64 mLatencyChangeFrame = 0;
    UInt32 mLatencyChangeSamples = 0;
    // Shared by all channels' rings and advanced once per ProcessBufferLists call.
    UInt32 mDelayPosition = 0;
    std::vector<std::vector<Float32>> mDelayLines;
};

// The view: a user pane in the host's window, inside the host's control (or the
// window's content view when the host gives none), which draws itself in a shade
// that a timer on the main event loop steps, asking for a redraw at each step.
class GainView : public AUCarbonViewBase {
public:
    // Four bytes per pixel. The buffer is sized once here and never resized, because the image's
    // data provider reads these bytes in place.
    explicit GainView(ComponentInstance instance)
        : AUCarbonViewBase(instance), mPixels(static_cast<size_t>(kGainViewWidth) * kGainViewHeight * 4) {}
    // The timer is removed first, so tick cannot run on a view that is being destroyed. The Core
    // Graphics objects may still be null if CreateUI never ran.
    ~GainView() override {
        if (mTimer != nullptr)
            RemoveEventLoopTimer(mTimer);
        if (mCarbonPane != nullptr)
            DisposeControl(mCarbonPane);
        CGImageRelease(mImage);
        CGDataProviderRelease(mProvider);
        CGColorSpaceRelease(mSpace);
    }

    // Keeps the host's control so CreateUI can attach the pane to it.
    OSStatus CreateCarbonView(AudioUnit inAudioUnit, WindowRef inWindow, ControlRef inParentControl,
                              const Float32Point& inLocation, const Float32Point& inSize,
                              ControlRef& outParentControl) override {
        mParent = inParentControl;
        return AUCarbonViewBase::CreateCarbonView(inAudioUnit, inWindow, inParentControl, inLocation, inSize,
                                                  outParentControl);
    }

    // Rect takes top, left, bottom, right, so y comes before x. Each failing step returns its own
    // error. With no host control, the pane goes into the window's content view.
    OSStatus CreateUI(Float32 x, Float32 y) override {
        const Rect bounds{static_cast<SInt16>(y), static_cast<SInt16>(x), static_cast<SInt16>(y + kGainViewHeight),
                          static_cast<SInt16>(x + kGainViewWidth)};
        if (OSStatus made = CreateUserPaneControl(nullptr, &bounds, 0, &mCarbonPane))
            return made;
        HIViewRef parent = mParent;
        if (parent == nullptr && HIViewFindByID(HIViewGetRoot(mCarbonWindow), kHIViewWindowContentID, &parent) != noErr)
            return errUnknownControl;
        if (OSStatus added = HIViewAddSubview(parent, mCarbonPane))
            return added;
        const EventTypeSpec draw{kEventClassControl, kEventControlDraw};
        WantEventTypes(GetControlEventTarget(mCarbonPane), 1, &draw);
        // The pixel bytes are shared, not copied. The image skips the first byte of each pixel,
        // which is why shade writes only bytes 1 to 3.
        mSpace = CGColorSpaceCreateDeviceRGB();
        mProvider = CGDataProviderCreateWithData(nullptr, mPixels.data(), mPixels.size(), nullptr);
        mImage = CGImageCreate(kGainViewWidth, kGainViewHeight, 8, 32, kGainViewWidth * 4, mSpace,
                               kCGImageAlphaNoneSkipFirst, mProvider, nullptr, false, kCGRenderingIntentDefault);
        shade();
        // The timer first fires one tick after creation and then once every tick. It passes this
        // view as its user data.
        return InstallEventLoopTimer(GetMainEventLoop(), kGainViewTickSeconds, kGainViewTickSeconds, &GainView::tick,
                                     this, &mTimer);
    }

    using AUCarbonViewBase::HandleEvent;
    // Only a control draw event that carries a Core Graphics context is handled. Anything else
    // returns false so other handlers may take it.
    bool HandleEvent(EventRef event) override {
        CGContextRef context = nullptr;
        if (GetEventClass(event) != kEventClassControl || GetEventKind(event) != kEventControlDraw ||
            GetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof context, nullptr,
                              &context) != noErr)
            return false;
        const HIRect all = CGRectMake(0, 0, kGainViewWidth, kGainViewHeight);
        return HIViewDrawCGImage(context, &all, mImage) == noErr;
    }

private:
    // Fills the picture with the shade of the current step and asks for a redraw.
    void shade() {
        // Setting the three colour bytes equal gives a grey at the step's level.
        const UInt8 level = GainViewShade(mTicks);
        for (size_t i = 0; i < mPixels.size(); i += 4)
            mPixels[i + 1] = mPixels[i + 2] = mPixels[i + 3] = level;
        HIViewSetNeedsDisplayInRect(mCarbonPane, nullptr, true);
    }
    // userData is the view registered in CreateUI; each tick advances the step and redraws.
    static void tick(EventLoopTimerRef, void* userData) {
        auto* self = static_cast<GainView*>(userData);
        ++self->mTicks;
        self->shade();
    }

    ControlRef mParent = nullptr;
    std::vector<UInt8> mPixels;
    CGColorSpaceRef mSpace = nullptr;
    CGDataProviderRef mProvider = nullptr;
    CGImageRef mImage = nullptr;
    EventLoopTimerRef mTimer = nullptr;
    int mTicks = 0;
};

} // namespace

extern "C" {

// On open, a failing PostConstructor deletes the new effect and rethrows. Storage is set only
// after success. Every other selector goes to the base dispatch, and any exception becomes a
// component result.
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

// The same open and dispatch pattern as the effect entry, for the view.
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

// Lets tests check that hosts have closed every effect they opened.
__attribute__((visibility("default"))) int GainEffectLiveInstances() { return LiveInstances.load(); }

// The entry point under the name the product's module exports, so that a host
// that looks for the product's entry drives this module the same way.
__attribute__((visibility("default"))) ComponentResult CAudioWrapperAUEntry(ComponentParameters* params,
                                                                              GainEffect* effect) {
    // Forwards unchanged, so both names open and drive the same effect.
    return GainEffectEntry(params, effect);
}

} // extern "C"
