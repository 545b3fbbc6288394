#pragma once
// kor::CAudioProcessEnv, the plain record that every process node of one plug-in
// instance shares: the audio environment, the kernel engine, the parameter
// collector and the set of definitions whose processes have registered their
// kernels in this instance. The plug-in core owns it.
#include "Audio/Engine/CNUVAKContext.h"
#include "Core/Foundation/CMap.h"

#include <cstdint>

namespace kor {

class CAudioEnv;
class CAudioParamCollector;
class CAudioProcessDefBase;
class CAudioVizSink;

struct CAudioProcessEnv {
    CAudioEnv* audioEnv = nullptr;
    CNUVAKContext* context = nullptr;
    CAudioParamCollector* collector = nullptr;
    // The latency of the whole chain in samples, published by the output module
    // at each configuration change it sees; the plug-in core reports it.
    int32_t latency = 0;
    // Where statistics modules hand their records (the visualisation collector).
    CAudioVizSink* viz = nullptr;
    // Keys compare as full addresses; the value is always 0. Only grows.
    CMap<const CAudioProcessDefBase*, int32_t> registeredDefs;
};

} // namespace kor
