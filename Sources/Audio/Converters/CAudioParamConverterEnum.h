#pragma once
// The enumeration converter ("audio:cvt-enum"): values are whole numbers naming
// states. State i is the value minimum + i; it reads as its long name, or as its
// short name in the host's readout (form kFormHost); any other value reads
// "Reserve". Typed and definition texts are integers (decimal, octal with a
// leading "0", hexadecimal with "0x", "#" or "$"), not names. Automation maps
// linearly onto whole numbers.
//
// "state-names": states separated by ";", each "long|short" or just a name; empty
// pieces are skipped; a short name is at most 7 characters.
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/Foundation/CArray.h"

namespace kor {

class CAudioParamConverterEnum : public CAudioParamConverter {
public:
    static constexpr int kMaxShortNameLength = 7;

    static CObject* create(const CObjectHandlers* handlers);
    // The plain object's handlers and "state-names".
    static void registerHandlers(CObjectHandlers& handlers);
    static unsigned long _attrStateNames(CObject* object);

    double convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                               bool* ok) const override;
    double convertStringToRealInit(const CAudioParamInfo* info, int position, const CString& text,
                                   bool* ok) const override;
    CString convertRealToString(const CAudioParamInfo* info, int position, double value,
                                const CAudioParamData* items, int form) const override;
    double convertAutomationToReal(const CAudioParamInfo* info, int position, double automation) const override;
    double convertRealToAutomation(const CAudioParamInfo* info, int position, double value) const override;

    // The handler of "state-names": rebuilds both name lists.
    virtual unsigned long attrStateNames();

    int getStateCount() const { return m_longNames.getCount(); }
    const CString& getLongName(int state) const { return m_longNames[state]; }
    const CString& getShortName(int state) const { return m_shortNames[state]; }

private:
    CStructArray<CString, 32> m_longNames;
    CStructArray<CString, 32> m_shortNames;
};

} // namespace kor
