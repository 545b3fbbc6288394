/*
 * Runs one convolver level through context kernels. init turns K impulse partitions into
 * zero-padded spectra, each paired by position with an accumulator; prepareProcess fills the
 * level's state as if the first input sample had always been present; process cuts the input at
 * frame completions and output events. A completed frame is transformed and multiplied with
 * partition i into accumulator i, at once or paced over the next frame, and each output event pops
 * the head accumulator, transforms it back for reading and pushes a fresh one at the tail. Records
 * circulate through a free list; spread-mode levels share per-exponent slot counts.
 */
#include "Audio/Engine/CConvolverLevel.h"

#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Kernels/NUVAKConvolution.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

#include <cstdio>

KOR_ERROR_SOURCE("Sources/Audio/CConvolverLevel")

namespace kor {

namespace {

// Positions of the built-in kernels the level runs, in the context's builtinIndex.
enum {
    kBuiltinCopy = 0,
    kBuiltinAddcid = 2,
    kBuiltinAdd2i = 4,
    kBuiltinMulc = 21,
    kBuiltinMulci = 22,
    kBuiltinMul2 = 23,
    kBuiltinMul2addi = 25,
    kBuiltinFill0 = 28,
    kBuiltinFilld = 30,
};

CString number(int value) {
    char text[24];
    std::snprintf(text, sizeof text, "%d", value);
    return CString(text);
}

// The message records the caller's line where its text is passed.
unsigned long levelError(CErrorMessage message, int value) { return thisSource.raise(message, number(value)); }

} // namespace

// Slot j delays the level's frames by ProcessOffsetRemap[j] eighths of a partition; slot 0 adds
// none.
const int32_t CConvolverLevel::ProcessOffsetRemap[8] = {0, 4, 2, 7, 1, 5, 3, 6};
int32_t CConvolverLevel::ProcessOffsetUse[CConvolverLevel::kMaxExponent + 1][8] = {};
MPCriticalRegionID CConvolverLevel::ProcessOffsetSync = nullptr;

void CConvolverLevel::createOffsetSync() {
    if (ProcessOffsetSync == nullptr)
        MPCreateCriticalRegion(&ProcessOffsetSync);
}

void CConvolverLevel::deleteOffsetSync() {
    if (ProcessOffsetSync != nullptr)
        MPDeleteCriticalRegion(ProcessOffsetSync);
    ProcessOffsetSync = nullptr;
}

void CConvolverLevel::CRecordList::pushHead(CRecord* r) {
    r->next = head;
    head = r;
    if (tail == nullptr)
        tail = r;
    ++count;
}

void CConvolverLevel::CRecordList::pushTail(CRecord* r) {
    r->next = nullptr;
    if (tail != nullptr)
        tail->next = r;
    else
        head = r;
    tail = r;
    ++count;
}

CConvolverLevel::CRecord* CConvolverLevel::CRecordList::popHead() {
    CRecord* r = head;
    if (r == nullptr)
        return nullptr;
    head = r->next;
    if (head == nullptr)
        tail = nullptr;
    r->next = nullptr;
    --count;
    return r;
}

// Records return their blocks unless they never got one (ref -1); holder blocks are released only
// once init has set the context.
CConvolverLevel::~CConvolverLevel() {
    auto destroyRecord = [](CRecord* r) {
        if (r == nullptr)
            return;
        if (r->ref != -1)
            r->context->releaseBlock(r->ref);
        delete r;
    };
    for (CRecordList* list : {&accumulators, &partitions, &freeRecords})
        while (CRecord* r = list->popHead())
            destroyRecord(r);
    destroyRecord(frame);
    destroyRecord(pendingFrame);
    destroyRecord(outFrame);
    if (context != nullptr) {
        for (int32_t ref : {firstInput, steadyOut, dcGain, history})
            if (ref != -1)
                context->releaseBlock(ref);
    }
    CNUVAKDFTObject::destroy(dft);
    // Only chooseSlot sets slot, so only spread-mode levels give a use count back.
    if (slot >= 0) {
        if (ProcessOffsetSync)
            MPEnterCriticalRegion(ProcessOffsetSync, kDurationForever);
        ProcessOffsetUse[exponent][slot] -= 1;
        if (ProcessOffsetSync)
            MPExitCriticalRegion(ProcessOffsetSync);
    }
}

// A recycled record keeps its block; otherwise a new one gets 2B doubles, one N-point frame. The
// reset watermark makes the first multiply into it overwrite.
unsigned long CConvolverLevel::takeRecord(CRecord*& record) {
    record = freeRecords.popHead();
    if (record == nullptr) {
        const int32_t ref = context->acquireBlock(static_cast<int32_t>(sizeof(double)) * 2 * partSize);
        if (ref < 0)
            return levelError("@korstr_CConvolverLevel_takeRecord_NoBlock Unable to get a sample block of %1 "
                              "doubles for a convolver spectrum.",
                              2 * partSize);
        record = new CRecord;
        record->context = context;
        record->ref = ref;
    }
    record->watermark = 0;
    record->next = nullptr;
    return 0;
}

void CConvolverLevel::freeRecord(CRecord* record) {
    if (record != nullptr)
        freeRecords.pushHead(record);
}

// Without a schedule the call is skipped silently; only as many references are bound as the
// kernel's entry takes.
void CConvolverLevel::run(int32_t kernel, int32_t count, double param, int32_t ref0, int32_t ref1, int32_t ref2) {
    CNUVAKSchedule* s = context->allocSchedule();
    if (s == nullptr)
        return;
    s->entry = context->entry(kernel);
    s->sampleCount = count;
    s->param = param;
    const int32_t refs[3] = {ref0, ref1, ref2};
    const int argCount = s->entry != nullptr ? s->entry->argCount : 0;
    for (int i = 0; i < argCount && i < 3; ++i)
        context->bindArg(*s, i, refs[i]);
    context->executeSchedule(*s);
}

void CConvolverLevel::transform(int direction, CRecord* record) {
    run(dft->kernel[direction], dft->size, 0.0, record->ref, dft->intTable, dft->trigTable);
}

// Takes the largest s in 0..7 with offset + s x B/8 below B - B/16; if even s = 0 does not fit,
// the offset is dropped, and then s = 7 always fits.
void CConvolverLevel::chooseSlot(int offset) {
    const int u = slotUnit;
    const int h = u / 2;
    int avail = (partSize - h) - offset;
    int s = 7;
    while (avail - s * u < 1) {
        if (s == 0) {
            offset = 0;
            s = 7;
            avail = partSize - h;
        } else {
            s -= 1;
        }
    }
    if (ProcessOffsetSync)
        MPEnterCriticalRegion(ProcessOffsetSync, kDurationForever);
    // The least-used slot of this exponent whose shift is at most s wins, ties going to the lower
    // index. E.g. B = 64, offset 16 gives s = 5: the first such level takes slot 0 (startDelay
    // 16), a second takes slot 1 (shift 4 x 8 = 32, startDelay 48).
    int chosen = 0;
    for (int j = 1; j < 8; ++j)
        if (ProcessOffsetRemap[j] <= s && ProcessOffsetUse[exponent][j] < ProcessOffsetUse[exponent][chosen])
            chosen = j;
    ProcessOffsetUse[exponent][chosen] += 1;
    slot = chosen;
    slotShift = ProcessOffsetRemap[chosen] * u;
    startDelay = offset + slotShift;
    if (ProcessOffsetSync)
        MPExitCriticalRegion(ProcessOffsetSync);
}

unsigned long CConvolverLevel::init(CNUVAKContext* ctx, int p, int k, int offset, bool first, bool immediateMode,
                                    int outputLead, CNUVAKBlockList::CIterator& impulse) {
    context = ctx;
    // Set before any check, so the destructor can release what a failed init acquired.
    if (p < kMinExponent || p > kMaxExponent)
        return levelError("@korstr_CConvolverLevel_init_InvalidExponent Invalid convolver partition exponent %1.", p);
    if (k < 1)
        return levelError("@korstr_CConvolverLevel_init_InvalidPartCount Invalid convolver partition count %1.", k);
    exponent = p;
    partCount = k;
    isFirst = first ? 1 : 0;
    immediate = immediateMode ? 1 : 0;
    partSize = 1 << p;
    // A real transform of N = 2B points has B + 1 bins; B/8 is the slot spacing.
    slotUnit = partSize / 8;
    binCount = partSize + 1;
    const int B = partSize;
    const int N = 2 * B;

    kAcquire = context->registerFunction("kor.nuvak.convacquire", NUVAK_convacquire, 3, 3, 200, 8);
    kMult = context->registerFunction("kor.nuvak.convmult", NUVAK_convmult, 3, 1, 200, 9);
    kMultAdd = context->registerFunction("kor.nuvak.convmultadd", NUVAK_convmultadd, 3, 1, 200, 12);
    if (kAcquire < 0 || kMult < 0 || kMultAdd < 0)
        return levelError("@korstr_CConvolverLevel_init_NoKernel Unable to register the convolver kernels (%1 "
                          "registered).",
                          context->getFunctionCount());
    kCopy = context->builtinIndex[kBuiltinCopy];
    kAdd2i = context->builtinIndex[kBuiltinAdd2i];
    kFilld = context->builtinIndex[kBuiltinFilld];
    kAddcid = context->builtinIndex[kBuiltinAddcid];
    kFill0 = context->builtinIndex[kBuiltinFill0];
    kMulc = context->builtinIndex[kBuiltinMulc];
    kMulci = context->builtinIndex[kBuiltinMulci];
    kMul2 = context->builtinIndex[kBuiltinMul2];
    kMul2addi = context->builtinIndex[kBuiltinMul2addi];

    CNUVAKDFTObject::destroy(dft);
    dft = CNUVAKDFTObject::create(context, p + 1);
    if (dft == nullptr)
        return levelError("@korstr_CConvolverLevel_init_NoTransform Unable to set up a real transform of %1 points.",
                          N);

    auto acquire = [&](int32_t& ref, int doubles) -> unsigned long {
        ref = context->acquireBlock(static_cast<int32_t>(sizeof(double)) * doubles);
        if (ref < 0)
            return levelError("@korstr_CConvolverLevel_init_NoBlock Unable to get a sample block of %1 doubles for "
                              "the convolver.",
                              doubles);
        return 0;
    };
    unsigned long error = acquire(history, B);
    if (error)
        return error;

    // Level 0 writes its output, later levels add to it.
    writeKernel = first ? kCopy : kAdd2i;
    fillKernel = first ? kFilld : kAddcid;

    if (immediate) {
        startDelay = 0;
        spreadStart = 0;
        slotShift = 0;
    } else {
        chooseSlot(offset);
        spreadStart = outputLead;
    }

    if ((error = takeRecord(frame)) != 0 || (error = takeRecord(outFrame)) != 0)
        return error;
    // The priming values live in blocks of their own from the start, so that
    // running never acquires a block.
    if ((error = acquire(dcGain, 1)) != 0 || (error = acquire(firstInput, 1)) != 0 ||
        (error = acquire(steadyOut, 1)) != 0)
        return error;
    run(kFill0, 1, 0.0, dcGain);

    for (int part = 0; part < k; ++part) {
        CRecord* spectrum = nullptr;
        if ((error = takeRecord(spectrum)) != 0)
            return error;
        partitions.pushTail(spectrum);
        int filled = 0;
        // Pieces stop at the iterator's block end or at B; the kMulc pass carries the transform's
        // scale, what the impulse lacks is zeroed, and the second half is always zero padding.
        while (filled < B && impulse.more()) {
            const int piece = impulse.left() < B - filled ? impulse.left() : B - filled;
            run(kMulc, piece, dft->scale, nuvakBlockRefAt(spectrum->ref, filled), impulse.ref());
            impulse.advance(piece);
            filled += piece;
        }
        if (filled < B)
            run(kFill0, B - filled, 0.0, nuvakBlockRefAt(spectrum->ref, filled));
        run(kFill0, B, 0.0, nuvakBlockRefAt(spectrum->ref, B));
        transform(CNUVAKDFTObject::kForward, spectrum);
        // The leading value of each spectrum is summed into dcGain; after the loop param 0.5 is
        // applied to the sum, and prepareProcess multiplies it by the scaled first sample.
        run(kAdd2i, 1, 0.0, dcGain, spectrum->ref);

        CRecord* accumulator = nullptr;
        if ((error = takeRecord(accumulator)) != 0)
            return error;
        // Accumulator i pairs with partition i by position in the two lists.
        accumulators.pushTail(accumulator);
    }
    run(kMulci, 1, 0.5, dcGain);

    // Running takes a record for a new frame or accumulator only right after
    // it has returned one, except at the first frame completion of the spread
    // mode, where the completed frame stays pending: one spare covers that, so
    // running never makes a record.
    CRecord* spare = nullptr;
    if ((error = takeRecord(spare)) != 0)
        return error;
    freeRecord(spare);
    // Set last, so only a fully built level is primed.
    needsPrime = 1;
    return 0;
}

void CConvolverLevel::prepareProcess(int32_t inRef) {
    if (needsPrime != 1)
        return;
    const int B = partSize;
    // firstInput is the first sample with param 2B; steadyOut, its product with dcGain, is the
    // output until the first output event and for every accumulator left unwritten.
    run(kMulc, 1, 2.0 * B, firstInput, inRef);
    run(kMul2, 1, 0.0, steadyOut, firstInput, dcGain);
    primePending = 1;
    if (immediate) {
        inLeft = B;
        outLeft = B;
    } else {
        // The first frame ends startDelay samples from now (a whole frame when
        // that is 0) and is filled with the first sample before it; the first
        // output event follows it by the output lead.
        inLeft = startDelay > 0 ? startDelay : B;
        outLeft = startDelay + spreadStart > 0 ? startDelay + spreadStart : B;
        // The whole frame and the history hold the first sample, as if it had always been the
        // input.
        run(kFilld, 2 * B, 0.0, frame->ref, inRef);
    }
    freeRecord(pendingFrame);
    pendingFrame = nullptr;
    run(kFilld, B, 0.0, history, inRef);
    run(kFilld, B, 0.0, outFrame->ref, steadyOut);
    for (CRecord* a = accumulators.head; a != nullptr; a = a->next)
        a->watermark = 0;
    needsPrime = 0;
}

// The param carries the first bin. An accumulator whose watermark is below this range's end has
// not been written that far in its current use, so kMult overwrites and raises the watermark;
// otherwise kMultAdd adds onto what earlier frames left.
void CConvolverLevel::processMultiplies(int start, int count) {
    if (count <= 0 || pendingFrame == nullptr)
        return;
    const int end = start + count;
    const int32_t packed = nuvakPackedCount(count, exponent);
    CRecord* accumulator = accumulators.head;
    for (CRecord* part = partitions.head; part != nullptr && accumulator != nullptr;
         part = part->next, accumulator = accumulator->next) {
        int32_t kernel = kMultAdd;
        if (accumulator->watermark < end) {
            kernel = kMult;
            accumulator->watermark = end;
        }
        run(kernel, packed, static_cast<double>(start), accumulator->ref, pendingFrame->ref, part->ref);
    }
    // E.g. K = 3: accumulator 0 gets partitions 1 and 2, accumulator 1 gets partition 2,
    // accumulator 2 nothing.
    if (primePending == 1) {
        primePending = 0;
        // What a constant input equal to the first sample has left in the
        // accumulators: its frames met partitions i + 1 .. K - 1 of accumulator i.
        for (CRecord* a = accumulators.head; a != nullptr; a = a->next) {
            const CRecord* part = partitions.head;
            for (CRecord* b = accumulators.head; b != a; b = b->next)
                part = part->next;
            for (part = part->next; part != nullptr; part = part->next)
                run(kMul2addi, 1, 0.0, a->ref, firstInput, part->ref);
        }
    }
}

void CConvolverLevel::process(int32_t inRef, int32_t outRef, int n) {
    const int B = partSize;
    const int h = spreadStart;
    while (n > 0) {
        // Each step stops at the nearer of frame completion and output event; when both fall on
        // the same sample, both happen in this step.
        int c = n < inLeft ? n : inLeft;
        bool frameDone = inLeft <= n;
        bool outEvent = false;
        if (c >= outLeft) {
            outEvent = true;
            if (c > outLeft) {
                c = outLeft;
                frameDone = false;
            }
        }
        // Input lands in the frame and the history at B - inLeft, the part already filled; output
        // is read from outFrame at B - outLeft.
        run(kAcquire, nuvakPackedCount(c, exponent), 1.0, nuvakBlockRefAt(frame->ref, B - inLeft),
            nuvakBlockRefAt(history, B - inLeft), inRef);
        run(writeKernel, c, 0.0, outRef, nuvakBlockRefAt(outFrame->ref, B - outLeft));
        if (pendingFrame != nullptr) {
            sinceFrame += c;
            // Bins are paced linearly: none before 2h samples have passed since the completion,
            // all B + 1 at sinceFrame = B, which is exactly when the next frame completes, so
            // every bin is multiplied before pendingFrame is replaced. E.g. B = 64, h = 4: at 36
            // samples target = 28 x 65 / 56 = 32.
            const int target = ((sinceFrame - 2 * h) * (B + 1)) / (B - 2 * h);
            if (target > binsDone) {
                processMultiplies(binsDone, target - binsDone);
                binsDone = target;
            }
        }
        if (frameDone) {
            // takeRecord then pops the record freed here, or the free list's head when no frame
            // was pending.
            freeRecord(pendingFrame);
            pendingFrame = frame;
            takeRecord(frame); // never makes a record (see init)
            transform(CNUVAKDFTObject::kForward, pendingFrame);
            // An output event on the same sample (every frame in the immediate mode) gets all bins
            // multiplied now and the frame dropped; otherwise it stays pending for the paced
            // multiplies.
            if (outEvent) {
                processMultiplies(0, B + 1);
                freeRecord(pendingFrame);
                pendingFrame = nullptr;
            } else {
                binsDone = 0;
                sinceFrame = 0;
            }
            inLeft = B;
        } else {
            inLeft -= c;
        }
        if (outEvent) {
            freeRecord(outFrame);
            // The head accumulator is the next output; the record just freed comes back at once as
            // the fresh tail accumulator, watermark 0.
            outFrame = accumulators.popHead();
            CRecord* fresh = nullptr;
            takeRecord(fresh);
            accumulators.pushTail(fresh);
            // An accumulator no multiply wrote in its use yields the steady output instead of an
            // inverse transform.
            if (outFrame->watermark == 0)
                run(kFilld, B, 0.0, outFrame->ref, steadyOut);
            else
                transform(CNUVAKDFTObject::kInverse, outFrame);
            outLeft = B;
        } else {
            outLeft -= c;
        }
        n -= c;
        inRef = nuvakBlockRefAt(inRef, c);
        outRef = nuvakBlockRefAt(outRef, c);
    }
}

} // namespace kor
