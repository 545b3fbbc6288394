#pragma once
// The visualisation collector of an effect instance: named entries whose records
// (from the meters, on the render thread) wait for the editor, the newest 64 per
// entry; and the process-wide slot manager that the collectors of one process
// share, with its lock: the start-up routine creates the lock, the first
// collector that takes part creates the manager, and unload deletes the manager
// and then the lock.
#include "Audio/Graph/CAudioVizData.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Objects/CBridge.h"
#include "Core/Objects/CObject.h"
#include "Platform/Multiprocessing.h"

namespace kor {

// The export slots shared by the instances of one process.
class CAudioVizSlotManager : public CCheckedObject {
public:
    virtual ~CAudioVizSlotManager() = default;
};

class COutputStream;

// "audio:viz-collector". Its bridge base announces changed export slot names.
class CAudioVizCollector : public CObject, public CBridgeBase, public CAudioVizSink {
public:
    using CObject::operator new;
    using CObject::operator delete;

    static CObject* create(const CObjectHandlers* handlers);

    CAudioVizCollector();
    ~CAudioVizCollector() override;
    CAudioVizCollector(const CAudioVizCollector&) = delete;
    CAudioVizCollector& operator=(const CAudioVizCollector&) = delete;

    // Under the collector's region: the entry of that name, made (with no
    // listener) when the name is new.
    CAudioViz* getViz(const CString& name) override;
    // Under the collector's region: queues the record on the entry (the oldest
    // deleted first when 64 wait) with slot -1. A null entry deletes the record.
    void submitVizData(CAudioViz* entry, CAudioVizData* record) override;
    // Under the collector's region: moves the entry's waiting records, oldest
    // first, to out (which then owns them).
    void takeVizData(CAudioViz* entry, CArray<CAudioVizData*, 64 * static_cast<int>(sizeof(void*))>& out);

    // One editor subscription more or less for an entry.
    void attachViz(CAudioViz* entry);
    void detachViz(CAudioViz* entry);
    // Subscriptions to an export slot's data; this product has no export slots.
    void attachExportViz(int slot, const CString& name) {}
    void detachExportViz(int slot, const CString& name) {}
    // The payload of the visualisation-data message: f64 stream time, then the
    // int32 0 that ends the (here empty) list of groups; waiting records are dropped.
    unsigned long requestVizData(COutputStream& out);
    // The export-slot-names payload: the count 0.
    unsigned long requestExportSlotNames(COutputStream& out);

    // Guards GlobalVizSlotManager; null outside start-up and unload.
    static MPCriticalRegionID GlobalVizSlotManagerSync;
    // Null until the first collector that takes part creates it.
    static CAudioVizSlotManager* GlobalVizSlotManager;

private:
    MPCriticalRegionID sync = nullptr;
    CArray<CAudioViz*, 8 * static_cast<int>(sizeof(void*))> entries;
};

} // namespace kor
