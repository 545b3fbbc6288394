#pragma once
// The gain converter ("audio:cvt-gain"): the real value is a linear gain factor,
// people read and type decibels, and the automation scale divides the decibel
// range evenly (logarithmic mapping). Definitions give their ranges in decibels,
// so the range of a gain position is a span of factors.
#include "Audio/Converters/CAudioParamConverter.h"

namespace kor {

class CAudioParamConverterGain : public CAudioParamConverter {
public:
    // 20 / ln 10 and ln 10 / 20.
    static constexpr double kDecibelsPerNeper = 8.685889638065037;
    static constexpr double kNepersPerDecibel = 0.11512925464970228;

    static CObject* create(const CObjectHandlers* handlers);

    // Reads "decimals" (0 to 10, required).
    unsigned long init() override;

    double convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                               bool* ok) const override;
    double convertStringToRealInit(const CAudioParamInfo* info, int position, const CString& text,
                                   bool* ok) const override;
    // A factor of 0 or below reads "-inf".
    CString convertRealToString(const CAudioParamInfo* info, int position, double value,
                                const CAudioParamData* items, int form) const override;
    double convertAutomationToReal(const CAudioParamInfo* info, int position, double automation) const override;
    double convertRealToAutomation(const CAudioParamInfo* info, int position, double value) const override;

    int getDecimals() const { return m_decimals; }

private:
    int32_t m_decimals = -1;
};

} // namespace kor
