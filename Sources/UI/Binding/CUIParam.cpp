#include "UI/Binding/CUIParam.h"

#include "Core/Services/CSharedAttribute.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/CUIParam")

namespace kor {

CUIParamUpdateHandler::~CUIParamUpdateHandler() = default;
void CUIParamUpdateHandler::registerParam(CUIParam*) {}
void CUIParamUpdateHandler::activateParam(CUIParam*) {}
void CUIParamUpdateHandler::deactivateParam(CUIParam*) {}

CObject* CUIParam::create(const CObjectHandlers* handlers) {
    auto* param = new CUIParam;
    param->setHandlers(handlers);
    return param;
}

void CUIParam::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regAttr("shared-attribute-value", &_attrSharedAttributeValue);
}

unsigned long CUIParam::_attrSharedAttributeValue(CObject* object) {
    auto* param = static_cast<CUIParam*>(object);
    if (unsigned long error = param->attrSharedAttributeValue())
        return thisSource.at(param->m_fullName).passOn(error);
    return 0;
}

CUIParam::~CUIParam() = default;

unsigned long CUIParam::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(m_fullName).passOn(error);
    owner = dynamic_cast<CUIParamUpdateHandler*>(getParent());
    if (owner == nullptr)
        return thisSource.at(m_fullName)
            .raise("@korstr_CUIParam_init_InvalidParent Parent object does not support ui-param.");
    const CString path = getStringAttribute("shared-attribute", CString::EmptyString);
    sharedAttribute = path.empty() ? nullptr : dynamic_cast<CSharedAttribute*>(findObjectInternal(path));
    if (sharedAttribute == nullptr)
        return thisSource.at(m_fullName)
            .raise("@korstr_CUIParam_init_NoSharedAttribute Invalid parameter shared attribute '%1'.", path);
    active = true;
    owner->registerParam(this);
    owner->activateParam(this);
    return 0;
}

unsigned long CUIParam::initChilds() {
    if (unsigned long error = CObject::initChilds())
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = owner->updateParamState(this, 0, 0))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CUIParam::attrSharedAttributeValue() {
    sharedValueText = getStringAttribute("shared-attribute-value", CString::EmptyString);
    if (owner == nullptr)
        return 0;
    if (unsigned long error = owner->updateParamState(this, 0, 0))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

bool CUIParam::checkActiveState() {
    const bool now = sharedAttribute != nullptr;
    if (now != active && owner != nullptr) {
        active = now;
        now ? owner->activateParam(this) : owner->deactivateParam(this);
    }
    active = now;
    return active;
}

double CUIParam::getRealValue(int) {
    if (!checkActiveState())
        return 0.0;
    return sharedValueText.getDouble(0.0);
}

} // namespace kor
