// The kernel engine: registry and its limits, the catalogue of built-ins and
// filter kernel sets, the block pool (its reserve and count of blocks in use) and
// inline execution.
#include "Audio/Engine/CNUVAKBlockCache.h"
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Kernels/NUVAKArithmetic.h"
#include "Audio/Kernels/NUVAKBiquad.h"
#include "Audio/Kernels/NUVAKFirstOrder.h"
#include "Audio/Kernels/NUVAKTransient.h"
#include "Support/AllocationCounter.h"
#include "Support/ErrorChain.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<CNUVAKContext> makeContext() { return std::make_unique<CNUVAKContext>(); }

// Hashes land in 1024 chains: the third check masks with 1023, and the comment below starts the
// running hash at 5555 and multiplies it by 33 for each character.
TEST(NUVAKRegistry, HashChains) {
    // With no characters the hash stays at its start, so 5555 & 1023 = 5555 - 5 * 1024 = 435.
    EXPECT_EQ(CNUVAKContext::hashChain(""), 435u);
    // h = 5555 * 33 + 'a' = 183412, and 183412 mod 1024 = 116.
    EXPECT_EQ(CNUVAKContext::hashChain("a"), 116u);
    // Characters count as signed bytes.
    EXPECT_EQ(CNUVAKContext::hashChain("\xff"), (5555u * 33u - 1u) & 1023u);
}

TEST(NUVAKCatalogue, BuiltinIndices) {
    auto ctx = makeContext();
    // A fresh engine holds 102 built-ins at indices 0 to 101, so the first registration a caller
    // makes lands at 102 (see ReRegistrationAndRefusals).
    EXPECT_EQ(ctx->getFunctionCount(), 102);
    // The indices below fix the catalogue's order. Inserting a built-in shifts every index after
    // it, which breaks the filter kernel sets and every builtinIndex use in this file.
    EXPECT_EQ(ctx->findFunction("kor.nuvak.copy"), 0);
    EXPECT_EQ(ctx->findFunction("kor.nuvak.xfade"), 32);
    EXPECT_EQ(ctx->findFunction("kor.nuvak.fltbiqi"), 33);
    EXPECT_EQ(ctx->findFunction("kor.nuvak.fltlphp1i"), 45);
    EXPECT_EQ(ctx->findFunction("kor.nuvak.fltlphp1u"), 46);
    EXPECT_EQ(ctx->findFunction("kor.nuvak.flthbf2i"), 63);
    EXPECT_EQ(ctx->findFunction("kor.nuvak.flthbf16g"), 94);
    EXPECT_EQ(ctx->findFunction("kor.nuvak.fltheq"), 97);
    EXPECT_EQ(ctx->findFunction("kor.nuvak.fltapf1_6g"), 101);
    EXPECT_EQ(ctx->entry(46)->func, &NUVAK_fltlphp1u);
    // Module kernels are absent until someone calls registerFunction.
    EXPECT_EQ(ctx->findFunction("kor.nuvak.transvh"), -1) << "module kernels are not built in";
    // builtinIndex maps each of the first kBuiltinIndexCount slots to the same index. Later tests
    // rely on this when they pick mulc at 21, add2 at 3 and copy at 0 through it.
    for (int i = 0; i < CNUVAKContext::kBuiltinIndexCount; ++i)
        EXPECT_EQ(ctx->builtinIndex[i], i);
    // Every entry runs the kernel of its own name.
    const CNUVAKFunctionEntry* mix = ctx->entry(15);
    EXPECT_STREQ(mix->name, "kor.nuvak.mix");
    EXPECT_EQ(mix->func, &NUVAK_mix);
    EXPECT_EQ(mix->costBase, 200);
    EXPECT_EQ(mix->costPerSample, 8);
    EXPECT_EQ(ctx->entry(22)->argCount, 1); // mulci
    const CNUVAKFunctionEntry* xfadei = ctx->entry(31);
    EXPECT_EQ(xfadei->costBase, 2200);
    EXPECT_EQ(xfadei->costPerSample, 0);
    // xfade's mask of 3 sets its two lowest bits, where flthbf8i and flthbf6u set only bit 0.
    EXPECT_EQ(ctx->entry(32)->writeMask, 3);
    EXPECT_EQ(ctx->entry(32)->argCount, 4);
    const CNUVAKFunctionEntry* hbf8i = ctx->entry(ctx->findFunction("kor.nuvak.flthbf8i"));
    EXPECT_EQ(hbf8i->costBase, 1700);
    EXPECT_EQ(hbf8i->costPerSample, 0);
    EXPECT_EQ(hbf8i->argCount, 2);
    EXPECT_EQ(hbf8i->writeMask, 1);
    const CNUVAKFunctionEntry* hbf6u = ctx->entry(ctx->findFunction("kor.nuvak.flthbf6u"));
    EXPECT_EQ(hbf6u->argCount, 3);
    EXPECT_EQ(hbf6u->writeMask, 1);
    EXPECT_EQ(hbf6u->costPerSample, 15);
    const CNUVAKFunctionEntry* lp1b = ctx->entry(ctx->findFunction("kor.nuvak.fltlp1b"));
    EXPECT_EQ(lp1b->argCount, 3);
    EXPECT_EQ(lp1b->writeMask, 3);
    EXPECT_EQ(lp1b->costBase, 0);
    // Each name is looked up again by findFunction, so every entry must be reachable through its
    // hash chain, not only the ones checked above.
    for (int i = 0; i < 102; ++i) {
        const std::string name = ctx->entry(i)->name;
        EXPECT_EQ(name.rfind("kor.nuvak.", 0), 0u);
        EXPECT_EQ(ctx->findFunction(name.c_str()), i) << name;
    }
}

