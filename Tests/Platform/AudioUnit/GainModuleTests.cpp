// A gain effect built as a plug-in module, loaded with dlopen and driven only
// through the host's calls, as a host drives a plug-in: open and close, formats and
// channel pairs, rendering with its refusals, bypass, scheduled parameter events,
// processing in place, listeners, the class-info state and channel layouts.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/AudioUnit/AUBase.h"
#include "Platform/AudioUnit/AudioUnit.h"
#include "Platform/EventLoop.h"
#include "Platform/MacControls.h"
#include "Support/BuildPaths.h"
#include "Support/GainEffectModule/GainEffectModule.h"
#include "Support/HeadlessWindows.h"

namespace {

using namespace kortest;

// The module, loaded once for the suite.
struct Module {
    // Stays null if dlopen fails; SetUp then reports dlerror's text.
    void* handle = nullptr;
    ComponentRoutineProcPtr effectEntry = nullptr;
    ComponentRoutineProcPtr viewEntry = nullptr;
    int (*liveInstances)() = nullptr;

    Module() {
        // RTLD_NOW resolves all of the module's symbols at load, so an unresolved one fails here
        // rather than during a test. RTLD_LOCAL keeps its symbols from resolving later loads. On
        // failure the constructor returns with all three entry pointers null.
        handle = dlopen(kortest::buildPath("KOR_GAIN_MODULE_PATH").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        // Each entry is looked up by the exported name from the module's header and cast to its
        // call type; dlsym gives null for an absent name.
        effectEntry = reinterpret_cast<ComponentRoutineProcPtr>(dlsym(handle, kGainEffectEntryName));
        viewEntry = reinterpret_cast<ComponentRoutineProcPtr>(dlsym(handle, kGainViewEntryName));
        liveInstances = reinterpret_cast<int (*)()>(dlsym(handle, kGainLiveInstancesName));
    }
    // Closes the module only if it was opened.
    ~Module() {
        if (handle != nullptr)
            dlclose(handle);
    }
};

Module& module() {
    // A function-local static: the module loads on the first call, made by the first SetUp, and
    // unloads at program exit. Every test shares the one loaded copy and its live-instance count.
    static Module loaded;
    return loaded;
}

// The host's input: a value per channel and frame, counted from the first render.
struct Source {
    // Default input: channel c at frame f gives (c+1)·0.001·(f mod 1000 + 1), distinct per channel
    // and frame. For example, channel 1 at frame 5 gives 2·0.001·6 = 0.012. The scheduling test
    // replaces it with a constant 1.
    std::function<Float32(UInt32 channel, UInt64 frame)> value = [](UInt32 c, UInt64 f) {
        return static_cast<Float32>((c + 1) * 0.001 * static_cast<double>(f % 1000 + 1));
    };
    // Next frame to produce, advanced by each pull. Expected values therefore use frames counted
    // across all renders; the bypass test reads frame 128 + 5 in its second render.
    UInt64 frame = 0;
    // Buffer addresses the unit passed in the latest pull, cleared at each call. The in-place test
    // compares them with the host's output buffers.
    std::vector<void*> pointersSeen;
    int calls = 0;

    // Render callback: fills every buffer the unit passes, starting at the source's current frame,
    // then advances frame by the number pulled. refCon must be the Source it was registered with.
    static OSStatus render(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                           UInt32 frames, AudioBufferList* ioData) {
        auto* self = static_cast<Source*>(refCon);
        ++self->calls;
        self->pointersSeen.clear();
        for (UInt32 c = 0; c < ioData->mNumberBuffers; ++c) {
            self->pointersSeen.push_back(ioData->mBuffers[c].mData);
            auto* samples = static_cast<Float32*>(ioData->mBuffers[c].mData);
            for (UInt32 f = 0; f < frames; ++f)
                samples[f] = self->value(c, self->frame + f);
        }
        self->frame += frames;
        return noErr;
    }
};

// Host-owned output buffers. A unit sets each buffer's byte count to what it
// rendered, so a host gives the full room again before every call (reset).
struct Output {
    // One vector per channel, filled with -9 so that any frame the unit did not write stands out.
    std::vector<std::vector<Float32>> channels;
    std::vector<unsigned char> storage;
    AudioBufferList* list = nullptr;

    Output(UInt32 channelCount, UInt32 frames) : channels(channelCount, std::vector<Float32>(frames, -9.0f)) {
        // AudioBufferList ends in a variable array of buffers, so its room is sized with
        // AudioBufferListSize for the channel count and the list is laid over that byte storage.
        storage.resize(AudioBufferListSize(channelCount));
        list = reinterpret_cast<AudioBufferList*>(storage.data());
        list->mNumberBuffers = channelCount;
        reset();
    }
    // Gives each buffer back one channel, its full size in bytes (frames × 4 for Float32) and its
    // own data. This undoes whatever the last render changed, such as a smaller byte count or a
    // unit-supplied pointer.
    void reset() {
        for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
            list->mBuffers[c] = AudioBuffer{1, static_cast<UInt32>(channels[c].size() * 4), channels[c].data()};
    }
};

// 44.1 kHz non-interleaved 32-bit float, the form the unit accepts by default.
AudioStreamBasicDescription float32(UInt32 channels) {
    return AudioStreamFormatFloat32NonInterleaved(44100.0, channels);
}

class GainModule : public ::testing::Test {
protected:
    // Each test gets a fresh instance, opened straight from the effect's entry with no
    // description. The module must be loaded and its effect entry found first.
    void SetUp() override {
        ASSERT_NE(module().handle, nullptr) << dlerror();
        ASSERT_NE(module().effectEntry, nullptr);
        ASSERT_EQ(OpenComponentFromEntry(module().effectEntry, nullptr, &unit), noErr);
    }
    // A test that closes unit itself sets it to nullptr so it is not closed twice; a second close
    // of one handle is refused.
    void TearDown() override {
        if (unit != nullptr) {
            EXPECT_EQ(CloseComponent(unit), noErr);
        }
    }

