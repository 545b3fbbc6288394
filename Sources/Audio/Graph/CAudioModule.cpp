/*
 * Default behaviour and helpers shared by terminal-module instances: parameter registration with
 * the owning terminal, per-group and per-element parameter reads, and a kernel step that falls
 * back to passing the input through.
 */
#include "Audio/Graph/CAudioModule.h"

#include "Audio/Graph/CAudioProcessTerminalBase.h"

namespace kor {

CAudioModule::CAudioModule() {
    for (int32_t*& f : changedFlags)
        f = nullptr;
    for (CAudioBlockSlot& s : inputs)
        s = nullptr;
}

CAudioModule::~CAudioModule() = default;

void CAudioModule::regParam0() {}

void CAudioModule::getNUVAKFunc0() {}

bool CAudioModule::registerParam(int slot, CAudioParamStorageP*& storage, int32_t& flag) {
    if (slot < 0 || slot >= kMaxSlots || owner == nullptr)
        return false;
    changedFlags[slot] = &flag;
    owner->regModuleParam(slot, storage);
    return true;
}

// Group and element become 0 for a storage marked so. With both in range, element e of group g
// sits at e × elementSize in the group's values, e.g. e 2 with size 3 reads index 6. Otherwise the
// first value of default element e (0 when e is negative) is taken.
double CAudioModule::getParamValue(const CAudioParamStorageP* storage, double fallback) const {
    if (storage == nullptr || !storage->infoSet)
        return fallback;
    const int g = storage->isGroup0 ? 0 : groupIndex;
    const int e = storage->isElement0 ? 0 : elementIndex;
    if (g >= 0 && e >= 0 && g < storage->getGroupCount() && e < storage->getElementCount(g)) {
        const double* values = storage->getGroupValues(g);
        if (values != nullptr)
            return values[static_cast<long long>(e) * storage->info.elementSize];
    }
    const double* element = storage->getDefElement(e >= 0 ? e : 0);
    return element != nullptr ? element[0] : fallback;
}

void CAudioModule::processOrPass(int k, int32_t kernelIndex, double param) {
    if (kernelIndex != -1 && context != nullptr && context->entry(kernelIndex) != nullptr) {
        const int32_t in = inputRef(k);
        if (in != -1) {
            const int32_t out = acquireOutput(k);
            if (out != -1) {
                if (runKernel(kernelIndex, param, {out, in}))
                    return;
                // The unused output block is released and the record cleared before passThrough
                // fills it with the input.
                context->releaseBlock(out);
                outputs[k].blockRef = -1;
            }
        }
    }
    passThrough(k);
}

} // namespace kor
