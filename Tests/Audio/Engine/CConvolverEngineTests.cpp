// Level planning, block-size limits, level slots, engine hand-over and the
// convolver's steady state (no allocation, blocks returned).
#include "Support/AllocationCounter.h"
#include "Audio/Engine/CConvolver.h"
#include "Audio/Engine/CConvolverEngine.h"
#include "Audio/Engine/CConvolverLevel.h"
#include "Audio/Engine/CNUVAKWorkerThread.h"
#include "Support/ConvolverTestSupport.h"
#include "Support/ErrorChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kortest;
using kor::CConvolverEngine;
using kor::CConvolverLevel;

// Walks the context's free list. The head index comes from getFreeBlockHead, and each free block's
// useCount holds the next free index; a negative index ends the list.
int freeBlockCount(const CNUVAKContext& ctx) {
    int count = 0;
    for (int32_t i = ctx.getFreeBlockHead(); i >= 0; i = ctx.block(i).useCount)
        ++count;
    return count;
}

// An impulse of `total` samples made of pieces of one shared block.
void fillRepeated(CNUVAKContext& ctx, kor::CNUVAKBlockList& list, int total, int piece = 16384) {
    // One block of piece * 8 bytes holds piece doubles of a decaying sine. The list gets
    // references to this block in pieces, with the last one shorter: total 40000 with piece 16384
    // gives 16384, 16384 and 7232.
    const int32_t ref = ctx.acquireBlock(piece * 8);
    for (int i = 0; i < piece; ++i)
        ctx.blockData(ref)[i] = std::sin(0.01 * i) * std::exp(-1e-4 * i);
    for (int done = 0; done < total; done += piece)
        list.append(ref, std::min(piece, total - done));
    ctx.releaseBlock(ref);
}

// The engine's chosen sequence unpacked into (exponent, partition count) pairs, together with its
// computed cost.
struct Plan {
    std::vector<std::pair<int, int>> levels; // (exponent e, partition count)
    double cost;
};

// Builds an engine for an impulse of total samples and reads its best sequence as alternating
// exponent and count. Each built level must match its pair, and only level 0 may be marked first.
// A plan exponent e means partitions of 32 << e samples, so the level's own exponent, the base-2
// log of that length, is e + 5.
Plan planFor(CNUVAKContext& ctx, int blockSize, bool immediate, int total) {
    kor::CNUVAKBlockList impulse(&ctx);
    fillRepeated(ctx, impulse, total);
    CConvolverEngine* engine = nullptr;
    EXPECT_EQ(CConvolverEngine::create(&ctx, blockSize, immediate, impulse, engine), 0u);
    Plan plan{{}, engine->getBestCost()};
    const auto& seq = engine->getBestSequence();
    // The test i + 1 < count stops before a trailing exponent that has no count.
    for (int i = 0; i + 1 < seq.getCount(); i += 2)
        plan.levels.emplace_back(seq[i], seq[i + 1]);
    EXPECT_EQ(engine->getLevelCount(), static_cast<int>(plan.levels.size()));
    for (int i = 0; i < engine->getLevelCount(); ++i) {
        EXPECT_EQ(engine->getLevel(i)->getExponent(), plan.levels[i].first + 5);
        EXPECT_EQ(engine->getLevel(i)->getPartCount(), plan.levels[i].second);
        EXPECT_EQ(engine->getLevel(i)->getIsFirst(), i == 0);
    }
    delete engine;
    return plan;
}

class ConvolverPlans : public ::testing::Test {
protected:
    void SetUp() override { CConvolverLevel::createOffsetSync(); }
    std::unique_ptr<CNUVAKContext> ctx = std::make_unique<CNUVAKContext>();
};

TEST_F(ConvolverPlans, FirstPartitionFollowsTheBlockSize) {
    // For block 128, e = 2 gives 128-sample partitions in immediate mode and e = 1 gives 64 in
    // spread mode. The latency is one block in immediate mode and 2 * 64 + 64 / 16 = 132 in spread
    // mode.
    EXPECT_EQ(CConvolverEngine::firstExponent(128, true), 2);
    EXPECT_EQ(CConvolverEngine::firstExponent(128, false), 1);
    EXPECT_EQ(CConvolverEngine::firstExponent(1000, true), 5); // 1024-sample partitions
    EXPECT_EQ(CConvolverEngine::latencyFor(128, true), 128);
    EXPECT_EQ(CConvolverEngine::latencyFor(128, false), 2 * 64 + 4);
}

