// The Audio Unit base classes driven in-process through the host's calls: what the
// module tests cannot reach from outside (a unit that blocks, listeners that call
// back into the unit, buses without layouts, MIDI, the view's event handler).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/AudioUnit/AUCarbonViewBase.h"
#include "Platform/AudioUnit/AUMIDIEffectBase.h"
#include "Platform/AudioUnit/CAAudioChannelLayout.h"

namespace {

// An effect that records what reaches it; its buses offer no channel layouts.
class ProbeEffect : public AUMIDIEffectBase {
public:
    // Calling CreateElements before anything else gives the unit its buses.
    // UseIndexedParameters(2) then creates global parameters 0 and 1, which the parameter-list
    // test reads back as exactly those two ids.
    explicit ProbeEffect(ComponentInstance instance) : AUMIDIEffectBase(instance, false) {
        CreateElements();
        Globals()->UseIndexedParameters(2);
    }
    // Counts the units deleted after their pre-destructor ran.
    ~ProbeEffect() override {
        // The count moves only when PreDestructor ran first, so
        // CloseRunsThePreDestructorThenDeletesTheUnit sees one step only if closing calls
        // PreDestructor and then deletes the object.
        if (preDestructorRan)
            ++destroyed();
    }
    // This function-local static is shared by every instance and every test, so tests compare
    // against the value read before they act rather than against an absolute count.
    static int& destroyed() {
        static int count = 0;
        return count;
    }

    void PreDestructor() override { preDestructorRan = true; }
    // Every call is counted, blocked or not. With blockInReset set, it raises inReset and spins
    // until releaseReset, which holds a reset open on its own thread so another thread can render
    // while it is in progress. Only then does it hand over to the base reset.
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override {
        ++resets;
        if (blockInReset.load()) {
            inReset.store(true);
            while (!releaseReset.load())
                std::this_thread::yield();
        }
        return AUMIDIEffectBase::Reset(scope, element);
    }
    // Records each slice's frame count and the value of parameter 0 as the slice starts, so the
    // scheduling test can see where a render was split and which value applied. The copy assumes
    // the input has at least as many buffers as the output, each holding frames Float32 samples.
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList& in, AudioBufferList& out,
                                UInt32 frames) override {
        slices.push_back(frames);
        sliceValues.push_back(Globals()->GetParameter(0));
        for (UInt32 c = 0; c < out.mNumberBuffers; ++c)
            std::memcpy(out.mBuffers[c].mData, in.mBuffers[c].mData, frames * sizeof(Float32));
        // Announcing a latency change here calls any property listener from inside the render,
        // which is how the reconfiguration test reaches the unit mid-render.
        if (announceFromRender)
            PropertyChanged(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0);
        return noErr;
    }
    OSStatus HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2, UInt32 frame) override {
        // The frame offset is narrowed to one byte so the event fits the byte vector; the MIDI
        // test uses offset 12.
        midi.push_back({status, channel, data1, data2, static_cast<UInt8>(frame)});
        return noErr;
    }

    // Set by PreDestructor and read in the destructor.
    bool preDestructorRan = false;
    // A plain int is enough here: it is read only on the thread that reset, or after the resetting
    // thread has been joined.
    int resets = 0;
    // Three flags are shared between the resetting thread and the test's thread: the test sets
    // blockInReset, Reset sets inReset once it starts waiting, and the test sets releaseReset to
    // let it finish.
    std::atomic<bool> blockInReset{false};
    std::atomic<bool> inReset{false};
    std::atomic<bool> releaseReset{false};
    bool announceFromRender = false;
    std::vector<UInt32> slices;
    std::vector<Float32> sliceValues;
    std::vector<std::vector<UInt8>> midi;
};

// The open selector builds the effect, runs PostConstructor and stores the pointer as instance
// storage. Every later selector, close included, goes to the base dispatcher with that storage.
// Any exception is turned into a result code so none crosses the C entry point.
ComponentResult probeEntry(ComponentParameters* params, void* storage) {
    try {
        if (params->what == kComponentOpenSelect) {
            auto* effect = new ProbeEffect(params->instance);
            effect->PostConstructor();
            SetComponentInstanceStorage(params->instance, effect);
            return noErr;
        }
        return AUMIDIEffectBase::ComponentEntryDispatch(params, static_cast<ProbeEffect*>(storage));
    } catch (...) {
        return ComponentResultOfCurrentException();
    }
}

