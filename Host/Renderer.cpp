/*
 * Renders a whole job through an Audio Unit on a worker thread while the calling thread runs the
 * main event loop. The job is split into calls whose sizes cycle through job.slices. Each call
 * schedules the parameter changes that fall inside it, stages that call's input from the source
 * into staged_ for provideInput to hand to the unit, then renders and passes the output past
 * skipFrames to the sink. The latency listener only raises a flag, which the render loop reads
 * after each call. renderOnThread sizes staged_ and the result's lists before the thread starts.
 */
#include "Host/Renderer.h"

#include "Host/HostError.h"

#include "Platform/EventLoop.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <new>
#include <thread>

namespace dthost {

namespace {

// Latency changes kept per render (later ones are not listed).
constexpr size_t kMaxLatencyChanges = 4096;
// How often the main thread's waitStep runs while the render thread works.
constexpr EventTimerInterval kTickSeconds = 0.02;

} // namespace

Renderer::Renderer(AudioUnit unit) : unit_(unit) {
    // this is the refCon of both the input callback and the latency listener, so the object must
    // stay at this address while the unit may call them; the destructor removes the listener.
    const AURenderCallbackStruct callback{&Renderer::provideInput, this};
    check(AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                               sizeof callback),
          "connecting the input");
    check(AudioUnitAddPropertyListener(unit_, kAudioUnitProperty_Latency, &Renderer::latencyChanged, this),
          "listening to the latency");
}

Renderer::~Renderer() {
    AudioUnitRemovePropertyListenerWithUserData(unit_, kAudioUnitProperty_Latency, &Renderer::latencyChanged, this);
}

OSStatus Renderer::provideInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                                UInt32 frames, AudioBufferList* data) {
    auto* self = static_cast<Renderer*>(refCon);
    // inputFrame_ advances with each pull, so start is the offset into the staged slice. With
    // stagedFrom_ 1024, stagedFrames_ 256, inputFrame_ 1024 and 512 frames asked, 256 frames are
    // copied and 256 are zeroed.
    const int64_t start = self->inputFrame_ - self->stagedFrom_;
    const int64_t copied = std::clamp<int64_t>(self->stagedFrames_ - start, 0, frames);
    for (UInt32 b = 0; b < data->mNumberBuffers; ++b) {
        auto* samples = static_cast<float*>(data->mBuffers[b].mData);
        if (samples == nullptr)
            continue;
        // More buffers than input channels: the last channel feeds the rest.
        const auto& channel = self->staged_[std::min<size_t>(b, self->staged_.size() - 1)];
        if (copied > 0)
            std::memcpy(samples, channel.data() + start, static_cast<size_t>(copied) * sizeof(float));
        // Frames past the staged input are silenced, which also covers the span beyond the
        // source's end.
        std::fill(samples + std::max<int64_t>(copied, 0), samples + frames, 0.0f);
    }
    self->inputFrame_ += frames;
    return noErr;
}

void Renderer::latencyChanged(void* refCon, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
    // Only an atomic flag is set here, whatever thread the unit calls from; the render loop reads
    // the latency value itself.
    static_cast<Renderer*>(refCon)->latencyAnnounced_.store(true);
}

// Each listed exception type is caught into result.error, because an exception escaping the
// thread's function would end the program.
void Renderer::run(const RenderJob& job, RenderResult& result) {
    try {
        renderCalls(job, result);
    } catch (const HostError& error) {
        result.error = error.what();
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    } catch (const std::exception& error) {
        result.error = error.what();
    }
}

