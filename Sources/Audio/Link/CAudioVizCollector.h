#pragma once
// "audio:viz-collector": the engine-side meeting point of an instance's
// visualisation data. Meters hand their records to it on the render thread; it
// keeps the newest 64 per named entry until an editor's request drains them all
// into the payload of the visualisation-data message. Editors subscribe by name;
// once per render call (updateAttachments) the collector applies the subscriptions
// and switches the parameter "<name>-enable" to 1 at the first and to 0 after the
// last, which the producing process's bypass state follows. The switch runs on the
// render thread and allocates nothing for an existing parameter: the entry keeps
// the parameter's name, and a subscription (on the editor's thread) makes the copy
// of the enable description that the first switch-on moves into the parameter.
//
// With a non-empty "export-slot-param" the instance also takes part in the
// process-wide export slots (CAudioVizSlotManager): each channel group may hold a
// slot, chosen by that parameter, and publish copies of its records there for
// other instances' editors; and this instance's editors may read the slots that
// other instances hold. Without it there is no slot manager and the names payload
// is the count 0.
//
// Payload of the visualisation-data message (little-endian): f64 stream time,
// then groups {int32 record count N >= 1, string name, N framed records (int32
// type, int32 body length, body)}, then int32 0. The instance's own groups come
// first (one per name, records oldest first), then one group per exported record
// read from the slots (newest first).
//
// Threads and locks (critical regions, each held for one list or map operation):
// the render thread submits and runs updateAttachments; editor messages attach,
// detach and request on the host's main thread. The entry lock guards the entry
// map, the data lock the pending records, the attachment lock the pending
// subscriptions, the export request lock the pending export subscriptions and the
// export flag lock the export-slots-changed flag. No collector lock is held while
// a parameter is set.
#include "Audio/Graph/CAudioViz.h"
#include "Audio/Graph/CAudioVizData.h"
#include "Audio/Params/CSyncObject.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/cptr.h"
#include "Core/Objects/CBridge.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"
#include "Platform/Multiprocessing.h"

#include <atomic>
#include <cstdint>

namespace kor {

class CAudioEnv;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioParamInfo;
class CAudioParamSync;
class CAudioVizSlot;
class CAudioVizSlotManager;
class COutputStream;

class CAudioVizCollector : public CObject, public CBridgeBase, public CAudioVizSink {
public:
    using CObject::operator new;
    using CObject::operator delete;

    static constexpr int kGroupCount = CAudioViz::kGroupCount;
    // Records kept per entry between two requests.
    static constexpr int kMaxQueued = 64;

    typedef CArray<CAudioVizData*, 4 * static_cast<int>(sizeof(void*))> CRecordList;
    // Pending records per entry; created on the first submission after a request.
    struct CDataMap : CCheckedObject {
        CMap<CAudioViz*, CRecordList> lists;
        ~CDataMap();
    };
    struct CAttachPair {
        CAudioViz* entry;
        int32_t delta;
    };
    typedef CArray<CAttachPair, 4 * static_cast<int>(sizeof(CAttachPair))> CAttachList;
    // An export slot and a count (or a pending change of it).
    struct CSlotPair {
        int32_t slot;
        int32_t count;
    };
    typedef CArray<CSlotPair, 4 * static_cast<int>(sizeof(CSlotPair))> CSlotPairs;
    struct CExportMap : CCheckedObject {
        CMap<CString, CSlotPairs> names;
    };

    // Bound to the export-slot parameter: marks the slots for a new choice at the
    // next render call and publishes the names again.
    class CExportSlotParamListener : public COwnedBridge<CAudioVizCollector> {
    public:
        ~CExportSlotParamListener() override;
        void onEvent(const CBridgeEventData* data) override;
    };
    // Bound to the instance-name and group-names parameters: publishes the names.
    class CNameParamListener : public COwnedBridge<CAudioVizCollector> {
    public:
        ~CNameParamListener() override;
        void onEvent(const CBridgeEventData* data) override;
    };

