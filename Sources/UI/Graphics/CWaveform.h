#pragma once
// kor::CWaveform: a scrolling history of time-stamped pairs of signed levels over a
// fixed span of time, newest first, and the line points last computed from it.
// CLinearBitmap::drawWaveform draws it newest at the right: as an anti-aliased
// line through the second value, or as one bar per pixel column spanning the
// extremes of the column's time slice, with grid lines every half time unit.
//
// A span that is not positive and finite keeps and draws nothing; a time that is
// not finite is ignored; a time earlier than the newest starts the history anew.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CRectangle.h"

namespace kor {

// A level as the meters keep it: 12 bytes, of which the waveform reads only the
// first word, a flag (0 makes findValueAtPosition report the value negated).
struct CLevelDB {
    int32_t flag = 0;
    int32_t rest[2] = {};
};
static_assert(sizeof(CLevelDB) == 12);

class CWaveform : public CCheckedObject {
public:
    // Two records closer in time than this are one.
    static constexpr double kSameTime = 2.220446049250313e-16;

    struct CRecord {
        double time = 0.0;
        CLevelDB levelA;
        double valueA = 0.0;
        CLevelDB levelB;
        double valueB = 0.0;
    };

    explicit CWaveform(double span);

    void addValue(double time, const CLevelDB& levelA, double valueA, const CLevelDB& levelB, double valueB);
    // Cuts the history after the first record older than the newest time − span.
    void removeOldValues();
    // Recomputes drawPoints for rect and now, unless nothing changed since the last time.
    void updateDrawData(const CRectangle& rect, double now);
    // The extremes of the records in the slice from..to (fractions of the span back
    // from now); the newest record before the slice counts when the slice holds none.
    bool findValueAtPosition(double from, double to, double now, double& outA, double& outB) const;

    // Whether the span is a positive, finite number (else nothing is kept or drawn).
    bool isUsable() const { return span > 0.0 && span <= 1e300; }
    int getCount() const { return values.getCount(); }
    const CRecord& getRecord(int index) const { return values[index]; }

    CInitArray<CPoint, 32> drawPoints;
    CRectangle lastRect;
    double lastNow = 0.0;
    int32_t dirty = 0;
    double span = 0.0;
    CInitArray<CRecord, sizeof(CRecord)> values;
};

} // namespace kor
