#pragma once
// The two small languages of the layout attributes of a view:
// - border lists ("outer-border", "inner-border", "spread"), such as
//   "3 B4 LR0 *LT1 *RB-1": blank-separated items, each with side flags (L, T, R, B
//   in either case; none means all four) and "*" to add instead of set, then a
//   number of digits, "." and "-" (one leading "+" is dropped);
// - size values ("width", "height", "min-width", "min-height", "compact-width",
//   "compact-height"): a keyword of the attribute, a percentage or a length.
// Lengths are written at user-interface scale 1 and multiplied by the scale.
#include "Core/Text/CString.h"

namespace kor {

// Which attribute a size value belongs to: each has its own keywords.
enum class CSizeAttribute {
    Size,       // "width", "height": "full", "balanced", "compact", percentages
    MinSize,    // "min-width", "min-height": "balanced", "compact", percentages
    CompactSize // "compact-width", "compact-height": "auto", no percentages
};

// What a size value says.
struct CSizeValue {
    enum Kind { Length, Fraction, Full, Balanced, Compact, Auto };
    Kind kind = Length;
    // Length: pixels at the current scale; Fraction: the percentage / 100.
    double value = 0.0;
};

class CLayoutValues {
public:
    // Converts a border list into its four values (all 0 first). Bad syntax in an
    // item writes "Invalid border syntax: '<text>' (2)" to the log, followed by
    // " // " and context when context is not empty, and ends the conversion: the
    // values keep what the items before gave them. With scaling each number is
    // multiplied by the user-interface scale, then with rounding rounded (halves
    // away from zero).
    static void convertStringToBorders(const CString& text, double& left, double& top, double& right,
                                       double& bottom, bool rounding, bool scaling,
                                       const CString& context = CString::EmptyString);

    // Reads a size value: a keyword of the attribute (compared exactly), else a
    // percentage (a text ending in "%", not for compact sizes), else a number
    // (decimal, "." or ","; anything else reads as 0) times the user-interface scale.
    static CSizeValue convertSizeValue(const CString& text, CSizeAttribute attribute);
};

} // namespace kor
