#include "Audio/Plugin/CAudioHostValueSchedule.h"

#include <cstdint>

namespace kor {

void CAudioHostValueSchedule::init(int32_t hostParameters) {
    parameters = hostParameters > 0 ? hostParameters : 0;
    capacity = kMaxValues + parameters;
    entries.realloc(capacity);
    last.realloc(parameters > 0 ? parameters : 1);
    seen.realloc(parameters > 0 ? parameters : 1);
    for (int32_t i = 0; i < parameters; ++i) {
        last[i] = -1;
        seen[i] = 0;
    }
    walk = 0;
    count = 0;
}

void CAudioHostValueSchedule::add(int32_t index, int32_t frame, double value) {
    if (index < 0 || index >= parameters)
        return;
    frame = frame < 0 ? 0 : (frame > kMaxFrame ? kMaxFrame : frame);
    const int32_t latest = last[index];
    if (latest >= 0) {
        CEntry& entry = entries[latest];
        // At the time of the parameter's latest value: it replaces that one.
        if (frame == entry.timedAt) {
            entry.value = value;
            return;
        }
        if (frame > entry.timedAt) {
            // Without room of its own, a later value takes the latest one's place.
            if (count >= kMaxValues) {
                entry.value = value;
                entry.timedAt = frame;
                return;
            }
        } else if (frame >= entry.frame || count >= kMaxValues) {
            // Timed before the latest value: dropped where the latest (standing
            // at an earlier frame for a later one) would come before it, or
            // without room; the latest overrides it.
            return;
        }
    }
    // Beyond kMaxValues only a parameter without a value adds one, so the count
    // stays within kMaxValues plus one per parameter.
    if (count >= capacity)
        return;
    entries[count] = CEntry{index, frame, frame, value};
    if (latest < 0 || frame > entries[latest].timedAt)
        last[index] = count;
    ++count;
}

void CAudioHostValueSchedule::takeFrom(CAudioHostValueSchedule& other) {
    for (int32_t i = 0; i < other.count; ++i)
        add(other.entries[i].index, other.entries[i].frame, other.entries[i].value);
    other.clear();
}

void CAudioHostValueSchedule::sortByFrame() {
    // Insertion sort: stable, in place, and linear for values that come in
    // frame order, as hosts hand them.
    CEntry* e = entries.getData();
    for (int32_t i = 1; i < count; ++i) {
        const CEntry moving = e[i];
        int32_t j = i;
        while (j > 0 && e[j - 1].frame > moving.frame) {
            e[j] = e[j - 1];
            --j;
        }
        e[j] = moving;
    }
    relinkLast();
}

void CAudioHostValueSchedule::carryOver(int32_t applied, int32_t frames) {
    int32_t kept = 0;
    for (int32_t i = applied < 0 ? 0 : applied; i < count; ++i) {
        CEntry entry = entries[i];
        entry.frame = entry.frame > frames ? entry.frame - frames : 0;
        entry.timedAt = entry.timedAt > frames ? entry.timedAt - frames : 0;
        entries[kept++] = entry;
    }
    count = kept;
    relinkLast();
}

void CAudioHostValueSchedule::clear() {
    for (int32_t i = 0; i < count; ++i)
        last[entries[i].index] = -1;
    count = 0;
}

void CAudioHostValueSchedule::beginWalk() {
    // The numbers start over before they would overflow.
    if (walk == INT32_MAX) {
        for (int32_t i = 0; i < parameters; ++i)
            seen[i] = 0;
        walk = 0;
    }
    ++walk;
}

bool CAudioHostValueSchedule::markOnce(int32_t index) {
    if (index < 0 || index >= parameters || seen[index] == walk)
        return false;
    seen[index] = walk;
    return true;
}

void CAudioHostValueSchedule::relinkLast() {
    // In frame order (as sortByFrame and carryOver leave the values) the last
    // entry of a parameter is its latest value: add keeps a parameter's values
    // in the same order by frame and by the time they were timed at.
    for (int32_t i = 0; i < parameters; ++i)
        last[i] = -1;
    for (int32_t i = 0; i < count; ++i)
        last[entries[i].index] = i;
}

} // namespace kor