TEST_F(ConvolverPlans, ShortImpulsesTakeOneLevelOfOnePartition) {
    // Impulses of up to 128 samples fit in one partition. The cost is one block time at e = 2 plus
    // one partition cost.
    for (int total : {1, 64, 128}) {
        const Plan plan = planFor(*ctx, 128, true, total);
        ASSERT_EQ(plan.levels.size(), 1u) << total;
        EXPECT_EQ(plan.levels[0], std::make_pair(2, 1)) << total;
        EXPECT_DOUBLE_EQ(plan.cost, CConvolverEngine::BlockTime[2] + CConvolverEngine::kPartitionCost);
    }
}

TEST_F(ConvolverPlans, OneSampleMoreTakesTwoPartitionsOfTheFirstSize) {
    // 129 samples spill into a second 128-sample partition, which costs one more partition cost
    // and no second block time.
    const Plan plan = planFor(*ctx, 128, true, 129);
    ASSERT_EQ(plan.levels.size(), 1u);
    EXPECT_EQ(plan.levels[0], std::make_pair(2, 2));
    EXPECT_DOUBLE_EQ(plan.cost, CConvolverEngine::BlockTime[2] + 2 * CConvolverEngine::kPartitionCost);
    // Cheaper than a 128-sample level followed by a 256-sample one.
    EXPECT_LT(plan.cost, CConvolverEngine::BlockTime[2] + CConvolverEngine::BlockTime[3] +
                             2 * CConvolverEngine::kPartitionCost);
}

TEST_F(ConvolverPlans, LongImpulsesGrowToTheLargestAllowedSize) {
    // Block 128: nine sizes, the largest 8192 (e = 8).
    const Plan usual = planFor(*ctx, 128, true, 300000);
    EXPECT_EQ(usual.levels.front().first, 2);
    // Here 32 << 8 = 8192 is the largest partition.
    EXPECT_EQ(usual.levels.back().first, 8);
    // Block 4096 still stops at 8192; from 8192 on the tenth size (16384) is allowed.
    EXPECT_EQ(planFor(*ctx, 4096, true, 300000).levels.back().first, 8);
    // With block 8192 the first exponent is already 8, and the plan adds a level at 9 (16384
    // samples).
    const Plan large = planFor(*ctx, 8192, true, 300000);
    EXPECT_EQ(large.levels.front().first, 8);
    EXPECT_EQ(large.levels.back().first, 9);
    // Every plan covers the impulse and the sizes only grow.
    for (const Plan* p : {&usual, &large}) {
        long covered = 0;
        for (size_t i = 0; i < p->levels.size(); ++i) {
            // Each level covers count * (32 << e) samples, and the sum over all levels must reach
            // the impulse length.
            covered += static_cast<long>(p->levels[i].second) * (32 << p->levels[i].first);
            if (i > 0) {
                EXPECT_GT(p->levels[i].first, p->levels[i - 1].first);
            }
        }
        EXPECT_GE(covered, 300000);
    }
}

TEST_F(ConvolverPlans, SpreadModeSwitchesAfterTwiceTheSamples) {
    // Spread, block 128: first partitions of 64 samples; a switch from P(e) to
    // P(n) comes after 2 (P(n) - P(e)) samples, so the partition counts before
    // a switch are 2^(n - e + 1) - 2.
    const Plan plan = planFor(*ctx, 128, false, 100000);
    EXPECT_EQ(plan.levels.front().first, 1);
    for (size_t i = 0; i + 1 < plan.levels.size(); ++i) {
        const int e = plan.levels[i].first, n = plan.levels[i + 1].first;
        // A switch to e + 1 comes after 2^2 - 2 = 2 partitions, and a switch to e + 2 after 2^3 -
        // 2 = 6.
        EXPECT_EQ(plan.levels[i].second, (1 << (n - e + 1)) - 2);
    }
}

