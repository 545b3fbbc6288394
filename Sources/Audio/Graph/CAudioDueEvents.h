#pragma once
// The due-event walk of processes that follow parameters attached by name (the
// stacked and multiband processes): every event of the node's list whose time
// lies before the horizon is handed to the caller and taken out of the list (its
// reference released, its node back in the list's free pool); the others stay in
// their order. Allocates nothing.
#include "Audio/Params/CAudioEventList.h"

namespace kor {

template <class Apply>
void takeDueEvents(CAudioEventList& list, double horizon, Apply apply) {
    CAudioEventList::CNode* previous = nullptr;
    for (CAudioEventList::CNode* node = list.head; node != nullptr;) {
        if (!(node->event->time < horizon)) {
            previous = node;
            node = node->next;
            continue;
        }
        apply(*node->event);
        node = list.removeAfter(previous);
    }
}

} // namespace kor
