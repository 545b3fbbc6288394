#pragma once
// Renders audio through an initialised effect instance as a host's render thread
// does: render calls of the slice sizes given (cycling), the input handed over by
// the input bus's render callback, the output written straight into the host's
// buffers, and the automation events of each call scheduled before it.
//
// The render streams: before each call the thread reads that call's input from
// the source, after it hands the output to the sink, so nothing longer than the
// largest slice is held, whatever the length.
#include "Host/AudioFile.h"

#include "Platform/AudioUnit/AudioUnit.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace dthost {

// One automation change at a frame of the render (not of the output file).
struct ScheduledChange {
    int64_t frame = 0;
    AudioUnitParameterID parameter = 0;
    float value = 0.0f;
};

struct LatencyChange {
    int64_t frame = 0;
    double seconds = 0.0;
};

struct RenderJob {
    // The input; beyond its end the input is silence.
    AudioSource* source = nullptr;
    // Takes the output frames from skipFrames on; none: the output is dropped.
    AudioSink* sink = nullptr;
    // Frames to render.
    int64_t frames = 0;
    // Output frames not handed to the sink (the latency, when compensated).
    int64_t skipFrames = 0;
    int outChannels = 2;
    std::vector<unsigned> slices;
    // Sorted by frame (stable: lines in file order).
    std::vector<ScheduledChange> changes;
    // Collect each render call's duration (for --bench).
    bool timeCalls = false;
};

struct RenderResult {
    std::vector<LatencyChange> latencyChanges;
    // Nanoseconds of each render call, when timed.
    std::vector<int64_t> callNanoseconds;
    // The failure of a render call, or noErr.
    OSStatus result = noErr;
    int64_t failedAtFrame = 0;
    // The failure of the source or the sink, or empty.
    std::string error;
};

class Renderer {
public:
    // Configures nothing: the unit must be initialised with matching formats and a
    // maximum slice of at least the largest slice. Installs the input callback and
    // a latency listener.
    explicit Renderer(AudioUnit unit);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Renders on a thread of its own while the calling thread, which must be the
    // main event loop's, runs that loop; waitStep is called there about every 20 ms
    // until the end (framesDone() tells how far the render has come).
    template <typename Wait>
    RenderResult render(const RenderJob& job, Wait waitStep);

    int64_t framesDone() const { return framesDone_.load(std::memory_order_relaxed); }

private:
    static OSStatus provideInput(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time,
                                 UInt32 bus, UInt32 frames, AudioBufferList* data);
    static void latencyChanged(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                               AudioUnitElement element);
    void run(const RenderJob& job, RenderResult& result);
    void renderCalls(const RenderJob& job, RenderResult& result);
    RenderResult renderOnThread(const RenderJob& job, void (*waitStep)(void*), void* context);

    AudioUnit unit_;
    // The input of the present call: frames [stagedFrom, stagedFrom + stagedFrames).
    std::vector<std::vector<float>> staged_;
    int64_t stagedFrom_ = 0;
    int64_t stagedFrames_ = 0;
    int64_t inputFrame_ = 0;
    std::atomic<bool> latencyAnnounced_{false};
    std::atomic<int64_t> framesDone_{0};
};

template <typename Wait>
RenderResult Renderer::render(const RenderJob& job, Wait waitStep) {
    return renderOnThread(
        job, [](void* context) { (*static_cast<Wait*>(context))(); }, &waitStep);
}

} // namespace dthost
