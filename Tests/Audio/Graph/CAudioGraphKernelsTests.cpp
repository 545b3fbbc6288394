// The graph's kernel calls: run at once on the caller's holds while the engine
// runs inline, through a pool schedule while a recording is open, with the same
// result, the same notify flags and no hold left changed either way.
#include "Audio/Graph/CAudioGraphKernels.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kor::kGraphAdd2;
using kor::kGraphMulc;
using kor::runBuiltin;

// The kernel writes to out and reads from in.
struct Blocks {
    int32_t out;
    int32_t in;
};

// Each block holds n doubles. in is 1.5, 2.5, 3.5, ... and out is filled with -7.0, so any sample
// the kernel does not write stays visible.
Blocks makeBlocks(CNUVAKContext& ctx, int n) {
    const Blocks b{ctx.acquireBlock(n * 8), ctx.acquireBlock(n * 8)};
    for (int i = 0; i < n; ++i) {
        ctx.blockData(b.in)[i] = 1.5 + i;
        ctx.blockData(b.out)[i] = -7.0;
    }
    return b;
}

// The same call runs once inline and once inside a recording, and both must leave the same output
// and use counts after the recording has run.
TEST(GraphKernels, InlineAndRecordedCallsGiveTheSameResultAndHolds) {
    for (bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "recorded" : "inline");
        auto ctx = std::make_unique<CNUVAKContext>();
        const Blocks b = makeBlocks(*ctx, 4);
        CNUVAKContext::CRecording list, other;
        if (recorded)
            ASSERT_TRUE(ctx->startRecording(list));
        EXPECT_EQ(ctx->runsInline(), !recorded);
        // Reading from an offset of 1 sample into its own block.
        ASSERT_TRUE(runBuiltin(*ctx, kGraphMulc, 3, 2.0, {b.out, nuvakBlockRefAt(b.in, 1)}));
        if (recorded) {
            EXPECT_EQ(ctx->blockData(b.out)[0], -7.0) << "a recorded call runs later";
            // The pending schedule takes a use on in, raising its count from 1 to 2 until
            // runRecordings executes it.
            EXPECT_EQ(ctx->block(b.in).useCount, 2) << "the recorded schedule holds its blocks";
            ctx->stopRecording();
            ctx->runRecordings(list, other);
        }
        EXPECT_EQ(ctx->blockData(b.out)[0], 5.0);
        EXPECT_EQ(ctx->blockData(b.out)[2], 9.0);
        EXPECT_EQ(ctx->blockData(b.out)[3], -7.0) << "three samples, not four";
        // Either way, both blocks end with a single use and only these two blocks are in use, so
        // no hold is left behind.
        EXPECT_EQ(ctx->block(b.out).useCount, 1);
        EXPECT_EQ(ctx->block(b.in).useCount, 1);
        EXPECT_EQ(ctx->getBlocksInUse(), 2);
    }
}

// A block marked kNUVAKBlockNotifyOnRelease must have both notify flags set to 1 and lose the
// mark, whether the call runs inline or from a recording.
TEST(GraphKernels, NotifyFlagsRaisedOnEveryPath) {
    for (bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "recorded" : "inline");
        auto ctx = std::make_unique<CNUVAKContext>();
        const Blocks b = makeBlocks(*ctx, 2);
        int32_t flagA = 0, flagB = 0;
        CNUVAKBlock& watched = ctx->block(b.in);
        watched.notifyFlag[0] = &flagA;
        watched.notifyFlag[1] = &flagB;
        watched.state |= kNUVAKBlockNotifyOnRelease;
        CNUVAKContext::CRecording list, other;
        if (recorded)
            ASSERT_TRUE(ctx->startRecording(list));
        // in is passed as both inputs, so out[1] = 2.5 + 2.5 = 5.0.
        ASSERT_TRUE(runBuiltin(*ctx, kGraphAdd2, 2, 0.0, {b.out, b.in, b.in}));
        if (recorded) {
            // The recorded call has not run yet, so no flag is set before runRecordings.
            EXPECT_EQ(flagA, 0);
            ctx->stopRecording();
            ctx->runRecordings(list, other);
        }
        EXPECT_EQ(flagA, 1);
        EXPECT_EQ(flagB, 1);
        EXPECT_EQ(watched.state & kNUVAKBlockNotifyOnRelease, 0);
        EXPECT_EQ(ctx->blockData(b.out)[1], 5.0);
        EXPECT_EQ(watched.useCount, 1);
    }
}

// Each refused call returns false: a -1 reference, a block without data, an argument count the
// kernel does not take, or kernel id -1. Output stays at -7 and no use count stays raised.
TEST(GraphKernels, RefusedCallsRunNothing) {
    auto ctx = std::make_unique<CNUVAKContext>();
    const Blocks b = makeBlocks(*ctx, 2);
    const int32_t empty = ctx->acquireBlock(0); // a block without data
    ASSERT_NE(empty, -1);
    EXPECT_FALSE(runBuiltin(*ctx, kGraphMulc, 2, 2.0, {b.out, -1}));
    EXPECT_FALSE(runBuiltin(*ctx, kGraphMulc, 2, 2.0, {b.out, empty}));
    EXPECT_FALSE(runBuiltin(*ctx, kGraphMulc, 2, 2.0, {b.out, b.in, b.in})) << "wrong argument count";
    EXPECT_FALSE(kor::runGraphKernel(*ctx, -1, 2, 2.0, {b.out, b.in}));
    EXPECT_EQ(ctx->blockData(b.out)[0], -7.0);
    EXPECT_EQ(ctx->block(b.in).useCount, 1);
    EXPECT_EQ(ctx->block(b.out).useCount, 1);
}

TEST(GraphKernels, TheInlineRunFreesItsSchedule) {
    auto ctx = std::make_unique<CNUVAKContext>();
    const Blocks b = makeBlocks(*ctx, 2);
    // Executing a schedule with no entries returns it straight to the free list, so head is again
    // the next free schedule.
    CNUVAKSchedule* head = ctx->allocSchedule();
    ctx->executeSchedule(*head); // entry-less: straight back to the head
    // Three times as many calls as the schedule pool holds; they only succeed if each inline call
    // returns its schedule.
    for (int i = 0; i < 3 * CNUVAKContext::kScheduleCount; ++i)
        ASSERT_TRUE(runBuiltin(*ctx, kGraphMulc, 2, 1.0, {b.out, b.in}));
    EXPECT_EQ(ctx->allocSchedule(), head) << "each call gave its schedule back";
    // Factor 1.0 copies in, so out[1] = 2.5.
    EXPECT_EQ(ctx->blockData(b.out)[1], 2.5);
}

} // namespace
