/*
 * The "state-names" attribute handler fills two parallel name lists, long and short, where index i
 * names state minimum + i. Typed and definition texts are integers read by parseIntegerText, not
 * names. A rejected typed text becomes the rounded minimum. Display rounds both the value and the
 * minimum before picking a name. Automation is the linear mapping rounded to a whole number on the
 * way to a real value only.
 */
#include "Audio/Converters/CAudioParamConverterEnum.h"

#include <cmath>
#include <cstdint>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/Converters/CAudioParamConverterEnum")

CObject* CAudioParamConverterEnum::create(const CObjectHandlers* handlers) {
    CAudioParamConverterEnum* object = new CAudioParamConverterEnum;
    object->setHandlers(handlers);
    return object;
}

void CAudioParamConverterEnum::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    // The plain object's handlers are registered first, then this class adds its handler under the
    // attribute's name.
    handlers.regAttr(CString("state-names"), &CAudioParamConverterEnum::_attrStateNames);
}

unsigned long CAudioParamConverterEnum::_attrStateNames(CObject* object) {
    // The static entry casts without a check; it is registered only in this class's handler table.
    if (unsigned long error = static_cast<CAudioParamConverterEnum*>(object)->attrStateNames())
        return thisSource.passOn(error);
    return 0;
}

unsigned long CAudioParamConverterEnum::attrStateNames() {
    const CString names = getStringAttribute(CString("state-names"));
    names.split(m_longNames, ';', true);
    // The short list is emptied and refilled in the same loop as the long one, so both lists keep
    // the same count and index i names the same state in each.
    m_shortNames.setItemCount(0);
    CStructArray<CString, 32> pieces;
    for (int i = 0; i < m_longNames.getCount(); ++i) {
        CString& longName = m_longNames[i];
        longName.split(pieces, '|', true);
        // Example "Off;Low|Lo;Stereo Wide": the long names are Off, Low and Stereo Wide. The short
        // names are "Off", "Lo" and "Stereo ", the first seven characters.
        if (pieces.getCount() < 2) {
            m_shortNames.add(longName.substr(0, kMaxShortNameLength));
        } else {
            // The long name is overwritten only after its pieces were split out. Any pieces after
            // the second are dropped.
            longName = pieces[0];
            m_shortNames.add(pieces[1].substr(0, kMaxShortNameLength));
        }
    }
    return 0;
}

double CAudioParamConverterEnum::convertStringToReal(const CAudioParamInfo* info, int position, const CString& text,
                                                     bool* ok) const {
    int number = 0;
    const bool accepted = parseIntegerText(text, number);
    if (ok != nullptr)
        *ok = accepted;
    // A rejected text takes the rounded minimum. Both paths are clamped, so an integer beyond the
    // range lands on its nearer end.
    const double value = accepted ? static_cast<double>(number) : std::round(getMinValue(info, position));
    return clampToRange(info, position, value);
}

double CAudioParamConverterEnum::convertStringToRealInit(const CAudioParamInfo* info, int position,
                                                         const CString& text, bool* ok) const {
    int number = 0;
    const bool accepted = parseIntegerText(text, number);
    if (ok != nullptr)
        *ok = accepted;
    return accepted ? static_cast<double>(number) : 0.0;
}

CString CAudioParamConverterEnum::convertRealToString(const CAudioParamInfo* info, int position, double value,
                                                      const CAudioParamData* items, int form) const {
    // Compared as doubles, so that any value (not a number included) is defined.
    const double state = std::round(value) - std::round(getMinValue(info, position));
    if (state >= 0.0 && state < static_cast<double>(m_longNames.getCount())) {
        const int index = static_cast<int>(state);
        return form == kFormHost ? m_shortNames[index] : m_longNames[index];
    }
    return CString("Reserve");
}

double CAudioParamConverterEnum::convertAutomationToReal(const CAudioParamInfo* info, int position,
                                                         double automation) const {
    // In a range of 0 to 3, automation 0.4 gives 1.2, which rounds to 1.
    return std::round(linearAutomationToReal(info, position, automation));
}

double CAudioParamConverterEnum::convertRealToAutomation(const CAudioParamInfo* info, int position,
                                                         double value) const {
    // This direction is not rounded: the value 1 in the range 0 to 3 gives about 0.333.
    return linearRealToAutomation(info, position, value);
}

} // namespace kor
