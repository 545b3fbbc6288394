// The preset manager panel: its life, the two lists and the button states, the
// user's events and the requests to the engine with their replies.
#include "UI/Presets/CPresetManager.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Core/Foundation/cptr.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/EventArgs.h"

KOR_ERROR_SOURCE("Sources/UI/Presets/CPresetManager")

namespace kor {

namespace {

// The display part of an "id:name" preset name.
CString namePart(const CString& fullName) {
    CString id, name;
    // The id part is discarded; only the name part is returned.
    CAudioParamRegistry::separateIdAndName(fullName, id, name);
    return name;
}

} // namespace

// --- Creation and handlers ------------------------------------------------------

CObject* CPresetManager::create(const CObjectHandlers* handlers) {
    auto* manager = new CPresetManager;
    manager->setHandlers(handlers);
    return manager;
}

// The first argument only labels the event; each expansion defines the static _handler that casts
// the object, calls the member and passes a nonzero error on.
#define KOR_PM_EVENT(name, handler)                                                                                   \
    unsigned long CPresetManager::_##handler(CObject* object) {                                                     \
        if (unsigned long error = static_cast<CPresetManager*>(object)->handler())                                   \
            return thisSource.passOn(error);                                                                         \
        return 0;                                                                                                    \
    }
// Same as KOR_PM_EVENT, for handlers that receive the event's argument map.
#define KOR_PM_EVENT_ARGS(name, handler)                                                                              \
    unsigned long CPresetManager::_##handler(CObject* object, CMap<CString, CAttribute>& args) {                     \
        if (unsigned long error = static_cast<CPresetManager*>(object)->handler(args))                               \
            return thisSource.passOn(error);                                                                         \
        return 0;                                                                                                    \
    }

KOR_PM_EVENT_ARGS("bank-add", onBankAdd)
KOR_PM_EVENT("bank-can-rename", onBankCanRename)
KOR_PM_EVENT("bank-delete", onBankDelete)
KOR_PM_EVENT("bank-load", onBankLoad)
KOR_PM_EVENT("bank-rename", onBankRename)
KOR_PM_EVENT("bank-save", onBankSave)
KOR_PM_EVENT_ARGS("perform-bank-load", onPerformBankLoad)
KOR_PM_EVENT_ARGS("perform-bank-save", onPerformBankSave)
KOR_PM_EVENT_ARGS("perform-preset-load", onPerformPresetLoad)
KOR_PM_EVENT_ARGS("perform-preset-save", onPerformPresetSave)
KOR_PM_EVENT("preset-activate", onPresetActivate)
KOR_PM_EVENT_ARGS("preset-add", onPresetAdd)
KOR_PM_EVENT("preset-can-rename", onPresetCanRename)
KOR_PM_EVENT("preset-delete", onPresetDelete)
KOR_PM_EVENT("preset-load", onPresetLoad)
KOR_PM_EVENT("preset-rename", onPresetRename)
KOR_PM_EVENT("preset-replace", onPresetReplace)
KOR_PM_EVENT("preset-save", onPresetSave)
KOR_PM_EVENT("preset-set-default", onPresetSetDefault)
KOR_PM_EVENT("preset-update", onPresetUpdate)
KOR_PM_EVENT("shared-banks-update", onSharedBanksUpdate)

#undef KOR_PM_EVENT
#undef KOR_PM_EVENT_ARGS