OSStatus ones(void*, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32 frames,
              AudioBufferList* data) {
    for (UInt32 c = 0; c < data->mNumberBuffers; ++c)
        for (UInt32 f = 0; f < frames; ++f)
            static_cast<Float32*>(data->mBuffers[c].mData)[f] = 1.0f;
    *flags |= kAudioUnitRenderAction_OutputIsSilence; // a source that says so wrongly, to see the flag handled
    return noErr;
}

class ProbeUnit : public ::testing::Test {
protected:
    void SetUp() override {
        // Opens through probeEntry with no component description. The storage pointer then gives
        // the tests direct access to the probe's fields.
        ASSERT_EQ(OpenComponentFromEntry(probeEntry, nullptr, &unit), noErr);
        effect = static_cast<ProbeEffect*>(GetComponentInstanceStorage(unit));
    }
    void TearDown() override {
        // Tests that close the unit themselves set unit to nullptr, so it is not closed a second
        // time here.
        if (unit != nullptr) {
            EXPECT_EQ(CloseComponent(unit), noErr);
        }
    }
    void initialise() {
        // The input is connected before AudioUnitInitialize so every render pulls 1.0 from ones on
        // input 0.
        const AURenderCallbackStruct callback{ones, nullptr};
        ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                       &callback, sizeof callback),
                  noErr);
        ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    }
    // Renders two channels into out (which is filled with 7.0 first).
    OSStatus render(UInt32 frames, AudioUnitRenderActionFlags& flags) {
        // The 7.0 fill lets a test tell output the unit never wrote apart from zeroed silence or
        // copied ones.
        for (auto& channel : out)
            channel.assign(frames, 7.0f);
        // Stack storage sized for a list with two buffers; the AudioBufferList header is then
        // written into it.
        unsigned char storage[AudioBufferListSize(2)];
        auto* list = reinterpret_cast<AudioBufferList*>(storage);
        list->mNumberBuffers = 2;
        for (UInt32 c = 0; c < 2; ++c)
            list->mBuffers[c] = AudioBuffer{1, frames * 4, out[c].data()};
        const AudioTimeStamp time{};
        return AudioUnitRender(unit, &flags, &time, 0, frames, list);
    }

    AudioUnit unit = nullptr;
    ProbeEffect* effect = nullptr;
    std::vector<Float32> out[2];
};

TEST_F(ProbeUnit, CloseRunsThePreDestructorThenDeletesTheUnit) {
    const int before = ProbeEffect::destroyed();
    EXPECT_EQ(CloseComponent(unit), noErr);
    // Cleared so TearDown skips its own close.
    unit = nullptr;
    EXPECT_EQ(ProbeEffect::destroyed(), before + 1);
}

TEST_F(ProbeUnit, PropertyCallsFollowTheSizeRules) {
    UInt32 size = 0;
    // A null data pointer asks only for the size.
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, nullptr, &size),
              noErr);
    EXPECT_EQ(size, sizeof(AudioStreamBasicDescription)) << "no data asks only for the size";
    AudioStreamBasicDescription format{};
    // A buffer one byte too small for the format is rejected rather than truncated.
    size = sizeof format - 1;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, &size),
              kAudio_ParamError);
    // Setting a property with null data, or with a size that does not match the format, is a
    // parameter error.
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, nullptr, 4),
              kAudio_ParamError);
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, 8),
              kAudio_ParamError);
    // 60000 is an id the unit does not know.
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit, 60000, kAudioUnitScope_Global, 0, &size, nullptr),
              kAudioUnitErr_InvalidProperty);
    const Float64 latency = 1.0;
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &latency,
                                   sizeof latency),
              kAudioUnitErr_PropertyNotWritable);
    // Latency exists only in global scope, so asking for it on input reports a scope error rather
    // than an unknown property.
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Input, 0, &size, nullptr),
              kAudioUnitErr_InvalidScope);
    // No tail, no channel table, no presets, no views: those properties do not exist.
    for (AudioUnitPropertyID id : {kAudioUnitProperty_TailTime, kAudioUnitProperty_SupportedNumChannels,
                                   kAudioUnitProperty_FactoryPresets, kAudioUnitProperty_GetUIComponentList})
        EXPECT_EQ(AudioUnitGetPropertyInfo(unit, id, kAudioUnitScope_Global, 0, &size, nullptr),
                  kAudioUnitErr_InvalidProperty)
            << id;
    UInt32 count = 0;
    size = sizeof count;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, &count, &size),
              noErr);
    EXPECT_EQ(count, 1u);
    // The 9s show that both slots were overwritten. The size is exactly two four-byte ids, and the
    // 8 read back says both were filled.
    AudioUnitParameterID ids[2] = {9, 9};
    size = sizeof ids;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids, &size),
              noErr);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(ids[1], 1u);
}

