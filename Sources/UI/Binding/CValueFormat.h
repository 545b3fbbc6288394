#pragma once
// kor::CValueFormat: a printf format for one double, taken from a description
// attribute (a level meter's "out-format", a ruler's or an audio value list's
// format) and applied with snprintf into a buffer of a fixed size, truncating.
//
// A description is outside input, so a format is used only when it holds exactly
// one conversion f, e, g, E or G, with optional flags (- + space # 0), a width and
// a precision of at most two digits each; "%%" stands for a percent sign and
// every other character is copied as it is. Any other format (%s, %n, %d, two
// conversions, a width of three digits, a character above 255 or a zero) gives
// empty texts, and reading it writes one log line. An empty format gives empty
// texts without a line.
#include "Core/Text/CString.h"

namespace kor {

class CObject;

class CValueFormat {
public:
    // Whether the text is a format that apply uses.
    static bool isAccepted(const CString& format);

    // Takes the format; a format that is not accepted is kept as none, with one
    // log line naming the owner's path and the attribute. Returns whether it is used.
    bool set(const CString& format, const CString& ownerPath, const char* attributeName);
    // Reads the owner's string attribute (absent: the empty format).
    bool read(const CObject& owner, const char* attributeName);

    // The value formatted into at most bufferSize - 1 bytes (bufferSize 1..256);
    // empty without an accepted format.
    CString apply(double value, int bufferSize) const;

    bool isValid() const { return valid; }
    const CString& getFormat() const { return format; }

private:
    CString format;
    bool valid = false;
};

} // namespace kor
