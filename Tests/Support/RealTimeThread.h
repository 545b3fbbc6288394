#pragma once
// Runs a step of a test on a thread of its own marked as a real-time thread (the
// render thread, for the pools and the parameters), and joins it. The step must
// not wait for another thread: a watchdog names it and ends the run when it has
// not returned after 20 seconds.
#include <chrono>
#include <thread>

#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Support/Watchdog.h"

namespace kortest {

template <class Work> void onRealTimeThread(const char* step, Work work) {
    Watchdog watchdog(step, std::chrono::seconds(20));
    std::thread render([&] {
        kor::CMemoryBlockPoolAllocator::RealTimeScope mark;
        work();
    });
    render.join();
}

} // namespace kortest