TEST_F(ConvolverPlans, BlockSizesOutsideTheCostTableAreRefused) {
    kor::CNUVAKBlockList impulse(ctx.get());
    fillRepeated(*ctx, impulse, 10);
    struct Size {
        int blockSize;
        bool immediate;
        bool valid;
    };
    // Sizes are tried on both sides of each limit, 32 to 16384 in immediate mode and 64 to 32768
    // in spread mode; 0 is refused as well.
    for (const Size& s : {Size{31, true, false}, Size{32, true, true}, Size{16384, true, true},
                          Size{16385, true, false}, Size{63, false, false}, Size{64, false, true},
                          Size{32768, false, true}, Size{32769, false, false}, Size{0, true, false}}) {
        CConvolverEngine* engine = nullptr;
        const unsigned long error = CConvolverEngine::create(ctx.get(), s.blockSize, s.immediate, impulse, engine);
        if (s.valid) {
            EXPECT_EQ(error, 0u) << s.blockSize;
            ASSERT_NE(engine, nullptr);
            EXPECT_EQ(engine->getLevelCount(), 1);
        } else {
            // A refused size must give an error whose first line names the allowed range and the
            // given size, and it must leave engine null.
            const auto lines = kortest::takeChain(error);
            ASSERT_FALSE(lines.empty()) << s.blockSize;
            EXPECT_NE(lines[0].find(s.immediate ? "outside 32 to 16384" : "outside 64 to 32768"), std::string::npos)
                << lines[0];
            EXPECT_NE(lines[0].find(std::to_string(s.blockSize)), std::string::npos) << lines[0];
            EXPECT_EQ(engine, nullptr);
        }
        // Deleting a null pointer does nothing, so the refused cases pass through here safely too.
        delete engine;
    }
    // A convolver with such a size keeps no engine and leaves its output alone.
    kor::CConvolver convolver(ctx.get(), 16, true);
    EXPECT_NE(kortest::takeChain(convolver.setImpulse(impulse)).size(), 0u);
    EXPECT_EQ(convolver.getEngine(), nullptr);
}

TEST_F(ConvolverPlans, EmptyImpulseBuildsNoLevelsAndLeavesTheOutputAlone) {
    kor::CNUVAKBlockList impulse(ctx.get());
    kor::CConvolver convolver(ctx.get());
    // An empty impulse still gives an engine, but one with no levels. Processing through it must
    // leave the 5.5 fill of the output untouched.
    ASSERT_EQ(convolver.setImpulse(impulse), 0u);
    ASSERT_NE(convolver.getEngine(), nullptr);
    EXPECT_EQ(convolver.getEngine()->getLevelCount(), 0);
    const int32_t in = ctx->acquireBlock(128 * 8);
    const int32_t out = ctx->acquireBlock(128 * 8);
    std::fill(ctx->blockData(in), ctx->blockData(in) + 128, 1.0);
    std::fill(ctx->blockData(out), ctx->blockData(out) + 128, 5.5);
    convolver.process(in, out, 128);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(ctx->blockData(out)[i], 5.5);
    ctx->releaseBlock(in);
    ctx->releaseBlock(out);
}

// --- Offset slots of the spread mode ---

TEST_F(ConvolverPlans, SpreadLevelsTakeTheLeastUsedSlotAndGiveItBack) {
    const int p = 7; // B = 128, u = 16, h = 8
    kor::CNUVAKBlockList impulse(ctx.get());
    fillRepeated(*ctx, impulse, 1000);
    // Builds a spread-mode level with exponent p, one partition and the given offset.
    // ProcessOffsetUse[p][slot] counts the live levels in each slot and drops when the unique_ptr
    // destroys a level.
    auto make = [&](int offset) {
        auto level = std::make_unique<CConvolverLevel>();
        kor::CNUVAKBlockList::CIterator it(impulse);
        EXPECT_EQ(level->init(ctx.get(), p, 1, offset, true, false, 4, it), 0u);
        return level;
    };
    {
        // An offset that leaves room keeps it (slot 0, shift 0).
        auto a = make(100);
        EXPECT_EQ(a->getSlot(), 0);
        EXPECT_EQ(a->getStartDelay(), 100);
        EXPECT_EQ(CConvolverLevel::ProcessOffsetUse[p][0], 1);
    }
    // Leaving the scope destroyed the level, so the count for its slot is back to 0.
    EXPECT_EQ(CConvolverLevel::ProcessOffsetUse[p][0], 0);
    {
        // An offset of B - h or more is replaced by 0.
        auto a = make(120);
        EXPECT_EQ(a->getStartDelay(), 0);
        // The next level of the same size takes the least-used slot, the first
        // in slot order among equals: slot 1, offset multiple 4.
        auto b = make(0);
        EXPECT_EQ(b->getSlot(), 1);
        EXPECT_EQ(b->getStartDelay(), 4 * 16);
        auto c = make(0);
        EXPECT_EQ(c->getSlot(), 2);
        // Slot 2 uses offset multiple 2, so its start is shifted by 2 * 16 = 32 samples.
        EXPECT_EQ(c->getStartDelay(), 2 * 16);
        // Room for multiples up to 1 only: slots 0 (multiple 0) and 4 (multiple 1).
        auto d = make(100);
        EXPECT_EQ(d->getSlot(), 4);
        // 100 + 16 = 116 stays below B - h = 120, so multiple 1 fits; multiple 2 would give 132,
        // which does not.
        EXPECT_EQ(d->getStartDelay(), 100 + 16);
    }
    // Every level has gone out of scope, so each of the eight slots reads 0 again.
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(CConvolverLevel::ProcessOffsetUse[p][j], 0) << j;
}

