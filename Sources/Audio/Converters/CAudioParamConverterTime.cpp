/*
 * Converts times in seconds to and from a display unit set by "scale" (display = real / scale).
 * init must run before use, as every conversion reads the attributes it sets. The text picks its
 * decimals from the form and the rounded display size. Automation is logarithmic with "is-log",
 * otherwise linear with "is-exact", otherwise quadratic.
 */
#include "Audio/Converters/CAudioParamConverterTime.h"

#include <cmath>

#include "Core/System/CErrorCodeInfo.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/Converters/CAudioParamConverterTime")

namespace {
// Matches the member's default, so a definition without "scale" shows milliseconds.
constexpr double kDefaultScale = 0.001;
} // namespace

CObject* CAudioParamConverterTime::create(const CObjectHandlers* handlers) {
    CAudioParamConverterTime* object = new CAudioParamConverterTime;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioParamConverterTime::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(getFullName()).passOn(error);
    m_isLog = getBoolAttribute(CString("is-log"), false);
    m_scale = getDoubleAttribute(CString("scale"), kDefaultScale);
    m_isExact = getBoolAttribute(CString("is-exact"), false);
    m_isPrecise = getBoolAttribute(CString("is-precise"), false);
    // Once the base init has passed, init always succeeds; missing attributes take the defaults
    // given here.
    return 0;
}

double CAudioParamConverterTime::convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                                                     bool* ok) const {
    double display = 0.0;
    const bool accepted = parseNumber(text, display);
    if (ok != nullptr)
        *ok = accepted;
    // Example with scale 0.001: "250" gives 0.25 s, held to the range. A rejected text gives the
    // range minimum.
    return accepted ? clampToRange(info, position, display * m_scale) : getMinValue(info, position);
}

double CAudioParamConverterTime::convertStringToRealInit(const CAudioParamInfo* info, int position,
                                                         const CString& text, bool* ok) const {
    double display = 0.0;
    const bool accepted = parseNumber(text, display);
    if (ok != nullptr)
        *ok = accepted;
    // This does not clamp while initialising, and a rejected text gives 0.0.
    return accepted ? display * m_scale : 0.0;
}

CString CAudioParamConverterTime::convertRealToString(const CAudioParamInfo* info, int position, double value,
                                                      const CAudioParamData* items, int form) const {
    const double display = value / m_scale;
    if (!std::isfinite(display))
        return ftos(display, 0);
    const int precise = m_isPrecise ? 1 : 0;
    // The decimals follow the rounded magnitude, compared as a double.
    const double magnitude = std::round(std::fabs(display));
    // Short form at scale 0.001: 0.0052 s reads "5.2", 0.0452 s reads "45", and 1.5 s reads
    // "1.5*".
    if (form == kFormShort) {
        if (magnitude <= 9.0)
            return ftos(display, 1);
        if (magnitude <= 99.0)
            return ftos(display, 0);
        // Thousands of the display unit (seconds for milliseconds), marked with "*".
        return ftos(value * 0.001 / m_scale, 1) + '*';
    }
    // Full form: 9.4 rounds to 9 and keeps 2 decimals, while 9.6 rounds to 10 and gets 1. With
    // is-exact, 2 decimals are kept at any size. is-precise adds one to each count, so 250 reads
    // "250" without it and "250.0" with it.
    if (m_isExact || magnitude <= 9.0)
        return ftos(display, 2 + precise);
    if (magnitude <= 99.0)
        return ftos(display, 1 + precise);
    return ftos(display, precise);
}

double CAudioParamConverterTime::convertAutomationToReal(const CAudioParamInfo* info, int position,
                                                         double automation) const {
    // is-log takes precedence over is-exact when both are set.
    if (m_isLog)
        return logAutomationToReal(info, position, automation);
    if (m_isExact)
        return linearAutomationToReal(info, position, automation);
    return quadraticAutomationToReal(info, position, automation);
}

double CAudioParamConverterTime::convertRealToAutomation(const CAudioParamInfo* info, int position,
                                                         double value) const {
    if (m_isLog)
        return logRealToAutomation(info, position, value);
    if (m_isExact)
        return linearRealToAutomation(info, position, value);
    return quadraticRealToAutomation(info, position, value);
}

} // namespace kor
