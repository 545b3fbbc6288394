#pragma once
// Visualisation records and the face of the visualisation collector that the
// statistics modules hand them to. A producing module asks for its entry by name
// once (getViz) and then submits records to it; the collector takes ownership of
// each record. The collector itself (Audio/Link/CAudioVizCollector.h) derives
// from CAudioVizSink; tests stand in their own.
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

#include <cstdint>

namespace kor {

// One visualisation record: header fields, then the type's own data.
class CAudioVizData : public CCheckedObject {
public:
    enum : int32_t { kTypeMeter = 0, kTypeInfo = 1, kTypeSpectrum = 3 };
    explicit CAudioVizData(int32_t recordType) : type(recordType) {}
    virtual ~CAudioVizData() = default;
    CAudioVizData(const CAudioVizData&) = delete;
    CAudioVizData& operator=(const CAudioVizData&) = delete;

    int32_t type;
    int32_t channelIndex = 0;
    int32_t groupIndex = 0;
    int32_t stackIndex = 0;
    // Seconds of stream time.
    double time = 0.0;
    // Export slot of the record; -1 for the instance's own data.
    int32_t slot = -1;
};

// A meter record: the current value and the held value.
class CAudioVizDataMeter : public CAudioVizData {
public:
    CAudioVizDataMeter() : CAudioVizData(kTypeMeter) {}
    double value1 = 0.0;
    double value2 = 0.0;
};

// One named entry of a collector: the records waiting for the editor, newest
// last, and the number of editors listening.
class CAudioViz : public CCheckedObject {
public:
    static constexpr int kMaxQueued = 64;
    explicit CAudioViz(const CString& entryName) : name(entryName) {}
    ~CAudioViz() {
        for (int i = 0; i < queue.getCount(); ++i)
            delete queue[i];
    }
    CAudioViz(const CAudioViz&) = delete;
    CAudioViz& operator=(const CAudioViz&) = delete;

    CString name;
    int32_t refCount = 0;
    CArray<CAudioVizData*, 64 * static_cast<int>(sizeof(void*))> queue;
};

// What a producing module needs of the collector.
class CAudioVizSink {
public:
    virtual ~CAudioVizSink() = default;
    // The entry of that name, made empty on first request; lives as long as the sink.
    virtual CAudioViz* getViz(const CString& name) = 0;
    // Takes ownership of the record and queues it for the editor.
    virtual void submitVizData(CAudioViz* entry, CAudioVizData* record) = 0;
};

} // namespace kor
