#include "Host/TestSignal.h"

#include <algorithm>
#include <cmath>

namespace dthost {

namespace {

constexpr double kRate = 48000.0;
constexpr double kSeconds = 4.0;
constexpr double kBeat = 0.5; // 120 beats per minute
constexpr double kPi = 3.14159265358979323846;

// A kick: a sine falling from 150 Hz to 45 Hz, with a fast exponential decay.
double kick(double t) {
    // The phase of the falling frequency, integrated in closed form.
    const double phase = 2.0 * kPi * (45.0 * t + 105.0 * (1.0 - std::exp(-t * 30.0)) / 30.0);
    return 0.55 * std::exp(-t * 6.0) * std::sin(phase);
}

// The bass line: one note per eighth, as MIDI note numbers (E1 G1 A1 ...).
constexpr int kNotes[] = {28, 28, 31, 28, 33, 28, 31, 26};

double bass(double t) {
    const double eighth = kBeat / 2.0;
    const auto index = static_cast<int>(t / eighth);
    const double local = t - index * eighth;
    const double frequency = 440.0 * std::pow(2.0, (kNotes[index % 8] - 69) / 12.0);
    // A short attack and release keep the note boundaries free of clicks.
    const double envelope = std::min(1.0, local / 0.005) * std::min(1.0, (eighth - local) / 0.01);
    const double phase = 2.0 * kPi * frequency * local;
    return 0.22 * envelope * (std::sin(phase) + 0.3 * std::sin(2.0 * phase));
}

} // namespace

MemorySource makeTestSignal() {
    const auto frames = static_cast<size_t>(kRate * kSeconds);
    std::vector<std::vector<float>> channels(2, std::vector<float>(frames));
    for (size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        const double k = kick(std::fmod(t, kBeat));
        const double b = bass(t);
        // The bass sits a little to the left, the kick in the middle.
        channels[0][f] = static_cast<float>(k + 1.1 * b);
        channels[1][f] = static_cast<float>(k + 0.9 * b);
    }
    return MemorySource(kRate, std::move(channels));
}

} // namespace dthost
