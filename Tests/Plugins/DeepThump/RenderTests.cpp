// The effect's render path on the fixture description (a pass-through main
// process): chunks, sample sizes and arrangements, missing and short buffers,
// extra outputs, the clock, the latency notice, bypass, processing in place, the
// side chain, and no allocation once warm. The fixture is PluginFixture.h.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Graph/CAudioBlock.h"
#include "Audio/Graph/CAudioProcessPort.h"
#include "Audio/Processes/CModOutput.h"
#include "PluginFixture.h"
#include "Support/AllocationCounter.h"

using namespace kor;
using kortest::ChildReport;
using pluginfixture::Instance;
using pluginfixture::number;
using pluginfixture::setFormat;
using pluginfixture::streamFormat;

namespace {

// A distinct, exactly representable value per channel and frame.
double sampleAt(int channel, int frame) { return (channel + 1) * 10000.0 + frame + 0.25; }

// A host stream held by the test: its samples (as bytes) and a buffer list on them.
struct Stream {
    // Builds one zeroed buffer per channel, or a single shared buffer when interleaved, and an
    // AudioBufferList over them; the list and every mData point into this object's own vectors.
    // For example, 2 channels of 1300 frames at 32 bits give two buffers of 5200 bytes each, or
    // one interleaved buffer of 10400 bytes.
    Stream(UInt32 channels, UInt32 frames, UInt32 bits, bool interleaved)
        : channels(channels), frames(frames), bits(bits), interleaved(interleaved) {
        // Interleaved audio keeps every channel in buffer 0, so the list has one buffer whatever
        // the channel count.
        const UInt32 buffers = interleaved ? 1 : channels;
        // Bytes per buffer are frames times bytes per sample times the channels that share the
        // buffer. A bits value that is not a multiple of 8 would be rounded down here.
        const size_t bytesPerBuffer = static_cast<size_t>(frames) * (bits / 8) * (interleaved ? channels : 1);
        data.assign(buffers, std::vector<unsigned char>(bytesPerBuffer, 0));
        // AudioBufferListSize gives room for the list's variable-length mBuffers array, which the
        // raw byte vector then holds.
        storage.resize(AudioBufferListSize(buffers));
        list = reinterpret_cast<AudioBufferList*>(storage.data());
        list->mNumberBuffers = buffers;
        // Each AudioBuffer records how many channels it carries (all of them when interleaved,
        // else 1), its byte size and its data.
        for (UInt32 b = 0; b < buffers; ++b)
            list->mBuffers[b] =
                AudioBuffer{interleaved ? channels : 1, static_cast<UInt32>(bytesPerBuffer), data[b].data()};
    }
    // Element index of (channel, frame) inside its buffer, and that buffer.
    size_t index(int c, int f) const { return interleaved ? static_cast<size_t>(f) * channels + c : f; }
    // Interleaved channels all read from buffer 0 and are told apart only by index().
    unsigned char* bufferOf(int c) { return data[interleaved ? 0 : c].data(); }
    // Any bits value other than 64 is read as float, so 32 is the only other width these tests
    // use.
    double get(int c, int f) {
        if (bits == 64)
            return reinterpret_cast<double*>(bufferOf(c))[index(c, f)];
        return reinterpret_cast<float*>(bufferOf(c))[index(c, f)];
    }
    // Stores to a 32-bit stream narrow to float. sampleAt values up to a few tens of thousands
    // plus a quarter stay exact there.
    void set(int c, int f, double v) {
        if (bits == 64)
            reinterpret_cast<double*>(bufferOf(c))[index(c, f)] = v;
        else
            reinterpret_cast<float*>(bufferOf(c))[index(c, f)] = static_cast<float>(v);
    }
    // Writes value(c, f) to every channel and frame through set(), so the sample width and layout
    // are handled in one place.
    void fill(double (*value)(int, int)) {
        for (UInt32 c = 0; c < channels; ++c)
            for (UInt32 f = 0; f < frames; ++f)
                set(static_cast<int>(c), static_cast<int>(f), value(static_cast<int>(c), static_cast<int>(f)));
    }
    // The tests fill outputs with -9.0, which no input here produces, so any frame the effect
    // leaves unwritten shows up as a mismatch.
    void fillConstant(double v) {
        for (UInt32 c = 0; c < channels; ++c)
            for (UInt32 f = 0; f < frames; ++f)
                set(static_cast<int>(c), static_cast<int>(f), v);
    }

