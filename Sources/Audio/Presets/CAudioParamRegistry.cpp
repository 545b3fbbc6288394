// The preset registry: attributes and banks, parameters joining, programs and
// names, activation, acquisition, program switch, compare and default presets.
#include "Audio/Presets/CAudioParamRegistry.h"

#include <cmath>

#include "Audio/Params/CAudioEventList.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Audio/Presets/CAudioPresetBankCache.h"
#include "Audio/Presets/CSharedBankStore.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"
#include "Platform/Multiprocessing.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioParamRegistry")

namespace kor {

// The oversampling parameter and its older names: a preset holding the old item, but not the new
// parameter, is imported into the new parameter instead of resetting it (see activateItems).
const char* const CAudioParamRegistry::DefPresetItemName = "default-preset";
const char* const CAudioParamRegistry::RemappedParamName = "plugin.modMain.oversampling";
const char* const CAudioParamRegistry::RemappedOldItemName = "io-params.oversampling";
const char* const CAudioParamRegistry::RemappedOldParamName = "plugin.modMain.io-params.oversampling";

namespace {

// Reports a nonzero error code instead of returning it, for callers that have no error path.
void echo(unsigned long error) {
    if (error != 0)
        CSystem::echoErrorCodeInfo(error);
}

// Whether an item would import into the parameter: reads its stored path and its
// values in the layout the import would use (the form keeps them for the import).
// Items that the import would skip (no definition found for an unassigned
// parameter) pass.
unsigned long checkItem(CAudioParam* param, CAudioParamReadForm& form) {
    // Holding the lock keeps the parameter's assignment and layout fixed between choosing the
    // layout and reading the values with it.
    CSyncObjectLock hold(param->lock);
    if (unsigned long err = form.readName())
        return thisSource.passOn(err);
    CAudioParamStorageInfo layout;
    // An assigned parameter reads in its current layout; an unassigned one reads in its
    // definition's layout, the layout the import would assign.
    if (param->isAssigned()) {
        layout = param->values.info;
    } else {
        CAudioParamDef* definition = form.findDefinition();
        if (definition == nullptr || !definition->info.isStorable)
            return 0;
        layout = definition->info.storageInfo;
    }
    if (unsigned long err = form.readValues(layout))
        return thisSource.passOn(err);
    return 0;
}

// Whether an item's stored path names a parameter definition of the shared tree.
bool namesADefinition(CAudioParamReadForm& form) {
    // Without a shared tree there are no definitions, so every unknown item is dropped.
    if (CObject::SharedObject == nullptr)
        return false;
    // An unreadable stored name counts as no definition; its error is released, not reported.
    if (unsigned long err = form.readName()) {
        CErrorCodeInfo::release(err);
        return false;
    }
    return form.findDefinition() != nullptr;
}

// Compares only the part before the first colon: "Synth:Lead" matches id "Synth". A name without a
// colon gets substr(0,0) as its id.
bool sameId(const CString& fullName, const CString& id) {
    CString itemId;
    CString plain;
    CAudioParamRegistry::separateIdAndName(fullName, itemId, plain);
    return itemId.compare(id) == 0;
}

// Whether two names are the same text: the same width and the same character
// codes, zero characters included.
bool sameName(const CString& a, const CString& b) {
    // Width is compared first, so a wide and a narrow string with the same characters differ.
    // charAt compares character codes, so embedded zero characters count like any other.
    if (a.isWide() != b.isWide() || a.length() != b.length())
        return false;
    for (int i = 0; i < a.length(); ++i)
        if (a.charAt(i) != b.charAt(i))
            return false;
    return true;
}

} // namespace

// --- Lock helper ----------------------------------------------------------------

CAudioParamRegistry::CRegistryLock::CRegistryLock(CAudioParamRegistry& registry) : m_registry(registry) {
    // Enters the registry's critical region for the lifetime of this object; the destructor
    // applies any parked name before it leaves.
    m_registry.sync.enter();
}

// Applies, leaves, then checks again. A name parked after the apply is taken by a new immediate
// try, and the loop repeats with that try's lock held. If the try fails, the thread holding the
// lock finds the name in its own destructor.
CAudioParamRegistry::CRegistryLock::~CRegistryLock() {
    for (;;) {
        m_registry.applyPendingName();
        m_registry.sync.leave();
        // A name left behind after the check above: take the lock again if it is
        // free and apply it; if another thread holds it, that one applies it.
        if (m_registry.hasPendingName.load() == 0)
            return;
        if (MPEnterCriticalRegion(m_registry.sync.getRegion(), kDurationImmediate) != noErr)
            return;
    }
}

// Copies the name and clears the flag under pendingSync. A name stored at the same time is either
// taken now or sets the flag again for the next check. The registry lock must be held, because the
// program name is written.
void CAudioParamRegistry::applyPendingName() {
    if (hasPendingName.load() == 0)
        return;
    CString name;
    {
        CSyncObjectLock hold(pendingSync);
        name = pendingName;
        hasPendingName.store(0);
    }
    // Sets only the current program's name: no undo, no write back to the name parameter, with the
    // registry as sender.
    setCurrentProgramNameNoSync(name, false, true, false, this, nullptr, 0);
}

// --- Creation, attributes, banks --------------------------------------------------

CObject* CAudioParamRegistry::create(const CObjectHandlers* handlers) {
    CAudioParamRegistry* object = new CAudioParamRegistry;
    object->setHandlers(handlers);
    return object;
}

CAudioParamRegistry::CAudioParamRegistry() {
    nameBridge.m_owner = this;
}

// Detaches from bridges first, so no event reaches a half-destroyed registry, then frees the
// banks, the queue, the undo states and the map.
CAudioParamRegistry::~CAudioParamRegistry() {
    shutdownBridgeBase();
    nameBridge.setBridgeBase(nullptr, nullptr);
    enumBank.reset();
    pendingParams.reset();
    freeProgramUndoStates();
    paramMap.clear();
    shadowUndoState.reset();
    shadowPreset.reset();
    sessionBank.reset();
    factoryBank.reset();
}

// Deletes each program's parked undo history; slots may be null. The array ends empty.
void CAudioParamRegistry::freeProgramUndoStates() {
    for (int i = 0; i < programUndoStates.getCount(); ++i)
        delete programUndoStates[i];
    programUndoStates.setItemCount(0);
}

// Reads the attributes, then sets up by role under the registry lock. A non-master ends after
// loading its optional enumerated bank; a master builds the factory and session banks.
unsigned long CAudioParamRegistry::init() {
    if (unsigned long err = CObject::init())
        return thisSource.at(getFullName()).passOn(err);
    // The trailing dot makes the hierarchy a prefix of full parameter names: "plugin" becomes
    // "plugin.", and "plugin.gain" later maps to the key "gain".
    hierarchy = getStringAttribute(CString("hierarchy"));
    hierarchy.append(".");
    master = getBoolAttribute(CString("is-master"), false);
    enumerated = getBoolAttribute(CString("is-enumerated"), false);
    id = getStringAttribute(CString("id"));
    if (unsigned long err = findObjectByAttr(paramCollector, CString("param-collector"), true))
        return thisSource.at(getFullName()).passOn(err);
    presetNaming = getStringAttribute(CString("preset-naming"));

    CRegistryLock lock(*this);
    currentProgram = 0;
    const CString& undoPath = getStringAttribute(CString("param-undo"));
    paramUndo = undoPath.empty() ? nullptr : dynamic_cast<CAudioParamUndo*>(findObjectInternal(undoPath));
    const CString& nameParam = getStringAttribute(CString("preset-name-param"));
    if (!nameParam.empty())
        presetNameParam = paramCollector->getParam(nameParam);
    const CString& groupNames = getStringAttribute(CString("group-names-param"));
    if (!groupNames.empty())
        groupNamesParam = paramCollector->getParam(groupNames);

    // A non-master has no programs. Only an enumerated one with a store name loads a bank, which
    // updateEnumPresets later picks presets from.
    if (!master) {
        const CString& storeName = getStringAttribute(CString("store-name"));
        if (!enumerated || storeName.empty())
            return 0;
        // A leading '/' selects the machine-wide store and is cut from the name: "/fx" reads "fx"
        // machine-wide.
        const bool machineWide = storeName.charAt(0) == '/';
        // Only the first bank of the list is used.
        CAudioPresetBankList list;
        CSharedBankStore::CReadResult read;
        if (unsigned long err = CSharedBankStore::read(machineWide, machineWide ? storeName.substr(1, -1) : storeName,
                                                       list, read, 1))
            return thisSource.at(getFullName()).passOn(err);
        // A store that was not read, or an empty list, leaves enumBank null, which turns
        // updateEnumPresets off.
        if (read.isRead && list.banks.getCount() > 0) {
            CPtrKeeper<CAudioPresetBank*> bank(new CAudioPresetBank);
            bank->copy(list.banks[0]);
            enumBank = bank.release();
        }
        return 0;
    }

    const CString factoryName("Factory ROM");
    factoryBank.reset();
    sessionBank = new CAudioPresetSessionBank;
    const CString& file = getStringAttribute(CString("file"));
    if (!file.empty()) {
        // Every instance reads the same factory bank and never changes it: they
        // share one decoded copy.
        unsigned long err = 0;
        // The session bank is set to read the shared factory presets only when the cache delivered
        // the bank without error.
        factoryBank = CAudioPresetBankCache::share(file, factoryName, err);
        if (err != 0)
            CErrorCodeInfo::release(err); // no factory bank: both banks stay empty
        else
            sessionBank->share(factoryBank);
    }
    // Without a readable file the factory bank is an empty bank of its own, so factoryBank is not
    // null after a master's init.
    if (factoryBank == nullptr) {
        std::shared_ptr<CAudioPresetBank> empty(new CAudioPresetBank);
        empty->name = factoryName;
        factoryBank = std::move(empty);
    }
    sessionBank->name = "Session Bank";
    // The session bank keeps at least one program, so currentProgram 0 is valid. The default
    // program's name carries the id: id "Synth" gives "Synth:Default".
    if (sessionBank->getCount() == 0) {
        sessionBank->resize(1);
        sessionBank->editPreset(0).name = id + ":Default";
    }
    freeProgramUndoStates();
    // One empty undo-history slot per program; setCurrentProgram swaps histories through these
    // slots.
    programUndoStates.setItemCount(sessionBank->getCount());
    for (int i = 0; i < programUndoStates.getCount(); ++i)
        programUndoStates[i] = nullptr;
    // A stored default preset replaces program 0. One that cannot be imported is dropped without a
    // report.
    if (LocalData != nullptr) {
        CByteBuffer bytes;
        LocalData->getData(CString(DefPresetItemName), bytes, tag("aprs"));
        if (bytes.getCapacity() > 0) {
            CAudioPreset stored;
            CMemoryReader in(bytes.getData(), bytes.getCapacity());
            if (unsigned long err = stored.importData(in))
                CErrorCodeInfo::release(err);
            else
                sessionBank->editPreset(0).copy(stored);
        }
    }
    return 0;
}

// The name bridge is attached and the registry is registered with the collector only after the
// children are initialised.
unsigned long CAudioParamRegistry::initChilds() {
    if (unsigned long err = CObject::initChilds())
        return thisSource.at(getFullName()).passOn(err);
    if (presetNameParam != nullptr)
        nameBridge.setBridgeBase(paramCollector.get(), presetNameParam);
    paramCollector->registerRegistry(this);
    return 0;
}

// A registry that is neither master nor enumerated added its name parameter to each joined
// parameter in addParam. Pending parameters are folded into the map first, so the removal reaches
// every one of them.
void CAudioParamRegistry::releaseBridges() {
    if (presetNameParam != nullptr) {
        if (!enumerated && !master) {
            CSyncObjectLock hold(paramMapSync);
            processParamMap();
            for (auto& node : paramMap)
                if (node.value != presetNameParam)
                    node.value->removePresetNameParam(presetNameParam);
        }
        nameBridge.setBridgeBase(nullptr, nullptr);
    }
    if (paramCollector.get() != nullptr)
        paramCollector->unregisterRegistry(this);
    CObject::releaseBridges();
}

// --- Joining parameters -----------------------------------------------------------

int CAudioParamRegistry::addParam(const CString* name, CAudioParam* param) {
    // Takes a parameter only if its full name starts with the hierarchy and is longer: "plugin."
    // takes "plugin.gain" but not "plugin." or "other.gain". It returns 1 when the parameter is
    // taken.
    const int prefix = hierarchy.length();
    if (name == nullptr || name->length() <= prefix)
        return 0;
    for (int i = 0; i < prefix; ++i)
        if (name->charAt(i) != hierarchy.charAt(i))
            return 0;
    {
        // Parameters are only queued here, under pendingSync; paramMap itself changes only in
        // processParamMap, under paramMapSync.
        CSyncObjectLock hold(pendingSync);
        if (!pendingParams)
            pendingParams = new CArray<CPendingParam, 3 * static_cast<int>(sizeof(CPendingParam))>;
        pendingParams->add(CPendingParam{param, name});
    }
    if (presetNameParam != nullptr && !enumerated && !master && param != presetNameParam)
        param->addPresetNameParam(presetNameParam); // under the parameter's own lock
    return 1;
}

// Swaps the whole queue out under pendingSync and inserts outside that lock; callers hold
// paramMapSync. Each key is the name with the hierarchy cut off, so "plugin.gain" becomes "gain".
void CAudioParamRegistry::processParamMap() {
    CPtrKeeper<CArray<CPendingParam, 3 * static_cast<int>(sizeof(CPendingParam))>*> taken;
    {
        CSyncObjectLock hold(pendingSync);
        taken = pendingParams.release();
    }
    if (!taken)
        return;
    const int prefix = hierarchy.length();
    for (int i = taken->getCount() - 1; i >= 0; --i) {
        const CPendingParam& pending = (*taken)[i];
        paramMap.insertNode(pending.name->substr(prefix, -1))->value = pending.param;
    }
}

// --- Programs and names -----------------------------------------------------------

void CAudioParamRegistry::announce(const void* sender) {
    // Tells the registry's bridge listeners that program names or the current program changed;
    // sender lets a listener skip its own changes.
    CBridgeEventData event;
    event.sender = sender;
    event.filter = 0;
    sendBridgeEvent(&event);
}

// A master with an empty factory bank still reports one program, matching the session bank's
// minimum of one.
int CAudioParamRegistry::getProgramCount() const {
    if (!master || !factoryBank)
        return 0;
    const int count = factoryBank->getCount();
    return count > 0 ? count : 1;
}

// Index bounds are checked against the session bank under the registry lock; a bad index gives an
// empty name.
CString CAudioParamRegistry::getProgramName(int index) {
    if (!master)
        return CString();
    CRegistryLock lock(*this);
    if (index < 0 || index >= sessionBank->getCount())
        return CString();
    return sessionBank->getPreset(index).name;
}

CString CAudioParamRegistry::getCurrentProgramName() {
    if (!master)
        return CString();
    CRegistryLock lock(*this);
    return sessionBank->getPreset(currentProgram).name;
}

int CAudioParamRegistry::getCurrentProgram() {
    CRegistryLock lock(*this);
    return master ? currentProgram : 0;
}

// Stores the id, a colon and the plain name: id "Synth" and "Pad" give "Synth:Pad". For the
// current program the name parameter is updated too, with an undo step of its own.
void CAudioParamRegistry::setPresetName(int index, const CString& plainName, void* sender) {
    if (!master)
        return;
    CRegistryLock lock(*this);
    const CString fullName = id + ":" + plainName;
    if (index == currentProgram) {
        setCurrentProgramNameNoSync(fullName, true, true, true, sender, nullptr, 0);
    } else if (index >= 0 && index < sessionBank->getCount()) {
        sessionBank->editPreset(index).name = fullName;
        announce(sender);
    }
}

// Writes the program name (master only) and announces it, then optionally the plain part into the
// name parameter's element 0 of the given group.
void CAudioParamRegistry::setCurrentProgramNameNoSync(const CString& fullName, bool withUndo, bool setProgram,
                                                      bool setParam, void* sender, CAudioParamUndoRecord* undo,
                                                      int group) {
    if (master && setProgram && sessionBank) {
        // The name the program already has is not written again: the write would
        // give a program that still reads the shared factory preset a copy of its
        // own (the preset-name bridge hands the current name back at every open).
        if (!sameName(sessionBank->getPreset(currentProgram).name, fullName))
            sessionBank->editPreset(currentProgram).name = fullName;
        announce(sender);
    }
    if (!setParam || presetNameParam == nullptr)
        return;
    CString itemId;
    CString plainName;
    separateIdAndName(fullName, itemId, plainName);
    // withUndo without a given record creates a record of its own and hands it over. Otherwise the
    // caller's record, which may be null, collects the change.
    if (withUndo && undo == nullptr) {
        CAudioParamUndoRecord* record = makeUndoRecord(CString("Program name change"));
        presetNameParam->setStringElement(group, 0, plainName, this, record, nullptr);
        handOver(record);
    } else {
        presetNameParam->setStringElement(group, 0, plainName, this, undo, nullptr);
    }
}

// Splits at the first colon only: "A:B:C" gives the id "A" and the name "B:C".
void CAudioParamRegistry::separateIdAndName(const CString& fullName, CString& itemId, CString& plainName) {
    const int length = fullName.length();
    for (int i = 0; i < length; ++i) {
        if (fullName.charAt(i) == ':') {
            itemId = fullName.substr(0, i);
            plainName = fullName.substr(i + 1, -1);
            return;
        }
    }
    itemId = fullName.substr(0, 0);
    plainName = fullName;
}

// Factory names are read without the registry lock, because the factory bank is not changed after
// init; current is -1 for them.
void CAudioParamRegistry::getPresetNames(bool fromFactory, CStructArray<CString, 32>& names, int& current) {
    if (!master) {
        names.setItemCount(0);
        current = -1;
        return;
    }
    if (fromFactory) {
        current = -1;
        names.setItemCount(factoryBank->getCount());
        for (int i = 0; i < factoryBank->getCount(); ++i)
            names[i] = factoryBank->getPreset(i).name;
        return;
    }
    CRegistryLock lock(*this);
    current = currentProgram;
    names.setItemCount(sessionBank->getCount());
    for (int i = 0; i < sessionBank->getCount(); ++i)
        names[i] = sessionBank->getPreset(i).name;
}

void CAudioParamRegistryNameBridge::onEvent(const CBridgeEventData* data) {
    if (m_owner != nullptr)
        m_owner->onPresetNameChange(data);
}

// Only group 0 changes from another sender count, so the registry's own writes to the name
// parameter do not come back as a rename.
void CAudioParamRegistry::onPresetNameChange(const CBridgeEventData* data) {
    const CAudioParamEventData* event = static_cast<const CAudioParamEventData*>(data);
    if (event == nullptr || event->sender == this || event->change == nullptr || event->change->group != 0 ||
        presetNameParam == nullptr)
        return;
    CSyncObjectLock hold(presetNameParam->lock);
    if (!presetNameParam->isAssigned())
        return;
    const CString name = id + ":" + presetNameParam->getStringElement(0, 0);
    // Only try the registry lock: its holder may be waiting for this parameter.
    if (MPEnterCriticalRegion(sync.getRegion(), kDurationImmediate) == noErr) {
        setCurrentProgramNameNoSync(name, false, true, false, this, nullptr, 0);
        sync.leave();
        // A holder that left meanwhile may have left a name of ours behind.
        if (hasPendingName.load() != 0 && MPEnterCriticalRegion(sync.getRegion(), kDurationImmediate) == noErr) {
            applyPendingName();
            sync.leave();
        }
        return;
    }
    {
        // The try failed: the name is parked for the lock's holder, whose CRegistryLock destructor
        // applies it. A newer parked name replaces an older one.
        CSyncObjectLock pending(pendingSync);
        pendingName = name;
        hasPendingName.store(1);
    }
    // The holder may have left between the try and the store: apply it here then.
    if (MPEnterCriticalRegion(sync.getRegion(), kDurationImmediate) == noErr) {
        applyPendingName();
        sync.leave();
    }
}

// --- Undo records -----------------------------------------------------------------

CAudioParamUndoRecord* CAudioParamRegistry::makeUndoRecord(const CString& label) const {
    // A record exists only if there is an undo object; otherwise null is passed along and the
    // changes leave no undo step.
    return paramUndo != nullptr ? new CAudioParamUndoRecord(label, false, -1) : nullptr;
}

// Passes ownership to the undo object, or deletes the record when there is none.
void CAudioParamRegistry::handOver(CAudioParamUndoRecord* record) {
    if (record == nullptr)
        return;
    if (paramUndo != nullptr)
        paramUndo->addUndoData(record);
    else
        delete record;
}

// With preset-naming "Preset": group -1 gives "Preset activate". Group 1 without a group-names
// parameter gives "Preset activate (2)"; with one, the name at element 1 replaces "2".
CString CAudioParamRegistry::activationLabel(int group) {
    CString label = presetNaming;
    if (group == -1) {
        label.append(" activate");
        return label;
    }
    CString groupName;
    if (groupNamesParam != nullptr) {
        CSyncObjectLock hold(groupNamesParam->lock);
        groupName = groupNamesParam->getStringElement(0, group);
    } else {
        groupName = itos(group + 1);
    }
    label.append(" activate (");
    label.append(groupName);
    label.append(")");
    return label;
}

// --- Read forms of a preset's items -------------------------------------------------

CAudioParamRegistry::CItemForms::~CItemForms() {
    // The forms are owned here, so every form read during one activation lives until the
    // activation ends.
    for (int i = 0; i < forms.getCount(); ++i)
        delete forms[i];
    delete remap;
}

// Keeps one form per item position and reuses it while it still reads the same data (isOver). Two
// passes over the same items therefore read each item once.
CAudioParamReadForm& CAudioParamRegistry::CItemForms::at(int index, const CAudioPresetItem& item) {
    while (forms.getCount() <= index)
        forms.add(nullptr);
    CAudioParamReadForm*& form = forms[index];
    if (form == nullptr || !form->isOver(item.data)) {
        delete form;
        form = new CAudioParamReadForm(item.data);
    }
    return *form;
}

CAudioParamReadForm& CAudioParamRegistry::CItemForms::remapped(const CAudioPresetItem& item) {
    if (remap == nullptr || !remap->isOver(item.data)) {
        delete remap;
        remap = new CAudioParamReadForm(item.data);
    }
    return *remap;
}

// After this the imports may take the forms' read values instead of copying them, so it must come
// before the forms' last use.
void CAudioParamRegistry::CItemForms::letImportsTakeValues() {
    for (int i = 0; i < forms.getCount(); ++i)
        if (forms[i] != nullptr)
            forms[i]->letImportTakeValues();
    if (remap != nullptr)
        remap->letImportTakeValues();
}

// --- Activation -------------------------------------------------------------------

unsigned long CAudioParamRegistry::activatePresetData(const CAudioPresetItems& items, bool toDefaults,
                                                      const CAudioParamDist& dist, bool withPersistent, int group,
                                                      int element) {
    // Runs the activation hook, then activates with fresh forms used only for this call.
    callActivationHook();
    CItemForms forms;
    return activateItems(items, toDefaults, dist, withPersistent, group, element, forms);
}

// The map lock is held for the whole activation, so the map cannot change between the check pass
// and the apply pass.
unsigned long CAudioParamRegistry::activateItems(const CAudioPresetItems& items, bool toDefaults,
                                                 const CAudioParamDist& dist, bool withPersistent, int group,
                                                 int element, CItemForms& forms) {
    CSyncObjectLock hold(paramMapSync);
    processParamMap();

    // 1. Resolve every item to its parameter (an unknown one only when its stored
    //    path names a definition) and check every item that will be imported.
    struct CWork {
        CAudioParam* param;
        CAudioParamReadForm* form;
    };
    CArray<CWork, 64 * static_cast<int>(sizeof(void*))> work;
    CMap<CAudioParam*, int> reached;
    int index = -1;
    for (const auto& node : items) {
        // ++index counts every item, skipped ones too, so form positions follow item order across
        // calls over the same items.
        CAudioParamReadForm& form = forms.at(++index, node.value);
        auto* found = paramMap.findNode(node.key);
        // An unknown item is skipped when it is the old oversampling name or its stored path names
        // no definition. Otherwise the collector is asked for the full name and the map is
        // rebuilt; if the key is still missing, the item is skipped.
        if (found == nullptr) {
            const CString fullName = hierarchy + node.key;
            if (fullName.compare(CString(RemappedOldParamName)) == 0 || !namesADefinition(form))
                continue;
            paramCollector->getParam(fullName);
            processParamMap();
            found = paramMap.findNode(node.key);
            if (found == nullptr)
                continue;
        }
        CAudioParam* param = found->value;
        reached.insertNode(param);
        bool imports = false;
        {
            CSyncObjectLock lock(param->lock);
            // An unassigned parameter always imports, since the definition decides its layout. An
            // assigned one imports when storable, or when persistent and persistent values are
            // asked for.
            imports = !param->isAssigned() || param->info.isStorable || (withPersistent && param->info.isPersistent);
        }
        if (!imports)
            continue;
        // Any failing check returns before the apply pass, so a preset that fails its check
        // changes no parameter.
        if (unsigned long err = checkItem(param, form))
            return thisSource.at(getFullName()).passOn(err);
        work.add(CWork{param, &form});
    }
    // The parameters to reset, and the remapped one's old item.
    CArray<CAudioParam*, 64 * static_cast<int>(sizeof(void*))> resets;
    CAudioParamReadForm* remapForm = nullptr;
    CAudioParam* remapParam = nullptr;
    // Only a value activation resets the parameters the preset leaves out; toDefaults imports only
    // what the items hold.
    if (!toDefaults) {
        const auto* old = items.findNode(CString(RemappedOldItemName));
        for (auto& node : paramMap) {
            CAudioParam* param = node.value;
            if (reached.findNode(param) != nullptr)
                continue;
            resets.add(param);
            // When the preset holds the old oversampling item and the new parameter is not among
            // its items, the old item is checked against the new parameter so it can be imported
            // in place of a reset.
            if (old != nullptr && param->getName().compare(CString(RemappedParamName)) == 0) {
                CSyncObjectLock lock(param->lock);
                if (param->isAssigned() && param->info.isStorable) {
                    CAudioParamReadForm& form = forms.remapped(old->value);
                    if (unsigned long err = checkItem(param, form))
                        return thisSource.at(getFullName()).passOn(err);
                    remapForm = &form;
                    remapParam = param;
                }
            }
        }
    }

    // 2. Apply.
    CAudioParamDist copy = dist;
    // Without a given event list or direct delivery, the changes go to a list of the registry's
    // own, which is handed to the collector after all parameters are set.
    CPtrKeeper<CAudioEventList*> ownEvents;
    if (copy.eventList == nullptr && !copy.direct) {
        ownEvents = new CAudioEventList;
        copy.eventList = ownEvents.get();
    }
    for (int i = 0; i < work.getCount(); ++i) {
        // Each parameter gets its own root scope, so its deferred notices fire as soon as its lock
        // is left, one parameter at a time.
        CAudioParamSync scope(nullptr, work[i].param->lock);
        if (unsigned long err = work[i].param->importReadForm(*work[i].form, &scope, toDefaults, copy, group, element))
            return thisSource.at(getFullName()).passOn(err);
    }
    for (int i = 0; i < resets.getCount(); ++i) {
        CAudioParam* param = resets[i];
        CAudioParamSync scope(nullptr, param->lock);
        // Checked again under the parameter's lock; parameters that are unassigned or not storable
        // keep their values.
        if (!param->isAssigned() || !param->info.isStorable)
            continue;
        if (param->getName().compare(CString(RemappedParamName)) == 0) {
            if (param == remapParam && remapForm != nullptr)
                if (unsigned long err = param->importReadForm(*remapForm, &scope, false, copy, group, element))
                    return thisSource.at(getFullName()).passOn(err);
            continue;
        }
        param->resetToDefaults(group, element, &scope, copy);
    }
    if (ownEvents)
        paramCollector->attachEventList(ownEvents);
    // Parameters queued during the activation are folded into the map before returning.
    processParamMap();
    return 0;
}

// Activates program 0 in two passes over the same forms; errors are only reported.
void CAudioParamRegistry::enable() {
    if (!master)
        return;
    CRegistryLock lock(*this);
    // The values, then the reset values, from one reading of each item. Only
    // the values reach the render thread: its reserve is made once, before them.
    const CAudioPresetItems& items = sessionBank->getPreset(0).items;
    CItemForms forms;
    callActivationHook();
    echo(activateItems(items, false, CAudioParamDist(), false, -1, -1, forms));
    // The reset values are the forms' last use: they take the values read.
    forms.letImportsTakeValues();
    echo(activateItems(items, true, CAudioParamDist(), false, -1, -1, forms));
}

// After the values, the program name follows the preset's name; the name parameter gets the
// activated group, or 0 for all groups.
unsigned long CAudioParamRegistry::activatePreset(const CAudioPreset& preset, CAudioParamUndoRecord* undo,
                                                  bool withPersistent, int group) {
    CAudioParamDist dist;
    dist.undo = undo;
    if (unsigned long err = activatePresetData(preset.items, false, dist, withPersistent, group, -1))
        return thisSource.at(getFullName()).passOn(err);
    setCurrentProgramNameNoSync(preset.name, false, true, true, this, undo, group == -1 ? 0 : group);
    return 0;
}

// A preset whose id part differs from this registry's id is refused before anything changes. The
// undo record is made before the registry lock is taken.
unsigned long CAudioParamRegistry::activatePreset(CInputStream& in, bool withPersistent, int group) {
    CAudioPreset preset;
    if (unsigned long err = preset.importData(in))
        return thisSource.at(getFullName()).passOn(err);
    if (!sameId(preset.name, id))
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");
    CAudioParamUndoRecord* record = paramUndo != nullptr ? makeUndoRecord(activationLabel(group)) : nullptr;
    unsigned long err = 0;
    {
        CRegistryLock lock(*this);
        err = activatePreset(preset, record, withPersistent, group);
    }
    if (err != 0) {
        delete record; // a refused preset leaves no undo step
        return thisSource.at(getFullName()).passOn(err);
    }
    handOver(record);
    return 0;
}

// Copies at most as many presets as there are programs: a bank of 10 into 4 programs fills 4. Each
// copied program drops its parked undo history.
unsigned long CAudioParamRegistry::activateBank(CInputStream& in, bool withPersistent) {
    CAudioPresetBank bank;
    if (unsigned long err = bank.importData(in))
        return thisSource.at(getFullName()).passOn(err);
    if (!master)
        return 0;
    CRegistryLock lock(*this);
    const int n = bank.getCount();
    const int programs = sessionBank->getCount();
    // Every preset that will be copied must carry this registry's id; one mismatch refuses the
    // whole bank before any program changes.
    if (n > 0 && programs > 0)
        for (int i = 0; i < n && i < programs; ++i)
            if (!sameId(bank.getPreset(i).name, id))
                return thisSource.at(getFullName())
                    .raise("@korstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.");
    for (int i = 0; i < n && i < programs; ++i) {
        sessionBank->editPreset(i).copy(bank.getPreset(i));
        delete programUndoStates[i];
        programUndoStates[i] = nullptr;
    }
    // If the current program was overwritten, the live undo history is cleared and the program is
    // activated; otherwise listeners are only told of the new names.
    if (currentProgram < n) {
        if (paramUndo != nullptr) {
            paramUndo->clearUndoState();
            paramUndo->reportUndoChange();
        }
        echo(activatePreset(sessionBank->getPreset(currentProgram), nullptr, withPersistent, -1));
    } else {
        announce(this);
    }
    return 0;
}

// Activates a factory preset as one undo step. An index outside the factory bank does nothing.
void CAudioParamRegistry::activateFactoryPreset(int index) {
    if (!master)
        return;
    CAudioParamUndoRecord* record = nullptr;
    unsigned long err = 0;
    {
        CRegistryLock lock(*this);
        if (index < 0 || index >= factoryBank->getCount())
            return;
        record = makeUndoRecord(CString("ROM preset activate"));
        err = activatePreset(factoryBank->getPreset(index), record, false, -1);
        if (err == 0) {
            handOver(record); // the undo lock inside the registry lock
            return;
        }
    }
    // A failed activation leaves no undo step; the error is only reported.
    delete record;
    echo(err);
}

// Resets every assigned storable parameter, and then the name parameter, as one undo step, with
// the events collected in one list for the collector.
void CAudioParamRegistry::activateDefaultPreset() {
    if (!master)
        return;
    callActivationHook();
    CAudioParamUndoRecord* record = makeUndoRecord(CString("Master reset"));
    CSyncObjectLock hold(paramMapSync);
    CPtrKeeper<CAudioEventList*> events(new CAudioEventList);
    CAudioParamDist dist;
    dist.undo = record;
    dist.eventList = events.get();
    for (auto& node : paramMap) {
        CAudioParam* param = node.value;
        CAudioParamSync scope(nullptr, param->lock);
        if (param->isAssigned() && param->info.isStorable)
            param->resetElement(-1, -1, &scope, dist);
    }
    if (presetNameParam != nullptr) {
        // The registry is the sender, so that the name bridge leaves the current
        // program's name as it is: a master reset renames no program.
        CAudioParamSync scope(nullptr, presetNameParam->lock);
        presetNameParam->resetElement(-1, -1, &scope, dist, this);
    }
    paramCollector->attachEventList(events);
    handOver(record);
}

// Each changed value picks an enumerated preset by its rounded number (2.4 picks 2) and activates
// it into the change's group at element firstElement+i. Numbers outside the bank are skipped, and
// the undo record of dist is not forwarded.
void CAudioParamRegistry::updateEnumPresets(const CAudioParamChangeData& change, const CAudioParamDist& dist) {
    if (!enumBank || change.values == nullptr || change.isStringData())
        return;
    for (int i = 0; i < change.count; ++i) {
        // elementSize is the stride between changed elements: with 3, element i's first value is
        // values[3*i]; a size of 0 counts as 1.
        const long v = std::lround(change.values[i * (change.elementSize > 0 ? change.elementSize : 1)]);
        if (v < 0 || v >= enumBank->getCount())
            continue;
        CAudioParamDist forward;
        forward.eventList = dist.eventList;
        forward.direct = dist.direct;
        forward.time = dist.time;
        echo(activatePresetData(enumBank->getPreset(static_cast<int>(v)).items, false, forward, false,
                                change.group, change.firstElement + i));
    }
}

// Kinds 0 and 2 count as used when any value rounds to nonzero. Kind 1 counts as used when any
// value differs from its index: [0,1,3] is used at index 2. Unreadable data counts as unused.
bool CAudioParamRegistry::isPresetFeatureUsed(const CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& itemData,
                                              int kind) {
    // The item holds the stored name, then the storage, which is read here as real values.
    CMemoryReader reader(itemData.getData(), itemData.getCapacity());
    CString storedName;
    if (unsigned long err = reader.readString(storedName)) {
        CErrorCodeInfo::release(err);
        return false;
    }
    CAudioParamStorage storage;
    storage.setInfo(CAudioParamStorageInfo{1, CAudioParamStorageInfo::kRealData, 0});
    if (unsigned long err = storage.load(reader)) {
        CErrorCodeInfo::release(err);
        return false;
    }
    if (storage.getGroupCount() < 1 || storage.getElementCount(0) < 1)
        return false;
    const double* values = storage.getGroupValues(0);
    for (int i = 0; i < storage.getElementCount(0); ++i) {
        const long v = std::lround(values[i]);
        if ((kind == 0 || kind == 2) && v != 0)
            return true;
        if (kind == 1 && v != i)
            return true;
    }
    return false;
}

// Mid-side pairs need isMidSide. Side-chain use, through "sidechain" (kind 1) or "sidechain-mute"
// (kind 2), needs isSidechain. A preset that uses neither fits any routing.
bool CAudioParamRegistry::isRoutingPresetCompatible(const CAudioPresetItems& items, bool isMidSide, bool isSidechain) {
    const auto* ms = items.findNode(CString("ms-pairs"));
    const bool msUsed = ms != nullptr && isPresetFeatureUsed(ms->value.data, 0);
    const auto* sc = items.findNode(CString("sidechain"));
    const auto* scMute = items.findNode(CString("sidechain-mute"));
    const bool scUsed = (sc != nullptr && isPresetFeatureUsed(sc->value.data, 1)) ||
                        (scMute != nullptr && isPresetFeatureUsed(scMute->value.data, 2));
    if (msUsed && !isMidSide)
        return false;
    if (!scUsed)
        return true;
    return isSidechain;
}

// --- Acquisition --------------------------------------------------------------------

bool CAudioParamRegistry::qualifies(CAudioParam* param, bool withPersistent, int group) const {
    // With group -1 every group qualifies. Otherwise the group must exist and hold at least one
    // element, so an out-of-range group exports nothing.
    if (!param->isAssigned())
        return false;
    if (!param->info.isStorable && !(withPersistent && param->info.isPersistent))
        return false;
    if (group != -1)
        return group >= 0 && group < param->values.getGroupCount() && param->values.getElementCount(group) >= 1;
    return true;
}

// Clears the preset, then exports each qualifying parameter as an item under its map key. Only a
// master names the preset, with the current program's name.
void CAudioParamRegistry::acquirePresetData(CAudioPreset& preset, bool withName, bool withPersistent, int group) {
    preset.clear();
    if (withName && master)
        preset.name = sessionBank->getPreset(currentProgram).name;
    CSyncObjectLock hold(paramMapSync);
    processParamMap();
    for (auto& node : paramMap) {
        CAudioParam* param = node.value;
        CAudioParamSync scope(nullptr, param->lock);
        if (!qualifies(param, withPersistent, group))
            continue;
        param->exportStorage(preset.items.insertNode(node.key)->value.data, &scope, group);
    }
}

// Exports all groups. Persistent values are also written into every other program, so they are the
// same in every preset of the exported bank.
void CAudioParamRegistry::acquirePresetDataForBank(CAudioPreset& preset, bool withName, bool withPersistent) {
    preset.clear();
    if (withName && master)
        preset.name = sessionBank->getPreset(currentProgram).name;
    CSyncObjectLock hold(paramMapSync);
    processParamMap();
    for (auto& node : paramMap) {
        CAudioParam* param = node.value;
        CAudioParamSync scope(nullptr, param->lock);
        if (!qualifies(param, withPersistent, -1))
            continue;
        CAudioPresetItem& item = preset.items.insertNode(node.key)->value;
        param->exportStorage(item.data, &scope, -1);
        if (withPersistent && param->info.isPersistent && master)
            for (int i = 0; i < sessionBank->getCount(); ++i)
                if (i != currentProgram)
                    sessionBank->editPreset(i).items.insertNode(node.key)->value.data = item.data;
    }
}

// A non-master exports a fresh unnamed snapshot and ignores fromFactory and index. A master
// exports a factory preset as stored, or a session program.
unsigned long CAudioParamRegistry::acquirePreset(bool fromFactory, int index, int group, COutputStream& out,
                                                 bool withPersistent) {
    if (!master) {
        CRegistryLock lock(*this);
        CAudioPreset temporary;
        acquirePresetData(temporary, true, withPersistent, group);
        if (unsigned long err = temporary.exportData(out))
            return thisSource.at(getFullName()).passOn(err);
        return 0;
    }
    if (fromFactory) {
        if (index < 0 || index >= factoryBank->getCount())
            return thisSource.at(getFullName())
                .raise("@korstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 specified.",
                       itos(index));
        if (unsigned long err = factoryBank->getPreset(index).exportData(out))
            return thisSource.at(getFullName()).passOn(err);
        return 0;
    }
    CRegistryLock lock(*this);
    // Index -1 means the current program. Only the current program is refreshed from the live
    // parameters before export; the other programs export as stored.
    const int resolved = index == -1 ? currentProgram : index;
    if (resolved < 0 || resolved >= sessionBank->getCount())
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 specified.",
                   itos(resolved));
    if (resolved == currentProgram)
        acquirePresetData(sessionBank->editPreset(currentProgram), true, withPersistent, -1);
    if (unsigned long err = sessionBank->getPreset(resolved).exportData(out))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

// The session bank is exported after the current program is refreshed from the live parameters,
// persistent values spread to every program.
unsigned long CAudioParamRegistry::acquireBank(bool fromFactory, COutputStream& out, bool withPersistent) {
    if (!master)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioParamRegistry_acquirePreset_NonMasterRegistry Acquiring bank in a non-master "
                   "registry is an error.");
    if (fromFactory) {
        if (unsigned long err = factoryBank->exportData(out))
            return thisSource.at(getFullName()).passOn(err);
        return 0;
    }
    CRegistryLock lock(*this);
    acquirePresetDataForBank(sessionBank->editPreset(currentProgram), true, withPersistent);
    if (unsigned long err = sessionBank->exportData(out))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

// Saves the live values into the outgoing program, swaps undo histories so each program keeps its
// own, then activates a copy of the incoming program's items and announces the switch.
void CAudioParamRegistry::setCurrentProgram(int index, void* sender) {
    if (!master)
        return;
    CRegistryLock lock(*this);
    if (index < 0 || index >= sessionBank->getCount() || index == currentProgram)
        return;
    acquirePresetData(sessionBank->editPreset(currentProgram), false, false, -1);
    if (paramUndo != nullptr) {
        CPtrKeeper<CAudioParamUndoState*> incoming(programUndoStates[index]);
        programUndoStates[index] = nullptr;
        paramUndo->exchangeUndoState(incoming); // incoming now holds the outgoing history
        delete programUndoStates[currentProgram];
        programUndoStates[currentProgram] = incoming.release();
        paramUndo->reportUndoChange();
    }
    currentProgram = index;
    CAudioPresetItems copy(sessionBank->getPreset(index).items);
    echo(activatePresetData(copy, false, CAudioParamDist(), false, -1, -1));
    announce(sender);
}

// Snapshots the live values and the undo history for a later compare.
void CAudioParamRegistry::updateShadowPreset() {
    CRegistryLock lock(*this);
    if (!shadowPreset)
        shadowPreset = new CAudioPreset;
    acquirePresetData(*shadowPreset, true, false, -1);
    if (paramUndo != nullptr)
        paramUndo->copyUndoData(shadowUndoState);
}

// The live state is captured, the snapshot activated, the undo histories swapped, and the captured
// state becomes the new snapshot, so a second call returns to the first state.
void CAudioParamRegistry::exchangeShadowPreset() {
    CRegistryLock lock(*this);
    if (!shadowPreset) {
        shadowPreset = new CAudioPreset;
        acquirePresetData(*shadowPreset, true, false, -1);
        if (paramUndo != nullptr)
            paramUndo->copyUndoData(shadowUndoState);
    }
    CPtrKeeper<CAudioPreset*> live(new CAudioPreset);
    acquirePresetData(*live, true, false, -1);
    echo(activatePreset(*shadowPreset, nullptr, false, -1));
    if (paramUndo != nullptr) {
        paramUndo->exchangeUndoState(shadowUndoState);
        paramUndo->reportUndoChange();
    }
    shadowPreset = live.release();
}

// Imports the preset only as reset values (toDefaults), leaving the current values. A stream that
// cannot be imported is ignored.
void CAudioParamRegistry::setDefaultPreset(CInputStream& in) {
    if (!master)
        return;
    CAudioPreset preset;
    if (unsigned long err = preset.importData(in)) {
        CErrorCodeInfo::release(err);
        return;
    }
    CRegistryLock lock(*this);
    echo(activatePresetData(preset.items, true, CAudioParamDist(), false, -1, -1));
}

} // namespace kor
