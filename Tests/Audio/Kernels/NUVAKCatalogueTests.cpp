// Every built-in registration, row by row: registry index, id, kernel function,
// argument count, write mask and cost pair, written out as the catalogue lists
// them (not derived from the registration code).
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Kernels/NUVAKArithmetic.h"
#include "Audio/Kernels/NUVAKBiquad.h"
#include "Audio/Kernels/NUVAKCrossfade.h"
#include "Audio/Kernels/NUVAKFirstOrder.h"
#include "Audio/Kernels/NUVAKHalfBand.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// One expected registration, in catalogue order.
struct Row {
    const char* name;
    CNUVAKFunction func;
    int argCount, writeMask, costBase, costPerSample;
};

// Stringises the name and pastes the kernel symbol, so ROW(copy, 2, 1, 200, 6) becomes Row{"copy",
// NUVAK_copy, 2, 1, 200, 6}.
#define ROW(name, args, mask, base, perSample) Row{#name, NUVAK_##name, args, mask, base, perSample}
// Filter kernels: init 2/1, update 3/1, process and gain 3/3; costs 0/15 unless given.
#define INIT(name) ROW(name, 2, 1, 0, 15)
#define UPDATE(name) ROW(name, 3, 1, 0, 15)
#define PROC(name) ROW(name, 3, 3, 0, 15)

// The position in this array is the expected registry index. The range comments group the rows,
// and entries 0 to 32 are also expected in builtinIndex.
const Row kCatalogue[] = {
    // 0..32: builtinIndex
    ROW(copy, 2, 1, 200, 6), ROW(addc, 2, 1, 200, 4), ROW(addcid, 2, 1, 0, 15), ROW(add2, 3, 1, 200, 6),
    ROW(add2i, 2, 1, 0, 15), ROW(add3, 4, 1, 0, 15), ROW(add4, 5, 1, 200, 12), ROW(sub2, 3, 1, 200, 7),
    ROW(max2, 3, 1, 200, 12), ROW(max2i, 2, 1, 0, 15), ROW(max3, 4, 1, 0, 15), ROW(max4, 5, 1, 0, 15),
    ROW(min2, 3, 1, 0, 15), ROW(min3, 4, 1, 0, 15), ROW(min4, 5, 1, 0, 15), ROW(mix, 3, 1, 200, 8),
    ROW(mix2, 4, 1, 0, 15), ROW(mixb, 4, 1, 200, 9), ROW(mixbc, 4, 1, 0, 15), ROW(add2mul, 3, 1, 0, 15),
    ROW(add3mul, 4, 1, 0, 15), ROW(mulc, 2, 1, 200, 4), ROW(mulci, 1, 1, 0, 15), ROW(mul2, 3, 1, 200, 5),
    ROW(mul2i, 2, 1, 0, 15), ROW(mul2addi, 3, 1, 0, 15), ROW(abs, 2, 1, 200, 4), ROW(sqrt, 2, 1, 200, 26),
    ROW(fill0, 1, 1, 0, 15), ROW(fillc, 1, 1, 0, 15), ROW(filld, 2, 1, 0, 15), ROW(xfadei, 1, 1, 2200, 0),
    ROW(xfade, 4, 3, 200, 11),
    // 33..44
    ROW(fltbiqi, 2, 1, 190, 0), UPDATE(fltbiqu), ROW(fltbiqcommon, 3, 3, 200, 13),
    ROW(fltbiqcommong, 3, 3, 200, 14), ROW(fltbiqlp, 3, 3, 200, 14), ROW(fltbiqlpg, 3, 3, 200, 15),
    ROW(fltbiqhp, 3, 3, 200, 14), ROW(fltbiqhpg, 3, 3, 200, 15), ROW(fltbiqbp, 3, 3, 200, 12),
    ROW(fltbiqbpg, 3, 3, 200, 13), ROW(fltbiqnotch, 3, 3, 200, 12), ROW(fltbiqnotchg, 3, 3, 200, 14),
    // 45..62
    ROW(fltlphp1i, 2, 1, 280, 0), UPDATE(fltlphp1u), ROW(fltlp1a, 3, 3, 200, 11), ROW(fltlp1ag, 3, 3, 200, 12),
    PROC(fltlp1b), PROC(fltlp1bg), PROC(fltlp1c), PROC(fltlp1cg), PROC(fltlp1d), PROC(fltlp1dg),
    ROW(flthp1a, 3, 3, 200, 14), ROW(flthp1ag, 3, 3, 200, 15), PROC(flthp1b), PROC(flthp1bg), PROC(flthp1c),
    PROC(flthp1cg), PROC(flthp1d), PROC(flthp1dg),
    // 63..94
    INIT(flthbf2i), UPDATE(flthbf2u), PROC(flthbf2), PROC(flthbf2g),
    ROW(flthbf4i, 2, 1, 480, 0), UPDATE(flthbf4u), ROW(flthbf4, 3, 3, 200, 22), ROW(flthbf4g, 3, 3, 200, 23),
    INIT(flthbf6i), UPDATE(flthbf6u), PROC(flthbf6), PROC(flthbf6g),
    ROW(flthbf8i, 2, 1, 1700, 0), UPDATE(flthbf8u), ROW(flthbf8, 3, 3, 200, 45), ROW(flthbf8g, 3, 3, 200, 46),
    INIT(flthbf10i), UPDATE(flthbf10u), PROC(flthbf10), PROC(flthbf10g),
    INIT(flthbf12i), UPDATE(flthbf12u), PROC(flthbf12), PROC(flthbf12g),
    INIT(flthbf14i), UPDATE(flthbf14u), PROC(flthbf14), PROC(flthbf14g),
    INIT(flthbf16i), UPDATE(flthbf16u), PROC(flthbf16), PROC(flthbf16g),
    // 95..101
    INIT(fltheqi), UPDATE(flthequ), PROC(fltheq),
    INIT(fltapf1_6i), UPDATE(fltapf1_6u), PROC(fltapf1_6), PROC(fltapf1_6g),
};

#undef ROW
#undef INIT
#undef UPDATE
#undef PROC

// Keeps the table the same size as the 102 that the test loops over and expects from the context.
static_assert(sizeof(kCatalogue) / sizeof(kCatalogue[0]) == 102);

TEST(NUVAKCatalogueTable, EveryBuiltinRow) {
    auto ctx = std::make_unique<CNUVAKContext>();
    ASSERT_EQ(ctx->getFunctionCount(), 102);
    for (int i = 0; i < 102; ++i) {
        const Row& r = kCatalogue[i];
        // The registered id is "kor.nuvak." followed by the row name, for example "kor.nuvak.copy"
        // at index 0.
        const std::string id = std::string("kor.nuvak.") + r.name;
        const CNUVAKFunctionEntry* e = ctx->entry(i);
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(std::string(e->name), id) << "index " << i;
        EXPECT_EQ(e->func, r.func) << id;
        EXPECT_EQ(e->argCount, r.argCount) << id;
        EXPECT_EQ(e->writeMask, r.writeMask) << id;
        EXPECT_EQ(e->costBase, r.costBase) << id;
        EXPECT_EQ(e->costPerSample, r.costPerSample) << id;
        // Each id must look up to its own index, which also means no two of the 102 ids are the
        // same.
        EXPECT_EQ(ctx->findFunction(id.c_str()), i) << id;
    }
    // The first kBuiltinIndexCount entries of builtinIndex must equal their position.
    for (int i = 0; i < CNUVAKContext::kBuiltinIndexCount; ++i)
        EXPECT_EQ(ctx->builtinIndex[i], i);
}

} // namespace
