/*
 * Converts plain numbers to and from text unchanged, using the decimals read by init. Typed values
 * are clamped to the position's range except while initialising.
 */
#include "Audio/Converters/CAudioParamConverterReal.h"

#include "Core/System/CErrorCodeInfo.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/Converters/CAudioParamConverterReal")

CObject* CAudioParamConverterReal::create(const CObjectHandlers* handlers) {
    CAudioParamConverterReal* object = new CAudioParamConverterReal;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioParamConverterReal::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(getFullName()).passOn(error);
    // The 0 is the lowest count accepted; an invalid "decimals" fails with the message below.
    return readDecimals(
        m_decimals, 0, thisSource,
        "@korstr_CAudioParamConverterReal_init_InvalidDecimals Invalid decimals %1 specified.");
}

double CAudioParamConverterReal::convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                                                     bool* ok) const {
    double value = 0.0;
    const bool accepted = parseNumber(text, value);
    if (ok != nullptr)
        *ok = accepted;
    // A rejected text gives the range minimum and sets ok to false when ok is given.
    return accepted ? clampToRange(info, position, value) : getMinValue(info, position);
}

double CAudioParamConverterReal::convertStringToRealInit(const CAudioParamInfo* info, int position,
                                                         const CString& text, bool* ok) const {
    double value = 0.0;
    const bool accepted = parseNumber(text, value);
    if (ok != nullptr)
        *ok = accepted;
    // This does not clamp while initialising, and a rejected text gives 0.0.
    return accepted ? value : 0.0;
}

CString CAudioParamConverterReal::convertRealToString(const CAudioParamInfo* info, int position, double value,
                                                      const CAudioParamData* items, int form) const {
    // With 2 decimals, 3.14159 reads "3.14"; the short form drops all decimals.
    return ftos(value, form == kFormShort ? 0 : m_decimals);
}

} // namespace kor