void Renderer::renderCalls(const RenderJob& job, RenderResult& result) {
    const auto channels = static_cast<size_t>(job.outChannels);
    // job.slices must not be empty. The largest slice sizes the output buffers once, so no call
    // allocates them.
    const unsigned maxSlice = *std::max_element(job.slices.begin(), job.slices.end());
    std::vector<unsigned char> listStorage(AudioBufferListSize(static_cast<UInt32>(channels)));
    auto* list = reinterpret_cast<AudioBufferList*>(listStorage.data());
    std::vector<std::vector<float>> output(channels, std::vector<float>(maxSlice));
    std::vector<float*> inputPointers(staged_.size());
    for (size_t c = 0; c < staged_.size(); ++c)
        inputPointers[c] = staged_[c].data();
    std::vector<const float*> outputPointers(channels);
    std::vector<AudioUnitParameterEvent> events;
    // Reserving the cap keeps push_back from allocating inside the loop.
    events.reserve(kAudioUnitMaxScheduledParameters);
    const int64_t inputFrames = job.source->frames();
    size_t nextChange = 0;
    size_t sliceIndex = 0;
    int64_t position = 0;
    while (position < job.frames) {
        auto frames = static_cast<int64_t>(job.slices[sliceIndex]);
        // Slice sizes repeat in a cycle, and the final call is trimmed to the frames left.
        sliceIndex = (sliceIndex + 1) % job.slices.size();
        frames = std::min(frames, job.frames - position);
        // The changes that fall into this call, at most as many as a call takes: a
        // call with more ends before the first one that does not fit.
        events.clear();
        size_t change = nextChange;
        // Changes are taken in list order while their frame lies before the call's end, so they
        // must be sorted by frame. A change before position lands at offset 0.
        while (change < job.changes.size() && job.changes[change].frame < position + frames) {
            if (events.size() == kAudioUnitMaxScheduledParameters) {
                // When the cap is reached, the call is cut to end at the next change but never to
                // fewer than one frame, so the loop always advances.
                frames = std::max<int64_t>(1, job.changes[change].frame - position);
                break;
            }
            AudioUnitParameterEvent event;
            std::memset(&event, 0, sizeof event);
            event.scope = kAudioUnitScope_Global;
            event.element = 0;
            event.parameter = job.changes[change].parameter;
            event.eventType = kParameterEvent_Immediate;
            event.eventValues.immediate.bufferOffset =
                static_cast<UInt32>(std::max<int64_t>(0, job.changes[change].frame - position));
            event.eventValues.immediate.value = job.changes[change].value;
            events.push_back(event);
            ++change;
        }
        // Events beyond a shortened call stay for the next one.
        while (!events.empty() && static_cast<int64_t>(events.back().eventValues.immediate.bufferOffset) >= frames) {
            events.pop_back();
            --change;
        }
        if (!events.empty()) {
            const OSStatus scheduled =
                AudioUnitScheduleParameters(unit_, events.data(), static_cast<UInt32>(events.size()));
            if (scheduled != noErr) {
                // A refused schedule ends the render with the status and frame recorded instead of
                // throwing.
                result.result = scheduled;
                result.failedAtFrame = position;
                return;
            }
        }
        nextChange = change;

        // This call's input, read from the source.
        const int64_t wanted = std::clamp<int64_t>(inputFrames - position, 0, frames);
        int64_t got = 0;
        // A source may return fewer frames than asked, so reading repeats until this call's share
        // is staged; a read of 0 before then is an error.
        while (got < wanted) {
            for (size_t c = 0; c < staged_.size(); ++c)
                inputPointers[c] = staged_[c].data() + got;
            const size_t read = job.source->read(inputPointers.data(), static_cast<size_t>(wanted - got));
            if (read == 0)
                throw HostError("the input ended " + std::to_string(inputFrames - position - got) +
                                " frames early");
            got += static_cast<int64_t>(read);
        }
        // Staging is recorded in frames of the whole job, matching the sample time passed to the
        // unit.
        stagedFrom_ = position;
        stagedFrames_ = got;
        inputFrame_ = position;

        list->mNumberBuffers = static_cast<UInt32>(channels);
        for (size_t c = 0; c < channels; ++c)
            list->mBuffers[c] = AudioBuffer{1, static_cast<UInt32>(frames * sizeof(float)), output[c].data()};
        AudioUnitRenderActionFlags flags = 0;
        // The sample time equals position, so the unit sees job frames counted from 0.
        const AudioTimeStamp time{static_cast<Float64>(position), 0, 1.0, kAudioTimeStampSampleTimeValid, 0};
        const auto started = std::chrono::steady_clock::now();
        const OSStatus rendered = AudioUnitRender(unit_, &flags, &time, 0, static_cast<UInt32>(frames), list);
        // Only the AudioUnitRender call itself is timed.
        if (job.timeCalls)
            result.callNanoseconds.push_back(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started)
                    .count());
        if (rendered != noErr) {
            result.result = rendered;
            result.failedAtFrame = position;
            return;
        }
        // A unit may answer with buffers of its own.
        for (size_t c = 0; c < channels; ++c) {
            const auto* produced = static_cast<const float*>(list->mBuffers[c].mData);
            outputPointers[c] = produced != nullptr ? produced : output[c].data();
        }
        // The frames before skipFrames are dropped.
        const int64_t skip = std::clamp<int64_t>(job.skipFrames - position, 0, frames);
        if (job.sink != nullptr && skip < frames) {
            for (size_t c = 0; c < channels; ++c)
                outputPointers[c] += skip;
            job.sink->write(outputPointers.data(), static_cast<size_t>(frames - skip));
        }
        position += frames;
        // The flag is cleared as it is read, so several announcements within one call record a
        // single change, stamped with the frame that follows the call.
        if (latencyAnnounced_.exchange(false)) {
            Float64 seconds = 0.0;
            UInt32 size = sizeof seconds;
            if (AudioUnitGetProperty(unit_, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds,
                                     &size) == noErr &&
                result.latencyChanges.size() < kMaxLatencyChanges)
                result.latencyChanges.push_back(LatencyChange{position, seconds});
        }
        // Relaxed ordering suffices for a progress figure; no other data is published through it.
        framesDone_.store(position, std::memory_order_relaxed);
    }
}