void CPresetManager::registerHandlers(CObjectHandlers& table) {
    // Base handlers are registered first, then each event name is bound to its trampoline from the
    // macros.
    CWinDrag::registerHandlers(table);
    table.regEvent("bank-add", &_onBankAdd);
    table.regEvent("bank-can-rename", &_onBankCanRename);
    table.regEvent("bank-delete", &_onBankDelete);
    table.regEvent("bank-load", &_onBankLoad);
    table.regEvent("bank-rename", &_onBankRename);
    table.regEvent("bank-save", &_onBankSave);
    table.regEvent("perform-bank-load", &_onPerformBankLoad);
    table.regEvent("perform-bank-save", &_onPerformBankSave);
    table.regEvent("perform-preset-load", &_onPerformPresetLoad);
    table.regEvent("perform-preset-save", &_onPerformPresetSave);
    table.regEvent("preset-activate", &_onPresetActivate);
    table.regEvent("preset-add", &_onPresetAdd);
    table.regEvent("preset-can-rename", &_onPresetCanRename);
    table.regEvent("preset-delete", &_onPresetDelete);
    table.regEvent("preset-load", &_onPresetLoad);
    table.regEvent("preset-rename", &_onPresetRename);
    table.regEvent("preset-replace", &_onPresetReplace);
    table.regEvent("preset-save", &_onPresetSave);
    table.regEvent("preset-set-default", &_onPresetSetDefault);
    table.regEvent("preset-update", &_onPresetUpdate);
    table.regEvent("shared-banks-update", &_onSharedBanksUpdate);
}

CPresetManager::~CPresetManager() {
    // Detached here as well as in releaseBridges.
    listBridge.detach();
}

// --- Life -----------------------------------------------------------------------

unsigned long CPresetManager::init() {
    if (unsigned long error = CWinDrag::init())
        return thisSource.at(m_fullName).passOn(error);
    // The attribute flags are kept as 0 or 1.
    isCheckRoutingCompatibility = getBoolAttribute(CString("is-check-routing-compatibility"), false) ? 1 : 0;
    isMidSide = getBoolAttribute(CString("is-mid-side"), false) ? 1 : 0;
    isSidechain = getBoolAttribute(CString("is-sidechain"), false) ? 1 : 0;
    cptr<CAudioInterfaceClient*> client;
    if (unsigned long error = findObjectByAttr(client, CString("interface-client"), true))
        return thisSource.at(m_fullName).passOn(error);
    interfaceClient = client;
    cptr<CParamGroupSelector*> selector;
    if (unsigned long error = findObjectByAttr(selector, CString("group-selector"), false))
        return thisSource.at(m_fullName).passOn(error);
    // The selector may end up null; currentGroup then returns -1.
    groupSelector = selector;
    isGlobalData = getBoolAttribute(CString("is-global-data"), false) ? 1 : 0;
    fileNamePrefix = getStringAttribute(CString("filename-prefix"));
    // The object listens to its own "on-*" events and reroutes them to the "perform-*" handlers,
    // which receive the argument map.
    listenObject(m_fullName, CString("on-bank-load"), CString("perform-bank-load"));
    listenObject(m_fullName, CString("on-bank-save"), CString("perform-bank-save"));
    listenObject(m_fullName, CString("on-preset-load"), CString("perform-preset-load"));
    listenObject(m_fullName, CString("on-preset-save"), CString("perform-preset-save"));
    return 0;
}

