#include "Audio/Link/CAudioVizCollector.h"

#include "Core/Streams/COutputStream.h"

namespace kor {

MPCriticalRegionID CAudioVizCollector::GlobalVizSlotManagerSync = nullptr;
CAudioVizSlotManager* CAudioVizCollector::GlobalVizSlotManager = nullptr;

namespace {
// Enters a region for the life of the object (a null region is not entered).
struct RegionScope {
    explicit RegionScope(MPCriticalRegionID r) : region(r) {
        if (region != nullptr)
            MPEnterCriticalRegion(region, kDurationForever);
    }
    ~RegionScope() {
        if (region != nullptr)
            MPExitCriticalRegion(region);
    }
    MPCriticalRegionID region;
};
} // namespace

CObject* CAudioVizCollector::create(const CObjectHandlers* handlers) {
    CAudioVizCollector* object = new CAudioVizCollector;
    object->setHandlers(handlers);
    return object;
}

CAudioVizCollector::CAudioVizCollector() { MPCreateCriticalRegion(&sync); }

void CAudioVizCollector::attachViz(CAudioViz* entry) {
    if (entry == nullptr)
        return;
    RegionScope lock(sync);
    ++entry->refCount;
}

void CAudioVizCollector::detachViz(CAudioViz* entry) {
    if (entry == nullptr)
        return;
    RegionScope lock(sync);
    if (entry->refCount > 0)
        --entry->refCount;
}

unsigned long CAudioVizCollector::requestVizData(COutputStream& out) {
    {
        RegionScope lock(sync);
        for (int i = 0; i < entries.getCount(); ++i) {
            for (int k = 0; k < entries[i]->queue.getCount(); ++k)
                delete entries[i]->queue[k];
            entries[i]->queue.setItemCount(0);
        }
    }
    if (unsigned long err = out.writeDouble(0.0))
        return err;
    return out.writeInt32(0);
}

unsigned long CAudioVizCollector::requestExportSlotNames(COutputStream& out) {
    return out.writeInt32(0);
}

CAudioVizCollector::~CAudioVizCollector() {
    for (int i = 0; i < entries.getCount(); ++i)
        delete entries[i];
    entries.setItemCount(0);
    if (sync != nullptr)
        MPDeleteCriticalRegion(sync);
}

CAudioViz* CAudioVizCollector::getViz(const CString& name) {
    RegionScope lock(sync);
    for (int i = 0; i < entries.getCount(); ++i)
        if (entries[i]->name == name)
            return entries[i];
    auto* entry = new CAudioViz(name);
    entries.add(entry);
    return entry;
}

void CAudioVizCollector::submitVizData(CAudioViz* entry, CAudioVizData* record) {
    if (record == nullptr)
        return;
    if (entry == nullptr) {
        delete record;
        return;
    }
    RegionScope lock(sync);
    if (entry->queue.getCount() >= CAudioViz::kMaxQueued) {
        delete entry->queue[0];
        entry->queue.removeAt(0);
    }
    record->slot = -1;
    entry->queue.add(record);
}

void CAudioVizCollector::takeVizData(CAudioViz* entry, CArray<CAudioVizData*, 64 * static_cast<int>(sizeof(void*))>& out) {
    if (entry == nullptr)
        return;
    RegionScope lock(sync);
    for (int i = 0; i < entry->queue.getCount(); ++i)
        out.add(entry->queue[i]);
    entry->queue.setItemCount(0);
}

} // namespace kor