    // Element 0 is the single bus of each scope.
    OSStatus setFormat(AudioUnitScope scope, const AudioStreamBasicDescription& format) {
        return AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format);
    }
    OSStatus setUInt32(AudioUnitPropertyID id, UInt32 value) {
        return AudioUnitSetProperty(unit, id, kAudioUnitScope_Global, 0, &value, sizeof value);
    }
    void connectSource() {
        // Registers this fixture's source as the render callback of input bus 0.
        const AURenderCallbackStruct callback{&Source::render, &source};
        ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                       &callback, sizeof callback),
                  noErr);
    }
    // Formats in and out, a source, the given maximum frames, initialised.
    void prepare(UInt32 inChannels, UInt32 outChannels, UInt32 maxFrames = 512) {
        // Formats and maximum frames come before AudioUnitInitialize because an initialised unit
        // refuses both, as the render-refusal test shows.
        ASSERT_EQ(setFormat(kAudioUnitScope_Input, float32(inChannels)), noErr);
        ASSERT_EQ(setFormat(kAudioUnitScope_Output, float32(outChannels)), noErr);
        ASSERT_EQ(setUInt32(kAudioUnitProperty_MaximumFramesPerSlice, maxFrames), noErr);
        connectSource();
        ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    }
    OSStatus render(Output& output, UInt32 frames, AudioUnitRenderActionFlags* flags = nullptr) {
        // The output's room is reset before every call. Sample time is the source's current frame,
        // and the caller's flags are used when given.
        output.reset();
        AudioUnitRenderActionFlags own = 0;
        const AudioTimeStamp time{static_cast<Float64>(source.frame), 0, 1.0, kAudioTimeStampSampleTimeValid, 0};
        return AudioUnitRender(unit, flags != nullptr ? flags : &own, &time, 0, frames, output.list);
    }
    OSStatus setGain(Float32 gain) {
        return AudioUnitSetParameter(unit, kGainParameter, kAudioUnitScope_Global, 0, gain, 0);
    }
    GainRenderRecord lastRender() {
        // Reads the module's own property describing the last render: its slice count, the frames
        // and gain of each slice, and whether it ran in place.
        GainRenderRecord record{};
        UInt32 size = sizeof record;
        EXPECT_EQ(AudioUnitGetProperty(unit, kGainProperty_LastRender, kAudioUnitScope_Global, 0, &record, &size),
                  noErr);
        return record;
    }

    AudioUnit unit = nullptr;
    Source source;
};

TEST_F(GainModule, OpensAndClosesThroughItsEntryPoint) {
    // One live instance: the one SetUp opened.
    EXPECT_EQ(module().liveInstances(), 1);
    EXPECT_EQ(GetComponentVersion(unit), kGainVersion);
    // The effect filled in its own description while it opened.
    ComponentDescription description{};
    GetComponentInstanceDescription(unit, &description);
    EXPECT_EQ(description.componentType, kGainType);
    EXPECT_EQ(description.componentSubType, kGainSubType);
    EXPECT_EQ(description.componentManufacturer, kGainManufacturer);
    EXPECT_NE(GetComponentInstanceStorage(unit), nullptr);

    AudioUnit second = nullptr;
    ASSERT_EQ(OpenComponentFromEntry(module().effectEntry, nullptr, &second), noErr);
    EXPECT_EQ(module().liveInstances(), 2);
    EXPECT_EQ(CloseComponent(second), noErr);
    EXPECT_EQ(module().liveInstances(), 1);
    EXPECT_EQ(CloseComponent(unit), noErr);
    // Cleared so TearDown does not close it again.
    unit = nullptr;
    EXPECT_EQ(module().liveInstances(), 0);
}

TEST_F(GainModule, ExceptionsBecomeResultCodes) {
    // From the constructor: the open fails and no instance is left.
    struct OpenCase {
        OSType subtype;
        OSStatus result;
    };
    // Each subtype makes the effect's constructor throw one kind of exception, and the open must
    // return the matching code.
    for (const OpenCase c : {OpenCase{kGainThrowOSErrSubType, paramErr}, OpenCase{kGainThrowBadAllocSubType, -108}}) {
        const ComponentDescription description{kGainType, c.subtype, kGainManufacturer, 0, 0};
        // Non-null beforehand, so the test sees the failed open write nullptr.
        AudioUnit failed = reinterpret_cast<AudioUnit>(1);
        EXPECT_EQ(OpenComponentFromEntry(module().effectEntry, &description, &failed), c.result);
        EXPECT_EQ(failed, nullptr);
    }
    // Still only SetUp's instance, so the failed opens left none behind.
    EXPECT_EQ(module().liveInstances(), 1);

    // From an operation: bad_alloc, an OSErr, another exception, an OSStatus.
    const OSStatus expected[] = {-108, -50, -1, kAudioUnitErr_InvalidElement};
    // Parameters kGainThrowFirst to kGainThrowFirst+3 each throw one kind, in the order of
    // expected; the index is streamed to name the failing one.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(AudioUnitSetParameter(unit, kGainThrowFirst + i, kAudioUnitScope_Global, 0, 1.0f, 0), expected[i])
            << i;
    // The base classes throw for a bus or scope that does not exist.
    AudioStreamBasicDescription format{};
    UInt32 size = sizeof format;
    // Input bus 5 does not exist.
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 5, &format, &size),
              kAudioUnitErr_InvalidElement);
    Float32 value = 0.0f;
    // 7 is not a scope, and at 349 parameter 5 is not one of the unit's.
    EXPECT_EQ(AudioUnitGetParameter(unit, kGainParameter, 7, 0, &value), kAudioUnitErr_InvalidScope);
    EXPECT_EQ(AudioUnitGetParameter(unit, 5, kAudioUnitScope_Global, 0, &value), kAudioUnitErr_InvalidParameter);
}

TEST_F(GainModule, ParameterInfoAndTheParameterListDescribeTheGain) {
    AudioUnitParameterInfo info{};
    UInt32 size = sizeof info;
    // For ParameterInfo, the element argument carries the parameter ID.
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, kGainParameter,
                                   &info, &size),
              noErr);
    EXPECT_STREQ(info.name, "Gain");
    EXPECT_EQ(info.unit, kAudioUnitParameterUnit_LinearGain);
    EXPECT_EQ(info.maxValue, 4.0f);
    EXPECT_EQ(info.defaultValue, 1.0f);
    EXPECT_EQ(info.cfNameString, nullptr);
    // ID 1 is not a parameter. At 365, the gain's ID asked in the input scope is refused as
    // InvalidParameter, not InvalidScope.
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 1, &info, &size),
              kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Input, kGainParameter,
                                   &info, &size),
              kAudioUnitErr_InvalidParameter);
    AudioUnitParameterID ids[4] = {};
    // size goes in as room for four IDs and comes back as the bytes written, so one ID's size
    // means exactly one parameter.
    size = sizeof ids;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids, &size),
              noErr);
    EXPECT_EQ(size, sizeof(AudioUnitParameterID));
    EXPECT_EQ(ids[0], kGainParameter);
    Float32 gain = 0.0f;
    ASSERT_EQ(AudioUnitGetParameter(unit, kGainParameter, kAudioUnitScope_Global, 0, &gain), noErr);
    // The current gain equals the default that the info reports.
    EXPECT_EQ(gain, 1.0f);
}

