#pragma once
// The face of the visualisation collector that producing modules see: a named
// entry per visualisation, and the sink that hands out entries and takes records.
// A producing module asks for its entry by name once (getViz) and then submits
// records for it; the collector takes ownership of each record. The collector
// itself (Audio/Link/CAudioVizCollector.h) is the one sink of an instance.
#include "Audio/Graph/CAudioVizData.h"
#include "Core/Text/CString.h"

#include <cstdint>

namespace kor {

class CAudioVizSink;

// One named visualisation of a collector, with the counts of its subscriptions.
// The collector hands out pointers to its entries; they stay valid for its life.
// The counts change only on the render thread.
struct CAudioViz {
    static constexpr int kGroupCount = 8;

    // The owning collector, set when the entry is first looked up.
    CAudioVizSink* collector = nullptr;
    // The entry's name (the key the collector keeps it under).
    const CString* name = nullptr;
    // Subscriptions of the instance's editors and through export slots; never below 0.
    int32_t refCount = 0;
    // The part of refCount that comes through export slots.
    int32_t exportRefCount = 0;
    // Per channel group: subscriptions through the export slot held for that group.
    int32_t slotRefCount[kGroupCount] = {};
};

// What a producing module needs of the collector.
class CAudioVizSink {
public:
    virtual ~CAudioVizSink() = default;
    // The entry of that name, made with zero counts on first request; never null.
    virtual CAudioViz* getViz(const CString& name) = 0;
    // Takes ownership of the record and queues it for the editors.
    virtual void submitVizData(CAudioViz* entry, CAudioVizData* record) = 0;
};

} // namespace kor
