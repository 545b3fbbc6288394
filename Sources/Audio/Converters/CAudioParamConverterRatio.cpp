/*
 * Converts ratio parameters, whose real value is a slope, to and from "a:b" texts. convertRatio
 * parses for both string conversions. The text puts the 1 on the side chosen by the size of the
 * slope. Automation maps linearly between the arctangents of the range ends, so the two automation
 * methods invert each other.
 */
#include "Audio/Converters/CAudioParamConverterRatio.h"

#include <cmath>

#include "Core/Foundation/CArray.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/Converters/CAudioParamConverterRatio")

CObject* CAudioParamConverterRatio::create(const CObjectHandlers* handlers) {
    CAudioParamConverterRatio* object = new CAudioParamConverterRatio;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioParamConverterRatio::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(getFullName()).passOn(error);
    // At least 1 decimal is required, because the larger ratios are written with one decimal
    // fewer.
    return readDecimals(
        m_decimals, 1, thisSource,
        "@korstr_CAudioParamConverterRatio_init_InvalidDecimals Invalid decimals %1 specified.");
}

bool CAudioParamConverterRatio::convertRatio(const CString& text, double& value) const {
    CStructArray<CString, 32> pieces;
    text.split(pieces, ':', true);
    // Only "a" or "a:b" is accepted; any other number of pieces rejects the text.
    if (pieces.getCount() != 1 && pieces.getCount() != 2)
        return false;
    double first = 0.0;
    double second = 1.0;
    if (!parseNumber(pieces[0].trim(), first))
        return false;
    if (pieces.getCount() == 2 && !parseNumber(pieces[1].trim(), second))
        return false;
    // A first part of 0 would divide by zero below.
    if (first == 0.0)
        return false;
    value = second / first;
    if (std::fabs(value - 1.0) < 0.001)
        value = 0.999;
    return true;
}

double CAudioParamConverterRatio::convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                                                      bool* ok) const {
    double value = 0.0;
    const bool accepted = convertRatio(text, value);
    if (ok != nullptr)
        *ok = accepted;
    return accepted ? clampToRange(info, position, value) : getMinValue(info, position);
}

double CAudioParamConverterRatio::convertStringToRealInit(const CAudioParamInfo* info, int position,
                                                          const CString& text, bool* ok) const {
    double value = 0.0;
    const bool accepted = convertRatio(text, value);
    if (ok != nullptr)
        *ok = accepted;
    return accepted ? value : 0.5;
}

CString CAudioParamConverterRatio::convertRealToString(const CAudioParamInfo* info, int position, double value,
                                                       const CAudioParamData* items, int form) const {
    if (std::isnan(value))
        return CString("nan");
    const int decimals = form == kFormShort ? 1 : m_decimals;
    // Rounded values compared as doubles: 1000 / 0 is infinite, which still orders.
    const double n = std::round(1000.0 / value);
    // Example with 1 decimal: 0.25 gives n = 4000 and reads "4.0:1". 0.05 gives n = 20000 and
    // reads "20:1", with one decimal fewer.
    if (n > 1000.0)
        return ftos(1.0 / value, n > 9999.0 ? decimals - 1 : decimals) + ":1";
    const double m = std::round(value * 10.0);
    // Example: 4 reads "1:4.0". From 9.95 on, value x 10 rounds past 99 and one decimal is
    // dropped, so 20 reads "1:20".
    return CString("1:") + ftos(value, m > 99.0 ? decimals - 1 : decimals);
}

double CAudioParamConverterRatio::convertAutomationToReal(const CAudioParamInfo* info, int position,
                                                          double automation) const {
    const double a = std::atan(getMinValue(info, position));
    const double b = std::atan(getMaxValue(info, position));
    if (b - a == 0.0)
        return getMinValue(info, position);
    // Example: a range of 0 to 1 spans atan 0 to pi/4, so automation 0.5 gives tan(pi/8) = 0.414.
    // A one-value range gives its minimum.
    return std::tan(a + automation * (b - a));
}

double CAudioParamConverterRatio::convertRealToAutomation(const CAudioParamInfo* info, int position,
                                                          double value) const {
    const double a = std::atan(getMinValue(info, position));
    const double b = std::atan(getMaxValue(info, position));
    // A range of one value (or of two the arc tangent no longer tells apart)
    // leaves nothing to map: automation 0, never a division by zero.
    if (b - a == 0.0)
        return 0.0;
    return (std::atan(value) - a) / (b - a);
}

} // namespace kor
