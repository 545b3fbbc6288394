#include "Audio/Kernels/NUVAKLanes.h"

#include <atomic>

namespace {

NUVAKVectorLevel detectVectorLevel() {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    // The checks include the operating system's support for the wider registers.
    // Every form above the default level runs the four-double (AVX2) loops, so
    // the wider level also asks for AVX2 (a virtual machine can show one without
    // the other).
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2"))
        return NUVAKVectorLevel::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return NUVAKVectorLevel::Avx2;
#endif
    return NUVAKVectorLevel::Default;
}

// The level as an int: read on every kernel call that dispatches, from any
// thread, so it is atomic (relaxed: it only picks among forms that give the
// same bits).
std::atomic<int>& currentLevel() {
    static std::atomic<int> level{static_cast<int>(nuvakSupportedVectorLevel())};
    return level;
}

} // namespace

NUVAKVectorLevel nuvakSupportedVectorLevel() {
    static const NUVAKVectorLevel supported = detectVectorLevel();
    return supported;
}

NUVAKVectorLevel nuvakVectorLevel() {
    return static_cast<NUVAKVectorLevel>(currentLevel().load(std::memory_order_relaxed));
}

NUVAKVectorLevel nuvakSetVectorLevel(NUVAKVectorLevel level) {
    const int wanted = static_cast<int>(level) < static_cast<int>(nuvakSupportedVectorLevel())
                           ? static_cast<int>(level)
                           : static_cast<int>(nuvakSupportedVectorLevel());
    return static_cast<NUVAKVectorLevel>(currentLevel().exchange(wanted < 0 ? 0 : wanted, std::memory_order_relaxed));
}
