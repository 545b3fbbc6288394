#pragma once
// A filter coefficient generator: an object of the shared tree that turns its
// fixed design (its attributes) and the current filter parameters into a stack
// of filter sections. Generators are read-only after initialisation, so many
// filters may use one from any thread.
#include "Audio/Filters/CAudioFilterStack.h"
#include "Core/Foundation/CArray.h"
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

    // Appends the second-order section b0 + b1 z^-1 + b2 z^-2 over
    // a0 + a1 z^-1 + a2 z^-2 in the form the section kernels read: gain b0/a0,
    // a = (b1/b0, b2/b0), b = (-a1/a0, -a2/a0).
    static CAudioFilterStackItem& appendBiquad(CAudioFilterStack& stack, int32_t type, double b0, double b1,
                                               double b2, double a0, double a1, double a2);

    // Reads a list of numbers written "1.5,2,,3": the attribute's text (empty and
    // logged when missing) cut at each ",", empty pieces dropped, each piece read
    // as a decimal number or, when it is not one, as defaultValue. Replaces the
    // list's contents.
    static void readNumberList(const CObject& object, const CString& name, double defaultValue,
                               CArray<double, 32>& list);
};

} // namespace kor
