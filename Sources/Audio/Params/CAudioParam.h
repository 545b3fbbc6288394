#pragma once
// The live parameter of an effect instance: one named set of values in groups of
// elements, owned by the instance's parameter collector, which creates it on the
// first request for its name. Its description arrives later (assignParamInfo).
// Every change of its values goes through setElements, which applies the change,
// records it for undo, queues it as a timed event for the audio modules, lets an
// enumerated preset registry follow it, announces it through the collector's
// bridge base and feeds the filters that take this parameter as their source.
//
// Locks: every operation but getStringElement and attachParamFilter runs inside a
// lock scope (CAudioParamSync) opened over `lock` with the caller's scope as parent.
// While write-locked (lockWrites) the values and the description do not change.
//
// Announcements: a CAudioParamEventData whose filter is the parameter's address;
// listeners attach a CBridge to the collector with the parameter as filter.
// The real-time thread never waits for the collector's announcement lock: when
// another thread holds it (its listeners are running), the announcement is left
// as a flag on the parameter and made later from the values as they then stand
// (the description first when one was left, then every group): before the
// parameter's next announcement, on any thread, or at the next render call
// (CAudioParamCollector::distributeEvents).
#include <atomic>
#include <cstdint>

#include "Audio/Params/CAudioEventList.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Audio/Params/CSyncObject.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Objects/CBridge.h"
#include "Core/Text/CString.h"

namespace kor {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioParamFilter;
class CAudioParamRegistryBase;
class CAudioParamUndoData;

// How a change is distributed: into an undo record (or none), into an event list
// (or the collector's queue), directly to the subscribers or at the next render
// call, and at which time.
struct CAudioParamDist {
    CAudioParamUndoData* undo = nullptr;
    CAudioEventList* eventList = nullptr;
    int32_t direct = 0;
    double time = 0.0;
};

// The bridge event that announces a change: sender = the change's source, filter =
// the parameter's address, the change and the scope it was made under.
struct CAudioParamEventData : CBridgeEventData {
    CAudioParam* param = nullptr;
    const CAudioParamChangeData* change = nullptr;
    CAudioParamSync* sync = nullptr;
};

// An exported form (CAudioParam::exportStorage) read once for the checks and imports
// that would each read it again: the stored name, the description it finds in the
// shared tree, and the values as read in one storage format. It refers to the bytes
// and keeps no copy: they must outlive it unchanged. Errors are passed up as the
// reads give them; a failed read keeps nothing of itself.
class CAudioParamReadForm {
public:
    typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> CByteBuffer;

    explicit CAudioParamReadForm(const CByteBuffer& bytes)
        : m_bytes(&bytes), m_data(bytes.getData()), m_length(bytes.getCapacity()) {}
    CAudioParamReadForm(const CAudioParamReadForm&) = delete;
    CAudioParamReadForm& operator=(const CAudioParamReadForm&) = delete;

    // Whether the form was made over these bytes (the same buffer, data and length).
    bool isOver(const CByteBuffer& bytes) const;
    // Reads the stored name (once).
    unsigned long readName();
    const CString& getStoredName() const { return m_storedName; }
    // The description that the stored name finds in the shared tree (null when none);
    // the name must have been read.
    CAudioParamDef* findDefinition();
    // Reads the values in the element size and data type of layout unless they are
    // held in that format already; after a success getValues() holds them.
    unsigned long readValues(const CAudioParamStorageInfo& layout);
    const CAudioParamStorage& getValues() const { return m_values; }
    // Lets the next import into reset values take real values read instead of
    // copying them (the holder's last use of them); the form reads them again
    // when asked after that.
    void letImportTakeValues() { m_takeValues = true; }
    // Moves the real values read into storage's groups, when the holder let an
    // import take them and storage has their layout; false when they must be
    // copied.
    bool takeValues(CAudioParamStorage& storage);

private:
    const CByteBuffer* m_bytes;
    const unsigned char* m_data;
    int m_length;
    bool m_nameRead = false;
    bool m_definitionFound = false;
    bool m_valuesRead = false;
    bool m_takeValues = false;
    long long m_valuesAt = 0;
    CString m_storedName;
    CAudioParamDef* m_definition = nullptr;
    CAudioParamStorage m_values;
};

// One subscription of a process to a parameter's events.
struct CAudioParamSubscriber {
    CAudioParam* param = nullptr;
    // The subscriber's event list and value storage; not owned.
    CAudioEventList* eventList = nullptr;
    CAudioParamStorage* storage = nullptr;
    // Set whenever an event is appended to eventList; the subscriber clears it.
    bool* pendingFlag = nullptr;
    // -1: all groups; -1: all elements.
    int32_t group = -1;
    int32_t element = -1;
    CAudioParamSubscriber* nextInParam = nullptr;
    // The subscribing process's own chain; set by the caller.
    CAudioParamSubscriber* nextInOwner = nullptr;

