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
    // Set by the plug-in core for the silent pass at the start of processing,
    // before anything of the stream is heard: every node takes the parameter
    // values handed to it by the end of the pass whatever its latency (which the
    // pass itself may raise, building the resampling stages of a new
    // oversampling), and a module takes a change at once instead of cross-fading
    // from the instance it replaces. So a start leaves the graph on its values
    // as a fresh instance and a reset both have them from their first sample.
    int32_t startPass = 0;
    // Keys compare as full addresses; the value is always 0. Only grows.
    CMap<const CAudioProcessDefBase*, int32_t> registeredDefs;
};

} // namespace kor
