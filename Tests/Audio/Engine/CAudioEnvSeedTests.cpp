// The process-wide anti-denormal seed.
#include "Audio/Engine/CAudioEnv.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(AudioEnvSeed, ClockSeedIsSecondsSince2001) {
    const int32_t seed = kor::CAudioEnv::clockSeed();
    // The expected value subtracts a fixed offset from the current Unix time. Two seconds of slack
    // allow for the clock ticking between the two reads.
    const long long expected = static_cast<long long>(std::time(nullptr)) - 978307200LL;
    EXPECT_LE(std::llabs(seed - expected), 2);
}

TEST(AudioEnvSeed, SeedsAreConsecutiveAndNeverRepeatAcrossThreads) {
    const uint32_t first = kor::CAudioEnv::takeNoiseSeed();
    EXPECT_EQ(kor::CAudioEnv::takeNoiseSeed(), first + 1);
    // Four threads take 5000 seeds each at the same time. All 20000 values must be distinct, so
    // the set must end up holding 20000 entries.
    constexpr int kThreads = 4, kEach = 5000;
    std::vector<std::vector<uint32_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&taken, t] {
            for (int i = 0; i < kEach; ++i)
                taken[t].push_back(kor::CAudioEnv::takeNoiseSeed());
        });
    for (std::thread& t : threads)
        t.join();
    std::set<uint32_t> all;
    for (const auto& v : taken)
        all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

} // namespace
