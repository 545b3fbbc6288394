/*
 * Keeps one generator's sections in one array. clear resets the parallel flag and chain delay and
 * removes sections from the end, and both add methods append and return the new section for the
 * caller to fill.
 */
#include "Audio/Filters/CAudioFilterStack.h"

namespace kor {

void CAudioFilterStack::clear() {
    parallel = 0;
    chainDelay = 0;
    while (items.getCount() > 0)
        items.removeAt(items.getCount() - 1);
}

CAudioFilterStackItem& CAudioFilterStack::addItem(int32_t type, double gain) {
    CAudioFilterStackItem& item = items.add();
    item.type = type;
    item.gain = gain;
    return item;
}

CAudioFilterStackItem& CAudioFilterStack::addCopy(const CAudioFilterStackItem& source) { return items.add(source); }

} // namespace kor
