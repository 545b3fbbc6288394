#pragma once
// Musical note names of frequencies (equal temperament, A4 = 440 Hz).
#include "Core/Text/CString.h"

namespace kor {

class CValueConverter {
public:
    // Writes the name of the note nearest to frequency ("A4", "C#3", "C-1") into
    // name, keeping its character width, and the deviation from it in cents (-50
    // to 50) into cents, which is also returned. A frequency of 0 or below, or one
    // that is not finite, names no note: name becomes empty and cents 0.
    static int convertFreqToNote(double frequency, CString& name, int& cents);
};

} // namespace kor
