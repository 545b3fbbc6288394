#pragma once
// kor::CDynListObject: a dynamic popup list (CDynList, Text) that lives in the
// object tree, so that it can be named by path, receive events and tell the views
// showing it that its lists changed ("dynamic-list-updated"). It keeps the base
// answers of CDynList and leaves generateList to its subclasses: the list over a
// value list (CDynListValueList) and the preset lists (Presets).
#include "Core/Objects/CObject.h"
#include "UI/Text/CDynList.h"

namespace kor {

class CDynListObject : public CObject, public CDynList {
public:
    ~CDynListObject() override;

    // Drops every generated list with its records and sends "dynamic-list-updated".
    unsigned long sendListUpdated();

protected:
    CDynListObject() = default;
};

} // namespace kor