TEST_F(ConvolverPlans, LevelsOfTheLargestSpreadSizeCountTheirSlots) {
    // Exponent 14 (16384-sample partitions) exists only in the spread mode with
    // blocks of 16385 samples or more.
    kor::CNUVAKBlockList impulse(ctx.get());
    fillRepeated(*ctx, impulse, 20000);
    CConvolverEngine* engine = nullptr;
    // 32768 is the spread-mode maximum block size. One level with 16384-sample partitions covers
    // the 20000 samples.
    ASSERT_EQ(CConvolverEngine::create(ctx.get(), 32768, false, impulse, engine), 0u);
    ASSERT_EQ(engine->getLevelCount(), 1);
    EXPECT_EQ(engine->getLevel(0)->getExponent(), 14);
    // The slot of that level is counted once while the engine lives, and the count returns to 0
    // after the delete.
    EXPECT_EQ(CConvolverLevel::ProcessOffsetUse[14][engine->getLevel(0)->getSlot()], 1);
    delete engine;
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(CConvolverLevel::ProcessOffsetUse[14][j], 0);
}

TEST_F(ConvolverPlans, TwoSpreadConvolversStaggerTheirFramesAndBothStayExact) {
    const std::vector<double> h = randomVector(3000, 5);
    std::vector<double> x = randomVector(9000, 6);
    // x[0] is the value the reference uses to extend the input backwards, so the first output
    // samples are checked too.
    x[0] = -0.4;
    const PrimedReference ref(h, x);
    kor::CConvolver first(ctx.get(), 128, false), second(ctx.get(), 128, false);
    kor::CNUVAKBlockList impulse(ctx.get());
    fillBlockList(*ctx, impulse, h);
    ASSERT_EQ(first.setImpulse(impulse), 0u);
    ASSERT_EQ(second.setImpulse(impulse), 0u);
    // The second engine's first level does not share the first one's slot.
    EXPECT_EQ(first.getEngine()->getLevel(0)->getStartDelay(), 0);
    // The second convolver's first level takes a different slot, so it starts later than the first
    // convolver's level.
    EXPECT_GT(second.getEngine()->getLevel(0)->getStartDelay(), 0);
    for (kor::CConvolver* c : {&first, &second}) {
        // Each call passes 100 samples, which is not a multiple of the 128-sample block. Each
        // output is compared with the reference delayed by that convolver's own latency.
        const std::vector<double> y = runConvolver(*ctx, *c, x, [] { return 100; });
        const int latency = c->getLatency();
        for (long i = 0; i < static_cast<long>(y.size()); ++i)
            ASSERT_NEAR(y[i], ref.at(i - latency), 1e-10 * 40) << i;
    }
}

// --- Running ---

TEST_F(ConvolverPlans, BlocksOfChangingSizeGiveTheSameOutput) {
    const std::vector<double> h = randomVector(5000, 8);
    const std::vector<double> x = randomVector(20000, 9);
    const PrimedReference ref(h, x);
    for (bool immediate : {true, false}) {
        kor::CConvolver convolver(ctx.get(), 128, immediate);
        kor::CNUVAKBlockList impulse(ctx.get());
        fillBlockList(*ctx, impulse, h);
        ASSERT_EQ(convolver.setImpulse(impulse), 0u);
        // Fixed seeds keep the random call sizes, from 1 to 300, the same on every run.
        std::mt19937 rng(immediate ? 1 : 2);
        std::uniform_int_distribution<int> size(1, 300);
        const std::vector<double> y = runConvolver(*ctx, convolver, x, [&] { return size(rng); });
        for (long i = 0; i < static_cast<long>(y.size()); ++i)
            ASSERT_NEAR(y[i], ref.at(i - convolver.getLatency()), 1e-10 * 50) << i << " immediate " << immediate;
    }
}