    UInt32 channels;
    UInt32 frames;
    UInt32 bits;
    bool interleaved;
    // One byte vector per buffer in the list; the checks read these directly, even where a test
    // has nulled the list's mData.
    std::vector<std::vector<unsigned char>> data;
    std::vector<unsigned char> storage;
    AudioBufferList* list = nullptr;
};

// Frames of channel c of out that differ from the input's value (or from 0.0
// when silent), as "c:first-last" ranges; empty when all match.
std::string mismatches(Stream& out, int c, int frames, bool silent) {
    // Collects runs of wrong frames as "c:first-last " pieces.
    std::string text;
    int first = -1;
    // The loop runs one step past the last frame, and that step counts as good, so a run that
    // reaches the end is still closed. With 5 frames and frames 3 and 4 wrong, the text is "c:3-4
    // ".
    for (int f = 0; f <= frames; ++f) {
        // The expected value is 0.0 for a silent channel, otherwise the input's own sampleAt
        // value.
        const bool bad = f < frames && out.get(c, f) != (silent ? 0.0 : sampleAt(c, f));
        if (bad && first < 0)
            first = f;
        if (!bad && first >= 0) {
            text += std::to_string(c) + ":" + std::to_string(first) + "-" + std::to_string(f - 1) + " ";
            first = -1;
        }
    }
    return text;
}

// Formats on both buses, the largest slice, initialised.
OSStatus prepare(ComponentInstance unit, const AudioStreamBasicDescription& in, const AudioStreamBasicDescription& out,
                 UInt32 maxFrames = 4096) {
    // Only the status of AudioUnitInitialize is returned. The format and slice-size calls are not
    // checked, so a rejected format surfaces as an initialisation status or as wrong output.
    setFormat(unit, kAudioUnitScope_Input, in);
    setFormat(unit, kAudioUnitScope_Output, out);
    // The default of 4096 covers the longest call any test here makes.
    AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &maxFrames,
                         sizeof maxFrames);
    return AudioUnitInitialize(unit);
}

// Calls the wrapper's ProcessBufferLists directly, skipping AudioUnitRender and any input pull;
// the returned flags are dropped.
OSStatus process(CAudioWrapperAU& e, Stream& in, Stream& out, UInt32 frames) {
    AudioUnitRenderActionFlags flags = 0;
    return e.ProcessBufferLists(flags, *in.list, *out.list, frames);
}

// The expected "last" value is the output module's sampleCount after the call, that is, the size
// of the final chunk. 1300 frames end on 276 (1300 - 2 × 512), 513 frames end on 1, and 512 or 1
// frame are a single chunk.
TEST(AudioWrapperAURender, ChunksCarryEverySampleAndEndWithTheRemainder) {
    struct Case {
        UInt32 bits;
        bool interleaved;
    };
    // Every combination of 32 or 64 bits with planar or interleaved layout, on two channels in and
    // out.
    const std::vector<Case> formats = {{32, false}, {32, true}, {64, false}, {64, true}};
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        // Wide formats are allowed for the 64-bit cases and switched off again before the child
        // process reports.
        AUBase::SetWideFormatsForTesting(true);
        for (const Case& fc : formats) {
            // Keys read as "32n", "32i", "64n" and "64i", with n for planar and i for interleaved.
            const std::string key = std::to_string(fc.bits) + (fc.interleaved ? "i" : "n");
            Instance instance;
            CAudioWrapperAU& e = *instance.effect;
            report[key + "-init"] = std::to_string(prepare(instance.component, streamFormat(2, fc.bits, fc.interleaved),
                                                           streamFormat(2, fc.bits, fc.interleaved)));
            // Lengths above, at and just past a 512 chunk, plus a single frame, all through one
            // instance one after another.
            for (UInt32 frames : {1300u, 513u, 512u, 1u}) {
                Stream in(2, frames, fc.bits, fc.interleaved);
                Stream out(2, frames, fc.bits, fc.interleaved);
                in.fill(&sampleAt);
                out.fillConstant(-9.0);
                const OSStatus result = process(e, in, out, frames);
                report[key + "-" + std::to_string(frames)] =
                    std::to_string(result) + " last " + std::to_string(e.outputModule->sampleCount) + " [" +
                    mismatches(out, 0, static_cast<int>(frames), false) +
                    mismatches(out, 1, static_cast<int>(frames), false) + "]";
            }
            // Each format gets a fresh instance, so one format's state cannot carry into the next.
            instance.close();
        }
        AUBase::SetWideFormatsForTesting(false);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    for (const Case& fc : formats) {
        const std::string key = std::to_string(fc.bits) + (fc.interleaved ? "i" : "n");
        EXPECT_EQ(child.report.at(key + "-init"), "0") << key;
        EXPECT_EQ(child.report.at(key + "-1300"), "0 last 276 []") << key;
        EXPECT_EQ(child.report.at(key + "-513"), "0 last 1 []") << key;
        EXPECT_EQ(child.report.at(key + "-512"), "0 last 512 []") << key;
        EXPECT_EQ(child.report.at(key + "-1"), "0 last 1 []") << key;
    }
}