// Each filter type owns a row of five slots: the init, update, process and process-with-gain
// kernel indices and the bytes of state the filter keeps.
TEST(NUVAKCatalogue, FilterKernelSets) {
    auto ctx = makeContext();
    auto idx = [&](const char* name) { return ctx->findFunction((std::string("kor.nuvak.") + name).c_str()); };
    struct Row {
        int type;
        const char *init, *update, *process, *gain;
        int bytes;
    };
    // State bytes follow the filter: 48 for a biquad, 40 for a first-order stage, and 80 + 40 *
    // order for the flthbf types (order 2 gives 160, order 16 gives 720).
    const Row rows[] = {
        {0, "fltbiqi", "fltbiqu", "fltbiqcommon", "fltbiqcommong", 48},
        {1, "fltbiqi", "fltbiqu", "fltbiqlp", "fltbiqlpg", 48},
        {2, "fltbiqi", "fltbiqu", "fltbiqhp", "fltbiqhpg", 48},
        {3, "fltbiqi", "fltbiqu", "fltbiqbp", "fltbiqbpg", 48},
        {4, "fltbiqi", "fltbiqu", "fltbiqnotch", "fltbiqnotchg", 48},
        {5, "fltlphp1i", "fltlphp1u", "fltlp1a", "fltlp1ag", 40},
        {6, "fltlphp1i", "fltlphp1u", "fltlp1b", "fltlp1bg", 40},
        {7, "fltlphp1i", "fltlphp1u", "fltlp1c", "fltlp1cg", 40},
        {8, "fltlphp1i", "fltlphp1u", "fltlp1d", "fltlp1dg", 40},
        {9, "fltlphp1i", "fltlphp1u", "flthp1a", "flthp1ag", 40},
        {10, "fltlphp1i", "fltlphp1u", "flthp1b", "flthp1bg", 40},
        {11, "fltlphp1i", "fltlphp1u", "flthp1c", "flthp1cg", 40},
        {12, "fltlphp1i", "fltlphp1u", "flthp1d", "flthp1dg", 40},
        {13, "flthbf2i", "flthbf2u", "flthbf2", "flthbf2g", 160},
        {14, "flthbf4i", "flthbf4u", "flthbf4", "flthbf4g", 240},
        {15, "flthbf6i", "flthbf6u", "flthbf6", "flthbf6g", 320},
        {16, "flthbf8i", "flthbf8u", "flthbf8", "flthbf8g", 400},
        {17, "flthbf10i", "flthbf10u", "flthbf10", "flthbf10g", 480},
        {18, "flthbf12i", "flthbf12u", "flthbf12", "flthbf12g", 560},
        {19, "flthbf14i", "flthbf14u", "flthbf14", "flthbf14g", 640},
        {20, "flthbf16i", "flthbf16u", "flthbf16", "flthbf16g", 720},
        {22, "fltheqi", "flthequ", "fltheq", "fltheq", 160},
        {23, "fltapf1_6i", "fltapf1_6u", "fltapf1_6", "fltapf1_6g", 144},
    };
    for (const Row& r : rows) {
        const int32_t* set = ctx->filterKernelSet[r.type];
        EXPECT_EQ(set[CNUVAKContext::kSetInit], idx(r.init)) << r.type;
        EXPECT_EQ(set[CNUVAKContext::kSetUpdate], idx(r.update)) << r.type;
        EXPECT_EQ(set[CNUVAKContext::kSetProcess], idx(r.process)) << r.type;
        EXPECT_EQ(set[CNUVAKContext::kSetProcessGain], idx(r.gain)) << r.type;
        EXPECT_EQ(set[CNUVAKContext::kSetStateBytes], r.bytes) << r.type;
    }
    // Raw slot positions: slot 0 is the init kernel (fltlphp1i, 45) and slot 1 the update kernel
    // (fltlphp1u, 46).
    EXPECT_EQ(ctx->filterKernelSet[5][0], 45);
    EXPECT_EQ(ctx->filterKernelSet[5][1], 46);
    // A type with no filter has -1 in its process slot, which is the value findFunction returns
    // for an unknown name.
    EXPECT_EQ(ctx->filterKernelSet[21][CNUVAKContext::kSetProcess], -1);
}

