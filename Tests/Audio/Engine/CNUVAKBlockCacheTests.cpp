// The process's cache of sample-block buffers: what a closed engine leaves
// serves the next engine's reserves, with the block's bytes kept and without
// the system heap; what it keeps is bounded.
#include "Audio/Engine/CNUVAKBlockCache.h"
#include "Audio/Engine/CNUVAKContext.h"
#include "Support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

namespace {

class NUVAKBlockCache : public ::testing::Test {
protected:
    // Other tests of this binary close engines too.
    void SetUp() override { CNUVAKBlockCache::clear(); }
    void TearDown() override { CNUVAKBlockCache::clear(); }
};

TEST_F(NUVAKBlockCache, AClosedEnginesBuffersServeTheNextEnginesReserves) {
    std::set<const void*> left;
    {
        auto first = std::make_unique<CNUVAKContext>();
        // Blocks 0 and 1 become spares, then blocks 2 to 5 get room.
        ASSERT_EQ(first->reserveSpareBlocks(2, 40000), 0ul);
        ASSERT_EQ(first->reserveBlocks(4, 8192), 0ul);
        for (int i = 0; i < 6; ++i)
            left.insert(first->block(i).data);
    }
    EXPECT_EQ(CNUVAKBlockCache::getCount(), 6);
    EXPECT_EQ(CNUVAKBlockCache::getBytes(), 2u * 40000u + 4u * 8192u);

    auto next = std::make_unique<CNUVAKContext>();
    // A block that holds bytes already (a silent pass's block of two samples,
    // say) keeps them when it grows.
    const int32_t used = next->acquireBlock(16);
    ASSERT_EQ(used, 0);
    next->blockData(used)[0] = 0.25;
    next->blockData(used)[1] = -3.0;
    next->releaseBlock(used);
    long allocations = 0;
    {
        kortest::AllocationCounter counter;
        ASSERT_EQ(next->reserveSpareBlocks(2, 35000), 0ul);
        ASSERT_EQ(next->reserveBlocks(4, 8000), 0ul);
        allocations = counter.count();
    }
    if (kortest::AllocationCounter::countsMalloc()) {
        EXPECT_EQ(allocations, 0);
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(left.count(next->block(i).data), 1u) << i;
        EXPECT_EQ(next->block(i).capacity, i < 2 ? 35000 : 8000) << "the room asked for, as before";
    }
    EXPECT_EQ(next->blockData(used)[0], 0.25);
    EXPECT_EQ(next->blockData(used)[1], -3.0);
    EXPECT_EQ(next->getSpareBlockCount(35000), 2);
    EXPECT_EQ(next->getFreeBlockHead(), 2);
    EXPECT_EQ(CNUVAKBlockCache::getCount(), 0);
}

TEST_F(NUVAKBlockCache, ABufferServesRequestsAboveHalfItsSize) {
    void* buffer = std::malloc(65536);
    CNUVAKBlockCache::give(buffer, 65536);
    int32_t capacity = -1;
    EXPECT_EQ(CNUVAKBlockCache::take(32768, capacity), nullptr) << "twice as large as asked for";
    EXPECT_EQ(capacity, 0);
    EXPECT_EQ(CNUVAKBlockCache::take(65537, capacity), nullptr) << "too small";
    EXPECT_EQ(CNUVAKBlockCache::take(32769, capacity), buffer);
    EXPECT_EQ(capacity, 65536);
    EXPECT_EQ(CNUVAKBlockCache::getCount(), 0);
    std::free(buffer);

    // The most recently kept fitting buffer first; one too small is passed over.
    void* older = std::malloc(6000);
    void* small = std::malloc(5000);
    void* newer = std::malloc(6000);
    CNUVAKBlockCache::give(older, 6000);
    CNUVAKBlockCache::give(newer, 6000);
    CNUVAKBlockCache::give(small, 5000);
    EXPECT_EQ(CNUVAKBlockCache::take(5500, capacity), newer);
    EXPECT_EQ(CNUVAKBlockCache::take(5500, capacity), older);
    EXPECT_EQ(CNUVAKBlockCache::take(5500, capacity), nullptr);
    EXPECT_EQ(CNUVAKBlockCache::take(4500, capacity), small);
    for (void* p : {older, small, newer})
        std::free(p);
}

TEST_F(NUVAKBlockCache, KeepsNoSmallBuffersAndNoMoreThanItsBounds) {
    CNUVAKBlockCache::give(std::malloc(CNUVAKBlockCache::kMinBytes - 1), CNUVAKBlockCache::kMinBytes - 1);
    CNUVAKBlockCache::give(nullptr, 8192);
    EXPECT_EQ(CNUVAKBlockCache::getCount(), 0);

    // Bytes: buffers of 1 MiB until the next one would pass the bound.
    const int32_t mebibyte = 1 << 20;
    const int fitting = static_cast<int>(CNUVAKBlockCache::kMaxBytes / static_cast<std::size_t>(mebibyte));
    for (int i = 0; i < fitting + 2; ++i)
        CNUVAKBlockCache::give(std::malloc(static_cast<std::size_t>(mebibyte)), mebibyte);
    EXPECT_EQ(CNUVAKBlockCache::getCount(), fitting);
    EXPECT_EQ(CNUVAKBlockCache::getBytes(), CNUVAKBlockCache::kMaxBytes);
    CNUVAKBlockCache::clear();
    EXPECT_EQ(CNUVAKBlockCache::getCount(), 0);
    EXPECT_EQ(CNUVAKBlockCache::getBytes(), 0u);

    // Buffers: at most kMaxBuffers of them.
    for (int i = 0; i < CNUVAKBlockCache::kMaxBuffers + 3; ++i)
        CNUVAKBlockCache::give(std::malloc(CNUVAKBlockCache::kMinBytes), CNUVAKBlockCache::kMinBytes);
    EXPECT_EQ(CNUVAKBlockCache::getCount(), CNUVAKBlockCache::kMaxBuffers);
}

} // namespace
