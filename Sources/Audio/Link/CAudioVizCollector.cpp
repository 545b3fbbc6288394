/*
 * Collects each entry's visualisation records from the render thread into a per-entry queue, which
 * requestVizData swaps out under the data lock and writes as one payload. Subscription counts
 * decide when each entry's "<name>-enable" parameter is switched. Attaches and detaches from
 * editor threads are only recorded. updateAttachments, run by the render thread, folds them and
 * the held export slots' attachments into the entries' counts through changeVizRefCount, which
 * calls switchSource on a rise from zero or a fall to zero. When init finds an export-slot
 * parameter, three parameter listeners mark slot choices and republish names, updateExportSlots
 * exchanges slots per group, and readExportedData appends records from the slots this instance's
 * editors read; releaseBridges, not the destructor, gives the held slots back.
 */
#include "Audio/Link/CAudioVizCollector.h"

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Link/CAudioVizSlot.h"
#include "Audio/Link/CAudioVizSlotManager.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Streams/COutputStream.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CRegionHold.h"

#include <cmath>

// The error source that every thisSource.passOn below reports under.
KOR_ERROR_SOURCE("Sources/Audio/CAudioVizCollector")

namespace kor {

MPCriticalRegionID CAudioVizCollector::GlobalVizSlotManagerSync = nullptr;
CAudioVizSlotManager* CAudioVizCollector::GlobalVizSlotManager = nullptr;

namespace {

// Looked up in the parameter collector only when init joins the export slots; a change to either
// parameter republishes the slot names.
const char* const kGroupNamesParam = "plugin.modMain.io-params.group-names";
const char* const kInstanceNameParam = "plugin.modMain.instance-name";

} // namespace

// The lists hold raw record pointers, so the records still queued at destruction are deleted here.
CAudioVizCollector::CDataMap::~CDataMap() {
    for (auto* node = lists.getFirstNode(); node != nullptr; node = lists.getNextNode(node)) {
        CRecordList& records = node->value;
        for (int i = 0; i < records.getCount(); ++i)
            delete records[i];
        records.setItemCount(0);
    }
}

// --- listeners -------------------------------------------------------------

CAudioVizCollector::CExportSlotParamListener::~CExportSlotParamListener() { setBridgeBase(nullptr, nullptr); }

// Only flags the new choice, which the render thread applies in applyAttachments; the names are
// republished at once from the parameter's new value.
void CAudioVizCollector::CExportSlotParamListener::onEvent(const CBridgeEventData*) {
    if (m_owner == nullptr)
        return;
    m_owner->exportSlotsChanged.store(1);
    m_owner->updateExportSlotNames();
}

CAudioVizCollector::CNameParamListener::~CNameParamListener() { setBridgeBase(nullptr, nullptr); }

// Republishes the slot labels after an instance or group rename; the slot choice itself is
// unchanged.
void CAudioVizCollector::CNameParamListener::onEvent(const CBridgeEventData*) {
    if (m_owner != nullptr)
        m_owner->updateExportSlotNames();
}

// --- object ----------------------------------------------------------------

CObject* CAudioVizCollector::create(const CObjectHandlers* handlers) {
    CAudioVizCollector* object = new CAudioVizCollector;
    object->setHandlers(handlers);
    return object;
}

CAudioVizCollector::CAudioVizCollector() = default;

// Each listener's destructor unbinds it from its parameter, so the listeners go first. Held export
// slots are not given back here; that is releaseBridges' work.
CAudioVizCollector::~CAudioVizCollector() {
    delete instanceNameListener;
    instanceNameListener = nullptr;
    delete groupNamesListener;
    groupNamesListener = nullptr;
    delete exportSlotListener;
    exportSlotListener = nullptr;
    delete exportSubscriptions;
    exportSubscriptions = nullptr;
    delete exportRequests;
    exportRequests = nullptr;
    delete pendingData;
    pendingData = nullptr;
    entries.clear();
    delete pendingAttachments;
    pendingAttachments = nullptr;
    shutdownBridgeBase();
}

// A failed lookup returns the error tagged with this object's full name, leaving the later fields
// unset. Without an export-slot parameter it returns 0 with slotManager null, which turns off
// every export path: submission copies, slot updates, names and exported reads.
unsigned long CAudioVizCollector::init() {
    if (unsigned long err = CObject::init())
        return thisSource.at(getFullName()).passOn(err);
    cptr<CAudioParamDef*> definition;
    if (unsigned long err = findObjectChecked(definition, CString("shared::audio.param-enable-viz")))
        return thisSource.at(getFullName()).passOn(err);
    enableDef = definition;
    cptr<CAudioEnv*> environment;
    if (unsigned long err = findObjectByAttr(environment, CString("env"), true))
        return thisSource.at(getFullName()).passOn(err);
    env = environment;
    cptr<CAudioParamCollector*> parameters;
    if (unsigned long err = findObjectByAttr(parameters, CString("param-collector"), true))
        return thisSource.at(getFullName()).passOn(err);
    paramCollector = parameters;

    const CString exportParamName = getStringAttribute(CString("export-slot-param"));
    if (exportParamName.empty())
        return 0;

    {
        // The global region serialises the manager's lazy creation and the handing out of instance
        // ids among instances that initialise at the same time.
        CRegionHold lock(GlobalVizSlotManagerSync);
        if (GlobalVizSlotManager == nullptr)
            GlobalVizSlotManager = new CAudioVizSlotManager;
        slotManager = GlobalVizSlotManager;
        instanceId = slotManager->nextInstanceId();
    }
    // Reset so that readExportedData compares against no revision seen yet.
    seenNameRevision = -1;

    exportSlotParam = paramCollector->getParam(exportParamName);
    groupNamesParam = paramCollector->getParam(CString(kGroupNamesParam));
    instanceNameParam = paramCollector->getParam(CString(kInstanceNameParam));
    // A listener left from an earlier init is deleted, and unbound by its destructor, before a new
    // one is bound, so a repeated init leaves one listener per parameter.
    delete exportSlotListener;
    exportSlotListener = new CExportSlotParamListener;
    exportSlotListener->m_owner = this;
    exportSlotListener->setBridgeBase(paramCollector, exportSlotParam);
    delete groupNamesListener;
    groupNamesListener = new CNameParamListener;
    groupNamesListener->m_owner = this;
    groupNamesListener->setBridgeBase(paramCollector, groupNamesParam);
    delete instanceNameListener;
    instanceNameListener = new CNameParamListener;
    instanceNameListener->m_owner = this;
    instanceNameListener->setBridgeBase(paramCollector, instanceNameParam);

    // Acquires the slots that the parameter's current values choose, before the first render call.
    updateExportSlots();
    return 0;
}

// The listeners are unbound first so that none of them fires while the slots go. Each held slot's
// name is cleared before the slot is released.
void CAudioVizCollector::releaseBridges() {
    CBridge* listeners[] = {exportSlotListener, groupNamesListener, instanceNameListener};
    for (CBridge* listener : listeners)
        if (listener != nullptr)
            listener->setBridgeBase(nullptr, nullptr);
    if (heldSlotCount > 0 && slotManager != nullptr) {
        for (int g = 0; g < kGroupCount; ++g) {
            if (heldSlot[g] == nullptr)
                continue;
            slotManager->changeSlotName(slotIndex[g], CString(), -1);
            heldSlot[g]->release();
            heldSlot[g] = nullptr;
        }
        heldSlotCount = 0;
    }
    CObject::releaseBridges();
}

// --- entries, submission, requests ------------------------------------------

CAudioVizCollector::CEntry::~CEntry() { delete enableInfo; }

// The entry's name points at the map node's key rather than at a copy. enableName is built here on
// the caller's thread, so switchSource later only looks the string up. Setting collector marks the
// entry as this collector's (see ownEntry).
CAudioViz* CAudioVizCollector::getViz(const CString& name) {
    CSyncObjectLock lock(entryLock);
    auto* node = entries.findNode(name);
    if (node == nullptr)
        node = entries.insertNode(name);
    CEntry& entry = node->value;
    if (entry.collector == nullptr) {
        entry.collector = this;
        entry.name = &node->key;
        entry.enableName = name + "-enable";
    }
    return &entry;
}

// The export copy is made before the data lock is taken, and only when the group holds a slot, the
// entry is exported and its slotRefCount for that group is positive. Example: a record of group 2
// with heldSlot[2] set gets a copy with time 0 and exportSlot slotIndex[2], which goes to that
// slot with the stream time.
void CAudioVizCollector::submitVizData(CAudioViz* entry, CAudioVizData* record) {
    if (record == nullptr)
        return;
    if (entry == nullptr) {
        delete record;
        return;
    }
    const int g = record->group;
    const bool groupValid = g >= 0 && g < kGroupCount;
    CAudioVizSlot* slot = groupValid ? heldSlot[g] : nullptr;
    CAudioVizData* exported = nullptr;
    if (slot != nullptr && entry->exportRefCount > 0 && entry->slotRefCount[g] > 0) {
        exported = CAudioVizData::copy(record);
        exported->time = 0.0;
        exported->exportSlot = slotIndex[g];
    }
    {
        CSyncObjectLock lock(dataLock);
        if (pendingData == nullptr)
            pendingData = new CDataMap;
        auto* node = pendingData->lists.findNode(entry);
        if (node == nullptr)
            node = pendingData->lists.insertNode(entry);
        CRecordList& records = node->value;
        // A full queue loses its oldest record, so after 70 submissions without a request the
        // queue holds records 7 to 70.
        if (records.getCount() >= kMaxQueued) {
            delete records[0];
            records.removeAt(0);
        }
        // Marks the record as the instance's own; exported copies carry their slot index instead.
        record->exportSlot = -1;
        records.add(record);
    }
    if (exported != nullptr)
        slot->submitVizData(*entry->name, exported, env != nullptr ? env->getTime() : 0.0, entry->slotRefCount[g]);
}

// A group of one record, the shape that each exported record takes in the payload.
unsigned long CAudioVizCollector::storeVizData(COutputStream& out, const CString& name, const CAudioVizData& record) {
    if (unsigned long err = out.writeInt32(1))
        return thisSource.passOn(err);
    if (unsigned long err = out.writeString(name))
        return thisSource.passOn(err);
    if (unsigned long err = record.storeFramed(out))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CAudioVizCollector::storeVizDataItems(COutputStream& out, const CString& name,
                                                    const CRecordList& records) {
    if (unsigned long err = out.writeInt32(records.getCount()))
        return thisSource.passOn(err);
    if (unsigned long err = out.writeString(name))
        return thisSource.passOn(err);
    for (int i = 0; i < records.getCount(); ++i)
        if (unsigned long err = records[i]->storeFramed(out))
            return thisSource.passOn(err);
    return 0;
}

// Swapping pendingData out under the lock lets the render thread start a fresh map at its next
// submission, while the taken map is written with no lock held.
unsigned long CAudioVizCollector::requestVizData(COutputStream& out) {
    CDataMap* taken = nullptr;
    {
        CSyncObjectLock lock(dataLock);
        taken = pendingData;
        pendingData = nullptr;
    }
    // Whatever happens below, the taken records go with the request.
    CPtrKeeper<CDataMap*> keeper(taken);
    if (unsigned long err = out.writeDouble(env != nullptr ? env->getTime() : 0.0))
        return thisSource.passOn(err);
    if (taken != nullptr) {
        for (auto* node = taken->lists.getFirstNode(); node != nullptr; node = taken->lists.getNextNode(node)) {
            // A payload group needs at least one record, so an empty list writes nothing.
            if (node->value.getCount() == 0)
                continue;
            if (unsigned long err = storeVizDataItems(out, *node->key->name, node->value))
                return thisSource.passOn(err);
        }
    }
    if (slotManager != nullptr)
        if (unsigned long err = readExportedData(out))
            return thisSource.passOn(err);
    // The count 0 that ends the list of groups.
    if (unsigned long err = out.writeInt32(0))
        return thisSource.passOn(err);
    return 0;
}

// Every record is reserved at the size of the largest of the three record kinds, so any mix of
// kinds fits.
void CAudioVizCollector::addRenderReserve(CMemoryBlockReserve& reserve) {
    int32_t count = 0;
    {
        CSyncObjectLock lock(entryLock);
        count = entries.getCount();
    }
    reserve.add(sizeof(CDataMap), 1);
    reserve.add(sizeof(CMap<CAudioViz*, CRecordList>::Node), count);
    std::size_t record = sizeof(CAudioVizDataMeter);
    record = sizeof(CAudioVizDataInfo) > record ? sizeof(CAudioVizDataInfo) : record;
    record = sizeof(CAudioVizDataSpectrum) > record ? sizeof(CAudioVizDataSpectrum) : record;
    // Queue storage grows from the 4 inline pointers to 9, 19, 39 and then 79, the first size that
    // holds 64; the loop reserves each of these blocks once per entry.
    reserve.add(record, kMaxQueued * count);
    // A queue's storage grows to 2n + 1 pointers, beyond 4 held inline.
    for (int n = 9; n <= 2 * kMaxQueued + 1; n = 2 * n + 1)
        reserve.add(static_cast<std::size_t>(n) * sizeof(CAudioVizData*), count);
}

// The held slots' stored records go too; subscription counts and the held slots themselves stay.
void CAudioVizCollector::clear() {
    CSyncObjectLock lock(dataLock);
    delete pendingData;
    pendingData = nullptr;
    if (heldSlotCount > 0)
        for (int g = 0; g < kGroupCount; ++g)
            if (heldSlot[g] != nullptr)
                heldSlot[g]->dropData();
}

// --- subscriptions -----------------------------------------------------------

void CAudioVizCollector::addAttachment(CAudioViz* entry, int32_t delta) {
    // Deltas for the same entry are summed, so an attach and a detach before the next render call
    // cancel to 0, which changeVizRefCount ignores.
    if (entry == nullptr)
        return;
    CSyncObjectLock lock(attachmentLock);
    if (pendingAttachments == nullptr)
        pendingAttachments = new CAttachList;
    // Set together with the list under this lock and cleared with the list's removal in
    // applyAttachments.
    attachmentsPending.store(1);
    for (int i = 0; i < pendingAttachments->getCount(); ++i) {
        if ((*pendingAttachments)[i].entry == entry) {
            (*pendingAttachments)[i].delta += delta;
            return;
        }
    }
    pendingAttachments->add(CAttachPair{entry, delta});
}

// The copy is allocated outside the entry lock and the check is repeated under it; when two
// attaches race, the later one deletes its copy. The early return skips the allocation once the
// entry has a copy.
void CAudioVizCollector::prepareSwitch(CAudioViz* entry) {
    CEntry* own = ownEntry(entry);
    if (own == nullptr || enableDef == nullptr)
        return;
    {
        CSyncObjectLock lock(entryLock);
        if (own->enableInfo != nullptr)
            return;
    }
    auto* description = new CAudioParamInfo;
    description->copyFrom(enableDef->info);
    CSyncObjectLock lock(entryLock);
    if (own->enableInfo == nullptr)
        own->enableInfo = description;
    else
        delete description;
}

void CAudioVizCollector::attachViz(CAudioViz* entry) {
    prepareSwitch(entry);
    addAttachment(entry, +1);
}

void CAudioVizCollector::detachViz(CAudioViz* entry) { addAttachment(entry, -1); }

void CAudioVizCollector::updateAttachments() {
    applyAttachments();
    // After this call's subscriptions: a switch left sets what they leave.
    if (leftSwitches != nullptr)
        retryLeftSwitches();
}

// Export slot work comes first: a changed slot choice is applied, then each held slot is cleaned
// up with the current stream time, and the attachments its readers made since the last call are
// applied with that slot's group. The instance's own subscriptions follow with group -1.
void CAudioVizCollector::applyAttachments() {
    if (slotManager != nullptr) {
        const bool changed = exportSlotsChanged.exchange(0) != 0;
        if (changed)
            updateExportSlots();
        if (heldSlotCount > 0) {
            const double now = env != nullptr ? env->getTime() : 0.0;
            for (int g = 0; g < kGroupCount; ++g) {
                CAudioVizSlot* slot = heldSlot[g];
                if (slot == nullptr)
                    continue;
                slot->cleanup(now);
                CPtrKeeper<CAudioVizSlot::CCountMap*> taken(slot->takePendingAttachments());
                if (!taken)
                    continue;
                for (auto* node = taken->counts.getFirstNode(); node != nullptr;
                     node = taken->counts.getNextNode(node)) {
                    slot->applyAttachment(node->key, node->value);
                    changeVizRefCount(getViz(node->key), node->value, g);
                }
            }
        }
    }
    // The atomic flag keeps a render call with nothing pending off the attachment lock.
    if (attachmentsPending.load() == 0)
        return;
    CAttachList* taken = nullptr;
    {
        CSyncObjectLock lock(attachmentLock);
        taken = pendingAttachments;
        pendingAttachments = nullptr;
        attachmentsPending.store(0);
    }
    if (taken == nullptr)
        return;
    // Applied after the lock is released, since changeVizRefCount may set parameters.
    for (int i = 0; i < taken->getCount(); ++i)
        changeVizRefCount((*taken)[i].entry, (*taken)[i].delta, -1);
    delete taken;
}

// Example: count 1 with delta -3 switches off and leaves the count at 0, never below; count 0 with
// delta +2 switches on; count 0 with delta -1 changes nothing. With a group, exportRefCount and
// that group's slotRefCount move by the same delta, each kept at 0 or above.
void CAudioVizCollector::changeVizRefCount(CAudioViz* entry, int32_t delta, int32_t group) {
    if (entry == nullptr || delta == 0)
        return;
    const int32_t old = entry->refCount;
    const bool on = old == 0 && delta > 0;
    // A source that runs is switched off whenever its count reaches 0, also when
    // more detaches than attaches arrive between two render calls.
    const bool off = old > 0 && old + delta <= 0;
    entry->refCount = old + delta < 0 ? 0 : old + delta;
    if (group >= 0 && group < kGroupCount) {
        entry->exportRefCount = entry->exportRefCount + delta < 0 ? 0 : entry->exportRefCount + delta;
        entry->slotRefCount[group] = entry->slotRefCount[group] + delta < 0 ? 0 : entry->slotRefCount[group] + delta;
    }
    if (on || off)
        switchSource(entry, on);
}

// For another collector's entry, the name is built here and the parameter's lock is taken through
// a plain CAudioParamSync, not a try, with no prepared description.
void CAudioVizCollector::switchSource(CAudioViz* entry, bool on) {
    if (paramCollector == nullptr || entry->name == nullptr)
        return;
    CEntry* own = ownEntry(entry);
    if (own == nullptr) {
        CAudioParam* parameter = paramCollector->getParam(*entry->name + "-enable");
        CAudioParamSync scope(nullptr, parameter->lock);
        setEnable(parameter, nullptr, &scope, on);
        return;
    }
    CAudioParam* parameter = paramCollector->getParam(own->enableName);
    // The render thread does not wait while another thread changes the enable
    // parameter (its listeners run under its lock): the switch is left and the
    // next render call sets the parameter as the entry's count then stands.
    CAudioParamSync scope(parameter->lock, std::try_to_lock);
    if (!scope.owns()) {
        if (!own->switchLeft) {
            own->switchLeft = true;
            own->nextLeft = leftSwitches;
            leftSwitches = own;
        }
        return;
    }
    // The prepared copy is handed over once; after that, enableInfoTaken makes later switches pass
    // none, and setEnable describes only an unassigned parameter.
    CAudioParamInfo* prepared = nullptr;
    {
        CSyncObjectLock lock(entryLock);
        if (!own->enableInfoTaken) {
            prepared = own->enableInfo;
            own->enableInfoTaken = prepared != nullptr;
        }
    }
    setEnable(parameter, prepared, &scope, on);
}

// The list is detached first, so entries that switchSource leaves again go onto a new list for the
// next call rather than into this loop.
void CAudioVizCollector::retryLeftSwitches() {
    CEntry* left = leftSwitches;
    leftSwitches = nullptr;
    while (left != nullptr) {
        CEntry* next = left->nextLeft;
        left->switchLeft = false;
        left->nextLeft = nullptr;
        // Left again when the lock is still held.
        switchSource(left, left->refCount > 0);
        left = next;
    }
}

// The change replaces element 0 of group 0 with 1.0 or 0.0 and names the collector as its source.
void CAudioVizCollector::setEnable(CAudioParam* parameter, CAudioParamInfo* prepared, CAudioParamSync* scope,
                                   bool on) {
    if (!parameter->isAssigned() && enableDef != nullptr) {
        // The copy that the subscription made moves in: nothing is allocated here.
        if (prepared != nullptr)
            parameter->takeParamInfo(*prepared, scope, CAudioParamDist());
        else
            parameter->assignParamInfo(enableDef->info, scope, CAudioParamDist());
    }
    const double value = on ? 1.0 : 0.0;
    CAudioParamChangeData change;
    change.group = 0;
    change.firstElement = 0;
    change.count = 1;
    change.replace = 1;
    change.source = this;
    change.setInfo(parameter->values.info);
    change.values = &value;
    parameter->setElements(change, scope, CAudioParamDist());
}

// --- export slots ------------------------------------------------------------

void CAudioVizCollector::addSlotPair(CExportMap*& map, const CString& name, int32_t slot, int32_t delta,
                                     bool keepNegative) {
    // Request maps (keepNegative) keep pending sums of any sign, so a detach that arrives before
    // its attach is held as -1. Subscription maps keep only positive counts: slot 4 at count 1
    // with delta -1 loses its pair, and the name's node goes with its last pair.
    if (map == nullptr)
        map = new CExportMap;
    auto* node = map->names.findNode(name);
    if (node == nullptr) {
        if (!keepNegative && delta <= 0)
            return;
        node = map->names.insertNode(name);
    }
    CSlotPairs& pairs = node->value;
    int i = 0;
    while (i < pairs.getCount() && pairs[i].slot != slot)
        ++i;
    if (i < pairs.getCount()) {
        pairs[i].count += delta;
        if (!keepNegative && pairs[i].count <= 0)
            pairs.removeAt(i);
    } else if (keepNegative || delta > 0) {
        pairs.add(CSlotPair{slot, delta});
    }
    if (pairs.getCount() == 0)
        map->names.deleteNode(node);
}

// The slot manager learns of the reader at once; this instance reads the slot only after
// readExportedData folds the request into its subscriptions.
void CAudioVizCollector::attachExportViz(int slot, const CString& name) {
    if (!CAudioVizSlotManager::isSlotIndex(slot))
        return;
    if (slotManager != nullptr)
        slotManager->attachViz(slot, name);
    CSyncObjectLock lock(exportRequestLock);
    addSlotPair(exportRequests, name, slot, +1, true);
}

void CAudioVizCollector::detachExportViz(int slot, const CString& name) {
    if (!CAudioVizSlotManager::isSlotIndex(slot))
        return;
    if (slotManager != nullptr)
        slotManager->detachViz(slot, name);
    CSyncObjectLock lock(exportRequestLock);
    addSlotPair(exportRequests, name, slot, -1, true);
}

void CAudioVizCollector::announceNames() { sendBridgeEvent(nullptr); }

// Names are announced to the attached bridges only when the manager's revision differs from the
// one last seen. Pending requests are then folded into the subscriptions, and each subscribed slot
// is read for this instance's id.
unsigned long CAudioVizCollector::readExportedData(COutputStream& out) {
    {
        CSyncObjectLock lock(slotManager->namesLock);
        const int32_t revision = slotManager->getRevision();
        if (revision != seenNameRevision) {
            seenNameRevision = revision;
            announceNames();
        }
    }
    CExportMap* requests = nullptr;
    {
        CSyncObjectLock lock(exportRequestLock);
        requests = exportRequests;
        exportRequests = nullptr;
    }
    if (requests != nullptr) {
        for (auto* node = requests->names.getFirstNode(); node != nullptr; node = requests->names.getNextNode(node))
            for (int i = 0; i < node->value.getCount(); ++i)
                addSlotPair(exportSubscriptions, node->key, node->value[i].slot, node->value[i].count, false);
        delete requests;
    }
    if (exportSubscriptions == nullptr)
        return 0;
    for (auto* node = exportSubscriptions->names.getFirstNode(); node != nullptr;
         node = exportSubscriptions->names.getNextNode(node)) {
        for (int i = 0; i < node->value.getCount(); ++i) {
            if (node->value[i].count < 1)
                continue;
            CAudioVizSlot* slot = slotManager->getSlot(node->value[i].slot);
            if (slot == nullptr)
                continue;
            if (unsigned long err = slot->readVizData(node->key, instanceId, out))
                return thisSource.passOn(err);
        }
    }
    return 0;
}

// Example: a group value of 3.0 gives lround 3 minus 1, slot index 2, while a value of 0 gives -1,
// no slot. A group with no values of its own falls back to the parameter's default element.
void CAudioVizCollector::wantedSlots(int32_t (&wanted)[kGroupCount]) {
    for (int g = 0; g < kGroupCount; ++g)
        wanted[g] = -1;
    if (exportSlotParam == nullptr)
        return;
    CAudioParamSync scope(nullptr, exportSlotParam->lock);
    if (!exportSlotParam->isAssigned())
        return;
    const CAudioParamStorage& storage = exportSlotParam->values;
    for (int g = 0; g < kGroupCount; ++g) {
        double v = 0.0;
        if (g < storage.getGroupCount() && storage.getElementCount(g) >= 1)
            v = storage.getGroupValues(g)[0];
        else if (storage.getDefElementCount() > 0)
            v = storage.getDefElement(0)[0];
        // Values that name no slot (0, or outside 1 to 48) choose none.
        if (!std::isfinite(v) || v < -1.0e6 || v > 1.0e6)
            continue;
        const long index = std::lround(v) - 1;
        wanted[g] = CAudioVizSlotManager::isSlotIndex(static_cast<int>(index)) ? static_cast<int32_t>(index) : -1;
    }
}

// Called with -1 when a slot is given up and with +1 when one is taken, so the slot's readers
// switch sources on or off as the slot changes hands.
void CAudioVizCollector::countSlotAttachments(CAudioVizSlot* slot, int sign, int g) {
    const CAudioVizSlot::CCountMap* attached = slot->getAttachments();
    if (attached == nullptr)
        return;
    for (auto* node = attached->counts.getFirstNode(); node != nullptr; node = attached->counts.getNextNode(node))
        changeVizRefCount(getViz(node->key), sign * node->value, g);
}

// Only groups whose choice changed are touched. The old slot's attachments are subtracted before
// it is released, and slotIndex takes the new choice even when acquisition fails. A newly taken
// slot's existing attachments are added.
void CAudioVizCollector::updateExportSlots() {
    if (slotManager == nullptr)
        return;
    int32_t wanted[kGroupCount];
    wantedSlots(wanted);
    for (int g = 0; g < kGroupCount; ++g) {
        if (wanted[g] == slotIndex[g])
            continue;
        if (heldSlot[g] != nullptr) {
            --heldSlotCount;
            CAudioVizSlot* slot = heldSlot[g];
            heldSlot[g] = nullptr;
            countSlotAttachments(slot, -1, g);
            slot->release();
        }
        slotIndex[g] = wanted[g];
        if (wanted[g] == -1)
            continue;
        // A slot that another instance holds is not asked for again until this
        // group's choice changes.
        CAudioVizSlot* slot = slotManager->acquireExportSlot(wanted[g], instanceId);
        if (slot == nullptr)
            continue;
        heldSlot[g] = slot;
        ++heldSlotCount;
        countSlotAttachments(slot, +1, g);
    }
}

// Builds one label per chosen slot: slot index 2, instance "Bus" and group "Drums" give "3: Bus
// (Drums)". When groups choose the same slot, the highest group's label is kept. The manager's
// answer decides whether names are announced.
void CAudioVizCollector::updateExportSlotNames() {
    if (slotManager == nullptr)
        return;
    int32_t wanted[kGroupCount];
    wantedSlots(wanted);
    CString instanceName;
    if (instanceNameParam != nullptr) {
        CAudioParamSync scope(nullptr, instanceNameParam->lock);
        instanceName = instanceNameParam->getStringElement(0, 0);
    }
    CMap<int, CString> names;
    {
        // A local, unused lock is passed when there is no group-names parameter, so the scope
        // always holds some lock.
        CSyncObject none;
        CAudioParamSync scope(nullptr, groupNamesParam != nullptr ? groupNamesParam->lock : none);
        for (int g = 0; g < kGroupCount; ++g) {
            if (wanted[g] == -1)
                continue;
            const CString groupName =
                groupNamesParam != nullptr ? groupNamesParam->getStringElement(0, g) : CString();
            CString text = itos(wanted[g] + 1);
            text.append(": ");
            text.append(instanceName);
            text.append(" (");
            text.append(groupName);
            text.append(")");
            auto* node = names.findNode(wanted[g]);
            if (node == nullptr)
                node = names.insertNode(wanted[g]);
            node->value = text;
        }
    }
    if (slotManager->updateSlotNames(names, instanceId))
        announceNames();
}

// Without export slots the payload is only the count 0; otherwise the manager writes it.
unsigned long CAudioVizCollector::requestExportSlotNames(COutputStream& out) {
    if (slotManager == nullptr) {
        if (unsigned long err = out.writeInt32(0))
            return thisSource.passOn(err);
        return 0;
    }
    if (unsigned long err = slotManager->requestExportSlotNames(out))
        return thisSource.passOn(err);
    return 0;
}

} // namespace kor
