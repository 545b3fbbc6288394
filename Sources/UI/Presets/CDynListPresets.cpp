/*
 * Feeds the preset popup and carries out the user's picks. init reads the flags and finds the
 * client. initChilds starts the registry listener and the bank bridge and reads the banks once.
 * Registry callbacks and bank updates refresh the kept names and banks and send a list update.
 * generateList builds each list on demand from that state, and onActivatePreset maps a list-id and
 * index back to a client call. releaseBridges undoes the listener and the bridge.
 */
#include "UI/Presets/CDynListPresets.h"

#include <cstdio>

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Audio/Presets/CSharedBankStore.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"

KOR_ERROR_SOURCE("Sources/UI/CDynListPresets")

namespace kor {

namespace {

// An event argument that holds an integer.
bool argIntPresent(const CMap<CString, CAttribute>& args, const char* key, int& value) {
    const auto* node = args.findNode(CString(key));
    // A missing key and a value that is not an integer both give false.
    return node != nullptr && node->value.getInt(value);
}

} // namespace

CDynListPresetsListBridge::~CDynListPresetsListBridge() {
    // Detaches from the store before the bridge itself goes away.
    setBridgeBase(nullptr, nullptr);
}

void CDynListPresetsListBridge::onEvent(const CBridgeEventData*) {
    if (m_owner == nullptr)
        return;
    CMap<CString, CAttribute> args;
    // The update carries no arguments; the handler reads the whole list again.
    m_owner->runEventBridged(CString(), CString("shared-banks-update"), args);
}

CObject* CDynListPresets::create(const CObjectHandlers* handlers) {
    CDynListPresets* object = new CDynListPresets;
    object->setHandlers(handlers);
    return object;
}

void CDynListPresets::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regEvent("activate-preset", &CDynListPresets::_onActivatePreset);
    table.regEvent("shared-banks-update", &CDynListPresets::_onSharedBanksUpdate);
}

unsigned long CDynListPresets::_onActivatePreset(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long err = static_cast<CDynListPresets*>(object)->onActivatePreset(args))
        return thisSource.at(object->getFullName()).passOn(err);
    return 0;
}

unsigned long CDynListPresets::_onSharedBanksUpdate(CObject* object) {
    if (unsigned long err = static_cast<CDynListPresets*>(object)->onSharedBanksUpdate())
        return thisSource.at(object->getFullName()).passOn(err);
    return 0;
}

CDynListPresets::~CDynListPresets() {
    listBridge.setBridgeBase(nullptr, nullptr);
}

unsigned long CDynListPresets::init() {
    if (unsigned long err = CDynListObject::init())
        return thisSource.at(getFullName()).passOn(err);
    isCheckRoutingCompatibility = getBoolAttribute(CString("is-check-routing-compatibility"), false);
    isMidSide = getBoolAttribute(CString("is-mid-side"), false);
    isSidechain = getBoolAttribute(CString("is-sidechain"), false);
    cptr<CAudioInterfaceClient*> client;
    const unsigned long err = findObjectByAttr(client, CString("interface-client"), true);
    // The client pointer is stored even when the lookup fails, so after a failed init it may be
    // null.
    interfaceClient = client;
    if (err)
        return thisSource.at(getFullName()).passOn(err);
    isGlobalData = getBoolAttribute(CString("is-global-data"), false);
    isShowBanks = getBoolAttribute(CString("is-show-banks"), true);
    return 0;
}

unsigned long CDynListPresets::initChilds() {
    if (unsigned long err = CDynListObject::initChilds())
        return thisSource.at(getFullName()).passOn(err);
    const CString registry(getStringAttribute(CString("param-registry"), CString()));
    // listenRegistry writes registryListenerId, which onActivatePreset and releaseBridges test
    // against -1.
    if (!registry.empty())
        interfaceClient->listenRegistry(registry, this, registryListenerId);
    m_storeName = getStringAttribute(CString("store-name"), CString());
    if (!m_storeName.empty()) {
        // The owner is set before attaching, so the first event already finds its object.
        listBridge.m_owner = this;
        listBridge.setBridgeBase(store(), &m_storeName);
    }
    // A failed bank read is only logged, so the object still comes up, with empty banks.
    if (unsigned long err = loadSharedBanks()) {
        unsigned long logged = thisSource.at(getFullName()).passOn(err);
        CSystem::echoErrorCodeInfo(logged);
    }
    return 0;
}

void CDynListPresets::releaseBridges() {
    listBridge.setBridgeBase(nullptr, nullptr);
    // The unlisten happens only while a listener id and a client exist. Resetting the id makes a
    // second release do nothing.
    if (registryListenerId != -1 && interfaceClient != nullptr)
        interfaceClient->unlistenRegistry(registryListenerId);
    registryListenerId = -1;
    CDynListObject::releaseBridges();
}

CApplicationData* CDynListPresets::store() const {
    return isGlobalData ? static_cast<CApplicationData*>(GlobalData) : static_cast<CApplicationData*>(LocalData);
}

void CDynListPresets::onRegistryAttach() {}

void CDynListPresets::onRegistryChange(bool factoryList, const CString&, const CStructArray<CString, 32>& names,
                                       int currentIndex) {
    // A factory update replaces only the factory names, while a session update also takes the
    // current program.
    CStructArray<CString, 32>& target = factoryList ? factoryNames : sessionNames;
    target.setItemCount(names.getCount());
    for (int i = 0; i < names.getCount(); ++i)
        target[i] = names[i];
    if (!factoryList)
        currentProgram = currentIndex;
    if (unsigned long err = sendListUpdated()) {
        unsigned long logged = thisSource.at(getFullName()).passOn(err);
        CSystem::echoErrorCodeInfo(logged);
    }
}

