/*
 * Typed texts go through the plain number grammar and are clamped into the position's range, with
 * a rejected text giving the range's minimum. Definition texts are not clamped and fall back to
 * 0.001. Display ignores the form and the items and always uses two decimals. Automation uses the
 * base's quadratic helpers.
 */
#include "Audio/Converters/CAudioParamConverterBW.h"

namespace kor {

CObject* CAudioParamConverterBW::create(const CObjectHandlers* handlers) {
    CAudioParamConverterBW* object = new CAudioParamConverterBW;
    object->setHandlers(handlers);
    return object;
}

double CAudioParamConverterBW::convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                                                   bool* ok) const {
    double value = 0.0;
    const bool accepted = parseNumber(text, value);
    if (ok != nullptr)
        *ok = accepted;
    // Example: in a range of 0.01 to 4, "9" gives 4 with ok true, and "abc" gives 0.01 with ok
    // false.
    return accepted ? clampToRange(info, position, value) : getMinValue(info, position);
}

double CAudioParamConverterBW::convertStringToRealInit(const CAudioParamInfo* info, int position, const CString& text,
                                                       bool* ok) const {
    double value = 0.0;
    const bool accepted = parseNumber(text, value);
    if (ok != nullptr)
        *ok = accepted;
    return accepted ? value : 0.001;
}

CString CAudioParamConverterBW::convertRealToString(const CAudioParamInfo* info, int position, double value,
                                                    const CAudioParamData* items, int form) const {
    // form, info and items go unused, so the full, short and host readouts are the same text.
    return ftos(value, 2);
}

double CAudioParamConverterBW::convertAutomationToReal(const CAudioParamInfo* info, int position,
                                                       double automation) const {
    // In a range of 0 to 4, automation 0.5 gives 1 octave, and the inverse maps 1 back to 0.5.
    return quadraticAutomationToReal(info, position, automation);
}

double CAudioParamConverterBW::convertRealToAutomation(const CAudioParamInfo* info, int position,
                                                       double value) const {
    return quadraticRealToAutomation(info, position, value);
}

} // namespace kor
