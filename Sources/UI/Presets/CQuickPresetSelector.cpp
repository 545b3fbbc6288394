/*
 * A button whose title follows the "ui-param-title" parameter and whose popup lists the preset
 * names of two stored bank lists. Each list is taken only from its first bank: stock names first,
 * then a separator and the user names. initChilds reads both lists once and attaches one bridge
 * per item. A later write to either item makes the bridge post "shared-banks-update", which reads
 * both lists again, rebuilds the names and sends "dynamic-list-updated". A pick comes back through
 * onPopupResult as "selected-list" and "selected-index", and that preset is copied and sent to the
 * registry through the interface client. init must run before initChilds, because it finds the
 * client and reads "is-global-data", which selects the store.
 */
#include "UI/Presets/CQuickPresetSelector.h"

#include <cstdio>

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Audio/Presets/CSharedBankStore.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Text/CTextWrapper.h"

KOR_ERROR_SOURCE("Sources/UI/CQuickPresetSelector")

namespace kor {

namespace {

// The name part of an "id:name" preset name.
CString plainName(const CString& fullName) {
    CString id;
    CString name;
    // separateIdAndName fills both outputs; only the name is kept.
    CAudioParamRegistry::separateIdAndName(fullName, id, name);
    return name;
}

// 16 characters hold any int in base 10: the widest, -2147483648, is 11 characters plus the
// terminator.
CString decimal(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return CString(text);
}

} // namespace

// Clears the store and item before the bridge goes away.
CQuickPresetSelectorListBridge::~CQuickPresetSelectorListBridge() {
    setBridgeBase(nullptr, nullptr);
}

// m_owner is set only in initChilds, just before the bridge is attached, so a bridge that was
// never attached does nothing. The posted name is the event that registerHandlers binds to
// _onSharedBanksUpdate.
void CQuickPresetSelectorListBridge::onEvent(const CBridgeEventData*) {
    if (m_owner == nullptr)
        return;
    CMap<CString, CAttribute> args;
    m_owner->runEventBridged(CString(), CString("shared-banks-update"), args);
}

CObject* CQuickPresetSelector::create(const CObjectHandlers* handlers) {
    auto* selector = new CQuickPresetSelector;
    selector->setHandlers(handlers);
    return selector;
}

void CQuickPresetSelector::registerHandlers(CObjectHandlers& table) {
    CButton::registerHandlers(table);
    table.regAttr("forced-title", &_attrForcedTitle);
    table.regAttr("forced-title-filter", &_attrForcedTitleFilter);
    table.regEvent("shared-banks-update", &_onSharedBanksUpdate);
}

// Generates the static handlers. CLifeGuard watches the selector during the call, so if the
// handler destroyed it, the error is passed on without reading m_fullName from the gone object.
#define KOR_SELECTOR_STUB(Name)                                                                              \
    unsigned long CQuickPresetSelector::_##Name(CObject* object) {                                           \
        auto* selector = static_cast<CQuickPresetSelector*>(object);                                         \
        const CLifeGuard life(selector);                                                                     \
        if (unsigned long error = selector->Name())                                                          \
            return life.gone() ? thisSource.passOn(error) : thisSource.at(selector->m_fullName).passOn(error); \
        return 0;                                                                                            \
    }
KOR_SELECTOR_STUB(attrForcedTitle)
KOR_SELECTOR_STUB(attrForcedTitleFilter)
KOR_SELECTOR_STUB(onSharedBanksUpdate)
#undef KOR_SELECTOR_STUB

CQuickPresetSelector::~CQuickPresetSelector() {
    // Both bridges are detached while the selector is still whole, before its members are
    // destroyed.
    presetBridge.setBridgeBase(nullptr, nullptr);
    userBridge.setBridgeBase(nullptr, nullptr);
}

// "is-global-data", read in init, chooses the store. Both bridges and loadSharedBanks read through
// this.
CApplicationData* CQuickPresetSelector::store() const {
    return isGlobalData ? static_cast<CApplicationData*>(GlobalData) : static_cast<CApplicationData*>(LocalData);
}

// --- Life ---

