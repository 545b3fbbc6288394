#include "Audio/Engine/CNUVAKContext.h"

#include "Audio/Kernels/NUVAKArithmetic.h"
#include "Audio/Kernels/NUVAKBiquad.h"
#include "Audio/Kernels/NUVAKCrossfade.h"
#include "Audio/Kernels/NUVAKFirstOrder.h"
#include "Audio/Kernels/NUVAKHalfBand.h"

#include "Core/System/CErrorCodeInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

KOR_ERROR_SOURCE("Sources/Audio/CNUVAKContext")

CNUVAKContext::CNUVAKContext() {
    for (int i = 0; i < kBlockCount; ++i) {
        CNUVAKBlock& b = blocks[i];
        b.data = nullptr;
        b.capacity = 0;
        b.useCount = i + 1 < kBlockCount ? i + 1 : -1;
        b.state = 0;
        b.waitHead = nullptr;
        b.waitTail = nullptr;
        b.notifyFlag[0] = nullptr;
        b.notifyFlag[1] = nullptr;
    }
    freeBlockHead = 0;
    for (int i = 0; i < kScheduleCount; ++i) {
        std::memset(&schedules[i], 0, sizeof(CNUVAKSchedule));
        schedules[i].next = i + 1 < kScheduleCount ? &schedules[i + 1] : nullptr;
    }
    freeScheduleHead = &schedules[0];
    functionCount = 0;
    for (int32_t& head : chainHead)
        head = -1;
    workerCount = 0;
    for (void*& d : dftObjects)
        d = nullptr;
    for (auto& row : filterKernelSet)
        for (int32_t& v : row)
            v = -1;
    for (int32_t& v : builtinIndex)
        v = -1;
    registerBuiltins();
}

CNUVAKContext::~CNUVAKContext() {
    for (CNUVAKBlock& b : blocks)
        std::free(b.data);
}

uint32_t CNUVAKContext::hashChain(const char* id) {
    uint32_t h = 5555u;
    for (const char* p = id; *p; ++p)
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h & (kHashChains - 1);
}

int32_t CNUVAKContext::registerFunction(const char* id, CNUVAKFunction func, int argCount, int writeMask,
                                        int costBase, int costPerSample) {
    if (functionCount >= kMaxFunctions || argCount > kMaxArgs || id == nullptr)
        return -1;
    CNUVAKFunctionEntry& slot = functions[functionCount];
    std::strncpy(slot.name, id, kMaxNameLength);
    slot.name[kMaxNameLength] = '\0';
    const uint32_t chain = hashChain(slot.name);
    for (int32_t i = chainHead[chain]; i != -1; i = functions[i].chainNext) {
        const CNUVAKFunctionEntry& e = functions[i];
        if (std::strcmp(e.name, slot.name) == 0) {
            if (e.func == func && e.argCount == argCount && e.writeMask == writeMask)
                return i;
            return -1;
        }
    }
    slot.func = func;
    slot.argCount = argCount;
    slot.writeMask = writeMask;
    slot.costBase = costBase;
    slot.costPerSample = costPerSample;
    slot.chainNext = chainHead[chain];
    chainHead[chain] = functionCount;
    return functionCount++;
}

int32_t CNUVAKContext::findFunction(const char* id) const {
    if (id == nullptr)
        return -1;
    for (int32_t i = chainHead[hashChain(id)]; i != -1; i = functions[i].chainNext)
        if (std::strcmp(functions[i].name, id) == 0)
            return i;
    return -1;
}

int32_t CNUVAKContext::acquireBlock(int32_t bytes) {
    const int32_t index = freeBlockHead;
    if (index < 0)
        return -1;
    CNUVAKBlock& b = blocks[index];
    if (bytes > b.capacity) {
        void* grown = std::realloc(b.data, static_cast<size_t>(bytes));
        if (grown == nullptr)
            return -1;
        b.data = static_cast<double*>(grown);
        b.capacity = bytes;
    }
    freeBlockHead = b.useCount;
    b.useCount = 1;
    b.waitHead = nullptr;
    return index;
}

