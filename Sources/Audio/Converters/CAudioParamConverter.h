#pragma once
// kor::CAudioParamConverter, the base of the value converters: objects of the
// shared tree (children of "audio.paramcvt", and a few elsewhere) that translate one
// position of a parameter between its real value (what storages hold and modules
// use), its automation value (the host's normalised scale) and its display text.
// A converter keeps no data about any parameter: every call passes the parameter's
// description, from which the converter takes the position's range. Conversions
// only read, so any thread may call them at the same time.
//
// Family (tag, class): "audio:cvt-gain" Gain, "audio:cvt-freq" Freq,
// "audio:cvt-percent" Percent, "audio:cvt-real" Real, "audio:cvt-bw" BW,
// "audio:cvt-text" Text, "audio:cvt-time" Time, "audio:cvt-enum" Enum,
// "audio:cvt-ratio" Ratio (Sources/Audio/Converters).
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

class CAudioParamInfo;
class CAudioParamData;

class CAudioParamConverter : public CObject {
public:
    // Text forms of convertRealToString.
    static constexpr int kFormFull = 0;
    static constexpr int kFormShort = 1;
    static constexpr int kFormHost = 2;

    CAudioParamConverter() = default;
    ~CAudioParamConverter() override = default;

    // Reads "label" after the object model's own child initialisation.
    unsigned long initChilds() override;

    // --- Virtual operations, in slot order ---
    // Typed text to real value, clamped into the position's range. A rejected text
    // gives the position's minimum; ok (when given) tells which.
    virtual double convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                                       bool* ok) const = 0;
    // A definition's value text to real value, not clamped; a rejected text gives
    // the member's fixed value.
    virtual double convertStringToRealInit(const CAudioParamInfo* info, int position, const CString& text,
                                           bool* ok) const = 0;
    // The display text without the unit label; form kFormFull, kFormShort or kFormHost.
    virtual CString convertRealToString(const CAudioParamInfo* info, int position, double value,
                                        const CAudioParamData* items, int form) const = 0;
    // The automation mapping; the base one is linear over the range as stored.
    // Neither direction clamps.
    virtual double convertAutomationToReal(const CAudioParamInfo* info, int position, double automation) const;
    virtual double convertRealToAutomation(const CAudioParamInfo* info, int position, double value) const;

    // The unit label ("dB", "Hz", ...); empty when the object has none.
    const CString& getLabel() const { return m_label; }

    // --- Helpers shared by the family ---
    // The number syntax of typed and definition texts: an optional leading "-",
    // digits, "." or "," as the decimal separator followed by digits (or ending the
    // text), nothing else; the empty text is 0. An integer part beyond the 64-bit
    // range is refused; fraction digits beyond the 18th do not change the value.
    static bool parseNumber(const CString& text, double& value);
    // The same over the characters begin to end - 1 of text.
    static bool parseNumber(const CString& text, int begin, int end, double& value);
    // The range ends of a position as stored (0.0 for a position the description
    // does not have).
    static double getMinValue(const CAudioParamInfo* info, int position);
    static double getMaxValue(const CAudioParamInfo* info, int position);
    // value clamped into the span between the position's two range ends.
    static double clampToRange(const CAudioParamInfo* info, int position, double value);
    // Linear mapping over the range as stored.
    static double linearAutomationToReal(const CAudioParamInfo* info, int position, double automation);
    static double linearRealToAutomation(const CAudioParamInfo* info, int position, double value);
    // Quadratic mapping: more of the automation scale for the lower values.
    static double quadraticAutomationToReal(const CAudioParamInfo* info, int position, double automation);
    static double quadraticRealToAutomation(const CAudioParamInfo* info, int position, double value);
    // Logarithmic mapping (linear in decibels or octaves). A value of 0 or below
    // (or not a number) maps to the automation value of the range's end nearest to
    // zero; a range with an end of 0 or below has no logarithm and is mapped linearly.
    static double logAutomationToReal(const CAudioParamInfo* info, int position, double automation);
    static double logRealToAutomation(const CAudioParamInfo* info, int position, double value);

protected:
    // Reads the "decimals" attribute of an init into decimals. A value outside
    // minimum to 10 (a missing or unreadable one included) raises message, with
    // the attribute's text as %1, from the calling converter's source and line.
    unsigned long readDecimals(int32_t& decimals, int minimum, const CErrorSource& source,
                               CErrorMessage message);

    CString m_label;
};

} // namespace kor
