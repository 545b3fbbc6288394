/*
 * Evaluates a bypass condition at run time from two parameter storages. update() routes each
 * parameter change into storage or andStorage when its group concerns this state. isEnabled()
 * reads the watched value, and the second one when andStorage has a parameter, through readValue.
 * It tests them against the definition's ranges or fixed values and then applies the inversion.
 */
#include "Audio/Graph/CAudioProcessBypassState.h"

#include "Audio/Graph/CAudioProcessBypassStateDef.h"
#include "Audio/Params/CAudioParamChangeData.h"

namespace kor {

double CAudioProcessBypassState::readValue(const CAudioParamStorage& storage, int group, int element) {
    if (!storage.infoSet)
        return 0.0;
    if (group >= 0 && element >= 0 && group < storage.getGroupCount() && element < storage.getElementCount(group)) {
        const double* values = storage.getGroupValues(group);
        if (values != nullptr)
            return values[static_cast<long long>(element) * storage.info.elementSize];
    }
    // An out-of-layout group or element, or a group without values, falls back to the defaults.
    const double* fallback = storage.getDefElement(element >= 0 ? element : 0);
    return fallback != nullptr ? fallback[0] : 0.0;
}

bool CAudioProcessBypassState::update(const CAudioParamChangeData& change, bool toAndStorage) {
    const int32_t g = change.group;
    const bool applies = g == groupIndex || (g == 0 && (def->isGroup0 || def->isAndGroup0)) ||
                         g == CAudioParamChangeData::kResetGroup;
    if (!applies)
        return false;
    (toAndStorage ? andStorage : storage).setElements(change);
    return true;
}

bool CAudioProcessBypassState::isEnabled(int element) const {
    // A definition that is not multiband always reads element 0, so every element gets the same
    // answer.
    const int e = def->isMultiband ? element : 0;
    const double p = readValue(storage, def->isGroup0 ? 0 : groupIndex, e);
    bool condition;
    if (andStorage.param != nullptr) {
        const double q = readValue(andStorage, def->isAndGroup0 ? 0 : groupIndex, e);
        // Ranges are used only when both were parsed. init rejects a second parameter with just
        // one range, so otherwise both sides compare fixed values.
        if (def->range.isValid && def->andRange.isValid)
            condition = def->range.contains(p) && def->andRange.contains(q);
        else
            condition = CAudioProcessBypassStateDef::matchesValue(p, def->value) &&
                        CAudioProcessBypassStateDef::matchesValue(q, def->andValue);
    } else if (def->range.isValid) {
        condition = def->range.contains(p);
    } else {
        condition = CAudioProcessBypassStateDef::matchesValue(p, def->value);
    }
    return def->isInverted ? !condition : condition;
}

} // namespace kor