unsigned long CNUVAKContext::acquireBlock(int32_t bytes, int32_t& ref) {
    ref = -1;
    char count[32];
    if (bytes < 0) {
        std::snprintf(count, sizeof count, "%d", static_cast<int>(bytes));
        return thisSource.raise(
            "@korstr_CNUVAKContext_acquireBlock_InvalidSize Invalid sample block size %1.", count);
    }
    if (freeBlockHead < 0) {
        std::snprintf(count, sizeof count, "%d", kBlockCount);
        return thisSource.raise(
            "@korstr_CNUVAKContext_acquireBlock_PoolExhausted All %1 sample blocks are in use.", count);
    }
    ref = acquireBlock(bytes);
    if (ref < 0) {
        std::snprintf(count, sizeof count, "%d", static_cast<int>(bytes));
        return thisSource.raise(
            "@korstr_CNUVAKContext_acquireBlock_NoMemory Unable to grow a sample block to %1 bytes.", count);
    }
    return 0;
}

// References whose index lies outside the pool (such as -1, "no block") are
// ignored instead of touching memory beyond it.
void CNUVAKContext::retainBlock(int32_t ref) {
    const int32_t index = nuvakBlockIndex(ref);
    if (index < kBlockCount)
        blocks[index].useCount += 1;
}

void CNUVAKContext::releaseBlock(int32_t ref) {
    const int32_t index = nuvakBlockIndex(ref);
    if (index >= kBlockCount)
        return;
    CNUVAKBlock& b = blocks[index];
    if (b.useCount == 1) {
        b.useCount = freeBlockHead;
        freeBlockHead = index;
    } else {
        b.useCount -= 1;
    }
}

double* CNUVAKContext::blockData(int32_t ref) const {
    const int32_t index = nuvakBlockIndex(ref);
    if (index >= kBlockCount || blocks[index].data == nullptr)
        return nullptr;
    return reinterpret_cast<double*>(reinterpret_cast<char*>(blocks[index].data) + nuvakBlockByteOffset(ref));
}

CNUVAKSchedule* CNUVAKContext::allocSchedule() {
    CNUVAKSchedule* s = freeScheduleHead;
    if (s != nullptr)
        freeScheduleHead = s->next;
    return s;
}

void CNUVAKContext::bindArg(CNUVAKSchedule& s, int arg, int32_t ref) {
    retainBlock(ref);
    s.blockRef[arg] = ref;
    s.data[arg] = blockData(ref);
}

void CNUVAKContext::executeSchedule(CNUVAKSchedule& s) {
    const CNUVAKFunctionEntry* e = s.entry;
    if (e == nullptr) {
        // A schedule built on an unregistered kernel (index -1) runs nothing;
        // its argument count is unknown, so the holds it took stay with the caller.
        s.next = freeScheduleHead;
        freeScheduleHead = &s;
        return;
    }
    e->func(s);
    for (int i = e->argCount - 1; i >= 0; --i) {
        const int32_t index = nuvakBlockIndex(s.blockRef[i]);
        if (index >= kBlockCount)
            continue;
        CNUVAKBlock& b = blocks[index];
        if (b.state & kNUVAKBlockNotifyOnRelease) {
            if (b.notifyFlag[0])
                *b.notifyFlag[0] = 1;
            if (b.notifyFlag[1])
                *b.notifyFlag[1] = 1;
            b.state &= ~kNUVAKBlockNotifyOnRelease;
        }
        releaseBlock(s.blockRef[i]);
    }
    s.next = freeScheduleHead;
    freeScheduleHead = &s;
}