    // Whether an event of the parameter reaches this subscription.
    bool matches(const CAudioParamChangeData& change) const;
};

class CAudioParam : public CCheckedObject {
public:
    typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> CByteBuffer;
    // Subscription records come in pool blocks of this many.
    static constexpr int kSubscribersPerBlock = 8;

    CAudioParam() = default;
    CAudioParam(const CAudioParam&) = delete;
    CAudioParam& operator=(const CAudioParam&) = delete;
    ~CAudioParam();

    // The one path by which values change. Ignored while write-locked, and for a
    // negative group, first element or count, a group of 4096 or more (9999, the
    // description record, included), sizes beyond 32 bits, a first element beyond
    // the group's end, or one above 0 in a group that does not exist yet.
    void setElements(const CAudioParamChangeData& change, CAudioParamSync* sync, const CAudioParamDist& dist);
    // Sets one element of a string parameter to a text (a root scope of its own).
    void setStringElement(int group, int element, const CString& text, const void* source,
                          CAudioParamUndoData* undo, CAudioEventList* events);
    // The text of one element of a string parameter, else the empty string. No lock.
    CString getStringElement(int group, int element) const;
    // Returns an element (element >= 0), a group (element -1) or every group
    // (group < 0) to the reset values. The changes name source as their sender,
    // the parameter itself when null.
    void resetElement(int group, int element, CAudioParamSync* sync, const CAudioParamDist& dist,
                      const void* source = nullptr);
    // The same to the description's defaults; nothing on an unassigned parameter.
    void resetToDefaults(int group, int element, CAudioParamSync* sync, const CAudioParamDist& dist);
    // Gives the parameter its description. The same name, element size and data
    // type again changes nothing; anything else starts a new revision whose
    // described groups hold their defaults.
    void assignParamInfo(const CAudioParamInfo& description, CAudioParamSync* sync, const CAudioParamDist& dist);
    // As assignParamInfo, but the description's contents move into the parameter
    // (the description is left empty when it is taken, unchanged otherwise): no
    // allocation for a description without default strings, so a render thread
    // can describe a parameter with a copy made beforehand on another thread.
    void takeParamInfo(CAudioParamInfo& description, CAudioParamSync* sync, const CAudioParamDist& dist);
    // Marks the current preset of every registry that holds the parameter as "User".
    void touchPresetNameParams(int group, CAudioParamUndoData* undo);
    // Appends a filter with this parameter as its source and feeds it every group.
    // No lock of its own: the filter's attach holds it.
    void attachParamFilter(CAudioParamFilter* filter, double time);
    // Removes the first occurrence of the filter. No lock of its own.
    void detachParamFilter(CAudioParamFilter* filter);
    // The registries' preset-name parameters (under presetNameLock); a parameter
    // never lists itself, nor one parameter twice.
    void addPresetNameParam(CAudioParam* presetNameParam);
    void removePresetNameParam(CAudioParam* presetNameParam);

    // The exported form: the description's name, then the stored form of the values
    // of one group or all (-1). A failed write is logged and the export goes on.
    void exportStorage(CByteBuffer& out, CAudioParamSync* sync, int group);
    // Reads an exported form into the values (all groups, or one group or element)
    // or into the reset values. An unassigned parameter first takes the description
    // that the stored name finds in the shared tree. All or nothing: a bad record
    // changes nothing and reaches no undo record, queue or listener.
    unsigned long importStorage(const CByteBuffer& in, CAudioParamSync* sync, bool intoResetValues,
                                const CAudioParamDist& dist, int group, int element);
    // The same import from a form read once: where the import reads the values in a
    // format the form holds them in already, it takes them from the form; otherwise
    // the form reads them. The result is the same as importStorage of its bytes.
    unsigned long importReadForm(CAudioParamReadForm& form, CAudioParamSync* sync, bool intoResetValues,
                                 const CAudioParamDist& dist, int group, int element);

