/*
 * Turns the reset, copy and A/B commands into calls on the interface client for the registry this
 * object listens to, and keeps the engine's default preset in step with the stored item. init
 * finds the client, reads any stored default and starts listening, and initChilds then hooks the
 * bridge whose onEvent runs "default-preset-update". That event reads the item again and resends
 * it through onRegistryAttach. Each command and each send does nothing while registryListenerId is
 * -1.
 */
#include "UI/Presets/CPluginControl.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/CPluginControl")

namespace kor {

CPluginControlDefPresetBridge::~CPluginControlDefPresetBridge() {
    // Clears the bridge base before the bridge goes, as CPluginControl's destructor and
    // releaseBridges also do.
    setBridgeBase(nullptr, nullptr);
}

void CPluginControlDefPresetBridge::onEvent(const CBridgeEventData*) {
    // m_owner is set only in initChilds, so an event that arrives earlier is dropped.
    if (m_owner == nullptr)
        return;
    CMap<CString, CAttribute> args;
    // Runs the event by name with no target and no arguments, which reaches _onDefaultPresetUpdate
    // through the handler table.
    m_owner->runEventBridged(CString(), CString("default-preset-update"), args);
}

CObject* CPluginControl::create(const CObjectHandlers* handlers) {
    CPluginControl* object = new CPluginControl;
    object->setHandlers(handlers);
    return object;
}

void CPluginControl::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regEvent("on-ab", &CPluginControl::_onAB);
    table.regEvent("on-copy", &CPluginControl::_onCopy);
    table.regEvent("on-reset", &CPluginControl::_onReset);
    table.regEvent("default-preset-update", &CPluginControl::_onDefaultPresetUpdate);
}

// Each static handler casts the object and its operation, and adds the object's full name to a
// nonzero error before passing it on.
unsigned long CPluginControl::_onAB(CObject* object) {
    if (unsigned long err = static_cast<CPluginControl*>(object)->onAB())
        return thisSource.at(object->getFullName()).passOn(err);
    return 0;
}

unsigned long CPluginControl::_onCopy(CObject* object) {
    if (unsigned long err = static_cast<CPluginControl*>(object)->onCopy())
        return thisSource.at(object->getFullName()).passOn(err);
    return 0;
}

unsigned long CPluginControl::_onReset(CObject* object) {
    if (unsigned long err = static_cast<CPluginControl*>(object)->onReset())
        return thisSource.at(object->getFullName()).passOn(err);
    return 0;
}

unsigned long CPluginControl::_onDefaultPresetUpdate(CObject* object) {
    if (unsigned long err = static_cast<CPluginControl*>(object)->onDefaultPresetUpdate())
        return thisSource.at(object->getFullName()).passOn(err);
    return 0;
}

CPluginControl::~CPluginControl() {
    defaultPresetBridge.setBridgeBase(nullptr, nullptr);
}

unsigned long CPluginControl::init() {
    if (unsigned long err = CObject::init())
        return thisSource.at(getFullName()).passOn(err);
    cptr<CAudioInterfaceClient*> client;
    const unsigned long err = findObjectByAttr(client, CString("interface-client"), true);
    // The pointer is stored even when the lookup fails, but the error then ends init before the
    // preset or the registry is touched.
    interfaceClient = client;
    if (err)
        return thisSource.at(getFullName()).passOn(err);
    // An empty preset is created first, so defaultPreset is not null after init; only
    // defaultPresetLoaded says whether a stored item was read.
    defaultPreset = new CAudioPreset;
    defaultPresetLoaded = false;
    loadDefaultPreset();
    const CString registry(getStringAttribute(CString("param-registry"), CString()));
    // Without "param-registry", registryListenerId stays -1 and no request is ever sent.
    if (!registry.empty())
        interfaceClient->listenRegistry(registry, this, registryListenerId);
    return 0;
}

unsigned long CPluginControl::initChilds() {
    if (unsigned long err = CObject::initChilds())
        return thisSource.at(getFullName()).passOn(err);
    // The owner is set before attaching, so the first event already finds it.
    defaultPresetBridge.m_owner = this;
    // A member, not a temporary, because the bridge base is given its address.
    m_itemName = CString(CAudioParamRegistry::DefPresetItemName);
    defaultPresetBridge.setBridgeBase(LocalData, &m_itemName);
    return 0;
}

void CPluginControl::releaseBridges() {
    defaultPresetBridge.setBridgeBase(nullptr, nullptr);
    // interfaceClient may be null when init failed at the lookup.
    if (registryListenerId != -1 && interfaceClient != nullptr)
        interfaceClient->unlistenRegistry(registryListenerId);
    registryListenerId = -1;
    CObject::releaseBridges();
}

void CPluginControl::onRegistryAttach() {
    // Sends only after a stored item has been read; the empty preset made in init is never sent.
    if (registryListenerId != -1 && defaultPresetLoaded && defaultPreset)
        interfaceClient->setDefaultPreset(registryListenerId, *defaultPreset);
}

unsigned long CPluginControl::onAB() {
    if (registryListenerId != -1)
        interfaceClient->exchangeShadowPreset(registryListenerId);
    return 0;
}

unsigned long CPluginControl::onCopy() {
    if (registryListenerId != -1)
        interfaceClient->updateShadowPreset(registryListenerId);
    return 0;
}

unsigned long CPluginControl::onReset() {
    if (registryListenerId != -1)
        interfaceClient->activateDefaultPreset(registryListenerId);
    return 0;
}

unsigned long CPluginControl::onDefaultPresetUpdate() {
    // Reading first means that a missing or unreadable new item resends the last good default.
    loadDefaultPreset();
    onRegistryAttach();
    return 0;
}

void CPluginControl::loadDefaultPreset() {
    if (LocalData == nullptr)
        return;
    CByteBuffer bytes;
    LocalData->getData(CString(CAudioParamRegistry::DefPresetItemName), bytes, tag("aprs"));
    // No bytes means no stored item; the current default stays.
    if (bytes.getCapacity() == 0)
        return;
    // Read into a separate preset, so a failed import leaves defaultPreset as it was.
    CPtrKeeper<CAudioPreset*> read(new CAudioPreset);
    CMemoryReader reader(bytes.getData(), bytes.getCapacity());
    if (unsigned long err = read->importData(reader)) {
        // An unreadable item leaves the engine with the default it was last sent.
        CErrorCodeInfo::release(err);
        return;
    }
    // Ownership moves from read to defaultPreset.
    defaultPreset = read.release();
    defaultPresetLoaded = true;
}

} // namespace kor
