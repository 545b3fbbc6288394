#pragma once
// kor::CQuickPresetSelector, class tag "ui:quick-preset-selector": a button whose
// title is the current preset's name and whose popup offers the presets of two
// stored bank lists, the stock ones ("store-name") first and, after a separator
// line, the user's ("store-name-user"); both items live in the maker-wide store
// with "is-global-data", else in the product's. Only the first bank of each list
// is offered. The pick is sent, as the whole preset, to the engine's registry
// "param-registry" through the editor end "interface-client".
//
// The title follows the child ui-param "ui-param-title" (required): its text, or
// "forced-title" when that is set and the text matches the pattern
// "forced-title-filter" ('*' any run, '?' any one character). The selector is the
// popup's list source itself: one list, 0, whose items carry "selected-list"
// ("preset-list" or "preset-list-user") and "selected-index" (the index in that
// list; -1 for the separator line) into the popup's result. Either stored list
// is read at start and again whenever any editor of the process writes either
// item; a list that cannot be read leaves the names as they were.
#include <cstdint>

#include "Audio/Link/CAudioInterfaceListeners.h"
#include "Audio/Presets/CAudioPreset.h"
#include "Core/Foundation/cptr.h"
#include "Core/Objects/CBridge.h"
#include "UI/Controls/CButton.h"
#include "UI/Text/CDynList.h"

namespace kor {

class CApplicationData;
class CAudioInterfaceClient;
class CQuickPresetSelector;

// The subscription to one of the two stored lists.
class CQuickPresetSelectorListBridge : public CApplicationDataBridge<CQuickPresetSelector> {
public:
    ~CQuickPresetSelectorListBridge() override;
    // Posts "shared-banks-update" to the owner's thread.
    void onEvent(const CBridgeEventData* data) override;
};

class CQuickPresetSelector : public CButton, public CDynList, public CAudioInterfaceRegistryListener {
public:
    using CButton::operator new;
    using CButton::operator delete;

    static CObject* create(const CObjectHandlers* handlers);
    // The button's handlers, then the forced title's and the reload event.
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrForcedTitle(CObject* object);
    static unsigned long _attrForcedTitleFilter(CObject* object);
    static unsigned long _onSharedBanksUpdate(CObject* object);

    ~CQuickPresetSelector() override;

    // The button's init, the client found, "is-global-data" read.
    unsigned long init() override;
    // Requires the title parameter; listens to the registry, attaches both bridges
    // and reads both lists.
    unsigned long initChilds() override;
    // Both bridges detached, the registry no longer listened to.
    void releaseBridges() override;
    // A pick of the popup: the preset sent to the engine.
    unsigned long onPopupResult(CMap<CString, CAttribute>& args) override;

    // --- The ui-param owner's interface ---
    // The button's activity parameter, and the title parameter "ui-param-title".
    void registerParam(CUIParam* param) override;
    // The button's update, then the title rule for the title parameter.
    unsigned long updateParamState(CUIParam* param, int offset, int count) override;

    // --- Added operations, in slot order ---
    // "selected-list" and "selected-index" of an item of list 0.
    unsigned long getListItemAttrs(int list, int item, CMap<CString, CString>& attrs) override;
    void onRegistryAttach() override;
    // Reads both stored lists again; failures are logged.
    virtual unsigned long onSharedBanksUpdate();
    virtual unsigned long attrForcedTitle();
    virtual unsigned long attrForcedTitleFilter();
    // List 0: the stock names, then the separator line and the user names.
    void generateList(int list, CStructArray<CString, 32>& items) override;

    // Reads the stored list of the item into the stock (user false) or user banks.
    unsigned long loadSharedBanks(const CString& itemName, bool user);
    // The names of that list from its first bank; "dynamic-list-updated" sent.
    unsigned long updatePresetList(bool user);
    // Sets "title" from the title parameter and the forced title.
    unsigned long updateTitle();

    // --- Fields ---
    // Not owned.
    CAudioInterfaceClient* interfaceClient = nullptr;
    // -1 while the selector listens to no registry.
    int32_t registryListenerId = -1;
    bool isGlobalData = false;
    CAudioPresetBankList presetBanks;
    CAudioPresetBankList userBanks;
    CStructArray<CString, 32> presetNames;
    CStructArray<CString, 32> userNames;
    CQuickPresetSelectorListBridge presetBridge;
    CQuickPresetSelectorListBridge userBridge;
    // The child "ui-param-title"; the object tree owns it.
    cptr<CUIParam*> titleParam;

protected:
    CQuickPresetSelector() = default;

private:
    CApplicationData* store() const;

    // The item names the bridges filter on (the store reads them through the pointers).
    CString m_storeName;
    CString m_userStoreName;
};

} // namespace kor
