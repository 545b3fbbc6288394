#include "Audio/Processes/CModGain.h"

#include <cmath>

namespace kor {

CModGainSetting decideGain(double gain, double mute, double phaseInvert) {
    CModGainSetting s;
    if (std::isnan(gain))
        gain = 1.0;
    s.muted = mute >= 0.5 ? 1 : 0;
    const double polarity = phaseInvert >= 0.5 ? -1.0 : 1.0;
    if (s.muted) {
        s.factor = 0.0;
        s.scaling = 1;
        return s;
    }
    s.factor = gain * polarity;
    s.scaling = std::fabs(s.factor - 1.0) <= 2.220446049250313e-16 ? 0 : 1;
    return s;
}

void CModGainModule::regParam0() {
    registerParam(0, gain, gainChanged);
    registerParam(1, mute, muteChanged);
    registerParam(2, phaseInvert, phaseInvertChanged);
}

void CModGainModule::getNUVAKFunc0() { noiseKernel = context != nullptr ? context->findFunction("kor.nuvak.denormn") : -1; }

void CModGainModule::update() {
    setting = decideGain(getParamValue(gain, 1.0), getParamValue(mute, 0.0), getParamValue(phaseInvert, 0.0));
    // The generator lives while the instance is muted and continues across
    // updates that keep it muted.
    if (setting.muted && !seed.isHeld())
        seed.take(context);
    else if (!setting.muted && seed.isHeld())
        seed.release();
}

void CModGainModule::process() {
    for (int k = 0; k < outputCount; ++k) {
        if (!setting.scaling) {
            passThrough(k);
        } else if (setting.muted) {
            // Without its kernel or seed a muted instance hands its input on.
            if (!produceNoise(*this, k, noiseKernel, seed))
                passThrough(k);
        } else {
            processOrPass(k, context->builtinIndex[kGraphMulc], setting.factor);
        }
    }
}

void CModGain::regNUVAKFunc0() {
    if (context != nullptr)
        registerNoiseKernel(*context);
}

// The terminal for this module (declared in CModGain.h).
template class CAudioProcessTerminal<CModGainModule>;

} // namespace kor