    // The creator of "audio:viz-collector" (paired with the plain object handlers).
    static CObject* create(const CObjectHandlers* handlers);
    CAudioVizCollector();
    ~CAudioVizCollector() override;

    // Finds "shared::audio.param-enable-viz", the audio environment ("env") and the
    // parameter collector ("param-collector"); with a non-empty
    // "export-slot-param" joins the export slots.
    unsigned long init() override;
    // Unbinds the three listeners and gives back the held export slots.
    void releaseBridges() override;

    // Under the entry lock: the entry of that name, made with zero counts when new.
    CAudioViz* getViz(const CString& name) override;
    // Render thread: takes the record; keeps the newest 64 per entry, marked as
    // the instance's own (exportSlot -1); a copy goes to the group's export slot
    // while readers listen there. A null entry drops the record.
    void submitVizData(CAudioViz* entry, CAudioVizData* record) override;
    // Writes the visualisation-data payload and drops everything written (also
    // when a write fails: the error is returned and the records are gone).
    unsigned long requestVizData(COutputStream& out);
    // Drops every waiting record and the held slots' stored records; pending
    // subscriptions stay.
    void clear();
    // Adds to reserve what the render thread takes from the memory pools as it
    // queues records: the map of waiting records, and per entry made so far its
    // map node, a full queue of 64 records and the queue's storage.
    void addRenderReserve(CMemoryBlockReserve& reserve);

    // One group of the payload: int32 count, the name, each record framed.
    static unsigned long storeVizDataItems(COutputStream& out, const CString& name, const CRecordList& records);
    static unsigned long storeVizData(COutputStream& out, const CString& name, const CAudioVizData& record);

    // Any thread: one subscription more or less, applied at the next render call.
    // An attach of an entry without its copy of the enable description makes it.
    void attachViz(CAudioViz* entry);
    void detachViz(CAudioViz* entry);
    // Any thread: this instance's editors read (or stop reading) name from the
    // export slot (0 to 47; other indices are ignored).
    void attachExportViz(int slot, const CString& name);
    void detachExportViz(int slot, const CString& name);
    // Render thread, at the start of every render call and when processing
    // starts: applies export slot changes and subscriptions.
    void updateAttachments();
    // Changes an entry's counts (group -1 for own editors, 0 to 7 through that
    // group's export slot) and switches its enable parameter on a rise from 0 or
    // a fall to 0.
    void changeVizRefCount(CAudioViz* entry, int32_t delta, int32_t group);
    // Re-reads the export-slot parameter and acquires or gives back slots.
    void updateExportSlots();
    // Publishes the names of the slots this instance's groups choose.
    void updateExportSlotNames();
    // The export-slot-names payload; int32 0 without a slot manager.
    unsigned long requestExportSlotNames(COutputStream& out);

    // Process-wide: the lock that guards the manager's creation and the instance
    // ids (made at start-up, deleted at unload), and the manager (null until the
    // first taking-part collector, deleted at unload).
    static MPCriticalRegionID GlobalVizSlotManagerSync;
    static CAudioVizSlotManager* GlobalVizSlotManager;

    // Read by tests and by the engine end of the link.
    CAudioVizSlotManager* getSlotManager() const { return slotManager; }
    int32_t getInstanceId() const { return instanceId; }
    int32_t getSlotIndex(int group) const { return group >= 0 && group < kGroupCount ? slotIndex[group] : -1; }
    CAudioVizSlot* getHeldSlot(int group) const { return group >= 0 && group < kGroupCount ? heldSlot[group] : nullptr; }
    int32_t getHeldSlotCount() const { return heldSlotCount; }

private:
    // An entry as the collector keeps it; getViz hands out its CAudioViz part.
    struct CEntry : CAudioViz {
        CEntry() = default;
        CEntry(const CEntry&) = delete;
        CEntry& operator=(const CEntry&) = delete;
        ~CEntry();
        // "<name>-enable", made with the entry.
        CString enableName;
        // Under the entry lock: the copy of the enable description made by the
        // first attach, and whether a switch has taken it (the emptied copy stays
        // until the collector goes, so that no later attach makes another).
        CAudioParamInfo* enableInfo = nullptr;
        bool enableInfoTaken = false;
        // Render thread: a switch left while another thread held the enable
        // parameter's lock, and the next entry on the list of such entries.
        bool switchLeft = false;
        CEntry* nextLeft = nullptr;
    };