unsigned long CQuickPresetSelector::init() {
    if (unsigned long error = CButton::init())
        return thisSource.at(m_fullName).passOn(error);
    cptr<CAudioInterfaceClient*> client;
    const unsigned long error = findObjectByAttr(client, CString("interface-client"), true);
    // The found client is stored before the error check. On error, init returns before
    // "is-global-data" is read, so isGlobalData stays false.
    interfaceClient = client;
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    isGlobalData = getBoolAttribute("is-global-data", false);
    return 0;
}

unsigned long CQuickPresetSelector::initChilds() {
    if (unsigned long error = CButton::initChilds())
        return thisSource.at(m_fullName).passOn(error);
    // titleParam is set by registerParam, so it is checked only after the base class has set up
    // the children.
    if (titleParam.get() == nullptr)
        return thisSource.at(m_fullName)
            .raise("@korstr_CQuickPresetSelector_initChilds_NoNameParam No 'name' audio parameter.");
    // With no registry name, registryListenerId stays -1, and onPopupResult then ignores every
    // pick.
    const CString registry(getStringAttribute(CString("param-registry"), CString()));
    if (!registry.empty())
        interfaceClient->listenRegistry(registry, this, registryListenerId);
    m_storeName = getStringAttribute(CString("store-name"), CString());
    m_userStoreName = getStringAttribute(CString("store-name-user"), CString());
    // The bridge keeps a pointer to this member string, so the string must stay alive while
    // attached. releaseBridges and the destructor detach first.
    if (!m_storeName.empty()) {
        presetBridge.m_owner = this;
        presetBridge.setBridgeBase(store(), &m_storeName);
    }
    if (!m_userStoreName.empty()) {
        userBridge.m_owner = this;
        userBridge.setBridgeBase(store(), &m_userStoreName);
    }
    // Failures in reading a list are only logged and 0 is returned, so initChilds succeeds even
    // when a list cannot be read.
    return onSharedBanksUpdate();
}

void CQuickPresetSelector::releaseBridges() {
    presetBridge.setBridgeBase(nullptr, nullptr);
    userBridge.setBridgeBase(nullptr, nullptr);
    if (interfaceClient != nullptr && registryListenerId != -1)
        interfaceClient->unlistenRegistry(registryListenerId);
    // Resetting the id makes later picks ignored and prevents a second release from unlistening
    // again.
    registryListenerId = -1;
    CButton::releaseBridges();
}

void CQuickPresetSelector::onRegistryAttach() {}

// --- Title ---

void CQuickPresetSelector::registerParam(CUIParam* param) {
    CButton::registerParam(param);
    // The parameter is matched by its "name" attribute. A later parameter with that name replaces
    // an earlier one.
    if (param != nullptr && param->getStringAttribute(CString("name"), CString()) == CString("ui-param-title"))
        titleParam = param;
}

