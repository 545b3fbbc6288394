#include "Audio/Converters/CValueConverter.h"

#include <cmath>

namespace kor {

namespace {
// Index 0 is A; the index runs up in semitones.
const char kNoteLetters[] = "AABCCDDEFFGG";
const char kSharpMarks[] = " #  # #  # #";
// 1 / 440 and 12 / ln 2.
constexpr double kInverseA4 = 0.0022727272727272726;
constexpr double kSemitonesPerNeper = 17.312340490667562;
} // namespace

int CValueConverter::convertFreqToNote(double frequency, CString& name, int& cents) {
    const bool wide = name.isWide();
    CString text;
    const double x = std::log(frequency * kInverseA4) * kSemitonesPerNeper;
    if (!(frequency > 0.0) || !std::isfinite(x)) {
        cents = 0;
    } else {
        // Any positive finite double lies within about 13000 semitones of A4.
        const long n = std::lround(x);
        const int index = static_cast<int>(((n % 12) + 12) % 12);
        text = text + kNoteLetters[index];
        if (kSharpMarks[index] == '#')
            text = text + '#';
        text.append(itos(static_cast<int>(std::floor(static_cast<double>(n + 9) / 12.0)) + 4));
        cents = static_cast<int>(std::lround((x - static_cast<double>(n)) * 100.0));
    }
    if (wide)
        text.forceUnicodeNoCheck();
    name = text;
    return cents;
}

} // namespace kor
