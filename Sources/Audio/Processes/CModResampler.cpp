/*
 * Builds the oversampling chain as a process sequence of 0 to 3 stages, each made of a rate
 * changer and a filter. init reads "is-upsampler" and resolves the three shared definitions that
 * every stage is made from. update then grows or trims the chain to the count that stagesFor
 * derives from "mode" and "host-mode". addProcessReserve reserves render memory for the largest
 * chain ahead of time, so raising the stage count later finds the memory in place.
 */
#include "Audio/Processes/CModResampler.h"

#include "Core/System/CErrorCodeInfo.h"

#include <cmath>

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/Processes/CModResampler")

namespace {

// Element 0 of group 0, else the first default, else the built-in value; a
// value that is not a number takes the built-in value.
double readFirst(const CAudioParamStorageP* storage, double builtIn) {
    // An unbound storage, or one without a description, gives the built-in value.
    if (storage == nullptr || !storage->infoSet)
        return builtIn;
    double value = builtIn;
    const double* values = storage->getGroupCount() > 0 && storage->getElementCount(0) > 0
                               ? storage->getGroupValues(0)
                               : nullptr;
    if (values != nullptr) {
        value = values[0];
    } else {
        const double* def = storage->getDefElement(0);
        if (def != nullptr)
            value = def[0];
    }
    return std::isnan(value) ? builtIn : value;
}

// lround within lo .. hi (the parameter's range).
int clampRound(double value, int lo, int hi) {
    // Written as !(value > lo) so that NaN also lands on lo. Example: -0.3 gives 0, and 3.6 with
    // hi 3 gives 3.
    if (!(value > lo))
        return lo;
    if (value >= hi)
        return hi;
    return static_cast<int>(std::lround(value));
}

} // namespace

void CModResampler::regParam0() {
    CErrorCodeInfo::release(allocateParam(0, modeStorage, &modeMask));
    CErrorCodeInfo::release(allocateParam(1, hostModeStorage, &hostModeMask));
}

unsigned long CModResampler::init() {
    if (def == nullptr)
        return 0;
    // The three lookups stop at the first failure; definitions found before it stay assigned.
    isUpsampler = def->getBoolAttribute(CString("is-upsampler"), false) ? 1 : 0;
    cptr<const CAudioProcessDefBase*> found;
    unsigned long error = def->findObjectChecked(found, CString(isUpsampler ? "shared::audio.modUpsamplerInterpolator"
                                                                            : "shared::audio.modDownsamplerDecimator"));
    if (error != 0)
        return thisSource.passOn(error);
    rateChangerDef = found;
    error = def->findObjectChecked(found, CString(isUpsampler ? "shared::audio.modUpsamplerFilter1"
                                                              : "shared::audio.modDownsamplerFilter1"));
    if (error != 0)
        return thisSource.passOn(error);
    nearFilterDef = found;
    error = def->findObjectChecked(found, CString(isUpsampler ? "shared::audio.modUpsamplerFilter2"
                                                              : "shared::audio.modDownsamplerFilter2"));
    if (error != 0)
        return thisSource.passOn(error);
    farFilterDef = found;
    return 0;
}

void CModResampler::addProcessReserve(CMemoryBlockReserve& reserve, int32_t copies, int32_t channels,
                                      const CAudioProcessDefBase& definition) {
    const bool upsampler = definition.getBoolAttribute(CString("is-upsampler"), false);
    // Each stage a rate changer and a filter: the one next to the host rate
    // once, the other for the further stages.
    const struct {
        const char* name;
        int32_t perCopy;
    } stages[] = {
        {upsampler ? "shared::audio.modUpsamplerInterpolator" : "shared::audio.modDownsamplerDecimator", kMaxStages},
        {upsampler ? "shared::audio.modUpsamplerFilter1" : "shared::audio.modDownsamplerFilter1", 1},
        {upsampler ? "shared::audio.modUpsamplerFilter2" : "shared::audio.modDownsamplerFilter2", kMaxStages - 1},
    };
    for (const auto& stage : stages) {
        cptr<const CAudioProcessDefBase*> found;
        // A definition that cannot be found is skipped, and its error released, instead of failing
        // the reserve.
        if (unsigned long error = definition.findObjectChecked(found, CString(stage.name))) {
            CErrorCodeInfo::release(error);
            continue;
        }
        if (found != nullptr)
            found->addRenderReserve(reserve, stage.perCopy * copies, channels);
    }
}

int CModResampler::wantedStages() const {
    // Without stored values, mode falls back to 1 ("1x"), which gives 0 stages.
    return stagesFor(readFirst(modeStorage, 1.0), readFirst(hostModeStorage, 0.0));
}

int CModResampler::stagesFor(double mode, double hostMode) {
    // "mode" 0 .. 4 ("Auto;1x;2x;4x;8x"), "host-mode" 0 .. 3.
    const int choice = clampRound(mode, 0, 4);
    // Example: mode 2.6 rounds to 3 ("4x") and gives 2 stages. Mode 0 ("Auto") with host mode 1.7
    // takes round(1.7) = 2 stages.
    if (choice == 0)
        return clampRound(hostMode, 0, kMaxStages);
    return choice - 1;
}

void CModResampler::update() {
    const int stages = wantedStages();
    const CString interpDecim("modInterpDecim");
    const CString filter("modFilter");
    // Each stage is two children. The upsampler trims from the end of the sequence and the
    // downsampler from its front: in both cases the end farthest from the host rate.
    while (getChildCount() > 2 * stages)
        removeProcess(isUpsampler ? getChildCount() - 1 : 0);
    while (getChildCount() < 2 * stages) {
        const int n = getChildCount();
        // Only the first stage (no children yet) gets the near filter; every later stage gets the
        // far one.
        const CAudioProcessDefBase* filterDef = n == 0 ? nearFilterDef : farFilterDef;
        const int before = n;
        if (isUpsampler) {
            insertProcess(n, interpDecim, rateChangerDef, -1);
            insertProcess(getChildCount(), filter, filterDef, -1);
        } else {
            // Inserting at 0 twice leaves the filter ahead of the decimator, so a downsampler
            // stage filters first and then decimates.
            insertProcess(0, interpDecim, rateChangerDef, -1);
            insertProcess(0, filter, filterDef, -1);
        }
        // A stage whose processes cannot be made leaves the chain as short as it is.
        if (getChildCount() != before + 2) {
            // A half-made stage is removed from the same far end, and the loop stops rather than
            // retrying without end.
            while (getChildCount() > before)
                removeProcess(isUpsampler ? getChildCount() - 1 : 0);
            break;
        }
    }
}

} // namespace kor