TEST_F(GainModule, InitialiseAcceptsOnlyTheListedChannelPairs) {
    struct Case {
        UInt32 in;
        UInt32 out;
        OSStatus result;
    };
    // 1→1, 1→2 and 2→2 are accepted. 2→1 and 3→3 are refused at initialise, though each format
    // alone is accepted when set.
    const Case cases[] = {{1, 1, noErr}, {1, 2, noErr}, {2, 2, noErr}, {2, 1, kAudioUnitErr_FormatNotSupported},
                          {3, 3, kAudioUnitErr_FormatNotSupported}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " in, " + std::to_string(c.out) + " out");
        ASSERT_EQ(setFormat(kAudioUnitScope_Input, float32(c.in)), noErr);
        ASSERT_EQ(setFormat(kAudioUnitScope_Output, float32(c.out)), noErr);
        EXPECT_EQ(AudioUnitInitialize(unit), c.result);
        // Uninitialising succeeds even after a refused initialise, and frees the formats to be set
        // in the next case.
        EXPECT_EQ(AudioUnitUninitialize(unit), noErr);
    }
}

TEST_F(GainModule, StreamFormatsOtherThan32BitFloatOneBufferPerChannelAreRefused) {
    // Each variant differs from two-channel float32 in one respect; the int16 and float64 variants
    // also fix their byte counts to match their sample size.
    AudioStreamBasicDescription int16 = float32(2);
    int16.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    int16.mBitsPerChannel = 16;
    int16.mBytesPerFrame = int16.mBytesPerPacket = 2;
    AudioStreamBasicDescription bigEndian = float32(2);
    bigEndian.mFormatFlags |= kAudioFormatFlagIsBigEndian;
    AudioStreamBasicDescription interleaved = float32(2);
    interleaved.mFormatFlags &= ~kAudioFormatFlagIsNonInterleaved;
    interleaved.mBytesPerFrame = interleaved.mBytesPerPacket = 8;
    AudioStreamBasicDescription float64 = float32(2);
    float64.mBitsPerChannel = 64;
    float64.mBytesPerFrame = float64.mBytesPerPacket = 8;
    AudioStreamBasicDescription noRate = float32(2);
    noRate.mSampleRate = std::nan("");
    AudioStreamBasicDescription tooWide = float32(kAudioUnitMaxChannelsPerBus + 1);

    struct Case {
        const char* name;
        AudioStreamBasicDescription format;
        OSStatus result;
    };
    const Case cases[] = {{"float32", float32(2), noErr},
                          {"int16", int16, kAudioUnitErr_FormatNotSupported},
                          {"big-endian", bigEndian, kAudioUnitErr_FormatNotSupported},
                          {"interleaved", interleaved, kAudioUnitErr_FormatNotSupported},
                          {"float64", float64, kAudioUnitErr_FormatNotSupported},
                          {"NaN rate", noRate, kAudioUnitErr_FormatNotSupported},
                          {"65 channels", tooWide, kAudioUnitErr_FormatNotSupported}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Input and output scopes must give the same answer.
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            EXPECT_EQ(setFormat(scope, c.format), c.result);
    }
    // A refused format leaves the bus as it was.
    AudioStreamBasicDescription format{};
    UInt32 size = sizeof format;
    // float32(2) was the last accepted format and every later case was refused, so reading it back
    // shows the refusals left the bus unchanged.
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format, &size),
              noErr);
    EXPECT_TRUE(AudioStreamFormatsEqual(format, float32(2)));

    // The test hook lets the wider sample formats through to the unit.
    AUBase::SetWideFormatsForTesting(true);
    EXPECT_EQ(setFormat(kAudioUnitScope_Input, float64), noErr);
    EXPECT_EQ(setFormat(kAudioUnitScope_Input, interleaved), noErr);
    AUBase::SetWideFormatsForTesting(false);
}

TEST_F(GainModule, RenderRefusesUninitialisedTooLongAndUnconnectedCalls) {
    ASSERT_EQ(setFormat(kAudioUnitScope_Input, float32(2)), noErr);
    ASSERT_EQ(setFormat(kAudioUnitScope_Output, float32(2)), noErr);
    ASSERT_EQ(setUInt32(kAudioUnitProperty_MaximumFramesPerSlice, 512), noErr);
    // Room for 513 frames, so the 513-frame render below is refused for the 512 maximum and not
    // for lack of buffer room.
    Output output(2, 513);
    // Checks run in order: uninitialised first, then no input connection, then the frame count.
    EXPECT_EQ(render(output, 64), kAudioUnitErr_Uninitialized);

    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    EXPECT_EQ(render(output, 64), kAudioUnitErr_NoConnection);
    connectSource();
    EXPECT_EQ(render(output, 513), kAudioUnitErr_TooManyFramesToProcess);
    // The over-long call was refused before the source was pulled.
    EXPECT_EQ(source.calls, 0);
    EXPECT_EQ(render(output, 512), noErr);
    EXPECT_EQ(source.calls, 1);
    // While initialised, the format and the maximum frames stay as they are.
    EXPECT_EQ(setFormat(kAudioUnitScope_Output, float32(1)), kAudioUnitErr_Initialized);
    EXPECT_EQ(setUInt32(kAudioUnitProperty_MaximumFramesPerSlice, 4096), kAudioUnitErr_Initialized);

    // The host's list must fit the bus: one buffer per channel, room for the frames.
    Output oneChannel(1, 64);
    // One buffer for a two-channel bus. At 466, buffers of 32 frames (128 bytes) cannot take 64
    // frames.
    EXPECT_EQ(render(oneChannel, 64), kAudio_ParamError);
    Output shortBuffers(2, 32);
    EXPECT_EQ(render(shortBuffers, 64), kAudio_ParamError);
}