unsigned long CQuickPresetSelector::updateParamState(CUIParam* param, int offset, int count) {
    if (unsigned long error = CButton::updateParamState(param, offset, count))
        return thisSource.at(m_fullName).passOn(error);
    // Only a change of the title parameter refreshes the title.
    if (param != nullptr && param == titleParam.get())
        if (unsigned long error = updateTitle())
            return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CQuickPresetSelector::attrForcedTitle() {
    if (unsigned long error = updateTitle())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CQuickPresetSelector::attrForcedTitleFilter() {
    if (unsigned long error = updateTitle())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// The forced title wins only when it is set and the parameter's text matches the filter. Example:
// forced "Init", filter "Default*": text "Default 2" gives "Init", while text "Bass" gives "Bass".
// With no title parameter, the forced title is used even when empty.
unsigned long CQuickPresetSelector::updateTitle() {
    const CString forced(getStringAttribute(CString("forced-title"), CString()));
    const CString filter(getStringAttribute(CString("forced-title-filter"), CString()));
    CString title = forced;
    if (CUIParam* param = titleParam.get()) {
        CString text;
        param->getStringValue(0, text, 0);
        if (forced.empty() || !text.doPatternMatch(filter))
            title = text;
    }
    if (unsigned long error = setAttribute(CString("title"), title, true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Lists ---

unsigned long CQuickPresetSelector::onSharedBanksUpdate() {
    // Stock list first, then user. A failure of one does not stop the other; each failure is
    // logged rather than returned.
    for (bool user : {false, true}) {
        unsigned long error = loadSharedBanks(user ? m_userStoreName : m_storeName, user);
        if (error != 0) {
            error = thisSource.at(m_fullName).passOn(error);
            CSystem::echoErrorCodeInfo(error);
        }
    }
    return 0;
}

unsigned long CQuickPresetSelector::loadSharedBanks(const CString& itemName, bool user) {
    if (itemName.empty() || store() == nullptr)
        return 0;
    // Only a list read to its end replaces the banks: a damaged or oversized one
    // leaves both the banks and the names as they were, and so does a missing item.
    CSharedBankStore::CReadResult read;
    if (unsigned long error = CSharedBankStore::read(isGlobalData, itemName, user ? userBanks : presetBanks, read))
        return thisSource.at(m_fullName).passOn(error);
    // The names are rebuilt and the popup told only when the banks were actually replaced.
    if (!read.isRead)
        return 0;
    if (unsigned long error = updatePresetList(user))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CQuickPresetSelector::updatePresetList(bool user) {
    const CAudioPresetBankList& banks = user ? userBanks : presetBanks;
    // An empty bank list leaves the names unchanged and sends no event.
    if (banks.banks.getCount() == 0)
        return 0;
    CStructArray<CString, 32>& names = user ? userNames : presetNames;
    const CAudioPresetBank& first = banks.banks[0];
    names.setItemCount(first.getCount());
    for (int i = 0; i < first.getCount(); ++i)
        names[i] = plainName(first.getPreset(i).name);
    // The records built from the previous names are dropped before the popup is told the list
    // changed.
    itemRecords.clear();
    if (unsigned long error = sendEvent(CString("dynamic-list-updated"), false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// Only list 0 exists. Example: 3 stock names and 2 user names give items 0 to 2 stock, 3 the
// separator and 4 to 5 user. With no user names there is no separator.
void CQuickPresetSelector::generateList(int list, CStructArray<CString, 32>& items) {
    if (list != 0)
        return;
    for (const CString& name : presetNames)
        items.add(name);
    if (userNames.getCount() == 0)
        return;
    items.add(CTextWrapper::SeparatorLine);
    for (const CString& name : userNames)
        items.add(name);
}

unsigned long CQuickPresetSelector::getListItemAttrs(int list, int item, CMap<CString, CString>& attrs) {
    attrs.clear();
    if (list != 0 || item < 0)
        return 0;
    const int stock = presetNames.getCount();
    // Example with 3 stock names: item 2 gives preset-list and 2; item 3, the separator, gives
    // preset-list-user and -1; item 5 gives preset-list-user and 1.
    const bool user = item >= stock;
    attrs.insertNode(CString("selected-list"))->value = CString(user ? "preset-list-user" : "preset-list");
    attrs.insertNode(CString("selected-index"))->value = decimal(user ? item - stock - 1 : item);
    return 0;
}

// --- Choice ---

unsigned long CQuickPresetSelector::onPopupResult(CMap<CString, CAttribute>& args) {
    if (unsigned long error = CButton::onPopupResult(args))
        return thisSource.at(m_fullName).passOn(error);
    const auto* listNode = args.findNode(CString("selected-list"));
    const CString* listName = listNode != nullptr ? listNode->value.getString() : nullptr;
    // A missing or unknown "selected-list" selects the stock list.
    const bool user = listName != nullptr && *listName == CString("preset-list-user");
    const CAudioPresetBankList& banks = user ? userBanks : presetBanks;
    // Without a registry listener, or with an empty list, there is nowhere or nothing to send.
    if (registryListenerId == -1 || banks.banks.getCount() == 0)
        return 0;
    const auto* indexNode = args.findNode(CString("selected-index"));
    int index = 0;
    if (indexNode == nullptr || !indexNode->value.getInt(index))
        return 0;
    const CAudioPresetBank& first = banks.banks[0];
    // The separator's -1 and any index past the first bank are dropped here, so only a real preset
    // reaches the engine.
    if (index < 0 || index >= first.getCount())
        return 0;
    // The registry's current program, unless the title parameter follows one
    // channel group of a parameter that has several; a title bound to a shared
    // attribute has no group to follow.
    int target = -1;
    if (CUIParam* param = titleParam.get())
        if (param->bridge != nullptr && !(param->checkActiveState() && param->bridge->isSingleGroup()))
            target = param->group;
    CAudioPreset preset;
    preset.copy(first.getPreset(index));
    interfaceClient->activatePreset(registryListenerId, preset, target);
    return 0;
}

} // namespace kor
