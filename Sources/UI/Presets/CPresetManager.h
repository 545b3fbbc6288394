#pragma once
// kor::CPresetManager, class tag "ui:preset-manager": the editor's preset and bank
// panel, a window-drag frame that shows a list of banks and the presets of the
// selected bank, with buttons under each list.
//
// Bank rows: 0 "Session Bank" (the engine's programs, the ones the host sees),
// 1 "Factory ROM" (the engine's read-only factory bank), then one row per user
// bank (user bank i is row i + 2). A manager without a bank list always shows
// user bank 0. The Session Bank and the Factory ROM belong to the engine: every
// change to them is a request over the editor end of the link, and the lists
// follow the registry's changes. The user banks belong to the manager: it keeps
// them in memory, edits them directly and stores them as a bank list in the
// application data item "store-name" (CSharedBankStore), which every editor of
// the process shares; each write reaches every reader through its bridge as
// "shared-banks-update".
//
// Requests whose answer comes later (the current state to add or update a preset,
// a program or bank to save or to make the default) wait in pendingRequests under
// their request id; a reply finds its request there, works on the state at the
// moment it arrives and removes it.
//
// Safe forms:
// - the stored bank list is outside input: one that cannot be read leaves the
//   banks as they were (logged), and while the user's copy of the item exists
//   but cannot be read, edits of user banks are refused with a message popup
//   ("error-banks-unreadable") and a log line instead of storing over it;
// - preset and bank files are written to a temporary file beside the target and
//   renamed over it, so a failed save keeps the old file;
// - an add or update whose reply finds no selected preset in its bank appends
//   (add) or is dropped (update) with its request; nothing empty is left behind;
// - suggested file names have "/" and control characters replaced by "_".
//
// Everything runs on the user-interface thread; the manager takes no lock.
// Sources: CPresetManager.cpp (life, lists, buttons, events, requests),
// CPresetManagerFiles.cpp (the user banks' store, preset and bank files).
#include <cstdint>

#include "Audio/Link/CAudioInterfaceListeners.h"
#include "Audio/Presets/CAudioPreset.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMap.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Text/CString.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Presets/CSharedBanksBridge.h"

namespace kor {

class CAudioInterfaceClient;
class CParamGroupSelector;
class CPresetManager;
class CTextView;
class CValueList;

// The manager's bridge on the store of its user banks.
class CPresetManagerListBridge : public CSharedBanksBridge<CPresetManager> {};

class CPresetManager : public CWinDrag, public CAudioInterfaceRegistryListener {
public:
    // One pending request; every field is zero or empty when it is made.
    struct CAction {
        int32_t isSavePreset = 0; // write the returned preset to fileName
        int32_t isSaveBank = 0;   // write the returned bank to fileName
        int32_t isToBank = 0;     // put the returned preset into user bank bankIndex
        int32_t isInsert = 0;     // with isToBank: insert at the selected row
        int32_t isReplace = 0;    // with isToBank: overwrite the selected preset, keeping its name
        int32_t isSetDefault = 0; // make the returned preset the default preset
        CString fileName;
        int32_t bankIndex = 0;
    };

    typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> CBytes;

    // The bank buttons and the preset buttons, in the order of their arrays.
    enum BankButton { kBankAdd = 0, kBankDelete, kBankLoad, kBankSave, kBankButtonCount };
    enum PresetButton {
        kPresetAdd = 0,
        kPresetDelete,
        kPresetReplace,
        kPresetLoad,
        kPresetSave,
        kPresetActivate,
        kPresetSetDefault,
        kPresetButtonCount
    };

    // Objects of the view tree come from the pool through the view's operators.
    using CWinDrag::operator new;
    using CWinDrag::operator delete;

    static CObject* create(const CObjectHandlers* handlers);
    // CView's handlers (through the frame), then the 21 events.
    static void registerHandlers(CObjectHandlers& table);

    ~CPresetManager() override;

