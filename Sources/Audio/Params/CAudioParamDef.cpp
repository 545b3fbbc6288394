#include "Audio/Params/CAudioParamDef.h"

#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioParamDef")

namespace kor {

CObject* CAudioParamDef::create(const CObjectHandlers* handlers) {
    CAudioParamDef* object = new CAudioParamDef;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioParamDef::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(m_fullName).passOn(error);

    // Everything up to the converters may be left out; the converters, a real
    // parameter's range and the defaults are the description's to give.
    info.storageInfo.elementSize = getOptionalIntAttribute("element-size", 1);
    if (info.storageInfo.elementSize < 1)
        return thisSource.at(m_fullName)
            .raise("@korstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
                   getOptionalStringAttribute("element-size"));

    const CString& dataType = getOptionalStringAttribute("data-type");
    if (dataType.equalsText("string") || dataType.equalsText("str") || dataType.equalsText("1")) {
        info.storageInfo.dataType = CAudioParamStorageInfo::kStringData;
        if (info.storageInfo.elementSize > 1)
            return thisSource.at(m_fullName)
                .raise(
                    "@korstr_CAudioParamDef_init_ElementSizeStr Invalid element size %1 for non-float data "
                    "specified.",
                    itos(info.storageInfo.elementSize));
    } else {
        info.storageInfo.dataType = CAudioParamStorageInfo::kRealData;
    }

    info.isPersistent = getOptionalBoolAttribute("is-persistent", false) ? 1 : 0;
    info.isStorable = info.isPersistent ? 0 : (getOptionalBoolAttribute("is-storable", false) ? 1 : 0);
    info.isGlobal =
        (info.isPersistent || info.isStorable) ? 1 : (getOptionalBoolAttribute("is-global", false) ? 1 : 0);
    info.isDiscrete = getOptionalBoolAttribute("is-discrete", false) ? 1 : 0;
    info.isSingleGroup = getOptionalBoolAttribute("is-single-group", false) ? 1 : 0;

    info.visualName = getOptionalStringAttribute("visual-name");
    info.name = m_fullName;
    info.registryName = getOptionalStringAttribute("param-registry");

    info.converterNames.setItemCount(0);
    getStringAttribute("converter").split(info.converterNames, ' ', true);
    if (unsigned long error = info.parseConverterNames())
        return thisSource.at(m_fullName).passOn(error);
    // A string parameter has no range to read: its limits are fixed.
    const bool ranged = !info.isStringData();
    if (unsigned long error =
            info.parseMinMaxValues(ranged ? getStringAttribute("min-values") : CString::EmptyString,
                                   ranged ? getStringAttribute("max-values") : CString::EmptyString))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = info.parseDefValues(getStringAttribute("def-values")))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
