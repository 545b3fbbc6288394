// No kernel call allocates: every kernel runs through the engine inside an
// allocation counter once its blocks have reached their size.
#include "Support/AllocationCounter.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Kernels/NUVAKCrunch.h"
#include "Audio/Kernels/NUVAKDenorm.h"
#include "Audio/Kernels/NUVAKMeter.h"
#include "Audio/Kernels/NUVAKMidSide.h"
#include "Audio/Kernels/NUVAKPitchShift.h"
#include "Audio/Kernels/NUVAKResampleStep.h"
#include "Audio/Kernels/NUVAKSaturator.h"
#include "Audio/Kernels/NUVAKTransient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kSamples = 512;

struct Registration {
    const char* id;
    CNUVAKFunction func;
    int argCount, writeMask, costBase, costPerSample;
};

// The kernels that modules register themselves.
const Registration kModuleKernels[] = {
    {"kor.nuvak.transvh", NUVAK_transvh, 3, 3, 0, 15},      {"kor.nuvak.transh", NUVAK_transh, 3, 3, 0, 15},
    {"kor.nuvak.transm", NUVAK_transm, 3, 3, 0, 15},        {"kor.nuvak.transl", NUVAK_transl, 3, 3, 0, 15},
    {"kor.nuvak.transvl", NUVAK_transvl, 3, 3, 0, 15},      {"kor.nuvak.transdecay", NUVAK_transdecay, 2, 3, 0, 15},
    {"kor.nuvak.crunchatk", NUVAK_crunchatk, 3, 3, 0, 15},  {"kor.nuvak.crunchrls", NUVAK_crunchrls, 3, 3, 0, 15},
    {"kor.nuvak.pshift", NUVAK_pshift, 4, 7, 0, 15},        {"kor.nuvak.satdth", NUVAK_satdth, 3, 3, 0, 15},
    {"kor.nuvak.meter", NUVAK_meter, 3, 3, 200, 33},        {"kor.nuvak.metersub", NUVAK_metersub, 4, 7, 200, 33},
    {"kor.nuvak.meterc", NUVAK_meterc, 3, 3, 200, 42},      {"kor.nuvak.metersubc", NUVAK_metersubc, 4, 7, 200, 42},
    {"kor.nuvak.meterd", NUVAK_meterd, 4, 3, 200, 56},      {"kor.nuvak.metersubd", NUVAK_metersubd, 5, 7, 200, 56},
    {"kor.nuvak.decim2", NUVAK_decim2, 2, 1, 200, 4},       {"kor.nuvak.decim2s", NUVAK_decim2s, 2, 1, 200, 4},
    {"kor.nuvak.interp2", NUVAK_interp2, 2, 1, 200, 5},     {"kor.nuvak.msenc", NUVAK_msenc, 4, 3, 0, 15},
    {"kor.nuvak.msdec", NUVAK_msdec, 4, 3, 0, 15},          {"kor.nuvak.denormn", NUVAK_denormn, 2, 3, 0, 15},
    {"kor.nuvak.denorm", NUVAK_denorm, 3, 3, 0, 15},
    {"kor.nuvak.transi", NUVAK_transi, 1, 1, 0, 15},        {"kor.nuvak.transc", NUVAK_transc, 1, 1, 0, 15},
    {"kor.nuvak.crunchatki", NUVAK_crunchatki, 1, 1, 0, 15}, {"kor.nuvak.crunchatkc", NUVAK_crunchatkc, 1, 1, 0, 15},
    {"kor.nuvak.crunchatku", NUVAK_crunchatku, 2, 1, 0, 15}, {"kor.nuvak.crunchrlsi", NUVAK_crunchrlsi, 1, 1, 0, 15},
    {"kor.nuvak.crunchrlsc", NUVAK_crunchrlsc, 1, 1, 0, 15}, {"kor.nuvak.crunchrlsu", NUVAK_crunchrlsu, 2, 1, 0, 15},
    {"kor.nuvak.pshifti", NUVAK_pshifti, 2, 3, 0, 15},      {"kor.nuvak.pshiftc", NUVAK_pshiftc, 2, 3, 0, 15},
    {"kor.nuvak.satdthi", NUVAK_satdthi, 1, 1, 0, 15},      {"kor.nuvak.satdthc", NUVAK_satdthc, 1, 1, 0, 15},
    {"kor.nuvak.meteri", NUVAK_meteri, 2, 3, 1500, 0},
};

void callInit(CNUVAKFunction init, double* state, double* second = nullptr) {
    CNUVAKSchedule s{};
    s.data[0] = state;
    s.data[1] = second;
    s.param = 44100.0;
    init(s);
}

