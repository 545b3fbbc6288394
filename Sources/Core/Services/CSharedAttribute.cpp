/*
 * Binds one object attribute to a string item in an application data store. init picks the store,
 * reads the names, subscribes the bridge to the item and does a first read. setValue serializes a
 * string into the item. The store's announcement reaches the bridge's onEvent, which posts
 * "update". That event runs onUpdate, which re-reads the item and sets the attribute. The bridge
 * and the object refer to each other through m_owner, which the constructor sets.
 */
#include "Core/Services/CSharedAttribute.h"

#include "Core/Foundation/CBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Foundation/KorTag.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CSharedAttribute")

namespace {

constexpr int kStringItemTag = tag("dstr");

} // namespace

// Detaching here keeps the store from calling onEvent on a bridge that is being destroyed.
CSharedAttributeBridge::~CSharedAttributeBridge() {
    setBridgeBase(nullptr, nullptr);
}

// onEvent only posts the event. The item is read later, by onUpdate, once "update" runs on the
// object's own thread.
void CSharedAttributeBridge::onEvent(const CBridgeEventData*) {
    if (m_owner != nullptr)
        m_owner->postUpdate();
}

CSharedAttribute::CSharedAttribute() {
    m_bridge.m_owner = this;
}

CObject* CSharedAttribute::create(const CObjectHandlers* handlers) {
    CSharedAttribute* object = new CSharedAttribute;
    object->setHandlers(handlers);
    return object;
}

void CSharedAttribute::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regEvent("update", &CSharedAttribute::_onUpdate);
}

unsigned long CSharedAttribute::_onUpdate(CObject* object) {
    const unsigned long error = static_cast<CSharedAttribute*>(object)->onUpdate();
    return error ? thisSource.passOn(error) : 0;
}

unsigned long CSharedAttribute::init() {
    unsigned long error = CObject::init();
    if (error)
        return thisSource.at(getFullName()).passOn(error);
    // Either store pointer may be null. onUpdate then falls back to the default value, and
    // setValue stores nothing.
    m_store = getBoolAttribute("is-global", false) ? static_cast<CApplicationData*>(GlobalData)
                                                   : static_cast<CApplicationData*>(LocalData);
    m_attributeName = getStringAttribute("attribute");
    if (m_attributeName.empty())
        return thisSource.at(getFullName())
            .raise("@korstr_CSharedAttribute_init_NoAttribute No attached attribute name specified.");
    m_dataName = getStringAttribute("data-name");
    // Without "data-name", the object's own name is used as the item name.
    if (m_dataName.empty())
        m_dataName = getStringAttribute("name");
    m_defaultValue = getStringAttribute("def-value");
    // The store turns the name into the item's id: only this item's writes arrive.
    m_bridge.setBridgeBase(m_store, &m_dataName);
    // The first read gives the attribute a value before any write is announced.
    error = onUpdate();
    if (error)
        return thisSource.at(getFullName()).passOn(error);
    return 0;
}

void CSharedAttribute::releaseBridges() {
    m_bridge.setBridgeBase(nullptr, nullptr);
    CObject::releaseBridges();
}

unsigned long CSharedAttribute::onUpdate() {
    CString value;
    if (m_store != nullptr) {
        CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> bytes;
        m_store->getData(m_dataName, bytes, kStringItemTag);
        // An empty result, where the item is absent or has no bytes, gives "def-value".
        if (bytes.getCapacity() == 0) {
            value = m_defaultValue;
        } else {
            CMemoryReader reader(bytes.getData(), bytes.getCapacity());
            const unsigned long error = reader.readString(value);
            // Unreadable bytes give the empty string, not the default. The error is logged and not
            // returned.
            if (error) {
                CErrorCodeInfo::echoAndRelease(error);
                value = CString();
            }
        }
    } else {
        value = m_defaultValue;
    }
    const unsigned long error = setAttribute(m_attributeName, value, true);
    if (error)
        return thisSource.at(getFullName()).passOn(error);
    return 0;
}

unsigned long CSharedAttribute::setValue(const CString& value) {
    if (m_store == nullptr)
        return 0;
    CMemoryWriteBuffer writer;
    // A failed serialization is only logged, and whatever bytes the writer holds are still stored.
    const unsigned long error = writer.writeString(value);
    if (error)
        CErrorCodeInfo::echoAndRelease(error);
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> bytes;
    writer.exportToBuffer(bytes);
    m_store->setData(m_dataName, bytes, this, kStringItemTag);
    return 0;
}

void CSharedAttribute::postUpdate() {
    CMap<CString, CAttribute> args;
    // The event carries no arguments; onUpdate reads everything it needs from the store.
    runEventBridged(getFullName(), "update", args);
}

} // namespace kor
