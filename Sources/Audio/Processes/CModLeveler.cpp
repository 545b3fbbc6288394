/*
 * Forms a linked level from all inputs through chained kernel folds. CBlockReducer collects block
 * refs and, at every fourth one, folds them with a four-input kernel into an intermediate block of
 * its own; finishing runs a two- or three-input kernel, or a scaled sum for the mean.
 * CModLevelerModule derives switches from three parameters in update, which also chooses one
 * output or one per input. process builds the extreme and/or mean, blends them, then blends each
 * input with the result, and passes every input through when unlinked or on any failure.
 */
#include "Audio/Processes/CModLeveler.h"

#include "Audio/Processes/CModuleState.h"

#include <cmath>

namespace kor {

namespace {

// Positions in CNUVAKContext::builtinIndex of the built-ins the leveler runs.
enum : int {
    kMax2 = 8,
    kMax3 = 10,
    kMax4 = 11,
    kMin2 = 12,
    kMin3 = 13,
    kMin4 = 14,
    kMix = 15,
    kAdd4 = 6,
    kAdd2Mul = 19,
    kAdd3Mul = 20,
    kMulc = 21,
};

// The exact tests at the ends of the ranges use 2^-52.
constexpr double kEpsilon = 2.220446049250313e-16;

} // namespace

// ---------------------------------------------------------------------------
// CBlockReducer

bool CBlockReducer::add(int32_t block, int32_t fold4) {
    // -1 marks a missing input block; the whole reduction stops rather than skipping it.
    if (block == -1)
        return false;
    // The first three blocks only wait. The fourth triggers a fold, after which pending[0] is the
    // running result and each later fold takes three more, e.g. 7 inputs fold at the 4th and the
    // 7th and leave one block.
    if (pendingCount < 3) {
        pending[pendingCount++] = block;
        return true;
    }
    const int32_t r = context->acquireBlock(sampleCount * static_cast<int32_t>(sizeof(double)));
    if (r == -1)
        return false;
    if (!runGraphKernel(*context, fold4, sampleCount, 0.0, {r, pending[0], pending[1], pending[2], block})) {
        context->releaseBlock(r);
        return false;
    }
    // The previous running result is released once folded into the new one; an input block in
    // pending[0] is not released, since the reducer does not own it.
    if (ownsFirst)
        context->releaseBlock(pending[0]);
    else
        ownsFirst = 1;
    pending[0] = r;
    pendingCount = 1;
    return true;
}

int32_t CBlockReducer::finishExtreme(int32_t fold2, int32_t fold3) {
    if (pendingCount <= 0)
        return -1;
    // A single pending block is returned as it is; when it is an input's block, the extra retain
    // lets the caller release it like a new block.
    if (pendingCount == 1) {
        const int32_t result = pending[0];
        if (!ownsFirst)
            context->retainBlock(result);
        ownsFirst = 0;
        pendingCount = 0;
        return result;
    }
    const int32_t r = context->acquireBlock(sampleCount * static_cast<int32_t>(sizeof(double)));
    // Two pending blocks use fold2 and three use fold3; four never remain, because add folds at
    // the fourth.
    const bool ran = r != -1 && (pendingCount == 2
                                     ? runGraphKernel(*context, fold2, sampleCount, 0.0, {r, pending[0], pending[1]})
                                     : runGraphKernel(*context, fold3, sampleCount, 0.0,
                                                      {r, pending[0], pending[1], pending[2]}));
    // abandon releases an owned running result after the kernel has read it, whether or not the
    // kernel ran.
    abandon();
    if (!ran) {
        if (r != -1)
            context->releaseBlock(r);
        return -1;
    }
    return r;
}

int32_t CBlockReducer::finishMean(int32_t mulc, int32_t add2mul, int32_t add3mul, double scale) {
    if (pendingCount <= 0)
        return -1;
    const int32_t r = context->acquireBlock(sampleCount * static_cast<int32_t>(sizeof(double)));
    bool ran = false;
    if (r != -1) {
        // The mean is the sum times scale, e.g. 5 inputs: add4 sums the first four, then add2mul
        // adds the fifth and multiplies by 0.2.
        if (pendingCount == 1)
            ran = runGraphKernel(*context, mulc, sampleCount, scale, {r, pending[0]});
        else if (pendingCount == 2)
            ran = runGraphKernel(*context, add2mul, sampleCount, scale, {r, pending[0], pending[1]});
        else
            ran = runGraphKernel(*context, add3mul, sampleCount, scale, {r, pending[0], pending[1], pending[2]});
    }
    abandon();
    if (!ran) {
        if (r != -1)
            context->releaseBlock(r);
        return -1;
    }
    return r;
}

void CBlockReducer::abandon() {
    if (ownsFirst && pendingCount > 0)
        context->releaseBlock(pending[0]);
    ownsFirst = 0;
    pendingCount = 0;
}

// ---------------------------------------------------------------------------
// CModLevelerModule

void CModLevelerModule::regParam0() {
    registerParam(0, modeStorage, modeChanged);
    registerParam(1, mixStorage, mixChanged);
    registerParam(2, linkingStorage, linkingChanged);
}

void CModLevelerModule::init() {
    minReducer.context = context;
    maxReducer.context = context;
    meanReducer.context = context;
}

void CModLevelerModule::derive(CSettings& s, double mode, double mix, double linking, bool modeChanged,
                               bool mixChanged, bool linkingChanged) {
    if (modeChanged)
        s.minimum = moduleIndex(mode, 0.0, 1.0, 0.0) != 0 ? 1 : 0;
    if (mixChanged) {
        s.mix = moduleNumberOr(mix, 0.0);
        // mix 0 needs only the extreme and mix 1 only the mean; e.g. mix 0.3 needs both and blends
        // them below.
        s.useMean = std::fabs(s.mix) > kEpsilon ? 1 : 0;
        s.useExtreme = std::fabs(s.mix - 1.0) > kEpsilon ? 1 : 0;
    }
    if (linkingChanged) {
        // linking 0 gives ownWeight 1 and linked 0, so process passes through; linking 1 gives
        // ownWeight 0 and partial 0, the single-output case; linking 0.25 gives ownWeight 0.75 and
        // a blend per input.
        s.ownWeight = 1.0 - moduleNumberOr(linking, 0.0);
        s.linked = std::fabs(s.ownWeight - 1.0) > kEpsilon ? 1 : 0;
        s.partial = std::fabs(s.ownWeight) > kEpsilon ? 1 : 0;
    }
}

void CModLevelerModule::update() {
    if (resetFlag)
        outputCount = -1;
    derive(settings, getParamValue(modeStorage, 0.0), getParamValue(mixStorage, 0.0),
           getParamValue(linkingStorage, 0.0), isChanged(0) || resetFlag, isChanged(1) || resetFlag,
           isChanged(2) || resetFlag);
    // Fully linked, one output carries the linked level (with the channel and
    // group of the group's first input); otherwise one output per input. An
    // instance with an unbound slot passes its inputs through.
    const int32_t count = isBound() && settings.linked && !settings.partial && inputCount > 0 ? 1 : inputCount;
    if (count != outputCount) {
        // The records keep the channel and group of input k from configuration.
        for (int k = 0; k < count; ++k)
            outputs[k].latency = configuredLatency;
        outputCount = count;
        markOutputLayoutChanged(*this);
    }
    // e.g. four inputs give 0.25, the scale that finishMean applies to the sum.
    inverseCount = inputCount > 0 ? 1.0 / inputCount : 1.0;
}

void CModLevelerModule::passAll() {
    for (int k = 0; k < outputCount; ++k) {
        // A block left in an output by a linkLevels call that failed partway is released before
        // the input is passed through.
        if (outputs[k].blockRef != -1) {
            context->releaseBlock(outputs[k].blockRef);
            outputs[k].blockRef = -1;
        }
        passThrough(k);
    }
}

bool CModLevelerModule::linkLevels() {
    const int32_t* b = context->builtinIndex;
    const int n = inputCount;
    int32_t extreme = -1;
    int32_t mean = -1;
    if (settings.useExtreme) {
        // Minimum and maximum use separate reducers, and the mode picks which one runs.
        CBlockReducer& r = settings.minimum ? minReducer : maxReducer;
        r.start(context, blockLength);
        const int32_t fold4 = settings.minimum ? b[kMin4] : b[kMax4];
        for (int i = 0; i < n; ++i) {
            if (!r.add(inputRef(i), fold4)) {
                r.abandon();
                return false;
            }
        }
        extreme = settings.minimum ? r.finishExtreme(b[kMin2], b[kMin3]) : r.finishExtreme(b[kMax2], b[kMax3]);
        if (extreme == -1)
            return false;
    }
    if (settings.useMean) {
        meanReducer.start(context, blockLength);
        for (int i = 0; i < n; ++i) {
            if (!meanReducer.add(inputRef(i), b[kAdd4])) {
                meanReducer.abandon();
                if (extreme != -1)
                    context->releaseBlock(extreme);
                return false;
            }
        }
        mean = meanReducer.finishMean(b[kMulc], b[kAdd2Mul], b[kAdd3Mul], inverseCount);
        if (mean == -1) {
            if (extreme != -1)
                context->releaseBlock(extreme);
            return false;
        }
    }
    const int32_t bytes = blockLength * static_cast<int32_t>(sizeof(double));
    // With only one path active, its block becomes the level without a blend.
    int32_t level = extreme != -1 ? extreme : mean;
    if (extreme != -1 && mean != -1) {
        // mix x mean + (1 - mix) x extreme.
        level = context->acquireBlock(bytes);
        const bool ran = level != -1 && runKernel(b[kMix], settings.mix, {level, mean, extreme});
        // mean and extreme are released whether or not the blend ran; only the blended block
        // survives.
        context->releaseBlock(mean);
        context->releaseBlock(extreme);
        if (!ran) {
            if (level != -1)
                context->releaseBlock(level);
            return false;
        }
    }
    if (level == -1)
        return false;
    if (!settings.partial) {
        // Fully linked, the single output takes the level block without a copy.
        outputs[0].blockRef = level;
        return true;
    }
    // (1 - linking) x own + linking x linked level, per input.
    for (int i = 0; i < n; ++i) {
        const int32_t out = context->acquireBlock(bytes);
        // With ownWeight 0.75, each output is 0.75 x its own input + 0.25 x the level.
        if (out == -1 || !runKernel(b[kMix], settings.ownWeight, {out, inputRef(i), level})) {
            if (out != -1)
                context->releaseBlock(out);
            // Outputs already filled keep their blocks here; passAll, called from process after
            // the failure, releases them.
            context->releaseBlock(level);
            return false;
        }
        outputs[i].blockRef = out;
    }
    context->releaseBlock(level);
    return true;
}

void CModLevelerModule::process() {
    // Unbound, unlinked, without inputs, or after a failed linkLevels, every output passes its
    // input through.
    if (!isBound() || !settings.linked || inputCount <= 0 || !linkLevels())
        passAll();
}

// The terminal for this module (declared in CModLeveler.h).
template class CAudioProcessTerminal<CModLevelerModule>;

} // namespace kor
