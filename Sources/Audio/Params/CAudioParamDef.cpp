/*
 * Creates "audio:param" definitions and, in init, fills their parameter description from
 * attributes after the base init. It sets the element size (at least 1, and exactly 1 for string
 * data) and the data type (string for "string", "str" or "1", real for anything else). Then come
 * the flags and names, and finally the converters, limits and defaults, which the description
 * parses itself. Each failure is reported at the definition's full name and ends init, keeping the
 * fields set so far.
 */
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

    info.storageInfo.elementSize = getIntAttribute("element-size", 1);
    if (info.storageInfo.elementSize < 1)
        return thisSource.at(m_fullName)
            .raise("@korstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
                   getStringAttribute("element-size"));

    const CString& dataType = getStringAttribute("data-type");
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

    info.isPersistent = getBoolAttribute("is-persistent", false) ? 1 : 0;
    // The flags imply one another: persistent forces isStorable to 0, and persistent or storable
    // forces isGlobal to 1. So is-persistent and is-storable both true give isPersistent 1,
    // isStorable 0, isGlobal 1.
    info.isStorable = info.isPersistent ? 0 : (getBoolAttribute("is-storable", false) ? 1 : 0);
    info.isGlobal =
        (info.isPersistent || info.isStorable) ? 1 : (getBoolAttribute("is-global", false) ? 1 : 0);
    info.isDiscrete = getBoolAttribute("is-discrete", false) ? 1 : 0;
    info.isSingleGroup = getBoolAttribute("is-single-group", false) ? 1 : 0;

    info.visualName = getStringAttribute("visual-name");
    info.name = m_fullName;
    info.registryName = getStringAttribute("param-registry");

    // Emptied first so that converter names from an earlier init are not kept alongside the new
    // ones.
    info.converterNames.setItemCount(0);
    getStringAttribute("converter").split(info.converterNames, ' ', true);
    if (unsigned long error = info.parseConverterNames())
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error =
            info.parseMinMaxValues(getStringAttribute("min-values"), getStringAttribute("max-values")))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = info.parseDefValues(getStringAttribute("def-values")))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
