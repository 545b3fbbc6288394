#pragma once
// The ratio converter ("audio:cvt-ratio"): the real value is a slope; a ratio shown
// as "4.0:1" is the value 0.25, one shown as "1:4.0" the value 4. Text in either
// form converts back to the slope. The automation mapping runs on an arctangent
// scale of the value.
#include "Audio/Converters/CAudioParamConverter.h"

namespace kor {

class CAudioParamConverterRatio : public CAudioParamConverter {
public:
    static CObject* create(const CObjectHandlers* handlers);

    // Reads "decimals" (1 to 10, required).
    unsigned long init() override;

    // Reads "a:b" or "a" (b = 1) as b / a; values within 0.001 of 1 become 0.999.
    bool convertRatio(const CString& text, double& value) const;

    double convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                               bool* ok) const override;
    // A rejected text gives 0.5.
    double convertStringToRealInit(const CAudioParamInfo* info, int position, const CString& text,
                                   bool* ok) const override;
    // A value of 0 reads "inf:1" (the limit of the form); not a number reads "nan".
    CString convertRealToString(const CAudioParamInfo* info, int position, double value,
                                const CAudioParamData* items, int form) const override;
    double convertAutomationToReal(const CAudioParamInfo* info, int position, double automation) const override;
    double convertRealToAutomation(const CAudioParamInfo* info, int position, double value) const override;

    int getDecimals() const { return m_decimals; }

private:
    int32_t m_decimals = -1;
};

} // namespace kor
