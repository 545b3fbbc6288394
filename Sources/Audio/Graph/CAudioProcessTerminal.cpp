// The parts of the module terminal template that do not depend on the module class.
#include "Audio/Graph/CAudioProcessTerminal.h"

#include <cstdio>
#include <functional>

namespace kor {

namespace {
// A cross-fade never runs shorter than this many seconds.
constexpr double kMinCrossfadeTime = 0.0001;
constexpr double kDefaultCrossfadeTime = 0.015;
constexpr double kMaxCrossfadeSamples = 1073741824.0;
} // namespace

double CAudioTerminalSupport::crossfadeTime(const CAudioProcessDefBase* def) {
    if (def == nullptr)
        return kDefaultCrossfadeTime;
    const double seconds = def->getDoubleAttribute("xfade-length", kDefaultCrossfadeTime);
    // Not a number counts as the shortest fade, as a value below it does.
    if (!(seconds >= kMinCrossfadeTime))
        return kMinCrossfadeTime;
    return seconds;
}

int32_t CAudioTerminalSupport::crossfadeLength(double sampleRate, double seconds) {
    double samples = sampleRate * seconds;
    if (!(samples >= 1.0))
        samples = 1.0;
    if (samples > kMaxCrossfadeSamples)
        samples = kMaxCrossfadeSamples;
    return static_cast<int32_t>(std::lround(samples));
}

void CAudioTerminalSupport::logSlotError(int slot, const CString* processName) {
    char line[256];
    std::snprintf(line, sizeof line, "regModuleParam error %i %s", slot,
                  processName != nullptr ? processName->c_str() : "");
    CConsole::writeToLog(CString(line));
}

const CAudioBlock* CAudioTerminalSupport::portChannelOf(const CAudioProcessBase::CInputPortData* port,
                                                        CAudioBlockSlot slot) {
    if (port == nullptr || slot == nullptr)
        return nullptr;
    const CAudioBlock* const* first = &port->channelBlocks[0];
    const std::less<const CAudioBlock* const*> before;
    if (before(slot, first) || !before(slot, first + CAudioProcessBase::kMaxChannels))
        return nullptr;
    const long index = slot - first;
    return index < port->channelCount ? &port->channels[index] : nullptr;
}

} // namespace kor
