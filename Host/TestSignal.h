#pragma once
// The built-in test signal, used when no input file is given: four seconds at
// 48 kHz, stereo, of a kick drum on every beat at 120 beats per minute and a bass
// line in eighth notes, the material a low-frequency enhancer is made for.
#include "Host/AudioFile.h"

namespace dthost {

MemorySource makeTestSignal();

} // namespace dthost
