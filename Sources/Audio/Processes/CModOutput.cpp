/*
 * Publishes the input latency to the process environment at each configuration change.
 */
#include "Audio/Processes/CModOutput.h"

namespace kor {

void CModOutput::update() {
    if (configChanged && env != nullptr)
        env->latency = latency;
}

} // namespace kor
