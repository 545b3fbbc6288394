/*
 * Converts fractions to and from percent texts by a factor of 100, and clamps typed values to the
 * position's range except while initialising.
 */
#include "Audio/Converters/CAudioParamConverterPercent.h"

namespace kor {

CObject* CAudioParamConverterPercent::create(const CObjectHandlers* handlers) {
    CAudioParamConverterPercent* object = new CAudioParamConverterPercent;
    object->setHandlers(handlers);
    return object;
}

double CAudioParamConverterPercent::convertStringToReal(const CAudioParamInfo* info, int position,
                                                        const CString& text, bool* ok) const {
    double percent = 0.0;
    const bool accepted = parseNumber(text, percent);
    if (ok != nullptr)
        *ok = accepted;
    // Example: "25" gives 0.25, held to the range; a rejected text gives the range minimum.
    return accepted ? clampToRange(info, position, percent * 0.01) : getMinValue(info, position);
}

double CAudioParamConverterPercent::convertStringToRealInit(const CAudioParamInfo* info, int position,
                                                            const CString& text, bool* ok) const {
    double percent = 0.0;
    const bool accepted = parseNumber(text, percent);
    if (ok != nullptr)
        *ok = accepted;
    // This does not clamp, and a rejected text gives 0.0.
    return accepted ? percent * 0.01 : 0.0;
}

CString CAudioParamConverterPercent::convertRealToString(const CAudioParamInfo* info, int position, double value,
                                                         const CAudioParamData* items, int form) const {
    // 0.25 reads "25.0" in the full form and "25" in the short form.
    return ftos(value * 100.0, form == kFormShort ? 0 : 1);
}

} // namespace kor
