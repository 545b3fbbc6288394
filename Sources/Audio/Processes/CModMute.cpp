#include "Audio/Processes/CModMute.h"

namespace kor {

void CModMuteModule::regParam0() { registerParam(0, mute, muteChanged); }

void CModMuteModule::init() {
    noiseKernel = context != nullptr ? registerNoiseKernel(*context) : -1;
    seed.take(context);
}

void CModMuteModule::update() {
    if (!muteChanged)
        return;
    // A storage without a description counts as not muted.
    if (mute == nullptr || !mute->infoSet)
        muted = 0;
    else
        muted = muteValueMutes(getParamValue(mute, 0.0)) ? 1 : 0;
}

void CModMuteModule::process() {
    for (int k = 0; k < outputCount; ++k) {
        // Without its kernel or seed a muted instance hands its input on.
        if (muted && produceNoise(*this, k, noiseKernel, seed))
            continue;
        passThrough(k);
    }
}

// The terminal for this module (declared in CModMute.h).
template class CAudioProcessTerminal<CModMuteModule>;

} // namespace kor
