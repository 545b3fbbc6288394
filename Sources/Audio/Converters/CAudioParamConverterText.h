#pragma once
// The text converter ("audio:cvt-text") of string parameters: the real value is
// the id of a string item in the parameter's data item list, and its text is that
// item's text. Typed text reaches the item lists by other ways: both string
// conversions accept anything and give 0.0. Linear automation.
#include "Audio/Converters/CAudioParamConverter.h"

namespace kor {

class CAudioParamConverterText : public CAudioParamConverter {
public:
    static CObject* create(const CObjectHandlers* handlers);

    double convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                               bool* ok) const override;
    double convertStringToRealInit(const CAudioParamInfo* info, int position, const CString& text,
                                   bool* ok) const override;
    // The text of the item whose id is the value rounded half away from zero; the
    // empty text when items holds no string item under it (or items is null).
    CString convertRealToString(const CAudioParamInfo* info, int position, double value,
                                const CAudioParamData* items, int form) const override;
};

} // namespace kor
