#pragma once
// The bytes the process's heap has handed out and not yet taken back: the
// sanitizer runtime's own count in sanitizer builds, glibc's otherwise. A test
// compares two readings taken on its own thread with nothing else running, to
// see that a piece of work gives back everything it takes.
#include <cstddef>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define KORTEST_HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORTEST_HEAP_SANITIZED 1
#endif
#endif
#if defined(KORTEST_HEAP_SANITIZED)
// The sanitizer runtime's count of live heap bytes (GCC installs no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kortest {

inline std::size_t heapBytesInUse() {
#if defined(KORTEST_HEAP_SANITIZED)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

} // namespace kortest