TEST(NUVAKRegistry, ReRegistrationAndRefusals) {
    auto ctx = makeContext();
    // The arguments are the name, the kernel, the argument count, a second count that must also
    // match, then two cost values. The first cost value is what entry()->costBase shows.
    const int32_t t = ctx->registerFunction("kor.nuvak.transvh", NUVAK_transvh, 3, 3, 0, 15);
    EXPECT_EQ(t, 102);
    // The same name with the same kernel and both counts returns the existing index and ignores
    // the new costs.
    EXPECT_EQ(ctx->registerFunction("kor.nuvak.transvh", NUVAK_transvh, 3, 3, 99, 99), t);
    EXPECT_EQ(ctx->entry(t)->costBase, 0) << "the first cost pair stays";
    // A different kernel, argument count or second value under a known name is refused with -1 and
    // adds no entry, so the count stays at 103.
    EXPECT_EQ(ctx->registerFunction("kor.nuvak.transvh", NUVAK_transh, 3, 3, 0, 15), -1);
    EXPECT_EQ(ctx->registerFunction("kor.nuvak.transvh", NUVAK_transvh, 2, 3, 0, 15), -1);
    EXPECT_EQ(ctx->registerFunction("kor.nuvak.transvh", NUVAK_transvh, 3, 1, 0, 15), -1);
    EXPECT_EQ(ctx->getFunctionCount(), 103);
    // Six arguments are refused, while zero and negative counts are accepted here.
    EXPECT_EQ(ctx->registerFunction("x.six", NUVAK_copy, 6, 1, 0, 15), -1);
    EXPECT_EQ(ctx->registerFunction("x.zero", NUVAK_copy, 0, 1, 0, 15), 103);
    EXPECT_EQ(ctx->registerFunction("x.negative", NUVAK_copy, -2, 1, 0, 15), 104);
    // The empty name is an ordinary id: it registers and is found like any other.
    EXPECT_EQ(ctx->registerFunction("", NUVAK_copy, 1, 1, 0, 15), 105);
    EXPECT_EQ(ctx->findFunction(""), 105);
    EXPECT_EQ(ctx->findFunction("kor.nuvak.nothing"), -1);
    // Built-ins re-registered with their own values return their indices.
    EXPECT_EQ(ctx->registerFunction("kor.nuvak.fltheq", NUVAK_fltheq, 3, 3, 5, 5), 97);
}

// Registration keeps only the first 64 characters of an id. Two ids that share those 64 characters
// name one entry, while findFunction with the full long id finds nothing.
TEST(NUVAKRegistry, LongIdsAreCutTo64Characters) {
    auto ctx = makeContext();
    const std::string prefix(64, 'k');
    const std::string a = prefix + "-first", b = prefix + "-second";
    const int32_t ia = ctx->registerFunction(a.c_str(), NUVAK_copy, 2, 1, 0, 15);
    EXPECT_GE(ia, 0);
    EXPECT_EQ(ctx->registerFunction(b.c_str(), NUVAK_copy, 2, 1, 0, 15), ia);
    EXPECT_EQ(std::string(ctx->entry(ia)->name), prefix);
    EXPECT_EQ(ctx->findFunction(a.c_str()), -1);
    EXPECT_EQ(ctx->findFunction(prefix.c_str()), ia);
}

// The table holds kMaxFunctions entries. Once it is full, even a name already in the table is
// refused here.
TEST(NUVAKRegistry, TableLimit) {
    auto ctx = makeContext();
    int32_t last = -1;
    // Each loop name carries the index it gets, because the loop starts at the current count;
    // test.300 is therefore found at 300.
    for (int i = ctx->getFunctionCount(); i < CNUVAKContext::kMaxFunctions; ++i)
        last = ctx->registerFunction(("test." + std::to_string(i)).c_str(), NUVAK_copy, 2, 1, 0, 15);
    EXPECT_EQ(last, 511);
    EXPECT_EQ(ctx->registerFunction("test.513th", NUVAK_copy, 2, 1, 0, 15), -1);
    EXPECT_EQ(ctx->registerFunction("kor.nuvak.copy", NUVAK_copy, 2, 1, 200, 6), -1) << "a full table refuses";
    EXPECT_EQ(ctx->findFunction("test.300"), 300);
}