TEST(AudioWrapperAURender, InterleavedInputIsReadWithItsStrideAtEveryChunkOffset) {
    // Element (512 + f) x 2 + 1 of the interleaved input is frame 512 + f of
    // channel 1: an input whose channel 1 differs only from frame 512 on.
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        AUBase::SetWideFormatsForTesting(true);
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        // Interleaved 32-bit input, planar output, so only the input side has a stride.
        prepare(instance.component, streamFormat(2, 32, true), streamFormat(2, 32, false));
        Stream in(2, 1024, 32, true);
        Stream out(2, 1024, 32, false);
        auto* raw = reinterpret_cast<float*>(in.data[0].data());
        // Element i of the interleaved buffer holds i, so frame f of channel c carries 2f + c.
        // Each output channel must then read exactly that value.
        for (int i = 0; i < 2048; ++i)
            raw[i] = static_cast<float>(i);
        process(e, in, out, 1024);
        std::string wrong;
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < 1024; ++f)
                if (out.get(c, f) != static_cast<double>(f * 2 + c))
                    wrong += std::to_string(c) + ":" + std::to_string(f) + " ";
        report["wrong"] = wrong;
        // Frame 512 of channel 1 should hold 512 × 2 + 1 = 1025; this proves the stride holds
        // after the first 512-frame chunk.
        report["at-512-ch1"] = number(out.get(1, 512));
        instance.close();
        AUBase::SetWideFormatsForTesting(false);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("wrong"), "");
    EXPECT_EQ(child.report.at("at-512-ch1"), "1025");
}

TEST(AudioWrapperAURender, MissingShortAndSurplusBuffersAreSilentOrIgnored) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        // Two inputs, four outputs: outputs 2 and 3 get nothing from the engine.
        report["init"] = std::to_string(prepare(instance.component, streamFormat(2, 32, false),
                                                streamFormat(4, 32, false)));
        // 700 frames span a full 512 chunk and a 188-frame remainder, so each buffer rule is
        // checked in both chunks.
        const UInt32 frames = 700;
        Stream in(2, frames, 32, false);
        Stream out(4, frames, 32, false);
        in.fill(&sampleAt);
        out.fillConstant(-9.0);
        // A null input channel is expected to reach output 1 as silence, while output 0 still
        // carries channel 0.
        in.list->mBuffers[1].mData = nullptr;
        {
            const auto status = process(e, in, out, frames);
            report["null-input"] = std::to_string(status) + " [" +
                               mismatches(out, 0, frames, false) + mismatches(out, 1, frames, true) +
                               mismatches(out, 2, frames, true) + mismatches(out, 3, frames, true) + "]";
        }
        // An input buffer too small for the call reads as missing; an output
        // buffer too small is not written; a null output buffer is skipped.
        Stream in2(2, frames, 32, false);
        Stream out2(4, frames, 32, false);
        in2.fill(&sampleAt);
        out2.fillConstant(-9.0);
        // Four bytes per 32-bit sample, so these buffers are one frame short of the call's 700
        // frames.
        in2.list->mBuffers[0].mDataByteSize = 4 * (frames - 1);
        // The test expects output 1 to keep its -9 at frame 0, because the effect does not write
        // to a buffer that is too small.
        out2.list->mBuffers[1].mDataByteSize = 4 * (frames - 1);
        // get() still reads the stream's own vector behind this nulled pointer, so -9 there means
        // nothing was written.
        out2.list->mBuffers[2].mData = nullptr;
        {
            const auto status = process(e, in2, out2, frames);
            report["short"] = std::to_string(status) + " [" + mismatches(out2, 0, frames, true) +
                          "] " + number(out2.get(1, 0)) + " " + number(out2.get(2, 0)) + " [" +
                          mismatches(out2, 3, frames, true) + "]";
        }
        // A list with fewer buffers than the channels: the missing one is silent.
        Stream in3(2, frames, 32, false);
        Stream out3(4, frames, 32, false);
        in3.fill(&sampleAt);
        // With one input buffer listed, channel 1 of the input counts as missing and its output is
        // expected silent.
        in3.list->mNumberBuffers = 1;
        // Output buffer 3 is left out of the list, so its vector must keep the -9 fill.
        out3.list->mNumberBuffers = 3;
        out3.fillConstant(-9.0);
        {
            const auto status = process(e, in3, out3, frames);
            report["few"] = std::to_string(status) + " [" + mismatches(out3, 0, frames, false) +
                        mismatches(out3, 1, frames, true) + "] " + number(out3.get(3, 0));
        }
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("init"), "0");
    EXPECT_EQ(child.report.at("null-input"), "0 []");
    EXPECT_EQ(child.report.at("short"), "0 [] -9 -9 []");
    EXPECT_EQ(child.report.at("few"), "0 [] -9");
}

