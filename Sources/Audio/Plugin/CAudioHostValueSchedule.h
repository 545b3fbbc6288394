#pragma once
// kor::CAudioHostValueSchedule, host automation values timed at frames of the
// coming render calls (CAudioWrapper::handleAutomationEvent with a time offset).
// The plug-in core cuts a render call at the frames of its values and applies
// each value at its frame, so that the graph sees every value at the start of a
// pass, as it sees the values a binding sets between the slices of a call.
//
// The schedule has a fixed room, made on the thread that builds the instance:
// kMaxValues values keep their own frame, and beyond them every host parameter
// without a value keeps one more. A parameter's latest value is its value timed
// last (of values at one time, the one handed in last); a new value timed with
// it replaces it, at any count. Without room, a value timed after the
// parameter's latest one takes that one's place (at that one's frame), and one
// timed before it is dropped, as the latest overrides it. So adding never
// allocates, and each parameter ends every call at the value it would end at
// with unbounded room; only the values in between are thinned out, and the
// latest may come into effect early.
//
// Not locked: the plug-in core guards the schedule that other threads add to.
#include <cstdint>

#include "Core/Foundation/CBuffer.h"

namespace kor {

class CAudioHostValueSchedule {
public:
    // Values that keep their own frame: one at every frame of a render call of
    // 1024 frames (hosts hand a few values per parameter and call).
    static constexpr int32_t kMaxValues = 1024;
    // Frames beyond this count as this (a value that far ahead is kept waiting).
    static constexpr int32_t kMaxFrame = 1 << 30;

    struct CEntry {
        int32_t index;   // host parameter
        int32_t frame;   // where it applies: frames after the start of the coming render call
        int32_t timedAt; // the frame the value was timed at (later than frame when it took
                         // an earlier value's place)
        double value;    // host automation value (0..1)
    };

    CAudioHostValueSchedule() = default;
    CAudioHostValueSchedule(const CAudioHostValueSchedule&) = delete;
    CAudioHostValueSchedule& operator=(const CAudioHostValueSchedule&) = delete;

    // Makes the room for hostParameters parameters; the schedule is empty after.
    void init(int32_t hostParameters);
    // Adds a value of host parameter index (0 up to the count given to init; any
    // other is ignored) at a frame (clamped to 0..kMaxFrame), by the rules above.
    void add(int32_t index, int32_t frame, double value);
    // Moves every value of other here, in other's order (by the rules above), and
    // empties other.
    void takeFrom(CAudioHostValueSchedule& other);
    // Puts the values in frame order; values at one frame keep the order they came in.
    void sortByFrame();
    // After a render call of `frames` frames applied the values before index
    // `applied` (in frame order): the others move to the front, their frames
    // lowered by frames, for the next call.
    void carryOver(int32_t applied, int32_t frames);
    void clear();

    int32_t getCount() const { return count; }
    const CEntry& operator[](int32_t i) const { return entries[i]; }
    // The room: kMaxValues plus one per host parameter.
    int32_t getCapacity() const { return capacity; }

    // A walk over the values at one frame, last first, applies each parameter's
    // last value there only: beginWalk starts one, and markOnce marks host
    // parameter index as seen in it, false when it was seen already (or index
    // is out of range).
    void beginWalk();
    bool markOnce(int32_t index);

private:
    // Points each parameter at its last value again.
    void relinkLast();

    CBuffer<CEntry, 0> entries;
    // Per host parameter: its latest value's entry, or -1.
    CBuffer<int32_t, 0> last;
    // Per host parameter: the walk that saw it last (markOnce), and the current walk.
    CBuffer<int32_t, 0> seen;
    int32_t walk = 0;
    int32_t parameters = 0;
    int32_t capacity = 0;
    int32_t count = 0;
};

} // namespace kor