    unsigned long init() override;
    unsigned long initChilds() override;
    void releaseBridges() override;

    // --- Registry listener ---
    void onRegistryAttach() override;
    void onRegistryChange(bool isFactory, const CString& registryId, const CStructArray<CString, 32>& names,
                          int currentIndex) override;
    void onRegistryPresetData(int requestId, const CAudioPreset& preset) override;
    void onRegistryBankData(int requestId, const CAudioPresetBank& bank) override;

    // --- Event handlers ---
    virtual unsigned long onBankAdd(CMap<CString, CAttribute>& args);
    virtual unsigned long onBankCanRename();
    virtual unsigned long onBankDelete();
    virtual unsigned long onBankLoad();
    virtual unsigned long onBankRename();
    virtual unsigned long onBankSave();
    virtual unsigned long onPerformBankLoad(CMap<CString, CAttribute>& args);
    virtual unsigned long onPerformBankSave(CMap<CString, CAttribute>& args);
    virtual unsigned long onPerformPresetLoad(CMap<CString, CAttribute>& args);
    virtual unsigned long onPerformPresetSave(CMap<CString, CAttribute>& args);
    virtual unsigned long onPresetActivate();
    virtual unsigned long onPresetAdd(CMap<CString, CAttribute>& args);
    virtual unsigned long onPresetCanRename();
    virtual unsigned long onPresetDelete();
    virtual unsigned long onPresetLoad();
    virtual unsigned long onPresetRename();
    virtual unsigned long onPresetReplace();
    virtual unsigned long onPresetSave();
    virtual unsigned long onPresetSetDefault();
    virtual unsigned long onPresetUpdate();
    virtual unsigned long onSharedBanksUpdate();

    // --- Lists and buttons ---
    void updateButtons();
    // The rows of user bank bankIndex: name parts, incompatible routing presets
    // marked disabled with "(n/a) ".
    void getSharedBankPresetValues(int bankIndex, CStructArray<CString, 32>& values);

    // --- The user banks' store and files (CPresetManagerFiles.cpp) ---
    // Replaces the user banks by the stored list and refreshes the lists; a list
    // that cannot be read keeps the banks (its error is returned).
    unsigned long loadSharedBanks();
    // Writes the user banks into the item; refused (0, nothing stored) while the
    // user's copy of the item cannot be read.
    unsigned long storeSharedBanks();
    // Whether user banks may be edited now; when not, shows the refusal's popup
    // and writes a log line.
    bool checkSharedBanksWritable();
    // Write one compressed block to a file through a temporary file beside it; a
    // failure runs "error-preset-save" or "error-bank-save" and returns only an
    // error of running that command.
    unsigned long savePreset(const CString& fileName, const CBytes& bytes);
    unsigned long saveBank(const CString& fileName, const CBytes& bytes);
    // The save dialog's suggested name: the prefix and the text, with "/" and
    // control characters replaced by "_".
    static CString suggestedFileName(const CString& prefix, const CString& text);

    // --- Fields ---
    CAudioInterfaceClient* interfaceClient = nullptr;
    CParamGroupSelector* groupSelector = nullptr;
    CTextView* bankList = nullptr;
    CTextView* presetList = nullptr;
    CView* bankButtons[kBankButtonCount] = {};
    CView* presetButtons[kPresetButtonCount] = {};
    int32_t listenerId = -1;
    CString registryId;
    int32_t currentProgram = -1;
    CStructArray<CString, 32> programNames;
    CStructArray<CString, 32> factoryNames;
    CAudioPresetBankList sharedBanks;
    CMap<int, CAction> pendingRequests;
    int32_t lastRequestId = -1;
    int32_t isRenameNewBank = 0;
    int32_t isRenameNewPreset = 0;
    int32_t isCheckRoutingCompatibility = 0;
    int32_t isMidSide = 0;
    int32_t isSidechain = 0;
    int32_t isGlobalData = 0;
    // Set while the user's copy of the item exists but could not be read.
    int32_t isSharedBanksUnreadable = 0;
    CString fileNamePrefix;
    CPresetManagerListBridge listBridge;

protected:
    CPresetManager() = default;

