/*
 * Runs one channel through a chain of filters that a filter-generator array builds. For each chain
 * position, update reads an index and the extra slot values, asks the generator for a stack of
 * sections, and gives each section a kernel state or a convolver. Active filters are linked in
 * order through next. A serial filter passes blocks through its sections, while a parallel filter
 * queues input per branch, offset by the branch delays, and sums equal-length pieces of all
 * branches. Each filter forwards into the next filter's queues, and the last one hands pieces to
 * emit, which assembles the output block. A lone serial filter with three-block kernels can also
 * run with a second instance through processPair.
 */
#include "Audio/Processes/CModFilter.h"

#include "Audio/Engine/CNUVAKBlockList.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"

#include <cmath>
#include <cstdio>

namespace kor {

namespace {

constexpr int32_t kDoubleBytes = static_cast<int32_t>(sizeof(double));

// An index read from a parameter: halves away from zero; a value that is not a
// number takes the fallback, one beyond the int range selects nothing.
int32_t roundIndex(double value, int32_t fallback) {
    // Example: 2.5 gives 3 and -0.5 gives -1 through lround, while -3.7 stops at -1 before
    // rounding.
    if (std::isnan(value))
        return fallback;
    if (value < -1.0)
        return -1;
    if (value > 2147483000.0)
        return 2147483000;
    return static_cast<int32_t>(std::lround(value));
}

} // namespace

// ---------------------------------------------------------------------------
// The block adder

void CModFilterModule::CBlockSum::reset(int32_t samples) {
    // Nothing is released here: result() always leaves count and owned at 0.
    n = samples;
    count = 0;
    owned = 0;
}

void CModFilterModule::CBlockSum::add(int32_t block) {
    // The first three blocks are only remembered, not retained; the caller keeps its references
    // and releases them after result().
    if (count < 3) {
        held[count++] = block;
        return;
    }
    // A fourth block folds all four into a new block the sum owns, so only held[0] can ever be
    // owned. Example: blocks b0..b4 give {b0,b1,b2}, then s = b0+b1+b2+b3 with count 1, then
    // {s,b4}, which result() adds.
    const int32_t s = context->acquireBlock(n * kDoubleBytes);
    if (s == -1 || !runBuiltin(*context, kGraphAdd4, n, 0.0, {s, held[0], held[1], held[2], block})) {
        // Without a block the sum so far stands and the branch is left out.
        context->releaseBlock(s);
        return;
    }
    // The previous partial sum is dropped once its value is in s.
    if (owned)
        context->releaseBlock(held[0]);
    owned = 1;
    held[0] = s;
    count = 1;
}

int32_t CModFilterModule::CBlockSum::result() {
    if (count == 0)
        return -1;
    // A single block is handed out as it is. A block the sum owns passes its reference to the
    // caller; a borrowed one gets an extra reference, so the caller's later release of its branch
    // blocks leaves the result alive.
    if (count == 1) {
        if (!owned)
            context->retainBlock(held[0]);
        owned = 0;
        count = 0;
        return held[0];
    }
    // Two or three blocks are added into a new block r. The owned partial sum is released
    // afterwards, and the branch blocks are left to the caller.
    const int32_t r = context->acquireBlock(n * kDoubleBytes);
    bool ran = false;
    if (r != -1)
        ran = count == 2 ? runBuiltin(*context, kGraphAdd2, n, 0.0, {r, held[0], held[1]})
                         : runBuiltin(*context, kGraphAdd3, n, 0.0, {r, held[0], held[1], held[2]});
    // The fallback keeps the same reference rule as the single-block case.
    if (!ran) {
        context->releaseBlock(r);
        // The first block stands for the sum.
        if (!owned)
            context->retainBlock(held[0]);
        owned = 0;
        count = 0;
        return held[0];
    }
    if (owned)
        context->releaseBlock(held[0]);
    owned = 0;
    count = 0;
    return r;
}

// ---------------------------------------------------------------------------
// Life cycle

CModFilterModule::~CModFilterModule() {
    // Filters go first, because destroying them returns their segments to freeSegments, which
    // point into the chunks; the chunks are deleted last.
    for (int i = filters.getCount() - 1; i >= 0; --i)
        destroyFilter(filters[i]);
    filters.setItemCount(0);
    activeHead = nullptr;
    if (joinBlock != -1 && context != nullptr)
        context->releaseBlock(joinBlock);
    freeSegments = nullptr;
    for (int i = segmentChunks.getCount() - 1; i >= 0; --i)
        delete segmentChunks[i];
    segmentChunks.setItemCount(0);
}

void CModFilterModule::regParam0() {
    registerParam(0, countStorage, countChanged);
    registerParam(1, indexStorage, indexChanged);
}

void CModFilterModule::init() {
    // The attribute reads and the registration of extra slots happen once per instance. Each later
    // init only makes the next updateParams regenerate every filter from scratch.
    if (needsInit) {
        needsInit = 0;
        activeHead = nullptr;
        pairable = 1;
        pairChain = 0;
        pairStages = 0;
        pairCascade = nullptr;
        pairKey = nullptr;
        blockSum.context = context;
        if (definition != nullptr) {
            useGainAlways = definition->getBoolAttribute(CString("use-gain-always"), false) ? 1 : 0;
            const CString& path = definition->getStringAttribute(CString("gen-array"));
            genArray = dynamic_cast<const CAudioFilterGenArray*>(definition->findObjectInternal(path));
            // Without a gen-array no filter gets a generator, so all stay inactive and the input
            // passes through.
            if (genArray == nullptr) {
                char line[512];
                std::snprintf(line, sizeof line, "The 'gen-array' '%s' not found in '%s'.", path.c_str(),
                              processName != nullptr ? processName->c_str() : "");
                CConsole::writeToLog(CString(line));
            }
            const auto& slots = definition->getSlots();
            for (auto* node = slots.getFirstNode(); node != slots.getEnd(); node = slots.getNextNode(node)) {
                const int32_t index = node->key;
                // Slots 0 and 1 are count and index. Each further slot gets its own storage in the
                // order the definition lists it, and that order is the order of the values handed
                // to the generator. All of these slots share extraChanged.
                if (index < 2 || index >= kMaxSlots)
                    continue;
                CAudioParamStorageP*& slot = extraStorages.add(nullptr);
                registerParam(index, slot, extraChanged);
            }
        }
    }
    forceRecalc = 1;
}

void CModFilterModule::update() {
    // A reset restarts the existing sections before any rebuild.
    if (resetFlag)
        resetFilters();
    // A configuration change rebuilds the whole chain, also for a definition
    // without a "count" or "index" slot (count 1, index 0).
    if (countChanged || resetFlag) {
        const double value = getParamValue(countStorage, 1.0);
        // Example: a count of 2.5 gives 3 filters and 0.4 gives 0; a count not a number gives 1,
        // and anything at or above kMaxFilters gives kMaxFilters.
        const double count = std::isnan(value) ? 1.0 : value;
        // A negative count runs no filter; the chain holds at most kMaxFilters.
        wantedCount = count <= 0.0 ? 0 : count >= kMaxFilters ? kMaxFilters : static_cast<int32_t>(std::lround(count));
        extraChanged = 1;
        updateParams();
    } else if (extraChanged || indexChanged) {
        updateParams();
    }
    countChanged = indexChanged = extraChanged = 0;
}

void CModFilterModule::clear() { resetFilters(); }

// Reads group groupIndex (0 for a group-0 storage) and the given element (0 for an element-0
// storage) at stride info.elementSize; example: element 3 with elementSize 2 reads values[6].
// Outside the stored ranges it uses the element's definition default, else fallback.
double CModFilterModule::valueAt(const CAudioParamStorageP* storage, int element, double fallback) const {
    if (storage == nullptr || !storage->infoSet)
        return fallback;
    const int g = storage->isGroup0 ? 0 : groupIndex;
    const int e = storage->isElement0 ? 0 : element;
    if (g >= 0 && e >= 0 && g < storage->getGroupCount() && e < storage->getElementCount(g)) {
        const double* values = storage->getGroupValues(g);
        if (values != nullptr)
            return values[static_cast<long long>(e) * storage->info.elementSize];
    }
    const double* def = storage->getDefElement(e >= 0 ? e : 0);
    return def != nullptr ? def[0] : fallback;
}

// ---------------------------------------------------------------------------
// Segments

void CModFilterModule::addInstanceReserve(CMemoryBlockReserve& reserve, int32_t instances) {
    // Each instance reserves two chunks, two filters and stage arrays of 3, 7 and 15 stages; the
    // loop ends when n reaches 31.
    constexpr int32_t kFilters = 2;
    constexpr int32_t kSegmentChunks = 2;
    reserve.add(sizeof(CSegmentChunk), kSegmentChunks * instances);
    reserve.add(sizeof(CFilter), kFilters * instances);
    // The stage array keeps one stage inline and grows to 2n + 1.
    for (std::size_t n = 3; n <= 15; n = 2 * n + 1)
        reserve.add(n * sizeof(CFilterStage), kFilters * instances);
}

CModFilterModule::CSegment* CModFilterModule::takeSegment() {
    // Records are pushed in reverse, so the free list hands out records[0] first.
    if (freeSegments == nullptr) {
        // The pool grows by a chunk rather than refuse a segment.
        auto* chunk = new CSegmentChunk;
        segmentChunks.add(chunk);
        for (int i = kSegmentChunk - 1; i >= 0; --i) {
            chunk->records[i].next = freeSegments;
            freeSegments = &chunk->records[i];
        }
    }
    CSegment* s = freeSegments;
    freeSegments = s->next;
    s->next = nullptr;
    // last is kept only on a queue's head; a lone segment is its own tail.
    s->last = s;
    return s;
}

// Takes over the caller's reference to ref. head->last makes each append constant time.
void CModFilterModule::appendSegment(CSegment*& head, int32_t ref, int32_t count) {
    CSegment* s = takeSegment();
    s->ref = ref;
    s->count = count;
    if (head == nullptr) {
        head = s;
    } else {
        head->last->next = s;
        head->last = s;
    }
}

// Releases every block still referenced and recycles the segments; head ends null. A ref of -1
// marks a segment whose block was already handed on.
void CModFilterModule::releaseQueue(CSegment*& head) {
    while (head != nullptr) {
        CSegment* s = head;
        head = s->next;
        if (context != nullptr && s->ref != -1)
            context->releaseBlock(s->ref);
        s->next = freeSegments;
        freeSegments = s;
    }
}

// ---------------------------------------------------------------------------
// Filters and stages

void CModFilterModule::destroyStage(CFilterStage& stage) {
    delete stage.convolver;
    stage.convolver = nullptr;
    if (stage.state != -1 && context != nullptr)
        context->releaseBlock(stage.state);
    stage.state = -1;
}

void CModFilterModule::destroyFilter(CFilter* f) {
    // Queued input is released before the stages, then the filter itself is deleted.
    for (int q = 0; q < f->queues.getCount(); ++q)
        releaseQueue(f->queues[q]);
    for (int k = 0; k < f->stages.getCount(); ++k)
        destroyStage(f->stages[k]);
    delete f;
}

void CModFilterModule::setupStage(CFilterStage& stage, const CAudioFilterStackItem& item, bool inPlace) {
    const int32_t kind = item.type;
    if (kind == CAudioFilterStackItem::kTypeImpulseResponse) {
        // A new convolver whose state starts empty; its gain stays in the carried gain.
        if (stage.state != -1)
            context->releaseBlock(stage.state);
        stage.state = -1;
        stage.processKernel = stage.gainKernel = -1;
        stage.gain = item.gain;
        delete stage.convolver;
        stage.convolver = new CConvolver(context, kConvolverBlockSize, true);
        int32_t coefficients = -1, length = 0;
        // setImpulse is called only when the coefficient block was acquired. Both errors are
        // discarded, and the coefficient block is released either way.
        const unsigned long error = item.acquireCoefficientBlock(*context, coefficients, length);
        if (error == 0 && coefficients != -1) {
            CNUVAKBlockList impulse(context);
            impulse.append(coefficients, length);
            CErrorCodeInfo::release(stage.convolver->setImpulse(impulse));
        }
        CErrorCodeInfo::release(error);
        if (coefficients != -1)
            context->releaseBlock(coefficients);
        return;
    }
    delete stage.convolver;
    stage.convolver = nullptr;
    stage.gain = item.gain;
    // A type outside the context's section types gets no kernel row, hence no state and no
    // kernels.
    const bool known = kind >= 0 && kind < CNUVAKContext::kSectionTypeCount;
    const int32_t* row = known ? context->filterKernelSet[kind] : nullptr;
    stage.processKernel = row != nullptr ? row[CNUVAKContext::kSetProcess] : -1;
    stage.gainKernel = row != nullptr ? row[CNUVAKContext::kSetProcessGain] : -1;
    int32_t coefficients = -1, length = 0;
    const unsigned long error = item.acquireCoefficientBlock(*context, coefficients, length);
    CErrorCodeInfo::release(error);
    const int32_t bytes = row != nullptr ? row[CNUVAKContext::kSetStateBytes] : -1;
    const int32_t fresh = bytes > 0 && coefficients != -1 ? context->acquireBlock(bytes) : -1;
    bool made = false;
    if (fresh != -1) {
        // In place (the same section type at the same position), the update kernel derives the new
        // state from the old state and the new coefficients, so the running filter memory carries
        // over a parameter change. Otherwise init starts from the coefficients alone.
        if (inPlace && stage.state != -1)
            made = runGraphKernel(*context, row[CNUVAKContext::kSetUpdate], 0, 0.0, {fresh, stage.state, coefficients});
        else
            made = runGraphKernel(*context, row[CNUVAKContext::kSetInit], 0, 0.0, {fresh, coefficients});
    }
    // The old state is released only after the kernel has read it. On failure the stage ends with
    // no state and no kernels, and runStages then passes its input through.
    if (stage.state != -1)
        context->releaseBlock(stage.state);
    stage.state = made ? fresh : -1;
    if (!made && fresh != -1)
        context->releaseBlock(fresh);
    if (coefficients != -1)
        context->releaseBlock(coefficients);
    if (stage.state == -1)
        stage.processKernel = stage.gainKernel = -1;
}

void CModFilterModule::calcFilter(CFilter& f) {
    int nOld = 0;
    oldKinds.setItemCount(0);
    oldDelays.setItemCount(0);
    // With forceRecalc, nothing of the old stack is remembered: nOld stays 0, so no stage updates
    // in place and a parallel filter with sections always realigns.
    if (!forceRecalc) {
        nOld = f.stack.getCount();
        for (int i = 0; i < nOld; ++i) {
            oldKinds.add(f.stack[i].type);
            oldDelays.add(f.stack[i].delay);
        }
    }
    f.generator->generate(f.stack, configuredSampleRate, f.values.getCount() > 0 ? &f.values[0] : nullptr,
                          f.values.getCount());
    const int n = f.stack.getCount();
    bool realign = false;
    // A stack of fewer than two sections runs serially even if marked parallel. A serial filter
    // has one queue, and any input still queued there is dropped.
    if (n < 2 || !f.stack.parallel) {
        f.parallel = 0;
        if (n < 2)
            f.stack.parallel = 0;
        for (int q = 0; q < f.queues.getCount(); ++q)
            releaseQueue(f.queues[q]);
        f.queues.setItemCount(1);
        f.queues[0] = nullptr;
    } else {
        f.parallel = 1;
        // A parallel filter has one queue per section. Surplus queues are released, new ones start
        // empty, and a changed count forces realignment.
        if (f.queues.getCount() != n) {
            for (int q = n; q < f.queues.getCount(); ++q)
                releaseQueue(f.queues[q]);
            const int before = f.queues.getCount();
            f.queues.setItemCount(n);
            for (int q = before; q < n; ++q)
                f.queues[q] = nullptr;
            realign = true;
        } else {
            // With the same count, realignment is needed only when the count or a branch delay
            // changed.
            realign = n != nOld;
            for (int i = 0; i < n && !realign; ++i)
                realign = f.stack[i].delay != oldDelays[i];
        }
    }
    // Surplus stages are destroyed; this also moves the branches, so they realign.
    if (f.stages.getCount() > n) {
        for (int k = f.stages.getCount() - 1; k >= n; --k)
            destroyStage(f.stages[k]);
        f.stages.setItemCount(n);
        realign = true;
    }
    if (n == 0) {
        f.active = 0;
        return;
    }
    f.active = 1;
    for (int i = 0; i < n; ++i) {
        const CAudioFilterStackItem& item = f.stack[i];
        if (i == f.stages.getCount()) {
            f.stages.add(CFilterStage{});
            setupStage(f.stages[i], item, false);
        } else {
            // A stage keeps its state only when the section at that index had the same type
            // before; new positions always start with init.
            const bool sameKind = i < nOld && item.type == oldKinds[i];
            setupStage(f.stages[i], item, sameKind);
        }
    }
    if (f.parallel && realign)
        clearParallelInputs(f);
}

// Each branch restarts empty and gets d - dMin zero samples ahead of its input, where dMin is the
// smallest delay. Example: delays 3, 5 and 4 give 0, 2 and 1 leading zeros. A branch whose silence
// block can't be made starts without it.
void CModFilterModule::clearParallelInputs(CFilter& f) {
    const int n = f.stack.getCount();
    int32_t dMin = 0;
    for (int i = 0; i < n; ++i)
        if (i == 0 || f.stack[i].delay < dMin)
            dMin = f.stack[i].delay;
    for (int i = 0; i < n && i < f.queues.getCount(); ++i) {
        releaseQueue(f.queues[i]);
        const int32_t d = f.stack[i].delay - dMin;
        if (d <= 0)
            continue;
        const int32_t silence = context->acquireBlock(d * kDoubleBytes);
        if (silence == -1)
            continue;
        if (!runBuiltin(*context, kGraphFill0, d, 0.0, {silence})) {
            context->releaseBlock(silence);
            continue;
        }
        appendSegment(f.queues[i], silence, d);
    }
}

void CModFilterModule::resetFilters() {
    // Every section is set up afresh rather than in place, which clears kernel state or makes a
    // new convolver. A kernel section then gets back its current gain in place of the stack's.
    for (CFilter* f = activeHead; f != nullptr; f = f->next) {
        for (int i = 0; i < f->stack.getCount() && i < f->stages.getCount(); ++i) {
            CFilterStage& stage = f->stages[i];
            const CAudioFilterStackItem& item = f->stack[i];
            if (stage.convolver != nullptr || item.type == CAudioFilterStackItem::kTypeImpulseResponse) {
                setupStage(stage, item, false);
                continue;
            }
            const double gain = stage.gain;
            setupStage(stage, item, false);
            stage.gain = gain;
        }
        // Parallel branches get their delay offsets again; a serial filter just drops what it
        // queued.
        if (f->parallel) {
            clearParallelInputs(*f);
        } else {
            for (int q = 0; q < f->queues.getCount(); ++q)
                releaseQueue(f->queues[q]);
        }
    }
    // Must follow the setup, since the state blocks the pair calls refer to have been replaced.
    notePairable();
}

void CModFilterModule::updateParams() {
    // The chain is cleared first. It stays empty, so the input passes through, while any extra
    // slot lacks a storage or its info. forceRecalc then stays set for the next attempt.
    activeHead = nullptr;
    pairable = 1;
    pairChain = 0;
    pairStages = 0;
    pairCascade = nullptr;
    pairKey = nullptr;
    for (int j = 0; j < extraStorages.getCount(); ++j)
        if (extraStorages[j] == nullptr || !extraStorages[j]->infoSet)
            return;
    while (filters.getCount() > wantedCount) {
        const int last = filters.getCount() - 1;
        destroyFilter(filters[last]);
        filters.setItemCount(last);
    }
    const int extras = extraStorages.getCount();
    for (int i = 0; i < wantedCount; ++i) {
        // Filter i reads element elementIndex + i of each slot.
        const int element = elementIndex + i;
        const int32_t index = roundIndex(valueAt(indexStorage, element, 0.0), 0);
        if (i >= filters.getCount()) {
            auto* f = new CFilter;
            filters.add(f);
            f->index = index;
            f->generator = genArray != nullptr ? genArray->getFilterGenerator(index) : nullptr;
            f->values.setItemCount(extras);
            for (int j = 0; j < extras; ++j)
                f->values[j] = valueAt(extraStorages[j], element, 0.0);
            if (f->generator == nullptr)
                f->active = 0;
            else
                calcFilter(*f);
            continue;
        }
        CFilter& f = *filters[i];
        bool differs = false;
        // A changed index or value count forces regeneration. Once one value differs, all the
        // remaining values are copied too.
        if (f.index != index) {
            f.index = index;
            f.generator = genArray != nullptr ? genArray->getFilterGenerator(index) : nullptr;
            differs = true;
        }
        if (f.values.getCount() != extras) {
            f.values.setItemCount(extras);
            differs = true;
        }
        for (int j = 0; j < extras; ++j) {
            const double v = valueAt(extraStorages[j], element, 0.0);
            if (v != f.values[j] || differs) {
                f.values[j] = v;
                differs = true;
            }
        }
        if (differs || forceRecalc) {
            if (f.generator == nullptr)
                f.active = 0;
            else
                calcFilter(f);
        }
    }
    // Active filters are linked in array order. The added latency is each stack's chainDelay plus
    // its convolver latency: every convolver of a serial filter adds its own, while for a parallel
    // filter only the last convolver found counts. Example: serial convolvers of 128 and 256
    // samples add 384.
    CFilter** link = &activeHead;
    int32_t added = 0;
    for (int i = 0; i < filters.getCount(); ++i) {
        CFilter* f = filters[i];
        f->next = nullptr;
        if (!f->active)
            continue;
        *link = f;
        link = &f->next;
        added += f->stack.chainDelay;
        int32_t convolverLatency = 0;
        for (int k = 0; k < f->stages.getCount(); ++k) {
            const CConvolver* c = f->stages[k].convolver;
            if (c == nullptr)
                continue;
            if (!f->parallel)
                added += c->getLatency();
            else
                convolverLatency = c->getLatency();
        }
        added += convolverLatency;
    }
    bool moved = false;
    // All outputs get the same latency. Any change flags the owning terminal's output layout.
    for (int k = 0; k < outputCount; ++k) {
        const int32_t total = configuredLatency + added;
        moved = moved || outputs[k].latency != total;
        outputs[k].latency = total;
    }
    if (moved && owner != nullptr)
        static_cast<CAudioProcessTerminal<CModFilterModule>*>(owner)->outputLayoutChanged = 1;
    forceRecalc = 0;
    notePairable();
}

// ---------------------------------------------------------------------------
// Blocks

void CModFilterModule::emit(int32_t block, int32_t count) {
    // Consumes the block's reference. A first piece at least blockLength long becomes the output
    // without a copy. Otherwise pieces are copied one after another into joinBlock, and samples
    // past blockLength are dropped. Example: with blockLength 64, pieces of 40 and 24 land at 0
    // and 40, leaving outputFill 64.
    const int32_t n = blockLength;
    if (outputFill == 0 && joinBlock == -1 && count >= n) {
        outputs[0].blockRef = block;
        outputFill = count;
        return;
    }
    // More than one piece in this call: they are joined into one block.
    if (joinBlock == -1) {
        // On the first join, whatever the output already holds is copied into joinBlock and its
        // block released.
        joinBlock = context->acquireBlock(n * kDoubleBytes);
        if (joinBlock != -1 && outputs[0].blockRef != -1) {
            runBuiltin(*context, kGraphCopy, outputFill < n ? outputFill : n, 0.0, {joinBlock, outputs[0].blockRef});
            context->releaseBlock(outputs[0].blockRef);
            outputs[0].blockRef = -1;
        }
    }
    const int32_t room = n - outputFill;
    const int32_t take = count < room ? count : room;
    if (joinBlock != -1 && take > 0)
        runBuiltin(*context, kGraphCopy, take, 0.0, {nuvakBlockRefAt(joinBlock, outputFill), block});
    context->releaseBlock(block);
    outputFill += take > 0 ? take : 0;
}

// Hands one reference on. The last filter emits it; otherwise each queue of the next filter gets
// the block, with q - 1 extra retains so that every queue owns one reference.
void CModFilterModule::forward(CFilter& from, int32_t block, int32_t count) {
    CFilter* next = from.next;
    if (next == nullptr) {
        emit(block, count);
        return;
    }
    const int q = next->queues.getCount();
    if (q <= 0) {
        context->releaseBlock(block);
        return;
    }
    for (int i = 1; i < q; ++i)
        context->retainBlock(block);
    for (int i = 0; i < q; ++i)
        appendSegment(next->queues[i], block, count);
}

// Consumes the reference to in: each section that runs gets a new block and releases its input,
// and the final block is forwarded. Without use-gain-always, the sections run at unity and the
// returned product of the carried gain and stage gains is applied only by the last section at
// atEnd. With it, each section applies its own gain, and the first also applies the carried gain.
// Example: carried 2 with gains 0.5 and 3 at atEnd runs 1.0, then 3.0.
double CModFilterModule::runStages(CFilter& f, int32_t in, int32_t m, double carried) {
    const int stages = f.stages.getCount();
    // The gain can't be carried into a parallel filter, which starts again from 1.0, so it must be
    // applied here.
    const bool atEnd = f.next == nullptr || f.next->parallel;
    double a = carried;
    for (int k = 0; k < stages; ++k) {
        CFilterStage& stage = f.stages[k];
        const bool last = k == stages - 1;
        const double stageArgument = useGainAlways ? (k == 0 ? carried * stage.gain : stage.gain) : 0.0;
        a *= stage.gain;
        // A skipped section's gain still enters the product a.
        if (stage.convolver == nullptr && stage.processKernel == -1)
            continue; // a section that could not be set up passes its input
        const int32_t out = context->acquireBlock(m * kDoubleBytes);
        // Without an output block the section is skipped and its input goes on.
        if (out == -1)
            continue;
        bool ran;
        if (stage.convolver != nullptr) {
            if (m >= 1)
                stage.convolver->process(in, out, m);
            ran = true;
            // A convolution section that ends the run applies the carried gain.
            if (!useGainAlways && last && atEnd && a != 1.0)
                runBuiltin(*context, kGraphMulc, m, a, {out, out});
        } else if (useGainAlways) {
            ran = runGraphKernel(*context, stage.gainKernel, m, stageArgument, {out, stage.state, in});
        } else if (!last || !atEnd) {
            // The level-dependent section reads its argument: 1.0 in a plain call.
            ran = runGraphKernel(*context, stage.processKernel, m, 1.0, {out, stage.state, in});
        } else {
            ran = runGraphKernel(*context, stage.gainKernel, m, a, {out, stage.state, in});
        }
        // A failed kernel leaves the input to go on unchanged.
        if (!ran) {
            context->releaseBlock(out);
            continue;
        }
        context->releaseBlock(in);
        in = out;
    }
    forward(f, in, m);
    return a;
}

// Every queued segment runs with the same incoming carried gain, and its block reference passes to
// runStages. carried becomes the last run's product, or 1.0 with use-gain-always, and is left
// alone when nothing was queued.
void CModFilterModule::runSerial(CFilter& f, double& carried) {
    double a = carried;
    bool any = false;
    CSegment*& queue = f.queues[0];
    for (CSegment* s = queue; s != nullptr; s = s->next) {
        any = true;
        const int32_t in = s->ref;
        s->ref = -1; // the segment's use goes into the stages
        a = runStages(f, in, s->count, carried);
    }
    if (any)
        carried = useGainAlways ? 1.0 : a;
    releaseQueue(queue);
}

// While every branch holds input, this runs the shortest head length nMin on all branches, sums
// the branch outputs, forwards the sum and advances each head by nMin. Example: branches holding
// [64] and [2 zeros, 64] run 2 samples, then 62; branch 0 is then empty and branch 1 keeps 2
// samples for the next call.
void CModFilterModule::runParallel(CFilter& f) {
    const int branches = f.queues.getCount();
    for (;;) {
        int32_t nMin = 0;
        for (int i = 0; i < branches; ++i) {
            const int32_t c = f.queues[i] != nullptr ? f.queues[i]->count : 0;
            if (i == 0 || c < nMin)
                nMin = c;
        }
        // nMin is 0 as soon as any queue is empty, so all heads used below exist.
        if (nMin <= 0)
            break;
        blockSum.reset(nMin);
        branchOutputs.setItemCount(0);
        for (int i = 0; i < branches && i < f.stages.getCount(); ++i) {
            CFilterStage& stage = f.stages[i];
            const int32_t in = f.queues[i]->ref;
            const int32_t out = context->acquireBlock(nMin * kDoubleBytes);
            if (out == -1)
                continue;
            bool ran = true;
            // The kernel applies the branch gain. If it fails, a plain multiply by the gain stands
            // in, so the branch keeps its level without the filtering.
            if (stage.convolver != nullptr)
                stage.convolver->process(in, out, nMin);
            else
                ran = runGraphKernel(*context, stage.gainKernel, nMin, stage.gain, {out, stage.state, in});
            if (!ran)
                ran = runBuiltin(*context, kGraphMulc, nMin, stage.gain, {out, in});
            if (!ran) {
                context->releaseBlock(out);
                continue;
            }
            branchOutputs.add(out);
            blockSum.add(out);
        }
        // result() retains a branch block it returns, so releasing every branch output here leaves
        // the forwarded sum alive.
        const int32_t sum = blockSum.result();
        if (sum != -1)
            forward(f, sum, nMin);
        for (int i = 0; i < branchOutputs.getCount(); ++i)
            context->releaseBlock(branchOutputs[i]);
        bool emptied = false;
        for (int i = 0; i < branches; ++i) {
            CSegment*& head = f.queues[i];
            head->count -= nMin;
            // A used-up head is recycled and the tail pointer moves to the new head; a partly used
            // one is read from nMin samples further on.
            if (head->count == 0) {
                CSegment* s = head;
                head = s->next;
                if (head != nullptr)
                    head->last = s->last;
                context->releaseBlock(s->ref);
                s->next = freeSegments;
                freeSegments = s;
            } else {
                head->ref = nuvakBlockRefAt(head->ref, nMin);
            }
            emptied = emptied || head == nullptr;
        }
        if (emptied)
            break;
    }
}

bool CModFilterModule::runsSideBySide() const { return pairable != 0; }

// Side-by-side running is refused as soon as an active filter is parallel or has a convolver.
void CModFilterModule::notePairable() {
    pairable = 1;
    for (const CFilter* f = activeHead; f != nullptr && pairable; f = f->next) {
        if (f->parallel)
            pairable = 0;
        for (int k = 0; k < f->stages.getCount() && pairable; ++k)
            if (f->stages[k].convolver != nullptr)
                pairable = 0;
    }
    // One serial filter whose every section has its state and a registered
    // three-block kernel: its calls are the ones runStages makes for a serial
    // filter that ends the chain, their kernels and arguments set up here.
    const CFilter* f = activeHead;
    const int stages = f != nullptr ? f->stages.getCount() : 0;
    // A pair chain needs exactly one active filter, with 1 to kMaxPairStages sections.
    pairChain = f != nullptr && pairable && f->next == nullptr && stages >= 1 && stages <= kMaxPairStages ? 1 : 0;
    pairStages = pairChain ? stages : 0;
    pairCascade = nullptr;
    pairKey = nullptr;
    const double carried = 1.0;
    double gain = carried;
    for (int k = 0; k < pairStages; ++k) {
        const CFilterStage& stage = f->stages[k];
        const bool last = k == stages - 1;
        const double stageArgument = useGainAlways ? (k == 0 ? carried * stage.gain : stage.gain) : 0.0;
        gain *= stage.gain;
        // Mirrors runStages for a lone serial filter with carried 1.0: the gain kernel at the last
        // section (argument: the product of the gains) or at every section with use-gain-always,
        // the process kernel at 1.0 elsewhere.
        const int32_t kernel = useGainAlways || last ? stage.gainKernel : stage.processKernel;
        const CNUVAKFunctionEntry* entry = context != nullptr ? context->entry(kernel) : nullptr;
        // The early return leaves pairCascade and pairKey null, so no combined call is tried.
        if (stage.state == -1 || entry == nullptr || entry->argCount != 3) {
            pairChain = 0;
            pairStages = 0;
            return;
        }
        CNUVAKSchedule& call = pairCalls[k];
        call = CNUVAKSchedule{};
        call.entry = entry;
        call.param = useGainAlways ? stageArgument : last ? gain : 1.0;
        call.blockRef[1] = stage.state;
        call.next = last ? nullptr : &pairCalls[k + 1];
    }
    // The state blocks are the module's own and held while the chain stands:
    // their data stays where it is.
    for (int k = 0; k < pairStages; ++k)
        pairCalls[k].data[1] = context->blockData(pairCalls[k].blockRef[1]);
    // Two instances run as one combined call only when their keys match: the same cascade form for
    // two sections, or the same kernel entry with a two-channel function for one.
    if (pairStages == 2)
        pairCascade = nuvakCascadePairForm(pairCalls[0].entry->func, pairCalls[1].entry->func);
    pairKey = pairStages == 2 ? reinterpret_cast<const void*>(pairCascade)
              : pairStages == 1 && pairCalls[0].entry->pairFunc != nullptr ? pairCalls[0].entry
                                                                         : nullptr;
}

// Runs both channels' sections in one call of the cascade form or the entry's two-channel
// function. The kernel, argument and state come from notePairable, and the blocks are filled in
// here. The calls bypass the context's holds, so notifyHeld is raised afterwards for every block
// used.
bool CModFilterModule::runPairAtOnce(CModFilterModule& a, CModFilterModule& b, const int32_t inputs[2]) {
    CNUVAKContext* const context = a.context;
    CModFilterModule* const both[2] = {&a, &b};
    const int stages = a.pairStages;
    const int32_t n = a.blockLength;
    if (stages == 1 && a.pairCalls[0].entry->pairFunc == nullptr)
        return false;
    // Every section of a channel writes the channel's output block: the
    // two-channel and cascade forms read each sample before they write at its
    // place, so the block between two sections may be the output.
    int32_t outs[2];
    double* outData[2];
    // If the second block fails, the first is released too and the caller falls back.
    for (int c = 0; c < 2; ++c) {
        outs[c] = context->acquireBlock(n * kDoubleBytes);
        outData[c] = context->blockData(outs[c]);
        if (outData[c] == nullptr) {
            context->releaseBlock(outs[c]);
            if (c == 1)
                context->releaseBlock(outs[0]);
            return false;
        }
    }
    for (int c = 0; c < 2; ++c) {
        CNUVAKSchedule* const calls = both[c]->pairCalls;
        for (int k = 0; k < stages; ++k) {
            calls[k].sampleCount = n;
            calls[k].blockRef[0] = outs[c];
            calls[k].data[0] = outData[c];
            calls[k].blockRef[2] = outs[c];
            calls[k].data[2] = outData[c];
        }
        calls[0].blockRef[2] = inputs[c];
        calls[0].data[2] = context->blockData(inputs[c]);
    }
    if (stages == 2)
        a.pairCascade(a.pairCalls[0], a.pairCalls[1], b.pairCalls[0], b.pairCalls[1]);
    else
        a.pairCalls[0].entry->pairFunc(a.pairCalls[0], b.pairCalls[0]);
    // The flags that dropping the calls' holds would raise, each block once.
    for (int c = 0; c < 2; ++c) {
        CModFilterModule& m = *both[c];
        context->notifyHeld(outs[c]);
        for (int k = 0; k < stages; ++k)
            context->notifyHeld(m.pairCalls[k].blockRef[1]);
        context->notifyHeld(inputs[c]);
    }
    // Each channel's output is complete in one block, so the join state is cleared.
    for (int c = 1; c >= 0; --c) {
        CModFilterModule& m = *both[c];
        for (int k = 1; k < m.outputCount; ++k)
            m.passThrough(k);
        m.outputs[0].blockRef = outs[c];
        m.outputFill = n;
        m.joinBlock = -1;
    }
    return true;
}

// Pairs two instances' lone serial filters on one context that runs inline, with pool blocks as
// inputs. runPairAtOnce is tried first; otherwise each channel's prepared chain gets fresh
// per-section blocks and both chains run through runChainsHeld. False leaves both instances to
// their own process().
bool CModFilterModule::processPair(CModFilterModule& a, CModFilterModule& b) {
    CNUVAKContext* const context = a.context;
    if (!a.pairChain || !b.pairChain || context == nullptr || b.context != context || !context->runsInline())
        return false;
    CModFilterModule* const both[2] = {&a, &b};
    int32_t inputs[2];
    for (int c = 0; c < 2; ++c) {
        inputs[c] = both[c]->inputRef(0);
        if (!isPoolBlock(inputs[c]) || context->blockData(inputs[c]) == nullptr || both[c]->blockLength < 1)
            return false;
    }
    if (a.pairKey != nullptr && a.pairKey == b.pairKey && a.blockLength == b.blockLength && !a.plainPairs &&
        !b.plainPairs && runPairAtOnce(a, b, inputs))
        return true;
    // Each channel's calls (set up when the chain changed) get this call's
    // blocks: the input, and a new block per section for its output.
    for (int c = 0; c < 2; ++c) {
        CModFilterModule& m = *both[c];
        const int stages = m.pairStages;
        const int32_t n = m.blockLength;
        int32_t in = inputs[c];
        for (int k = 0; k < stages; ++k) {
            const int32_t out = context->acquireBlock(n * kDoubleBytes);
            if (out == -1 || context->blockData(out) == nullptr) {
                // Every block this pair took goes back; the call runs the usual way.
                context->releaseBlock(out);
                // On a failure at channel c, section k, this releases sections 0..k-1 of channel c
                // and, when c is 1, every section of channel 0.
                for (int r = c; r >= 0; --r)
                    for (int j = (r == c ? k : both[r]->pairStages) - 1; j >= 0; --j)
                        context->releaseBlock(both[r]->pairCalls[j].blockRef[0]);
                return false;
            }
            CNUVAKSchedule& call = m.pairCalls[k];
            call.sampleCount = n;
            call.blockRef[0] = out;
            call.blockRef[2] = in;
            call.data[0] = context->blockData(out);
            call.data[1] = context->blockData(call.blockRef[1]);
            call.data[2] = context->blockData(in);
            in = out;
        }
    }
    context->runChainsHeld(&a.pairCalls[0], &b.pairCalls[0]);
    // The blocks between sections go back, the second channel's first, so
    // that the next call takes the same blocks for the same uses.
    for (int c = 1; c >= 0; --c) {
        CModFilterModule& m = *both[c];
        const int stages = m.pairStages;
        for (int k = stages - 2; k >= 0; --k)
            context->releaseBlock(m.pairCalls[k].blockRef[0]);
        for (int k = 1; k < m.outputCount; ++k)
            m.passThrough(k);
        // The last section's block becomes the output; the earlier ones were released above.
        m.outputs[0].blockRef = m.pairCalls[stages - 1].blockRef[0];
        m.outputFill = m.blockLength;
        m.joinBlock = -1;
    }
    return true;
}

void CModFilterModule::process() {
    for (int k = 1; k < outputCount; ++k)
        passThrough(k); // one channel per instance; further inputs pass unchanged
    const int32_t x = inputRef(0);
    const int32_t n = blockLength;
    // Without an active chain or an input the block passes unchanged.
    if (activeHead == nullptr || x == -1 || context == nullptr) {
        passThrough(0);
        return;
    }
    // Resets the output assembly that emit fills during this call.
    outputFill = 0;
    joinBlock = -1;
    outputs[0].blockRef = -1;
    CFilter& first = *activeHead;
    double carried = 1.0;
    CFilter* f = activeHead;
    // runStages consumes a reference while the caller keeps its own, so one is added; the same
    // holds per queue below.
    if (!first.parallel && first.queues.getCount() == 1 && first.queues[0] == nullptr) {
        // The call's block is all a serial first filter has to run: it goes
        // through the sections at once, without a trip through the queue.
        context->retainBlock(x);
        const double a = runStages(first, x, n, carried);
        carried = useGainAlways ? 1.0 : a;
        f = first.next;
    } else {
        const int q = first.queues.getCount();
        for (int i = 0; i < q; ++i) {
            context->retainBlock(x);
            appendSegment(first.queues[i], x, n);
        }
    }
    for (; f != nullptr; f = f->next) {
        if (f->parallel) {
            runParallel(*f);
            // A parallel filter applies its gains itself, so the next filter starts from 1.0.
            carried = 1.0;
        } else {
            runSerial(*f, carried);
        }
    }
    // Joined pieces shorter than the block are padded with zeros.
    if (joinBlock != -1) {
        if (outputFill < n)
            runBuiltin(*context, kGraphFill0, n - outputFill, 0.0, {nuvakBlockRefAt(joinBlock, outputFill)});
        outputs[0].blockRef = joinBlock;
        joinBlock = -1;
    } else if (outputs[0].blockRef == -1) {
        passThrough(0);
    }
}

// ---------------------------------------------------------------------------
// Definition and creator

// The terminal for this module (declared in CModFilter.h).
template class CAudioProcessTerminal<CModFilterModule>;

} // namespace kor