// Capacity is counted in bytes, so 100 * 8 bytes is 800. A fresh engine hands out blocks in index
// order, starting at 0.
TEST(NUVAKBlocks, AcquireReleaseAndCapacity) {
    auto ctx = makeContext();
    const int32_t a = ctx->acquireBlock(100 * 8);
    const int32_t b = ctx->acquireBlock(8);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(ctx->block(a).useCount, 1);
    EXPECT_EQ(ctx->block(a).capacity, 800);
    ctx->releaseBlock(a);
    // Released blocks are pushed onto the head of the free list, and acquires take from the head,
    // so the order is last in, first out.
    EXPECT_EQ(ctx->getFreeBlockHead(), a);
    EXPECT_EQ(ctx->acquireBlock(50 * 8), a) << "the last released block comes back first";
    EXPECT_EQ(ctx->block(a).capacity, 800) << "buffers never shrink";
    ctx->releaseBlock(a);
    // A request above the capacity grows the buffer to exactly the bytes asked for: 200 * 8 gives
    // 1600.
    EXPECT_EQ(ctx->acquireBlock(200 * 8), a);
    EXPECT_EQ(ctx->block(a).capacity, 1600);
    // retainBlock and releaseBlock move useCount by one. The block returns to the free list only
    // when the count reaches zero.
    ctx->retainBlock(a);
    EXPECT_EQ(ctx->block(a).useCount, 2);
    ctx->releaseBlock(a);
    EXPECT_EQ(ctx->block(a).useCount, 1);
    // Offsets: sample k of block b is b + k * 32768.
    double* base = ctx->blockData(a);
    // A reference packs a block index with a sample offset. blockData applies the offset as a
    // count of doubles, and nuvakBlockByteOffset gives it in bytes: 65535 samples are 65535 * 8
    // bytes.
    EXPECT_EQ(ctx->blockData(nuvakBlockRefAt(a, 7)), base + 7);
    EXPECT_EQ(nuvakBlockIndex(nuvakBlockRefAt(a, 65535)), a);
    EXPECT_EQ(nuvakBlockByteOffset(nuvakBlockRefAt(a, 65535)), 65535 * 8);
    // References naming no pooled block are ignored.
    ctx->retainBlock(-1);
    ctx->releaseBlock(-1);
    EXPECT_EQ(ctx->blockData(-1), nullptr);
}

TEST(NUVAKBlocks, ExhaustedPoolIsRefused) {
    auto ctx = makeContext();
    // Every index from 0 to kBlockCount - 1 is handed out in order before the pool runs dry.
    for (int i = 0; i < CNUVAKContext::kBlockCount; ++i)
        ASSERT_EQ(ctx->acquireBlock(8), i);
    // An empty pool answers -1, and the free head becomes -1 as well.
    EXPECT_EQ(ctx->acquireBlock(8), -1);
    EXPECT_EQ(ctx->getFreeBlockHead(), -1);
    // Any released block, even one from the middle, becomes the head again.
    ctx->releaseBlock(1234);
    EXPECT_EQ(ctx->acquireBlock(8), 1234);
}

TEST(NUVAKBlocks, ReserveGrowsTheFreeBlocksInTheOrderAcquiresTakeThem) {
    auto ctx = makeContext();
    const int32_t a = ctx->acquireBlock(8);    // 0
    const int32_t held = ctx->acquireBlock(64); // 1, stays in use
    const int32_t big = ctx->acquireBlock(8192); // 2
    ctx->releaseBlock(big);
    ctx->releaseBlock(a);
    // Free list: 0 (8 bytes), 2 (8192 bytes), 3, 4, ... (no memory yet).
    ASSERT_EQ(ctx->reserveBlocks(3, 4096), 0ul);
    EXPECT_EQ(ctx->block(a).capacity, 4096);
    EXPECT_EQ(ctx->block(big).capacity, 8192) << "a buffer never shrinks";
    EXPECT_EQ(ctx->block(3).capacity, 4096);
    EXPECT_EQ(ctx->block(4).capacity, 0) << "only the first three free blocks";
    EXPECT_EQ(ctx->block(held).capacity, 64) << "a block in use is left alone";
    EXPECT_EQ(ctx->getFreeBlockHead(), a) << "the free order is kept";

    // The next three acquires of up to the reserved size take those blocks as
    // they are: no allocation, no buffer moved.
    const double* data[3] = {ctx->blockData(a), ctx->blockData(big), ctx->blockData(3)};
    int32_t taken[3] = {-1, -1, -1};
    long allocations = 0;
    {
        // The counter only sees allocations made while it is in scope, so only the three acquires
        // are measured.
        kortest::AllocationCounter counter;
        for (int32_t& t : taken)
            t = ctx->acquireBlock(4096);
        allocations = counter.count();
    }
    EXPECT_EQ(taken[0], a);
    EXPECT_EQ(taken[1], big);
    EXPECT_EQ(taken[2], 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ctx->blockData(taken[i]), data[i]) << i;
    // The zero-allocation check only means something when the counter can see malloc, so it is
    // skipped otherwise.
    if (kortest::AllocationCounter::countsMalloc()) {
        EXPECT_EQ(allocations, 0);
    }

    // A larger request still grows the block it takes.
    ctx->releaseBlock(3);
    // An acquire larger than the reserved room still grows the block, here to 10000 bytes.
    EXPECT_EQ(ctx->acquireBlock(10000), 3);
    EXPECT_EQ(ctx->block(3).capacity, 10000);

    // A count beyond the free list covers all of it.
    ASSERT_EQ(ctx->reserveBlocks(2 * CNUVAKContext::kBlockCount, 16), 0ul);
    EXPECT_EQ(ctx->block(CNUVAKContext::kBlockCount - 1).capacity, 16);
    EXPECT_EQ(ctx->block(held).capacity, 64);
}

