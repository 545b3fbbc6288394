#pragma once
// CNUVAKBlockCache, the sample-block buffers of closed engines kept for the
// process: an effect instance reserves a few hundred kilobytes of sample
// blocks when it starts processing, and its close gives them back. Freed to the
// system heap, they would be returned to the system and every page the next
// open's reserve or render touches faulted in again; kept here, that open takes
// buffers whose pages are already the process's. The cache holds at most
// kMaxBuffers buffers of at least kMinBytes and kMaxBytes in all; a buffer it
// cannot keep is freed. The product's close empties it.
//
// Buffers come from and go back to std::malloc/std::free (as the engine's
// blocks do). Safe to call from several threads; take never waits for the lock.
#include <cstddef>
#include <cstdint>

class CNUVAKBlockCache {
public:
    static constexpr int kMaxBuffers = 1024;
    static constexpr std::size_t kMaxBytes = 8u << 20;
    // Smaller buffers cost the system heap little to make: they are freed.
    static constexpr int32_t kMinBytes = 4096;

    CNUVAKBlockCache() = delete;

    // A kept buffer with room for at least `bytes` bytes and less than twice
    // that (the most recently kept one), its room in `capacity`; null
    // (capacity 0) when none fits or another thread holds the cache at that
    // moment. The caller owns the buffer.
    static void* take(int32_t bytes, int32_t& capacity);
    // Keeps a buffer of `capacity` bytes from std::malloc for a later take, or
    // frees it when it is smaller than kMinBytes or the cache is full.
    // Null is ignored.
    static void give(void* data, int32_t capacity);
    // Frees every kept buffer.
    static void clear();
    // Buffers and bytes kept now.
    static int getCount();
    static std::size_t getBytes();
};