TEST_F(GainModule, RenderAppliesTheGainAndFillsNullBuffersWithItsOwn) {
    // One input channel feeds both output channels.
    prepare(1, 2);
    ASSERT_EQ(setGain(0.5f), noErr);
    Output output(2, 256);
    // A null data pointer has the unit render into a buffer of its own and put that address in the
    // list.
    output.list->mBuffers[1].mData = nullptr;
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp time{0.0, 0, 1.0, kAudioTimeStampSampleTimeValid, 0};
    // Called directly, not through render(), whose reset would replace the null pointer with the
    // host's buffer.
    ASSERT_EQ(AudioUnitRender(unit, &flags, &time, 0, 256, output.list), noErr);
    ASSERT_NE(output.list->mBuffers[1].mData, nullptr);
    // Read through the pointer the unit returned; both output channels are input channel 0 times
    // 0.5.
    const auto* second = static_cast<const Float32*>(output.list->mBuffers[1].mData);
    for (UInt32 f = 0; f < 256; ++f) {
        const Float32 in = source.value(0, f);
        ASSERT_EQ(output.channels[0][f], in * 0.5f) << f;
        ASSERT_EQ(second[f], in * 0.5f) << f;
    }
}

TEST_F(GainModule, BypassCopiesTheInput) {
    prepare(2, 2);
    ASSERT_EQ(setGain(0.5f), noErr);
    ASSERT_EQ(setUInt32(kAudioUnitProperty_BypassEffect, 1), noErr);
    Output bypassed(2, 128);
    ASSERT_EQ(render(bypassed, 128), noErr);
    // No slice is recorded for a bypassed render.
    EXPECT_EQ(lastRender().slices, 0u) << "the effect does not process while bypassed";
    // Both channels equal the input for frames 0 to 127, with the 0.5 gain not applied.
    for (UInt32 c = 0; c < 2; ++c)
        for (UInt32 f = 0; f < 128; ++f)
            ASSERT_EQ(bypassed.channels[c][f], source.value(c, f)) << c << " " << f;

    ASSERT_EQ(setUInt32(kAudioUnitProperty_BypassEffect, 0), noErr);
    Output processed(2, 128);
    ASSERT_EQ(render(processed, 128), noErr);
    // The source went on from frame 128, so frame 5 here is source frame 133, now scaled by 0.5.
    EXPECT_EQ(processed.channels[1][5], source.value(1, 128 + 5) * 0.5f);
}

TEST_F(GainModule, ScheduledEventsSliceTheCallAndApplyAtTheirSliceStart) {
    prepare(1, 1);
    // Constant input of 1, so each output frame equals the gain in force at that frame.
    source.value = [](UInt32, UInt64) { return 1.0f; };
    // Scheduled out of order: the unit orders them by frame.
    auto event = [](UInt32 frame, Float32 value) {
        AudioUnitParameterEvent e{};
        e.scope = kAudioUnitScope_Global;
        e.parameter = kGainParameter;
        e.eventType = kParameterEvent_Immediate;
        e.eventValues.immediate.bufferOffset = frame;
        e.eventValues.immediate.value = value;
        return e;
    };
    // Given out of order. Sorted, they are 0.5 at frame 0, 2.0 at frame 100 and 3.0 at frame 300.
    // Over 512 frames that makes slices [0,100), [100,300) and [300,512), of 100, 200 and 212
    // frames.
    const AudioUnitParameterEvent events[] = {event(300, 3.0f), event(0, 0.5f), event(100, 2.0f)};
    ASSERT_EQ(AudioUnitScheduleParameters(unit, events, 3), noErr);
    Output output(1, 512);
    ASSERT_EQ(render(output, 512), noErr);

    const GainRenderRecord record = lastRender();
    ASSERT_EQ(record.slices, 3u);
    const UInt32 frames[] = {100, 200, 212};
    const Float32 gains[] = {0.5f, 2.0f, 3.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(record.frames[i], frames[i]) << i;
        EXPECT_EQ(record.gains[i], gains[i]) << i;
    }
    for (UInt32 f = 0; f < 512; ++f)
        ASSERT_EQ(output.channels[0][f], f < 100 ? 0.5f : f < 300 ? 2.0f : 3.0f) << f;

    // The events were for that call only: the next one is a single slice at the last value.
    ASSERT_EQ(render(output, 512), noErr);
    // The events were dropped after that call, and gain 3.0 stays in force for the whole slice.
    EXPECT_EQ(lastRender().slices, 1u);
    EXPECT_EQ(output.channels[0][0], 3.0f);
}

TEST_F(GainModule, ScheduledEventsAreCheckedBeforeAnyIsKept) {
    prepare(1, 1);
    // Each refused batch starts with this event at frame 10. Had it been kept, the next render
    // would split at frame 10 into two slices.
    AudioUnitParameterEvent good{};
    good.scope = kAudioUnitScope_Global;
    good.parameter = kGainParameter;
    good.eventType = kParameterEvent_Immediate;
    good.eventValues.immediate.bufferOffset = 10;
    good.eventValues.immediate.value = 2.0f;
    AudioUnitParameterEvent ramp = good;
    ramp.eventType = kParameterEvent_Ramped;
    AudioUnitParameterEvent unknown = good;
    unknown.parameter = 7;
    const AudioUnitParameterEvent withRamp[] = {good, ramp};
    const AudioUnitParameterEvent withUnknown[] = {good, unknown};
    // A ramped event gives kAudio_ParamError and unknown parameter 7 gives InvalidParameter. One
    // event beyond kAudioUnitMaxScheduledParameters gives kAudio_ParamError.
    EXPECT_EQ(AudioUnitScheduleParameters(unit, withRamp, 2), kAudio_ParamError);
    EXPECT_EQ(AudioUnitScheduleParameters(unit, withUnknown, 2), kAudioUnitErr_InvalidParameter);
    std::vector<AudioUnitParameterEvent> tooMany(kAudioUnitMaxScheduledParameters + 1, good);
    EXPECT_EQ(AudioUnitScheduleParameters(unit, tooMany.data(), static_cast<UInt32>(tooMany.size())),
              kAudio_ParamError);
    Output output(1, 64);
    ASSERT_EQ(render(output, 64), noErr);
    EXPECT_EQ(lastRender().slices, 1u) << "no event of a refused batch was kept";
}