    // The collector's own entry, or null for an entry of another collector.
    CEntry* ownEntry(CAudioViz* entry) {
        return entry != nullptr && entry->collector == this ? static_cast<CEntry*>(entry) : nullptr;
    }
    // Makes the entry's copy of the enable description unless it has one.
    void prepareSwitch(CAudioViz* entry);
    // Under the attachment lock: adds delta to the entry's pending change.
    void addAttachment(CAudioViz* entry, int32_t delta);
    // The wanted slot of every group from the export-slot parameter (-1: none).
    void wantedSlots(int32_t (&wanted)[kGroupCount]);
    // Changes the counts of every name of a slot's applied attachments by
    // sign x count for group g.
    void countSlotAttachments(CAudioVizSlot* slot, int sign, int g);
    // Sets "<name>-enable" to 1 or 0 (described first when it has no description).
    // For the collector's own entries it does not wait for the parameter's lock:
    // held by another thread, the switch is left for the next render call.
    void switchSource(CAudioViz* entry, bool on);
    // updateAttachments but the switches left.
    void applyAttachments();
    // Render thread, at the start of a call: sets the enable parameters of the
    // switches left as their entries' counts now stand.
    void retryLeftSwitches();
    // Describes the enable parameter (with the prepared copy when there is one)
    // unless it has a description, and sets it.
    void setEnable(CAudioParam* parameter, CAudioParamInfo* prepared, CAudioParamSync* scope, bool on);
    // Adds an export subscription change for name and slot to a pair map.
    static void addSlotPair(CExportMap*& map, const CString& name, int32_t slot, int32_t delta, bool keepNegative);
    // Appends the records that export slots hold for this instance's readers.
    unsigned long readExportedData(COutputStream& out);
    // Announces changed slot names to the bridges attached to the collector.
    void announceNames();

    CAudioVizSlotManager* slotManager = nullptr;
    int32_t seenNameRevision = -1;
    CAudioParamDef* enableDef = nullptr;
    int32_t slotIndex[kGroupCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    CAudioVizSlot* heldSlot[kGroupCount] = {};
    int32_t heldSlotCount = 0;
    // Raised by the export slot parameter's listener, taken by the render call.
    std::atomic<int32_t> exportSlotsChanged{0};
    int32_t instanceId = 0;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* paramCollector = nullptr;
    CSyncObject attachmentLock;
    CAttachList* pendingAttachments = nullptr;
    // 1 while pendingAttachments holds a list (set and cleared under
    // attachmentLock): a render call with nothing to apply takes no lock.
    std::atomic<int32_t> attachmentsPending{0};
    CSyncObject entryLock;
    CMap<CString, CEntry> entries;
    // Entries whose switch was left (render thread).
    CEntry* leftSwitches = nullptr;
    CSyncObject dataLock;
    CDataMap* pendingData = nullptr;
    CSyncObject exportRequestLock;
    CExportMap* exportRequests = nullptr;
    CExportMap* exportSubscriptions = nullptr;
    CExportSlotParamListener* exportSlotListener = nullptr;
    CAudioParam* exportSlotParam = nullptr;
    CAudioParam* groupNamesParam = nullptr;
    CAudioParam* instanceNameParam = nullptr;
    CNameParamListener* groupNamesListener = nullptr;
    CNameParamListener* instanceNameListener = nullptr;
};

} // namespace kor
