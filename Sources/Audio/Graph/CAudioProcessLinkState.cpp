/*
 * Initialises link-state definitions from their "param" attribute and keeps a run-time link state
 * in step with that parameter. update filters changes by group, copies each accepted change into
 * its storage and turns the first value into a state number.
 */
#include "Audio/Graph/CAudioProcessLinkState.h"

#include "Audio/Graph/CAudioProcessBypassState.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Core/System/CErrorCodeInfo.h"

#include <cmath>

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/CAudioProcessLinkStateDef")

CObject* CAudioProcessLinkStateDef::create(const CObjectHandlers* handlers) {
    auto* def = new CAudioProcessLinkStateDef;
    def->setHandlers(handlers);
    return def;
}

unsigned long CAudioProcessLinkStateDef::init() {
    const unsigned long error = CObject::init();
    if (error)
        return thisSource.at(getFullName()).passOn(error);
    param = getStringAttribute("param", CString());
    if (param.empty())
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioProcessLinkStateDef_init Invalid parameter name specified.");
    return 0;
}

int32_t CAudioProcessLinkState::update(const CAudioParamChangeData& change) {
    // The reset group reaches every state, whatever its groupIndex.
    if (change.group != groupIndex && change.group != CAudioParamChangeData::kResetGroup)
        return 0;
    storage.setElements(change);
    int32_t next = kNoState;
    if (storage.infoSet) {
        // Halves away from zero; a value that is no whole number within 32 bits
        // (not a number, or huge) selects nothing rather than overflow.
        const double rounded = std::round(CAudioProcessBypassState::readValue(storage, groupIndex, 0));
        // For example, 2.5 selects 3 and -2.5 selects -3, while 3e10 leaves kNoState.
        if (rounded >= -2147483648.0 && rounded <= 2147483647.0)
            next = static_cast<int32_t>(rounded);
    }
    // An unchanged state returns 0 even though the storage has taken the change.
    if (next == state)
        return 0;
    state = next;
    return 1;
}

} // namespace kor
