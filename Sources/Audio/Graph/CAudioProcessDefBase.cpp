#include "Audio/Graph/CAudioProcessDefBase.h"

#include "Core/System/CErrorCodeInfo.h"

#include <cstdio>

namespace kor {

namespace {
const char* const kLocation = "Sources/Audio/CAudioProcessDefBase";

int32_t flag(const CObject& object, const char* attribute, bool fallback) {
    return object.getBoolAttribute(attribute, fallback) ? 1 : 0;
}
} // namespace

CAudioProcessDefBase::~CAudioProcessDefBase() = default;

unsigned long CAudioProcessDefBase::init() {
    const unsigned long error = CObject::init();
    if (error)
        return createErrorCode(error, kLocation, __LINE__, getFullName());
    multibandFreqParam = getStringAttribute("multiband-freq-param");
    multibandCountParam = getStringAttribute("multiband-count-param");
    stackParam = getStringAttribute("stack-param");
    isStacked = flag(*this, "is-stacked", false);
    isSmoothUpdate = flag(*this, "is-smooth-update", false);
    stackIndexShift = getIntAttribute("stack-index-shift", 0);
    isMultiband = flag(*this, "is-multiband", false);
    isWhole = flag(*this, "is-whole", false);
    isTerminalWhole = flag(*this, "is-terminal-whole", false);
    isGrouped = flag(*this, "is-grouped", false);
    isPrototype = flag(*this, "is-prototype", false);
    isOutOfOrder = flag(*this, "is-outoforder", false);
    isGroup0 = flag(*this, "is-group0", false);
    isElement0 = flag(*this, "is-element0", false);
    bypassStateId = getIntAttribute("bypass-state-id", -1);
    useAllParamGroups = flag(*this, "use-all-param-groups", false);
    useAllParamElements = flag(*this, "use-all-param-elements", false);
    useTimeShift = flag(*this, "use-time-shift", true);
    isWeightedInput = flag(*this, "is-weighted-input", false);
    if (stackIndexShift < 0) {
        char shift[16];
        std::snprintf(shift, sizeof shift, "%d", static_cast<int>(stackIndexShift));
        return createErrorCode(0, kLocation, __LINE__, getFullName(),
                               "@korstr_CAudioProcessDefBase_init_InvalidStackIndexShift "
                               "Invalid stack index shift value '%1' specified.",
                               shift);
    }
    return 0;
}

CString CAudioProcessDefBase::expandParamName(const CString& paramName, const CString& base) const {
    const int length = paramName.length();
    if (length > 0 && paramName.charAt(0) == '/')
        return paramName.substr(1, length - 1);
    CString result(base);
    int start = 0;
    while (start < length && paramName.charAt(start) == '^') {
        int dot = result.length() - 1;
        while (dot >= 0 && result.charAt(dot) != '.')
            --dot;
        result = dot >= 0 ? result.substr(0, dot) : CString();
        ++start;
    }
    if (start == length)
        return result;
    const CString rest = paramName.substr(start, length - start);
    if (rest.charAt(0) != '.')
        result.append(".");
    result.append(rest);
    return result;
}

} // namespace kor