TEST_F(ProbeUnit, ABusThatOffersNoLayoutsRefusesThem) {
    // AudioChannelLayoutSize(0) is a 12-byte header with no channel descriptions, which is enough
    // to carry a tag.
    std::vector<UInt8> bytes(AudioChannelLayoutSize(0), 0);
    reinterpret_cast<AudioChannelLayout*>(bytes.data())->mChannelLayoutTag = kAudioChannelLayoutTag_Stereo;
    // The bus offers no layouts, so both setting and querying the layout report the property as
    // absent rather than the value as bad.
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_AudioChannelLayout, kAudioUnitScope_Input, 0,
                                   bytes.data(), static_cast<UInt32>(bytes.size())),
              kAudioUnitErr_InvalidProperty);
    UInt32 size = 0;
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_AudioChannelLayout, kAudioUnitScope_Input, 0, &size,
                                       nullptr),
              kAudioUnitErr_InvalidProperty);
    // Element 3 does not exist on input; the test expects the element error here, not the
    // missing-layout one.
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_AudioChannelLayout, kAudioUnitScope_Input, 3,
                                   bytes.data(), static_cast<UInt32>(bytes.size())),
              kAudioUnitErr_InvalidElement);
}

TEST(CAAudioChannelLayout, CountsChannelsByTagBitmapOrDescriptions) {
    struct Case {
        AudioChannelLayoutTag tag;
        AudioChannelBitmap bitmap;
        UInt32 descriptions;
        UInt32 channels;
    };
    // The descriptions tag counts descriptions (3, ignoring the bitmap). The bitmap tag counts set
    // bits (0b1011 has 3, ignoring the 5 descriptions). Any other tag gives its channel count from
    // its low 16 bits, so Stereo is 2 whatever the bitmap and descriptions hold.
    const Case cases[] = {
        {kAudioChannelLayoutTag_UseChannelDescriptions, 0xFF, 3, 3},
        {kAudioChannelLayoutTag_UseChannelBitmap, 0b1011, 5, 3},
        {kAudioChannelLayoutTag_Stereo, 0xFF, 5, 2},
        {kAudioChannelLayoutTag_MPEG_7_1_A, 0, 0, 8},
        {kAudioChannelLayoutTag_AudioUnit_7_0_Front, 0, 0, 7},
    };
    for (const Case& c : cases) {
        AudioChannelLayout layout{};
        layout.mChannelLayoutTag = c.tag;
        layout.mChannelBitmap = c.bitmap;
        layout.mNumberChannelDescriptions = c.descriptions;
        EXPECT_EQ(CAAudioChannelLayout::NumberChannels(layout), c.channels) << std::hex << c.tag;
    }
}

