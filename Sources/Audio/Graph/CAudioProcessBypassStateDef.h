#pragma once
// kor::CAudioProcessBypassStateDef ("audio:process-bypass-state"): a yes/no
// condition on one parameter, optionally together with a second one, that
// switches children and links of a composite process off while it holds. The
// condition compares a value with a fixed value (within 0.1) or tests it against
// a range on a grid of steps, as in [1;1], (0.5;*] or [-10;10;0.5).
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

#include <cstdint>

namespace kor {

class CAudioProcessBypassStateDef : public CObject {
public:
    // An interval of values on a grid of `step`; low and high count steps.
    struct CRange {
        int32_t isValid = 0;
        int32_t low = 0;
        int32_t isLowOpen = 0;
        int32_t isLowInclusive = 0;
        int32_t high = 0;
        int32_t isHighOpen = 0;
        int32_t isHighInclusive = 0;
        double step = 0.01;

        // True (and isValid set) when text is a valid range. A step that is 0 or
        // not finite, or an end that does not fit 32 bits in steps, is invalid.
        bool parseRangeStr(const CString& text);
        // Whether v lies in the (valid) range; the rounded value is compared as a
        // double, so a huge v never wraps.
        bool contains(double v) const;
    };

    static CObject* create(const CObjectHandlers* handlers);

    // Reads the attributes; an invalid id, an empty parameter name or an invalid
    // range fails, as does a second parameter with only one of the two ranges.
    unsigned long init() override;

    // v matches x unless they are more than 0.1 apart (not a number matches).
    static bool matchesValue(double v, double x);

    int32_t id = -1;
    CString param;
    double value = 1.0;
    CRange range;
    CString andParam;
    double andValue = 1.0;
    CRange andRange;
    int32_t isMultiband = 0;
    int32_t isInverted = 0;
    int32_t isGroup0 = 0;
    int32_t isAndGroup0 = 0;
};

} // namespace kor