TEST_F(ConvolverPlans, ANewEngineTakesOverAtTheNextBlockPrimedFromIt) {
    const std::vector<double> h1 = randomVector(700, 11), h2 = randomVector(300, 12), h3 = randomVector(900, 13);
    const std::vector<double> x = randomVector(8000, 14);
    // 3200 = 50 * 64, so the swap comes on the 51st size request, after 50 calls of 64 samples.
    const int swapAt = 3200; // a block boundary
    kor::CConvolver convolver(ctx.get(), 128, true);
    kor::CNUVAKBlockList impulse1(ctx.get()), impulse2(ctx.get()), impulse3(ctx.get());
    fillBlockList(*ctx, impulse1, h1);
    fillBlockList(*ctx, impulse2, h2);
    fillBlockList(*ctx, impulse3, h3);
    ASSERT_EQ(convolver.setImpulse(impulse1), 0u);
    const CConvolverEngine* firstEngine = convolver.getEngine();
    int calls = 0;
    const std::vector<double> y = runConvolver(*ctx, convolver, x, [&] {
        if (++calls == swapAt / 64 + 1) {
            // Two engines handed over before the next block: the first one
            // pending is replaced, the last one runs.
            EXPECT_EQ(convolver.setImpulse(impulse2), 0u);
            EXPECT_EQ(convolver.setImpulse(impulse3), 0u);
            EXPECT_TRUE(convolver.hasPendingEngine());
            EXPECT_EQ(convolver.getEngine(), firstEngine);
        }
        return 64;
    });
    EXPECT_FALSE(convolver.hasPendingEngine());
    EXPECT_NE(convolver.getEngine(), firstEngine);
    // The expected output is h1 over the input up to the swap, then h3 over the rest of the input,
    // taken as a new input primed from its own first sample.
    const PrimedReference before(h1, x);
    const std::vector<double> rest(x.begin() + swapAt, x.end());
    const PrimedReference after(h3, rest);
    const int latency = convolver.getLatency();
    for (long i = 0; i < swapAt; ++i)
        ASSERT_NEAR(y[i], before.at(i - latency), 1e-9) << i;
    for (long i = swapAt; i < static_cast<long>(y.size()); ++i)
        ASSERT_NEAR(y[i], after.at(i - swapAt - latency), 1e-9) << i;
}

TEST_F(ConvolverPlans, ABuiltEngineRunsWithoutAllocatingAndReturnsItsBlocks) {
    // The free-block count is taken before anything is built, and every combination must restore
    // it.
    const int freeBefore = freeBlockCount(*ctx);
    for (bool withWorker : {false, true}) {
        for (bool immediate : {true, false}) {
            std::unique_ptr<CNUVAKWorkerThread> worker;
            if (withWorker) {
                worker = std::make_unique<CNUVAKWorkerThread>();
                ASSERT_EQ(worker->start(), 0u);
                ASSERT_TRUE(ctx->attachWorker(worker.get()));
            }
            {
                kor::CConvolver convolver(ctx.get(), 128, immediate);
                kor::CNUVAKBlockList impulse(ctx.get());
                fillRepeated(*ctx, impulse, 40000);
                ASSERT_EQ(convolver.setImpulse(impulse), 0u);
                const int32_t in = ctx->acquireBlock(kChunk * 8);
                const int32_t out = ctx->acquireBlock(kChunk * 8);
                for (int i = 0; i < kChunk; ++i)
                    ctx->blockData(in)[i] = std::sin(0.05 * i);
                {
                    // The counter spans only the processing and the wait; building the engine and
                    // the impulse above happens outside it.
                    kortest::AllocationCounter counter;
                    // From the very first block: priming, frames, transforms and
                    // the first output events of every level.
                    for (int done = 0; done + 100 <= kChunk; done += 100)
                        convolver.process(nuvakBlockRefAt(in, done), nuvakBlockRefAt(out, done), 100);
                    ctx->waitForCompletion();
                    EXPECT_EQ(counter.count(), 0) << "immediate " << immediate << " worker " << withWorker;
                }
                ctx->releaseBlock(in);
                ctx->releaseBlock(out);
            }
            if (withWorker)
                ctx->detachWorkers();
            // Once the convolver, the impulse and both blocks are gone, the free list must be as
            // long as it was at the start.
            EXPECT_EQ(freeBlockCount(*ctx), freeBefore) << "immediate " << immediate << " worker " << withWorker;
        }
    }
}

} // namespace
