/*
 * Converts gain parameters between linear factors and decibel texts. Typed decibels become exp(dB
 * x ln 10 / 20), factors read as 20 x log10 of themselves, and automation uses the base class's
 * logarithmic mapping. init must run first, because the full-form text uses the decimals it reads.
 */
#include "Audio/Converters/CAudioParamConverterGain.h"

#include <cmath>

#include "Audio/Params/CAudioParamInfo.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/Converters/CAudioParamConverterGain")

CObject* CAudioParamConverterGain::create(const CObjectHandlers* handlers) {
    CAudioParamConverterGain* object = new CAudioParamConverterGain;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioParamConverterGain::init() {
    // A base failure is passed on under this object's full name, and the decimals are then not
    // read.
    if (unsigned long error = CObject::init())
        return thisSource.at(getFullName()).passOn(error);
    // The 0 is the lowest count accepted; an invalid "decimals" fails with the message below.
    return readDecimals(
        m_decimals, 0, thisSource,
        "@korstr_CAudioParamConverterGain_init_InvalidDecimals Invalid decimals %1 specified.");
}

double CAudioParamConverterGain::convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                                                     bool* ok) const {
    double decibels = 0.0;
    const bool accepted = parseNumber(text, decibels);
    if (ok != nullptr)
        *ok = accepted;
    if (!accepted)
        return getMinValue(info, position);
    // Example: "-6" gives exp(-0.6908) = 0.501, which is then held to the position's range. A
    // rejected text gives the range minimum.
    return clampToRange(info, position, std::exp(decibels * kNepersPerDecibel));
}

double CAudioParamConverterGain::convertStringToRealInit(const CAudioParamInfo* info, int position,
                                                         const CString& text, bool* ok) const {
    double decibels = 0.0;
    const bool accepted = parseNumber(text, decibels);
    if (ok != nullptr)
        *ok = accepted;
    // Unlike the call above, this does not clamp, and a rejected text gives 1.0, the factor of 0
    // dB.
    return accepted ? std::exp(decibels * kNepersPerDecibel) : 1.0;
}

CString CAudioParamConverterGain::convertRealToString(const CAudioParamInfo* info, int position, double value,
                                                      const CAudioParamData* items, int form) const {
    if (std::isnan(value))
        return CString("nan");
    // Silence (and a factor below it) has no finite decibel value.
    if (!(value > 0.0))
        return CString("-inf");
    // Example: 0.5 gives ln 0.5 x 8.686 = -6.02 dB, shown with m_decimals decimals, or as "-6" in
    // the short form.
    return ftos(std::log(value) * kDecibelsPerNeper, form == kFormShort ? 0 : m_decimals);
}

double CAudioParamConverterGain::convertAutomationToReal(const CAudioParamInfo* info, int position,
                                                         double automation) const {
    return logAutomationToReal(info, position, automation);
}

double CAudioParamConverterGain::convertRealToAutomation(const CAudioParamInfo* info, int position,
                                                         double value) const {
    return logRealToAutomation(info, position, value);
}

} // namespace kor
