#pragma once
// The bandwidth converter ("audio:cvt-bw"): the real value is a filter bandwidth
// in octaves, shown with two decimals; the quadratic automation mapping gives the
// narrow bandwidths more of the automation scale.
#include "Audio/Converters/CAudioParamConverter.h"

namespace kor {

class CAudioParamConverterBW : public CAudioParamConverter {
public:
    static CObject* create(const CObjectHandlers* handlers);

    double convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                               bool* ok) const override;
    // A rejected text gives 0.001 octaves.
    double convertStringToRealInit(const CAudioParamInfo* info, int position, const CString& text,
                                   bool* ok) const override;
    CString convertRealToString(const CAudioParamInfo* info, int position, double value,
                                const CAudioParamData* items, int form) const override;
    double convertAutomationToReal(const CAudioParamInfo* info, int position, double automation) const override;
    double convertRealToAutomation(const CAudioParamInfo* info, int position, double value) const override;
};

} // namespace kor