// A sample with the awkward values among the plain ones: NaN, infinities, signed
// zeros, denormals and the largest finite float.
double awkwardAt(int channel, int frame) {
    // (frame × 7 + channel × 3) % 11 picks the case. Since 7 and 11 share no factor, every channel
    // meets all eleven cases once in each 11 frames. Frame 0 of channel 0 gives case 0 (NaN);
    // frame 1 of channel 0 gives case 7 (a plain value).
    switch ((frame * 7 + channel * 3) % 11) {
    case 0:
        return std::nan("");
    case 1:
        // Even channels get +infinity and odd channels get -infinity.
        return (channel % 2 == 0 ? 1.0 : -1.0) * HUGE_VAL;
    case 2:
        return -0.0;
    case 3:
        return 1.0e-41 * (channel + 1); // a float denormal
    case 4:
        return 3.4028234663852886e38;
    default:
        // Plain values change sign and scale on odd frames, so the data is not a smooth ramp.
        return sampleAt(channel, frame) * (frame % 2 == 0 ? 1.0 : -1.0e-3);
    }
}

// The loops for two buffers of 32-bit samples write the bytes the loops of one
// channel at a time write, for every layout a host can give (one channel, two,
// three, interleaved, 64-bit, a missing input or output buffer) and calls of
// every length; where the layout is not theirs the general loops run alone.
TEST(AudioWrapperAURender, TheTwoBufferLoopsWriteWhatTheOneChannelLoopsWrite) {
    // One host layout: channel counts on each side, sample width, interleaving, and which single
    // buffer, if any, is nulled.
    struct Layout {
        const char* name;
        UInt32 inChannels;
        UInt32 outChannels;
        UInt32 bits;
        bool interleaved;
        int missingInput;  // buffer left null, -1: none
        int missingOutput; // likewise
    };
    const std::vector<Layout> layouts = {
        {"mono", 1, 1, 32, false, -1, -1},          {"stereo", 2, 2, 32, false, -1, -1},
        {"three", 3, 3, 32, false, -1, -1},         {"interleaved", 2, 2, 32, true, -1, -1},
        {"wide", 2, 2, 64, false, -1, -1},          {"no-left-input", 2, 2, 32, false, 0, -1},
        {"no-right-output", 2, 2, 32, false, -1, 1}, {"stereo-to-four", 2, 4, 32, false, -1, -1},
    };
    // The lengths include 1 to 3 frames and 31, which give short and odd tails, as well as a full
    // 4096 slice and 513, just past a 512 chunk.
    const UInt32 lengths[] = {1, 2, 3, 31, 64, 130, 4096, 513};
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        AUBase::SetWideFormatsForTesting(true);
        for (const Layout& layout : layouts) {
            Instance fast;
            Instance plain;
            // The second instance has plainConversions set; its output bytes are the reference the
            // first instance must match.
            plain.effect->plainConversions = 1;
            std::string result;
            // Both initialisation statuses go into the result string ahead of the per-call
            // statuses.
            for (Instance* instance : {&fast, &plain})
                result += std::to_string(prepare(instance->component,
                                                 streamFormat(layout.inChannels, layout.bits, layout.interleaved),
                                                 streamFormat(layout.outChannels, layout.bits, layout.interleaved)));
            int differing = 0;
            // The running frame offset makes each call carry on the awkward pattern where the
            // previous call ended, instead of starting it again at frame 0.
            int at = 0;
            for (UInt32 frames : lengths) {
                // For each length, the concatenated output bytes of the fast instance (index 0)
                // and of the plain instance (index 1).
                std::vector<unsigned char> bytes[2];
                for (int k = 0; k < 2; ++k) {
                    Stream in(layout.inChannels, frames, layout.bits, layout.interleaved);
                    Stream out(layout.outChannels, frames, layout.bits, layout.interleaved);
                    for (UInt32 c = 0; c < layout.inChannels; ++c)
                        for (UInt32 f = 0; f < frames; ++f)
                            in.set(static_cast<int>(c), static_cast<int>(f), awkwardAt(c, at + static_cast<int>(f)));
                    out.fillConstant(-9.0);
                    if (layout.missingInput >= 0)
                        in.list->mBuffers[layout.missingInput].mData = nullptr;
                    if (layout.missingOutput >= 0)
                        out.list->mBuffers[layout.missingOutput].mData = nullptr;
                    // Each call's status is appended, so any error shows up as a non-zero digit in
                    // the reported string.
                    result += std::to_string(process(*(k == 0 ? fast : plain).effect, in, out, frames));
                    for (const auto& buffer : out.data)
                        bytes[k].insert(bytes[k].end(), buffer.begin(), buffer.end());
                }
                // The outputs are compared as bytes, not as numbers, so NaN and -0.0 must match
                // bit for bit. A numeric compare would treat NaN as unequal and -0.0 as equal to
                // 0.0.
                if (bytes[0] != bytes[1])
                    ++differing;
                at += static_cast<int>(frames);
            }
            report[layout.name] = result + " differing " + std::to_string(differing);
        }
        AUBase::SetWideFormatsForTesting(false);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    for (const Layout& layout : layouts)
        EXPECT_EQ(child.report.at(layout.name), std::string(2 + 2 * std::size(lengths), '0') + " differing 0")
            << layout.name;
}

