/*
 * Frequencies in hertz. Display picks its precision by magnitude, and from 1000 up shows thousands
 * with a "k" suffix. Typed and definition texts use the base number grammar, where a final "k" or
 * "K" multiplies by 1000. Typed values are clamped into the range, and a rejected one gives the
 * minimum. Definition values are not clamped and fall back to 0. Automation is logarithmic over
 * ranges with both ends positive.
 */
#include "Audio/Converters/CAudioParamConverterFreq.h"

#include <cmath>

#include "Audio/Params/CAudioParamInfo.h"

namespace kor {

CObject* CAudioParamConverterFreq::create(const CObjectHandlers* handlers) {
    CAudioParamConverterFreq* object = new CAudioParamConverterFreq;
    object->setHandlers(handlers);
    return object;
}

CString CAudioParamConverterFreq::convertRealToStringS(double f, int form) {
    // Infinities and NaN skip every threshold and get no suffix.
    if (!std::isfinite(f))
        return ftos(f, 0);
    // The thresholds compare rounded values as doubles, which holds for any finite
    // frequency (an integer conversion would not).
    CString text;
    bool thousands = false;
    if (form == kFormShort) {
        // Short form examples: 440 (round(4400) <= 9999) shows whole hertz. 1500 (round(15000) <=
        // 99999) shows thousands with one decimal. 12000 shows whole thousands.
        if (std::round(f * 10.0) <= 9999.0) {
            text = ftos(f, 0);
        } else if (std::round(f * 10.0) <= 99999.0) {
            text = ftos(f * 0.001, 1);
            thousands = true;
        } else {
            text = ftos(f * 0.001, 0);
            thousands = true;
        }
    } else if (std::round(f * 10.0) <= 999.0) {
        text = ftos(f, 1);
    } else if (std::round(f) <= 999.0) {
        text = ftos(f, 0);
    } else if (std::round(f * 0.1) <= 999.0) {
        text = ftos(f * 0.001, 2);
        thousands = true;
    } else {
        text = ftos(f * 0.001, 1);
        thousands = true;
    }
    if (thousands)
        text = text + 'k';
    return text;
}

bool CAudioParamConverterFreq::parseFrequency(const CString& text, double& value) {
    const int length = text.length();
    // Only the last character is checked for the suffix. "1.5k" parses "1.5" and gives 1500, and
    // "k" alone parses the empty text and gives 0.
    const bool suffix = length > 0 && (text.charAt(length - 1) == 'k' || text.charAt(length - 1) == 'K');
    if (!parseNumber(text, 0, suffix ? length - 1 : length, value))
        return false;
    if (suffix)
        value *= 1000.0;
    return true;
}

double CAudioParamConverterFreq::convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                                                     bool* ok) const {
    double value = 0.0;
    const bool accepted = parseFrequency(text, value);
    if (ok != nullptr)
        *ok = accepted;
    // A rejected text gives the minimum as stored, without clamping.
    return accepted ? clampToRange(info, position, value) : getMinValue(info, position);
}

double CAudioParamConverterFreq::convertStringToRealInit(const CAudioParamInfo* info, int position,
                                                         const CString& text, bool* ok) const {
    double value = 0.0;
    const bool accepted = parseFrequency(text, value);
    if (ok != nullptr)
        *ok = accepted;
    // A definition text is not clamped, and a rejected one gives 0 Hz.
    return accepted ? value : 0.0;
}

CString CAudioParamConverterFreq::convertRealToString(const CAudioParamInfo* info, int position, double value,
                                                      const CAudioParamData* items, int form) const {
    // The range is not consulted, so the text depends only on the value and the form.
    return convertRealToStringS(value, form);
}

double CAudioParamConverterFreq::convertAutomationToReal(const CAudioParamInfo* info, int position,
                                                         double automation) const {
    // Over a range of 20 to 20000 Hz, automation 0.5 gives about 632.5 Hz. A range with an end of
    // 0 or below is mapped linearly instead.
    return logAutomationToReal(info, position, automation);
}

double CAudioParamConverterFreq::convertRealToAutomation(const CAudioParamInfo* info, int position,
                                                         double value) const {
    return logRealToAutomation(info, position, value);
}

} // namespace kor
