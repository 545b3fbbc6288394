// The process-wide noise seed of CAudioEnv, kept apart from the object so that
// the seed is there from load time on, before any object exists.
#include "Audio/Engine/CAudioEnv.h"

#include <chrono>
#include <cmath>

namespace kor {

int32_t CAudioEnv::clockSeed() {
    // Seconds between 1970-01-01 and 2001-01-01, the epoch of the absolute time.
    constexpr double kEpochOffset = 978307200.0;
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const double seconds = std::trunc(now - kEpochOffset);
    if (seconds >= 2147483647.0)
        return INT32_MAX;
    if (seconds <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(seconds);
}

std::atomic<int32_t> CAudioEnv::rndinit{CAudioEnv::clockSeed()};

} // namespace kor
