#pragma once
// "audio:audio-env": the small shared state of one instance's audio side (sample
// rate, the host's largest render, the reported latency, stream time, the rate
// of visualisation updates) with the spin lock that guards the hand-over state,
// and the process-wide seed of the anti-denormal noise generators.
#include "Core/Objects/CObject.h"
#include "Platform/SpinLock.h"

#include <atomic>
#include <cstdint>

namespace kor {

class CAudioEnv : public CObject {
public:
    // The creator of "audio:audio-env".
    static CObject* create(const CObjectHandlers* handlers);

    // Reads "viz-fps" (0.0 when missing or not a number).
    unsigned long init() override;

    // Guards isProcessing, writes of sampleRate, the plug-in core's
    // re-initialisation flag and channel counts and the host values handed to it
    // timed inside coming render calls, and the parameter collector's pending
    // events. Held for a few field reads and writes only (the render thread
    // also moves the host values handed in under it, a bounded number).
    volatile OSSpinLock spinLock = OS_SPINLOCK_INIT;
    int32_t isProcessing = 0;
    double sampleRate = 44100.0;
    int32_t maxFrames = 512;
    int32_t latency = 0;
    double vizFPS = 0.0;
    // The stream time in seconds: what the render calls (and the starts' silent
    // passes) have processed, at the rate of each. Advanced by one thread at a
    // time (the render thread, or the start of processing, which a host never
    // runs beside a render call); an open editor's requests for meter data read
    // it on their own thread, so it is atomic, read and written relaxed (plain
    // moves: no lock, no read-modify-write), as nothing else is ordered by it.
    std::atomic<double> time{0.0};
    static_assert(std::atomic<double>::is_always_lock_free);
    double getTime() const { return time.load(std::memory_order_relaxed); }
    // The one writer's step on.
    void advanceTime(double seconds) {
        time.store(time.load(std::memory_order_relaxed) + seconds, std::memory_order_relaxed);
    }

    // The start value of the next anti-denormal generator, shared by every
    // instance of the process: set at load from the clock in whole seconds, then
    // raised by one per seed taken. Atomic, as generators may be set up on
    // several instances' render threads at once.
    static std::atomic<int32_t> rndinit;
    // The current seed; raises rndinit by one.
    static uint32_t takeNoiseSeed() { return static_cast<uint32_t>(rndinit.fetch_add(1)); }
    // The load-time value: seconds since 1 January 2001 truncated to int32,
    // saturating at the int32 limits.
    static int32_t clockSeed();
};

} // namespace kor