// Counts the host's latency notices.
void renderCountNotice(void* refCon, AudioUnit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement) {
    // Only global-scope latency notices are counted; the listener's user data is the counter.
    if (id == kAudioUnitProperty_Latency && scope == kAudioUnitScope_Global)
        ++*static_cast<int*>(refCon);
}

TEST(AudioWrapperAURender, ClockAdvancesAndALatencyChangeIsAnnouncedOnce) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        ComponentInstance unit = instance.component;
        prepare(unit, streamFormat(2, 32, false), streamFormat(2, 32, false));
        int notices = 0;
        AudioUnitAddPropertyListener(unit, kAudioUnitProperty_Latency, &renderCountNotice, &notices);
        Stream in(2, 256, 32, false);
        Stream out(2, 256, 32, false);
        // The pending notice of a new instance goes out with the first call,
        // also one of no frames; the clock stands still then.
        double before = e.audioEnv->getTime();
        // A call of zero frames is expected to send the new instance's pending notice and leave
        // the clock where it was.
        process(e, in, out, 0);
        report["zero"] = std::to_string(notices) + " " + number((e.audioEnv->getTime() - before) * 44100.0);
        before = e.audioEnv->getTime();
        process(e, in, out, 256);
        // The last figure is the clock step minus 256/44100 seconds; the test expects it to be
        // exactly 0.
        report["clock"] = std::to_string(notices) + " " + number((e.audioEnv->getTime() - before) * 44100.0) + " " +
                          number(e.audioEnv->getTime() - before - 256.0 / 44100.0);
        // The main input's channels arrive 2205 samples late from the next block
        // on: the output module publishes the latency during the call.
        e.mainInputConfig = e.mainInputPort->initConfig(e.audioEnv->sampleRate);
        for (int c = 0; c < e.inputChannelCount; ++c)
            e.mainInputConfig->addChannel(c, 0, 2205);
        process(e, in, out, 256);
        report["changed"] = std::to_string(notices) + " " + std::to_string(e.getLatencySamples());
        // A further call with nothing changed must send no second notice for the same latency.
        process(e, in, out, 256);
        report["next"] = std::to_string(notices);
        // A change that the host reads before the call ends is not announced.
        e.setLatencyChange();
        Float64 latency = 0.0;
        UInt32 size = sizeof latency;
        AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &latency, &size);
        process(e, in, out, 256);
        report["queried"] = std::to_string(notices) + " " + number(latency * 44100.0);
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("zero"), "1 0");
    EXPECT_EQ(child.report.at("clock"), "1 256 0");
    EXPECT_EQ(child.report.at("changed"), "2 2205");
    EXPECT_EQ(child.report.at("next"), "2");
    EXPECT_EQ(child.report.at("queried"), "2 2205");
}

