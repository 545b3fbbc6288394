#pragma once
// The frequency converter ("audio:cvt-freq"): the real value is in Hz; texts give
// a thousand hertz and more in thousands with a "k", typed text may end in "k" or
// "K", and the automation scale divides the range evenly in octaves.
#include "Audio/Converters/CAudioParamConverter.h"

namespace kor {

class CAudioParamConverterFreq : public CAudioParamConverter {
public:
    static CObject* create(const CObjectHandlers* handlers);

    // The frequency text (form kFormShort or any other for the full form); also
    // used on its own for read-outs. A value that is not finite reads "nan",
    // "inf" or "-inf".
    static CString convertRealToStringS(double frequency, int form);

    double convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                               bool* ok) const override;
    double convertStringToRealInit(const CAudioParamInfo* info, int position, const CString& text,
                                   bool* ok) const override;
    CString convertRealToString(const CAudioParamInfo* info, int position, double value,
                                const CAudioParamData* items, int form) const override;
    double convertAutomationToReal(const CAudioParamInfo* info, int position, double automation) const override;
    double convertRealToAutomation(const CAudioParamInfo* info, int position, double value) const override;

private:
    // Reads a number with an optional thousands suffix.
    static bool parseFrequency(const CString& text, double& value);
};

} // namespace kor
