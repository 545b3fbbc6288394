/*
 * Parses and checks a bypass-state declaration and provides the tests its run-time state uses.
 * init reads the id and the parameter names. For each parameter it reads either a fixed value or a
 * range, and it rejects inconsistent combinations. CRange::parseRangeStr turns text such as
 * [-10;10;0.5) into whole step counts. contains rounds a value onto the same grid before
 * comparing, so the ends are compared in steps rather than as raw doubles.
 */
#include "Audio/Graph/CAudioProcessBypassStateDef.h"

#include "Core/Foundation/CArray.h"
#include "Core/System/CErrorCodeInfo.h"

#include <cmath>
#include <cstdint>

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/CAudioProcessBypassStateDef")

namespace {

// x / step rounded (halves away from zero) into an int32; false when it does not fit.
bool toSteps(double x, double step, int32_t& out) {
    // Example: x = 0.5 with step 0.01 gives k = 50. The negated test also rejects NaN and
    // infinities.
    const double k = std::round(x / step);
    if (!(k >= static_cast<double>(INT32_MIN) && k <= static_cast<double>(INT32_MAX)))
        return false;
    out = static_cast<int32_t>(k);
    return true;
}
} // namespace

bool CAudioProcessBypassStateDef::CRange::parseRangeStr(const CString& text) {
    const int n = text.length();
    // The shortest accepted text, such as [1;1], has five characters.
    if (n < 5)
        return false;
    const int32_t first = text.charAt(0);
    const int32_t last = text.charAt(n - 1);
    if ((first != '[' && first != '(') || (last != ']' && last != ')'))
        return false;
    CStructArray<CString, 32> pieces;
    // The brackets are stripped and the rest is split at ';'. For example, "[-10;10;0.5)" yields
    // "-10", "10" and "0.5".
    text.substr(1, n - 2).split(pieces, ';', true);
    const int count = pieces.getCount();
    if (count < 2 || count > 3)
        return false;
    const CString lowText = pieces[0].trim();
    const CString highText = pieces[1].trim();
    // Without a third piece the grid is hundredths.
    double newStep = 0.01;
    if (count == 3) {
        bool ok = false;
        newStep = pieces[2].trim().getDouble(0.0, &ok);
        if (!ok || newStep == 0.0 || !std::isfinite(newStep))
            return false;
    }
    // The step is stored before the ends are converted, because toSteps divides by it.
    step = newStep;
    isLowInclusive = first == '[' ? 1 : 0;
    isHighInclusive = last == ']' ? 1 : 0;
    if (lowText.equalsText("*")) {
        isLowOpen = 1;
    } else {
        bool ok = false;
        const double x = lowText.getDouble(0.0, &ok);
        // Example with step 0.5: a low end of -10 becomes -20 steps.
        if (!ok || !toSteps(x, step, low))
            return false;
        isLowOpen = 0;
    }
    if (highText.equalsText("*")) {
        isHighOpen = 1;
        isValid = 1;
        return true;
    }
    bool ok = false;
    const double y = highText.getDouble(0.0, &ok);
    if (!ok || !toSteps(y, step, high))
        return false;
    isHighOpen = 0;
    // An inverted interval is rejected only when both ends are bounded; an open low end accepts
    // any high end.
    if (!isLowOpen && high < low)
        return false;
    isValid = 1;
    return true;
}

bool CAudioProcessBypassStateDef::CRange::contains(double v) const {
    // Example: [0.5;*] with step 0.01 has low = 50. Then v = 0.496 rounds to 50 and passes, while
    // v = 0.494 rounds to 49 and fails.
    const double k = std::round(v / step);
    const bool lowHolds = isLowOpen || (isLowInclusive ? k >= low : k > low);
    const bool highHolds = isHighOpen || (isHighInclusive ? k <= high : k < high);
    return lowHolds && highHolds;
}

// Example: v = 1.05 matches x = 1, and v = 1.2 does not. Because the comparison is negated, a NaN
// difference counts as a match.
bool CAudioProcessBypassStateDef::matchesValue(double v, double x) { return !(std::fabs(v - x) > 0.1); }

CObject* CAudioProcessBypassStateDef::create(const CObjectHandlers* handlers) {
    auto* def = new CAudioProcessBypassStateDef;
    def->setHandlers(handlers);
    return def;
}

unsigned long CAudioProcessBypassStateDef::init() {
    const unsigned long error = CObject::init();
    if (error)
        return thisSource.at(getFullName()).passOn(error);

    const CAttribute* idValue = getAttribute("id");
    CString idText;
    if (idValue == nullptr) {
        // Both branches read the id with -1 as fallback, so a missing or unreadable id fails
        // below. The attribute's text is kept only for the error message.
        id = getIntAttribute("id", -1); // logs the missing attribute
    } else {
        const CString* text = idValue->getString();
        if (text != nullptr)
            idText = *text;
        id = getIntAttribute("id", -1);
    }
    if (id < 0)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioProcessBypassStateDef_init_InvalidId Invalid identifier '%1' specified.",
                   idText);

    param = getStringAttribute("param", CString());
    if (param.empty())
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioProcessBypassStateDef_init_InvalidParam Invalid parameter name specified.");

    const CString rangeText = getStringAttribute("range", CString());
    // Without a range the condition compares with value, which defaults to 1.0.
    if (rangeText.empty())
        value = getDoubleAttribute("value", 1.0);
    else if (!range.parseRangeStr(rangeText))
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute value "
                   "'%1' specified.",
                   rangeText);

    const CString andRangeText = getStringAttribute("and-range", CString());
    if (andRangeText.empty())
        andValue = getDoubleAttribute("and-value", 1.0);
    else if (!andRange.parseRangeStr(andRangeText))
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid 'and-range' attribute "
                   "value '%1' specified.",
                   andRangeText);

    andParam = getStringAttribute("and-param", CString());
    // With a second parameter both ranges or neither: a lone range would leave the
    // other parameter compared with a value never read.
    if (!andParam.empty() && range.isValid != andRange.isValid) {
        // The error names whichever side lacks its range, with an empty text in the message.
        if (!range.isValid)
            return thisSource.at(getFullName())
                .raise("@korstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute "
                       "value '%1' specified.",
                       CString());
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid 'and-range' attribute "
                   "value '%1' specified.",
                   CString());
    }

    isMultiband = getBoolAttribute("is-multiband", false) ? 1 : 0;
    isInverted = getBoolAttribute("is-inverted", false) ? 1 : 0;
    isGroup0 = getBoolAttribute("is-group0", false) ? 1 : 0;
    // is-and-group0 defaults to is-group0, so the second parameter follows the first parameter's
    // group unless set otherwise.
    isAndGroup0 = getBoolAttribute("is-and-group0", isGroup0 != 0) ? 1 : 0;
    return 0;
}

} // namespace kor
