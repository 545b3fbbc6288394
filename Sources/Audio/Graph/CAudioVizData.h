#pragma once
// Visualisation records: the small typed objects in which measurement data travels
// from a producing module (the meters) through the visualisation collector and its
// export slots to the editors. Four kinds: the plain record (header only), Meter,
// Info and Spectrum.
//
// Stream form of a framed record (little-endian; the spectrum values are raw
// doubles in the processor's byte order, since engine and editor share a process):
//   int32 type, int32 body length L, then the body that store writes:
//   int32 channel, int32 group, int32 band, f64 time, int32 exportSlot, then the
//   kind's payload (Meter: f64 value1, f64 value2; Info: string text, int32 value;
//   Spectrum: int32 count N, N raw doubles, f64 realParam, int32 intParam1,
//   int32 intParam2).
// Framed records come from outside (engine-editor messages): createAndLoad checks
// every length and count against what the stream still holds before it allocates,
// and a record it cannot read never replaces what the caller's keeper held.
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Text/CString.h"

#include <cstdint>

namespace kor {

class CInputStream;
class COutputStream;

// The plain record: the header that every kind shares. Objects come from the pool.
class CAudioVizData : public CCheckedObject {
public:
    enum : int32_t { kTypeMeter = 0, kTypeInfo = 1, kTypePlain = 2, kTypeSpectrum = 3 };
    // Bytes of the header in a body: channel, group, band, time, exportSlot.
    static constexpr int32_t kHeaderBytes = 24;

    // A plain record, or one that carries some other type code (it is stored and
    // copied as a plain record).
    explicit CAudioVizData(int32_t recordType = kTypePlain) : type(recordType) {}
    virtual ~CAudioVizData() = default;
    CAudioVizData(const CAudioVizData&) = delete;
    CAudioVizData& operator=(const CAudioVizData&) = delete;

    // Writes the body (header, then the kind's payload), not the type code.
    virtual unsigned long store(COutputStream& out) const;
    // Reads a body that store of the same kind wrote; the caller has read the type
    // code and the body length. Fields read before a failure keep their new values.
    virtual unsigned long load(CInputStream& in);

    // Writes the framed record: type code, body length, body (stored into a memory
    // buffer first so that its length is known).
    unsigned long storeFramed(COutputStream& out) const;

    // A new record of the source's kind with its type, channel, group, band and
    // payload; a source of a type code that no kind matches gives a plain record.
    // time and exportSlot are left at 0 and -1 for the caller to set.
    static CAudioVizData* copy(const CAudioVizData* source);
    // Reads one framed record. Types 0, 1 and 3 are rebuilt and replace what result
    // held; any other type is skipped by its body length (consumed, never
    // allocated) and leaves result empty. On failure (the stream ends, a negative
    // or oversized length or count) result keeps what it held.
    static unsigned long createAndLoad(CInputStream& in, CPtrKeeper<CAudioVizData*>& result);

    const int32_t type;
    // Channel index within the channel group.
    int32_t channel = 0;
    // Channel-group index (0 to 7); the collector picks the group's export slot by it.
    int32_t group = 0;
    // Index of the value within the channel (0 for a plain level meter).
    int32_t band = 0;
    // Stream time of the measured audio in seconds; 0 in a record from an export slot.
    double time = 0.0;
    // -1 for the producing instance's own editors, else the export slot (0 to 47).
    int32_t exportSlot = -1;
};

// A meter's two statistics.
class CAudioVizDataMeter : public CAudioVizData {
public:
    static constexpr int32_t kBodyBytes = kHeaderBytes + 16;
    CAudioVizDataMeter() : CAudioVizData(kTypeMeter) {}
    unsigned long store(COutputStream& out) const override;
    unsigned long load(CInputStream& in) override;

    double value1 = 0.0;
    double value2 = 0.0;
};

// Free text and a number that goes with it.
class CAudioVizDataInfo : public CAudioVizData {
public:
    CAudioVizDataInfo() : CAudioVizData(kTypeInfo) {}
    unsigned long store(COutputStream& out) const override;
    unsigned long load(CInputStream& in) override;

    CString text;
    int32_t value = 0;
};

// Spectrum values with three parameters carried unchanged. Up to 4 values live in
// the record itself; more take a block from the system heap, released with the
// record or when the count changes.
class CAudioVizDataSpectrum : public CAudioVizData {
public:
    static constexpr int32_t kInlineValues = 4;
    // The most values a record read from a stream may carry.
    static constexpr int32_t kMaxValues = 1 << 20;
    // Body bytes besides the values: header, count, realParam, intParam1, intParam2.
    static constexpr int32_t kFixedBodyBytes = kHeaderBytes + 20;

    CAudioVizDataSpectrum() : CAudioVizData(kTypeSpectrum) {}
    ~CAudioVizDataSpectrum() override;
    unsigned long store(COutputStream& out) const override;
    unsigned long load(CInputStream& in) override;

    // Releases the current values and makes room for count values (0 for a
    // negative count), all 0.0.
    void setValueCount(int32_t count);
    int32_t getValueCount() const { return valueCount; }
    double* getValues() { return values; }
    const double* getValues() const { return values; }
    // Whether the values live in the record's inline room.
    bool valuesInline() const { return values == inlineValues; }

    double realParam = 0.0;
    int32_t intParam1 = 0;
    int32_t intParam2 = 0;

private:
    void releaseValues();

    double* values = inlineValues;
    int32_t valueCount = 0;
    double inlineValues[kInlineValues] = {};
};

} // namespace kor
