/*
 * The base converter's shared arithmetic. A position's range ends come from the description's
 * minValues and maxValues, with 0.0 for a missing position. One number grammar serves every typed
 * and definition text. Three automation mappings, linear, quadratic and logarithmic, map
 * automation 0 to the stored minimum and 1 to the stored maximum. Subclasses pick one of these for
 * their virtual automation pair, and the base virtuals use the linear one.
 */
#include "Audio/Converters/CAudioParamConverter.h"

#include <cmath>
#include <cstdint>

#include "Audio/Params/CAudioParamInfo.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/CAudioParamConverter")

namespace {

bool rangeAvailable(const CAudioParamInfo* info, int position) {
    // Both arrays must hold the position. A null description, a negative position or a short array
    // makes the ends 0.0.
    return info != nullptr && position >= 0 && position < info->minValues.getCount() &&
           position < info->maxValues.getCount();
}

bool isDigit(int32_t c) { return c >= '0' && c <= '9'; }

} // namespace

unsigned long CAudioParamConverter::initChilds() {
    // A child initialisation error is passed on tagged with this object's full name, and the label
    // is then left unread.
    if (unsigned long error = CObject::initChilds())
        return thisSource.at(getFullName()).passOn(error);
    m_label = getStringAttribute(CString("label"));
    return 0;
}

unsigned long CAudioParamConverter::readDecimals(int32_t& decimals, int minimum, const CErrorSource& source,
                                                 CErrorMessage message) {
    const CString name("decimals");
    // The default of -1 makes a missing or unreadable attribute fail for any minimum of 0 or more.
    // Both bounds are inclusive: a minimum of 0 accepts 0 to 10.
    decimals = getIntAttribute(name, -1);
    if (decimals >= minimum && decimals <= 10)
        return 0;
    return source.at(getFullName()).raise(message, getStringAttribute(name));
}

double CAudioParamConverter::convertAutomationToReal(const CAudioParamInfo* info, int position,
                                                     double automation) const {
    return linearAutomationToReal(info, position, automation);
}

double CAudioParamConverter::convertRealToAutomation(const CAudioParamInfo* info, int position, double value) const {
    return linearRealToAutomation(info, position, value);
}

// --- Number syntax ---

bool CAudioParamConverter::parseNumber(const CString& text, double& value) {
    // The whole text is parsed, so the empty text gives 0 and is accepted.
    return parseNumber(text, 0, text.length(), value);
}

// Example "-12,5": the sign is taken, the integer is 12, the separator is skipped, the numerator
// is 5 and the denominator 10, giving -12.5. A lone "-" gives -0.0, ".5" gives 0.5 and "5." gives
// 5.
bool CAudioParamConverter::parseNumber(const CString& text, int begin, int end, double& value) {
    constexpr int64_t kIntegerLimit = INT64_MAX;
    constexpr int64_t kDenominatorLimit = 1000000000000000000LL; // 10^18
    int i = begin;
    bool negative = false;
    if (i < end && text.charAt(i) == '-') {
        negative = true;
        ++i;
    }
    int64_t integer = 0;
    for (; i < end && isDigit(text.charAt(i)); ++i) {
        const int digit = text.charAt(i) - '0';
        // This is the test integer * 10 + digit > INT64_MAX, rearranged so it cannot overflow.
        // With integer 922337203685477580 the digit 7 passes, reaching INT64_MAX exactly, while 8
        // is refused.
        if (integer > (kIntegerLimit - digit) / 10)
            return false;
        integer = integer * 10 + digit;
    }
    int64_t numerator = 0;
    int64_t denominator = 1;
    if (i < end && (text.charAt(i) == '.' || text.charAt(i) == ',')) {
        ++i;
        if (i < end) {
            // Once text follows the separator, it must begin with a digit. So "1." is accepted but
            // "1.x" is refused.
            if (!isDigit(text.charAt(i)))
                return false;
            for (; i < end && isDigit(text.charAt(i)); ++i) {
                // Digits beyond the 18th lie below the precision of a double.
                if (denominator < kDenominatorLimit) {
                    numerator = numerator * 10 + (text.charAt(i) - '0');
                    denominator *= 10;
                }
            }
        }
    }
    // Anything left unread, such as a second separator, a space or a letter, refuses the whole
    // text.
    if (i < end)
        return false;
    // An integer part above 2^53 already rounds when it is converted to double.
    const double sum = static_cast<double>(integer) + static_cast<double>(numerator) / static_cast<double>(denominator);
    value = negative ? -sum : sum;
    return true;
}

