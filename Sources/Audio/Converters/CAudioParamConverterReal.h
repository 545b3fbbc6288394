#pragma once
// The real converter ("audio:cvt-real"): the real value is shown and typed as it
// is, with the number of decimals of the attribute "decimals"; linear automation.
#include "Audio/Converters/CAudioParamConverter.h"

namespace kor {

class CAudioParamConverterReal : public CAudioParamConverter {
public:
    static CObject* create(const CObjectHandlers* handlers);

    // Reads "decimals" (0 to 10, required).
    unsigned long init() override;

    double convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                               bool* ok) const override;
    double convertStringToRealInit(const CAudioParamInfo* info, int position, const CString& text,
                                   bool* ok) const override;
    CString convertRealToString(const CAudioParamInfo* info, int position, double value,
                                const CAudioParamData* items, int form) const override;

    int getDecimals() const { return m_decimals; }

private:
    int32_t m_decimals = -1;
};

} // namespace kor
