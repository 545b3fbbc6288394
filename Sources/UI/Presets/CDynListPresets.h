#pragma once
// kor::CDynListPresets, class tag "ui:dynlist-presets": the source of a popup list
// of presets, and what activates the preset the user picks. It mirrors one preset
// registry of the engine ("param-registry", through the editor end named by
// "interface-client": the program names, the current program and the factory
// names) and reads the user's banks from a stored bank list ("store-name", in the
// maker-wide store with "is-global-data", else in the product's).
//
// With "is-show-banks" (the default) the list is two levels deep: list 0 holds
// "Session Bank", "Factory ROM" and the stored banks' names, and item i of it
// opens list i + 1: the programs (1), the factory presets (2), stored bank k's
// presets (3 + k). Without it there is one list, 0, of the first stored bank's
// presets. Items show preset names without their "id:" part; with
// "is-check-routing-compatibility" a stored preset that needs mid/side pairs or a
// side chain this plug-in lacks ("is-mid-side", "is-sidechain") shows "(n/a) "
// before its name and is disabled.
//
// The stored list is read at start and again whenever any editor of the process
// writes it (the bridge posts "shared-banks-update" to the object's own thread).
// A list that cannot be read to its end leaves the banks as they were; a missing
// item changes nothing; a list read anew drops the generated lists and sends
// "dynamic-list-updated". The attributes are read once, at start.
#include <cstdint>

#include "Audio/Link/CAudioInterfaceListeners.h"
#include "Audio/Presets/CAudioPreset.h"
#include "Core/Objects/CBridge.h"
#include "UI/Binding/CDynListObject.h"

namespace kor {

class CApplicationData;
class CAudioInterfaceClient;
class CDynListPresets;

// The subscription to the stored bank list.
class CDynListPresetsListBridge : public CApplicationDataBridge<CDynListPresets> {
public:
    ~CDynListPresetsListBridge() override;
    // Posts "shared-banks-update" to the owner's thread.
    void onEvent(const CBridgeEventData* data) override;
};

class CDynListPresets : public CDynListObject, public CAudioInterfaceRegistryListener {
public:
    using CDynListObject::operator new;
    using CDynListObject::operator delete;

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onActivatePreset(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onSharedBanksUpdate(CObject* object);

    ~CDynListPresets() override;

    // The flags read and the client found.
    unsigned long init() override;
    // The registry listened to, the bridge attached, the stored banks read.
    unsigned long initChilds() override;
    // The bridge detached, the registry no longer listened to.
    void releaseBridges() override;

    // --- Virtual operations, in slot order ---
    void onRegistryAttach() override;
    // Keeps the program names and the current program, or the factory names.
    void onRegistryChange(bool factoryList, const CString& registryId, const CStructArray<CString, 32>& names,
                          int currentIndex) override;
    // The current program in list 1 of the two-level list; -1 otherwise.
    int getActiveItem(int list) override;
    // 0 for the top level; item + 1 for list 0 of the two-level list; -1 otherwise.
    int getSubListId(int list, int item) override;
    // "activate-preset" with "list-id" and "index": program, factory preset or a
    // stored preset sent to the engine; anything out of range sends nothing.
    virtual unsigned long onActivatePreset(CMap<CString, CAttribute>& args);
    // Reads the stored banks again; a failure is logged.
    virtual unsigned long onSharedBanksUpdate();
    void generateList(int list, CStructArray<CString, 32>& items) override;

    // Reads the stored bank list (nothing without "store-name" or without the item).
    unsigned long loadSharedBanks();
    // The name part of an "id:name" preset name.
    static CString extractPresetName(const CString& presetName);

    // --- Fields ---
    // Not owned.
    CAudioInterfaceClient* interfaceClient = nullptr;
    // -1 while the object listens to no registry.
    int32_t registryListenerId = -1;
    int32_t currentProgram = -1;
    CStructArray<CString, 32> sessionNames;
    CStructArray<CString, 32> factoryNames;
    CAudioPresetBankList sharedBanks;
    bool isCheckRoutingCompatibility = false;
    bool isGlobalData = false;
    bool isMidSide = false;
    bool isSidechain = false;
    bool isShowBanks = true;
    CDynListPresetsListBridge listBridge;

protected:
    CDynListPresets() = default;

private:
    // The store the bank list lives in.
    CApplicationData* store() const;
    // The presets of stored bank k as list `list`.
    void generateBank(int list, int bank, CStructArray<CString, 32>& items);

    // The item name the bridge filters on (the store reads it through the pointer).
    CString m_storeName;
};

} // namespace kor