TEST_F(ProbeUnit, ARenderCallMeetingAReconfigurationOutputsSilenceWithoutWaiting) {
    initialise();
    effect->blockInReset.store(true);
    // The reset runs on its own thread because Reset blocks until the test releases it.
    std::thread resetting([&] { EXPECT_EQ(AudioUnitReset(unit, kAudioUnitScope_Global, 0), noErr); });
    // The test waits until the reset is really in progress before rendering; otherwise the render
    // could run first and process normally.
    while (!effect->inReset.load())
        std::this_thread::yield();
    AudioUnitRenderActionFlags flags = 0;
    // The render must return at once with success, the silence flag and zeroed buffers (replacing
    // the 7.0 fill), without calling the effect. A render that waited for the reset would hang
    // here, since only this thread releases it.
    EXPECT_EQ(render(64, flags), noErr);
    EXPECT_TRUE(flags & kAudioUnitRenderAction_OutputIsSilence);
    EXPECT_TRUE(effect->slices.empty());
    EXPECT_EQ(out[0], std::vector<Float32>(64, 0.0f));
    EXPECT_EQ(out[1], std::vector<Float32>(64, 0.0f));
    // Release comes before join; join first would wait forever on the spinning Reset.
    effect->releaseReset.store(true);
    resetting.join();

    flags = 0;
    // After the reset, the same call processes one slice and copies the ones.
    EXPECT_EQ(render(64, flags), noErr);
    EXPECT_EQ(effect->slices.size(), 1u);
    EXPECT_EQ(out[0], std::vector<Float32>(64, 1.0f));
    // The input claimed silence; the effect's output is not silence, and says so.
    EXPECT_FALSE(flags & kAudioUnitRenderAction_OutputIsSilence);
}

TEST_F(ProbeUnit, AReconfigurationFromInsideARenderCallIsRefused) {
    initialise();
    struct Attempt {
        // Starts at 1, a value that differs from both results the test checks, so a listener that
        // never ran shows up.
        OSStatus result = 1;
    } attempt;
    auto listener = [](void* refCon, AudioUnit unit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
        // This runs from PropertyChanged inside ProcessBufferLists, that is, during the render.
        static_cast<Attempt*>(refCon)->result = AudioUnitReset(unit, kAudioUnitScope_Global, 0);
    };
    ASSERT_EQ(AudioUnitAddPropertyListener(unit, kAudioUnitProperty_Latency, listener, &attempt), noErr);
    effect->announceFromRender = true;
    AudioUnitRenderActionFlags flags = 0;
    EXPECT_EQ(render(32, flags), noErr);
    // The reset is refused from inside the render and Reset is never entered, so resets stays 0.
    EXPECT_EQ(attempt.result, kAudioUnitErr_CannotDoInCurrentContext);
    EXPECT_EQ(effect->resets, 0);
}

TEST_F(ProbeUnit, SwitchingBypassOffResetsTheInitialisedEffect) {
    initialise();
    const UInt32 on = 1, off = 0;
    // Turning bypass on does not reset. Turning it off resets once, and setting it off while
    // already off does nothing more.
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &on, 4), noErr);
    EXPECT_EQ(effect->resets, 0);
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &off, 4), noErr);
    EXPECT_EQ(effect->resets, 1);
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &off, 4), noErr);
    EXPECT_EQ(effect->resets, 1) << "already off";
}

TEST_F(ProbeUnit, EventsAtOrPastTheEndHoldFromTheNextCallAndAnEmptyCallStillProcesses) {
    initialise();
    auto schedule = [&](UInt32 frame, Float32 value) {
        AudioUnitParameterEvent event{};
        event.scope = kAudioUnitScope_Global;
        event.parameter = 0;
        event.eventType = kParameterEvent_Immediate;
        // Offsets count frames from the start of the next render call.
        event.eventValues.immediate.bufferOffset = frame;
        event.eventValues.immediate.value = value;
        ASSERT_EQ(AudioUnitScheduleParameters(unit, &event, 1), noErr);
    };
    schedule(0, 1.0f);
    // 64 equals the length of the coming 64-frame call, so this event lies exactly at its end.
    schedule(64, 2.0f);
    AudioUnitRenderActionFlags flags = 0;
    ASSERT_EQ(render(64, flags), noErr);
    // The event at the end does not split the call: one 64-frame slice runs at 1.0, and 2.0 is in
    // effect once the call returns.
    EXPECT_EQ(effect->slices, std::vector<UInt32>{64});
    EXPECT_EQ(effect->sliceValues, std::vector<Float32>{1.0f});
    Float32 value = 0.0f;
    ASSERT_EQ(AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, 2.0f);

    effect->slices.clear();
    schedule(0, 3.0f);
    // A zero-frame call still reaches ProcessBufferLists once with 0 frames and applies the event
    // pending at offset 0, leaving 3.0.
    ASSERT_EQ(render(0, flags), noErr);
    EXPECT_EQ(effect->slices, std::vector<UInt32>{0});
    ASSERT_EQ(AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, 3.0f);
}