    // The write lock: while set, setElements, imports and descriptions change nothing.
    void lockWrites() { writeLocked.store(1); }
    void unlockWrites() { writeLocked.store(0); }
    bool isWriteLocked() const { return writeLocked.load() != 0; }

    bool isAssigned() const { return info.valid != 0; }
    const CString& getName() const { return name != nullptr ? *name : CString::EmptyString; }
    CAudioParamCollector* getCollector() const { return collector; }
    CAudioParamSubscriber* getSubscribers() const { return subscribers; }

    CSyncObject lock;
    CAudioParamCollector* collector = nullptr;
    CAudioParamInfo info;
    // The collector's key; null until the collector names the parameter.
    const CString* name = nullptr;
    CAudioParamStorage values;
    CAudioParamStorage resetValues;
    CArray<CAudioParamFilter*, 8 * static_cast<int>(sizeof(void*))> filters;
    // Newest first; records from subscriberBlocks, free ones on freeSubscribers.
    CAudioParamSubscriber* subscribers = nullptr;
    CAudioParamSubscriber* freeSubscribers = nullptr;
    CArray<CAudioParamSubscriber*, 32> subscriberBlocks;
    // The values as last handed to the subscribers, and the open round's events.
    CAudioParamStorage distributedValues;
    CAudioEventList pendingEvents;
    // -1: never listed, so that direct events before the first distribution are
    // applied to distributedValues when that round closes.
    int32_t eventRound = -1;
    CAudioParamRegistryBase* registry = nullptr;
    CSyncObject presetNameLock;
    CArray<CAudioParam*, 8 * static_cast<int>(sizeof(void*))> presetNameParams;
    std::atomic<int32_t> writeLocked{0};

    // Announcements the real-time thread left (kDeferredValues, kDeferredDescription),
    // set and cleared under `lock`, and the source of the last one left.
    static constexpr int32_t kDeferredValues = 1;
    static constexpr int32_t kDeferredDescription = 2;
    std::atomic<int32_t> deferredAnnouncements{0};
    const void* deferredSource = nullptr;
    // The collector's list of parameters with announcements left, touched by the
    // real-time thread only.
    CAudioParam* nextDeferred = nullptr;
    bool onDeferredList = false;

    // With the lock not held by another thread: makes the announcements left, when
    // the collector's announcement lock is free too. True when none is left.
    bool retryDeferredAnnouncements();

private:
    friend class CAudioParamCollector;

    // assignParamInfo (taken null) and takeParamInfo (taken the description).
    void describe(const CAudioParamInfo& description, CAudioParamInfo* taken, CAudioParamSync* sync,
                  const CAudioParamDist& dist);

    // Whether setElements takes the change (see there).
    bool acceptsChange(const CAudioParamChangeData& change) const;
    // Queues the change (into dist's list, else with the collector).
    void queueChange(const CAudioParamChangeData& change, const CAudioParamDist& dist);
    // Announces the change through the collector's bridge base (after any left
    // before); on the real-time thread, leaves it when another thread holds the
    // announcement lock.
    void announceChange(const CAudioParamChangeData& change, CAudioParamSync* sync);
    // With the lock and the announcement lock held: makes the announcements left.
    void sendDeferredAnnouncements(CAudioParamSync* sync);
    // Leaves an announcement for later (real-time thread, under the lock).
    void deferAnnouncement(const CAudioParamChangeData& change);
    // The description record: every subscriber starts over from the defaults.
    CAudioParamChangeData descriptionRecord(int group, int defGroup) const;
    // Every attached filter in attachment order.
    void feedFilters(const CAudioParamChangeData& change, const CAudioParamDist& dist);
    // A record for a whole group of a storage (replace set, source this).
    CAudioParamChangeData groupRecord(const CAudioParamStorage& storage, int group) const;
    // Applies a group of an imported storage, or resets it, or the element.
    unsigned long importGroups(CInputStream& in, CAudioParamSync& scope, bool intoResetValues,
                               const CAudioParamDist& dist, int group, int element, int previous);
    // The same with the values already read (in the format of the values, or of the
    // reset values when intoResetValues).
    void applyGroups(const CAudioParamStorage& read, CAudioParamSync& scope, bool intoResetValues,
                     const CAudioParamDist& dist, int group, int element, int previous);

    // A subscription record from the pool.
    CAudioParamSubscriber* takeSubscriber();
    void returnSubscriber(CAudioParamSubscriber* record);
};

} // namespace kor