TEST_F(GainModule, InPlaceProcessingSharesTheOutputBuffers) {
    prepare(2, 2);
    ASSERT_EQ(setGain(0.25f), noErr);
    Output separate(2, 64);
    ASSERT_EQ(render(separate, 64), noErr);
    // By default the source fills buffers other than the host's output.
    EXPECT_EQ(lastRender().inPlace, 0u);
    EXPECT_NE(source.pointersSeen[0], separate.list->mBuffers[0].mData);

    // In place, the unit pulls its input into the host's output buffers.
    ASSERT_EQ(setUInt32(kAudioUnitProperty_InPlaceProcessing, 1), noErr);
    // Rewinds the source so this render gets the same input as the first, letting the outputs be
    // compared whole at 578.
    source.frame = 0;
    Output shared(2, 64);
    ASSERT_EQ(render(shared, 64), noErr);
    EXPECT_EQ(lastRender().inPlace, 1u);
    ASSERT_EQ(source.pointersSeen.size(), 2u);
    EXPECT_EQ(source.pointersSeen[0], shared.list->mBuffers[0].mData);
    EXPECT_EQ(source.pointersSeen[1], shared.list->mBuffers[1].mData);
    EXPECT_EQ(shared.channels, separate.channels);
}

TEST_F(GainModule, AnInputConnectedToAnotherUnitPullsItsOutput) {
    // first: the source, gain 0.5; unit: gain 3, fed by first.
    AudioUnit first = nullptr;
    ASSERT_EQ(OpenComponentFromEntry(module().effectEntry, nullptr, &first), noErr);
    const AudioStreamBasicDescription stereo = float32(2);
    // Both units get two-channel formats on both scopes.
    for (AudioUnit u : {first, unit})
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            ASSERT_EQ(AudioUnitSetProperty(u, kAudioUnitProperty_StreamFormat, scope, 0, &stereo, sizeof stereo),
                      noErr);
    const AURenderCallbackStruct callback{&Source::render, &source};
    ASSERT_EQ(AudioUnitSetProperty(first, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                   sizeof callback),
              noErr);
    // first's output bus 0 feeds unit's input bus 0.
    const AudioUnitConnection connection{first, 0, 0};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, &connection,
                                   sizeof connection),
              noErr);
    ASSERT_EQ(AudioUnitSetParameter(first, kGainParameter, kAudioUnitScope_Global, 0, 0.5f, 0), noErr);
    ASSERT_EQ(setGain(3.0f), noErr);
    // The upstream unit is initialised before the one that pulls from it.
    ASSERT_EQ(AudioUnitInitialize(first), noErr);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    Output output(2, 128);
    ASSERT_EQ(render(output, 128), noErr);
    // Rendering unit pulls first, which pulls the source, so each frame is input × 0.5 × 3.
    for (UInt32 f = 0; f < 128; ++f)
        ASSERT_EQ(output.channels[1][f], source.value(1, f) * 0.5f * 3.0f) << f;

    // A unit cannot feed itself.
    const AudioUnitConnection self{unit, 0, 0};
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, &self,
                                   sizeof self),
              kAudioUnitErr_InvalidPropertyValue);
    // first is not the fixture's unit, so the test closes it.
    EXPECT_EQ(CloseComponent(first), noErr);
}

TEST_F(GainModule, ALatencyChangeReachesThePropertyListener) {
    prepare(2, 2);
    struct Heard {
        int calls = 0;
        AudioUnit unit = nullptr;
        AudioUnitPropertyID id = 0;
        // Starting values the listener must overwrite.
        AudioUnitScope scope = 99;
        Float64 latency = -1.0;
    } heard;
    // Captureless, so it converts to the listener's function-pointer type. The same lambda is used
    // to add and to remove it.
    auto listener = [](void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                       AudioUnitElement) {
        auto* h = static_cast<Heard*>(refCon);
        ++h->calls;
        h->unit = unit;
        h->id = id;
        h->scope = scope;
        UInt32 size = sizeof h->latency;
        // Reads the latency inside the callback, as a host would.
        AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &h->latency, &size);
    };
    ASSERT_EQ(AudioUnitAddPropertyListener(unit, kAudioUnitProperty_Latency, listener, &heard), noErr);
    // The module's own property takes a UInt32. The expected 0.01 is 441 divided by the 44100 Hz
    // rate that float32() sets.
    ASSERT_EQ(setUInt32(kGainProperty_Latency, 441), noErr);
    // The change is announced during a render, not when it is set.
    EXPECT_EQ(heard.calls, 0);
    Output output(2, 64);
    ASSERT_EQ(render(output, 64), noErr);
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.unit, unit);
    EXPECT_EQ(heard.id, kAudioUnitProperty_Latency);
    EXPECT_EQ(heard.scope, kAudioUnitScope_Global);
    EXPECT_DOUBLE_EQ(heard.latency, 0.01);
    ASSERT_EQ(render(output, 64), noErr);
    EXPECT_EQ(heard.calls, 1) << "an unchanged latency is not announced again";

    // A removed listener hears nothing more.
    ASSERT_EQ(AudioUnitRemovePropertyListenerWithUserData(unit, kAudioUnitProperty_Latency, listener, &heard), noErr);
    // Had the listener stayed, this change back to 0 would be announced at the next render.
    ASSERT_EQ(setUInt32(kGainProperty_Latency, 0), noErr);
    ASSERT_EQ(render(output, 64), noErr);
    EXPECT_EQ(heard.calls, 1);
}