// A fresh record of the family in both state blocks, each through its init kernel.
template <class State> void initBoth(CNUVAKFunction init, double* b0, double* b1) {
    for (double* b : {b0, b1}) {
        new (b) State();
        callInit(init, b);
    }
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Gives the kernel family's state records valid contents: blocks 0 and 1 hold
// state records (init kernels write block 0, process kernels read block 1).
void prepareStates(const std::string& name, double* b0, double* b1, double* b2) {
    if (startsWith(name, "kor.nuvak.trans")) {
        initBoth<CNUVAK_trans>(NUVAK_transi, b0, b1);
    } else if (startsWith(name, "kor.nuvak.crunchatk")) {
        initBoth<CNUVAK_crunchatk>(NUVAK_crunchatki, b0, b1);
    } else if (startsWith(name, "kor.nuvak.crunchrls")) {
        initBoth<CNUVAK_crunchrls>(NUVAK_crunchrlsi, b0, b1);
    } else if (startsWith(name, "kor.nuvak.satdth")) {
        initBoth<CNUVAK_satdth>(NUVAK_satdthi, b0, b1);
    } else if (startsWith(name, "kor.nuvak.pshift")) {
        new (b0) CNUVAK_pshift{256, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        new (b1) CNUVAK_pshift{256, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        callInit(NUVAK_pshifti, b1, b2);
    } else if (startsWith(name, "kor.nuvak.meter")) {
        CNUVAK_meter* st = new (b1) CNUVAK_meter();
        st->startLevel = 1.0;
        st->windowSegments = 4;
        st->segmentLength = 100;
        st->useBias = 1;
        callInit(NUVAK_meteri, b0, b1);
    }
}

class KernelCalls : public ::testing::Test {
protected:
    std::unique_ptr<CNUVAKContext> ctx = std::make_unique<CNUVAKContext>();
    int32_t blocks[5];

    void SetUp() override {
        for (const Registration& r : kModuleKernels)
            ASSERT_GE(ctx->registerFunction(r.id, r.func, r.argCount, r.writeMask, r.costBase, r.costPerSample), 0);
        // Big enough for any state record, a 2x output, the meter ring.
        for (int32_t& b : blocks)
            b = ctx->acquireBlock(static_cast<int32_t>(sizeof(CNUVAK_crunchrls)) + 2 * kSamples * 8);
        fillBlocks();
    }

    void fillBlocks() {
        for (int32_t b : blocks) {
            std::memset(ctx->blockData(b), 0, static_cast<size_t>(ctx->block(b).capacity));
            for (int i = 0; i < 2 * kSamples; ++i)
                ctx->blockData(b)[i] = 0.25 + 0.001 * i;
        }
    }

    void run(int32_t kernel, double param) {
        const CNUVAKFunctionEntry* e = ctx->entry(kernel);
        CNUVAKSchedule* s = ctx->allocSchedule();
        s->entry = e;
        s->sampleCount = kSamples;
        s->param = param;
        for (int i = 0; i < e->argCount; ++i)
            ctx->bindArg(*s, i, blocks[i]);
        ctx->executeSchedule(*s);
    }
};

TEST_F(KernelCalls, NoKernelCallAllocates) {
    for (int32_t k = 0; k < ctx->getFunctionCount(); ++k) {
        const CNUVAKFunctionEntry* e = ctx->entry(k);
        const std::string name = e->name;
        fillBlocks();
        prepareStates(name, ctx->blockData(blocks[0]), ctx->blockData(blocks[1]), ctx->blockData(blocks[2]));
        const double param = name == "kor.nuvak.xfadei" ? 0.5 : 44100.0;
        kortest::AllocationCounter counter;
        run(k, param);
        run(k, param);
        EXPECT_EQ(counter.count(), 0) << name;
    }
}

TEST_F(KernelCalls, SteadyStateBlockTrafficDoesNotAllocate) {
    const int32_t copy = ctx->findFunction("kor.nuvak.copy");
    auto round = [&] {
        const int32_t out = ctx->acquireBlock(kSamples * 8);
        CNUVAKSchedule* s = ctx->allocSchedule();
        s->entry = ctx->entry(copy);
        s->sampleCount = kSamples;
        ctx->bindArg(*s, 0, out);
        ctx->bindArg(*s, 1, blocks[0]);
        ctx->executeSchedule(*s);
        ctx->releaseBlock(out);
    };
    round(); // warm-up: grows the buffer of a fresh block once
    kortest::AllocationCounter counter;
    for (int i = 0; i < 100; ++i)
        round();
    EXPECT_EQ(counter.count(), 0);
}

// Plain allocations count in every build, under the sanitizers (whose runtime
// owns malloc) through its allocation hook.
TEST(AllocationCounterSelfTest, CountsWhatItShould) {
    long afterNew = 0, afterMalloc = 0, afterCalloc = 0;
    {
        kortest::AllocationCounter counter;
        auto p = std::make_unique<int>(3);
        afterNew = counter.count();
        static void* volatile kept;
        kept = std::malloc(16);
        afterMalloc = counter.count();
        std::free(kept);
        kept = std::calloc(4, 8);
        afterCalloc = counter.count();
        std::free(kept);
    }
    EXPECT_TRUE(kortest::AllocationCounter::countsMalloc());
    EXPECT_EQ(afterNew, 1);
    EXPECT_EQ(afterMalloc, 2);
    EXPECT_EQ(afterCalloc, 3);
}

// The aligned forms count in every build, each call once: outside the
// sanitizers apart from count() (alignedCount), under them in count(); an
// aligned operator new counts in count() alone.
TEST(AllocationCounterSelfTest, CountsTheAlignedForms) {
    long aligned = 0, total = 0, afterNew = 0, totalAfterNew = 0;
    {
        kortest::AllocationCounter counter;
        static void* volatile a;
        void* p = nullptr;
        ASSERT_EQ(posix_memalign(&p, 64, 100), 0);
        a = p;
        static void* volatile kept;
        kept = aligned_alloc(32, 64);
        aligned = counter.alignedCount();
        total = counter.total();
        std::free(a);
        std::free(kept);
        const long plain = counter.count();
        struct alignas(64) Wide {
            double x[8];
        };
        auto w = std::make_unique<Wide>();
        afterNew = counter.count() - plain;
        totalAfterNew = counter.total();
    }
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr bool kSanitized = true;
#else
    constexpr bool kSanitized = false;
#endif
#else
    constexpr bool kSanitized = false;
#endif
    EXPECT_EQ(total, 2);
    // Under the sanitizers the runtime's hook counts them with the plain forms.
    EXPECT_EQ(aligned, kSanitized ? 0 : 2);
    EXPECT_EQ(afterNew, 1);
    EXPECT_EQ(totalAfterNew, 3);
}

// What the memory pools take from the system heap counts in every build, apart
// from count(): a new chunk (with KOR_POOL_SYSTEM_HEAP, where each block is a
// system allocation of its own, the chunk the pool would carve, and the blocks
// themselves not at all) and a large block. Blocks given back and taken again
// take no chunk.
TEST(AllocationCounterSelfTest, CountsThePoolsChunksAndLargeBlocksInEveryBuild) {
    // A size class hardly anything else uses, so that its pool starts short.
    constexpr unsigned long kSize = 3968;
    constexpr int kBlocks = 300;
    std::vector<void*> blocks(kBlocks);
    long firstChunks = 0, firstPlain = 0, firstTotal = 0, againTotal = 0, largeAligned = 0, largePlain = 0;
    // Blocks of the class that earlier tests gave back serve first; chunks hold at
    // most 64 blocks.
    const long needed = (kBlocks - kor::CMemoryBlockPoolAllocator::availableBlocks(kSize) + 63) / 64;
    ASSERT_GT(needed, 0) << "the class's pool holds the blocks already";
    {
        kortest::AllocationCounter counter;
        for (void*& block : blocks)
            block = kor::CMemoryBlockPoolAllocator::allocmem(kSize);
        firstChunks = counter.poolChunks();
        firstPlain = counter.count();
        firstTotal = counter.total();
    }
    for (void* block : blocks)
        kor::CMemoryBlockPoolAllocator::freemem(block);
    {
        kortest::AllocationCounter counter;
        for (void*& block : blocks)
            block = kor::CMemoryBlockPoolAllocator::allocmem(kSize);
        againTotal = counter.total();
    }
    for (void* block : blocks)
        kor::CMemoryBlockPoolAllocator::freemem(block);
    {
        kortest::AllocationCounter counter;
        void* large = kor::CMemoryBlockPoolAllocator::allocmem(kor::CMemoryBlockPoolAllocator::kMaxPoolSize + 100);
        largeAligned = counter.alignedCount();
        largePlain = counter.count();
        kor::CMemoryBlockPoolAllocator::freemem(large);
    }
    EXPECT_GE(firstChunks, needed);
    EXPECT_EQ(firstPlain, 0);
    EXPECT_EQ(firstTotal, firstChunks);
    EXPECT_EQ(againTotal, 0);
    EXPECT_EQ(largeAligned, 1);
    EXPECT_EQ(largePlain, 0);
}

} // namespace