int CDynListPresets::getActiveItem(int list) {
    // List 1 holds the programs only in the two-level layout.
    return isShowBanks && list == 1 ? currentProgram : -1;
}

int CDynListPresets::getSubListId(int list, int item) {
    // The root request (-1) opens list 0.
    if (list == -1)
        return 0;
    if (isShowBanks && list == 0)
        return item + 1;
    return -1;
}

unsigned long CDynListPresets::onActivatePreset(CMap<CString, CAttribute>& args) {
    if (registryListenerId == -1)
        return 0;
    int listId = 0;
    // list-id − 1 is the item picked in list 0: 0 is the session bank, 1 the factory presets and 2
    // + k stored bank k. For example, list-id 4 gives b 3, which is bank 1. Without banks, b is
    // -1.
    const int b = isShowBanks && argIntPresent(args, "list-id", listId) ? listId - 1 : -1;
    int index = 0;
    // A missing index picks the first item.
    if (!argIntPresent(args, "index", index))
        index = 0;
    if (b == 0) {
        // The program index goes to the client without a range check here.
        interfaceClient->setCurrentProgram(registryListenerId, index);
        return 0;
    }
    if (b == 1) {
        interfaceClient->activateFactoryPreset(registryListenerId, index);
        return 0;
    }
    // b - 2 is below 0 for every other b but a stored bank's list; the flat list
    // always means the first bank.
    const int bank = isShowBanks ? b - 2 : 0;
    // A bank outside the stored list sends nothing.
    if (bank < 0 || bank >= sharedBanks.banks.getCount())
        return 0;
    CAudioPresetBank& chosen = sharedBanks.banks[bank];
    if (index < 0 || index >= chosen.getCount())
        return 0;
    interfaceClient->activatePreset(registryListenerId, chosen.getPreset(index), -1);
    return 0;
}

unsigned long CDynListPresets::onSharedBanksUpdate() {
    if (unsigned long err = loadSharedBanks()) {
        unsigned long logged = thisSource.at(getFullName()).passOn(err);
        CSystem::echoErrorCodeInfo(logged);
    }
    return 0;
}

void CDynListPresets::generateList(int list, CStructArray<CString, 32>& items) {
    if (!isShowBanks) {
        // In the flat layout only list 0 has items (the first bank); every other list stays empty.
        if (list == 0 && sharedBanks.banks.getCount() > 0)
            generateBank(list, 0, items);
        return;
    }
    if (list == 0) {
        items.add(CString("Session Bank"));
        items.add(CString("Factory ROM"));
        for (int k = 0; k < sharedBanks.banks.getCount(); ++k)
            items.add(sharedBanks.banks[k].name);
        return;
    }
    if (list == 1 || list == 2) {
        if (registryListenerId == -1)
            return;
        const CStructArray<CString, 32>& names = list == 1 ? sessionNames : factoryNames;
        for (int i = 0; i < names.getCount(); ++i)
            items.add(extractPresetName(names[i]));
        return;
    }
    // Stored bank k is list 3 + k; for example, list 5 shows bank 2.
    const int bank = list - 3;
    if (bank >= 0 && bank < sharedBanks.banks.getCount()) {
        generateBank(list, bank, items);
        return;
    }
    char number[16];
    std::snprintf(number, sizeof number, "%d", list);
    // An unknown list is replaced by one disabled entry naming its id.
    items.setItemCount(0);
    items.add(CString("Invalid list identifier ") + CString(number));
    // itemRecords is keyed by list, then by item; here item 0 of this list is marked disabled.
    itemRecords.insertNode(list)->value.insertNode(0)->value.disabled = 1;
}

void CDynListPresets::generateBank(int list, int bank, CStructArray<CString, 32>& items) {
    const CAudioPresetBank& source = sharedBanks.banks[bank];
    for (int i = 0; i < source.getCount(); ++i) {
        const CAudioPreset& preset = source.getPreset(i);
        CString text = extractPresetName(preset.name);
        if (isCheckRoutingCompatibility &&
            !CAudioParamRegistry::isRoutingPresetCompatible(preset.items, isMidSide, isSidechain)) {
            // The disabled index is the position the item is about to take, which is the count of
            // items already present.
            itemRecords.insertNode(list)->value.insertNode(items.getCount())->value.disabled = 1;
            text = CString("(n/a) ") + text;
        }
        items.add(text);
    }
}

unsigned long CDynListPresets::loadSharedBanks() {
    // Without a store name or a store there is nothing to read, and that counts as success.
    if (m_storeName.empty() || store() == nullptr)
        return 0;
    // The banks change only when the whole list reads: a damaged or oversized list
    // leaves every bank as it was; a missing item leaves them too.
    CSharedBankStore::CReadResult read;
    if (unsigned long err = CSharedBankStore::read(isGlobalData, m_storeName, sharedBanks, read))
        return thisSource.at(getFullName()).passOn(err);
    // When the list was not read in full, the banks stay as they were and no update is sent.
    if (!read.isRead)
        return 0;
    if (unsigned long err = sendListUpdated())
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

CString CDynListPresets::extractPresetName(const CString& presetName) {
    CString id;
    CString name;
    // Only the name part is returned; the id part is discarded.
    CAudioParamRegistry::separateIdAndName(presetName, id, name);
    return name;
}

} // namespace kor
