// Filter sections and stacks: copying, clearing, prepared coefficient blocks
// and the coefficient blocks the section kernels read.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Filters/CAudioFilterStack.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/ErrorChain.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kor::CAudioFilterStack;
using kor::CAudioFilterStackItem;

// Appends the listed values to the section's a and b arrays in order; an empty list leaves that
// array as it was.
void fill(CAudioFilterStackItem& item, std::initializer_list<double> a, std::initializer_list<double> b) {
    for (double v : a)
        item.a.add(v);
    for (double v : b)
        item.b.add(v);
}

// A generator reuses the stack it is given, so clear must remove every section and also reset the
// stack-wide parallel flag and chainDelay to 0.
TEST(FilterStack, ClearDestroysSectionsAndResetsFlags) {
    CAudioFilterStack stack;
    stack.parallel = 1;
    stack.chainDelay = 7;
    // A fresh section from addItem starts with delay 0, no prepared block (-1) and empty
    // coefficient arrays; only its type and gain come from the arguments.
    CAudioFilterStackItem& first = stack.addItem(1, 0.5);
    EXPECT_EQ(first.delay, 0);
    EXPECT_EQ(first.block, -1);
    EXPECT_EQ(first.a.getCount(), 0);
    stack.addItem(9, 2.0);
    EXPECT_EQ(stack.getCount(), 2);
    EXPECT_EQ(stack[1].type, 9);
    stack.clear();
    EXPECT_EQ(stack.getCount(), 0);
    EXPECT_EQ(stack.parallel, 0);
    EXPECT_EQ(stack.chainDelay, 0);
}

// A block's use count follows its sections: the test's acquireBlock holds one use, setBlock adds
// one, each copy adds one, and destroying a section gives its use back.
TEST(FilterStack, SectionsWithPreparedBlocksReturnTheirUse) {
    auto ctx = std::make_unique<CNUVAKContext>();
    // 4 * 8 bytes is room for four doubles, matching the blockLength of 4 passed to setBlock.
    const int32_t block = ctx->acquireBlock(4 * 8);
    {
        CAudioFilterStack stack;
        CAudioFilterStackItem& item = stack.addItem(0, 1.0);
        item.setBlock(ctx.get(), block, 4);
        // 2 is the test's own use from acquireBlock plus the one the section takes.
        EXPECT_EQ(ctx->block(block).useCount, 2);
        CAudioFilterStackItem& copy = stack.addCopy(stack[0]);
        EXPECT_EQ(copy.block, block);
        EXPECT_EQ(copy.blockLength, 4);
        EXPECT_EQ(ctx->block(block).useCount, 3);
        // Destroying the original leaves the copy's use.
        stack.items.removeAt(0);
        // Removing the original drops the count from 3 to 2, and the copy still refers to the
        // block.
        EXPECT_EQ(ctx->block(block).useCount, 2);
        stack.clear();
        // Only the test's acquire use remains, so the release below frees the block and it becomes
        // the head of the context's free list.
        EXPECT_EQ(ctx->block(block).useCount, 1);
    }
    ctx->releaseBlock(block);
    EXPECT_EQ(ctx->getFreeBlockHead(), block);
}

// The copy takes type, gain, delay and both arrays, and each array's capacity equals its count (3
// and 6).
TEST(FilterStack, CopiesTakeExactCapacity) {
    CAudioFilterStackItem source;
    source.type = 13;
    source.gain = -0.5;
    source.delay = 3;
    fill(source, {0.1, 0.2, 0.3}, {0.4, 0.5, 0.6, 0.7, 0.8, 0.9});
    CAudioFilterStackItem copy(source);
    EXPECT_EQ(copy.type, 13);
    EXPECT_EQ(copy.gain, -0.5);
    EXPECT_EQ(copy.delay, 3);
    ASSERT_EQ(copy.a.getCount(), 3);
    ASSERT_EQ(copy.b.getCount(), 6);
    EXPECT_EQ(copy.a[2], 0.3);
    EXPECT_EQ(copy.b[5], 0.9);
    EXPECT_EQ(copy.b.getCapacity(), 6);
    EXPECT_EQ(copy.a.getCapacity(), 3);
}

// For type 14 with a = {0.1, 0.2} and b = {0.3, 0.4}, the block reads 0.1, 0.2, 0.3, 0.4, its
// length is 4, and the caller holds its one use.
TEST(FilterStack, CoefficientBlockIsAThenB) {
    auto ctx = std::make_unique<CNUVAKContext>();
    CAudioFilterStackItem item;
    item.type = 14; // two pairs
    fill(item, {0.1, 0.2}, {0.3, 0.4});
    int32_t ref = -1, length = 0;
    // A return of 0 is success; anything else is an error code the caller must release.
    ASSERT_EQ(item.acquireCoefficientBlock(*ctx, ref, length), 0u);
    EXPECT_EQ(length, 4);
    const double* d = ctx->blockData(ref);
    EXPECT_EQ(d[0], 0.1);
    EXPECT_EQ(d[3], 0.4);
    EXPECT_EQ(ctx->block(ref).useCount, 1);
    ctx->releaseBlock(ref);
    // A first-order section keeps its coefficient in b.
    CAudioFilterStackItem lp;
    // Type 5 passes with an empty a and a single b value, and that b value is the block's first
    // entry.
    lp.type = 5;
    fill(lp, {}, {0.25});
    ASSERT_EQ(lp.acquireCoefficientBlock(*ctx, ref, length), 0u);
    EXPECT_EQ(ctx->blockData(ref)[0], 0.25);
    ctx->releaseBlock(ref);
}

