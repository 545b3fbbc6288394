#pragma once
// The generator of no filter: "audio:fltgen-bypass" yields an empty stack, so a
// filter that selects it runs no section.
#include "Audio/Filters/CAudioFilterGen.h"

namespace kor {

class CAudioFilterBypassGen : public CAudioFilterGen {
public:
    // The creator of "audio:fltgen-bypass".
    static CObject* create(const CObjectHandlers* handlers);

    void generate(CAudioFilterStack& stack, double sampleRate, const double* params, int paramCount) const override;
};

} // namespace kor