RenderResult Renderer::renderOnThread(const RenderJob& job, void (*waitStep)(void*), void* context) {
    RenderResult result;
    // The lists the render thread fills are allocated here, before it starts.
    const unsigned maxSlice = *std::max_element(job.slices.begin(), job.slices.end());
    staged_.assign(static_cast<size_t>(job.source->channels()), std::vector<float>(maxSlice));
    result.latencyChanges.reserve(kMaxLatencyChanges);
    if (job.timeCalls) {
        size_t calls = 0;
        int64_t covered = 0;
        // Counts the calls the slice cycle needs to cover job.frames. Adding changes.size() leaves
        // room for the extra calls that cutting at changes can add.
        for (size_t i = 0; covered < job.frames; i = (i + 1) % job.slices.size(), ++calls)
            covered += job.slices[i];
        result.callNanoseconds.reserve(calls + job.changes.size() + 1);
    }
    framesDone_.store(0);
    // The calling (main) thread runs the main event loop in real time meanwhile, as
    // a host does: the plug-in's timers and posted events run there, and a timer
    // calls waitStep. The render thread stops the loop when it ends.
    EventLoop& loop = EventLoop::main();
    struct Tick {
        void (*step)(void*);
        void* context;
    } tick{waitStep, context};
    // tick stays on this stack frame until after the timer is removed. The lambda captures
    // nothing, so it converts to the timer's function pointer.
    EventLoopTimerRef timer = nullptr;
    check(loop.installTimer(
              kTickSeconds, kTickSeconds,
              [](EventLoopTimerRef, void* data) {
                  auto* t = static_cast<Tick*>(data);
                  t->step(t->context);
              },
              &tick, &timer),
          "installing the progress timer");
    // The thread captures job and result by reference; both stay valid because join comes before
    // returning.
    std::thread thread([&] {
        run(job, result);
        loop.stop();
    });
    // run blocks until the render thread calls stop; join follows, and only then is the timer
    // removed.
    loop.run();
    thread.join();
    loop.removeTimer(timer);
    return result;
}

} // namespace dthost