unsigned long CPresetManager::initChilds() {
    if (unsigned long error = CView::initChilds())
        return thisSource.at(m_fullName).passOn(error);
    const CString bankListPath = getStringAttribute(CString("bank-list-path"));
    // Paths are relative to this object, hence the leading "."; a missing path or a view of
    // another type gives null, which is allowed for the bank list.
    bankList = bankListPath.empty() ? nullptr
                                    : dynamic_cast<CTextView*>(findObjectInternal(CString(".") + bankListPath));
    const CString presetListPath = getStringAttribute(CString("preset-list-path"));
    presetList = presetListPath.empty()
                     ? nullptr
                     : dynamic_cast<CTextView*>(findObjectInternal(CString(".") + presetListPath));
    // Only the preset list is required; without it initChilds fails.
    if (presetList == nullptr)
        return thisSource.at(m_fullName)
            .raise("@korstr_CPresetManager_initChilds_NoPresetList No preset list view found.");
    if (bankList != nullptr) {
        // A new bank selection rebuilds the preset rows through onPresetUpdate.
        listenObject(bankList->getFullName(), CString("selected-paragraph-changed"), CString("preset-update"));
        listenObject(bankList->getFullName(), CString("paragraph-text-changed"), CString("bank-rename"));
    }
    listenObject(presetList->getFullName(), CString("paragraph-dbl-clicked"), CString("preset-activate"));
    listenObject(presetList->getFullName(), CString("selected-paragraph-changed"), CString("preset-update"));
    listenObject(presetList->getFullName(), CString("paragraph-text-changed"), CString("preset-rename"));

    // The name order must match the indices used with bankButtons and presetButtons.
    static const char* const bankNames[kBankButtonCount] = {"add", "delete", "load", "save"};
    static const char* const presetNames[kPresetButtonCount] = {"add",  "delete",   "replace",    "load",
                                                                "save", "activate", "set-default"};
    const CString bankButtonsPath = getStringAttribute(CString("bank-buttons-path"));
    // A button that is not found stays null and updateButtons skips it.
    for (int i = 0; i < kBankButtonCount; ++i)
        bankButtons[i] = bankButtonsPath.empty() ? nullptr
                                                 : dynamic_cast<CView*>(findObjectInternal(
                                                       CString(".") + bankButtonsPath + "." + bankNames[i]));
    const CString presetButtonsPath = getStringAttribute(CString("preset-buttons-path"));
    for (int i = 0; i < kPresetButtonCount; ++i)
        presetButtons[i] = presetButtonsPath.empty() ? nullptr
                                                     : dynamic_cast<CView*>(findObjectInternal(
                                                           CString(".") + presetButtonsPath + "." + presetNames[i]));
    // The default preset is kept in the product's own store, which a new instance
    // reads: a manager on the global store (the routing presets' manager) offers
    // no "set-default", and a button that its description gives it is hidden.
    if (isGlobalData && presetButtons[kPresetSetDefault] != nullptr) {
        CErrorCodeInfo::echoAndRelease(
            presetButtons[kPresetSetDefault]->setAttribute(CString("is-hidden"), true, true));
        // Nulled so that updateButtons never touches the hidden button again.
        presetButtons[kPresetSetDefault] = nullptr;
    }

    const CString registryName = getStringAttribute(CString("param-registry"));
    if (!registryName.empty() && interfaceClient != nullptr)
        interfaceClient->listenRegistry(registryName, this, listenerId);
    const CString storeName = getStringAttribute(CString("store-name"));
    if (!storeName.empty())
        listBridge.attach(this, isGlobalData != 0, storeName);
    // A failed load of the shared banks is only echoed; a failed first rebuild fails initChilds.
    CErrorCodeInfo::echoAndRelease(loadSharedBanks());
    if (unsigned long error = onPresetUpdate())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

void CPresetManager::releaseBridges() {
    listBridge.detach();
    // The client may have gone first when the whole tree is released: it is
    // looked up again, not trusted by pointer.
    const CString clientPath = getStringAttribute(CString("interface-client"));
    // Compared by identity with the object found by path, so the client is called only while it
    // can still be found.
    CObject* client = clientPath.empty() ? nullptr : findObjectInternal(clientPath);
    if (client != nullptr && client == interfaceClient && listenerId != -1)
        interfaceClient->unlistenRegistry(listenerId);
    // Both are cleared even when nothing was unlistened.
    interfaceClient = nullptr;
    listenerId = -1;
    CView::releaseBridges();
}

// --- Small helpers ----------------------------------------------------------------

int CPresetManager::selectedBankRow() const {
    // -1 when there is no bank list or editor.
    if (bankList == nullptr || bankList->textEditor == nullptr)
        return -1;
    return bankList->textEditor->selectedParagraph;
}

int CPresetManager::shownUserBank() const {
    if (bankList == nullptr)
        return 0;
    const int row = selectedBankRow();
    // Bank rows are 0 session, 1 factory and 2 onward the user banks: row 3 gives user bank 1,
    // while rows 0, 1 and -1 give -1. Without a bank list the first user bank is always shown.
    return row >= 2 ? row - 2 : -1;
}

int CPresetManager::selectedPresetRow() const {
    // -1 while the list shows its no-items state, is empty or has no selection.
    return isPresetSelected() ? presetList->textEditor->selectedParagraph : -1;
}

bool CPresetManager::isPresetSelected() const {
    if (presetList == nullptr || presetList->textEditor == nullptr || presetList->isNoItemsShown)
        return false;
    return presetList->textEditor->getParagraphCount() > 0 && presetList->textEditor->selectedParagraph >= 0;
}

int CPresetManager::currentGroup() const {
    return groupSelector != nullptr ? groupSelector->getGroupIndex() : -1;
}

int CPresetManager::nextRequestId() {
    // Pre-increment, so the first id is 1.
    return ++lastRequestId;
}

void CPresetManager::requestPresetFor(const CAction& action, bool isFactory, int index, int group) {
    const int id = nextRequestId();
    // The action waits under its id until the engine replies; onRegistryPresetData and
    // onRegistryBankData drop replies whose id is not found.
    pendingRequests.insertNode(id)->value = action;
    interfaceClient->requestPreset(listenerId, id, isFactory, index, group);
}

void CPresetManager::requestBankFor(const CAction& action, bool isFactory) {
    const int id = nextRequestId();
    pendingRequests.insertNode(id)->value = action;
    interfaceClient->requestBank(listenerId, id, isFactory);
}

void CPresetManager::actOnSelection(const CAction& action, int preset) {
    const int row = selectedBankRow();
    // Session and factory rows, including no selection (-1), ask the engine and finish when the
    // reply arrives; user banks finish at once from sharedBanks.
    if (bankList != nullptr && row < 2) {
        if (listenerId == -1)
            return;
        // A negative preset means the whole bank; row 1 asks for the factory data, any other row
        // below 2 for the session data.
        if (preset < 0)
            requestBankFor(action, row == 1);
        else
            requestPresetFor(action, row == 1, preset, -1);
        return;
    }
    const int bank = shownUserBank();
    if (bank < 0 || bank >= sharedBanks.banks.getCount())
        return;
    if (preset < 0)
        finishAction(action, sharedBanks.banks[bank]);
    else if (preset < sharedBanks.banks[bank].getCount())
        finishAction(action, sharedBanks.banks[bank].getPreset(preset));
}

void CPresetManager::finishAction(const CAction& action, const CAudioPreset& preset) {
    CBytes bytes;
    if (unsigned long error = exportRecord(preset, bytes)) {
        CErrorCodeInfo::echoAndRelease(error);
        return;
    }
    // Saving wins when both flags are set; a set-default action stores the bytes as the default.
    if (action.isSavePreset)
        CErrorCodeInfo::echoAndRelease(savePreset(action.fileName, bytes));
    else if (action.isSetDefault)
        storeDefaultPreset(bytes);
}

void CPresetManager::finishAction(const CAction& action, const CAudioPresetBank& bank) {
    // A bank is only ever saved to a file.
    if (!action.isSaveBank)
        return;
    CBytes bytes;
    if (unsigned long error = exportRecord(bank, bytes)) {
        CErrorCodeInfo::echoAndRelease(error);
        return;
    }
    CErrorCodeInfo::echoAndRelease(saveBank(action.fileName, bytes));
}

void CPresetManager::selectAndScroll(CTextView* list, int row) {
    if (list == nullptr || list->textEditor == nullptr)
        return;
    list->textEditor->selectParagraph(row);
    // Scrolling to the selection is requested for one second of view time.
    list->scrollToSelectionUntil = CViewBaseState::Time + 1.0;
    if (list->viewArea != nullptr)
        list->viewArea->addToUpdateList();
}

void CPresetManager::storeAndLog() {
    CErrorCodeInfo::echoAndRelease(storeSharedBanks());
}

unsigned long CPresetManager::runErrorCommand(const char* name) {
    if (unsigned long error = runCommand(CString(name), nullptr))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- The lists and the buttons ------------------------------------------------------

void CPresetManager::getSharedBankPresetValues(int bankIndex, CStructArray<CString, 32>& values) {
    // An index out of range leaves values unchanged.
    if (bankIndex < 0 || bankIndex >= sharedBanks.banks.getCount())
        return;
    const CAudioPresetBank& bank = sharedBanks.banks[bankIndex];
    for (int i = 0; i < bank.getCount(); ++i) {
        const CAudioPreset& preset = bank.getPreset(i);
        const CString name = namePart(preset.name);
        // With the check on, a preset that does not fit the current routing is shown disabled with
        // "(n/a) " before its name.
        if (isCheckRoutingCompatibility &&
            !CAudioParamRegistry::isRoutingPresetCompatible(preset.items, isMidSide != 0, isSidechain != 0)) {
            CString row = CTextWrapper::DisabledPrefix;
            row.append("(n/a) ");
            row.append(name);
            values.add(row);
        } else {
            values.add(name);
        }
    }
}

unsigned long CPresetManager::onPresetUpdate() {
    CValueList* presetValues = presetList != nullptr ? presetList->valueList : nullptr;
    if (presetValues == nullptr)
        return 0;
    // Both lists are emptied and the active mark cleared before they are rebuilt.
    presetValues->values.setItemCount(0);
    presetValues->rawValues.setItemCount(0);
    if (presetList->textEditor != nullptr)
        presetList->textEditor->setActiveParagraph(-1);
    CStructArray<CString, 32> rows;
    bool programsShown = false;
    CValueList* bankValues = bankList != nullptr ? bankList->valueList : nullptr;
    if (bankValues == nullptr) {
        // Without a bank list, the preset list always shows the first user bank.
        getSharedBankPresetValues(0, rows);
    } else {
        bankValues->values.setItemCount(0);
        bankValues->rawValues.setItemCount(0);
        // The two fixed rows come first, so user bank i sits at row i + 2.
        bankValues->values.add(CString("Session Bank"));
        bankValues->values.add(CString("Factory ROM"));
        for (int i = 0; i < sharedBanks.banks.getCount(); ++i)
            bankValues->values.add(sharedBanks.banks[i].name);
        bankValues->rawValues = bankValues->values;
        if (unsigned long error = bankValues->sendValuesChanged())
            return thisSource.at(m_fullName).passOn(error);
        // The bank selection is settled before it is used to pick the preset rows below.
        if (unsigned long error = bankList->updateSelectedParagraph(false))
            return thisSource.at(m_fullName).passOn(error);
        const int row = selectedBankRow();
        // Row -1, no selection, falls to the last branch and shows the session programs like row
        // 0.
        if (row >= 2) {
            getSharedBankPresetValues(row - 2, rows);
        } else if (row == 1) {
            // Engine names are shown only while a registry is listened to.
            if (listenerId != -1)
                for (int i = 0; i < factoryNames.getCount(); ++i)
                    rows.add(namePart(factoryNames[i]));
        } else if (listenerId != -1) {
            for (int i = 0; i < programNames.getCount(); ++i)
                rows.add(namePart(programNames[i]));
            programsShown = true;
        }
    }
    presetValues->values = rows;
    presetValues->rawValues = rows;
    if (unsigned long error = presetValues->sendValuesChanged())
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = presetList->updateSelectedParagraph(false))
        return thisSource.at(m_fullName).passOn(error);
    // Only the session list marks the engine's current program as active.
    if (programsShown && presetList->textEditor != nullptr)
        presetList->textEditor->setActiveParagraph(currentProgram);
    updateButtons();
    // The rename flags, set by onBankAdd and onRegistryPresetData, are used once after the rebuild
    // so the edit box opens on the new row.
    if (isRenameNewBank) {
        isRenameNewBank = 0;
        if (bankList != nullptr)
            if (unsigned long error = bankList->showEditBox(-1, true))
                return thisSource.at(m_fullName).passOn(error);
    }
    if (isRenameNewPreset) {
        isRenameNewPreset = 0;
        if (unsigned long error = presetList->showEditBox(-1, true))
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

void CPresetManager::updateButtons() {
    const int row = selectedBankRow();
    // Without a bank list every preset counts as one of a user bank.
    const bool userBank = bankList == nullptr || row >= 2;
    const bool factory = bankList != nullptr && row == 1;
    const bool selected = isPresetSelected();
    // Each button is disabled when its rule fails; a null button is skipped and errors are only
    // echoed.
    auto set = [](CView* button, bool enabled) {
        if (button != nullptr)
            CErrorCodeInfo::echoAndRelease(button->setIsDisabled(!enabled));
    };
    set(bankButtons[kBankAdd], true);
    set(bankButtons[kBankLoad], true);
    set(bankButtons[kBankSave], true);
    set(bankButtons[kBankDelete], userBank);
    set(presetButtons[kPresetAdd], userBank);
    set(presetButtons[kPresetDelete], userBank && selected);
    set(presetButtons[kPresetReplace], userBank && selected);
    set(presetButtons[kPresetLoad], selected && !factory);
    set(presetButtons[kPresetSave], selected);
    set(presetButtons[kPresetActivate], selected);
    set(presetButtons[kPresetSetDefault], selected);
}

// --- Registry -----------------------------------------------------------------------

void CPresetManager::onRegistryAttach() {}

void CPresetManager::onRegistryChange(bool isFactory, const CString& id, const CStructArray<CString, 32>& names,
                                      int currentIndex) {
    // The latest registry id becomes the prefix of presets added to user banks.
    registryId = id;
    if (isFactory) {
        // Factory names replace the factory list; only the session list carries a current program.
        factoryNames = names;
    } else {
        programNames = names;
        currentProgram = currentIndex;
    }
    CErrorCodeInfo::echoAndRelease(onPresetUpdate());
}

void CPresetManager::onRegistryPresetData(int requestId, const CAudioPreset& preset) {
    // An unknown or already answered id is ignored; the action is copied out before its entry is
    // removed.
    auto* node = pendingRequests.findNode(requestId);
    if (node == nullptr)
        return;
    const CAction action = node->value;
    pendingRequests.remove(requestId);
    if (!action.isToBank) {
        finishAction(action, preset);
        return;
    }
    // The bank is checked again, as it may have been removed while the request was pending.
    if (action.bankIndex < 0 || action.bankIndex >= sharedBanks.banks.getCount())
        return;
    if (!checkSharedBanksWritable())
        return;
    CAudioPresetBank& bank = sharedBanks.banks[action.bankIndex];
    // s is the preset selection at the time of the reply, not of the request.
    const int s = presetList != nullptr && presetList->textEditor != nullptr && !presetList->isNoItemsShown
                      ? presetList->textEditor->selectedParagraph
                      : -1;
    const int n = bank.getCount();
    const bool inside = s >= 0 && s < n;
    // New presets are named "<registry id>:<defpresetname>", e.g. id "eq" and "New" give "eq:New".
    CString newName = registryId;
    newName.append(":");
    newName.append(getStringAttribute(CString("defpresetname")));
    int target = n;
    CString name = newName;
    // Replace overwrites the selected preset and keeps its name, insert goes before the selected
    // row, and otherwise the preset is appended.
    if (action.isReplace) {
        // An update needs its preset: without one the reply is dropped.
        if (!inside)
            return;
        target = s;
        name = bank.getPreset(s).name;
    } else if (action.isInsert && inside) {
        bank.presets.insertAt(s);
        target = s;
    } else {
        bank.presets.add();
    }
    CAudioPreset& into = bank.getPreset(target);
    into.copy(preset);
    into.name = name;
    storeAndLog();
    selectAndScroll(presetList, target);
    // A new preset gets its edit box at the next onPresetUpdate.
    if (!action.isReplace)
        isRenameNewPreset = 1;
}

void CPresetManager::onRegistryBankData(int requestId, const CAudioPresetBank& bank) {
    auto* node = pendingRequests.findNode(requestId);
    if (node == nullptr)
        return;
    const CAction action = node->value;
    pendingRequests.remove(requestId);
    finishAction(action, bank);
}

// --- Presets ------------------------------------------------------------------------

unsigned long CPresetManager::requestStateForUserBank(bool isInsert, bool isReplace) {
    // Needs a listened registry and its id, which the first onRegistryChange sets.
    if (listenerId == -1 || registryId.empty())
        return 0;
    if (bankList != nullptr && selectedBankRow() < 2)
        return 0;
    if (!checkSharedBanksWritable())
        return 0;
    // An empty store gets one bank, so a first add has somewhere to go.
    if (sharedBanks.banks.getCount() == 0)
        sharedBanks.banks.add();
    const int bank = shownUserBank();
    if (bank < 0 || bank >= sharedBanks.banks.getCount())
        return 0;
    CAction action;
    action.isToBank = 1;
    action.bankIndex = bank;
    action.isInsert = isInsert ? 1 : 0;
    action.isReplace = isReplace ? 1 : 0;
    // Asks for the engine's current state (not factory, index -1) in the selected group.
    requestPresetFor(action, false, -1, currentGroup());
    return 0;
}

unsigned long CPresetManager::onPresetAdd(CMap<CString, CAttribute>& args) {
    return requestStateForUserBank(argBool(args, "is-insert"), false);
}

unsigned long CPresetManager::onPresetReplace() {
    return requestStateForUserBank(false, true);
}

unsigned long CPresetManager::onPresetSetDefault() {
    const int p = selectedPresetRow();
    // A manager on the global store never sets a default.
    if (isGlobalData || p < 0)
        return 0;
    CAction action;
    action.isSetDefault = 1;
    actOnSelection(action, p);
    return 0;
}

unsigned long CPresetManager::onPresetActivate() {
    if (listenerId == -1 || presetList == nullptr || presetList->textEditor == nullptr)
        return 0;
    const int p = presetList->textEditor->selectedParagraph;
    const int row = selectedBankRow();
    // Rows 0 and -1 switch the engine's program, and row 1 activates a factory preset by index.
    if (bankList != nullptr && row <= 0) {
        interfaceClient->setCurrentProgram(listenerId, p);
        return 0;
    }
    if (bankList != nullptr && row == 1) {
        interfaceClient->activateFactoryPreset(listenerId, p);
        return 0;
    }
    const int bank = shownUserBank();
    if (bank < 0 || bank >= sharedBanks.banks.getCount() || p < 0 || p >= sharedBanks.banks[bank].getCount())
        return 0;
    interfaceClient->activatePreset(listenerId, sharedBanks.banks[bank].getPreset(p), currentGroup());
    return 0;
}

unsigned long CPresetManager::onPresetDelete() {
    if (bankList != nullptr && selectedBankRow() < 2)
        return 0;
    const int bank = shownUserBank();
    const int p = selectedPresetRow();
    if (bank < 0 || bank >= sharedBanks.banks.getCount() || p < 0 || p >= sharedBanks.banks[bank].getCount())
        return 0;
    if (!checkSharedBanksWritable())
        return 0;
    // Removed, stored, then both lists rebuilt.
    sharedBanks.banks[bank].presets.removeAt(p);
    storeAndLog();
    if (bankList != nullptr)
        if (unsigned long error = bankList->updateSelectedParagraph(true))
            return thisSource.at(m_fullName).passOn(error);
    // The lists show the change at once, not only at the store's reload.
    if (unsigned long error = onPresetUpdate())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CPresetManager::onPresetRename() {
    if (presetList == nullptr || presetList->textEditor == nullptr)
        return 0;
    const int p = presetList->textEditor->selectedParagraph;
    if (p < 0)
        return 0;
    // The editor is updated before the paragraph's text is read.
    presetList->textEditor->update();
    const CString text = presetList->textEditor->getParagraph(p)->text;
    const int row = selectedBankRow();
    // Session rows rename the engine's program; factory rows are left as they are.
    if (bankList != nullptr && row <= 0) {
        if (listenerId != -1)
            interfaceClient->renamePreset(listenerId, p, text);
        return 0;
    }
    if (bankList != nullptr && row == 1)
        return 0;
    const int bank = shownUserBank();
    if (bank < 0 || bank >= sharedBanks.banks.getCount() || p >= sharedBanks.banks[bank].getCount())
        return 0;
    if (!checkSharedBanksWritable())
        return 0;
    CAudioPreset& preset = sharedBanks.banks[bank].getPreset(p);
    CString id, name;
    // The id is kept and the name replaced: "eq:Old" renamed to "Loud" becomes "eq:Loud".
    CAudioParamRegistry::separateIdAndName(preset.name, id, name);
    id.append(":");
    id.append(text);
    preset.name = id;
    storeAndLog();
    return 0;
}

unsigned long CPresetManager::onPresetCanRename() {
    // Factory presets cannot be renamed.
    if (bankList != nullptr && selectedBankRow() == 1)
        return 0;
    if (presetList == nullptr)
        return 0;
    if (unsigned long error = presetList->showEditBox(-1, false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Banks --------------------------------------------------------------------------

unsigned long CPresetManager::onBankCanRename() {
    // Only user banks can be renamed.
    if (bankList == nullptr || selectedBankRow() < 2)
        return 0;
    if (unsigned long error = bankList->showEditBox(-1, false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CPresetManager::onBankAdd(CMap<CString, CAttribute>& args) {
    if (bankList == nullptr)
        return 0;
    if (!checkSharedBanksWritable())
        return 0;
    const int row = selectedBankRow();
    int position = sharedBanks.banks.getCount();
    // An insert goes before the selected user bank, or to the front when the session or factory
    // row is selected; otherwise the bank is appended. Row 4 gives position 2.
    if (argBool(args, "is-insert"))
        position = row >= 2 ? row - 2 : 0;
    // Clamped so an insert never goes past the end.
    if (position > sharedBanks.banks.getCount())
        position = sharedBanks.banks.getCount();
    CAudioPresetBank& bank = sharedBanks.banks.insertAt(position);
    bank.name = getStringAttribute(CString("defbankname"));
    storeAndLog();
    // The new bank's list row is its position plus the two fixed rows.
    selectAndScroll(bankList, position + 2);
    isRenameNewBank = 1;
    return 0;
}

unsigned long CPresetManager::onBankDelete() {
    const int bank = shownUserBank();
    if (bankList == nullptr || bank < 0 || bank >= sharedBanks.banks.getCount())
        return 0;
    if (!checkSharedBanksWritable())
        return 0;
    // The bank is removed and the change stored; nothing else is updated here.
    sharedBanks.banks.removeAt(bank);
    storeAndLog();
    return 0;
}

unsigned long CPresetManager::onBankRename() {
    const int bank = shownUserBank();
    if (bankList == nullptr || bank < 0 || bank >= sharedBanks.banks.getCount())
        return 0;
    if (!checkSharedBanksWritable())
        return 0;
    bankList->textEditor->update();
    // The bank's name is read from its list row, bank + 2.
    sharedBanks.banks[bank].name = bankList->textEditor->getParagraph(bank + 2)->text;
    storeAndLog();
    return 0;
}

} // namespace kor