TEST_F(ProbeUnit, MIDIEventsArriveSplitIntoStatusAndChannel) {
    // 0x93 is split into status 0x90 and channel 3. data2 0xFF is cut to 0x7F, while data1 60 and
    // offset 12 pass through unchanged.
    EXPECT_EQ(MusicDeviceMIDIEvent(unit, 0x93, 60, 0xFF, 12), noErr);
    // 0x40 has its top bit clear, so it is not a status byte; it is refused and never delivered.
    EXPECT_EQ(MusicDeviceMIDIEvent(unit, 0x40, 1, 2, 0), kAudio_ParamError);
    ASSERT_EQ(effect->midi.size(), 1u);
    EXPECT_EQ(effect->midi[0], (std::vector<UInt8>{0x90, 3, 60, 0x7F, 12}));
}

TEST_F(ProbeUnit, PresetsAndHostCallbacks) {
    AUPreset preset{};
    UInt32 size = sizeof preset;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset, &size),
              noErr);
    // With nothing chosen, the present preset is number -1 named Untitled.
    EXPECT_EQ(preset.presetNumber, -1);
    char name[32] = "";
    ASSERT_TRUE(CFStringGetCString(preset.presetName, name, sizeof name, kCFStringEncodingASCII));
    EXPECT_STREQ(name, "Untitled");
    // The test takes ownership of the returned name and releases it.
    CFRelease(preset.presetName);
    // Without factory presets, choosing one is refused.
    const AUPreset factory{0, nullptr};
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &factory,
                                   sizeof factory),
              kAudioUnitErr_InvalidProperty);

    // A unit that chooses a factory preset records it as the present one.
    ASSERT_EQ(effect->SetAFactoryPresetAsCurrent(AUPreset{3, CFSTR("Deep")}), noErr);
    size = sizeof preset;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset, &size),
              noErr);
    EXPECT_EQ(preset.presetNumber, 3);
    EXPECT_TRUE(CFEqual(preset.presetName, CFSTR("Deep")));
    CFRelease(preset.presetName);

    Float64 beat = 0.0, tempo = 0.0;
    // Before the host installs callbacks, asking for beat and tempo is refused as the wrong
    // context.
    EXPECT_EQ(effect->CallHostBeatAndTempo(&beat, &tempo), kAudioUnitErr_CannotDoInCurrentContext);
    auto beatAndTempo = [](void* user, Float64* outBeat, Float64* outTempo) -> OSStatus {
        *outBeat = *static_cast<Float64*>(user);
        *outTempo = 120.0;
        return noErr;
    };
    Float64 hostBeat = 16.5;
    // The first field is handed back to the callback as user, so the beat read comes from
    // hostBeat; the callback fixes tempo at 120.
    const HostCallbackInfo callbacks{&hostBeat, beatAndTempo};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &callbacks,
                                   sizeof callbacks),
              noErr);
    EXPECT_EQ(effect->CallHostBeatAndTempo(&beat, &tempo), noErr);
    EXPECT_EQ(beat, 16.5);
    EXPECT_EQ(tempo, 120.0);
}

TEST(ComponentResults, AnExceptionBecomesItsResult) {
    auto resultOf = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return ComponentResultOfCurrentException();
        }
        // 12345 marks a lambda that did not throw; none of the cases expects it.
        return ComponentResult(12345);
    };
    // bad_alloc maps to -108, the memory-full code. OSStatus, OSErr and long values that fit in 32
    // bits come back unchanged.
    EXPECT_EQ(resultOf([] { throw std::bad_alloc(); }), -108);
    EXPECT_EQ(resultOf([] { throw static_cast<OSStatus>(-10877); }), -10877);
    EXPECT_EQ(resultOf([] { throw static_cast<OSErr>(-50); }), -50);
    EXPECT_EQ(resultOf([] { throw -10868L; }), -10868);
    // 5000000000 does not fit in 32 bits, so, like a standard exception or a double, it falls back
    // to -1.
    EXPECT_EQ(resultOf([] { throw 5000000000L; }), -1);
    EXPECT_EQ(resultOf([] { throw std::runtime_error("other"); }), -1);
    EXPECT_EQ(resultOf([] { throw 1.5; }), -1);
}

