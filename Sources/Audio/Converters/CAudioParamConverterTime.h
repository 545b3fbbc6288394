#pragma once
// The time converter ("audio:cvt-time"): the real value is in seconds, people read
// and type a display unit (real value = display value x scale; milliseconds with
// the scale 0.001). The decimals shrink as the time grows; the automation mapping
// is logarithmic ("is-log"), linear ("is-exact") or quadratic.
#include "Audio/Converters/CAudioParamConverter.h"

namespace kor {

class CAudioParamConverterTime : public CAudioParamConverter {
public:
    static CObject* create(const CObjectHandlers* handlers);

    // Reads "is-log", "scale" (default 0.001), "is-exact" and "is-precise".
    unsigned long init() override;

    double convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                               bool* ok) const override;
    double convertStringToRealInit(const CAudioParamInfo* info, int position, const CString& text,
                                   bool* ok) const override;
    // A time whose display value is not finite (a scale of 0 among others) reads
    // "nan", "inf" or "-inf".
    CString convertRealToString(const CAudioParamInfo* info, int position, double value,
                                const CAudioParamData* items, int form) const override;
    double convertAutomationToReal(const CAudioParamInfo* info, int position, double automation) const override;
    double convertRealToAutomation(const CAudioParamInfo* info, int position, double value) const override;

    bool isLog() const { return m_isLog; }
    double getScale() const { return m_scale; }
    bool isExact() const { return m_isExact; }
    bool isPrecise() const { return m_isPrecise; }

private:
    bool m_isLog = false;
    double m_scale = 0.001;
    bool m_isExact = false;
    // One more decimal in every full-form text.
    bool m_isPrecise = false;
};

} // namespace kor
