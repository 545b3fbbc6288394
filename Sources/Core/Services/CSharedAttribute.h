#pragma once
// kor::CSharedAttribute, class tag "core:shared-attribute": ties one attribute of
// the object to an application data item (a string item with the tag "dstr") of
// the maker-wide store ("is-global" true) or of the product's store. Every shared
// attribute on the same item, in every tree of the process, takes the new value
// when one of them stores it with setValue: the store announces the write through
// a bridge, and the object re-reads the item on its own thread ("update").
// Other objects follow the attribute as a scheme.
#include "Core/Services/CApplicationData.h"
#include "Core/Objects/CBridge.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Core/Text/CString.h"

namespace kor {

class CSharedAttribute;

// The subscription of a shared attribute to its store's item.
class CSharedAttributeBridge : public CApplicationDataBridge<CSharedAttribute> {
public:
    ~CSharedAttributeBridge() override;
    // Asks the owner for "update" on its own thread; the event data is not used.
    void onEvent(const CBridgeEventData* data) override;
};

class CSharedAttribute : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);

    unsigned long init() override;
    void releaseBridges() override;

    virtual unsigned long onUpdate();
    static unsigned long _onUpdate(CObject* object);

    // Stores a new value in the data item; the attribute itself changes when the
    // store's announcement has come back as "update". Returns 0 always.
    unsigned long setValue(const CString& value);
    // Asks for "update" on the object's own thread, through its event bridge.
    void postUpdate();

    CApplicationData* getStore() const { return m_store; }
    const CString& getDataName() const { return m_dataName; }
    const CString& getAttributeName() const { return m_attributeName; }
    const CString& getDefaultValue() const { return m_defaultValue; }
    CSharedAttributeBridge& getBridge() { return m_bridge; }

protected:
    CSharedAttribute();

private:
    CSharedAttributeBridge m_bridge;
    CApplicationData* m_store = nullptr;
    CString m_attributeName;
    CString m_dataName;
    CString m_defaultValue;
};

} // namespace kor