// The host's input: sampleAt from the call's first frame on.
struct Source {
    // Counts the frames pulled over all calls; it does not shift the values, which start over at
    // sampleAt(c, 0) on each pull.
    int frame = 0;
    // Fills buffer c with channel c's values as Float32, so it relies on a planar 32-bit input
    // format. Because values restart at every pull, the expected outputs match only if the
    // host-side input is pulled once for the whole call.
    static OSStatus render(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                           AudioBufferList* ioData) {
        auto* self = static_cast<Source*>(refCon);
        for (UInt32 c = 0; c < ioData->mNumberBuffers; ++c) {
            auto* samples = static_cast<Float32*>(ioData->mBuffers[c].mData);
            for (UInt32 f = 0; f < frames; ++f)
                samples[f] = static_cast<Float32>(sampleAt(static_cast<int>(c), static_cast<int>(f)));
        }
        self->frame += static_cast<int>(frames);
        return noErr;
    }
};

// Renders element 0 through AudioUnitRender, so the unit pulls its input from the render callback
// instead of taking a given buffer list.
OSStatus hostRender(ComponentInstance unit, Stream& out, UInt32 frames) {
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp time{0.0, 0, 1.0, kAudioTimeStampSampleTimeValid, 0};
    return AudioUnitRender(unit, &flags, &time, 0, frames, out.list);
}

// Sets a UInt32 property on global scope, element 0.
void setUInt32(ComponentInstance unit, AudioUnitPropertyID id, UInt32 value) {
    AudioUnitSetProperty(unit, id, kAudioUnitScope_Global, 0, &value, sizeof value);
}

TEST(AudioWrapperAURender, ThroughTheHostBypassAndInPlaceGiveTheInput) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        ComponentInstance unit = instance.component;
        Source source;
        // The Source instance is the callback's refCon, so render() can update source.frame.
        const AURenderCallbackStruct callback{&Source::render, &source};
        AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                             sizeof callback);
        // The callback is installed before the formats are set and the unit is initialised.
        prepare(unit, streamFormat(2, 32, false), streamFormat(2, 32, false));
        const UInt32 frames = 1300;
        // In-place and separate-buffer processing must both pass the input through unchanged and
        // move the clock by all 1300 frames.
        for (UInt32 inPlace : {0u, 1u}) {
            setUInt32(unit, kAudioUnitProperty_InPlaceProcessing, inPlace);
            Stream out(2, frames, 32, false);
            out.fillConstant(-9.0);
            const double before = e.audioEnv->getTime();
            const OSStatus result = hostRender(unit, out, frames);
            report["in-place-" + std::to_string(inPlace)] =
                std::to_string(result) + " [" + mismatches(out, 0, frames, false) + mismatches(out, 1, frames, false) +
                "] " + number((e.audioEnv->getTime() - before) * 44100.0);
        }
        // With bypass on, the output must still equal the input. The clock difference is reported
        // in seconds and is expected to be exactly 0, so bypass does not advance the engine's
        // time.
        setUInt32(unit, kAudioUnitProperty_BypassEffect, 1);
        Stream out(2, frames, 32, false);
        out.fillConstant(-9.0);
        const double before = e.audioEnv->getTime();
        {
            const auto status = hostRender(unit, out, frames);
            report["bypass"] = std::to_string(status) + " [" + mismatches(out, 0, frames, false) +
                           mismatches(out, 1, frames, false) + "] " + number(e.audioEnv->getTime() - before);
        }
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("in-place-0"), "0 [] 1300");
    EXPECT_EQ(child.report.at("in-place-1"), "0 [] 1300");
    EXPECT_EQ(child.report.at("bypass"), "0 [] 0");
}