    // The bank list's selected row, or -1 without a bank list (or selection).
    int selectedBankRow() const;
    // The user bank shown: bank row - 2, or 0 without a bank list; -1 while the
    // Session Bank or the Factory ROM is shown.
    int shownUserBank() const;
    // The preset list's selected row, -1 when none or the list shows no items.
    int selectedPresetRow() const;
    bool isPresetSelected() const;
    // The group selector's group, or -1.
    int currentGroup() const;
    // The next request id, stored back.
    int nextRequestId();
    // Keeps the action under the next request id, then asks the engine for a
    // preset (index -1: its current state) or for a bank; the reply finds the
    // action under that id.
    void requestPresetFor(const CAction& action, bool isFactory, int index, int group);
    void requestBankFor(const CAction& action, bool isFactory);
    // Carries out a save or set-default action on what the lists select: the
    // selected bank row's bank (preset < 0) or its preset at that index. The
    // engine's banks (the first two rows) are asked for by a request whose reply
    // carries the action out, and not at all while no engine listens; a user
    // bank's bank or preset is at hand. Nothing for one that does not exist.
    void actOnSelection(const CAction& action, int preset);
    // Carries out a save or set-default action on a preset or bank in hand: one
    // the engine returned or one of a user bank. An error is echoed.
    void finishAction(const CAction& action, const CAudioPreset& preset);
    void finishAction(const CAction& action, const CAudioPresetBank& bank);
    // Selects a row of a list without an event and lets it scroll there over the next second.
    void selectAndScroll(CTextView* list, int row);
    // Asks the engine for its current state, to be appended or inserted into the
    // shown user bank (add) or to overwrite its selected preset (update) when the
    // reply comes; nothing is asked while no user bank is shown or writable.
    unsigned long requestStateForUserBank(bool isInsert, bool isReplace);
    // Stores the user banks, logging an error.
    void storeAndLog();
    // Runs one of the manager's view commands; its error is returned.
    unsigned long runErrorCommand(const char* name);
    // Exports a preset or bank record to bytes.
    static unsigned long exportRecord(const CAudioPreset& record, CBytes& bytes);
    static unsigned long exportRecord(const CAudioPresetBank& record, CBytes& bytes);
    // Writes the default preset item to the product's own store (a manager on
    // the global store writes none).
    void storeDefaultPreset(const CBytes& bytes);
    // Opens the file dialog whose reply comes back to the manager as replyEvent;
    // an error of the dialog is returned.
    unsigned long openFileDialog(const char* replyEvent, int mode, const CString& suggestedName,
                                 const char* extension, const char* fileType);
    // Writes one compressed block to fileName atomically; an error code.
    static unsigned long writeBlockFile(const CString& fileName, const CBytes& bytes, int blockTag);

private:
    static unsigned long _onBankAdd(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onBankCanRename(CObject* object);
    static unsigned long _onBankDelete(CObject* object);
    static unsigned long _onBankLoad(CObject* object);
    static unsigned long _onBankRename(CObject* object);
    static unsigned long _onBankSave(CObject* object);
    static unsigned long _onPerformBankLoad(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onPerformBankSave(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onPerformPresetLoad(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onPerformPresetSave(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onPresetActivate(CObject* object);
    static unsigned long _onPresetAdd(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onPresetCanRename(CObject* object);
    static unsigned long _onPresetDelete(CObject* object);
    static unsigned long _onPresetLoad(CObject* object);
    static unsigned long _onPresetRename(CObject* object);
    static unsigned long _onPresetReplace(CObject* object);
    static unsigned long _onPresetSave(CObject* object);
    static unsigned long _onPresetSetDefault(CObject* object);
    static unsigned long _onPresetUpdate(CObject* object);
    static unsigned long _onSharedBanksUpdate(CObject* object);
};

} // namespace kor