TEST_F(GainModule, ParameterEventsFromTheModuleReachTheHostsListener) {
    struct Received {
        AudioUnitEventType type;
        AudioUnitParameterID parameter;
        AudioUnit unit;
        Float32 value;
        void* object;
    };
    std::vector<Received> received;
    // Records each event with the value and the object given at registration.
    auto proc = [](void* refCon, void* object, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue value) {
        static_cast<std::vector<Received>*>(refCon)->push_back(
            Received{event->mEventType, event->mArgument.mParameter.mParameterID,
                     event->mArgument.mParameter.mAudioUnit, value, object});
    };
    AUEventListenerRef listener = nullptr;
    ASSERT_EQ(AUEventListenerCreate(proc, &received, &listener), noErr);
    int object = 0;
    // Registers the same listener for three event types on this unit's gain parameter, each with
    // &object.
    for (AudioUnitEventType type : {kAudioUnitEvent_ParameterValueChange, kAudioUnitEvent_BeginParameterChangeGesture,
                                    kAudioUnitEvent_EndParameterChangeGesture}) {
        AudioUnitEvent event{};
        event.mEventType = type;
        event.mArgument.mParameter = AudioUnitParameter{unit, kGainParameter, kAudioUnitScope_Global, 0};
        ASSERT_EQ(AUEventListenerAddEventType(listener, &object, &event), noErr);
    }
    // Another unit's events are not this listener's.
    AudioUnit other = nullptr;
    // other sends an event for its own gain parameter, which this listener must not receive.
    ASSERT_EQ(OpenComponentFromEntry(module().effectEntry, nullptr, &other), noErr);

    ASSERT_EQ(setGain(0.75f), noErr);
    // kGainProperty_Notify makes the module send an event of the given type for its gain
    // parameter. These go out as begin, change, end, and are expected back in that order.
    ASSERT_EQ(setUInt32(kGainProperty_Notify, kAudioUnitEvent_BeginParameterChangeGesture), noErr);
    ASSERT_EQ(setUInt32(kGainProperty_Notify, kAudioUnitEvent_ParameterValueChange), noErr);
    ASSERT_EQ(setUInt32(kGainProperty_Notify, kAudioUnitEvent_EndParameterChangeGesture), noErr);
    const UInt32 change = kAudioUnitEvent_ParameterValueChange;
    ASSERT_EQ(AudioUnitSetProperty(other, kGainProperty_Notify, kAudioUnitScope_Global, 0, &change, sizeof change),
              noErr);

    // Three events, none of them from other.
    ASSERT_EQ(received.size(), 3u);
    const AudioUnitEventType order[] = {kAudioUnitEvent_BeginParameterChangeGesture,
                                        kAudioUnitEvent_ParameterValueChange,
                                        kAudioUnitEvent_EndParameterChangeGesture};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(received[i].type, order[i]);
        EXPECT_EQ(received[i].parameter, kGainParameter);
        EXPECT_EQ(received[i].unit, unit);
        EXPECT_EQ(received[i].object, &object);
    }
    // A value change carries the value read back from the unit.
    EXPECT_EQ(received[1].value, 0.75f);

    ASSERT_EQ(AUEventListenerDispose(listener), noErr);
    // After disposal, no further event arrives.
    ASSERT_EQ(setUInt32(kGainProperty_Notify, kAudioUnitEvent_ParameterValueChange), noErr);
    EXPECT_EQ(received.size(), 3u);
    EXPECT_EQ(CloseComponent(other), noErr);
}

// The class-info state of a unit, as the host receives it.
CFDictionaryRef classInfo(AudioUnit unit) {
    CFPropertyListRef state = nullptr;
    // size is that of the reference, which is filled with the state.
    UInt32 size = sizeof state;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size),
              noErr);
    EXPECT_NE(state, nullptr);
    EXPECT_EQ(CFGetTypeID(state), CFDictionaryGetTypeID());
    // The caller owns the returned dictionary and releases it.
    return static_cast<CFDictionaryRef>(state);
}

OSStatus restore(AudioUnit unit, CFPropertyListRef state) {
    // The state goes by the address of its reference, with the reference's size.
    return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof state);
}

SInt32 numberIn(CFDictionaryRef dictionary, const char* key) {
    // A key string is made for the lookup and released after it.
    CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingASCII);
    const void* value = CFDictionaryGetValue(dictionary, name);
    CFRelease(name);
    SInt32 number = 0;
    // A missing key, a value that is not a number, or one that does not convert to SInt32 records
    // a failure naming the key, and 0 is returned.
    if (value == nullptr || CFGetTypeID(value) != CFNumberGetTypeID() ||
        !CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &number))
        ADD_FAILURE() << key;
    return number;
}

std::string presetNameOf(AudioUnit unit) {
    // The name handed back with the preset is released here; with no name, the result is an empty
    // string.
    AUPreset preset{};
    UInt32 size = sizeof preset;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset, &size),
              noErr);
    char text[64] = "";
    if (preset.presetName != nullptr) {
        CFStringGetCString(preset.presetName, text, sizeof text, kCFStringEncodingUTF8);
        CFRelease(preset.presetName);
    }
    return text;
}

TEST_F(GainModule, ClassInfoSaveAndRestoreRoundTrips) {
    ASSERT_EQ(setGain(0.25f), noErr);
    // A named preset set on the unit is carried in its class-info state along with the gain.
    const AUPreset named{-1, CFSTR("Warm")};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &named,
                                   sizeof named),
              noErr);
    CFDictionaryRef state = classInfo(unit);
    // Type, subtype and manufacturer are stored as numbers equal to the unit's codes.
    EXPECT_EQ(numberIn(state, "version"), 0);
    EXPECT_EQ(static_cast<OSType>(numberIn(state, "type")), kGainType);
    EXPECT_EQ(static_cast<OSType>(numberIn(state, "subtype")), kGainSubType);
    EXPECT_EQ(static_cast<OSType>(numberIn(state, "manufacturer")), kGainManufacturer);
    EXPECT_TRUE(CFDictionaryContainsKey(state, CFSTR("data")));

    AudioUnit fresh = nullptr;
    ASSERT_EQ(OpenComponentFromEntry(module().effectEntry, nullptr, &fresh), noErr);
    // Restoring into a fresh instance brings over both the gain and the preset name.
    ASSERT_EQ(restore(fresh, state), noErr);
    Float32 gain = 0.0f;
    ASSERT_EQ(AudioUnitGetParameter(fresh, kGainParameter, kAudioUnitScope_Global, 0, &gain), noErr);
    EXPECT_EQ(gain, 0.25f);
    EXPECT_EQ(presetNameOf(fresh), "Warm");
    // Saved again, the state is the same.
    CFDictionaryRef again = classInfo(fresh);
    // CFEqual compares contents, so the state saved again from the restored unit matches the first
    // one.
    EXPECT_TRUE(CFEqual(state, again));
    CFRelease(again);
    EXPECT_EQ(CloseComponent(fresh), noErr);
    CFRelease(state);
}