namespace {

struct Builtin {
    const char* name;
    CNUVAKFunction func;
    int argCount;
    int writeMask;
    int costBase;
    int costPerSample;
};

// Registry indices 0..32, in order; they fill builtinIndex.
const Builtin kArithmetic[] = {
    {"kor.nuvak.copy", NUVAK_copy, 2, 1, 200, 6},
    {"kor.nuvak.addc", NUVAK_addc, 2, 1, 200, 4},
    {"kor.nuvak.addcid", NUVAK_addcid, 2, 1, 0, 15},
    {"kor.nuvak.add2", NUVAK_add2, 3, 1, 200, 6},
    {"kor.nuvak.add2i", NUVAK_add2i, 2, 1, 0, 15},
    {"kor.nuvak.add3", NUVAK_add3, 4, 1, 0, 15},
    {"kor.nuvak.add4", NUVAK_add4, 5, 1, 200, 12},
    {"kor.nuvak.sub2", NUVAK_sub2, 3, 1, 200, 7},
    {"kor.nuvak.max2", NUVAK_max2, 3, 1, 200, 12},
    {"kor.nuvak.max2i", NUVAK_max2i, 2, 1, 0, 15},
    {"kor.nuvak.max3", NUVAK_max3, 4, 1, 0, 15},
    {"kor.nuvak.max4", NUVAK_max4, 5, 1, 0, 15},
    {"kor.nuvak.min2", NUVAK_min2, 3, 1, 0, 15},
    {"kor.nuvak.min3", NUVAK_min3, 4, 1, 0, 15},
    {"kor.nuvak.min4", NUVAK_min4, 5, 1, 0, 15},
    {"kor.nuvak.mix", NUVAK_mix, 3, 1, 200, 8},
    {"kor.nuvak.mix2", NUVAK_mix2, 4, 1, 0, 15},
    {"kor.nuvak.mixb", NUVAK_mixb, 4, 1, 200, 9},
    {"kor.nuvak.mixbc", NUVAK_mixbc, 4, 1, 0, 15},
    {"kor.nuvak.add2mul", NUVAK_add2mul, 3, 1, 0, 15},
    {"kor.nuvak.add3mul", NUVAK_add3mul, 4, 1, 0, 15},
    {"kor.nuvak.mulc", NUVAK_mulc, 2, 1, 200, 4},
    {"kor.nuvak.mulci", NUVAK_mulci, 1, 1, 0, 15},
    {"kor.nuvak.mul2", NUVAK_mul2, 3, 1, 200, 5},
    {"kor.nuvak.mul2i", NUVAK_mul2i, 2, 1, 0, 15},
    {"kor.nuvak.mul2addi", NUVAK_mul2addi, 3, 1, 0, 15},
    {"kor.nuvak.abs", NUVAK_abs, 2, 1, 200, 4},
    {"kor.nuvak.sqrt", NUVAK_sqrt, 2, 1, 200, 26},
    {"kor.nuvak.fill0", NUVAK_fill0, 1, 1, 0, 15},
    {"kor.nuvak.fillc", NUVAK_fillc, 1, 1, 0, 15},
    {"kor.nuvak.filld", NUVAK_filld, 2, 1, 0, 15},
    {"kor.nuvak.xfadei", NUVAK_xfadei, 1, 1, 2200, 0},
    {"kor.nuvak.xfade", NUVAK_xfade, 4, 3, 200, 11},
};
static_assert(sizeof(kArithmetic) / sizeof(kArithmetic[0]) == CNUVAKContext::kBuiltinIndexCount);

// Init kernels: 2 arguments, write mask 1; update: 3, 1; process and gain: 3, 3.
#define NUVAK_INIT(name, c0, c1) {"kor.nuvak." #name, NUVAK_##name, 2, 1, c0, c1}
#define NUVAK_UPDATE(name, c0, c1) {"kor.nuvak." #name, NUVAK_##name, 3, 1, c0, c1}
#define NUVAK_PROCESS(name, c0, c1) {"kor.nuvak." #name, NUVAK_##name, 3, 3, c0, c1}
#define NUVAK_HALFBAND(N, i0, i1, p0, p1, g0, g1)                                                  \
    NUVAK_INIT(flthbf##N##i, i0, i1), NUVAK_UPDATE(flthbf##N##u, 0, 15), NUVAK_PROCESS(flthbf##N, p0, p1), \
        NUVAK_PROCESS(flthbf##N##g, g0, g1)

// Registry indices 33..101, in order (fltheq is registered twice in a row).
const Builtin kFilters[] = {
    NUVAK_INIT(fltbiqi, 190, 0),
    NUVAK_UPDATE(fltbiqu, 0, 15),
    NUVAK_PROCESS(fltbiqcommon, 200, 13),
    NUVAK_PROCESS(fltbiqcommong, 200, 14),
    NUVAK_PROCESS(fltbiqlp, 200, 14),
    NUVAK_PROCESS(fltbiqlpg, 200, 15),
    NUVAK_PROCESS(fltbiqhp, 200, 14),
    NUVAK_PROCESS(fltbiqhpg, 200, 15),
    NUVAK_PROCESS(fltbiqbp, 200, 12),
    NUVAK_PROCESS(fltbiqbpg, 200, 13),
    NUVAK_PROCESS(fltbiqnotch, 200, 12),
    NUVAK_PROCESS(fltbiqnotchg, 200, 14),
    NUVAK_INIT(fltlphp1i, 280, 0),
    NUVAK_UPDATE(fltlphp1u, 0, 15),
    NUVAK_PROCESS(fltlp1a, 200, 11),
    NUVAK_PROCESS(fltlp1ag, 200, 12),
    NUVAK_PROCESS(fltlp1b, 0, 15),
    NUVAK_PROCESS(fltlp1bg, 0, 15),
    NUVAK_PROCESS(fltlp1c, 0, 15),
    NUVAK_PROCESS(fltlp1cg, 0, 15),
    NUVAK_PROCESS(fltlp1d, 0, 15),
    NUVAK_PROCESS(fltlp1dg, 0, 15),
    NUVAK_PROCESS(flthp1a, 200, 14),
    NUVAK_PROCESS(flthp1ag, 200, 15),
    NUVAK_PROCESS(flthp1b, 0, 15),
    NUVAK_PROCESS(flthp1bg, 0, 15),
    NUVAK_PROCESS(flthp1c, 0, 15),
    NUVAK_PROCESS(flthp1cg, 0, 15),
    NUVAK_PROCESS(flthp1d, 0, 15),
    NUVAK_PROCESS(flthp1dg, 0, 15),
    NUVAK_HALFBAND(2, 0, 15, 0, 15, 0, 15),
    NUVAK_HALFBAND(4, 480, 0, 200, 22, 200, 23),
    NUVAK_HALFBAND(6, 0, 15, 0, 15, 0, 15),
    NUVAK_HALFBAND(8, 1700, 0, 200, 45, 200, 46),
    NUVAK_HALFBAND(10, 0, 15, 0, 15, 0, 15),
    NUVAK_HALFBAND(12, 0, 15, 0, 15, 0, 15),
    NUVAK_HALFBAND(14, 0, 15, 0, 15, 0, 15),
    NUVAK_HALFBAND(16, 0, 15, 0, 15, 0, 15),
    NUVAK_INIT(fltheqi, 0, 15),
    NUVAK_UPDATE(flthequ, 0, 15),
    NUVAK_PROCESS(fltheq, 0, 15),
    NUVAK_PROCESS(fltheq, 0, 15),
    NUVAK_INIT(fltapf1_6i, 0, 15),
    NUVAK_UPDATE(fltapf1_6u, 0, 15),
    NUVAK_PROCESS(fltapf1_6, 0, 15),
    NUVAK_PROCESS(fltapf1_6g, 0, 15),
};
static_assert(sizeof(kFilters) / sizeof(kFilters[0]) == 70); // 69 entries and the repeated fltheq

#undef NUVAK_INIT
#undef NUVAK_UPDATE
#undef NUVAK_PROCESS
#undef NUVAK_HALFBAND

} // namespace

void CNUVAKContext::registerBuiltins() {
    int k = 0;
    for (const Builtin& b : kArithmetic)
        builtinIndex[k++] =
            registerFunction(b.name, b.func, b.argCount, b.writeMask, b.costBase, b.costPerSample);
    int32_t filterIndex[70];
    k = 0;
    for (const Builtin& b : kFilters)
        filterIndex[k++] = registerFunction(b.name, b.func, b.argCount, b.writeMask, b.costBase, b.costPerSample);

    // Positions in kFilters.
    enum { biqi = 0, biqu = 1, biqProcess = 2, lphp1i = 12, lphp1u = 13, lp1Process = 14, hp1Process = 22,
           hbfFirst = 30, heqi = 62, hequ = 63, heq = 64, heqAgain = 65, apfi = 66, apfu = 67, apf = 68,
           apfg = 69 };
    auto setRow = [&](int type, int init, int update, int process, int processGain, int bytes) {
        filterKernelSet[type][kSetInit] = filterIndex[init];
        filterKernelSet[type][kSetUpdate] = filterIndex[update];
        filterKernelSet[type][kSetProcess] = filterIndex[process];
        filterKernelSet[type][kSetProcessGain] = filterIndex[processGain];
        filterKernelSet[type][kSetStateBytes] = bytes;
    };
    for (int t = 0; t <= 4; ++t)
        setRow(t, biqi, biqu, biqProcess + 2 * t, biqProcess + 2 * t + 1, 48);
    for (int m = 0; m < 4; ++m) {
        setRow(5 + m, lphp1i, lphp1u, lp1Process + 2 * m, lp1Process + 2 * m + 1, 40);
        setRow(9 + m, lphp1i, lphp1u, hp1Process + 2 * m, hp1Process + 2 * m + 1, 40);
    }
    for (int j = 0; j < 8; ++j) {
        const int first = hbfFirst + 4 * j;
        setRow(13 + j, first, first + 1, first + 2, first + 3, 80 * (j + 1) + 80);
    }
    setRow(22, heqi, hequ, heq, heqAgain, 160);
    setRow(23, apfi, apfu, apf, apfg, 144);
}