// ---- Listeners ----

TEST(PropertyListeners, AreKeptOncePerFunctionAndDataUpToTheirLimit) {
    AudioUnit unit = nullptr;
    // The unit is opened without the fixture, so the test must close it itself.
    ASSERT_EQ(OpenComponentFromEntry(probeEntry, nullptr, &unit), noErr);
    int calls = 0;
    auto count = [](void* refCon, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
        ++*static_cast<int*>(refCon);
    };
    ASSERT_EQ(AudioUnitAddPropertyListener(unit, 12, count, &calls), noErr);
    // Adding the same function with the same data twice keeps one entry, so one change calls it
    // once.
    ASSERT_EQ(AudioUnitAddPropertyListener(unit, 12, count, &calls), noErr);
    static_cast<AUBase*>(GetComponentInstanceStorage(unit))->PropertyChanged(12, kAudioUnitScope_Global, 0);
    EXPECT_EQ(calls, 1);
    std::vector<int> others(kAudioUnitMaxPropertyListeners);
    // One entry exists already. Adding kAudioUnitMaxPropertyListeners - 1 more with distinct data
    // fills the table, so the next add fails with the memory-full code.
    for (UInt32 i = 0; i + 1 < kAudioUnitMaxPropertyListeners; ++i)
        ASSERT_EQ(AudioUnitAddPropertyListener(unit, 12, count, &others[i]), noErr);
    EXPECT_EQ(AudioUnitAddPropertyListener(unit, 12, count, &others.back()), kAudio_MemFullError);
    EXPECT_EQ(CloseComponent(unit), noErr);
}

TEST(PropertyListeners, ALisenerMayRemoveItselfWhileItIsCalled) {
    AudioUnit unit = nullptr;
    ASSERT_EQ(OpenComponentFromEntry(probeEntry, nullptr, &unit), noErr);
    struct Self {
        int calls = 0;
    } self;
    // Made static so the captureless lambda can name itself when it removes itself.
    static AudioUnitPropertyListenerProc proc = nullptr;
    proc = [](void* refCon, AudioUnit u, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement) {
        ++static_cast<Self*>(refCon)->calls;
        // Removal during the call must not disturb the dispatch in progress. The second
        // PropertyChanged then finds no listener, leaving calls at 1.
        AudioUnitRemovePropertyListenerWithUserData(u, id, proc, refCon);
    };
    ASSERT_EQ(AudioUnitAddPropertyListener(unit, 12, proc, &self), noErr);
    auto* base = static_cast<AUBase*>(GetComponentInstanceStorage(unit));
    base->PropertyChanged(12, kAudioUnitScope_Global, 0);
    base->PropertyChanged(12, kAudioUnitScope_Global, 0);
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(CloseComponent(unit), noErr);
}

// Records what a listener heard, plus the listener's own handle so it can dispose of itself from
// inside the callback.
struct Heard {
    std::vector<AudioUnitParameterID> parameters;
    AUEventListenerRef self = nullptr;
    bool disposeWhenCalled = false;
};

void hear(void* refCon, void*, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue) {
    auto* heard = static_cast<Heard*>(refCon);
    heard->parameters.push_back(event->mArgument.mParameter.mParameterID);
    if (heard->disposeWhenCalled)
        AUEventListenerDispose(heard->self);
}

// Builds a begin-gesture event on global scope, element 0, for one parameter of the given unit.
AudioUnitEvent gestureEvent(AudioUnit unit, AudioUnitParameterID id) {
    AudioUnitEvent event{};
    event.mEventType = kAudioUnitEvent_BeginParameterChangeGesture;
    event.mArgument.mParameter = AudioUnitParameter{unit, id, kAudioUnitScope_Global, 0};
    return event;
}