// --- Ranges ---

double CAudioParamConverter::getMinValue(const CAudioParamInfo* info, int position) {
    return rangeAvailable(info, position) ? info->minValues[position] : 0.0;
}

double CAudioParamConverter::getMaxValue(const CAudioParamInfo* info, int position) {
    return rangeAvailable(info, position) ? info->maxValues[position] : 0.0;
}

double CAudioParamConverter::clampToRange(const CAudioParamInfo* info, int position, double value) {
    const double a = getMinValue(info, position);
    const double b = getMaxValue(info, position);
    // The ends may be stored in either order. With a minimum of 10, a maximum of 0 and a value of
    // 12, the result is 10.
    const double lower = a < b ? a : b;
    const double upper = a < b ? b : a;
    if (value < lower)
        return lower;
    if (value > upper)
        return upper;
    return value;
}

// --- Automation mappings ---

double CAudioParamConverter::linearAutomationToReal(const CAudioParamInfo* info, int position, double automation) {
    const double min = getMinValue(info, position);
    const double max = getMaxValue(info, position);
    // Example: a range of 20 to 20000 at automation 0.5 gives 10010. Automation outside 0 to 1
    // extrapolates and is not clamped.
    return min + (max - min) * automation;
}

double CAudioParamConverter::linearRealToAutomation(const CAudioParamInfo* info, int position, double value) {
    const double min = getMinValue(info, position);
    const double max = getMaxValue(info, position);
    // A range of one value leaves nothing to map: automation 0, never 0 / 0.
    if (max - min == 0.0)
        return 0.0;
    // This is the inverse of the mapping above: 10010 in 20 to 20000 gives 0.5.
    return (value - min) / (max - min);
}

double CAudioParamConverter::quadraticAutomationToReal(const CAudioParamInfo* info, int position,
                                                       double automation) {
    const double min = getMinValue(info, position);
    const double max = getMaxValue(info, position);
    // Example: a range of 0 to 4 at automation 0.5 gives 0 + 4 * 0.25 = 1, so the lower quarter of
    // the range takes half the scale.
    return min + (max - min) * automation * automation;
}

double CAudioParamConverter::quadraticRealToAutomation(const CAudioParamInfo* info, int position, double value) {
    const double min = getMinValue(info, position);
    const double max = getMaxValue(info, position);
    if (max - min == 0.0)
        return 0.0;
    // The value 1 in the range 0 to 4 gives sqrt(0.25) = 0.5. fabs keeps the root's argument
    // non-negative for values on the far side of min.
    return std::sqrt(std::fabs((value - min) / (max - min)));
}

double CAudioParamConverter::logAutomationToReal(const CAudioParamInfo* info, int position, double automation) {
    const double min = getMinValue(info, position);
    const double max = getMaxValue(info, position);
    // Both ends must be positive for log(max / min) and log(min) to exist, so any other range
    // falls back to the linear mapping.
    if (!(min > 0.0 && max > 0.0))
        return linearAutomationToReal(info, position, automation);
    const double span = std::log(max / min);
    if (span == 0.0)
        return min;
    // Example: a range of 20 to 20000 gives a span of ln 1000. Automation 0.5 then gives 20 *
    // sqrt(1000), about 632.5, which is the geometric midpoint.
    return std::exp(automation * span + std::log(min));
}

double CAudioParamConverter::logRealToAutomation(const CAudioParamInfo* info, int position, double value) {
    const double min = getMinValue(info, position);
    const double max = getMaxValue(info, position);
    if (!(min > 0.0 && max > 0.0))
        return linearRealToAutomation(info, position, value);
    // Ends so close together that their ratio is 1 span no logarithm.
    const double span = std::log(max / min);
    if (span == 0.0)
        return 0.0;
    // No logarithm: the end of the range that lies nearest to zero.
    if (!(value > 0.0))
        return min <= max ? 0.0 : 1.0;
    // Example: 632.5 in the range 20 to 20000 gives ln(31.6) / ln 1000, about 0.5.
    return std::log(value / min) / span;
}

} // namespace kor
