#pragma once
// The percent converter ("audio:cvt-percent"): the real value is a fraction (1.0
// is 100 %), people read and type percent; linear automation.
#include "Audio/Converters/CAudioParamConverter.h"

namespace kor {

class CAudioParamConverterPercent : public CAudioParamConverter {
public:
    static CObject* create(const CObjectHandlers* handlers);

    double convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                               bool* ok) const override;
    double convertStringToRealInit(const CAudioParamInfo* info, int position, const CString& text,
                                   bool* ok) const override;
    CString convertRealToString(const CAudioParamInfo* info, int position, double value,
                                const CAudioParamData* items, int form) const override;
};

} // namespace kor