TEST_F(GainModule, ClassInfoOfAnotherComponentOrWithWrongValuesIsRefused) {
    // Saved at 0.25, then set to 1.5, so any restore that took effect would show 0.25 again.
    ASSERT_EQ(setGain(0.25f), noErr);
    CFDictionaryRef saved = classInfo(unit);
    ASSERT_EQ(setGain(1.5f), noErr);

    // Each case is the saved state with one entry changed (null value: removed).
    auto changed = [&](const char* key, CFTypeRef value) {
        // The CF type callbacks make the copy retain every key and value. The one key is then
        // replaced, or removed when value is null.
        CFMutableDictionaryRef copy = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                &kCFTypeDictionaryValueCallBacks);
        const CFIndex count = CFDictionaryGetCount(saved);
        std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
        CFDictionaryGetKeysAndValues(saved, keys.data(), values.data());
        for (CFIndex i = 0; i < count; ++i)
            CFDictionarySetValue(copy, keys[static_cast<size_t>(i)], values[static_cast<size_t>(i)]);
        CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingASCII);
        if (value != nullptr)
            CFDictionarySetValue(copy, name, value);
        else
            CFDictionaryRemoveValue(copy, name);
        CFRelease(name);
        return copy;
    };
    // One number, another code, used for type, subtype and manufacturer alike, and as a name that
    // is not text.
    const SInt32 otherSubtype = static_cast<SInt32>(OSTypeCode("fade"));
    CFNumberRef otherNumber = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &otherSubtype);
    // A version that is not a whole number.
    const double fraction = 1.5;
    CFNumberRef fractional = CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &fraction);
    // Two byte payloads that must be refused as the state's data.
    const UInt8 shortBytes[] = {2, 0, 0, 0, 0, 0, 0, 0};
    CFDataRef truncated = CFDataCreate(kCFAllocatorDefault, shortBytes, sizeof shortBytes);
    const UInt8 nanBytes[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x7F};
    CFDataRef notANumber = CFDataCreate(kCFAllocatorDefault, nanBytes, sizeof nanBytes);

    struct Case {
        const char* name;
        CFMutableDictionaryRef state;
    };
    // Each case differs from the saved state in exactly one entry.
    const Case cases[] = {
        {"another subtype", changed("subtype", otherNumber)},
        {"another type", changed("type", otherNumber)},
        {"another manufacturer", changed("manufacturer", otherNumber)},
        {"no subtype", changed("subtype", nullptr)},
        {"no manufacturer", changed("manufacturer", nullptr)},
        {"subtype as text", changed("subtype", CFSTR("gain"))},
        {"version 1.5", changed("version", fractional)},
        {"data as text", changed("data", CFSTR("1 2 3"))},
        {"data cut short", changed("data", truncated)},
        {"a NaN value", changed("data", notANumber)},
        {"name as number", changed("name", otherNumber)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused state must leave the gain at 1.5.
        EXPECT_EQ(restore(unit, c.state), kAudioUnitErr_InvalidPropertyValue);
        Float32 gain = 0.0f;
        ASSERT_EQ(AudioUnitGetParameter(unit, kGainParameter, kAudioUnitScope_Global, 0, &gain), noErr);
        EXPECT_EQ(gain, 1.5f) << "a refused state changes nothing";
        // Each copy is released after its case.
        CFRelease(c.state);
    }
    // A string instead of a dictionary is refused too.
    CFPropertyListRef notADictionary = CFSTR("state");
    EXPECT_EQ(restore(unit, notADictionary), kAudioUnitErr_InvalidPropertyValue);
    // The saved state itself still restores.
    EXPECT_EQ(restore(unit, saved), noErr);
    Float32 gain = 0.0f;
    ASSERT_EQ(AudioUnitGetParameter(unit, kGainParameter, kAudioUnitScope_Global, 0, &gain), noErr);
    EXPECT_EQ(gain, 0.25f);
    // Releases every object this test created.
    for (CFTypeRef object : {CFTypeRef(saved), CFTypeRef(otherNumber), CFTypeRef(fractional), CFTypeRef(truncated),
                             CFTypeRef(notANumber)})
        CFRelease(object);
}

// A layout with n channel descriptions, as bytes of exactly its size.
std::vector<UInt8> layoutBytes(AudioChannelLayoutTag tag, UInt32 descriptions) {
    // AudioChannelLayoutSize gives the header plus the descriptions' room, zero-filled. The
    // descriptions are copied in after the header, the first labelled left and the others right.
    std::vector<UInt8> bytes(AudioChannelLayoutSize(descriptions), 0);
    auto* layout = reinterpret_cast<AudioChannelLayout*>(bytes.data());
    layout->mChannelLayoutTag = tag;
    layout->mNumberChannelDescriptions = descriptions;
    for (UInt32 i = 0; i < descriptions; ++i) {
        AudioChannelDescription d{i == 0 ? kAudioChannelLabel_Left : kAudioChannelLabel_Right, 0, {0.0f, 0.0f, 0.0f}};
        std::memcpy(bytes.data() + kAudioChannelLayoutHeaderSize + i * sizeof d, &d, sizeof d);
    }
    return bytes;
}

