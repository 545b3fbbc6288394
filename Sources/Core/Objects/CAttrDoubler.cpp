/*
 * Resolves the doubler's targets once in init and forwards its "value" attribute to them each time
 * the handler registered under "value" runs. init fails when "target" yields no path or a path
 * that finds no object. attrValue stops at the first target whose setAttribute fails, so targets
 * before it keep the new value.
 */
#include "Core/Objects/CAttrDoubler.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CAttrDoubler")

CObject* CAttrDoubler::create(const CObjectHandlers* handlers) {
    CAttrDoubler* doubler = new CAttrDoubler;
    doubler->setHandlers(handlers);
    return doubler;
}

void CAttrDoubler::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regAttr("value", &CAttrDoubler::_attrValue);
}

unsigned long CAttrDoubler::_attrValue(CObject* object) {
    const unsigned long error = static_cast<CAttrDoubler*>(object)->attrValue();
    return error ? thisSource.passOn(error) : 0;
}

unsigned long CAttrDoubler::init() {
    const unsigned long error = CObject::init();
    if (error)
        return thisSource.at(getFullName()).passOn(error);
    CStructArray<CString, 32> paths;
    getStringAttribute("target").split(paths, ' ', true);
    if (paths.getCount() == 0)
        return thisSource.at(getFullName())
            .raise("@korstr_CAttrDoubler_init_NoTargets No target objects specified.");
    for (int i = 0; i < paths.getCount(); ++i) {
        // Paths are looked up with findObjectInternal from this object; a missing one ends init
        // with the targets found so far still in m_targets.
        CObject* target = findObjectInternal(paths[i]);
        if (target == nullptr)
            return thisSource.at(getFullName())
                .raise("@korstr_CAttrDoubler_init_TargetNotFound Target object '%1' not found.", paths[i]);
        m_targets.add(target);
    }
    // Read through the getter so that a missing "attr" is logged once, here.
    getStringAttribute("attr");
    m_attributeName = getAttribute("attr");
    return 0;
}

unsigned long CAttrDoubler::attrValue() {
    // Without a resolved "attr", or when it does not read as text, the empty name is sent to every
    // target.
    const CString* name = m_attributeName != nullptr ? m_attributeName->getString() : nullptr;
    const CString attributeName = name != nullptr ? *name : CString();
    const CString value = getStringAttribute("value", CString::EmptyString);
    for (int i = 0; i < m_targets.getCount(); ++i) {
        const unsigned long error = m_targets[i]->setAttribute(attributeName, value, true);
        if (error)
            return thisSource.at(getFullName()).passOn(error);
    }
    return 0;
}

} // namespace kor