TEST(AudioWrapperAURender, SideChainFeedsTheChannelsAfterTheMainInput) {
    // The fixture's plug-in object made a side-chain one before the instance opens.
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        ComponentInstance unit = instance.component;
        // The side-chain flag and a second input element are set before initialisation, so element
        // 1 can take its own format.
        e.sideChain = true;
        e.Inputs().SetNumberOfElements(2);
        Source main;
        Source side;
        const AURenderCallbackStruct mainCallback{&Source::render, &main};
        AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &mainCallback,
                             sizeof mainCallback);
        const AudioStreamBasicDescription mono = streamFormat(1, 32, false);
        // Side-chain element 1 takes a mono 32-bit format; the main input is also mono and the
        // output is stereo.
        AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 1, &mono, sizeof mono);
        prepare(unit, streamFormat(1, 32, false), streamFormat(2, 32, false));
        // Before the side chain is connected, the engine is expected to see one main channel and
        // no side-chain channel ("1/0").
        report["counts-unconnected"] = std::to_string(e.inputChannelCount) + "/" + std::to_string(e.sideChainChannelCount);
        // Connected after initialising: the render call notices it and restarts.
        const AURenderCallbackStruct sideCallback{&Source::render, &side};
        AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 1, &sideCallback,
                             sizeof sideCallback);
        const UInt32 frames = 600;
        Stream out(2, frames, 32, false);
        out.fillConstant(-9.0);
        report["render"] = std::to_string(hostRender(unit, out, frames));
        report["counts"] = std::to_string(e.inputChannelCount) + "/" + std::to_string(e.sideChainChannelCount) + " " +
                           std::to_string(side.frame);
        // Output 1 carries the side chain's channel 0 (the source gives the
        // value of channel 0).
        std::string wrong;
        // Both sources are mono and write channel 0's values, so each output channel is checked
        // against sampleAt(0, f).
        for (UInt32 f = 0; f < frames; ++f) {
            if (out.get(0, static_cast<int>(f)) != sampleAt(0, static_cast<int>(f)))
                wrong += "0:" + std::to_string(f) + " ";
            if (out.get(1, static_cast<int>(f)) != sampleAt(0, static_cast<int>(f)))
                wrong += "1:" + std::to_string(f) + " ";
        }
        // The list is cut to 80 characters so a wholesale failure still gives a short report.
        report["wrong"] = wrong.substr(0, 80);
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("counts-unconnected"), "1/0");
    EXPECT_EQ(child.report.at("render"), "0");
    EXPECT_EQ(child.report.at("counts"), "2/1 600");
    EXPECT_EQ(child.report.at("wrong"), "");
}

TEST(AudioWrapperAURender, AWarmRenderWithHostParameterChangesAllocatesNothing) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        ComponentInstance unit = instance.component;
        prepare(unit, streamFormat(2, 32, false), streamFormat(2, 32, false));
        Stream in(2, 512, 32, false);
        Stream out(2, 512, 32, false);
        in.fill(&sampleAt);
        // Each run makes sixteen 32-frame calls, each preceded by a host change of parameter 1,
        // and then one 512-frame call.
        const auto run = [&](int calls) {
            for (int i = 0; i < calls; ++i) {
                for (int f = 0; f < 512; f += 32) {
                    // (f / 32) % 2 alternates 0 and 1, so every sub-call sees a real change of
                    // value rather than a repeat.
                    AudioUnitSetParameter(unit, 1, kAudioUnitScope_Global, 0,
                                          static_cast<AudioUnitParameterValue>((f / 32) % 2), 0);
                    AudioUnitRenderActionFlags flags = 0;
                    e.ProcessBufferLists(flags, *in.list, *out.list, 32);
                }
                process(e, in, out, 512);
            }
        };
        // Eight warm-up runs happen outside the counter, so allocations made on first use are not
        // counted.
        run(8);
        long allocations = 0;
        {
            // Only allocations made while this counter is in scope are counted, which covers the
            // sixteen warm runs; the test expects none.
            kortest::AllocationCounter counter;
            run(16);
            allocations = counter.total();
        }
        report["allocations"] = std::to_string(allocations);
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("allocations"), "0");
}

} // namespace