// Each case has one coefficient fewer than its type needs. The call fails with text containing
// "needs" and sets ref to -1, overwriting the 99. One more value added to a is then enough.
TEST(FilterStack, TooFewCoefficientsAreRefused) {
    auto ctx = std::make_unique<CNUVAKContext>();
    struct Case {
        int type;
        int count;
    };
    // For example, type 20 with 15 values fails and with 16 succeeds, the count coefficientCount
    // gives for type 20.
    const Case cases[] = {{0, 3}, {4, 3}, {5, 0}, {12, 0}, {13, 1}, {20, 15}, {22, 9}, {23, 5}};
    for (const Case& c : cases) {
        CAudioFilterStackItem item;
        item.type = c.type;
        for (int i = 0; i < c.count; ++i)
            item.a.add(0.1);
        int32_t ref = 99, length = 99;
        const unsigned long error = item.acquireCoefficientBlock(*ctx, ref, length);
        ASSERT_NE(error, 0u) << "type " << c.type;
        EXPECT_EQ(ref, -1);
        const std::string text = kortest::takeErrorText(error);
        EXPECT_NE(text.find("needs"), std::string::npos) << text;
        // One more coefficient is enough.
        item.a.add(0.1);
        ASSERT_EQ(item.acquireCoefficientBlock(*ctx, ref, length), 0u) << "type " << c.type;
        // Each successful call hands the caller one use, released before the next case.
        ctx->releaseBlock(ref);
    }
    CAudioFilterStackItem unknown;
    unknown.type = 24;
    // Ten coefficients are supplied, so the refusal of type 24 comes from the type itself and not
    // from too few values.
    fill(unknown, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {});
    int32_t ref = 0, length = 0;
    const unsigned long error = unknown.acquireCoefficientBlock(*ctx, ref, length);
    EXPECT_NE(error, 0u);
    // Error codes not read through takeErrorText are released here.
    kor::CErrorCodeInfo::release(error);
    // A prepared block that is too short is refused too.
    CAudioFilterStackItem prepared;
    prepared.type = 22;
    const int32_t block = ctx->acquireBlock(8 * 8);
    // A prepared block declared 8 long is shorter than the 10 that type 22 needs, so the call
    // fails; declaring 10 lets it through.
    prepared.setBlock(ctx.get(), block, 8);
    const unsigned long shortBlock = prepared.acquireCoefficientBlock(*ctx, ref, length);
    EXPECT_NE(shortBlock, 0u);
    kor::CErrorCodeInfo::release(shortBlock);
    prepared.setBlock(ctx.get(), block, 10);
    ASSERT_EQ(prepared.acquireCoefficientBlock(*ctx, ref, length), 0u);
    EXPECT_EQ(ref, block);
    // 3 is the test's acquire, the section's setBlock use and the use handed back in ref. The
    // second setBlock on the same block did not leave a fourth, and ref is the prepared block
    // itself.
    EXPECT_EQ(ctx->block(block).useCount, 3);
    ctx->releaseBlock(ref);
    ctx->releaseBlock(block);
}

// Types 13 and 20 give 2 and 16, two values per pair, with type - 12 pairs. Type 21 gives 0, and
// -1 gives -1.
TEST(FilterStack, CoefficientCountsPerType) {
    EXPECT_EQ(CAudioFilterStackItem::coefficientCount(0), 4);
    EXPECT_EQ(CAudioFilterStackItem::coefficientCount(8), 1);
    EXPECT_EQ(CAudioFilterStackItem::coefficientCount(13), 2);
    EXPECT_EQ(CAudioFilterStackItem::coefficientCount(20), 16);
    EXPECT_EQ(CAudioFilterStackItem::coefficientCount(21), 0);
    EXPECT_EQ(CAudioFilterStackItem::coefficientCount(22), 10);
    EXPECT_EQ(CAudioFilterStackItem::coefficientCount(23), 6);
    EXPECT_EQ(CAudioFilterStackItem::coefficientCount(-1), -1);
}

// Every block in the pool is taken through the overload that returns an error code. The next
// acquire must fail, leave ref at -1 and name the pool size. A negative size fails as well.
TEST(NUVAKRefusals, ExhaustedPoolGivesAnErrorCode) {
    auto ctx = std::make_unique<CNUVAKContext>();
    int32_t ref = -1;
    for (int i = 0; i < CNUVAKContext::kBlockCount; ++i)
        ASSERT_EQ(ctx->acquireBlock(8, ref), 0u);
    const unsigned long error = ctx->acquireBlock(8, ref);
    ASSERT_NE(error, 0u);
    EXPECT_EQ(ref, -1);
    const std::string text = kortest::takeErrorText(error);
    EXPECT_NE(text.find("All 2048 sample blocks are in use."), std::string::npos) << text;
    const unsigned long negative = ctx->acquireBlock(-8, ref);
    EXPECT_NE(negative, 0u);
    kor::CErrorCodeInfo::release(negative);
}

} // namespace
