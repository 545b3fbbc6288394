/*
 * Makes the bypass generator, whose generate ignores rate and parameters and only clears the
 * stack, so no section runs.
 */
#include "Audio/Filters/CAudioFilterBypassGen.h"

namespace kor {

CObject* CAudioFilterBypassGen::create(const CObjectHandlers* handlers) {
    CAudioFilterBypassGen* object = new CAudioFilterBypassGen;
    object->setHandlers(handlers);
    return object;
}

void CAudioFilterBypassGen::generate(CAudioFilterStack& stack, double, const double*, int) const { stack.clear(); }

} // namespace kor
