#pragma once
// kor::CAttrDoubler, class tag "core:attr-doubler": forwards its own attribute
// "value" to the attribute "attr" of each object named in "target" (paths
// separated by blanks, resolved once at init from the doubler) whenever it changes.
#include "Core/Foundation/CArray.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

class CAttrDoubler : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);

    unsigned long init() override;

    virtual unsigned long attrValue();
    static unsigned long _attrValue(CObject* object);

    int getTargetCount() const { return m_targets.getCount(); }
    CObject* getTarget(int index) const { return m_targets[index]; }

protected:
    CAttrDoubler() = default;

private:
    // Not owned.
    CStructArray<CObject*, 32> m_targets;
    // The doubler's own attribute "attr", taken at init; null until then or when
    // the attribute is missing. Attribute nodes never move, so this follows it.
    const CAttribute* m_attributeName = nullptr;
};

} // namespace kor
