#pragma once
// A preset registry ("audio:param-registry"): owns the preset side of the
// parameters whose full names begin with its "hierarchy". It moves the values of
// all its parameters into and out of preset records as one unit. The master
// registry also keeps the factory bank, the session bank of programs with the
// current program, the compare (A/B) preset and one undo history per program.
//
// Preset names are "id:name" with the registry's "id" in front.
//
// Locks, outermost first: the registry lock (sync), then paramMapSync, the undo
// lock, the parameter collector's lock (taken whenever a parameter is asked for
// by name), a parameter's lock; pendingSync is innermost and never waits for a
// walk. The collector never enters sync or paramMapSync while it holds its own
// lock.
// The name bridge runs inside the preset-name parameter's lock and only tries the
// registry lock: when another thread holds it, that thread applies the new name
// before it leaves, so the bridge never waits there.
//
// Activation never half-applies: every item is checked before the first parameter
// changes, and a damaged item refuses the whole preset with no value, name or undo
// change.
#include <atomic>
#include <memory>

#include "Audio/Params/CAudioParamRegistryBase.h"
#include "Audio/Params/CSyncObject.h"
#include "Audio/Presets/CAudioParamUndo.h"
#include "Audio/Presets/CAudioPreset.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Foundation/cptr.h"
#include "Core/Objects/CBridge.h"
#include "Core/Objects/CObject.h"

namespace kor {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamReadForm;
class CInputStream;
class COutputStream;
struct CAudioParamChangeData;
struct CAudioParamDist;

class CAudioParamRegistry;

// Follows changes of the registry's preset-name parameter.
class CAudioParamRegistryNameBridge : public COwnedBridge<CAudioParamRegistry> {
public:
    void onEvent(const CBridgeEventData* data) override;
};

class CAudioParamRegistry : public CObject, public CBridgeBase, public CAudioParamRegistryBase {
public:
    // The application data item of the user's default preset.
    static const char* const DefPresetItemName;
    // The parameter that takes its data from the old item name when a preset lacks
    // its own item, and that old name (never made into a parameter of its own).
    static const char* const RemappedParamName;
    static const char* const RemappedOldItemName;
    static const char* const RemappedOldParamName;

    static CObject* create(const CObjectHandlers* handlers);

    CAudioParamRegistry();
    ~CAudioParamRegistry() override;

    unsigned long init() override;
    unsigned long initChilds() override;
    void releaseBridges() override;

    // --- CAudioParamRegistryBase ---
    int addParam(const CString* name, CAudioParam* param) override;
    void enable() override;
    void updateEnumPresets(const CAudioParamChangeData& change, const CAudioParamDist& dist) override;
    int getHierarchyPrefixLength() const override { return hierarchy.length(); }
    bool isEnumerated() const override { return enumerated; }
    const CString& getRegistryPath() const override { return getFullName(); }

    void processParamMap();

    // --- Programs and names ---
    int getProgramCount() const;
    CString getProgramName(int index);
    CString getCurrentProgramName();
    int getCurrentProgram();
    void setPresetName(int index, const CString& plainName, void* sender);
    // The caller holds the registry lock.
    void setCurrentProgramNameNoSync(const CString& fullName, bool withUndo, bool setProgram, bool setParam,
                                     void* sender, CAudioParamUndoRecord* undo, int group);
    static void separateIdAndName(const CString& fullName, CString& id, CString& plainName);
    void getPresetNames(bool fromFactory, CStructArray<CString, 32>& names, int& current);

    // --- Activation ---
    // Checks every item first; a damaged one refuses the whole preset unchanged.
    unsigned long activatePresetData(const CAudioPresetItems& items, bool toDefaults, const CAudioParamDist& dist,
                                     bool withPersistent, int group, int element);
    // The caller holds the registry lock. Returns the activation's error (nothing
    // renamed then).
    unsigned long activatePreset(const CAudioPreset& preset, CAudioParamUndoRecord* undo, bool withPersistent,
                                 int group);
    unsigned long activatePreset(CInputStream& in, bool withPersistent, int group);
    unsigned long activateBank(CInputStream& in, bool withPersistent);
    void activateFactoryPreset(int index);
    void activateDefaultPreset();
    static bool isPresetFeatureUsed(const CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& itemData,
                                    int kind);
    static bool isRoutingPresetCompatible(const CAudioPresetItems& items, bool isMidSide, bool isSidechain);

    // --- Acquisition, program switch, compare, defaults ---
    void acquirePresetData(CAudioPreset& preset, bool withName, bool withPersistent, int group);
    void acquirePresetDataForBank(CAudioPreset& preset, bool withName, bool withPersistent);
    unsigned long acquirePreset(bool fromFactory, int index, int group, COutputStream& out, bool withPersistent);
    unsigned long acquireBank(bool fromFactory, COutputStream& out, bool withPersistent);
    void setCurrentProgram(int index, void* sender);
    void updateShadowPreset();
    void exchangeShadowPreset();
    void setDefaultPreset(CInputStream& in);