// The pages of a buffer that the system has not mapped yet (mincore): those the
// first write to them would fault in.
long unmappedPages(const void* data, std::size_t bytes) {
    // mincore needs a page-aligned start, so the address is rounded down to its page. For example,
    // with 4096-byte pages, data at 0x1010 and 8192 bytes, first = 0x1000, end = 0x3010, and the
    // vector gets three entries.
    const auto pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(data) & ~(pageSize - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(data) + bytes;
    std::vector<unsigned char> resident((end - first + pageSize - 1) / pageSize);
    // A failed query gives -1. The caller's control check then skips the test, and the block
    // checks fail, since they expect 0.
    if (mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0)
        return -1;
    long unmapped = 0;
    // mincore sets the lowest bit of each page's byte when the page is resident. Every page with
    // the bit clear is counted.
    for (const unsigned char page : resident)
        unmapped += (page & 1) == 0 ? 1 : 0;
    return unmapped;
}

TEST(NUVAKBlocks, ReservedRoomIsMappedBeforeTheRenderThreadWritesIt) {
    // Blocks of 1 MB: the heap maps room that large fresh from the system, so
    // that none of its pages is mapped before something writes them.
    constexpr int32_t kBytes = 1 << 20;
    // The block cache hands back buffers whose pages are mapped already: none
    // may come from it here.
    CNUVAKBlockCache::clear();
    {
        // Without room fresh from the system the test cannot tell the pages the
        // reserve maps from those mapped before.
        void* control = std::malloc(kBytes);
        // If a fresh 1 MiB malloc already has all its pages mapped, a mapped block later proves
        // nothing, so the test skips.
        const long unmapped = control != nullptr ? unmappedPages(control, kBytes) : 0;
        std::free(control);
        if (unmapped <= 0)
            GTEST_SKIP() << "the heap gives room of 1 MB with its pages mapped";
    }
    auto ctx = makeContext();
    // Writing sample 0 gives block 0 bytes that the reserve must carry over when it grows the
    // buffer.
    const int32_t used = ctx->acquireBlock(4096);
    ctx->blockData(used)[0] = 1.0;
    ctx->releaseBlock(used);
    // Sample blocks: the one that had room grows, the next one gets its first.
    ASSERT_EQ(ctx->reserveBlocks(2, kBytes), 0ul);
    const int32_t fresh = ctx->block(used).useCount;
    // A spare block (a delay line's) of another engine.
    auto other = makeContext();
    // The spare is 4096 bytes larger than kBytes and belongs to a second engine, so spare reserves
    // are checked as well as sample reserves.
    ASSERT_EQ(other->reserveSpareBlocks(1, kBytes + 4096), 0ul);
    const int32_t spare = other->acquireSpareBlock(kBytes + 4096);
    ASSERT_NE(spare, -1);
    for (const CNUVAKBlock* block : {&ctx->block(used), &ctx->block(fresh), &other->block(spare)}) {
        ASSERT_GE(block->capacity, kBytes);
        // Every page of the reserved room must already be resident, so later writes to it fault in
        // nothing.
        EXPECT_EQ(unmappedPages(block->data, static_cast<std::size_t>(block->capacity)), 0)
            << "block " << (block == &other->block(spare) ? "spare" : block == &ctx->block(used) ? "used" : "fresh");
    }
    EXPECT_EQ(ctx->blockData(used)[0], 1.0) << "the bytes the block held are kept";
    // The spare is released before the engines are destroyed. The cache is then emptied so the 1
    // MiB buffers those engines leave do not serve later tests.
    other->releaseBlock(spare);
    ctx.reset();
    other.reset();
    CNUVAKBlockCache::clear();
}

TEST(NUVAKBlocks, ReserveRefusesNegativeCountOrSize) {
    auto ctx = makeContext();
    // takeErrorText returns the error's text, or an empty string when the call succeeded. A
    // negative count or size is refused and nothing grows.
    EXPECT_NE(kortest::takeErrorText(ctx->reserveBlocks(-1, 64)), "");
    EXPECT_NE(kortest::takeErrorText(ctx->reserveBlocks(4, -64)), "");
    EXPECT_EQ(ctx->block(0).capacity, 0);
    // A count of zero succeeds and does nothing.
    EXPECT_EQ(kortest::takeErrorText(ctx->reserveBlocks(0, 64)), "");
    EXPECT_EQ(ctx->block(0).capacity, 0);
}

TEST(NUVAKBlocks, SpareBlocksServeLargeRequestsWithoutAllocatingAndNeverJoinTheFreeList) {
    auto ctx = makeContext();
    const int32_t held = ctx->acquireBlock(64); // 0, stays in use
    // Spares are taken from the head of the free list, blocks 1 and 2 here, and grown to the size
    // at once. They then leave the free list, so its head moves to 3.
    ASSERT_EQ(ctx->reserveSpareBlocks(2, 40000), 0ul);
    // Taken from the head of the free list: blocks 1 and 2, grown now.
    EXPECT_EQ(ctx->getSpareBlockCount(40000), 2);
    EXPECT_EQ(ctx->block(1).capacity, 40000);
    EXPECT_EQ(ctx->block(2).capacity, 40000);
    EXPECT_EQ(ctx->getFreeBlockHead(), 3);
    // Until they are acquired, spares are counted neither as in use nor as free.
    EXPECT_EQ(ctx->getBlocksInUse(), 1) << "spares are not in use";

    int32_t lines[2] = {-1, -1};
    long allocations = 0;
    {
        kortest::AllocationCounter counter;
        // 35264 bytes fit in the 40000 already reserved, so neither acquire allocates. Which spare
        // comes first is left open.
        for (int32_t& line : lines)
            line = ctx->acquireSpareBlock(35264);
        allocations = counter.count();
    }
    EXPECT_TRUE((lines[0] == 1 && lines[1] == 2) || (lines[0] == 2 && lines[1] == 1));
    if (kortest::AllocationCounter::countsMalloc()) {
        EXPECT_EQ(allocations, 0);
    }
    EXPECT_EQ(ctx->getSpareBlockCount(), 0);
    // A spare in use also counts among the blocks in use: 1 held + 2 lines = 3.
    EXPECT_EQ(ctx->getSpareBlocksInUse(), 2);
    EXPECT_EQ(ctx->getBlocksInUse(), 3);
    EXPECT_EQ(ctx->block(lines[0]).useCount, 1);

    // The last release puts a spare back among the spares, not on the free
    // list, whoever makes it: here a schedule's hold outlives the module's.
    ctx->retainBlock(lines[0]);
    ctx->releaseBlock(lines[0]);
    EXPECT_EQ(ctx->getSpareBlockCount(), 0);
    ctx->releaseBlock(lines[0]);
    ctx->releaseBlock(lines[1]);
    EXPECT_EQ(ctx->getSpareBlockCount(40000), 2);
    EXPECT_EQ(ctx->getSpareBlocksInUse(), 0);
    EXPECT_EQ(ctx->getBlocksInUse(), 1);
    EXPECT_EQ(ctx->getFreeBlockHead(), 3);
    // Spares never rejoin the free list, so a sample acquire gets block 3, the free head.
    const int32_t sample = ctx->acquireBlock(4096);
    EXPECT_EQ(sample, 3) << "sample blocks come from the free list only";

    // A request larger than every spare takes a block from the free list, grown;
    // released, it joins the spares.
    const int32_t larger = ctx->acquireSpareBlock(50000);
    EXPECT_EQ(larger, 4);
    EXPECT_EQ(ctx->block(larger).capacity, 50000);
    ctx->releaseBlock(larger);
    EXPECT_EQ(ctx->getSpareBlockCount(), 3);
    EXPECT_EQ(ctx->getSpareBlockCount(50000), 1);
    // A smaller one takes the first spare with room.
    EXPECT_EQ(ctx->acquireSpareBlock(45000), larger);
    ctx->releaseBlock(larger);

    // Reserving again counts the spares that have room and grows the others
    // before it takes free blocks.
    ASSERT_EQ(ctx->reserveSpareBlocks(2, 50000), 0ul);
    EXPECT_EQ(ctx->getSpareBlockCount(), 3);
    EXPECT_EQ(ctx->getSpareBlockCount(50000), 2);
    // For four, the last 40000 spare is grown and block 5 is taken from the free list, leaving the
    // head at 6.
    ASSERT_EQ(ctx->reserveSpareBlocks(4, 50000), 0ul);
    EXPECT_EQ(ctx->getSpareBlockCount(50000), 4);
    EXPECT_EQ(ctx->getFreeBlockHead(), 6) << "one block more from the free list";
    EXPECT_EQ(ctx->block(held).capacity, 64);
    ctx->releaseBlock(sample);
    ctx->releaseBlock(held);
}

TEST(NUVAKBlocks, SpareReserveRefusesNegativeCountOrSizeAndStopsAtAnEmptyFreeList) {
    auto ctx = makeContext();
    EXPECT_NE(kortest::takeErrorText(ctx->reserveSpareBlocks(-1, 64)), "");
    EXPECT_NE(kortest::takeErrorText(ctx->reserveSpareBlocks(4, -64)), "");
    EXPECT_EQ(ctx->getSpareBlockCount(), 0);
    EXPECT_EQ(kortest::takeErrorText(ctx->reserveSpareBlocks(0, 64)), "");
    EXPECT_EQ(ctx->getSpareBlockCount(), 0);
    // More than the pool: every block becomes a spare, then an error.
    EXPECT_NE(kortest::takeErrorText(ctx->reserveSpareBlocks(CNUVAKContext::kBlockCount + 1, 8)), "");
    EXPECT_EQ(ctx->getSpareBlockCount(8), CNUVAKContext::kBlockCount);
    EXPECT_EQ(ctx->acquireBlock(8), -1);
    // With the free list empty, a request no spare fits fails without harm.
    EXPECT_EQ(ctx->acquireSpareBlock(16), -1);
    EXPECT_EQ(ctx->getSpareBlocksInUse(), 0);
    const int32_t line = ctx->acquireSpareBlock(8);
    EXPECT_NE(line, -1);
    ctx->releaseBlock(line);
    EXPECT_EQ(ctx->getSpareBlockCount(), CNUVAKContext::kBlockCount);
}

// The peak follows the most blocks in use at once. Retain and release on a block already in use do
// not change the count.
TEST(NUVAKBlocks, PeakOfBlocksInUse) {
    auto ctx = makeContext();
    const int32_t a = ctx->acquireBlock(8);
    const int32_t b = ctx->acquireBlock(8);
    ctx->retainBlock(b);
    ctx->releaseBlock(b); // still held once
    EXPECT_EQ(ctx->getBlocksInUse(), 2);
    ctx->releaseBlock(b);
    ctx->releaseBlock(a);
    EXPECT_EQ(ctx->getBlocksInUse(), 0);
    EXPECT_EQ(ctx->getPeakBlocksInUse(), 2);
    const int32_t c = ctx->acquireBlock(8);
    ctx->resetPeakBlocksInUse();
    // A reset sets the peak to the current count of blocks in use, 1 here, not to zero.
    EXPECT_EQ(ctx->getPeakBlocksInUse(), 1) << "the reset starts from the blocks in use";
    ctx->releaseBlock(c);
    EXPECT_EQ(ctx->getPeakBlocksInUse(), 1);
    // A refused acquire (pool exhausted) is not counted.
    for (int i = 0; i < CNUVAKContext::kBlockCount; ++i)
        ctx->acquireBlock(8);
    EXPECT_EQ(ctx->acquireBlock(8), -1);
    // The loop fills the whole pool, so the peak reaches kBlockCount. The refused acquire adds
    // nothing to it.
    EXPECT_EQ(ctx->getPeakBlocksInUse(), CNUVAKContext::kBlockCount);
}

// Schedules come in index order, each cleared, and a freed one is taken again
// before any not taken yet.
TEST(NUVAKSchedules, AFreedScheduleIsTakenBeforeTheNextNewOne) {
    auto ctx = makeContext();
    CNUVAKSchedule* taken[3];
    for (int i = 0; i < 3; ++i) {
        // Each new schedule comes out cleared: no entry, zero samples, a zero param.
        taken[i] = ctx->allocSchedule();
        ASSERT_EQ(taken[i], &ctx->schedule(i));
        EXPECT_EQ(taken[i]->entry, nullptr);
        EXPECT_EQ(taken[i]->sampleCount, 0);
        EXPECT_EQ(taken[i]->param, 0.0);
    }
    taken[1]->sampleCount = 7;
    // Executing a schedule with no entry runs nothing and returns the schedule to the list at
    // once.
    ctx->executeSchedule(*taken[1]); // no kernel: freed at once
    EXPECT_EQ(ctx->allocSchedule(), taken[1]);
    CNUVAKSchedule* fourth = ctx->allocSchedule();
    ASSERT_EQ(fourth, &ctx->schedule(3));
    EXPECT_EQ(fourth->entry, nullptr);
    EXPECT_EQ(fourth->sampleCount, 0);
}

TEST(NUVAKSchedules, ExhaustedListIsRefused) {
    auto ctx = makeContext();
    std::vector<CNUVAKSchedule*> taken;
    for (int i = 0; i < CNUVAKContext::kScheduleCount; ++i) {
        taken.push_back(ctx->allocSchedule());
        ASSERT_NE(taken.back(), nullptr);
    }
    EXPECT_EQ(ctx->allocSchedule(), nullptr);
}

// One kernel call in the order callers perform it.
CNUVAKSchedule* fill(CNUVAKContext& ctx, int32_t kernel, int n, double param, std::initializer_list<int32_t> refs) {
    // The caller's order is: take a schedule, set its entry, sample count and param, then bind
    // each argument in position order.
    CNUVAKSchedule* s = ctx.allocSchedule();
    s->entry = ctx.entry(kernel);
    s->sampleCount = n;
    s->param = param;
    int i = 0;
    for (int32_t r : refs)
        ctx.bindArg(*s, i++, r);
    return s;
}

TEST(NUVAKSchedules, InlineExecutionReleasesTheScheduleHolds) {
    auto ctx = makeContext();
    const int32_t a = ctx->acquireBlock(4 * 8), o = ctx->acquireBlock(4 * 8);
    for (int i = 0; i < 4; ++i)
        ctx->blockData(a)[i] = i + 1.0;
    CNUVAKSchedule* s = fill(*ctx, ctx->builtinIndex[21], 4, 3.0, {o, a}); // mulc
    // The caller's hold plus the schedule's binding make 2.
    EXPECT_EQ(ctx->block(o).useCount, 2);
    ctx->executeSchedule(*s);
    // mulc multiplies each input sample by the param: 4.0 * 3.0 = 12.0 at sample 3.
    EXPECT_EQ(ctx->blockData(o)[3], 12.0);
    EXPECT_EQ(ctx->block(o).useCount, 1);
    EXPECT_EQ(ctx->block(a).useCount, 1);
    // Execution drops every hold the schedule took and pushes the schedule onto the head of its
    // free list.
    EXPECT_EQ(ctx->allocSchedule(), s) << "the schedule is free again, at the head";
    ctx->releaseBlock(o);
    // With o's last hold gone, o heads the free list again.
    EXPECT_EQ(ctx->acquireBlock(8), o);
}

TEST(NUVAKSchedules, ZeroSamplesAndTheSameBlockTwice) {
    auto ctx = makeContext();
    const int32_t x = ctx->acquireBlock(8 * 8);
    for (int i = 0; i < 8; ++i)
        ctx->blockData(x)[i] = 2.0;
    // Each binding is one hold, even for the same block, so x goes from 1 to 4 uses. add2 writes
    // 2.0 + 2.0 = 4.0 into the same block.
    CNUVAKSchedule* s = fill(*ctx, ctx->builtinIndex[3], 8, 0.0, {x, x, x}); // add2 over one block
    EXPECT_EQ(ctx->block(x).useCount, 4);
    ctx->executeSchedule(*s);
    EXPECT_EQ(ctx->block(x).useCount, 1);
    EXPECT_EQ(ctx->blockData(x)[5], 4.0);
    // With zero samples nothing is written, but the three holds are still released.
    s = fill(*ctx, ctx->builtinIndex[3], 0, 0.0, {x, x, x});
    ctx->executeSchedule(*s);
    EXPECT_EQ(ctx->blockData(x)[5], 4.0);
    EXPECT_EQ(ctx->block(x).useCount, 1);
}

TEST(NUVAKSchedules, UnregisteredKernelRunsNothing) {
    auto ctx = makeContext();
    CNUVAKSchedule* s = ctx->allocSchedule();
    // An index that names no entry gives a null entry. Executing the schedule then only frees it.
    s->entry = ctx->entry(-1);
    EXPECT_EQ(s->entry, nullptr);
    s->sampleCount = 16;
    ctx->executeSchedule(*s);
    EXPECT_EQ(ctx->allocSchedule(), s);
}

TEST(NUVAKSchedules, NotifyOnRelease) {
    auto ctx = makeContext();
    // Both runs check the notice, once with the caller's hold still left and once where the
    // schedule holds the last use.
    for (bool freesBlock : {false, true}) {
        const int32_t ring = ctx->acquireBlock(64), in = ctx->acquireBlock(64);
        int32_t flagA = 0, flagB = 0;
        CNUVAKBlock& b = ctx->block(ring);
        b.notifyFlag[0] = &flagA;
        b.notifyFlag[1] = &flagB;
        // When the schedule releases its hold on a block with this bit set, the release sets both
        // flags to 1 and clears the bit, whether or not the block becomes free.
        b.state |= kNUVAKBlockNotifyOnRelease;
        CNUVAKSchedule* s = fill(*ctx, ctx->builtinIndex[0], 2, 0.0, {ring, in});
        if (freesBlock)
            ctx->releaseBlock(ring); // the schedule now holds the last use
        ctx->executeSchedule(*s);
        EXPECT_EQ(flagA, 1);
        EXPECT_EQ(flagB, 1);
        EXPECT_EQ(b.state & kNUVAKBlockNotifyOnRelease, 0);
        // In the second run the schedule's release was the last one, so the ring block heads the
        // free list.
        if (freesBlock)
            EXPECT_EQ(ctx->getFreeBlockHead(), ring);
        else
            ctx->releaseBlock(ring);
        ctx->releaseBlock(in);
    }
}

TEST(NUVAKSchedules, FilterSectionThroughItsKernelSet) {
    auto ctx = makeContext();
    // Type 5 uses fltlphp1i as init and fltlp1ag as its process-with-gain kernel, with 40 bytes of
    // state.
    const int32_t* set = ctx->filterKernelSet[5]; // one-stage low-pass
    const int32_t coef = ctx->acquireBlock(8);
    ctx->blockData(coef)[0] = 0.5;
    const int32_t state = ctx->acquireBlock(set[CNUVAKContext::kSetStateBytes]);
    // The init kernel runs with zero samples on the state and coefficient blocks. The schedule is
    // freed by the execution itself.
    ctx->executeSchedule(*fill(*ctx, set[CNUVAKContext::kSetInit], 0, 0.0, {state, coef}));
    const int32_t in = ctx->acquireBlock(4 * 8), out = ctx->acquireBlock(4 * 8);
    for (int i = 0; i < 4; ++i)
        ctx->blockData(in)[i] = 1.0;
    // Run on an input of ones with param 2.0, the output starts 1.0, 1.5.
    ctx->executeSchedule(*fill(*ctx, set[CNUVAKContext::kSetProcessGain], 4, 2.0, {out, state, in}));
    EXPECT_EQ(ctx->blockData(out)[0], 1.0);
    EXPECT_EQ(ctx->blockData(out)[1], 1.5);
    // Both schedules have dropped their holds, leaving only the caller's hold on the state block.
    EXPECT_EQ(ctx->block(state).useCount, 1);
}

} // namespace
