#pragma once
// A filter coefficient generator: an object of the shared tree that turns its
// fixed design (its attributes) and the current filter parameters into a stack
// of filter sections. Generators are read-only after initialisation, so many
// filters may use one from any thread.
#include "Audio/Filters/CAudioFilterStack.h"
#include "Core/Objects/CObject.h"

namespace kor {

class CAudioFilterGen : public CObject {
public:
    // Clears the stack, then appends the generator's sections for the sample
    // rate (Hz) and the parameters (frequency, linear gain, bandwidth; a
    // generator reads none at or beyond paramCount). Cannot fail; leaves the
    // stack empty when there is nothing to produce.
    virtual void generate(CAudioFilterStack& stack, double sampleRate, const double* params,
                          int paramCount) const = 0;
};

} // namespace kor