TEST(AUEventListeners, AnyParameterCoversEveryParameterAndTheSenderIsLeftOut) {
    // No component is opened in this test; this pointer appears only inside the events.
    auto* unit = reinterpret_cast<AudioUnit>(0x1000);
    Heard all, sender;
    ASSERT_EQ(AUEventListenerCreate(hear, &all, &all.self), noErr);
    ASSERT_EQ(AUEventListenerCreate(hear, &sender, &sender.self), noErr);
    const AudioUnitEvent any = gestureEvent(unit, kAUParameterListener_AnyParameter);
    // Registering with AnyParameter matches every parameter of that unit, so all hears both 5 and
    // 3.
    ASSERT_EQ(AUEventListenerAddEventType(all.self, nullptr, &any), noErr);
    const AudioUnitEvent three = gestureEvent(unit, 3);
    ASSERT_EQ(AUEventListenerAddEventType(sender.self, nullptr, &three), noErr);

    const AudioUnitEvent five = gestureEvent(unit, 5);
    ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &five), noErr);
    // Passing sender.self as the sender leaves that listener out, even though it registered for
    // parameter 3.
    ASSERT_EQ(AUEventListenerNotify(sender.self, nullptr, &three), noErr);
    EXPECT_EQ(all.parameters, (std::vector<AudioUnitParameterID>{5, 3}));
    EXPECT_TRUE(sender.parameters.empty());

    AudioUnitEvent unknown = five;
    // 7 is not one of the three event types, so both notifying and registering it are parameter
    // errors.
    unknown.mEventType = 7;
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &unknown), kAudio_ParamError);
    EXPECT_EQ(AUEventListenerAddEventType(all.self, nullptr, &unknown), kAudio_ParamError);
    EXPECT_EQ(AUEventListenerDispose(all.self), noErr);
    EXPECT_EQ(AUEventListenerDispose(sender.self), noErr);
    // A handle that has already been disposed of is refused.
    EXPECT_EQ(AUEventListenerDispose(sender.self), kAudio_ParamError);
}

TEST(AUEventListeners, AListenerMayDisposeOfItselfWhileItIsCalled) {
    auto* unit = reinterpret_cast<AudioUnit>(0x2000);
    Heard heard;
    heard.disposeWhenCalled = true;
    ASSERT_EQ(AUEventListenerCreate(hear, &heard, &heard.self), noErr);
    const AudioUnitEvent event = gestureEvent(unit, 1);
    ASSERT_EQ(AUEventListenerAddEventType(heard.self, nullptr, &event), noErr);
    ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &event), noErr);
    // The second notify finds no listener: the one disposed of during the first call heard only
    // once.
    ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &event), noErr);
    EXPECT_EQ(heard.parameters.size(), 1u);
}

// ---- The view base ----

class ProbeView : public AUCarbonViewBase {
public:
    using AUCarbonViewBase::AUCarbonViewBase;
    using AUCarbonViewBase::HandleEvent;
    // Records every kind that reaches it and claims only kind 1. Returning false is what sends
    // eventNotHandledErr back to the sender.
    bool HandleEvent(EventRef event) override {
        kinds.push_back(GetEventKind(event));
        return GetEventKind(event) == 1;
    }
    std::vector<UInt32> kinds;
};

TEST(AUCarbonViewBase, HandlesTheEventsItAsksForAndPassesOnWhatItLeaves) {
    ProbeView view(nullptr);
    // The base's default notification interval is 0.1.
    EXPECT_FLOAT_EQ(view.GetNotificationInterval(), 0.1f);
    EventTargetRef target = NewEventTarget();
    const EventTypeSpec types[] = {{fourCC("test"), 1}, {fourCC("test"), 2}};
    // Registers the view on target for kinds 1 and 2 only.
    view.WantEventTypes(target, 2, types);
    for (UInt32 kind : {1u, 2u, 3u}) {
        EventRef event = nullptr;
        ASSERT_EQ(CreateEvent(nullptr, fourCC("test"), kind, 0.0, kEventAttributeNone, &event), noErr);
        const OSStatus result = SendEventToEventTarget(event, target);
        // Kind 1 is handled. Kind 2 reaches the view but is declined, and kind 3 never reaches it;
        // both report not handled.
        EXPECT_EQ(result, kind == 1 ? OSStatus(noErr) : OSStatus(eventNotHandledErr)) << kind;
        ReleaseEvent(event);
    }
    EXPECT_EQ(view.kinds, (std::vector<UInt32>{1, 2})) << "kind 3 was not asked for";
    DisposeEventTarget(target);
}

} // namespace