    // --- Read access ---
    bool isMaster() const { return master; }
    const CString& getId() const { return id; }
    const CString& getHierarchy() const { return hierarchy; }
    const CAudioPresetBank* getFactoryBank() const { return factoryBank.get(); }
    const CAudioPresetSessionBank* getSessionBank() const { return sessionBank.get(); }
    CAudioParam* getPresetNameParam() const { return presetNameParam; }
    CAudioParamUndo* getParamUndo() const { return paramUndo; }

    // A function called with context before an activation (preset, bank, items,
    // default preset) changes any parameter; null for none. The plug-in core
    // reserves there what the render thread takes as it rebuilds its graph for
    // the new values.
    void setActivationHook(void (*hook)(void*), void* context) {
        activationHook = hook;
        activationHookContext = context;
    }

private:
    void (*activationHook)(void*) = nullptr;
    void* activationHookContext = nullptr;
    void callActivationHook() const {
        if (activationHook != nullptr)
            activationHook(activationHookContext);
    }

    friend class CAudioParamRegistryNameBridge;

    // Holds the registry lock; before leaving it applies a name that the name
    // bridge of another thread left behind.
    class CRegistryLock {
    public:
        explicit CRegistryLock(CAudioParamRegistry& registry);
        ~CRegistryLock();
        CRegistryLock(const CRegistryLock&) = delete;
        CRegistryLock& operator=(const CRegistryLock&) = delete;

    private:
        CAudioParamRegistry& m_registry;
    };

    struct CPendingParam {
        CAudioParam* param;
        const CString* name;
    };

    // The read forms of one preset's items by their position, for the activations
    // of that preset under one registry lock: each item is read once however many
    // times it is checked and imported. A slot whose item's bytes are not the ones
    // it was read from is read anew.
    class CItemForms {
    public:
        CItemForms() = default;
        ~CItemForms();
        CItemForms(const CItemForms&) = delete;
        CItemForms& operator=(const CItemForms&) = delete;
        CAudioParamReadForm& at(int index, const CAudioPresetItem& item);
        // The old item that feeds the remapped parameter.
        CAudioParamReadForm& remapped(const CAudioPresetItem& item);
        // Lets the next import of each form take its values (their last use).
        void letImportsTakeValues();

    private:
        CArray<CAudioParamReadForm*, 64 * static_cast<int>(sizeof(void*))> forms;
        CAudioParamReadForm* remap = nullptr;
    };

    // One activation of the items; the caller has called the activation hook.
    unsigned long activateItems(const CAudioPresetItems& items, bool toDefaults, const CAudioParamDist& dist,
                                bool withPersistent, int group, int element, CItemForms& forms);

    void announce(const void* sender);
    void applyPendingName();
    void onPresetNameChange(const CBridgeEventData* data);
    CAudioParamUndoRecord* makeUndoRecord(const CString& label) const;
    void handOver(CAudioParamUndoRecord* record);
    CString activationLabel(int group);
    bool qualifies(CAudioParam* param, bool withPersistent, int group) const;
    void freeProgramUndoStates();

    CString hierarchy;
    bool enumerated = false;
    bool master = false;
    CString id;
    cptr<CAudioParamCollector*> paramCollector;
    CString presetNaming;
    CAudioParamUndo* paramUndo = nullptr;
    // Read only, and shared with the other instances that read the same
    // factory bank (CAudioPresetBankCache::share).
    std::shared_ptr<const CAudioPresetBank> factoryBank;
    CSyncObject sync;
    // Starts as the factory bank's presets, shared, and copies a program when
    // it first changes it.
    CPtrKeeper<CAudioPresetSessionBank*> sessionBank;
    CPtrKeeper<CAudioPreset*> shadowPreset;
    CPtrKeeper<CAudioParamUndoState*> shadowUndoState;
    int currentProgram = 0;
    CAudioParam* presetNameParam = nullptr;
    CAudioParam* groupNamesParam = nullptr;
    CAudioParamRegistryNameBridge nameBridge;
    CSyncObject paramMapSync;
    CMap<CString, CAudioParam*> paramMap;
    CArray<CAudioParamUndoState*, 4 * static_cast<int>(sizeof(void*))> programUndoStates;
    CSyncObject pendingSync;
    CPtrKeeper<CArray<CPendingParam, 3 * static_cast<int>(sizeof(CPendingParam))>*> pendingParams;
    CPtrKeeper<CAudioPresetBank*> enumBank;
    // A program name that the name bridge could not apply (pendingSync guards it).
    CString pendingName;
    std::atomic<int> hasPendingName{0};
};

} // namespace kor
