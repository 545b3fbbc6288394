// Parameters and timed events of a process node: the due events are applied in
// the acquire step, the node's update() runs, and the sub-block is cut so that
// the next event falls on the start of a later one.
#include "Audio/Graph/CAudioProcessBase.h"

#include <algorithm>
#include <cmath>

namespace kor {

namespace {
constexpr int kTimedPageSize = 16;
// Distances beyond this many samples cut nothing; it keeps lround in range.
constexpr double kMaxEventDistance = 1.0e9;
} // namespace

struct CAudioProcessBase::CTimedEventPage : CCheckedObject {
    CTimedEvent entries[kTimedPageSize];
    CTimedEventPage* nextPage = nullptr;
};

std::size_t CAudioProcessBase::timedPageSize() { return sizeof(CTimedEventPage); }

void CAudioProcessBase::releaseTimedPage() {
    CTimedEventPage* page = timedPages;
    timedPages = page->nextPage;
    --timedPageCount;
    delete page;
}

void CAudioProcessBase::scheduleTimedEvent(double eventTime, int32_t* fired) {
    if (timedFree == nullptr) {
        // Pages of 16 entries; the list grows past 16 pages rather than refuse an event.
        CTimedEventPage* page = new CTimedEventPage;
        page->nextPage = timedPages;
        timedPages = page;
        ++timedPageCount;
        for (int i = kTimedPageSize - 1; i >= 0; --i) {
            page->entries[i].next = timedFree;
            timedFree = &page->entries[i];
        }
    }
    CTimedEvent* entry = timedFree;
    timedFree = entry->next;
    entry->time = eventTime;
    entry->fired = fired;
    entry->generation = eventGeneration;
    entry->next = nullptr;
    if (timedHead == nullptr)
        timedHead = entry;
    else
        timedTail->next = entry;
    timedTail = entry;
    eventsPending = true;
}

int CAudioProcessBase::timedEventCount() const {
    int count = 0;
    for (const CTimedEvent* e = timedHead; e != nullptr; e = e->next)
        ++count;
    return count;
}

void CAudioProcessBase::processEvents() {
    eventHorizon = time + samplePeriod;
    CTimedEvent* previous = nullptr;
    for (CTimedEvent* e = timedHead; e != nullptr;) {
        CTimedEvent* next = e->next;
        const bool stale = e->generation < eventGeneration;
        if (stale || e->time < eventHorizon) {
            if (!stale && e->fired != nullptr)
                *e->fired = 1;
            if (previous == nullptr)
                timedHead = next;
            else
                previous->next = next;
            if (timedTail == e)
                timedTail = previous;
            e->next = timedFree;
            timedFree = e;
        } else {
            previous = e;
        }
        e = next;
    }
    // A value reaches the node with the sample it was set for, which comes out
    // of the node's input latency later; in the start's silent pass it is
    // taken at once (CAudioProcessEnv::startPass).
    if (env == nullptr || env->startPass == 0)
        eventHorizon -= latencyTime;
    applyParamEvents();

    update();
    if (paramsChanged) {
        paramsChanged = 0;
        clearParamChangeMasks();
    }
    configChanged = 0;

    double next = 0.0;
    bool any = false;
    for (const CTimedEvent* e = timedHead; e != nullptr; e = e->next) {
        next = any ? std::min(next, e->time) : e->time;
        any = true;
    }
    double paramNext = 0.0;
    if (nextParamEventTime(paramNext)) {
        paramNext += latencyTime;
        next = any ? std::min(next, paramNext) : paramNext;
        any = true;
    }
    if (!any) {
        eventsPending = false;
        return;
    }
    eventsPending = true;
    const double distance = std::clamp((next - time) * sampleRate, -kMaxEventDistance, kMaxEventDistance);
    const long k = std::lround(distance);
    if (k < 2)
        sampleCount = 1;
    else if (k < sampleCount)
        sampleCount = static_cast<int32_t>(k);
}

} // namespace kor
