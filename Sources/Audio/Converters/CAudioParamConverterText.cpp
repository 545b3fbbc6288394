/*
 * Maps the id held by a string parameter to the text of its item. String input is ignored, so
 * typed text never changes the value through this converter.
 */
#include "Audio/Converters/CAudioParamConverterText.h"

#include <climits>
#include <cmath>

#include "Audio/Params/CAudioParamData.h"

namespace kor {

CObject* CAudioParamConverterText::create(const CObjectHandlers* handlers) {
    CAudioParamConverterText* object = new CAudioParamConverterText;
    object->setHandlers(handlers);
    return object;
}

double CAudioParamConverterText::convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                                                     bool* ok) const {
    // Any text is reported as accepted, the empty text included.
    if (ok != nullptr)
        *ok = true;
    return 0.0;
}

double CAudioParamConverterText::convertStringToRealInit(const CAudioParamInfo* info, int position,
                                                         const CString& text, bool* ok) const {
    if (ok != nullptr)
        *ok = true;
    return 0.0;
}

CString CAudioParamConverterText::convertRealToString(const CAudioParamInfo* info, int position, double value,
                                                      const CAudioParamData* items, int form) const {
    // Rounding is half away from zero: 2.5 gives id 3, and -0.5 gives -1.
    const double id = std::round(value);
    // A value outside the id range (or not a number) names no item.
    if (items == nullptr || !(id >= static_cast<double>(INT_MIN) && id <= static_cast<double>(INT_MAX)))
        return CString::EmptyString;
    // The test above keeps this cast within the range of int.
    return items->getString(static_cast<int>(id));
}

} // namespace kor