TEST_F(GainModule, ChannelLayoutsAreCheckedAndStoredWith12Plus20BytesPerDescription) {
    // Both buses have two channels.
    auto set = [&](AudioUnitScope scope, const std::vector<UInt8>& bytes) {
        return AudioUnitSetProperty(unit, kAudioUnitProperty_AudioChannelLayout, scope, 0, bytes.data(),
                                    static_cast<UInt32>(bytes.size()));
    };
    auto storedSize = [&](AudioUnitScope scope) {
        // Starts at 99 so that a 0 read back was written by the call; the layout is reported
        // writable.
        UInt32 size = 99;
        Boolean writable = false;
        EXPECT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_AudioChannelLayout, scope, 0, &size, &writable),
                  noErr);
        EXPECT_TRUE(writable);
        return size;
    };
    // No layout is stored at first.
    EXPECT_EQ(storedSize(kAudioUnitScope_Input), 0u);

    // The input offers mono and stereo.
    EXPECT_EQ(set(kAudioUnitScope_Input, layoutBytes(kAudioChannelLayoutTag_Stereo, 0)), noErr);
    EXPECT_EQ(storedSize(kAudioUnitScope_Input), 12u);
    EXPECT_EQ(set(kAudioUnitScope_Input, layoutBytes(kAudioChannelLayoutTag_Mono, 0)),
              kAudioUnitErr_InvalidPropertyValue)
        << "one channel on a two-channel bus";
    EXPECT_EQ(set(kAudioUnitScope_Input, layoutBytes(kAudioChannelLayoutTag_Binaural, 0)),
              kAudioUnitErr_InvalidPropertyValue)
        << "a tag the bus does not offer";
    AudioChannelLayoutTag tags[2] = {};
    // Room for two tags. The 8 bytes back are two 4-byte tags: mono, then stereo.
    UInt32 size = sizeof tags;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_SupportedChannelLayoutTags, kAudioUnitScope_Input, 0,
                                   tags, &size),
              noErr);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(tags[0], kAudioChannelLayoutTag_Mono);
    EXPECT_EQ(tags[1], kAudioChannelLayoutTag_Stereo);

    // The output takes any tag: two descriptions, 52 bytes, read back as they were.
    const std::vector<UInt8> described = layoutBytes(kAudioChannelLayoutTag_UseChannelDescriptions, 2);
    // 12 + 2 × 20 = 52 bytes.
    ASSERT_EQ(described.size(), 52u);
    EXPECT_EQ(set(kAudioUnitScope_Output, described), noErr);
    EXPECT_EQ(storedSize(kAudioUnitScope_Output), 52u);
    // Filled with 0xEE so that equality shows every byte was written.
    std::vector<UInt8> back(52, 0xEE);
    size = 52;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_AudioChannelLayout, kAudioUnitScope_Output, 0,
                                   back.data(), &size),
              noErr);
    EXPECT_EQ(back, described);
    EXPECT_EQ(set(kAudioUnitScope_Output, layoutBytes(kAudioChannelLayoutTag_UseChannelDescriptions, 3)),
              kAudioUnitErr_InvalidPropertyValue)
        << "three channels on a two-channel bus";
    // A layout naming more descriptions than its data holds is refused before it is read.
    std::vector<UInt8> overstated = described;
    // Claims 3 descriptions, which need 12 + 3 × 20 = 72 bytes, in 52; the stored layout stays at
    // 52.
    reinterpret_cast<AudioChannelLayout*>(overstated.data())->mNumberChannelDescriptions = 3;
    EXPECT_EQ(set(kAudioUnitScope_Output, overstated), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(storedSize(kAudioUnitScope_Output), 52u);
    // A smaller buffer than the layout is refused.
    size = 51;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_AudioChannelLayout, kAudioUnitScope_Output, 0,
                                   back.data(), &size),
              kAudio_ParamError);

    // Setting no data removes the layout.
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_AudioChannelLayout, kAudioUnitScope_Output, 0, nullptr, 0),
              noErr);
    EXPECT_EQ(storedSize(kAudioUnitScope_Output), 0u);
    // Layouts belong to buses only.
    EXPECT_EQ(set(kAudioUnitScope_Global, described), kAudioUnitErr_InvalidScope);
}

// The module's view makes its pane in the window and control that the test, as a
// host, made, and its timer runs on the host's main loop: one window system and
// one loop for both sides.
TEST_F(GainModule, AViewComponentDrawsAPaneInTheHostsWindowOnTheHostsLoop) {
    // The view entry must have been found in the module.
    ASSERT_NE(module().viewEntry, nullptr);
    AudioUnitCarbonView view = nullptr;
    ASSERT_EQ(OpenComponentFromEntry(module().viewEntry, nullptr, &view), noErr);
    ComponentDescription views[1] = {};
    UInt32 size = sizeof views;
    // The effect lists its view components; room for one description is given.
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0, views,
                                   &size),
              noErr);
    EXPECT_EQ(views[0].componentType, kAudioUnitCarbonViewComponentType);
    EXPECT_EQ(views[0].componentSubType, kGainSubType);

    // Runs whatever is due now, before the timer baseline is taken.
    EventLoop::main().advance(0);
    const size_t timers = EventLoop::main().timerCount();
    // The window and the control the pane goes into are made by the test, acting as host.
    kortest::HostWindow host(Rect{100, 100, 300, 400});
    const int controls = GetLiveControlCount();
    const Float32Point location{10.0f, 20.0f};
    const Float32Point extent{100.0f, 20.0f};
    ControlRef pane = nullptr;
    // Location (10,20) and extent 100 × 20 put the pane over x 10 to 109 and y 20 to 39 of the
    // window's framebuffer.
    ASSERT_EQ(AudioUnitCarbonViewCreate(view, unit, host.window, host.control, &location, &extent, &pane), noErr);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(GetControlOwner(pane), host.window);
    EXPECT_EQ(HIViewGetSuperview(pane), host.control);
    // Creating the pane adds one timer to the main loop.
    EXPECT_EQ(EventLoop::main().timerCount(), timers + 1);

    // The pane's shade after each step of its timer, where the pane is and nowhere else.
    auto shown = [&](int x, int y) {
        // The second component of the pixel at (x, y) in a copy of the window's framebuffer.
        Framebuffer picture;
        EXPECT_EQ(CopyWindowFramebuffer(host.window, &picture), noErr);
        return picture.pixel(x, y)[1];
    };
    // Runs the first tick, so both corners show shade 0, while x 110, just right of the pane,
    // stays 0.
    EventLoop::main().advance(0);
    EXPECT_EQ(shown(10, 20), GainViewShade(0));
    EXPECT_EQ(shown(109, 39), GainViewShade(0));
    EXPECT_EQ(shown(110, 39), 0);
    // One tick later the shade is step 1; two more ticks give step 3.
    EventLoop::main().advance(kGainViewTickSeconds);
    EXPECT_EQ(shown(50, 30), GainViewShade(1));
    EventLoop::main().advance(2 * kGainViewTickSeconds);
    EXPECT_EQ(shown(50, 30), GainViewShade(3));

    // Closing the view removes both its timer and its pane.
    EXPECT_EQ(CloseComponent(view), noErr);
    EXPECT_EQ(EventLoop::main().timerCount(), timers);
    EXPECT_EQ(GetLiveControlCount(), controls) << "the pane went with the view";
}

} // namespace
