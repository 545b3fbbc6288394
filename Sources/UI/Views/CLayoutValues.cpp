/*
 * Parses layout text from view attributes: border lists into four side values and size words or
 * numbers into a CSizeValue, scaling lengths by the local settings scale.
 */
#include "UI/Views/CLayoutValues.h"

#include <cmath>

#include "Core/Foundation/CArray.h"
#include "Core/Services/CLocalSettings.h"
#include "Core/System/CConsole.h"

namespace kor {

void CLayoutValues::convertStringToBorders(const CString& text, double& left, double& top, double& right,
                                           double& bottom, bool rounding, bool scaling, const CString& context) {
    // Sides start at 0 and each item writes to them in turn, so later items override earlier ones
    // unless they add.
    left = top = right = bottom = 0.0;
    CStructArray<CString, 32> items;
    text.split(items, ' ', true);
    for (int n = 0; n < items.getCount(); ++n) {
        const CString& item = items[n];
        bool l = false, t = false, r = false, b = false, add = false;
        int i = 0;
        for (; i < item.length(); ++i) {
            const int32_t c = item.charAt(i);
            if (c == 'L' || c == 'l')
                l = true;
            else if (c == 'T' || c == 't')
                t = true;
            else if (c == 'R' || c == 'r')
                r = true;
            else if (c == 'B' || c == 'b')
                b = true;
            else if (c == '*')
                add = true;
            else
                break;
        }
        // An item of letters alone, such as LR, sets nothing; letters must be joined to their
        // number, as in LR4.
        if (i == item.length())
            continue; // flags only
        if (item.charAt(i) == '+')
            ++i;
        for (int k = i; k < item.length(); ++k) {
            const int32_t c = item.charAt(k);
            // A bad character logs the whole text and stops, leaving values that earlier items
            // already set.
            if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) {
                CString line("Invalid border syntax: '");
                line.append(text);
                line.append("' (2)");
                if (!context.empty()) {
                    line.append(" // ");
                    line.append(context);
                }
                CConsole::writeToLog(line);
                return;
            }
        }
        double value = item.substr(i, -1).getDouble(0.0);
        // Without side letters the value goes to all four sides: 8 L*2 gives left 10 and the other
        // sides 8.
        if (!l && !t && !r && !b)
            l = t = r = b = true;
        // Scaling comes before rounding: 1.5 at scale 2 becomes 3, not 4.
        if (scaling)
            value *= LocalSettings.getScale();
        if (rounding)
            value = std::round(value);
        for (auto [selected, side] : {std::pair<bool, double*>{l, &left}, {t, &top}, {r, &right}, {b, &bottom}}) {
            if (selected)
                *side = add ? *side + value : value;
        }
    }
}

CSizeValue CLayoutValues::convertSizeValue(const CString& text, CSizeAttribute attribute) {
    CSizeValue result;
    const bool sizes = attribute == CSizeAttribute::Size;
    const bool compactSizes = attribute == CSizeAttribute::CompactSize;
    // full is accepted only for Size, auto only for CompactSize, balanced and compact for
    // everything else.
    if (sizes && text.equalsText("full")) {
        result.kind = CSizeValue::Full;
        return result;
    }
    if (!compactSizes && text.equalsText("balanced")) {
        result.kind = CSizeValue::Balanced;
        return result;
    }
    if (!compactSizes && text.equalsText("compact")) {
        result.kind = CSizeValue::Compact;
        return result;
    }
    if (compactSizes && text.equalsText("auto")) {
        result.kind = CSizeValue::Auto;
        return result;
    }
    // Percent is read for any attribute but CompactSize and is not scaled: 50% gives Fraction 0.5.
    if (!compactSizes && !text.empty() && text.charAt(text.length() - 1) == '%') {
        result.kind = CSizeValue::Fraction;
        result.value = text.substr(0, text.length() - 1).getDouble(0.0) / 100.0;
        return result;
    }
    // Any other text is a length, multiplied by the local scale.
    result.kind = CSizeValue::Length;
    result.value = text.getDouble(0.0) * LocalSettings.getScale();
    return result;
}

} // namespace kor
